#include "answerwaitswitch.h"
#include "buttonhold.h"
#include "cconnectionwidget.h"
#include "connectionpages.h"
#include "cmsg.h"
#include "devicestablemodel.h"
#include "dongletabrig.h"
#include "manageciswidget.h"
#include "framebuilder.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "tabpages.h"
#include "uplinkrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// An event the dongle sends twice, or a result that comes after the user has
// gone on, through the dongle tab as a user works it: one event is one
// object, and a result that answers nothing pending is logged and changes
// nothing the user set up.
namespace {

const QByteArray PeerAddress = FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6");

SimAdvertiser device(const char *addrHex, quint16 periodicInterval = 0)
{
    SimAdvertiser advertiser;
    advertiser.addr = QByteArray::fromHex(addrHex);
    advertiser.periodicInterval = periodicInterval;
    return advertiser;
}

// A dongle tab shown in a window, whose simulated dongle keeps connections,
// syncs and lists and scans.
struct EventRig
{
    explicit EventRig(bool automatic = false) : tab(QStringLiteral("EventDongle"))
    {
        lists = ListsBehaviour::install(*tab.dongle);
        scan = installScanBehaviour(*tab.dongle);
        scan->followSyncsOf(lists);
        // The reset at start reads it and puts the page in automatic mode.
        if (automatic)
            tab.widget->settingsMap()->insert(QStringLiteral("5_0_conn_type"), 1);
    }

    bool start()
    {
        if (!tab.start() || !tab.showActive())
            return false;
        page = tab.widget->connectionWidget();
        return page;
    }

    bool startScan()
    {
        click("buttonScan");
        return QTest::qWaitFor([this] { return page->isScanning(); });
    }

    bool report(const QList<SimAdvertiser> &devices)
    {
        for (const SimAdvertiser &each : devices)
            tab.dongle->sendUplink(ScanBehaviour::advertisingReport(each));
        return QTest::qWaitFor([&] { return page->devices().size() == devices.size(); });
    }

    // The scanning page's tab, chosen on the tab bar.
    void showScanningPage()
    {
        QTabBar *bar = tab.tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    }

    void clickRow(int row)
    {
        auto *view = widget<QTableView>("tableView_devices");
        const QModelIndex index = page->devicesModel()->index(row, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    void click(const char *button) { QTest::mouseClick(widget<QToolButton>(button), Qt::LeftButton); }
    QToolButton *button(const char *name) const { return widget<QToolButton>(name); }

    // Synchronises to the chosen periodic advertiser; true once its item is shown.
    bool sync()
    {
        auto *items = widget<QComboBox>("comboBox_peerAddr");
        const int before = items->count();
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        click("buttonSync");
        return answerer.waitUntilAnswered() && items->count() == before + 1;
    }

    QList<ConnectionPage *> connectionPages() const { return TabPages::all<ConnectionPage>(tab.tabs()); }

    quint8 connectedOf(int row) const
    {
        const QByteArray connected = page->devices().at(row).value(QStringLiteral("connected"));
        return connected.isEmpty() ? quint8(0xEE) : quint8(connected.at(0));
    }

    int sent(const QString &id) const { return tab.dongle->receivedBytesOf(id).size(); }
    // The byte after the header of the last downlink of that ID.
    int lastFirstByte(const QString &id) const
    {
        const QList<QByteArray> frames = tab.dongle->receivedBytesOf(id);
        return frames.isEmpty() || frames.last().size() < 6 ? -1 : int(quint8(frames.last().at(5)));
    }
    int logged(const QString &text) const { return tab.log->count(text); }

    template <typename T>
    T *widget(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }

    DongleTabRig tab;
    ListsBehaviour *lists = nullptr;
    ScanBehaviour *scan = nullptr;
    CConnectionWidget *page = nullptr;
};

QString internalError(int line, const char *function)
{
    return QStringLiteral("FILE:.\\cconnectionwidget LINE:%1 FUNCTION:CConnectionWidget::%2 Internal error.")
        .arg(line)
        .arg(QLatin1String(function));
}

} // namespace

class TestRepeatedEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        registerConnectionPages();
    }
    void cleanupTestCase() { PageRegistry::registerMaker<PageKind::Connection>({}); }

    void aRepeatedConnectionEventOpensNoSecondPage();
    void aPeerConnectingIsNotTheAutomaticConnection_data();
    void aPeerConnectingIsNotTheAutomaticConnection();
    void aRepeatedSyncEstablishedAddsNoSecondItem();
    void aLateSyncStopLeavesTheSyncThatTookItsIndex();
    void aSyncStopAnsweredAfterItsWaitStillEndsTheSync();
    void aLateCancelResultLeavesTheNewAttempt();
    void aLateScanStartResultLeavesTheScanStopped();
    void aLateRefusalOfAGivenUpStartLeavesTheNextScanRunning_data();
    void aLateRefusalOfAGivenUpStartLeavesTheNextScanRunning();
    void aSyncUnderWayKeepsItsStateWhateverElseEnds_data();
    void aSyncUnderWayKeepsItsStateWhateverElseEnds();
    void aRefusedCancelEndsAnUnconfirmedAttempt_data();
    void aRefusedCancelEndsAnUnconfirmedAttempt();
    void aRefusedSyncCancelEndsAnUnconfirmedSync_data();
    void aRefusedSyncCancelEndsAnUnconfirmedSync();
    void aTakenCancelWithoutItsResultFreesThePage_data();
    void aTakenCancelWithoutItsResultFreesThePage();
    void aTakenDisconnectWithoutItsEventEndsAtTheNextRefusal_data();
    void aTakenDisconnectWithoutItsEventEndsAtTheNextRefusal();
    void aTakenStopScanWithoutItsResultEndsAtTheNextRefusal_data();
    void aTakenStopScanWithoutItsResultEndsAtTheNextRefusal();
    void aStopWhoseResultFailedLeavesItRunning_data();
    void aStopWhoseResultFailedLeavesItRunning();
};

void TestRepeatedEvents::aRepeatedConnectionEventOpensNoSecondPage()
{
    EventRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.report({device("112233445566")}));
    const int tabsBefore = rig.tab.tabs()->count();
    rig.clickRow(0);
    rig.tab.dongle->repeatResults(QStringLiteral("01@3F"));

    QTest::mouseClick(rig.button("buttonConnect"), Qt::LeftButton);
    QTRY_COMPARE(rig.logged(QStringLiteral("Dropped Extended Connect: connection 0 is open already.")), 1);
    QCOMPARE(rig.connectionPages().size(), 1);
    QCOMPARE(rig.connectionPages().first()->condix(), uint8_t(0));
    QCOMPARE(rig.tab.tabs()->count(), tabsBefore + 1);
    QCOMPARE(rig.page->masterCondixList(), QVector<uchar>{0});
    QCOMPARE(rig.connectedOf(0), quint8(2));

    // The user ends it where it was made: no page of it is left.
    rig.showScanningPage();
    QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Disconnect"));
    QTest::mouseClick(rig.button("buttonConnect"), Qt::LeftButton);
    QTRY_VERIFY(rig.connectionPages().isEmpty());
    QCOMPARE(rig.sent(QStringLiteral("01@07")), 1);
    QCOMPARE(rig.lastFirstByte(QStringLiteral("01@07")), 0);
    QCOMPARE(rig.tab.tabs()->count(), tabsBefore);
    QVERIFY(!rig.page->hasConnection());
    QVERIFY(rig.page->masterCondixList().isEmpty());
    QTRY_COMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Connect"));
}

