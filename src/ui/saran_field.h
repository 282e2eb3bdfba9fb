#pragma once
// A field that holds an amount the program put there (a suggestion, a loaded figure, a
// button's figure) gives it up to the first digit typed, however the field got the focus: Tab,
// a shortcut, a click or a double click anywhere among the digits, or the program's own
// setFocus. What the user typed himself stays and is edited as usual (a click places the
// caret). Moving the caret by key over a suggestion says he edits it: it becomes his.
//
// Who wrote the text is told from the text itself, not from the order of the field's signals
// (a validator and a reformat inside textEdited give different orders): the last text a user
// edit left is his, any other text the program's.
class QLineEdit;

namespace SaranField {
void pasang(QLineEdit *field);
// True while the field shows an amount the user has not typed.
bool adaSaran(const QLineEdit *field);
} // namespace SaranField
