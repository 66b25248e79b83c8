/*
 * Drives the connection page's connect, cancel, auto-connect, disconnect, periodic sync and
 * discovery-table paths against a simulated dongle with Qt Test. Each test builds a ConnectRig,
 * opens it, feeds advertising reports or events through the simulation and clicks the page's
 * buttons. It then checks the downlink frames, the signals caught by QSignalSpy, button texts,
 * each row's "connected" marker and recorded log lines. The rig installs a ListsBehaviour on the
 * dongle; before acting, a test sets that behaviour's plans to choose how connects and syncs are
 * acknowledged and ended. Answers arrive asynchronously, so checks after a click go through
 * waitUntil or waitForDownlink, not immediate comparisons.
 */
#include "buttonhold.h"
#include "cconnectionwidget.h"
#include "heldwindow.h"
#include "pageinterfaces.h"
#include "devicestablemodel.h"
#include "framebuilder.h"
#include "modalanswerer.h"
#include "recordinglogger.h"
#include "scanpagerig.h"
#include "searchbox.h"
#include "serialportthread.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "uplinkfield.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QtTest>

// Lets QSignalSpy arguments be read back with value<ConnectionPage *>() in the connectSuccess
// checks; initTestCase also registers the type at run time.
Q_DECLARE_METATYPE(ConnectionPage *)

namespace {

using Device = ListsBehaviour::Device;

// Device number n of a crowd.
SimAdvertiser numbered(int n)
{
    // Gives each n its own six-byte address so a crowd of any size up to 65536 has distinct
    // devices; the remaining four bytes are all 0x5a.
    SimAdvertiser a;
    a.addr = QByteArray(6, '\x5a');
    // The low byte of n goes first and the next byte second: n = 3 gives 03 00 5a 5a 5a 5a, which
    // the page shows reversed as 5a:5a:5a:5a:00:03, the text the search test types.
    a.addr[0] = char(n & 0xFF);
    a.addr[1] = char((n >> 8) & 0xFF);
    a.addrType = 1;
    a.advType = 0x03;
    return a;
}

SimAdvertiser advertiser(const char *addrHex, quint8 type = 0, quint8 advType = 0x03)
{
    // The hex string is taken in stored byte order, so "112233445566" is displayed by the page as
    // 66:55:44:33:22:11.
    SimAdvertiser a;
    a.addr = QByteArray::fromHex(addrHex);
    a.addrType = type;
    a.advType = advType;
    return a;
}

// A rig whose dongle also keeps connections, syncs and lists.
struct ConnectRig : ScanPageRig
{
    // `extra` is passed to ScanPageRig unchanged; tests use it for settings such as
    // "5_0_conn_type" or "type".
    explicit ConnectRig(const QMap<QString, QVariant> &extra = {}) : ScanPageRig(extra)
    {
        // The lists behaviour must be installed before any test sets a connect or sync plan on it,
        // since every test reaches it through `lists`.
        lists = ListsBehaviour::install(dongle);
        // Ties the scan behaviour to the syncs kept by the lists behaviour, so both work from the
        // same sync state.
        scan->followSyncsOf(lists);
    }

    // Reports the devices and selects row `row` as the user would.
    bool discoverAndChoose(const QList<SimAdvertiser> &devices, int row)
    {
        // Turns each advertiser into an advertising report in list order, so row i of the table is
        // devices[i] when the table starts empty.
        QList<QByteArray> reports;
        for (const SimAdvertiser &a : devices)
            reports << ScanBehaviour::advertisingReport(a);
        // If feeding fails, nothing is chosen and the caller's QVERIFY fails on false.
        if (!feed(reports))
            return false;
        choose(row);
        return true;
    }

    // Scans, and chooses a periodic advertiser (SID 3) as the only device.
    bool scanAndChoosePeriodicTrain(SimAdvertiser *train)
    {
        *train = advertiser("0102030405c0", 1, 0x01);
        // These values reappear in the sync command that periodicSync checks: address
        // 0102030405c0, address type 01 and SID 03.
        train->periodicInterval = 0x50;
        train->advSid = 3;
        button("buttonScan")->click();
        // Reports are fed only once the page is scanning; with && the device is not reported when
        // the wait fails.
        return ScanPageRig::waitUntil([&] { return page->isScanning(); }) && discoverAndChoose({*train}, 0);
    }

    void choose(int row)
    {
        // Setting the current index does not emit the view's clicked signal, so the page's click
        // handler is called directly with the same index, as a user's click would reach it.
        auto *view = widget<QTableView>(QStringLiteral("tableView_devices"));
        view->setCurrentIndex(page->devicesModel()->index(row, 0));
        page->onTableView_devicesClicked(view->currentIndex());
    }

    // Reads the row's "connected" byte; the tests compare it with 0 when idle, 1 while connecting
    // and 2 once connected. The row must exist, since devices().at(row) is used unchecked.
    quint8 connectedOf(int row) const
    {
        const QByteArray connected = page->devices().at(row).value(QStringLiteral("connected"));
        // 0xEE is returned for a row with no "connected" field, a value none of the tests expect,
        // so a missing field fails every comparison.
        return connected.isEmpty() ? quint8(0xEE) : quint8(connected.at(0));
    }

