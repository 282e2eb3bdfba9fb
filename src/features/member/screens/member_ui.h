#pragma once
// Small pieces shared by the customers' and the store-credit screens: fields bound to the
// controller's text fields and the look of their entries.
#include "platform/rx.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace MemberUi {
// Keeps the entry and the text field equal in both directions.
void bind(QLineEdit *edit, Rx<QString> &field);
void bind(QPlainTextEdit *edit, Rx<QString> &field);
// The category choice; a choice writes it into the field. Shows the field in upper case, or
// "ECER" when it is none of the three.
void bind(QComboBox *combo, Rx<QString> &field);
QString kategoriTampil(const QString &kategori);

// An entry with its label above, as the forms lay them out.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent);
QString entryStyle(bool readOnly = false);
} // namespace MemberUi
