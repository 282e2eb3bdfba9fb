// The LAN server over real HTTP on the loopback interface: routes, PIN, 404, one server per
// process, a failed start and its retry, and the choice of the address shown to clients.
#include "features/lan/controllers/lan_gerbang.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan/controllers/pembatas_pin.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/shift/controllers/shift_service.h"
#include "lan_fixture.h"
#include "lan_tetangga.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <malloc.h>
#include <unistd.h>

using namespace LanFixture;

namespace {

struct Balasan {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One request to the running server, waited for at most five seconds.
Balasan kirim(const QByteArray &method, const QString &path, const QByteArray &pin, const QByteArray &body = {},
              const QByteArray &namaHeader = "X-Lan-Pin")
{
    QNetworkAccessManager nam;
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServerController::portBerjalan()).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!pin.isNull())
        req.setRawHeader(namaHeader, pin);
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Longer than a client till waits: on a loaded machine an answer on its way still counts.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Balasan b;
    if (reply->isFinished()) {
        b.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        b.contentType = reply->rawHeader("Content-Type");
        b.body = reply->readAll();
    }
    reply->deleteLater();
    return b;
}

// A running server on a loopback port the system picks.
LocalServerController *mulai()
{
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    auto *c = Registry::put<LocalServerController>();
    c->startServer();
    return c;
}

// Goods whose ping answer is about 30 MB of JSON, far more than the kernel's buffers at both
// ends take in; the LAN PIN 2468.
void tokoBesar()
{
    db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok) "
        "SELECT 'G' || i, 'T', 'T-UTAMA', 'K' || i, 'Barang ' || hex(randomblob(320)), 'PCS', i FROM n"));
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("2468"));
}

// A raw connection to the running server, for what a well-behaved client never sends.
struct Mentah {
    QTcpSocket socket;
    QByteArray diterima;
    // `dari`: a loopback source address of its own (127.0.0.x), as another device on the LAN.
    explicit Mentah(const QHostAddress &dari = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { diterima += socket.readAll(); });
        if (!dari.isNull())
            socket.bind(dari, 0);
        socket.connectToHost(QHostAddress::LocalHost, LocalServerController::portBerjalan());
    }
    bool tersambung() { return socket.waitForConnected(3000); }
    void tulis(const QByteArray &data)
    {
        socket.write(data);
        socket.flush();
    }
    // Waits until the server has closed the connection, at most `ms`.
    bool ditutup(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (socket.state() != QAbstractSocket::UnconnectedState && t.elapsed() < ms)
            QTest::qWait(20);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
    int status() const { return diterima.startsWith("HTTP/1.1 ") ? diterima.mid(9, 3).toInt() : 0; }
    int jumlahJawaban() const { return int(diterima.count("HTTP/1.1 ")); }
    // Waits for one whole answer (headers and the body its length names), at most `ms`.
    bool dijawab(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const qsizetype akhir = diterima.indexOf("\r\n\r\n");
            if (akhir >= 0) {
                const qsizetype c = diterima.toLower().indexOf("content-length:");
                const qint64 n =
                    c < 0 ? 0 : diterima.mid(c + 15, diterima.indexOf('\r', c) - c - 15).trimmed().toLongLong();
                if (diterima.size() >= akhir + 4 + n)
                    return true;
            }
            QTest::qWait(20);
        }
        return false;
    }
};

const QByteArray kMintaProfil("GET /api/profil HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: 246813\r\n\r\n");

// The profile asked with the right PIN from `dari` on a connection of its own, waiting for the
// master to close it: the status of its one answer; -1 when it did not connect, -2 when it was
// not closed within `ms`, 0 when other than exactly one answer came.
int profilDari(const QHostAddress &dari, int ms)
{
    Mentah m(dari);
    if (!m.tersambung())
        return -1;
    m.tulis(kMintaProfil);
    if (!m.ditutup(ms))
        return -2;
    return m.jumlahJawaban() == 1 ? m.status() : 0;
}

// The process's resident memory now, in bytes, as /proc/self/status counts it.
qint64 vmRss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &baris : f.readAll().split('\n'))
        if (baris.startsWith("VmRSS:"))
            return baris.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The process's resident memory in bytes.
qint64 memoriResiden()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> bagian = f.readAll().split(' ');
    return bagian.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

struct Jual {
    int status = 0;
    QByteArray kunci; // the device key the master sent with its answer
};

// A till's sale posted from `dari` (a loopback address of its own) with the PIN and, when
// given, its device key: the status of the answer, 0 when none came within the till's own
// time-out of 8 s.
Jual jualDari(const QHostAddress &dari, const QString &id, const QByteArray &kunci = {})
{
    Mentah m(dari);
    if (!m.tersambung())
        return {};
    const QByteArray body = bytes(jual(id, QStringLiteral("F-") + id));
    m.tulis("POST /api/simpan_transaksi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "X-Lan-Pin: 246813\r\n" +
            (kunci.isEmpty() ? QByteArray() : "X-Lan-Kunci: " + kunci + "\r\n") +
            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    if (!m.dijawab(8000))
        return {};
    Jual j{m.status(), {}};
    for (const QByteArray &baris : m.diterima.left(m.diterima.indexOf("\r\n\r\n")).split('\n'))
        if (baris.toLower().startsWith("x-lan-kunci:"))
            j.kunci = baris.mid(12).trimmed();
    return j;
}

// The body of an answer sent in chunks, joined; empty until its last chunk has come.
QByteArray isiBerpotong(const QByteArray &diterima)
{
    const qsizetype akhir = diterima.indexOf("\r\n\r\n");
    if (akhir < 0)
        return {};
    QByteArray keluar;
    qsizetype i = akhir + 4;
    while (i < diterima.size()) {
        const qsizetype baris = diterima.indexOf("\r\n", i);
        if (baris < 0)
            return {};
        bool ok = false;
        const qint64 n = diterima.mid(i, baris - i).toLongLong(&ok, 16);
        if (!ok)
            return {};
        if (n == 0)
            return keluar;
        if (diterima.size() < baris + 2 + n + 2)
            return {};
        keluar += diterima.mid(baris + 2, n);
        i = baris + 2 + n + 2;
    }
    return {};
}

QList<QHostAddress> alamat(std::initializer_list<const char *> list)
{
    QList<QHostAddress> out;
    for (const char *a : list)
        out << QHostAddress(QLatin1String(a));
    return out;
}

} // namespace

class TestLocalServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void routes_data();
    void routes();
    void pinIsReadAtEachRequest();
    void saleOverTheWire();
    void pingCompressedOverTheWire();
    void largeAnswerWaitsForASlowClient();
    void slowReaderIsServedWhileItReads_data();
    void slowReaderIsServedWhileItReads();
    void clientQueueDeliversToThisServer();
    void oneServerPerProcess();
    void failedStartIsRetried();
    void testsOfOtherScreensBindNothing();
    void addressChoice_data();
    void addressChoice();

    void wrongPinsHoldTheAddressBack();
    void guessesFromManyDevicesAreSlowedTogether();
    void oversizedBodyIsRefusedBeforeItIsRead_data();
    void oversizedBodyIsRefusedBeforeItIsRead();
    void streamedOversizedBodyLeavesMemoryAlone();
    void bodyWithoutLengthStopsAtTheBound();
    void refusalReachesAPeerStillWriting();
    void badChunkEndIsRefused_data();
    void badChunkEndIsRefused();
    void chunkLinesAreBounded_data();
    void chunkLinesAreBounded();
    void headersAreBoundedAt64KB_data();
    void headersAreBoundedAt64KB();
    void headsTheHttpServerCannotReadAreRefused_data();
    void headsTheHttpServerCannotReadAreRefused();
    void thePortHolds256ConnectionsInAll();
    void connectionsBeforeThePinKeepToTheirShare();
    void deadlinesHoldHoweverSlowlyBytesCome_data();
    void deadlinesHoldHoweverSlowlyBytesCome();
    void eachAddressHoldsItsOwnShare();
    void requestsTheHttpServerCannotReadFreeTheirShare_data();
    void requestsTheHttpServerCannotReadFreeTheirShare();
    void tillIsAnsweredWhileNeighboursMisbehave_data();
    void tillIsAnsweredWhileNeighboursMisbehave();
    void largestSaleWithThePinStaysWithinTheMemoryBound_data();
    void largestSaleWithThePinStaysWithinTheMemoryBound();
    void pipelinedRequestsAreNeverAppliedUnanswered_data();
    void pipelinedRequestsAreNeverAppliedUnanswered();
    void secondRequestOnOneConnectionIsRefused();

    void tillWithThePinIsServedWhateverManyAddressesDo_data();
    void tillWithThePinIsServedWhateverManyAddressesDo();
    void pairedTillIsKnownByItsKey();
    void keyGoesWithThePin();
    void clientKeepsAndSendsItsKey();
    void requestWithoutThePinIsAnsweredFromItsHeaders_data();
    void requestWithoutThePinIsAnsweredFromItsHeaders();
};

