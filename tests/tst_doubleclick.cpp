/*
 * Checks that the buttons which send commands on the scan, connection, advertising, toolbar,
 * CIG/CIS, BIG, L2CAP and PSM-register pages send one command per double click or per two quick
 * clicks. Most tests run twice through Gesture rows, once per way of clicking. A rig opens the
 * page on a link to a simulated dongle. The test then holds back the acknowledgement of the
 * command it expects, clicks twice, waits for that command and waits kSettleMs more before
 * counting it. Next it releases the acknowledgement and checks the page's new state, the send
 * count and usually the log. initTestCase must register the pages and metatypes before any test
 * runs.
 */
#include "advertisingpages.h"
#include "advertisingwidget.h"
#include "advrig.h"
#include "cadvbasewidget.h"
#include "buttonhold.h"
#include "cconnectionwidget.h"
#include "ccigciswidget.h"
#include "cigdatatablemodel.h"
#include "cisdatatablemodel.h"
#include "cl2capwidget.h"
#include "cmsg.h"
#include "cregisterpsmdialog.h"
#include "datafolder.h"
#include "devicestablemodel.h"
#include "dongletabrig.h"
#include "l2caprig.h"
#include "linkrig.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "recordinglogger.h"
#include "scanpagerig.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_big.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "slavebigdatatablemodel.h"
#include "slavebigwidget.h"
#include "widgetprobe.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// A double click on a button that sends is one click: the button sends
// nothing more until its command is answered, and a deliberate click after
// the answer does what the button then says.

namespace {

// QFETCH picks one value per data row; Q_DECLARE_METATYPE further down lets QTest carry it as a
// column.
enum class Gesture { DoubleClick, TwoClicks };

// The dongle answers at the earliest on the link's next send tick, so the
// second click of a double click comes before any answer: the tests hold the
// acknowledgement back to make that so on a loaded machine too.
constexpr int kGapMs = 40;
// Long enough for a second command to leave on a machine under load.
constexpr int kSettleMs = 400;

// As the window system delivers a double click (press, release, the second
// press as a double-click event, release), or two whole clicks 40 ms apart.
void clickTwice(QAbstractButton *button, Gesture gesture)
{
    // The first click is always a whole click; only the second one differs between the gestures.
    QTest::mouseClick(button, Qt::LeftButton);
    if (gesture == Gesture::DoubleClick) {
        // The delay argument makes this second press arrive kGapMs after the first click.
        QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(), kGapMs);
        // This release completes the second click of the sequence described above, and a
        // QAbstractButton only acts once the button is released.
        QTest::mouseRelease(button, Qt::LeftButton);
    } else {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(), kGapMs);
    }
}

// Adds one Gesture column with two rows, so every test whose _data slot calls this runs once for
// each gesture.
void addGestureRows()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::newRow("double click") << Gesture::DoubleClick;
    QTest::newRow("two clicks 40 ms apart") << Gesture::TwoClicks;
}

// fromHex turns "112233445566" into a six-byte address; each call builds a fresh advertiser with
// the same fixed types.
SimAdvertiser advertiser(const char *addrHex)
{
    SimAdvertiser a;
    a.addr = QByteArray::fromHex(addrHex);
    a.addrType = 0;
    a.advType = 0x03;
    return a;
}

// A scanning page whose dongle also keeps connections.
struct ConnectingRig : ScanPageRig
{
    // The lists behaviour is installed on the dongle and tied to the scan behaviour before any
    // test calls open().
    ConnectingRig()
    {
        lists = ListsBehaviour::install(dongle);
        scan->followSyncsOf(lists);
    }

    // clickTwice drives the buttons with QTest mouse events, so the page is sized, shown and
    // awaited until it is exposed; false if opening fails or no exposure comes.
    bool openShown()
    {
        if (!open())
            return false;
        page->resize(1280, 720);
        page->show();
        return QTest::qWaitForWindowExposed(page);
    }

    // Selecting the row alone emits no clicked signal, so the page's click handler is called by
    // hand. Row 0 is taken to be the reported device; false only if the report could not be fed.
    bool discoverAndChoose(const SimAdvertiser &device)
    {
        if (!feed(ScanBehaviour::advertisingReport(device)))
            return false;
        auto *view = widget<QTableView>(QStringLiteral("tableView_devices"));
        view->setCurrentIndex(page->devicesModel()->index(0, 0));
        page->onTableView_devicesClicked(view->currentIndex());
        return true;
    }

