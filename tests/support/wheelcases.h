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

// What the turn is to move: the view under the pointer, the scroll area that
// view lies in, the pane of the tab's pages, the window's own area, or nothing
// where none can go that way.
enum class Mover { View, Around, Pane, WindowArea, Nothing };

// How a turn comes: whole notches (8 x 15 degrees each, 120 eighths) or a
// notch in parts, as a high-resolution wheel or a touchpad sends it; about the
// wheel's own axis (which X11 sends with Shift too) or sideways (a tilt wheel,
// a touchpad's sideways stroke).
struct Turning
{
    int events = 1;
    // Of each event, in eighths of a degree.
    int angle = 360;
    Qt::Orientation axis = Qt::Vertical;

    bool wholeNotches() const { return angle % 120 == 0; }
    QString text() const;
};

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
    Turning turning = {};
    // The view starts at its end the turn's way, as after the user scrolled it there.
    bool fromTheEnd = false;
};

QVector<Case> all();
// The wheel, Shift+wheel and sideways turns, whole notches and parts of one,
// over every kind of view: plain scroll areas of forms, tables, trees, texts
// and the window's own area.
QVector<Case> everyView();

// Turns the wheel at `inside`, a point of `target`, down (or to the right) as
// `turning` says, with Shift held when `shifted`; false when the turn could
// not be made.
using Turn = std::function<bool(QWidget *target, const QPoint &inside, const Turning &turning, bool shifted)>;

// Opens the case's place in a new scene, turns the wheel down (three notches
// unless the case says otherwise) over the middle of what is in sight of the target
// and tells what went wrong: a place that does not give the case (set-up)
// and every scroll area that moved where it should not have, or the mover
// that did not. Where the mover is the view, the areas it lies in may go on
// the same way once it stands at its end.
QStringList run(const Case &wheelCase, const Turn &turn);

} // namespace WheelCases
