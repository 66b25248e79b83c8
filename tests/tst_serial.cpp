/*
 * Tests the serial link class CMsg against a simulated dongle on a pseudo-terminal. Each test
 * builds its own Rig, which gives it the link, the dongle, a log recorder and a recorder of uplink
 * signals. Outgoing frames pass through sendMsg or sendRawMsg into a queue that the send timer
 * drains one frame per tick. Incoming bytes pass through the port's reader thread and reach the
 * per-layer signals only after the reset event. The helpers read Linux /proc entries to count
 * descriptors, threads and reader wake-ups, so these tests need Linux.
 */
#include "cmsg.h"
#include "framebuilder.h"
#include "linepacer.h"
#include "linkrig.h"
#include "logmanager.h"
#include "recordinglogger.h"
#include "serialport.h"
#include "serialportthread.h"
#include "simulateddongle.h"
#include "uplinkrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// Test rig whose only addition is the log manager name "serial-test" and a default send interval
// taken from CMsg, so most tests run at the link's normal pace.
struct Rig : LinkRig
{
    // A very long interval, as in eachTickSendsOneFrame, keeps the timer from firing so a test can
    // drive every tick by hand.
    explicit Rig(int sendIntervalMs = CMsg::DefaultSendIntervalMs)
        : LinkRig(QStringLiteral("serial-test"), sendIntervalMs)
    {
    }
};

// Counts the process's open descriptors as entries of /proc/self/fd. Only comparisons between two
// calls are used, so any descriptor the listing itself holds cancels out.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// Counts the process's threads as directories under /proc/self/task. Comparing before and after
// shows whether a link left a thread running.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size();
}

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT

private:
    // The reader thread's entry under /proc/self/task, by its name.
    static QString readerTask()
    {
        // Linux keeps at most 15 characters of a thread's name in comm, so the name is compared in
        // that cut form. An empty result means no such thread exists, and callers verify that
        // before using it.
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "SerialPortThrea")
                return task;
        }
        return QString();
    }

    // How often the thread went to sleep and was woken.
    static qint64 wakeUps(const QString &task)
    {
        // Returns -1 when the task's status file cannot be opened or has no such line. Callers
        // only subtract two readings of the same task.
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLongLong();
        }
        return -1;
    }

