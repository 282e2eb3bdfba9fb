#pragma once
// Checks that a shown screen or dialog is laid out whole: every visible button, label, line
// edit and table header lies inside the window and inside every parent (a scroll area's visible
// part included), is tall enough for its text, and its text fits its width. Lists that scroll on
// purpose are named in `scrollsOnPurpose`; a label that elides on purpose carries the property
// "elides" = true.
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

class QScreen;
class QWidget;

namespace LayoutCheck {

struct Options {
    // Scroll areas and item views whose content may scroll (history cards, cart rows): widgets
    // wholly scrolled out of them are not faults, and their vertical scroll bar may show.
    QList<QPointer<QWidget>> scrollsOnPurpose;
    // Widgets the user must see without scrolling (a button just opened, a breakdown just
    // asked for): wholly inside the visible part of every scroll area around them.
    QList<QPointer<QWidget>> inView;
};

// Faults found, one line each; empty when the window is whole.
QStringList faults(QWidget *window, const Options &options = {});

// Faults of a message (snack bar) shown while `window` is up over `mainWindow`: the message is
// whole and readable (at least `minWidth` px where the main window allows), inside the main
// window, and lies on none of the window's labels, fields and buttons when the window is a
// dialog.
QStringList messageFaults(QWidget *message, QWidget *window, QWidget *mainWindow, int minWidth = 340);

// The offscreen screen of this size (the test program's platform carries one per size).
QScreen *screenOfSize(const QSize &size);

// Writes the offscreen platform's configuration with one screen per size and selects it;
// call before the QApplication is built.
void useScreens(const QList<QSize> &sizes);

// Moves a top-level window onto the screen of `size`, makes it that size (a maximised shop
// window) unless `keepOwnSize`, shows it and waits for its layout to settle.
void showOn(QWidget *window, const QSize &size, bool keepOwnSize = false);

} // namespace LayoutCheck
