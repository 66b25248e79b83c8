#include "cdownloadfirmware.h"
#include "cflatmessage.h"
#include "cheartbeat.h"
#include "clcpwidget.h"
#include "dongletabrig.h"
#include "firmwarefile.h"
#include "framebuilder.h"
#include "heldwindow.h"
#include "linkrig.h"
#include "modalanswerer.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "serialportthread.h"
#include "simbehaviour_bootloader.h"
#include "simbehaviour_link.h"
#include "uplinkheader.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// A window that falls behind the dongle (a busy machine, a long paint, a
// modal box) gives up a wait only on what the dongle has shown: an answer
// that came within the wait, still with the reader when the wait's time
// came, is the answer; a request the dongle left unanswered is given up once
// what came before the wait's end has been delivered.
namespace {

// Far from what the dongle takes to answer here (a few milliseconds), so
// that an answer sent at once comes well within it on a loaded machine.
constexpr int AnswerWaitMs = 1000;
// How long a stuck window waits for the reader at most, and a test for the
// dongle to take a request.
constexpr int LimitMs = 30000;
// How long a test waits for an outcome.
constexpr int OutcomeMs = 15000;

const QString Rssi = QStringLiteral("Get Connection RSSI");
const QString RssiId = QStringLiteral("01@51");
constexpr quint64 Condix = 1;
constexpr quint16 ProgramStart = 0x23;
const QString ProgramStartId = QStringLiteral("QK@0023");
const QString ProgramFlashId = QStringLiteral("QK@0024");

// The frame as the reader cuts it: an 0xAA-family frame loses its checksum.
QByteArray asCut(const QByteArray &wireBytes)
{
    return wireBytes.startsWith("QK") ? wireBytes : FrameBuilder::withoutChecksum(wireBytes);
}

// The GUI thread is the test's: it sends `frame` from the dongle, then holds
// the thread as a long paint or a modal box that runs no event loop would,
// until the reader has cut the frame and `waitMs` more has passed, so that
// a wait of `waitMs` running when it came has run out. Returns the frame's
// arrival, or -1 when the reader never cut it.
qint64 stuckWhileTheDongleSends(SimulatedDongle &dongle, SerialPortThread *reader, const QByteArray &frame,
                                int waitMs)
{
    reader->watchArrivals(asCut(frame));
    if (!dongle.sendBlocking(frame))
        return -1;
    if (!HeldWindow::holdUntilCut(reader, LimitMs))
        return -1;
    const qint64 arrival = reader->lastWatchedArrivalMs();
    while (uplinkClockMs() <= arrival + waitMs)
        QThread::msleep(1);
    return arrival;
}

// The texts of the "Firmware Error" boxes open on a dongle tab.
QStringList firmwareErrorBoxes(QWidget *tab)
{
    QStringList texts;
    for (CFlatMessage *box : tab->findChildren<CFlatMessage *>()) {
        const ModalAnswerer::Seen seen = ModalAnswerer::describe(box);
        if (box->isVisible() && seen.title.endsWith(QStringLiteral(": Firmware Error")))
            texts << seen.text;
    }
    return texts;
}

} // namespace

class TestStuckWindow : public QObject
{
    Q_OBJECT

private slots:
    void aWaitEndsOnWhatTheDongleSent_data();
    void aWaitEndsOnWhatTheDongleSent();
    void aTransmitRunIsJudgedOnWhatTheDongleSent_data();
    void aTransmitRunIsJudgedOnWhatTheDongleSent();
    void aDongleIsJudgedOnTheHeartbeatsItWasSent_data();
    void aDongleIsJudgedOnTheHeartbeatsItWasSent();

private:
    QTemporaryDir m_dir;
};

void TestStuckWindow::aWaitEndsOnWhatTheDongleSent_data()
{
    // "acknowledgement": a page's command waits for its acknowledgement
    // (the link's matcher); "result": a page waits for its command's result
    // (PendingResults); "boot loader": a firmware download step waits for
    // the boot loader's answer.
    QTest::addColumn<QString>("waiter");
    // The dongle answers while the window is stuck; else it sends something
    // else meanwhile and never answers.
    QTest::addColumn<bool>("answered");
    // What the requester hears in the end, in order.
    QTest::addColumn<QStringList>("heard");
    // The give-up line, logged once when the dongle did not answer, never
    // when it did.
    QTest::addColumn<QString>("giveUpLine");

    const QString acknowledgementLine =
        QStringLiteral("No acknowledgement came for Get Connection RSSI within 1 s of sending it; it is taken as lost.");
    const QString resultLine = QStringLiteral("The dongle did not answer Get Connection RSSI (connection 1) within 1 s; "
                                              "its result is no longer waited for.");
    const QString bootLine = QStringLiteral("The boot loader did not answer the start frame within 1000 ms.");

    QTest::newRow("an acknowledgement that came in time is the answer")
        << "acknowledgement" << true << QStringList{"accepted"} << acknowledgementLine;
    QTest::newRow("a result that came in time is the request's answer")
        << "result" << true << QStringList{"accepted", "result: request"} << resultLine;
    QTest::newRow("a boot loader answer that came in time takes the download on")
        << "boot loader" << true << QStringList{"next step"} << bootLine;
    QTest::newRow("an acknowledgement that never came is given up after what came before")
        << "acknowledgement" << false << QStringList{"lost after the backlog"} << acknowledgementLine;
    QTest::newRow("a result that never came is given up after what came before")
        << "result" << false << QStringList{"accepted", "given up after the backlog"} << resultLine;
    QTest::newRow("a boot loader that never answered fails the step after what came before")
        << "boot loader" << false << QStringList{"failed after the backlog"} << bootLine;
}

