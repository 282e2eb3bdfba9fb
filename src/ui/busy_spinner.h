/*
 * A fixed-size spinner widget that ignores the mouse, with its turning driven by a timer that it
 * owns.
 */
#pragma once
// A small turning arc, shown while something runs.
#include <QColor>
#include <QWidget>

class QTimer;

class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(const QColor &color, int size = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QColor m_color;
    int m_angle = 0;
    QTimer *m_timer;
};
