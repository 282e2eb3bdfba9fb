// The restore of a year-long shop (see bench_shop.h) as the settings' button runs it: the
// staged copy, its checks and the copy of the old file run on a worker, so the UI thread only
// waits for events. Reports the whole restore's time and the longest the UI thread's event
// loop went without serving a 5 ms timer (what a window or the LAN server would feel). The
// floor is one plain copy of the same file on the same disk, in the same run.
#include "features/auth/controllers/session_helper.h"
#include "features/backup/controllers/backup_controller.h"
#include "platform/preferences.h"
#include "bench_shop.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

void BM_RestoreYearShop(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchShop::open(dir.path(), true);
    const QString dbPath = DatabaseHelper::instance().filePath();
    BenchDialogs dialogs;
    dialogs.file = dir.filePath(QStringLiteral("Backup_Tendrel_Tahun.db"));
    QFile::copy(dbPath, dialogs.file);
    Dialogs::setPort(&dialogs);
    const QString owner = DatabaseHelper::instance()
                              .database()
                              .scalar(QStringLiteral("SELECT id FROM users WHERE role = 'OWNER' LIMIT 1"))
                              .toString();
    Preferences::setValue(SessionHelper::kUserId, owner);
    Preferences::setValue(SessionHelper::kRole, QStringLiteral("OWNER"));
    int exits = 0;
    BackupController::setExitHandler([&](int) { ++exits; });
    BackupController controller;

    double worstGap = 0;
    for (auto _ : state) {
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        DatabaseHelper::instance().database();
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer tick;
        tick.setInterval(5);
        QElapsedTimer whole;
        whole.start();
        dialogs.clock = &whole;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 g = sinceTick.restart();
            // Where the longest waits fall, beside the progress steps printed above.
            if (g > 50)
                std::fprintf(stderr, "  %6lld ms: the UI thread waited %lld ms\n", whole.elapsed(), g);
            gap = std::max(gap, g);
        });
        sinceTick.start();
        tick.start();
        QCoro::waitFor(controller.restoreDatabase());
        tick.stop();
        gap = std::max(gap, sinceTick.elapsed());
        worstGap = std::max(worstGap, double(gap));
        state.PauseTiming();
        for (const QString &kept : QDir(dir.filePath(QStringLiteral("support")))
                                       .entryList({QStringLiteral("*sebelum_restore*")}, QDir::Files))
            QFile::remove(QDir(dir.filePath(QStringLiteral("support"))).filePath(kept));
        state.ResumeTiming();
    }
    if (exits != int(state.iterations()))
        state.SkipWithError("restore did not finish");
    state.counters["max_ui_gap_ms"] = worstGap;
    state.counters["file_mb"] = double(QFileInfo(dialogs.file).size()) / 1e6;
    BackupController::setExitHandler({});
    Dialogs::setPort(nullptr);
    DatabaseHelper::instance().unlockAfterRestoreForTests();
    DatabaseHelper::instance().close();
}

void BM_FloorFileCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchShop::open(dir.path(), true);
    const QString dbPath = DatabaseHelper::instance().filePath();
    DatabaseHelper::instance().close();
    const QString copy = dir.filePath(QStringLiteral("salinan.db"));
    for (auto _ : state) {
        if (!QFile::copy(dbPath, copy)) {
            state.SkipWithError("the file could not be copied");
            break;
        }
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
    state.counters["file_mb"] = double(QFileInfo(dbPath).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_RestoreYearShop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorFileCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    Console::setEcho(false);
    BenchSandbox::runBenchmarks(argc, argv);
    return 0;
}