void TestRepeatedEvents::aPeerConnectingIsNotTheAutomaticConnection_data()
{
    QTest::addColumn<bool>("automaticComes");
    QTest::newRow("then the automatic connection comes") << true;
    QTest::newRow("then the user cancels the attempt") << false;
}

void TestRepeatedEvents::aPeerConnectingIsNotTheAutomaticConnection()
{
    QFETCH(bool, automaticComes);
    EventRig rig(true);
    QVERIFY(rig.start());
    const QByteArray whiteListed = QByteArray::fromHex("112233445566");
    QVERIFY(rig.lists->addToWhiteList({whiteListed, 0, 0}));
    // The peer connects to our advertising right after the attempt started.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, automaticComes ? 0 : -1, ListsBehaviour::EventSuccess, 0});
    rig.lists->setPeerConnectingFirst(PeerAddress);
    QToolButton *automatic = rig.button("buttonAutoConnect");
    QCOMPARE(automatic->text(), QStringLiteral("Auto Connect"));

    QTest::mouseClick(automatic, Qt::LeftButton);
    QTRY_COMPARE(rig.connectionPages().size(), automaticComes ? 2 : 1);
    ConnectionPage *peer = nullptr;
    ConnectionPage *central = nullptr;
    for (ConnectionPage *page : rig.connectionPages())
        (page->role() == 1 ? peer : central) = page;
    QVERIFY(peer);
    QCOMPARE(peer->condix(), uint8_t(0));
    QCOMPARE(peer->peerAddress(), QStringLiteral("c6:c5:c4:c3:c2:c1"));
    rig.showScanningPage();

    if (!automaticComes) {
        // The attempt still waits, and the button still ends it.
        QCOMPARE(automatic->text(), QStringLiteral("Cancel Auto Connect"));
        QVERIFY(rig.page->isAutoConnecting());
        QTest::mouseClick(automatic, Qt::LeftButton);
        QTRY_COMPARE(automatic->text(), QStringLiteral("Auto Connect"));
        QVERIFY(!rig.lists->isConnecting());
        QCOMPARE(rig.sent(QStringLiteral("01@07")), 0);
        QCOMPARE(rig.connectionPages(), QList<ConnectionPage *>{peer});
        return;
    }

    QVERIFY(central);
    QCOMPARE(central->condix(), uint8_t(1));
    QCOMPARE(automatic->text(), QStringLiteral("Disconnect"));
    // The button ends the automatic connection, not the peer's.
    QTest::mouseClick(automatic, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(QStringLiteral("01@07")), 1);
    QCOMPARE(rig.lastFirstByte(QStringLiteral("01@07")), 1);
    QTRY_COMPARE(automatic->text(), QStringLiteral("Auto Connect"));
    QCOMPARE(rig.connectionPages(), QList<ConnectionPage *>{peer});
    QCOMPARE(rig.lists->connections().size(), 1);
    QCOMPARE(rig.lists->connections().first().condix, quint8(0));
    QVERIFY(rig.page->hasConnection());
}

void TestRepeatedEvents::aRepeatedSyncEstablishedAddsNoSecondItem()
{
    EventRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("0102030405c0", 0x50)}));
    rig.clickRow(0);
    rig.tab.dongle->repeatResults(QStringLiteral("01@1F"));
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");

    // Answers a second box too, should one come.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    answerer.click(QStringLiteral("m_pbOk"));
    QTest::mouseClick(rig.button("buttonSync"), Qt::LeftButton);
    QTRY_COMPARE(rig.logged(QStringLiteral(
                     "Dropped LE Periodic Advertising Create Sync Start: periodic sync 0 is established already.")),
                 1);
    QTRY_COMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text, QStringLiteral("synchronize succeeded."));
    QCOMPARE(items->count(), 1);
    QCOMPARE(items->itemData(0).toInt(), 0);
    QCOMPARE(rig.page->periodicSyncIndexes(), (QList<uchar>{0, 0xFF}));

    // Its end leaves no item to show another train under its address.
    QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
    QTRY_COMPARE(items->count(), 0);
    QVERIFY(!rig.page->isSyncing());
}

void TestRepeatedEvents::aLateSyncStopLeavesTheSyncThatTookItsIndex()
{
    EventRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("0102030405c0", 0x50)}));
    rig.clickRow(0);
    rig.tab.dongle->repeatResults(QStringLiteral("01@22"), true);
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");

    QVERIFY(rig.sync());
    QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
    QTRY_COMPARE(items->count(), 0);
    // The new sync takes the index that is free again.
    QVERIFY(rig.sync());
    QCOMPARE(items->itemData(0).toInt(), 0);

    QCOMPARE(rig.tab.dongle->keptRepeats(), 1);
    rig.tab.dongle->sendRepeats();
    QTRY_COMPARE(rig.logged(QStringLiteral(
                     "Dropped LE Periodic Advertising Create Sync Stop: no stop is pending for periodic sync 0.")),
                 1);
    QCOMPARE(items->count(), 1);
    QVERIFY(rig.page->isSyncing());
    QVERIFY(rig.page->periodicTextArea(0));

    // It is still the user's to stop.
    const int stops = rig.sent(QStringLiteral("01@22"));
    QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
    QTRY_COMPARE(items->count(), 0);
    QCOMPARE(rig.sent(QStringLiteral("01@22")), stops + 1);
    QCOMPARE(rig.lastFirstByte(QStringLiteral("01@22")), 0);
    QVERIFY(rig.lists->syncs().isEmpty());
}

// The dongle answers a sync stop, and sends its result, only after the link
// gave the stop up: the result, which names the sync, still ends it.
void TestRepeatedEvents::aSyncStopAnsweredAfterItsWaitStillEndsTheSync()
{
    EventRig rig;
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    link->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("0102030405c0", 0x50)}));
    rig.clickRow(0);
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");
    QVERIFY(rig.sync());
    rig.tab.dongle->answerLate(QStringLiteral("01@22"));

    QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
    // The stop, whose answer the dongle keeps, is out: it alone gets a short wait.
    QTRY_VERIFY_WITH_TIMEOUT(rig.tab.dongle->lateAnswers() > 0, 30000);
    AnswerWaitSwitch::shortUntilGivenUp(link, rig.tab.widget->logManager(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.logged(QStringLiteral("No acknowledgement came for LE Periodic Advertising Create "
                                                        "Sync Stop within 1 s of sending it; it is taken as lost.")),
                              1, 30000);
    QCOMPARE(items->count(), 1);
    rig.tab.dongle->sendLateAnswers();
    QTRY_COMPARE(items->count(), 0);
    QVERIFY(!rig.page->periodicTextArea(0));
    QCOMPARE(rig.logged(QStringLiteral(
                 "Dropped LE Periodic Advertising Create Sync Stop: no stop is pending for periodic sync 0.")),
             0);
}

