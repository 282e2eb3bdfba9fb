/*
 * Builds a page of the theme's app bar above a large grey centred label, both showing the title.
 */
#include "app/placeholder_screen.h"

#include "ui/theme_style.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    // The object name is "placeholder_" plus the title, so each placeholder can be found by its
    // name.
    setObjectName(QStringLiteral("placeholder_") + title);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ThemeStyle::appBar(title, this));
    auto *body = new QLabel(title, this);
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:20px;"));
    lay->addWidget(body, 1);
}
