/*
 * Forwards snack messages to an installed sink and close requests to an installed closer. Without
 * a sink, messages are written to the console as one line. Without a closer, closeAll does
 * nothing.
 */
#include "platform/snackbar.h"

#include "platform/console.h"

namespace {
Snackbar::Sink &sink()
{
    static Snackbar::Sink s;
    return s;
}
Snackbar::CloseAll &closer()
{
    static Snackbar::CloseAll c;
    return c;
}
} // namespace

void Snackbar::show(const QString &title, const QString &message, Tone tone, int durationMs)
{
    // Leaves textColor invalid and icon empty, so the tone's own text colour is used and no icon
    // is drawn.
    show(SnackMessage{title, message, tone, durationMs, {}, {}});
}

void Snackbar::showWhite(const QString &title, const QString &message, Tone tone, int durationMs)
{
    show(SnackMessage{title, message, tone, durationMs, QColor(Qt::white), {}});
}

void Snackbar::show(const SnackMessage &msg)
{
    if (sink())
        sink()(msg);
    else
        Console::line(QStringLiteral("[snackbar] %1: %2").arg(msg.title, msg.message));
}

void Snackbar::closeAll()
{
    if (closer())
        closer()();
}

// Both slots are replaced together, so a call without a closer also removes any closer installed
// earlier.
void Snackbar::setSink(Sink s, CloseAll c)
{
    sink() = std::move(s);
    closer() = std::move(c);
}

void Snackbar::clearSink()
{
    sink() = {};
    closer() = {};
}
