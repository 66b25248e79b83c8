#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

// A left press on a frameless window's own title bar, which moves the window.
// The window moves only once the pointer has gone past the drag distance with
// the button held: the window manager's move grabs the pointer, and a move
// started at the press would take the second click of a double click from the
// window.
//
// A press is this window's only until its release, wherever that goes: a box
// that comes up meanwhile takes the release, and the window then never learns
// that the button went up. So the press also ends with any other press or
// release in the program, and when the window is blocked by a modal window,
// loses the activation or is hidden; a later drag that began anywhere else
// never moves the window.
class TitleDrag : public QObject
{
public:
    // Watches the presses of `window` on `titleBar` (a child of it); made a
    // child of the window.
    TitleDrag(QWidget *window, QWidget *titleBar);
    ~TitleDrag() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Pressed, Moving };

    bool onTitleBar(const QMouseEvent *event) const;
    void press(const QMouseEvent *event);
    // True when the move belongs to the press on the title bar.
    bool move(const QMouseEvent *event);
    void end();
    // The window's own events, and while a press is held the whole program's.
    bool windowEvent(QEvent *event);
    void programEvent(QObject *watched, QEvent *event);

    QWidget *m_window;
    QWidget *m_titleBar;
    State m_state = State::Idle;
    QPoint m_pressedAt;
    QPoint m_offset;
};