void TestRepeatedEvents::aLateCancelResultLeavesTheNewAttempt()
{
    EventRig rig;
    QVERIFY(rig.start());
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    rig.tab.dongle->repeatResults(QStringLiteral("01@49"), true);
    QVERIFY(rig.report({device("010203040506"), device("112233445566")}));
    QToolButton *connect = rig.button("buttonConnect");

    rig.clickRow(0);
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_VERIFY(rig.lists->isConnecting());
    // Connect turns into Cancel once the dongle answered it.
    QTRY_COMPARE(connect->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_COMPARE(connect->text(), QStringLiteral("Connect"));
    QCOMPARE(rig.connectedOf(0), quint8(0));

    rig.clickRow(1);
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_VERIFY(rig.lists->isConnecting());
    QTRY_COMPARE(connect->text(), QStringLiteral("Cancel"));

    QCOMPARE(rig.tab.dongle->keptRepeats(), 1);
    rig.tab.dongle->sendRepeats();
    QTRY_COMPARE(rig.logged(QStringLiteral("Dropped Cancel Connect: no Cancel Connect is pending.")), 1);
    QCOMPARE(connect->text(), QStringLiteral("Cancel"));
    QCOMPARE(rig.connectedOf(1), quint8(1));
    QVERIFY(rig.page->isConnecting());
    QVERIFY(!rig.button("buttonScan")->isEnabled());

    // The attempt is still the user's to cancel.
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_COMPARE(connect->text(), QStringLiteral("Connect"));
    QVERIFY(!rig.lists->isConnecting());
    QCOMPARE(rig.connectedOf(1), quint8(0));
}

void TestRepeatedEvents::aLateScanStartResultLeavesTheScanStopped()
{
    EventRig rig;
    QVERIFY(rig.start());
    rig.tab.dongle->repeatResults(QStringLiteral("01@3D"), true);
    QToolButton *scan = rig.button("buttonScan");
    QVERIFY(rig.startScan());
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE(scan->text(), QStringLiteral("Start Scan"));

    rig.tab.dongle->sendRepeats();
    QTRY_COMPARE(rig.logged(QStringLiteral("Dropped Start Extended Scan: no Start Scan is pending.")), 1);
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!rig.page->isScanning());
    QVERIFY(!rig.scan->isScanning());

    // The button still starts a scan rather than stopping one that is not there.
    const int stops = rig.sent(QStringLiteral("01@03"));
    QVERIFY(rig.startScan());
    QCOMPARE(rig.sent(QStringLiteral("01@03")), stops);
    QCOMPARE(rig.sent(QStringLiteral("01@3D")), 2);
}

void TestRepeatedEvents::aLateRefusalOfAGivenUpStartLeavesTheNextScanRunning_data()
{
    // The first start's refusal comes before the second start's answers, or after them.
    QTest::addColumn<bool>("lateFirst");
    QTest::addColumn<QString>("unattributed");
    // ISO data sent meanwhile to a dongle that answers none of it: each is
    // given up, a crowd of doubts of another command.
    QTest::addColumn<int>("isoGivenUp");

    const QString refusal =
        QStringLiteral("The acknowledgement of 5_0_Start Scan (refused: SDK ERR DISALLOWED) could not be attributed: "
                       "it may answer an earlier Start Extended Scan that was given up.");
    const QString acceptance =
        QStringLiteral("The acknowledgement of 5_0_Start Scan (accepted) could not be attributed: it may answer an "
                       "earlier Start Extended Scan that was given up.");
    QTest::newRow("the late refusal comes first") << true << refusal << 0;
    QTest::newRow("the late refusal comes after the scan started") << false << acceptance << 0;
    QTest::newRow("the late refusal comes first, after 300 ISO sends were given up") << true << refusal << 300;
    QTest::newRow("the late refusal comes after the scan started, after 300 ISO sends were given up")
        << false << acceptance << 300;
}

// The dongle refuses a Start Scan only after the link gave it up; the user
// starts again and the dongle accepts and scans. The refusal cannot be told
// from the second start's answer: the scan's result shows it running, the
// button reads "Stop Scan" and the reports fill the table.
void TestRepeatedEvents::aLateRefusalOfAGivenUpStartLeavesTheNextScanRunning()
{
    QFETCH(bool, lateFirst);
    QFETCH(QString, unattributed);
    QFETCH(int, isoGivenUp);

    EventRig rig;
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    link->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
    rig.scan->setAdvertisers({device("111111111111"), device("222222222222")});
    rig.scan->setReportsPerSecond(50);
    const QString startScan = QStringLiteral("01@3D");
    rig.tab.dongle->refuse(startScan, 0x0F, SimulatedDongle::Which::first(1));
    rig.tab.dongle->answerLate(startScan, SimulatedDongle::Which::first(1));
    QToolButton *scan = rig.button("buttonScan");

    rig.click("buttonScan");
    // The start, whose refusal the dongle keeps, is out: it alone gets a short wait.
    QTRY_COMPARE_WITH_TIMEOUT(rig.tab.dongle->lateAnswers(), 1, 30000);
    AnswerWaitSwitch::shortUntilGivenUp(link, rig.tab.widget->logManager(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.logged(QStringLiteral("No acknowledgement came for Start Extended Scan within 1 s "
                                                        "of sending it; it is taken as lost.")),
                              1, 30000);
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(scan->isEnabled());
    QCOMPARE(rig.tab.dongle->lateAnswers(), 1);

    if (isoGivenUp > 0) {
        // ISO data repeated every millisecond, none of it answered by the dongle.
        const QString isoData = QStringLiteral("06@0E");
        rig.tab.dongle->loseCommand(isoData);
        link->setAnswerWait(300);
        manageCISWidget panel(link, rig.tab.widget->logManager(), nullptr, QStringLiteral("96"),
                              QStringLiteral("repeatedevents-iso"));
        panel.setParameters(QStringLiteral("3"), QStringLiteral("1000"));
        panel.findChild<QCheckBox *>(QStringLiteral("checkBox_repeat"))->setChecked(true);
        panel.findChild<QLineEdit *>(QStringLiteral("lineEdit_times"))->setText(QString::number(isoGivenUp));
        panel.on_pushButton_send_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent(isoData), isoGivenUp, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(link->acknowledgements().waiting(), 0, 30000);
        QCOMPARE(link->acknowledgements().inDoubt(AcknowledgementMatcher::commandId(0x06, 0x0E)), isoGivenUp);
        link->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
    }

    if (lateFirst) {
        // Out before the dongle answers the second start.
        QObject::connect(rig.tab.dongle, &SimulatedDongle::frameReceived, rig.tab.dongle,
                         [&rig, startScan](const QByteArray &frame) {
                             if (SimulatedDongle::downlinkId(frame) == startScan)
                                 rig.tab.dongle->sendLateAnswers();
                         });
    }
    rig.click("buttonScan");
    QTRY_COMPARE(rig.sent(startScan), 2);
    QTRY_COMPARE(scan->text(), QStringLiteral("Stop Scan"));
    QVERIFY(rig.page->isScanning());
    if (!lateFirst)
        rig.tab.dongle->sendLateAnswers();
    QTRY_COMPARE(rig.tab.dongle->lateAnswers(), 0);
    QTRY_VERIFY(rig.page->devices().size() == 2);
    QTRY_COMPARE(rig.logged(unattributed), 1);
    QCOMPARE(scan->text(), QStringLiteral("Stop Scan"));
    QVERIFY(rig.page->isScanning());
    QCOMPARE(rig.logged(QStringLiteral("Dropped Start Extended Scan: no Start Scan is pending.")), 0);
    QVERIFY(rig.tab.log->texts().filter(QStringLiteral("Result:SDK ERR DISALLOWED")).isEmpty());

    // The button stops the scan it shows.
    rig.click("buttonScan");
    QTRY_COMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!rig.scan->isScanning());
}

namespace {
enum Ending { DongleSends, DongleLosesMadeSync, UserStopsMadeSync };
}

