/*
 * A function-local optional holds a frozen time: while it is set, every read returns it, and once
 * it is reset the system clock answers again.
 */
#include "platform/clock.h"

#include <optional>

namespace {
std::optional<QDateTime> &frozen()
{
    static std::optional<QDateTime> f;
    return f;
}
} // namespace

QDateTime Clock::now()
{
    return frozen() ? *frozen() : QDateTime::currentDateTime();
}

qint64 Clock::nowMs()
{
    return now().toMSecsSinceEpoch();
}

QString Clock::iso(const QDateTime &t)
{
    // Local time with no offset, and the milliseconds are always three digits.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString Clock::isoNow()
{
    return iso(now());
}

void Clock::set(const QDateTime &t)
{
    frozen() = t;
}

void Clock::advance(qint64 ms)
{
    // On the real clock, advance does nothing.
    if (frozen())
        frozen() = frozen()->addMSecs(ms);
}

void Clock::reset()
{
    frozen().reset();
}
