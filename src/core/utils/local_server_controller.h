#pragma once
#include <QObject>
#include <QString>

// The installation's LAN server (port 8080).
class LocalServerController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isRunning() const { return m_running; }
    QString ipAddress() const { return m_ip; }
    QString pinLan() const { return m_pin; }
    void startServer();
    // Stores the master's LAN PIN (trimmed) under the preference "lan_pin".
    void simpanPinLan(const QString &pin);

Q_SIGNALS:
    void runningChanged(bool running);
    void pinLanChanged(const QString &pin);

private:
    bool m_running = false;
    QString m_ip = QStringLiteral("Memuat...");
    QString m_pin;
};
