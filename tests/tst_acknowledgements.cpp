#include "ccommand.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "pagewire.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

// For answers that come: long enough for a loaded machine, never reached.
constexpr int GenerousWaitMs = 60000;
// For an answer the test wants given up: the dongle never sends it.
constexpr int ShortWaitMs = 300;

// Two pages of one dongle, one per connection, sending the same commands.
struct Page
{
    Page(LinkRig &rig, quint8 condix)
        : wire(&rig.link, &rig.logs, "Page", condix)
        , context(new QObject)
        , condix(condix)
    {
    }

    PageWire wire;
    std::unique_ptr<QObject> context;
    quint8 condix;
};

// What a request heard: its status, "lost", or nothing yet.
QString outcome(const QByteArray &acknowledgement)
{
    if (acknowledgement.isEmpty())
        return QStringLiteral("lost");
    const std::optional<uchar> status = UplinkHeader(acknowledgement).acknowledgement();
    return status ? QString::number(*status) : QStringLiteral("malformed");
}

// The same, as a page's wire hands it on.
QString outcome(const PageWire::Acknowledgement &acknowledgement)
{
    switch (acknowledgement.outcome()) {
    case PageWire::Acknowledgement::Lost:
        return QStringLiteral("lost");
    case PageWire::Acknowledgement::Unreadable:
        return QStringLiteral("malformed");
    case PageWire::Acknowledgement::Unattributed:
        return QStringLiteral("unattributed");
    case PageWire::Acknowledgement::Refused:
    case PageWire::Acknowledgement::Accepted:
        break;
    }
    return QString::number(acknowledgement.status());
}

int acknowledgementsHeard(const LinkRig &rig)
{
    int heard = 0;
    for (const UplinkRecorder::Entry &entry : rig.uplinks.entries())
        heard += quint8(entry.frame.at(0)) == 0xBB ? 1 : 0;
    return heard;
}

} // namespace

// Acknowledgements name their command, not the connection or the page: the
// link hands each one to the request it answers (the oldest waiting of its
// ID), and to nobody else. An answer to another command says nothing about a
// request still waiting: it is given up only after the link's answer wait.
class TestAcknowledgements : public QObject
{
    Q_OBJECT

private slots:
    void eachAcknowledgementReachesItsRequest_data();
    void eachAcknowledgementReachesItsRequest();
    void aQueuedCommandWaitsOnlyOnceItHasLeft();
    void aCommandIsGivenUpOnlyAfterItsWait();
    void waitingCommandsStayBounded();
    void aRequestCrowdedOutIsTold();
    void aPageHearsTheOutcomeTheWireLogged_data();
    void aPageHearsTheOutcomeTheWireLogged();
    void aLateAnswerIsNotCreditedToANewerRequest_data();
    void aLateAnswerIsNotCreditedToANewerRequest();
    void oneCommandsDoubtsNeverEndAnothers_data();
    void oneCommandsDoubtsNeverEndAnothers();
    void eachLateAnswerEndsOneDoubtOfItsCommand();
};

