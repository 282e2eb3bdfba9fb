#pragma once
// The printer link over the system's Bluetooth (an RFCOMM serial-port socket). Desktop
// systems have no run-time Bluetooth permissions, so they count as granted; without an
// adapter the device list fails and nothing connects.
#include "platform/bluetooth_printer.h"

#include <QObject>
#include <QPointer>

class QBluetoothSocket;

class QtBluetoothPrinter : public QObject, public BluetoothPrinter::Port {
    Q_OBJECT
public:
    static QtBluetoothPrinter *instance();

    BluetoothPermissions requestPermissions() override;
    QCoro::Task<QList<BluetoothDevice>> pairedDevices() override;
    QCoro::Task<bool> connect(QString address) override;
    void write(const QByteArray &bytes) override;
    void disconnect() override;

    static constexpr int kDiscoveryMs = 8000;
    static constexpr int kConnectMs = 10000;

private:
    using QObject::QObject;
    QPointer<QBluetoothSocket> m_socket;
};
