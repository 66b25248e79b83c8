/*
 * Tests the simulated dongle through its serial port as the program would use it. Each test builds
 * a SimulatedDongle, opens its port path through Slave with a raw, non-blocking descriptor, writes
 * frames built by FrameBuilder and compares the bytes that come back. The first pair of slots
 * checks FrameBuilder's encodings against hex text. The rest cover how the dongle cuts frames,
 * what it records, its default acknowledgements and its configurable responders and faults.
 * Slave::read pumps the event loop between polls so that the dongle's event-driven handling runs
 * while the test waits.
 */
#include "framebuilder.h"
#include "simulateddongle.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The test fixture itself: what the serial tests rely on must hold.
class TestSimulatedDongle : public QObject
{
    Q_OBJECT

    // A plain descriptor on the slave side, standing in for the program.
    struct Slave
    {
        // Stays -1 when open fails; the destructor and the tests' checks rely on that.
        int fd = -1;
        explicit Slave(const QString &path)
        {
            // O_NOCTTY keeps the port from becoming the process's controlling terminal, and
            // O_NONBLOCK lets read() return at once, so read below waits with poll instead.
            fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // Raw mode is set only when the port opened and its attributes could be read;
            // cfmakeraw turns off echo, line buffering and character translation, so frames pass
            // byte for byte.
            termios tio {};
            if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
                cfmakeraw(&tio);
                tcsetattr(fd, TCSANOW, &tio);
            }
        }
        ~Slave()
        {
            if (fd >= 0)
                ::close(fd);
        }
        // A short or failed write fails the test. QCOMPARE returns only from this helper, so the
        // calling test carries on after it.
        void write(const QByteArray &bytes) const { QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }
        // Collects what arrives until `count` bytes are there or the time is up.
        QByteArray read(int count, int timeoutMs = 30000) const
        {
            QByteArray got;
            QDeadlineTimer deadline(timeoutMs);
            // Ends when `count` bytes are in or the deadline passes. On timeout the result is
            // short, and the caller's comparison reports the mismatch.
            while (got.size() < count && !deadline.hasExpired()) {
                QCoreApplication::processEvents();
                pollfd p {fd, POLLIN, 0};
                // Each poll waits at most 10 ms, so events are processed about every 10 ms while
                // nothing arrives.
                if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                    char buffer[4096];
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n > 0)
                        got.append(buffer, int(n));
                }
            }
            // May hold more than `count` bytes, because each read takes up to 4096.
            return got;
        }
    };

