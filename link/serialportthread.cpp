#include "serialportthread.h"

#include "crashhandler.h"
#include "logger.h"
#include "serialport.h"

#include <QMutexLocker>

#include <limits>

namespace {
// What a queued frame costs beyond its bytes: the array header and the
// queue's own book-keeping, so a flood of tiny frames is bounded too.
constexpr qint64 FrameOverhead = 64;

qint64 costOf(const QByteArray &frame)
{
    return frame.size() + FrameOverhead;
}
} // namespace

SerialPortThread::SerialPortThread(QObject *parent)
    : QThread(parent)
    , m_framer(this)
{
}

SerialPortThread::~SerialPortThread()
{
    stop();
    wait();
}

void SerialPortThread::setPort(Platform::SerialPort *port)
{
    m_port = port;
    m_readErrorReported = false;
    {
        QMutexLocker locker(&m_queueMutex);
        m_pendingFailure.clear();
    }
    m_wakeUp.clear();
    m_running = true;
}

void SerialPortThread::setBacklogLimits(qint64 bytes, qint64 ms, qint64 stateBytes)
{
    QMutexLocker locker(&m_queueMutex);
    m_backlogBytes = bytes;
    m_backlogMs = ms;
    m_stateBacklogBytes = stateBytes;
}

qint64 SerialPortThread::stateBacklogBytes() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_stateBacklogBytes;
}

void SerialPortThread::stop()
{
    m_running = false;
    m_wakeUp.wake();
}

void SerialPortThread::parseRcvData(const QByteArray &data)
{
    beginPass();
    m_framer.parse(data, m_passArrivalMs);
    handOver();
}

void SerialPortThread::run()
{
    // A stack overflow on this thread still gets its crash report.
    Platform::installCrashStackForThisThread();
    if (m_readBuffer.size() != ReadBufferSize)
        m_readBuffer.resize(ReadBufferSize);
    char *buffer = m_readBuffer.data();
    m_readClock.start();
    m_lastReadNs = std::numeric_limits<qint64>::min() / 2;

    // After a gathering wait bytes are most likely there: read without asking poll.
    bool bytesLikely = false;
    while (m_running.load()) {
        const int pollMs = m_pollIntervalMs.load();
        qint64 got = 0;
        if (bytesLikely && m_port)
            got = m_port->readAvailable(buffer, ReadBufferSize);
        bytesLikely = false;
        if (got == 0) {
            // Asleep until bytes come or stop() wakes us, unless the framer has
            // something due: a started frame to give up, skipped bytes to report.
            int waitMs = -1;
            const qint64 deadline = m_framer.stallDeadline();
            if (deadline >= 0)
                waitMs = int(qBound<qint64>(0, deadline - uplinkClockMs() + 1, 60000));
            if (m_framer.hasSkippedRun())
                waitMs = waitMs < 0 ? pollMs : qMin(waitMs, pollMs);
            got = m_port ? m_port->read(buffer, ReadBufferSize, waitMs, m_wakeUp.handle()) : -1;
        }
        if (got > 0) {
            beginPass();
            m_framer.parse(buffer, got, m_passArrivalMs);
            handOver();
            bytesLikely = gatherAfter(got);
            continue;
        }
        if (got == 0) {
            m_wakeUp.clear();
            // A quiet pass: a frame whose bytes stopped coming is given up,
            // and a run of skipped bytes is over. A failing port keeps its
            // bytes for after the next opening.
            m_framer.timePassed(uplinkClockMs());
            m_framer.flushSkipped();
            handOver();
            continue;
        }
        if (!m_readErrorReported) {
            m_readErrorReported = true;
            const QString reason = m_port ? m_port->readErrorString() : QStringLiteral("no port");
            queueLog(QStringLiteral("Reading %1 failed: %2").arg(m_port ? m_port->path() : QString(), reason),
                     LogLevel::Error);
            m_cutFailure = reason;
            handOver();
        }
        // A hung-up device wakes poll at once; do not spin on it.
        QThread::msleep(ulong(pollMs));
    }
}

