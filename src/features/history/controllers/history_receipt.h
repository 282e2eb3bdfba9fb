#pragma once
// A stored sale's receipt again: the roll page for the reprint and the WhatsApp text.
// Unlike the till's receipt, it is worked out from the stored sale row alone (the change,
// the credit repaid and the new credit), and the customer's debt and points are today's,
// found by the customer's name.
#include "core/printing/pdf_roll.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Database;

struct HistoryReceiptData {
    QVariantMap sale;                // the history row (columns of table_transaksi)
    QList<QVariantMap> lines;        // getTransactionDetails
    QString namaPelanggan;           // nama_member, "UMUM/CASH" when missing

    double grandTotal = 0;
    double bayar = 0;
    double kembalian = 0;            // as stored
    double kembaliPenuh = 0;         // bayar - grand_total, never below 0
    double bayarHutang = 0;          // the part of the change that repaid older credit
    double kasbonBaru = 0;           // grand_total - bayar, never below 0

    bool pelangganDitemukan = false;
    double hutangSekarang = 0;       // the customer's kasbon_member today
    int poinSekarang = 0;            // the customer's poin_member today

    bool walkIn() const { return namaPelanggan == QLatin1String("UMUM/CASH"); }
    // The debt before this sale as each receipt states it; 0 without a customer row.
    double sisaKasbonLaluKertas() const { return pelangganDitemukan ? bayarHutang + hutangSekarang - kasbonBaru : 0; }
    double sisaKasbonLaluWA() const { return pelangganDitemukan ? hutangSekarang + bayarHutang : 0; }

    // The amounts and the customer's name from the sale row (no database).
    static HistoryReceiptData dariBaris(const QVariantMap &sale, const QList<QVariantMap> &lines);
};

class HistoryReceipt {
public:
    // nama_toko, alamat_toko, no_wa_toko, pesan_struk, ukuran_printer of the first settings
    // row as texts; a missing row or a null value takes its default. Throws DbError.
    static QVariantMap profilToko(Database &db);
    // Today's debt and points of the customer named on the sale (none for UMUM/CASH).
    // Throws DbError.
    static void bacaPelanggan(Database &db, HistoryReceiptData &d);

    static QString formatAngkaRapi(const QVariant &number);  // "2", "2.5"
    static QString formatRupiahStruk(double amount);        // "15.000"
    static QString kasirStruk(const QVariantMap &sale);     // SessionHelper::labelStruk of nama_kasir

    // "05-01-25" and "09:07" cut from tanggal; empty when it is too short.
    static QString tanggalStruk(const QString &tanggal);
    static QString jamStruk(const QString &tanggal);

    static QList<RollLine> barisStruk(const QVariantMap &profil, const HistoryReceiptData &d);
    static RollPage halamanStruk(const QVariantMap &profil, const HistoryReceiptData &d);
    static QString teksWA(const QVariantMap &profil, const HistoryReceiptData &d);
};
