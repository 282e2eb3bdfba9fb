/*
 * Formats what an amount field holds after each edit as digits grouped in threes by ".", with the
 * caret at the end, and reads such text back as a number. formatEditUpdate drops every non-digit
 * and the leading zeros. It refuses an edit that is too long or too large by returning the old
 * value, then builds the new text through group. readValue reads a text back on its own and does
 * not go through the other two.
 */
#include "core/money/currency_input_formatter.h"

#include <cmath>

namespace CurrencyInputFormatter {

QString group(qint64 value)
{
    const bool negative = value < 0;
    // Two's complement: the magnitude of the smallest value does not fit in qint64.
    QString digits = QString::number(negative ? quint64(0) - quint64(value) : quint64(value));
    // Dots go in from the right end leftwards, so an insert never shifts a position still to come:
    // "1234567" gets a dot at 4, then at 1, giving "1.234.567". The test i > 0 keeps a dot off the
    // front.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue)
{
    // An emptied field stays empty but keeps the caret and composing range the edit left.
    if (newValue.text.isEmpty()) {
        TextEditValue out = newValue;
        out.text.clear();
        return out;
    }

    QString digits;
    digits.reserve(newValue.text.size());
    for (QChar c : newValue.text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.isEmpty()) {
        TextEditValue out = newValue;
        out.text.clear();
        out.selectionBase = out.selectionExtent = 0;
        return out;
    }

    // Leading zeros carry no value; what is left must stay a representable whole number.
    int firstNonZero = 0;
    // This stops one short of the end, so an all-zero input keeps one "0": "000" becomes "0".
    while (firstNonZero < digits.size() - 1 && digits.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    const QString significant = digits.mid(firstNonZero);
    bool ok = false;
    const qint64 value = significant.toLongLong(&ok);
    // The whole keystroke is refused. For example, 19 significant digits fail the length test even
    // when toLongLong could parse them.
    if (!ok || significant.size() > kMaxDigits)
        return oldValue;

    TextEditValue out;
    out.text = group(value).trimmed();
    out.selectionBase = out.selectionExtent = int(out.text.size());
    return out;
}

double readValue(const QString &text)
{
    QString s = text;
    // Dots go before commas turn into the decimal point, so "1.250,5" reads as 1250.5.
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace CurrencyInputFormatter
