/*
 * Runs the LAN master's HTTP server once per process, on a thread of its own, and shows its state
 * (running, address, PIN) through the controller. startServer first refreshes the PIN from the
 * preferences. A server that is already built is reused as it stands. Otherwise it picks the
 * device's address, opens the database, builds the server and its gate on the server's thread, and
 * reads back either the port or the error. ServerProses is shared by every controller and holds
 * the server, the gate, the address shown and the listen settings. Tests set the listen address
 * with setAlamatDengar before starting, and hentikanUntukTes tears everything down and resets the
 * limits.
 */
#include "features/lan/controllers/local_server_controller.h"

#include "core/async/utas_sendiri.h"
#include "core/database/database_helper.h"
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
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <exception>

namespace {

// Process-wide: outlives every controller, so a rebuilt main layout finds the server running.
// The server, its gate and its routes live on a thread of their own: nothing the window does
// holds a till, and nothing a peer does holds the window.
struct ServerProses {
    OffThread::UtasSendiri utas{QStringLiteral("Server LAN")};
    QHttpServer *server = nullptr; // lives on utas
    LanGerbang *gerbang = nullptr;
    QString alamat;
    quint16 port = 0;
    QHostAddress dengarDi{QHostAddress::AnyIPv4};
    // dengarDitentukan is set only by setAlamatDengar; in test mode startServer builds nothing
    // until it is true.
    quint16 dengarPort = LocalServerController::kPort;
    bool dengarDitentukan = false;
};

ServerProses &proses()
{
    // Built on first use and kept for the rest of the process.
    static ServerProses p;
    return p;
}

// On the server's thread: the server and its gate go, and with them every connection.
void hapusServer()
{
    ServerProses &p = proses();
    p.utas.berhenti([&p] {
        // The gate was made with the server as its parent, so it goes with the server and only its
        // pointer is cleared here.
        delete p.server;
        p.server = nullptr;
        p.gerbang = nullptr;
    });
}

// Made on the server's thread; the error's text when it cannot listen.
QString buatServer(const QHostAddress &di, quint16 port)
{
    ServerProses &p = proses();
    auto *server = new QHttpServer();
    LanRoutes::registerRoutes(*server);
    registerShiftRoutes(*server);
    server->setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        LanRoutes::kirimBertahap(std::move(responder), LanRoutes::ruteTidakAda());
    });
    // The HTTP server sees only whole requests within the port's bounds.
    auto *gerbang = new LanGerbang(server);
    if (!gerbang->listen(di, port)) {
        // Falls back to a message naming the port when the socket gives no error text.
        const QString sebab = gerbang->errorString().isEmpty() ? QStringLiteral("port %1 tidak bisa dipakai").arg(port)
                                                               : gerbang->errorString();
        delete server;
        return sebab;
    }
    // The server is bound and stored only after listening succeeds, so a failed attempt leaves
    // p.server null and a later startServer tries again.
    server->bind(gerbang);
    p.server = server;
    p.gerbang = gerbang;
    return {};
}

} // namespace

void LocalServerController::setRunning(bool running)
{
    // Both setters emit only when the value really changes.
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
    // The PIN is reread on every call, even when the server is already running.
    if (pin != m_pin) {
        m_pin = pin;
        Q_EMIT pinLanChanged(m_pin);
    }

    ServerProses &p = proses();
    // A server left by an earlier controller is reused: only its stored address and the running
    // state are shown again.
    if (p.server) {
        setIp(p.alamat);
        setRunning(true);
        return;
    }
    // Keeps tests from opening kPort unless they chose an address first.
    if (QStandardPaths::isTestModeEnabled() && !p.dengarDitentukan)
        return;

    try {
        const QString alamat = getDeviceIp();
        setIp(alamat);

        try {
            // The routes find the file open: they never open it themselves.
            DatabaseHelper::instance().database();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Database belum bisa dibuka untuk server lokal: ") +
                          QString::fromUtf8(e.what()));
        }
        QString sebab;
        quint16 port = 0;
        // The locals are captured by reference and read right after, so this returns only once the
        // lambda has run on the server's thread.
        p.utas.jalankan([&] {
            sebab = buatServer(p.dengarDi, p.dengarPort);
            if (sebab.isEmpty())
                port = p.gerbang->serverPort();
        });
        // A failed build also stops the thread; the throw reaches the outer catch, which shows
        // "Gagal memuat IP" and not running.
        if (!sebab.isEmpty()) {
            p.utas.berhenti();
            throw std::runtime_error(sebab.toStdString());
        }
        // A function-local static runs its initializer once, so hapusServer is registered only
        // once however often the server starts.
        static const bool diakhiri = [] {
            // Before the application goes: the thread ends while the objects it uses exist.
            qAddPostRoutine(hapusServer);
            return true;
        }();
        Q_UNUSED(diakhiri);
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
    // Stored trimmed, as pinCocok trims both sides.
    m_pin = pin.trimmed();
    Preferences::setValue(QStringLiteral("lan_pin"), m_pin);
    Q_EMIT pinLanChanged(m_pin);
}

QString LocalServerController::pilihAlamat(const QList<QList<QHostAddress>> &antarmuka)
{
    QList<QList<QHostAddress>> daftar;
    for (const auto &alamat : antarmuka) {
        // Per interface, only IPv4 addresses that are neither loopback nor link-local are kept; an
        // interface left with none is dropped.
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
    // With no such address the first kept one is used, and with none at all, 127.0.0.1.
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

// Read only when startServer builds a server; a server already running keeps its address.
void LocalServerController::setAlamatDengar(const QHostAddress &address, quint16 port)
{
    ServerProses &p = proses();
    p.dengarDi = address;
    p.dengarPort = port;
    p.dengarDitentukan = true;
}

int LocalServerController::jumlahSambungan()
{
    // 0 when no server has been built.
    return proses().gerbang ? proses().gerbang->jumlahSambungan() : 0;
}

int LocalServerController::jumlahFaseHeader()
{
    return proses().gerbang ? proses().gerbang->jumlahFaseHeader() : 0;
}

QThread *LocalServerController::utasServer()
{
    return proses().utas.utas();
}

qint64 LocalServerController::antreKirimTerbesar()
{
    ServerProses &p = proses();
    // -1 with no server; otherwise the largest bytesToWrite of its sockets, read on the server's
    // thread where they live, still -1 when none is open.
    if (!p.server)
        return -1;
    qint64 antre = -1;
    p.utas.jalankan([&] {
        for (QTcpSocket *s : p.server->findChildren<QTcpSocket *>())
            antre = std::max(antre, s->bytesToWrite());
    });
    return antre;
}

quint16 LocalServerController::portBerjalan()
{
    // 0 when no server runs.
    return proses().server ? proses().port : 0;
}

void LocalServerController::hentikanUntukTes()
{
    ServerProses &p = proses();
    // After the server and its thread go, the listen settings return to their defaults, and the
    // gate's limits and the PIN throttle are cleared for the next test.
    hapusServer();
    p.alamat.clear();
    p.port = 0;
    p.dengarDi = QHostAddress(QHostAddress::AnyIPv4);
    p.dengarPort = LocalServerController::kPort;
    p.dengarDitentukan = false;
    LanGerbang::resetBatas();
    PembatasPin::instance().reset();
}
