/*
 * Loads the purchase history synchronously: first every invoice header ordered by tanggal, newest
 * first, then one detail query per invoice, stored under its no_faktur. isLoading is true while
 * this runs. Any failure is shown in a snackbar.
 */
#include "features/pembelian/controllers/pembelian_history_controller.h"

#include "core/database/database_helper.h"
#include "platform/snackbar.h"

PembelianHistoryController::PembelianHistoryController(QObject *parent) : QObject(parent)
{
    fetchHistory();
}

void PembelianHistoryController::fetchHistory()
{
    isLoading.set(true);
    try {
        Database &db = DatabaseHelper::instance().database();
        daftarFaktur.set(
            db.rawQuery(QStringLiteral("SELECT * FROM table_pembelian_header ORDER BY tanggal DESC")));
        const QList<QVariantMap> faktur = daftarFaktur.get();
        for (const QVariantMap &f : faktur) {
            const QString no = f.value(QStringLiteral("no_faktur")).toString();
            // The LEFT JOIN keeps lines whose goods row no longer exists, with nama_barang and
            // satuan_dasar null. insert replaces an earlier entry with the same invoice number.
            detailFaktur.edit().insert(
                no, db.rawQuery(QStringLiteral("SELECT d.id_barang, d.qty, d.harga_beli, d.subtotal, "
                                               "b.nama_barang, b.satuan_dasar FROM table_pembelian_detail d "
                                               "LEFT JOIN table_barang b ON b.id = d.id_barang "
                                               "WHERE d.no_faktur = ?"),
                                {no}));
            detailFaktur.refresh();
        }
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memuat riwayat: ") + QString::fromUtf8(e.what()),
                       Tone::Default);
    }
    // isLoading is reset after both success and failure, so the screen never stays on the loading
    // view.
    isLoading.set(false);
}
