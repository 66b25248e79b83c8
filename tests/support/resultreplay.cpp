/*
 * Splits each behaviour's answers into frames that leave at once and result frames (first byte
 * 0xDD), which can be held per downlink ID until release(), doubled, or sent again later from the
 * last batch recorded for that ID.
 */
#include "resultreplay.h"

#include "simulateddongle.h"

namespace {

bool isResult(const QByteArray &frame)
{
    return !frame.isEmpty() && quint8(frame.at(0)) == 0xDD;
}

} // namespace

ResultReplay::ResultReplay(SimulatedDongle &dongle) : m_dongle(&dongle) {}

void ResultReplay::hold(const QString &id)
{
    m_holding.insert(id);
}

void ResultReplay::release(const QString &id)
{
    m_holding.remove(id);
    const QList<QByteArray> held = m_held.take(id);
    if (m_dongle)
        m_dongle->sendUplinks(held);
}

void ResultReplay::setRepeated(const QString &id, bool repeated)
{
    if (repeated)
        m_repeated.insert(id);
    else
        m_repeated.remove(id);
}

void ResultReplay::repeatLast(const QString &id)
{
    if (m_dongle)
        m_dongle->sendUplinks(m_last.value(id));
}

QList<QByteArray> ResultReplay::pass(const QString &id, const QList<QByteArray> &answers)
{
    QList<QByteArray> now;
    QList<QByteArray> results;
    for (const QByteArray &frame : answers)
        (isResult(frame) ? results : now) << frame;
    if (results.isEmpty())
        return now;
    // Recorded before doubling, so repeatLast() sends one copy; with answers [ack, event] under a
    // held and repeated ID, [ack] is returned and [event, event] waits.
    m_last.insert(id, results);
    if (m_repeated.contains(id))
        results += results;
    if (m_holding.contains(id))
        m_held[id] += results;
    else
        now += results;
    return now;
}
