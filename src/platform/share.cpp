/*
 * Sends text to an installed share sheet and stops there if it accepts it. When none is installed,
 * or it declines, the text goes to the clipboard instead. A green snack bar confirms the copy, and
 * a red one reports a missing clipboard. The sheet lives in a function-static slot, so setSheet
 * replaces it for all later calls.
 */
#include "platform/share.h"

#include "platform/snackbar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
Share::Sheet &sheet()
{
    static Share::Sheet s;
    return s;
}
} // namespace

void Share::teks(const QString &text, const QString &subject)
{
    // An empty Sheet is skipped without being called. A sheet returning false falls through to the
    // clipboard.
    if (sheet() && sheet()(text, subject))
        return;
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) {
        Snackbar::show(SnackMessage{QStringLiteral("Gagal Membagikan"),
                                    QStringLiteral("Clipboard tidak tersedia di perangkat ini."),
                                    Tone::Red,
                                    3000,
                                    Qt::white,
                                    {}});
        return;
    }
    clip->setText(text);
    Snackbar::show(SnackMessage{QStringLiteral("Teks Disalin"),
                                QStringLiteral("Teks sudah disalin ke clipboard. Tempel di aplikasi chat untuk "
                                               "membagikannya."),
                                Tone::Green,
                                3000,
                                Qt::white,
                                {}});
}

// Passing an empty Sheet restores the clipboard-only path.
void Share::setSheet(Sheet s)
{
    sheet() = std::move(s);
}
