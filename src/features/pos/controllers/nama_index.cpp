#include "features/pos/controllers/nama_index.h"

#include <algorithm>
#include <cstring>

namespace {

char lipat(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// memmem where the C library has it (it scans many bytes at a time), a plain search elsewhere.
const char *cariBytes(const char *dari, const char *sampai, const QByteArray &jarum)
{
#if defined(__GLIBC__)
    return static_cast<const char *>(memmem(dari, size_t(sampai - dari), jarum.constData(), size_t(jarum.size())));
#else
    const char *t = std::search(dari, sampai, jarum.cbegin(), jarum.cend());
    return t == sampai ? nullptr : t;
#endif
}

} // namespace

void NamaIndex::clear()
{
    m_teks.clear();
    m_awal.clear();
    m_rowid.clear();
}

void NamaIndex::add(qint64 rowid, const char *utf8, int bytes)
{
    m_awal.push_back(m_teks.size());
    m_rowid.push_back(rowid);
    for (int i = 0; i < bytes; ++i)
        m_teks.append(lipat(utf8[i]));
    m_teks.append('\0');
}

bool NamaIndex::bisaMenjawab(const QString &text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_')) &&
           !text.contains(QChar(0));
}

std::vector<qint64> NamaIndex::cari(const QString &text, size_t batas) const
{
    std::vector<qint64> hasil;
    QByteArray jarum = text.toUtf8();
    for (char &c : jarum)
        c = lipat(c);
    if (jarum.isEmpty() || m_teks.isEmpty())
        return hasil;
    // UTF-8 is self-synchronising, so a byte match of a whole text is a match of its characters.
    const char *awal = m_teks.constData();
    const char *akhir = awal + m_teks.size();
    const char *pos = awal;
    while (pos < akhir) {
        const char *temu = cariBytes(pos, akhir, jarum);
        if (!temu)
            break;
        // The text holds no NUL, so a match lies inside one name: take it and go to the next.
        const auto it = std::upper_bound(m_awal.begin(), m_awal.end(), qsizetype(temu - awal));
        const size_t idx = size_t(it - m_awal.begin()) - 1;
        hasil.push_back(m_rowid[idx]);
        if (batas > 0 && hasil.size() >= batas)
            break;
        pos = idx + 1 < m_awal.size() ? awal + m_awal[idx + 1] : akhir;
    }
    return hasil;
}

bool NamaIndex::samaNama(qint64 rowid, const char *utf8, int bytes) const
{
    const auto it = std::lower_bound(m_rowid.begin(), m_rowid.end(), rowid);
    if (it == m_rowid.end() || *it != rowid)
        return utf8 == nullptr;
    if (!utf8)
        return false;
    const size_t idx = size_t(it - m_rowid.begin());
    const qsizetype awal = m_awal[idx];
    const qsizetype akhir = idx + 1 < m_awal.size() ? m_awal[idx + 1] - 1 : m_teks.size() - 1; // before its NUL
    if (akhir - awal != bytes)
        return false;
    for (int i = 0; i < bytes; ++i)
        if (m_teks[awal + i] != lipat(utf8[i]))
            return false;
    return true;
}
