/*
 * Exercises the pages of one simulated dongle under floods of repeated uplink frames and under
 * several requests of one kind sent together. A DongleTabRig with a peer connected as connection 0
 * is made fresh in init and deleted in cleanup, so no test sees another's log lines or received
 * frames. Notice tests send many copies of a frame followed by Marker, then a FloodWatch polls
 * until the marker shows in the log, counts the boxes of one title and closes them. Request tests
 * build a Requests bundle for CIS or L2CAP channel requests through requestsOf, answer each dialog
 * in turn with ModalAnswerer, and read the page's replies back from the frames the dongle
 * received.
 */
#include "cflatdialog.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "connectionpages.h"
#include "cutil.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_lists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

// A dongle that repeats a notice or a request faster than anyone can answer:
// a page shows one box of a kind, runs no nested event loop per frame, and
// drops the repeats that come while one waits for its answer. What the
// guards bound keeps its meaning: a box keeps every outcome it was told, and
// distinct requests of a kind wait their turn.
namespace {

// Copies of a frame sent per flood; boxes and logs are checked for Flood - 1 repeats, so those
// expected counts follow this value.
constexpr int Flood = 60;

// "Stop Scan" failed with status 12: its logged frame tells that the frames
// before it were handled.
const QByteArray Marker = FrameBuilder::uplink(0xDD, 0x01, 0x04, QByteArray::fromHex("0C00"));
// Matched as a substring of the log's lines, so it has to follow how the log writes Marker;
// changing one means changing the other.
const QString MarkerText = QStringLiteral("dd010402000c00");

// Matches on the text of the dialog's m_lbTitle label rather than the window title, and skips
// hidden dialogs, so a box that has been rejected drops out of the list.
QList<CFlatDialog *> shownDialogs(const QString &title)
{
    QList<CFlatDialog *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<CFlatDialog *>(widget);
        auto *label = dialog ? dialog->findChild<QLabel *>(QStringLiteral("m_lbTitle")) : nullptr;
        if (dialog && dialog->isVisible() && label && label->text() == title)
            shown << dialog;
    }
    return shown;
}

// The time a dialog's request timer of `interval` has left, read the moment
// the dialog is shown, for each dialog shown while it filters the events.
struct TimeLeftWhenShown : QObject
{
    explicit TimeLeftWhenShown(int interval) : interval(interval) {}
    // Reads the timers when a QDialog receives its Show event and keeps only active ones with the
    // watched interval; returning false lets every event go on to its receiver unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched)) {
            for (QTimer *timer : watched->findChildren<QTimer *>()) {
                if (timer->isActive() && timer->interval() == interval)
                    shown << timer->remainingTime();
            }
        }
        return false;
    }
    int interval;
    // One entry per matching timer per shown dialog, in the order the dialogs were shown.
    QList<int> shown;
};

// Watches from a timer, which also runs inside any nested event loop: counts
// the most boxes of the title shown at once, and once `done` holds (or the
// time is up) notes whether the flood was handled in a nested loop and closes
// every box of the title.
struct FloodWatch
{
    QString title;
    std::function<bool()> done;
    // Highest number of boxes of the title seen visible on any one tick.
    int mostShown = 0;
    bool finished = false;
    // True when the watch finished inside an event loop deeper than the one run was called from.
    bool nested = false;
    QTimer timer;

