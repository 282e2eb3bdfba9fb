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
    void startServer();

Q_SIGNALS:
    void runningChanged(bool running);

private:
    bool m_running = false;
    QString m_ip = QStringLiteral("Memuat...");
};
