#include "titledrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void TitleDrag::press(QWidget *window, const QMouseEvent *event)
{
    m_state = State::Pressed;
    m_pressedAt = event->globalPos();
    m_offset = event->globalPos() - window->pos();
}

bool TitleDrag::move(QWidget *window, const QMouseEvent *event)
{
    if (m_state == State::Idle)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        m_state = State::Idle;
        return false;
    }
    if (m_state == State::Pressed) {
        if ((event->globalPos() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return true;
        // The window manager moves the window where there is one (it takes the
        // pointer and the release); it also works where a window may not place
        // itself (Wayland).
        if (window->windowHandle() && window->windowHandle()->startSystemMove()) {
            m_state = State::Idle;
            return true;
        }
        m_state = State::Moving;
    }
    window->move(event->globalPos() - m_offset);
    return true;
}

void TitleDrag::release()
{
    m_state = State::Idle;
}