void TestStuckWindow::aWaitEndsOnWhatTheDongleSent()
{
    QFETCH(QString, waiter);
    QFETCH(bool, answered);
    QFETCH(QStringList, heard);
    QFETCH(QString, giveUpLine);

    LinkRig rig(QStringLiteral("StuckWindow"), 2);
    rig.link.setAnswerWait(AnswerWaitMs);
    QVERIFY(rig.openAndSync());
    SerialPortThread *reader = rig.link.portThread();
    // What the dongle sends while the window is stuck, when it does not answer.
    const QByteArray backlog = FrameBuilder::dongleLog("busy with something else");

    QStringList told;
    // A give-up names whether the frame the dongle sent before its wait ran
    // out had been delivered first.
    const auto tell = [&told, &rig, &backlog](const QString &what) {
        const bool afterBacklog = !rig.uplinks.signalsOf(FrameBuilder::withoutChecksum(backlog)).isEmpty();
        told << (afterBacklog ? what + QStringLiteral(" after the backlog") : what);
    };

    PageWire wire(&rig.link, &rig.logs, "StuckPage", quint8(Condix));
    QObject page;
    PendingResults pending(wire);
    std::unique_ptr<SimBootLoader> loader;
    std::unique_ptr<cDownLoadFirmWare> downloader;
    // Which frame the dongle has taken when the window gets stuck, and what
    // it keeps of its answer meanwhile.
    std::function<bool()> taken;
    std::function<QByteArray()> kept;

    const qint64 before = uplinkClockMs();
    if (waiter == QLatin1String("acknowledgement")) {
        rig.dongle.answerLate(RssiId);
        QVERIFY(wire.send(Rssi, {{QStringLiteral("condix"), int(Condix)}}, {},
                          PageWire::Answer(&page, [&tell](const PageWire::Acknowledgement &acknowledgement) {
                              tell(acknowledgement.saidText());
                          })));
        taken = [&rig] { return rig.dongle.lateAnswers() == 1; };
        kept = [&rig] { return rig.dongle.takeLateAnswers(); };
    } else if (waiter == QLatin1String("result")) {
        rig.dongle.setResponder(RssiId, [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                     FrameBuilder::frame(0xDD, 0x01, 0x52, QByteArray::fromHex("00C501"))};
        });
        rig.dongle.answerResultsLate(RssiId);
        pending.setSubject([](const QString &, quint64 key) { return QStringLiteral("connection %1").arg(key); });
        pending.setGivenUp([&tell](const QString &, quint64) { tell(QStringLiteral("given up")); });
        connect(&rig.link, &CMsg::sig_rcvGapMsg, &page, [&pending, &tell](const QByteArray &frame) {
            if (!UplinkHeader(frame).hasType(UplinkHeader::ResultType) || quint8(frame.at(2)) != 0x52)
                return;
            const PendingResults::Answer answer = pending.take(Rssi, Condix);
            tell(answer == PendingResults::Answer::Request ? QStringLiteral("result: request")
                 : answer == PendingResults::Answer::Late  ? QStringLiteral("result: late")
                                                           : QStringLiteral("result: answers nothing"));
        });
        QVERIFY(pending.send(wire, Rssi, {Condix}, {{QStringLiteral("condix"), int(Condix)}},
                             PageWire::Answer(&page, [&tell](const PageWire::Acknowledgement &acknowledgement) {
                                 tell(acknowledgement.saidText());
                             })));
        // Its result's wait runs once the acceptance is delivered.
        taken = [&rig, &told] { return rig.dongle.lateAnswers() == 1 && !told.isEmpty(); };
        kept = [&rig] { return rig.dongle.takeLateAnswers(); };
    } else {
        loader = std::make_unique<SimBootLoader>(rig.dongle);
        loader->setFault(answered ? SimBootLoader::Late : SimBootLoader::Silence, ProgramStart);
        downloader = std::make_unique<cDownLoadFirmWare>(QStringLiteral("dongle"), &rig.link, &rig.logs, nullptr,
                                                         AnswerWaitMs);
        connect(downloader.get(), &cDownLoadFirmWare::sig_downloadFailed, &page,
                [&tell] { tell(QStringLiteral("failed")); });
        connect(&rig.dongle, &SimulatedDongle::frameReceived, &page, [&rig, &tell](const QByteArray &frame) {
            if (SimulatedDongle::downlinkId(frame) == ProgramFlashId && rig.dongle.receivedBytesOf(ProgramFlashId).size() == 1)
                tell(QStringLiteral("next step"));
        });
        downloader->setChipType(1);
        downloader->startDownload(FirmwareFile::write(m_dir.path(), QStringLiteral("user.bin"),
                                                      FirmwareFile::shortForm(FirmwareFile::body(100))));
        taken = [&rig] { return rig.dongle.receivedBytesOf(ProgramStartId).size() == 1; };
        kept = [&loader] { return loader->takeLateAnswers(); };
    }
    QVERIFY(LinkRig::waitUntil(taken, LimitMs));

    const QByteArray sent = answered ? kept() : backlog;
    QVERIFY(!sent.isEmpty());
    const qint64 arrival = stuckWhileTheDongleSends(rig.dongle, reader, sent, AnswerWaitMs);
    QVERIFY(arrival >= 0);
    // Without it the dongle did not answer in time: a machine far too slow for this test.
    QVERIFY2(arrival - before < AnswerWaitMs, qPrintable(QStringLiteral("came after %1 ms").arg(arrival - before)));

    QTRY_COMPARE_WITH_TIMEOUT(told, heard, OutcomeMs);
    // Once told, nothing more comes of it.
    if (waiter == QLatin1String("boot loader") && answered)
        QTRY_VERIFY_WITH_TIMEOUT(rig.dongle.receivedBytesOf(ProgramFlashId).size() >= 3, OutcomeMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(rig.link.acknowledgements().waiting(), 0, OutcomeMs);
    QCOMPARE(told, heard);
    QCOMPARE(rig.recorder->count(giveUpLine), answered ? 0 : 1);
    if (answered)
        QCOMPARE(rig.link.acknowledgements().inDoubt(), 0);
}