    // Finds the tool button by object name in the rig's widget tree.
    QToolButton *button(const char *name) const { return widget<QToolButton>(QString::fromLatin1(name)); }
    // A button sends nothing until what its last click sent is answered: a
    // deliberate second click (Cancel after Connect) comes after that.
    bool waitAnswered(const char *name) const
    {
        // Polls until ButtonHold no longer holds the button; a click made while it is held would
        // send nothing.
        return ScanPageRig::waitUntil([&] { return !ButtonHold::isHeld(button(name)); });
    }

    // Null until the constructor installs the behaviour.
    ListsBehaviour *lists = nullptr;
};

} // namespace

class TestConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Lets QSignalSpy store the ConnectionPage pointer carried by connectSuccess.
        qRegisterMetaType<ConnectionPage *>();
        // Registering under the name "uint8_t" lets the spy store arguments whose signal signature
        // spells that type, read back with value<uint8_t>().
        qRegisterMetaType<uint8_t>("uint8_t");
    }
    void directConnectAndDisconnect();
    void failedConnectSendMarksNothing();
    void connectAttemptEndings_data();
    void connectAttemptEndings();
    void resetHitsOnlyTheConnectingRow();
    void roleOneLeavesRowsAlone();
    void repeatedDisconnectionKeepsCountSane();
    void autoConnect();
    void autoConnectTimeout();
    void autoModeTakesOnlyItsOwnConnection();
    void failedAutoConnectSendKeepsButton();
    void periodicSync();
    void droppedPeriodicReportsAreToldInTheirSyncsView();
    void refusedSyncStart();
    void syncResultWithoutEntryAddsNothing();
    void failedSyncSendCreatesNoEntry();
    void busyQueries();
    void fullTableKeepsConnectedAndChosenRows();
};

// Connects to the second of two discovered rows, watches the row go from connecting to connected,
// then disconnects and checks that everything returns to the idle state.
void TestConnect::directConnectAndDisconnect()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.discoverAndChoose({advertiser("010203040506"), advertiser("112233445566", 1)}, 1));
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    QSignalSpy gone(rig.page, &CConnectionWidget::disConnectRequest);
    // The second plan value is not -1 (the value other tests use for an attempt that never ends),
    // so the success event comes in time while the connecting state can still be inspected.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 300, ListsBehaviour::EventSuccess, 0});

    QToolButton *connect = rig.button("buttonConnect");
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    connect->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3F")));
    const QByteArray frame = rig.downlinks(QStringLiteral("01@3F")).constFirst();
    // The connect frame carries the chosen row's address at bytes 47 to 52 and its address type at
    // byte 53, here row 1's 112233445566 with type 1.
    QCOMPARE(frame.mid(46 + 1, 6), QByteArray::fromHex("112233445566"));
    QCOMPARE(quint8(frame.at(52 + 1)), quint8(1));

    // Connecting until the event.
    QCOMPARE(rig.connectedOf(1), quint8(1));
    QVERIFY(rig.page->isConnecting());
    QVERIFY(!rig.page->isAutoConnecting());
    // The button turns into Cancel once the dongle answered Connect.
    QVERIFY(ScanPageRig::waitUntil([&] { return connect->text() == QLatin1String("Cancel"); }));
    // While a connect is pending, scanning and choosing another row are both disabled.
    QVERIFY(!rig.button("buttonScan")->isEnabled());
    QVERIFY(!rig.widget<QTableView>(QStringLiteral("tableView_devices"))->isEnabled());
    QVERIFY(!rig.page->hasConnection());

    QVERIFY(ScanPageRig::waitUntil([&] { return success.count() == 1; }));
    // The first signal argument is the role: 0 for a connection the page started, 1 in
    // roleOneLeavesRowsAlone for one a peer opened.
    QCOMPARE(success.at(0).at(0).value<uint8_t>(), uint8_t(0));
    // The address argument is the row's bytes reversed and colon-separated.
    QCOMPARE(success.at(0).at(1).toString(), QStringLiteral("66:55:44:33:22:11"));
    auto *page = success.at(0).at(2).value<ConnectionPage *>();
    QVERIFY(page);
    QCOMPARE(rig.connectedOf(1), quint8(2));
    QCOMPARE(rig.connectedOf(0), quint8(0));
    QVERIFY(!rig.page->isConnecting());
    // The row's "condix" field is where the page keeps the connection index; the ConnectionPage
    // and the master list must both name that same index.
    const quint8 condix = quint8(rig.page->devices().at(1).value(QStringLiteral("condix")).at(0));
    QCOMPARE(page->condix(), condix);
    QVERIFY(rig.page->hasConnection());
    QCOMPARE(rig.page->masterCondixList(), QVector<uchar>{condix});
    QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
    QVERIFY(rig.button("buttonScan")->isEnabled());

    // Counting received frames first lets waitForDownlink look only at frames sent after this
    // click.
    const int before = rig.dongle.receivedCount();
    connect->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@07"), before));
    // The disconnect command carries exactly one byte, the connection index, so comparing the
    // whole frame's hex checks both header and payload.
    QCOMPARE(FrameBuilder::toHex(rig.downlinks(QStringLiteral("01@07")).constFirst()),
             FrameBuilder::toHex(FrameBuilder::downlink(0x01, 0x07, QByteArray(1, char(condix)))));
    QVERIFY(ScanPageRig::waitUntil([&] { return gone.count() == 1; }));
    QCOMPARE(gone.at(0).at(0).value<uint8_t>(), condix);
    QCOMPARE(rig.connectedOf(1), quint8(0));
    // Disconnection removes the row's "condix" field, not just resets it.
    QVERIFY(!rig.page->devices().at(1).contains(QStringLiteral("condix")));
    QVERIFY(!rig.page->hasConnection());
    QVERIFY(rig.page->masterCondixList().isEmpty());
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
}