void TestRepeatedEvents::aSyncUnderWayKeepsItsStateWhateverElseEnds_data()
{
    // Sync 0 is made, sync 1 is being made.
    QTest::addColumn<int>("ending");
    QTest::addColumn<QByteArray>("uplink"); // what the dongle sends
    QTest::addColumn<bool>("madeSyncStays");
    QTest::addColumn<QString>("logged");

    const ListsBehaviour::Device advertiser{QByteArray::fromHex("0102030405c0"), 0, 0};
    QTest::newRow("auto-connect time-out, nothing connecting")
        << int(DongleSends) << ListsBehaviour::autoConnectTimeoutEvent() << true
        << "Dropped Auto Connect Time Out: no connection attempt is pending.";
    QTest::newRow("sync made for an index never asked for")
        << int(DongleSends) << ListsBehaviour::syncEstablishedEvent(5, 0, advertiser, 9) << true
        << internalError(2506, "createSyncStartProc");
    QTest::newRow("sync stopped for an index never asked for")
        << int(DongleSends) << ListsBehaviour::syncStoppedEvent(5, 0) << true
        << internalError(2642, "createSyncStopProc");
    QTest::newRow("sync lost for an index never asked for")
        << int(DongleSends) << ListsBehaviour::syncLostEvent(5) << true << internalError(2695, "syncPassiveStopProc");
    QTest::newRow("sync lost for the sync being made")
        << int(DongleSends) << ListsBehaviour::syncLostEvent(1) << true
        << "Dropped LE Periodic Advertising Sync Passive Stop: periodic sync 1 is not established.";
    QTest::newRow("sync made again for the made sync")
        << int(DongleSends) << ListsBehaviour::syncEstablishedEvent(0, 0, advertiser, 1) << true
        << "Dropped LE Periodic Advertising Create Sync Start: periodic sync 0 is established already.";
    QTest::newRow("sync stopped with no stop sent")
        << int(DongleSends) << ListsBehaviour::syncStoppedEvent(0, 0) << true
        << "Dropped LE Periodic Advertising Create Sync Stop: no stop is pending for periodic sync 0.";
    QTest::newRow("the made sync is lost") << int(DongleLosesMadeSync) << QByteArray() << false << QString();
    QTest::newRow("the user stops the made sync") << int(UserStopsMadeSync) << QByteArray() << false << QString();
}

void TestRepeatedEvents::aSyncUnderWayKeepsItsStateWhateverElseEnds()
{
    QFETCH(int, ending);
    QFETCH(QByteArray, uplink);
    QFETCH(bool, madeSyncStays);
    QFETCH(QString, logged);

    EventRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("0102030405c0", 0x50)}));
    rig.clickRow(0);
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");
    QToolButton *sync = rig.button("buttonSync");
    QVERIFY(rig.sync());
    rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess});
    QTest::mouseClick(sync, Qt::LeftButton);
    QTRY_COMPARE(rig.lists->syncs().size(), 2);
    QCOMPARE(sync->toolTip(), QStringLiteral("Cancel Sync"));
    QVERIFY(!rig.button("buttonScan")->isEnabled());

    switch (ending) {
    case DongleSends:
        rig.tab.dongle->sendUplink(uplink);
        QTRY_COMPARE(rig.logged(logged), 1);
        break;
    case DongleLosesMadeSync:
        QVERIFY(rig.lists->loseSync(0));
        QTRY_COMPARE(items->count(), 0);
        break;
    case UserStopsMadeSync:
        QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
        QTRY_COMPARE(items->count(), 0);
        break;
    }
    QCOMPARE(items->count(), madeSyncStays ? 1 : 0);
    QCOMPARE(bool(rig.page->periodicTextArea(0)), madeSyncStays);
    // The sync being made is as the user left it.
    QVERIFY(rig.page->periodicTextArea(1));
    QCOMPARE(sync->toolTip(), QStringLiteral("Cancel Sync"));
    QVERIFY(!rig.button("buttonScan")->isEnabled());
    QVERIFY(!rig.widget<QTableView>("tableView_devices")->isEnabled());

    // And the user still ends it with its button.
    QTest::mouseClick(sync, Qt::LeftButton);
    QTRY_COMPARE(sync->toolTip(), QStringLiteral("Start Sync"));
    QVERIFY(!rig.page->periodicTextArea(1));
    QVERIFY(rig.button("buttonScan")->isEnabled());
    QCOMPARE(rig.page->isSyncing(), madeSyncStays);
}

namespace {
// Answers that should come wait this long, so that a loaded machine does not
// give them up; the one answer a test wants given up waits a short while.
constexpr int GenerousWaitMs = 60000;
constexpr int ShortWaitMs = 300;

// What became of the Connect before the user cancels.
enum ConnectFate {
    ConnectLost,         // lost on the line: the dongle never had it
    ConnectRefusedLate,  // refused, the refusal held until after the give-up
    ConnectTaken,        // accepted: the dongle is connecting
};
// How the dongle refuses the Cancel.
enum CancelRefusal { RefusedAcknowledgement, FailedResult };
} // namespace

void TestRepeatedEvents::aRefusedCancelEndsAnUnconfirmedAttempt_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("fate");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("ends");

    for (const bool automatic : {false, true}) {
        const char *mode = automatic ? "automatic" : "direct";
        QTest::addRow("%s, Connect lost, Cancel refused", mode)
            << automatic << int(ConnectLost) << int(RefusedAcknowledgement) << true;
        QTest::addRow("%s, Connect refused late, Cancel refused", mode)
            << automatic << int(ConnectRefusedLate) << int(RefusedAcknowledgement) << true;
        QTest::addRow("%s, Connect lost, Cancel result fails", mode)
            << automatic << int(ConnectLost) << int(FailedResult) << true;
        // The dongle said it is connecting: its refusal to cancel is told, and the attempt goes on.
        QTest::addRow("%s, Connect taken, Cancel refused", mode)
            << automatic << int(ConnectTaken) << int(RefusedAcknowledgement) << false;
        QTest::addRow("%s, Connect taken, Cancel result fails", mode)
            << automatic << int(ConnectTaken) << int(FailedResult) << false;
    }
}