void TestAcknowledgements::eachAcknowledgementReachesItsRequest_data()
{
    // Steps: "<connection> <command>" claimed; "plain ..." sent without a
    // claim; "gone ..." claimed by a page that goes before the answer.
    QTest::addColumn<QStringList>("steps");
    // "<refuse|drop|hold|aside> <command ID> <connection>": the dongle's
    // fault; "aside" holds the one acknowledgement while the others go.
    QTest::addColumn<QString>("fault");
    // Per claimed step, in order: once the answers that come have come (a
    // held one not released yet), and in the end.
    QTest::addColumn<QStringList>("whileHeld");
    QTest::addColumn<QStringList>("outcomes");
    // Acknowledgements handed out on the link's layer signals.
    QTest::addColumn<int>("heard");
    QTest::addColumn<QString>("lostLine");

    const QStringList none;
    QTest::newRow("the first connection's refusal is its own")
        << QStringList{"1 Disconnect", "2 Disconnect"} << "refuse 01@07 1" << none << QStringList{"6", "0"} << 0
        << "";
    QTest::newRow("the second connection's refusal is its own")
        << QStringList{"1 Disconnect", "2 Disconnect"} << "refuse 01@07 2" << none << QStringList{"0", "6"} << 0
        << "";
    QTest::newRow("a lost acknowledgement is told after its wait, not when a later command is answered")
        << QStringList{"1 Disconnect", "1 Get Connection RSSI"} << "drop 01@07 1" << QStringList{"", "0"}
        << QStringList{"lost", "0"} << 0
        << "No acknowledgement came for Disconnect within 0.3 s of sending it; it is taken as lost.";
    QTest::newRow("a held acknowledgement still reaches its request")
        << QStringList{"1 Disconnect", "2 Disconnect"} << "hold 01@07 1" << QStringList{"", ""}
        << QStringList{"0", "0"} << 0 << "";
    QTest::newRow("an acknowledgement that comes after a later command's reaches its request")
        << QStringList{"1 Disconnect", "2 Get Connection RSSI"} << "aside 01@07 1" << QStringList{"", "0"}
        << QStringList{"0", "0"} << 0 << "";
    QTest::newRow("a refusal that comes after a later command's is its own connection's")
        << QStringList{"1 Disconnect", "2 Get Connection RSSI", "2 Disconnect"} << "refuse+aside 01@07 1"
        << QStringList{"", "0", ""} << QStringList{"6", "0", "0"} << 0 << "";
    QTest::newRow("an unclaimed command keeps its place and its acknowledgement goes out")
        << QStringList{"plain 1 Disconnect", "2 Disconnect"} << "refuse 01@07 1" << none << QStringList{"0"} << 1
        << "";
    QTest::newRow("the acknowledgement of a page that went is nobody else's")
        << QStringList{"gone 1 Disconnect", "2 Disconnect"} << "refuse 01@07 1" << none << QStringList{"0"} << 0
        << "";
}

void TestAcknowledgements::eachAcknowledgementReachesItsRequest()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, fault);
    QFETCH(QStringList, whileHeld);
    QFETCH(QStringList, outcomes);
    QFETCH(int, heard);
    QFETCH(QString, lostLine);

    LinkRig rig(QStringLiteral("Acknowledgements"), 2);
    // Every answer that comes is waited for as long as a loaded machine needs;
    // the wait is cut short only for the one that is lost, once the others came.
    rig.link.setAnswerWait(GenerousWaitMs);
    QVERIFY(rig.openAndSync());
    // Disconnect and Get Connection RSSI carry the connection index first.
    const QStringList faultParts = fault.split(QLatin1Char(' '));
    const SimulatedDongle::Which which = SimulatedDongle::Which::byteAt(4, quint8(faultParts.at(2).toUInt()));
    const QStringList faults = faultParts.at(0).split(QLatin1Char('+'));
    if (faults.contains(QLatin1String("refuse")))
        rig.dongle.refuse(faultParts.at(1), 6, which);
    if (faults.contains(QLatin1String("drop")))
        rig.dongle.dropAcknowledgement(faultParts.at(1), which);
    if (faults.contains(QLatin1String("hold")))
        rig.dongle.holdAcknowledgement(faultParts.at(1), which);
    if (faults.contains(QLatin1String("aside")))
        rig.dongle.holdAcknowledgementAside(faultParts.at(1), which);
    rig.uplinks.clear();

    Page first(rig, 1);
    Page second(rig, 2);
    QStringList heardBy;
    for (const QString &step : steps) {
        QStringList words = step.split(QLatin1Char(' '));
        const QString how = words.first().at(0).isDigit() ? QString() : words.takeFirst();
        Page &page = words.takeFirst() == QLatin1String("1") ? first : second;
        const QString name = words.join(QLatin1Char(' '));
        const PageWire::Values fields{{QStringLiteral("condix"), int(page.condix)}};
        // Queued on the link itself, as the heartbeat does: no page's wire.
        if (how == QLatin1String("plain")) {
            QVERIFY(CCommand::sendMsg(&rig.link, &rig.logs, name, fields, {}));
            continue;
        }
        const int slot = heardBy.size();
        heardBy << QString();
        QVERIFY(page.wire.send(name, fields, {},
                               PageWire::Answer(page.context.get(),
                                                [&heardBy, slot](const PageWire::Acknowledgement &acknowledgement) {
                                                    heardBy[slot] = outcome(acknowledgement);
                                                })));
        if (how == QLatin1String("gone")) {
            page.context.reset();
            heardBy.removeLast();
        }
    }
    QVERIFY(rig.dongle.waitForFrames(steps.size()));
    if (!whileHeld.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(heardBy, whileHeld, GenerousWaitMs);
    if (!lostLine.isEmpty())
        rig.link.setAnswerWait(ShortWaitMs);
    if (rig.dongle.isHolding()) {
        QTest::qWait(200);
        QCOMPARE(heardBy, whileHeld);
        rig.dongle.releaseHeld();
    }
    QTRY_COMPARE_WITH_TIMEOUT(heardBy, outcomes, GenerousWaitMs);
    QTest::qWait(50);
    QCOMPARE(heardBy, outcomes);
    QCOMPARE(acknowledgementsHeard(rig), heard);
    QCOMPARE(rig.link.acknowledgements().waiting(), 0);
    if (!lostLine.isEmpty())
        QCOMPARE(rig.recorder->count(lostLine), 1);
    else
        QVERIFY(rig.recorder->texts().filter(QStringLiteral("No acknowledgement came")).isEmpty());
}

