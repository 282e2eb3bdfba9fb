/*
 * Two-way bindings between Qt entries and the controller's Rx text fields, plus a label-over-entry
 * wrapper and the entries' shared stylesheet. Each bind first copies the field into the widget. It
 * then links the widget's edits to field.set and the field's changed signal back to the widget.
 * The widget is the context object of both connections, so they end when the widget is destroyed,
 * and a QPointer on the field guards the widget-to-field direction.
 */
#include "features/member/screens/member_ui.h"

#include "features/member/controllers/member_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace MemberUi {

void bind(QLineEdit *edit, Rx<QString> &field)
{
    edit->setText(field.get());
    // The controller may go first when a layout is torn down.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, f = QPointer<RxSignal>(&field), &field] {
        if (f)
            field.set(edit->text());
    });
    QObject::connect(&field, &RxSignal::changed, edit, [edit, &field] {
        // Only a differing value is written back, so an edit that came from this entry and is
        // echoed by changed does not reset the entry's text.
        if (edit->text() != field.get())
            edit->setText(field.get());
    });
}

void bind(QPlainTextEdit *edit, Rx<QString> &field)
{
    edit->setPlainText(field.get());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, f = QPointer<RxSignal>(&field), &field] {
        if (f)
            field.set(edit->toPlainText());
    });
    QObject::connect(&field, &RxSignal::changed, edit, [edit, &field] {
        // Same check as above; setPlainText replaces the whole document, which the check avoids
        // for the entry's own echoed edits.
        if (edit->toPlainText() != field.get())
            edit->setPlainText(field.get());
    });
}

QString kategoriTampil(const QString &kategori)
{
    const QString upper = kategori.toUpper();
    // A value matches only if kKategori holds its upper-case form; anything else is shown as
    // "ECER", while the field itself keeps its value until the user picks.
    return MemberController::kKategori.contains(upper) ? upper : QStringLiteral("ECER");
}

void bind(QComboBox *combo, Rx<QString> &field)
{
    combo->addItems(MemberController::kKategori);
    combo->setCurrentText(kategoriTampil(field.get()));
    // activated fires only on a user's choice, not on setCurrentText, so updating the combo from
    // the field never writes back into it.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, f = QPointer<RxSignal>(&field), &field] {
        if (f)
            field.set(combo->currentText());
    });
    QObject::connect(&field, &RxSignal::changed, combo,
                     [combo, &field] { combo->setCurrentText(kategoriTampil(field.get())); });
}

QWidget *labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto *l = new QLabel(label, w);
    l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    l->setBuddy(field);
    lay->addWidget(l);
    // Reparenting hands the entry to the wrapper, so deleting the wrapper deletes the entry too.
    field->setParent(w);
    lay->addWidget(field);
    return w;
}

QString entryStyle(bool readOnly)
{
    // Read-only entries get a grey background; editable ones get white.
    return QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid #BDBDBD; border-radius: 6px; "
                          "padding: 6px 8px; background: %1; color: #212121; }")
        .arg(readOnly ? QStringLiteral("#EEEEEE") : QStringLiteral("white"));
}

} // namespace MemberUi
