#pragma once

#include "acknowledgementmatcher.h"
#include "heardtimer.h"
#include "serialport.h"
#include "serialportthread.h"
#include "uplinkbatch.h"
#include "uplinkheader.h"
#include "uplinkkind.h"
#include "uplinkrouter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <thread>

class LogManager;
class QEventLoop;
class QSocketNotifier;
class SerialPortThread;

// The link of one dongle: its serial port, the reader thread and the send
// queue. Frames queued by sendMsg leave one per tick of the send timer, in
// order; uplink frames leave again on the signal of their layer.
//
// The reader hands frames over in batches. They are delivered in slices of
// a few milliseconds with the event loop running in between, so timers,
// painting and input go on however fast the dongle talks.
class CMsg : public QObject
{
    Q_OBJECT

public:
    static constexpr int HEADER_LENTH = UplinkHeader::Size;
    static constexpr int DefaultSendIntervalMs = 100;
    static constexpr int DeliverySliceMs = 10;
    // Links with more to deliver share one slice per event-loop round, so
    // five busy dongles keep the window as answering as one; a link's share
    // never drops below this.
    static constexpr int MinDeliverySliceUs = 2000;
    static constexpr int FramesPerTake = 256;
    // A backlog drop is reported at once, then at most this often.
    static constexpr int DropReportIntervalMs = 10000;

    explicit CMsg(LogManager *logManager, QObject *parent = nullptr, int sendIntervalMs = DefaultSendIntervalMs);
    ~CMsg() override;

    // The look at other programs' open files and the open itself run on a
    // thread of their own, the look growing with the machine's descriptors:
    // meanwhile the window paints and delivers, but takes no key or click.
    // Returns once the port is open (0) or refused (-1), like a plain call.
    int openPort(const QString &portName);
    // Between openPort's call and its return.
    bool isOpening() const { return m_opening; }
    void closePort();
    int sendMsg(const QByteArray &msg);
    void sendRawMsg(const QByteArray &msg);
    char generateCheckSum(const QByteArray &msg, char *checkSum);
    bool isOpen() const { return m_isOpen; }
    QString getPortName() const { return m_portName; }
    // After a failed openPort: why the port refused (its refusal, holder and
    // the system's words), for a message that names the reason.
    const Platform::SerialPort &port() const { return m_port; }

    // Takes effect at once when the port is open, else at the next opening.
    void setSendInterval(int ms);
    int sendInterval() const { return m_sendIntervalMs; }
    SerialPortThread *portThread() const { return m_portThread; }
    // Frames waiting for the send timer; senders on a timer of their own use
    // it to keep pace with the line instead of piling frames up.
    int queuedFrames() const { return m_sendQueue ? int(m_sendQueue->size()) : 0; }
    // Every queued frame gets the next number; a frame has left once the
    // send timer took it (or the port closed under it).
    quint64 lastQueuedFrame() const { return m_framesQueued; }
    bool hasLeft(quint64 frame) const { return frame <= m_framesTaken; }
    // The commands queued here that wait for their acknowledgement; a page
    // claims its own there. Its answer wait counts from when a command left.
    AcknowledgementMatcher &acknowledgements() { return m_acknowledgements; }
    // Where every page subscribes to the frames of its layer, in the order
    // the router writes down.
    UplinkRouter &router() { return m_router; }
    // How long a command that has left waits for its acknowledgement before
    // it is given up (AcknowledgementMatcher::DefaultAnswerWaitMs unless set),
    // and a page for a result once its command is acknowledged (PendingResults).
    void setAnswerWait(int ms);
    int answerWait() const { return m_acknowledgements.answerWait(); }
    // Runs the event loop until the frames queued so far have been written,
    // or for at most `maxTicks` send ticks; true when they all left.
    bool waitUntilSent(int maxTicks);

