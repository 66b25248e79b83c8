/*
 * Drives a QPushButton over a real link to a simulated dongle and checks when ButtonHold keeps the
 * button held after a click that sends a command. SendingButton opens a ButtonHold::Click scope
 * around each clicked slot and counts only the clicks that get past it. Rig opens and syncs the
 * link and wires a PageWire for sending. Each test has the dongle keep back, refuse, lose or delay
 * an acknowledgement, then clicks. It asserts whether the button is held or shows that it waits,
 * and how many frames of each command id the dongle received.
 */
#include "buttonhold.h"
#include "commandnames.h"
#include "linkrig.h"
#include "pagewire.h"
#include "sendhold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QtTest>

#include <functional>

// The hold of a sending button on a real link to the simulated dongle: what
// holds it, what ends the hold, and what a held button does with input.

namespace {

// Tests count the dongle's frames by the literal id written beside each constant, so a change to
// either command needs both places updated.
const QString kStopScan = QString::fromLatin1(CMD_STOP_SCAN);       // 01@03
const QString kCancel = QString::fromLatin1(CMD_CANCEL_CONNECT);    // 01@49

// A button whose click runs `onClick` inside its hold, as a page's slot does.
struct SendingButton
{
    // The connection uses the button as its context, so it is dropped together with the button at
    // the end of the struct's life.
    explicit SendingButton(std::function<void()> onClick)
    {
        button.resize(120, 30);
        QObject::connect(&button, &QPushButton::clicked, &button, [this, onClick] {
            // The Click lives from before onClick runs until the slot returns, so every send
            // inside onClick falls within its scope; if the button is already held, the slot
            // returns before clicks is counted.
            const ButtonHold::Click click(&button);
            if (click.held())
                return;
            ++clicks;
            onClick();
        });
        button.show();
    }
    bool held() const { return ButtonHold::isHeld(&button); }

    QPushButton button;
    // Counts only the clicks that passed the hold check, that is, how many times onClick ran.
    int clicks = 0;
};

struct Rig
{
    // The result of openAndSync is kept in opened rather than checked here, so each test can
    // QVERIFY it at its start.
    Rig() : link(QStringLiteral("buttonhold"), 2), wire(&link.link, &link.logs, "ButtonHoldTest")
    {
        opened = link.openAndSync();
    }
    // Number of frames with this id the dongle has received so far; tests compare it to exact
    // counts to prove that a held button sent nothing more.
    int sent(const QString &id) const { return link.dongle.receivedBytesOf(id).size(); }

    LinkRig link;
    PageWire wire;
    bool opened = false;
};

} // namespace

class TestButtonHold : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilTheAcknowledgementThenFree();
    void theNextStepSentByTheAnswerHoldsToo();
    void endsOnEveryAnswerThatIsNotAnAcceptance_data();
    void endsOnEveryAnswerThatIsNotAnAcceptance();
    void aClickThatSendsNothingHoldsNothing();
    void aDoubleClickEventNeverClicks();
    void aHeldButtonTakesNoKeyAndDoesNotToggle();
    void anAnswerOutsideTheClickHoldsNothing();
    void whatABoxInTheSlotLetsSendHoldsNothing();
    void theTipNamesWhatIsStillWaitedFor();
    void aBoxTheSlotShowsIsNoWait_data();
    void aBoxTheSlotShowsIsNoWait();
};

// Stop Scan's acknowledgement is kept aside, so the first click stays held; both a second mouse
// click and a programmatic click() are dropped, leaving one frame and one counted click even after
// 300 ms. Releasing the acknowledgement frees the button, and the next click sends a second frame.
void TestButtonHold::heldUntilTheAcknowledgementThenFree()
{
    Rig rig;
    QVERIFY(rig.opened);
    SendingButton sender([&] { rig.wire.send(kStopScan); });
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(sender.held());
    // The last argument is a 40 ms delay before the click, so this press comes after the first
    // click's events are done.
    QTest::mouseClick(&sender.button, Qt::LeftButton, {}, QPoint(), 40);
    // A click that bypasses the mouse (a shortcut, a test) finds it held too.
    sender.button.click();
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@03")) == 1; }));
    // Leaves time for any extra frame to arrive before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(rig.sent(QStringLiteral("01@03")), 1);
    QCOMPARE(sender.clicks, 1);

    rig.link.dongle.releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return !sender.held(); }));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@03")) == 2; }));
    QCOMPARE(sender.clicks, 2);
}

