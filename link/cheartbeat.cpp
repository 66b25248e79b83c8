/*
 * Sends a heartbeat command on each timer tick and emits dead once a heartbeat it sent goes
 * unanswered for the dead threshold. Each send is recorded as a Beat carrying the link's frame
 * number. onFrameLeft stamps when queued beats leave the link, and settleBeats drops the beats
 * that left at or before the last good answer. Good answers raise m_lastAnswerMs in two ways:
 * through the router subscription and dispatcher into onHeartBeatAnswer, and through the port
 * thread's watched arrivals that check reads. Nothing is sent until start is called.
 */
#include "cheartbeat.h"

#include "ccommand.h"
#include "cmsg.h"
#include "commandnames.h"
#include "logger.h"
#include "logmanager.h"
#include "serialportthread.h"
#include "uplinkheader.h"

#include <QTimer>

#include <algorithm>

CHeartBeat::CHeartBeat(CMsg *link, LogManager *logger, int interval, QObject *parent, int deadThresholdMs)
    : QObject(parent)
    , m_link(link)
    , m_logger(logger)
    , m_timer(new QTimer(this))
    , m_deadThresholdMs(deadThresholdMs)
    , m_dispatcher(this, logger, {{"BB@01@84", &CHeartBeat::onHeartBeatAnswer}})
{
    m_timer->setInterval(interval);
    m_lastAnswerMs = uplinkClockMs();
    if (m_link != nullptr) {
        m_link->router().subscribe(UplinkRouter::Rank::Heartbeat, &CMsg::sig_rcvGapMsg, this,
                                   &CHeartBeat::onRcvMsg);
        connect(m_link, &CMsg::sig_frameLeft, this, &CHeartBeat::onFrameLeft);
        // "Heart Beat Detect" answered with status 0, as the reader cuts it.
        m_link->portThread()->watchArrivals(QByteArray::fromHex("bb0184010000"));
    }
}

void CHeartBeat::start()
{
    if (!m_timer->isActive()) {
        m_timer->start();
        // UniqueConnection keeps a repeated start from connecting check twice.
        connect(m_timer, &QTimer::timeout, this, &CHeartBeat::check, Qt::UniqueConnection);
    }
    // Restarting resets the clock and the beats, so a new run is never judged on beats from an
    // earlier one.
    m_lastAnswerMs = uplinkClockMs();
    m_beats.clear();
}

void CHeartBeat::stop()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    disconnect(m_timer, &QTimer::timeout, this, &CHeartBeat::check);
}

bool CHeartBeat::isRunning() const
{
    return m_timer->isActive();
}

void CHeartBeat::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

int CHeartBeat::interval() const
{
    return m_timer->interval();
}

void CHeartBeat::setDeadThreshold(int ms)
{
    m_deadThresholdMs = ms;
}

void CHeartBeat::check()
{
    const qint64 now = uplinkClockMs();
    // This counts answers the reader saw even if they were never dispatched, and qMax keeps the
    // answer time from moving back.
    if (m_link != nullptr)
        m_lastAnswerMs = qMax(m_lastAnswerMs, m_link->portThread()->lastWatchedArrivalMs());
    settleBeats(now);
    if (unansweredForMs(now) >= m_deadThresholdMs) {
        m_logger->log(QStringLiteral("system busy or firmware dead"), LogLevel::Debug);
        // Stopping before emitting lets a handler that calls start begin a fresh run instead of
        // having it stopped.
        stop();
        emit dead();
        return;
    }
    static const QMap<QString, QVariant> noFields;
    if (!CCommand::sendMsg(m_link, m_logger, QString::fromLatin1(CMD_HEART_BEAT_DETECT), noFields, noFields)) {
        CCommand::logSendFailed(m_logger, QString::fromLatin1(CMD_HEART_BEAT_DETECT));
        // Nothing can answer it: it counts as sent and unanswered.
        m_beats.push_back(Beat{0, now, now, 0});
        return;
    }
    // The link's last queued frame number right after a successful send is taken as this
    // heartbeat's number.
    m_beats.push_back(Beat{m_link->lastQueuedFrame(), now, -1, 0});
}

void CHeartBeat::onFrameLeft(quint64 frame, qint64 atMs)
{
    for (Beat &beat : m_beats) {
        // A beat numbered at or below the frame that left is treated as having left too.
        if (beat.leftAtMs < 0 && beat.frame <= frame)
            beat.leftAtMs = atMs;
    }
}

void CHeartBeat::settleBeats(qint64 nowMs)
{
    for (Beat &beat : m_beats) {
        if (beat.leftAtMs >= 0)
            continue;
        // A closing port drops what is queued without sending it.
        if (m_link == nullptr || m_link->hasLeft(beat.frame))
            beat.leftAtMs = nowMs;
        else
            ++beat.ticksQueued;
    }
    const qint64 answeredUpTo = m_lastAnswerMs;
    m_beats.erase(std::remove_if(m_beats.begin(), m_beats.end(),
                                 [answeredUpTo](const Beat &beat) {
                                     // A beat that left no later than the last good answer counts
                                     // as answered.
                                     return beat.leftAtMs >= 0 && beat.leftAtMs <= answeredUpTo;
                                 }),
                  m_beats.end());
}

qint64 CHeartBeat::unansweredForMs(qint64 nowMs) const
{
    qint64 longest = 0;
    // For example, a 20000 ms threshold with a 1000 ms interval gives 20 ticks, and qMax avoids
    // dividing by zero.
    const qint64 stuckTicks = m_deadThresholdMs / qMax(1, m_timer->interval());
    for (const Beat &beat : m_beats) {
        if (beat.leftAtMs >= 0)
            longest = qMax(longest, nowMs - beat.leftAtMs);
        // Counted in ticks too, so a window held still is not taken for a port that takes nothing.
        else if (beat.ticksQueued >= stuckTicks)
            longest = qMax(longest, nowMs - beat.queuedAtMs);
    }
    return longest;
}

void CHeartBeat::onRcvMsg(QByteArray msg)
{
    m_dispatcher.dispatch(msg);
}

void CHeartBeat::onHeartBeatAnswer(const QByteArray &msg)
{
    CCommand::SDKProc(m_logger, msg);
    // An answer with a nonzero status leaves the clock untouched.
    if (UplinkHeader(msg).acknowledgement() != 0)
        return;
    const qint64 arrival = m_link != nullptr ? m_link->currentArrivalMs() : -1;
    // The arrival time of the frame being delivered is preferred, and the current time is used
    // when the link has none.
    m_lastAnswerMs = qMax(m_lastAnswerMs, arrival >= 0 ? arrival : uplinkClockMs());
}
