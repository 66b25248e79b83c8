#pragma once

#include "pagewire.h"

#include <QHash>

// Stops (a Stop Scan, a Cancel, an end, a removal, a Disconnect) the dongle
// took, or may have, whose result or event has not come, by what they stop.
// Every page that ends something keeps its stops here, in one form.
//
// A stop the dongle took may have ended what it stops; while one is owed, a
// refusal of another says the dongle holds nothing to stop: the result or
// event of the one it took was lost, and what the page shows as running is
// over. A result that says the thing ended answers every stop of it. A failed
// result (the dongle took the stop and could not carry it out, the thing goes
// on) answers the stop it belongs to and is itself a refusal: with no other
// taken stop owed, the thing stays as it is shown, and a later refusal reads
// nothing into it.
template<typename Key>
class StopsTaken
{
public:
    // The acknowledgement of a stop of `key` came. One not refused (accepted,
    // or lost on its way and so perhaps taken) is owed its result.
    void acknowledged(const Key &key, const PageWire::Acknowledgement &acknowledgement)
    {
        if (!acknowledgement.failed())
            ++m_owed[key];
    }
    // A result of a stop of `key` failed: it answers one of those owed.
    void failed(const Key &key)
    {
        const auto it = m_owed.find(key);
        if (it != m_owed.end() && --it.value() <= 0)
            m_owed.erase(it);
    }
    // What `key` names ended (a result or event said so, or a refusal was
    // read so), or a new one took its key: no earlier stop speaks for it.
    void ended(const Key &key) { m_owed.remove(key); }
    // Nothing sent so far will be answered (the dongle reset, the page's list emptied).
    void clear() { m_owed.clear(); }

    // The acknowledgement refuses a stop of `key` while a taken one is owed:
    // the dongle holds nothing to stop. Only asks; acknowledged() records.
    bool refusalSaysEnded(const Key &key, const PageWire::Acknowledgement &acknowledgement) const
    {
        return acknowledgement.outcome() == PageWire::Acknowledgement::Refused && isOwed(key);
    }
    // After failed() took a failed result's own stop: another taken stop of
    // `key` still owes its result, so the thing may have ended after all.
    bool anotherStopOwed(const Key &key) const { return isOwed(key); }

private:
    // A stop of `key` the dongle took may have ended it.
    bool isOwed(const Key &key) const { return m_owed.value(key) > 0; }

    QHash<Key, int> m_owed;
};
