#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class SimulatedDongle;

// What a behaviour's results and events ("DD" frames) meet on their way out,
// by the downlink ID of the command that brought them: kept back until
// released (a late answer), sent twice (a repeat on the way), or sent again
// later (a repeat long after). Acknowledgements always go at once.
//
//   replay.hold("06@02");                 // the next results of 06@02 wait
//   replay.release("06@02");              // ... and go now
//   replay.setRepeated("06@09", true);    // every result of 06@09 comes twice
//   replay.repeatLast("06@04");           // the last results of 06@04 come again
class ResultReplay
{
public:
    explicit ResultReplay(SimulatedDongle &dongle);

    void hold(const QString &id);
    void release(const QString &id);
    void setRepeated(const QString &id, bool repeated);
    void repeatLast(const QString &id);
    // The answers to a frame of `id` as they leave now.
    QList<QByteArray> pass(const QString &id, const QList<QByteArray> &answers);

private:
    QPointer<SimulatedDongle> m_dongle;
    QSet<QString> m_holding;
    QHash<QString, QList<QByteArray>> m_held;
    QSet<QString> m_repeated;
    QHash<QString, QList<QByteArray>> m_last;
};
