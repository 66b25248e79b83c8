#include "cmsg.h"
#include "uplinkheader.h"

#include "logger.h"
#include "logmanager.h"
#include "serialportthread.h"

#include "crashhandler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>

namespace {
// How a frame of each route leaves, by route, from the routes' table.
struct Way
{
    void (CMsg::*signal)(QByteArray);
    bool spare;
};
constexpr Way Ways[] = {
#define VANTORA_UPLINK_ROUTE_WAY(route, layer, signal, spare) {&CMsg::signal, spare},
    VANTORA_UPLINK_ROUTES(VANTORA_UPLINK_ROUTE_WAY)
#undef VANTORA_UPLINK_ROUTE_WAY
};

// Links that ended their last slice with frames still to deliver.
std::atomic<int> busyLinks{0};

// Only a dongle that did reset has forgotten what it was sent; a failed
// reset's commands are still answered, or given up in their time.
bool isResetEvent(const QByteArray &frame)
{
    const UplinkHeader header(frame);
    return header.hasId() && header.idKey() == 0xCC0002 && header.firstPayloadByte() == 0;
}
} // namespace

CMsg::CMsg(LogManager *logManager, QObject *parent, int sendIntervalMs)
    : QObject(parent)
    , m_portThread(new SerialPortThread(this))
    , m_logManager(logManager)
    , m_sendIntervalMs(sendIntervalMs)
    , m_acknowledgements(logManager)
    , m_router(this)
    , m_answerWaitTimer(this)
{
    connect(&m_answerWaitTimer, &HeardTimer::timeout, this, &CMsg::onAnswerWaitEnded);
    m_readyNotifier = new QSocketNotifier(m_portThread->readyNoticeHandle(), QSocketNotifier::Read, this);
    connect(m_readyNotifier, &QSocketNotifier::activated, this, &CMsg::onReadyNotice);
}

CMsg::~CMsg()
{
    // Deleted from the event loop openPort waits in: the open ends first,
    // and openPort returns without touching what is gone.
    if (m_openThread && m_openThread->joinable())
        m_openThread->join();
    if (m_openLoop)
        m_openLoop->quit();
    setBusy(false);
    if (m_isOpen)
        closePort();
    // The notifier watches a descriptor of the reader's.
    delete m_readyNotifier;
    m_readyNotifier = nullptr;
    delete m_portThread;
    m_portThread = nullptr;
}

void CMsg::log(const QString &text, int level)
{
    if (m_logManager)
        m_logManager->log(text, level);
}