// The Connect is given up after its wait, a doubt: the page keeps waiting for
// the attempt's result. The user cancels and the dongle refuses: an attempt
// it never confirmed is over, and the page lets the user scan and connect again.
void TestRepeatedEvents::aRefusedCancelEndsAnUnconfirmedAttempt()
{
    QFETCH(bool, automatic);
    QFETCH(int, fate);
    QFETCH(int, refusal);
    QFETCH(bool, ends);
    const QString connectCommand = QStringLiteral("01@3F");
    const QString cancelCommand = QStringLiteral("01@49");
    const QString ended = QStringLiteral(
        "The dongle refused Cancel Connect and has no connection attempt under way: the attempt is taken as ended.");

    EventRig rig(automatic);
    // An attempt the dongle takes waits until it is cancelled.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    rig.lists->setAutoConnectTimeoutMs(-1);
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    SimulatedDongle *dongle = rig.tab.dongle;
    QToolButton *button = rig.button(automatic ? "buttonAutoConnect" : "buttonConnect");
    const QString connectText = automatic ? QStringLiteral("Auto Connect") : QStringLiteral("Connect");
    const QString cancelText = automatic ? QStringLiteral("Cancel Auto Connect") : QStringLiteral("Cancel");
    if (!automatic) {
        QVERIFY(rig.report({device("112233445566")}));
        rig.clickRow(0);
    }
    const auto connecting = [&] {
        return button->text() == cancelText && rig.page->isConnecting()
            && (automatic || (rig.connectedOf(0) == 1 && !rig.button("buttonScan")->isEnabled()));
    };

    if (fate == ConnectLost) {
        dongle->loseCommand(connectCommand);
    } else if (fate == ConnectRefusedLate) {
        dongle->refuse(connectCommand, ListsBehaviour::AckBusy);
        dongle->holdAcknowledgementAside(connectCommand);
    }
    // Only the Connect is given up, after a short wait.
    link->setAnswerWait(GenerousWaitMs);
    if (fate != ConnectTaken)
        AnswerWaitSwitch::shortUntilGivenUp(link, rig.tab.widget->logManager(), ShortWaitMs);
    QTest::mouseClick(button, Qt::LeftButton);
    // Connect turns into Cancel once the dongle answered it or it was given up.
    QTRY_VERIFY(connecting());
    if (fate == ConnectTaken) {
        QTRY_VERIFY(rig.lists->isConnecting());
        // Its acceptance has been read once nothing waits for an answer.
        QTRY_COMPARE(link->acknowledgements().waiting(), 0);
    } else {
        QTRY_VERIFY(!rig.tab.log->texts()
                         .filter(QStringLiteral("No acknowledgement came for"))
                         .filter(QStringLiteral("Extended Connect"))
                         .isEmpty());
    }
    // A give-up is a doubt: the page still waits for the attempt's result.
    QVERIFY(connecting());

    const SimulatedDongle::Responder cancelling = dongle->responder(cancelCommand);
    if (refusal == FailedResult) {
        dongle->setResponder(cancelCommand, [](const QByteArray &frame) {
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame), ListsBehaviour::cancelEvent(0x0C)};
        });
    } else if (fate == ConnectTaken) {
        dongle->refuse(cancelCommand, ListsBehaviour::AckBusy);
    }
    // Otherwise the dongle, with no attempt under way, refuses the Cancel itself.
    // The refused acknowledgement's line or the failed result's.
    const QString refusalLine = QStringLiteral("Uplink Command Name:Cancel Connect Result:");
    const int refusalsBefore = rig.tab.log->texts().filter(refusalLine).size();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(cancelCommand), 1);
    QTRY_VERIFY(rig.tab.log->texts().filter(refusalLine).size() > refusalsBefore);

    if (!ends) {
        QVERIFY(connecting());
        QCOMPARE(rig.logged(ended), 0);
        // Still the user's to cancel, once the dongle takes the Cancel.
        dongle->clearFault(cancelCommand);
        dongle->setResponder(cancelCommand, cancelling);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(button->text(), connectText);
        QVERIFY(!rig.lists->isConnecting());
        return;
    }

    QTRY_COMPARE(button->text(), connectText);
    QCOMPARE(rig.logged(ended), 1);
    QVERIFY(!rig.page->isConnecting());
    QVERIFY(!rig.page->isAutoConnecting());
    if (!automatic) {
        QCOMPARE(rig.connectedOf(0), quint8(0));
        QVERIFY(rig.button("buttonScan")->isEnabled());
        QVERIFY(rig.widget<QTableView>("tableView_devices")->isEnabled());
    }

    // The Connect's late refusal changes nothing more.
    UplinkRecorder read(link);
    dongle->releaseHeld();
    dongle->sendDongleLog("after the held answers");
    QTRY_VERIFY(!read.lines().filter(QStringLiteral("sig_rcvDongleLog")).isEmpty());
    QCOMPARE(button->text(), connectText);
    QCOMPARE(rig.logged(ended), 1);

    // The user can start again.
    dongle->clearFaults();
    dongle->setResponder(cancelCommand, cancelling);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(rig.lists->isConnecting());
    QTRY_VERIFY(connecting());
}

void TestRepeatedEvents::aRefusedSyncCancelEndsAnUnconfirmedSync_data()
{
    QTest::addColumn<bool>("taken"); // the dongle accepted the sync's start
    QTest::newRow("start lost, cancel refused") << false;
    QTest::newRow("start taken, cancel refused") << true;
}

// The same for a periodic sync being made: its start is given up, the user
// cancels it and the dongle, which has no such sync, refuses.
void TestRepeatedEvents::aRefusedSyncCancelEndsAnUnconfirmedSync()
{
    QFETCH(bool, taken);
    const QString startCommand = QStringLiteral("01@1F");
    const QString stopCommand = QStringLiteral("01@22");
    const QString ended =
        QStringLiteral("The dongle refused to stop periodic sync 0 and has no such sync: the sync is taken as ended.");

    EventRig rig;
    // A sync the dongle takes waits until it is stopped.
    rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess});
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    SimulatedDongle *dongle = rig.tab.dongle;
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("0102030405c0", 0x50)}));
    rig.clickRow(0);
    QToolButton *sync = rig.button("buttonSync");
    const auto beingMade = [&] {
        return sync->toolTip() == QLatin1String("Cancel Sync") && rig.page->isSyncing()
            && !rig.button("buttonScan")->isEnabled() && !rig.widget<QTableView>("tableView_devices")->isEnabled();
    };

    if (!taken)
        dongle->loseCommand(startCommand);
    // Only the start is given up, after a short wait.
    link->setAnswerWait(GenerousWaitMs);
    if (!taken)
        AnswerWaitSwitch::shortUntilGivenUp(link, rig.tab.widget->logManager(), ShortWaitMs);
    QTest::mouseClick(sync, Qt::LeftButton);
    QVERIFY(beingMade());
    if (taken) {
        QTRY_COMPARE(rig.lists->syncs().size(), 1);
        QTRY_COMPARE(link->acknowledgements().waiting(), 0);
        dongle->refuse(stopCommand, ListsBehaviour::AckBusy);
    } else {
        QTRY_VERIFY(!rig.tab.log->texts()
                         .filter(QStringLiteral("No acknowledgement came for"))
                         .filter(QStringLiteral("LE Periodic Advertising Create Sync Start"))
                         .isEmpty());
    }
    QVERIFY(beingMade());

    const QString refusalLine = QStringLiteral("Uplink Command Name:LE Periodic Advertising Create Sync Stop Result:");
    QTest::mouseClick(sync, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(stopCommand), 1);
    QTRY_VERIFY(!rig.tab.log->texts().filter(refusalLine).isEmpty());

    if (taken) {
        QVERIFY(beingMade());
        QCOMPARE(rig.logged(ended), 0);
        dongle->clearFault(stopCommand);
        QTest::mouseClick(sync, Qt::LeftButton);
        QTRY_COMPARE(sync->toolTip(), QStringLiteral("Start Sync"));
        QVERIFY(rig.lists->syncs().isEmpty());
        return;
    }
    QTRY_COMPARE(sync->toolTip(), QStringLiteral("Start Sync"));
    QCOMPARE(rig.logged(ended), 1);
    QVERIFY(!rig.page->isSyncing());
    QCOMPARE(rig.page->periodicSyncIndexes(), QList<uchar>{0xFF});
    QVERIFY(rig.button("buttonScan")->isEnabled());
    QVERIFY(rig.widget<QTableView>("tableView_devices")->isEnabled());

    // The user can synchronise again.
    dongle->clearFaults();
    rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess});
    QVERIFY(rig.sync());
}

