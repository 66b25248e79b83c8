/*
 * Drives the dongle tab end to end over a DongleTabRig, whose MainDongleWidget talks to a
 * SimulatedDongle with IsoBehaviour installed. Each test gets a fresh rig in init() and drops it
 * in cleanup(), so held, withheld or refused frames never carry over; the page types are
 * registered once for the whole run. Tests click buttons and answer modal dialogs through
 * ModalAnswerer, then make the dongle answer, hold, replay, refuse or withhold frames by id. They
 * assert on the frames sent, the tabs open, the rows and panels of the central page, and exact log
 * lines. The private helpers at the bottom build the common start: a central page holding CIG 0
 * set with one CIS on handle 96.
 */
#include "answerwaitswitch.h"
#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "cvalidatelineedit.h"
#include "datafolder.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simulateddongle.h"
#include "slaveciswidget.h"
#include "tabpages.h"
#include "widgetprobe.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

cigParameter oneCig()
{
    // CIG values as the CIG dialog would give them, all as strings; fed straight to the page's
    // on_getCigPara.
    cigParameter cig;
    cig.cigId = "1";
    cig.sduIntervalM2S = cig.sduIntervalS2M = "10000";
    cig.transportLatencyM2S = cig.transportLatencyS2M = "10";
    cig.sca = cig.packing = cig.framing = "0";
    return cig;
}

cisParameter oneCis()
{
    // One CIS for the central page's on_getCisPara, with equal values in both directions.
    cisParameter cis;
    cis.cisId = "0";
    cis.maxSduM2S = cis.maxSduS2M = "100";
    cis.phyM2S = cis.phyS2M = "2";
    cis.rtnM2S = cis.rtnS2M = "1";
    return cis;
}

} // namespace

