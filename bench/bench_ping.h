#pragma once
// GET /api/ping from the master's running server over loopback, read by a bare client that
// counts the body and drops it (so the memory measured is the master's), or keeps it in
// `simpan` for a check. Runs its own event loop, so it may run on a thread of its own.
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <limits>

namespace {

struct Unduhan {
    qint64 body = 0;
    double pertamaMs = 0; // first byte of the answer
    double selesaiMs = 0; // last byte
    QByteArray encoding;
};

// A bare client that reads the answer and drops it, so the memory measured is the master's;
// `simpan`, when given, keeps the body for the check before timing.
inline Unduhan unduhPing(BentukPing bentuk, const QByteArray &pin, QByteArray *simpan = nullptr)
{
    Unduhan u;
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, LocalServerController::portBerjalan());
    if (!s.waitForConnected(5000))
        return u;
    QElapsedTimer t;
    t.start();
    s.write("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: " + pin + "\r\n" +
            (bentuk == BentukPing::deflate ? QByteArray("Accept-Encoding: gzip, deflate\r\n")
             : bentuk == BentukPing::gzip  ? QByteArray("Accept-Encoding: gzip\r\n")
                                           : QByteArray()) +
            "\r\n");
    QByteArray kepala;
    qint64 panjang = -1;
    bool berpotong = false; // sent in chunks as it is read: it ends when the master closes
    QByteArray mentah;      // a chunked body as it came, opened at the end
    QEventLoop loop;
    QTimer batas;
    batas.setSingleShot(true);
    QObject::connect(&batas, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&s, &QTcpSocket::disconnected, &loop, [&] {
        if (berpotong && u.selesaiMs == 0)
            u.selesaiMs = t.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QObject::connect(&s, &QTcpSocket::readyRead, &loop, [&] {
        if (u.pertamaMs == 0)
            u.pertamaMs = t.nsecsElapsed() / 1e6;
        while (s.bytesAvailable() > 0) {
            if (panjang < 0) {
                kepala += s.read(s.bytesAvailable());
                const qsizetype akhir = kepala.indexOf("\r\n\r\n");
                if (akhir < 0)
                    continue;
                for (const QByteArray &line : kepala.left(akhir).split('\n')) {
                    const QByteArray l = line.trimmed().toLower();
                    if (l.startsWith("content-length:"))
                        panjang = l.mid(15).trimmed().toLongLong();
                    if (l.startsWith("content-encoding:"))
                        u.encoding = l.mid(17).trimmed();
                    if (l.startsWith("transfer-encoding:") && l.contains("chunked"))
                        berpotong = true;
                }
                if (berpotong)
                    panjang = std::numeric_limits<qint64>::max();
                u.body = kepala.size() - (akhir + 4);
                if (berpotong && simpan)
                    mentah = kepala.mid(akhir + 4);
                else if (simpan)
                    *simpan = kepala.mid(akhir + 4);
                kepala.clear();
            } else if (berpotong && simpan) {
                const QByteArray baru = s.read(s.bytesAvailable());
                mentah.append(baru);
                u.body += baru.size();
            } else if (simpan) {
                const QByteArray baru = s.read(s.bytesAvailable());
                simpan->append(baru);
                u.body += baru.size();
            } else {
                u.body += s.skip(s.bytesAvailable());
            }
        }
        if (panjang >= 0 && u.body >= panjang) {
            u.selesaiMs = t.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    batas.start(120000);
    loop.exec();
    if (berpotong && simpan) {
        // The chunks joined: the body the client's reader sees.
        simpan->clear();
        qsizetype i = 0;
        while (i < mentah.size()) {
            const qsizetype baris = mentah.indexOf("\r\n", i);
            const qint64 n = baris < 0 ? 0 : mentah.mid(i, baris - i).toLongLong(nullptr, 16);
            if (n == 0)
                break;
            simpan->append(mentah.mid(baris + 2, n));
            i = baris + 2 + n + 2;
        }
        u.body = simpan->size();
    }
    return u;
}

} // namespace
