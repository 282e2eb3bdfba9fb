#pragma once
// Parts shared by the list pages (goods, customers, store credit).
#include <QString>

class QPushButton;
class QWidget;

namespace ListPage {
// A page holding a centred, endless loading bar named "loadingIndicator".
QWidget *loadingPage(QWidget *parent);
// The round floating add button named "addButton", white icon, 56 px.
QPushButton *addButton(const QString &icon, const QString &toolTip, QWidget *parent);
} // namespace ListPage