    // Starts a 10 ms timer and waits with QTest::qWaitFor until the watch has finished and no box
    // of the title is left. The timeout makes the watch finish anyway, so a page that never logs
    // the marker fails the checks instead of blocking; qWaitFor gets ten more seconds for the
    // boxes to close.
    void run(int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        // loopLevel counts the QEventLoop::exec calls running on the thread; a modal exec started
        // by the page raises it above this level, which qWaitFor's own event processing does not.
        const int outerLevel = QThread::currentThread()->loopLevel();
        // The lambda holds clock by reference; on the normal path the timer is stopped before run
        // returns.
        QObject::connect(&timer, &QTimer::timeout, [this, &clock, timeoutMs, outerLevel] {
            mostShown = qMax(mostShown, int(shownDialogs(title).size()));
            if (!finished && (done() || clock.elapsed() > timeoutMs)) {
                finished = true;
                nested = QThread::currentThread()->loopLevel() > outerLevel;
            }
            // Rejecting on every tick after finishing also closes any box of the title that shows
            // up later, so the wait below can end.
            if (finished) {
                for (CFlatDialog *dialog : shownDialogs(title))
                    dialog->reject();
            }
        });
        timer.start(10);
        QVERIFY(QTest::qWaitFor([this] { return finished && shownDialogs(title).isEmpty(); }, timeoutMs + 10000));
        timer.stop();
    }
};

} // namespace

