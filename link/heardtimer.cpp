#include "heardtimer.h"

#include "cmsg.h"
#include "uplinkbatch.h"

#include <limits>

HeardTimer::HeardTimer(CMsg *link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HeardTimer::check);
}

void HeardTimer::setInterval(int ms)
{
    m_intervalMs = qMax(0, ms);
    if (isActive())
        start();
}

void HeardTimer::start()
{
    startAt(uplinkClockMs() + m_intervalMs);
}

void HeardTimer::start(int ms)
{
    m_intervalMs = qMax(0, ms);
    start();
}

void HeardTimer::startAt(qint64 dueMs)
{
    release();
    m_dueMs = qMax<qint64>(0, dueMs);
    m_timer.start(int(qBound<qint64>(0, m_dueMs - uplinkClockMs(), std::numeric_limits<int>::max())));
}

void HeardTimer::stop()
{
    release();
    m_timer.stop();
    m_dueMs = -1;
}

qint64 HeardTimer::heardUpToMs() const
{
    return m_link ? m_link->heardUpToMs() : uplinkClockMs();
}

void HeardTimer::check()
{
    if (m_dueMs < 0)
        return;
    const qint64 now = uplinkClockMs();
    // A coarse timer may fire a little early.
    if (now < m_dueMs) {
        m_timer.start(int(qMin<qint64>(m_dueMs - now, std::numeric_limits<int>::max())));
        return;
    }
    if (m_link && m_link->heardUpToMs(now) < m_dueMs) {
        // Looked at again from the event loop after each delivery slice,
        // as the timer would be.
        if (!m_heldForDelivery)
            m_heldForDelivery =
                connect(m_link, &CMsg::sig_heardUpToChanged, this, &HeardTimer::check, Qt::QueuedConnection);
        // And by the clock: a read that ends in the middle of a frame moves
        // what the dongle is heard up to without a delivery to say so.
        m_timer.start(HeldRecheckMs);
        return;
    }
    release();
    m_timer.stop();
    m_dueMs = -1;
    emit timeout();
}

void HeardTimer::release()
{
    if (m_heldForDelivery) {
        disconnect(m_heldForDelivery);
        m_heldForDelivery = QMetaObject::Connection();
    }
}
