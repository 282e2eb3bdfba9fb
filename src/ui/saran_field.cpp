#include "ui/saran_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

class Saran : public QObject {
public:
    explicit Saran(QLineEdit *field) : QObject(field), m_field(field)
    {
        // A user edit emits textChanged first and textEdited after it (a reformat inside
        // textEdited included), so the last of the two says who wrote the text.
        connect(field, &QLineEdit::textChanged, this, [this] { m_dariProgram = true; });
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_dariProgram = false;
            m_siap = false;
        });
    }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::FocusIn:
            m_siap = m_dariProgram && !m_field->text().isEmpty();
            if (m_siap)
                m_field->selectAll();
            break;
        case QEvent::FocusOut:
            m_siap = false;
            break;
        case QEvent::MouseButtonRelease:
            // A click among the digits of an untouched suggestion selects it again: the caret
            // it placed would make the count join the suggestion's digits.
            if (m_siap && !m_field->hasSelectedText())
                m_field->selectAll();
            break;
        case QEvent::KeyPress: {
            if (!m_siap)
                break;
            auto *key = static_cast<QKeyEvent *>(ev);
            const bool hapus = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
            const bool huruf = !key->text().isEmpty() && key->text().at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (hapus || huruf) {
                m_field->selectAll(); // the key replaces the whole suggestion
                m_siap = false;
            } else if (key->key() != Qt::Key_Shift && key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt
                       && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Tab
                       && key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape) {
                m_siap = false; // the caret moved on purpose: the suggestion is edited
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit *m_field;
    bool m_dariProgram = true;
    bool m_siap = false;
};

} // namespace

void SaranField::pasang(QLineEdit *field)
{
    field->installEventFilter(new Saran(field));
}
