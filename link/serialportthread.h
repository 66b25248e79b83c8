#pragma once

#include "uplinkbatch.h"
#include "uplinkdrop.h"
#include "uplinkframer.h"
#include "uplinkkind.h"
#include "wakeup.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <deque>

namespace Platform {
class SerialPort;
}

// The reader of one dongle's port: waits for bytes, cuts them into frames and
// hands them to the GUI thread in batches. Lives as long as its link; the
// parse state survives closing and reopening, so the start-up
// synchronisation on the reset event happens once per link.
//
// The hand-over is bounded: when the GUI thread falls further behind than
// the backlog limits, the oldest undelivered frames of data (UplinkKind) are
// dropped and counted by kind, so a flood from the port cannot grow memory
// without end. Frames that change state are kept however old: they come no
// faster than the program's commands and the air's connections, so their
// own bound is far above what a dongle sends; only past it are the oldest
// frames dropped whatever they are, and counted apart. What was dropped of
// each owner's data is handed over where the frames stood, so the page that
// owns it counts it in order (credits spent are spent) and says so.
class SerialPortThread : public QThread, private UplinkFramer::Listener
{
    Q_OBJECT

public:
    static constexpr int ReadBufferSize = 1048576;
    static constexpr int DefaultPollIntervalMs = 10;
    static constexpr int DefaultGatherMs = 20;
    // More than a USB serial adapter's packet waiting right after a read.
    static constexpr int GatherSkipBytes = 64;
    static constexpr qint64 DefaultBacklogBytes = 64LL * 1024 * 1024;
    static constexpr qint64 DefaultBacklogMs = 10000;
    // Frames that change state waiting for the GUI thread: at the full line
    // rate, minutes of nothing else.
    static constexpr qint64 DefaultStateBacklogBytes = 16LL * 1024 * 1024;
    // Log lines waiting for the GUI thread; the framer's lines are bounded
    // at their source, this only caps what is left.
    static constexpr int MaxPendingLogLines = 2000;

    // What the GUI thread takes in one go.
    struct Handover
    {
        UplinkBatch frames;
        // Drops told before the frame of index `before` (frames.size(): after all).
        struct Dropped
        {
            int before = 0;
            UplinkDrops drops;
        };
        QVector<Dropped> drops;
        QVector<QPair<QString, int>> logLines;
        UplinkKind::Counts droppedFrames {};  // by kind, since the last take
        qint64 droppedLogLines = 0;
        bool more = false;         // frames are still waiting
        // Why reading failed (the device vanished or hung up), once every
        // frame read before has been taken; empty while reading goes on.
        QString readFailure;
    };

    explicit SerialPortThread(QObject *parent = nullptr);
    ~SerialPortThread() override;

    // Hands over the port before each start and arms the loop, so a stop()
    // that comes right after start() is never lost.
    void setPort(Platform::SerialPort *port);
    // How long a run of skipped bytes may wait for its summary line, and the
    // pause after a read failure. The reader otherwise sleeps until bytes
    // come, a started frame is due, or stop() wakes it.
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }
    int pollInterval() const { return m_pollIntervalMs; }
    // After a read that came at the line's pace, how long the next read waits
    // so that it takes several frames in one wake-up; 0 reads on at once.
    void setGatherTime(int ms) { m_gatherMs = ms; }
    int gatherTime() const { return m_gatherMs; }
    // Bytes and age of the data waiting; bytes of the frames that change state.
    void setBacklogLimits(qint64 bytes, qint64 ms, qint64 stateBytes = DefaultStateBacklogBytes);
    qint64 stateBacklogBytes() const;
    // Silence after which a started frame is given up (plus the line time of
    // its missing bytes). Set it while the port is closed.
    void setStallGrace(int ms) { m_framer.setStallGrace(ms); }

    void stop();
    bool isRunningFlagSet() const { return m_running.load(); }

    // Cuts frames on the calling thread and queues them like read bytes.
    void parseRcvData(const QByteArray &data);
    int parseState() const { return m_framer.state(); }

    // Thread-safe. Takes at most maxFrames frames, oldest first, and every
    // waiting log line; the ready notice comes again for what arrives later.
    Handover takeBatch(int maxFrames);
    // A descriptor that becomes readable once when frames or log lines wait
    // and nobody was told yet (a kernel wake-up: cheaper for the reader than
    // a queued signal). The owner watches it and clears it before it takes.
    int readyNoticeHandle() const { return m_readyNotice.handle(); }
    void clearReadyNotice();
    // Every frame this reader took off the port before the returned time
    // has been taken: the arrival of the oldest frame not yet taken or still
    // being cut, else `nowMs` (read by the caller before this call).
    qint64 heardUpToMs(qint64 nowMs) const;
    // Notes when a frame equal to this one last came off the port, whether or
    // not the GUI thread gets to handle it (a backlog drop, a busy window).
    void watchArrivals(const QByteArray &frame);
    // Arrival of the last watched frame, or -1.
    qint64 lastWatchedArrivalMs() const;