// With the port closed the connect command cannot be sent: the row stays unmarked, the button
// stays Connect, scanning stays enabled and one failure line is logged.
void TestConnect::failedConnectSendMarksNothing()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.discoverAndChoose({advertiser("010203040506")}, 0));
    rig.link.closePort();
    rig.button("buttonConnect")->click();
    QCOMPARE(rig.connectedOf(0), quint8(0));
    QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Connect"));
    QVERIFY(rig.button("buttonScan")->isEnabled());
    QCOMPARE(rig.recorder->count(QStringLiteral("send 5_0_connect message failed")), 1);
}

// Each row holds one way a pending connect attempt can end without a connection;
// connectAttemptEndings checks that every one of them restores the idle state.
void TestConnect::connectAttemptEndings_data()
{
    QTest::addColumn<QByteArray>("ending");
    // "status": the dongle refuses the connect; "cancel": the user cancels
    // and the dongle confirms; "event": the dongle sends `ending`.
    QTest::addColumn<QString>("how");

    // A status frame answering the page's own connect; only its first payload byte is used, as the
    // refusal code given to the dongle simulation.
    QTest::newRow("refused connect status") << FrameBuilder::frame(0xBB, 0x01, 0x3F, QByteArray::fromHex("0c"))
                                            << "status";
    // A connection event whose status byte is non-zero, so the attempt ends without a connection.
    QTest::newRow("failed connection event")
        << ListsBehaviour::connectionEvent(0x3E, 0, QByteArray::fromHex("010203040506"), 0, 0) << "event";
    QByteArray notConnected =
        ListsBehaviour::connectionEvent(0, 2, QByteArray::fromHex("010203040506"), 0, 0);
    // Byte 6 of the event is cleared so the status says success but the "connected" byte says no;
    // the page must treat this as an ending too.
    notConnected[6] = 0; // "connected"
    QTest::newRow("status 0 without connected") << notConnected << "event";
    QTest::newRow("cancel event") << ListsBehaviour::cancelEvent(0) << "cancel";
    QTest::newRow("auto-connect time-out") << ListsBehaviour::autoConnectTimeoutEvent() << "event";
}

void TestConnect::connectAttemptEndings()
{
    QFETCH(QByteArray, ending);
    QFETCH(QString, how);
    // Only the "status" row sets up a refusal before the click; the other rows act after the
    // connect is pending.
    const bool statusFrame = how == QLatin1String("status");

    ConnectRig rig;
    QVERIFY(rig.open());
    // The attempt never ends by itself.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    // A status is the answer to the page's own connect: the dongle refuses it, held until fed.
    if (statusFrame) {
        // The refusal is registered before the click so the dongle answers the connect with the
        // row's status code instead of acknowledging it.
        rig.dongle.refuse(QStringLiteral("01@3F"), quint8(FrameBuilder::payloadOf(ending).at(0)));
        // Holding the answer lets the test see the row marked 1 before the refusal arrives.
        rig.dongle.holdAcknowledgement(QStringLiteral("01@3F"));
    }
    QVERIFY(rig.discoverAndChoose({advertiser("010203040506")}, 0));
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    rig.button("buttonConnect")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3F")));
    // Row 0 is marked connecting in every row before its ending is delivered.
    QCOMPARE(rig.connectedOf(0), quint8(1));

    if (statusFrame) {
        // Releasing the held refusal lets the page receive it and clear the row.
        rig.dongle.releaseHeld();
        QVERIFY(rig.waitUntil([&] { return rig.connectedOf(0) == 0; }));
    } else if (how == QLatin1String("cancel")) {
        // A cancel result is taken only for a cancel the page sent.
        QVERIFY(rig.waitAnswered("buttonConnect"));
        // Once the connect has been answered the same button reads Cancel, and clicking it sends
        // the cancel whose confirmation ends the attempt.
        QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Cancel"));
        rig.button("buttonConnect")->click();
        QVERIFY(rig.waitUntil([&] { return rig.connectedOf(0) == 0; }));
        // The simulation itself must also have stopped connecting, showing the cancel reached the
        // dongle.
        QVERIFY(!rig.lists->isConnecting());
    } else {
        // For "event" rows the ending is fed as if sent unprompted by the dongle.
        QVERIFY(rig.feed(ending));
    }
    QCOMPARE(rig.connectedOf(0), quint8(0));
    QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Connect"));
    QVERIFY(rig.button("buttonScan")->isEnabled());
    // No ending may emit connectSuccess or leave a connection counted.
    QCOMPARE(success.count(), 0);
    QVERIFY(!rig.page->hasConnection());
}