void TestLocalServer::pingCompressedOverTheWire()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("2468"));
    mulai();
    const QByteArray polos = LanRoutes::isiDikirim(LanRoutes::handlePing(BentukPing::polos));
    QVERIFY(polos.startsWith("{\"status\":\"success\""));

    const auto ambil = [](const QByteArray &acceptEncoding, QByteArray *encoding) {
        QNetworkAccessManager nam;
        QNetworkRequest req(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(LocalServerController::portBerjalan())));
        req.setRawHeader("X-Lan-Pin", "2468");
        if (!acceptEncoding.isNull())
            req.setRawHeader("Accept-Encoding", acceptEncoding);
        QNetworkReply *reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        *encoding = reply->rawHeader("Content-Encoding");
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    QByteArray encoding;
    // Qt's client asks for compression by itself and hands back the decoded body.
    QCOMPARE(ambil(QByteArray(), &encoding), polos);
    QCOMPARE(encoding, QByteArray("deflate"));
    // A client that does not ask gets the plain body.
    QCOMPARE(ambil("identity", &encoding), polos);
    QVERIFY(encoding.isEmpty());
    // Asked for by hand, the body arrives as sent: a zlib stream of the same JSON.
    const QByteArray padat = ambil("deflate", &encoding);
    QCOMPARE(encoding, QByteArray("deflate"));
    QVERIFY(padat.size() < polos.size());
    QByteArray panjang(4, '\0');
    qToBigEndian(quint32(polos.size()), panjang.data());
    QCOMPARE(qUncompress(panjang + padat), polos);
    // A client that takes only gzip gets gzip, and Qt's own reading of it is the same JSON.
    const QByteArray gz = ambil("gzip", &encoding);
    QCOMPARE(encoding, QByteArray("gzip"));
    QVERIFY(gz.startsWith("\x1f\x8b"));
    QCOMPARE(ambil(QByteArray(), &encoding), polos);
    // A client till's own reading, as the bytes arrive.
    LanSyncService::setPortMasterUntukUji(LocalServerController::portBerjalan());
    auto lepas = qScopeGuard([] { LanSyncService::resetUntukUji(); });
    const LanJawaban j = QCoro::waitFor(LanHttp::getPadat(
        LanHttp::urlMaster(QStringLiteral("127.0.0.1"), QStringLiteral("ping")), QStringLiteral("2468"), 5000));
    QVERIFY(j.dijawab);
    QCOMPARE(j.status, 200);
    QCOMPARE(j.body, polos);
}

void TestLocalServer::largeAnswerWaitsForASlowClient()
{
    TestEnv env;
    tokoBesar();
    mulai();
    const QByteArray polos = LanRoutes::isiDikirim(LanRoutes::handlePing(BentukPing::polos));
    QVERIFY(polos.size() > 24 * 1024 * 1024);

    // A client that reads nothing for a while: Qt keeps no more than 64 KB of it either.
    QTcpSocket klien;
    klien.setReadBufferSize(64 * 1024);
    klien.connectToHost(QHostAddress::LocalHost, LocalServerController::portBerjalan());
    QVERIFY(klien.waitForConnected(3000));
    klien.write("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: 2468\r\n\r\n");
    const auto soketMaster = [] { return LocalServerController::antreKirimTerbesar(); };
    // The master waits with the rest of its answer until the socket drains, rather than
    // queueing it all in the socket's buffer: that would be a second copy of the answer.
    QTRY_VERIFY_WITH_TIMEOUT(soketMaster() > 0, 10000);
    qint64 terbesar = 0;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(20);
        terbesar = std::max(terbesar, soketMaster());
    }
    QVERIFY2(terbesar <= 2 * 1024 * 1024, qPrintable(QStringLiteral("%1 byte antre di soket").arg(terbesar)));

    // Read at last, it is the whole answer.
    klien.setReadBufferSize(0);
    QByteArray diterima;
    QObject::connect(&klien, &QTcpSocket::readyRead, [&] { diterima += klien.readAll(); });
    diterima += klien.readAll();
    // Sent as it is read, in chunks.
    const auto utuh = [&] { return !isiBerpotong(diterima).isEmpty(); };
    QTRY_VERIFY_WITH_TIMEOUT(utuh(), 20000);
    const qsizetype akhir = diterima.indexOf("\r\n\r\n");
    QVERIFY(diterima.left(akhir).contains("Transfer-Encoding: chunked"));
    QVERIFY(isiBerpotong(diterima) == polos);
}

// A large answer goes out at the reader's pace: every piece taken restarts the idle time, so a
// reader far slower than the answer is long is served to its end, and only one that stops
// reading is closed once the idle time has passed.
void TestLocalServer::slowReaderIsServedWhileItReads_data()
{
    QTest::addColumn<bool>("berhenti"); // the reader stops reading after one idle time
    QTest::newRow("membaca pelan sampai habis") << false;
    QTest::newRow("berhenti membaca") << true;
}

void TestLocalServer::slowReaderIsServedWhileItReads()
{
    QFETCH(bool, berhenti);
    TestEnv env;
    tokoBesar();
    const int diamMs = 2000;
    LanGerbang::batas().diamMs = diamMs;
    mulai();
    const QByteArray polos = LanRoutes::isiDikirim(LanRoutes::handlePing(BentukPing::polos));
    QVERIFY(polos.size() > 24 * 1024 * 1024);

    QTcpSocket klien;
    const qint64 potong = 128 * 1024;
    klien.setReadBufferSize(potong);
    klien.connectToHost(QHostAddress::LocalHost, LocalServerController::portBerjalan());
    QVERIFY(klien.waitForConnected(3000));
    klien.write("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: 2468\r\n\r\n");
    QByteArray diterima;
    const auto utuh = [&] { return !isiBerpotong(diterima).isEmpty(); };
    // A piece every 50 ms for three idle times (about 2.5 MB a second, a tenth of the answer
    // each second); the one that stops takes pieces for the first idle time only.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * diamMs && klien.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(50);
        if (!berhenti || t.elapsed() < diamMs)
            diterima += klien.read(potong);
    }
    if (berhenti) {
        // The master lets the connection go; what it had handed to the system still arrives,
        // the rest of the answer never.
        QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 0, 10 * diamMs);
        klien.setReadBufferSize(0);
        while (klien.state() == QAbstractSocket::ConnectedState && klien.waitForReadyRead(2000))
            diterima += klien.readAll();
        diterima += klien.readAll();
        QVERIFY(!utuh());
        return;
    }
    // Three idle times on, the answer is still on its way, and it is served to its end.
    QCOMPARE(klien.state(), QAbstractSocket::ConnectedState);
    QVERIFY2(!utuh(), qPrintable(QStringLiteral("%1 MB read").arg(diterima.size() >> 20)));
    klien.setReadBufferSize(0);
    QObject::connect(&klien, &QTcpSocket::readyRead, [&] { diterima += klien.readAll(); });
    diterima += klien.readAll();
    QTRY_VERIFY_WITH_TIMEOUT(utuh() || klien.state() != QAbstractSocket::ConnectedState, 30000);
    diterima += klien.readAll();
    QVERIFY(utuh());
    QVERIFY(isiBerpotong(diterima) == polos);
}

void TestLocalServer::cleanup()
{
    LocalServerController::hentikanUntukTes();
    Clock::reset();
}

void TestLocalServer::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QByteArray>("namaHeader");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("awalBody");
    const QByteArray pin("2468");
    const QByteArray h("X-Lan-Pin");
    QTest::newRow("ping") << QByteArray("GET") << "/api/ping" << pin << h << 200
                          << QByteArray(R"({"status":"success","message":"Berhasil terhubung ke Master!")");
    QTest::newRow("profil") << QByteArray("GET") << "/api/profil" << pin << h << 200
                            << QByteArray(R"({"status":"success","profil":{)");
    QTest::newRow("nama header huruf kecil") << QByteArray("GET") << "/api/profil" << pin << QByteArray("x-lan-pin")
                                             << 200 << QByteArray(R"({"status":"success")");
    QTest::newRow("simpan_shift tanpa isi") << QByteArray("POST") << "/api/simpan_shift" << pin << h << 400
                                            << QByteArray(R"({"status":"error","message":)");
    QTest::newRow("ping tanpa header") << QByteArray("GET") << "/api/ping" << QByteArray() << h << 403
                                       << QByteArray(R"({"status":"error")");
    QTest::newRow("ping PIN salah") << QByteArray("GET") << "/api/ping" << QByteArray("2469") << h << 403
                                    << QByteArray(R"({"status":"error")");
    QTest::newRow("transaksi PIN salah") << QByteArray("POST") << "/api/simpan_transaksi" << QByteArray("x") << h << 403
                                         << QByteArray(R"({"status":"error")");
    QTest::newRow("POST ke ping") << QByteArray("POST") << "/api/ping" << pin << h << 404
                                  << QByteArray("Route not found");
    QTest::newRow("GET ke simpan_transaksi")
        << QByteArray("GET") << "/api/simpan_transaksi" << pin << h << 404 << QByteArray("Route not found");
    QTest::newRow("jalur lain") << QByteArray("GET") << "/api/users" << pin << h << 404
                                << QByteArray("Route not found");
    QTest::newRow("jalur lebih panjang") << QByteArray("GET") << "/api/ping/lagi" << pin << h << 404
                                         << QByteArray("Route not found");
    QTest::newRow("akar") << QByteArray("GET") << "/" << QByteArray() << h << 404 << QByteArray("Route not found");
}

void TestLocalServer::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, pin);
    QFETCH(QByteArray, namaHeader);
    QFETCH(int, status);
    QFETCH(QByteArray, awalBody);
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("2468"));
    QVERIFY(mulai()->isRunning());
    const Balasan b = kirim(method, path, pin, {}, namaHeader);
    QCOMPARE(b.status, status);
    QVERIFY2(b.body.startsWith(awalBody), b.body.left(200).constData());
    if (status == 404)
        QCOMPARE(b.body, QByteArray("Route not found"));
    else
        QCOMPARE(b.contentType, QByteArray("application/json"));
}