void TestStuckWindow::aTransmitRunIsJudgedOnWhatTheDongleSent_data()
{
    // The dongle acknowledges a packet while the window is stuck; else it
    // sends something else meanwhile and never acknowledges.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("heard");

    QTest::newRow("a packet acknowledged while the window was stuck keeps the run going")
        << true << QStringList{"1 acknowledged"};
    QTest::newRow("a run the dongle left unacknowledged still times out")
        << false << QStringList{"timed out after the backlog"};
}

// The test-mode watchdog judges a run's silence on a clock of its own (here
// the test's, which jumps past the run's wait while the window is stuck): up
// to what the dongle is heard up to, not up to now.
void TestStuckWindow::aTransmitRunIsJudgedOnWhatTheDongleSent()
{
    QFETCH(bool, answered);
    QFETCH(QStringList, heard);

    LinkRig rig(QStringLiteral("StuckTestMode"), 2);
    QVERIFY(rig.openAndSync());
    const QString transmitId = QStringLiteral("09@04");
    // Each packet's acknowledgement comes from the test.
    rig.dongle.setResponder(transmitId, [](const QByteArray &) { return QList<QByteArray>(); });
    const QByteArray backlog = FrameBuilder::dongleLog("busy with something else");
    CLCPwidget page(&rig.link, &rig.logs);
    qint64 now = 1000;
    page.setClock([&now] { return now; });
    page.setWatchdogTick(10);

    QStringList told;
    connect(&page, &CTestModePage::sig_tx_progress, &page,
            [&told](uint32_t count, bool) { told << QStringLiteral("%1 acknowledged").arg(count); });
    ModalAnswerer answerer;
    answerer.answerWith([&told, &rig, &backlog](QWidget *box) {
        const bool afterBacklog = !rig.uplinks.signalsOf(FrameBuilder::withoutChecksum(backlog)).isEmpty();
        if (ModalAnswerer::describe(box).text == QStringLiteral("LCP mode: it's time out when transmitting."))
            told << (afterBacklog ? QStringLiteral("timed out after the backlog") : QStringLiteral("timed out"));
        else
            told << ModalAnswerer::describe(box).text;
        box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    });

    page.findChild<QPushButton *>(QStringLiteral("btn_startlcp"))->click();
    QVERIFY(page.isModeRunning());
    page.findChild<QLineEdit *>(QStringLiteral("edit_repeattime"))->setText(QStringLiteral("2"));
    page.findChild<QPushButton *>(QStringLiteral("btn_send"))->click();
    QVERIFY(page.isTxRunning());
    QVERIFY(LinkRig::waitUntil([&rig, &transmitId] { return rig.dongle.receivedBytesOf(transmitId).size() == 1; },
                               LimitMs));

    // The run's wait has passed on the page's clock by the time the window goes on.
    now += qint64(page.waitMs()) + 1;
    const QByteArray sent = answered ? FrameBuilder::status(0x09, 0x04) : backlog;
    // A few milliseconds behind the dongle is all it takes.
    QVERIFY(stuckWhileTheDongleSends(rig.dongle, rig.link.portThread(), sent, 50) >= 0);

    QTRY_COMPARE_WITH_TIMEOUT(told, heard, OutcomeMs);
    QCOMPARE(page.isTxRunning(), answered);
    QCOMPARE(page.txCount(), quint32(answered ? 1 : 0));
}

