/*
 * One mutex guards the whole sink: each line goes to stdout as UTF-8 plus a newline and is
 * flushed, then goes to the capture if one is set. With echo off, only the capture sees the line.
 */
#include "platform/console.h"

#include <QMutex>
#include <cstdio>

namespace {
std::function<void(const QString &)> &capture()
{
    static std::function<void(const QString &)> c;
    return c;
}
} // namespace

static bool &echo()
{
    // Echo starts on.
    static bool e = true;
    return e;
}

void Console::line(const QString &text)
{
    // Workers (the restore's checks) write lines too: one line at a time, whole.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    // The capture runs under the lock too, so it receives lines one at a time, in the order they
    // were written.
    if (!echo()) {
        if (capture())
            capture()(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (capture())
        capture()(text);
}

void Console::setEcho(bool e)
{
    echo() = e;
}

void Console::setCapture(std::function<void(const QString &)> c)
{
    capture() = std::move(c);
}