class TestBoxFlood : public QObject
{
    Q_OBJECT

private slots:
    // Registers the page types once for the whole test case; cleanupTestCase undoes it after the
    // last test.
    void initTestCase()
    {
        registerConnectionPages();
        registerIsochronousPages();
    }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    // Runs before each test and each data row: a new rig with the lists behaviour, its widget
    // shown, and a peer connected as connection index 0, which the request tests use.
    void init()
    {
        m_rig = new DongleTabRig(QStringLiteral("FloodDongle"));
        installListsBehaviour(*m_rig->dongle);
        QVERIFY(m_rig->start());
        m_rig->widget->show();
        m_condix = ListsBehaviour::of(*m_rig->dongle)->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 0);
        QCOMPARE(m_condix, 0);
        // The layer page appears once the connection is seen; received frames and the log are
        // cleared afterwards so each test counts only what it caused.
        QTRY_COMPARE(m_rig->countOf<CLayerWidget>(), 1);
        m_rig->dongle->clearReceived();
        m_rig->log->clear();
    }

    void cleanup()
    {
        // Deleted after each test so the next init starts from a new dongle and page.
        delete m_rig;
        m_rig = nullptr;
    }

    void noticeFloodShowsOneBox_data()
    {
        // Each row gives a frame, the title and text of the box it opens, and whether the BIG
        // receiver page must be set up first.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bigReceiver");
        QTest::newRow("MTU exchanged") << FrameBuilder::uplink(0xDD, 0x03, 0x01, QByteArray::fromHex("00001700"))
                                       << QStringLiteral("FloodDongle: ATTENTION") << QStringLiteral("Exchange MTU success") << false;
        QTest::newRow("pairing failed") << FrameBuilder::uplink(0xDD, 0x02, 0x04, QByteArray::fromHex("0c00"))
                                        << QStringLiteral("FloodDongle: Pair Result")
                                        << QStringLiteral("Pair failed. Result: FAIL NUM CMP FAIL") << false;
        QTest::newRow("link key")
            << FrameBuilder::uplink(0xDD, 0x02, 0x0A, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f00"))
            << QStringLiteral("FloodDongle: Link Value")
            << QStringLiteral("Link value number: 00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f") << false;
        // Only this row needs the receiver page opened first.
        QTest::newRow("unknown BIG synchronised")
            << FrameBuilder::uplink(0xDD, 0x06, 0x07, QByteArray::fromHex("00050000000000")) << QStringLiteral("FloodDongle: ERROR")
            << QStringLiteral("The returned big ID is wrong in BIG Create Sync command.") << true;
    }

    void noticeFloodShowsOneBox()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, bigReceiver);
        if (bigReceiver)
            QVERIFY(openReceiverAwaitingSync());
        // All copies and the marker go out in one write, so they reach the page back to back,
        // faster than any box can be answered.
        m_rig->dongle->sendRaw(frame.repeated(Flood) + Marker);
        FloodWatch watch;
        watch.title = title;
        QString shownText;
        // Once the marker is logged, every copy before it has been handled; the message is read
        // only if exactly one box is shown, otherwise shownText stays empty and the comparison
        // below fails.
        watch.done = [&] {
            if (!m_rig->log->texts().filter(MarkerText).isEmpty()) {
                const QList<CFlatDialog *> shown = shownDialogs(title);
                if (shown.size() == 1)
                    shownText = shown.first()->findChild<QLabel *>(QStringLiteral("m_lbMessage"))->text();
                return true;
            }
            return false;
        };
        watch.run();
        // A nested loop per frame would have let the watch tick while the page was still inside a
        // box.
        QVERIFY(!watch.nested);
        QCOMPARE(watch.mostShown, 1);
        // The box keeps the first text and adds a count of the repeats: with Flood at 60 it reads
        // "Came 59 more times while this box was open."
        QCOMPARE(shownText, text + QStringLiteral("\n\nCame %1 more times while this box was open.").arg(Flood - 1));

        // Closed, the next notice opens a box of its own again.
        m_rig->log->clear();
        // The log was cleared just before, so the marker found now is the one sent with this
        // single frame.
        m_rig->dongle->sendRaw(frame + Marker);
        FloodWatch again;
        again.title = title;
        // Waiting for a shown box as well as the marker makes sure the single notice opened a new
        // box.
        again.done = [&] { return !m_rig->log->texts().filter(MarkerText).isEmpty() && !shownDialogs(title).isEmpty(); };
        again.run();
        QCOMPARE(again.mostShown, 1);
    }

    // The BIG receiver page with BIG 0 whose synchronisation it has asked for
    // and not yet seen answered: a result for another BIG is a wrong answer.
    bool openReceiverAwaitingSync()
    {
        // Opens the BIG receiver page through on_masterBIGSucceed(3) and expects it to be the
        // current tab; any step that fails returns false so the caller's QVERIFY reports it.
        m_rig->widget->on_masterBIGSucceed(3);
        auto *page = qobject_cast<MasterBIGWidget *>(m_rig->tabs()->currentWidget());
        if (!page)
            return false;
        // Each add button opens a modal dialog, so the answerer is set up before the click to
        // press pushButton_ok in it.
        for (const char *button : {"toolButton_addBIG", "toolButton_addBIS"}) {
            ModalAnswerer answerer;
            answerer.click(QStringLiteral("pushButton_ok"));
            page->findChild<QToolButton *>(QLatin1String(button))->click();
            if (!answerer.waitUntilAnswered())
                return false;
        }
        // Keeping back the result of the "06@09" command leaves the page waiting for the
        // synchronisation it asked for.
        m_rig->dongle->withholdResult(QStringLiteral("06@09"));
        page->findChild<QToolButton *>(QStringLiteral("toolButton_createBIG"))->click();
        // Returns once the dongle has received that command, that is once the page is waiting.
        return QTest::qWaitFor([this] { return !m_rig->dongle->receivedBytesOf(QStringLiteral("06@09")).isEmpty(); });
    }

    void requestFloodAsksOnceAndDropsTheRest_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("answerId");
        QTest::addColumn<QString>("closeAnswer"); // what closing the dialog answers; empty: nothing
        QTest::addColumn<QString>("request");     // the dropped repeat as the log names it
        // Rows with an empty closeAnswer expect no answer frame when the dialog is closed; the
        // others compare only the leading hex of the one answer sent.
        QTest::newRow("encryption request")
            << FrameBuilder::uplink(0xDD, 0x02, 0x06, QByteArray::fromHex("0000")) << QStringLiteral("FloodDongle: Make Pair")
            << QStringLiteral("02@07") << QString() << QStringLiteral("Pairing request for connection 0");
        QTest::newRow("number comparison")
            << FrameBuilder::uplink(0xDD, 0x02, 0x06, QByteArray::fromHex("037b00000000"))
            << QStringLiteral("FloodDongle: Number Comparison") << QStringLiteral("02@07")
            << QStringLiteral("AA 02 07 03 00 03 00 00") << QStringLiteral("Pairing request for connection 0");
        QTest::newRow("channel request")
            << FrameBuilder::uplink(0xDD, 0x04, 0x06, QByteArray::fromHex("800040000002f70000"))
            << QStringLiteral("FloodDongle: COC Connect Request") << QStringLiteral("04@07")
            << QStringLiteral("AA 04 07 0C 00 00 40 00 40 00 FF 00 17 00 17 00 00")
            << QStringLiteral("COC connect request for peer CID 64");
        QTest::newRow("parameter update")
            << FrameBuilder::uplink(0xDD, 0x01, 0x3C, QByteArray::fromHex("180028000000f40100"))
            << QStringLiteral("FloodDongle: Update Connection Parameters") << QStringLiteral("01@39")
            << QStringLiteral("AA 01 39 02 00 00 00")
            << QStringLiteral("Update connection parameters request for connection 0");
        QTest::newRow("CIS request") << FrameBuilder::uplink(0xDD, 0x06, 0x10, QByteArray::fromHex("0120000203"))
                                     << QStringLiteral("FloodDongle: CIS Connection Request") << QStringLiteral("06@06") << QString()
                                     << QStringLiteral("CIS request for CIS handle 32");
    }

    void requestFloodAsksOnceAndDropsTheRest()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, title);
        QFETCH(QString, answerId);
        QFETCH(QString, closeAnswer);
        QFETCH(QString, request);
        // Same flood shape as for notices: Flood copies, then the marker.
        m_rig->dongle->sendRaw(frame.repeated(Flood) + Marker);
        // Expected once for each copy dropped while the first one's dialog is open.
        const QString droppedLine =
            request + QStringLiteral(" came again while it waits for an answer: the repeat is dropped.");
        FloodWatch watch;
        watch.title = title;
        // Stays -1 if done never held, which fails the comparison below.
        int answersWhileShown = -1;
        watch.done = [&] {
            // Done only after all Flood - 1 repeats were logged as dropped and the marker was
            // handled, so answers are counted once every copy has reached the page.
            if (m_rig->log->count(droppedLine) < Flood - 1 || m_rig->log->texts().filter(MarkerText).isEmpty())
                return false;
            answersWhileShown = m_rig->dongle->receivedIds().count(answerId);
            return true;
        };
        watch.run();
        QCOMPARE(watch.mostShown, 1);
        // Nothing answers the repeats; closing the one dialog gives the only answer.
        QCOMPARE(answersWhileShown, 0);
        QCOMPARE(m_rig->log->count(droppedLine), Flood - 1);
        // The repeats are dropped, not refused: no line with " refused: " may appear.
        QCOMPARE(m_rig->log->texts().filter(QStringLiteral(" refused: ")), QStringList());
        // The watch closed the dialog last; the pause lets the answer from closing it reach the
        // dongle before the frames are read.
        QTest::qWait(300);
        const QList<QByteArray> answers = m_rig->dongle->receivedBytesOf(answerId);
        // Exactly one answer when closing sends one; only its leading characters, as many as
        // closeAnswer has, are compared, so the fields after them may vary.
        QCOMPARE(answers.size(), closeAnswer.isEmpty() ? 0 : 1);
        if (!closeAnswer.isEmpty())
            QCOMPARE(FrameBuilder::toHex(answers.first()).left(closeAnswer.size()), closeAnswer);
    }

    void aNoticeBoxKeepsEveryOutcome_data()
    {
        QTest::addColumn<QByteArrayList>("results");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("failedLines");
        // The two results differ only in their status bytes; failedText is the wording the box
        // uses for the failed one.
        const QByteArray failed = FrameBuilder::uplink(0xDD, 0x02, 0x04, QByteArray::fromHex("0500"));
        const QByteArray succeeded = FrameBuilder::uplink(0xDD, 0x02, 0x04, QByteArray::fromHex("0000"));
        const QString failedText = QStringLiteral("Pair failed. Result: FAIL PAIRING NOT SUPPORT");
        QTest::newRow("failed, then succeeded")
            << QByteArrayList{failed, succeeded} << failedText + QStringLiteral("\n\nPair succeeded.") << 1;
        // A repeat of the last outcome is counted instead of written again, as "Came once more
        // while this box was open."
        QTest::newRow("succeeded, then failed twice")
            << QByteArrayList{succeeded, failed, failed}
            << QStringLiteral("Pair succeeded.\n\n") + failedText
                   + QStringLiteral("\n\nCame once more while this box was open.")
            << 2;
    }

    void aNoticeBoxKeepsEveryOutcome()
    {
        QFETCH(QByteArrayList, results);
        QFETCH(QString, text);
        QFETCH(int, failedLines);
        const QString title = QStringLiteral("FloodDongle: Pair Result");
        // The first result opens the box; the others come while it is open.
        m_rig->dongle->sendRaw(results.first());
        // Waiting for the box before sending the rest makes sure they arrive while it is open.
        QTRY_COMPARE(shownDialogs(title).size(), 1);
        for (const QByteArray &result : results.mid(1))
            m_rig->dongle->sendRaw(result);
        m_rig->dongle->sendRaw(Marker);
        QTRY_VERIFY(!m_rig->log->texts().filter(MarkerText).isEmpty());
        const QList<CFlatDialog *> shown = shownDialogs(title);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->findChild<QLabel *>(QStringLiteral("m_lbMessage"))->text(), text);
        // Each failed result still gets its own log line even when the box folds it in, so two
        // failures give two lines.
        QCOMPARE(m_rig->log->count(QStringLiteral("Uplink Command Name:Starting Pair Result:FAIL PAIRING NOT SUPPORT")),
                 failedLines);
        // Closes the box so it does not stay open into cleanup.
        shown.first()->reject();
    }

    // Both request tests run once for CIS requests and once for channel requests.
    void distinctRequestsWaitTheirTurn_data() { requestKinds(); }

    void distinctRequestsWaitTheirTurn()
    {
        QFETCH(QString, request);
        // requestsOf installs the behaviour for the kind on the rig's dongle, once per test after
        // init.
        const Requests requests = requestsOf(request);
        ModalAnswerer answerer;
        int shownWithTheFirst = 0;
        QStringList asked;
        // The first handler is expected to get the dialog for key 0x40 and the second the one for
        // 0x41, shown in decimal as 64 and 65.
        answerer.answerWith([&](QWidget *first) {
            asked << requests.shownKey(first);
            // The second came while the first was asked, and waits unseen.
            QVERIFY(QTest::qWaitFor([&] { return m_rig->log->count(requests.waits()) == 1; }));
            // Counted while the first dialog is still open; 1 means the second request was queued
            // without a dialog of its own.
            shownWithTheFirst = visibleDialogs(requests.dialogClass);
            first->findChild<QAbstractButton *>(requests.acceptButton)->click();
        });
        answerer.answerWith([&](QWidget *second) {
            asked << requests.shownKey(second);
            second->findChild<QAbstractButton *>(requests.rejectButton)->click();
        });
        // Both requests arrive together, the second while the first dialog is waiting.
        requests.send({0x40, 0x41});
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(answerer.failures().isEmpty());
        QCOMPARE(shownWithTheFirst, 1);
        QCOMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen().at(0).title, requests.title);
        QCOMPARE(answerer.seen().at(1).title, requests.title);
        QCOMPARE(asked, (QStringList{"64", "65"}));
        QTRY_COMPARE(requests.replies().size(), 2);
        // Accepting 0x40 and rejecting 0x41 must give one accept and one refusal, in that order.
        QCOMPARE(requests.replies(), (QList<Reply>{{true, 0x40}, {false, 0x41}}));
        QCOMPARE(m_rig->log->texts().filter(requests.kind + QStringLiteral(" refused")), QStringList());
    }

    void repeatsAreDroppedAndRequestsBeyondTheBoundRefused_data() { requestKinds(); }

    void repeatsAreDroppedAndRequestsBeyondTheBoundRefused()
    {
        QFETCH(QString, request);
        const Requests requests = requestsOf(request);
        ModalAnswerer answerer;
        QList<Reply> whileAsked;
        QStringList asked;
        // The first handler sends 11 more while its dialog is open: 0x40 and the second 0x41 are
        // repeats and are dropped, 0x41 to 0x48 are eight new requests that wait, and 0x49 finds
        // eight already waiting and is refused at once.
        answerer.answerWith([&](QWidget *first) {
            asked << requests.shownKey(first);
            // The one asked again, eight others, one of them again, and one more.
            requests.send({0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x41, 0x49});
            QVERIFY(QTest::qWaitFor([&] { return m_rig->log->count(requests.waits()) == 8; }));
            QVERIFY(QTest::qWaitFor([&] { return requests.replies().size() == 1; }));
            // Long enough for a refusal of a repeat to cross the link at its pace.
            QTest::qWait(100);
            whileAsked = requests.replies();
            first->findChild<QAbstractButton *>(QStringLiteral("m_tbClose"))->click();
        });
        // One handler for each of the eight waiting requests, each closed with m_tbClose in turn.
        for (int waiting = 0; waiting < 8; ++waiting) {
            answerer.answerWith([&](QWidget *next) {
                asked << requests.shownKey(next);
                next->findChild<QAbstractButton *>(QStringLiteral("m_tbClose"))->click();
            });
        }
        requests.send({0x40});
        // Nine dialogs are answered one after the other, so the wait is longer than the default.
        QVERIFY(answerer.waitUntilAnswered(30000));
        QVERIFY(answerer.failures().isEmpty());
        QCOMPARE(whileAsked, (QList<Reply>{{false, 0x49}}));
        for (const char *key : {"64", "65"})
            QCOMPARE(m_rig->log->count(requests.kind + QStringLiteral(" for ") + requests.keyName + QLatin1Char(' ')
                                       + QLatin1String(key)
                                       + QStringLiteral(" came again while it waits for an answer: the repeat is "
                                                        "dropped.")),
                     1);
        // Refusal lines are counted by reason: none for the one before still waiting, exactly one
        // for eight others already waiting.
        QCOMPARE(m_rig->log->count(requests.kind
                                   + QStringLiteral(" refused: the one before is still waiting for an answer.")),
                 0);
        QCOMPARE(m_rig->log->count(requests.kind + QStringLiteral(" refused: 8 others already wait for an answer.")),
                 1);
        // The first dialog and the eight waiting ones are shown in arrival order, keys 0x40 to
        // 0x48 in decimal.
        QCOMPARE(asked, (QStringList{"64", "65", "66", "67", "68", "69", "70", "71", "72"}));
        // The pause gives any extra dialog time to appear; none may be left open.
        QTest::qWait(200);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void waitingRequestsGoWithTheirDongleOrConnection_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("CIS, the dongle resets")
            << QStringLiteral("CIS") << QStringLiteral("The dongle has reset: 1 waiting CIS request(s) dropped.");
        QTest::newRow("channel, the peer disconnects")
            << QStringLiteral("channel")
            << QStringLiteral("Connection 0 has ended: 1 waiting channel request(s) dropped.");
    }

    // The handler leaves the first dialog unanswered, waits until the second request is queued,
    // then resets the dongle or disconnects the peer; that event must close the open dialog and
    // drop the queued one.
    void waitingRequestsGoWithTheirDongleOrConnection()
    {
        QFETCH(QString, request);
        QFETCH(QString, dropped);
        const Requests requests = requestsOf(request);
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *) {
            QVERIFY(QTest::qWaitFor([&] { return m_rig->log->count(requests.waits()) == 1; }));
            if (request == QLatin1String("CIS"))
                m_rig->dongle->sendResetEvent();
            else
                QVERIFY(ListsBehaviour::of(*m_rig->dongle)->peerDisconnects(quint8(m_condix)));
        });
        requests.send({0x40, 0x41});
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_COMPARE(m_rig->log->count(dropped), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // After the first dialog closes, the pause gives a dropped request the chance to show a
        // dialog; none may appear.
        QTest::qWait(300);
        QVERIFY(!QApplication::activeModalWidget());
        // Neither request gets a reply, accepted or refused.
        QCOMPARE(requests.replies(), QList<Reply>());
    }

    void aWaitingChannelRequestGetsItsOwnTimeOut()
    {
        const Requests requests = requestsOf(QStringLiteral("channel"));
        auto *layer = m_rig->widget->findChild<CLayerWidget *>();
        QVERIFY(layer);
        // A short timeout for the channel request dialogs keeps the test quick; the filter below
        // watches timers of the same interval.
        layer->findChild<CL2capWidget *>()->setRequestTimeoutMs(1500);
        // The time each request dialog has left, read the moment it is shown.
        TimeLeftWhenShown timeLeft(1500);
        qApp->installEventFilter(&timeLeft);
        ModalAnswerer answerer;
        // Nobody answers: the first times out, then the second is shown with its whole time.
        answerer.answerWith([](QWidget *) {});
        answerer.answerWith([](QWidget *) {});
        requests.send({0x40, 0x41});
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(answerer.failures().isEmpty());
        // Each time-out sends a refusal, so two replies mean both dialogs timed out.
        QTRY_COMPARE_WITH_TIMEOUT(requests.replies().size(), 2, 30000);
        qApp->removeEventFilter(&timeLeft);
        QCOMPARE(requests.replies(), (QList<Reply>{{false, 0x40}, {false, 0x41}}));
        QCOMPARE(timeLeft.shown.size(), 2);
        // Had the second request's timer started when it arrived, it would have spent about 1500
        // ms waiting behind the first and been shown with almost nothing left; more than half the
        // interval left shows its timer started when its dialog was shown.
        QVERIFY2(timeLeft.shown.at(1) > 750, qPrintable(QString::number(timeLeft.shown.at(1))));
    }

