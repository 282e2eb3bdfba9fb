/*
 * A modal prompt for a WhatsApp number with one field and a Kirim button. Only a click on Kirim
 * stores the field text in m_nomor and accepts, so tanya returns nullopt when the dialog is closed
 * in any other way, and an empty string when Kirim is clicked on an empty field.
 */
#include "features/pos/screens/receipt_wa_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReceiptWaDialog::ReceiptWaDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kirim WhatsApp"));
    setModal(true);
    setMinimumWidth(380);
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Kirim WhatsApp"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    v->addWidget(title);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Masukkan Nomor WA Pelanggan"));
    // This only hints at the input method; any text can still be typed and is returned as typed.
    m_field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Wide enough for its whole hint.
    m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(m_field->placeholderText()) + 40);
    v->addWidget(m_field);

    m_kirim = new QPushButton(QStringLiteral("Kirim"), this);
    // As the default button, Kirim is also pressed by Enter in the field.
    m_kirim->setDefault(true);
    m_kirim->setStyleSheet(QStringLiteral("QPushButton { background: #25D366; color: white; font-weight: bold; "
                                          "border: none; border-radius: 6px; padding: 8px 18px; }"));
    v->addWidget(m_kirim, 0, Qt::AlignRight);
    connect(m_kirim, &QPushButton::clicked, this, [this] {
        m_nomor = m_field->text();
        accept();
    });
    m_field->setFocus();
}

std::optional<QString> ReceiptWaDialog::tanya(QWidget *parent)
{
    ReceiptWaDialog dlg(parent);
    dlg.exec();
    return dlg.nomor();
}
