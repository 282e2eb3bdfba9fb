/*
 * m_previous follows every text change, the program's setText included, so the formatter always
 * compares against what was shown. Only user edits (textEdited) are reformatted.
 */
#include "features/member/screens/limit_line_edit.h"

#include "features/member/controllers/limit_formatter.h"

LimitLineEdit::LimitLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(this, &QLineEdit::textChanged, this, [this] { m_previous = text(); });
    connect(this, &QLineEdit::textEdited, this, &LimitLineEdit::onEdited);
}

void LimitLineEdit::onEdited(const QString &edited)
{
    // The caret is passed as a collapsed selection for both values; a selection that the edit
    // replaced is not passed.
    const int caret = cursorPosition();
    const TextEditValue shown =
        LimitFormatter::formatEditUpdate(TextEditValue{m_previous, caret, caret}, TextEditValue{edited, caret, caret});
    if (shown.text != edited)
        setText(shown.text);
    setCursorPosition(shown.selectionExtent);
    m_previous = shown.text;
}
