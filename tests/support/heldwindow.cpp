/*
 * Sleeps the calling thread in 1 ms steps, so it handles no events, until the reader reports an
 * arrival.
 */
#include "heldwindow.h"

#include "serialportthread.h"

#include <QElapsedTimer>
#include <QThread>

bool HeldWindow::holdUntilCut(SerialPortThread *reader, int limitMs)
{
    QElapsedTimer held;
    held.start();
    while (reader->lastWatchedArrivalMs() < 0) {
        if (held.elapsed() > limitMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}
