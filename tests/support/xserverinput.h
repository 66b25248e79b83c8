#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// The X server's own pointer input (xdotool) and its own idea of where a
// window is (xwininfo): what a window manager sees and acts on, unlike
// events QTest hands to Qt directly.
namespace XServerInput {

// The tools this needs that are not installed; empty when all are.
QStringList missingTools();
// Why a test of the X display cannot run in it (the window manager asked
// for could not start, a tool is missing), as a test skips with it; empty
// when it can.
QString whyNotUsable();
// True when a window manager has taken the screen of the display.
bool windowManagerRunning();

// Where the X server shows `window` (its client area); a null rect when it
// cannot tell.
QRect shownGeometry(const QWidget *window);
// `inside`, a point of `widget` in its own coordinates, where the X server
// shows it on the screen.
QPoint shownPoint(const QWidget *widget, const QPoint &inside);

// The program handles its events while the tool runs, as it does while a
// user clicks. False when the tool failed.
bool doubleClick(const QPoint &global);
bool click(const QPoint &global);
// Presses the left button at `from`, moves to `to` in steps and releases.
bool drag(const QPoint &from, const QPoint &to);
// Turns the wheel at `global` by `notches` (negative: down, as Qt counts),
// with Shift held when `shifted`; sideways (negative: to the right) for an
// `axis` of Qt::Horizontal, as a tilt wheel.
bool wheel(const QPoint &global, int notches, bool shifted = false, Qt::Orientation axis = Qt::Vertical);
// The left button held down at `at`, and let go wherever the pointer is.
bool press(const QPoint &at);
bool release();
// Types `keys` (xdotool's names: "Escape", "ctrl+a") into the window that
// has the X server's focus.
bool key(const QString &keys);

} // namespace XServerInput
