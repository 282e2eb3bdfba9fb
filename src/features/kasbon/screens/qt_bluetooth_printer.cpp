/*
 * Implements the printer port over classic Bluetooth with Qt. It lists paired devices with a
 * time-limited discovery, opens an RFCOMM serial-port link to one address, writes raw bytes, and
 * closes the link. Each waiting step spins a local event loop until a signal or a timer ends it,
 * so callers get a plain result or an exception. At most one socket is held in `m_socket`: connect
 * closes the previous one first, and write requires it to be connected.
 */
#include "features/kasbon/screens/qt_bluetooth_printer.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <stdexcept>

QtBluetoothPrinter *QtBluetoothPrinter::instance()
{
    // Lives as long as the application object.
    static QPointer<QtBluetoothPrinter> self;
    if (!self)
        self = new QtBluetoothPrinter(QCoreApplication::instance());
    return self;
}

BluetoothPermissions QtBluetoothPrinter::requestPermissions()
{
    // Reports all three permissions as granted without asking the system.
    return BluetoothPermissions{true, true, true};
}

QList<BluetoothDevice> QtBluetoothPrinter::pairedDevices()
{
    // Throws when the machine has no Bluetooth adapter at all.
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        throw std::runtime_error("Tidak ada adaptor Bluetooth");
    QBluetoothLocalDevice local;
    QBluetoothDeviceDiscoveryAgent agent;
    agent.setLowEnergyDiscoveryTimeout(kDiscoveryMs);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &loop, &QEventLoop::quit);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::canceled, &loop, &QEventLoop::quit);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    // This timer limits the classic scan to kDiscoveryMs; the low-energy timeout set above does
    // not cover a classic-only scan.
    QTimer::singleShot(kDiscoveryMs, &loop, [&] {
        agent.stop();
        loop.quit();
    });
    agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    // If start failed at once the agent is not active, and skipping exec avoids waiting for the
    // timer.
    if (agent.isActive())
        loop.exec();
    // An error throws only when nothing was found; devices found before the error are still
    // returned.
    if (failed && agent.discoveredDevices().isEmpty())
        throw std::runtime_error(agent.errorString().toStdString());
    QList<BluetoothDevice> out;
    for (const QBluetoothDeviceInfo &info : agent.discoveredDevices()) {
        // Unpaired devices are skipped; any other pairing status is kept.
        if (local.pairingStatus(info.address()) == QBluetoothLocalDevice::Unpaired)
            continue;
        out << BluetoothDevice{info.name(), info.address().toString()};
    }
    return out;
}

bool QtBluetoothPrinter::connect(const QString &address)
{
    disconnect();
    const QBluetoothAddress target(address);
    // An address that does not parse yields a null QBluetoothAddress and fails without creating a
    // socket.
    if (target.isNull())
        return false;
    auto *socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    QEventLoop loop;
    bool up = false;
    QObject::connect(socket, &QBluetoothSocket::connected, &loop, [&] {
        up = true;
        loop.quit();
    });
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kConnectMs, &loop, &QEventLoop::quit);
    socket->connectToService(target, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    // Waiting happens only if connecting has begun; a failure during the call leaves the socket
    // unconnected.
    if (socket->state() != QBluetoothSocket::SocketState::UnconnectedState)
        loop.exec();
    // On error or timeout the socket is aborted and freed later, and `m_socket` stays null.
    if (!up) {
        socket->abort();
        socket->deleteLater();
        return false;
    }
    m_socket = socket;
    return true;
}

void QtBluetoothPrinter::write(const QByteArray &bytes)
{
    if (!m_socket || m_socket->state() != QBluetoothSocket::SocketState::ConnectedState)
        throw std::runtime_error("Printer tidak terhubung");
    // A short write, or a write that returns -1, counts as failure and throws with the socket's
    // error text.
    if (m_socket->write(bytes) != bytes.size())
        throw std::runtime_error(m_socket->errorString().toStdString());
}

void QtBluetoothPrinter::disconnect()
{
    if (!m_socket)
        return;
    m_socket->disconnectFromService();
    // deleteLater, not delete, because the socket may still have signals queued from the
    // disconnect.
    m_socket->deleteLater();
    m_socket = nullptr;
}
