#pragma once
// The screens and dialogs a cashier and an owner meet every day, each built in a typical state
// over a fresh database and shown on a screen of the given size. Shared by the layout test and
// the picture writer behind `make screens`.
#include "layout_check.h"

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace ScreenCases {

struct Shown {
    // What is checked and pictured: the dialog, or the screen itself.
    QPointer<QWidget> window;
    // The window beneath a dialog (pictured under it); may be the same as `window`.
    QPointer<QWidget> under;
    LayoutCheck::Options options;
    // Owns whatever was built; released last.
    std::shared_ptr<void> keep;
    // A message showing over the case (its own small window), or null.
    QPointer<QWidget> message{};
};

// The case names, in order: "kasir-kosong", "kasir-satu-baris", …
QStringList names();

// The cases with a message showing over a dialog or the main window: "pesan-…".
QStringList messageNames();

// Builds, shows and settles one case on the screen of `size`.
Shown show(const QString &name, const QSize &size);

// The case as a person sees it: the window beneath with the dialog drawn over it.
QPixmap picture(const Shown &shown, const QSize &size);

// Prepares the program once: fonts, theme, screens of the two shop sizes.
void prepareScreens();
void prepareApp();

inline const QList<QSize> &sizes()
{
    static const QList<QSize> s{QSize(1366, 768), QSize(1280, 720)};
    return s;
}

} // namespace ScreenCases
