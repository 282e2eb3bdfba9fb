// The master's LAN server apart from the window's thread: its routes answer while the window's
// thread is held, the pairing answer starts going out before it is whole, the master's screens
// hear of a client's sale on the window's thread, and the gate keeps answering tills while
// another process floods it with reconnecting connections.
#include "core/database/database_helper.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "lan_fixture.h"
#include "lan_lewat_server.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace LanFixture;

namespace {

const QByteArray kPin = LanLewatServer::kPin;

// One raw HTTP request, sent and read on the calling thread with blocking calls (no event
// loop): for a client that must not depend on the test's own thread. `jeda` sends the head in
// two packets that far apart. Gives what came back until the master closed.
QByteArray mintaMentah(quint16 port, const QByteArray &permintaan, const QHostAddress &dari = {}, int jedaMs = 0,
                       int batasMs = 60000)
{
    QTcpSocket s;
    if (!dari.isNull())
        s.bind(dari, 0);
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(batasMs))
        return {};
    if (jedaMs > 0) {
        const qsizetype belah = permintaan.indexOf("\r\n") + 2;
        s.write(permintaan.left(belah));
        s.waitForBytesWritten(batasMs);
        // Two packets, as a slow link delivers them.
        std::this_thread::sleep_for(std::chrono::milliseconds(jedaMs));
        s.write(permintaan.mid(belah));
    } else {
        s.write(permintaan);
    }
    s.waitForBytesWritten(batasMs);
    QByteArray diterima;
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < batasMs) {
        if (s.waitForReadyRead(1000))
            diterima += s.readAll();
    }
    diterima += s.readAll();
    return diterima;
}

QByteArray mintaPost(const QString &path, const QByteArray &body)
{
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Lan-Pin: " +
           kPin + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray mintaGet(const QString &path, const QByteArray &acceptEncoding = "identity")
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: " + kPin +
           "\r\nAccept-Encoding: " + acceptEncoding + "\r\n\r\n";
}

int statusDari(const QByteArray &jawaban)
{
    return jawaban.startsWith("HTTP/1.1 ") ? jawaban.mid(9, 3).toInt() : 0;
}

// The body of an answer, its chunks joined when it came in chunks.
QByteArray isiDari(const QByteArray &jawaban)
{
    const qsizetype akhir = jawaban.indexOf("\r\n\r\n");
    if (akhir < 0)
        return {};
    const QByteArray kepala = jawaban.left(akhir).toLower();
    QByteArray isi = jawaban.mid(akhir + 4);
    if (!kepala.contains("transfer-encoding: chunked"))
        return isi;
    QByteArray keluar;
    qsizetype i = 0;
    while (i < isi.size()) {
        const qsizetype baris = isi.indexOf("\r\n", i);
        if (baris < 0)
            return {};
        bool ok = false;
        const qint64 n = isi.mid(i, baris - i).toLongLong(&ok, 16);
        if (!ok)
            return {};
        if (n == 0)
            return keluar;
        keluar += isi.mid(baris + 2, n);
        i = baris + 2 + n + 2;
    }
    return {}; // the last chunk never came
}

// Goods enough for a pairing answer of several pieces.
void katalog(int jumlah)
{
    db().execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok) SELECT 'G' || i, 'T', 'T-UTAMA', 'K' || i, 'Barang ' || "
                                "hex(randomblob(160)), 'PCS', i FROM n")
                     .arg(jumlah));
}

qint64 rss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &baris : f.readAll().split('\n'))
        if (baris.startsWith("VmRSS:"))
            return baris.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Holds a statement of the pairing's reader at the table named until it is let go.
struct Tahanan {
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> tertahan{false};
    bool lepas = false;
    void tahan()
    {
        std::unique_lock<std::mutex> k(m);
        tertahan = true;
        cv.notify_all();
        cv.wait_for(k, std::chrono::seconds(60), [this] { return lepas; });
    }
    void bebaskan()
    {
        std::lock_guard<std::mutex> k(m);
        lepas = true;
        cv.notify_all();
    }
};

