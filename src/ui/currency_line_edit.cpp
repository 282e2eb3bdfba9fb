#include "ui/currency_line_edit.h"

#include "core/money/currency_input_formatter.h"
#include "ui/saran_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

CurrencyLineEdit::CurrencyLineEdit(QWidget *parent) : CurrencyLineEdit(QString(), parent) {}

CurrencyLineEdit::CurrencyLineEdit(const QString &initial, QWidget *parent) : QLineEdit(initial, parent)
{
    setInputMethodHints(Qt::ImhDigitsOnly);
    m_previous = initial;
    m_previousCursor = int(initial.size());
    // Every text change (also the program's) becomes the "before" of the next user edit.
    // Read text() rather than the signal's copy: a user edit is reformatted inside textEdited,
    // which comes first.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &) {
        m_previous = text();
        m_previousCursor = cursorPosition();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        if (text() == m_previous)
            m_previousCursor = now;
    });
    connect(this, &QLineEdit::textEdited, this, &CurrencyLineEdit::onEdited);
    // After the reformat above: a filled-in amount gives way to the first key typed.
    SaranField::pasang(this);
}

void CurrencyLineEdit::onEdited(const QString &edited)
{
    TextEditValue before{m_previous, m_previousCursor, m_previousCursor};
    const int caret = cursorPosition();
    TextEditValue after{edited, caret, caret};
    const TextEditValue shown = CurrencyInputFormatter::formatEditUpdate(before, after);
    if (shown.text != edited)
        setText(shown.text); // emits textChanged once more with the formatted text
    setCursorPosition(shown.selectionExtent);
    m_previous = shown.text;
    m_previousCursor = shown.selectionExtent;
}

double CurrencyLineEdit::value() const
{
    return CurrencyInputFormatter::readValue(text());
}

void CurrencyLineEdit::setPrefix(const QString &prefix)
{
    m_prefix = prefix;
    updateMargins();
    update();
}

void CurrencyLineEdit::updateMargins()
{
    const int w = m_prefix.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_prefix);
    setTextMargins(w, 0, 0, 0);
}

void CurrencyLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (m_prefix.isEmpty())
        return;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    QPainter p(this);
    p.setPen(palette().color(QPalette::PlaceholderText));
    // The contents rectangle leaves out the text margins: the prefix fills the left margin,
    // so it stays inside a field whose padding is narrower than the prefix.
    const int w = fontMetrics().horizontalAdvance(m_prefix);
    QRect r(contents.left(), contents.top(), w, contents.height());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, m_prefix);
}