Platform::SerialPort::OpenResult CMsg::openAside(const QString &portName)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return m_port.open(portName);
    QPointer<CMsg> self(this);
    QEventLoop loop;
    Platform::SerialPort::OpenResult result = Platform::SerialPort::OpenFailed;
    std::thread opener([this, portName, &result, &loop] {
        Platform::installCrashStackForThisThread();
        result = m_port.open(portName);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    m_opening = true;
    m_openThread = &opener;
    m_openLoop = &loop;
    // A key or a click now could act on a Connect half done; they wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (opener.joinable())
        opener.join();
    if (!self)
        return Platform::SerialPort::OpenFailed;
    m_opening = false;
    m_openThread = nullptr;
    m_openLoop = nullptr;
    return result;
}

int CMsg::openPort(const QString &portName)
{
    if (m_isOpen || m_opening) {
        log(m_isOpen ? QStringLiteral("CMsg::openPort, serial port has already been opened.")
                     : QStringLiteral("CMsg::openPort, serial port is being opened."),
            LogLevel::Debug);
        return -1;
    }
    QPointer<CMsg> self(this);
    m_portName = portName;
    log(QStringLiteral("open port begin"), LogLevel::Debug);

    const Platform::SerialPort::OpenResult opened = openAside(portName);
    if (!self)
        return -1;
    switch (opened) {
    case Platform::SerialPort::Opened:
        break;
    case Platform::SerialPort::GetStateFailed:
        log(QStringLiteral("Get Comm State Error"), LogLevel::Error);
        return -1;
    case Platform::SerialPort::SetStateFailed:
        log(QStringLiteral("Set Comm State Error"), LogLevel::Error);
        return -1;
    case Platform::SerialPort::OpenFailed:
    case Platform::SerialPort::AlreadyOpen:
        log(QStringLiteral("Create File Error"), LogLevel::Error);
        return -1;
    }

    m_lostReason.clear();
    m_lossTold = false;
    m_portThread->setPort(&m_port);
    m_portThread->start(QThread::TimeCriticalPriority);
    log(QStringLiteral("open port finish"), LogLevel::Debug);

    m_sendTimer = new QTimer;
    m_sendQueue = new QQueue<QByteArray>;
    m_sendTimer->setInterval(m_sendIntervalMs);
    m_sendTimer->setSingleShot(false);
    connect(m_sendTimer, &QTimer::timeout, this, &CMsg::onSendTimer);
    m_sendTimer->start();

    m_writeNotifier = new QSocketNotifier(m_port.handle(), QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CMsg::onPortWritable);

    m_isOpen = true;
    return 0;
}

void CMsg::closePort()
{
    if (!m_isOpen) {
        log(QStringLiteral("CMsg::closePort, serial port has already been closed."), LogLevel::Debug);
        return;
    }
    m_portThread->stop();
    m_isOpen = false;
    m_portName.clear();
    m_portThread->wait();
    m_portThread->quit();
    m_lostReason.clear();

    delete m_sendTimer;
    m_sendTimer = nullptr;
    // What was still queued is dropped with the queue.
    m_framesTaken = m_framesQueued;
    m_acknowledgements.forgetAll();
    m_answerWaitTimer.stop();
    delete m_sendQueue;
    m_sendQueue = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;

    m_port.close();
    emit sig_portClosed();
}

void CMsg::setSendInterval(int ms)
{
    m_sendIntervalMs = ms;
    if (m_sendTimer)
        m_sendTimer->setInterval(ms);
}

char CMsg::generateCheckSum(const QByteArray &msg, char *checkSum)
{
    if (msg.size() < HEADER_LENTH) {
        log(QStringLiteral("CMsg::generateCheckSum:the lenth of msg is smaller than HEADER_LENTH"), LogLevel::Debug);
        return -1;
    }
    if (!checkSum)
        return -1;
    quint8 sum = 0;
    for (const char byte : msg)
        sum = quint8(sum + quint8(byte));
    *checkSum = char(quint8(-sum));
    return 0;
}

int CMsg::sendMsg(const QByteArray &msg)
{
    char checkSum = 0;
    if (generateCheckSum(msg, &checkSum) != 0) {
        log(QStringLiteral("CMsg::sendMsg: generateCheckSum failed."), LogLevel::Debug);
        return -1;
    }
    const QByteArray frame = msg + checkSum;
    if (!m_sendQueue) {
        log(QStringLiteral("CMsg::sendMsg: port has been closed."), LogLevel::Debug);
        return -1;
    }
    m_sendQueue->enqueue(frame);
    ++m_framesQueued;
    m_acknowledgements.queued(m_framesQueued, frame, m_framesTaken);
    // Commands it crowded out are told from the event loop, not inside this send.
    if (m_acknowledgements.nextExpiryMs() == 0)
        scheduleAnswerWait();
    return 0;
}

void CMsg::sendRawMsg(const QByteArray &msg)
{
    if (!m_sendQueue)
        return;
    m_sendQueue->enqueue(msg);
    ++m_framesQueued;
}

bool CMsg::waitUntilSent(int maxTicks)
{
    const quint64 last = m_framesQueued;
    const quint64 firstTick = m_ticks;
    const QPointer<CMsg> self(this);
    const auto sent = [this, &self, last] {
        return !self || !m_isOpen || (hasLeft(last) && !m_port.isWritePending());
    };
    if (sent())
        return true;
    QEventLoop loop;
    QTimer poll;
    // Counted in send ticks, so a loaded machine whose timers run late still
    // gets every tick it was promised; the clock only guards a stopped timer.
    connect(&poll, &QTimer::timeout, &loop, [this, &loop, &sent, firstTick, maxTicks] {
        if (sent() || m_ticks - firstTick >= quint64(qMax(1, maxTicks)))
            loop.quit();
    });
    poll.start(qMax(1, m_sendIntervalMs / 10));
    QTimer::singleShot(4 * qMax(1, maxTicks) * m_sendIntervalMs, &loop, &QEventLoop::quit);
    // The window keeps painting; input waits the few ticks, so nothing new
    // starts on a link that is about to close.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !self || (hasLeft(last) && !m_port.isWritePending());
}

void CMsg::onSendTimer()
{
    ++m_ticks;
    if (!m_sendQueue)
        return;
    // The frame still going out keeps its tick; the next one waits its turn.
    if (m_port.isWritePending()) {
        onPortWritable();
        if (m_port.isWritePending())
            return;
    }
    if (m_sendQueue->isEmpty())
        return;
    ++m_framesTaken;
    // Read before the write, so no answer to the frame can be stamped earlier.
    const qint64 now = uplinkClockMs();
    if (!writeOverlapped(m_sendQueue->dequeue()))
        log(QStringLiteral("Send msg by serial port failed."), LogLevel::Debug);
    // A command's wait starts when it has left, not while it queues behind others.
    m_acknowledgements.left(m_framesTaken, now);
    scheduleAnswerWait();
    emit sig_frameLeft(m_framesTaken, now);
}

void CMsg::setAnswerWait(int ms)
{
    m_acknowledgements.setAnswerWait(ms);
    if (m_isOpen)
        scheduleAnswerWait();
}

void CMsg::scheduleAnswerWait()
{
    const qint64 due = m_acknowledgements.nextExpiryMs();
    if (due < 0) {
        m_answerWaitTimer.stop();
        return;
    }
    m_answerWaitTimer.startAt(due);
}

void CMsg::onAnswerWaitEnded()
{
    QPointer<CMsg> self(this);
    // Only what the dongle is heard to have left unanswered is given up.
    m_acknowledgements.expire(heardUpToMs());
    // A page told of a lost answer may have closed the link or the tab.
    if (self && m_isOpen)
        scheduleAnswerWait();
}

bool CMsg::writeOverlapped(const QByteArray &msg)
{
    if (!m_port.write(msg)) {
        logWriteFailure();
        return false;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_port.isWritePending());
    return true;
}

void CMsg::logWriteFailure()
{
    log(QStringLiteral("Writing to %1 failed: %2").arg(m_port.path(), m_port.errorString()), LogLevel::Error);
    // A write that would block is no failure and never gets here; one that
    // failed means the device is gone, even while the reader still waits.
    if (m_lossTold || !m_lostReason.isEmpty())
        return;
    m_lostReason = m_port.errorString();
    scheduleDelivery();
}

void CMsg::onPortWritable()
{
    if (!m_port.continueWrite()) {
        logWriteFailure();
        log(QStringLiteral("Send msg by serial port failed."), LogLevel::Debug);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_port.isWritePending());
}

qint64 CMsg::heardUpToMs(qint64 nowMs) const
{
    // What is in hand came before anything the reader still holds.
    if (m_inHandNext < m_inHand.size())
        return qMin(nowMs, m_inHand.at(m_inHandNext).arrivalMs);
    return m_portThread->heardUpToMs(nowMs);
}

void CMsg::onReadyNotice()
{
    m_portThread->clearReadyNotice();
    scheduleDelivery();
}

void CMsg::scheduleDelivery()
{
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &CMsg::deliverUplinks, Qt::QueuedConnection);
}