// Checks that an attempt's ending clears only the row that was connecting, even when the user has
// since chosen another row, and that an ending with nothing pending clears no row.
void TestConnect::resetHitsOnlyTheConnectingRow()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    // A second value of 0 lets the success event follow at once, so row 0 is connected before the
    // second attempt starts.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess, 0});
    QVERIFY(rig.discoverAndChoose({advertiser("010203040506"), advertiser("0a0b0c0d0e0f"),
                                   advertiser("212223242526")}, 0));
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    rig.button("buttonConnect")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return success.count() == 1; }));
    QCOMPARE(rig.connectedOf(0), quint8(2));

    // Row 2 starts connecting and the user cancels it; before the dongle
    // confirms, the user selects the connected row 0.
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    rig.choose(2);
    rig.button("buttonConnect")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.lists->isConnecting(); }));
    QCOMPARE(rig.connectedOf(2), quint8(1));
    QVERIFY(rig.waitAnswered("buttonConnect"));
    // Holding the cancel's acknowledgement keeps row 2 in its connecting state while the user
    // moves to row 0.
    rig.dongle.holdAcknowledgement(QStringLiteral("01@49"));
    const int before = rig.dongle.receivedCount();
    rig.button("buttonConnect")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@49"), before));
    // From here row 0, which is connected, is the chosen row when the cancel's result arrives.
    rig.choose(0);

    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.connectedOf(2) == 0; }));
    QCOMPARE(rig.connectedOf(0), quint8(2));
    QCOMPARE(rig.connectedOf(2), quint8(0));
    // The button follows the chosen row, so it shows Disconnect for the still connected row 0.
    QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Disconnect"));

    // Nothing connecting: an ending touches no row.
    rig.choose(1);
    // This cancel event does not answer any cancel the page sent, so it must change no row,
    // neither the connected row 0 nor the chosen row 1.
    QVERIFY(rig.feed(ListsBehaviour::cancelEvent(0)));
    QCOMPARE(rig.connectedOf(0), quint8(2));
    QCOMPARE(rig.connectedOf(1), quint8(0));
}

// A connection opened by the peer is reported with role 1; it counts for hasConnection but is
// neither added to the master list nor marked on the matching row.
void TestConnect::roleOneLeavesRowsAlone()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.discoverAndChoose({advertiser("112233445566")}, 0));
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    // A negative result from peerConnects would mean the simulation could not open the connection.
    QVERIFY(rig.lists->peerConnects(QByteArray::fromHex("112233445566"), 0) >= 0);
    QVERIFY(ScanPageRig::waitUntil([&] { return success.count() == 1; }));
    QCOMPARE(success.at(0).at(0).value<uint8_t>(), uint8_t(1));
    QVERIFY(rig.page->masterCondixList().isEmpty());
    QCOMPARE(rig.connectedOf(0), quint8(0));
    QVERIFY(rig.page->hasConnection());
}

// Disconnection events for connections that are not open must not emit disconnect requests or
// disturb the count of open connections.
void TestConnect::repeatedDisconnectionKeepsCountSane()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    QSignalSpy gone(rig.page, &CConnectionWidget::disConnectRequest);
    QVERIFY(rig.feed(ListsBehaviour::connectionEvent(0, 3, QByteArray::fromHex("112233445566"), 0, 1)));
    QVERIFY(rig.page->hasConnection());
    // The first event closes connection 3; the repeat for 3 and the one for 7, which never opened,
    // are the strays.
    QVERIFY(rig.feed(QList<QByteArray>{ListsBehaviour::disconnectionEvent(0, 3),
                                       ListsBehaviour::disconnectionEvent(0, 3),
                                       ListsBehaviour::disconnectionEvent(0, 7)}));
    // Only the connection that was open ends; the others name none.
    QCOMPARE(gone.count(), 1);
    // Each stray is logged once with the index it named.
    QCOMPARE(rig.recorder->count(QStringLiteral("Dropped Disconnect: connection 3 is not open.")), 1);
    QCOMPARE(rig.recorder->count(QStringLiteral("Dropped Disconnect: connection 7 is not open.")), 1);
    QVERIFY(!rig.page->hasConnection());

    // A connection after the strays counts again.
    QVERIFY(rig.feed(ListsBehaviour::connectionEvent(0, 4, QByteArray::fromHex("112233445566"), 0, 1)));
    QVERIFY(rig.page->hasConnection());
    // Only index 4 is open, showing the strays left nothing behind in the open set.
    QCOMPARE(rig.page->openCondixSet(), QSet<uchar>{4});

    // A refused disconnection changes nothing.
    QVERIFY(rig.feed(ListsBehaviour::disconnectionEvent(0x02, 4)));
    QVERIFY(rig.page->hasConnection());
}