void TestLocalServer::pinIsReadAtEachRequest()
{
    TestEnv env;
    auto *c = mulai();
    // No PIN yet: every request is refused, also one that brings a PIN.
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "1111").status, 403);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "").status, 403);
    c->simpanPinLan(QStringLiteral(" 1111 "));
    QCOMPARE(Preferences::getString(QStringLiteral("lan_pin")), QStringLiteral("1111"));
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "1111").status, 200);
    c->simpanPinLan(QStringLiteral("2222"));
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "1111").status, 403);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "2222").status, 200);
}

void TestLocalServer::saleOverTheWire()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("2468"));
    mulai();
    // Refused first: nothing is read or changed.
    Balasan b = kirim("POST", QStringLiteral("/api/simpan_transaksi"), "9999", bytes(jual()));
    QCOMPARE(b.status, 403);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);

    b = kirim("POST", QStringLiteral("/api/simpan_transaksi"), "2468", bytes(jual()));
    QCOMPARE(b.status, 200);
    QCOMPARE(b.body, QByteArray(R"({"status":"success","message":"Transaksi berhasil disimpan di Master"})"));
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    b = kirim("POST", QStringLiteral("/api/simpan_transaksi"), "2468", bytes(jual()));
    QCOMPARE(b.body, QByteArray(R"({"status":"success","message":"Transaksi sudah ada di Master"})"));
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);

    b = kirim("POST", QStringLiteral("/api/simpan_transaksi"), "2468", QByteArray("\xff\xfe{{{"));
    QCOMPARE(b.status, 400);
    QCOMPARE(json(b.body).value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
}

void TestLocalServer::clientQueueDeliversToThisServer()
{
    // The client till's own send queue against this server, both in one process: what the
    // queue sends is what the routes read, and what they answer is what the queue expects.
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("8642"));
    mulai();
    Preferences::setValue(QStringLiteral("is_client_mode"), true);
    Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
    Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("8642"));
    LanSyncService::setPortMasterUntukUji(LocalServerController::portBerjalan());

    const QJsonObject sale = jual(QStringLiteral("ID-Q1"), QStringLiteral("TRX-Q1"));
    LanSyncService::enqueue(QStringLiteral("ID-Q1"), QStringLiteral("TRX-Q1"), sale.toVariantMap());
    QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("ID-Q1"))), LanKirimHasil::sukses);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE no_faktur = ?"), {"TRX-Q1"}).toInt(), 1);
    // Sent again: acknowledged, applied once.
    QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("ID-Q1"))), LanKirimHasil::sukses);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);

    const QVariantMap shift{{QStringLiteral("id"), QStringLiteral("SH-Q")},
                            {QStringLiteral("nama_kasir"), QStringLiteral("Rina")},
                            {QStringLiteral("waktu_buka"), QStringLiteral("2026-12-15T08:00:00.000")},
                            {QStringLiteral("status"), QStringLiteral("TUTUP")},
                            {QStringLiteral("uang_fisik"), 120000},
                            {QStringLiteral("selisih"), 120000},
                            {QStringLiteral("sisa_laci"), 120000}};
    LanSyncService::enqueue(
        QStringLiteral("SH-Q"), QStringLiteral("SHIFT Rina"),
        {{QStringLiteral("shift"), shift}, {QStringLiteral("perangkat"), QStringLiteral("Windows")}},
        QStringLiteral("shift"));
    QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("SH-Q"))), LanKirimHasil::sukses);
    QCOMPARE(db().scalar(QStringLiteral("SELECT sumber FROM table_shift WHERE id = ?"), {"SH-Q"}).toString(),
             QStringLiteral("LAN"));

    // The master's PIN changed and the client still holds the old one: refused, nothing applied.
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("1357"));
    LanSyncService::enqueue(QStringLiteral("ID-Q2"), QStringLiteral("TRX-Q2"),
                            jual(QStringLiteral("ID-Q2"), QStringLiteral("TRX-Q2")).toVariantMap());
    QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("ID-Q2"))), LanKirimHasil::ditolak);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 1);

    LanSyncService::resetUntukUji();
}

void TestLocalServer::oneServerPerProcess()
{
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("55"));
    auto *first = new LocalServerController;
    QSignalSpy running(first, &LocalServerController::runningChanged);
    QCOMPARE(first->ipAddress(), QStringLiteral("Memuat..."));
    QVERIFY(!first->isRunning());
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    first->startServer();
    QVERIFY(first->isRunning());
    QCOMPARE(running.size(), 1);
    QCOMPARE(first->pinLan(), QStringLiteral("55"));
    const quint16 port = LocalServerController::portBerjalan();
    QVERIFY(port != 0);
    const QString ip = first->ipAddress();
    QVERIFY(ip != QStringLiteral("Memuat...") && !ip.isEmpty());
    QCOMPARE(std::count_if(env.console.begin(), env.console.end(),
                           [](const QString &l) { return l.startsWith(QStringLiteral("🔥 Local Server MASTER")); }),
             1);

    // The main layout is rebuilt: a new controller finds the server running and binds nothing.
    delete first;
    LocalServerController second;
    second.startServer();
    QVERIFY(second.isRunning());
    QCOMPARE(second.ipAddress(), ip);
    QCOMPARE(second.pinLan(), QStringLiteral("55"));
    QCOMPARE(LocalServerController::portBerjalan(), port);
    second.startServer();
    QCOMPARE(std::count_if(env.console.begin(), env.console.end(),
                           [](const QString &l) { return l.startsWith(QStringLiteral("🔥 Local Server MASTER")); }),
             1);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "55").status, 200);
}

void TestLocalServer::failedStartIsRetried()
{
    TestEnv env;
    // Another program holds the port.
    auto *lain = new QTcpServer;
    QVERIFY(lain->listen(QHostAddress::LocalHost, 0));
    const quint16 port = lain->serverPort();
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, port);
    LocalServerController c;
    c.startServer();
    QVERIFY(!c.isRunning());
    QCOMPARE(c.ipAddress(), QStringLiteral("Gagal memuat IP"));
    QCOMPARE(LocalServerController::portBerjalan(), quint16(0));
    QVERIFY(std::any_of(env.console.begin(), env.console.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("⚠️ Gagal menjalankan server lokal: "));
    }));

    // The next start of the home screen tries again and succeeds once the port is free.
    delete lain;
    QSignalSpy ip(&c, &LocalServerController::ipAddressChanged);
    c.startServer();
    QVERIFY(c.isRunning());
    QCOMPARE(LocalServerController::portBerjalan(), port);
    QVERIFY(c.ipAddress() != QStringLiteral("Gagal memuat IP"));
    QCOMPARE(ip.size(), 1);
}

void TestLocalServer::testsOfOtherScreensBindNothing()
{
    TestEnv env;
    // As the home screen's tests start it: no address named, so the shop's port stays free.
    LocalServerController::hentikanUntukTes();
    LocalServerController c;
    c.startServer();
    QVERIFY(!c.isRunning());
    QCOMPARE(LocalServerController::portBerjalan(), quint16(0));
    QCOMPARE(c.ipAddress(), QStringLiteral("Memuat..."));
    QCOMPARE(LocalServerController::kPort, quint16(8080));
}

void TestLocalServer::addressChoice_data()
{
    QTest::addColumn<QList<QList<QHostAddress>>>("antarmuka");
    QTest::addColumn<QString>("dipilih");
    QTest::newRow("alamat LAN di antarmuka kedua")
        << QList<QList<QHostAddress>>{alamat({"100.64.0.5"}), alamat({"192.168.1.20"})} << "192.168.1.20";
    QTest::newRow("hanya alamat lain") << QList<QList<QHostAddress>>{alamat({"100.64.0.5"})} << "100.64.0.5";
    QTest::newRow("tanpa alamat selain loopback")
        << QList<QList<QHostAddress>>{alamat({"127.0.0.1"}), alamat({"::1"})} << "127.0.0.1";
    QTest::newRow("tanpa antarmuka") << QList<QList<QHostAddress>>{} << "127.0.0.1";
    QTest::newRow("link-local dan IPv6 dilewati")
        << QList<QList<QHostAddress>>{alamat({"169.254.3.4", "fe80::1", "2001:db8::5"}), alamat({"100.70.1.1"})}
        << "100.70.1.1";
    QTest::newRow("10. di urutan kedua satu antarmuka")
        << QList<QList<QHostAddress>>{alamat({"100.64.0.5", "10.0.0.7"})} << "10.0.0.7";
    QTest::newRow("172. apa saja dianggap LAN")
        << QList<QList<QHostAddress>>{alamat({"100.64.0.5"}), alamat({"172.217.1.1"}), alamat({"192.168.0.2"})}
        << "172.217.1.1";
    QTest::newRow("antarmuka pertama tanpa alamat")
        << QList<QList<QHostAddress>>{alamat({}), alamat({"100.64.0.9"})} << "100.64.0.9";
}

void TestLocalServer::addressChoice()
{
    QFETCH(QList<QList<QHostAddress>>, antarmuka);
    QFETCH(QString, dipilih);
    QCOMPARE(LocalServerController::pilihAlamat(antarmuka), dipilih);
}

