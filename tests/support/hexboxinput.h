#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// What a user does to a box that takes hexadecimal bytes, and the texts every
// such box is tried with: typed key by key into the focused box, or pasted.
namespace HexBoxInput {

// Empties the box as a user does (the focus, then select all and delete) and
// types the text key by key, or pastes it from the clipboard. The box's window
// must be shown. Returns what a box told of the paste (answered with its Ok),
// empty when none came.
QString enter(QWidget *box, const QString &text, bool paste);
// Selects all the box holds and pastes the text over it with Ctrl+V, the
// text put on the clipboard first; returns what a box told of the paste.
QString pasteOver(QWidget *box, const QString &text);
// Empties the box and drops the text onto its middle; returns what a box
// told of the drop.
QString dropInto(QWidget *box, const QString &text);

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
// Rows of pastes over a box that shows "aa:bb", all selected, or drops into
// the emptied box, with the columns
//   input (QString): what is pasted,
//   drop (bool): dropped rather than pasted,
//   shown (QString): what the box shows then,
//   told (QString): what a box tells at once of the paste ("" for none),
//   sent (QString): the bytes its sender sends, or Refused.
void addPasteRows();
// The refusal of half a byte: "<title>: "<shown>" cannot be sent; enter whole bytes ...".
QString halfByteRefusal(const QString &title, const QString &shown);

} // namespace HexBoxInput
