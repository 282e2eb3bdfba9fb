/*
 * Each timeout is timed against a clock that ulang() restarts and keeps the largest excess over
 * the interval, so mulai() resets the clock before it starts the timer.
 */
#include "core/async/pemantau_giliran.h"

#include <algorithm>

PemantauGiliran::PemantauGiliran(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(std::max(1, intervalMs));
    connect(&m_timer, &QTimer::timeout, this, &PemantauGiliran::tik);
}

void PemantauGiliran::mulai()
{
    ulang();
    m_timer.start();
}

void PemantauGiliran::berhenti()
{
    m_timer.stop();
}

void PemantauGiliran::ulang()
{
    m_sejak.start();
    m_terakhirNs = 0;
    m_terlamaNs = 0;
    m_detak = 0;
}

void PemantauGiliran::tik()
{
    const qint64 kini = m_sejak.nsecsElapsed();
    // For example, with a 5 ms interval and a previous tick at 0, a tick at 12 ms counts as 7 ms
    // late.
    const qint64 telat = kini - m_terakhirNs - qint64(m_timer.interval()) * 1000000;
    m_terakhirNs = kini;
    m_terlamaNs = std::max(m_terlamaNs, telat);
    ++m_detak;
}