// With connection type 1 set, the Auto Connect button is the way to connect and the plain Connect
// button is disabled.
void TestConnect::autoConnect()
{
    ConnectRig rig({{QStringLiteral("5_0_conn_type"), 1}});
    QVERIFY(rig.open());
    // The peer is put on the white list first so the automatic attempt has a device to connect to.
    QVERIFY(rig.lists->addToWhiteList({QByteArray::fromHex("112233445566"), 0, 0}));
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 200, ListsBehaviour::EventSuccess, 0});
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    QSignalSpy gone(rig.page, &CConnectionWidget::disConnectRequest);
    QToolButton *automatic = rig.button("buttonAutoConnect");
    QVERIFY(automatic->isEnabled());
    QVERIFY(!rig.button("buttonConnect")->isEnabled());

    automatic->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3F")));
    const QByteArray frame = rig.downlinks(QStringLiteral("01@3F")).constFirst();
    // The automatic connect frame leaves bytes 47 to 53, where the direct connect puts the peer's
    // address and address type, all zero.
    QCOMPARE(frame.mid(47, 7), QByteArray(7, '\0'));
    QCOMPARE(quint8(frame.at(5)), quint8(1)); // the connection type from the settings
    // One button carries all automatic states: Auto Connect, then Cancel Auto Connect while the
    // attempt runs, then Disconnect once connected.
    QCOMPARE(automatic->text(), QStringLiteral("Cancel Auto Connect"));
    QVERIFY(rig.page->isAutoConnecting());
    QVERIFY(rig.page->isConnecting());

    QVERIFY(ScanPageRig::waitUntil([&] { return success.count() == 1; }));
    QCOMPARE(automatic->text(), QStringLiteral("Disconnect"));
    // A successful connection ends the automatic attempt while the connection itself stays open.
    QVERIFY(!rig.page->isAutoConnecting());
    QVERIFY(rig.page->hasConnection());

    const int before = rig.dongle.receivedCount();
    automatic->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@07"), before));
    QVERIFY(ScanPageRig::waitUntil([&] { return gone.count() == 1; }));
    // After the disconnect request the button returns to Auto Connect.
    QCOMPARE(automatic->text(), QStringLiteral("Auto Connect"));
    QVERIFY(!rig.page->hasConnection());
}

// An automatic attempt ends either by the simulated timeout after 200 or by the user's cancel;
// both give back the Auto Connect text and leave automatic mode.
void TestConnect::autoConnectTimeout()
{
    ConnectRig rig({{QStringLiteral("5_0_conn_type"), 1}});
    QVERIFY(rig.open());
    rig.lists->setAutoConnectTimeoutMs(200);
    QToolButton *automatic = rig.button("buttonAutoConnect");
    automatic->click();
    // The button changes as soon as it is clicked, before any timeout event arrives.
    QCOMPARE(automatic->text(), QStringLiteral("Cancel Auto Connect"));
    QVERIFY(ScanPageRig::waitUntil([&] { return automatic->text() == QLatin1String("Auto Connect"); }));
    QVERIFY(!rig.page->isAutoConnecting());

    // Cancelled by the user.
    rig.lists->setAutoConnectTimeoutMs(-1);
    automatic->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.lists->isConnecting(); }));
    // The cancel click must wait until the first click's command is answered, or the button would
    // send nothing.
    QVERIFY(rig.waitAnswered("buttonAutoConnect"));
    automatic->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return automatic->text() == QLatin1String("Auto Connect"); }));
}

// Only the connection that results from the automatic attempt drives the Auto Connect button; a
// peer's connection and its disconnection leave it alone.
void TestConnect::autoModeTakesOnlyItsOwnConnection()
{
    ConnectRig rig({{QStringLiteral("5_0_conn_type"), 1}});
    QVERIFY(rig.open());
    QToolButton *automatic = rig.button("buttonAutoConnect");

    // A peer connects to our advertising while no automatic attempt runs.
    QVERIFY(rig.feed(ListsBehaviour::connectionEvent(0, 5, QByteArray::fromHex("aabbccddeeff"), 0, 1)));
    QCOMPARE(automatic->text(), QStringLiteral("Auto Connect"));

    // The automatic connection, then the peer's disconnection: the button stays.
    automatic->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3F")));
    // Connection 6, fed while the automatic attempt runs, is taken as that attempt's result.
    QVERIFY(rig.feed(ListsBehaviour::connectionEvent(0, 6, QByteArray::fromHex("112233445566"), 0, 0)));
    QCOMPARE(automatic->text(), QStringLiteral("Disconnect"));
    // Closing the peer's connection 5 leaves the button on Disconnect, and connection 6 still
    // counts.
    QVERIFY(rig.feed(ListsBehaviour::disconnectionEvent(0, 5)));
    QCOMPARE(automatic->text(), QStringLiteral("Disconnect"));
    QVERIFY(rig.page->hasConnection());
    // Closing connection 6, the automatic one, returns the button to Auto Connect.
    QVERIFY(rig.feed(ListsBehaviour::disconnectionEvent(0, 6)));
    QCOMPARE(automatic->text(), QStringLiteral("Auto Connect"));
    QVERIFY(!rig.page->hasConnection());
}

