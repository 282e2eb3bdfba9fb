#include "features/lan/controllers/lan_gerbang.h"

#include "features/lan/controllers/lan_json.h"
#include "features/lan/controllers/lan_routes.h"
#include "platform/console.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <sys/socket.h>
#include <utility>

namespace {

// The raw answer written while the HTTP server has not seen the connection yet.
QByteArray jawabanMentah(int status, const char *alasan, const QByteArray &jenis, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + alasan + "\r\nContent-Type: " + jenis +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray jawabanMentah(int status, const char *alasan, const QString &pesan)
{
    return jawabanMentah(status, alasan, QByteArrayLiteral("application/json"),
                         LanJson::objek({{QStringLiteral("status"), LanJson::teks(QStringLiteral("error"))},
                                         {QStringLiteral("message"), LanJson::teks(pesan)}}));
}

const char *alasanStatus(int status)
{
    switch (status) {
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    default:
        return "Bad Request";
    }
}

// The routes the master serves; anything else is answered from its request line alone.
bool ruteDikenal(const QByteArray &barisPertama)
{
    const QList<QByteArray> bagian = barisPertama.trimmed().split(' ');
    const QByteArray jalur = bagian.value(1).split('?').value(0);
    const QByteArray metode = bagian.value(0);
    if (metode == "GET")
        return jalur == "/api/ping" || jalur == "/api/profil";
    if (metode == "POST")
        return jalur == "/api/simpan_transaksi" || jalur == "/api/simpan_shift";
    return false;
}

// Header fields the HTTP server reads in one head; with one more it reads none of them.
constexpr qsizetype kMaksFieldHeader = 100;

// A header name as the HTTP server reads it: a token right before the colon. A line that starts
// with a blank continues the previous value there, so it is no name either.
bool namaHeaderSah(const QByteArray &nama)
{
    static const QByteArray kTanda = "!#$%&'*+-.^_`|~";
    return std::all_of(nama.cbegin(), nama.cend(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || kTanda.contains(ch);
    });
}

// An address as the shares count it: an IPv4 peer in dotted form, also when it arrives mapped.
QString alamatPeer(const QTcpSocket *socket)
{
    const QHostAddress a = socket->peerAddress();
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : a.toString();
}

// Reads one connection's request as it arrives into its own buffer, every byte counted, and
// once the request is whole puts exactly its bytes back in front of the socket for the HTTP
// server. Whatever the peer sent after it is never passed on.
class PembacaSambungan : public QObject {
public:
    PembacaSambungan(LanGerbang *gerbang, QTcpSocket *socket)
        : QObject(socket), m_gerbang(gerbang), m_socket(socket), m_alamat(alamatPeer(socket))
    {
        const LanGerbang::Batas &b = LanGerbang::batas();
        for (QTimer *t : {&m_tenggatHeader, &m_tenggatPermintaan, &m_diam})
            t->setSingleShot(true);
        m_tenggatHeader.setInterval(b.headerMs);
        m_tenggatPermintaan.setInterval(b.permintaanMs);
        m_diam.setInterval(b.diamMs);
        // Deadlines, not idle timers: a byte now and then does not move them.
        connect(&m_tenggatHeader, &QTimer::timeout, this, [this] { terlambat(); });
        connect(&m_tenggatPermintaan, &QTimer::timeout, this, [this] { terlambat(); });
        connect(&m_diam, &QTimer::timeout, this, [this] {
            Console::line(QStringLiteral("⏱️ Sambungan LAN dari ") + m_alamat +
                          QStringLiteral(" diam terlalu lama, ditutup"));
            m_socket->abort();
        });
        // Connected before the HTTP server's own reader, so it always sees new data first.
        connect(m_socket, &QTcpSocket::readyRead, this, &PembacaSambungan::baca);
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_tahap == Tahap::diserahkan) {
                m_diam.setInterval(LanGerbang::batas().diamMs);
                m_diam.start();
            }
            // The answer is out: the sending side ends behind it (a FIN after the answer) and
            // the connection stays until the peer closes or the refusal's 2-second limit. An
            // abort here, with the rest of the peer's body unread, would be a reset: a peer still
            // writing its body meets the reset in a write and drops the answer unread.
            if (m_tahap == Tahap::ditolak && m_socket->bytesToWrite() == 0 && !m_kirimDitutup) {
                m_kirimDitutup = true;
                ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            }
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            for (QTimer *t : {&m_tenggatHeader, &m_tenggatPermintaan, &m_diam})
                t->stop();
            // Until the hand-over the socket is this reader's to clean up.
            if (m_tahap != Tahap::diserahkan && m_tahap != Tahap::menyerahkan)
                m_socket->deleteLater();
        });
        m_tenggatHeader.start();
    }

    // The HTTP server keeps its copy of a handed-over request until the connection ends.
    ~PembacaSambungan() override
    {
        if (m_gerbang)
            m_gerbang->kembalikan(m_dipinjam);
    }