    QToolButton *button(const char *name) const { return widget<QToolButton>(QString::fromLatin1(name)); }

    // A line counts if it is at Error level or if its text begins with "Dropped ", whatever its
    // level; the tests require zero.
    int errorsAndDrops() const
    {
        int count = 0;
        for (const auto &line : recorder->lines()) {
            if (line.second == LogLevel::Error || line.first.startsWith(QLatin1String("Dropped ")))
                ++count;
        }
        return count;
    }

    // Set in the constructor; tests use it to choose how the dongle answers a connect.
    ListsBehaviour *lists = nullptr;
};

// The central CIG page on a link to the simulated dongle with one ACL
// connection, brought to one stream up through its own buttons.
struct CisRig
{
    // IsoBehaviour is installed before openAndSync. The page is built even if opening failed;
    // opened keeps the result, and bringOneStreamUp checks it first.
    CisRig() : rig(QStringLiteral("doubleclick-cis"), 2)
    {
        iso = IsoBehaviour::install(rig.dongle);
        opened = rig.openAndSync();
        page = new CCigCisWidget(&rig.link, &rig.logs, &settings, &acl, QStringLiteral("doubleclick-cis"));
        page->resize(1280, 720);
        page->show();
    }
    // The page is deleted before the members it was given pointers to are destroyed, then the
    // rig's data folder is removed.
    ~CisRig()
    {
        delete page;
        QDir(Platform::dataFolder() + QStringLiteral("/doubleclick-cis")).removeRecursively();
    }

    QToolButton *button(const char *name) const { return WidgetProbe::child<QToolButton>(page, name); }
    int framesOf(const char *id) const { return rig.dongle.receivedBytesOf(QString::fromLatin1(id)).size(); }
    // The answerer is armed before the click, so it is ready for the dialog the click opens and
    // presses its OK button; returns whether that happened.
    bool addWithItsDialog(const char *name)
    {
        ModalAnswerer answerer;
        answerer.click("pushButton_ok");
        button(name)->click();
        return answerer.waitUntilAnswered();
    }
    // Adds a CIG and a CIS, selects the CIS, sets the CIG, waits for a CIS handle, ticks the row,
    // creates the CIS and waits for panel(96). It stops with false at the first step that fails.
    bool bringOneStreamUp()
    {
        if (!opened || !addWithItsDialog("toolButton_AddCIG") || !addWithItsDialog("toolButton_AddCIS"))
            return false;
        auto *cisView = WidgetProbe::child<QTableView>(page, "CIStableView");
        cisView->setCurrentIndex(page->cisModel()->index(0, 0));
        page->on_manageCIS_changed(page->cisModel()->index(0, 0));
        button("toolButton_setCIG")->click();
        // value(0) gives a default record while the list is empty, so the wait keeps polling
        // instead of failing; each wait allows up to 30 000 ms.
        if (!QTest::qWaitFor([&] { return !page->cisModel()->records().value(0).cisHandle.isEmpty(); }, 30000))
            return false;
        // The first CIS row is ticked before createCIS is pressed.
        page->cisModel()->setData(page->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        if (!addWithItsDialog("toolButton_createCIS"))
            return false;
        return QTest::qWaitFor([&] { return page->panel(96); }, 30000);
    }

    LinkRig rig;
    IsoBehaviour *iso = nullptr;
    QMap<QString, QVariant> settings;
    QVector<quint8> acl = {0};
    CCigCisWidget *page = nullptr;
    bool opened = false;
};

// The broadcaster's BIG page on a link to the simulated dongle, one BIG listed.
struct BigRig
{
    // Unlike CisRig, the returned IsoBehaviour is not kept; the BIG behaviour is given a first
    // handle of 16.
    BigRig() : rig(QStringLiteral("doubleclick-big"), 2)
    {
        IsoBehaviour::install(rig.dongle);
        BigBehaviour::install(rig.dongle)->setFirstHandle(16);
        opened = rig.openAndSync();
        page = new SlaveBIGWidget(&rig.link, &rig.logs, &settings, QStringLiteral("doubleclick-big"));
        page->resize(1280, 720);
        page->show();
    }
    ~BigRig()
    {
        delete page;
        QDir(Platform::dataFolder() + QStringLiteral("/doubleclick-big")).removeRecursively();
    }

