#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QVector>

#include "portlister.h"
#include "serialport.h"

// What a dongle tells about itself in its probe reply.
struct DongleProbeInfo
{
    QString dongleName = QStringLiteral("Unknown");
    QString manufacturer = QStringLiteral("Unknown");
    QString product = QStringLiteral("Unknown");
    QString firmwareVersion = QStringLiteral("Unknown");
    QString hardwareVersion = QStringLiteral("Unknown");
    QString description;
    QString sdkVersion = QStringLiteral("Unknown");
};

struct DongleProbeResult
{
    QString portName;
    DongleProbeInfo info;
};

// A port the probe could not ask, for a reason the user can act on.
struct UnavailablePort
{
    QString portName;
    Platform::SerialPort::Refusal refusal = Platform::SerialPort::InUseElsewhere;
    QString holder; // "minicom (process 1234)", as far as it can be seen
    QString reason; // the system's words
    QVector<qint64> holderPids = {}; // the processes seen holding it, to be asked again
};

// Asks every listed port whether a dongle answers behind it. One object per
// refresh: set the list (or let it list the ports itself), start it, take the
// results after finished().
class RefreshDongleThread : public QThread
{
    Q_OBJECT

public:
    explicit RefreshDongleThread(QObject *parent = nullptr);
    // Waits for a running probe: it ends by itself within a few hundred ms.
    ~RefreshDongleThread() override;

    void setPortList(const QVector<QString> &ports);
    // Lists every port there is when it runs and probes them all but the one
    // whose device path is `ownPath` (a link's own port, never probed):
    // listing takes milliseconds, which the window's thread must not wait.
    void listEveryPort(const QString &ownPath);
    // With listEveryPort: `port` is asked too when the list has no port of
    // its device and the device is there (a port opened by its path).
    void alsoAsk(const QString &port) { m_alsoAsk = port; }
    // What it listed, in the list's order; empty unless it was to list.
    QVector<QString> listedPorts() const;
    // The same ports as the system described them when listed.
    QVector<Platform::PortInfo> listedPortInfo() const { return m_listedInfo; }
    // The ports it asked (or was to ask), in order.
    QVector<QString> askedPorts() const { return m_ports; }
    QVector<DongleProbeResult> getResults() const;
    // The ports held by someone else or closed to this user, in list order.
    QVector<UnavailablePort> getUnavailablePorts() const;

    // The request every port is sent: layer 0, opcode 0, no payload, checksum.
    static QByteArray probeRequest();
    // The record of a reply; every field keeps its default unless the reply
    // holds 0xBB 00 00 followed by the six length-prefixed texts.
    static DongleProbeInfo parseReply(const QByteArray &reply);
    // The first whole probe reply in what a port sent after the request:
    // 0xBB 00 00 and six complete texts of UTF-8 without control characters.
    // Checksum-valid uplink frames around it (a dongle still streaming) are
    // passed over whole, so bytes inside them are never taken for a reply.
    // Empty when there is none.
    static QByteArray findReply(const QByteArray &received);

protected:
    void run() override;

private:
    void probe();

    bool m_listing = false;
    QString m_ownPath;
    QVector<QString> m_listed;
    QVector<Platform::PortInfo> m_listedInfo;
    QString m_alsoAsk;
    QVector<QString> m_ports;
    QVector<DongleProbeResult> m_results;
    QVector<UnavailablePort> m_unavailable;
};
