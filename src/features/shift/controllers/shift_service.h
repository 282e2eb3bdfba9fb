#pragma once
// Cashier shifts of this PC: the shift gate before every sale, opening and closing shifts,
// the figures of a shift and its slip. Everything it knows lives in `table_shift`, in the
// session and in the preference store; the dialogs are reached through ShiftDialogs.
#include "features/auth/controllers/shift_gate.h"
#include "features/shift/controllers/shift_figures.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

class Database;

// A refused shift operation ("Data shift tidak ditemukan", "Shift sudah ditutup").
class ShiftError : public std::runtime_error {
public:
    explicit ShiftError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A client's shift that would replace a row the master wrote itself.
class ShiftBentrok : public ShiftError {
public:
    using ShiftError::ShiftError;
};

class ShiftService {
public:
    static inline const QString kTable = QStringLiteral("table_shift");
    static inline const QString kBuka = QStringLiteral("BUKA");
    static inline const QString kTutup = QStringLiteral("TUTUP");
    static inline const QString kLokal = QStringLiteral("LOKAL");
    static inline const QString kLan = QStringLiteral("LAN");
    // The device label written on this PC's shifts.
    static inline const QString kPerangkat = QStringLiteral("Windows");

    // --- table_shift -------------------------------------------------------------------
    static void ensureTable(Database &db);
    static QStringList kolom(); // the 24 columns, in table order
    // This PC's own shifts only: rows received from client tills never block, suggest or
    // count as the open shift here.
    static std::optional<QVariantMap> shiftAktif(const QString &idUser);
    static std::optional<QVariantMap> shiftAktifPerangkat();
    static std::optional<QVariantMap> shiftTerakhirDitutup();
    static double kasAwalSaran();
    static std::optional<QVariantMap> shiftById(const QString &id);
    static bool isOwner();

    // --- the gate ----------------------------------------------------------------------
    // ok: the current user holds (or just opened) this PC's open shift, or nobody is logged in;
    // batal: the opening dialog was left; terblokir: another user's shift stays open.
    // Throws DbError when the database fails.
    static ShiftGate gerbangShift();
    // true exactly when the gate answers ok. The checkout posts nothing on false.
    // Never throws: a database failure shows "Gagal Membuka Shift" and answers false.
    static bool pastikanShiftTerbuka();
    // The gate for the window: the same dialogs, the opening written through the background
    // writer, so a file held by another connection never freezes the window. Throws like
    // gerbangShift(), with the engine's failures as they came.
    static QCoro::Task<ShiftGate> gerbangShiftLatar();
    // pastikanShiftTerbuka() through gerbangShiftLatar(); its failure is shown in Indonesian.
    static QCoro::Task<bool> pastikanShiftTerbukaLatar();
    // The note written when the opening cash differs from the suggestion ("" otherwise).
    static QString catatanBuka(double kasAwal, double saran);

    // --- closing -----------------------------------------------------------------------
    // Closes the open shift `id` and returns the row as stored. Throws ShiftError when the
    // row is gone ("Data shift tidak ditemukan") or already closed ("Shift sudah ditutup"),
    // DbError when the database fails.
    static QVariantMap tutupShift(const QString &catatan, const QString &id, double disetor, double uangFisik);
    // The same for the window: the checks, the figures and the write run on the background
    // writer, so a file held by another connection never freezes the window. Throws like
    // tutupShift(), with the engine's failures as they came.
    static QCoro::Task<QVariantMap> tutupShiftLatar(QString catatan, QString id, double disetor, double uangFisik);
    // The owner closes another cashier's open shift in the closing dialog; true when closed.
    static bool tutupShiftPaksa(const QVariantMap &shift);
    // true when there is nothing to close or the shift was closed in the closing dialog.
    static bool tutupShiftJikaAda();
    // The till's close-and-logout: offers the close, then logs out.
    static void tutupShiftDanKeluar();
    // The master stores a closed shift sent by a client till. Throws DbError when the row
    // cannot be written.
    static void simpanDariClient(const QVariantMap &shift, const QVariant &perangkat);
    // The same on the connection `d` (the background writer's).
    static void simpanDariClient(Database &d, const QVariantMap &shift, const QVariant &perangkat);

    // --- figures -----------------------------------------------------------------------
    // Keys jml, omzet, kas, kasbon_baru, bayar_kasbon, pengeluaran; the window runs from
    // waktu_buka to `sampai` (now when empty), both included. Failing queries count as 0.
    static QVariantMap hitungRingkasan(const QVariantMap &shift, const QString &sampai = {});
    // The same through the connection `d` (the background writer's).
    static QVariantMap hitungRingkasan(Database &d, const QVariantMap &shift, const QString &sampai);
    static double kasSeharusnya(const QVariantMap &ringkasan, double kasAwal);
    static QList<ShiftBaris> barisHitung(std::optional<int> jml, double bayarKasbon, double kasAwal, double kasbonBaru,
                                         double omzet, double pengeluaran, double seharusnya, double kasPenjualan);
    static QList<ShiftBaris> barisHitungDariRow(const QVariantMap &row);
    // Keys kasbon_baru, cicilan, bayar_kasbon, pengeluaran; failing queries give empty lists.
    static QMap<QString, QList<QVariantMap>> rincian(const QVariantMap &shift);

    // --- slip --------------------------------------------------------------------------
    static QList<QPair<QString, QString>> barisSlip(const QVariantMap &row);
    static QString teksSlip(const QVariantMap &row);
    // The one-page slip on a 57 mm roll, whatever width the receipts use.
    static QByteArray pdfSlip(const QVariantMap &row);
    // Builds the slip and hands it to the till's printer (DesktopPrintHelper::cetak).
    static void cetakSlipDesktop(const QVariantMap &row);

    // --- texts and numbers -------------------------------------------------------------
    static QString rp(double amount);
    static double angka(const QVariant &value);
    // Slip time "dd/MM/yy HH:mm"; "-" when missing; unreadable text unchanged.
    static QString jam(const QVariant &value);
};
