#pragma once
// Hostile neighbours on the LAN port, for the server's tests and benchmarks: many connections
// from loopback addresses of their own (127.0.0.2 and up), each misbehaving in one way.
#include "features/lan/controllers/local_server_controller.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

QByteArray headerPost(const QByteArray &pin, const QByteArray &lainnya)
{
    return "POST /api/simpan_transaksi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Lan-Pin: " +
           pin + "\r\n" + lainnya + "\r\n";
}

// What a hostile neighbour's connection does.
enum class Cara {
    diam,             // connects and sends nothing
    tetesHeader,      // headers that never end, a byte at a time
    tetesIsi,         // a declared body, a byte at a time
    tetesChunk,       // a chunk extension that never ends, a byte at a time
    sambungUlang,     // sends nothing, and connects again as soon as it is closed
    banjirExtension,  // 1-byte chunks with 1,000-byte extensions, as fast as the master takes them
    isiHampirPenuh,   // a body of 8 MB - 1 byte, sent but for its last byte, then held
    headerBesar,      // headers just under 64 KB, then held
    trailerBesar,     // a chunked body whose trailers go on towards 64 KB, then held
    isiPenuhBerulang, // whole 8 MB - 1 byte bodies, sent again on every answer
    tebakPin          // a wrong PIN, asked again on every answer
};

// Many connections from the loopback addresses 127.0.0.`alamatAwal` and up, each doing one
// thing; every loop is bounded by the test's own time and by a cap on connections made.
class Tetangga : public QObject {
public:
    Tetangga(Cara cara, int jumlah, int jumlahAlamat, const QByteArray &pin, int alamatAwal = 2)
        : m_cara(cara), m_jumlahAlamat(jumlahAlamat), m_alamatAwal(alamatAwal), m_pin(pin)
    {
        for (int i = 0; i < jumlah; ++i)
            buka();
        connect(&m_tetes, &QTimer::timeout, this, [this] {
            for (QTcpSocket *s : std::as_const(m_soket))
                tetes(s);
        });
        m_tetes.start(50);
    }
    ~Tetangga() override
    {
        m_berhenti = true;
        for (QTcpSocket *s : std::as_const(m_soket)) {
            s->disconnect(this);
            s->abort();
            delete s;
        }
    }
    int dibuka() const { return m_dibuka; }

private:
    static constexpr int kMaksSambungan = 20000;

    void buka()
    {
        if (m_berhenti || m_dibuka >= kMaksSambungan)
            return;
        auto *s = new QTcpSocket;
        const int n = m_dibuka++;
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(m_alamatAwal + n % m_jumlahAlamat)), 0);
        m_soket.insert(s);
        connect(s, &QTcpSocket::connected, this, [this, s] { awal(s); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] { isi(s); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            const QByteArray jawaban = s->readAll();
            if ((m_cara == Cara::isiPenuhBerulang || m_cara == Cara::tebakPin) && jawaban.contains("HTTP/1.1 "))
                s->abort();
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { tutup(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s] {
            if (s->state() == QAbstractSocket::UnconnectedState)
                tutup(s);
        });
        s->connectToHost(QHostAddress::LocalHost, LocalServerController::portBerjalan());
    }

    void tutup(QTcpSocket *s)
    {
        if (!m_soket.remove(s))
            return;
        m_terkirim.remove(s);
        s->disconnect(this);
        s->deleteLater();
        if (m_cara == Cara::sambungUlang || m_cara == Cara::isiPenuhBerulang || m_cara == Cara::tebakPin)
            buka();
    }

    void awal(QTcpSocket *s)
    {
        static const QByteArray kHampir = QByteArray::number(8 * 1024 * 1024 - 1);
        switch (m_cara) {
        case Cara::diam:
        case Cara::sambungUlang:
            return;
        case Cara::tetesHeader:
            s->write("POST /api/simpan_transaksi HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tetes: ");
            return;
        case Cara::tetesIsi:
            s->write(headerPost(m_pin, "Content-Length: 100000\r\n"));
            return;
        case Cara::tetesChunk:
            s->write(headerPost(m_pin, "Transfer-Encoding: chunked\r\n") + "1;");
            return;
        case Cara::banjirExtension:
        case Cara::trailerBesar:
            s->write(headerPost(m_pin, "Transfer-Encoding: chunked\r\n") +
                     (m_cara == Cara::trailerBesar ? QByteArray("0\r\n") : QByteArray()));
            break;
        case Cara::isiHampirPenuh:
        case Cara::isiPenuhBerulang:
            s->write(headerPost(m_pin, "Content-Length: " + kHampir + "\r\n") + "{\"transaksi\":\"");
            break;
        case Cara::headerBesar:
            s->write("POST /api/simpan_transaksi HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            break;
        case Cara::tebakPin:
            s->write("GET /api/profil HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lan-Pin: " +
                     QByteArray::number(100000 + m_dibuka % 900000) + "\r\n\r\n");
            return;
        }
        m_terkirim[s] = 0;
    }

    // The floods: written as the socket drains, never more than a little at a time, so this
    // side's own buffers stay small.
    void isi(QTcpSocket *s)
    {
        if (s->bytesToWrite() > 0 || !m_terkirim.contains(s))
            return;
        static const QByteArray kExtension = "1;" + QByteArray(1000, 'e') + "\r\nx\r\n";
        static const QByteArray kIsi(16 * 1024, 'x');
        static const QByteArray kHeader = "X-Isi: " + QByteArray(1000, 'h') + "\r\n";
        qint64 &terkirim = m_terkirim[s];
        const qint64 hampir = 8 * 1024 * 1024 - 1 - 14; // less the opening written with the headers
        switch (m_cara) {
        case Cara::banjirExtension:
            for (int i = 0; i < 16; ++i)
                s->write(kExtension);
            return;
        case Cara::isiHampirPenuh:
        case Cara::isiPenuhBerulang: {
            const qint64 batas = m_cara == Cara::isiHampirPenuh ? hampir - 1 : hampir - 2;
            if (terkirim < batas) {
                const qint64 n = std::min<qint64>(kIsi.size(), batas - terkirim);
                s->write(kIsi.constData(), n);
                terkirim += n;
            } else if (m_cara == Cara::isiPenuhBerulang && terkirim == batas) {
                s->write("\"}");
                terkirim += 2;
            }
            return;
        }
        case Cara::headerBesar:
        case Cara::trailerBesar:
            if (terkirim < 62 * 1024) {
                s->write(kHeader);
                terkirim += kHeader.size();
            }
            return;
        default:
            return;
        }
    }

    void tetes(QTcpSocket *s)
    {
        if (s->state() != QAbstractSocket::ConnectedState)
            return;
        if (m_cara == Cara::tetesHeader || m_cara == Cara::tetesChunk)
            s->write("a");
        else if (m_cara == Cara::tetesIsi)
            s->write("{");
        else
            isi(s);
    }

    Cara m_cara;
    int m_jumlahAlamat;
    int m_alamatAwal;
    QByteArray m_pin;
    QSet<QTcpSocket *> m_soket;
    QHash<QTcpSocket *, qint64> m_terkirim;
    QTimer m_tetes;
    int m_dibuka = 0;
    bool m_berhenti = false;
};

} // namespace
