/*
 * Simulates a dongle on a pseudo-terminal. The program under test opens the slave path; this
 * object reads and writes the master through socket notifiers. Incoming bytes are cut into frames:
 * 0xAA frames with a checksum, or "QK" frames with a 16-bit sum. Each frame is recorded and then
 * answered by the responder registered for its ID, or by the default responder. A per-ID fault
 * table can lose, refuse, trim, hold, delay or repeat those answers. Answers pass through
 * answer(), which may hold them, then get their checksum and join an output queue that flushOut
 * writes, optionally paced by LinePacer to a line rate.
 */
#include "simulateddongle.h"

#include "framebuilder.h"
#include "linepacer.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The function-local static exists before any namespace-scope registration in another file calls
// into it. QMap iterates in key order, so installers run in alphabetical order of name, and a
// repeated name replaces the earlier installer.
QMap<QString, SimulatedDongle::Installer> &behaviourRegistry()
{
    static QMap<QString, SimulatedDongle::Installer> registry;
    return registry;
}

// Little-endian: bytes 34 12 give 0x1234. The caller must make sure offset + 1 is in range.
quint16 le16(const QByteArray &bytes, int offset)
{
    return quint16(quint8(bytes.at(offset)) | (quint8(bytes.at(offset + 1)) << 8));
}

QByteArray lengthPrefixed(const QByteArray &text)
{
    QByteArray bytes;
    bytes.append(char(text.size() & 0xFF));
    bytes.append(char((text.size() >> 8) & 0xFF));
    return bytes + text;
}

// A fixed three-byte head followed by six strings, each with a two-byte little-endian length;
// "1.0" becomes 03 00 then its three bytes.
QByteArray probeReply()
{
    QByteArray reply = FrameBuilder::fromHex("BB 00 00");
    for (const char *text : {"Simulated Dongle", "Vantora Test", "1.0.0", "1.0",
                             "Simulated dongle on a pseudo-terminal", "1.0"})
        reply += lengthPrefixed(QByteArray(text));
    return reply;
}

} // namespace

SimulatedDongle::SimulatedDongle(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    // Set before the terminal is opened, so an object whose pseudo-terminal failed still has a
    // default responder; with m_master at -1, every send is a no-op.
    m_defaultResponder = &SimulatedDongle::defaultAnswer;

    // Neither end goes to the processes a test starts: one that held the
    // port would be another program's user of it.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        qWarning("SimulatedDongle: posix_openpt failed: %s", strerror(errno));
        return;
    }
    char name[128] = {};
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        qWarning("SimulatedDongle: cannot prepare the pseudo-terminal: %s", strerror(errno));
        closeAll();
        return;
    }
    // Raw before anyone opens the slave, so no byte is ever echoed or translated.
    termios tio {};
    if (tcgetattr(m_master, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetspeed(&tio, B460800);
        tcsetattr(m_master, TCSANOW, &tio);
    }
    m_portPath = QString::fromLocal8Bit(name);
    // Kept open so that the program closing its side never hangs up the master.
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    // The write notifier stays disabled until flushOut finds output the master did not take;
    // otherwise it would fire continuously on a writable terminal.
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimulatedDongle::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimulatedDongle::onWritable);
}

SimulatedDongle::~SimulatedDongle()
{
    closeAll();
}

void SimulatedDongle::setLineRate(bool on)
{
    if (on == isLineRate())
        return;
    // Switching pacing off moves bytes still in flight straight into the input, cuts them into
    // frames, and flushes pending output at full speed.
    if (!on) {
        delete m_paceTimer;
        m_paceTimer = nullptr;
        m_readPacer.reset();
        m_writePacer.reset();
        m_in.append(m_inFlight);
        m_inFlight.clear();
        cutFrames();
        flushOut();
        return;
    }
    m_readPacer.reset(new LinePacer);
    m_writePacer.reset(new LinePacer);
    m_paceTimer = new QTimer(this);
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    m_paceTimer->setInterval(1);
    connect(m_paceTimer, &QTimer::timeout, this, &SimulatedDongle::pace);
}

