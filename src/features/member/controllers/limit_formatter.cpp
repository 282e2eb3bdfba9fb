/*
 * Formats a member's credit limit as it is typed and turns a stored limit into display text. Typed
 * text is reduced to digits and minus signs, parsed and regrouped with the caret at the end; for
 * display, -1 means no limit and 0 means no credit.
 */
#include "features/member/controllers/limit_formatter.h"

#include "core/money/money.h"

namespace LimitFormatter {

namespace {
// Keeps digits and '-' in their order, so "Rp -1.500" becomes "-1500".
QString digitsAndMinus(const QString &text)
{
    QString out;
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            out.append(c);
    return out;
}

TextEditValue caretAtEnd(const QString &text)
{
    TextEditValue v;
    v.text = text;
    v.selectionBase = v.selectionExtent = int(text.size());
    return v;
}
} // namespace

// The old value is ignored and the caret always goes to the end; a lone "-" is kept so a negative
// can be typed.
TextEditValue formatEditUpdate(const TextEditValue &, const TextEditValue &newValue)
{
    if (newValue.text.isEmpty() || newValue.text == QLatin1String("-"))
        return caretAtEnd(newValue.text);
    const QString kept = digitsAndMinus(newValue.text);
    if (kept.isEmpty() || kept == QLatin1String("-"))
        return caretAtEnd(kept);
    // A minus anywhere but in front ("12-", "--1") is not a number: the entry falls to 0.
    bool ok = false;
    const qint64 value = kept.toLongLong(&ok);
    return caretAtEnd(CurrencyInputFormatter::group(ok ? value : 0).trimmed());
}

QString tampilan(const QString &limitText)
{
    bool ok = false;
    // Text that does not parse, such as "abc", which reduces to empty, counts as -1 and shows
    // "Bebas Kasbon".
    double value = digitsAndMinus(limitText).toDouble(&ok);
    if (!ok)
        value = -1;
    if (value == -1)
        return QStringLiteral("Bebas Kasbon");
    if (value == 0)
        return QStringLiteral("Tidak Boleh Hutang");
    return Money::formatRupiah(value);
}

} // namespace LimitFormatter
