#pragma once
// An empty page with a title, standing in for a screen that is not there yet.
#include <QWidget>

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
