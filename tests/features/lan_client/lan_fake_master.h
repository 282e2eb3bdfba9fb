#pragma once
// A small stand-in for the master's LAN server on 127.0.0.1 (port chosen by the system):
// records every request and answers what the test scripts, or never answers at all.
#include "core/database/database_helper.h"
#include "features/lan_client/controllers/lan_client_controller.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

struct FakePermintaan {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct FakeBalasan {
    int status = 200;
    QByteArray body = "{}";
    bool diam = false; // keep the connection open and never answer
    QByteArray contentEncoding{}; // sent as Content-Encoding when set
    int tundaMs = 0;              // answer only after this long: a slow master
    qint64 panjang = -1;          // Content-Length sent in place of the body's own: a body cut short
    qint64 lajuPerDetik = 0;      // the answer trickles at about this many bytes a second: a slow link
    qint64 berhentiSetelah = -1;  // with lajuPerDetik: stops after this many bytes, the connection held
};

class FakeMaster {
public:
    std::function<FakeBalasan(const FakePermintaan &)> jawab = [](const FakePermintaan &) { return FakeBalasan{}; };
    QList<FakePermintaan> permintaan;

    FakeMaster()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                auto buf = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    buf->append(s->readAll());
                    baca(s, *buf);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const FakePermintaan &p : permintaan)
            out << p.path;
        return out;
    }

    // A port on which nothing listens: a master that is switched off.
    static quint16 portMati()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 p = s.serverPort();
        s.close();
        return p;
    }

private:
    void baca(QTcpSocket *s, QByteArray &buf)
    {
        const qsizetype akhirHeader = buf.indexOf("\r\n\r\n");
        if (akhirHeader < 0)
            return;
        FakePermintaan p;
        const QList<QByteArray> baris = buf.left(akhirHeader).split('\n');
        const QList<QByteArray> awal = baris.value(0).trimmed().split(' ');
        p.method = awal.value(0);
        p.path = awal.value(1);
        for (int i = 1; i < baris.size(); ++i) {
            const qsizetype c = baris[i].indexOf(':');
            if (c > 0)
                p.headers.insert(baris[i].left(c).trimmed().toLower(), baris[i].mid(c + 1).trimmed());
        }
        const int panjang = p.headers.value("content-length").toInt();
        if (buf.size() < akhirHeader + 4 + panjang)
            return;
        p.body = buf.mid(akhirHeader + 4, panjang);
        buf.clear();
        permintaan << p;
        const FakeBalasan b = jawab(p);
        if (b.diam)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(b.status) + " X\r\nContent-Type: application/json\r\n" +
                         (b.contentEncoding.isEmpty() ? QByteArray()
                                                      : "Content-Encoding: " + b.contentEncoding + "\r\n") +
                         "Content-Length: " + QByteArray::number(b.panjang >= 0 ? b.panjang : b.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         b.body;
        QPointer<QTcpSocket> ps(s);
        if (b.lajuPerDetik > 0) {
            // A tenth of the rate every 100 ms, on a timer that lives with the connection.
            auto *detak = new QTimer(s);
            auto terkirim = std::make_shared<qint64>(0);
            const qint64 akhir = b.berhentiSetelah >= 0 ? std::min<qint64>(b.berhentiSetelah, out.size()) : out.size();
            const qint64 potong = std::max<qint64>(1, b.lajuPerDetik / 10);
            QObject::connect(detak, &QTimer::timeout, s, [ps, out, terkirim, akhir, potong, detak] {
                const qint64 n = std::min(potong, akhir - *terkirim);
                if (n > 0) {
                    ps->write(out.constData() + *terkirim, n);
                    *terkirim += n;
                }
                if (*terkirim >= out.size()) {
                    detak->stop();
                    ps->disconnectFromHost();
                }
            });
            detak->start(100);
            return;
        }
        const auto kirim = [ps, out] {
            if (ps) {
                ps->write(out);
                ps->disconnectFromHost();
            }
        };
        if (b.tundaMs > 0)
            QTimer::singleShot(b.tundaMs, kirim);
        else
            kirim();
    }

    QTcpServer m_server;
};

// Every row of the tables a pairing refills, for comparing this till's whole state before and
// after a connect to the stand-in.
inline QString isiTabelSalinan()
{
    QStringList out;
    for (const auto &[kunci, tabel] : LanClientController::tabelSalinan()) {
        Q_UNUSED(kunci);
        for (const QVariantMap &r :
             DatabaseHelper::instance().database().rawQuery("SELECT * FROM " + tabel + " ORDER BY id")) {
            QStringList cells;
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                cells << it.key() + '=' + it.value().toString();
            out << tabel + ':' + cells.join(',');
        }
    }
    return out.join('\n');
}