private slots:
    void openLogsBeginAndFinish()
    {
        Rig rig;
        QCOMPARE(rig.link.openPort(rig.dongle.portPath()), 0);
        QVERIFY(rig.link.isOpen());
        QCOMPARE(rig.link.getPortName(), rig.dongle.portPath());
        QCOMPARE(rig.recorder->texts(), QStringList({"open port begin", "open port finish"}));
        // The first recorded line carries 1 in its second field. The failed-open tests below
        // expect 4 there.
        QCOMPARE(rig.recorder->lines().at(0).second, 1);

        rig.link.closePort();
        QVERIFY(!rig.link.isOpen());
        // Closing clears the port name, while a failed open keeps it, as failedOpenKeepsTheName
        // shows.
        QVERIFY(rig.link.getPortName().isEmpty());
    }

    void openingTwiceIsRefusedAndLeavesThePortAlone()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.recorder->clear();
        // The second open returns -1 without touching the first: the name stays the same and a
        // frame still goes out afterwards.
        QCOMPARE(rig.link.openPort(QStringLiteral("/dev/elsewhere")), -1);
        QCOMPARE(rig.recorder->texts(), QStringList{"CMsg::openPort, serial port has already been opened."});
        QCOMPARE(rig.link.getPortName(), rig.dongle.portPath());

        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), 0);
        QVERIFY(rig.dongle.waitForFrames(1));
    }

    void secondLinkOnTheSamePortFails()
    {
        Rig rig;
        QVERIFY(rig.open());
        LogManager otherLogs(QStringLiteral("serial-test-2"));
        auto *otherRecorder = new RecordingLogger;
        otherLogs.addLogger(otherRecorder);
        CMsg other(&otherLogs);
        // A second CMsg with its own log manager cannot open a port the first one holds. It logs
        // the same "Create File Error" as a missing path.
        QCOMPARE(other.openPort(rig.dongle.portPath()), -1);
        QVERIFY(!other.isOpen());
        QCOMPARE(otherRecorder->texts(), QStringList({"open port begin", "Create File Error"}));
        QCOMPARE(otherRecorder->lines().last().second, 4);

        // the first link still owns and uses the port
        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), 0);
        QVERIFY(rig.dongle.waitForFrames(1));

        // and once it lets go, the other one gets it
        rig.link.closePort();
        // Releasing the port on close is what lets the other link succeed here.
        QCOMPARE(other.openPort(rig.dongle.portPath()), 0);
    }

    void failedOpenKeepsTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing path") << "/dev/vantora-no-such-port" << "Create File Error";
        QTest::newRow("missing name under /dev") << "ttyVantoraNoSuchPort" << "Create File Error";
        // /dev/null opens fine but is not a terminal, so the failure comes one step later, when
        // the line settings are read.
        QTest::newRow("not a terminal") << "/dev/null" << "Get Comm State Error";
    }

    void failedOpenKeepsTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        Rig rig;
        // Each failure returns -1, keeps the requested name and leaves the link closed, so a send
        // afterwards is refused.
        QCOMPARE(rig.link.openPort(name), -1);
        QVERIFY(!rig.link.isOpen());
        QCOMPARE(rig.link.getPortName(), name);
        QCOMPARE(rig.recorder->texts(), QStringList({"open port begin", error}));
        QCOMPARE(rig.recorder->lines().last().second, 4);
        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), -1);
    }

    void portNameWithoutSlashIsUnderDev()
    {
        // A name without a slash is resolved under /dev, which is why "ttyVantoraNoSuchPort" in
        // the data above fails as a missing file.
        QCOMPARE(Platform::SerialPort::devicePath("ttyUSB0"), QString("/dev/ttyUSB0"));
        QCOMPARE(Platform::SerialPort::devicePath("/dev/pts/3"), QString("/dev/pts/3"));
    }

    void framesLeaveOnePerTickInOrder()
    {
        Rig rig;
        // Taken before opening, so the branch below can tell whether the frames were queued ahead
        // of the first tick.
        const qint64 openedAt = rig.dongle.elapsedMs();
        QVERIFY(rig.open());
        const QList<QByteArray> frames = {FrameBuilder::fromHex("AA 01 84 00 00"),
                                          FrameBuilder::fromHex("AA 00 01 00 00"),
                                          FrameBuilder::fromHex("AA 03 0E 02 00 01 00")};
        for (const QByteArray &frame : frames)
            QCOMPARE(rig.link.sendMsg(frame), 0);
        const qint64 queuedAt = rig.dongle.elapsedMs();

        QVERIFY(rig.dongle.waitForFrames(3, 30000));
        // Each received frame must equal the queued one with its checksum appended, in the order
        // they were sent.
        const auto received = rig.dongle.receivedFrames();
        QCOMPARE(received.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(received.at(i).bytes, FrameBuilder::withChecksum(frames.at(i)));

        // Only lower bounds, which load cannot break: a late tick may bring the
        // next one closer, but ticks are scheduled at least an interval apart
        // (less the coarse timer's 5 %). Queued before the first tick, the
        // three frames need the first three ticks.
        const qint64 third = received.at(2).atMs;
        // When queueing finished within 80 ms of opening, the three frames wait for ticks one to
        // three, so the third cannot arrive before 270 ms. Otherwise a tick may already have
        // passed, and only a single interval of at least 90 ms is required after queueing.
        if (queuedAt - openedAt < 80)
            QVERIFY2(third - openedAt >= 270, qPrintable(QString::number(third - openedAt)));
        else
            QVERIFY2(third - queuedAt >= 90, qPrintable(QString::number(third - queuedAt)));
    }

    void eachTickSendsOneFrame_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("checksummed frames") << false;
        QTest::newRow("raw frames") << true;
    }

    void eachTickSendsOneFrame()
    {
        QFETCH(bool, raw);
        // The timer never fires within the test: every tick is one call.
        Rig rig(3600 * 1000);
        QVERIFY(rig.open());
        QList<QByteArray> sent;
        for (int i = 0; i < 3; ++i) {
            const QByteArray frame = FrameBuilder::frame(0xAA, 0x01, quint8(0x20 + i));
            if (raw) {
                // Raw frames are queued like checked ones and go out unchanged, so the expected
                // bytes are the boot frame itself.
                const QByteArray boot = FrameBuilder::bootFrame(quint16(0x20 + i), frame);
                rig.link.sendRawMsg(boot);
                sent.append(boot);
            } else {
                QCOMPARE(rig.link.sendMsg(frame), 0);
                sent.append(FrameBuilder::withChecksum(frame));
            }
        }
        QTest::qWait(150);
        // After 150 ms nothing has arrived, so sending happens only on a tick, never at queueing
        // time.
        QCOMPARE(rig.dongle.receivedCount(), 0);
        for (int tick = 1; tick <= 3; ++tick) {
            rig.link.onSendTimer();
            QVERIFY(rig.dongle.waitForFrames(tick));
            QTest::qWait(50);  // nothing else follows on this tick
            QCOMPARE(rig.dongle.receivedCount(), tick);
        }
        // The three ticks have sent all three frames, byte for byte and in queue order, for both
        // kinds of frame.
        QCOMPARE(rig.dongle.receivedBytes(), sent);
        rig.link.onSendTimer();  // an empty queue sends nothing
        QTest::qWait(50);
        QCOMPARE(rig.dongle.receivedCount(), 3);
    }

    void sendIntervalIsAParameter()
    {
        Rig rig(20);
        QCOMPARE(rig.link.sendInterval(), 20);
        QVERIFY(rig.open());
        const qint64 queuedAt = rig.dongle.elapsedMs();
        for (int i = 0; i < 10; ++i)
            rig.link.sendMsg(FrameBuilder::frame(0xAA, 0x01, 0x84));
        // Worked bound: eight intervals of 20 ms give 160 ms. Less 15 ms of slack for late ticks,
        // the tenth frame must come at least 145 ms after queueing.
        QVERIFY(rig.dongle.waitForFrames(10, 30000));
        // Ten frames take ten ticks; late ticks may crowd the next ones, but
        // the tenth cannot come before the eighth interval after queueing.
        const qint64 tenthAfter = rig.dongle.receivedFrames().at(9).atMs - queuedAt;
        QVERIFY2(tenthAfter >= 8 * 20 - 15, qPrintable(QString::number(tenthAfter)));

        // Changing the interval takes effect on the running link: a frame queued afterwards is
        // still waiting after 200 ms.
        rig.link.setSendInterval(3600 * 1000);
        QCOMPARE(rig.link.sendInterval(), 3600 * 1000);
        rig.link.sendMsg(FrameBuilder::frame(0xAA, 0x01, 0x84));
        QTest::qWait(200);
        QCOMPARE(rig.dongle.receivedCount(), 10);
    }

    void framesQueuedAtCloseAreDropped()
    {
        Rig rig;
        QVERIFY(rig.open());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rig.link.sendMsg(FrameBuilder::frame(0xAA, 0x01, quint8(0x10 + i))), 0);
        // Closing while three frames are queued discards them. After reopening, none of them
        // arrives even after a 350 ms wait.
        rig.link.closePort();
        QVERIFY(rig.open());
        QTest::qWait(350);
        QCOMPARE(rig.dongle.receivedCount(), 0);

        QCOMPARE(rig.link.sendMsg(FrameBuilder::frame(0xAA, 0x01, 0x84)), 0);
        QVERIFY(rig.dongle.waitForFrames(1));
        // Only the frame queued after reopening reaches the dongle.
        QCOMPARE(rig.dongle.receivedIds(), QStringList{"01@84"});
    }

    void checksumIsAppended()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), 0);
        QVERIFY(rig.dongle.waitForFrames(1));
        // sendMsg appends one checksum byte after the five-byte frame.
        QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().first()), QString("AA 01 84 00 00 D1"));

        char checksum = 0;
        // generateCheckSum returns 0 on success and writes the byte through the pointer, so it can
        // be checked without sending.
        QCOMPARE(int(rig.link.generateCheckSum(FrameBuilder::fromHex("AA 00 00 00 00"), &checksum)), 0);
        QCOMPARE(quint8(checksum), quint8(0x56));
    }

    void shortFrameIsRefused()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.recorder->clear();
        // Four bytes are too short for a checksum. sendMsg returns -1 and logs two lines, both
        // with 1 in the second field.
        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00")), -1);
        QCOMPARE(rig.recorder->texts(), QStringList({"CMsg::generateCheckSum:the lenth of msg is smaller than HEADER_LENTH",
                                                     "CMsg::sendMsg: generateCheckSum failed."}));
        QCOMPARE(rig.recorder->lines().at(0).second, 1);
        QCOMPARE(rig.recorder->lines().at(1).second, 1);
        // Waiting past the next ticks shows that the refused frame was never queued.
        QTest::qWait(250);
        QCOMPARE(rig.dongle.receivedCount(), 0);
    }

    void closedLinkRefusesFrames()
    {
        Rig rig;
        QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), -1);
        QCOMPARE(rig.recorder->texts(), QStringList{"CMsg::sendMsg: port has been closed."});
        rig.recorder->clear();
        // Unlike sendMsg, sendRawMsg on a closed link logs nothing.
        rig.link.sendRawMsg(FrameBuilder::bootFrame(0x23));
        QVERIFY(rig.recorder->texts().isEmpty());
        rig.link.closePort();
        // The single line comes from closePort, since the log was cleared and the raw send added
        // nothing.
        QCOMPARE(rig.recorder->texts().size(), 1);  // closing a closed link says so
    }

    void rawFramesGoOutUnchanged()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.recorder->clear();
        // 1031 bytes of payload make a long boot frame. It must arrive exactly as built, with no
        // checksum added and no log line.
        const QByteArray frame = FrameBuilder::bootFrame(0x24, QByteArray(1031, '\x5A'));
        rig.link.sendRawMsg(frame);
        QVERIFY(rig.dongle.waitForFrames(1));
        QCOMPARE(rig.dongle.receivedBytes().first(), frame);
        QVERIFY(rig.recorder->texts().isEmpty());
    }

    void aFrameTakenInPartIsFinishedBeforeTheNext()
    {
        // A 5 ms interval queues the writes quickly, while the dongle has stopped reading so the
        // terminal buffer fills.
        Rig rig(5);
        QVERIFY(rig.open());
        rig.dongle.setReading(false);
        // A write that would block loses nothing.
        QSignalSpy lost(&rig.link, &CMsg::sig_portLost);
        QList<QByteArray> sent;
        for (int i = 0; i < 40; ++i) {
            const QByteArray payload(5000, char('a' + i % 26));
            const QByteArray frame = FrameBuilder::frame(0xAA, 0x04, 0x03, payload);
            QCOMPARE(rig.link.sendMsg(frame), 0);
            sent.append(FrameBuilder::withChecksum(frame));
        }
        // 200 kB cannot fit the pseudo-terminal: writes are taken in part
        QTest::qWait(400);
        rig.dongle.setReading(true);
        QVERIFY(rig.dongle.waitForFrames(40, 30000));
        // All 40 frames arrive intact, none interleaved, with good checksums and no stray bytes.
        // This shows each partly written frame was finished before the next one started.
        QCOMPARE(rig.dongle.receivedBytes(), sent);
        QCOMPARE(rig.dongle.badChecksumCount(), 0);
        QVERIFY(rig.dongle.discardedBytes().isEmpty());
        // A short write must count neither as a failed send nor as a lost port.
        QVERIFY(!rig.recorder->texts().contains("Send msg by serial port failed."));
        QCOMPARE(lost.count(), 0);
    }

    void nothingIsDeliveredBeforeTheResetEvent()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.dongle.sendRaw(FrameBuilder::status(0x01, 0x84));
        rig.dongle.sendRaw(FrameBuilder::uplink(0xDD, 0x01, 0x02, "abc"));
        QTest::qWait(200);
        // Before synchronisation the reader drops whole frames, so neither the status nor the
        // uplink is delivered.
        QCOMPARE(rig.uplinks.count(), 0);

        // "Reset": its status comes before the event and is dropped with the rest
        rig.link.sendMsg(FrameBuilder::fromHex("AA 00 01 00 00"));
        QVERIFY(rig.uplinks.waitFor(1));
        // Two uplinks in one write must still be split into two frames.
        rig.dongle.sendRaw(FrameBuilder::uplink(0xDD, 0x01, 0x02, "abc") + FrameBuilder::uplink(0xDD, 0x03, 0x28, "x"));
        QVERIFY(rig.uplinks.waitFor(3));
        // Each entry is the signal name followed by the frame in hex, without its checksum.
        QCOMPARE(rig.uplinks.lines(), QStringList({"sig_rcvCommonMsg cc0002010000", "sig_rcvGapMsg dd01020300616263",
                                                   "sig_rcvGattMsg dd0328010078"}));
        // the event's own checksum byte is no frame start
        QTRY_COMPARE(rig.recorder->count("The fix header of the uplink msg is 0x31,it should be 0xBB or 0xCC or 0xDD or 0xFF"), 1);
    }

    void synchronisationHappensOncePerLink()
    {
        Rig rig;
        QVERIFY(rig.openAndSync());
        // After openAndSync the reader's parser waits at the start of a frame.
        QCOMPARE(rig.link.portThread()->parseState(), int(UplinkFramer::FrameStart));
        rig.link.closePort();
        QVERIFY(rig.open());
        rig.dongle.sendRaw(FrameBuilder::status(0x01, 0x84));
        // The count of two includes what openAndSync already delivered. A status sent after
        // reopening arrives with no new reset event, so synchronisation belongs to the link, not
        // to one opening.
        QVERIFY(rig.uplinks.waitFor(2));
        QCOMPARE(rig.uplinks.lines().last(), QString("sig_rcvGapMsg bb0184010000"));
    }

    void framesReachTheSignalOfTheirLayer_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *name, const QByteArray &wire, const QStringList &expected) {
            QTest::newRow(name) << wire << expected;
        };
        // Each row's layer byte chooses the signal. Layers with no signal of their own go to
        // sig_rcvRfuMsg.
        row("layer 0", FrameBuilder::status(0x00, 0x03), {"sig_rcvCommonMsg"});
        row("layer 1", FrameBuilder::status(0x01, 0x84), {"sig_rcvGapMsg"});
        row("layer 2", FrameBuilder::status(0x02, 0x01), {"sig_rcvSmMsg"});
        row("layer 3", FrameBuilder::uplink(0xDD, 0x03, 0x28, "value"), {"sig_rcvGattMsg"});
        row("layer 4", FrameBuilder::status(0x04, 0x0D), {"sig_rcvL2capMsg"});
        row("layer 5", FrameBuilder::status(0x05, 0x01), {"sig_rcvRfuMsg"});
        // Layer 6 is the one row that emits two signals for one frame.
        row("layer 6", FrameBuilder::uplink(0xDD, 0x06, 0x0F, "iso"), {"sig_rcvBIGCIGMsg", "sig_rcvRfuMsg"});
        row("layer 7", FrameBuilder::status(0x07, 0x01), {"sig_rcvRfuMsg"});
        row("layer 8", FrameBuilder::status(0x08, 0x01), {"sig_rcvRfuMsg"});
        row("layer 9", FrameBuilder::status(0x09, 0x01), {"sig_rcvLCPMsg"});
        row("layer 10", FrameBuilder::status(0x0A, 0x01), {"sig_rcvIDTMsg"});
        row("layer 11", FrameBuilder::status(0x0B, 0x01), {"sig_rcvRfuMsg"});
        row("layer 0x80", FrameBuilder::status(0x80, 0x01), {"sig_rcvRfuMsg"});
        row("layer 0xFF", FrameBuilder::status(0xFF, 0x01), {"sig_rcvRfuMsg"});
        row("reset event later on", FrameBuilder::resetEvent(), {"sig_rcvCommonMsg"});
        // Dongle logs reach sig_rcvDongleLog whatever their layer byte.
        row("dongle log, layer 1", FrameBuilder::dongleLog("hello", 0x01), {"sig_rcvDongleLog"});
        row("dongle log, layer 6", FrameBuilder::dongleLog("hello", 0x06), {"sig_rcvDongleLog"});
        row("boot loader", FrameBuilder::bootFrame(0x23, QByteArray(1, 1)), {"sig_rcvDownLoadMsg"});
    }

    void framesReachTheSignalOfTheirLayer()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, expected);
        Rig rig;
        QVERIFY(rig.openAndSync());
        rig.uplinks.clear();
        rig.dongle.sendRaw(wire);
        QVERIFY(rig.uplinks.waitFor(expected.size()));
        // The short wait lets any extra signal for the same frame arrive before the count is
        // checked.
        QTest::qWait(50);
        // A frame beginning with "QK" is expected whole, and every other frame without its
        // trailing checksum.
        const QByteArray emitted = wire.startsWith("QK") ? wire : FrameBuilder::withoutChecksum(wire);
        QCOMPARE(rig.uplinks.signalsOf(emitted), expected);
        QCOMPARE(rig.uplinks.count(), expected.size());
    }

    void framesKeepTheirOrderAcrossSignals()
    {
        Rig rig;
        QVERIFY(rig.openAndSync());
        rig.uplinks.clear();
        QByteArray burst;
        QStringList expected;
        // 300 frames over layers 0 to 4 in a single write. The expected list keeps the write
        // order, not an order grouped by signal.
        for (int i = 0; i < 300; ++i) {
            const quint8 layer = quint8(i % 5);
            const QByteArray frame = FrameBuilder::frame(0xDD, layer, quint8(i), QByteArray::number(i));
            burst += FrameBuilder::withChecksum(frame);
            expected.append(QString::fromLatin1(frame.toHex()));
        }
        rig.dongle.sendRaw(burst);
        QVERIFY(rig.uplinks.waitFor(300));
        QStringList got;
        // Entries are recorded across all signals in arrival order. Equality with the write order
        // shows that no signal's frames were delivered ahead of another's.
        for (const auto &entry : rig.uplinks.entries())
            got.append(QString::fromLatin1(entry.frame.toHex()));
        QCOMPARE(got, expected);
    }

    void closeRightAfterOpenReturns()
    {
        Rig rig;
        QElapsedTimer clock;
        clock.start();
        // Closing at once after opening must still stop the reader. Twenty cycles must finish in
        // under 30 seconds.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(rig.open());
            rig.link.closePort();
        }
        // each close waits one poll pass at most; a lost stop request would hang here
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // The reader thread has ended after the last close.
        QVERIFY(!rig.link.portThread()->isRunning());
    }

    // A quiet line costs nothing: the reader sleeps until bytes come or the
    // link closes, instead of looking every few milliseconds; and a frame
    // that stopped half-way is still given up, by its own deadline.
    void quietReaderSleeps()
    {
        Rig rig;
        // A 50 ms stall grace makes a half frame expire quickly enough for this test.
        rig.link.portThread()->setStallGrace(50);
        QVERIFY(rig.openAndSync());
        const QString task = readerTask();
        QVERIFY(!task.isEmpty());
        // The 100 ms settle lets synchronisation traffic end before the baseline is taken. Fewer
        // than 10 voluntary switches in 500 ms means the reader is not polling.
        QTest::qWait(100);
        const qint64 before = wakeUps(task);
        QTest::qWait(500);
        const qint64 during = wakeUps(task) - before;
        QVERIFY2(during < 10, qPrintable(QStringLiteral("%1 wake-ups in 500 ms").arg(during)));

        // Half a frame, then silence: no byte comes to wake the reader.
        const int uplinksBefore = rig.uplinks.count();
        // Seven bytes of a frame whose rest never comes.
        rig.dongle.sendRaw(FrameBuilder::fromHex("DD 01 02 0A 00 11 22"));
        // The stalled frame is dropped with a length error even though no further byte wakes the
        // reader. On failure the message lists every recorded line.
        QTRY_VERIFY2_WITH_TIMEOUT(rig.recorder->texts().contains(
                                      QStringLiteral("The uplink msg's length is wrong.Throw the head is 0xdd.")),
                                  qPrintable(rig.recorder->texts().join(QStringLiteral(" / "))), 30000);
        // The dropped fragment produces no uplink.
        QCOMPARE(rig.uplinks.count(), uplinksBefore);
        rig.link.closePort();
        QVERIFY(!rig.link.portThread()->isRunning());
    }

    // At the line's pace bytes come a few at a time; the reader gathers them
    // into batches of several frames instead of waking for each few bytes,
    // and every frame still arrives whole and in order.
    void linePaceIsReadInBatches()
    {
        Rig rig;
        QVERIFY(rig.openAndSync());
        const QString task = readerTask();
        QVERIFY(!task.isEmpty());
        // Each frame carries 44 payload bytes. checksumIsAppended shows a five-byte header plus
        // one checksum byte, so each frame is 50 bytes on the wire.
        QList<QByteArray> frames;
        for (int i = 0; i < 200; ++i)
            frames << FrameBuilder::frame(0xDD, 0x01, 0x02, QByteArray(44, char(i)));
        const int before = rig.uplinks.count();
        const qint64 wakeUpsBefore = wakeUps(task);
        // One write per frame, each when the line would have carried it.
        std::thread writer([&frames, fd = rig.dongle.masterFd()] {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < frames.size(); ++i) {
                const QByteArray bytes = FrameBuilder::withChecksum(frames.at(i));
                // Frame i is written once i frames' worth of bytes would have crossed the line. At
                // rate R bytes per second, frame 10 is due 500 × 10^9 / R ns after the start.
                const qint64 dueNs = qint64(i) * bytes.size() * 1000000000LL / LinePacer::SerialLineRate;
                if (dueNs > clock.nsecsElapsed())
                    QThread::usleep(ulong((dueNs - clock.nsecsElapsed()) / 1000));
                // A short or failed write ends the writer early, and the missing frames then make
                // waitFor fail.
                if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
                    return;
            }
        });
        const bool arrived = rig.uplinks.waitFor(before + frames.size(), 30000);
        // Joining before QVERIFY ensures the thread has ended before the test can return.
        // Destroying a joinable std::thread would terminate the process.
        writer.join();
        QVERIFY(arrived);
        const qint64 during = wakeUps(task) - wakeUpsBefore;
        // Fewer than 50 wake-ups for 200 frames means the reader waits to gather about four frames
        // or more per wake-up.
        QVERIFY2(during < frames.size() / 4,
                 qPrintable(QStringLiteral("%1 wake-ups for %2 frames").arg(during).arg(frames.size())));
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(rig.uplinks.entries().at(before + i).frame, frames.at(i));

        // Closing in the middle of a stream ends the gathering wait.
        rig.dongle.setLineRate(true);
        rig.dongle.sendUplinks(frames);
        QVERIFY(rig.uplinks.waitFor(before + frames.size() + 10, 30000));
        rig.link.closePort();
        QVERIFY(!rig.link.portThread()->isRunning());
    }

    void vanishedDeviceReportsTheReadErrorOnce()
    {
        Rig rig;
        QVERIFY(rig.openAndSync());
        // The half frame pending at the hang-up must not be delivered; the single uplink counted
        // below is the one from synchronisation.
        rig.dongle.sendRaw(FrameBuilder::fromHex("DD 01 02 0A 00 11 22"));  // half a frame
        QTest::qWait(50);
        QSignalSpy lost(&rig.link, &CMsg::sig_portLost);
        rig.dongle.vanish();
        // In this system's words: the device and the errno text.
        const QString readFailed = QStringLiteral("Reading %1 failed: read: the device hung up").arg(rig.dongle.portPath());
        QTRY_COMPARE(rig.recorder->count(readFailed), 1);
        // Told to whoever uses the link, once, with the port and the reason.
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.first(), (QList<QVariant>{rig.dongle.portPath(), QStringLiteral("read: the device hung up")}));
        QTest::qWait(300);
        // After 300 ms more the read error is still logged once and the loss still signalled once,
        // so the reader does not repeat them.
        QCOMPARE(rig.recorder->count(readFailed), 1);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(rig.uplinks.count(), 1);

        // writes to the vanished device fail and are reported, the queue goes on
        rig.recorder->clear();
        rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00"));
        QTRY_VERIFY(rig.recorder->texts().contains("Send msg by serial port failed."));
        const QStringList lines = rig.recorder->texts();
        // The write failure line comes directly before the generic send failure line, and it
        // carries the EIO text.
        const QString writeFailed = lines.at(lines.indexOf(QStringLiteral("Send msg by serial port failed.")) - 1);
        QCOMPARE(writeFailed, QStringLiteral("Writing to %1 failed: write: %2")
                                  .arg(rig.dongle.portPath(), QString::fromLocal8Bit(strerror(EIO))));

        rig.link.closePort();
        QVERIFY(!rig.link.portThread()->isRunning());
        // The vanished device cannot be reopened, and that failed open raises no second loss
        // signal.
        QCOMPARE(rig.link.openPort(rig.dongle.portPath()), -1);
        QCOMPARE(lost.count(), 1);
    }

    void failedWriteIsALostPort()
    {
        // The reader has not noticed the hang-up (it is stopped): the write
        // that fails tells of the lost port, once, with the system's reason.
        Rig rig(5);
        QVERIFY(rig.openAndSync());
        // With the reader stopped, only the write path can notice the hang-up.
        rig.link.portThread()->stop();
        QVERIFY(rig.link.portThread()->wait(30000));
        QSignalSpy lost(&rig.link, &CMsg::sig_portLost);
        rig.dongle.vanish();
        const QString reason = QStringLiteral("write: %1").arg(QString::fromLocal8Bit(strerror(EIO)));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00")), 0);
        QTRY_COMPARE(rig.recorder->count(QStringLiteral("Writing to %1 failed: %2").arg(rig.dongle.portPath(), reason)), 3);
        // Three failed writes are each logged, but the lost port is signalled once, with the same
        // reason text as the log.
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.first(), (QList<QVariant>{rig.dongle.portPath(), reason}));
        QTest::qWait(100);
        QCOMPARE(lost.count(), 1);
        // The owner closes the port; a new opening may be lost again.
        rig.link.closePort();
        SimulatedDongle next;
        // Closing and reopening resets the once-only rule. The next device's loss is signalled
        // again, with its own path.
        QCOMPARE(rig.link.openPort(next.portPath()), 0);
        next.vanish();
        QTRY_COMPARE(lost.count(), 2);
        QCOMPARE(lost.last().first().toString(), next.portPath());
        rig.link.closePort();
    }

    void openAndCloseLeaveNothingBehind()
    {
        Rig rig;
        // The baseline is taken after one full cycle, so anything created once on first use is not
        // counted as a leak.
        QVERIFY(rig.open());  // the first opening may set up lasting things (thread pools, buffers)
        rig.link.closePort();
        const int descriptors = openDescriptors();
        const int threads = threadCount();
        for (int i = 0; i < 100; ++i) {
            QVERIFY(rig.open());
            rig.link.sendMsg(FrameBuilder::fromHex("AA 01 84 00 00"));
            rig.link.closePort();
        }
        // other threads of the process may end meanwhile, none may stay behind
        QVERIFY2(openDescriptors() <= descriptors, qPrintable(QString::number(openDescriptors())));
        // QTRY is used because threads end asynchronously after close; their count may fall but
        // must not rise.
        QTRY_VERIFY2(threadCount() <= threads, qPrintable(QString::number(threadCount())));
    }

    void destroyingAnOpenLinkClosesIt()
    {
        SimulatedDongle dongle;
        const int threads = threadCount();
        {
            LogManager logs(QStringLiteral("serial-test"));
            CMsg link(&logs);
            // The link goes out of scope while open. Its destructor must stop the reader and
            // release the port.
            QCOMPARE(link.openPort(dongle.portPath()), 0);
        }
        // A second CMsg cannot open a held port, as secondLinkOnTheSamePortFails shows, so this
        // success proves the destroyed link released it.
        QTRY_VERIFY(threadCount() <= threads);
        LogManager logs(QStringLiteral("serial-test"));
        CMsg again(&logs);
        QCOMPARE(again.openPort(dongle.portPath()), 0);
    }
};

// Runs the tests with a core application and event loop but no GUI, which the signal spies and
// timed waits need.
QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
