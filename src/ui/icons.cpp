/*
 * Draws icon glyphs by ligature name into pixmaps, icons and labels, from a font family that is
 * loaded once and held for the whole process. loadFonts tries two system font paths. When neither
 * loads, it stores the family name "Material Icons" anyway, and because the name is then no longer
 * empty, later calls do not try again. pixmap keeps each drawing in QPixmapCache, keyed by name,
 * colour, size and device pixel ratio.
 */
#include "ui/icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {
QString &family()
{
    static QString f;
    return f;
}
} // namespace

namespace Icons {

bool loadFonts()
{
    // Once any family name is set, including the fallback, the loading is not repeated.
    if (!family().isEmpty())
        return true;
    const char *candidates[] = {
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
        "/usr/share/fonts/opentype/material-design-icons-iconfont/MaterialIcons-Regular.otf",
    };
    for (const char *path : candidates) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        if (id >= 0) {
            const QStringList fams = QFontDatabase::applicationFontFamilies(id);
            if (!fams.isEmpty()) {
                family() = fams.first();
                return true;
            }
        }
    }
    family() = QStringLiteral("Material Icons");
    return false;
}

QFont font(int pixelSize)
{
    loadFonts();
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Glyphs missing from the icon font are not taken from other fonts.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap pixmap(const QString &name, const QColor &color, int size)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Every screen draws the same few dozen glyphs again and again (each tab change, each row
    // of a panel): shaping the ligature is the expensive part, so a drawn glyph is kept.
    const QString key = QStringLiteral("tendrel-icon:%1:%2:%3:%4")
                            .arg(name, QString::number(color.rgba(), 16), QString::number(size), QString::number(dpr));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // The pixmap is sized in device pixels and drawn in logical ones: at size 24 and ratio 2 it is
    // 48x48 pixels yet paints as 24x24.
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    return QIcon(pixmap(name, color, size));
}

QLabel *label(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap(name, color, size));
    l->setFixedSize(size, size);
    return l;
}

} // namespace Icons