// Clicking Auto Connect with the port closed sends nothing, so the button text and automatic mode
// stay unchanged.
void TestConnect::failedAutoConnectSendKeepsButton()
{
    ConnectRig rig({{QStringLiteral("5_0_conn_type"), 1}});
    QVERIFY(rig.open());
    rig.link.closePort();
    rig.button("buttonAutoConnect")->click();
    QCOMPARE(rig.button("buttonAutoConnect")->text(), QStringLiteral("Auto Connect"));
    QVERIFY(!rig.page->isAutoConnecting());
}

// Periodic reports dropped while the window is held still are told in the
// sync's own view, where they would have been, not on the scan's table.
void TestConnect::droppedPeriodicReportsAreToldInTheirSyncsView()
{
    // The count of normal reports; with one more distinct report at the end, 26 are expected to be
    // dropped.
    constexpr int Sent = 25;
    ConnectRig rig;
    QVERIFY(rig.open());
    SimAdvertiser train;
    QVERIFY(rig.scanAndChoosePeriodicTrain(&train));
    ModalAnswerer answerer;
    // The OK button of the modal sync dialog is pressed as soon as it appears, so the click below
    // does not block.
    answerer.click(QStringLiteral("m_pbOk"));
    rig.button("buttonSync")->click();
    QVERIFY(answerer.waitUntilAnswered());
    // The sync's own text view, index 0, exists once the sync is established; the dropped reports
    // are told there.
    QVERIFY(rig.page->periodicTextArea(0));

    SerialPortThread *reader = rig.link.portThread();
    // A byte limit of 0 makes the reader drop incoming data instead of keeping a backlog.
    reader->setBacklogLimits(0, SerialPortThread::DefaultBacklogMs);
    QByteArray reports;
    for (int i = 0; i < Sent; ++i)
        reports += FrameBuilder::withChecksum(ScanBehaviour::reportFrame(train, 4, QByteArray(10, char(i)), 0));
    const QByteArray last = ScanBehaviour::reportFrame(train, 4, QByteArray(10, 'z'), 0);
    // The last report carries 'z' bytes and is unlike the others, so its arrival can be watched
    // for.
    reader->watchArrivals(last);
    QVERIFY(rig.dongle.sendBlocking(reports + FrameBuilder::withChecksum(last)));
    QVERIFY(HeldWindow::holdUntilCut(reader, 30000));
    // The normal limits are restored once the window is released, so later data is kept again.
    reader->setBacklogLimits(SerialPortThread::DefaultBacklogBytes, SerialPortThread::DefaultBacklogMs);

    // Every dropped report has the same field size, so the missing byte count is 26 times the tail
    // size of that field in one report.
    const qint64 bytes = (Sent + 1) * *UplinkField::tailSize(last, QStringLiteral("adv_data_response_data"));
    const QString told = QStringLiteral("[%1 periodic advertising reports, %2 bytes are missing here: the program fell "
                                        "behind the dongle and dropped them.]")
                             .arg(Sent + 1)
                             .arg(bytes);
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->periodicTextArea(0)->toPlainText().contains(told); }));
    // The drop must not also be told on the scan table's missing-data label.
    QCOMPARE(rig.widget<QLabel>(QStringLiteral("labelMissing"))->text(), QString());
}