protected:
    void run() override;

private:
    void uplinkFrame(UplinkFramer::Route route, const QByteArray &frame) override;
    void framingLog(const QString &text, int level) override;
    // Stamps the bytes just read with their arrival; until handOver() they
    // count as not yet taken.
    void beginPass();
    // Moves what one pass cut into the shared queue, within the limits.
    void handOver();
    void queueLog(const QString &text, int level);
    void trimBacklog();
    // Drops the data frames [first, end) of the queue, all data.
    void dropData(std::size_t first, std::size_t end);
    void noteDrop(const UplinkDrop &drop, quint64 afterStateFrames);
    // Moves the drops due before the next frame into the hand-over.
    void handOverDrops(Handover &handover);
    // True when it waited, so bytes are likely there.
    bool gatherAfter(qint64 got);

    UplinkFramer m_framer;
    Platform::SerialPort *m_port = nullptr;
    std::atomic<bool> m_running {false};
    std::atomic<int> m_pollIntervalMs {DefaultPollIntervalMs};
    std::atomic<int> m_gatherMs {DefaultGatherMs};
    QElapsedTimer m_readClock;
    qint64 m_lastReadNs = 0;
    Platform::WakeUp m_wakeUp;
    Platform::WakeUp m_readyNotice;
    // One report per opening: a vanished device fails every pass.
    bool m_readErrorReported = false;
    QByteArray m_readBuffer;

    // Reader side: cut in the current pass, not yet handed over.
    UplinkBatch m_cut;
    QVector<QPair<QString, int>> m_cutLogs;
    QString m_cutFailure;
    qint64 m_passArrivalMs = 0;

    // Shared with the GUI thread.
    mutable QMutex m_queueMutex;
    // Every frame waiting, in arrival order; flat, so an entry takes no more
    // room than the frame it holds.
    struct Pending
    {
        Pending(UplinkFrame &&frame, UplinkKind::Kind kind)
            : bytes(std::move(frame.frame))
            , arrivalMs(frame.arrivalMs)
            , route(frame.route)
            , kind(kind)
        {
        }
        QByteArray bytes;
        qint64 arrivalMs;
        UplinkFramer::Route route;
        UplinkKind::Kind kind;
    };
    std::deque<Pending> m_pending;
    // The first this many frames waiting change state: the oldest data
    // frame, the next to be dropped, is no nearer the front.
    std::size_t m_stateAhead = 0;
    // Frames that change state taken or dropped since the reader was made:
    // a drop is told after as many of them as came before it.
    quint64 m_stateFramesGone = 0;
    struct DropNotice
    {
        quint64 afterStateFrames;
        UplinkDrops drops;
    };
    std::deque<DropNotice> m_dropNotices;
    // Arrival of the bytes the reader is cutting, or -1 between passes.
    qint64 m_cuttingSinceMs = -1;
    QVector<QPair<QString, int>> m_pendingLogs;
    QString m_pendingFailure;
    qint64 m_pendingBytes = 0;
    qint64 m_pendingStateBytes = 0;
    UplinkKind::Counts m_droppedFrames {};
    qint64 m_droppedLogLines = 0;
    bool m_readyAnnounced = false;
    qint64 m_backlogBytes = DefaultBacklogBytes;
    qint64 m_backlogMs = DefaultBacklogMs;
    qint64 m_stateBacklogBytes = DefaultStateBacklogBytes;
    QByteArray m_watched;
    qint64 m_watchedArrivalMs = -1;
};
