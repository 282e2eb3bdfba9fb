/*
 * Builds the small widgets the product screens share: the theme colour lookup, a flat icon button,
 * a styled label and a centred empty-state block. Each builder returns a new widget owned by the
 * parent it is given.
 */
#include "features/product/screens/product_ui.h"

#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ProductUi {

QColor primer()
{
    // The theme is looked up on every call, so callers that ask again after a theme change get the
    // new colour.
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

QToolButton *iconButton(const QString &icon, const QColor &color, const QString &objectName, QWidget *parent,
                        int size)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(Icons::icon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // The transparent, borderless stylesheet together with autoRaise leaves only the icon visible.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

QLabel *label(const QString &text, QWidget *parent, const QString &style)
{
    auto *l = new QLabel(text, parent);
    // An empty style leaves the label without a stylesheet of its own rather than setting an empty
    // one.
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QWidget *emptyState(const QString &icon, const QString &title, const QString &text, int textPt, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *lay = new QVBoxLayout(w);
    // Stretches above and below keep the block vertically centred whatever the height of its
    // parent.
    lay->addStretch();
    auto *ic = Icons::label(icon, QColor(QStringLiteral("#BDBDBD")), 80, w);
    ic->setAlignment(Qt::AlignCenter);
    // The icon has a fixed size: without an alignment the layout puts it at the left edge.
    lay->addWidget(ic, 0, Qt::AlignHCenter);
    auto *t = label(title, w, QStringLiteral("font-size: 18pt; font-weight: bold; color: #757575;"));
    t->setAlignment(Qt::AlignCenter);
    lay->addWidget(t);
    auto *m = label(text, w, QStringLiteral("font-size: %1pt; color: #9E9E9E;").arg(textPt));
    m->setAlignment(Qt::AlignCenter);
    // Only the message wraps, so a long hint breaks over several lines in a narrow panel while the
    // title stays on one line.
    m->setWordWrap(true);
    lay->addWidget(m);
    lay->addStretch();
    return w;
}

} // namespace ProductUi
