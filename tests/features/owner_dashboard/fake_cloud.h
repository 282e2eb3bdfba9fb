/*
 * Serves HTTP on a loopback port, so tests can script how the service answers and inspect what the
 * client sent. Each accepted socket's readyRead goes to baca, which gathers bytes per socket until
 * the header block and the declared Content-Length body have arrived. It then records a
 * FakeRequest and takes an answer from the script for that path. With tahan on, the socket and its
 * answer are queued until lepas; otherwise kirim writes the answer and closes the connection.
 * Scripts must be set with jawab before the client sends, and tahan(true) must come before the
 * requests it should hold.
 */
#pragma once
// A stand-in for the cloud service on 127.0.0.1 (port chosen by the system): it records every
// POST and answers from a script per path; a held path keeps its answers until released.
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>

struct FakeRequest {
    QString path;
    QByteArray contentType;
    QJsonObject body;
};

class FakeCloud : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    FakeCloud()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { baca(s); });
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Answers given in order; the last one repeats.
    void jawab(const QString &path, int status, const QByteArray &body) { m_script[path].append({status, body}); }
    void jawabJson(const QString &path, const QJsonObject &o, int status = 200)
    {
        jawab(path, status, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    void tahan(bool on) { m_tahan = on; }
    // Sends the held answers, newest first when `terbalik`.
    void lepas(bool terbalik)
    {
        // The held lists are taken and emptied before sending, so requests that arrive later
        // collect in a fresh held set.
        QList<QPointer<QTcpSocket>> held = m_held;
        QList<Answer> answers = m_heldAnswers;
        m_held.clear();
        m_heldAnswers.clear();
        for (int i = 0; i < held.size(); ++i) {
            // With two held answers and terbalik set, i=0 picks k=1 and i=1 picks k=0, so the
            // later request is answered first.
            const int k = terbalik ? int(held.size()) - 1 - i : i;
            // A socket destroyed since it was held has a null QPointer and is skipped.
            if (held[k])
                kirim(held[k], answers[k]);
        }
    }

    QList<FakeRequest> requests;
    QStringList paths() const
    {
        QStringList out;
        for (const FakeRequest &r : requests)
            out << r.path;
        return out;
    }

private:
    void baca(QTcpSocket *s)
    {
        // A request can arrive over several reads, so bytes build up per socket until the request
        // is complete.
        QByteArray &buf = m_buf[s];
        buf += s->readAll();
        const int end = int(buf.indexOf("\r\n\r\n"));
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        qsizetype length = 0;
        QByteArray type;
        for (const QByteArray &l : lines) {
            const QByteArray t = l.trimmed();
            if (t.toLower().startsWith("content-length:"))
                length = t.mid(15).trimmed().toLongLong();
            if (t.toLower().startsWith("content-type:"))
                type = t.mid(13).trimmed();
        }
        // Waits for the whole body; for example, with end=100 and length=20 at least 124 bytes are
        // needed.
        if (buf.size() < end + 4 + length)
            return;
        // In a request line such as "POST /path HTTP/1.1", the second space-separated token is the
        // path.
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        FakeRequest r;
        r.path = QString::fromLatin1(first.value(1));
        r.contentType = type;
        // A body that is not a JSON object is recorded as an empty object.
        r.body = QJsonDocument::fromJson(buf.mid(end + 4, length)).object();
        requests << r;
        buf.clear();

        QList<Answer> &q = m_script[r.path];
        // A path with no script gets 404 with "{}"; while more than one answer is queued the first
        // is consumed, and the last one stays.
        Answer a = q.isEmpty() ? Answer{404, "{}"} : (q.size() > 1 ? q.takeFirst() : q.first());
        if (m_tahan) {
            m_held << QPointer<QTcpSocket>(s);
            m_heldAnswers << a;
            return;
        }
        kirim(s, a);
    }

    void kirim(QTcpSocket *s, const Answer &a)
    {
        // The reason phrase is a fixed " X"; only the status code and the body vary.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                         "Connection: close\r\nContent-Length: " +
                         QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body;
        s->write(out);
        s->flush();
        // Connection: close plus this disconnect means each connection carries exactly one request
        // and one answer.
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, QList<Answer>> m_script;
    QHash<QTcpSocket *, QByteArray> m_buf;
    bool m_tahan = false;
    QList<QPointer<QTcpSocket>> m_held;
    QList<Answer> m_heldAnswers;
};