void TestLocalServer::wrongPinsHoldTheAddressBack()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), QByteArray::number(100000 + i)).status, 403);
    // Held back now, whatever PIN comes, and told so in Indonesian.
    Balasan b = kirim("GET", QStringLiteral("/api/profil"), "246813");
    QCOMPARE(b.status, 429);
    QVERIFY(json(b.body).value(QStringLiteral("message")).toString().contains(QStringLiteral("Coba lagi")));
    QCOMPARE(kirim("GET", QStringLiteral("/api/ping"), "246813").status, 429);
    QCOMPARE(kirim("POST", QStringLiteral("/api/simpan_transaksi"), "246813", bytes(jual())).status, 429);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);

    Clock::advance(59 * 1000);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 429);
    Clock::advance(2 * 1000);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);

    // Wrong PINs spread over more than a minute never add up to a block.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "111111").status, 403);
        Clock::advance(15 * 1000);
    }
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);

    // Each refusal names the address, never a PIN.
    const auto ditolak = std::count_if(env.console.begin(), env.console.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("🔒 PIN LAN ditolak dari 127.0.0.1"));
    });
    QCOMPARE(ditolak, 13);
    for (const QString &l : env.console) {
        QVERIFY2(!l.contains(QStringLiteral("100001")) && !l.contains(QStringLiteral("111111")), qPrintable(l));
        QVERIFY2(!l.contains(QStringLiteral("246813")), qPrintable(l));
    }
}

void TestLocalServer::guessesFromManyDevicesAreSlowedTogether()
{
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
    auto tanya = [](const QString &dari, const QByteArray &pin) {
        Mentah m{QHostAddress(dari)};
        if (!m.tersambung())
            return -1;
        m.tulis("GET /api/profil HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: " + pin + "\r\n\r\n");
        return m.dijawab(3000) ? m.status() : 0;
    };
    // Two wrong PINs from each of 15 devices: 30 guesses, of which about 20 are checked.
    int diperiksa = 0;
    for (int i = 0; i < 30; ++i)
        diperiksa += tanya(QStringLiteral("127.0.0.%1").arg(2 + i % 15), QByteArray::number(100000 + i)) == 403;
    QVERIFY2(diperiksa >= 20 && diperiksa <= 23, qPrintable(QString::number(diperiksa)));
    // A device that has given no wrong PIN yet (a till pairing meanwhile) is checked at once.
    QCOMPARE(tanya(QStringLiteral("127.0.0.40"), "123456"), 403);
    // The till accepted before is served as usual.
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
    QCOMPARE(env.snacks.size(), 1);
    QCOMPARE(env.snacks.first().title, QStringLiteral("Percobaan PIN LAN salah berulang"));
    QVERIFY(env.snacks.first().message.contains(QStringLiteral("127.0.0.2")));
}

void TestLocalServer::oversizedBodyIsRefusedBeforeItIsRead_data()
{
    QTest::addColumn<QByteArray>("pin");
    QTest::newRow("dengan PIN") << QByteArray("246813");
    QTest::newRow("tanpa PIN") << QByteArray();
    QTest::newRow("PIN salah") << QByteArray("000000");
}

void TestLocalServer::oversizedBodyIsRefusedBeforeItIsRead()
{
    QFETCH(QByteArray, pin);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    // 64 MB announced, headers only: the answer comes without a byte of the body sent.
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost(pin, "Content-Length: 67108864\r\n"));
    QVERIFY(m.ditutup(5000));
    QCOMPARE(m.status(), 413);
    QVERIFY(m.diterima.contains("Connection: close"));
    const QByteArray body = m.diterima.mid(m.diterima.indexOf("\r\n\r\n") + 4);
    QVERIFY(json(body).value(QStringLiteral("message")).toString().contains(QStringLiteral("terlalu besar")));
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);

    // Just within the bound is read and goes on to the route (and its PIN check).
    Mentah pas;
    QVERIFY(pas.tersambung());
    const QByteArray isi = bytes(jual());
    pas.tulis(headerPost(pin, "Content-Length: " + QByteArray::number(isi.size()) + "\r\n") + isi);
    QVERIFY(pas.dijawab(5000));
    QCOMPARE(pas.status(), pin == "246813" ? 200 : 403);
}

void TestLocalServer::streamedOversizedBodyLeavesMemoryAlone()
{
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const qint64 sebelum = memoriResiden();
    // A sender that goes on writing its 64 MB after the answer: the master reads none of it.
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost("246813", "Content-Length: 67108864\r\n"));
    const QByteArray potong(1024 * 1024, 'x');
    QElapsedTimer t;
    t.start();
    qint64 terkirim = 0;
    while (terkirim < 64 * 1024 * 1024 && m.socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < 10000) {
        if (m.socket.bytesToWrite() < 2 * potong.size()) {
            m.socket.write(potong);
            terkirim += potong.size();
        }
        QTest::qWait(5);
    }
    QVERIFY(m.ditutup(5000));
    QVERIFY2(terkirim < 64 * 1024 * 1024, "the master took the whole body");
    const qint64 sesudah = memoriResiden();
    QVERIFY2(sesudah - sebelum < 24 * 1024 * 1024,
             qPrintable(QStringLiteral("memori naik %1 MB").arg((sesudah - sebelum) / (1024 * 1024))));
}

void TestLocalServer::bodyWithoutLengthStopsAtTheBound()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    // A small body in chunks is read whole and applied.
    const QByteArray isi = bytes(jual());
    Mentah kecil;
    QVERIFY(kecil.tersambung());
    kecil.tulis(headerPost("246813", "Transfer-Encoding: chunked\r\n") + QByteArray::number(isi.size(), 16) + "\r\n" +
                isi + "\r\n0\r\n\r\n");
    QVERIFY(kecil.dijawab(5000));
    QCOMPARE(kecil.status(), 200);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);

    // Chunks that go past 8 MB are cut off there.
    Mentah besar;
    QVERIFY(besar.tersambung());
    besar.tulis(headerPost("246813", "Transfer-Encoding: chunked\r\n"));
    const QByteArray potong = "100000\r\n" + QByteArray(0x100000, 'x') + "\r\n";
    for (int i = 0; i < 9 && besar.socket.state() == QAbstractSocket::ConnectedState; ++i) {
        besar.tulis(potong);
        QTest::qWait(20);
    }
    QVERIFY(besar.ditutup(5000));
    QCOMPARE(besar.status(), 413);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
}

// A till that goes on writing a body the master has refused still reads the refusal: the
// master's end of the connection is no reset that the till's next write runs into, dropping
// the answer it has not read yet. Here the till writes for a second without reading.
void TestLocalServer::refusalReachesAPeerStillWriting()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost("246813", "Content-Length: 67108864\r\n"));
    const QByteArray potong(16 * 1024, 'x');
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000 && m.socket.state() == QAbstractSocket::ConnectedState) {
        m.socket.write(potong);
        m.socket.flush();
        QThread::msleep(5);
    }
    QVERIFY(m.ditutup(5000));
    QCOMPARE(m.status(), 413);
}

void TestLocalServer::badChunkEndIsRefused_data()
{
    QTest::addColumn<QByteArray>("akhir");
    QTest::addColumn<int>("kurang");
    QTest::newRow("two other bytes") << QByteArray("XY") << 0;
    QTest::newRow("CR then another byte") << QByteArray("\rX") << 0;
    QTest::newRow("LF then CR") << QByteArray("\n\r") << 0;
    // A size two short: the body's last two bytes would stand where the CRLF belongs.
    QTest::newRow("size two short") << QByteArray("\r\n") << 2;
}

void TestLocalServer::badChunkEndIsRefused()
{
    QFETCH(QByteArray, akhir);
    QFETCH(int, kurang);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QByteArray isi = bytes(jual());
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost("246813", "Transfer-Encoding: chunked\r\n") + QByteArray::number(isi.size() - kurang, 16) +
            "\r\n" + isi + akhir + "0\r\n\r\n");
    QVERIFY(m.ditutup(5000));
    QCOMPARE(m.status(), 400);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);
    // The server goes on serving.
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
}

// A chunk's size line (with its extensions) and each trailer line hold at most 1,024 bytes
// before their LF, the CR counted; one byte more is refused by the gate itself, whichever line
// it is.
void TestLocalServer::chunkLinesAreBounded_data()
{
    QTest::addColumn<QString>("letak"); // the long line
    QTest::addColumn<int>("panjang");   // its bytes before the LF
    QTest::addColumn<int>("status");
    for (const char *letak : {"ukuran pertama", "ukuran kedua", "ukuran nol", "trailer"}) {
        QTest::addRow("%s, 1024 byte", letak) << QString::fromLatin1(letak) << 1024 << 200;
        QTest::addRow("%s, 1025 byte", letak) << QString::fromLatin1(letak) << 1025 << 400;
    }
    QTest::newRow("ukuran pertama, 4096 byte") << QStringLiteral("ukuran pertama") << 4096 << 400;
}

void TestLocalServer::chunkLinesAreBounded()
{
    QFETCH(QString, letak);
    QFETCH(int, panjang);
    QFETCH(int, status);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    // `awal`, filled up to `panjang` bytes before the LF when it is the long line.
    const auto baris = [&](const char *nama, const QByteArray &awal) {
        return letak == QLatin1String(nama) ? awal + QByteArray(panjang - 1 - awal.size(), 'e') + "\r\n"
                                            : awal.chopped(1) + "\r\n";
    };
    const QByteArray isi = bytes(jual());
    const QByteArray a = isi.left(isi.size() / 2), b = isi.mid(isi.size() / 2);
    const QByteArray potongan = baris("ukuran pertama", QByteArray::number(a.size(), 16) + ';') + a + "\r\n" +
                                baris("ukuran kedua", QByteArray::number(b.size(), 16) + ';') + b + "\r\n" +
                                baris("ukuran nol", "0;") +
                                (letak == QLatin1String("trailer") ? baris("trailer", "X-Catatan: ") : QByteArray()) +
                                "\r\n";
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost("246813", "Transfer-Encoding: chunked\r\n") + potongan);
    QVERIFY(m.dijawab(5000));
    QCOMPARE(m.status(), status);
    QCOMPARE(count(QStringLiteral("table_transaksi")), status == 200 ? 1 : 0);
    if (status == 400) {
        const QByteArray body = m.diterima.mid(m.diterima.indexOf("\r\n\r\n") + 4);
        QCOMPARE(json(body).value(QStringLiteral("message")).toString(), QStringLiteral("Isi permintaan tidak sah"));
    }
}

