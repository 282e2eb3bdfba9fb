#include "features/auth/screens/pin_field.h"

PinField::PinField(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // textEdited sees typing and pasting alike, but not our own setText.
    connect(this, &QLineEdit::textEdited, this, &PinField::filter);
}

QString PinField::digitsOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

void PinField::filter(const QString &text)
{
    const QString clean = digitsOnly(text);
    if (clean != text) {
        // Keep the caret where the kept digits end.
        const int caret = int(digitsOnly(text.left(cursorPosition())).size());
        setText(clean);
        setCursorPosition(caret);
    }
    Q_EMIT pinEdited(clean);
}
