/*
 * Provides small helpers shared by the stock pages: the primary colour, a title bar with a back
 * button, icon buttons and text formatting of money and quantities read from column values.
 */
#include "features/stock/screens/stock_ui.h"

#include "core/money/money.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <cmath>

namespace StockUi {

QColor primer()
{
    // Without a registered ThemeController a fixed colour is used, so the pages still draw outside
    // the full app.
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

QHBoxLayout *appBarLayout(QWidget *bar)
{
    return qobject_cast<QHBoxLayout *>(bar->layout());
}

QToolButton *iconButton(const QString &icon, const QColor &color, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(Icons::icon(icon, color, 24));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget *appBar(const QString &title, QWidget *parent, const std::function<void()> &onBack)
{
    QWidget *bar = ThemeStyle::appBar(title, parent);
    auto *back = iconButton(QStringLiteral("arrow_back"), Qt::white, QStringLiteral("Kembali"), bar);
    back->setObjectName(QStringLiteral("tombolKembali"));
    QObject::connect(back, &QToolButton::clicked, bar, [onBack] { onBack(); });
    // Inserted at index 0, so the back arrow sits before the title that ThemeStyle::appBar already
    // placed.
    appBarLayout(bar)->insertWidget(0, back);
    return bar;
}

QString rupiah(const QVariant &value)
{
    bool ok = false;
    // A null, unreadable or non-finite value formats as zero. For example, " 1500 " is trimmed and
    // read as 1500.
    const double d = value.isNull() ? 0.0 : value.toString().trimmed().toDouble(&ok);
    return Money::formatRupiah(ok && std::isfinite(d) ? d : 0.0);
}

QString qty(const QVariant &value)
{
    bool ok = false;
    const double d = value.isNull() ? 0.0 : value.toString().trimmed().toDouble(&ok);
    return Money::qty(ok ? d : 0.0);
}

} // namespace StockUi