// The headers hold at most 64 KB, from the request line's first byte to the last of the blank
// line that ends them; one byte more is refused (431) by the gate, whether they come at once or
// in pieces, end or never end. The body after them does not count.
void TestLocalServer::headersAreBoundedAt64KB_data()
{
    QTest::addColumn<int>("panjang");
    QTest::addColumn<int>("potong"); // bytes per write, 0: all at once
    QTest::addColumn<bool>("berakhir");
    QTest::addColumn<bool>("denganIsi"); // a sale follows the headers
    QTest::addColumn<int>("status");
    QTest::newRow("64 KB") << 65536 << 0 << true << false << 200;
    QTest::newRow("64 KB + 1") << 65537 << 0 << true << false << 431;
    QTest::newRow("64 KB, per 1000 byte") << 65536 << 1000 << true << false << 200;
    QTest::newRow("64 KB + 1, per 1000 byte") << 65537 << 1000 << true << false << 431;
    QTest::newRow("64 KB + 1, per byte di ujung") << 65537 << 65530 << true << false << 431;
    QTest::newRow("64 KB lalu isi penjualan") << 65536 << 0 << true << true << 200;
    QTest::newRow("64 KB + 1 lalu isi penjualan") << 65537 << 0 << true << true << 431;
    QTest::newRow("64 KB + 1 tanpa akhir") << 65537 << 0 << false << false << 431;
    QTest::newRow("64 KB + 1 tanpa akhir, per 1000 byte") << 65537 << 1000 << false << false << 431;
}

void TestLocalServer::headersAreBoundedAt64KB()
{
    QFETCH(int, panjang);
    QFETCH(int, potong);
    QFETCH(bool, berakhir);
    QFETCH(bool, denganIsi);
    QFETCH(int, status);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QByteArray isi = denganIsi ? bytes(jual()) : QByteArray();
    QByteArray header =
        denganIsi ? headerPost("246813", "Content-Length: " + QByteArray::number(isi.size()) + "\r\n").chopped(2)
                  : kMintaProfil.chopped(2);
    // One long header line fills them up to `panjang` with the blank line.
    header += "X-Isi: ";
    header += QByteArray(panjang - header.size() - (berakhir ? 4 : 0), 'h');
    if (berakhir)
        header += "\r\n\r\n";
    QCOMPARE(header.size(), panjang);
    const QByteArray semua = header + isi;
    Mentah m;
    QVERIFY(m.tersambung());
    if (potong == 0) {
        m.tulis(semua);
    } else {
        // The first `potong` bytes, then the rest in pieces of `potong` or, beyond that, a byte
        // at a time; each piece read before the next is sent.
        qsizetype i = 0;
        while (i < semua.size() && m.socket.state() == QAbstractSocket::ConnectedState) {
            const qsizetype n = i == 0 || potong <= 1000 ? potong : 1;
            m.tulis(semua.mid(i, n));
            i += n;
            QTest::qWait(2);
        }
    }
    QVERIFY(m.dijawab(5000));
    QCOMPARE(m.status(), status);
    if (status == 431) {
        const QByteArray body = m.diterima.mid(m.diterima.indexOf("\r\n\r\n") + 4);
        QCOMPARE(json(body).value(QStringLiteral("message")).toString(),
                 QStringLiteral("Header permintaan terlalu besar"));
    }
    QCOMPARE(count(QStringLiteral("table_transaksi")), denganIsi && status == 200 ? 1 : 0);
}

// A head the HTTP server behind would not read (it then drops every header, the PIN too) is
// answered by the gate, and a till that sent it is not taken for a PIN guesser.
void TestLocalServer::headsTheHttpServerCannotReadAreRefused_data()
{
    QTest::addColumn<QByteArray>("tambahan"); // header lines after the PIN
    QTest::addColumn<int>("status");
    const auto baris = [](int n, int panjang) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += "X-" + QByteArray::number(i) + ": " + QByteArray(panjang, 'h') + "\r\n";
        return out;
    };
    // Host and X-Lan-Pin are two of them.
    QTest::newRow("100 field") << baris(98, 10) << 200;
    QTest::newRow("101 field") << baris(99, 10) << 431;
    QTest::newRow("101 field, 60 KB") << baris(99, 600) << 431;
    QTest::newRow("200 field") << baris(198, 10) << 431;
    QTest::newRow("tanpa titik dua") << QByteArray("TanpaTitikDua\r\n") << 400;
    QTest::newRow("nama kosong") << QByteArray(": isi\r\n") << 400;
    QTest::newRow("nama berspasi") << QByteArray("X A: isi\r\n") << 400;
    QTest::newRow("spasi sebelum titik dua") << QByteArray("X-A : isi\r\n") << 400;
    QTest::newRow("nama bukan token") << QByteArray("X(A): isi\r\n") << 400;
    QTest::newRow("baris lanjutan") << QByteArray(" lanjutan\r\n") << 400;
    QTest::newRow("baris lanjutan tab") << QByteArray("\tlanjutan\r\n") << 400;
    QTest::newRow("nilai kosong dan tanda") << QByteArray("X-A:\r\nX-B!#$%&'*+.^_`|~: isi\r\n") << 200;
}

void TestLocalServer::headsTheHttpServerCannotReadAreRefused()
{
    QFETCH(QByteArray, tambahan);
    QFETCH(int, status);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QHostAddress till(QStringLiteral("127.0.0.7"));
    // More times than the wrong PINs that hold an address back.
    for (int i = 0; i <= PembatasPin::kBatasSalah; ++i) {
        Mentah m(till);
        QVERIFY(m.tersambung());
        m.tulis(kMintaProfil.chopped(2) + tambahan + "\r\n");
        QVERIFY(m.dijawab(5000));
        QCOMPARE(m.status(), status);
    }
    QCOMPARE(profilDari(till, 5000), 200);
}

// The port holds 256 connections in all, from however many devices, once they have shown the
// PIN: the 256th is taken in and served, the 257th is answered 503 and closed at once, and a
// place that frees up is taken again.
void TestLocalServer::thePortHolds256ConnectionsInAll()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    // No held connection reaches a deadline while the test runs; every other bound is the
    // program's own.
    LanGerbang::batas().headerMs = 120000;
    LanGerbang::batas().permintaanMs = 120000;
    mulai();
    // 255 connections from 32 devices, none beyond its own share of 8, each past its headers
    // with the PIN and holding its body back; a few at a time, so the listening socket's queue
    // never overflows.
    const QByteArray tahan = headerPost("246813", "Content-Length: 100\r\n");
    std::vector<std::unique_ptr<Mentah>> penuh;
    for (int i = 0; i < 255; ++i) {
        penuh.push_back(std::make_unique<Mentah>(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 32))));
        QVERIFY(penuh.back()->tersambung());
        penuh.back()->tulis(tahan);
        if (i % 16 == 15 || i == 254)
            QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), i + 1, 10000);
    }
    // The 256th, from another device, shows the PIN and begins its sale.
    const QByteArray isi = bytes(jual());
    const QByteArray sale = headerPost("246813", "Content-Length: " + QByteArray::number(isi.size()) + "\r\n") + isi;
    Mentah ke256(QHostAddress(QStringLiteral("127.0.0.40")));
    QVERIFY(ke256.tersambung());
    ke256.tulis(sale.left(sale.size() - 10));
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 256, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahFaseHeader(), 0, 5000);
    // The 257th, from yet another device, finds no connection still in its header phase to
    // take the place of: it is refused whatever it asks.
    Mentah ke257(QHostAddress(QStringLiteral("127.0.0.41")));
    QVERIFY(ke257.tersambung());
    ke257.tulis(kMintaProfil);
    QVERIFY(ke257.ditutup(5000));
    QCOMPARE(ke257.status(), 503);
    QCOMPARE(ke257.jumlahJawaban(), 1);
    QCOMPARE(LocalServerController::jumlahSambungan(), 256);
    // The 256th is served in full, and its place is taken again once it has closed.
    ke256.tulis(sale.right(10));
    QVERIFY(ke256.ditutup(5000));
    QCOMPARE(ke256.status(), 200);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 255, 5000);
    QCOMPARE(profilDari(QHostAddress(QStringLiteral("127.0.0.41")), 5000), 200);
    for (const auto &m : penuh)
        QCOMPARE(m->socket.state(), QAbstractSocket::ConnectedState);
}