void CMsg::deliverUplinks()
{
    m_deliveryPosted = false;
    QPointer<CMsg> self(this);
    // Ends the pass however the slice ends, unless a handler deleted the link.
    // The log files write the pass's lines together when it ends.
    struct Pass
    {
        CMsg *link;
        QPointer<CMsg> &alive;
        QPointer<LogManager> logs;
        bool started = false;
        void start()
        {
            if (!started) {
                started = true;
                logs = link->m_logManager;
                if (logs)
                    logs->beginBatch();
                emit link->sig_uplinkPassStarted();
            }
        }
        ~Pass()
        {
            if (started && alive)
                emit link->sig_uplinkPassFinished();
            if (logs)
                logs->endBatch();
            if (alive)
                emit link->sig_heardUpToChanged();
        }
    } pass {this, self, nullptr};
    const qint64 sliceNs =
        qMax<qint64>(qint64(MinDeliverySliceUs) * 1000,
                     qint64(DeliverySliceMs) * 1000000 / qMax(1, busyLinks.load(std::memory_order_relaxed)));
    QElapsedTimer spent;
    spent.start();
    while (spent.nsecsElapsed() < sliceNs) {
        // What was dropped before the next frame is told first, in its place.
        if (m_inHandDropNext < m_inHandDrops.size() && m_inHandDrops.at(m_inHandDropNext).before <= m_inHandNext) {
            const UplinkDrops drops = m_inHandDrops.at(m_inHandDropNext++).drops;
            scheduleDelivery();
            pass.start();
            emitDrops(drops);
            if (!self)
                return;
            continue;
        }
        if (m_inHandNext >= m_inHand.size()) {
            SerialPortThread::Handover handover = m_portThread->takeBatch(FramesPerTake);
            for (const auto &line : qAsConst(handover.logLines))
                processPortThreadLog(line.first, line.second);
            const bool drained = !handover.more && handover.frames.isEmpty();
            noteDropped(handover.droppedFrames, handover.droppedLogLines, drained);
            if (!handover.readFailure.isEmpty() && m_lostReason.isEmpty())
                m_lostReason = handover.readFailure;
            m_inHand = std::move(handover.frames);
            m_inHandNext = 0;
            m_inHandDrops = std::move(handover.drops);
            m_inHandDropNext = 0;
            if (!m_inHand.isEmpty() || !m_inHandDrops.isEmpty())
                continue;
            setBusy(false);
            if (!m_lostReason.isEmpty() && m_isOpen && !m_lossTold) {
                m_lossTold = true;
                emit sig_portLost(m_portName, m_lostReason);
            }
            return;
        }
        const UplinkFrame frame = m_inHand.at(m_inHandNext++);
        // A handler may run a nested event loop (a modal box); frames go on
        // arriving in it through the delivery posted here.
        scheduleDelivery();
        pass.start();
        emitFrame(frame);
        if (!self)
            return;
    }
    setBusy(true);
    scheduleDelivery();
}

