// The LAN server over real HTTP on the loopback interface: routes, PIN, 404, one server per
// process, a failed start and its retry, and the choice of the address shown to clients.
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/shift/controllers/shift_service.h"
#include "lan_fixture.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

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
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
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
    void clientQueueDeliversToThisServer();
    void oneServerPerProcess();
    void failedStartIsRetried();
    void testsOfOtherScreensBindNothing();
    void addressChoice_data();
    void addressChoice();
};

void TestLocalServer::pingCompressedOverTheWire()
{
    TestEnv env;
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("2468"));
    mulai();
    const QByteArray polos = LanRoutes::handlePing(false).body;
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
}

void TestLocalServer::cleanup()
{
    LocalServerController::hentikanUntukTes();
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
    QTest::newRow("simpan_shift tanpa isi") << QByteArray("POST") << "/api/simpan_shift" << pin << h << 500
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
    QCOMPARE(b.status, 500);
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
    QCOMPARE(LanSyncService::kirim(QStringLiteral("ID-Q1")), LanKirimHasil::sukses);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE no_faktur = ?"), {"TRX-Q1"}).toInt(), 1);
    // Sent again: acknowledged, applied once.
    QCOMPARE(LanSyncService::kirim(QStringLiteral("ID-Q1")), LanKirimHasil::sukses);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);

    const QVariantMap shift{{QStringLiteral("id"), QStringLiteral("SH-Q")},
                            {QStringLiteral("nama_kasir"), QStringLiteral("Rina")},
                            {QStringLiteral("waktu_buka"), QStringLiteral("2026-12-15T08:00:00.000")},
                            {QStringLiteral("status"), QStringLiteral("TUTUP")},
                            {QStringLiteral("uang_fisik"), 120000}};
    LanSyncService::enqueue(
        QStringLiteral("SH-Q"), QStringLiteral("SHIFT Rina"),
        {{QStringLiteral("shift"), shift}, {QStringLiteral("perangkat"), QStringLiteral("Windows")}},
        QStringLiteral("shift"));
    QCOMPARE(LanSyncService::kirim(QStringLiteral("SH-Q")), LanKirimHasil::sukses);
    QCOMPARE(db().scalar(QStringLiteral("SELECT sumber FROM table_shift WHERE id = ?"), {"SH-Q"}).toString(),
             QStringLiteral("LAN"));

    // The master's PIN changed and the client still holds the old one: refused, nothing applied.
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("1357"));
    LanSyncService::enqueue(QStringLiteral("ID-Q2"), QStringLiteral("TRX-Q2"),
                            jual(QStringLiteral("ID-Q2"), QStringLiteral("TRX-Q2")).toVariantMap());
    QCOMPARE(LanSyncService::kirim(QStringLiteral("ID-Q2")), LanKirimHasil::ditolak);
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

QTEST_GUILESS_MAIN(TestLocalServer)
#include "test_local_server.moc"