// Commands queue behind the send tick; each waits for its answer only from
// when it leaves, so a long queue does not lose its last commands before they
// have even left: the last of six leaves twice the wait after it was queued.
// The dongle answers none, so each is given up, and only once it has left.
void TestAcknowledgements::aQueuedCommandWaitsOnlyOnceItHasLeft()
{
    LinkRig rig(QStringLiteral("Acknowledgements"), 100);
    rig.link.setAnswerWait(250);
    QVERIFY(rig.openAndSync());
    rig.dongle.loseCommand(QStringLiteral("01@51"));
    Page page(rig, 1);
    QStringList heardBy;
    QList<quint64> numbers;
    QList<bool> hadLeft;
    for (int i = 0; i < 6; ++i) {
        heardBy << QString();
        hadLeft << false;
        QVERIFY(page.wire.send(QStringLiteral("Get Connection RSSI"), {{QStringLiteral("condix"), 1}}, {},
                               PageWire::Answer(page.context.get(),
                                                [&rig, &heardBy, &numbers, &hadLeft, i](
                                                    const PageWire::Acknowledgement &acknowledgement) {
                                                    heardBy[i] = outcome(acknowledgement);
                                                    hadLeft[i] = rig.link.hasLeft(numbers.at(i));
                                                })));
        numbers << rig.link.lastQueuedFrame();
    }
    const QStringList lost{"lost", "lost", "lost", "lost", "lost", "lost"};
    QTRY_COMPARE_WITH_TIMEOUT(heardBy, lost, GenerousWaitMs);
    QCOMPARE(hadLeft, (QList<bool>{true, true, true, true, true, true}));
    QCOMPARE(rig.recorder->texts().filter(QStringLiteral("No acknowledgement came for Get Connection RSSI")).size(), 6);
}

// The matcher on its own, fed the time: a command's wait runs from when it
// left, and only a command that has waited it is given up.
void TestAcknowledgements::aCommandIsGivenUpOnlyAfterItsWait()
{
    LogManager logs(QStringLiteral("Acknowledgements"));
    auto *recorder = new RecordingLogger;
    logs.addLogger(recorder);
    AcknowledgementMatcher matcher(&logs, 1000);
    const QByteArray disconnect = QByteArray::fromHex("aa01070100");
    const QByteArray rssi = QByteArray::fromHex("aa01510100");
    QObject context;
    QStringList heard{QString(), QString()};
    matcher.queued(1, disconnect, 0);
    QVERIFY(matcher.claimNewest(AcknowledgementMatcher::commandId(0x01, 0x07), &context,
                                [&heard](const QByteArray &frame, AcknowledgementMatcher::Match) { heard[0] = outcome(frame); }));
    matcher.queued(2, rssi, 0);
    QVERIFY(matcher.claimNewest(AcknowledgementMatcher::commandId(0x01, 0x51), &context,
                                [&heard](const QByteArray &frame, AcknowledgementMatcher::Match) { heard[1] = outcome(frame); }));
    QCOMPARE(matcher.nextExpiryMs(), qint64(-1));
    matcher.left(1, 5000);
    QCOMPARE(matcher.nextExpiryMs(), qint64(6000));
    matcher.left(2, 5400);

    // The later command's answer leaves the earlier one waiting.
    QVERIFY(matcher.take(QByteArray::fromHex("bb0151010000"), 2, 5500));
    QCOMPARE(heard, (QStringList{QString(), "0"}));
    matcher.expire(5999);
    QCOMPARE(heard, (QStringList{QString(), "0"}));
    QCOMPARE(matcher.waiting(), 1);
    matcher.expire(6000);
    QCOMPARE(heard, (QStringList{"lost", "0"}));
    QCOMPARE(matcher.waiting(), 0);
    QCOMPARE(recorder->count(QStringLiteral("No acknowledgement came for Disconnect within 1 s of sending it; it is "
                                            "taken as lost.")),
             1);
    QCOMPARE(matcher.nextExpiryMs(), qint64(-1));
    // Its answer, late, is nobody's.
    QVERIFY(!matcher.take(QByteArray::fromHex("bb0107010000"), 2, 6100));
    QCOMPARE(heard, (QStringList{"lost", "0"}));
}

