/*
 * Parses a counted stock figure and applies a stock-count adjustment. updateStockOpname reads the
 * tenant and device, runs one transaction on the background writer that sets the new stock and
 * writes a history row for the difference, then reports by snackbar and returns a Hasil. The goods
 * list reloads only after a real change.
 */
#include "features/stock/controllers/stock_controller.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "features/stock/controllers/produk_refresh.h"
#include "platform/clock.h"
#include "platform/snackbar.h"

#include <QUuid>

#include <cmath>

StockController::StockController(QObject *parent) : QObject(parent) {}

// A comma is accepted as the decimal point, so "12,5" reads as 12.5; empty or non-numeric text,
// and infinite or NaN values, give nullopt.
std::optional<double> StockController::bacaStokFisik(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QCoro::Task<StockController::Hasil> StockController::updateStockOpname(QString idBarang, QString satuan,
                                                                     double /*stokSebelum*/, double stokBaru)
{
    try {
        const QVariantMap identitas = DatabaseHelper::getTenantAndDevice();
        const QVariant tenant = identitas.value(QStringLiteral("id_tenant"));
        const QVariant device = identitas.value(QStringLiteral("id_device"));
        // On the background writer: another connection holding the file never holds the window.
        const auto tulis = [idBarang, satuan, stokBaru, tenant, device](Database &db) {
            bool berubah = false;
            db.transaction([&] {
                const QList<QVariantMap> rows =
                    db.rawQuery(QStringLiteral("SELECT stok FROM table_barang WHERE id = ?"), {idBarang});
                if (rows.isEmpty())
                    throw DbError(QStringLiteral("barang tidak ditemukan"));
                const QVariant stored = rows.first().value(QStringLiteral("stok"));
                // A NULL stock counts as 0, so counting 5 for goods with no stored stock records a
                // +5 adjustment.
                const double stokSekarang = stored.isNull() ? 0.0 : stored.toDouble();
                const double selisih = stokBaru - stokSekarang;
                // When there is no difference, nothing is written and berubah stays false, which
                // becomes TidakBerubah.
                if (selisih == 0)
                    return;
                berubah = true;
                const QString waktu = Clock::isoNow();
                // Changed here: the next upload carries it and a cloud download keeps it.
                db.execute(QStringLiteral("UPDATE table_barang SET stok = ?, updated_at = ?, is_sync = 0 WHERE id = ?"),
                           {stokBaru, waktu, idBarang});
                // The history row stores the size of the difference in qty and splits it by sign
                // into masuk or keluar. Stock 10 counted as 7 gives qty 3, masuk 0, keluar 3,
                // saldo 7.
                const bool plus = selisih > 0;
                db.execute(QStringLiteral("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, "
                                          "jenis_transaksi, qty, satuan, no_transaksi, keterangan, masuk, keluar, saldo, "
                                          "created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {QUuid::createUuid().toString(QUuid::WithoutBraces), tenant, device, idBarang,
                            QStringLiteral("OPNAME"), std::fabs(selisih), satuan,
                            QStringLiteral("OPN-") + QString::number(Clock::nowMs()),
                            plus ? QStringLiteral("Penyesuaian Plus (Ditemukan)")
                                 : QStringLiteral("Penyesuaian Minus (Hilang/Rusak)"),
                            plus ? selisih : 0.0, plus ? 0.0 : -selisih, stokBaru, waktu, 0});
            });
            return berubah;
        };
        const bool berubah = co_await PenulisLatar::instance().tulis(tulis);
        if (!berubah) {
            Snackbar::show(QStringLiteral("Info"), QStringLiteral("Tidak ada perubahan stok."), Tone::Blue);
            co_return Hasil::TidakBerubah;
        }
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal menyesuaikan stok: ") + PesanEngine::alasan(e),
                       Tone::Red);
        co_return Hasil::Gagal;
    }
    // The refresh and the success message run only after a change; both the no-change path and the
    // failure path have already returned.
    ProdukRefresh::jalankan();
    Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Stok disesuaikan dan diaudit!"), Tone::Green);
    co_return Hasil::Disesuaikan;
}