// The answer to Stop Scan sends Cancel Connect, and that second send counts for the same click:
// the button stays held while Cancel Connect's acknowledgement is kept aside.
void TestButtonHold::theNextStepSentByTheAnswerHoldsToo()
{
    Rig rig;
    QVERIFY(rig.opened);
    bool firstAnswered = false;
    SendingButton sender([&] {
        // The answer has the button as its context object; the test expects what it sends to
        // extend that button's hold.
        rig.wire.send(kStopScan, {}, {}, PageWire::Answer(&sender.button, [&](const PageWire::Acknowledgement &) {
                          firstAnswered = true;
                          rig.wire.send(kCancel);
                      }));
    });
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@49"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@49")) == 1; }));
    QVERIFY(firstAnswered);
    // Waits past the first acknowledgement, so a hold that ended with it would show here.
    QTest::qWait(200);
    QVERIFY(sender.held());
    rig.link.dongle.releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return !sender.held(); }));
}

void TestButtonHold::endsOnEveryAnswerThatIsNotAnAcceptance_data()
{
    // answer picks how the dongle or link fails to accept Stop Scan; waitsLong says whether the
    // test first waits for the waiting look, which it does not for a refusal.
    QTest::addColumn<QString>("answer");
    // Whether the button shows that it waits before the hold ends.
    QTest::addColumn<bool>("waitsLong");
    QTest::newRow("refused") << "refused" << false;
    QTest::newRow("lost") << "lost" << true;
    QTest::newRow("port closed") << "port closed" << true;
    QTest::newRow("dongle reset") << "dongle reset" << true;
}

void TestButtonHold::endsOnEveryAnswerThatIsNotAnAcceptance()
{
    QFETCH(QString, answer);
    QFETCH(bool, waitsLong);
    Rig rig;
    QVERIFY(rig.opened);
    // The answer wait is the double-click interval plus 1000 ms, so the button has time to show
    // that it waits before a lost command times out; with a 400 ms interval the wait is 1400 ms.
    rig.link.link.setAnswerWait(QApplication::doubleClickInterval() + 1000);
    SendingButton sender([&] { rig.wire.send(kStopScan); });
    // Refusal and loss are set up before the click; the last two rows keep the acknowledgement
    // aside and end the wait only after the send.
    if (answer == QLatin1String("refused"))
        rig.link.dongle.refuse(QStringLiteral("01@03"), 0x0C);
    else if (answer == QLatin1String("lost"))
        rig.link.dongle.loseCommand(QStringLiteral("01@03"));
    else
        rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@03")) == 1; }));
    if (waitsLong)
        QVERIFY(LinkRig::waitUntil([&] { return ButtonHold::showsWaiting(&sender.button); }));
    if (answer == QLatin1String("port closed"))
        rig.link.link.closePort();
    else if (answer == QLatin1String("dongle reset"))
        rig.link.dongle.sendResetEvent();
    // The 10 s limit leaves room for the lost row, which ends only when the answer wait set above
    // runs out.
    QVERIFY(LinkRig::waitUntil([&] { return !sender.held(); }, 10000));
    QVERIFY(!ButtonHold::showsWaiting(&sender.button));
    // Once the hold ends, the button must have no child widget left.
    QVERIFY(!sender.button.findChild<QWidget *>());
}

