/*
 * Rounds money doubles to whole rupiah and builds comparisons and texts on that rounding. sama and
 * banding compare rounded values, and angka groups the rounded magnitude with dots. formatRupiah
 * puts any sign before the "Rp " prefix. dariTeks reads digits back and qty writes quantities.
 */
#include "core/money/money.h"

#include <cmath>

namespace Money {

double bulat(double amount)
{
    // NaN and infinities count as 0, so they compare equal to 0 and print as "0".
    if (!std::isfinite(amount))
        return 0;
    const double r = std::round(amount);
    return r == 0 ? 0.0 : r; // no "-0"
}

bool sama(double a, double b)
{
    return bulat(a) == bulat(b);
}

int banding(double a, double b)
{
    const double x = bulat(a), y = bulat(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

QString angka(double amount)
{
    const double r = bulat(amount);
    const bool negative = r < 0;
    // The minus is added after grouping, so it never gets a dot next to it: -1500 gives "1.500",
    // then "-1.500".
    QString digits = QString::number(std::fabs(r), 'f', 0);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString formatRupiah(double amount)
{
    const double r = bulat(amount);
    if (r < 0)
        return QStringLiteral("-Rp ") + angka(-r);
    return QStringLiteral("Rp ") + angka(r);
}

double dariTeks(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits.append(c);
    // Every non-digit is dropped, a minus or decimal comma included, so "-Rp 1.500,5" gives 15005.
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

QString qty(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // A whole value under 1e15 prints as an integer, so 3.0 gives "3". Other values use 15
    // significant digits, so 2.5 gives "2.5".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qlonglong(value));
    return QString::number(value, 'g', 15);
}

} // namespace Money