    // The record goes straight into the page's on_rcvBIGPara slot, and exactly one row must
    // result; the row is then selected and its change handler called by hand, as in ConnectingRig.
    bool listOneBig()
    {
        slaveBigPara record;
        record.bigId = QStringLiteral("0");
        record.numBis = QStringLiteral("2");
        record.sduInterval = QStringLiteral("10000");
        record.maxSdu = QStringLiteral("100");
        record.transportLatency = QStringLiteral("20");
        record.rtn = QStringLiteral("2");
        record.phy = QStringLiteral("2");
        record.packing = QStringLiteral("1");
        record.framing = QStringLiteral("0");
        record.encryption = QStringLiteral("0");
        record.broadcastCode = QStringLiteral("00000000000000000000000000000000");
        page->advIndex = QStringLiteral("3");
        page->on_rcvBIGPara(record);
        if (page->bigModel()->rowCount() != 1)
            return false;
        auto *view = WidgetProbe::child<QTableView>(page, "tableView_BIG");
        view->setCurrentIndex(page->bigModel()->index(0, 0));
        page->on_BIGTableView_changed(page->bigModel()->index(0, 0));
        return true;
    }
    QToolButton *button(const char *name) const { return WidgetProbe::child<QToolButton>(page, name); }
    int framesOf(const char *id) const { return rig.dongle.receivedBytesOf(QString::fromLatin1(id)).size(); }
    // value(0) gives a default record's status when no BIG is listed.
    int status() const { return page->bigModel()->records().value(0).status; }

    LinkRig rig;
    QMap<QString, QVariant> settings;
    SlaveBIGWidget *page = nullptr;
    bool opened = false;
};

} // namespace

// Placed at global scope, after the anonymous namespace closes, so addColumn<Gesture> and QFETCH
// can carry the enum.
Q_DECLARE_METATYPE(Gesture)

class TestDoubleClick : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: the pages are registered here, and cleanupTestCase unregisters
    // them after the last test.
    void initTestCase()
    {
        registerAdvertisingPages();
        qRegisterMetaType<cigParameter>();
        qRegisterMetaType<cisParameter>();
    }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }
    void startAndStopScanTakeOneClickEach_data() { addGestureRows(); }
    void startAndStopScanTakeOneClickEach();
    void connectTakesOneClickAndALaterCancelWorks_data() { addGestureRows(); }
    void connectTakesOneClickAndALaterCancelWorks();
    void disconnectTakesOneClickAndConnectsNothing_data() { addGestureRows(); }
    void disconnectTakesOneClickAndConnectsNothing();
    void connectionTabsDisconnectTakesOneClick_data() { addGestureRows(); }
    void connectionTabsDisconnectTakesOneClick();
    void anAnswerThatNeverTakesReleasesTheButton_data();
    void anAnswerThatNeverTakesReleasesTheButton();
    void advertisingStartAndStopTakeOneClickEach_data() { addGestureRows(); }
    void advertisingStartAndStopTakeOneClickEach();
    void toolbarResetTakesOneClick_data() { addGestureRows(); }
    void toolbarResetTakesOneClick();
    void disconnectCisTakesOneClick_data() { addGestureRows(); }
    void disconnectCisTakesOneClick();
    void createAndTerminateBigTakeOneClickEach_data() { addGestureRows(); }
    void createAndTerminateBigTakeOneClickEach();
    void channelDisconnectTakesOneClick_data() { addGestureRows(); }
    void channelDisconnectTakesOneClick();
    void registerPsmTakesOneClick_data() { addGestureRows(); }
    void registerPsmTakesOneClick();
};

