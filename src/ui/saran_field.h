#pragma once
// A field that holds an amount the program put there (a suggestion, a loaded figure) gives
// it up to the first key typed, however the field got the focus: Tab, a shortcut, or a click
// whose caret lands among the digits. What the user typed himself stays and is edited as
// usual; a move of the caret by key keeps the suggestion for editing.
class QLineEdit;

namespace SaranField {
void pasang(QLineEdit *field);
}