// A dongle that answers nothing does not make the link keep every command
// it sent.
void TestAcknowledgements::waitingCommandsStayBounded()
{
    LogManager logs(QStringLiteral("Acknowledgements"));
    auto *recorder = new RecordingLogger;
    logs.addLogger(recorder);
    AcknowledgementMatcher matcher(&logs);
    const QByteArray rssi = QByteArray::fromHex("aa01510100");
    const quint64 sent = AcknowledgementMatcher::MaxWaiting + 20;
    // Each command has left by the time the next one is queued.
    for (quint64 number = 1; number <= sent; ++number)
        matcher.queued(number, rssi, number - 1);
    QCOMPARE(matcher.waiting(), AcknowledgementMatcher::MaxWaiting);
    QCOMPARE(recorder->texts().filter(QStringLiteral("The dongle has left more than 1024 commands unanswered")).size(),
             1);
    // The newest are still waited for.
    QVERIFY(!matcher.take(QByteArray::fromHex("bb0151010000"), sent, 0));
    QCOMPARE(matcher.waiting(), AcknowledgementMatcher::MaxWaiting - 1);
}

// A request crowded out beyond the bound is told, from the event loop.
void TestAcknowledgements::aRequestCrowdedOutIsTold()
{
    LogManager logs(QStringLiteral("Acknowledgements"));
    AcknowledgementMatcher matcher(&logs);
    const QByteArray rssi = QByteArray::fromHex("aa01510100");
    QObject context;
    QString heard;
    matcher.queued(1, rssi, 0);
    QVERIFY(matcher.claimNewest(AcknowledgementMatcher::commandId(0x01, 0x51), &context,
                                [&heard](const QByteArray &frame, AcknowledgementMatcher::Match) { heard = outcome(frame); }));
    for (quint64 number = 2; number <= AcknowledgementMatcher::MaxWaiting + 1; ++number)
        matcher.queued(number, rssi, number - 1);
    QCOMPARE(matcher.waiting(), AcknowledgementMatcher::MaxWaiting);
    QVERIFY(heard.isEmpty());
    QCOMPARE(matcher.nextExpiryMs(), qint64(0));
    matcher.expire(0);
    QCOMPARE(heard, QStringLiteral("lost"));
    QCOMPARE(matcher.nextExpiryMs(), qint64(-1));
}

void TestAcknowledgements::aPageHearsTheOutcomeTheWireLogged_data()
{
    // The acknowledgement's payload as the dongle sends it; "-": none comes.
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");
    // The line the wire logs for the page, besides the status lines.
    QTest::addColumn<QString>("line");

    QTest::newRow("accepted") << "00" << int(PageWire::Acknowledgement::Accepted) << 0 << QString();
    QTest::newRow("refused") << "0C" << int(PageWire::Acknowledgement::Refused) << 0x0C << QString();
    QTest::newRow("lost") << "-" << int(PageWire::Acknowledgement::Lost) << 0
                          << "Connection 1: the acknowledgement of Get Connection RSSI was lost.";
    // A status read from a frame of another size would be a guess: never taken as accepted.
    QTest::newRow("no status byte") << "" << int(PageWire::Acknowledgement::Unreadable) << 0
                                    << "Connection 1: the acknowledgement of Get Connection RSSI was unreadable.";
    QTest::newRow("a byte too many") << "00 00" << int(PageWire::Acknowledgement::Unreadable) << 0
                                     << "Connection 1: the acknowledgement of Get Connection RSSI was unreadable.";
}