// Connections that have not shown their headers whole keep to half the port: each new one
// beyond that takes the place of the oldest of them, never of a till past its headers.
void TestLocalServer::connectionsBeforeThePinKeepToTheirShare()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    LanGerbang::batas().headerMs = 120000;
    LanGerbang::batas().permintaanMs = 120000;
    mulai();
    const int bagian = LanGerbang::batas().maksFaseHeader;
    QCOMPARE(bagian, LanGerbang::batas().maksSambungan / 2);
    // Eight tills past their headers, holding their bodies back.
    std::vector<std::unique_ptr<Mentah>> till;
    for (int i = 0; i < 8; ++i) {
        till.push_back(std::make_unique<Mentah>(QHostAddress(QStringLiteral("127.0.0.%1").arg(200 + i))));
        QVERIFY(till.back()->tersambung());
        till.back()->tulis(headerPost("246813", "Content-Length: 100\r\n"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 8, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahFaseHeader(), 0, 5000);
    // 255 connections from 32 devices, silent or with half their headers, a few at a time.
    std::vector<std::unique_ptr<Mentah>> diam;
    for (int i = 0; i < 255; ++i) {
        diam.push_back(std::make_unique<Mentah>(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 32))));
        if (i % 2 == 1 && diam.back()->tersambung())
            diam.back()->tulis(kMintaProfil.left(20));
        if (i % 16 == 15 || i == 254)
            QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 8 + std::min(i + 1, bagian), 10000);
    }
    // The silent ones gave way first, the oldest first; those that had begun their headers kept
    // their places (a till on a slow link sends its head in pieces), and no till was touched.
    const auto tertahan = [&](int dari, int sampai, int sisa) {
        int n = 0;
        for (int i = dari; i < sampai; ++i)
            n += i % 2 == sisa && diam[i]->socket.state() == QAbstractSocket::ConnectedState;
        return n;
    };
    const int bicara = 255 / 2;
    QTRY_COMPARE_WITH_TIMEOUT(tertahan(0, 255, 0) + tertahan(0, 255, 1), bagian, 5000);
    QCOMPARE(tertahan(0, 255, 1), bicara);
    // Of the silent ones only the newest are left.
    QCOMPARE(tertahan(0, 255 - 2 * (bagian - bicara), 0), 0);
    for (const auto &m : till)
        QCOMPARE(m->socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(LocalServerController::jumlahSambungan(), 8 + bagian);
    QCOMPARE(LocalServerController::jumlahFaseHeader(), bagian);
    // A till that comes now takes the place of the oldest silent one and is served.
    QCOMPARE(profilDari(QHostAddress(QStringLiteral("127.0.0.220")), 5000), 200);
    QTRY_COMPARE_WITH_TIMEOUT(tertahan(0, 255, 0) + tertahan(0, 255, 1), bagian - 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 8 + bagian - 1, 5000);
    QCOMPARE(tertahan(0, 255, 1), bicara);
}

// Every request has deadlines fixed at its start: bytes trickled now and then move neither.
void TestLocalServer::deadlinesHoldHoweverSlowlyBytesCome_data()
{
    QTest::addColumn<QByteArray>("awal");
    QTest::addColumn<QByteArray>("tetes"); // sent every 50 ms after `awal`, "" for none
    QTest::addColumn<int>("permintaanMs"); // the whole request's deadline; the headers' is 400 ms
    QTest::addColumn<int>("status");
    QTest::newRow("tanpa apa pun") << QByteArray() << QByteArray() << 800 << 408;
    QTest::newRow("header setengah, diam")
        << QByteArray("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n") << QByteArray() << 800 << 408;
    QTest::newRow("header menetes") << QByteArray("GET /api/ping HTTP/1.1\r\nX-Tetes: ") << QByteArray("a") << 800
                                    << 408;
    QTest::newRow("isi setengah, diam") << headerPost("246813", "Content-Length: 500\r\n") + QByteArray(100, '{')
                                        << QByteArray() << 800 << 408;
    QTest::newRow("isi menetes") << headerPost("246813", "Content-Length: 100000\r\n") << QByteArray("{") << 800
                                 << 408;
    QTest::newRow("chunk extension menetes")
        << headerPost("246813", "Transfer-Encoding: chunked\r\n") + "1;" << QByteArray("e") << 800 << 408;
    QTest::newRow("trailer menetes") << headerPost("246813", "Transfer-Encoding: chunked\r\n") + "0\r\nX-T: "
                                     << QByteArray("t") << 800 << 408;
    // The whole request may take its 30 s: headers trickled byte by byte are closed at their own
    // deadline all the same, long before that.
    QTest::newRow("header menetes, tenggat header saja")
        << QByteArray("GET /api/ping HTTP/1.1\r\nX-Tetes: ") << QByteArray("a") << 30000 << 408;
    QTest::newRow("baris permintaan menetes dari byte pertama, tenggat header saja")
        << QByteArray() << QByteArray("G") << 30000 << 408;
    QTest::newRow("header POST menetes, tenggat header saja")
        << QByteArray("POST /api/simpan_transaksi HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: 246813\r\nX-T: ")
        << QByteArray("t") << 30000 << 408;
}

void TestLocalServer::deadlinesHoldHoweverSlowlyBytesCome()
{
    QFETCH(QByteArray, awal);
    QFETCH(QByteArray, tetes);
    QFETCH(int, permintaanMs);
    QFETCH(int, status);
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    LanGerbang::batas().headerMs = 400;
    LanGerbang::batas().permintaanMs = permintaanMs;
    mulai();
    Mentah m;
    QVERIFY(m.tersambung());
    if (!awal.isEmpty())
        m.tulis(awal);
    QTimer penetes;
    QObject::connect(&penetes, &QTimer::timeout, [&] {
        if (m.socket.state() == QAbstractSocket::ConnectedState)
            m.tulis(tetes);
    });
    if (!tetes.isEmpty())
        penetes.start(50);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 1, 3000);
    // Closed by the first deadline due: for a long request deadline, well before its half.
    QVERIFY(m.ditutup(std::max(3000, permintaanMs / 2)));
    QCOMPARE(m.status(), status);
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 0, 3000);
    // The server goes on serving.
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
}

// Each address holds a share of its own: one device filling it leaves the others served.
void TestLocalServer::eachAddressHoldsItsOwnShare()
{
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QHostAddress ponsel(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<Mentah>> diam;
    for (int i = 0; i < 8; ++i) {
        diam.push_back(std::make_unique<Mentah>(ponsel));
        QVERIFY(diam.back()->tersambung());
        QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), i + 1, 3000);
    }
    Mentah lebih(ponsel);
    QVERIFY(lebih.tersambung());
    QVERIFY(lebih.ditutup(5000));
    QCOMPARE(lebih.status(), 503);
    QCOMPARE(LocalServerController::jumlahSambungan(), 8);

    // Another device and the till itself are served, and each answered connection closes.
    for (const QHostAddress &dari : {QHostAddress(QStringLiteral("127.0.0.3")), QHostAddress(QHostAddress::LocalHost)})
        QCOMPARE(profilDari(dari, 2000), 200);

    // One of the phone's leaves, and the phone is taken in again.
    diam.front()->socket.abort();
    diam.erase(diam.begin());
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 7, 5000);
    QCOMPARE(profilDari(ponsel, 2000), 200);
}

