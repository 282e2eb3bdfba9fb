#include "features/lan/controllers/lan_bingkai.h"

#include <QtEndian>
#include <stdexcept>
#include <utility>

namespace LanBingkai {

namespace {

// qCompress's size, a zlib header and the stream's checksum: no frame is shorter.
constexpr quint32 kFrameTerpendek = 4 + 2 + 4;
// Deflate never shrinks anything by more than about 1032:1.
constexpr qint64 kRasioTerbesar = 1032;
// A text larger than any answer a till could read.
constexpr qint64 kBatasTeks = qint64(2) << 30;

quint32 bacaPanjang(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

} // namespace

Penulis::Penulis(qsizetype potongan, qsizetype cadangan) : m_potongan(potongan)
{
    // One piece and the row that crosses its end.
    m_teks.reserve(potongan + 64 * 1024);
    if (cadangan > 0)
        m_hasil.reserve(cadangan);
}

void Penulis::kemas(const char *data, qsizetype size)
{
    // The fastest level: on a shop's LAN the time goes into reading and sending, and JSON of
    // repeated keys shrinks about sixfold even so.
    const QByteArray z = qCompress(reinterpret_cast<const uchar *>(data), size, 1);
    if (z.isEmpty())
        throw std::runtime_error("kompresi jawaban gagal");
    char panjang[4];
    qToBigEndian(quint32(z.size()), panjang);
    m_hasil.append(panjang, 4);
    m_hasil.append(z);
}

void Penulis::kemasYangPenuh()
{
    qsizetype awal = 0;
    while (m_teks.size() - awal >= m_potongan) {
        kemas(m_teks.constData() + awal, m_potongan);
        awal += m_potongan;
    }
    if (awal > 0)
        m_teks.remove(0, awal);
}

QByteArray Penulis::selesai()
{
    kemasYangPenuh();
    if (!m_teks.isEmpty())
        kemas(m_teks.constData(), m_teks.size());
    m_teks = QByteArray();
    m_hasil.append(4, '\0');
    m_hasil.squeeze();
    return std::exchange(m_hasil, QByteArray());
}

std::optional<qint64> panjangTeks(QByteArrayView body)
{
    const char *data = body.data();
    const qsizetype n = body.size();
    qint64 total = 0;
    qsizetype pos = 0;
    bool tertutup = false;
    while (n - pos >= 4) {
        const quint32 panjang = bacaPanjang(data + pos);
        pos += 4;
        if (panjang == 0) {
            tertutup = true;
            break;
        }
        if (panjang < kFrameTerpendek || qint64(panjang) > n - pos)
            return std::nullopt;
        const quint32 ukuran = bacaPanjang(data + pos);
        if (ukuran == 0 || qint64(ukuran) > kBatasPotongan || qint64(ukuran) > qint64(panjang) * kRasioTerbesar)
            return std::nullopt;
        total += ukuran;
        if (total > kBatasTeks)
            return std::nullopt;
        pos += panjang;
    }
    if (!tertutup || pos != n)
        return std::nullopt;
    return total;
}

std::optional<QByteArray> buka(QByteArrayView body)
{
    // The frames are walked once before anything is inflated, so a body cut short is refused
    // at once and the text is allocated in one go.
    const std::optional<qint64> total = panjangTeks(body);
    if (!total)
        return std::nullopt;
    const char *data = body.data();
    QByteArray teks;
    teks.reserve(*total);
    qsizetype pos = 0;
    for (;;) {
        const quint32 panjang = bacaPanjang(data + pos);
        pos += 4;
        if (panjang == 0)
            break;
        // qUncompress checks the stream's own checksum; the size is checked against the frame's.
        const QByteArray potong = qUncompress(reinterpret_cast<const uchar *>(data + pos), panjang);
        if (potong.size() != qsizetype(bacaPanjang(data + pos)))
            return std::nullopt;
        teks.append(potong);
        pos += panjang;
    }
    return teks;
}

Pembaca::Pembaca(QByteArray body) : m_body(std::move(body))
{
    if (const std::optional<qint64> n = panjangTeks(m_body))
        m_panjang = *n;
    else
        m_body = QByteArray();
}

QByteArray Pembaca::berikutnya()
{
    if (m_body.size() - m_pos < 4)
        return {};
    const char *data = m_body.constData() + m_pos;
    const quint32 panjang = bacaPanjang(data);
    if (panjang == 0) {
        m_body = QByteArray();
        m_pos = 0;
        return {};
    }
    const QByteArray potong = qUncompress(reinterpret_cast<const uchar *>(data + 4), panjang);
    if (potong.size() != qsizetype(bacaPanjang(data + 4)))
        throw std::runtime_error("potongan jawaban tidak dapat dibuka");
    m_pos += 4 + qsizetype(panjang);
    return potong;
}

} // namespace LanBingkai
