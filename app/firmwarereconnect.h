#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "portlister.h"
#include "refreshdonglethread.h"

class CMsg;
class CSelectDongleDialog;
class LogManager;

// Finds a dongle again after a firmware download, one step per timer tick:
// first its port is closed and the ports probed, then each tick looks at what
// the last probe heard. Nothing but the probe reaches a port before a dongle
// answered there, and a dongle slow to start after its run is waited for
// until the attempts are used. A dongle back under the download's port name
// is reopened; under another name only when it is this very device by the
// USB serial number of its port. What a dongle reports of itself is the same
// for every dongle of its kind, so where the ports have no serial numbers a
// dongle under another name is left to the user, who chooses in the port
// box, and so is one under the old name once that name leads to another node
// while others of its kind answer elsewhere.
class FirmwareReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 2000;
    static constexpr int Attempts = 5;
    // At the end: Held, its port open in another program; NoDongle, a device
    // there that never answered as a dongle; Choose, dongles of its kind it
    // cannot tell apart (at once when its own port's is among them).
    enum class Step { Waiting, Reopened, GaveUp, NoDongle, Held, Choose };

    // What tells the dongle apart, taken as the download starts: its port may
    // go, and what the port box knew of it with it, before the download ends.
    struct Identity
    {
        QString serialNumber; // of the USB device behind the port; empty: none
        bool reported = false;
        DongleProbeInfo report;
        Platform::DeviceIdentity node; // what the port's name led to
    };
    struct Choice
    {
        QString port;          // the dongle's port to reopen; empty: none it can tell
        QStringList candidates; // dongles of its kind elsewhere, for the user to choose from
    };
    // Given what answered where (heard) and the serial number behind each
    // device path (serials), picks the dongle of the download's port.
    // `nodeKept`: the port's name still leads to the node it led to as the
    // download started, so a dongle there is this one.
    static Choice choose(const QString &port, const Identity &identity, const QMap<QString, DongleProbeInfo> &heard,
                         const QHash<QString, QString> &serials, bool nodeKept = true);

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
    // Who holds its port, as the last probe found it (Step::Held).
    UnavailablePort held() const { return m_held; }

private:
    void startProbe();
    Step takeStep(CSelectDongleDialog *dialog);
    Step endOfAttempts() const;

    CMsg *m_link;
    LogManager *m_logger;
    QTimer m_timer;
    int m_stage = 0;
    int m_attempts = 0;
    QString m_port;
    Identity m_identity;
    QPointer<RefreshDongleThread> m_probe;
    bool m_stepping = false;
    QVector<QString> m_asked;
    QMap<QString, DongleProbeInfo> m_heard;
    QStringList m_unavailable;
    QStringList m_candidates;
    UnavailablePort m_held; // its port name empty: none
    QHash<QString, QString> m_serials;
    // What the dongles this tab reopened said of themselves, for the next download.
    QHash<QString, DongleProbeInfo> m_reopened;
};