void TestDoubleClick::startAndStopScanTakeOneClickEach()
{
    QFETCH(Gesture, gesture);
    ConnectingRig rig;
    QVERIFY(rig.openShown());
    QToolButton *scan = rig.button("buttonScan");

    // The scan start's acknowledgement is held, so both clicks land while the button still waits
    // for its answer.
    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@3D"));
    clickTwice(scan, gesture);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D")));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@3D")).size(), 1);
    // Waiting for its answer: the button stays what it was, and is held.
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(ButtonHold::isHeld(scan));
    // Nor did the second click act as Stop Scan: the command that Stop Scan sends, 01@03 below,
    // has not gone out.
    QCOMPARE(rig.downlinks(QStringLiteral("01@03")).size(), 0);

    rig.dongle.releaseHeld();
    // Only once the answer arrives does the text turn to Stop Scan; the hold must lift as well.
    QVERIFY(ScanPageRig::waitUntil([&] { return scan->text() == QLatin1String("Stop Scan"); }));
    QVERIFY(ScanPageRig::waitUntil([&] { return !ButtonHold::isHeld(scan); }));
    QVERIFY(rig.page->isScanning());

    // The same check for stopping, with 01@03 held this time.
    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    clickTwice(scan, gesture);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@03")));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@03")).size(), 1);
    QCOMPARE(scan->text(), QStringLiteral("Stop Scan"));
    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return scan->text() == QLatin1String("Start Scan"); }));
    // The extra wait after the text flips back lets any late send from the second click arrive, so
    // the final counts of 1 for each command would catch it.
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@3D")).size(), 1);
    QCOMPARE(rig.downlinks(QStringLiteral("01@03")).size(), 1);
    QCOMPARE(rig.errorsAndDrops(), 0);
}

void TestDoubleClick::connectTakesOneClickAndALaterCancelWorks()
{
    QFETCH(Gesture, gesture);
    ConnectingRig rig;
    QVERIFY(rig.openShown());
    QVERIFY(rig.discoverAndChoose(advertiser("112233445566")));
    // The attempt stays under way until it is cancelled.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    QToolButton *connect = rig.button("buttonConnect");
    QCOMPARE(connect->text(), QStringLiteral("Connect"));

    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@3F"));
    clickTwice(connect, gesture);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3F")));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@3F")).size(), 1);
    // 01@49 is what Cancel sends (see below); none here means the second click did not cancel the
    // attempt it had just started.
    QCOMPARE(rig.downlinks(QStringLiteral("01@49")).size(), 0);
    QVERIFY(ButtonHold::isHeld(connect));
    QVERIFY(rig.page->isConnecting());
    // It does not turn into its opposite before the answer.
    QCOMPARE(connect->text(), QStringLiteral("Connect"));

    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return !ButtonHold::isHeld(connect); }));
    QCOMPARE(connect->text(), QStringLiteral("Cancel"));
    QCOMPARE(rig.downlinks(QStringLiteral("01@49")).size(), 0);

    // A deliberate click once Connect was answered cancels the attempt.
    QTest::qWait(QApplication::doubleClickInterval());
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@49")));
    QVERIFY(ScanPageRig::waitUntil([&] { return connect->text() == QLatin1String("Connect"); }));
    QVERIFY(!rig.page->isConnecting());
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@3F")).size(), 1);
    QCOMPARE(rig.downlinks(QStringLiteral("01@49")).size(), 1);
    QCOMPARE(rig.errorsAndDrops(), 0);
}

void TestDoubleClick::disconnectTakesOneClickAndConnectsNothing()
{
    QFETCH(Gesture, gesture);
    ConnectingRig rig;
    QVERIFY(rig.openShown());
    QVERIFY(rig.discoverAndChoose(advertiser("112233445566")));
    // Unlike the plan in the previous test, this one lets the connection complete, so the button
    // turns into Disconnect.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess, 0});
    QToolButton *connect = rig.button("buttonConnect");
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(ScanPageRig::waitUntil([&] { return connect->text() == QLatin1String("Disconnect"); }));
    QVERIFY(ScanPageRig::waitUntil([&] { return !ButtonHold::isHeld(connect); }));
    // Waits out the double-click interval so the gesture below does not pair with the Connect
    // click.
    QTest::qWait(QApplication::doubleClickInterval());

    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@07"));
    clickTwice(connect, gesture);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@07")));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("01@07")).size(), 1);
    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return connect->text() == QLatin1String("Connect"); }));
    QTest::qWait(kSettleMs);
    // Neither a second Disconnect nor a Connect that would bring the device back.
    QCOMPARE(rig.downlinks(QStringLiteral("01@07")).size(), 1);
    // One 01@3F is the Connect made above; a second one would mean the extra click reconnected.
    QCOMPARE(rig.downlinks(QStringLiteral("01@3F")).size(), 1);
    QVERIFY(!rig.page->hasConnection());
    QCOMPARE(rig.errorsAndDrops(), 0);
}