// With no link, onClick sends nothing, so no hold starts and the quick second click is counted as
// well.
void TestButtonHold::aClickThatSendsNothingHoldsNothing()
{
    SendingButton sender([] {});
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(!sender.held());
    QTest::mouseClick(&sender.button, Qt::LeftButton, {}, QPoint(), 40);
    QCOMPARE(sender.clicks, 2);
}

void TestButtonHold::aDoubleClickEventNeverClicks()
{
    // Nothing to wait for: the click holds nothing, yet the double click's
    // second press is no second click.
    SendingButton sender([] {});
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    // The double click comes 40 ms after the first click; the extra release afterwards ends its
    // last press.
    QTest::mouseDClick(&sender.button, Qt::LeftButton, {}, QPoint(), 40);
    QTest::mouseRelease(&sender.button, Qt::LeftButton);
    QCOMPARE(sender.clicks, 1);
    // A false isDown shows that the button was left up, not stuck pressed.
    QVERIFY(!sender.button.isDown());
}

// A checkable button toggles on its first click. While it is held, neither a mouse click nor Space
// may toggle it back or be counted. After release, Space clicks it again and unchecks it.
void TestButtonHold::aHeldButtonTakesNoKeyAndDoesNotToggle()
{
    Rig rig;
    QVERIFY(rig.opened);
    SendingButton sender([&] { rig.wire.send(kStopScan); });
    sender.button.setCheckable(true);
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(sender.button.isChecked());
    QVERIFY(sender.held());
    QTest::mouseClick(&sender.button, Qt::LeftButton, {}, QPoint(), 40);
    // Space acts only on the focused button, so focus is set before the key.
    sender.button.setFocus();
    QTest::keyClick(&sender.button, Qt::Key_Space);
    QVERIFY(sender.button.isChecked());
    QCOMPARE(sender.clicks, 1);
    rig.link.dongle.releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return !sender.held(); }));
    QTest::keyClick(&sender.button, Qt::Key_Space);
    QCOMPARE(sender.clicks, 2);
    QVERIFY(!sender.button.isChecked());
}

// A send made outside any click, whose answer has a plain QObject as context, must not start a
// hold: inside that answer SendHold::current() is null. A later click whose slot lets that answer
// run must not be held by the frame the answer sends.
void TestButtonHold::anAnswerOutsideTheClickHoldsNothing()
{
    Rig rig;
    QVERIFY(rig.opened);
    // A command sent outside any click, whose answer sends again.
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    QObject context;
    rig.wire.send(kStopScan, {}, {}, PageWire::Answer(&context, [&](const PageWire::Acknowledgement &) {
                      // A failing QVERIFY inside the lambda records the failure and returns from
                      // the lambda only, so the send below is then skipped.
                      QVERIFY(!SendHold::current());
                      rig.wire.send(kCancel);
                  }));
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@03")) == 1; }));
    // A click whose slot waits in a box while that answer comes: what the
    // answer sends is not the click's.
    SendingButton sender([&] {
        // Releasing inside the slot lets the earlier answer run while this click's scope is open;
        // the slot waits until that answer's Cancel Connect frame has arrived before it returns.
        rig.link.dongle.releaseHeld();
        QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@49")) == 1; }));
    });
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@49"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(!sender.held());
    // Releases Cancel Connect's acknowledgement, which was kept aside above.
    rig.link.dongle.releaseHeld();
}

// A timer in a nested event loop run by the slot sends while the click's scope is open; that send
// must not hold the button.
void TestButtonHold::whatABoxInTheSlotLetsSendHoldsNothing()
{
    Rig rig;
    QVERIFY(rig.opened);
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    // The slot runs an event loop, as a box does, in which a timer sends.
    SendingButton sender([&] {
        QEventLoop box;
        QTimer::singleShot(0, &box, [&] { rig.wire.send(kStopScan); });
        // The loop ends after 50 ms, by which time the 0 ms timer has sent.
        QTimer::singleShot(50, &box, &QEventLoop::quit);
        box.exec();
    });
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(LinkRig::waitUntil([&] { return rig.sent(QStringLiteral("01@03")) == 1; }));
    QVERIFY(!sender.held());
    rig.link.dongle.releaseHeld();
}

