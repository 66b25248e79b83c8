#pragma once

#include "pagewire.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QObject;

// The results a page waits for. A result or event of the dongle ("DD")
// carries no request number, only what it names (a BIG, a CIG, a stream
// handle), so a page counts its requests per command and per what they name.
// A result that answers none of them (a repeat, a stray, one for something
// gone meanwhile) is the page's to drop.
class PendingResults
{
public:
    // What a result is to the page.
    enum class Answer {
        Request,   // the answer to a request the page still waits on
        Abandoned, // owed to a request given up (its row went): consumed, never taken for a later one
        None       // answers no request: a repeat or a stray
    };

    // Sends `command` through `wire`, then awaits one result for each key;
    // nothing when the command did not leave, and no more once its
    // acknowledgement refuses it or is unreadable (a refused command brings
    // no result). The
    // acknowledgement is logged as the wire logs it; `context` is the object
    // it is handed to as long as it lives (the page or its dialog).
    bool send(const PageWire &wire, QObject *context, const QString &command, const QList<quint64> &keys,
              const PageWire::Values &fields);
    // A result of `command` for `key` came: what it answers, which is then answered.
    Answer take(const QString &command, quint64 key);
    // Some request of `command` still awaits its result.
    bool awaits(const QString &command) const;
    // The requests of `command` for `key` are given up (what they named has
    // gone); the results they still owe are consumed when they come.
    void abandon(const QString &command, quint64 key);

private:
    using Key = QPair<QString, quint64>;

    // One request's result still to come.
    struct Owed
    {
        quint64 request = 0;
        bool abandoned = false;
    };

    void refused(const Key &key, quint64 request);

    // Per command and key, in the order the requests left (the dongle answers in that order).
    QHash<Key, QList<Owed>> m_owed;
    quint64 m_lastRequest = 0;
};
