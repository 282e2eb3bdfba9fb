#pragma once
// The LAN port's own accounting in front of the HTTP server, which itself sets no bounds:
// each connection's request is read here first (headers up to 64 KB, a body up to 8 MB,
// nothing idle for more than 30 s, at most 64 connections at once) and only a whole request
// within those bounds is handed to the HTTP server. One request per connection: the answers
// say "Connection: close", and a connection that sends more after its request is closed.
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

class LanGerbang : public QTcpServer {
    Q_OBJECT
public:
    struct Batas {
        qint64 maksIsi = 8 * 1024 * 1024;
        qint64 maksHeader = 64 * 1024;
        int diamMs = 30 * 1000;
        int maksSambungan = 64;
    };
    // The bounds every gate uses; tests shorten the idle time.
    static Batas &batas();
    static void resetBatas();

    explicit LanGerbang(QObject *parent = nullptr);
    // Connections open now (being read or handed over).
    int jumlahSambungan() const { return m_jumlah; }

    // Called by a connection's reader once its request is whole.
    void serahkan(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    int m_jumlah = 0;
};
