#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "portlister.h"

// The port box's look at the name of the port its tab lost. The name is
// looked at often (a stat, no probe); a device under it is asked a few times
// while a restarting dongle may still answer, then left alone until the name
// leads to another device. A device whose node looks as before (a
// pseudo-terminal's number reused) is told by no port watcher, hence the look.
class LostPortLook : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        // How often the name is looked at.
        int lookMs = 200;
        // A silent device is asked again after this, then after twice as long each time.
        int firstRetryMs = 1000;
        // Probes one device under the name gets, the first one included.
        int probes = 4;
    };

    explicit LostPortLook(QObject *parent = nullptr);

    void setTimings(const Timings &timings);
    Timings timings() const { return m_timings; }

    // The tab lost its dongle on `port`: the device under the name now is
    // the one lost, asked by the box's next list.
    void lookFor(const QString &port);
    // A port was connected: there is no lost port any more.
    void forget();
    // The tab's own lost port; empty when there is none.
    QString port() const { return m_port; }

    // Looks only while the box is shown.
    void resume();
    void pause();

    // A probe asks the name now (the box's own, or one of every port).
    void asked();
    // A dongle answered under the name: it is asked no more.
    void answered();

    // No probe is due by itself until the name leads to another device.
    bool resting() const;
    // How often the name was looked at.
    int looks() const { return m_looks; }

signals:
    // The device under the name is due a probe; asked() tells when it starts.
    void sig_probeDue(const QString &port);

private:
    void look();

    Timings m_timings;
    QTimer m_timer;
    QString m_port;
    Platform::DeviceIdentity m_seen;
    // Probes the device under the name got, and when the last one began.
    int m_asked = 0;
    QElapsedTimer m_lastAsked;
    bool m_answered = false;
    int m_looks = 0;
};
