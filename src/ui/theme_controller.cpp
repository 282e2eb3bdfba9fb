/*
 * Maps a theme name to a primary colour and a swatch colour, publishes both through reactive
 * values and a signal, and keeps the name as a preference; loadTheme reads it back without writing
 * it again.
 */
#include "ui/theme_controller.h"

#include "platform/console.h"
#include "platform/preferences.h"

namespace {
const QString kKey = QStringLiteral("app_theme_color");
}

ThemeController::ThemeController(QObject *parent) : QObject(parent) {}

// Any name other than the four listed, an empty one included, falls back to the purple default, so
// an unknown stored name still yields a colour.
QColor ThemeController::colorFor(const QString &name)
{
    if (name == QLatin1String("red"))
        return QColor(QStringLiteral("#D32F2F"));
    if (name == QLatin1String("green"))
        return QColor(QStringLiteral("#388E3C"));
    if (name == QLatin1String("blue"))
        return QColor(QStringLiteral("#1976D2"));
    if (name == QLatin1String("orange"))
        return QColor(QStringLiteral("#F57C00"));
    return QColor(QStringLiteral("#6D28D9"));
}

QColor ThemeController::swatchFor(const QString &name)
{
    if (name == QLatin1String("red"))
        return QColor(QStringLiteral("#F44336"));
    if (name == QLatin1String("green"))
        return QColor(QStringLiteral("#4CAF50"));
    if (name == QLatin1String("blue"))
        return QColor(QStringLiteral("#2196F3"));
    if (name == QLatin1String("orange"))
        return QColor(QStringLiteral("#FF9800"));
    return QColor(QStringLiteral("#673AB7")); // deep purple
}

void ThemeController::setTheme(const QString &name, bool save)
{
    // All three values are set before themeChanged is emitted, so a listener reading them sees the
    // new theme; a failed save is only logged and the theme still changes.
    themeName.set(name);
    themeColor.set(colorFor(name));
    themeSwatch.set(swatchFor(name));
    Q_EMIT themeChanged();
    if (save && !Preferences::setValue(kKey, name))
        Console::line(QStringLiteral("⚠️ Gagal menyimpan tema: ") + name);
}

void ThemeController::loadTheme()
{
    const QVariant v = Preferences::value(kKey);
    // With no stored value the theme is purple; save is false, so loading never rewrites the
    // preference.
    setTheme(v.isValid() ? v.toString() : QStringLiteral("purple"), false);
}

ThemeData ThemeController::themeData() const
{
    ThemeData d;
    d.primary = themeColor.get();
    d.swatch = themeSwatch.get();
    d.background = QColor(QStringLiteral("#FAFAFA"));
    d.appBarBackground = themeColor.get();
    d.appBarForeground = Qt::white;
    // Icons on a bar of the theme colour must stay visible: white like the titles.
    d.appBarIcon = Qt::white;
    d.appBarElevation = 0;
    return d;
}