// Starts a sync with the periodic train, checks the command and the sync list, starts a second
// sync, then ends one by controller loss and one by the user's stop.
void TestConnect::periodicSync()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    SimAdvertiser train;
    QVERIFY(rig.scanAndChoosePeriodicTrain(&train));
    QToolButton *sync = rig.button("buttonSync");
    QVERIFY(sync->isEnabled());

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    sync->click();
    // The tooltip turns to Cancel Sync as soon as the click is made, before the dongle answers.
    QCOMPARE(sync->toolTip(), QStringLiteral("Cancel Sync"));
    QVERIFY(rig.page->isSyncing());
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@1F")));
    const QByteArray frame = rig.downlinks(QStringLiteral("01@1F")).constFirst();
    // index, skip, sync_timeout, type, then the row's address, type and SID
    QCOMPARE(FrameBuilder::toHex(frame.mid(5, 14)),
             FrameBuilder::toHex(FrameBuilder::fromHex("00 0000 0001 00 0102030405c0 01 03")));

    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().constFirst().text, QStringLiteral("synchronize succeeded."));
    auto *combo = rig.widget<QComboBox>(QStringLiteral("comboBox_peerAddr"));
    QCOMPARE(combo->count(), 1);
    // The entry shows the address type 1 as "random" and the address reversed, with the sync's
    // index 0 as item data.
    QCOMPARE(combo->itemText(0), QStringLiteral("random c0:05:04:03:02:01"));
    QCOMPARE(combo->itemData(0).toInt(), 0);
    QCOMPARE(sync->toolTip(), QStringLiteral("Start Sync"));
    QVERIFY(rig.page->periodicSyncHandle(0) != 0);
    // A successful sync switches the device tabs to index 2.
    QCOMPARE(rig.widget<QTabWidget>(QStringLiteral("tabWidget_device"))->currentIndex(), 2);
    // The train's reports go to its own view.
    QVERIFY(ScanPageRig::waitUntil([&] {
        return rig.page->periodicTextArea(0)->toPlainText().contains(QLatin1String("Field Data: adv_data_response_data->"));
    }));
    // Reports of the synced train must not also appear in the view kept under index 0xFF.
    QVERIFY(rig.page->periodicTextArea(0xFF)->toPlainText().isEmpty());

    // A second sync takes the next index.
    answerer.click(QStringLiteral("m_pbOk"));
    const int before = rig.dongle.receivedCount();
    sync->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@1F"), before));
    // The sync index is byte 5 of the command; the second sync takes 1 because 0 is still in use.
    QCOMPARE(quint8(rig.downlinks(QStringLiteral("01@1F")).constLast().at(5)), quint8(1));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(combo->count(), 2);

    // Lost by the controller, stopped by the user.
    QVERIFY(rig.lists->loseSync(0));
    QVERIFY(ScanPageRig::waitUntil([&] { return combo->count() == 1; }));
    // Losing sync 0 removes its entry and its view; the remaining entry is sync 1.
    QCOMPARE(combo->itemData(0).toInt(), 1);
    QVERIFY(!rig.page->periodicTextArea(0));
    combo->setCurrentIndex(0);
    // Stopping through m_tbStopSync acts on the combo's current entry, here sync 1, and leaves no
    // sync running.
    rig.widget<QToolButton>(QStringLiteral("m_tbStopSync"))->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return combo->count() == 0; }));
    QVERIFY(!rig.page->isSyncing());
}

// A sync start acknowledged as busy marks the page as syncing only until that answer arrives, then
// restores the Start Sync tooltip and the index list.
void TestConnect::refusedSyncStart()
{
    ConnectRig rig({{QStringLiteral("type"), 1}});
    QVERIFY(rig.open());
    // AckBusy makes the dongle refuse the sync command itself, so no sync event follows.
    rig.lists->setSyncPlan({ListsBehaviour::AckBusy, 0, ListsBehaviour::EventSuccess});
    rig.button("buttonScan")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->isScanning(); }));
    rig.button("buttonSync")->click();
    QVERIFY(rig.page->isSyncing());
    QVERIFY(ScanPageRig::waitUntil([&] { return !rig.page->isSyncing(); }));
    QCOMPARE(rig.button("buttonSync")->toolTip(), QStringLiteral("Start Sync"));
    // The index list is expected to hold only 0xFF after the refusal.
    QCOMPARE(rig.page->periodicSyncIndexes(), QList<uchar>{0xFF});
}

// A sync-established event for a sync the page never started finds no matching entry: the combo
// stays empty, one internal-error line is logged and the page is not syncing.
void TestConnect::syncResultWithoutEntryAddsNothing()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    const Device advertiserDevice{QByteArray::fromHex("010203040506"), 0, 1};
    QVERIFY(rig.feed(ListsBehaviour::syncEstablishedEvent(4, 0, advertiserDevice, 9)));
    QCOMPARE(rig.widget<QComboBox>(QStringLiteral("comboBox_peerAddr"))->count(), 0);
    QVERIFY(rig.recorder->count(QStringLiteral(
                "FILE:.\\cconnectionwidget LINE:2506 FUNCTION:CConnectionWidget::createSyncStartProc Internal error."))
            == 1);
    QVERIFY(!rig.page->isSyncing());
}

// With the port closed the sync command cannot be sent, so the page never enters the syncing state
// and the tooltip stays Start Sync.
void TestConnect::failedSyncSendCreatesNoEntry()
{
    ConnectRig rig({{QStringLiteral("type"), 1}});
    QVERIFY(rig.open());
    rig.button("buttonScan")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->isScanning(); }));
    rig.link.closePort();
    rig.button("buttonSync")->click();
    QVERIFY(!rig.page->isSyncing());
    QCOMPARE(rig.button("buttonSync")->toolTip(), QStringLiteral("Start Sync"));
}

// reset() must clear scanning and the open connection together, leaving every busy query false as
// after opening.
void TestConnect::busyQueries()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    QVERIFY(!rig.page->isScanning());
    QVERIFY(!rig.page->hasConnection());
    QVERIFY(!rig.page->isSyncing());
    QVERIFY(!rig.page->isAutoConnecting());
    rig.button("buttonScan")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->isScanning(); }));
    // The connection is fed while scanning, so reset has both states to clear at once.
    QVERIFY(rig.feed(ListsBehaviour::connectionEvent(0, 1, QByteArray::fromHex("112233445566"), 0, 1)));
    QVERIFY(rig.page->hasConnection());
    rig.page->reset();
    QVERIFY(!rig.page->isScanning());
    QVERIFY(!rig.page->hasConnection());
    QVERIFY(!rig.page->isSyncing());
}

