#pragma once

#include <QHash>
#include <QList>
#include <QString>

// How a behaviour of the simulated dongle meets the next stops (a Stop Scan,
// a Disconnect, an Advertising Stop ...) of one downlink ID, in order; once
// the list is spent it carries them out again.
//
//   scan->stopFates().set("01@03", StopFates::failsThenBusy());
//   // the next Stop Scan is taken and its result fails, the scan going on;
//   // the one after is refused as busy; later ones stop the scan
class StopFates
{
public:
    enum Fate {
        CarriedOut,  // acknowledged, carried out, its result says so
        ResultFails, // acknowledged with 0, then its result fails with FailedStatus: nothing stops
        RefusedBusy, // its acknowledgement refuses it with BusyStatus
    };
    // The result's status: the dongle took the stop and could not carry it out.
    static constexpr quint8 FailedStatus = 0x0C;
    static constexpr quint8 BusyStatus = 0x06;

    // The stop is taken and fails, then the next is refused as busy.
    static QList<Fate> failsThenBusy() { return {ResultFails, RefusedBusy}; }

    void set(const QString &id, const QList<Fate> &fates) { m_fates.insert(id.toUpper(), fates); }
    // The fate of a stop of `id` arriving now.
    Fate next(const QString &id)
    {
        QList<Fate> &fates = m_fates[id.toUpper()];
        return fates.isEmpty() ? CarriedOut : fates.takeFirst();
    }
    void clear() { m_fates.clear(); }

private:
    QHash<QString, QList<Fate>> m_fates;
};
