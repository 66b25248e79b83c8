#include "pendingresults.h"

bool PendingResults::send(const PageWire &wire, QObject *context, const QString &command,
                          const QList<quint64> &keys, const PageWire::Values &fields)
{
    const PageWire::Answer answer(context, [this, wire, command, keys](const QByteArray &frame) {
        // A lost acknowledgement says nothing of the command: its result may still come.
        if (frame.isEmpty())
            return;
        const std::optional<uchar> status = wire.acknowledge(frame, command);
        if (status && *status != 0) {
            for (quint64 key : keys)
                forget(command, key);
        }
    });
    if (!wire.send(command, fields, {}, answer))
        return false;
    for (quint64 key : keys)
        ++m_counts[qMakePair(command, key)];
    return true;
}

bool PendingResults::take(const QString &command, quint64 key)
{
    const Key pending = qMakePair(command, key);
    if (!m_counts.contains(pending))
        return false;
    forget(command, key);
    return true;
}

bool PendingResults::awaits(const QString &command) const
{
    for (auto pending = m_counts.cbegin(); pending != m_counts.cend(); ++pending) {
        if (pending.key().first == command)
            return true;
    }
    return false;
}

void PendingResults::forget(const QString &command, quint64 key)
{
    const auto pending = m_counts.find(qMakePair(command, key));
    if (pending == m_counts.end())
        return;
    if (--pending.value() <= 0)
        m_counts.erase(pending);
}
