#pragma once
// The decorative wave band at the bottom of the home screen's summary cards: one full sine
// period across the width around the band's middle line, filled below the edge.
#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

class WavePainter {
public:
    explicit WavePainter(const QColor &color) : m_color(color) {}

    QColor color() const { return m_color; }
    void paint(QPainter &painter, const QSizeF &size) const;
    static QPainterPath path(const QSizeF &size);

private:
    QColor m_color;
};
