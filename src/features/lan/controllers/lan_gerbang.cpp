#include "features/lan/controllers/lan_gerbang.h"

#include "features/lan/controllers/lan_json.h"
#include "platform/console.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The raw answer written while the HTTP server has not seen the connection yet.
QByteArray jawabanMentah(int status, const char *alasan, const QString &pesan)
{
    const QByteArray body = LanJson::objek({{QStringLiteral("status"), LanJson::teks(QStringLiteral("error"))},
                                            {QStringLiteral("message"), LanJson::teks(pesan)}});
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + alasan +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Reads one connection's request as it arrives, inside a read transaction of the socket, so
// that every byte is still there for the HTTP server when the request is handed over.
class PembacaSambungan : public QObject {
public:
    PembacaSambungan(LanGerbang *gerbang, QTcpSocket *socket) : QObject(socket), m_gerbang(gerbang), m_socket(socket)
    {
        m_diam.setSingleShot(true);
        m_diam.setInterval(LanGerbang::batas().diamMs);
        connect(&m_diam, &QTimer::timeout, this, [this] {
            Console::line(QStringLiteral("⏱️ Sambungan LAN dari ") + alamat() +
                          QStringLiteral(" diam terlalu lama, ditutup"));
            m_socket->abort();
        });
        // Connected before the HTTP server's own reader, so it always sees new data first.
        connect(m_socket, &QTcpSocket::readyRead, this, &PembacaSambungan::baca);
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            m_diam.start();
            if (m_tahap == Tahap::ditolak && m_socket->bytesToWrite() == 0)
                m_socket->abort();
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            m_diam.stop();
            // Until the hand-over the socket is this reader's to clean up.
            if (m_tahap != Tahap::diserahkan && m_tahap != Tahap::menyerahkan)
                m_socket->deleteLater();
        });
        m_socket->startTransaction();
        m_diam.start();
    }

