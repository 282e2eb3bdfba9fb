/*
 * Serves HTTP on the loopback address for the sync tests. Each accepted socket is parented to the
 * object, and its bytes are buffered until the headers and the Content-Length body have arrived;
 * the request is then parsed, appended to requests, passed to onRequest, and handled according to
 * the current answer. That answer can be sent at once and close the connection, never be sent, or
 * be held until release(). Tests set answer before the client sends, then read requests or wait
 * for them with waitForRequest.
 */
#pragma once
// A stand-in for the cloud service on 127.0.0.1 (port chosen by the OS): records every request
// and answers as the test says — a JSON body with a status code, raw bytes, or nothing at all.
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

class FakeCloud : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
        // Returns an empty object when the body is not a JSON object.
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    struct Answer {
        int status = 200;
        QByteArray body = R"({"status":"success","message":"OK"})";
        bool hang = false;     // keeps the connection open and never answers
        bool holdBack = false; // answers only when release() is called
    };

    QList<Request> requests;
    // Read each time a request completes, so changing it affects only later requests; release()
    // sends the value it holds at release time.
    Answer answer;
    // Runs when a request has been read, before it is answered.
    std::function<void(const Request &)> onRequest;

    FakeCloud()
    {
        // Port 0 lets the OS pick a free port; base() reads back the port that was chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Parented so every connection is deleted along with the object.
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // An address where nothing listens.
    static QString deadBase()
    {
        // Binds to get a port from the OS, then closes it, so requests to that address are
        // refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    static QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

    // Answers every held-back request now.
    void release()
    {
        // A copy is walked and the list cleared first; QPointer turns sockets deleted in the
        // meantime into null, and those are skipped.
        const auto held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket> &s : held)
            if (s)
                respond(s, answer);
    }

    bool waitForRequest(int count = 1)
    {
        return QTest::qWaitFor([&] { return requests.size() >= count; }, 30000);
    }

private:
    void onData(QTcpSocket *s)
    {
        // Partial reads pile up per socket; nothing is parsed until the blank line ending the
        // headers has arrived.
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        qsizetype length = 0;
        for (const QByteArray &l : lines.mid(1)) {
            const qsizetype colon = l.indexOf(':');
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                r.contentType = value;
        }
        // The body begins 4 bytes past headerEnd, after the blank line. With headers ending at 100
        // and a length of 20, the request is complete only once 124 bytes are buffered.
        if (buf.size() < headerEnd + 4 + length)
            return;
        r.body = buf.mid(headerEnd + 4, length);
        // The buffer is dropped once a full request is read; respond closes the connection, so
        // each one carries a single exchange.
        m_buffers.remove(s);
        requests << r;
        if (onRequest)
            onRequest(r);
        // The socket stays open with nothing written, so the client waits until its own time-out.
        if (answer.hang)
            return;
        if (answer.holdBack) {
            m_held << QPointer<QTcpSocket>(s);
            return;
        }
        respond(s, answer);
    }

    static void respond(QTcpSocket *s, const Answer &a)
    {
        // Content-Length plus Connection: close lets the client know where the body ends; the
        // reason phrase is just a placeholder.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        out += "Content-Type: application/json\r\nConnection: close\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
        out += a.body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
