/*
 * Keeps the PIN throttle's state in one process-wide instance: per-key records of recent wrong
 * PINs and block ends, a list of every wrong PIN from all addresses within the window, and the set
 * of addresses that once gave the right PIN. catatSalah feeds both the per-key record and that
 * list. pelan trims the list and decides whether checks are slowed, and bolehPeriksa consults it
 * before each PIN is checked. A run that catatSalah finds is kept until ambilLedakanBaru takes it.
 */
#include "features/lan/controllers/pembatas_pin.h"

#include "platform/clock.h"

PembatasPin &PembatasPin::instance()
{
    // A function-local static is created on the first call and shared by every caller after it.
    static PembatasPin p;
    return p;
}

qint64 PembatasPin::sisaBlokirMs(const QString &alamat)
{
    const auto it = m_catatan.constFind(alamat);
    if (it == m_catatan.constEnd())
        return 0;
    // blokirSampai stays 0 for a key that was never blocked, so the difference is negative and
    // clamps to 0.
    const qint64 sisa = it->blokirSampai - Clock::nowMs();
    return sisa > 0 ? sisa : 0;
}

bool PembatasPin::pelan(qint64 sekarang)
{
    while (!m_salahSemua.isEmpty() && sekarang - m_salahSemua.first().first >= kJendelaMs)
        m_salahSemua.removeFirst();
    // Falling below the limit ends the run, so the next crossing is reported anew and the
    // held-back set starts empty.
    if (m_salahSemua.size() < kBatasSalahSemua) {
        m_dalamLedakan = false;
        m_ditahan.clear();
    }
    return m_salahSemua.size() >= kBatasSalahSemua;
}

bool PembatasPin::bolehPeriksa(const QString &alamat)
{
    const qint64 sekarang = Clock::nowMs();
    if (!pelan(sekarang) || m_diterima.contains(alamat))
        return true;
    const auto c = m_catatan.constFind(alamat);
    const bool pernahSalah =
        c != m_catatan.constEnd() &&
        ((!c->salah.isEmpty() && sekarang - c->salah.last() < kJendelaMs) || c->blokirSampai + kJendelaMs > sekarang);
    // An address held back once waits with the guessers from then on: fresh addresses take
    // their second's check one at a time, and only once each.
    const bool baru = !pernahSalah && !m_ditahan.contains(alamat) && m_ditahan.size() < kMaksDitahan;
    // Fresh addresses and the others keep separate last-check times, so one second may admit one
    // of each.
    qint64 &terakhir = baru ? m_periksaBaruTerakhir : m_periksaTerakhir;
    // A value of 0 means no check yet in this slot. E.g. with a last check at 10 000 ms, a check
    // at 10 400 is refused and one at 11 000 is allowed.
    if (terakhir != 0 && sekarang - terakhir < kJedaPelanMs) {
        if (baru)
            m_ditahan.insert(alamat);
        return false;
    }
    terakhir = sekarang;
    return true;
}

bool PembatasPin::catatSalah(const QString &alamat, const QString &pencatat)
{
    const qint64 sekarang = Clock::nowMs();
    m_salahSemua.append({sekarang, alamat});
    if (pelan(sekarang) && !m_dalamLedakan) {
        m_dalamLedakan = true;
        Ledakan l;
        l.jumlah = int(m_salahSemua.size());
        for (const auto &[waktu, dari] : std::as_const(m_salahSemua))
            if (!l.alamat.contains(dari))
                l.alamat << dari;
        m_ledakanBaru = l;
    }
    // A guesser may try many addresses; what no longer counts is dropped now and then.
    if (m_catatan.size() > 1024)
        bersihkan(sekarang);
    // With an empty pencatat the address is the key. A till's key counts its own wrong PINs
    // wherever it sends from.
    Catatan &c = m_catatan[pencatat.isEmpty() ? alamat : pencatat];
    while (!c.salah.isEmpty() && sekarang - c.salah.first() >= kJendelaMs)
        c.salah.removeFirst();
    c.salah.append(sekarang);
    // E.g. the fifth wrong PIN within 60 s clears the list and blocks the key until now + 60 000
    // ms.
    if (c.salah.size() < kBatasSalah)
        return false;
    c.salah.clear();
    c.blokirSampai = sekarang + kBlokirMs;
    return true;
}

void PembatasPin::catatBenar(const QString &alamat)
{
    m_diterima.insert(alamat);
}

std::optional<PembatasPin::Ledakan> PembatasPin::ambilLedakanBaru()
{
    return std::exchange(m_ledakanBaru, std::nullopt);
}

void PembatasPin::bersihkan(qint64 sekarang)
{
    for (auto it = m_catatan.begin(); it != m_catatan.end();) {
        const bool basi =
            it->blokirSampai <= sekarang && (it->salah.isEmpty() || sekarang - it->salah.last() >= kJendelaMs);
        // A record is dropped only once its block has ended and its last wrong PIN lies outside
        // the window.
        it = basi ? m_catatan.erase(it) : std::next(it);
    }
}

void PembatasPin::reset()
{
    m_catatan.clear();
    m_salahSemua.clear();
    m_diterima.clear();
    m_periksaTerakhir = 0;
    m_periksaBaruTerakhir = 0;
    m_ditahan.clear();
    m_dalamLedakan = false;
    m_ledakanBaru.reset();
}
