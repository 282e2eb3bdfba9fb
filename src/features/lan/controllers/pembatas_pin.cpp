#include "features/lan/controllers/pembatas_pin.h"

#include "platform/clock.h"

PembatasPin &PembatasPin::instance()
{
    static PembatasPin p;
    return p;
}

qint64 PembatasPin::sisaBlokirMs(const QString &alamat)
{
    const auto it = m_catatan.constFind(alamat);
    if (it == m_catatan.constEnd())
        return 0;
    const qint64 sisa = it->blokirSampai - Clock::nowMs();
    return sisa > 0 ? sisa : 0;
}

bool PembatasPin::catatSalah(const QString &alamat)
{
    const qint64 sekarang = Clock::nowMs();
    // A guesser may try many addresses; what no longer counts is dropped now and then.
    if (m_catatan.size() > 1024)
        bersihkan(sekarang);
    Catatan &c = m_catatan[alamat];
    while (!c.salah.isEmpty() && sekarang - c.salah.first() >= kJendelaMs)
        c.salah.removeFirst();
    c.salah.append(sekarang);
    if (c.salah.size() < kBatasSalah)
        return false;
    c.salah.clear();
    c.blokirSampai = sekarang + kBlokirMs;
    return true;
}

void PembatasPin::bersihkan(qint64 sekarang)
{
    for (auto it = m_catatan.begin(); it != m_catatan.end();) {
        const bool basi =
            it->blokirSampai <= sekarang && (it->salah.isEmpty() || sekarang - it->salah.last() >= kJendelaMs);
        it = basi ? m_catatan.erase(it) : std::next(it);
    }
}

void PembatasPin::reset()
{
    m_catatan.clear();
}
