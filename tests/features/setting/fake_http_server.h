/*
 * Serves the tests that post over HTTP. Each accepted socket gets its own heap buffer that grows
 * on every readyRead. tryAnswer parses the buffer once a full head and body have arrived, appends
 * the Request to requests, writes back the fixed status and closes the connection. The buffer is
 * deleted and the socket released when the peer disconnects.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 (port chosen by the system) that answers every request
// with a fixed status and records what it was sent.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class FakeHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Case-insensitive lookup that returns the first matching header's value, or an empty
        // array when none matches.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return {};
        }
    };

    int status = 200;
    QList<Request> requests;

    FakeHttpServer()
    {
        // Port 0 lets the system choose a free port, and baseUrl reads that port back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // One buffer per connection, so bytes from different clients never mix.
                auto *buf = new QByteArray();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    buf->append(s->readAll());
                    tryAnswer(s, buf);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buf] {
                    delete buf;
                    s->deleteLater();
                });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void tryAnswer(QTcpSocket *s, QByteArray *buf)
    {
        // Returns until the blank line ending the head has arrived. The next readyRead retries
        // with more bytes.
        const int end = buf->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        // Lines are split on LF only, so each still ends in CR, which trimmed() strips from the
        // request line, names and values.
        const QList<QByteArray> lines = buf->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        int length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            r.headers << qMakePair(name, value);
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toInt();
        }
        // Example: if the head ends at index 100 and Content-Length is 20, the body is bytes 104
        // to 123, so a buffer shorter than 124 bytes waits for more.
        if (buf->size() < end + 4 + length)
            return;
        r.body = buf->mid(end + 4, length);
        buf->clear();
        requests << r;
        // Every request gets the same status, a two-byte body and Connection: close. Each
        // connection therefore answers a single request.
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        s->disconnectFromHost();
    }

    QTcpServer m_server;
};