private:
    enum class Tahap { header, isi, chunk, menyerahkan, diserahkan, ditolak };
    enum class Chunk { ukuran, data, akhirData, trailer };

    QString alamat() const { return m_socket->peerAddress().toString(); }

    void baca()
    {
        m_diam.start();
        if (m_tahap == Tahap::menyerahkan || m_tahap == Tahap::ditolak)
            return;
        if (m_tahap == Tahap::diserahkan) {
            if (m_socket->bytesAvailable() > 0) {
                // A second request on the same connection would pass no bounds: close it.
                disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
                m_socket->abort();
            }
            return;
        }
        const QByteArray baru = m_socket->read(m_socket->bytesAvailable());
        if (m_tahap == Tahap::header)
            bacaHeader(baru);
        else if (m_tahap == Tahap::isi)
            bacaIsi(baru.size());
        else
            bacaChunk(baru, 0);
    }

    void bacaHeader(const QByteArray &baru)
    {
        m_header.append(baru);
        const qsizetype akhir = m_header.indexOf("\r\n\r\n");
        if (akhir < 0 || akhir + 4 > LanGerbang::batas().maksHeader) {
            if (akhir >= 0 || m_header.size() > LanGerbang::batas().maksHeader)
                tolak(431, "Request Header Fields Too Large", QStringLiteral("Header permintaan terlalu besar"));
            return;
        }
        const QByteArray sisa = m_header.mid(akhir + 4);
        bool chunked = false;
        qint64 panjang = -1;
        const QList<QByteArray> baris = m_header.left(akhir).split('\n');
        for (qsizetype i = 1; i < baris.size(); ++i) {
            const qsizetype c = baris[i].indexOf(':');
            if (c <= 0)
                continue;
            const QByteArray nama = baris[i].left(c).trimmed().toLower();
            const QByteArray nilai = baris[i].mid(c + 1).trimmed();
            if (nama == "transfer-encoding") {
                chunked = chunked || nilai.toLower().contains("chunked");
            } else if (nama == "content-length") {
                bool ok = false;
                const qint64 n = nilai.toLongLong(&ok);
                if (!ok || n < 0 || (panjang >= 0 && n != panjang)) {
                    tolak(400, "Bad Request", QStringLiteral("Panjang isi permintaan tidak sah"));
                    return;
                }
                panjang = n;
            }
        }
        m_header.clear();
        if (chunked) {
            m_tahap = Tahap::chunk;
            bacaChunk(sisa, 0);
            return;
        }
        if (panjang > LanGerbang::batas().maksIsi) {
            // Answered from the headers alone: not one byte of such a body is read.
            tolak(413, "Payload Too Large", QStringLiteral("Isi permintaan terlalu besar (lebih dari 8 MB)"));
            return;
        }
        m_sisaIsi = panjang < 0 ? 0 : panjang;
        m_tahap = Tahap::isi;
        bacaIsi(sisa.size());
    }

    void bacaIsi(qint64 diterima)
    {
        m_sisaIsi -= diterima;
        if (m_sisaIsi <= 0)
            serahkan();
    }

    // A body without a declared length, sent in chunks: counted as it comes, stopped at the bound.
    void bacaChunk(const QByteArray &data, qsizetype i)
    {
        while (i < data.size()) {
            if (m_chunk == Chunk::data) {
                const qint64 ambil = qMin<qint64>(m_sisaChunk, data.size() - i);
                m_sisaChunk -= ambil;
                i += ambil;
                if (m_sisaChunk == 0) {
                    m_chunk = Chunk::akhirData;
                    m_sisaChunk = 2;
                }
                continue;
            }
            if (m_chunk == Chunk::akhirData) {
                // Every chunk's data ends with CRLF; anything else means the sizes do not hold.
                const char harus = m_sisaChunk == 2 ? '\r' : '\n';
                if (data.at(i++) != harus) {
                    tolak(400, "Bad Request", QStringLiteral("Isi permintaan tidak sah"));
                    return;
                }
                if (--m_sisaChunk == 0)
                    m_chunk = Chunk::ukuran;
                continue;
            }
            const char c = data.at(i++);
            if (c != '\n') {
                m_baris.append(c);
                if (m_baris.size() > 1024 ||
                    (m_chunk == Chunk::trailer && ++m_trailer > LanGerbang::batas().maksHeader)) {
                    tolak(400, "Bad Request", QStringLiteral("Isi permintaan tidak sah"));
                    return;
                }
                continue;
            }
            const QByteArray baris = m_baris.trimmed();
            m_baris.clear();
            if (m_chunk == Chunk::trailer) {
                if (baris.isEmpty()) {
                    serahkan();
                    return;
                }
                continue;
            }
            bool ok = false;
            const qint64 ukuran = baris.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || ukuran < 0) {
                tolak(400, "Bad Request", QStringLiteral("Isi permintaan tidak sah"));
                return;
            }
            m_totalIsi += ukuran;
            if (m_totalIsi > LanGerbang::batas().maksIsi) {
                tolak(413, "Payload Too Large", QStringLiteral("Isi permintaan terlalu besar (lebih dari 8 MB)"));
                return;
            }
            if (ukuran == 0) {
                m_chunk = Chunk::trailer;
            } else {
                m_chunk = Chunk::data;
                m_sisaChunk = ukuran;
            }
        }
    }

    void serahkan()
    {
        m_tahap = Tahap::menyerahkan;
        // Everything read so far goes back in front of the socket for the HTTP server.
        m_socket->rollbackTransaction();
        QPointer<QTcpSocket> socket(m_socket);
        m_gerbang->serahkan(m_socket);
        if (socket)
            m_tahap = Tahap::diserahkan;
    }

    void tolak(int status, const char *alasan, const QString &pesan)
    {
        Console::line(QStringLiteral("⚠️ Permintaan LAN dari ") + alamat() + QStringLiteral(" ditolak: ") + pesan);
        m_tahap = Tahap::ditolak;
        m_socket->rollbackTransaction();
        // Read no further: what still comes stays in the network's buffers until the close.
        m_socket->setReadBufferSize(1);
        m_socket->write(jawabanMentah(status, alasan, pesan));
        QTimer::singleShot(2000, m_socket, &QTcpSocket::abort);
    }

    LanGerbang *m_gerbang;
    QTcpSocket *m_socket;
    QTimer m_diam;
    Tahap m_tahap = Tahap::header;
    QByteArray m_header;
    qint64 m_sisaIsi = 0;
    Chunk m_chunk = Chunk::ukuran;
    qint64 m_sisaChunk = 0;
    qint64 m_totalIsi = 0;
    qint64 m_trailer = 0;
    QByteArray m_baris;
};

} // namespace

LanGerbang::Batas &LanGerbang::batas()
{
    static Batas b;
    return b;
}

void LanGerbang::resetBatas()
{
    batas() = Batas{};
}

LanGerbang::LanGerbang(QObject *parent) : QTcpServer(parent)
{
}

void LanGerbang::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    if (m_jumlah >= batas().maksSambungan) {
        // Answered and closed at once; it is not counted.
        socket->write(jawabanMentah(503, "Service Unavailable",
                                    QStringLiteral("Master sedang melayani terlalu banyak sambungan. Coba lagi "
                                                   "sebentar lagi.")));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(2000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    ++m_jumlah;
    connect(socket, &QObject::destroyed, this, [this] { --m_jumlah; });
    new PembacaSambungan(this, socket);
}

void LanGerbang::serahkan(QTcpSocket *socket)
{
    addPendingConnection(socket);
    Q_EMIT newConnection();
    // The HTTP server reads on readyRead, and the request is in the socket's buffer already.
    Q_EMIT socket->readyRead();
}