private:
    enum class Tahap { header, isi, chunk, menyerahkan, diserahkan, ditolak };
    enum class Chunk { ukuran, data, akhirData, trailer };

    void baca()
    {
        if (m_tahap == Tahap::menyerahkan || m_tahap == Tahap::ditolak)
            return;
        if (m_tahap == Tahap::diserahkan) {
            // After the request, before or while its answer goes out: taken off the socket
            // here, so the HTTP server never applies what it could not answer. The answer
            // says close, and the connection ends with it.
            if (m_socket->bytesAvailable() > 0) {
                m_socket->read(m_socket->bytesAvailable());
                if (!m_lebihDicatat)
                    catatLebih();
            }
            return;
        }
        const QByteArray baru = m_socket->read(m_socket->bytesAvailable());
        if (baru.isEmpty())
            return;
        if (!m_tenggatPermintaan.isActive()) {
            m_tenggatPermintaan.start();
            if (m_gerbang)
                m_gerbang->mulaiBicara(m_socket);
        }
        const LanGerbang::Batas &b = LanGerbang::batas();
        const qint64 total = m_data.size() + baru.size();
        if (total > b.maksHeader + b.maksIsi) {
            tolak(413, "Payload Too Large", QStringLiteral("Isi permintaan terlalu besar (lebih dari 8 MB)"));
            return;
        }
        // What the buffer takes, not just what it holds: it grows by a quarter at a time
        // instead of doubling, and the allowance counts its whole capacity.
        const qint64 kapasitas =
            total <= m_data.capacity() ? m_data.capacity() : qMax(total, m_data.capacity() * 5 / 4);
        const qint64 perlu = qMax<qint64>(0, kapasitas - b.maksHeader) - m_dipinjam;
        if (perlu > 0) {
            if (!m_gerbang->pinjam(perlu)) {
                tolak(503, "Service Unavailable",
                      QStringLiteral("Master sedang menerima banyak data. Coba lagi sebentar lagi."));
                return;
            }
            m_dipinjam += perlu;
        }
        if (kapasitas > m_data.capacity())
            m_data.reserve(kapasitas);
        m_data.append(baru);
        urai();
    }

    void urai()
    {
        if (m_tahap == Tahap::header && !uraiHeader())
            return;
        if (m_tahap == Tahap::isi) {
            if (m_data.size() >= m_akhir)
                serahkan(m_akhir);
            return;
        }
        if (m_tahap == Tahap::chunk)
            uraiChunk();
    }

    // True once the headers are whole and accepted.
    bool uraiHeader()
    {
        const qint64 maksHeader = LanGerbang::batas().maksHeader;
        const qsizetype akhir = m_data.indexOf("\r\n\r\n", qMax<qsizetype>(0, m_pos - 3));
        if (akhir < 0) {
            m_pos = m_data.size();
            if (m_data.size() > maksHeader)
                tolak(431, "Request Header Fields Too Large", QStringLiteral("Header permintaan terlalu besar"));
            return false;
        }
        if (akhir + 4 > maksHeader) {
            tolak(431, "Request Header Fields Too Large", QStringLiteral("Header permintaan terlalu besar"));
            return false;
        }
        m_tenggatHeader.stop();
        bool chunked = false;
        qint64 panjang = -1;
        QByteArray pin;
        QByteArray kunci;
        const QList<QByteArray> baris = m_data.left(akhir).split('\n');
        // The HTTP server behind drops every header of a head it cannot read, the PIN with them:
        // what it would not read is answered here.
        if (baris.size() - 1 > kMaksFieldHeader) {
            tolak(431, "Request Header Fields Too Large", QStringLiteral("Header permintaan terlalu banyak"));
            return false;
        }
        for (qsizetype i = 1; i < baris.size(); ++i) {
            const qsizetype c = baris[i].indexOf(':');
            if (c <= 0 || !namaHeaderSah(baris[i].left(c))) {
                tolak(400, "Bad Request", QStringLiteral("Header permintaan tidak sah"));
                return false;
            }
            const QByteArray nama = baris[i].left(c).toLower();
            const QByteArray nilai = baris[i].mid(c + 1).trimmed();
            if (nama == "x-lan-pin") {
                pin = nilai;
            } else if (nama == "x-lan-kunci") {
                kunci = nilai;
            } else if (nama == "transfer-encoding") {
                chunked = chunked || nilai.toLower().contains("chunked");
            } else if (nama == "content-length") {
                bool ok = false;
                const qint64 n = nilai.toLongLong(&ok);
                if (!ok || n < 0 || (panjang >= 0 && n != panjang)) {
                    tolak(400, "Bad Request", QStringLiteral("Panjang isi permintaan tidak sah"));
                    return false;
                }
                panjang = n;
            }
        }
        if (!chunked && panjang > LanGerbang::batas().maksIsi) {
            // Answered from the headers alone: not one byte of such a body is read.
            tolak(413, "Payload Too Large", QStringLiteral("Isi permintaan terlalu besar (lebih dari 8 MB)"));
            return false;
        }
        // From the headers alone, before any body byte is read: a request no route serves, or
        // one without the right PIN, is answered and closed here.
        if (!ruteDikenal(baris.value(0))) {
            tolakMentah(jawabanMentah(404, "Not Found", QByteArrayLiteral("text/plain; charset=utf-8"),
                                      QByteArrayLiteral("Route not found")),
                        QStringLiteral("rute tidak ada"));
            return false;
        }
        if (const auto ditolak = LanRoutes::tolakPin(pin, m_alamat, kunci)) {
            tolakMentah(
                jawabanMentah(ditolak->status, alasanStatus(ditolak->status), ditolak->contentType, ditolak->body),
                QString());
            return false;
        }
        m_gerbang->keluarFaseHeader(m_socket);
        m_pos = akhir + 4;
        if (chunked) {
            m_tahap = Tahap::chunk;
            return true;
        }
        m_akhir = m_pos + qMax<qint64>(0, panjang);
        m_tahap = Tahap::isi;
        return true;
    }

    // A body without a declared length, sent in chunks: followed byte by byte to its end.
    void uraiChunk()
    {
        const QByteArray &data = m_data;
        qsizetype i = m_pos;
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
                if (++m_panjangBaris > 1024 ||
                    (m_chunk == Chunk::trailer && ++m_trailer > LanGerbang::batas().maksHeader)) {
                    tolak(400, "Bad Request", QStringLiteral("Isi permintaan tidak sah"));
                    return;
                }
                continue;
            }
            const QByteArray baris = data.mid(i - 1 - m_panjangBaris, m_panjangBaris).trimmed();
            m_panjangBaris = 0;
            if (m_chunk == Chunk::trailer) {
                if (baris.isEmpty()) {
                    serahkan(i);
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
        m_pos = i;
    }

    void catatLebih()
    {
        m_lebihDicatat = true;
        Console::line(QStringLiteral("ℹ️ Sambungan LAN dari ") + m_alamat +
                      QStringLiteral(" mengirim lebih dari satu permintaan; hanya yang pertama dilayani"));
    }

    // The request is the first `akhir` bytes read.
    void serahkan(qsizetype akhir)
    {
        m_tenggatHeader.stop();
        m_tenggatPermintaan.stop();
        if (m_data.size() > akhir)
            catatLebih();
        m_data.truncate(akhir);
        // Back in front of the socket, last byte first: the HTTP server reads exactly this.
        for (qsizetype i = m_data.size(); i-- > 0;)
            m_socket->ungetChar(m_data.at(i));
        m_data = QByteArray();
        m_tahap = Tahap::menyerahkan;
        QPointer<QTcpSocket> socket(m_socket);
        m_gerbang->serahkan(m_socket);
        if (socket) {
            m_tahap = Tahap::diserahkan;
            // The route answers within its own bound, a write that cannot be stored included:
            // the connection waits for that answer before any idle time counts.
            m_diam.setInterval(LanRoutes::kBatasJawabMs + LanGerbang::batas().diamMs);
            m_diam.start();
        }
    }

    void terlambat() { tolak(408, "Request Timeout", QStringLiteral("Permintaan terlalu lambat; sambungan ditutup")); }

    void tolak(int status, const char *alasan, const QString &pesan)
    {
        tolakMentah(jawabanMentah(status, alasan, pesan), pesan);
    }

    // Answers `jawaban` and closes; `pesan`, when given, goes to the log with the address.
    void tolakMentah(const QByteArray &jawaban, const QString &pesan)
    {
        if (!pesan.isEmpty())
            Console::line(QStringLiteral("⚠️ Permintaan LAN dari ") + m_alamat + QStringLiteral(" ditolak: ") +
                          pesan);
        // Still counted as a header-phase connection: answered, it may give way at once.
        m_tahap = Tahap::ditolak;
        m_tenggatHeader.stop();
        m_tenggatPermintaan.stop();
        m_data = QByteArray();
        m_gerbang->kembalikan(m_dipinjam);
        m_dipinjam = 0;
        // Read no further: what still comes stays in the network's buffers until the close.
        m_socket->setReadBufferSize(1);
        m_socket->write(jawaban);
        // Handed to the system now: a connection that gives way to a newer one takes an answer
        // still in its own buffer with it.
        m_socket->flush();
        QTimer::singleShot(2000, m_socket, &QTcpSocket::abort);
    }

    QPointer<LanGerbang> m_gerbang;
    QTcpSocket *m_socket;
    QString m_alamat;
    QTimer m_tenggatHeader;
    QTimer m_tenggatPermintaan;
    QTimer m_diam;
    Tahap m_tahap = Tahap::header;
    QByteArray m_data;   // every byte read so far
    qsizetype m_pos = 0; // how far m_data is followed
    qint64 m_akhir = 0;  // the end of a body of declared length
    qint64 m_dipinjam = 0;
    bool m_kirimDitutup = false; // the sending side is shut behind a refusal's answer
    Chunk m_chunk = Chunk::ukuran;
    qint64 m_sisaChunk = 0;
    qint64 m_totalIsi = 0;
    qint64 m_trailer = 0;
    qsizetype m_panjangBaris = 0;
    bool m_lebihDicatat = false;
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
    // Connections wait in the system's queue until they are taken here; only then can one in
    // its header phase give way. A reconnect storm from many addresses fills a short queue
    // between two takes, and a till's connect that finds it full waits a second or more for each
    // retry. The system clips this to its own maximum.
    setListenBacklogSize(kAntreanSistem);
}

