#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class QWidget;

// Keeps Qt's idea of where a frameless top-level window is equal to where
// the X server shows it. Each time the window comes into sight it asks the
// server; where Qt holds another place (a reparenting window manager can
// leave it at the screen's corner), the window is moved to where it is seen,
// so that a later resize keeps it there and its popups open at their boxes.
class WindowPlaceKeeper : public QObject
{
    Q_OBJECT

public:
    // Starts watching `window`, whose window handle must exist; again for a
    // new handle.
    static void keep(QWidget *window);
    // Moves `window` to where the X server shows it when Qt holds another
    // place; true when it did.
    static bool correct(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowPlaceKeeper(QWidget *window);

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_exposed = false;
};
