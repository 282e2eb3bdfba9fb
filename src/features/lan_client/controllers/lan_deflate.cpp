/*
 * Wraps zlib in three shapes for the LAN answers. Penulis compresses text added piece by piece and
 * keeps a running CRC-32 and length. Pembuka inflates a zlib or gzip body fed in chunks, up to a
 * size limit. Pembaca inflates a body already in memory, in slices of the size its caller asks
 * for. Each holds its z_stream behind a pointer that is reset once the stream ends, and each
 * destructor ends the stream only while that pointer is set; keGzip rewraps a finished zlib stream
 * as gzip, and buka inflates a whole body at once.
 */
#include "features/lan_client/controllers/lan_deflate.h"

#include <QtEndian>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <zlib.h>

namespace LanDeflate {

namespace {

// zlib counts in uInt: larger inputs go in slices.
constexpr qsizetype kIrisan = 64 * 1024 * 1024;

} // namespace

struct Penulis::Aliran {
    z_stream z{};
};

// cadangan pre-sizes the output buffer. With gzip set, the window bits are 15 + 16, which makes
// zlib write gzip framing instead of zlib framing.
Penulis::Penulis(qsizetype cadangan, bool gzip) : m_z(std::make_unique<Aliran>())
{
    // The fastest level: on a shop's LAN the time goes into reading and sending, and JSON of
    // repeated keys shrinks about sixfold even so.
    if (deflateInit2(&m_z->z, 1, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        m_z.reset();
        throw std::runtime_error("kompresi jawaban gagal");
    }
    if (cadangan > 0)
        m_hasil.reserve(cadangan);
    // The CRC starts at zlib's initial value and is updated over the raw text in tulis, ready for
    // keGzip.
    m_crc = quint32(::crc32(0L, Z_NULL, 0));
}

Penulis::~Penulis()
{
    if (m_z)
        deflateEnd(&m_z->z);
}

void Penulis::tulis(QByteArrayView teks)
{
    if (!m_z)
        throw std::runtime_error("kompresi jawaban gagal");
    const auto *data = reinterpret_cast<const Bytef *>(teks.data());
    qsizetype sisa = teks.size();
    while (sisa > 0) {
        // Input goes to zlib in slices of at most 64 MiB because avail_in is a uInt; 150 MiB of
        // text runs as 64, 64 and 22.
        const uInt n = uInt(std::min(sisa, kIrisan));
        m_crc = quint32(::crc32(m_crc, data, n));
        z_stream &z = m_z->z;
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = n;
        while (z.avail_in > 0) {
            // Each pass grows the output by deflate's bound for the remaining input, at least 64
            // KiB, then trims back to what deflate wrote, so no unused tail stays between calls.
            const uInt ruang = uInt(std::max<qsizetype>(deflateBound(&z, z.avail_in), 64 * 1024));
            const qsizetype awal = m_hasil.size();
            m_hasil.resize(awal + ruang);
            z.next_out = reinterpret_cast<Bytef *>(m_hasil.data() + awal);
            z.avail_out = ruang;
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw std::runtime_error("kompresi jawaban gagal");
            m_hasil.resize(awal + (ruang - z.avail_out));
        }
        data += n;
        sisa -= n;
        // m_panjang counts text bytes taken in, not compressed bytes written.
        m_panjang += n;
    }
}

QByteArray Penulis::selesai()
{
    if (!m_z)
        throw std::runtime_error("kompresi jawaban gagal");
    z_stream &z = m_z->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    int rc = Z_OK;
    // Z_FINISH is repeated with a fresh 64 KiB of room until zlib reports the end of the stream; a
    // Z_BUF_ERROR round is simply tried again.
    while (rc != Z_STREAM_END) {
        const uInt ruang = 64 * 1024;
        const qsizetype awal = m_hasil.size();
        m_hasil.resize(awal + ruang);
        z.next_out = reinterpret_cast<Bytef *>(m_hasil.data() + awal);
        z.avail_out = ruang;
        rc = deflate(&z, Z_FINISH);
        m_hasil.resize(awal + (ruang - z.avail_out));
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw std::runtime_error("kompresi jawaban gagal");
    }
    // Once finished, the stream is freed and m_z is reset, so a later tulis or selesai throws and
    // the destructor skips deflateEnd.
    deflateEnd(&z);
    m_z.reset();
    m_hasil.squeeze();
    // Hands the buffer to the caller and leaves the writer's buffer empty.
    return std::exchange(m_hasil, QByteArray());
}

QByteArray keGzip(const QByteArray &zlib, quint32 crc, qint64 panjangTeks)
{
    // A zlib stream is a 2-byte header, the deflate data and a 4-byte checksum; gzip wraps the
    // same data in its own 10-byte header and a CRC-32 with the text's length.
    if (zlib.size() < 6 || (quint8(zlib.at(0)) & 0x0f) != 8)
        return {};
    QByteArray out;
    out.reserve(zlib.size() + 12);
    static const char kepala[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\x03'};
    out.append(kepala, 10);
    // Drops the 2-byte zlib header and the 4-byte checksum and keeps only the deflate data.
    out.append(zlib.constData() + 2, zlib.size() - 6);
    char ekor[8];
    qToLittleEndian(crc, ekor);
    // gzip records the length modulo 2^32, so a 5 GiB text is recorded as 1 GiB.
    qToLittleEndian(quint32(quint64(panjangTeks) & 0xffffffffu), ekor + 4);
    out.append(ekor, 8);
    return out;
}

struct Pembuka::Aliran {
    z_stream z{};
};

// A failed init marks the opener broken instead of throwing, so each later tambah returns false.
Pembuka::Pembuka(qint64 batas) : m_z(std::make_unique<Aliran>()), m_batas(batas)
{
    // 15 + 32: a zlib or a gzip header, whichever the body starts with.
    if (inflateInit2(&m_z->z, 15 + 32) != Z_OK) {
        m_z.reset();
        m_rusak = true;
    }
}

Pembuka::~Pembuka()
{
    if (m_z)
        inflateEnd(&m_z->z);
}

bool Pembuka::tambah(QByteArrayView data)
{
    if (m_rusak)
        return false;
    if (data.isEmpty())
        return true;
    if (m_akhir) {
        // Nothing may follow the stream's end.
        m_rusak = true;
        return false;
    }
    z_stream &z = m_z->z;
    const auto *masuk = reinterpret_cast<const Bytef *>(data.data());
    qsizetype sisa = data.size();
    while (sisa > 0 && !m_rusak) {
        const uInt n = uInt(std::min(sisa, kIrisan));
        z.next_in = const_cast<Bytef *>(masuk);
        z.avail_in = n;
        while (z.avail_in > 0) {
            if (m_akhir) {
                m_rusak = true;
                break;
            }
            // Output grows by 256 KiB for each inflate call and is trimmed to what was written;
            // m_jumlah adds up all the text produced, to compare with m_batas.
            const uInt ruang = 256 * 1024;
            const qsizetype awal = m_teks.size();
            m_teks.resize(awal + ruang);
            z.next_out = reinterpret_cast<Bytef *>(m_teks.data() + awal);
            z.avail_out = ruang;
            const int rc = inflate(&z, Z_NO_FLUSH);
            m_teks.resize(awal + (ruang - z.avail_out));
            m_jumlah += ruang - z.avail_out;
            if (rc == Z_STREAM_END)
                m_akhir = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out > 0))
                m_rusak = true;
            // Going past m_batas breaks the stream at once, so the text never grows more than 256
            // KiB beyond the limit.
            if (m_jumlah > m_batas)
                m_rusak = true;
            if (m_rusak)
                break;
        }
        masuk += n;
        sisa -= n;
    }
    // A broken stream drops its partial text, and every later tambah returns false.
    if (m_rusak)
        m_teks = QByteArray();
    return !m_rusak;
}

struct Pembaca::Aliran {
    z_stream z{};
};

// m_body is kept so next_in stays valid for the reader's life; avail_in is capped at the uInt
// maximum.
Pembaca::Pembaca(QByteArray body) : m_z(std::make_unique<Aliran>()), m_body(std::move(body))
{
    if (inflateInit(&m_z->z) != Z_OK) {
        m_z.reset();
        return;
    }
    m_z->z.next_in = reinterpret_cast<Bytef *>(m_body.data());
    m_z->z.avail_in = uInt(std::min<qsizetype>(m_body.size(), std::numeric_limits<uInt>::max()));
}

Pembaca::~Pembaca()
{
    if (m_z)
        inflateEnd(&m_z->z);
}

// Fills up to maks bytes across as many inflate calls as it needs. After the end of the stream it
// returns an empty array, and on a zlib error it throws.
QByteArray Pembaca::berikutnya(qsizetype maks)
{
    if (m_akhir)
        return {};
    if (!m_z)
        throw std::runtime_error("jawaban tidak dapat dibuka");
    z_stream &z = m_z->z;
    QByteArray out(maks, Qt::Uninitialized);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(maks);
    while (z.avail_out > 0) {
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            m_akhir = true;
            break;
        }
        if (rc != Z_OK)
            throw std::runtime_error("jawaban tidak dapat dibuka");
    }
    out.resize(maks - z.avail_out);
    // At the end, the stream and the body are released right away rather than when the reader is
    // destroyed.
    if (m_akhir) {
        inflateEnd(&z);
        m_z.reset();
        m_body = QByteArray();
    }
    return out;
}

// Inflates a whole body in one call; a body that fails tambah or is not utuh gives an empty array.
QByteArray buka(const QByteArray &body)
{
    Pembuka p;
    if (!p.tambah(body) || !p.utuh())
        return {};
    return p.ambilTeks();
}

} // namespace LanDeflate