void TestStuckWindow::aDongleIsJudgedOnTheHeartbeatsItWasSent_data()
{
    // How long the window is held still, in dead thresholds.
    QTest::addColumn<double>("held");
    // The dongle answers every heartbeat it gets; else it stops answering before the window is held.
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("declared");

    QTest::newRow("held past the threshold, every heartbeat sent answered") << 1.1 << true << false;
    QTest::newRow("held short of the threshold, every heartbeat sent answered") << 0.9 << true << false;
    QTest::newRow("a dongle that stops answering is declared dead") << 0.0 << false << true;
    QTest::newRow("a dongle that stops answering is declared dead past a window held still") << 1.1 << false << true;
}

// A window held still (a long paint, a box that runs no event loop) sends no
// heartbeat meanwhile: the dongle is declared dead only for heartbeats it was
// sent and left unanswered past the threshold, and after the stall the
// heartbeat goes on.
void TestStuckWindow::aDongleIsJudgedOnTheHeartbeatsItWasSent()
{
    QFETCH(double, held);
    QFETCH(bool, answers);
    QFETCH(bool, declared);

    constexpr int ThresholdMs = 3000;
    constexpr int IntervalMs = 100;
    const QString heartbeat = QStringLiteral("01@84");
    DongleTabRig rig(QStringLiteral("StuckHeartbeat"));
    QVERIFY(rig.start());
    CMsg *link = rig.widget->link();
    CHeartBeat *heartBeat = rig.widget->heartBeat();
    heartBeat->setInterval(IntervalMs);
    heartBeat->setDeadThreshold(ThresholdMs);
    heartBeat->start();
    QSignalSpy dead(heartBeat, &CHeartBeat::dead);
    qint64 lastLeftMs = -1;
    connect(link, &CMsg::sig_frameLeft, rig.widget, [&lastLeftMs](quint64, qint64 atMs) { lastLeftMs = atMs; });
    QVERIFY(LinkRig::waitUntil([&] { return rig.dongle->receivedBytesOf(heartbeat).size() >= 3; }, LimitMs));
    if (!answers)
        LinkBehaviour::setHeartbeatAnswer(*rig.dongle, -1);
    // The simulated dongle runs on this thread: the window is held once what
    // left has been answered, as a dongle of its own answers it meanwhile.
    const int sent = rig.dongle->receivedBytesOf(heartbeat).size();
    SerialPortThread *reader = link->portThread();
    QVERIFY(LinkRig::waitUntil(
        [&] {
            return rig.dongle->receivedBytesOf(heartbeat).size() > sent && link->queuedFrames() == 0
                   && (!answers || reader->lastWatchedArrivalMs() >= lastLeftMs);
        },
        LimitMs));
    QThread::msleep(ulong(held * ThresholdMs));
    const int beforeGoingOn = rig.dongle->receivedBytesOf(heartbeat).size();

    if (declared) {
        QVERIFY(dead.wait(ThresholdMs * 5));
        QTRY_COMPARE(firmwareErrorBoxes(rig.widget).size(), 1);
        QVERIFY(firmwareErrorBoxes(rig.widget).first().contains(
            QStringLiteral("Please Press Reset Button on the Dongle.")));
        return;
    }
    QVERIFY(!dead.wait(ThresholdMs * 2));
    QVERIFY(firmwareErrorBoxes(rig.widget).isEmpty());
    QVERIFY(heartBeat->isRunning());
    // About twenty more went out; a loaded machine's timers may run late.
    QVERIFY2(rig.dongle->receivedBytesOf(heartbeat).size() >= beforeGoingOn + 5,
             qPrintable(QString::number(rig.dongle->receivedBytesOf(heartbeat).size() - beforeGoingOn)));
}

QTEST_MAIN(TestStuckWindow)
#include "tst_stuckwindow.moc"
