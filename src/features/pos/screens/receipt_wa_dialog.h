#pragma once
// "Kirim WhatsApp": asks for the customer's number when the sale has none. It has no cancel
// button; closing it (Escape, the window's close) leaves the number as it was.
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

class ReceiptWaDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptWaDialog(QWidget *parent = nullptr);

    // The confirmed text; none when the dialog was closed without "Kirim".
    std::optional<QString> nomor() const { return m_nomor; }
    QLineEdit *field() const { return m_field; }
    QPushButton *kirimButton() const { return m_kirim; }

    // Shows the dialog modally and answers what was confirmed.
    static std::optional<QString> tanya(QWidget *parent);

private:
    QLineEdit *m_field = nullptr;
    QPushButton *m_kirim = nullptr;
    std::optional<QString> m_nomor;
};