void TestDoubleClick::connectionTabsDisconnectTakesOneClick()
{
    QFETCH(Gesture, gesture);
    DongleTabRig rig(QStringLiteral("Dongle1"));
    // Behaviours are installed and the connect plan set before start(), so the dongle tab opens
    // with them in place.
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    installScanBehaviour(*rig.dongle)->followSyncsOf(lists);
    lists->setConnectPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess, 0});
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    CConnectionWidget *scanning = rig.widget->connectionWidget();
    rig.dongle->sendUplink(ScanBehaviour::advertisingReport(advertiser("112233445566")));
    QVERIFY(QTest::qWaitFor([&] { return scanning->devices().size() == 1; }));
    auto *view = scanning->findChild<QTableView *>(QStringLiteral("tableView_devices"));
    // A real click at the centre of row 0 in the viewport selects the device the way a user would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(scanning->devicesModel()->index(0, 0)).center());
    QTest::mouseClick(scanning->findChild<QToolButton *>(QStringLiteral("buttonConnect")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return rig.countOf<ConnectionPage>() == 1; }, 30000));
    ConnectionPage *page = nullptr;
    // The connection page is found by looking through the tabs; its close button sits on the tab
    // bar's right side and must exist.
    for (int i = 0; i < rig.tabs()->count() && !page; ++i)
        page = qobject_cast<ConnectionPage *>(rig.tabs()->widget(i));
    auto *close =
        qobject_cast<QToolButton *>(rig.tabs()->tabBar()->tabButton(rig.tabs()->indexOf(page), QTabBar::RightSide));
    QVERIFY(close);
    QTest::qWait(QApplication::doubleClickInterval());
    const auto sent = [&](const char *id) { return rig.dongle->receivedIds().count(QString::fromLatin1(id)); };

    // Here the disconnect is the tab's close button; its 01@07 acknowledgement is held while it is
    // clicked twice.
    rig.dongle->holdAcknowledgementAside(QStringLiteral("01@07"));
    clickTwice(close, gesture);
    QVERIFY(QTest::qWaitFor([&] { return sent("01@07") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent("01@07"), 1);
    rig.dongle->releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return rig.countOf<ConnectionPage>() == 0; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent("01@07"), 1);
    // 01@3F still at 1 shows the double click did not connect again after the tab closed.
    QCOMPARE(sent("01@3F"), 1);
    for (const auto &line : rig.log->lines())
        QVERIFY2(line.second != LogLevel::Error, qPrintable(line.first));
}

void TestDoubleClick::anAnswerThatNeverTakesReleasesTheButton_data()
{
    // "refused" gets a busy answer to the first scan start; "lost" gets no answer to it at all.
    QTest::addColumn<bool>("refused");
    QTest::newRow("refused") << true;
    QTest::newRow("lost") << false;
}

void TestDoubleClick::anAnswerThatNeverTakesReleasesTheButton()
{
    QFETCH(bool, refused);
    ConnectingRig rig;
    QVERIFY(rig.openShown());
    // The link's answer wait is set before the click, so the lost case releases the button within
    // that wait.
    rig.link.setAnswerWait(600);
    QToolButton *scan = rig.button("buttonScan");
    // Which::first(1) affects only the first 01@3D, so the second click's command goes through.
    if (refused)
        rig.dongle.refuse(QStringLiteral("01@3D"), ListsBehaviour::AckBusy, SimulatedDongle::Which::first(1));
    else
        rig.dongle.loseCommand(QStringLiteral("01@3D"), SimulatedDongle::Which::first(1));

    QTest::mouseClick(scan, Qt::LeftButton);
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D")));
    // Whether refused or lost, the hold must lift and the button must keep its old text, with one
    // send so far.
    QVERIFY(ScanPageRig::waitUntil([&] { return !ButtonHold::isHeld(scan); }));
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QCOMPARE(rig.downlinks(QStringLiteral("01@3D")).size(), 1);

    // Nothing is stuck: the next click starts the scan.
    QTest::mouseClick(scan, Qt::LeftButton);
    QVERIFY(ScanPageRig::waitUntil([&] { return scan->text() == QLatin1String("Stop Scan"); }));
    QCOMPARE(rig.downlinks(QStringLiteral("01@3D")).size(), 2);
}

