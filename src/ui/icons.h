#pragma once
// Material Icons drawn from the icon font by ligature name ("storefront", "person_search").
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;

namespace Icons {
QFont font(int pixelSize);
QIcon icon(const QString &name, const QColor &color, int size = 24);
QPixmap pixmap(const QString &name, const QColor &color, int size = 24);
// A label that shows one icon glyph.
QLabel *label(const QString &name, const QColor &color, int size = 24, QWidget *parent = nullptr);
// Loads the icon and text fonts once; returns false when the icon font is missing.
bool loadFonts();
} // namespace Icons
