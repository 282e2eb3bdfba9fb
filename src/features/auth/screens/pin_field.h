#pragma once
// A PIN entry: digits only (anything else typed or pasted is dropped), each digit shown
// as a bullet, numeric keyboard.
#include <QLineEdit>

class PinField : public QLineEdit {
    Q_OBJECT
public:
    explicit PinField(QWidget *parent = nullptr);

    static QString digitsOnly(const QString &text);

Q_SIGNALS:
    // The user changed the PIN (typing or pasting); always digits only.
    void pinEdited(const QString &pin);

private:
    void filter(const QString &text);
};