// At the line's pace bytes come a few at a time, and each wake-up costs far
// more than reading them (tens of microseconds, mostly the scheduler's).
// While bytes keep coming no faster than the line carries, the next read
// waits a moment and takes several frames at once. Bytes that come seldom
// (a lone answer) are read and handed over at once and cost no extra
// wake-up; stop() ends the wait; faster input (a burst through a
// pseudo-terminal) is read on at once.
bool SerialPortThread::gatherAfter(qint64 got)
{
    const qint64 now = m_readClock.nsecsElapsed();
    const qint64 since = now - m_lastReadNs;
    m_lastReadNs = now;
    const int gatherMs = m_gatherMs.load();
    // Reads further apart than two waits would each cost a wake-up anyway.
    if (gatherMs <= 0 || since > 2 * qint64(gatherMs) * 1000000)
        return false;
    // Twice the line's rate: a driver may hand over what it held back. More
    // than the line carries in two waits means the reader was held up (a
    // busy machine) with bytes piling up faster than any line: read on.
    const double lineBytesPerNs = double(UplinkFramer::LineBytesPerSecond) / 1e9;
    if (double(got) > 2.0 * lineBytesPerNs * double(since)
        || double(got) > 2.0 * lineBytesPerNs * double(gatherMs) * 1e6)
        return false;
    // Bytes already waiting again came faster than the line, however slow the
    // last read looked (the reader and the writer were both held up).
    if (m_port && m_port->bytesAvailable() > GatherSkipBytes)
        return false;
    m_wakeUp.wait(gatherMs);
    return true;
}

void SerialPortThread::uplinkFrame(UplinkFramer::Route route, const QByteArray &frame)
{
    m_cut.append(UplinkFrame {frame, m_passArrivalMs, route});
}

void SerialPortThread::framingLog(const QString &text, int level)
{
    queueLog(text, level);
}

void SerialPortThread::queueLog(const QString &text, int level)
{
    m_cutLogs.append(qMakePair(text, level));
}

void SerialPortThread::beginPass()
{
    // Stamped under the lock, so whoever asks heardUpToMs() after this
    // moment sees these bytes as not yet taken.
    QMutexLocker locker(&m_queueMutex);
    m_passArrivalMs = uplinkClockMs();
    m_cuttingSinceMs = m_passArrivalMs;
}

void SerialPortThread::handOver()
{
    if (m_cut.isEmpty() && m_cutLogs.isEmpty()) {
        if (m_cuttingSinceMs >= 0) {
            QMutexLocker locker(&m_queueMutex);
            m_cuttingSinceMs = -1;
        }
        return;
    }
    bool announce = false;
    {
        QMutexLocker locker(&m_queueMutex);
        m_cuttingSinceMs = -1;
        for (UplinkFrame &frame : m_cut) {
            if (!m_watched.isEmpty() && frame.frame == m_watched)
                m_watchedArrivalMs = frame.arrivalMs;
            const UplinkKind::Kind kind = UplinkKind::of(frame.route, frame.frame);
            (UplinkKind::isDroppable(kind) ? m_pendingBytes : m_pendingStateBytes) += costOf(frame.frame);
            m_pending.emplace_back(std::move(frame), kind);
        }
        m_pendingLogs += m_cutLogs;
        if (!m_cutFailure.isEmpty())
            m_pendingFailure = m_cutFailure;
        trimBacklog();
        if (m_pendingLogs.size() > MaxPendingLogLines) {
            const int excess = m_pendingLogs.size() - MaxPendingLogLines;
            m_pendingLogs.remove(0, excess);
            m_droppedLogLines += excess;
        }
        announce = !m_readyAnnounced;
        m_readyAnnounced = true;
    }
    m_cut.clear();
    m_cutLogs.clear();
    m_cutFailure.clear();
    if (announce)
        m_readyNotice.wake();
}

