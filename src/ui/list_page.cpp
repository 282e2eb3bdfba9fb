/*
 * Builds two widgets the list pages share: a page with a centred busy bar, and a round floating
 * add button. Each carries an object name other code can find it by.
 */
#include "ui/list_page.h"

#include "ui/icons.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ListPage {

QWidget *loadingPage(QWidget *parent)
{
    auto *loading = new QWidget(parent);
    auto *ll = new QVBoxLayout(loading);
    auto *bar = new QProgressBar(loading);
    bar->setObjectName(QStringLiteral("loadingIndicator"));
    // A 0 to 0 range makes the bar an endless busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    bar->setTextVisible(false);
    ll->addStretch();
    ll->addWidget(bar, 0, Qt::AlignCenter);
    ll->addStretch();
    return loading;
}

QPushButton *addButton(const QString &icon, const QString &toolTip, QWidget *parent)
{
    auto *fab = new QPushButton(parent);
    fab->setObjectName(QStringLiteral("addButton"));
    fab->setIcon(Icons::icon(icon, Qt::white, 28));
    fab->setIconSize(QSize(28, 28));
    // A fixed 56 px square around a 28 px icon.
    fab->setFixedSize(56, 56);
    fab->setCursor(Qt::PointingHandCursor);
    fab->setToolTip(toolTip);
    return fab;
}

} // namespace ListPage