void TestAcknowledgements::aPageHearsTheOutcomeTheWireLogged()
{
    QFETCH(QString, payload);
    QFETCH(int, outcome);
    QFETCH(int, status);
    QFETCH(QString, line);

    LinkRig rig(QStringLiteral("Acknowledgements"));
    rig.link.setAnswerWait(payload == QLatin1String("-") ? ShortWaitMs : GenerousWaitMs);
    QVERIFY(rig.openAndSync());
    rig.dongle.setResponder(QStringLiteral("01@51"), [payload](const QByteArray &) {
        if (payload == QLatin1String("-"))
            return QList<QByteArray>();
        return QList<QByteArray>{FrameBuilder::frame(0xBB, 0x01, 0x51, FrameBuilder::fromHex(payload))};
    });
    Page page(rig, 1);
    std::optional<PageWire::Acknowledgement> heard;
    const PageWire::Answer answer(page.context.get(),
                                  [&heard](const PageWire::Acknowledgement &acknowledgement) { heard = acknowledgement; });
    QVERIFY(page.wire.send(QStringLiteral("Get Connection RSSI"), {{QStringLiteral("condix"), 1}}, {}, answer));
    QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), GenerousWaitMs);
    QCOMPARE(int(heard->outcome()), outcome);
    QCOMPARE(int(heard->status()), status);
    QCOMPARE(heard->isAccepted(), outcome == PageWire::Acknowledgement::Accepted);
    QCOMPARE(heard->failed(), outcome == PageWire::Acknowledgement::Refused
                                  || outcome == PageWire::Acknowledgement::Unreadable);
    QCOMPARE(heard->name(), QStringLiteral("Get Connection RSSI"));
    QCOMPARE(rig.recorder->texts().filter(QStringLiteral("the acknowledgement of")),
             line.isEmpty() ? QStringList() : QStringList{line});
}

void TestAcknowledgements::aLateAnswerIsNotCreditedToANewerRequest_data()
{
    // When connection 1's late refusal comes: before connection 2's own
    // acceptance, or after it.
    QTest::addColumn<bool>("lateFirst");
    QTest::addColumn<QString>("unattributedLine");
    QTest::addColumn<QString>("lateLine");

    QTest::newRow("the late refusal comes first")
        << true
        << "Connection 2: the acknowledgement of Disconnect (refused: SDK ERR DISALLOWED) could not be attributed: "
           "it may answer an earlier Disconnect that was given up."
        << "A late acknowledgement of Disconnect (accepted) could not be attributed: it came when no Disconnect was "
           "waiting, after one was given up.";
    QTest::newRow("the newer acceptance comes first")
        << false
        << "Connection 2: the acknowledgement of Disconnect (accepted) could not be attributed: it may answer an "
           "earlier Disconnect that was given up."
        << "A late acknowledgement of Disconnect (refused: SDK ERR DISALLOWED) could not be attributed: it came when "
           "no Disconnect was waiting, after one was given up.";
}