// Holds the calling thread (the window's) without turning its event loop, until `selesai` is
// set or a minute has passed: nothing queued for this thread can run meanwhile.
bool tahanJendelaSampai(const std::atomic<bool> &selesai)
{
    QElapsedTimer t;
    t.start();
    while (!selesai.load() && t.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return selesai.load();
}

} // namespace

// The flood of another process: `--banjir <port> <seconds>` opens 8 connections from each of
// 250 loopback addresses and reopens each one as soon as the master closes it, sending nothing,
// until the time is up or its standard input closes.
static int banjir(quint16 port, int detik)
{
    rlimit batas{};
    getrlimit(RLIMIT_NOFILE, &batas);
    batas.rlim_cur = batas.rlim_max;
    setrlimit(RLIMIT_NOFILE, &batas);
    const int ep = epoll_create1(0);
    constexpr int kAlamat = 250;
    constexpr int kPerAlamat = 8;
    constexpr long kMaksSambung = 2'000'000;
    long sambung = 0;
    std::vector<int> alamatFd; // fd -> address index
    const auto buka = [&](int a) {
        if (sambung >= kMaksSambung)
            return;
        ++sambung;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        sockaddr_in dari{};
        dari.sin_family = AF_INET;
        dari.sin_addr.s_addr = htonl((127u << 24) | (77u << 16) | quint32(a + 1));
        bind(fd, reinterpret_cast<sockaddr *>(&dari), sizeof dari);
        sockaddr_in ke{};
        ke.sin_family = AF_INET;
        ke.sin_port = htons(port);
        ke.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr *>(&ke), sizeof ke);
        if (fd >= int(alamatFd.size()))
            alamatFd.resize(fd + 1, -1);
        alamatFd[fd] = a;
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.fd = fd;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    };
    for (int a = 0; a < kAlamat; ++a)
        for (int i = 0; i < kPerAlamat; ++i)
            buka(a);
    std::printf("siap\n");
    std::fflush(stdout);
    const auto akhir = std::chrono::steady_clock::now() + std::chrono::seconds(detik);
    epoll_event siap[256];
    char buang[4096];
    while (std::chrono::steady_clock::now() < akhir) {
        pollfd masukan{STDIN_FILENO, POLLIN, 0};
        if (poll(&masukan, 1, 0) > 0 && (masukan.revents & (POLLIN | POLLHUP))) {
            if (read(STDIN_FILENO, buang, sizeof buang) <= 0)
                break;
        }
        const int n = epoll_wait(ep, siap, 256, 50);
        for (int i = 0; i < n; ++i) {
            const int fd = siap[i].data.fd;
            const ssize_t r = read(fd, buang, sizeof buang);
            if (r > 0 && !(siap[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                continue;
            if (r < 0 && errno == EAGAIN && !(siap[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                continue;
            const int a = alamatFd[fd];
            epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
            buka(a);
        }
    }
    std::printf("sambungan %ld\n", sambung);
    return 0;
}

class TestLanServerThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void routesAnswerWhileTheWindowIsHeld_data();
    void routesAnswerWhileTheWindowIsHeld();
    void pairingGoesOutBeforeItIsWhole_data();
    void pairingGoesOutBeforeItIsWhole();
    void screensHearOfAClientSaleOnTheWindowsThread();
    void writeThatCannotEndIsAnsweredBeforeTheClientGivesUp();
    void tillsAreAnsweredThroughAFloodFromAnotherProcess();
};

void TestLanServerThread::cleanup()
{
    LanRoutes::hookRuteUji() = nullptr;
    PenulisLatar::instance().hookUji = nullptr;
    PenulisLatar::instance().setBusyTimeoutMs(0);
    LocalServerController::hentikanUntukTes();
}

void TestLanServerThread::routesAnswerWhileTheWindowIsHeld_data()
{
    QTest::addColumn<QString>("rute");
    QTest::addColumn<QByteArray>("permintaan");
    QTest::addColumn<QByteArray>("awalIsi");
    QTest::newRow("penjualan") << "simpan_transaksi" << mintaPost(QStringLiteral("/api/simpan_transaksi"), bytes(jual()))
                               << QByteArray(R"({"status":"success","message":"Transaksi berhasil disimpan di Master"})");
    QTest::newRow("tutup shift") << "simpan_shift"
                                 << mintaPost(QStringLiteral("/api/simpan_shift"), bytes(shiftTutup("S-LAN-1")))
                                 << QByteArray(R"({"status":"success")");
    QTest::newRow("profil") << "profil" << mintaGet(QStringLiteral("/api/profil")) << QByteArray(R"({"status":"success")");
    QTest::newRow("pairing") << "ping" << mintaGet(QStringLiteral("/api/ping"))
                             << QByteArray(R"({"status":"success","message":"Berhasil terhubung ke Master!")");
    QTest::newRow("pairing padat") << "ping" << mintaGet(QStringLiteral("/api/ping"), "deflate") << QByteArray();
}

// A till's request is read, checked, stored and answered while the window's thread does not
// turn at all: nothing on the way waits for it. The route runs on the server's own thread.
void TestLanServerThread::routesAnswerWhileTheWindowIsHeld()
{
    QFETCH(QString, rute);
    QFETCH(QByteArray, permintaan);
    QFETCH(QByteArray, awalIsi);
    TestEnv env;
    toko();
    katalog(3000);
    Preferences::setValue(QStringLiteral("lan_pin"), QString::fromLatin1(kPin));
    LanLewatServer::mulai();
    QThread *utasRute = nullptr;
    QString ruteDicatat;
    LanRoutes::hookRuteUji() = [&](const char *nama) {
        utasRute = QThread::currentThread();
        ruteDicatat = QString::fromLatin1(nama);
    };
    const quint16 port = LocalServerController::portBerjalan();
    std::atomic<bool> selesai{false};
    QByteArray jawaban;
    std::thread klien([&] {
        jawaban = mintaMentah(port, permintaan);
        selesai = true;
    });
    const bool dijawabSelamaDitahan = tahanJendelaSampai(selesai);
    klien.join();
    QVERIFY2(dijawabSelamaDitahan, "the till had no answer while the window's thread was held");
    QCOMPARE(statusDari(jawaban), 200);
    QCOMPARE(ruteDicatat, rute);
    QVERIFY(utasRute != nullptr);
    QVERIFY(utasRute != QCoreApplication::instance()->thread());
    QCOMPARE(utasRute, LocalServerController::utasServer());
    const QByteArray isi = isiDari(jawaban);
    if (awalIsi.isEmpty())
        QCOMPARE(LanDeflate::buka(isi), LanRoutes::isiDikirim(LanRoutes::handlePing()));
    else
        QVERIFY2(isi.startsWith(awalIsi), isi.left(200).constData());
    if (rute == QLatin1String("simpan_transaksi"))
        QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    if (rute == QLatin1String("simpan_shift"))
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_shift WHERE id = 'S-LAN-1'")).toInt(), 1);
}

void TestLanServerThread::pairingGoesOutBeforeItIsWhole_data()
{
    QTest::addColumn<QByteArray>("acceptEncoding");
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("tanpa kompresi") << QByteArray("identity");
}

// The pairing answer's first bytes reach the till while its reader is still held at a later
// table: the answer is sent as it is read, not built whole first. Let go, it is the whole
// answer in the form asked for.
void TestLanServerThread::pairingGoesOutBeforeItIsWhole()
{
    QFETCH(QByteArray, acceptEncoding);
    TestEnv env;
    toko();
    katalog(30000);
    Preferences::setValue(QStringLiteral("lan_pin"), QString::fromLatin1(kPin));
    const QByteArray utuh = LanRoutes::isiDikirim(LanRoutes::handlePing());
    LanLewatServer::mulai();
    Tahanan tahanan;
    db().readerHook = [&tahanan](const QString &sql) {
        if (sql.contains(QStringLiteral("table_member")))
            tahanan.tahan();
    };
    const quint16 port = LocalServerController::portBerjalan();
    std::atomic<qint64> diterimaSejauhIni{0};
    std::atomic<bool> selesai{false};
    QByteArray jawaban;
    std::thread klien([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(30000)) {
            s.write(mintaGet(QStringLiteral("/api/ping"), acceptEncoding));
            s.waitForBytesWritten(30000);
            QElapsedTimer t;
            t.start();
            while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 120000) {
                if (s.waitForReadyRead(1000))
                    jawaban += s.readAll();
                diterimaSejauhIni = jawaban.size();
            }
            jawaban += s.readAll();
        }
        selesai = true;
    });
    auto lepas = qScopeGuard([&] {
        tahanan.bebaskan();
        klien.join();
        db().readerHook = nullptr;
    });
    // The reader is held at a later table, and the till has its first bytes meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(tahanan.tertahan, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(diterimaSejauhIni > 64 * 1024 || selesai, 60000);
    const bool awalSelamaDitahan = !selesai && diterimaSejauhIni > 64 * 1024;
    tahanan.bebaskan();
    QTRY_VERIFY_WITH_TIMEOUT(selesai.load(), 120000);
    lepas.dismiss();
    klien.join();
    db().readerHook = nullptr;
    QVERIFY2(awalSelamaDitahan, "nothing of the pairing answer came before it was read whole");
    QCOMPARE(statusDari(jawaban), 200);
    const QByteArray isi = isiDari(jawaban);
    QVERIFY(!isi.isEmpty());
    if (acceptEncoding == "identity") {
        QVERIFY(isi == utuh);
    } else {
        QVERIFY(jawaban.left(jawaban.indexOf("\r\n\r\n")).toLower().contains("content-encoding: " + acceptEncoding));
        QVERIFY(LanDeflate::buka(isi) == utuh);
    }
}

// The master's screens hear of a client's sale on the window's thread, with what it changed.
void TestLanServerThread::screensHearOfAClientSaleOnTheWindowsThread()
{
    TestEnv env;
    toko();
    QList<QThread *> utas;
    QStringList id;
    LanRoutes::setSaatTransaksiClientMasuk([&](const QList<TransaksiClientMasuk> &masuk) {
        utas << QThread::currentThread();
        for (const TransaksiClientMasuk &m : masuk)
            id << m.idTransaksi;
    });
    auto lepas = qScopeGuard([] { LanRoutes::setSaatTransaksiClientMasuk({}); });
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual())).status, 200);
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual(QStringLiteral("ID-2"), QStringLiteral("TRX-2")))).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(id.size(), 2, 10000);
    QCOMPARE(id, QStringList({QStringLiteral("TRX-ID-1"), QStringLiteral("ID-2")}));
    for (QThread *t : utas)
        QCOMPARE(t, QCoreApplication::instance()->thread());
}

