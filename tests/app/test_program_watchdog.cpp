// A test program stuck past its limit says which test function it was in and aborts, so a
// hang in the suite names itself instead of being killed silently by CTest.
#include <QProcess>
#include <QtTest>
#include <thread>

class TestProgramWatchdog : public QObject {
    Q_OBJECT

private slots:
    // Runs only as the child below.
    void stuckForever()
    {
        if (qEnvironmentVariableIsEmpty("TENDREL_WATCHDOG_CHILD"))
            QSKIP("only as the watchdog's child");
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    void stuckProgramNamesItsFunctionAndAborts()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TENDREL_WATCHDOG_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TENDREL_TEST_LIMIT_S"), QStringLiteral("1"));
        // Qt Test's own watchdog stays out of the way: this one is under test.
        env.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("600000"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("stuckForever")});
        QVERIFY(child.waitForStarted());
        // The limit is one second; the backtrace may take a while on a busy machine.
        const bool ended = child.waitForFinished(150000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the stuck program was never stopped");
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(err.contains(QStringLiteral("Program watchdog: still running after 1 s, in stuckForever()")),
                 qPrintable(err.left(2000)));
    }
};

QTEST_GUILESS_MAIN(TestProgramWatchdog)
#include "test_program_watchdog.moc"