// A request the gate passes but the HTTP server cannot read is closed all the same, and its
// connection leaves the address's share: ten in a row never lock the device out.
void TestLocalServer::requestsTheHttpServerCannotReadFreeTheirShare_data()
{
    QTest::addColumn<QByteArray>("permintaan");
    QTest::newRow("baris permintaan rusak") << QByteArray("BUKAN HTTP SAMA SEKALI\r\n\r\n");
    QTest::newRow("versi HTTP aneh") << QByteArray("GET /api/profil HTTP/9.9\r\nX-Lan-Pin: 246813\r\n\r\n");
    QTest::newRow("ukuran chunk bukan hex")
        << headerPost("246813", "Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n";
}

void TestLocalServer::requestsTheHttpServerCannotReadFreeTheirShare()
{
    QFETCH(QByteArray, permintaan);
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QHostAddress ponsel(QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 10; ++i) {
        Mentah m(ponsel);
        QVERIFY(m.tersambung());
        m.tulis(permintaan);
        QVERIFY2(m.ditutup(3000), qPrintable(QString::number(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 0, 3000);
    QCOMPARE(profilDari(ponsel, 3000), 200);
}

// While neighbours hold, trickle, reconnect or flood as they like, with or without the PIN, a
// real till's sale is answered within its own time-out (8 s) and the master's memory stays
// within 64 MB of what it holds idle.
void TestLocalServer::tillIsAnsweredWhileNeighboursMisbehave_data()
{
    QTest::addColumn<int>("caraAngka"); // a Cara
    QTest::addColumn<int>("jumlah");
    QTest::addColumn<int>("jumlahAlamat");
    QTest::addColumn<QByteArray>("pin");
    const QByteArray pin("246813");
    QTest::newRow("200 diam, satu alamat") << int(Cara::diam) << 200 << 1 << QByteArray();
    QTest::newRow("200 diam, empat alamat") << int(Cara::diam) << 200 << 4 << QByteArray();
    QTest::newRow("200 header menetes, satu alamat") << int(Cara::tetesHeader) << 200 << 1 << QByteArray();
    QTest::newRow("200 isi menetes dengan PIN, empat alamat") << int(Cara::tetesIsi) << 200 << 4 << pin;
    QTest::newRow("200 chunk extension menetes, dua alamat") << int(Cara::tetesChunk) << 200 << 2 << QByteArray();
    QTest::newRow("200 sambung ulang, satu alamat") << int(Cara::sambungUlang) << 200 << 1 << QByteArray();
    QTest::newRow("200 sambung ulang, tiga alamat") << int(Cara::sambungUlang) << 200 << 3 << QByteArray();
    QTest::newRow("200 tebak PIN berulang, dua alamat") << int(Cara::tebakPin) << 200 << 2 << QByteArray();
    QTest::newRow("chunk 1 byte, extension 1000 byte") << int(Cara::banjirExtension) << 64 << 8 << QByteArray();
    QTest::newRow("chunk 1 byte, extension 1000 byte, dengan PIN") << int(Cara::banjirExtension) << 64 << 8 << pin;
    QTest::newRow("64 isi 8 MB - 1 ditahan") << int(Cara::isiHampirPenuh) << 64 << 8 << QByteArray();
    QTest::newRow("64 isi 8 MB - 1 ditahan, dengan PIN") << int(Cara::isiHampirPenuh) << 64 << 8 << pin;
    QTest::newRow("header hampir 64 KB, 128 sambungan") << int(Cara::headerBesar) << 128 << 16 << QByteArray();
    QTest::newRow("trailer hampir 64 KB, 128 sambungan") << int(Cara::trailerBesar) << 128 << 16 << pin;
    QTest::newRow("isi 8 MB - 1 utuh berulang, dengan PIN") << int(Cara::isiPenuhBerulang) << 16 << 8 << pin;
}

void TestLocalServer::tillIsAnsweredWhileNeighboursMisbehave()
{
    QFETCH(int, caraAngka);
    const Cara cara = Cara(caraAngka);
    QFETCH(int, jumlah);
    QFETCH(int, jumlahAlamat);
    QFETCH(QByteArray, pin);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    // Idle: the server has answered once, so its own first-use allocations are in, and what
    // earlier cases freed goes back to the system first, so it does not hide this one's.
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
    malloc_trim(0);
    const qint64 diam = vmRss();
    qint64 puncak = diam;
    QTimer ukur;
    QObject::connect(&ukur, &QTimer::timeout, [&] { puncak = std::max(puncak, vmRss()); });
    ukur.start(20);
    {
        Tetangga tetangga(cara, jumlah, jumlahAlamat, pin);
        QTest::qWait(1000);
        for (int i = 1; i <= 3; ++i) {
            const QString id = QStringLiteral("TRX-TILL-%1").arg(i);
            const Balasan b = kirim("POST", QStringLiteral("/api/simpan_transaksi"), "246813",
                                    bytes(jual(id, QStringLiteral("TRX-%1").arg(i))));
            QVERIFY2(b.status == 200, qPrintable(QStringLiteral("penjualan %1: status %2").arg(i).arg(b.status)));
            QVERIFY(db().scalar(QStringLiteral("SELECT 1 FROM table_transaksi WHERE id = ?"), {id}).isValid());
            QTest::qWait(200);
        }
        if (cara == Cara::sambungUlang || cara == Cara::tebakPin)
            QVERIFY2(tetangga.dibuka() > jumlah, "the neighbour never reconnected");
        puncak = std::max(puncak, vmRss());
    }
    const qint64 naik = (puncak - diam) / (1024 * 1024);
    QVERIFY2(naik < 64, qPrintable(QStringLiteral("memori naik %1 MB").arg(naik)));
}

// Sales as large as the body bound allows, from a device that has the PIN: tens of thousands
// of lines, or the most lines a sale may have with long notes. Either way the master stays
// within 64 MB of what it holds idle.
void TestLocalServer::largestSaleWithThePinStaysWithinTheMemoryBound_data()
{
    QTest::addColumn<int>("panjangCatatan"); // characters of each line's note
    QTest::addColumn<int>("status");
    QTest::newRow("40.000 baris") << 0 << 400;
    QTest::newRow("2.000 baris bercatatan panjang") << 3800 << 200;
}

void TestLocalServer::largestSaleWithThePinStaysWithinTheMemoryBound()
{
    QFETCH(int, panjangCatatan);
    QFETCH(int, status);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    QJsonObject body = jual(QStringLiteral("TRX-BESAR"), QStringLiteral("TRX-BESAR"));
    QJsonArray lines;
    QByteArray isi;
    const QString catatan(panjangCatatan, QLatin1Char('c'));
    // An honest sale: its stock cut is what its lines take.
    const auto isiDenganBaris = [&] {
        body[QStringLiteral("detail_transaksi")] = lines;
        body[QStringLiteral("stok_potong")] = QJsonObject{{QStringLiteral("B1"), lines.size()}};
        selaraskan(body);
        return bytes(body);
    };
    for (int i = 0;; ++i) {
        QJsonObject d =
            detail(QStringLiteral("TRX-BESAR"), QStringLiteral("TRX-BESAR-D%1").arg(i), QStringLiteral("B1"), 1);
        if (!catatan.isEmpty())
            d[QStringLiteral("catatan_item")] = catatan;
        lines.append(d);
        if (!catatan.isEmpty() && i == 1999) {
            isi = isiDenganBaris();
            break;
        }
        if (i % 1000 == 999) {
            const QByteArray b = isiDenganBaris();
            if (b.size() > 8 * 1024 * 1024 - 64 * 1024)
                break;
            isi = b;
        }
    }
    body = {};
    lines = {};
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 200);
    malloc_trim(0);
    const qint64 diam = vmRss();
    qint64 puncak = diam;
    QTimer ukur;
    QObject::connect(&ukur, &QTimer::timeout, [&] { puncak = std::max(puncak, vmRss()); });
    ukur.start(10);
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(headerPost("246813", "Content-Length: " + QByteArray::number(isi.size()) + "\r\n") + isi);
    QVERIFY(m.dijawab(30000));
    puncak = std::max(puncak, vmRss());
    QCOMPARE(m.status(), status);
    QCOMPARE(count(QStringLiteral("table_transaksi")), status == 200 ? 1 : 0);
    // Less this side's own copy of the body in its socket's buffer.
    const qint64 naik = (puncak - diam - isi.size()) / (1024 * 1024);
    QVERIFY2(naik < 64, qPrintable(QStringLiteral("memori naik %1 MB").arg(naik)));
}

// A second request on one connection (or a stray CRLF) is never applied without an answer:
// the first is answered, the connection then closes, and nothing else is applied.
void TestLocalServer::pipelinedRequestsAreNeverAppliedUnanswered_data()
{
    QTest::addColumn<QByteArray>("pertama");
    QTest::addColumn<QByteArray>("sesudahnya");
    QTest::addColumn<bool>("menunggu"); // `sesudahnya` only once the first answer has come
    const QByteArray satu = bytes(jual(QStringLiteral("TRX-ID-1"), QStringLiteral("TRX-1")));
    const QByteArray dua = bytes(jual(QStringLiteral("TRX-ID-2"), QStringLiteral("TRX-2")));
    auto post = [](const QByteArray &isi) {
        return headerPost("246813", "Content-Length: " + QByteArray::number(isi.size()) + "\r\n") + isi;
    };
    auto chunked = [](const QByteArray &isi) {
        return headerPost("246813", "Transfer-Encoding: chunked\r\n") + QByteArray::number(isi.size(), 16) +
               ";ext=1\r\n" + isi + "\r\n0\r\nX-Trailer: 1\r\n\r\n";
    };
    QTest::newRow("dua penjualan sekaligus") << post(satu) << post(dua) << false;
    QTest::newRow("penjualan lalu CRLF") << post(satu) << QByteArray("\r\n") << false;
    QTest::newRow("penjualan chunked lalu penjualan kedua") << chunked(satu) << post(dua) << false;
    QTest::newRow("profil lalu penjualan") << kMintaProfil << post(dua) << false;
    QTest::newRow("penjualan kedua sesudah jawaban") << post(satu) << post(dua) << true;
    QTest::newRow("penjualan kedua chunked sesudah jawaban") << post(satu) << chunked(dua) << true;
}

void TestLocalServer::pipelinedRequestsAreNeverAppliedUnanswered()
{
    QFETCH(QByteArray, pertama);
    QFETCH(QByteArray, sesudahnya);
    QFETCH(bool, menunggu);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    Mentah m;
    QVERIFY(m.tersambung());
    if (menunggu) {
        m.tulis(pertama);
        QVERIFY(m.dijawab(3000));
        if (m.socket.state() == QAbstractSocket::ConnectedState)
            m.tulis(sesudahnya);
    } else {
        m.tulis(pertama + sesudahnya);
    }
    QVERIFY(m.ditutup(3000));
    QTest::qWait(200);
    QCOMPARE(m.jumlahJawaban(), 1);
    QCOMPARE(m.status(), 200);
    // What was answered is applied, and only that.
    const bool penjualan = pertama.startsWith("POST");
    QCOMPARE(count(QStringLiteral("table_transaksi")), penjualan ? 1 : 0);
    if (penjualan)
        QCOMPARE(db().scalar(QStringLiteral("SELECT id FROM table_transaksi")).toString(), QStringLiteral("TRX-ID-1"));
    QCOMPARE(stok(QStringLiteral("B1")), penjualan ? 48.0 : 50.0);
}

void TestLocalServer::secondRequestOnOneConnectionIsRefused()
{
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    Mentah m;
    QVERIFY(m.tersambung());
    m.tulis(kMintaProfil);
    QVERIFY(m.dijawab(3000));
    QCOMPARE(m.status(), 200);
    QVERIFY(m.diterima.contains("Connection: close"));
    // The answer said close; a client that sends on gets the connection closed.
    m.tulis(headerPost("246813", "Content-Length: 67108864\r\n"));
    QVERIFY(m.ditutup(3000));
}

// Neighbours without the PIN, from 1, 32 or 250 addresses with 8 connections each, trickle,
// idle, reconnect or guess; a till with the PIN has every sale answered within its own
// time-out, before and after a master restart, from its usual address, a new one, or one whose
// wrong PINs a neighbour has run up.
void TestLocalServer::tillWithThePinIsServedWhateverManyAddressesDo_data()
{
    QTest::addColumn<int>("caraAngka"); // a Cara
    QTest::addColumn<int>("jumlahAlamat");
    for (const auto &[nama, cara] :
         {std::pair{"header menetes", Cara::tetesHeader}, std::pair{"diam", Cara::diam},
          std::pair{"isi menetes tanpa PIN", Cara::tetesIsi}, std::pair{"sambung ulang", Cara::sambungUlang},
          std::pair{"tebak PIN", Cara::tebakPin}})
        for (int alamat : {1, 32, 250}) {
            // 2,000 guessers that reconnect on every answer share this thread's event loop with
            // the master and the till here; that many is left to the benchmark's own thread.
            if (cara == Cara::tebakPin && alamat == 250)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 alamat x 8").arg(QLatin1String(nama)).arg(alamat)))
                << int(cara) << alamat;
        }
}

void TestLocalServer::tillWithThePinIsServedWhateverManyAddressesDo()
{
    QFETCH(int, caraAngka);
    QFETCH(int, jumlahAlamat);
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QHostAddress biasa(QStringLiteral("127.0.0.1"));
    // The till paired before: it holds its key.
    const QByteArray kunci = jualDari(biasa, QStringLiteral("TRX-AWAL"), "baru").kunci;
    QCOMPARE(kunci.size(), 64);
    int ke = 0;
    const auto semuaDilayani = [&](const char *saat) {
        for (const char *dari : {"127.0.0.1", "127.0.0.253", "127.0.0.254"}) {
            const QString id = QStringLiteral("TRX-%1").arg(++ke);
            const Jual j = jualDari(QHostAddress(QLatin1String(dari)), id, kunci);
            QVERIFY2(j.status == 200, qPrintable(QStringLiteral("%1, dari %2: status %3")
                                                     .arg(QLatin1String(saat), QLatin1String(dari))
                                                     .arg(j.status)));
            QVERIFY(db().scalar(QStringLiteral("SELECT 1 FROM table_transaksi WHERE id = ?"), {id}).isValid());
        }
    };
    {
        // The neighbours' own PIN is wrong or missing; 127.0.0.2 and up.
        Tetangga tetangga(Cara(caraAngka), jumlahAlamat * 8, jumlahAlamat, "000000");
        QTest::qWait(1000);
        semuaDilayani("berjalan");
        // A neighbour takes the till's usual address and runs up its wrong PINs.
        for (int i = 0; i < 6; ++i) {
            Mentah m(biasa);
            QVERIFY(m.tersambung());
            m.tulis("GET /api/profil HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: 999999\r\n\r\n");
            QVERIFY(m.dijawab(8000));
        }
        semuaDilayani("alamat till dipakai penebak");
        // The master restarts: it remembers no address, only the keys in its settings.
        LocalServerController::hentikanUntukTes();
        mulai();
        QTest::qWait(1000);
        semuaDilayani("setelah Master dinyalakan ulang");
    }
}

// The key is handed out only to a till that asks and shows the PIN; it outlives a restart and
// lifts the till above any throttle, while a guesser without it is held back as before.
void TestLocalServer::pairedTillIsKnownByItsKey()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    const QHostAddress till(QStringLiteral("127.0.0.1"));
    // An older till sends no key header and gets none; a newer one asks.
    QCOMPARE(jualDari(till, QStringLiteral("T-1")).kunci, QByteArray());
    const Jual pertama = jualDari(till, QStringLiteral("T-2"), "baru");
    QCOMPARE(pertama.status, 200);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(pertama.kunci)).hasMatch());
    // The key itself is never written to the settings or the console.
    QFile pref(Preferences::filePath());
    QVERIFY(pref.open(QIODevice::ReadOnly));
    QVERIFY(!pref.readAll().contains(pertama.kunci));
    for (const QString &l : env.console)
        QVERIFY2(!l.contains(QString::fromLatin1(pertama.kunci)), qPrintable(l));
    // Known now: no new key with the next answer.
    QCOMPARE(jualDari(till, QStringLiteral("T-3"), pertama.kunci).kunci, QByteArray());

    // The address is held back after five wrong PINs: without the key the till waits a minute.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "111111").status, 403);
    QCOMPARE(jualDari(till, QStringLiteral("T-4")).status, 429);
    QCOMPARE(jualDari(till, QStringLiteral("T-5"), pertama.kunci).status, 200);
    // A key someone made up is no key: held back like the rest.
    QCOMPARE(jualDari(till, QStringLiteral("T-6"), QByteArray(64, 'a')).status, 429);

    LocalServerController::hentikanUntukTes();
    mulai();
    // Many addresses guess: checks slow to one a second for every device without a key.
    for (int i = 0; i < 25; ++i) {
        Mentah m(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)));
        QVERIFY(m.tersambung());
        m.tulis("GET /api/profil HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: " + QByteArray::number(200000 + i) +
                "\r\n\r\n");
        QVERIFY(m.dijawab(3000));
    }
    int ditahan = 0;
    for (int i = 0; i < 3; ++i)
        ditahan +=
            jualDari(QHostAddress(QStringLiteral("127.0.0.%1").arg(200 + i)), QStringLiteral("B-%1").arg(i)).status ==
            429;
    QVERIFY2(ditahan >= 2, qPrintable(QString::number(ditahan)));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(jualDari(QHostAddress(QStringLiteral("127.0.0.%1").arg(220 + i)), QStringLiteral("K-%1").arg(i),
                          pertama.kunci)
                     .status,
                 200);
}

