#pragma once
// Sizes a dialog to what its layout needs, up to its screen's available area, and keeps it
// centred where it was. A dialog sized once does not grow when boxes appear; call this after
// every change that shows or hides part of it.
#include <QRect>

class QWidget;

namespace DialogFit {

// `content` is what must show whole (the dialog itself, or the widget inside its scroll area);
// `width` fixes the width when > 0.
void fit(QWidget *dialog, QWidget *content = nullptr, int width = 0);

// The same once the event loop has laid the change out (several changes in a row fit once).
void fitLater(QWidget *dialog, QWidget *content = nullptr, int width = 0);

// The screen's available area the window sits on (the primary screen when it has none).
QRect availableArea(const QWidget *window);

} // namespace DialogFit