// Called with m_queueMutex held.
void SerialPortThread::trimBacklog()
{
    // Data is dropped oldest first: the newest tells what goes on now.
    const qint64 now = uplinkClockMs();
    const auto tooMuch = [&](const Pending &pending) {
        return UplinkKind::isDroppable(pending.kind)
            && (m_pendingBytes > m_backlogBytes || now - pending.arrivalMs > m_backlogMs);
    };
    while (m_pendingBytes > 0) {
        while (m_stateAhead < m_pending.size() && !UplinkKind::isDroppable(m_pending[m_stateAhead].kind))
            ++m_stateAhead;
        std::size_t end = m_stateAhead;
        while (end < m_pending.size() && tooMuch(m_pending[end])) {
            m_pendingBytes -= costOf(m_pending[end].bytes);
            ++end;
        }
        if (end == m_stateAhead)
            break;
        dropData(m_stateAhead, end);
    }
    // Past their own bound only: a window stuck for good, or a dongle that
    // sends nothing but results. Data older than them goes first.
    while (!m_pending.empty() && m_pendingStateBytes > m_stateBacklogBytes) {
        Pending &front = m_pending.front();
        if (UplinkKind::isDroppable(front.kind)) {
            m_pendingBytes -= costOf(front.bytes);
            dropData(0, 1);
            continue;
        }
        m_pendingStateBytes -= costOf(front.bytes);
        ++m_droppedFrames[UplinkKind::State];
        ++m_stateFramesGone;
        if (m_stateAhead > 0)
            --m_stateAhead;
        m_pending.pop_front();
    }
}

// Called with m_queueMutex held; every frame before `first` changes state.
void SerialPortThread::dropData(std::size_t first, std::size_t end)
{
    const quint64 after = m_stateFramesGone + first;
    for (std::size_t i = first; i < end; ++i) {
        const Pending &dropped = m_pending[i];
        noteDrop(UplinkDrop::of(dropped.route, dropped.bytes, dropped.kind), after);
    }
    const auto begin = m_pending.begin();
    m_pending.erase(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(end));
}

void SerialPortThread::noteDrop(const UplinkDrop &drop, quint64 afterStateFrames)
{
    ++m_droppedFrames[drop.kind];
    if (m_dropNotices.empty() || m_dropNotices.back().afterStateFrames != afterStateFrames)
        m_dropNotices.push_back(DropNotice {afterStateFrames, {}});
    drop.addTo(m_dropNotices.back().drops);
}

void SerialPortThread::handOverDrops(Handover &handover)
{
    while (!m_dropNotices.empty() && m_dropNotices.front().afterStateFrames <= m_stateFramesGone) {
        handover.drops.append(Handover::Dropped {int(handover.frames.size()), std::move(m_dropNotices.front().drops)});
        m_dropNotices.pop_front();
    }
}

SerialPortThread::Handover SerialPortThread::takeBatch(int maxFrames)
{
    Handover handover;
    QMutexLocker locker(&m_queueMutex);
    // A window that was stuck longer than the bound gets no stale frames.
    trimBacklog();
    const int count = int(qMin<qint64>(maxFrames, qint64(m_pending.size())));
    handover.frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (!m_dropNotices.empty())
            handOverDrops(handover);
        Pending &front = m_pending.front();
        if (UplinkKind::isDroppable(front.kind)) {
            m_pendingBytes -= costOf(front.bytes);
        } else {
            m_pendingStateBytes -= costOf(front.bytes);
            ++m_stateFramesGone;
            if (m_stateAhead > 0)
                --m_stateAhead;
        }
        handover.frames.append(UplinkFrame {std::move(front.bytes), front.arrivalMs, front.route});
        m_pending.pop_front();
    }
    handOverDrops(handover);
    handover.logLines.swap(m_pendingLogs);
    handover.droppedFrames = m_droppedFrames;
    handover.droppedLogLines = m_droppedLogLines;
    m_droppedFrames = {};
    m_droppedLogLines = 0;
    handover.more = !m_pending.empty();
    if (!handover.more)
        handover.readFailure.swap(m_pendingFailure);
    // The taker comes back by itself while more waits.
    m_readyAnnounced = handover.more;
    return handover;
}

void SerialPortThread::clearReadyNotice()
{
    m_readyNotice.clear();
}

qint64 SerialPortThread::heardUpToMs(qint64 nowMs) const
{
    QMutexLocker locker(&m_queueMutex);
    qint64 heard = nowMs;
    if (m_cuttingSinceMs >= 0)
        heard = qMin(heard, m_cuttingSinceMs);
    if (!m_pending.empty())
        heard = qMin(heard, m_pending.front().arrivalMs);
    return heard;
}

void SerialPortThread::watchArrivals(const QByteArray &frame)
{
    QMutexLocker locker(&m_queueMutex);
    m_watched = frame;
    m_watchedArrivalMs = -1;
}

qint64 SerialPortThread::lastWatchedArrivalMs() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_watchedArrivalMs;
}
