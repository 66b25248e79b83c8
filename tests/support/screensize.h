#pragma once

#include <QRect>
#include <QSize>

class QScreen;

// The test's screen at another size, as a smaller or larger monitor would be,
// for as long as this lives; the size it had comes back after. The offscreen
// platform's own screen is fixed at 800 x 600.
class ScreenSize
{
public:
    explicit ScreenSize(const QSize &size);
    ~ScreenSize();
    ScreenSize(const ScreenSize &) = delete;
    ScreenSize &operator=(const ScreenSize &) = delete;

    // A screen on which the main window opens at its full first size.
    static QSize roomy() { return QSize(1920, 1080); }

private:
    static void set(QScreen *screen, const QRect &geometry, const QRect &available);

    QScreen *m_screen;
    QRect m_geometry;
    QRect m_available;
};
