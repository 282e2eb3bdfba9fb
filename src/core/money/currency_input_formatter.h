#pragma once
// The money input rule of every amount field: digits only, regrouped with "." between
// thousands, caret at the end. Pure functions, so every field and every test share one rule.
#include <QString>

struct TextEditValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;
    // The range of text still being composed by an input method; -1 when there is none.
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const TextEditValue &o) const = default;
};

namespace CurrencyInputFormatter {
// The longest whole number a field keeps; a keystroke that would go beyond it is refused.
constexpr int kMaxDigits = 18;

// The value the field shows after an edit from oldValue to newValue.
TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue);

// "12500" -> "12.500"; the grouping alone, for values the program writes into a field.
QString group(qint64 value);

// Reads an amount text back: every "." dropped, "," read as the decimal point, 0 when the
// rest is not a number ("12.500" -> 12500, "2,5" -> 2.5, "Rp 5.000" -> 0).
double readValue(const QString &text);
} // namespace CurrencyInputFormatter
