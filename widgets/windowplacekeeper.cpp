#include "windowplacekeeper.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "windowplace.h"

WindowPlaceKeeper::WindowPlaceKeeper(QWidget *window)
    : QObject(window),
      m_window(window)
{
}

void WindowPlaceKeeper::keep(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return;
    auto *keeper = window->findChild<WindowPlaceKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new WindowPlaceKeeper(window);
    // A window made anew (a new parent) has a new handle.
    if (keeper->m_handle == handle)
        return;
    if (keeper->m_handle)
        keeper->m_handle->removeEventFilter(keeper);
    keeper->m_handle = handle;
    keeper->m_exposed = handle->isExposed();
    handle->installEventFilter(keeper);
}

bool WindowPlaceKeeper::correct(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    // Scaled windows would need Qt's own mapping of the server's pixels.
    if (!handle || !window->isVisible() || handle->devicePixelRatio() != 1.0)
        return false;
    const std::optional<QPoint> seen = Platform::shownPlace(handle);
    if (!seen || *seen == handle->geometry().topLeft())
        return false;
    // Frameless: the window's place is its client area's.
    window->move(*seen);
    return true;
}

bool WindowPlaceKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // The manager has framed and placed the window before it maps it, so the
    // server's answer now is where the user sees it.
    // Only when it comes into sight: a move of our own may not have reached
    // the server yet when a later expose comes.
    if (event->type() == QEvent::Expose) {
        const bool exposed = static_cast<QWindow *>(watched)->isExposed();
        if (exposed && !m_exposed)
            correct(m_window);
        m_exposed = exposed;
    }
    return QObject::eventFilter(watched, event);
}
