#include "ui/theme_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace ThemeStyle {

void apply(const ThemeData &t)
{
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, t.background);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, t.primary);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::Link, t.primary);
    QApplication::setPalette(pal);

    const QString primary = t.primary.name();
    const QString light = t.primary.lighter(185).name();
    qApp->setStyleSheet(QStringLiteral(
                            "QWidget#appBar { background: %1; }"
                            "QWidget#appBar QLabel { color: %2; font-size: 18px; font-weight: 600; }"
                            "QPushButton[primary=\"true\"] { background: %1; color: white; border: none;"
                            "  border-radius: 8px; padding: 10px 18px; font-weight: 600; }"
                            "QPushButton[primary=\"true\"]:disabled { background: #BDBDBD; }"
                            "QLineEdit:focus, QComboBox:focus { border: 2px solid %1; }"
                            "QLineEdit, QComboBox { border: 1px solid #CFCFCF; border-radius: 8px; padding: 6px 8px;"
                            "  background: white; }"
                            "QCheckBox::indicator:checked { background: %1; border: 1px solid %1; }"
                            "QProgressBar::chunk { background: %1; }"
                            "*[themeTint=\"true\"] { background: %3; }")
                            .arg(primary, t.appBarForeground.name(), light));
}

QWidget *appBar(const QString &title, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(56);
    auto *lay = new QHBoxLayout(bar);
    lay->setContentsMargins(16, 0, 16, 0);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("appBarTitle"));
    lay->addWidget(label);
    lay->addStretch();
    return bar;
}

} // namespace ThemeStyle
