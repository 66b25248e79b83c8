/*
 * Gives the primary screen the new size at its old top-left, full and available geometry alike,
 * for the object's lifetime, and restores both saved rectangles when it is destroyed.
 */
#include "screensize.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>

ScreenSize::ScreenSize(const QSize &size)
    : m_screen(QGuiApplication::primaryScreen()),
      m_geometry(m_screen->geometry()),
      m_available(m_screen->availableGeometry())
{
    set(m_screen, QRect(m_geometry.topLeft(), size), QRect(m_geometry.topLeft(), size));
}

ScreenSize::~ScreenSize()
{
    set(m_screen, m_geometry, m_available);
}

void ScreenSize::set(QScreen *screen, const QRect &geometry, const QRect &available)
{
    QWindowSystemInterface::handleScreenGeometryChange(screen, geometry, available);
    // Flushing delivers the change at once, so windows see the new size before the caller goes on.
    QWindowSystemInterface::flushWindowSystemEvents();
}
