#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class QTableView;
class QWidget;
struct ProgramScene;

// The boxes of hexadecimal bytes of the program, each reached as a user
// reaches it in a ProgramScene: on a page, or in a modal dialog that a page
// or the toolbar opens.
namespace ByteBoxes {

struct Place
{
    QString name;
    // A box on a page: opens the page and returns the box (null, and a
    // failure of the scene, when it is not there).
    std::function<QWidget *(ProgramScene &)> open;
    // A box in a modal dialog: `dialog` opens it, `inDialog` finds the box
    // while it is up.
    std::function<void(ProgramScene &)> dialog;
    std::function<QWidget *(QWidget *dialog)> inDialog;
    // The field's name, which begins what the box tells.
    QString field;
    // What the field takes, as its refusals say: "enter <expected>".
    QString expected;
    // The bytes the box takes.
    int maxBytes = 0;
    // Where the box's page sends what it holds as it shows it: presses the
    // page's button and returns the bytes of the box that went out; null
    // where the bytes go out in another order or not at once.
    std::function<QByteArray(ProgramScene &, QWidget *box)> send;
};

// Every box: the line edits of addresses, UUID lists, data values and keys,
// and the text boxes of values, SDUs and long command fields.
QVector<Place> all();

// Opens the place and runs `act` on its box: for a dialog while it is up,
// the dialog rejected after unless `act` closed it. False, with failures in
// the scene, when the box could not be reached.
bool withBox(ProgramScene &scene, const Place &place, const std::function<void(QWidget *box)> &act);

// Helpers for walks over pages with and without boxes.
// The first shown widget of that name in scope.
QWidget *shown(QWidget *scope, const QString &name);
// The first control of scope a user can tab to.
QWidget *firstStopIn(QWidget *scope);
// A connection page with its side tab (0 GATT, 1 GAP, 2 L2CAP) shown; the
// side tab's first control.
QWidget *connectionSideTab(ProgramScene &scene, int index);
// A row of a table pressed with the mouse.
void pressRow(QTableView *view, int row);

} // namespace ByteBoxes
