#pragma once
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QThread;

// The installation's LAN server (port 8080 on every IPv4 interface). There is at most one
// running server per process; any controller made later finds it running.
class LocalServerController : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 8080;

    using QObject::QObject;
    bool isRunning() const { return m_running; }
    QString ipAddress() const { return m_ip; }
    QString pinLan() const { return m_pin; }
    // Starts the process's server unless it runs already; never throws.
    void startServer();
    // Stores the master's LAN PIN (trimmed) under the preference "lan_pin".
    void simpanPinLan(const QString &pin);

    // The address to show: the first private-looking IPv4 address of the PC.
    static QString getDeviceIp();
    // The choice itself, over each interface's addresses in the system's order.
    static QString pilihAlamat(const QList<QList<QHostAddress>> &antarmuka);

    // Where the process's server listens. The program keeps 0.0.0.0:8080; a test names a
    // loopback address and port 0 (the system picks one) before it starts a server. Under the
    // test mode of QStandardPaths no server starts until a test has named one, so tests of
    // other screens never take the shop's port.
    static void setAlamatDengar(const QHostAddress &address, quint16 port);
    // The port the running server took (0 while none runs).
    static quint16 portBerjalan();
    // Connections the running server holds open now, and those of them that have not yet shown
    // their headers whole.
    static int jumlahSambungan();
    static int jumlahFaseHeader();
    // The thread the running server, its gate and its routes run on (null while none runs).
    static QThread *utasServer();
    // Tests: the most bytes any of the server's connections holds to send now; -1 while none runs.
    static qint64 antreKirimTerbesar();
    // Tests: closes the process's server and forgets the named address, the port's bounds
    // and the PIN throttle, so the next start binds anew where the next test says.
    static void hentikanUntukTes();

Q_SIGNALS:
    void runningChanged(bool running);
    void pinLanChanged(const QString &pin);
    void ipAddressChanged(const QString &ip);

private:
    void setRunning(bool running);
    void setIp(const QString &ip);

    bool m_running = false;
    QString m_ip = QStringLiteral("Memuat...");
    QString m_pin;
};
