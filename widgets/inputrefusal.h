#pragma once

#include <QString>

class QWidget;

// A typed value that cannot be sent as it stands is refused where it was
// typed: the user is told which field takes what, and the field gets the
// focus back with its text selected, so nothing goes out until it is put right.
namespace InputRefusal {

// A typed or pasted text as a message quotes it: in quotes, on one line, and
// past 32 characters cut, with its length told, so that no text a user can
// paste makes a box wider than the screen.
QString quoted(const QString &text);

// "<field>: "<typed>" cannot be sent; enter <expected>." in a box titled as
// every refusal of the field's dongle tab ("<dongle>: ERROR"); returns false,
// for "return InputRefusal::tell(...)".
bool tell(QWidget *field, const QString &fieldTitle, const QString &typed, const QString &expected);

// The same for a value whose length or form the field cannot show in the text.
bool tell(QWidget *field, const QString &fieldTitle, const QString &problem);

// The same, once the edit that caused it (a paste, a drop, a key) has
// returned: a drop or a key is no place for a nested event loop. A text still
// waiting to be told for the field is not told twice. A notice asks for no
// new value: the field gets the focus back with its text, cursor and
// selection as they were.
void tellLater(QWidget *field, const QString &fieldTitle, const QString &problem);

// For walks over a form's editors: true unless the editor is a typed edit
// whose value cannot be sent as it stands, which is then refused.
bool acceptTyped(QWidget *editor, const QString &fieldTitle);

} // namespace InputRefusal
