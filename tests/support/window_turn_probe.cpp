#include "window_turn_probe.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

WindowTurnProbe::WindowTurnProbe(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowTurnProbe::tick);
}

void WindowTurnProbe::start()
{
    m_longestOwnNs = m_longestWallNs = 0;
    m_clock.start();
    m_lastWallNs = 0;
    m_lastQueuedNs = runQueueNs();
    m_timer.start();
}

void WindowTurnProbe::stop()
{
    tick(); // the stretch since the last turn counts too
    m_timer.stop();
}

void WindowTurnProbe::tick()
{
    const qint64 wall = m_clock.nsecsElapsed();
    const qint64 queued = runQueueNs();
    const qint64 gap = wall - m_lastWallNs;
    m_longestWallNs = std::max(m_longestWallNs, gap);
    m_longestOwnNs = std::max(m_longestOwnNs, gap - std::max<qint64>(0, queued - m_lastQueuedNs));
    m_lastWallNs = wall;
    m_lastQueuedNs = queued;
}

qint64 WindowTurnProbe::runQueueNs()
{
    // "time on a CPU, time waiting for one, slices" in nanoseconds; without it every gap counts
    // whole, as on a wall clock.
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(long(::syscall(SYS_gettid))));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}
