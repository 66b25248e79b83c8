/*
 * Qt Test cases that drive the dongle tab's BIG pages against a simulated dongle. Each test gets a
 * new DongleTabRig from init, with the ISO and BIG behaviours installed on its dongle. It opens a
 * receiver page (MasterBIGWidget) or a broadcaster page (SlaveBIGWidget) through
 * MainDongleWidget's success slots, then works the page's buttons and tables. Uplinks, refusals
 * and withheld results are injected through the dongle and the BIG behaviour. Checks cover tab
 * texts, model rows, canClose, log lines and any modal box, which a ModalAnswerer records and
 * dismisses. Page registration is done once per run, and cleanupTestCase undoes it and deletes the
 * rig's data folder.
 */
#include "cconnectionwidget.h"
#include "cvalidatetextedit.h"
#include "datafolder.h"
#include "dongletabrig.h"
#include "isochronouspages.h"
#include "maindonglewidget.h"
#include "manageciswidget.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "receivedatatablemodel.h"
#include "simbehaviour_big.h"
#include "simbehaviour_iso.h"
#include "simulateddongle.h"
#include "slavebigwidget.h"
#include "widgetprobe.h"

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

// The dongle tab's BIG entries: the receiver page opened from the scanning
// page's button and the broadcaster page from the advertising page's request,
// each closed by its tab button only while it holds no BIG in the controller.
class TestBigRoad : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test. The page registration it makes stays for the whole run and is
    // undone in cleanupTestCase.
    void initTestCase()
    {
        registerIsochronousPages();
    }
    void cleanupTestCase()
    {
        // Undoes initTestCase's registration, then deletes the BigRoad folder under the platform
        // data folder, which is the name every rig in init is built with.
        PageRegistry::unregisterAll();
        QDir(Platform::dataFolder() + QStringLiteral("/BigRoad")).removeRecursively();
    }

    void init()
    {
        // Each test starts from a newly built rig; cleanup has already destroyed the previous one.
        m_rig.reset(new DongleTabRig(QStringLiteral("BigRoad")));
        // Both behaviours go onto the simulated dongle before the rig starts. Only the BIG one is
        // kept, because tests script it later through setFirstHandle, replay, syncLost, bigEnded
        // and stopFates.
        IsoBehaviour::install(*m_rig->dongle);
        m_big = BigBehaviour::install(*m_rig->dongle);
        // A failed start fails the current test inside init, so its body never runs.
        QVERIFY(m_rig->start());
        // Raw copies of the rig's pointers, used only between init and cleanup while m_rig is
        // alive.
        m_widget = m_rig->widget;
        m_dongle = m_rig->dongle;
    }
    void cleanup()
    {
        // Destroying the rig after each test keeps pages, log lines and dongle faults from
        // reaching the next test.
        m_rig.reset();
    }

    void receiverTabOpensOnceAndRefusesToCloseWhileSynchronised()
    {
        // The scanning page's button that leads to the receiver must be visible before the page is
        // opened through its slot.
        QVERIFY(!m_widget->connectionWidget()->findChild<QToolButton *>("buttonMasterBIG")->isHidden());
        // Opens the receiver page with sync handle 5 and makes it current. The tab texts are
        // compared exactly, trailing spaces included, and the tab after it must be the one titled
        // Slave.
        m_widget->on_masterBIGSucceed(5);
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("BIG And BIS  "));
        QCOMPARE(tabs()->tabText(tabs()->currentIndex() + 1), QStringLiteral("Slave"));
        auto *page = qobject_cast<MasterBIGWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->syncHandle, quint16(5));

        // A second request only changes the sync handle of the page there is.
        tabs()->setCurrentIndex(0);
        // Tab 0 was made current just before, so the checks below show the second call brings the
        // same page back to the front and only rewrites syncHandle from 5 to 9.
        m_widget->on_masterBIGSucceed(9);
        QCOMPARE(tabs()->currentWidget(), page);
        QCOMPARE(page->syncHandle, quint16(9));
        QCOMPARE(countOf<MasterBIGWidget>(), 1);

        // BIG parameters are given as strings, the way the dialog would give them. The broadcast
        // code is 32 zero characters.
        bigParameter big;
        big.bigId = "0";
        big.mse = "3";
        big.bigSyncTimeout = "5000";
        big.encryption = "0";
        big.broadcastCode = QString(32, QLatin1Char('0'));
        page->on_rcvBIGPara(big);
        auto *view = page->findChild<QTableView *>("tableView_BIG");
        // The view's current index is set and the selection slot is called by hand, as a mouse
        // press would do, before the BIS is added and the BIG created.
        view->setCurrentIndex(page->bigModel()->index(0, 0));
        page->on_BIGTableView_changed(page->bigModel()->index(0, 0));
        bisParameter bis;
        bis.bisId = "1";
        page->on_rcvBISPara(bis);
        page->on_toolButton_createBIG_clicked();
        // Once the create command has been answered, the page holds a synchronised BIG and refuses
        // to close. QTRY polls for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!page->canClose(), 30000);

        // The close button only shows the warning box. The page stays, as the count below
        // confirms.
        clickCloseExpecting(page, QStringLiteral("Please terminate BIG before close the BIG and BIS table."));
        QCOMPARE(countOf<MasterBIGWidget>(), 1);

        // The BIG row is selected again before terminating, because terminate works on the current
        // row.
        view->setCurrentIndex(page->bigModel()->index(0, 0));
        page->on_toolButton_terminateBIG_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(page->canClose(), 30000);
        // The page leaves the tab bar at once, so the count is 0 right away, but the object itself
        // is deleted later. The QPointer turns null only then, which is why a QTRY is needed.
        QPointer<MasterBIGWidget> guarded(page);
        closeButtonOf(page)->click();
        QCOMPARE(countOf<MasterBIGWidget>(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 30000);
    }

    void broadcasterTabClosesOnlyWithoutACreatedBig()
    {
        // Opens the broadcaster page for advertising index 2, which the page keeps as the string
        // "2".
        m_widget->on_slaveBIGSucceed(2);
        auto *page = qobject_cast<SlaveBIGWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("BIG  "));
        QCOMPARE(page->advIndex, QStringLiteral("2"));
        slaveBigPara big;
        big.bigId = "0";
        big.numBis = "1";
        big.broadcastCode = QString(32, QLatin1Char('0'));
        page->on_rcvBIGPara(big);
        child<QToolButton>(page, "toolButton_createBIG")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->canClose(), 30000);
        clickCloseExpecting(page, QStringLiteral("Please terminate BIG before close the BIG and BIS table."));
        QCOMPARE(countOf<SlaveBIGWidget>(), 1);
        // The terminate result is sent from the dongle directly instead of clicking terminate. The
        // page must accept it and become closable.
        m_dongle->sendUplink(BigBehaviour::terminateBigResult(0x16, 0));
        QTRY_VERIFY_WITH_TIMEOUT(page->canClose(), 30000);
        closeButtonOf(page)->click();
        QCOMPARE(countOf<SlaveBIGWidget>(), 0);
    }

    void resetClosesBothPagesWithoutAsking()
    {
        m_widget->on_masterBIGSucceed(1);
        m_widget->on_slaveBIGSucceed(1);
        // The last tab is watched through a QPointer, so the wait below checks that the widget is
        // actually deleted, not just taken out of the tab bar.
        QPointer<QWidget> receiver = tabs()->widget(tabs()->count() - 1);
        QCOMPARE(countOf<MasterBIGWidget>() + countOf<SlaveBIGWidget>(), 2);
        // No answerer is set up here, so the pages must go on the reset event alone.
        m_dongle->sendResetEvent();
        QTRY_COMPARE_WITH_TIMEOUT(countOf<MasterBIGWidget>() + countOf<SlaveBIGWidget>(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver, 30000);
    }

    // A result or event that fits nothing the receiver holds or waits for (a
    // repeat, a stray, an end of what never began or has ended) leaves the
    // user's rows and panels as they are, is named in the log and opens no box.
    void receiverKeepsWhatAResultDoesNotFit_data()
    {
        // Each row names a situation and the one log line that must record the dropped result
        // exactly once.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("create sync result repeated")
            << "repeat create" << "Dropped BIG Create Sync (BIG 0): it is synchronised already.";
        QTest::newRow("sync ended for a BIG never synchronised")
            << "never synchronised" << "Dropped Big Terminate Sync (BIG 0): it was never synchronised.";
        QTest::newRow("terminate result repeated after the sync ended")
            << "repeat terminate" << "Dropped Big Terminate Sync (BIG 0): no such BIG is listed.";
    }
    void receiverKeepsWhatAResultDoesNotFit()
    {
        QFETCH(QString, situation);
        QFETCH(QString, dropped);
        m_widget->on_masterBIGSucceed(5);
        auto *page = qobject_cast<MasterBIGWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QVERIFY(m_rig->showActive());
        // Handles given by the behaviour start at 16, so the first created BIS gets handle "16"
        // and panel(16).
        m_big->setFirstHandle(16);
        // Adds BIG, BIS, BIG in that order, giving two BIG rows with the BIS under BIG "0", as
        // bisList checks later.
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIS"));
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        QCOMPARE(page->bigModel()->rowCount(), 2);

        QPointer<manageCISWidget> panel;
        // Only the repeated create is logged under the create sync name; the other two situations
        // are terminate results.
        const QString name = situation == "repeat create" ? "BIG Create Sync" : "Big Terminate Sync";
        // The "never synchronised" case skips create, so BIG 0 stays unsynchronised with an empty
        // BIS handle.
        if (situation != "never synchronised") {
            pressRow(page, "tableView_BIG", 0);
            child<QToolButton>(page, "toolButton_createBIG")->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->panel(16), 30000);
            // The user watches the BIS's received data.
            pressRow(page, "tableView_BIS", 0);
            panel = page->panel(16);
            QCOMPARE(page->shownPanel(), panel.data());
            // One data packet on handle 16 puts a row in the panel's receive model. That row later
            // shows the panel was kept, not rebuilt.
            m_dongle->sendUplink(IsoBehaviour::receiveIsoData(16, 1, 1, 0, QByteArray::fromHex("aa")));
            QTRY_COMPARE_WITH_TIMEOUT(panel->receiveModel()->rowCount(), 1, 30000);
        }
        if (situation == "repeat terminate") {
            child<QToolButton>(page, "toolButton_terminateBIG")->click();
            // The terminate removes the row of BIG 0, leaving only BIG "1" for the repeated result
            // to miss.
            QTRY_COMPARE_WITH_TIMEOUT(page->bigModel()->rowCount(), 1, 30000);
        }

        // Any box that opens is dismissed and recorded, so an empty seen() later proves no box was
        // shown.
        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        const int before = messages(name);
        // Replays the last uplink with that id, or, for the unsynchronised case, sends a sync loss
        // for BIG 0.
        if (situation == "repeat create")
            m_big->replay().repeatLast("06@09");
        else if (situation == "repeat terminate")
            m_big->replay().repeatLast("06@0A");
        else
            m_big->syncLost(0);
        // Waits for the new message line, then gives 50 ms more for any box or table change that
        // the result might still cause.
        QTRY_VERIFY_WITH_TIMEOUT(messages(name) > before, 30000);
        QTest::qWait(50);

        QVERIFY(answerer.seen().isEmpty());
        if (situation == "repeat terminate") {
            QCOMPARE(page->bigModel()->rowCount(), 1);
            QCOMPARE(page->bigModel()->records().first().bigId, QStringLiteral("1"));
        } else {
            QCOMPARE(page->bigModel()->rowCount(), 2);
            QCOMPARE(page->bisList("0").size(), 1);
        }
        if (situation == "never synchronised") {
            // Status 0 and an empty BIS handle show that the stray end did not mark BIG 0 in any
            // way.
            QCOMPARE(page->bigModel()->records().first().status, quint8(0));
            QVERIFY(page->bisList("0").first().bisHandle.isEmpty());
        }
        if (situation == "repeat create") {
            // The panel on show is the one of the first result, with its data.
            QCOMPARE(page->bisList("0").first().bisHandle, QStringLiteral("16"));
            QVERIFY(panel);
            QCOMPARE(page->panel(16), panel.data());
            QCOMPARE(page->shownPanel(), panel.data());
            QCOMPARE(panel->receiveModel()->rowCount(), 1);
            QCOMPARE(page->findChildren<manageCISWidget *>().size(), 2);
        }
        // The stray terminate must not be reported as a wrong BIG ID either; it is logged only as
        // dropped.
        QCOMPARE(m_rig->log->count("The returned big ID is wrong in Big Terminate Sync command."), 0);
        QCOMPARE(m_rig->log->count(dropped), 1);
    }

    // The same rule on the broadcaster: a repeated create result keeps the
    // panels and what was typed into them, a BIG the controller never created
    // is not ended, and the repeat of an end already shown opens no box.
    void broadcasterKeepsWhatAResultDoesNotFit_data()
    {
        // Same three kinds of mismatch as the receiver's rows, with the broadcaster's command
        // names.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("create result repeated")
            << "repeat create" << "Dropped Create BIG (BIG 0): it is created already.";
        QTest::newRow("BIG ended that was never created")
            << "never created" << "Dropped Terminate BIG (BIG 0): it was never created.";
        QTest::newRow("terminate result repeated after the BIG ended")
            << "repeat terminate" << "Dropped Terminate BIG (BIG 0): no such BIG is listed.";
    }
    void broadcasterKeepsWhatAResultDoesNotFit()
    {
        QFETCH(QString, situation);
        QFETCH(QString, dropped);
        m_widget->on_slaveBIGSucceed(2);
        auto *page = qobject_cast<SlaveBIGWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QVERIFY(m_rig->showActive());
        m_big->setFirstHandle(16);
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        // The broadcaster adds two BIG rows without a BIS step; bisList("0") still has one entry,
        // as checked below.
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        QCOMPARE(page->bigModel()->rowCount(), 2);

        QPointer<manageCISWidget> panel;
        QTextEdit *typed = nullptr;
        const QString name = situation == "repeat create" ? "Create BIG" : "Terminate BIG";
        if (situation != "never created") {
            pressRow(page, "tableView_BIG", 0);
            child<QToolButton>(page, "toolButton_createBIG")->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->panel(16), 30000);
            // The user types the data to send on the BIS.
            pressRow(page, "tableView_BIS", 0);
            panel = page->panel(16);
            QCOMPARE(page->shownPanel(), panel.data());
            // The send box is cleared first, so the text compared later is only what keyClicks
            // typed.
            child<QPushButton>(panel, "pushButton_clearSendData")->click();
            typed = child<QTextEdit>(panel, "textEdit_sendData");
            typed->setFocus();
            // Real key events go to the focused editor, and the editor must show exactly the typed
            // text.
            QTest::keyClicks(typed, "0a:1b:2c");
            QCOMPARE(typed->toPlainText(), QStringLiteral("0a:1b:2c"));
        }
        if (situation == "repeat terminate") {
            child<QToolButton>(page, "toolButton_terminateBIG")->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->bigModel()->rowCount(), 1, 30000);
        }

        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        const int before = messages(name);
        if (situation == "repeat create")
            m_big->replay().repeatLast("06@07");
        else if (situation == "repeat terminate")
            m_big->replay().repeatLast("06@08");
        else
            m_big->bigEnded(0);
        QTRY_VERIFY_WITH_TIMEOUT(messages(name) > before, 30000);
        QTest::qWait(50);

        QVERIFY(answerer.seen().isEmpty());
        if (situation == "repeat terminate") {
            QCOMPARE(page->bigModel()->rowCount(), 1);
            QCOMPARE(page->bigModel()->records().first().bigId, QStringLiteral("1"));
        } else {
            QCOMPARE(page->bigModel()->rowCount(), 2);
            QCOMPARE(page->bisList("0").size(), 1);
        }
        if (situation == "never created")
            QCOMPARE(page->bigModel()->records().first().status, quint8(0));
        if (situation == "repeat create") {
            QCOMPARE(page->bisList("0").first().bisHandle, QStringLiteral("16"));
            QVERIFY(panel);
            QCOMPARE(page->panel(16), panel.data());
            QCOMPARE(page->shownPanel(), panel.data());
            // The typed text survives the repeated create result, so the panel was not reset.
            QCOMPARE(typed->toPlainText(), QStringLiteral("0a:1b:2c"));
        }
        QCOMPARE(m_rig->log->count(dropped), 1);
    }

    void aTakenEndWithoutItsResultEndsAtTheNextRefusal_data()
    {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<bool>("firstTaken");
        // Four rows: each side, with the first end either taken and its result withheld, or
        // refused.
        for (const bool receiver : {true, false}) {
            const char *side = receiver ? "receiver" : "broadcaster";
            QTest::addRow("%s, first end taken, its result lost", side) << receiver << true;
            QTest::addRow("%s, first end refused", side) << receiver << false;
        }
    }
    // The user ends a BIG the controller holds. When the dongle takes the end
    // but its result never comes, it refuses the next end, as it holds no
    // such BIG: the page lets the BIG go, says so, and can be closed. A
    // refusal without an end taken before leaves the BIG held.
    void aTakenEndWithoutItsResultEndsAtTheNextRefusal()
    {
        QFETCH(bool, receiver);
        QFETCH(bool, firstTaken);
        // The command id and log name of the terminate for the side under test, used for the
        // fault, the sent count and the log lines.
        const QString id = receiver ? QStringLiteral("06@0A") : QStringLiteral("06@08");
        const QString name = receiver ? QStringLiteral("Big Terminate Sync") : QStringLiteral("Terminate BIG");
        // The exact log line the page writes when it lets the BIG go after a refusal.
        const QString ended =
            QStringLiteral("The dongle refused %1 of BIG 0 and holds no such BIG: the BIG is taken as ended.").arg(name);

        QWidget *page = nullptr;
        // Both checks are wrapped once, so the rest of the test reads the same for either page
        // type.
        std::function<bool()> canClose;
        std::function<int()> bigs;
        if (receiver) {
            m_widget->on_masterBIGSucceed(5);
            auto *receiverPage = qobject_cast<MasterBIGWidget *>(tabs()->currentWidget());
            QVERIFY(receiverPage);
            page = receiverPage;
            canClose = [receiverPage] { return receiverPage->canClose(); };
            bigs = [receiverPage] { return receiverPage->bigModel()->rowCount(); };
        } else {
            m_widget->on_slaveBIGSucceed(2);
            auto *broadcasterPage = qobject_cast<SlaveBIGWidget *>(tabs()->currentWidget());
            QVERIFY(broadcasterPage);
            page = broadcasterPage;
            canClose = [broadcasterPage] { return broadcasterPage->canClose(); };
            bigs = [broadcasterPage] { return broadcasterPage->bigModel()->rowCount(); };
        }
        QVERIFY(m_rig->showActive());
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        // Only the receiver adds a BIS before creating; the broadcaster's create works from the
        // BIG row alone.
        if (receiver)
            QVERIFY(clickAnsweringDialog(page, "toolButton_addBIS"));
        pressRow(page, "tableView_BIG", 0);
        child<QToolButton>(page, "toolButton_createBIG")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!canClose(), 30000);

        // Either the dongle takes the first end and keeps its result back, or it refuses the end
        // with status 0x0C.
        if (firstTaken)
            m_dongle->withholdResult(id);
        else
            m_dongle->refuse(id, 0x0C);
        // Counts the commands with this id that the dongle has received.
        const auto sent = [&] { return m_dongle->receivedBytesOf(id).size(); };
        const auto refusals = [&] {
            // Counts result lines of this command name in the log, which this test uses as its
            // count of refusals.
            return m_rig->log->texts().filter(QStringLiteral("Uplink Command Name:%1 Result:").arg(name)).size();
        };
        QToolButton *terminate = child<QToolButton>(page, "toolButton_terminateBIG");
        pressRow(page, "tableView_BIG", 0);
        QVERIFY(terminate->isEnabled());
        terminate->click();
        QTRY_COMPARE_WITH_TIMEOUT(sent(), 1, 30000);
        // With no acknowledgement still waiting, nothing pending can end the BIG later, so the
        // checks below are final.
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->link()->acknowledgements().waiting(), 0, 30000);
        // Nothing has said the BIG ended.
        QVERIFY(!canClose());
        QCOMPARE(bigs(), 1);

        // The second end. When the first was taken, the dongle refuses this one; when the first
        // was refused, it is refused again.
        terminate->click();
        QTRY_COMPARE_WITH_TIMEOUT(sent(), 2, 30000);
        // Two plain refusals keep the BIG held and log no "taken as ended" line. After
        // clearFaults, a third end works normally.
        if (!firstTaken) {
            QTRY_COMPARE_WITH_TIMEOUT(refusals(), 2, 30000);
            QVERIFY(!canClose());
            QCOMPARE(m_rig->log->count(ended), 0);
            m_dongle->clearFaults();
            terminate->click();
            QTRY_VERIFY_WITH_TIMEOUT(canClose(), 30000);
            return;
        }
        // One refusal after a taken end is enough for the page to drop the BIG, log the line once
        // and become closable.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count(ended), 1, 30000);
        QCOMPARE(refusals(), 1);
        QVERIFY(canClose());
        QCOMPARE(bigs(), 0);
        QPointer<QWidget> guarded(page);
        closeButtonOf(page)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 30000);
    }

    // The dongle takes the end of a synchronised BIG, then its result fails:
    // the BIG stays synchronised and the page cannot close. The next end,
    // refused as busy, is not read as "no such BIG"; the one after ends it.
    // (Terminate BIG's result carries no status: it always ends the BIG.)
    void anEndWhoseResultFailedLeavesTheBigHeld()
    {
        const QString id = QStringLiteral("06@0A");
        const QString failureLine = QStringLiteral("Uplink Command Name:Big Terminate Sync Result:");
        m_widget->on_masterBIGSucceed(5);
        auto *page = qobject_cast<MasterBIGWidget *>(tabs()->currentWidget());
        QVERIFY(page);
        QVERIFY(m_rig->showActive());
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIG"));
        QVERIFY(clickAnsweringDialog(page, "toolButton_addBIS"));
        pressRow(page, "tableView_BIG", 0);
        child<QToolButton>(page, "toolButton_createBIG")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->canClose(), 30000);

        // The terminate result fails first, then the next end is refused as busy; the third end
        // goes through.
        m_big->stopFates().set(id, StopFates::failsThenBusy());
        const auto failures = [&] { return m_rig->log->texts().filter(failureLine).size(); };
        // Held means one BIG row with status 1 and the page still refusing to close.
        const auto held = [&] {
            return !page->canClose() && page->bigModel()->rowCount() == 1
                && page->bigModel()->records().first().status == 1;
        };
        const auto takenAsEnded = [&] {
            return m_rig->log->texts().filter(QStringLiteral("the BIG is taken as ended")).size();
        };
        QToolButton *terminate = child<QToolButton>(page, "toolButton_terminateBIG");
        pressRow(page, "tableView_BIG", 0);
        QVERIFY(terminate->isEnabled());

        terminate->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures(), 1, 30000);
        QCOMPARE(m_dongle->receivedBytesOf(id).size(), 1);
        QVERIFY(held());
        // A failed result leaves the terminate button enabled, so the user can try again.
        QVERIFY(terminate->isEnabled());

        terminate->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->link()->acknowledgements().waiting(), 0, 30000);
        QCOMPARE(m_dongle->receivedBytesOf(id).size(), 2);
        QVERIFY(held());
        // The busy refusal is not taken as "no such BIG", so the BIG is still held.
        QCOMPARE(takenAsEnded(), 0);

        terminate->click();
        // The third end succeeds normally; takenAsEnded stays 0 because this was no refusal path.
        QTRY_VERIFY_WITH_TIMEOUT(page->canClose(), 30000);
        QCOMPARE(m_dongle->receivedBytesOf(id).size(), 3);
        QCOMPARE(page->bigModel()->rowCount(), 0);
        QCOMPARE(takenAsEnded(), 0);
    }