void SimulatedDongle::pace()
{
    if (!isLineRate())
        return;
    const int arrived = m_readPacer->take(m_inFlight.size());
    if (arrived > 0) {
        m_in.append(m_inFlight.left(arrived));
        m_inFlight.remove(0, arrived);
        cutFrames();
    }
    // Checked again because cutFrames runs responders, and one of them may have switched pacing
    // off and deleted the pacers and the timer.
    if (isLineRate())
        flushOut();
    // The timer runs only while bytes wait in either direction. The 1 ms period decides how often
    // the pacers are asked for more.
    if (m_paceTimer) {
        const bool busy = !m_inFlight.isEmpty() || !m_out.isEmpty();
        if (busy && !m_paceTimer->isActive())
            m_paceTimer->start();
        else if (!busy)
            m_paceTimer->stop();
    }
}

void SimulatedDongle::closeMaster()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void SimulatedDongle::closeAll()
{
    closeMaster();
    if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
    m_slaveKeeper = -1;
}

// "QK" frames give "QK@" plus four hex digits of the little-endian word at offset 2; Q K 34 12
// gives "QK@1234". Other frames give bytes 1 and 2, so AA 01 3D gives "01@3D". Frames under 3
// bytes give an empty ID.
QString SimulatedDongle::downlinkId(const QByteArray &frame)
{
    if (frame.startsWith("QK") && frame.size() >= 4)
        return QStringLiteral("QK@%1").arg(le16(frame, 2), 4, 16, QLatin1Char('0')).toUpper();
    if (frame.size() < 3)
        return QString();
    return QStringLiteral("%1@%2")
        .arg(quint8(frame.at(1)), 2, 16, QLatin1Char('0'))
        .arg(quint8(frame.at(2)), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// IDs are stored upper-case to match downlinkId's form. Setting an ID again replaces its
// responder.
void SimulatedDongle::setResponder(const QString &id, Responder responder)
{
    m_responders.insert(id.toUpper(), std::move(responder));
}

void SimulatedDongle::removeResponder(const QString &id)
{
    m_responders.remove(id.toUpper());
}

void SimulatedDongle::setDefaultResponder(Responder responder)
{
    m_defaultResponder = std::move(responder);
}

// Echoes bytes 1 and 2 of the downlink after 0xBB, with one status byte. A frame shorter than 3
// bytes gives an empty array.
QByteArray SimulatedDongle::acknowledgement(const QByteArray &frame, quint8 status)
{
    if (frame.size() < 3)
        return QByteArray();
    return FrameBuilder::frame(0xBB, quint8(frame.at(1)), quint8(frame.at(2)), QByteArray(1, char(status)));
}

// "QK" frames get no answer, the probe gets its reply with no acknowledgement, and "00@01" also
// gets a fixed second frame.
QList<QByteArray> SimulatedDongle::defaultAnswer(const QByteArray &frame)
{
    if (frame.startsWith("QK"))
        return {};
    const QString id = downlinkId(frame);
    if (id == QLatin1String("00@00"))
        return {probeReply()};
    if (id == QLatin1String("00@01"))
        return {acknowledgement(frame), FrameBuilder::fromHex("CC 00 02 01 00 00")};
    return {acknowledgement(frame)};
}

// Always returns true so that the call can initialise a namespace-scope bool, as the behaviour
// files do.
bool SimulatedDongle::registerBehaviour(const QString &name, Installer installer)
{
    behaviourRegistry().insert(name, std::move(installer));
    return true;
}

QStringList SimulatedDongle::registeredBehaviours()
{
    return behaviourRegistry().keys();
}

void SimulatedDongle::installRegisteredBehaviours()
{
    for (const Installer &install : behaviourRegistry())
        install(*this);
}

namespace {
// A frame as it goes on the wire: its checksum, or a "QK" frame's 16-bit sum.
QByteArray onTheWire(const QByteArray &frameWithoutChecksum)
{
    if (!frameWithoutChecksum.startsWith("QK"))
        return FrameBuilder::withChecksum(frameWithoutChecksum);
    // The sum follows low byte first, so 0x1234 is appended as 34 12.
    const quint16 sum = FrameBuilder::bootSum(frameWithoutChecksum);
    return frameWithoutChecksum + char(sum & 0xFF) + char(sum >> 8);
}
} // namespace

void SimulatedDongle::sendUplink(const QByteArray &frameWithoutChecksum)
{
    sendRaw(onTheWire(frameWithoutChecksum));
}

void SimulatedDongle::sendUplinks(const QList<QByteArray> &framesWithoutChecksum)
{
    for (const QByteArray &frame : framesWithoutChecksum)
        sendUplink(frame);
}

// Output is dropped once the master is closed, whether by vanish() or by a failed open.
void SimulatedDongle::sendRaw(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    m_out.append(bytes);
    flushOut();
}

void SimulatedDongle::sendResetEvent()
{
    sendRaw(FrameBuilder::resetEvent());
}

void SimulatedDongle::sendDongleLog(const QByteArray &text, quint8 layer)
{
    sendRaw(FrameBuilder::dongleLog(text, layer));
}

// Turning reading back on reads at once whatever arrived while it was off, rather than waiting for
// the next notification.
void SimulatedDongle::setReading(bool reading)
{
    m_reading = reading;
    if (m_readNotifier)
        m_readNotifier->setEnabled(reading);
    if (reading && m_master >= 0)
        onReadable();
}

void SimulatedDongle::vanish()
{
    m_vanished = true;
    m_out.clear();
    // The path goes with the master, but its number stays taken while the
    // kept slave is open: a pseudo-terminal of another test cannot come up
    // there and be taken for this dongle coming back.
    closeMaster();
}

void SimulatedDongle::vanishOnceRead(int waitMs)
{
    // Bytes written to the master reach the slave's queue a moment later,
    // so an empty queue right after a write says nothing yet.
    QTimer::singleShot(20, this, [this, waitMs] { vanishWhenRead(waitMs); });
}

bool SimulatedDongle::sendBlocking(const QByteArray &bytes, int timeoutMs)
{
    // After what sendRaw still holds.
    const QByteArray all = m_out + bytes;
    m_out.clear();
    qint64 sent = 0;
    // Pending queued output goes before the new bytes so order is kept. The pacer and the notifier
    // are bypassed. timeoutMs applies to each wait for writability, not to the whole send; a
    // timeout or a hard write error gives false.
    while (m_master >= 0 && sent < all.size()) {
        const ssize_t written = ::write(m_master, all.constData() + sent, size_t(all.size() - sent));
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd writable {m_master, POLLOUT, 0};
        if (::poll(&writable, 1, timeoutMs) == 0)
            return false;
    }
    return m_master >= 0;
}

void SimulatedDongle::vanishWhenRead(int waitMs)
{
    int unread = 0;
    // FIONREAD on the kept slave counts bytes the program has not yet read. A failing ioctl counts
    // as none.
    if (m_slaveKeeper >= 0 && ::ioctl(m_slaveKeeper, FIONREAD, &unread) != 0)
        unread = 0;
    // A program that stopped reading does not hold the dongle back for long.
    if (m_master >= 0 && (!m_out.isEmpty() || unread > 0) && waitMs > 0) {
        // Retried every millisecond with waitMs counting down. With waitMs 100, the dongle
        // vanishes after at most about 100 retries even if the program never reads.
        QTimer::singleShot(1, this, [this, waitMs] { vanishWhenRead(waitMs - 1); });
        return;
    }
    vanish();
}

QList<QByteArray> SimulatedDongle::receivedBytes() const
{
    QList<QByteArray> frames;
    for (const ReceivedFrame &frame : m_received)
        frames.append(frame.bytes);
    return frames;
}

QStringList SimulatedDongle::receivedIds() const
{
    QStringList ids;
    for (const ReceivedFrame &frame : m_received)
        ids.append(frame.id);
    return ids;
}

void SimulatedDongle::clearReceived()
{
    // Also forgets discarded bytes and the bad-checksum count, so each test phase counts from
    // zero.
    m_received.clear();
    m_discarded.clear();
    m_badChecksums = 0;
}

bool SimulatedDongle::waitForFrames(int count, int timeoutMs)
{
    // Counts every recorded frame, including ones from before the call. qWaitFor runs the event
    // loop, so the notifiers keep feeding frames while it waits.
    return QTest::qWaitFor([&] { return m_received.size() >= count; }, timeoutMs);
}

void SimulatedDongle::flushOut()
{
    while (!m_out.isEmpty() && m_master >= 0) {
        // Without a write pacer, the whole queue may be written; with one, only the budget it
        // grants.
        const int allowed = m_writePacer ? m_writePacer->take(m_out.size()) : m_out.size();
        if (allowed <= 0) {
            // The line is busy: the pace timer, not the terminal, says when to go on.
            if (m_writeNotifier)
                m_writeNotifier->setEnabled(false);
            if (m_paceTimer && !m_paceTimer->isActive())
                m_paceTimer->start();
            return;
        }
        const ssize_t written = ::write(m_master, m_out.constData(), size_t(allowed));
        const int notTaken = allowed - int(qMax<ssize_t>(written, 0));
        // Example: 64 bytes allowed and 40 written leaves 24 not taken. If unread bytes count as
        // lost, all 64 leave the queue and 24 count as lost. Otherwise the 24 return to the
        // pacer's budget and only the 40 written leave the queue.
        if (m_writePacer && notTaken > 0 && m_unreadIsLost) {
            // Sent on the line, but nobody reads the port: gone.
            m_out.remove(0, allowed);
            m_lostBytes += notTaken;
            continue;
        }
        // What the terminal did not take goes back into the line's budget.
        if (m_writePacer && notTaken > 0)
            m_writePacer->giveBack(notTaken);
        if (written > 0) {
            m_bytesWritten += written;
            m_out.remove(0, int(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // Reached on EAGAIN or another error. m_out is still non-empty, so the write notifier is
        // enabled below and onWritable resumes the flush.
        break;  // full: the rest goes when the master is writable again
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}

void SimulatedDongle::onWritable()
{
    flushOut();
}

void SimulatedDongle::onReadable()
{
    if (!m_reading)
        return;
    char buffer[4096];
    for (;;) {
        // Drains the master until it would block. While pacing, bytes wait in m_inFlight until
        // pace() lets them arrive; otherwise they go straight to the frame cutter.
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            m_bytesRead += got;
            (isLineRate() ? m_inFlight : m_in).append(buffer, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EIO means no one holds the slave; the kept descriptor prevents it,
        // but never spin on it.
        if (got < 0 && errno == EIO && m_readNotifier)
            m_readNotifier->setEnabled(false);
        break;
    }
    if (isLineRate())
        pace();
    else
        cutFrames();
}

void SimulatedDongle::cutFrames()
{
    while (!m_in.isEmpty()) {
        const quint8 first = quint8(m_in.at(0));
        if (first == 0xAA) {
            if (m_in.size() < 5)
                return;
            // The 16-bit length at offset 3 counts only the payload: 5 header bytes plus 1
            // checksum byte add 6, so length 2 means an 8-byte frame. An incomplete frame returns
            // to wait for more bytes.
            const int total = le16(m_in, 3) + 6;
            if (m_in.size() < total)
                return;
            const QByteArray frame = m_in.left(total);
            if (FrameBuilder::checksum(frame) == 0) {
                m_in.remove(0, total);
                handleFrame(frame);
                continue;
            }
            // A bad frame is counted, then only its first byte is discarded, so cutting
            // resynchronises on the following bytes.
            ++m_badChecksums;
        } else if (first == 'Q') {
            if (m_in.size() < 2)
                return;
            if (m_in.at(1) == 'K') {
                if (m_in.size() < 6)
                    return;
                // For "QK" frames, the length sits at offset 4 and 6 header bytes plus the 2-byte
                // sum add 8.
                const int total = le16(m_in, 4) + 8;
                if (m_in.size() < total)
                    return;
                const QByteArray frame = m_in.left(total);
                if (le16(frame, total - 2) == FrameBuilder::bootSum(frame.left(total - 2))) {
                    m_in.remove(0, total);
                    handleFrame(frame);
                    continue;
                }
                ++m_badChecksums;
            }
        }
        // Any byte that does not start a valid frame, including a 'Q' not followed by 'K', is kept
        // in m_discarded one byte at a time.
        m_discarded.append(m_in.at(0));
        m_in.remove(0, 1);
    }
}

bool SimulatedDongle::takes(Fault &fault, const QByteArray &frame)
{
    // A negative count means no limit. A non-negative index compares the frame byte at index + 1
    // with the value, and a frame too short to have that byte does not match. Only a matching
    // frame uses up one of the count, so count 1 affects just the first matching frame.
    if (fault.which.count >= 0 && fault.taken >= fault.which.count)
        return false;
    if (fault.which.index >= 0
        && (frame.size() <= fault.which.index + 1 || quint8(frame.at(fault.which.index + 1)) != fault.which.value))
        return false;
    ++fault.taken;
    return true;
}

void SimulatedDongle::handleFrame(const QByteArray &frame)
{
    ReceivedFrame record;
    record.bytes = frame;
    record.id = downlinkId(frame);
    // Every frame is recorded and signalled before the silent check, so a silent dongle still logs
    // what it received.
    record.atMs = m_clock.elapsed();
    m_received.append(record);
    emit frameReceived(frame);

    if (m_silent)
        return;
    auto found = m_faults.find(record.id);
    // A fault that exists but does not take this frame leaves the answers untouched.
    const Fault *fault = found != m_faults.end() && takes(*found, frame) ? &*found : nullptr;
    if (fault && fault->lost)
        return;
    // A refusal applies only to non-"QK" frames; a "QK" frame falls through to its responder.
    const bool refused = fault && fault->refuseStatus >= 0 && !frame.startsWith("QK");
    // A refused command leaves the behaviours' state as it was.
    const auto row = refused ? m_responders.constEnd() : m_responders.constFind(record.id);
    QList<QByteArray> answers = refused                            ? QList<QByteArray>()
                                : row != m_responders.constEnd() ? (*row)(frame)
                                : m_defaultResponder             ? m_defaultResponder(frame)
                                                                 : QList<QByteArray>();
    bool hold = false;
    bool aside = false;
    bool late = false;
    int asideMs = -1;
    if (fault) {
        const auto isAcknowledgement = [](const QByteArray &a) { return !a.isEmpty() && quint8(a.at(0)) == 0xBB; };
        if (refused) {
            answers = {acknowledgement(frame, quint8(fault->refuseStatus))};
        } else if (fault->withhold) {
            // Withholding keeps only the acknowledgements and discards the results.
            answers.erase(std::remove_if(answers.begin(), answers.end(),
                                         [&](const QByteArray &a) { return !isAcknowledgement(a); }),
                          answers.end());
        } else if (fault->lateResults) {
            // Results move to m_late for sendLateAnswers or takeLateAnswers, and only the
            // acknowledgements go now.
            std::copy_if(answers.cbegin(), answers.cend(), std::back_inserter(m_late),
                         [&](const QByteArray &a) { return !isAcknowledgement(a); });
            answers.erase(std::remove_if(answers.begin(), answers.end(),
                                         [&](const QByteArray &a) { return !isAcknowledgement(a); }),
                          answers.end());
        }
        // Dropping removes every acknowledgement and leaves the results.
        if (fault->acknowledgement == AcknowledgementFate::Dropped) {
            answers.erase(std::remove_if(answers.begin(), answers.end(), isAcknowledgement), answers.end());
        } else if (fault->acknowledgement == AcknowledgementFate::Held
                   || fault->acknowledgement == AcknowledgementFate::HeldAside
                   || fault->acknowledgement == AcknowledgementFate::Late) {
            // What comes before the acknowledgement still goes; it and the rest wait.
            const auto first = std::find_if(answers.begin(), answers.end(), isAcknowledgement);
            // With no acknowledgement among the answers, these fates do nothing. Frames before the
            // acknowledgement skip the response delay, because answerFrameOf is called directly.
            if (first != answers.end()) {
                const QList<QByteArray> before(answers.begin(), first);
                answers = QList<QByteArray>(first, answers.end());
                answerFrameOf(record.id, before, false, false, -1);
                if (fault->acknowledgement == AcknowledgementFate::Held) {
                    hold = true;
                } else if (fault->acknowledgement == AcknowledgementFate::Late) {
                    late = true;
                } else {
                    aside = true;
                    asideMs = fault->asideMs;
                }
            }
        }
        // Copies are taken of the results left after the steps above. Now appends them to this
        // answer; Late stores them for sendRepeats.
        if (fault->repeat != Repeat::None) {
            QList<QByteArray> copies;
            std::copy_if(answers.cbegin(), answers.cend(), std::back_inserter(copies),
                         [&](const QByteArray &a) { return !isAcknowledgement(a); });
            if (fault->repeat == Repeat::Now)
                answers += copies;
            else
                m_repeats += copies;
        }
        // The extra answer's timer includes the response delay. It goes through answer() and so
        // honours a hold but not answers kept aside. The QPointer guard skips it if the dongle was
        // destroyed first.
        if (fault->laterMs >= 0 && fault->later) {
            QPointer<SimulatedDongle> self(this);
            const Responder later = fault->later;
            QTimer::singleShot(m_responseDelayMs + fault->laterMs, this, [self, later, frame] {
                if (self)
                    self->answer(later(frame));
            });
        }
    }
    if (answers.isEmpty())
        return;
    // A late answer keeps the whole remainder, acknowledgement included, for sendLateAnswers.
    if (late) {
        m_late += answers;
        return;
    }
    const QString id = record.id;
    if (m_responseDelayMs <= 0) {
        answerFrameOf(id, answers, hold, aside, asideMs);
        return;
    }
    QPointer<SimulatedDongle> self(this);
    // Copies of the flags travel with the timer, so faults changed meanwhile do not affect this
    // answer.
    QTimer::singleShot(m_responseDelayMs, this, [self, id, answers, hold, aside, asideMs] {
        if (self)
            self->answerFrameOf(id, answers, hold, aside, asideMs);
    });
}

void SimulatedDongle::answerFrameOf(const QString &id, const QList<QByteArray> &frames, bool hold, bool aside,
                                    int asideMs)
{
    if (m_silent || frames.isEmpty())
        return;
    // Once an ID has answers kept aside, later answers to it join them, so that ID's frames stay
    // in order.
    if (!aside && !m_heldAside.contains(id)) {
        answer(frames, hold);
        return;
    }
    m_heldAside[id] += frames;
    // asideMs -1 waits for releaseHeld; any other value arms a timer that releases every frame
    // kept for the ID.
    if (aside && asideMs >= 0) {
        QPointer<SimulatedDongle> self(this);
        QTimer::singleShot(asideMs, this, [self, id] {
            if (self)
                self->releaseAside(id);
        });
    }
}

void SimulatedDongle::releaseAside(const QString &id)
{
    // take() removes the entry, so later answers to this ID go straight out again.
    const QList<QByteArray> frames = m_heldAside.take(id);
    if (!frames.isEmpty())
        answer(frames);
}

void SimulatedDongle::answer(const QList<QByteArray> &frames, bool hold)
{
    if (m_silent)
        return;
    // A hold is sticky: once any answer asks for it, every later answer for any ID queues in
    // m_held until releaseHeld.
    m_holding = m_holding || hold;
    if (m_holding) {
        m_held += frames;
        return;
    }
    sendUplinks(frames);
}

void SimulatedDongle::releaseHeld()
{
    // Everything held comes now: what was kept aside, then what waits in order.
    const QStringList aside = m_heldAside.keys();
    for (const QString &id : aside)
        releaseAside(id);
    m_holding = false;
    // Copying and clearing before answer() leaves m_held empty afterwards.
    const QList<QByteArray> held = m_held;
    m_held.clear();
    answer(held);
}

QList<QByteArray> SimulatedDongle::receivedBytesOf(const QString &id) const
{
    QList<QByteArray> frames;
    for (const ReceivedFrame &frame : m_received) {
        // Compared exactly, so pass the upper-case form that downlinkId produces.
        if (frame.id == id)
            frames << frame.bytes;
    }
    return frames;
}

void SimulatedDongle::loseCommand(const QString &id, const Which &which)
{
    // Each fault setter changes one field of the ID's fault and replaces its Which, so fates on
    // one ID combine. The entry is looked up by downlinkId's upper-case form and must be given
    // that way. Its taken count is kept until clearFault.
    m_faults[id].lost = true;
    m_faults[id].which = which;
}

void SimulatedDongle::refuse(const QString &id, quint8 status, const Which &which)
{
    m_faults[id].refuseStatus = status;
    m_faults[id].which = which;
}

void SimulatedDongle::withholdResult(const QString &id, const Which &which)
{
    m_faults[id].withhold = true;
    m_faults[id].which = which;
}

void SimulatedDongle::dropAcknowledgement(const QString &id, const Which &which)
{
    m_faults[id].acknowledgement = AcknowledgementFate::Dropped;
    m_faults[id].which = which;
}

void SimulatedDongle::holdAcknowledgement(const QString &id, const Which &which)
{
    m_faults[id].acknowledgement = AcknowledgementFate::Held;
    m_faults[id].which = which;
}

void SimulatedDongle::holdAcknowledgementAside(const QString &id, const Which &which)
{
    m_faults[id].acknowledgement = AcknowledgementFate::HeldAside;
    // -1 keeps the acknowledgement aside until releaseHeld.
    m_faults[id].asideMs = -1;
    m_faults[id].which = which;
}

void SimulatedDongle::delayAcknowledgement(const QString &id, int ms, const Which &which)
{
    m_faults[id].acknowledgement = AcknowledgementFate::HeldAside;
    // Negative delays become 0, which releases the acknowledgement on the next pass of the event
    // loop.
    m_faults[id].asideMs = qMax(0, ms);
    m_faults[id].which = which;
}

void SimulatedDongle::answerLate(const QString &id, const Which &which)
{
    m_faults[id].acknowledgement = AcknowledgementFate::Late;
    m_faults[id].which = which;
}

void SimulatedDongle::answerResultsLate(const QString &id, const Which &which)
{
    m_faults[id].lateResults = true;
    m_faults[id].which = which;
}

QByteArray SimulatedDongle::takeLateAnswers()
{
    // Returns the late frames with their checksums and leaves them unsent, so the test can write
    // the bytes itself.
    QByteArray bytes;
    for (const QByteArray &frame : qAsConst(m_late))
        bytes += onTheWire(frame);
    m_late.clear();
    return bytes;
}

int SimulatedDongle::unreadByProgram() const
{
    int unread = 0;
    // Gives 0 when the kept slave is closed or the ioctl fails.
    if (m_slaveKeeper < 0 || ::ioctl(m_slaveKeeper, FIONREAD, &unread) != 0)
        return 0;
    return unread;
}

void SimulatedDongle::sendLateAnswers()
{
    const QList<QByteArray> late = m_late;
    m_late.clear();
    // Goes through answer(), so a hold in force still queues these frames.
    answer(late);
}

void SimulatedDongle::sendLater(const QString &id, int ms, Responder later)
{
    // Leaves the fault's Which as it was, and fires only when the fault takes a frame.
    Fault &fault = m_faults[id];
    fault.laterMs = ms;
    fault.later = std::move(later);
}

void SimulatedDongle::repeatResults(const QString &id, bool late, const Which &which)
{
    m_faults[id].repeat = late ? Repeat::Late : Repeat::Now;
    m_faults[id].which = which;
}

void SimulatedDongle::sendRepeats()
{
    const QList<QByteArray> repeats = m_repeats;
    m_repeats.clear();
    answer(repeats);
}

void SimulatedDongle::clearFault(const QString &id)
{
    // Also discards the taken count, so the fault's Which starts counting afresh if set again.
    m_faults.remove(id);
}

void SimulatedDongle::clearFaults()
{
    m_faults.clear();
}
