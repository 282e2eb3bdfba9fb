/*
 * Traces the wave as a polyline sampled at each whole x, then fills it with no outline, saving and
 * restoring the painter's state around the drawing.
 */
#include "features/dashboard/screens/wave_painter.h"

#include <QPainter>
#include <cmath>
#include <numbers>

QPainterPath WavePainter::path(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath p;
    p.moveTo(0, h / 2);
    // With w 100, the samples run from x 0 to x 99, and lineTo(w, h) then drops to the bottom
    // corner. A width of 0 skips the loop.
    for (int x = 0; x < w; ++x)
        p.lineTo(x, h / 2 + 0.3 * h * std::sin(2 * std::numbers::pi * x / w));
    p.lineTo(w, h);
    p.lineTo(0, h);
    p.closeSubpath();
    return p;
}

void WavePainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawPath(path(size));
    painter.restore();
}