private slots:
    // Rows cover each frame family the builder makes: 0xAA downlinks, 0xBB status, 0xCC events,
    // and boot frames starting 51 4B ("QK"). fromHex accepts colons, spaces and dashes as
    // separators and adds nothing to the bytes, so "aa:01 84-0000" gives AA 01 84 00 00.
    void frameBuilder_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heartbeat") << FrameBuilder::downlink(0x01, 0x84) << "AA 01 84 00 00 D1";
        QTest::newRow("probe") << FrameBuilder::downlink(0x00, 0x00) << "AA 00 00 00 00 56";
        QTest::newRow("status") << FrameBuilder::status(0x01, 0x84, 0) << "BB 01 84 01 00 00 BF";
        QTest::newRow("reset event") << FrameBuilder::resetEvent() << "CC 00 02 01 00 00 31";
        QTest::newRow("boot answer") << FrameBuilder::bootFrame(0x23, QByteArray(1, 1)) << "51 4B 23 00 01 00 01 25 00";
        QTest::newRow("from hex") << FrameBuilder::fromHex("aa:01 84-0000") << "AA 01 84 00 00";
    }

    void frameBuilder()
    {
        QFETCH(QByteArray, built);
        QFETCH(QString, expected);
        // toHex gives uppercase byte pairs separated by single spaces, which is the form the
        // expected strings use.
        QCOMPARE(FrameBuilder::toHex(built), expected);
    }

    void downlinkIsCutRecordedAndAcknowledged()
    {
        SimulatedDongle dongle;
        QVERIFY(dongle.isValid());
        Slave slave(dongle.portPath());
        QVERIFY(slave.fd >= 0);

        // garbage, a bad checksum, then two good frames in pieces
        slave.write(FrameBuilder::fromHex("00 13 AA 01 84 00 00 D2"));
        // The two good frames go out as their first 3 bytes, a 20 ms pause, then the rest, so the
        // dongle must join a frame that arrives in pieces and cut two frames from one write.
        const QByteArray two = FrameBuilder::downlink(0x01, 0x84) + FrameBuilder::downlink(0x03, 0x0E, "\x01\x02");
        slave.write(two.left(3));
        QTest::qWait(20);
        slave.write(two.mid(3));
        QVERIFY(dongle.waitForFrames(2));
        // IDs read as the two ID bytes in hex joined by "@": 0x01, 0x84 gives "01@84". The frame
        // with the bad checksum is not among them.
        QCOMPARE(dongle.receivedIds(), QStringList({"01@84", "03@0E"}));
        QCOMPARE(dongle.receivedBytes().at(1), FrameBuilder::downlink(0x03, 0x0E, "\x01\x02"));
        QCOMPARE(dongle.badChecksumCount(), 1);

        // Each good frame gets a status frame of its own ID; the bad one gets none.
        const QByteArray expected = FrameBuilder::status(0x01, 0x84) + FrameBuilder::status(0x03, 0x0E);
        QCOMPARE(FrameBuilder::toHex(slave.read(expected.size())), FrameBuilder::toHex(expected));
    }

    void resetAnswersWithTheEvent()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        slave.write(FrameBuilder::downlink(0x00, 0x01));
        // A reset command answers with its acknowledgement first, then the reset event.
        const QByteArray expected = FrameBuilder::status(0x00, 0x01) + FrameBuilder::resetEvent();
        QCOMPARE(FrameBuilder::toHex(slave.read(expected.size())), FrameBuilder::toHex(expected));
    }

    void rowsReplaceTheDefaultAndSilenceHoldsThemBack()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        // Replaces the default answer for 01@5B. The two returned frames arrive as status(0x01,
        // 0x5B, 7) followed by uplink(0xDD, …), as the comparison below checks.
        dongle.setResponder("01@5B", [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame, 7),
                                     FrameBuilder::frame(0xDD, 0x01, 0x5C, "abc")};
        });
        slave.write(FrameBuilder::downlink(0x01, 0x5B));
        const QByteArray expected = FrameBuilder::status(0x01, 0x5B, 7) + FrameBuilder::uplink(0xDD, 0x01, 0x5C, "abc");
        QCOMPARE(slave.read(expected.size()), expected);

        // While silent, frames are still recorded: waitForFrames(2) counts both writes. The 200 ms
        // read shows that nothing answers.
        dongle.setSilent(true);
        slave.write(FrameBuilder::downlink(0x01, 0x5B));
        QVERIFY(dongle.waitForFrames(2));
        QVERIFY(slave.read(1, 200).isEmpty());
    }

    void faultsRefuseWithholdAndSendLater()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        dongle.setResponder("03@29", [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                     FrameBuilder::frame(0xDD, 0x03, 0x2A, "ab")};
        });

        // A refusal sends only the status carrying 0x0C; no 0xDD result follows, since exactly 7
        // bytes, one status frame, are compared.
        dongle.refuse("03@29", 0x0C);
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        QCOMPARE(FrameBuilder::toHex(slave.read(7)), FrameBuilder::toHex(FrameBuilder::status(0x03, 0x29, 0x0C)));

        dongle.clearFault("03@29");
        // With the result withheld, only the acknowledgement goes out. The 300 ms read shows the
        // responder's 0xDD frame never follows.
        dongle.withholdResult("03@29");
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        QCOMPARE(slave.read(7), FrameBuilder::status(0x03, 0x29));
        QVERIFY(slave.read(1, 300).isEmpty());

        dongle.clearFaults();
        // sendLater adds a frame 100 ms later, after the normal answers. So the expected bytes are
        // the status, the responder's 0xDD frame, then this one.
        dongle.sendLater("03@29", 100, [](const QByteArray &) {
            return QList<QByteArray>{FrameBuilder::frame(0xDD, 0x01, 0x06, "x")};
        });
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        const QByteArray expected = FrameBuilder::status(0x03, 0x29) + FrameBuilder::uplink(0xDD, 0x03, 0x2A, "ab")
                                    + FrameBuilder::uplink(0xDD, 0x01, 0x06, "x");
        QCOMPARE(FrameBuilder::toHex(slave.read(expected.size())), FrameBuilder::toHex(expected));
    }

    // A command lost on the line is seen on the wire but never answered; the
    // dongle goes on with the next one.
    void aLostCommandIsRecordedAndNotAnswered()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        // Which::first(1) limits the fault to the first 03@29, so the second one below is answered
        // normally.
        dongle.loseCommand("03@29", SimulatedDongle::Which::first(1));
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        slave.write(FrameBuilder::downlink(0x01, 0x84));
        // Answered in order: the heartbeat's answer comes with nothing before it.
        QCOMPARE(FrameBuilder::toHex(slave.read(7)), FrameBuilder::toHex(FrameBuilder::status(0x01, 0x84)));
        // The lost command still appears in the record, before the heartbeat.
        QCOMPARE(dongle.receivedIds(), (QStringList{"03@29", "01@84"}));

        slave.write(FrameBuilder::downlink(0x03, 0x29));
        QCOMPARE(FrameBuilder::toHex(slave.read(7)), FrameBuilder::toHex(FrameBuilder::status(0x03, 0x29)));
    }

    // One command's acknowledgement comes after the answers to later
    // commands; a later command of its ID still comes after it.
    void anAcknowledgementHeldAsideLetsTheOthersPass_data()
    {
        QTest::addColumn<int>("delayMs"); // -1: held until released
        QTest::newRow("held until released") << -1;
        // Far longer than the other answers take on a loaded machine.
        QTest::newRow("delayed") << 3000;
    }

    void anAcknowledgementHeldAsideLetsTheOthersPass()
    {
        QFETCH(int, delayMs);
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        dongle.setResponder("03@29", [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                     FrameBuilder::frame(0xDD, 0x03, 0x2A, "ab")};
        });
        // Both rows hold only the first 03@29 acknowledgement. The held one waits for
        // releaseHeld(); the delayed one waits 3000 ms, within the read's 30 s default timeout.
        if (delayMs < 0)
            dongle.holdAcknowledgementAside("03@29", SimulatedDongle::Which::first(1));
        else
            dongle.delayAcknowledgement("03@29", delayMs, SimulatedDongle::Which::first(1));

        slave.write(FrameBuilder::downlink(0x03, 0x29));
        slave.write(FrameBuilder::downlink(0x01, 0x84));
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        slave.write(FrameBuilder::downlink(0x01, 0x51));
        QVERIFY(dongle.waitForFrames(4));
        const QByteArray passing = FrameBuilder::status(0x01, 0x84) + FrameBuilder::status(0x01, 0x51);
        // Only the two other commands' acknowledgements arrive. The 150 ms silence after them
        // shows that the second 03@29 waits behind the first.
        QCOMPARE(FrameBuilder::toHex(slave.read(passing.size())), FrameBuilder::toHex(passing));
        QVERIFY(slave.read(1, 150).isEmpty());
        QVERIFY(dongle.isHolding());

        if (delayMs < 0)
            dongle.releaseHeld();
        const QByteArray ofTheId = FrameBuilder::status(0x03, 0x29) + FrameBuilder::uplink(0xDD, 0x03, 0x2A, "ab");
        // Both sets of 03@29 answers arrive in command order once the hold ends, each as a status
        // then its 0xDD frame.
        QCOMPARE(FrameBuilder::toHex(slave.read(2 * ofTheId.size())), FrameBuilder::toHex(ofTheId + ofTheId));
        QVERIFY(!dongle.isHolding());
    }

    // A command answered late, on the test's word, as after the program gave
    // it up: its answers wait while every later command, of its ID too, is
    // answered at once.
    void aLateAnswerWaitsWhileLaterCommandsOfItsIdAreAnswered()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        dongle.setResponder("03@29", [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                     FrameBuilder::frame(0xDD, 0x03, 0x2A, "ab")};
        });
        // Both faults hit only the first 03@29: its refusal is kept back instead of being sent.
        dongle.refuse("03@29", 0x0F, SimulatedDongle::Which::first(1));
        dongle.answerLate("03@29", SimulatedDongle::Which::first(1));

        slave.write(FrameBuilder::downlink(0x03, 0x29));
        QVERIFY(dongle.waitForFrames(1));
        // Polls until the dongle has stored the late answer, which happens after the frame is
        // recorded.
        QTRY_COMPARE(dongle.lateAnswers(), 1);
        slave.write(FrameBuilder::downlink(0x03, 0x29));
        QVERIFY(dongle.waitForFrames(2));
        const QByteArray second = FrameBuilder::status(0x03, 0x29) + FrameBuilder::uplink(0xDD, 0x03, 0x2A, "ab");
        // The second 03@29 gets the responder's full answer at once, although the first is still
        // unanswered.
        QCOMPARE(FrameBuilder::toHex(slave.read(second.size())), FrameBuilder::toHex(second));
        QVERIFY(!dongle.isHolding());

        // Sending empties the store. Only the 0x0F refusal goes out, and the 300 ms read shows
        // nothing of the responder's answer follows it.
        dongle.sendLateAnswers();
        QCOMPARE(dongle.lateAnswers(), 0);
        const QByteArray refusal = FrameBuilder::status(0x03, 0x29, 0x0F);
        QCOMPARE(FrameBuilder::toHex(slave.read(refusal.size())), FrameBuilder::toHex(refusal));
        QVERIFY(slave.read(1, 300).isEmpty());
    }

    void bootLoaderFramesAreCutByTheirOwnSum()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        dongle.setResponder("QK@0023", [](const QByteArray &) {
            // The answer is returned without its last two bytes; it reaches the port as the full
            // 9-byte boot frame, as the read below checks.
            return QList<QByteArray>{FrameBuilder::bootFrame(0x23, QByteArray(1, 1)).chopped(2)};
        });
        // A boot frame with 41 payload bytes must be cut as exactly one frame, with an ID of four
        // hex digits.
        slave.write(FrameBuilder::bootFrame(0x23, QByteArray(41, 0)));
        QVERIFY(dongle.waitForFrames(1));
        QCOMPARE(dongle.receivedIds(), QStringList{"QK@0023"});
        QCOMPARE(slave.read(9), FrameBuilder::bootFrame(0x23, QByteArray(1, 1)));
    }

    void programClosingItsSideKeepsTheDongleAlive()
    {
        SimulatedDongle dongle;
        {
            // Closing this descriptor at the end of the block must leave the dongle's side of the
            // port usable.
            Slave first(dongle.portPath());
            first.write(FrameBuilder::downlink(0x01, 0x84));
            QVERIFY(dongle.waitForFrames(1));
        }
        Slave second(dongle.portPath());
        second.write(FrameBuilder::downlink(0x01, 0x84));
        // The count goes on from the first descriptor's frame, so it reaches 2 rather than
        // starting again.
        QVERIFY(dongle.waitForFrames(2));
    }

    void vanishedDongleHangsUpTheSlave()
    {
        SimulatedDongle dongle;
        Slave slave(dongle.portPath());
        dongle.vanish();
        QVERIFY(dongle.hasVanished());
        pollfd p {slave.fd, POLLIN, 0};
        // After vanish, the slave's poll must report hangup or error within 1 s.
        QVERIFY(::poll(&p, 1, 1000) > 0);
        QVERIFY(p.revents & (POLLHUP | POLLERR));
        dongle.sendRaw("ignored");  // no crash once gone
    }

    void behavioursRegisterByName()
    {
        // Registration is a static call made before any dongle exists. installRegisteredBehaviours
        // then applies it to this dongle.
        SimulatedDongle::registerBehaviour("test-only", [](SimulatedDongle &dongle) {
            dongle.setResponder("7F@7F", [](const QByteArray &) { return QList<QByteArray>(); });
        });
        SimulatedDongle dongle;
        QVERIFY(SimulatedDongle::registeredBehaviours().contains("test-only"));
        dongle.installRegisteredBehaviours();
        QVERIFY(dongle.hasResponder("7F@7F"));
    }
};

// QTEST_GUILESS_MAIN uses a QCoreApplication, which is enough since these tests use no widgets.
QTEST_GUILESS_MAIN(TestSimulatedDongle)
#include "tst_simulateddongle.moc"
