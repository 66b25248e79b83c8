/*
 * Hands a close request for the window's native handle to Qt's window-system layer, delivered at
 * once.
 */
#include "windowclose.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

bool closeAsTheWindowManager(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    // No widget, or one without a native window, gives false.
    if (!handle)
        return false;
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}
