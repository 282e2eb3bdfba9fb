#pragma once
// Purchases (restocking): the cart of purchase lines and the save that turns it into one
// invoice, raising stock and cost prices and writing one ledger row per line.
#include "platform/rx.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

class BarangListModel;
class Database;

class PembelianController : public QObject {
    Q_OBJECT
public:
    explicit PembelianController(QObject *parent = nullptr);

    Rx<bool> isLoading{false};
    // Lines in the order first added: id_barang, nama_barang, satuan, qty, harga_beli, subtotal, stok_lama.
    Rx<QList<QVariantMap>> keranjang;
    Rx<std::optional<QString>> selectedBarangId;
    // Texts of the fields "Qty Masuk" and "Harga Beli (Rp)".
    Rx<QString> qtyCtrl;
    Rx<QString> hargaBeliCtrl;
    Rx<QString> searchQuery;

    // Creates the two purchase tables when they are missing (header first).
    static void initTable(Database &db);

    void pilihBarang(const QVariantMap &barang);
    // The picked goods' row of the given list; nothing when none is picked or it is not listed.
    std::optional<QVariantMap> getSelectedBarangData(const BarangListModel &daftarBarang) const;
    std::optional<QVariantMap> getSelectedBarangData(const QList<QVariantMap> &daftarBarang) const;
    void tambahKeKeranjang(const BarangListModel &daftarBarang);
    void tambahKeKeranjang(const QList<QVariantMap> &daftarBarang);
    void hapusItemKeranjang(int index);
    double totalBelanja() const;
    // true when the purchase was written. The write runs on the background writer; while it
    // runs another save does nothing (isLoading), and on a failure the cart stays as it was.
    // The task never throws.
    QCoro::Task<bool> simpanPembelian();

    // Goods whose name holds the text, case-insensitively, in the list's order.
    static QList<QVariantMap> saringBarang(const QList<QVariantMap> &daftarBarang, const QString &teks);
    // The money reading rule: drop ".", "," becomes ".", 0 when not a number.
    static double bacaAngka(const QString &text);

private:
    void initTable();
    void tambah(const std::optional<QVariantMap> &barang);
};
