#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "refreshdonglethread.h"

class CMsg;
class CSelectDongleDialog;
class LogManager;

// Finds a dongle again after a firmware download, one step per timer tick:
// first its port is closed and the ports probed, then each tick looks at what
// the last probe heard. Nothing but the probe reaches a port before a dongle
// answered there. A dongle back under the download's port name is reopened;
// under another name only when it is this very device by the USB serial
// number of its port. What a dongle reports of itself is the same for every
// dongle of its kind, so where the ports have no serial numbers a dongle under
// another name is left to the user, who chooses in the port box. A device
// under the old name that answers as no dongle ends the wait at once.
class FirmwareReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 2000;
    static constexpr int Attempts = 5;
    enum class Step { Waiting, Reopened, GaveUp, NoDongle, Choose };

    // What tells the dongle apart, taken as the download starts: its port may
    // go, and what the port box knew of it with it, before the download ends.
    struct Identity
    {
        QString serialNumber; // of the USB device behind the port; empty: none
        bool reported = false;
        DongleProbeInfo report;
    };
    struct Choice
    {
        QString port;          // the dongle's port to reopen; empty: none it can tell
        QStringList candidates; // dongles of its kind elsewhere, for the user to choose from
    };
    // Given what answered where (heard) and the serial number behind each
    // device path (serials), picks the dongle of the download's port.
    static Choice choose(const QString &port, const Identity &identity, const QMap<QString, DongleProbeInfo> &heard,
                         const QHash<QString, QString> &serials);

    FirmwareReconnect(CMsg *link, LogManager *logger, QObject *parent = nullptr);
    ~FirmwareReconnect() override;

    QTimer *timer() { return &m_timer; }
    void remember(const QString &port, const CSelectDongleDialog *dialog);
    // Starts the ticks for the port remember() was given.
    void start();
    void stop();
    Step step(CSelectDongleDialog *dialog);
    QString port() const { return m_port; }
    // Free dongles of its kind the tab could not tell from its own, as the
    // last probe heard them: the user chooses.
    QStringList candidates() const { return m_candidates; }

private:
    void startProbe();
    Step takeStep(CSelectDongleDialog *dialog);

    CMsg *m_link;
    LogManager *m_logger;
    QTimer m_timer;
    int m_stage = 0;
    int m_attempts = 0;
    QString m_port;
    Identity m_identity;
    QPointer<RefreshDongleThread> m_probe;
    bool m_stepping = false;
    QMap<QString, DongleProbeInfo> m_heard;
    QStringList m_unavailable;
    QStringList m_candidates;
    // What the dongles this tab reopened said of themselves, for the next download.
    QHash<QString, DongleProbeInfo> m_reopened;
};