// Connection 1's Disconnect is given up; the dongle refuses it later, while
// connection 2's Disconnect, sent after the give-up, is accepted. An
// acknowledgement names only its command, so neither answer can be told to be
// connection 2's: it hears that the answer could not be attributed, never
// connection 1's refusal as its own, and the late one goes to nobody.
void TestAcknowledgements::aLateAnswerIsNotCreditedToANewerRequest()
{
    QFETCH(bool, lateFirst);
    QFETCH(QString, unattributedLine);
    QFETCH(QString, lateLine);

    LinkRig rig(QStringLiteral("Acknowledgements"), 20);
    rig.link.setAnswerWait(ShortWaitMs);
    QVERIFY(rig.openAndSync());
    const QString disconnect = QStringLiteral("01@07");
    const SimulatedDongle::Which first = SimulatedDongle::Which::byteAt(4, 1);
    rig.dongle.refuse(disconnect, 0x0F, first);
    rig.dongle.answerLate(disconnect, first);
    rig.uplinks.clear();

    Page one(rig, 1);
    Page two(rig, 2);
    QStringList heardBy{QString(), QString()};
    const auto send = [&heardBy](Page &page, int slot) {
        return page.wire.send(QStringLiteral("Disconnect"), {{QStringLiteral("condix"), int(page.condix)}}, {},
                              PageWire::Answer(page.context.get(),
                                               [&heardBy, slot](const PageWire::Acknowledgement &acknowledgement) {
                                                   heardBy[slot] = outcome(acknowledgement);
                                               }));
    };
    QVERIFY(send(one, 0));
    QTRY_COMPARE(heardBy.at(0), QStringLiteral("lost"));
    QCOMPARE(rig.dongle.lateAnswers(), 1);
    QCOMPARE(rig.link.acknowledgements().inDoubt(), 1);
    // The answers from here on come: waited for as long as a loaded machine needs.
    rig.link.setAnswerWait(GenerousWaitMs);

    if (lateFirst) {
        // The late refusal leaves before the dongle answers the newer command.
        connect(&rig.dongle, &SimulatedDongle::frameReceived, &rig.dongle, [&rig](const QByteArray &frame) {
            if (SimulatedDongle::downlinkId(frame) == QLatin1String("01@07"))
                rig.dongle.sendLateAnswers();
        });
    }
    QVERIFY(send(two, 1));
    QTRY_COMPARE(heardBy.at(1), QStringLiteral("unattributed"));
    if (!lateFirst)
        rig.dongle.sendLateAnswers();
    // The other answer ends the doubt and goes to nobody's request.
    QTRY_COMPARE(rig.link.acknowledgements().inDoubt(), 0);
    QCOMPARE(heardBy, (QStringList{"lost", "unattributed"}));
    QCOMPARE(acknowledgementsHeard(rig), 1);
    QCOMPARE(rig.recorder->count(unattributedLine), 1);
    QCOMPARE(rig.recorder->count(lateLine), 1);
    // Not logged as connection 2's refusal.
    QVERIFY(rig.recorder->texts().filter(QStringLiteral("Result:SDK ERR DISALLOWED")).isEmpty());

    // With the doubt ended, the next Disconnect's answer is its own again.
    QVERIFY(send(two, 1));
    QTRY_COMPARE(heardBy.at(1), QStringLiteral("0"));
}

void TestAcknowledgements::oneCommandsDoubtsNeverEndAnothers_data()
{
    // Start Scan is given up at 1 s; `crowd` Send ISO Data commands are given
    // up too, at 0.5 s or at 2 s; the next Start Scan is answered at `answerAtMs`.
    QTest::addColumn<int>("crowd");
    QTest::addColumn<qint64>("crowdGivenUpAtMs");
    QTest::addColumn<qint64>("answerAtMs");
    QTest::addColumn<int>("match");

    const int unattributed = int(AcknowledgementMatcher::Match::Unattributed);
    const int answer = int(AcknowledgementMatcher::Match::Answer);
    const qint64 doubtEnds = 1000 + AcknowledgementMatcher::LateAnswerMs;
    QTest::newRow("alone, its doubt makes the next answer unattributed") << 0 << qint64(2000) << qint64(3000)
                                                                         << unattributed;
    QTest::newRow("a crowd of another command given up after it leaves its doubt")
        << 3000 << qint64(2000) << qint64(3000) << unattributed;
    QTest::newRow("a crowd of another command given up before it leaves its doubt")
        << 3000 << qint64(500) << qint64(3000) << unattributed;
    QTest::newRow("its doubt ends its own time after its give-up, not the crowd's")
        << 3000 << qint64(2000) << doubtEnds << answer;
    QTest::newRow("until then it holds") << 3000 << qint64(2000) << doubtEnds - 1 << unattributed;
}

