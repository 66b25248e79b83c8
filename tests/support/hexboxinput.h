#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

// What a user does to a box that takes hexadecimal bytes, and the texts every
// such box is tried with: typed key by key into the focused box, or pasted.
namespace HexBoxInput {

// Empties the box as a user does (the focus, then select all and delete) and
// types the text key by key, or pastes it from the clipboard. The box's window
// must be shown. Returns what a box told of the keys or the paste (answered
// with its Ok), empty when none came.
QString enter(QWidget *box, const QString &text, bool paste);
// Selects all the box holds and pastes the text over it with Ctrl+V, the
// text put on the clipboard first; returns what a box told of the paste,
// and the box's title in `title`.
QString pasteOver(QWidget *box, const QString &text, QString *title = nullptr);
// Empties the box and drops the text onto its middle; returns what a box
// told of the drop.
QString dropInto(QWidget *box, const QString &text);
// Empties the box, puts the text in the X selection, as a selection in
// another window does, and clicks the box's middle with the middle button;
// returns what a box told of the paste. Only where the platform has a
// selection (QClipboard::supportsSelection).
QString middleClickInto(QWidget *box, const QString &text);
// Types the keys into the focused box; returns what a box told meanwhile.
QString typeInto(QWidget *box, const QString &keys);
// Runs the act and answers a box it opens with Ok; the box's text or "",
// and its title in `title`.
QString toldBy(const std::function<void()> &act, QString *title = nullptr);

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
//     beginning with the field's name as a refusal does,
//   sent (QString): the bytes its sender sends, or Refused.
void addPasteRows(const QString &field);
// What a box of bytes tells of a paste that is not whole bytes.
QString notWholePaste(const QString &field, const QString &shown,
                      const QString &expected = QStringLiteral("whole bytes in hexadecimal, two digits a byte"));
// The refusal of half a byte: "<title>: "<shown>" cannot be sent; enter whole bytes ...".
QString halfByteRefusal(const QString &title, const QString &shown);

} // namespace HexBoxInput
