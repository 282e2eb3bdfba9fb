#include "features/lan/controllers/local_server_controller.h"

#include "features/lan/controllers/lan_gerbang.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/pembatas_pin.h"
#include "platform/console.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <exception>

namespace {

// Process-wide: outlives every controller, so a rebuilt main layout finds the server running.
struct ServerProses {
    QPointer<QHttpServer> server;
    QString alamat;
    quint16 port = 0;
    QHostAddress dengarDi{QHostAddress::AnyIPv4};
    quint16 dengarPort = LocalServerController::kPort;
    bool dengarDitentukan = false;
};

ServerProses &proses()
{
    static ServerProses p;
    return p;
}

} // namespace

void LocalServerController::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void LocalServerController::setIp(const QString &ip)
{
    if (m_ip == ip)
        return;
    m_ip = ip;
    Q_EMIT ipAddressChanged(ip);
}

void LocalServerController::startServer()
{
    const QString pin = Preferences::getString(QStringLiteral("lan_pin"));
    if (pin != m_pin) {
        m_pin = pin;
        Q_EMIT pinLanChanged(m_pin);
    }

    ServerProses &p = proses();
    if (p.server) {
        setIp(p.alamat);
        setRunning(true);
        return;
    }
    if (QStandardPaths::isTestModeEnabled() && !p.dengarDitentukan)
        return;

    try {
        const QString alamat = getDeviceIp();
        setIp(alamat);

        auto *server = new QHttpServer(QCoreApplication::instance());
        LanRoutes::registerRoutes(*server);
        registerShiftRoutes(*server);
        server->setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            LanRoutes::kirimBertahap(std::move(responder), LanRoutes::ruteTidakAda());
        });
        // The HTTP server sees only whole requests within the port's bounds.
        auto *gerbang = new LanGerbang(server);
        if (!gerbang->listen(p.dengarDi, p.dengarPort)) {
            const QString sebab = gerbang->errorString().isEmpty()
                                      ? QStringLiteral("port %1 tidak bisa dipakai").arg(p.dengarPort)
                                      : gerbang->errorString();
            delete server;
            throw std::runtime_error(sebab.toStdString());
        }
        server->bind(gerbang);
        const quint16 port = gerbang->serverPort();
        p.server = server;
        p.alamat = alamat;
        p.port = port;
        setRunning(true);
        Console::line(QStringLiteral("🔥 Local Server MASTER berjalan di http://") + alamat + QLatin1Char(':') +
                      QString::number(port));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal menjalankan server lokal: ") + QString::fromUtf8(e.what()));
        setIp(QStringLiteral("Gagal memuat IP"));
        setRunning(false);
    }
}

void LocalServerController::simpanPinLan(const QString &pin)
{
    m_pin = pin.trimmed();
    Preferences::setValue(QStringLiteral("lan_pin"), m_pin);
    Q_EMIT pinLanChanged(m_pin);
}

QString LocalServerController::pilihAlamat(const QList<QList<QHostAddress>> &antarmuka)
{
    QList<QList<QHostAddress>> daftar;
    for (const auto &alamat : antarmuka) {
        QList<QHostAddress> layak;
        for (const QHostAddress &a : alamat)
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
                layak << a;
        if (!layak.isEmpty())
            daftar << layak;
    }
    for (const auto &alamat : daftar)
        for (const QHostAddress &a : alamat) {
            const QString t = a.toString();
            if (t.startsWith(QLatin1String("192.168.")) || t.startsWith(QLatin1String("10.")) ||
                t.startsWith(QLatin1String("172.")))
                return t;
        }
    if (!daftar.isEmpty())
        return daftar.first().first().toString();
    return QStringLiteral("127.0.0.1");
}

QString LocalServerController::getDeviceIp()
{
    try {
        QList<QList<QHostAddress>> antarmuka;
        for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
            QList<QHostAddress> alamat;
            for (const QNetworkAddressEntry &e : ni.addressEntries())
                alamat << e.ip();
            antarmuka << alamat;
        }
        return pilihAlamat(antarmuka);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal melacak IP: ") + QString::fromUtf8(e.what()));
        return QStringLiteral("127.0.0.1");
    }
}

void LocalServerController::setAlamatDengar(const QHostAddress &address, quint16 port)
{
    ServerProses &p = proses();
    p.dengarDi = address;
    p.dengarPort = port;
    p.dengarDitentukan = true;
}

namespace {

template <typename Hitung> int jumlahDiGerbang(Hitung hitung)
{
    if (!proses().server)
        return 0;
    int n = 0;
    for (QTcpServer *s : proses().server->servers())
        if (auto *g = qobject_cast<LanGerbang *>(s))
            n += hitung(*g);
    return n;
}

} // namespace

int LocalServerController::jumlahSambungan()
{
    return jumlahDiGerbang([](const LanGerbang &g) { return g.jumlahSambungan(); });
}

int LocalServerController::jumlahFaseHeader()
{
    return jumlahDiGerbang([](const LanGerbang &g) { return g.jumlahFaseHeader(); });
}

quint16 LocalServerController::portBerjalan()
{
    return proses().server ? proses().port : 0;
}

void LocalServerController::hentikanUntukTes()
{
    ServerProses &p = proses();
    delete p.server.data();
    p.server = nullptr;
    p.alamat.clear();
    p.port = 0;
    p.dengarDi = QHostAddress(QHostAddress::AnyIPv4);
    p.dengarPort = LocalServerController::kPort;
    p.dengarDitentukan = false;
    LanGerbang::resetBatas();
    PembatasPin::instance().reset();
}
