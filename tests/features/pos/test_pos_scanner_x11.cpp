// A USB scanner at full speed under a real X server: the keys come from the X server itself
// (xdotool over XTEST into Xvfb), so Qt's own X11 auto-repeat detection sees them exactly as it
// sees a scanner's. The program starts its own Xvfb on a free display; without Xvfb it is skipped.
#include "test_env.h"
#include "test_pos_fixture.h"
#include "test_pos_screen_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PosFixture;

namespace {

// CTest's SKIP_RETURN_CODE for this program.
constexpr int kSkipped = 77;

// A code per scan with runs of equal digits, as real barcodes have ("000", "999", "77").
QString code(int i)
{
    return QStringLiteral("899") + QString(3, QChar(u'0' + i % 10)) + QStringLiteral("00") +
           QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + QStringLiteral("77");
}

// Runs a short xdotool command to its end, within `ms`.
bool xdotool(const QStringList &args, int ms = 10000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(ms))
        return false;
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestPosScannerX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twentyScansAtTwoMsPerKey()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing: scripts/install-deps.sh installs it");
        TestEnv env;
        QStringList codes, expected;
        for (int i = 0; i < 20; ++i) {
            codes << code(i);
            barang(QStringLiteral("b-%1").arg(i), codes.last(), QStringLiteral("barang %1").arg(i), "PCS", 10);
            harga(QStringLiteral("b-%1").arg(i), {}, "ECER", 1000 + i);
            expected << QStringLiteral("b-%1=1").arg(i);
        }
        ShownTill t;
        QVERIFY(QTest::qWaitForWindowExposed(t.screen.get()));
        // No window manager on this display: give the window the X input focus ourselves.
        t.screen->activateWindow();
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(t.screen->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == t.search(), 10000);

        // Each code typed at 2 ms per key, then Return, as a scanner ends a code.
        for (const QString &c : codes) {
            QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), c}));
            QVERIFY(xdotool(
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("2"), QStringLiteral("Return")}));
        }

        const auto cart = [&] {
            QStringList got;
            for (const QVariantMap &line : t.c->keranjang.get())
                got << line.value("id_barang").toString() + "=" + QString::number(line.value("qty").toDouble());
            return got;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cart().size(), expected.size(), 5000);
        QCOMPARE(cart(), expected);
        QCOMPARE(t.search()->text(), QString());
    }

    // Codes of every shape a shop holds, closed by Enter or by Tab as scanners are set, each to
    // its own goods, also where the code sits inside many names.
    void codesOfEveryShapeAndSuffix()
    {
        TestEnv env;
        for (int i = 0; i < 9; ++i)
            barang(QStringLiteral("permen-%1").arg(i), QStringLiteral("P%1").arg(i),
                   QStringLiteral("Permen Sarden Jaya 77%1 123").arg(i), "PCS", 10);
        const QList<std::pair<QString, QString>> kode{
            {"8991234567890", "g-13"}, {"123", "g-3"}, {"ABC-123", "g-abc"}, {"77", "g-77"}};
        for (const auto &[c, id] : kode) {
            barang(id, c, QStringLiteral("barang ") + id, "PCS", 10);
            harga(id, {}, "ECER", 1000);
        }
        ShownTill t;
        QVERIFY(QTest::qWaitForWindowExposed(t.screen.get()));
        t.screen->activateWindow();
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(t.screen->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == t.search(), 10000);
        QStringList expected;
        for (const QString &akhir : {QStringLiteral("Return"), QStringLiteral("Tab")})
            for (const auto &[c, id] : kode) {
                QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), c}));
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("2"), akhir}));
                if (!expected.contains(id + "=1") && !expected.contains(id + "=2"))
                    expected << id + "=1";
                else
                    expected.replace(expected.indexOf(id + "=1"), id + "=2");
            }
        const auto cart = [&] {
            QStringList got;
            for (const QVariantMap &line : t.c->keranjang.get())
                got << line.value("id_barang").toString() + "=" + QString::number(line.value("qty").toDouble());
            return got;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cart(), expected, 10000);
        QCOMPARE(t.search()->text(), QString());
    }
};

// Starts Xvfb on a display it chooses itself (-displayfd) and returns its pid, or -1.
static pid_t startXvfb(std::string &display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The server goes with this program, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Xvfb writes the display number and a newline once it accepts clients.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    number.erase(number.find('\n'));
    display = ":" + number;
    return pid;
}

int main(int argc, char **argv)
{
    std::string display;
    const pid_t xvfb = startXvfb(display);
    if (xvfb < 0) {
        std::fprintf(stderr, "SKIP: Xvfb could not start\n");
        return kSkipped;
    }
    // This program alone talks to the X server; the rest of the suite stays offscreen.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 1;
    {
        QApplication app(argc, argv);
        TestPosScannerX11 test;
        rc = QTest::qExec(&test, argc, argv);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return rc;
}

#include "test_pos_scanner_x11.moc"
