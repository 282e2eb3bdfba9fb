#include "ui/saran_field.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

const char *const kNama = "saranField";

bool adaAngka(const QString &text)
{
    for (QChar c : text)
        if (c.isDigit())
            return true;
    return false;
}

bool gerakKursor(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

class Saran : public QObject {
public:
    explicit Saran(QLineEdit *field) : QObject(field), m_field(field)
    {
        setObjectName(QLatin1String(kNama));
        m_saran = !field->text().isEmpty();
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_diketik = m_field->text();
            m_saran = false;
        });
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (m_field->text() == m_diketik)
                return; // the user's own edit (its reformat included)
            m_saran = !m_field->text().isEmpty();
            m_diketik.clear();
            if (m_saran && m_field->hasFocus())
                tampakkanNanti(); // filled in while the field has the focus (a picked goods' cost)
        });
    }

    bool saran() const { return m_saran; }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (!m_saran)
            return false;
        switch (ev->type()) {
        case QEvent::FocusIn:
            m_field->selectAll();
            break;
        case QEvent::MouseButtonRelease:
            // The press placed the caret (a double click chose one group of digits): the whole
            // suggestion is shown selected, as the next digit replaces all of it.
            m_field->selectAll();
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(ev);
            const bool pintas = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            const bool hapus = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
            if (hapus || key->matches(QKeySequence::Paste) || (!pintas && adaAngka(key->text())))
                m_field->selectAll(); // the key replaces the whole suggestion, wherever the caret is
            else if (gerakKursor(key->key()))
                m_saran = false; // the caret moved on purpose: the suggestion is edited
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Selected once the change that filled it is done: selecting inside textChanged would
    // move the caret of an edit still running.
    void tampakkanNanti()
    {
        QTimer::singleShot(0, this, [this] {
            if (m_saran && m_field->hasFocus() && !m_field->hasSelectedText())
                m_field->selectAll();
        });
    }

    QLineEdit *m_field;
    QString m_diketik; // the text the last user edit left
    bool m_saran = false;
};

} // namespace

void SaranField::pasang(QLineEdit *field)
{
    field->installEventFilter(new Saran(field));
}

bool SaranField::adaSaran(const QLineEdit *field)
{
    const auto *s =
        static_cast<const Saran *>(field->findChild<QObject *>(QLatin1String(kNama), Qt::FindDirectChildrenOnly));
    return s && s->saran();
}