    // Arrival of the frame being delivered, or -1 outside a delivery.
    qint64 currentArrivalMs() const { return m_currentArrivalMs; }
    // The dongle is heard up to the returned time (uplinkClockMs): every
    // frame the reader took off the port before it has been delivered. It is
    // `nowMs` (read before the call) unless the window is behind: then the
    // arrival of the oldest frame still on its way. A wait for the dongle
    // ends only once it is heard up to the wait's end (HeardTimer), so an
    // answer that came in time is never given up while it waits here.
    qint64 heardUpToMs(qint64 nowMs) const;
    qint64 heardUpToMs() const { return heardUpToMs(uplinkClockMs()); }

signals:
    // Around the frames of one delivery pass, so a subscriber can gather
    // what the pass changes and show it once (a table inserting its rows).
    void sig_uplinkPassStarted();
    void sig_uplinkPassFinished();
    // Delivery went on (or found nothing to deliver): heardUpToMs() may
    // have moved, so a wait held for the frames before its end looks again.
    void sig_heardUpToChanged();
    // The queued frame `frame` (its number, as lastQueuedFrame() gave it)
    // went to the port at `atMs` (uplinkClockMs).
    void sig_frameLeft(quint64 frame, qint64 atMs);
    // The port has just been closed: senders on a timer of their own stop.
    void sig_portClosed();
    // The open port is lost: reading or writing it failed (the device
    // vanished or hung up), whatever the port list says. Comes once per
    // opening, after every frame read before it; the port stays open for
    // its owner to close.
    void sig_portLost(const QString &port, const QString &reason);

    void sig_rcvCommonMsg(QByteArray msg);
    void sig_rcvGapMsg(QByteArray msg);
    void sig_rcvSmMsg(QByteArray msg);
    void sig_rcvGattMsg(QByteArray msg);
    void sig_rcvL2capMsg(QByteArray msg);
    void sig_rcvRfuMsg(QByteArray msg);
    void sig_rcvBIGCIGMsg(QByteArray msg);
    void sig_rcvDownLoadMsg(QByteArray msg);
    void sig_rcvDongleLog(QByteArray msg);
    void sig_rcvLCPMsg(QByteArray msg);
    void sig_rcvIDTMsg(QByteArray msg);

public slots:
    void onSendTimer();
    void processPortThreadLog(QString text, int level);
    void on_rcvLCPMsg(QByteArray msg);
    void on_rcvIDTMsg(QByteArray msg);

private:
    // SerialPort::open on a thread of its own, waited for in a local event loop.
    Platform::SerialPort::OpenResult openAside(const QString &portName);
    void deliverUplinks();
    void onReadyNotice();
    void scheduleDelivery();
    void setBusy(bool busy);
    void emitFrame(const UplinkFrame &frame);
    // Tells the pages that own them what was dropped.
    void emitDrops(const UplinkDrops &drops);
    // The answer-wait timer fires when the oldest command that left has
    // waited its time and what came before then is delivered.
    void scheduleAnswerWait();
    void onAnswerWaitEnded();
    void noteDropped(const UplinkKind::Counts &frames, qint64 logLines, bool drained);
    bool writeOverlapped(const QByteArray &msg);
    void onPortWritable();
    // In this system's words: the device and the errno text; the port is
    // then lost.
    void logWriteFailure();
    void log(const QString &text, int level);

    SerialPortThread *m_portThread = nullptr;
    bool m_isOpen = false;
    bool m_opening = false;
    // While openPort waits: its thread, joined by the destructor first, and its loop.
    std::thread *m_openThread = nullptr;
    QEventLoop *m_openLoop = nullptr;
    QString m_portName;
    LogManager *m_logManager = nullptr;
    Platform::SerialPort m_port;
    QTimer *m_sendTimer = nullptr;
    QQueue<QByteArray> *m_sendQueue = nullptr;
    // Finishes a frame the driver took only in part, before any next frame.
    QSocketNotifier *m_writeNotifier = nullptr;
    // The reader's notice that frames wait.
    QSocketNotifier *m_readyNotifier = nullptr;
    int m_sendIntervalMs = DefaultSendIntervalMs;
    quint64 m_framesQueued = 0;
    quint64 m_framesTaken = 0;
    quint64 m_ticks = 0;
    AcknowledgementMatcher m_acknowledgements;
    UplinkRouter m_router;
    HeardTimer m_answerWaitTimer;

    // Taken from the reader and not yet emitted; a handler's nested event
    // loop goes on from where the outer delivery stands.
    UplinkBatch m_inHand;
    int m_inHandNext = 0;
    QVector<SerialPortThread::Handover::Dropped> m_inHandDrops;
    int m_inHandDropNext = 0;
    bool m_deliveryPosted = false;
    bool m_busy = false;
    qint64 m_currentArrivalMs = -1;
    // Why the port was lost (the reader's or a write's failure, the first),
    // told once the frames read before it are delivered; once per opening.
    QString m_lostReason;
    bool m_lossTold = false;
    UplinkKind::Counts m_droppedFrames {};
    qint64 m_droppedLogLines = 0;
    QElapsedTimer m_lastDropReport;
};
