// The cloud upload after a sale when the cloud has none of a year of sales (a shop whose cloud
// was out of reach for weeks, or that set the cloud's address after months of use): the year
// of bench_shop.h, 100,000 sales of 10 lines, all unsent, to a stand-in cloud over loopback on
// a thread of its own. Reports the whole upload's time, the process's memory above the idle
// shop, and the longest the window's thread went without serving a 1 ms timer. The floor, in
// the same run: the same sales and lines read on the raw C API with every value's text taken
// (what any encoder must read), then all of them marked sent in one transaction.
#include "bench_cloud.h"
#include "bench_sandbox.h"
#include "bench_shop.h"
#include "core/database/database_helper.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

namespace {

void BM_UploadYearOfUnsentSales(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchShop::open(dir.path(), true);
    Database &db = DatabaseHelper::instance().database();

    QThread cloudThread;
    StandInCloud cloud;
    cloud.moveToThread(&cloudThread);
    cloudThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        &cloud, [&] { port = cloud.listen(); }, Qt::BlockingQueuedConnection);
    Preferences::setValue(QStringLiteral("cloud_base_url"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    SyncController *sync = Registry::put<SyncController>();

    double worstGap = 0, worstAbove = 0;
    qint64 sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 0"));
        const qint64 unsent =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND id_tenant = ?"),
                      {DatabaseHelper::getTenantAndDevice().value(QStringLiteral("id_tenant"))})
                .toLongLong();
        if (unsent != 100000) {
            state.SkipWithError("the year's sales are not this shop's");
            break;
        }
        cloud.sales = 0;
        cloud.pages = 0;
        malloc_trim(0);
        const double idle = BenchShop::rssMb();
        BenchShop::resetPeak();
        state.ResumeTiming();

        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart()); });
        bool done = false;
        const QMetaObject::Connection ended = QObject::connect(sync, &SyncController::selesai, [&] { done = true; });
        sinceTick.start();
        tick.start();
        sync->uploadTransaksiTertunda();
        QEventLoop loop;
        QObject::connect(sync, &SyncController::selesai, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        tick.stop();
        gap = std::max(gap, sinceTick.elapsed());
        QObject::disconnect(ended);

        state.PauseTiming();
        worstGap = std::max(worstGap, double(gap));
        worstAbove = std::max(worstAbove, BenchShop::peakMb() - idle);
        sent = cloud.sales;
        const qint64 left =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0")).toLongLong();
        if (!done || sent != 100000 || left != 0) {
            state.SkipWithError("not every sale was sent once and marked");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["sales_sent"] = double(sent);
    state.counters["pages"] = double(cloud.pages);
    state.counters["largest_page_mb"] = double(cloud.largestPage) / 1e6;
    state.counters["max_ui_gap_ms"] = worstGap;
    state.counters["mb_above_idle"] = worstAbove;
    cloudThread.quit();
    cloudThread.wait();
    Registry::remove<SyncController>();
    DatabaseHelper::instance().close();
}

void BM_FloorRawReadAndMark(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchShop::open(dir.path(), true);
    Database &mine = DatabaseHelper::instance().database();
    const QByteArray path = QFile::encodeName(mine.path());
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_busy_timeout(db, 30000);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    const auto readAll = [db](const char *sql) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        qint64 bytes = 0, rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                bytes += sqlite3_column_bytes(st, c);
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
        return rows;
    };
    qint64 sales = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "UPDATE table_transaksi SET is_sync = 0", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sales = readAll("SELECT * FROM table_transaksi WHERE is_sync = 0 ORDER BY rowid");
        readAll("SELECT d.* FROM table_transaksi t JOIN table_detail_transaksi d ON d.id_transaksi = t.id "
                "WHERE t.is_sync = 0 ORDER BY t.rowid");
        if (sqlite3_exec(db, "UPDATE table_transaksi SET is_sync = 1 WHERE is_sync = 0", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close(db);
    state.counters["sales_read"] = double(sales);
    DatabaseHelper::instance().close();
}

} // namespace

BENCHMARK(BM_UploadYearOfUnsentSales)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorRawReadAndMark)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    Console::setEcho(false);
    BenchSandbox::runBenchmarks(argc, argv);
    return 0;
}
