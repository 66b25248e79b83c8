#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// A left press on a frameless window's own title bar. The window moves only
// once the pointer has gone past the drag distance with the button held: the
// window manager's move grabs the pointer, and a move started at the press
// would take the second click of a double click from the window.
class TitleDrag
{
public:
    // A left press on the title bar of `window`.
    void press(QWidget *window, const QMouseEvent *event);
    // True when the move belongs to a press on the title bar.
    bool move(QWidget *window, const QMouseEvent *event);
    void release();

private:
    enum class State { Idle, Pressed, Moving };

    State m_state = State::Idle;
    QPoint m_pressedAt;
    QPoint m_offset;
};
