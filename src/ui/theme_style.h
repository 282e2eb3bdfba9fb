#pragma once
// Applies a ThemeData to the whole running program at once (palette and style sheet).
#include "ui/theme_controller.h"

class QWidget;

namespace ThemeStyle {
void apply(const ThemeData &theme);
// A title bar in the theme colour with white title and icons, for screens that have one.
QWidget *appBar(const QString &title, QWidget *parent = nullptr);
// A button, check box or group box takes "&" as its shortcut marker: "&&" shows one "&".
QString tombolTeks(const QString &text);
// A colour at half strength over whatever lies behind it ("#80RRGGBB"): how a disabled button
// shows the colours of its own style sheet, in that sheet's :disabled rule.
QString pudar(const QColor &color);

} // namespace ThemeStyle
