// A sale's wait while a 100,000-row goods import writes, beside the same sale with nothing
// else writing (the floor, from the same run); the longest write transaction of the writer
// meanwhile; and the write-ahead log's largest size over a compressed working day, with a
// reader that never pauses and a sale after another.
//
// sale_wait_max_ms / sale_wait_p50_ms: from a sale given to the background writer until it
// has committed and its caller resumes. longest_tx_ms: from BEGIN to the end of COMMIT of the
// writer's longest transaction. wal_max_mb: the -wal file's largest size seen; notes_mb:
// the sales' notes alone, a floor of what they wrote in all. The machine's load is printed first: the figures mean
// little without it.
#include "../tests/data/xlsx/xlsx_writer.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/tahap_tulis.h"
#include "features/product/controllers/excel_import_helper.h"
#include "platform/paths.h"
#include "platform/snackbar.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;

QTemporaryDir *g_dir = nullptr;
QString g_workbook;
BenchDialogs g_dialogs;
int g_saleNo = 0;

QString makeWorkbook()
{
    const QString path = g_dir->filePath(QStringLiteral("barang_100000.xlsx"));
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < kRows; ++i)
        rows << xlsxfix::Row{QStringLiteral("899%1").arg(1000000 + i),
                             QStringLiteral("Barang Contoh Nomor %1").arg(i),
                             "PCS",
                             xlsxfix::num(5 + i % 20),
                             xlsxfix::num(2500 + i % 700),
                             xlsxfix::num(3000 + i % 900),
                             xlsxfix::num(i % 50),
                             "Makanan"};
    xlsxfix::Workbook wb;
    wb.sheet(QStringLiteral("Barang"), rows);
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis workbook\n");
    return path;
}

void storeSale(Database &db, int n, int note)
{
    db.transaction([&] {
        const QString id = QStringLiteral("S%1").arg(n);
        db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                  "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, catatan, "
                                  "created_at, is_sync) VALUES (?, 't', 'd', ?, '2026-12-15T10:00:00.000', 'Sari', 1, "
                                  "1, 5000, 5000, 0, ?, '2026-12-15T10:00:00.000', 0)"),
                   {id, QStringLiteral("TRX-") + id, QString(note, QLatin1Char('x'))});
        db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                  "id_barang, qty, satuan, harga_jual, harga_modal, subtotal, is_sync) VALUES "
                                  "(?, 't', 'd', ?, 'b1', 1, 'PCS', 5000, 4000, 5000, 0)"),
                   {id + QStringLiteral("-1"), id});
    });
}

// One sale through the background writer; its wait in ms.
double timedSale()
{
    QElapsedTimer t;
    t.start();
    const int n = ++g_saleNo;
    auto sale = [n](Database &db) { storeSale(db, n, 200); };
    QCoro::waitFor(PenulisLatar::instance().tulis(sale));
    return t.nsecsElapsed() / 1e6;
}

// The writer's transactions, timed from its BEGIN to the end of its COMMIT.
struct TxClock {
    std::mutex lock;
    QElapsedTimer since;
    double longest = 0;
    void install()
    {
        PenulisLatar::instance().hookUji = [this](const QString &sql) {
            std::lock_guard g(lock);
            if (sql.startsWith(QLatin1String("BEGIN")))
                since.start();
        };
        TahapTulis::hookBatchUntukUji() = [this](const char *, int) {
            std::lock_guard g(lock);
            if (since.isValid())
                longest = std::max(longest, since.nsecsElapsed() / 1e6);
        };
    }
    void remove()
    {
        PenulisLatar::instance().hookUji = nullptr;
        TahapTulis::hookBatchUntukUji() = nullptr;
    }
};

void report(benchmark::State &state, std::vector<double> waits)
{
    std::sort(waits.begin(), waits.end());
    state.counters["sales"] = double(waits.size());
    state.counters["sale_wait_max_ms"] = waits.empty() ? 0 : waits.back();
    state.counters["sale_wait_p50_ms"] = waits.empty() ? 0 : waits[waits.size() / 2];
}

void BM_SaleAlone(benchmark::State &state)
{
    DatabaseHelper::instance().database();
    std::vector<double> waits;
    for (auto _ : state)
        waits.push_back(timedSale());
    report(state, waits);
}
BENCHMARK(BM_SaleAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SaleDuringImport(benchmark::State &state)
{
    g_dialogs.file = g_workbook;
    Database &db = DatabaseHelper::instance().database();
    std::vector<double> waits;
    TxClock tx;
    tx.install();
    for (auto _ : state) {
        // A till's sale every 50 ms while the import runs, each awaited as the till awaits it.
        bool busy = false;
        QTimer till;
        till.setInterval(50);
        QObject::connect(&till, &QTimer::timeout, [&] {
            if (busy)
                return;
            busy = true;
            waits.push_back(timedSale());
            busy = false;
        });
        till.start();
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        till.stop();
        state.PauseTiming();
        if (db.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toInt() != kRows)
            state.SkipWithError("import did not store every row");
        db.execute(QStringLiteral("DELETE FROM table_harga"));
        db.execute(QStringLiteral("DELETE FROM table_barang"));
        state.ResumeTiming();
    }
    tx.remove();
    report(state, waits);
    state.counters["longest_tx_ms"] = tx.longest;
}
BENCHMARK(BM_SaleDuringImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// A day squeezed: a reader that starts its next read the moment the last one ends, and sales
// one after another (a till sells one a second; here they follow at once).
void BM_WalOverADay(benchmark::State &state)
{
    const int sales = int(state.range(0));
    Database &db = DatabaseHelper::instance().database();
    const QString wal = db.path() + QStringLiteral("-wal");
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread reader([&, path = db.path()] {
            Database r;
            r.open(path, Database::Mode::ReadOnly);
            while (!stop.load()) {
                r.execute(QStringLiteral("BEGIN"));
                r.scalar(QStringLiteral("SELECT COUNT(*), SUM(grand_total) FROM table_transaksi"));
                r.execute(QStringLiteral("COMMIT"));
            }
        });
        qint64 largest = 0;
        for (int i = 0; i < sales; ++i) {
            const int n = ++g_saleNo;
            auto sale = [n](Database &w) { storeSale(w, n, 2000); };
            QCoro::waitFor(PenulisLatar::instance().tulis(sale));
            largest = std::max(largest, QFileInfo(wal).size());
        }
        stop = true;
        reader.join();
        state.counters["wal_max_mb"] = largest / 1048576.0;
        state.counters["notes_mb"] = sales * 2000.0 / 1048576.0;
    }
}
BENCHMARK(BM_WalOverADay)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void printLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (f.open(QIODevice::ReadOnly))
        std::printf("loadavg: %s", f.readAll().constData());
}

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Paths::setRoot(dir.path());
    Dialogs::setPort(&g_dialogs);
    Snackbar::setSink(
        [](const SnackMessage &m) { std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.message)); });
    g_workbook = makeWorkbook();
    printLoad();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printLoad();
    DatabaseHelper::instance().close();
    Dialogs::setPort(nullptr);
    return 0;
}
