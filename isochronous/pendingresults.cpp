/*
 * Keeps, per command and key, a queue of requests whose results are still owed. send adds one
 * entry per key once the wire has taken the command. take pops the oldest entry when a result
 * comes. abandon marks entries so their results are consumed rather than credited to later
 * requests. A refusing acknowledgement removes only its own request's entries, found by request
 * number.
 */
#include "pendingresults.h"

#include <algorithm>

bool PendingResults::send(const PageWire &wire, QObject *context, const QString &command,
                          const QList<quint64> &keys, const PageWire::Values &fields)
{
    // The number is only stored in m_lastRequest once the wire took the command, so a send that
    // did not leave leaves no entry with that number.
    const quint64 request = m_lastRequest + 1;
    // The request number is captured by value, so a refusal that comes after later sends removes
    // only its own entries: with requests 1 and 2 owed for one key, refusing 1 leaves only 2.
    PageWire::Answer answer(context, [this, command, keys, request](const PageWire::Acknowledgement &acknowledgement) {
        // A lost acknowledgement says nothing of the command: its result may still come.
        if (!acknowledgement.failed())
            return;
        for (quint64 key : keys)
            refused(qMakePair(command, key), request);
    });
    answer.quietLoss();
    if (!wire.send(command, fields, {}, answer))
        return false;
    m_lastRequest = request;
    for (quint64 key : keys)
        m_owed[qMakePair(command, key)].append({request, false});
    return true;
}

PendingResults::Answer PendingResults::take(const QString &command, quint64 key)
{
    const auto owed = m_owed.find(qMakePair(command, key));
    if (owed == m_owed.end())
        return Answer::None;
    // The oldest entry is answered first, as the dongle answers in send order; an emptied key is
    // erased, so a further result for it gets None.
    const bool abandoned = owed->takeFirst().abandoned;
    if (owed->isEmpty())
        m_owed.erase(owed);
    return abandoned ? Answer::Abandoned : Answer::Request;
}

bool PendingResults::awaits(const QString &command) const
{
    for (auto owed = m_owed.cbegin(); owed != m_owed.cend(); ++owed) {
        if (owed.key().first == command
            && std::any_of(owed->cbegin(), owed->cend(), [](const Owed &one) { return !one.abandoned; }))
            return true;
    }
    return false;
}

void PendingResults::abandon(const QString &command, quint64 key)
{
    const auto owed = m_owed.find(qMakePair(command, key));
    if (owed == m_owed.end())
        return;
    // Every owed entry for the key is marked, including several sent one after another.
    for (Owed &one : *owed)
        one.abandoned = true;
}

void PendingResults::refused(const Key &key, quint64 request)
{
    const auto owed = m_owed.find(key);
    if (owed == m_owed.end())
        return;
    owed->erase(std::remove_if(owed->begin(), owed->end(),
                               [request](const Owed &one) { return one.request == request; }),
                owed->end());
    if (owed->isEmpty())
        m_owed.erase(owed);
}