void TestDoubleClick::advertisingStartAndStopTakeOneClickEach()
{
    QFETCH(Gesture, gesture);
    DongleTabRig rig(QStringLiteral("Dongle1"));
    AdvertisingBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    // Tab 1 is made current so that the advertising page below is the one shown and clicked.
    rig.widget->pageTabWidget()->setCurrentIndex(1);
    QWidget *page = rig.widget->advertisingPage();
    QVERIFY(page);
    auto *start = page->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));

    // One legacy set is added, given a local name and selected in row 0 before Start is pressed.
    AdvPageDriver::addSet(page, QStringLiteral("Legacy Advertising"), 0);
    AdvForms::apply(AdvPageDriver::shownForm(page), {QStringLiteral("adv:Complete Local Name=abc")});
    AdvPageDriver::press(page, 0);
    const auto sent = [&](const char *id) { return rig.dongle->receivedIds().count(QString::fromLatin1(id)); };
    // The enable step is the last of a start: the button waits for it too.
    rig.dongle->holdAcknowledgementAside(QStringLiteral("01@27"));
    clickTwice(start, gesture);
    QVERIFY(QTest::qWaitFor([&] { return sent("01@27") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    // 01@23, also sent by the start, went out once along with the held enable.
    QCOMPARE(sent("01@23"), 1);
    QCOMPARE(sent("01@27"), 1);
    QVERIFY(ButtonHold::isHeld(start));
    rig.dongle->releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return AdvPageDriver::rowAdvertising(page, 0); }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return !ButtonHold::isHeld(start); }, 30000));
    QTest::qWait(QApplication::doubleClickInterval());

    // The same button now stops advertising; the stop sends 01@29, whose acknowledgement is held.
    rig.dongle->holdAcknowledgementAside(QStringLiteral("01@29"));
    clickTwice(start, gesture);
    QVERIFY(QTest::qWaitFor([&] { return sent("01@29") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent("01@29"), 1);
    rig.dongle->releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return !AdvPageDriver::rowAdvertising(page, 0); }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent("01@29"), 1);
    // 01@27 still at 1 shows the second click of the stop did not start advertising again.
    QCOMPARE(sent("01@27"), 1);
    for (const auto &line : rig.log->lines())
        QVERIFY2(line.second != LogLevel::Error, qPrintable(line.first));
}

