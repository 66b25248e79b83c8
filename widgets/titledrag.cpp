/*
 * Moves a frameless window by a left press on its title bar child. The window's own filter sees
 * the press, and press() then watches the whole application until the drag ends. A move past the
 * drag distance first asks the window manager to move the window; where it refuses, the window
 * moves itself by the offset kept at the press. Any press or release anywhere, or the window being
 * blocked, deactivated or hidden, ends the drag and removes the application-wide filter.
 */
#include "titledrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TitleDrag::TitleDrag(QWidget *window, QWidget *titleBar)
    : QObject(window),
      m_window(window),
      m_titleBar(titleBar)
{
    // Only the window's own events reach this filter until a press; press() adds the
    // application-wide watch.
    window->installEventFilter(this);
}

TitleDrag::~TitleDrag()
{
    // Drops the application-wide filter if a press is still held, so the application does not keep
    // a deleted filter.
    end();
}

bool TitleDrag::onTitleBar(const QMouseEvent *event) const
{
    if (!m_titleBar->isVisible())
        return false;
    // The bar's rectangle in window coordinates is compared with event->pos(), which is relative
    // to the window because the window's filter handles it.
    const QRect bar(m_titleBar->mapTo(m_window, QPoint(0, 0)), m_titleBar->size());
    return bar.contains(event->pos());
}

void TitleDrag::press(const QMouseEvent *event)
{
    m_state = State::Pressed;
    m_pressedAt = event->globalPos();
    // Example: a press at global (500, 300) with the window at (400, 250) keeps offset (100, 50);
    // a move to (520, 310) places the window at (420, 260).
    m_offset = event->globalPos() - m_window->pos();
    // From now on every event in the program also passes through programEvent(), so a release
    // delivered to another window still ends the press.
    qApp->installEventFilter(this);
}

void TitleDrag::end()
{
    if (m_state == State::Idle)
        return;
    m_state = State::Idle;
    // qApp is null when this runs from the destructor after the application is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TitleDrag::move(const QMouseEvent *event)
{
    if (m_state == State::Idle)
        return false;
    // No left button is held, so the release went elsewhere; the press ends instead of dragging.
    if (!(event->buttons() & Qt::LeftButton)) {
        end();
        return false;
    }
    if (m_state == State::Pressed) {
        // Under the drag distance the move is still taken from the title bar, but the window stays
        // put.
        if ((event->globalPos() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return true;
        // The window manager moves the window where there is one (it takes the
        // pointer and the release); it also works where a window may not place
        // itself (Wayland).
        if (m_window->windowHandle() && m_window->windowHandle()->startSystemMove()) {
            end();
            return true;
        }
        // No system move, so later moves skip the distance test and place the window directly.
        m_state = State::Moving;
    }
    m_window->move(event->globalPos() - m_offset);
    return true;
}

bool TitleDrag::eventFilter(QObject *watched, QEvent *event)
{
    // programEvent() runs first, so a new press ends the old one before windowEvent() may start
    // another.
    if (m_state != State::Idle)
        programEvent(watched, event);
    if (watched == m_window)
        return windowEvent(event);
    return false;
}

bool TitleDrag::windowEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !onTitleBar(mouse))
            return false;
        press(mouse);
        mouse->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!move(mouse))
            return false;
        mouse->accept();
        return true;
    }
    default:
        return false;
    }
}

void TitleDrag::programEvent(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Seen before the window's own filter: the press on the title bar itself
    // comes before this watch is set.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
        end();
        break;
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // Only the dragged window's own blocking, deactivation or hiding ends the press; other
        // windows doing so do not.
        if (watched == m_window)
            end();
        break;
    default:
        break;
    }
}
