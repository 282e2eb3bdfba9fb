#pragma once
// Small pieces shared by the catalogue's screens.
#include <QColor>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace ProductUi {
// The theme's primary colour (the default purple when no theme is registered).
QColor primer();
QToolButton *iconButton(const QString &icon, const QColor &color, const QString &objectName, QWidget *parent,
                        int size = 24);
QLabel *label(const QString &text, QWidget *parent, const QString &style = {});
// A centred message with a large icon, a bold title and a smaller line below.
QWidget *emptyState(const QString &icon, const QString &title, const QString &text, int textPt, QWidget *parent);
} // namespace ProductUi