// A hostile stream of ever new addresses fills the table: the devices seen
// longest ago leave, once logged; the connected device and the chosen row
// stay, keep working and keep their place in the view.
void TestConnect::fullTableKeepsConnectedAndChosenRows()
{
    ConnectRig rig;
    QVERIFY(rig.open());
    const int limit = 100;
    // Limiting the table to 100 rows means the 10 newcomers below must push 10 older devices out.
    rig.page->devicesModel()->setRowLimit(limit);
    QList<SimAdvertiser> crowd;
    for (int n = 0; n < limit; ++n)
        crowd << numbered(n);
    QVERIFY(rig.discoverAndChoose(crowd, 1));
    QSignalSpy success(rig.page, &CConnectionWidget::connectSuccess);
    QSignalSpy gone(rig.page, &CConnectionWidget::disConnectRequest);
    rig.lists->setConnectPlan({ListsBehaviour::AckSuccess, 0, ListsBehaviour::EventSuccess, 0});
    rig.button("buttonConnect")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return success.count() == 1; }));
    // Device 1 on row 1 is now connected and so must survive eviction.
    QCOMPARE(rig.connectedOf(1), quint8(2));
    // Row 20 is chosen first; the search below moves the choice to device 3.
    rig.choose(20);
    // A search has found device 3, which is now the chosen row.
    rig.page->on_buttonSearch_clicked();
    SearchBox *box = rig.page->searchBox();
    box->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("5a:5a:5a:5a:00:03"));
    box->findChild<QPushButton *>(QStringLiteral("buttonNext"))->click();
    // The search matches device 3, whose row is 3 since each device n was reported in order onto
    // row n.
    QCOMPARE(box->m_matchRow, 3);
    // Device 5 reports again, so it is no longer among the oldest.
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(numbered(5))));

    QList<QByteArray> newcomers;
    for (int n = limit; n < limit + 10; ++n)
        newcomers << ScanBehaviour::advertisingReport(numbered(n));
    QVERIFY(rig.feed(newcomers));

    // Rows move after eviction, so each device is found by address instead of by its first row
    // number.
    const auto rowOf = [&](int n) {
        const QByteArray addr = numbered(n).addr;
        for (int row = 0; row < rig.page->devices().size(); ++row) {
            if (rig.page->devices().at(row).value(QStringLiteral("addr")) == addr)
                return row;
        }
        return -1;
    };
    QCOMPARE(rig.page->devices().size(), limit);
    QCOMPARE(rig.page->devicesModel()->rowCount(), limit);
    // The ten devices that leave are the ten oldest once devices 1 (connected), 3 (chosen) and 5
    // (refreshed) are skipped: 0, 2, 4 and 6 to 12.
    for (const int n : {0, 2, 4, 6, 7, 8, 9, 10, 11, 12})
        QVERIFY2(rowOf(n) < 0, qPrintable(QString::number(n)));
    // Device 13 is the oldest survivor and limit + 9 the last newcomer; both are still in the
    // table.
    for (const int n : {1, 3, 5, 13, limit + 9})
        QVERIFY2(rowOf(n) >= 0, qPrintable(QString::number(n)));
    auto *view = rig.widget<QTableView>(QStringLiteral("tableView_devices"));
    // The view, the model and the search box all follow device 3 to its new row, not the number it
    // had before.
    QCOMPARE(view->currentIndex().row(), rowOf(3));
    QCOMPARE(rig.connectedOf(rowOf(1)), quint8(2));
    QCOMPARE(rig.page->devicesModel()->currentIndex().row(), rowOf(3));
    QCOMPARE(box->m_matchRow, rowOf(3));
    // Device 3 had rows 0 and 2 above it removed, so it moves up from row 3 to row 1, below device
    // 1.
    QVERIFY(rowOf(3) < 3);
    // The eviction is expected to appear in the log exactly once, with this wording.
    QCOMPARE(rig.recorder->count(
                 QStringLiteral("The discovery table keeps at most 100 devices: 1 seen longest ago left it.")),
             1);

    // The address index follows the moved rows: a known device updates its
    // row, a device that left comes back as a new one.
    const int row13 = rowOf(13);
    // A report from a device still in the table updates its row in place, so row and size are
    // unchanged.
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(numbered(13))));
    QCOMPARE(rowOf(13), row13);
    QCOMPARE(rig.page->devices().size(), limit);
    // Device 0 comes back as a new device: it is appended as the last row (99) while the table
    // stays at 100 rows, since another oldest device leaves.
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(numbered(0))));
    QCOMPARE(rowOf(0), limit - 1);
    QCOMPARE(rig.page->devices().size(), limit);

    // The connected device, now on another row, still disconnects.
    rig.choose(rowOf(1));
    QCOMPARE(rig.button("buttonConnect")->text(), QStringLiteral("Disconnect"));
    rig.button("buttonConnect")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return gone.count() == 1; }));
    // The disconnection clears the marker on the row where device 1 now is.
    QCOMPARE(rig.connectedOf(rowOf(1)), quint8(0));
}

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"