// A write that cannot get the file (another connection holds it past the writer's wait) is
// answered with the master's own refusal, which reaches the till before its own time-out: the
// connection is not closed under the waiting request.
void TestLanServerThread::writeThatCannotEndIsAnsweredBeforeTheClientGivesUp()
{
    TestEnv env;
    toko();
    LanLewatServer::mulai();
    // Another process's write lock, held until the test lets go.
    Database pemegang;
    pemegang.open(db().path());
    pemegang.execute(QStringLiteral("BEGIN IMMEDIATE"));
    auto lepas = qScopeGuard([&] { pemegang.execute(QStringLiteral("ROLLBACK")); });
    PenulisLatar::instance().setBusyTimeoutMs(300);
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(jual()));
    QCOMPARE(j.status, 500);
    QVERIFY2(QString::fromUtf8(j.body).contains(QStringLiteral("belum bisa disimpan di Master")), j.body.constData());
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);
    // The bounds agree: the master answers before the till stops waiting, and the gate waits
    // for the route's answer before it counts a connection idle.
    QVERIFY(LanSyncService::kBatasKirimMs > LanRoutes::kBatasJawabMs);
    QVERIFY(LanRoutes::kBatasJawabMs > PenulisLatar::kBusyTimeoutMs);
}

// Another process floods the port: 250 addresses x 8 connections, each reopened as soon as it
// is closed. The tills with the PIN are answered all the while, one of them sending its head in
// two packets, and once the flood ends the master lets its connections and their memory go.
void TestLanServerThread::tillsAreAnsweredThroughAFloodFromAnotherProcess()
{
    TestEnv env;
    toko();
    for (int i = 0; i < 20; ++i)
        barang(QStringLiteral("F%1").arg(i), 1000);
    LanLewatServer::mulai();
    const quint16 port = LocalServerController::portBerjalan();
    // Idle, after a first answer has set the server's buffers up.
    QCOMPARE(statusDari(mintaMentah(port, mintaGet(QStringLiteral("/api/profil")))), 200);
    const qint64 diam = rss();

    QProcess banjir;
    banjir.setProcessChannelMode(QProcess::ForwardedChannels);
    banjir.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--banjir"), QString::number(port),
                                                           QStringLiteral("120")});
    QVERIFY(banjir.waitForStarted(30000));
    auto akhiri = qScopeGuard([&] {
        banjir.closeWriteChannel();
        if (!banjir.waitForFinished(30000))
            banjir.kill();
        banjir.waitForFinished(10000);
    });
    // The flood holds the port's share of connections that have shown no PIN.
    QTRY_VERIFY_WITH_TIMEOUT(LocalServerController::jumlahFaseHeader() >= 64, 60000);

    struct Till {
        QHostAddress dari;
        int jedaMs;
    };
    const QList<Till> tills{{QHostAddress(QStringLiteral("127.0.0.2")), 0},
                            {QHostAddress(QStringLiteral("127.0.0.3")), 100},
                            {QHostAddress(QStringLiteral("127.0.0.4")), 0}};
    std::atomic<int> dijawab{0};
    std::vector<std::thread> klien;
    QStringList gagal;
    std::mutex gagalKunci;
    for (int t = 0; t < tills.size(); ++t)
        klien.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                const QString id = QStringLiteral("BANJIR-%1-%2").arg(t).arg(k);
                QJsonObject body = jual(id, QStringLiteral("F-") + id);
                const QByteArray jawaban =
                    mintaMentah(port, mintaPost(QStringLiteral("/api/simpan_transaksi"), bytes(body)), tills[t].dari,
                                tills[t].jedaMs, LanSyncService::kBatasKirimMs);
                if (statusDari(jawaban) == 200) {
                    ++dijawab;
                } else {
                    const std::lock_guard<std::mutex> kunci(gagalKunci);
                    gagal << id + QStringLiteral(": ") + QString::fromUtf8(jawaban.left(120));
                }
            }
        });
    QTRY_VERIFY_WITH_TIMEOUT(dijawab + gagal.size() == 9, 3 * 3 * LanSyncService::kBatasKirimMs);
    for (std::thread &k : klien)
        k.join();
    QVERIFY2(gagal.isEmpty(), qPrintable(gagal.join(QLatin1Char('\n'))));
    QCOMPARE(dijawab.load(), 9);
    // The flood was still on while the tills were answered.
    QCOMPARE(banjir.state(), QProcess::Running);

    akhiri.dismiss();
    banjir.closeWriteChannel();
    QVERIFY(banjir.waitForFinished(60000));
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 0, 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(rss() <= diam + 64 * 1024 * 1024,
                              qPrintable(QStringLiteral("%1 MB over idle").arg((rss() - diam) >> 20)), 60000);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 9);
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--banjir") == 0)
        return banjir(quint16(std::atoi(argv[2])), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    TestLanServerThread t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_lan_server_thread.moc"
