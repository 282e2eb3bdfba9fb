#pragma once
// A stand-in cloud over loopback for the benches: it reads each request whole, counts the sales
// an upload page carried, and answers success (or `answerBody`, when set, to a download of the
// master data: its rows). It lives on a thread of its own (StandInCloudThread), so its work is
// not the window's.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <atomic>

class StandInCloud : public QObject {
public:
    std::atomic<qint64> sales{0};
    std::atomic<qint64> pages{0};
    std::atomic<qint64> largestPage{0};
    // Set before the first request: the answer to /api_download_master.php. Every other request
    // is answered {"status":"success"} (the till's uploads after its sales: were they given the
    // download's rows, reading them would hold the window's thread in the figures).
    QByteArray answerBody;

    quint16 listen()
    {
        auto *server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return server->serverPort();
    }

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &l : buf.left(headerEnd).split('\n'))
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        if (buf.size() < headerEnd + 4 + length)
            return;
        const bool download = !answerBody.isEmpty() && buf.startsWith("POST /api_download_master.php ");
        if (!download) {
            const QJsonDocument doc = QJsonDocument::fromJson(buf.mid(headerEnd + 4, length));
            sales += doc.object().value(QStringLiteral("transaksi")).toArray().size();
        }
        ++pages;
        largestPage = std::max<qint64>(largestPage, length);
        m_buffers.remove(s);
        const QByteArray body = download ? answerBody : QByteArray(R"({"status":"success","message":"OK"})");
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The stand-in cloud on its own thread, listening from construction until destruction.
class StandInCloudThread {
public:
    explicit StandInCloudThread(const QByteArray &answerBody = {})
    {
        cloud.answerBody = answerBody;
        cloud.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &cloud, [this] { m_port = cloud.listen(); }, Qt::BlockingQueuedConnection);
    }
    ~StandInCloudThread()
    {
        // Its sockets and server go with it, on its own thread.
        QMetaObject::invokeMethod(
            &cloud,
            [this] {
                for (QObject *c : cloud.children())
                    delete c;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    StandInCloud cloud;

private:
    QThread m_thread;
    quint16 m_port = 0;
};