namespace {
// What the user cancels or stops, once the dongle has said it is under way.
enum CancelSubject { DirectConnect, AutoConnect, SyncBeingMade, SyncMade };
// How the page learns nothing from the Cancel the dongle took.
enum CancelLoss {
    SecondCancelRefused, // the user cancels again and the dongle, with nothing under way, refuses
    ResultGivenUp,       // the result's wait runs out
};
} // namespace

void TestRepeatedEvents::aTakenCancelWithoutItsResultFreesThePage_data()
{
    QTest::addColumn<int>("subject");
    QTest::addColumn<int>("loss");
    QTest::addColumn<QString>("ended");

    const QString connectRefused = QStringLiteral(
        "The dongle refused Cancel Connect and has no connection attempt under way: the attempt is taken as ended.");
    const QString connectGivenUp =
        QStringLiteral("Cancel Connect brought no result: the connection attempt is taken as ended.");
    const QString syncRefused =
        QStringLiteral("The dongle refused to stop periodic sync 0 and has no such sync: the sync is taken as ended.");
    const QString syncGivenUp =
        QStringLiteral("The stop of periodic sync 0 brought no result: the sync is taken as ended.");

    QTest::newRow("Connect, second Cancel refused") << int(DirectConnect) << int(SecondCancelRefused) << connectRefused;
    QTest::newRow("Connect, Cancel's result given up") << int(DirectConnect) << int(ResultGivenUp) << connectGivenUp;
    QTest::newRow("Auto Connect, second Cancel refused") << int(AutoConnect) << int(SecondCancelRefused) << connectRefused;
    QTest::newRow("Auto Connect, Cancel's result given up") << int(AutoConnect) << int(ResultGivenUp) << connectGivenUp;
    QTest::newRow("sync being made, second Cancel refused") << int(SyncBeingMade) << int(SecondCancelRefused)
                                                            << syncRefused;
    QTest::newRow("sync being made, stop's result given up") << int(SyncBeingMade) << int(ResultGivenUp)
                                                             << syncGivenUp;
    QTest::newRow("sync made, second stop refused") << int(SyncMade) << int(SecondCancelRefused) << syncRefused;
    // The sync made keeps its item and its stop: the next stop, refused, ends it.
    QTest::newRow("sync made, stop's result given up, next stop refused") << int(SyncMade) << int(ResultGivenUp)
                                                                          << syncRefused;
}

// The dongle says it is connecting or synchronising, takes the user's Cancel
// and ends what was under way, but the Cancel's result never reaches the
// program. Whether the user cancels again and is refused, or the result's
// wait runs out, the page ends up as it is with nothing under way, says so,
// and lets the user scan, connect and synchronise again.
void TestRepeatedEvents::aTakenCancelWithoutItsResultFreesThePage()
{
    QFETCH(int, subject);
    QFETCH(int, loss);
    QFETCH(QString, ended);
    const bool connecting = subject == DirectConnect || subject == AutoConnect;
    const QString cancelCommand = connecting ? QStringLiteral("01@49") : QStringLiteral("01@22");

    EventRig rig(subject == AutoConnect);
    // What the dongle takes goes on until it is cancelled.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    rig.lists->setAutoConnectTimeoutMs(-1);
    if (subject == SyncBeingMade)
        rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess});
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    SimulatedDongle *dongle = rig.tab.dongle;
    link->setAnswerWait(GenerousWaitMs);
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");

    QToolButton *cancel = nullptr;
    if (connecting) {
        if (subject == DirectConnect) {
            QVERIFY(rig.report({device("112233445566")}));
            rig.clickRow(0);
        }
        cancel = rig.button(subject == AutoConnect ? "buttonAutoConnect" : "buttonConnect");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(rig.lists->isConnecting());
    } else {
        QVERIFY(rig.startScan());
        QVERIFY(rig.report({device("0102030405c0", 0x50)}));
        rig.clickRow(0);
        if (subject == SyncMade) {
            QVERIFY(rig.sync());
            cancel = rig.button("m_tbStopSync");
        } else {
            cancel = rig.button("buttonSync");
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_COMPARE(rig.lists->syncs().size(), 1);
        }
    }
    // The dongle has said it took the start.
    QTRY_COMPARE(link->acknowledgements().waiting(), 0);
    const auto underWay = [&] {
        switch (subject) {
        case DirectConnect:
            return cancel->text() == QLatin1String("Cancel") && rig.connectedOf(0) == 1
                && !rig.button("buttonScan")->isEnabled();
        case AutoConnect:
            return cancel->text() == QLatin1String("Cancel Auto Connect") && rig.page->isAutoConnecting();
        case SyncBeingMade:
            return rig.button("buttonSync")->toolTip() == QLatin1String("Cancel Sync") && rig.page->isSyncing()
                && !rig.button("buttonScan")->isEnabled();
        default:
            return items->count() == 1 && rig.page->isSyncing();
        }
    };
    QVERIFY(underWay());

    dongle->withholdResult(cancelCommand);
    if (loss == ResultGivenUp)
        AnswerWaitSwitch::shortResultWait(link, rig.tab.widget->logManager(), 0x01, connecting ? 0x49 : 0x22,
                                          ShortWaitMs);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(cancelCommand), 1);
    // The dongle took the Cancel and ended what was under way.
    if (connecting)
        QTRY_VERIFY(!rig.lists->isConnecting());
    else
        QTRY_VERIFY(rig.lists->syncs().isEmpty());

    if (loss == ResultGivenUp) {
        QTRY_VERIFY(!rig.tab.log->texts().filter(QStringLiteral("its result is no longer waited for")).isEmpty());
        if (subject == SyncMade) {
            QVERIFY(underWay());
            link->setAnswerWait(GenerousWaitMs);
            QTRY_VERIFY(!ButtonHold::isHeld(cancel));
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_COMPARE(rig.sent(cancelCommand), 2);
        }
    } else {
        // Without a word from the dongle the page still waits.
        QVERIFY(underWay());
        QTRY_VERIFY(!ButtonHold::isHeld(cancel));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE(rig.sent(cancelCommand), 2);
    }
    QTRY_COMPARE(rig.logged(ended), 1);

    // Nothing under way: the page is as the user left it before starting.
    QVERIFY(!underWay());
    QVERIFY(!rig.page->isConnecting());
    QVERIFY(!rig.page->isSyncing());
    QVERIFY(rig.button("buttonScan")->isEnabled());
    QVERIFY(rig.widget<QTableView>("tableView_devices")->isEnabled());
    switch (subject) {
    case DirectConnect:
        QCOMPARE(cancel->text(), QStringLiteral("Connect"));
        QCOMPARE(rig.connectedOf(0), quint8(0));
        break;
    case AutoConnect:
        QCOMPARE(cancel->text(), QStringLiteral("Auto Connect"));
        break;
    default:
        QCOMPARE(rig.button("buttonSync")->toolTip(), QStringLiteral("Start Sync"));
        QCOMPARE(items->count(), 0);
        QCOMPARE(rig.page->periodicSyncIndexes(), QList<uchar>{0xFF});
        break;
    }

    // The user starts again, and can cancel again.
    dongle->clearFaults();
    link->setAnswerWait(GenerousWaitMs);
    if (connecting) {
        QTRY_VERIFY(!ButtonHold::isHeld(cancel));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(rig.lists->isConnecting());
        QTRY_VERIFY(underWay());
        QTRY_VERIFY(!ButtonHold::isHeld(cancel));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!underWay());
        QVERIFY(!rig.lists->isConnecting());
    } else {
        rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess});
        QVERIFY(rig.sync());
        QCOMPARE(items->itemData(0).toInt(), 0);
        QTest::mouseClick(rig.button("m_tbStopSync"), Qt::LeftButton);
        QTRY_COMPARE(items->count(), 0);
        QVERIFY(!rig.page->isSyncing());
    }
    QCOMPARE(rig.logged(ended), 1);
    QCOMPARE(rig.tab.log->texts().filter(QStringLiteral("Dropped")).size(), 0);
}

