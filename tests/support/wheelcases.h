#pragma once

#include "programscene.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

// The wheel over the program's views, as a user turns it over a page: the
// cases and what each must move. The offscreen tests hand the turn to Qt, the
// X display's tests through the X server.
namespace WheelCases {

// What the turn is to move: the view under the pointer, the pane of the
// tab's pages, the window's own area, or nothing where none can go that way.
enum class Mover { View, Pane, WindowArea, Nothing };

struct Case
{
    QString name;
    QSize screen;
    // The window's size where it is smaller than it opens; 0 keeps a side.
    QSize window;
    // Opens the place and gives the widget the pointer rests on.
    std::function<QWidget *(ProgramScene &)> open;
    bool shifted = false;
    Mover mover = Mover::View;
    Qt::Orientation way = Qt::Vertical;
    // Those that must be able to go sideways, or the case shows nothing.
    QVector<Mover> wide;
};

QVector<Case> all();

// Turns the wheel `notches` (negative: down) at `inside`, a point of
// `target`, with Shift held when `shifted`; false when the turn could not be
// made.
using Turn = std::function<bool(QWidget *target, const QPoint &inside, int notches, bool shifted)>;

// Opens the case's place in a new scene, turns the wheel down three notches
// over the middle of what is in sight of the target
// and tells what went wrong: a place that does not give the case (set-up)
// and every scroll area that moved where it should not have, or the mover
// that did not.
QStringList run(const Case &wheelCase, const Turn &turn);

} // namespace WheelCases
