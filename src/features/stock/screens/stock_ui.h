#pragma once
// Small pieces shared by the stock and purchase pages.
#include <QColor>
#include <QString>
#include <QVariant>
#include <functional>

class QHBoxLayout;
class QToolButton;
class QWidget;

namespace StockUi {
QColor primer();
// The theme's title bar with a back arrow (object name "tombolKembali") before the title.
QWidget *appBar(const QString &title, QWidget *parent, const std::function<void()> &onBack);
QHBoxLayout *appBarLayout(QWidget *bar);
QToolButton *iconButton(const QString &icon, const QColor &color, const QString &tooltip, QWidget *parent);
// Money of a column value read through its text, zero when missing or unreadable.
QString rupiah(const QVariant &value);
// A stock or quantity read through its text: whole numbers without decimals, "0" when missing.
QString qty(const QVariant &value);
} // namespace StockUi