void TestRepeatedEvents::aTakenDisconnectWithoutItsEventEndsAtTheNextRefusal_data()
{
    QTest::addColumn<bool>("fromTab"); // the connection tab's button, or the scanning page's
    QTest::addColumn<bool>("firstTaken");
    for (const bool fromTab : {true, false}) {
        const char *where = fromTab ? "tab's Disconnect" : "scanning page's Disconnect";
        QTest::addRow("%s, first taken, its event lost", where) << fromTab << true;
        QTest::addRow("%s, first refused", where) << fromTab << false;
    }
}

// The user disconnects. When the dongle takes the Disconnect but its event
// never comes, it refuses the next one, as it holds no such connection: the
// connection's page goes, its row reads "Connect" again and the log says so.
// A refusal without a Disconnect taken before leaves the connection up.
void TestRepeatedEvents::aTakenDisconnectWithoutItsEventEndsAtTheNextRefusal()
{
    QFETCH(bool, fromTab);
    QFETCH(bool, firstTaken);
    const QString command = QStringLiteral("01@07");

    EventRig rig;
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess, 0});
    QVERIFY(rig.start());
    QVERIFY(rig.report({device("112233445566")}));
    rig.clickRow(0);
    QToolButton *connect = rig.button("buttonConnect");
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_COMPARE(rig.connectionPages().size(), 1);
    ConnectionPage *page = rig.connectionPages().first();
    const QString ended = QStringLiteral("The dongle refused Disconnect of connection %1 and has no such connection: "
                                         "the connection is taken as ended.")
                              .arg(page->condix());
    const auto disconnect = [&] {
        if (fromTab) {
            QTabWidget *tabs = rig.tab.tabs();
            qobject_cast<QToolButton *>(tabs->tabBar()->tabButton(tabs->indexOf(page), QTabBar::RightSide))->click();
        } else {
            connect->click();
        }
    };
    const auto refusals = [&] {
        return rig.tab.log->texts().filter(QStringLiteral("Uplink Command Name:Disconnect Result:")).size();
    };
    if (firstTaken)
        rig.tab.dongle->withholdResult(command);
    else
        rig.tab.dongle->refuse(command, ListsBehaviour::AckBusy);
    QCOMPARE(connect->text(), QStringLiteral("Disconnect"));

    disconnect();
    QTRY_COMPARE(rig.sent(command), 1);
    QTRY_COMPARE(rig.tab.widget->link()->acknowledgements().waiting(), 0);
    // Nothing has said the connection ended.
    QCOMPARE(rig.connectionPages().size(), 1);
    QVERIFY(rig.page->hasConnection());

    disconnect();
    QTRY_COMPARE(rig.sent(command), 2);
    if (!firstTaken) {
        QTRY_COMPARE(refusals(), 2);
        QCOMPARE(rig.connectionPages().size(), 1);
        QCOMPARE(rig.logged(ended), 0);
        rig.tab.dongle->clearFaults();
        disconnect();
        QTRY_COMPARE(rig.connectionPages().size(), 0);
        return;
    }
    QTRY_COMPARE(rig.logged(ended), 1);
    QCOMPARE(refusals(), 1);
    QTRY_COMPARE(rig.connectionPages().size(), 0);
    QVERIFY(!rig.page->hasConnection());
    QCOMPARE(rig.connectedOf(0), quint8(0));
    QCOMPARE(connect->text(), QStringLiteral("Connect"));

    // The device connects again.
    rig.tab.dongle->clearFaults();
    QTest::mouseClick(connect, Qt::LeftButton);
    QTRY_COMPARE(rig.connectionPages().size(), 1);
}

void TestRepeatedEvents::aTakenStopScanWithoutItsResultEndsAtTheNextRefusal_data()
{
    QTest::addColumn<bool>("firstTaken");
    QTest::newRow("stop taken, its result lost, the next refused") << true;
    QTest::newRow("stop refused while the scan runs") << false;
}

// A Stop Scan the dongle took whose "stopped" result never comes leaves the
// button reading "Stop Scan": the next click's refusal says no scan runs, and
// the page shows the scan stopped. A refusal with no stop taken before leaves
// the scan running.
void TestRepeatedEvents::aTakenStopScanWithoutItsResultEndsAtTheNextRefusal()
{
    QFETCH(bool, firstTaken);
    const QString stopScan = QStringLiteral("01@03");
    const QString ended =
        QStringLiteral("The dongle refused Stop Scan and has no scan running: the scan is taken as stopped.");
    EventRig rig;
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    link->setAnswerWait(GenerousWaitMs);
    SimulatedDongle *dongle = rig.tab.dongle;
    QToolButton *scan = rig.button("buttonScan");
    QVERIFY(rig.startScan());

    if (firstTaken)
        dongle->withholdResult(stopScan);
    else
        dongle->refuse(stopScan, 0x0C);
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(stopScan), 1);
    QTRY_COMPARE(link->acknowledgements().waiting(), 0);
    // Without a word from the dongle the page still shows the scan.
    QVERIFY(rig.page->isScanning());
    QCOMPARE(scan->text(), QStringLiteral("Stop Scan"));

    dongle->clearFaults();
    dongle->refuse(stopScan, 0x0C);
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(stopScan), 2);
    QTRY_COMPARE(link->acknowledgements().waiting(), 0);
    if (!firstTaken) {
        // The dongle never said it stopped: the scan runs, and the button stops it.
        QVERIFY(rig.page->isScanning());
        QCOMPARE(rig.logged(ended), 0);
        dongle->clearFaults();
        QTest::mouseClick(scan, Qt::LeftButton);
        QTRY_COMPARE(scan->text(), QStringLiteral("Start Scan"));
        return;
    }
    QTRY_COMPARE(rig.logged(ended), 1);
    QVERIFY(!rig.page->isScanning());
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));

    // The user scans again, and stops it the usual way.
    dongle->clearFaults();
    QVERIFY(rig.startScan());
    QVERIFY(rig.report({device("112233445566")}));
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE(scan->text(), QStringLiteral("Start Scan"));
    QCOMPARE(rig.logged(ended), 1);
    QCOMPARE(rig.tab.log->texts().filter(QStringLiteral("Dropped")).size(), 0);
}

namespace {
// What the user stops on the scanning page, or on the connection's tab.
enum StopSubject {
    ScanRunning,
    ConnectionFromPage, // the scanning page's Disconnect
    ConnectionFromTab,  // the close button of the connection's tab
    AttemptUnderWay,    // Cancel of a Connect the dongle took
    AutoAttemptUnderWay,
    SyncBeingMadeStopped,
    SyncMadeStopped,
};
} // namespace