private:
    // One answer the page sent: accepted or refused, and the CIS handle or peer CID it names.
    using Reply = QPair<bool, quint16>;

    // A kind of request a peer may make several of at once.
    struct Requests
    {
        // Log prefix for the kind, used to build the "waits", "came again" and "refused" lines
        // checked above.
        QString kind;
        QString keyName; // what the log calls the request's key
        QString title;
        // Exact class name of the request dialog, compared against metaObject()->className().
        QString dialogClass;
        // Object names of the buttons that accept and reject the request.
        QString acceptButton;
        QString rejectButton;
        // Makes the peer send one request per key, all at once.
        std::function<void(const QList<quint16> &)> send;
        // The page's answers, in the order the dongle received them.
        std::function<QList<Reply>()> replies;
        // Reads the key a dialog shows, as text.
        std::function<QString(QWidget *dialog)> shownKey;

        // The line of a request that waits its turn.
        QString waits() const { return kind + QStringLiteral(" waits until the one before is answered."); }
    };

    // Shared data rows for the tests that run once per request kind.
    static void requestKinds()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("CIS") << QStringLiteral("CIS");
        QTest::newRow("channel") << QStringLiteral("channel");
    }

    static int visibleDialogs(const QString &className)
    {
        int visible = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            visible += widget->isVisible() && className == QLatin1String(widget->metaObject()->className());
        return visible;
    }

    // The value a request dialog shows beside the caption `caption`.
    static QString valueBeside(QWidget *dialog, const QString &caption)
    {
        // Looks through every grid in the dialog for a label in column 0 whose text is the caption
        // and returns the text of the label in column 1 of the same row; empty when no such row
        // exists.
        for (QGridLayout *grid : dialog->findChildren<QGridLayout *>()) {
            for (int row = 0; row < grid->rowCount(); ++row) {
                QLayoutItem *title = grid->itemAtPosition(row, 0);
                QLayoutItem *value = grid->itemAtPosition(row, 1);
                auto *label = title ? qobject_cast<QLabel *>(title->widget()) : nullptr;
                if (label && label->text() == caption && value && qobject_cast<QLabel *>(value->widget()))
                    return static_cast<QLabel *>(value->widget())->text();
            }
        }
        return QString();
    }

    Requests requestsOf(const QString &request)
    {
        // Anything but "CIS" gives the channel kind.
        SimulatedDongle *dongle = m_rig->dongle;
        if (request == QLatin1String("CIS")) {
            IsoBehaviour *iso = IsoBehaviour::install(*dongle);
            const auto send = [iso](const QList<quint16> &handles) {
                QList<IsoBehaviour::CisRequest> list;
                for (quint16 handle : handles)
                    list << IsoBehaviour::CisRequest{0, handle, 1, quint8(handle & 0x0F)};
                iso->requestCises(list);
            };
            // A frame with id "06@05" counts as accepted and "06@06" as refused; the first two
            // payload bytes, read little-endian, give the CIS handle.
            const auto replies = [dongle] {
                QList<Reply> sent;
                for (const SimulatedDongle::ReceivedFrame &frame : dongle->receivedFrames()) {
                    if (frame.id == QLatin1String("06@05") || frame.id == QLatin1String("06@06"))
                        sent << Reply{frame.id == QLatin1String("06@05"),
                                      quint16(CUtil::littleEndian(FrameBuilder::payloadOf(frame.bytes).left(2)))};
                }
                return sent;
            };
            const auto shownKey = [](QWidget *dialog) {
                return valueBeside(dialog, QStringLiteral("CIS Connection Handle"));
            };
            return Requests{"CIS request",         "CIS handle",        "FloodDongle: CIS Connection Request",
                            "ReceiveCISSlavePara", "pushButton_accept", "pushButton_reject",
                            send,                  replies,             shownKey};
        }
        L2capBehaviour *l2cap = L2capBehaviour::install(*dongle);
        // All requests come from the peer on the connection made in init.
        const auto send = [l2cap, condix = quint8(m_condix)](const QList<quint16> &peerCids) {
            QList<L2capBehaviour::Request> list;
            for (quint16 peerCid : peerCids)
                list << L2capBehaviour::Request{0x80, peerCid, 512, 247, 10};
            l2cap->peerRequestsChannels(condix, list);
        };
        // Each "04@07" frame is one answer: a nonzero first payload byte counts as accepted, and
        // bytes 1 and 2, little-endian, give the peer CID.
        const auto replies = [dongle] {
            QList<Reply> sent;
            for (const QByteArray &frame : dongle->receivedBytesOf(QStringLiteral("04@07"))) {
                const QByteArray payload = FrameBuilder::payloadOf(frame);
                sent << Reply{payload.at(0) != 0, quint16(CUtil::littleEndian(payload.mid(1, 2)))};
            }
            return sent;
        };
        const auto shownKey = [](QWidget *dialog) { return valueBeside(dialog, QStringLiteral("Peer CID")); };
        return Requests{"COC connect request", "peer CID",         "FloodDongle: COC Connect Request",
                        "CCreateCOCReqDlg",    "pushButtonAccept", "pushButtonReject",
                        send,                  replies,            shownKey};
    }

    // Owned by the test; made in init and deleted in cleanup.
    DongleTabRig *m_rig = nullptr;
    // Connection index of the peer; -1 until init connects it.
    int m_condix = -1;
};

// QTEST_MAIN provides main, which creates the application object and runs each private slot of
// TestBoxFlood.
QTEST_MAIN(TestBoxFlood)
#include "tst_boxflood.moc"
