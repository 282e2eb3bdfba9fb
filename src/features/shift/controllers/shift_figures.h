#pragma once
// One line of a shift's summary as the views and the slip show it.
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

struct ShiftBaris {
    QString label;
    QString nilai;
    bool tebal = false;
    bool utama = false; // the highlighted total line
    QColor warna;       // invalid: the view's own colour
};

namespace ShiftWarna {
// The tints the shift views and their figures share.
inline QColor merah700()
{
    return QColor(0xD3, 0x2F, 0x2F);
}
inline QColor hijau()
{
    return QColor(0x43, 0xA0, 0x47);
}
inline QColor oranye()
{
    return QColor(0xFB, 0x8C, 0x00);
}
inline QColor merah()
{
    return QColor(0xE5, 0x39, 0x35);
}
inline QColor oranyeTua()
{
    return QColor(0xF4, 0x51, 0x1E);
}
inline QColor indigo()
{
    return QColor(0x39, 0x49, 0xAB);
}
inline QColor merahTua()
{
    return QColor(0xB7, 0x1C, 0x1C);
}
} // namespace ShiftWarna
