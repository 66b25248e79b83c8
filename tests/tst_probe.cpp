/*
 * Tests the dongle probe in RefreshDongleThread: the probe request bytes, how a reply is picked
 * out of a received stream and parsed, whole probes over simulated dongles, ports refused because
 * something else holds them, lock-file layouts, and the listing of ports. Whole probes go through
 * probe(), which starts the thread on a port list and waits for it to finish while running this
 * thread's event loop, where the simulated dongles answer. probeUntilFound() repeats probe() when
 * an expected dongle missed the reply window, so tests that compare received bytes scale their
 * expectations by its run count.
 */
#include "framebuilder.h"
#include "otherprogram.h"
#include "portholder.h"
#include "portlister.h"
#include "refreshdonglethread.h"
#include "serialport.h"
#include "simbehaviour_link.h"
#include "simbehaviour_scan.h"
#include "simulateddongle.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <QProcess>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class TestProbe : public QObject
{
    Q_OBJECT

private:
    // Runs one probe over `ports` and returns its results. The unavailable ports are copied out
    // only when `unavailable` is non-null. On the 10 s timeout it only warns, then still reads
    // whatever the thread holds.
    static QVector<DongleProbeResult> probe(const QVector<QString> &ports,
                                            QVector<UnavailablePort> *unavailable = nullptr)
    {
        RefreshDongleThread thread;
        // The spy exists before start(), so a probe that finishes at once is still counted.
        QSignalSpy finished(&thread, &QThread::finished);
        thread.setPortList(ports);
        thread.start(QThread::InheritPriority);
        // The simulated dongles answer from this thread's event loop.
        if (!finished.wait(10000))
            qWarning("probe did not finish");
        if (unavailable)
            *unavailable = thread.getUnavailablePorts();
        return thread.getResults();
    }

    // The bytes each simulated dongle should have received after `count` probes: one probe request
    // per run, each arriving as its own entry.
    static QList<QByteArray> probeRequests(int count)
    {
        QList<QByteArray> requests;
        for (int i = 0; i < count; ++i)
            requests << RefreshDongleThread::probeRequest();
        return requests;
    }

    // The probe waits 200 ms for the simulated dongles, which answer from this
    // thread's event loop, and a loaded machine may hold this thread up for
    // longer. A probe in which one of `answering` missed that window tells
    // nothing about the probe: it runs again. `runs` counts the probes made.
    static QVector<DongleProbeResult> probeUntilFound(const QVector<QString> &ports, const QStringList &answering,
                                                      int *runs, QVector<UnavailablePort> *unavailable = nullptr)
    {
        QVector<DongleProbeResult> results;
        // Counting starts at 1 and stops at 20 runs. The last results come back even if a dongle
        // is still missing, and the caller's checks then fail on them.
        for (*runs = 1;; ++*runs) {
            results = probe(ports, unavailable);
            QStringList found;
            for (const DongleProbeResult &result : qAsConst(results))
                found << result.portName;
            bool all = true;
            for (const QString &port : answering)
                all = all && found.contains(port);
            if (all || *runs == 20)
                return results;
        }
    }

private slots:
    void request()
    {
        // Compared as spaced hex text, so a mismatch shows the bytes readably.
        QCOMPARE(FrameBuilder::toHex(RefreshDongleThread::probeRequest()), QString("AA 00 00 00 00 56"));
    }

    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expected"); // name, manufacturer, product, firmware, hardware, description, SDK
        // What parseReply yields when it finds no usable reply: "Unknown" in every field but the
        // description, which stays empty.
        const QStringList defaults{"Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "", "Unknown"};
        const QStringList texts{"Board", "Maker", "2.1", "B", "A <b>test</b> board", "5.0"};
        // The reply carries six texts, but the record has seven fields. The product repeats the
        // name, so "Board" appears twice and the other texts shift one place right.
        const QStringList record{"Board", "Maker", "Board", "2.1", "B", "A <b>test</b> board", "5.0"};
        QTest::newRow("six texts") << LinkBehaviour::probeReply(texts) << record;
        QTest::newRow("trailing bytes ignored") << LinkBehaviour::probeReply(texts) + QByteArray::fromHex("d1ffee")
                                                << record;
        QTest::newRow("leading noise") << QByteArray::fromHex("0011aa") + LinkBehaviour::probeReply(texts) << record;
        // A BB header followed by six zero-length texts gives seven empty fields, not the
        // defaults.
        QTest::newRow("six empty texts") << QByteArray::fromHex("bb0000000000000000000000000000")
                                         << QStringList{"", "", "", "", "", "", ""};
        // The second header byte differs (01 instead of 00), so the reply is not taken and the
        // defaults come back.
        QTest::newRow("wrong layer") << QByteArray::fromHex("bb0100") + LinkBehaviour::probeReply(texts).mid(3)
                                     << defaults;
        // A dongle left scanning: an RSSI of -69 is 0xBB inside a stale report.
        QTest::newRow("stale report holding BB")
            << QByteArray::fromHex("dd0102030001bb01") + LinkBehaviour::probeReply(texts) << record;
        // A frame without any BB byte yields the defaults.
        QTest::newRow("no BB") << QByteArray::fromHex("aa0000050041") << defaults;
        // A BB too near the end to hold the header also falls back to the defaults.
        QTest::newRow("BB at the end") << QByteArray::fromHex("0102bb00") << defaults;
        QTest::newRow("empty") << QByteArray() << defaults;
        // Texts are decoded as UTF-8: the two bytes C3 A9 become one character.
        QTest::newRow("utf8") << LinkBehaviour::probeReply({QString::fromUtf8("Cl\xc3\xa9"), "", "", "", "", ""})
                              << QStringList{QString::fromUtf8("Cl\xc3\xa9"), "", QString::fromUtf8("Cl\xc3\xa9"),
                                             "", "", "", ""};
        // Per the findReply row of the same bytes, 00 80 is a length of 0x8000. parseReply lets a
        // length past the data run to the end, where findReply rejects it.
        QTest::newRow("length to the end") << QByteArray::fromHex("bb00000080") + QByteArray("rest of it")
                                           << QStringList{"rest of it", "", "rest of it", "", "", "", ""};
        QTest::newRow("text runs past the end") << QByteArray::fromHex("bb00000a00") + QByteArray("abc")
                                                << QStringList{"abc", "", "abc", "", "", "", ""};
        // The length 2 gives "AB"; the lone trailing byte is too short to be a length, so the
        // remaining texts are left empty.
        QTest::newRow("length cut short") << QByteArray::fromHex("bb0000020041420c")
                                          << QStringList{"AB", "", "AB", "", "", "", ""};
        // A dongle that calls itself "Unknown" keeps that name, and the product copies it like any
        // other name.
        QTest::newRow("named Unknown") << LinkBehaviour::probeReply({"Unknown", "M", "1", "2", "d", "3"})
                                       << QStringList{"Unknown", "M", "Unknown", "1", "2", "d", "3"};
    }

    // All seven fields are compared as one list, so a failure shows the whole record.
    void parseReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, expected);
        const DongleProbeInfo info = RefreshDongleThread::parseReply(reply);
        const QStringList got{info.dongleName,      info.manufacturer, info.product,   info.firmwareVersion,
                              info.hardwareVersion, info.description,  info.sdkVersion};
        QCOMPARE(got, expected);
    }

    // findReply must return exactly the reply bytes found in a received stream, or nothing when no
    // whole, well-formed reply is present. It is stricter than parseReply.
    void findReply_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray answer = LinkBehaviour::probeReply({"Board", "Maker", "2.1", "B", "A board", "5.0"});
        // The checksum byte is the last byte of the framed answer. It is appended so the stream
        // looks like a full frame.
        const QByteArray checksum = FrameBuilder::withChecksum(answer).right(1);
        // A dongle left scanning: an RSSI of -69 (0xBB) before two zero bytes.
        SimAdvertiser advertiser;
        advertiser.rssi = -69;
        advertiser.advType = 0;
        advertiser.classification = 0;
        advertiser.name = "Device";
        const QByteArray report = FrameBuilder::withChecksum(ScanBehaviour::advertisingReport(advertiser));
        // This guards the rows below: without a false BB 00 00 inside the report, the report rows
        // would test nothing.
        QVERIFY(report.contains(QByteArray::fromHex("bb0000")));

        QTest::newRow("the reply alone") << answer << answer;
        QTest::newRow("with its checksum and more") << answer + checksum + report << answer;
        QTest::newRow("behind reports") << report + report + answer + checksum + report << answer;
        // The stream starts at the report's BB byte, so its first bytes look like a reply header.
        QTest::newRow("behind the end of a report") << report.mid(report.indexOf(char(0xBB))) + report + answer
                                                    << answer;
        QTest::newRow("leading noise") << QByteArray::fromHex("0011aa") + answer << answer;
        QTest::newRow("six empty texts") << QByteArray::fromHex("bb0000000000000000000000000000")
                                         << QByteArray::fromHex("bb0000000000000000000000000000");
        // Reports hold BB bytes but no reply, so nothing is found.
        QTest::newRow("reports only") << report + report << QByteArray();
        // One byte short of the whole reply: nothing is returned, where parseReply would take the
        // partial texts.
        QTest::newRow("cut short") << answer.left(answer.size() - 1) << QByteArray();
        QTest::newRow("wrong layer") << QByteArray::fromHex("bb0100") + answer.mid(3) << QByteArray();
        // A length running past the data is refused here, unlike in parseReply.
        QTest::newRow("a length of 0x8000") << QByteArray::fromHex("bb00000080") + QByteArray("rest of it")
                                            << QByteArray();
        // A control character inside a text makes the candidate invalid.
        QTest::newRow("control character") << LinkBehaviour::probeReply({"Bo\x01rd", "", "", "", "", ""})
                                           << QByteArray();
        // The lone byte E9 is not valid UTF-8, so the reply is refused.
        QTest::newRow("not UTF-8") << QByteArray::fromHex("bb00000300") + QByteArray("Cl\xe9") + QByteArray(10, '\0')
                                   << QByteArray();
        const QByteArray utf8 = LinkBehaviour::probeReply({QString::fromUtf8("Cl\xc3\xa9"), "", "", "", "", ""});
        QTest::newRow("UTF-8") << utf8 << utf8;
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        // A long run with no frame start must still end in an empty result.
        QTest::newRow("a port that only sends noise") << QByteArray(100000, 'x') << QByteArray();
        // Thousands of false frame starts before the answer must not keep the real reply from
        // being found.
        QTest::newRow("false frame starts") << QByteArray(4000, char(0xDD)) + answer << answer;
        // Only the open link reads boot-loader frames; here the magic is noise.
        QTest::newRow("boot-loader magic") << QByteArray("QK\x01\x01") + answer + QByteArray(300, '\0') << answer;
    }

    void findReply()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, reply);
        // Compared as spaced hex, so a failure shows which bytes differ.
        QCOMPARE(RefreshDongleThread::findReply(received).toHex(' '), reply.toHex(' '));
    }

    // Five ports are probed: a silent dongle, a missing path, a late one, the answering one, and
    // one whose name is "Unknown". Only the answering dongle may come back as a result.
    void probeFindsTheAnsweringDongleOnly()
    {
        SimulatedDongle answering;
        SimulatedDongle late;
        SimulatedDongle silent;
        SimulatedDongle unknown;
        for (SimulatedDongle *dongle : {&answering, &late, &silent, &unknown}) {
            QVERIFY(dongle->isValid());
            installLinkBehaviour(*dongle);
        }
        const QStringList texts{"Board", "Maker", "2.1", "B", "Description", "5.0"};
        LinkBehaviour::setProbeAnswer(answering, texts);
        // Answers only once the probe is over.
        late.answerLate(QStringLiteral("00@00"));
        silent.setSilent(true);
        LinkBehaviour::setProbeAnswer(unknown, {"Unknown", "Maker", "2.1", "B", "Description", "5.0"});

        QTemporaryDir dir;
        // The silent dongle and the missing path come before the answering port, so the probe has
        // to get past both.
        const QVector<QString> ports{silent.portPath(), dir.filePath("missing"), late.portPath(),
                                     answering.portPath(), unknown.portPath()};
        int runs = 0;
        const QVector<DongleProbeResult> results = probeUntilFound(ports, {answering.portPath()}, &runs);
        // The late dongle queued one answer per run. They are released only after every run has
        // ended.
        QCOMPARE(late.lateAnswers(), runs);
        late.sendLateAnswers();

        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).portName, answering.portPath());
        const DongleProbeInfo &info = results.at(0).info;
        QCOMPARE(info.dongleName, QString("Board"));
        QCOMPARE(info.manufacturer, QString("Maker"));
        QCOMPARE(info.product, QString("Board"));
        QCOMPARE(info.firmwareVersion, QString("2.1"));
        QCOMPARE(info.hardwareVersion, QString("B"));
        QCOMPARE(info.description, QString("Description"));
        QCOMPARE(info.sdkVersion, QString("5.0"));

        // Every reachable port got exactly the probe request, once a probe.
        const QList<QByteArray> requests = probeRequests(runs);
        for (SimulatedDongle *dongle : {&answering, &late, &silent, &unknown}) {
            // Each dongle that could be opened received exactly one probe request per run, and
            // nothing else.
            QCOMPARE(dongle->receivedBytes(), requests);
        }
        // No port is left open behind the probe.
        for (SimulatedDongle *dongle : {&answering, &late, &silent, &unknown}) {
            // Opening each port succeeds only if no probe run left it open.
            Platform::SerialPort port;
            QCOMPARE(port.open(dongle->portPath()), Platform::SerialPort::Opened);
        }
    }

    // An empty port list still waits out the reply window. The check uses 190 ms rather than the
    // full 200 ms wait, to allow for timer coarseness.
    void noPorts()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(probe({}).isEmpty());
        QVERIFY(clock.elapsed() >= 190);
    }

    // A port opened by this process must be skipped without any write to it, and reported as
    // InUseHere.
    void portHeldElsewhereIsSkipped()
    {
        SimulatedDongle dongle;
        installLinkBehaviour(dongle);
        Platform::SerialPort holder;
        QCOMPARE(holder.open(dongle.portPath()), Platform::SerialPort::Opened);
        QVector<UnavailablePort> unavailable;
        QVERIFY(probe({dongle.portPath()}, &unavailable).isEmpty());
        QCOMPARE(dongle.receivedCount(), 0);
        // Listed as held by this program (another dongle's link), not as a stranger's.
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.at(0).portName, dongle.portPath());
        QCOMPARE(unavailable.at(0).refusal, Platform::SerialPort::InUseHere);
    }

    void portHeldByAnotherProgramIsReportedUntilLetGo_data()
    {
        // The hold mode goes through an int column and is turned back into OtherProgram::Hold in
        // the test.
        QTest::addColumn<int>("hold");
        QTest::addColumn<bool>("dies"); // lets go by dying instead of closing
        QTest::newRow("open, nothing claimed") << int(OtherProgram::Plain) << false;
        QTest::newRow("open, nothing claimed, holder killed") << int(OtherProgram::Plain) << true;
        QTest::newRow("exclusive mode") << int(OtherProgram::Exclusive) << false;
        QTest::newRow("flock") << int(OtherProgram::Flock) << false;
        QTest::newRow("flock, holder killed") << int(OtherProgram::Flock) << true;
        QTest::newRow("QSerialPort") << int(OtherProgram::QtSerialPort) << false;
        QTest::newRow("lock file only") << int(OtherProgram::LockFileOnly) << false;
        QTest::newRow("lock file left by a killed holder") << int(OtherProgram::LockFileOnly) << true;
    }

    void portHeldByAnotherProgramIsReportedUntilLetGo()
    {
        QFETCH(int, hold);
        QFETCH(bool, dies);
        SimulatedDongle held;
        SimulatedDongle free;
        installLinkBehaviour(held);
        installLinkBehaviour(free);
        OtherProgram other(OtherProgram::Hold(hold), held.portPath());
        // If the other program failed to take the port, the test stops with that program's own
        // reason.
        QVERIFY2(other.isHolding(), qPrintable(other.failure()));

        QVector<UnavailablePort> unavailable;
        int runs = 0;
        const QVector<DongleProbeResult> results =
            probeUntilFound({held.portPath(), free.portPath()}, {free.portPath()}, &runs, &unavailable);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).portName, free.portPath());
        // Nothing was written into the other program's port.
        QCOMPARE(held.receivedCount(), 0);
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.at(0).portName, held.portPath());
        QCOMPARE(unavailable.at(0).refusal, Platform::SerialPort::InUseElsewhere);
        // The holder is named in the form "program (process pid)".
        QCOMPARE(unavailable.at(0).holder, QStringLiteral("portholder (process %1)").arg(other.pid()));
        QVERIFY(!unavailable.at(0).reason.isEmpty());

        // A link is refused the same way, even with root's rights.
        Platform::SerialPort link;
        QCOMPARE(link.open(held.portPath()), Platform::SerialPort::OpenFailed);
        QCOMPARE(link.refusal(), Platform::SerialPort::InUseElsewhere);
        QVERIFY(!link.isOpen());

        // Only the LockFileOnly hold whose holder was killed leaves a lock file behind. Every
        // other way of letting go removes it.
        QVERIFY(dies ? other.kill() : other.release());
        QStringList leftBehind;
        for (const QString &path : Platform::PortHolder::lockFilePaths(held.portPath())) {
            if (QFileInfo::exists(path))
                leftBehind << path;
        }
        QCOMPARE(leftBehind.size(), hold == OtherProgram::LockFileOnly && dies ? 1 : 0);
        // The stale lock file is removed on any exit from the test, so it cannot affect later rows
        // or runs.
        auto tidy = qScopeGuard([&] {
            for (const QString &path : qAsConst(leftBehind))
                QFile::remove(path);
        });
        unavailable.clear();
        // Once the port is let go, it must be probed normally, even while a stale lock file from a
        // killed holder still exists. `runs` is reset by the call.
        const QVector<DongleProbeResult> again = probeUntilFound({held.portPath()}, {held.portPath()}, &runs, &unavailable);
        QVERIFY(unavailable.isEmpty());
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).portName, held.portPath());
        // The held dongle received nothing earlier, so its bytes come only from this second round
        // of runs.
        QCOMPARE(held.receivedBytes(), probeRequests(runs));
    }

    void pseudoTerminalsOwnEndIsNoHolder()
    {
        // A program standing for a device keeps its pseudo-terminal's both
        // ends open (the standalone simulated dongle, a program bridging a
        // line): that is the device, free to be opened.
        OtherProgram device(OtherProgram::PseudoTerminal);
        QVERIFY2(device.isHolding(), qPrintable(device.failure()));
        const QString port = device.devicePath();
        // The device program has both ends of the pseudo-terminal open, yet it is not listed as a
        // holder.
        QVERIFY(Platform::PortHolder::fromOpenFiles(port).isEmpty());
        {
            Platform::SerialPort link;
            QCOMPARE(link.open(port), Platform::SerialPort::Opened);
        }

        // A terminal program opening it is its user, and the only one named.
        OtherProgram terminal(OtherProgram::Plain, port);
        QVERIFY2(terminal.isHolding(), qPrintable(terminal.failure()));
        const QList<Platform::PortHolder> holders = Platform::PortHolder::fromOpenFiles(port);
        // Once a terminal program opens the port, exactly one holder is found: that program,
        // matched by pid and name.
        QCOMPARE(holders.size(), 1);
        QCOMPARE(holders.at(0).pid, terminal.pid());
        QCOMPARE(holders.at(0).program, QStringLiteral("portholder"));
        Platform::SerialPort link;
        QCOMPARE(link.open(port), Platform::SerialPort::OpenFailed);
        QCOMPARE(link.refusal(), Platform::SerialPort::InUseElsewhere);
        QCOMPARE(link.holder(), QStringLiteral("portholder (process %1)").arg(terminal.pid()));
    }

    void lockFileLayouts_data()
    {
        // %1 is replaced with the pid right-aligned to ten characters. Empty content with whose 1
        // or 4 makes the test write the pid as binary instead.
        QTest::addColumn<QByteArray>("content"); // %1 stands for the pid
        QTest::addColumn<int>("whose");          // 0 nobody, 1 the live holder, 2 a process that has ended, 3 this one,
                                                 // 4 a live holder whose pid's low byte is an ASCII digit
        QTest::addColumn<bool>("held");
        QTest::newRow("FHS, padded to ten") << QByteArray("%1\n") << 1 << true;
        QTest::newRow("pid and program") << QByteArray("%1 sleep\n") << 1 << true;
        QTest::newRow("QLockFile") << QByteArray("%1\nsleep\nhost\n") << 1 << true;
        QTest::newRow("binary pid") << QByteArray() << 1 << true;
        // Its first byte then looks like the start of a text pid.
        QTest::newRow("binary pid, first byte a digit") << QByteArray() << 4 << true;
        // The pid is alive but belongs to sleep, not the program the file names, so the lock does
        // not count.
        QTest::newRow("pid taken over by another program") << QByteArray("%1\nminicom\nhost\n") << 1 << false;
        QTest::newRow("holder has ended") << QByteArray("%1\n") << 2 << false;
        // A lock naming this test's own pid must not count as held elsewhere.
        QTest::newRow("this program's own") << QByteArray("%1\n") << 3 << false;
        QTest::newRow("not a pid") << QByteArray("held\n") << 0 << false;
        QTest::newRow("empty") << QByteArray("") << 0 << false;
    }

    void lockFileLayouts()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, whose);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyLOCKED0"));
        // Creates an empty file, so the device path exists.
        QFile(device).open(QIODevice::WriteOnly);
        // The first lock folder this user may write to, as Qt picks it.
        QString lockFile;
        // Takes the first lock path in a writable folder. The check below fails if there is none.
        for (const QString &path : Platform::PortHolder::lockFilePaths(device)) {
            if (QFileInfo(QFileInfo(path).path()).isWritable()) {
                lockFile = path;
                break;
            }
        }
        QVERIFY(!lockFile.isEmpty());
        QProcess live;
        // The live holder is a sleep process, which is why a held port is reported as "sleep
        // (process pid)".
        live.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(live.waitForStarted());
        // Pids count up: one of the next few hundred ends in a digit's byte.
        for (int tries = 0; whose == 4 && !(live.processId() % 256 >= '0' && live.processId() % 256 <= '9'); ++tries) {
            QVERIFY(tries < 5000);
            live.kill();
            live.waitForFinished();
            live.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(live.waitForStarted());
        }
        // After that search, case 4 is just the live holder with a binary pid.
        if (whose == 4)
            whose = 1;
        // A process that has already run to completion provides a pid with no process behind it.
        QProcess ended;
        ended.start(QStringLiteral("true"), QStringList());
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QVERIFY(endedPid > 0);
        // Whose 1 takes the live pid and 2 the ended pid. Whose 3 takes this process's pid, and so
        // does 0, whose rows contain no %1 so the pid goes unused.
        const qint64 pid = whose == 1 ? live.processId() : whose == 2 ? endedPid : QCoreApplication::applicationPid();

        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Removes the lock file and kills sleep on any exit, including a failed check.
        auto tidy = qScopeGuard([&] {
            QFile::remove(lockFile);
            live.kill();
            live.waitForFinished();
        });
        // The int is written in its in-memory byte order, so on a little-endian machine the low
        // byte comes first.
        if (content.isEmpty() && whose == 1) {
            const int binary = int(pid);
            file.write(reinterpret_cast<const char *>(&binary), sizeof binary);
        } else {
            // Pid 4321 becomes six spaces followed by "4321", then the newline from the row.
            file.write(content.contains("%1") ? QString::fromLatin1(content).arg(pid, 10).toLatin1() : content);
        }
        file.close();

        const Platform::PortHolder holder = Platform::PortHolder::fromLockFile(device);
        // The holder must be valid exactly when the row says held, and opening the port must be
        // refused as InUseElsewhere in exactly those cases.
        QCOMPARE(holder.isValid(), held);
        Platform::SerialPort port;
        // The result of open() is not checked; only the refusal matters here.
        port.open(device);
        QCOMPARE(port.refusal() == Platform::SerialPort::InUseElsewhere, held);
        if (held) {
            QCOMPARE(holder.pid, pid);
            QCOMPARE(holder.lockFile, lockFile);
            QCOMPARE(port.holder(), QStringLiteral("sleep (process %1)").arg(pid));
        }
    }

    void destroyedWhileRunningWaits()
    {
        SimulatedDongle dongle;
        installLinkBehaviour(dongle);
        auto *owner = new QObject;
        // The thread's parent is `owner`, so deleting `owner` destroys the thread while it may
        // still be probing.
        auto *thread = new RefreshDongleThread(owner);
        thread->setPortList({dongle.portPath()});
        thread->start();
        QVERIFY(thread->isRunning());
        delete owner;
        Platform::SerialPort port;
        // After that deletion the port must be closed again, so it can be opened.
        QCOMPARE(port.open(dongle.portPath()), Platform::SerialPort::Opened);
    }

    void floodingPortDoesNotHoldTheProbe()
    {
        // A device that never stops sending (and never answers like a dongle).
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        std::atomic<bool> stop{false};
        // Writes noise without pause, sleeping 200 µs when a write fails, and drains whatever the
        // probe sends so its writes keep going.
        std::thread flood([master, &stop] {
            const QByteArray noise(4096, 'x');
            while (!stop) {
                if (::write(master, noise.constData(), size_t(noise.size())) < 0)
                    ::usleep(200);
                char sink[4096];
                while (::read(master, sink, sizeof sink) > 0) {
                }
            }
        });

        RefreshDongleThread thread;
        thread.setPortList({slave});
        thread.start();
        // Waits at most 30 s. The flood is stopped and joined before the check, so this test never
        // leaves the thread running.
        const bool ended = thread.wait(30000);
        stop = true;
        flood.join();
        ::close(master);
        QVERIFY2(ended, "the probe kept reading a port that never stops sending");
        QVERIFY(thread.getResults().isEmpty());
    }

    // VANTORA_EXTRA_PORTS adds colon-separated paths to the port list. Empty entries and missing
    // devices are dropped, and a repeated path appears once, in its first position.
    void extraPortsAreListed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath("ttyFIRST0");
        const QString second = dir.filePath("ttySECOND1");
        for (const QString &path : {first, second}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString missing = dir.filePath("ttyGONE2");
        // Empty entries, a missing device and a repeated path.
        qputenv("VANTORA_EXTRA_PORTS", QString("::%1:%2:%3:%1").arg(first, missing, second).toLocal8Bit());
        const QList<Platform::PortInfo> ports = Platform::availablePorts();
        // Unset at once, so the extra paths do not reach later tests.
        qunsetenv("VANTORA_EXTRA_PORTS");

        QStringList extra;
        for (const Platform::PortInfo &port : ports) {
            if (port.systemLocation.startsWith(dir.path())) {
                extra << port.portName;
                // For an extra port, the name is the full path.
                QCOMPARE(port.systemLocation, port.portName);
            }
        }
        QCOMPARE(extra, (QStringList{first, second}));
    }

    void systemPortsComeFirstAndMatchNames()
    {
        qunsetenv("VANTORA_EXTRA_PORTS");
        const QList<Platform::PortInfo> ports = Platform::availablePorts();
        // With no extra ports, the list has exactly as many ports as Qt's own listing.
        QCOMPARE(ports.size(), QSerialPortInfo::availablePorts().size());
        QCOMPARE(Platform::availablePortNames().size(), ports.size());
        for (const Platform::PortInfo &port : ports)
            QVERIFY(!port.portName.isEmpty());
    }
};

// The tests need an event loop but no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