void CMsg::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    busyLinks.fetch_add(busy ? 1 : -1, std::memory_order_relaxed);
}

void CMsg::emitFrame(const UplinkFrame &frame)
{
    const qint64 outer = m_currentArrivalMs;
    m_currentArrivalMs = frame.arrivalMs;
    if (isResetEvent(frame.frame)) {
        // A dongle that resets answers nothing it was sent before.
        m_acknowledgements.forgetAll();
    } else if (UplinkHeader(frame.frame).hasType(UplinkHeader::AcknowledgementType)
               && frame.route != UplinkFramer::DongleLogRoute && frame.route != UplinkFramer::DownLoadRoute) {
        QPointer<CMsg> self(this);
        // A claimed acknowledgement is its page's alone.
        const bool claimed = m_acknowledgements.take(frame.frame, m_framesTaken, frame.arrivalMs);
        if (!self)
            return;
        if (claimed) {
            m_currentArrivalMs = outer;
            return;
        }
    }
    const Way &way = Ways[frame.route];
    emit(this->*way.signal)(frame.frame);
    if (way.spare)
        emit sig_rcvRfuMsg(frame.frame);
    m_currentArrivalMs = outer;
}

void CMsg::emitDrops(const UplinkDrops &drops)
{
    QPointer<CMsg> self(this);
    for (const UplinkDrop &drop : drops) {
        const Way &way = Ways[drop.route];
        m_router.routeDrop(way.signal, drop);
        if (!self)
            return;
        if (way.spare)
            m_router.routeDrop(&CMsg::sig_rcvRfuMsg, drop);
        if (!self)
            return;
    }
}

void CMsg::noteDropped(const UplinkKind::Counts &frames, qint64 logLines, bool drained)
{
    qint64 newlyDropped = logLines;
    qint64 data = 0;
    for (int kind = 0; kind < UplinkKind::KindCount; ++kind) {
        m_droppedFrames[kind] += frames[kind];
        newlyDropped += frames[kind];
        if (UplinkKind::isDroppable(UplinkKind::Kind(kind)))
            data += m_droppedFrames[kind];
    }
    m_droppedLogLines += logLines;
    const qint64 state = m_droppedFrames[UplinkKind::State];
    if (data == 0 && state == 0 && m_droppedLogLines == 0)
        return;
    const bool first = newlyDropped > 0 && !m_lastDropReport.isValid();
    const bool due = m_lastDropReport.isValid() && m_lastDropReport.elapsed() >= DropReportIntervalMs;
    if (!first && !due && !drained)
        return;
    if (data > 0 || m_droppedLogLines > 0)
        log(QStringLiteral("The program fell behind the dongle and dropped %1 uplink frames (%2 advertising reports, "
                           "%3 notifications and indications, %4 received data frames, %5 dongle log lines) and %6 "
                           "reader log lines, the oldest first%7")
                .arg(data)
                .arg(m_droppedFrames[UplinkKind::Report])
                .arg(m_droppedFrames[UplinkKind::Notification])
                .arg(m_droppedFrames[UplinkKind::ReceivedData])
                .arg(m_droppedFrames[UplinkKind::DongleLog])
                .arg(m_droppedLogLines)
                .arg(state == 0 ? QStringLiteral("; every connection event, result, acknowledgement and request "
                                                 "was kept.")
                                : QStringLiteral(".")),
            LogLevel::Warn);
    if (state > 0)
        log(QStringLiteral("The program fell behind the dongle by more than %1 of connection events, results, "
                           "acknowledgements and requests and dropped %2 of them, the oldest first; what the tabs "
                           "show may no longer be what the dongle holds.")
                .arg(QLocale::c().formattedDataSize(m_portThread->stateBacklogBytes(), 0,
                                                    QLocale::DataSizeIecFormat))
                .arg(state),
            LogLevel::Error);
    m_droppedFrames = {};
    m_droppedLogLines = 0;
    if (drained)
        m_lastDropReport.invalidate();
    else
        m_lastDropReport.restart();
}

void CMsg::processPortThreadLog(QString text, int level)
{
    log(text, level);
}

void CMsg::on_rcvLCPMsg(QByteArray msg)
{
    emit sig_rcvLCPMsg(msg);
}

void CMsg::on_rcvIDTMsg(QByteArray msg)
{
    emit sig_rcvIDTMsg(msg);
}
