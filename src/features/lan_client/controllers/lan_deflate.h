#pragma once
// HTTP's deflate content encoding (a zlib stream) between a master and its client tills, written
// and read piece by piece, so neither side needs the pairing answer's whole text at once: the
// master keeps only the compressed answer, and a client opens the body as it arrives.
#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <utility>

namespace LanDeflate {

// The master's piece of JSON before it is compressed.
inline constexpr qsizetype kPotongan = 2 * 1024 * 1024;
// The most text a client takes from one answer: far above any shop's, and a bound on a body
// that only a bent stream would unpack to.
inline constexpr qint64 kBatasTeks = qint64(1536) * 1024 * 1024;

// Compresses text as it is written. Throws std::runtime_error when compression fails.
class Penulis {
public:
    // `cadangan` reserves room for the compressed answer up front. With `gzip` the stream is
    // gzip's own wrapping of the same data, for a client that takes only that.
    explicit Penulis(qsizetype cadangan = 0, bool gzip = false);
    ~Penulis();
    Penulis(const Penulis &) = delete;
    Penulis &operator=(const Penulis &) = delete;

    void tulis(QByteArrayView teks);
    // Ends the stream and hands over the body (a zlib stream with its checksum).
    QByteArray selesai();
    // Hands over what is compressed so far, for an answer sent as it is made; selesai() then
    // gives only the rest.
    QByteArray ambil() { return std::exchange(m_hasil, QByteArray()); }
    // What was written so far, uncompressed, and its CRC-32 (for a gzip wrapper).
    qint64 panjangTeks() const { return m_panjang; }
    quint32 crc() const { return m_crc; }

private:
    struct Aliran;
    std::unique_ptr<Aliran> m_z;
    QByteArray m_hasil;
    qint64 m_panjang = 0;
    quint32 m_crc = 0;
};

// The same compressed data as a gzip body, for a client that takes gzip but not deflate. Empty
// for a body that is no zlib stream.
QByteArray keGzip(const QByteArray &zlib, quint32 crc, qint64 panjangTeks);

// Opens a deflate (or gzip) body as its bytes arrive. A stream that is bent, goes past `batas`
// bytes of text, or has anything after its end is refused, and so is one that never ends.
class Pembuka {
public:
    explicit Pembuka(qint64 batas = kBatasTeks);
    ~Pembuka();
    Pembuka(const Pembuka &) = delete;
    Pembuka &operator=(const Pembuka &) = delete;

    // false once the stream is refused; later bytes are ignored.
    bool tambah(QByteArrayView data);
    // A new bound on all the text opened so far, for a reader that takes the text away piece
    // by piece and bounds it by what has arrived.
    void setBatas(qint64 batas) { m_batas = batas; }
    qint64 panjangTeks() const { return m_jumlah; }
    // The stream ended whole and nothing came after it.
    bool utuh() const { return m_akhir && !m_rusak; }
    QByteArray ambilTeks() { return std::exchange(m_teks, QByteArray()); }

private:
    struct Aliran;
    std::unique_ptr<Aliran> m_z;
    QByteArray m_teks;
    qint64 m_batas;
    qint64 m_jumlah = 0; // text opened so far, taken away or not
    bool m_akhir = false;
    bool m_rusak = false;
};

// Opens a whole compressed body one piece of text at a time, so it is sent on without ever
// being whole.
class Pembaca {
public:
    explicit Pembaca(QByteArray body);
    ~Pembaca();
    Pembaca(const Pembaca &) = delete;
    Pembaca &operator=(const Pembaca &) = delete;

    // The next piece of at most `maks` bytes; empty after the last. Throws std::runtime_error
    // when the body does not open.
    QByteArray berikutnya(qsizetype maks);

private:
    struct Aliran;
    std::unique_ptr<Aliran> m_z;
    QByteArray m_body;
    bool m_akhir = false;
};

// The whole text of a compressed body; empty when it does not open whole.
QByteArray buka(const QByteArray &body);

} // namespace LanDeflate
