// The profit report's load on a year of a busy shop: 5,000 goods with a package unit each,
// 100 sales a day for 365 days with 3 lines each (about 110,000 lines), an expense a day.
// Times loadLaporan for today, this month and everything.
#include "core/database/database_helper.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

const QDateTime kSekarang(QDate(2026, 12, 31), QTime(18, 0));

void isiToko()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Console::setCapture([](const QString &) {});
    Console::setEcho(false);
    Paths::setRoot(tmp().path());
    Clock::set(kSekarang);
    Database &db = DatabaseHelper::instance().database();
    QRandomGenerator rng(7);
    constexpr int kBarang = 5000;
    db.transaction([&] {
        for (int i = 0; i < kBarang; ++i) {
            const QString id = QStringLiteral("B%1").arg(i);
            db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                      "satuan_dasar, harga_modal) VALUES (?, 'T', 'D', ?, ?, 'PCS', ?)"),
                       {id, id, QStringLiteral("Barang %1").arg(i), double(1000 + rng.bounded(9000))});
            db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                      "faktor_konversi) VALUES (?, 'T', 'D', ?, 'DUS', 12)"),
                       {id + QStringLiteral("-DUS"), id});
        }
        int line = 0;
        for (int day = 0; day < 365; ++day) {
            const QDate d = QDate(2026, 1, 1).addDays(day);
            const QString tgl = d.toString(QStringLiteral("yyyy-MM-dd"));
            db.execute(QStringLiteral("INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, "
                                      "nominal, created_at) VALUES (?, 'T', 'D', ?, 'Listrik', 20000, ?)"),
                       {QStringLiteral("E%1").arg(day), tgl + QStringLiteral("T07:00:00.000"),
                        tgl + QStringLiteral("T07:00:00.000")});
            for (int s = 0; s < 100; ++s) {
                const QString id = QStringLiteral("S%1-%2").arg(day).arg(s);
                const QString waktu = tgl + QStringLiteral("T%1:%2:00.000").arg(8 + s / 10, 2, 10, QLatin1Char('0'))
                                                .arg(s % 10 * 6, 2, 10, QLatin1Char('0'));
                db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                          "total_item, total_qty, grand_total, bayar, kembalian, created_at) "
                                          "VALUES (?, 'T', 'D', ?, ?, 3, 3, 90000, ?, 0, ?)"),
                           {id, QStringLiteral("TRX-") + id, waktu, s % 7 == 0 ? 50000.0 : 100000.0, waktu});
                for (int l = 0; l < 3; ++l) {
                    const QString barang = QStringLiteral("B%1").arg(rng.bounded(kBarang));
                    const bool dus = rng.bounded(5) == 0;
                    // Some lines were posted without a cost and fall back to the goods' cost.
                    const double modal = rng.bounded(10) == 0 ? 0.0 : double(1000 + rng.bounded(9000));
                    db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, "
                                              "id_transaksi, id_barang, qty, satuan, harga_jual, harga_modal, subtotal) "
                                              "VALUES (?, 'T', 'D', ?, ?, 1, ?, 30000, ?, 30000)"),
                               {QStringLiteral("L%1").arg(++line), id, barang,
                                dus ? QStringLiteral("DUS") : QStringLiteral("PCS"), modal});
                }
            }
        }
    });
}

void BM_LoadLaporan(benchmark::State &state, const char *periode)
{
    isiToko();
    ReportsController c;
    c.periode.set(QString::fromLatin1(periode));
    for (auto _ : state) {
        c.loadLaporan();
        benchmark::DoNotOptimize(c.labaKotor.get());
    }
    state.counters["nota"] = c.totalNota.get();
    state.counters["anomali"] = double(c.anomaliModal.get().size());
}

BENCHMARK_CAPTURE(BM_LoadLaporan, hari_ini, "Hari Ini")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLaporan, bulan_ini, "Bulan Ini")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLaporan, semua, "Semua")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
