// The LAN port's gate on its own, on this thread's event loop, with peers that are plain
// system sockets: what the gate does within one turn of the loop is set up exactly.
#include "features/lan/controllers/lan_gerbang.h"

#include <QTcpSocket>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection to the gate's port, made by the system alone: it waits in the port's queue
// until the gate takes it.
int sambung(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestLanGerbang : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { LanGerbang::resetBatas(); }

    // The one connection still in its header phase closes just as a new one comes, both
    // seen in one turn: its close is read first (the port listens again after a full turn,
    // behind the connections already open), so it is on its way out when the new one
    // displaces it. It is gone by the end of the turn, and the gate goes on.
    void connectionClosingAsItGivesWayIsLetGo()
    {
        LanGerbang::resetBatas();
        LanGerbang::Batas &b = LanGerbang::batas();
        b.maksFaseHeader = 1;
        b.maksPerAlamat = 1000;
        b.headerMs = 60000;
        b.permintaanMs = 60000;
        LanGerbang gerbang;
        QVERIFY(gerbang.listen(QHostAddress::LocalHost));
        const quint16 port = gerbang.serverPort();

        for (int ronde = 0; ronde < 3; ++ronde) {
            // A whole turn's share at once: each displaces the one before, the last is kept,
            // and the port pauses to the end of the turn.
            std::vector<int> fds;
            for (int i = 0; i < LanGerbang::kPerGiliran; ++i) {
                fds.push_back(sambung(port));
                QVERIFY(fds.back() >= 0);
            }
            QTRY_COMPARE_WITH_TIMEOUT(gerbang.jumlahSambungan(), 1, 10000);
            QTest::qWait(100);
            QCOMPARE(gerbang.jumlahSambungan(), 1);
            // The kept one closes and a new one comes before the gate looks again.
            ::close(fds.back());
            fds.pop_back();
            const int baru = sambung(port);
            QVERIFY(baru >= 0);
            ::usleep(50 * 1000);
            QTest::qWait(200);
            QTRY_COMPARE_WITH_TIMEOUT(gerbang.jumlahSambungan(), 1, 10000);
            QCOMPARE(gerbang.jumlahFaseHeader(), 1);
            for (const int fd : fds)
                ::close(fd);
            ::close(baru);
            QTRY_COMPARE_WITH_TIMEOUT(gerbang.jumlahSambungan(), 0, 10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestLanGerbang)
#include "test_lan_gerbang.moc"