// A silent dongle sent a stream of one command gives up thousands of them;
// each command ID keeps its own doubts, however many of another are given up,
// for their own time.
void TestAcknowledgements::oneCommandsDoubtsNeverEndAnothers()
{
    QFETCH(int, crowd);
    QFETCH(qint64, crowdGivenUpAtMs);
    QFETCH(qint64, answerAtMs);
    QFETCH(int, match);

    LogManager logs(QStringLiteral("Acknowledgements"));
    AcknowledgementMatcher matcher(&logs, 1000);
    const QByteArray startScan = QByteArray::fromHex("aa013d0000");
    const QByteArray isoData = QByteArray::fromHex("aa060e0000");
    const quint16 startScanId = AcknowledgementMatcher::commandId(0x01, 0x3D);
    const quint16 isoDataId = AcknowledgementMatcher::commandId(0x06, 0x0E);
    quint64 number = 0;
    const auto giveUp = [&](const QByteArray &frame, int count, qint64 atMs) {
        for (int i = 0; i < count; ++i) {
            ++number;
            matcher.queued(number, frame, number - 1);
        }
        matcher.left(number, atMs - 1000);
        matcher.expire(atMs);
    };
    if (crowdGivenUpAtMs < 1000)
        giveUp(isoData, crowd, crowdGivenUpAtMs);
    giveUp(startScan, 1, 1000);
    if (crowdGivenUpAtMs >= 1000)
        giveUp(isoData, crowd, crowdGivenUpAtMs);
    QCOMPARE(matcher.waiting(), 0);
    QCOMPARE(matcher.inDoubt(startScanId), 1);
    QCOMPARE(matcher.inDoubt(isoDataId), crowd);
    QCOMPARE(matcher.inDoubt(), crowd + 1);

    QObject context;
    int heard = -1;
    ++number;
    matcher.queued(number, startScan, number - 1);
    QVERIFY(matcher.claimNewest(startScanId, &context, [&heard](const QByteArray &, AcknowledgementMatcher::Match m) {
        heard = int(m);
    }));
    matcher.left(number, answerAtMs);
    QVERIFY(matcher.take(QByteArray::fromHex("bb013d01000c"), number, answerAtMs));
    QCOMPARE(heard, match);
    // The crowd's doubts were its own to keep or end.
    QCOMPARE(matcher.inDoubt(startScanId), match == int(AcknowledgementMatcher::Match::Answer) ? 0 : 1);
}

// Each acknowledgement that finds no command of its ID waiting ends one doubt
// of that ID, and only of that ID; past them, answers are their commands' again.
void TestAcknowledgements::eachLateAnswerEndsOneDoubtOfItsCommand()
{
    LogManager logs(QStringLiteral("Acknowledgements"));
    AcknowledgementMatcher matcher(&logs, 1000);
    const QByteArray rssi = QByteArray::fromHex("aa01510100");
    const QByteArray isoData = QByteArray::fromHex("aa060e0000");
    const quint16 rssiId = AcknowledgementMatcher::commandId(0x01, 0x51);
    const quint16 isoDataId = AcknowledgementMatcher::commandId(0x06, 0x0E);
    quint64 number = 0;
    for (const QByteArray &frame : {rssi, rssi, rssi, isoData, isoData}) {
        ++number;
        matcher.queued(number, frame, number - 1);
    }
    matcher.left(number, 0);
    matcher.expire(1000);
    QCOMPARE(matcher.inDoubt(rssiId), 3);
    QCOMPARE(matcher.inDoubt(isoDataId), 2);

    const QByteArray rssiAnswer = QByteArray::fromHex("bb0151010000");
    for (int late = 2; late >= 0; --late) {
        QVERIFY(!matcher.take(rssiAnswer, number, 2000));
        QCOMPARE(matcher.inDoubt(rssiId), late);
        QCOMPARE(matcher.inDoubt(isoDataId), 2);
    }
    QObject context;
    int heard = -1;
    ++number;
    matcher.queued(number, rssi, number - 1);
    QVERIFY(matcher.claimNewest(rssiId, &context,
                                [&heard](const QByteArray &, AcknowledgementMatcher::Match m) { heard = int(m); }));
    matcher.left(number, 2000);
    QVERIFY(matcher.take(rssiAnswer, number, 2000));
    QCOMPARE(heard, int(AcknowledgementMatcher::Match::Answer));
    QCOMPARE(matcher.inDoubt(), 2);
}

QTEST_MAIN(TestAcknowledgements)
#include "tst_acknowledgements.moc"
