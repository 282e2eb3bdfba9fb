/*
 * Links the till to a serial-port printer over the system's Bluetooth. One shared object lists
 * paired devices from a classic scan, opens an RFCOMM link to one address, writes bytes to it and
 * drops it. Each coroutine wait on Qt signals goes through a Penanda: the first of several
 * signals, or a timer, ends it, and the coroutine awaits its future. The open socket lives in
 * m_socket, which connect clears first and write needs connected.
 */
#include "devices/qt_bluetooth_printer.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <stdexcept>

namespace {

// The end of a wait for whichever of several signals comes first; the waiter awaits future().
class Penanda {
public:
    // m_promise is declared before m_future, so it exists when the future is taken from it;
    // start() keeps the future unfinished until akhiri.
    Penanda() : m_future(m_promise.future()) { m_promise.start(); }
    void akhiri()
    {
        // Several signals can end the same wait (an error followed by finished, or the timer after
        // either), so only the first call finishes the promise.
        if (m_selesai)
            return;
        m_selesai = true;
        m_promise.finish();
    }
    QFuture<void> future() const { return m_future; }

private:
    QPromise<void> m_promise;
    QFuture<void> m_future;
    bool m_selesai = false;
};

} // namespace

QtBluetoothPrinter *QtBluetoothPrinter::instance()
{
    // Lives as long as the application object.
    static QPointer<QtBluetoothPrinter> self;
    // The object is a child of the application object; once that deletes it the QPointer reads
    // null and the next call makes a new one.
    if (!self)
        self = new QtBluetoothPrinter(QCoreApplication::instance());
    return self;
}

BluetoothPermissions QtBluetoothPrinter::requestPermissions()
{
    return BluetoothPermissions{true, true, true};
}

QCoro::Task<QList<BluetoothDevice>> QtBluetoothPrinter::pairedDevices()
{
    // Without a local adapter the scan cannot run, so the caller gets an error rather than an
    // empty list.
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        throw std::runtime_error("Tidak ada adaptor Bluetooth");
    QBluetoothLocalDevice local;
    // Declared before the agent, which may still signal while it goes.
    Penanda selesai;
    bool failed = false;
    QBluetoothDeviceDiscoveryAgent agent;
    // Only the classic scan is started below, so the timer is what bounds it: after kDiscoveryMs
    // (8 s) it stops the agent and ends the wait.
    agent.setLowEnergyDiscoveryTimeout(kDiscoveryMs);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, [&selesai] { selesai.akhiri(); });
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::canceled, [&selesai] { selesai.akhiri(); });
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, [&] {
        failed = true;
        selesai.akhiri();
    });
    QTimer batas;
    batas.setSingleShot(true);
    QObject::connect(&batas, &QTimer::timeout, [&] {
        agent.stop();
        selesai.akhiri();
    });
    batas.start(kDiscoveryMs);
    agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    // When start fails at once the agent is not active and no signal may follow, so the wait is
    // skipped.
    if (agent.isActive())
        co_await selesai.future();
    // An error with devices already found still returns them; only an error with none found
    // throws.
    if (failed && agent.discoveredDevices().isEmpty())
        throw std::runtime_error(agent.errorString().toStdString());
    QList<BluetoothDevice> out;
    for (const QBluetoothDeviceInfo &info : agent.discoveredDevices()) {
        // Devices reported as unpaired are left out; every paired state is kept.
        if (local.pairingStatus(info.address()) == QBluetoothLocalDevice::Unpaired)
            continue;
        out << BluetoothDevice{info.name(), info.address().toString()};
    }
    co_return out;
}

QCoro::Task<bool> QtBluetoothPrinter::connect(QString address)
{
    disconnect();
    const QBluetoothAddress target(address);
    // An address that does not parse returns false before any socket is made.
    if (target.isNull())
        co_return false;
    // Parented to this object; the QPointer reads null if the socket is deleted during the wait.
    QPointer<QBluetoothSocket> socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    bool up = false;
    {
        Penanda selesai;
        QTimer batas;
        batas.setSingleShot(true);
        QObject penerima; // the socket outlives this wait: its signals stop reaching it here
        QObject::connect(socket, &QBluetoothSocket::connected, &penerima, [&] {
            up = true;
            selesai.akhiri();
        });
        QObject::connect(socket, &QBluetoothSocket::errorOccurred, &penerima, [&selesai] { selesai.akhiri(); });
        QObject::connect(&batas, &QTimer::timeout, &penerima, [&selesai] { selesai.akhiri(); });
        batas.start(kConnectMs);
        socket->connectToService(target, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
        // A socket already back in the unconnected state failed at once and may send nothing, so
        // it is not waited for; otherwise connected, an error or the kConnectMs (10 s) timer ends
        // the wait.
        if (socket->state() != QBluetoothSocket::SocketState::UnconnectedState)
            co_await selesai.future();
    }
    if (!socket)
        co_return false; // the link went while it was waited for
    // An error and the timeout both leave up false; the half-open socket is aborted and deleted
    // later.
    if (!up) {
        socket->abort();
        socket->deleteLater();
        co_return false;
    }
    // A print started while this one connected has its own link: this one goes.
    if (m_socket) {
        socket->abort();
        socket->deleteLater();
        co_return false;
    }
    m_socket = socket;
    co_return true;
}

void QtBluetoothPrinter::write(const QByteArray &bytes)
{
    if (!m_socket || m_socket->state() != QBluetoothSocket::SocketState::ConnectedState)
        throw std::runtime_error("Printer tidak terhubung");
    // Any count but the full size, -1 included, throws with the socket's own error text.
    if (m_socket->write(bytes) != bytes.size())
        throw std::runtime_error(m_socket->errorString().toStdString());
}

void QtBluetoothPrinter::disconnect()
{
    if (!m_socket)
        return;
    m_socket->disconnectFromService();
    m_socket->deleteLater();
    // Cleared at once so write throws until the next connect, while the socket itself is deleted
    // by the event loop.
    m_socket = nullptr;
}