private:
    template <typename T>
    static T *child(QWidget *widget, const char *name)
    {
        // Looks up a child of the page by type and object name through WidgetProbe.
        return WidgetProbe::child<T>(widget, name);
    }
    // Clicks a button whose dialog opens and takes its defaults with OK.
    static bool clickAnsweringDialog(QWidget *page, const char *button)
    {
        ModalAnswerer answerer;
        // True only when a box was answered with its OK button and the answerer recorded no
        // failure.
        answerer.click("pushButton_ok");
        child<QToolButton>(page, button)->click();
        return answerer.waitUntilAnswered() && answerer.failures().isEmpty();
    }
    // A row of a table pressed with the mouse.
    static void pressRow(QWidget *page, const char *table, int row)
    {
        auto *view = child<QTableView>(page, table);
        // Clicks the centre of the row's first cell in viewport coordinates, so the view handles
        // it as a real press.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    // Message lines of uplinks of that name so far.
    int messages(const QString &name) const
    {
        // The prefix has a space and a CRLF after the name, so it matches the message lines and
        // not the one-line result texts filtered elsewhere.
        return m_rig->log->countStartingWith(QStringLiteral("Uplink Command Name: ") + name + QStringLiteral("\r\n"));
    }

    QTabWidget *tabs() const { return m_rig->tabs(); }
    template <typename Page>
    int countOf() const
    {
        return m_rig->countOf<Page>();
    }
    QToolButton *closeButtonOf(QWidget *page) const
    {
        // The button on the right side of the page's tab; qobject_cast gives null if it is not a
        // QToolButton, which clickCloseExpecting checks.
        return qobject_cast<QToolButton *>(tabs()->tabBar()->tabButton(tabs()->indexOf(page), QTabBar::RightSide));
    }
    void clickCloseExpecting(QWidget *page, const QString &text)
    {
        QToolButton *button = closeButtonOf(page);
        QVERIFY(button);
        // Closing the page ends nothing on the dongle.
        QCOMPARE(button->toolTip(), QStringLiteral("Close"));
        // Dismisses the box with m_pbOk and compares the text of the first box seen.
        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        button->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text, text);
    }

    // Owns the rig that each test builds in init and destroys in cleanup; the three raw pointers
    // below point into it.
    std::unique_ptr<DongleTabRig> m_rig;
    SimulatedDongle *m_dongle = nullptr;
    BigBehaviour *m_big = nullptr;
    MainDongleWidget *m_widget = nullptr;
};

// Creates the application object and runs every private slot as a test. The .moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestBigRoad)
#include "tst_bigroad.moc"
