#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// What a user does to a box that takes hexadecimal bytes, and the texts every
// such box is tried with: typed key by key into the focused box, or pasted.
namespace HexBoxInput {

// Empties the box as a user does (the focus, then select all and delete) and
// types the text key by key, or pastes it from the clipboard. The box's window
// must be shown.
void enter(QWidget *box, const QString &text, bool paste);

// What a box shows: a line edit's or a text edit's text.
QString shown(const QWidget *box);

// Rows for a box that takes any number of bytes, with the columns
//   input (QString): what the user enters,
//   paste (bool): pasted rather than typed,
//   shown (QString): what the box shows then,
//   sent (QString): what its sender does: the bytes that go out, as hex
//     digits ("01020a"), Refused (a box names the field and nothing goes out),
//     or for an empty box `empty`.
void addFreeLengthRows(const QString &empty);
extern const QString Refused;
// The refusal of half a byte: "<title>: "<shown>" cannot be sent; enter whole bytes ...".
QString halfByteRefusal(const QString &title, const QString &shown);

} // namespace HexBoxInput