void TestRepeatedEvents::aStopWhoseResultFailedLeavesItRunning_data()
{
    QTest::addColumn<int>("subject");
    QTest::addColumn<QString>("command");
    // The line of the failed result; empty where the page keeps it quiet.
    QTest::addColumn<QString>("failureLine");

    QTest::newRow("Stop Scan") << int(ScanRunning) << QStringLiteral("01@03")
                               << QStringLiteral("Uplink Command Name:Stop Scan Result:");
    QTest::newRow("Disconnect on the scanning page") << int(ConnectionFromPage) << QStringLiteral("01@07")
                                                     << QStringLiteral("Uplink Command Name:Disconnect Result:");
    QTest::newRow("Disconnect on the connection's tab") << int(ConnectionFromTab) << QStringLiteral("01@07")
                                                        << QStringLiteral("Uplink Command Name:Disconnect Result:");
    QTest::newRow("Cancel Connect") << int(AttemptUnderWay) << QStringLiteral("01@49")
                                    << QStringLiteral("Uplink Command Name:Cancel Connect Result:");
    QTest::newRow("Cancel Auto Connect") << int(AutoAttemptUnderWay) << QStringLiteral("01@49")
                                         << QStringLiteral("Uplink Command Name:Cancel Connect Result:");
    QTest::newRow("Cancel Sync") << int(SyncBeingMadeStopped) << QStringLiteral("01@22") << QString();
    QTest::newRow("stop of a sync made") << int(SyncMadeStopped) << QStringLiteral("01@22") << QString();
}

// The dongle takes the user's stop, then its result fails: it could not carry
// it out, and what ran goes on. The page still shows it running, with the
// control that stops it. The dongle refuses the next stop as busy, which is
// not read as "nothing to stop": the failed result answered the stop it
// took. A stop after that ends it the usual way.
void TestRepeatedEvents::aStopWhoseResultFailedLeavesItRunning()
{
    QFETCH(int, subject);
    QFETCH(QString, command);
    QFETCH(QString, failureLine);
    const bool automatic = subject == AutoAttemptUnderWay;

    EventRig rig(automatic);
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess,
                               subject == AttemptUnderWay || automatic ? -1 : 0, ListsBehaviour::EventSuccess, 0});
    rig.lists->setAutoConnectTimeoutMs(-1);
    if (subject == SyncBeingMadeStopped)
        rig.lists->setSyncPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess});
    QVERIFY(rig.start());
    CMsg *link = rig.tab.widget->link();
    link->setAnswerWait(GenerousWaitMs);
    SimulatedDongle *dongle = rig.tab.dongle;
    auto *items = rig.widget<QComboBox>("comboBox_peerAddr");

    QToolButton *stopButton = nullptr;
    std::function<bool()> running;
    std::function<bool()> dongleRuns;
    switch (subject) {
    case ScanRunning:
        QVERIFY(rig.startScan());
        stopButton = rig.button("buttonScan");
        running = [&] { return rig.page->isScanning() && stopButton->text() == QLatin1String("Stop Scan"); };
        dongleRuns = [&] { return rig.scan->isScanning(); };
        break;
    case ConnectionFromPage:
    case ConnectionFromTab:
        QVERIFY(rig.report({device("112233445566")}));
        rig.clickRow(0);
        stopButton = rig.button("buttonConnect");
        QTest::mouseClick(stopButton, Qt::LeftButton);
        QTRY_COMPARE(rig.connectionPages().size(), 1);
        if (subject == ConnectionFromTab) {
            QTabWidget *tabs = rig.tab.tabs();
            stopButton = qobject_cast<QToolButton *>(
                tabs->tabBar()->tabButton(tabs->indexOf(rig.connectionPages().first()), QTabBar::RightSide));
            QVERIFY(stopButton);
            running = [&] { return rig.connectionPages().size() == 1 && rig.page->hasConnection(); };
        } else {
            running = [&] {
                return rig.connectionPages().size() == 1 && rig.page->hasConnection()
                    && stopButton->text() == QLatin1String("Disconnect") && rig.connectedOf(0) == 2;
            };
        }
        dongleRuns = [&] { return rig.lists->connections().size() == 1; };
        break;
    case AttemptUnderWay:
        QVERIFY(rig.report({device("112233445566")}));
        rig.clickRow(0);
        Q_FALLTHROUGH();
    case AutoAttemptUnderWay:
        stopButton = rig.button(automatic ? "buttonAutoConnect" : "buttonConnect");
        QTest::mouseClick(stopButton, Qt::LeftButton);
        QTRY_VERIFY(rig.lists->isConnecting());
        running = [&] {
            return automatic ? stopButton->text() == QLatin1String("Cancel Auto Connect") && rig.page->isAutoConnecting()
                             : stopButton->text() == QLatin1String("Cancel") && rig.connectedOf(0) == 1
                    && !rig.button("buttonScan")->isEnabled();
        };
        dongleRuns = [&] { return rig.lists->isConnecting(); };
        break;
    default:
        QVERIFY(rig.startScan());
        QVERIFY(rig.report({device("0102030405c0", 0x50)}));
        rig.clickRow(0);
        if (subject == SyncMadeStopped) {
            QVERIFY(rig.sync());
            stopButton = rig.button("m_tbStopSync");
            running = [&] { return items->count() == 1 && rig.page->isSyncing(); };
        } else {
            stopButton = rig.button("buttonSync");
            QTest::mouseClick(stopButton, Qt::LeftButton);
            QTRY_COMPARE(rig.lists->syncs().size(), 1);
            running = [&] {
                return stopButton->toolTip() == QLatin1String("Cancel Sync") && rig.page->isSyncing()
                    && !rig.button("buttonScan")->isEnabled();
            };
        }
        dongleRuns = [&] { return rig.lists->syncs().size() == 1; };
        break;
    }
    // The dongle has said it took the start.
    QTRY_COMPARE(link->acknowledgements().waiting(), 0);
    QVERIFY(running());

    if (subject == ScanRunning)
        rig.scan->stopFates().set(command, StopFates::failsThenBusy());
    else
        rig.lists->stopFates().set(command, StopFates::failsThenBusy());
    UplinkRecorder read(link);
    // Everything the dongle sent before has been handled once this comes.
    const auto allHeard = [&](const QByteArray &marker) {
        dongle->sendDongleLog(marker);
        return QTest::qWaitFor([&] {
            return !read.lines().filter(QStringLiteral("sig_rcvDongleLog")).filter(QString::fromLatin1(marker.toHex()))
                        .isEmpty();
        });
    };
    const auto takenAsEnded = [&] { return rig.tab.log->texts().filter(QStringLiteral("The dongle refused")).size(); };

    // Taken, and its result fails: the page shows it running, and the dongle runs it.
    QTest::mouseClick(stopButton, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(command), 1);
    QVERIFY(allHeard("first stop answered"));
    if (!failureLine.isEmpty())
        QCOMPARE(rig.tab.log->texts().filter(failureLine).size(), 1);
    QVERIFY(dongleRuns());
    QVERIFY(running());
    QVERIFY(stopButton->isEnabled());

    // Refused as busy: the stop it took was answered, so nothing ended.
    QTest::mouseClick(stopButton, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(command), 2);
    QVERIFY(allHeard("second stop answered"));
    QVERIFY(dongleRuns());
    QVERIFY(running());
    QCOMPARE(takenAsEnded(), 0);

    // The next stop is carried out and ends it.
    QTest::mouseClick(stopButton, Qt::LeftButton);
    QTRY_COMPARE(rig.sent(command), 3);
    QTRY_VERIFY(!running());
    QVERIFY(!dongleRuns());
    QCOMPARE(takenAsEnded(), 0);
    QCOMPARE(rig.tab.log->texts().filter(QStringLiteral("Dropped")).size(), 0);
}

QTEST_MAIN(TestRepeatedEvents)
#include "tst_repeatedevents.moc"
