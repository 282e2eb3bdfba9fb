/*
 * Draws a 270-degree arc in one colour and turns it 30 degrees every 60 ms, a full turn every 720
 * ms. The timer runs only while the widget is shown.
 */
#include "ui/busy_spinner.h"

#include <QPainter>
#include <QTimer>

BusySpinner::BusySpinner(const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_color(color), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is at least 2 pixels wide, and the rectangle is inset by that width so the round
    // caps stay inside.
    QPen pen(m_color, qMax(2, width() / 8));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const int m = pen.width();
    // Qt measures arc angles in sixteenths of a degree. A growing m_angle moves the start
    // clockwise.
    p.drawArc(rect().adjusted(m, m, -m, -m), -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}
