#pragma once

#include "pagewire.h"

#include <QHash>

// Stops (a Disconnect, an end, a removal) the dongle took, or may have, whose
// result or event has not come, by what they stop. While one is owed, a
// refusal of another says the dongle holds nothing to stop: the result of the
// one it took was lost, and what the page shows as held is over.
template<typename Key>
class StopsTaken
{
public:
    // Hears the acknowledgement of a stop of `key`; one not refused may have
    // been carried out and is counted. True for a refusal after such a one.
    bool refusalSaysEnded(const Key &key, const PageWire::Acknowledgement &acknowledgement)
    {
        if (!acknowledgement.failed()) {
            ++m_owed[key];
            return false;
        }
        return acknowledgement.outcome() == PageWire::Acknowledgement::Refused && isOwed(key);
    }
    // A result answers one of them.
    void resultCame(const Key &key)
    {
        const auto it = m_owed.find(key);
        if (it != m_owed.end() && --it.value() <= 0)
            m_owed.erase(it);
    }
    bool isOwed(const Key &key) const { return m_owed.value(key) > 0; }
    // It ended, or a new one took its key: no earlier stop speaks for it.
    void forget(const Key &key) { m_owed.remove(key); }
    void clear() { m_owed.clear(); }

private:
    QHash<Key, int> m_owed;
};
