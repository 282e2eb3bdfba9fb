// The restore of a year-long shop (see bench_shop.h) as the settings' button runs it: the
// staged copy, its checks and the copy of the old file run on a worker, so the UI thread only
// waits for events. Reports the whole restore's time and the longest the UI thread's event
// loop went without serving a 5 ms timer (what a window or the LAN server would feel).
// Beside it, the staging alone (the chosen file's rows copied into a new file of the program's
// own tables, judged there, its indexes built and its references checked) against its floor,
// a plain copy of the same file to the same folder, with the machine's load.
#include "features/auth/controllers/session_helper.h"
#include "features/backup/controllers/backup_controller.h"
#include "platform/preferences.h"
#include "bench_shop.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"
#include "core/database/restore_swap.h"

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

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// The year's file, copied once into a sandbox as the file a user would choose.
struct StagingSetup {
    QTemporaryDir dir;
    QString chosen;
    QString folder;
    StagingSetup()
    {
        BenchShop::open(dir.path(), true);
        chosen = dir.filePath(QStringLiteral("Backup_Tendrel_Tahun.db"));
        QFile::copy(DatabaseHelper::instance().filePath(), chosen);
        folder = QFileInfo(DatabaseHelper::instance().filePath()).path();
    }
};

StagingSetup &staging()
{
    static StagingSetup s;
    return s;
}

void report(benchmark::State &state, double seconds)
{
    const double mb = double(QFileInfo(staging().chosen).size()) / 1e6;
    state.counters["file_mb"] = mb;
    state.counters["mb_per_s"] = seconds > 0 ? mb / seconds : 0;
    state.counters["load1"] = loadAverage();
}

void BM_StagingYearShop(benchmark::State &state)
{
    StagingSetup &s = staging();
    BenchDialogs dialogs;
    Dialogs::setPort(&dialogs);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const BackupController::Staged staged = QCoro::waitFor(BackupController::stageRestore(s.chosen));
        seconds = t.elapsed() / 1000.0;
        state.PauseTiming();
        if (staged.temp.isEmpty())
            state.SkipWithError(qPrintable(QStringLiteral("staging refused: ") + staged.rejected));
        BackupController::discardStaged(staged.temp);
        state.ResumeTiming();
    }
    report(state, seconds);
    Dialogs::setPort(nullptr);
}

// The floor: the same bytes copied to the same folder and written to the disk.
void BM_PlainCopyYearShop(benchmark::State &state)
{
    StagingSetup &s = staging();
    const QString target = QDir(s.folder).filePath(QStringLiteral("salinan_polos.db"));
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        RestoreSwap::copyDurably(s.chosen, target);
        seconds = t.elapsed() / 1000.0;
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state, seconds);
}

} // namespace

BENCHMARK(BM_PlainCopyYearShop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StagingYearShop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreYearShop)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    Console::setEcho(false);
    BenchSandbox::runBenchmarks(argc, argv);
    return 0;
}