// Changing the LAN PIN revokes every key: the old PIN with its key is refused, and a till
// given the new PIN gets a new key.
void TestLocalServer::keyGoesWithThePin()
{
    TestEnv env;
    toko();
    auto *c = mulai();
    c->simpanPinLan(QStringLiteral("246813"));
    const QHostAddress till(QStringLiteral("127.0.0.1"));
    const QByteArray lama = jualDari(till, QStringLiteral("P-1"), "baru").kunci;
    QCOMPARE(lama.size(), 64);
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("135792"));
    QCOMPARE(jualDari(till, QStringLiteral("P-2"), lama).status, 403);
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    // Back to the PIN it was issued under, and never reissued meanwhile: it holds again.
    QCOMPARE(jualDari(till, QStringLiteral("P-3"), lama).kunci, QByteArray());
    c->simpanPinLan(QStringLiteral("864213"));
    QNetworkAccessManager nam;
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/profil").arg(LocalServerController::portBerjalan())));
    req.setRawHeader("X-Lan-Pin", "864213");
    req.setRawHeader("X-Lan-Kunci", lama);
    QNetworkReply *r = nam.get(req);
    QSignalSpy selesai(r, &QNetworkReply::finished);
    QVERIFY(selesai.wait(5000));
    const QByteArray baru = r->rawHeader("X-Lan-Kunci");
    QCOMPARE(baru.size(), 64);
    QVERIFY(baru != lama);
    r->deleteLater();
}

// The till's own requests ask for a key, keep the one the master gives and send it from then on.
void TestLocalServer::clientKeepsAndSendsItsKey()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    LanSyncService::setPortMasterUntukUji(LocalServerController::portBerjalan());
    auto lepas = qScopeGuard([] { LanSyncService::resetUntukUji(); });
    const QUrl u = LanHttp::urlMaster(QStringLiteral("127.0.0.1"), QStringLiteral("profil"));
    const LanJawaban a = QCoro::waitFor(LanHttp::get(u, QStringLiteral("246813"), 5000));
    QCOMPARE(a.status, 200);
    const QString kunci = Preferences::getString(QStringLiteral("lan_kunci_master"));
    QCOMPARE(kunci.size(), 64);
    // Held back by address now; the key still goes through.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "111111").status, 403);
    QCOMPARE(kirim("GET", QStringLiteral("/api/profil"), "246813").status, 429);
    const LanJawaban b = QCoro::waitFor(LanHttp::get(u, QStringLiteral("246813"), 5000));
    QCOMPARE(b.status, 200);
    QCOMPARE(Preferences::getString(QStringLiteral("lan_kunci_master")), kunci);
}

// Without the right PIN no body byte is read: the refusal follows the headers at once, however
// much body was announced, and a route that does not exist is answered from its request line.
void TestLocalServer::requestWithoutThePinIsAnsweredFromItsHeaders_data()
{
    QTest::addColumn<QByteArray>("kepala");
    QTest::addColumn<int>("status");
    QTest::newRow("tanpa PIN, isi 100 KB diumumkan")
        << QByteArray("POST /api/simpan_transaksi HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << 403;
    QTest::newRow("PIN salah, isi chunked")
        << QByteArray("POST /api/simpan_shift HTTP/1.1\r\nX-Lan-Pin: 1\r\nTransfer-Encoding: chunked\r\n\r\n") << 403;
    QTest::newRow("rute tidak ada, isi diumumkan")
        << QByteArray("POST /api/lain HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << 404;
    // Within 64 KB, but in more fields than the HTTP server reads.
    QTest::newRow("header 60 KB dengan PIN benar")
        << QByteArray("GET /api/profil HTTP/1.1\r\nX-Lan-Pin: 246813\r\n" +
                      QByteArray("X-Isi: " + QByteArray(500, 'h') + "\r\n").repeated(120) + "\r\n")
        << 431;
}

void TestLocalServer::requestWithoutThePinIsAnsweredFromItsHeaders()
{
    QFETCH(QByteArray, kepala);
    QFETCH(int, status);
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    mulai();
    Mentah m(QHostAddress(QStringLiteral("127.0.0.9")));
    QVERIFY(m.tersambung());
    m.tulis(kepala);
    // The body never comes: the answer and the close come all the same.
    QVERIFY(m.ditutup(5000));
    QCOMPARE(m.status(), status);
    QCOMPARE(m.jumlahJawaban(), 1);
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "test_local_server.moc"
