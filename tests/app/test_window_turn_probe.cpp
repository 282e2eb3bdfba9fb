// The probe the responsiveness tests use: the window thread's own stalls count, whether it
// computes or waits for something; turns the machine kept it waiting for a CPU do not.
#include "window_turn_probe.h"

#include <QThread>
#include <QTimer>
#include <QtTest>
#include <ctime>

namespace {

qint64 threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

class TestWindowTurnProbe : public QObject {
    Q_OBJECT

private slots:
    void stallOnTheWindowThreadCounts_data()
    {
        QTest::addColumn<bool>("computes");
        QTest::newRow("computing") << true;
        QTest::newRow("waiting for something") << false;
    }
    void stallOnTheWindowThreadCounts()
    {
        QFETCH(bool, computes);
        WindowTurnProbe probe;
        probe.start();
        bool stalled = false;
        QTimer::singleShot(20, [&] {
            if (computes) {
                // 400 ms of this thread's own CPU time, however long a busy machine stretches it.
                const qint64 until = threadCpuMs() + 400;
                while (threadCpuMs() < until) {
                }
            } else {
                QThread::msleep(400);
            }
            stalled = true;
        });
        QTRY_VERIFY(stalled);
        QTest::qWait(20);
        probe.stop();
        QVERIFY2(probe.longestOwnMs() >= 350, qPrintable(QString::number(probe.longestOwnMs())));
        QVERIFY(probe.longestWallMs() >= probe.longestOwnMs());
    }

    void idleLoopHasNoStallOfItsOwn()
    {
        WindowTurnProbe probe;
        probe.start();
        QTest::qWait(500);
        probe.stop();
        QVERIFY2(probe.longestOwnMs() < 100,
                 qPrintable(
                     QStringLiteral("%1 ms (%2 ms on the wall)").arg(probe.longestOwnMs()).arg(probe.longestWallMs())));
    }
};

QTEST_GUILESS_MAIN(TestWindowTurnProbe)
#include "test_window_turn_probe.moc"
