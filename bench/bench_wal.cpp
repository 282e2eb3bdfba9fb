// The file in its write-ahead log, over a year of a busy shop (bench_shop.h: 1,000,000 lines):
// - the year report as the screen loads it, beside its floor in the same iteration: the very
//   statements the report ran (with their values), run through the plain C API on a fresh
//   connection of their own, every column of every row read; the ratio is the figure
//   (target <= 1.5);
// - a sale committed on the program's own connection while a year report's read is open on
//   another, beside the same sale committed with no reader: with the log, the reader costs the
//   sale nothing but the commit itself.
#include "core/database/database_helper.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "bench_sandbox.h"
#include "bench_shop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Console::setCapture([](const QString &) {});
    Console::setEcho(false);
    Paths::setRoot(tmp().path());
    BenchShop::install();
    Clock::set(BenchShop::now());
}

void muatTahun(ReportsController &c)
{
    QEventLoop loop;
    QObject::connect(&c, &ReportsController::laporanSelesai, &loop, &QEventLoop::quit);
    c.changePeriode(QStringLiteral("Tahun Ini"));
    loop.exec();
}

// The year report's statements with their values, as the engine ran them.
QList<QByteArray> statementsOfTheYear()
{
    ReportsController c;
    c.periode.set(QStringLiteral("Tahun Ini"));
    const ReportsController::Kondisi k = c.kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date());
    Database db;
    db.open(DatabaseHelper::instance().filePath(), Database::Mode::ReadOnly);
    QList<QByteArray> out;
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *ctx, void *p, void *) {
            char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
            static_cast<QList<QByteArray> *>(ctx)->append(QByteArray(sql));
            sqlite3_free(sql);
            return 0;
        },
        &out);
    ReportsController::hitungLaporan(db, k);
    out.removeIf([](const QByteArray &s) { return s == "BEGIN" || s == "ROLLBACK" || s == "COMMIT"; });
    return out;
}

// The floor: a fresh connection, the report's cache size, one read transaction, every row of
// every statement read column by column.
qint64 runRaw(const QList<QByteArray> &statements)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(DatabaseHelper::instance().filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    qint64 read = 0;
    for (const QByteArray &sql : statements) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
            std::abort();
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    read += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    read += qint64(sqlite3_column_double(st, i));
                    break;
                case SQLITE_TEXT:
                    read += sqlite3_column_bytes(st, i);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return read;
}

void BM_LaporanTahunDanLantai(benchmark::State &state)
{
    setup();
    const QList<QByteArray> statements = statementsOfTheYear();
    ReportsController c;
    {
        QEventLoop first;
        QObject::connect(&c, &ReportsController::laporanSelesai, &first, &QEventLoop::quit);
        first.exec();
    }
    double laporan = 0, lantai = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        muatTahun(c);
        laporan += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        benchmark::DoNotOptimize(runRaw(statements));
        lantai += double(t.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["laporan_ms"] = laporan / n;
    state.counters["lantai_ms"] = lantai / n;
    state.counters["rasio"] = laporan / lantai;
    state.counters["statements"] = double(statements.size());
    state.counters["nota"] = c.totalNota.get();
}

qint64 g_sale = 0;

// A sale of ten lines, committed in one transaction on the program's own connection.
double commitSale()
{
    Database &db = DatabaseHelper::instance().database();
    const QString id = QStringLiteral("BENCH-WAL-%1").arg(++g_sale);
    const QString now = QStringLiteral("2026-12-31T18:00:00.000");
    QElapsedTimer t;
    t.start();
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                  "total_item, total_qty, grand_total, bayar, kembalian, created_at) "
                                  "VALUES (?, 'T', 'D', ?, ?, 10, 10, 10000, 10000, 0, ?)"),
                   {id, id, now, now});
        for (int i = 0; i < 10; ++i)
            db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                      "id_barang, qty, satuan, harga_jual, subtotal, created_at) "
                                      "VALUES (?, 'T', 'D', ?, 'B', 1, 'PCS', 1000, 1000, ?)"),
                       {id + QString::number(i), id, now});
    });
    return double(t.nsecsElapsed()) / 1e6;
}

// arg 0: no reader; 1: a reader holds a year report's read transaction open (its first
// statement read, the snapshot taken) for the whole commit; 2: the year report loads on its
// worker thread and the sale is committed while it runs.
void BM_PenjualanSaatLaporan(benchmark::State &state)
{
    setup();
    const int mode = int(state.range(0));
    const QList<QByteArray> statements = statementsOfTheYear();
    double total = 0, longest = 0;
    int during = 0;
    for (auto _ : state) {
        double ms = 0;
        if (mode == 0) {
            ms = commitSale();
        } else if (mode == 1) {
            sqlite3 *r = nullptr;
            sqlite3_open_v2(DatabaseHelper::instance().filePath().toUtf8().constData(), &r, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_exec(r, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(r, statements.front().constData(), -1, &st, nullptr);
            sqlite3_step(st); // the read transaction is open from here
            ms = commitSale();
            sqlite3_finalize(st);
            sqlite3_exec(r, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close_v2(r);
        } else {
            ReportsController c;
            {
                QEventLoop first;
                QObject::connect(&c, &ReportsController::laporanSelesai, &first, &QEventLoop::quit);
                first.exec();
            }
            QEventLoop loop;
            QObject::connect(&c, &ReportsController::laporanSelesai, &loop, &QEventLoop::quit);
            c.changePeriode(QStringLiteral("Tahun Ini"));
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the load is reading
            if (c.isLoading.get())
                ++during;
            ms = commitSale();
            loop.exec();
        }
        total += ms;
        longest = std::max(longest, ms);
    }
    state.counters["sale_ms"] = total / double(state.iterations());
    state.counters["sale_max_ms"] = longest;
    if (mode == 2)
        state.counters["during_load"] = during;
}

} // namespace

BENCHMARK(BM_LaporanTahunDanLantai)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PenjualanSaatLaporan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return 0;
}
