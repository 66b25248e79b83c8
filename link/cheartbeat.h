#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include "uplinkdispatcher.h"

#include <deque>

class CMsg;
class LogManager;
class QTimer;

// Watches whether the dongle's firmware still answers: sends "Heart Beat
// Detect" once per interval and declares the dongle dead when a heartbeat it
// was sent got no answer with status 0 within the dead threshold (20 s unless
// set otherwise).
//
// The dongle is judged only on heartbeats it was sent: each one's time counts
// from when it left the link for the port, and ends with the first good
// answer the reader saw come off the port after that, whether or not the
// window got to handle it. A window held still sends nothing and so makes no
// dongle look dead, nor does one that is busy with a flood of frames or drops
// some of them. A heartbeat that cannot leave (the port closed under it, or
// it stays queued behind a port that takes nothing for the threshold's worth
// of ticks) counts as sent and unanswered.
class CHeartBeat : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIntervalMs = 1000;
    static constexpr int DefaultDeadThresholdMs = 20000;

    CHeartBeat(CMsg *link, LogManager *logger, int interval = DefaultIntervalMs, QObject *parent = nullptr,
               int deadThresholdMs = DefaultDeadThresholdMs);

    void start();
    void stop();
    bool isRunning() const;

    void setInterval(int ms);
    int interval() const;
    void setDeadThreshold(int ms);
    int deadThreshold() const { return m_deadThresholdMs; }

signals:
    void dead();

public slots:
    void check();
    void onRcvMsg(QByteArray msg);

private:
    // A heartbeat sent and not known to be answered.
    struct Beat
    {
        quint64 frame = 0;     // the link's number for it; 0: it never reached the link
        qint64 queuedAtMs = 0;
        qint64 leftAtMs = -1;  // -1: still queued on the link
        int ticksQueued = 0;
    };

    void onHeartBeatAnswer(const QByteArray &msg);
    void onFrameLeft(quint64 frame, qint64 atMs);
    // Drops the beats answered since, and gives those the link dropped a time.
    void settleBeats(qint64 nowMs);
    // How long the oldest unanswered beat has gone unanswered.
    qint64 unansweredForMs(qint64 nowMs) const;

    CMsg *m_link = nullptr;
    LogManager *m_logger = nullptr;
    // Monotonic (uplinkClockMs), so a step of the wall clock neither kills a
    // live dongle nor hides a dead one.
    qint64 m_lastAnswerMs = 0;
    // Oldest first; no more than a threshold's worth, as older ones end the run.
    std::deque<Beat> m_beats;
    QTimer *m_timer = nullptr;
    int m_deadThresholdMs = DefaultDeadThresholdMs;
    UplinkDispatcher<CHeartBeat> m_dispatcher;
};
