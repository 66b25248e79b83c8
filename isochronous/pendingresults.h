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
    // Sends `command` through `wire`, then awaits one result for each key;
    // nothing when the command did not leave, and no more once its
    // acknowledgement refuses it (a refused command brings no result). The
    // acknowledgement is logged as the wire logs it; `context` is the object
    // it is handed to as long as it lives (the page or its dialog).
    bool send(const PageWire &wire, QObject *context, const QString &command, const QList<quint64> &keys,
              const PageWire::Values &fields);
    // A result of `command` for `key` came: true when it answers a request,
    // which is then answered.
    bool take(const QString &command, quint64 key);
    // Some request of `command` still awaits its result.
    bool awaits(const QString &command) const;

private:
    using Key = QPair<QString, quint64>;

    void forget(const QString &command, quint64 key);

    QHash<Key, int> m_counts;
};
