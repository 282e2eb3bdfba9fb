#pragma once
// The amount fields of the shift dialogs: digits only, regrouped with "." as the user types,
// the caret at the end. An edit whose digits would not fit a 64-bit whole number is refused.
#include <QValidator>

class QLineEdit;

class RibuanFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;

    // The text the field shows after an edit from oldValue to newValue (oldValue again when
    // the edit is refused); the caret goes to its end.
    static QString formatEditUpdate(const QString &oldValue, const QString &newValue);
    // The whole-rupiah value of a formatted text; 0 when it holds no digits.
    static double baca(const QString &text);
    // An amount as the field shows it; the empty text for 0 and below.
    static QString tulis(double amount);

    // A field with this formatter, "Rp " prefix and digit input.
    static void pasang(QLineEdit *field);
};