// Stop Scan's acknowledgement comes late and Cancel Connect's is kept aside. The tip first names
// both commands, then only Cancel Connect once Stop Scan is answered. The waiting look stays until
// the last acknowledgement is released.
void TestButtonHold::theTipNamesWhatIsStillWaitedFor()
{
    Rig rig;
    QVERIFY(rig.opened);
    SendingButton sender([&] {
        rig.wire.send(kStopScan);
        rig.wire.send(kCancel);
    });
    // Read afresh on each call, so the tip follows the hold as answers arrive.
    const auto tip = [&] { return ButtonHold::of(&sender.button)->waitingTip(); };
    // The delay is the double-click interval plus 1000 ms, so Stop Scan is still unanswered when
    // the button starts to show that it waits.
    rig.link.dongle.delayAcknowledgement(QStringLiteral("01@03"), QApplication::doubleClickInterval() + 1000);
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@49"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(LinkRig::waitUntil([&] { return ButtonHold::showsWaiting(&sender.button); }));
    QCOMPARE(tip(), QStringLiteral("Waiting for the dongle to answer Stop Scan and Cancel Connect"));
    QVERIFY(LinkRig::waitUntil([&] { return !tip().contains(QLatin1String("Stop Scan")); }));
    QCOMPARE(tip(), QStringLiteral("Waiting for the dongle to answer Cancel Connect"));
    QVERIFY(ButtonHold::showsWaiting(&sender.button));
    rig.link.dongle.releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return !ButtonHold::showsWaiting(&sender.button); }));
    QVERIFY(!sender.held());
}

void TestButtonHold::aBoxTheSlotShowsIsNoWait_data()
{
    // sendsAfter chooses whether the slot sends Stop Scan once its box closes, or sends nothing,
    // as after a refusal.
    QTest::addColumn<bool>("sendsAfter");
    QTest::newRow("refused, nothing sent") << false;
    QTest::newRow("sent once the box is closed") << true;
}

// A box the slot runs (a refusal, a question) may stay up longer than a double
// click's interval: the button does not look as if it waited for the dongle
// meanwhile, and a command sent after it is timed from then.
void TestButtonHold::aBoxTheSlotShowsIsNoWait()
{
    QFETCH(bool, sendsAfter);
    Rig rig;
    QVERIFY(rig.opened);
    // The box stays up for twice this interval; with a 400 ms interval, that is 800 ms.
    const int interval = QApplication::doubleClickInterval();
    bool shownDuringTheBox = false;
    QElapsedTimer sinceTheBox;
    SendingButton sender([&] {
        QEventLoop box;
        QTimer::singleShot(2 * interval, &box, &QEventLoop::quit);
        box.exec();
        // Read right after the box closes: the button must not already look as if it waits.
        shownDuringTheBox = ButtonHold::showsWaiting(&sender.button);
        sinceTheBox.start();
        if (sendsAfter)
            rig.wire.send(kStopScan);
    });
    rig.link.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    QTest::mouseClick(&sender.button, Qt::LeftButton);
    QVERIFY(!shownDuringTheBox);
    if (sendsAfter) {
        QVERIFY(LinkRig::waitUntil([&] { return ButtonHold::showsWaiting(&sender.button); }));
        // The waiting look may start no sooner than one interval after the box closed, so the wait
        // is timed from the send and not from the click.
        QVERIFY(sinceTheBox.elapsed() >= interval);
        rig.link.dongle.releaseHeld();
    } else {
        // Waits past the interval to prove that no waiting look appears when nothing was sent.
        QTest::qWait(interval + 200);
        QVERIFY(!ButtonHold::showsWaiting(&sender.button));
    }
    QVERIFY(LinkRig::waitUntil([&] { return !sender.held() && !ButtonHold::showsWaiting(&sender.button); }));
}

QTEST_MAIN(TestButtonHold)
#include "tst_buttonhold.moc"
