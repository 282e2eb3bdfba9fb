#pragma once
// The colour theme of the whole program, remembered in the preference `app_theme_color`.
#include "platform/rx.h"

#include <QColor>
#include <QObject>

struct ThemeData {
    QColor primary;
    QColor swatch;            // the swatch's 500 shade, from which lighter tints are taken
    QColor background;        // screens: grey 50
    QColor appBarBackground;
    QColor appBarForeground;  // titles
    QColor appBarIcon;
    int appBarElevation = 0;
};

class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QObject *parent = nullptr);

    Rx<QColor> themeColor{QColor(QStringLiteral("#6D28D9"))};
    Rx<QColor> themeSwatch{QColor(QStringLiteral("#673AB7"))};
    Rx<QString> themeName{QStringLiteral("purple")};

    void setTheme(const QString &name, bool save = true);
    void loadTheme();
    ThemeData themeData() const;

    static QColor colorFor(const QString &name);
    static QColor swatchFor(const QString &name);

Q_SIGNALS:
    void themeChanged();
};