bool LanGerbang::pinjam(qint64 n)
{
    if (m_tertahan + n > batas().maksTertahan)
        return false;
    m_tertahan += n;
    return true;
}

void LanGerbang::incomingConnection(qintptr handle)
{
    if (!m_akhirGiliranDijadwalkan) {
        m_akhirGiliranDijadwalkan = true;
        QTimer::singleShot(0, this, &LanGerbang::akhirGiliran);
    }
    // With no room for pending connections the accept step ends after this one; akhirGiliran
    // opens it again on the next turn.
    if (++m_diambilGiliranIni >= kPerGiliran)
        setMaxPendingConnections(0);
    ++m_sejakRapi;
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QString alamat = alamatPeer(socket);
    // A new connection takes the place of the oldest one that has not shown the PIN yet, so
    // peers that never finish their headers cannot keep a till out however many they open.
    bool adaTempat = m_perAlamat.value(alamat) < batas().maksPerAlamat;
    if (adaTempat && (m_jumlah >= batas().maksSambungan || m_faseHeader.size() >= batas().maksFaseHeader))
        adaTempat = gusurTertua() && m_jumlah < batas().maksSambungan;
    if (!adaTempat) {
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
    ++m_perAlamat[alamat];
    m_dihitung.insert(socket, alamat);
    m_faseHeader.append(socket);
    m_diam.append(socket);
    terbitkan();
    connect(socket, &QObject::destroyed, this, [this](QObject *s) { lepas(s); });
    new PembacaSambungan(this, socket);
    // What came with the connection is read now, not on a later turn: a storm of reconnects is
    // taken in bursts larger than the header-phase share, and a till whose head is already here
    // shows its PIN before the rest of the burst could displace it. Returns at once either way.
    socket->waitForReadyRead(0);
}

void LanGerbang::lepas(QObject *socket)
{
    const auto it = m_dihitung.constFind(socket);
    if (it == m_dihitung.constEnd())
        return;
    const QString alamat = it.value();
    m_dihitung.erase(it);
    m_faseHeader.removeOne(static_cast<QTcpSocket *>(socket));
    m_diam.removeOne(static_cast<QTcpSocket *>(socket));
    --m_jumlah;
    if (--m_perAlamat[alamat] <= 0)
        m_perAlamat.remove(alamat);
    terbitkan();
    // A burst of connections is over: the heap its buffers grew is given back to the system,
    // so the master returns to its idle size.
    if (m_jumlah == 0 && m_sejakRapi >= 256) {
        m_sejakRapi = 0;
        QTimer::singleShot(0, this, [this] {
            if (m_jumlah == 0) {
                m_dihitung.squeeze();
                m_perAlamat.squeeze();
                malloc_trim(0);
            }
        });
    }
}

void LanGerbang::mulaiBicara(QTcpSocket *socket)
{
    m_diam.removeOne(socket);
}

void LanGerbang::terbitkan()
{
    m_jumlahTerbit.store(m_jumlah);
    m_faseTerbit.store(int(m_faseHeader.size()));
}

bool LanGerbang::gusurTertua()
{
    if (m_faseHeader.isEmpty())
        return false;
    // A connection that has sent nothing gives way first: a till whose head comes in two
    // packets has shown its first bytes and keeps its place while they are silent.
    QTcpSocket *tertua = m_diam.isEmpty() ? m_faseHeader.first() : m_diam.first();
    // Counted off now; it is closed after this turn, so a peer that reconnects at once does
    // not come back within the same accept step.
    lepas(tertua);
    tertua->blockSignals(true);
    m_tergusur.append(tertua);
    return true;
}

void LanGerbang::akhirGiliran()
{
    m_akhirGiliranDijadwalkan = false;
    m_diambilGiliranIni = 0;
    for (const QPointer<QTcpSocket> &s : std::exchange(m_tergusur, {})) {
        if (!s)
            continue;
        s->abort();
        s->deleteLater();
    }
    if (maxPendingConnections() == 0) {
        setMaxPendingConnections(30);
        resumeAccepting();
    }
}

void LanGerbang::serahkan(QTcpSocket *socket)
{
    addPendingConnection(socket);
    Q_EMIT newConnection();
    // The HTTP server reads on readyRead, and the request is in the socket's buffer already.
    Q_EMIT socket->readyRead();
}
