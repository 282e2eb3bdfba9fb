/*
 * A validator that reduces any text to its digits and regroups them with "." every three digits
 * from the right, with the caret put at the end. formatEditUpdate keeps the old text when an edit
 * is refused. baca and tulis convert between the field's text and an amount, and pasang installs
 * the validator, the digit hint and SaranField on a field.
 */
#include "ui/ribuan_formatter.h"

#include "core/money/money.h"
#include "ui/saran_field.h"

#include <QLineEdit>
#include <optional>

namespace {

QString digitsOf(const QString &text)
{
    QString d;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d.append(c);
    return d;
}

QString kelompok(qint64 v)
{
    QString s = QString::number(v);
    // For "1234567" (size 7), dots go in at 4 and then at 1, giving "1.234.567".
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char('.'));
    return s;
}

// none: the digits do not fit a signed 64-bit number.
std::optional<QString> format(const QString &text)
{
    const QString d = digitsOf(text);
    // Text without digits becomes empty rather than refused, so clearing the field stays allowed.
    if (d.isEmpty())
        return QString();
    bool ok = false;
    const qint64 v = d.toLongLong(&ok);
    // Digits beyond 9223372036854775807, such as nineteen nines, fail here and the edit is
    // refused.
    if (!ok)
        return std::nullopt;
    return kelompok(v);
}

} // namespace

QValidator::State RibuanFormatter::validate(QString &input, int &pos) const
{
    const auto f = format(input);
    if (!f)
        return Invalid;
    input = *f;
    // The regrouping shifts positions, so the caret goes to the end.
    pos = int(input.size());
    return Acceptable;
}

QString RibuanFormatter::formatEditUpdate(const QString &oldValue, const QString &newValue)
{
    const auto f = format(newValue);
    return f ? *f : oldValue;
}

double RibuanFormatter::baca(const QString &text)
{
    const QString d = digitsOf(text);
    // "1.500" reads as 1500, because only the digits are kept.
    return d.isEmpty() ? 0.0 : d.toDouble();
}

QString RibuanFormatter::tulis(double amount)
{
    // The negated test also turns NaN into the empty text.
    if (!(amount > 0))
        return {};
    return kelompok(qint64(Money::bulat(amount)));
}

void RibuanFormatter::pasang(QLineEdit *field)
{
    // The validator is parented to the field and goes with it.
    field->setValidator(new RibuanFormatter(field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // An amount filled in (a suggestion, a button's figure) gives way to the count typed.
    SaranField::pasang(field);
}
