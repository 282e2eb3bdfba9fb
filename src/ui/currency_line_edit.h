#pragma once
// The line edit of every money field: each user edit passes through CurrencyInputFormatter.
// Text the program sets (a default, a loaded value) is shown as given.
#include <QLineEdit>

class CurrencyLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CurrencyLineEdit(QWidget *parent = nullptr);
    explicit CurrencyLineEdit(const QString &text, QWidget *parent = nullptr);

    // A fixed text drawn before the amount ("Rp "); not part of the field's text.
    void setPrefix(const QString &prefix);
    QString prefix() const { return m_prefix; }

    // The amount by the money reading rule (0 for an empty field).
    double value() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onEdited(const QString &text);
    void updateMargins();

    QString m_previous;
    int m_previousCursor = 0;
    QString m_prefix;
};