void TestDoubleClick::toolbarResetTakesOneClick()
{
    QFETCH(Gesture, gesture);
    DongleTabRig rig(QStringLiteral("Dongle1"));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    auto *reset = rig.widget->findChild<QToolButton *>(QStringLiteral("toolButton_reset"));
    // The reset button must exist and be enabled, or the clicks below would prove nothing.
    QVERIFY(reset && reset->isEnabled());
    rig.dongle->holdAcknowledgementAside(QStringLiteral("00@01"));
    clickTwice(reset, gesture);
    QVERIFY(QTest::qWaitFor([&] { return rig.dongle->receivedIds().count(QStringLiteral("00@01")) == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.dongle->receivedIds().count(QStringLiteral("00@01")), 1);
    rig.dongle->releaseHeld();
    // This test checks only the single send and that the hold lifts, not the log.
    QVERIFY(QTest::qWaitFor([&] { return !ButtonHold::isHeld(reset); }, 30000));
}

void TestDoubleClick::disconnectCisTakesOneClick()
{
    QFETCH(Gesture, gesture);
    CisRig rig;
    QVERIFY(rig.bringOneStreamUp());
    // Waits out the double-click interval so the clicks made while bringing the stream up cannot
    // pair with the gesture.
    QTest::qWait(QApplication::doubleClickInterval());
    QToolButton *disconnect = rig.button("toolButton_disconnect");
    QVERIFY(disconnect->isEnabled());

    rig.rig.dongle.holdAcknowledgementAside(QStringLiteral("06@0D"));
    clickTwice(disconnect, gesture);
    QVERIFY(QTest::qWaitFor([&] { return rig.framesOf("06@0D") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.framesOf("06@0D"), 1);
    QVERIFY(ButtonHold::isHeld(disconnect));
    rig.rig.dongle.releaseHeld();
    // The stream's panel (96) disappears once the held acknowledgement is released.
    QVERIFY(QTest::qWaitFor([&] { return !rig.page->panel(96); }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.framesOf("06@0D"), 1);
    for (const auto &line : rig.rig.recorder->lines())
        QVERIFY2(line.second != LogLevel::Error, qPrintable(line.first));
}

void TestDoubleClick::createAndTerminateBigTakeOneClickEach()
{
    QFETCH(Gesture, gesture);
    BigRig rig;
    QVERIFY(rig.opened);
    QVERIFY(rig.listOneBig());
    QToolButton *create = rig.button("toolButton_createBIG");
    QToolButton *terminate = rig.button("toolButton_terminateBIG");

    rig.rig.dongle.holdAcknowledgementAside(QStringLiteral("06@07"));
    clickTwice(create, gesture);
    QVERIFY(QTest::qWaitFor([&] { return rig.framesOf("06@07") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.framesOf("06@07"), 1);
    rig.rig.dongle.releaseHeld();
    // The create is taken as done when the row's status reads 1 and the hold has lifted; then
    // terminate must be enabled.
    QVERIFY(QTest::qWaitFor([&] { return rig.status() == 1 && !ButtonHold::isHeld(create); }, 30000));
    QTest::qWait(QApplication::doubleClickInterval());
    QVERIFY(terminate->isEnabled());

    rig.rig.dongle.holdAcknowledgementAside(QStringLiteral("06@08"));
    clickTwice(terminate, gesture);
    QVERIFY(QTest::qWaitFor([&] { return rig.framesOf("06@08") == 1; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.framesOf("06@08"), 1);
    QVERIFY(ButtonHold::isHeld(terminate));
    rig.rig.dongle.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return rig.page->bigModel()->rowCount() == 0; }, 30000));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.framesOf("06@08"), 1);
    // Each command was sent once, so neither double click repeated its own command or triggered
    // the other one.
    QCOMPARE(rig.framesOf("06@07"), 1);
    for (const auto &line : rig.rig.recorder->lines())
        QVERIFY2(line.second != LogLevel::Error, qPrintable(line.first));
}

void TestDoubleClick::channelDisconnectTakesOneClick()
{
    QFETCH(Gesture, gesture);
    L2capRig rig;
    QVERIFY(rig.open());
    // The channel is created before the page is shown; row 0 of the list is that channel, and
    // Remove acts on the current row.
    QVERIFY(rig.createChannel(64));
    rig.page->resize(1280, 720);
    rig.page->show();
    auto *list = WidgetProbe::child<QListWidget>(rig.page.get(), "listWidget");
    list->setCurrentRow(0);
    auto *remove = WidgetProbe::child<QToolButton>(rig.page.get(), "toolButtonRemove");

    rig.rig.dongle.holdAcknowledgementAside(QStringLiteral("04@13"));
    clickTwice(remove, gesture);
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@13")).size() == 1; }));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("04@13")).size(), 1);
    rig.rig.dongle.releaseHeld();
    // The channel leaves the list only after its held acknowledgement is released.
    QVERIFY(L2capRig::waitUntil([&] { return list->count() == 0; }));
    QTest::qWait(kSettleMs);
    QCOMPARE(rig.downlinks(QStringLiteral("04@13")).size(), 1);
    for (const auto &line : rig.rig.recorder->lines())
        QVERIFY2(line.second != LogLevel::Error, qPrintable(line.first));
}

// A dialog whose button sends and which stays open.
void TestDoubleClick::registerPsmTakesOneClick()
{
    QFETCH(Gesture, gesture);
    LinkRig rig(QStringLiteral("doubleclick-psm"), 5);
    L2capBehaviour::install(rig.dongle);
    CRegisterPSMDialog dialog(&rig.link, &rig.logs);
    dialog.show();
    QVERIFY(rig.openAndSync());
    // The dialog is shown before the link opens; the PSM field is filled once, and each click of
    // Register sends 04@0D.
    QVERIFY(L2capRig::setFormField(&dialog, QStringLiteral("LS PSM"), QStringLiteral("128")));
    auto *registerButton = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonRegister"));
    const auto sent = [&] { return rig.dongle.receivedBytesOf(QStringLiteral("04@0D")).size(); };

    rig.dongle.holdAcknowledgementAside(QStringLiteral("04@0D"));
    clickTwice(registerButton, gesture);
    QVERIFY(LinkRig::waitUntil([&] { return sent() == 1; }));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent(), 1);
    rig.dongle.releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return dialog.psmEntries().size() == 1 && !ButtonHold::isHeld(registerButton); }));
    QTest::qWait(kSettleMs);
    QCOMPARE(sent(), 1);
    // Comparing the whole list also rules out a second entry for the same PSM.
    QCOMPARE(dialog.psmEntries(), QStringList{QStringLiteral("psm: 128")});
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestDoubleClick)
#include "tst_doubleclick.moc"