// The dongle tab's CIG/CIS entries: the central page opened from the scanning
// page and closed by its tab button, the peripheral road from a peer's request
// to the stream's tab and back.
class TestCisRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the isochronous page types once for every test; cleanupTestCase unregisters
        // them all.
        registerIsochronousPages();
    }
    void cleanupTestCase()
    {
        PageRegistry::unregisterAll();
        // Removes what the rig's pages stored under the "CisRoad" data folder.
        QDir(Platform::dataFolder() + QStringLiteral("/CisRoad")).removeRecursively();
    }

    void init()
    {
        // A new rig for each test; IsoBehaviour goes on the dongle before start() so it is in
        // place when the tab comes up.
        m_rig.reset(new DongleTabRig(QStringLiteral("CisRoad")));
        m_iso = IsoBehaviour::install(*m_rig->dongle);
        QVERIFY(m_rig->start());
        // Raw pointers into the rig, valid only until cleanup() resets it.
        m_widget = m_rig->widget;
        m_dongle = m_rig->dongle;
    }
    void cleanup()
    {
        m_rig.reset();
    }

    void peripheralRoad()
    {
        ModalAnswerer answerer;
        // Accepting request 0x20 must send 06@05 carrying 20 00, open one peripheral tab and bring
        // it to the front.
        answerer.click("pushButton_accept");
        m_iso->requestCis(1, 0x20, 2, 3);
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(answerer.failures().isEmpty());
        QVERIFY(waitForSent("06@05"));
        QCOMPARE(FrameBuilder::payloadOf(framesOf("06@05").first()), QByteArray::fromHex("2000"));
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 1, 30000);
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("Slave CIG and CIS"));

        // One page per handle: a repeated result opens nothing more.
        m_dongle->sendUplink(IsoBehaviour::cisEstablished(0, 0x20));
        QTest::qWait(100);
        QCOMPARE(slaveTabs(), 1);

        // The tab's button asks for the disconnection; the tab stays until it comes.
        auto *page = qobject_cast<SlaveCISWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QPointer<SlaveCISWidget> guarded(page);
        auto *button = qobject_cast<QToolButton *>(tabs()->tabBar()->tabButton(tabs()->currentIndex(),
                                                                                 QTabBar::RightSide));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral("Disconnect"));
        // The tab's button only sends 06@0D with 20 00; the tab goes once the disconnection is
        // reported, its widget is deleted later, and the tab named "Slave" becomes current.
        button->click();
        QVERIFY(waitForSent("06@0D"));
        QCOMPARE(FrameBuilder::payloadOf(framesOf("06@0D").first()), QByteArray::fromHex("2000"));
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 30000);
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("Slave"));
    }

    void anAcceptedRequestsResultOpensItsPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("line");
        // Columns: how the dongle's result is made to fail or lag, the peripheral pages expected
        // in the end, and the log line expected on the way (empty when none).
        QTest::newRow("established") << "" << 1 << QString();
        QTest::newRow("refused by the controller")
            << "refused" << 0 << "[Complete Result] Uplink Command Name:Accept CIS Established Result:BLE ATT ERR "
                                 "INVALID HANDLE";
        // The wait for it ends first; the late result still opens the stream's page.
        QTest::newRow("established after its wait")
            << "withhold" << 1
            << "The dongle did not answer Accept CIS Established (CIS 32) within 1 s; its result is no longer waited "
               "for.";
        QTest::newRow("answered and established after the wait")
            << "late" << 1
            << "No acknowledgement came for Accept CIS Established within 1 s of sending it; it is taken as lost.";
    }
    // The user accepts a peer's request; the dongle's result for the stream
    // says whether it came up, in time or late.
    void anAcceptedRequestsResultOpensItsPage()
    {
        QFETCH(QString, how);
        QFETCH(int, pages);
        QFETCH(QString, line);
        // Answers that come are waited for as long as a loaded machine needs;
        // the wait is short only for the result withheld (from its
        // acknowledgement on) or the answer kept until after its wait.
        if (how == QLatin1String("withhold"))
            AnswerWaitSwitch::shortResultWait(m_widget->link(), m_widget->logManager(), 0x06, 0x05, 1000);
        else
            m_widget->link()->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
        // "refused" makes the controller's result carry status 0x01; "late" holds the dongle's
        // answer to 06@05; "withhold" holds back its result.
        if (how == QLatin1String("refused"))
            m_iso->setResultStatus(0x01);
        else if (how == QLatin1String("late"))
            m_dongle->answerLate(QStringLiteral("06@05"));
        else if (how == QLatin1String("withhold"))
            m_dongle->withholdResult(QStringLiteral("06@05"));
        ModalAnswerer answerer;
        answerer.click("pushButton_accept");
        m_iso->requestCis(1, 0x20, 2, 3);
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(waitForSent("06@05"));
        // The wait shrinks only after the frame has been sent, so only the held answer can run out
        // of time.
        if (how == QLatin1String("late"))
            m_widget->link()->setAnswerWait(1000);
        // In both lagging rows the log line must come first, with no page open yet; the generous
        // wait is restored before the late answer or the established event is sent.
        if (how == QLatin1String("late") || how == QLatin1String("withhold")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count(line), 1, 30000);
            m_widget->link()->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
            QCOMPARE(slaveTabs(), 0);
            if (how == QLatin1String("late"))
                m_dongle->sendLateAnswers();
            else
                m_dongle->sendUplink(IsoBehaviour::cisEstablished(0, 0x20));
        } else if (!line.isEmpty()) {
            // The refusal line is matched by its start, so any text that follows it does not
            // matter.
            QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->countStartingWith(line), 1, 30000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), pages, 30000);
    }

    void rejectedOrUnansweredRequestsOpenNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sent");
        // Reject must send 06@06; closing from the title bar sends nothing.
        QTest::newRow("reject") << "pushButton_reject" << "06@06";
        QTest::newRow("title bar") << ModalAnswerer::CloseButton << QString();
    }
    void rejectedOrUnansweredRequestsOpenNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, sent);
        ModalAnswerer answerer;
        answerer.click(button);
        m_iso->requestCis(0, 0x30, 1, 1);
        QVERIFY(answerer.waitUntilAnswered());
        if (!sent.isEmpty()) {
            QVERIFY(waitForSent(sent));
            // The reject payload carries the requested handle 0x30, low byte first: 30 00.
            QCOMPARE(FrameBuilder::payloadOf(framesOf(sent).first()), QByteArray::fromHex("3000"));
        }
        // A result under that handle now belongs to the central side.
        m_dongle->sendUplink(IsoBehaviour::cisEstablished(0, 0x30));
        QTest::qWait(100);
        QCOMPARE(slaveTabs(), 0);
    }

    void anOverlappingRequestWaitsForTheFirst()
    {
        // A second stream's request while the first one's dialog waits is not
        // refused: it is asked once the first is answered, and each accepted
        // stream gets its page.
        ModalAnswerer answerer;
        bool waitedWhileOpen = false;
        // Runs while the first dialog is open: raises a second request for 0x41, checks that it is
        // logged as waiting with no reject sent (qWaitFor's default timeout applies), then accepts
        // the first dialog.
        answerer.answerWith([this, &waitedWhileOpen](QWidget *first) {
            m_iso->requestCis(0, 0x41, 1, 2);
            waitedWhileOpen = QTest::qWaitFor([this] {
                return m_rig->log->count(QStringLiteral("CIS request waits until the one before is answered.")) == 1;
            }) && framesOf("06@06").isEmpty();
            first->findChild<QPushButton *>("pushButton_accept")->click();
        });
        // The click handles the dialog shown next, the one for 0x41.
        answerer.click("pushButton_accept");
        m_iso->requestCis(0, 0x40, 1, 1);
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(answerer.failures().isEmpty());
        QVERIFY(waitedWhileOpen);
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 2, 30000);
        // Two accepts, in request order: 40 00, then 41 00.
        QCOMPARE(framesOf("06@05").size(), 2);
        QCOMPARE(FrameBuilder::payloadOf(framesOf("06@05").at(0)), QByteArray::fromHex("4000"));
        QCOMPARE(FrameBuilder::payloadOf(framesOf("06@05").at(1)), QByteArray::fromHex("4100"));
        QList<quint64> handles;
        for (SlaveCISWidget *page : TabPages::all<SlaveCISWidget>(tabs()))
            handles << page->cisHandle();
        // Sorted because the tests do not fix the order of the two tabs.
        std::sort(handles.begin(), handles.end());
        QCOMPARE(handles, (QList<quint64>{0x40, 0x41}));
    }

    void resetClosesTheRequestAndThePages()
    {
        // A page with a stream, then a request still open when the dongle resets.
        ModalAnswerer accept;
        // First a stream on 0x50 with its page open.
        accept.click("pushButton_accept");
        m_iso->requestCis(0, 0x50, 1, 1);
        QVERIFY(accept.waitUntilAnswered());
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 1, 30000);

        ModalAnswerer resetInside;
        // The reset comes while the dialog for 0x51 is still open; it must close both that dialog
        // and the existing page.
        resetInside.answerWith([this](QWidget *) { m_dongle->sendResetEvent(); });
        m_iso->requestCis(0, 0x51, 1, 1);
        QVERIFY(resetInside.waitUntilAnswered());
        QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
        // A late established event for the request the reset dropped must open nothing.
        m_dongle->sendUplink(IsoBehaviour::cisEstablished(0, 0x51));
        QTest::qWait(100);
        QCOMPARE(slaveTabs(), 0);
    }

    void centralPageOpensOnceAndRefusesToCloseWhileSet()
    {
        CConnectionWidget *scanning = m_widget->connectionWidget();
        // The scanning page's button opens the central page as a tab placed just before the
        // "Slave" tab.
        QVERIFY(!scanning->findChild<QToolButton *>("buttonCIGCIS")->isHidden());
        scanning->on_buttonCIGCIS_clicked();
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("Master CIG and CIS"));
        QCOMPARE(tabs()->tabText(tabs()->currentIndex() + 1), QStringLiteral("Slave"));
        auto *page = qobject_cast<CCigCisWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        // Clicking again from another tab brings back the same page instead of opening a second
        // one.
        tabs()->setCurrentIndex(0);
        scanning->on_buttonCIGCIS_clicked();
        QCOMPARE(tabs()->currentWidget(), page);
        QCOMPARE(countOf<CCigCisWidget>(), 1);

        // Feeds one CIG and one CIS, then sets the CIG; while it is set the page refuses to close.
        page->on_getCigPara(oneCig());
        page->on_getCisPara(oneCis());
        page->on_toolButton_setCIG_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(!page->canClose(), 30000);

        auto *button = qobject_cast<QToolButton *>(tabs()->tabBar()->tabButton(tabs()->indexOf(page),
                                                                                 QTabBar::RightSide));
        QVERIFY(button);
        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        // The tab's close button now shows a message box; the answerer presses its OK and records
        // the text, and the page stays.
        button->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text, QStringLiteral("Please remove CIG before close the CIS and CIS table."));
        QCOMPARE(countOf<CCigCisWidget>(), 1);

        // After the CIG is removed the page can close: it leaves the tab widget at once, and the
        // QPointer wait shows it is deleted later.
        page->on_toolButton_removeCIG_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(page->canClose(), 30000);
        QPointer<CCigCisWidget> guarded(page);
        button->click();
        QCOMPARE(countOf<CCigCisWidget>(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 30000);
        // The scanning page is told the central page is gone, so its button opens a new one next
        // time.
        QVERIFY(!scanning->isCigCisOpened());
    }

    void resetDuringACentralDialogRemovesThePageSafely()
    {
        m_widget->connectionWidget()->on_buttonCIGCIS_clicked();
        QPointer<CCigCisWidget> page = qobject_cast<CCigCisWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        ModalAnswerer answerer;
        // The reset arrives while the Add CIG dialog is open; the page must go with it, leaving
        // the scanning page marked as closed.
        answerer.answerWith([this](QWidget *) { m_dongle->sendResetEvent(); });
        page->on_toolButton_AddCIG_clicked();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY_WITH_TIMEOUT(!page, 30000);
        QVERIFY(!m_widget->connectionWidget()->isCigCisOpened());
    }

    // A result or event that fits nothing the central page holds or waits for
    // (a repeat, a late answer, an end of what has ended) leaves the user's
    // rows, streams and panels as they are, is named in the log and opens no box.
    void centralKeepsWhatAResultDoesNotFit_data()
    {
        // Columns: the situation set up, the uplink name whose message lines are counted, and the
        // exact line that must name what was dropped.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("set answered while a CIS is established")
            << "set while established" << "CIG Parameter Set"
            << "Dropped CIG Parameter Set (CIG 0): a CIS of it is established.";
        QTest::newRow("set result repeated after a CIS was added")
            << "repeat set" << "CIG Parameter Set"
            << "Dropped CIG Parameter Set (CIG 0): no request of it waits for its result.";
        QTest::newRow("remove result repeated after the CIG has gone")
            << "repeat remove" << "Remove CIG" << "Dropped Remove CIG (CIG 0): no such CIG is listed.";
        QTest::newRow("established result repeated while the stream is up")
            << "repeat established" << "Accept CIS Established"
            << "Dropped Accept CIS Established (CIS 96): it is established already.";
        QTest::newRow("established result repeated after the stream ended")
            << "established after disconnection" << "Accept CIS Established"
            << "Dropped Accept CIS Established (CIS 96): no request of it waits for its result.";
        QTest::newRow("disconnection repeated")
            << "repeat disconnection" << "Disconnect CIS" << "Dropped Disconnect CIS (CIS 96): it is not established.";
        QTest::newRow("data path result repeated")
            << "repeat data path" << "Setup ISO data path"
            << "Dropped Setup ISO data path (handle 96): no request of it waits for its result.";
    }
    void centralKeepsWhatAResultDoesNotFit()
    {
        QFETCH(QString, situation);
        QFETCH(QString, name);
        QFETCH(QString, dropped);
        // Starts from CIG 0 set with one CIS on handle 96.
        CCigCisWidget *page = openCentralWithASetCig();
        QVERIFY(page);

        if (situation == "set while established") {
            // A second CIS and a new set, whose answer comes once the first stream is up.
            QVERIFY(clickAnsweringDialog(page, "toolButton_AddCIS"));
            // The result of the second set (06@02) is held, so it can be released after the first
            // stream is up; the wait for a second 06@02 frame shows the set was sent.
            m_iso->replay().hold("06@02");
            child<QToolButton>(page, "toolButton_setCIG")->click();
            QVERIFY(QTest::qWaitFor([this] { return framesOf("06@02").size() == 2; }, 30000));
        }
        // A QPointer, so a panel deleted when its stream ends reads as null.
        QPointer<manageCISWidget> panel;
        // Except in the two CIG-level situations, the first CIS is ticked and created; once its
        // panel exists, pressing the row shows it.
        if (situation != "repeat set" && situation != "repeat remove") {
            page->cisModel()->setData(page->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            QVERIFY(clickAnsweringDialog(page, "toolButton_createCIS"));
            QTRY_VERIFY_WITH_TIMEOUT(page->panel(96), 30000);
            pressRow(page, "CIStableView", 0);
            panel = page->panel(96);
            QCOMPARE(page->shownPanel(), panel.data());
        }
        QString typed;
        if (situation == "repeat established") {
            // The user sets up random SDUs of a length of their own.
            child<QCheckBox>(panel, "checkBox_random")->click();
            auto *length = child<CValidateLineEdit>(panel, "lineEdit_randomLength");
            length->setFocus();
            length->selectAll();
            QTest::keyClicks(length, "5");
            typed = length->text();
            QVERIFY(typed != QStringLiteral("0"));
        }
        if (situation == "repeat data path") {
            // The data path is set once and logged once; the repeat must not log it a second time.
            child<QPushButton>(panel, "pushButton_set")->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count("Set ISO data path succeed."), 1, 30000);
        }
        if (situation == "repeat set")
            QVERIFY(clickAnsweringDialog(page, "toolButton_AddCIS"));
        if (situation == "repeat remove") {
            // A second CIG is added and CIG 0 removed, leaving one row whose id is "1".
            QVERIFY(clickAnsweringDialog(page, "toolButton_AddCIG"));
            pressRow(page, "CIGtableView", 0);
            child<QToolButton>(page, "toolButton_removeCIG")->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->cigModel()->rowCount(), 1, 30000);
        }
        if (situation == "established after disconnection" || situation == "repeat disconnection") {
            // The stream is ended first, so the replayed result refers to something that has
            // ended.
            child<QToolButton>(page, "toolButton_disconnect")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!panel, 30000);
        }

        ModalAnswerer answerer;
        // Any message box gets OK so none can block; the test then asserts that none was shown.
        answerer.click("m_pbOk");
        const int before = messages(name);
        // Releases the held set result, or makes the dongle send again the last uplink it sent for
        // the named id.
        if (situation == "set while established")
            m_iso->replay().release("06@02");
        else if (situation == "repeat set")
            m_iso->replay().repeatLast("06@02");
        else if (situation == "repeat remove")
            m_iso->replay().repeatLast("06@04");
        else if (situation == "repeat disconnection")
            m_iso->replay().repeatLast("06@0D");
        else if (situation == "repeat data path")
            m_iso->replay().repeatLast("06@0B");
        else
            m_iso->replay().repeatLast("06@03");
        // Waits until the replayed uplink is logged, then a little longer so its handling is done
        // before the checks.
        QTRY_VERIFY_WITH_TIMEOUT(messages(name) > before, 30000);
        QTest::qWait(50);

        QVERIFY(answerer.seen().isEmpty());
        const QVector<cisParameter> cises = page->cisList("0");
        if (situation == "repeat remove") {
            QCOMPARE(page->cigModel()->rowCount(), 1);
            QCOMPARE(page->cigModel()->records().first().cigId, QStringLiteral("1"));
        } else {
            // CIS row 0 keeps handle 96 in every situation that keeps CIG 0.
            QCOMPARE(cises.value(0).cisHandle, QStringLiteral("96"));
        }
        if (situation == "repeat set") {
            // The CIS added after the set still has no handle: the repeated set result did not
            // give it one.
            QCOMPARE(cises.size(), 2);
            QVERIFY(cises.at(1).cisHandle.isEmpty());
        }
        if (situation == "established after disconnection" || situation == "repeat disconnection") {
            // The ended stream stays down, with no panel and a single success line.
            QCOMPARE(cises.first().status, quint8(0));
            QVERIFY(!page->panel(96));
            QCOMPARE(m_rig->log->count("Disconnect CIS succeed."), 1);
        }
        if (situation == "repeat data path")
            QCOMPARE(m_rig->log->count("Set ISO data path succeed."), 1);
        if (situation == "set while established" || situation == "repeat established"
            || situation == "repeat data path") {
            // The running stream keeps status 1, the same panel object, and that panel stays on
            // show.
            QCOMPARE(cises.first().status, quint8(1));
            QVERIFY(panel);
            QCOMPARE(page->panel(96), panel.data());
            QCOMPARE(page->shownPanel(), panel.data());
        }
        if (situation == "repeat established")
            QCOMPARE(child<CValidateLineEdit>(panel, "lineEdit_randomLength")->text(), typed);
        if (situation == "set while established") {
            // The stream runs on the handle it was created on: its end reaches it.
            m_iso->peerDisconnectsCis(96);
            QTRY_VERIFY_WITH_TIMEOUT(!panel, 30000);
            QCOMPARE(page->cisList("0").first().status, quint8(0));
        }
        QCOMPARE(m_rig->log->count(dropped), 1);
    }

    void aTakenDisconnectionWithoutItsEventEndsAtTheNextRefusal_data()
    {
        QTest::addColumn<bool>("central");
        QTest::addColumn<bool>("firstTaken");
        // Four rows: central and peripheral, each with the first disconnection taken but its event
        // lost, or refused.
        for (const bool central : {true, false}) {
            const char *side = central ? "central" : "peripheral";
            QTest::addRow("%s, first disconnection taken, its event lost", side) << central << true;
            QTest::addRow("%s, first disconnection refused", side) << central << false;
        }
    }
    // The user disconnects a stream. When the dongle takes the disconnection
    // but its event never comes, it refuses the next one, as it runs no such
    // stream: the page shows the stream down (the central page can remove
    // its CIG, the peripheral page closes) and says so. A refusal without a
    // disconnection taken before leaves the stream up.
    void aTakenDisconnectionWithoutItsEventEndsAtTheNextRefusal()
    {
        QFETCH(bool, central);
        QFETCH(bool, firstTaken);
        const QString id = QStringLiteral("06@0D");
        // Handle 96 on the central side, 0x20 on the peripheral side, which arg() prints in
        // decimal: "CIS 32".
        const QString ended =
            QStringLiteral("The dongle refused Disconnect CIS of CIS %1 and has no such stream: the CIS is taken as "
                           "disconnected.")
                .arg(central ? 96 : 0x20);

        CCigCisWidget *page = nullptr;
        QToolButton *disconnect = nullptr;
        std::function<bool()> up;
        // "up" reads stream state per side: on the central page a panel for 96 and row status 1;
        // on the peripheral side one stream tab.
        if (central) {
            page = openCentralWithASetCig();
            QVERIFY(page);
            page->cisModel()->setData(page->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            QVERIFY(clickAnsweringDialog(page, "toolButton_createCIS"));
            QTRY_VERIFY_WITH_TIMEOUT(page->panel(96), 30000);
            pressRow(page, "CIStableView", 0);
            disconnect = child<QToolButton>(page, "toolButton_disconnect");
            up = [page] { return page->panel(96) && page->cisList("0").first().status == 1; };
        } else {
            ModalAnswerer answerer;
            answerer.click("pushButton_accept");
            m_iso->requestCis(1, 0x20, 2, 3);
            QVERIFY(answerer.waitUntilAnswered());
            QTRY_COMPARE_WITH_TIMEOUT(slaveTabs(), 1, 30000);
            disconnect = qobject_cast<QToolButton *>(
                tabs()->tabBar()->tabButton(tabs()->currentIndex(), QTabBar::RightSide));
            up = [this] { return slaveTabs() == 1; };
        }
        QVERIFY(disconnect);
        QVERIFY(up());

        // Either the dongle takes the disconnection and withholds its event, or it refuses it with
        // status 0x0C.
        if (firstTaken)
            m_dongle->withholdResult(id);
        else
            m_dongle->refuse(id, 0x0C);
        // Counts logged results of Disconnect CIS, each one a refusal here.
        const auto refusals = [this] {
            return m_rig->log->texts().filter(QStringLiteral("Uplink Command Name:Disconnect CIS Result:")).size();
        };
        disconnect->click();
        // The frame is out and no acknowledgement is still awaited, so the first attempt is
        // finished from the link's side.
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(id).size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->link()->acknowledgements().waiting(), 0, 30000);
        // Nothing has said the stream is down.
        QVERIFY(up());

        // The second attempt reaches the dongle as a second 06@0D frame.
        disconnect->click();
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(id).size(), 2, 30000);
        // With the first refused too, two refusals leave the stream up and log no "taken as
        // disconnected" line; once faults are cleared, a third click ends the stream.
        if (!firstTaken) {
            QTRY_COMPARE_WITH_TIMEOUT(refusals(), 2, 30000);
            QVERIFY(up());
            QCOMPARE(m_rig->log->count(ended), 0);
            m_dongle->clearFaults();
            disconnect->click();
            QTRY_VERIFY_WITH_TIMEOUT(!up(), 30000);
            return;
        }
        // With the first taken, the second one's refusal ends the stream, and only one result line
        // exists because the first never got one.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count(ended), 1, 30000);
        QCOMPARE(refusals(), 1);
        QVERIFY(!up());
        if (central) {
            // The CIG, without a stream up, can be removed.
            pressRow(page, "CIGtableView", 0);
            child<QToolButton>(page, "toolButton_removeCIG")->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->cigModel()->rowCount(), 0, 30000);
        }
    }

    void aTakenRemovalWithoutItsResultEndsAtTheNextRefusal_data()
    {
        // One row where the dongle takes the first removal and withholds its result, one where it
        // refuses it.
        QTest::addColumn<bool>("firstTaken");
        QTest::newRow("first removal taken, its result lost") << true;
        QTest::newRow("first removal refused") << false;
    }
    // The user removes a CIG the controller holds. When the dongle takes the
    // removal but its result never comes, it refuses the next one, as it
    // holds no such CIG: the row goes, the log says so and the page can be
    // closed. A refusal without a removal taken before leaves the CIG set.
    void aTakenRemovalWithoutItsResultEndsAtTheNextRefusal()
    {
        QFETCH(bool, firstTaken);
        const QString id = QStringLiteral("06@04");
        const QString removed =
            QStringLiteral("The dongle refused Remove CIG of CIG 0 and holds no such CIG: the CIG is taken as removed.");
        CCigCisWidget *page = openCentralWithASetCig();
        QVERIFY(page);
        // A CIG set on the controller keeps the page from closing.
        QVERIFY(!page->canClose());
        if (firstTaken)
            m_dongle->withholdResult(id);
        else
            m_dongle->refuse(id, 0x0C);
        // Counts logged results of Remove CIG.
        const auto refusals = [this] {
            return m_rig->log->texts().filter(QStringLiteral("Uplink Command Name:Remove CIG Result:")).size();
        };
        QToolButton *remove = child<QToolButton>(page, "toolButton_removeCIG");
        pressRow(page, "CIGtableView", 0);
        QVERIFY(remove->isEnabled());
        remove->click();
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(id).size(), 1, 30000);
        // Sent and acknowledged, yet the CIG stays listed and the page still cannot close.
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->link()->acknowledgements().waiting(), 0, 30000);
        // Nothing has said the CIG went.
        QCOMPARE(page->cigModel()->rowCount(), 1);
        QVERIFY(!page->canClose());

        // The dongle, which holds no such CIG now, refuses.
        if (firstTaken) {
            // The withholding fault is cleared first, then the next removal is refused with status
            // 0x09, a different status from the refused-first row's 0x0C.
            m_dongle->clearFaults();
            m_dongle->refuse(id, 0x09);
        }
        remove->click();
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(id).size(), 2, 30000);
        // With the first refused too, the second refusal keeps the row and logs no "taken as
        // removed" line; after faults are cleared, a third removal goes through.
        if (!firstTaken) {
            QTRY_COMPARE_WITH_TIMEOUT(refusals(), 2, 30000);
            QCOMPARE(page->cigModel()->rowCount(), 1);
            QCOMPARE(m_rig->log->count(removed), 0);
            m_dongle->clearFaults();
            remove->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->cigModel()->rowCount(), 0, 30000);
            return;
        }
        // The refusal after a taken removal removes the row, with one result line and one
        // explanation, and lets the page close.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count(removed), 1, 30000);
        QCOMPARE(refusals(), 1);
        QCOMPARE(page->cigModel()->rowCount(), 0);
        QVERIFY(page->canClose());
    }

    // The dongle takes the removal, then its result fails: the CIG stays set
    // and the page cannot close. The next removal, refused as busy, is not
    // read as "no such CIG"; the one after removes it.
    void aRemovalWhoseResultFailedLeavesTheCigSet()
    {
        const QString id = QStringLiteral("06@04");
        CCigCisWidget *page = openCentralWithASetCig();
        QVERIFY(page);
        // The next two 06@04 commands fail in turn: the first's result fails, the second is
        // refused as busy.
        m_iso->stopFates().set(id, StopFates::failsThenBusy());
        const auto failures = [this] {
            return m_rig->log->texts().filter(QStringLiteral("Uplink Command Name:Remove CIG Result:")).size();
        };
        // The CIG counts as still set only when its single row has status 1 and the page still
        // cannot close.
        const auto set = [page] {
            return page->cigModel()->rowCount() == 1 && page->cigModel()->records().first().status == 1
                && !page->canClose();
        };
        const auto takenAsRemoved = [this] {
            return m_rig->log->texts().filter(QStringLiteral("the CIG is taken as removed")).size();
        };
        QToolButton *remove = child<QToolButton>(page, "toolButton_removeCIG");
        pressRow(page, "CIGtableView", 0);
        QVERIFY(remove->isEnabled());

        // After the failed result: one frame, one result line, the CIG set, and the button still
        // usable.
        remove->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures(), 1, 30000);
        QCOMPARE(framesOf(id).size(), 1);
        QVERIFY(set());
        QVERIFY(remove->isEnabled());

        // The busy refusal is the second result line; the CIG stays set and nothing is logged as
        // taken as removed.
        remove->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->link()->acknowledgements().waiting(), 0, 30000);
        QCOMPARE(framesOf(id).size(), 2);
        QVERIFY(set());
        QCOMPARE(takenAsRemoved(), 0);

        // The third removal succeeds through its normal result: the row goes and the page can
        // close, with still no "taken as removed" line.
        remove->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->cigModel()->rowCount(), 0, 30000);
        QCOMPARE(framesOf(id).size(), 3);
        QVERIFY(page->canClose());
        QCOMPARE(takenAsRemoved(), 0);
    }

    // The user removes a CIS whose creation is under way and sets the CIG
    // again with another CIS, which gets the same handle. The result the
    // removed row's request still owes is not taken for the new row.
    void aStreamResultOwedToARemovedRowIsNotTakenForItsSuccessor()
    {
        CCigCisWidget *page = openCentralWithASetCig();
        QVERIFY(page);
        // The 06@03 result is held so the create is still owed its result when its row is removed.
        m_iso->replay().hold("06@03");
        page->cisModel()->setData(page->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(clickAnsweringDialog(page, "toolButton_createCIS"));
        QVERIFY(waitForSent("06@03"));
        pressRow(page, "CIStableView", 0);
        child<QToolButton>(page, "toolButton_removeCIS")->click();
        // Removing the row while its create is pending empties CIG 0's CIS list at once.
        QCOMPARE(page->cisList("0").size(), 0);
        // A new CIS and a new set give the new row handle 96 again.
        QVERIFY(clickAnsweringDialog(page, "toolButton_AddCIS"));
        child<QToolButton>(page, "toolButton_setCIG")->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->cisList("0").value(0).cisHandle, QStringLiteral("96"), 30000);

        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        const int before = messages("Accept CIS Established");
        // The released result names handle 96; it must leave the new row down, with no panel and
        // no box, and log that it was dropped.
        m_iso->replay().release("06@03");
        QTRY_VERIFY_WITH_TIMEOUT(messages("Accept CIS Established") > before, 30000);
        QTest::qWait(50);
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(page->cisList("0").first().status, quint8(0));
        QVERIFY(!page->panel(96));
        QCOMPARE(m_rig->log->count("Dropped Accept CIS Established (CIS 96): its request was given up when its row "
                                   "went."),
                 1);
    }

private:
    // The dongle central on connection 0, and its central page with CIG 0 set:
    // one CIS, handle 96.
    CCigCisWidget *openCentralWithASetCig()
    {
        // A connection event for connection 0 should make the scanning page list the link; each
        // step below returns nullptr on failure, so callers only need QVERIFY(page).
        m_dongle->sendUplink(ListsBehaviour::connectionEvent(0, 0, QByteArray::fromHex("c1c2c3c4c5c6"), 0, 0));
        CConnectionWidget *scanning = m_widget->connectionWidget();
        if (!QTest::qWaitFor([scanning] { return !scanning->masterCondixList().isEmpty(); }, 30000))
            return nullptr;
        scanning->on_buttonCIGCIS_clicked();
        auto *page = qobject_cast<CCigCisWidget *>(tabs()->currentWidget());
        if (!page || !m_rig->showActive() || !clickAnsweringDialog(page, "toolButton_AddCIG")
            || !clickAnsweringDialog(page, "toolButton_AddCIS"))
            return nullptr;
        child<QToolButton>(page, "toolButton_setCIG")->click();
        // The set is done once CIG 0's first CIS holds handle "96".
        if (!QTest::qWaitFor([page] { return page->cisList("0").value(0).cisHandle == QStringLiteral("96"); }, 30000))
            return nullptr;
        return page;
    }
    template <typename T>
    static T *child(QWidget *widget, const char *name)
    {
        return WidgetProbe::child<T>(widget, name);
    }
    // Clicks a button whose dialog opens and takes it with OK.
    static bool clickAnsweringDialog(QWidget *page, const char *button)
    {
        // Armed before the click, since the button opens a modal dialog; false if no dialog was
        // answered or the answerer recorded a failure.
        ModalAnswerer answerer;
        answerer.click("pushButton_ok");
        child<QToolButton>(page, button)->click();
        return answerer.waitUntilAnswered() && answerer.failures().isEmpty();
    }
    // A row of a table pressed with the mouse.
    static void pressRow(QWidget *page, const char *table, int row)
    {
        auto *view = child<QTableView>(page, table);
        // Presses the centre of column 1, away from column 0 that the tests tick through setData
        // with CheckStateRole.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 1)).center());
    }
    // Message lines of uplinks of that name so far.
    int messages(const QString &name) const
    {
        // The name is matched with the CRLF that follows it, so a name does not also count longer
        // names that start the same way.
        return m_rig->log->countStartingWith(QStringLiteral("Uplink Command Name: ") + name + QStringLiteral("\r\n"));
    }

    QTabWidget *tabs() const { return m_rig->tabs(); }
    template <typename Page>
    int countOf() const
    {
        return m_rig->countOf<Page>();
    }
    // Counts the stream pages open on the peripheral side.
    int slaveTabs() const { return countOf<SlaveCISWidget>(); }
    // Every frame the dongle received under the id; tests read them in the order they were sent.
    QList<QByteArray> framesOf(const QString &id) const { return m_dongle->receivedBytesOf(id); }
    bool waitForSent(const QString &id)
    {
        // Waits up to 30 s for at least one frame under the id.
        return QTest::qWaitFor([&] { return !framesOf(id).isEmpty(); }, 30000);
    }

    // Owns the dongle, the widget and the log; the raw pointers below point into it and are only
    // valid while it lives.
    std::unique_ptr<DongleTabRig> m_rig;
    SimulatedDongle *m_dongle = nullptr;
    IsoBehaviour *m_iso = nullptr;
    MainDongleWidget *m_widget = nullptr;
};

QTEST_MAIN(TestCisRoad)
#include "tst_cisroad.moc"
