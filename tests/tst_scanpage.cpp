/*
 * A Qt Test suite that drives the scan page of CConnectionWidget through a ScanPageRig, in which a
 * simulated dongle answers downlinks and a recorder keeps every log line. Tests build report and
 * result frames with ScanBehaviour and FrameBuilder. They pass them in through rig.feed or
 * page->onRcvMsg, click the page's buttons, and then check the devices table model, the lower
 * panes, the search box, the sync state and the recorded log text. Each test makes its own rig, so
 * no page state carries from one test to the next. The only shared state is g_warnings, which
 * recordWarning fills while it is installed as the message handler.
 */
#include "ccommand.h"
#include "cconnectionwidget.h"
#include "cutil.h"
#include "devicestablemodel.h"
#include "filelogger.h"
#include "framebuilder.h"
#include "modalanswerer.h"
#include "recordinglogger.h"
#include "scanpagerig.h"
#include "searchbox.h"
#include "simbehaviour_scan.h"
#include "uplinkrecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

using Record = QMap<QString, QByteArray>;

// Builds a simulated advertiser from a hex address and an address type and leaves its other fields
// at their defaults. Two advertisers with the same address but different types give two rows, and
// type 1 shows as "Random" in the addr_type column.
SimAdvertiser advertiser(const char *addrHex, quint8 type = 0)
{
    SimAdvertiser a;
    a.addr = QByteArray::fromHex(addrHex);
    a.addrType = type;
    return a;
}

// Wraps advertising data, given as hex, in a complete report frame for the advertiser. fromHex
// takes the spaced hex some rows use, such as "03094142 040858595A". The classification goes into
// the report unchanged.
QByteArray adReport(const SimAdvertiser &a, const char *adHex, quint8 classification = 0)
{
    return ScanBehaviour::reportFrame(a, classification, FrameBuilder::fromHex(QString::fromLatin1(adHex)));
}

// Reads the caption of a tool button on the page, found by its object name.
QString buttonText(ScanPageRig &rig, const char *name)
{
    return rig.widget<QToolButton>(QString::fromLatin1(name))->text();
}

// Looks a column up by its key instead of its position, so the tests keep working if the columns
// are reordered. A key that no column has returns "<no column>", which then fails the caller's
// QCOMPARE with a readable value rather than crashing.
QString cell(ScanPageRig &rig, int row, const QString &key)
{
    DevicesTableModel *model = rig.page->devicesModel();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->columns().at(column).key == key)
            return model->data(model->index(row, column)).toString();
    }
    return QStringLiteral("<no column>");
}

// Brings up a lower pane of the shown page as a user does, by its tab.
void showLowerPane(ScanPageRig &rig, int index)
{
    // The page is shown first because the panes are built only when their tab is first shown on a
    // visible page.
    rig.page->show();
    rig.widget<QTabWidget>(QStringLiteral("tabWidget_device"))->setCurrentIndex(index);
}

// Holds warning texts only while recordWarning is the installed handler; the test that reads it
// clears it first.
QStringList g_warnings;

// Message handler that keeps only QtWarningMsg texts and drops debug, info, critical and fatal
// messages.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix, which QFETCHes them.
class TestScanPage : public QObject
{
    Q_OBJECT

private slots:
    void startScanSendsSettingsAndWaitsForResult();
    void refusedStartLeavesButton();
    void failedSendChangesNothing();
    void reportRows_data();
    void reportRows();
    void shortReportDataReadsNothingPastTheEnd_data();
    void shortReportDataReadsNothingPastTheEnd();
    void dispatchIgnoresOtherIdsAndBrokenFrames();
    void choosingRowShowsRawAndDecodedData();
    void lowerPanesShowTheChosenRowWhenFirstShown_data();
    void lowerPanesShowTheChosenRowWhenFirstShown();
    void searchWalksMatchingCells();
    void periodicReportsGoToTheirView();
    void resetEmptiesThePage();
    void operateWhitelistLogsStatus_data();
    void operateWhitelistLogsStatus();
    void autoModeFromSettings();
    void lowerPanesAreTabsWithTheirTitlesAndNoWarning();
    void eventsLogTheirFrameAndFields_data();
    void eventsLogTheirFrameAndFields();
    void searchOrdersCellsWithinRows_data();
    void searchOrdersCellsWithinRows();
    void syncEndWithoutSyncKeepsDefaultView_data();
    void syncEndWithoutSyncKeepsDefaultView();
    void scanResults_data();
    void scanResults();
    void reportLinesInTheLogFileAreTheFieldMapText_data();
    void reportLinesInTheLogFileAreTheFieldMapText();
};

// Checks that a click sends the start frame at once but flips the button only after the
// acknowledgement arrives, and that stopping works the same way.
void TestScanPage::startScanSendsSettingsAndWaitsForResult()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    // The dongle answers each command only when the test says so.
    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@3D"));
    QToolButton *scan = rig.widget<QToolButton>(QStringLiteral("buttonScan"));

    scan->click();
    // "01@3D" is the key under which the rig files this downlink; the same key is held above and
    // released below.
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D")));
    // The exact frame the page must send with the rig's default settings. withChecksum adds the
    // checksum, so the hex list does not carry one.
    const QByteArray expected = FrameBuilder::withChecksum(
        FrameBuilder::fromHex("AA 01 3D 10 00 01 00 60 00 30 00 00 00 00 00 00 00 00 00 00 00"));
    QCOMPARE(FrameBuilder::toHex(rig.downlinks(QStringLiteral("01@3D")).constFirst()),
             FrameBuilder::toHex(expected));
    // Sent, but not confirmed yet.
    QTest::qWait(50);
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!rig.page->isScanning());

    // Letting the held acknowledgement through is what lets the button change to "Stop Scan".
    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return scan->text() == QLatin1String("Stop Scan"); }));
    QCOMPARE(scan->toolTip(), QStringLiteral("Stop Scan"));
    QVERIFY(rig.page->isScanning());

    // Downlinks already counted are skipped, so waitForDownlink only finds a stop frame sent after
    // this point.
    const int before = rig.dongle.receivedCount();
    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@03"));
    scan->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@03"), before));
    QTest::qWait(50);
    // While the stop acknowledgement is held, the page still counts itself as scanning.
    QCOMPARE(scan->text(), QStringLiteral("Stop Scan"));
    rig.dongle.releaseHeld();
    QVERIFY(ScanPageRig::waitUntil([&] { return scan->text() == QLatin1String("Start Scan"); }));
    QVERIFY(!rig.page->isScanning());
}

void TestScanPage::refusedStartLeavesButton()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    // A non-zero start status of 0x0C makes the dongle refuse the start in its result.
    rig.scan->setStartScanStatus(0x0C);
    QToolButton *scan = rig.widget<QToolButton>(QStringLiteral("buttonScan"));
    scan->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D")));
    // The result arrives asynchronously, so the test polls the recorded texts until the result
    // line for the start appears. Only then can it check that the button never flipped.
    QVERIFY(ScanPageRig::waitUntil([&] {
        for (const QString &line : rig.recorder->texts()) {
            if (line.startsWith(QLatin1String("Uplink Command Name:Start Extended Scan Result:")))
                return true;
        }
        return false;
    }));
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!rig.page->isScanning());
}

// With the port closed the send fails inside the click itself, so the button is checked straight
// after it with no wait.
void TestScanPage::failedSendChangesNothing()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.feed(adReport(advertiser("010203040506"), "020106")));
    QCOMPARE(rig.page->devices().size(), 1);
    // A row from an earlier report must survive the failed start.
    rig.link.closePort();

    QToolButton *scan = rig.widget<QToolButton>(QStringLiteral("buttonScan"));
    scan->click();
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!rig.page->isScanning());
    // The table of the last scan stays while no new scan started.
    QCOMPARE(rig.page->devices().size(), 1);
    // The failure is logged exactly once for the single click.
    QCOMPARE(rig.recorder->count(QStringLiteral("send 5_0_start scan message failed")), 1);
}

// Each row holds the reports fed in order and, for each table row, the expected name, advertising
// type text and secondary PHY.
void TestScanPage::reportRows_data()
{
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("advTypes");
    QTest::addColumn<QStringList>("secondaryPhys");

    const SimAdvertiser a = advertiser("112233445566");
    SimAdvertiser legacy = advertiser("010203040506", 1);
    // A legacy report, classification 1, shows its secondary PHY as "N/A" whatever value phySecond
    // has.
    legacy.phySecond = 2;
    SimAdvertiser periodic = advertiser("0a0b0c0d0e0f");
    // A non-zero periodic interval is what adds "Syncable" to the type text in the rows below.
    periodic.periodicInterval = 0x0100;
    periodic.advType = 0x03;

    QTest::newRow("no name is Peer Device")
        << QList<QByteArray>{adReport(a, "020106")} << QStringList{"Peer Device"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"1M"};
    // The second report sets the name "ABDE", and the third, which carries no name, must leave it
    // in place.
    QTest::newRow("a later name renames, a report without keeps it")
        << QList<QByteArray>{adReport(a, "020106"), adReport(a, "05094142444500"), adReport(a, "020106")}
        << QStringList{"ABDE"} << QStringList{"Report Is Complete | Connectable"} << QStringList{"1M"};
    QTest::newRow("complete name wins whatever the order")
        << QList<QByteArray>{adReport(a, "03094142 040858595A")} << QStringList{"AB"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"1M"};
    QTest::newRow("shortened name alone")
        << QList<QByteArray>{adReport(a, "040858595A")} << QStringList{"XYZ"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"1M"};
    // A name structure too short to hold a character leaves the default "Peer Device".
    QTest::newRow("name structure of two bytes is ignored")
        << QList<QByteArray>{adReport(a, "0109")} << QStringList{"Peer Device"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"1M"};
    QTest::newRow("same address, other type: second row")
        << QList<QByteArray>{adReport(a, "020106"), adReport(advertiser("112233445566", 1), "020106")}
        << QStringList{"Peer Device", "Peer Device"}
        << QStringList{"Report Is Complete | Connectable", "Report Is Complete | Connectable"}
        << QStringList{"1M", "1M"};
    QTest::newRow("legacy report: secondary phy N/A")
        << QList<QByteArray>{adReport(legacy, "020106", 1)} << QStringList{"Peer Device"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"N/A"};
    // The same periodic report twice still gives a single row with "Syncable" listed once.
    QTest::newRow("periodic train marks syncable, repeated too")
        << QList<QByteArray>{adReport(periodic, "020106"), adReport(periodic, "020106")}
        << QStringList{"Peer Device"} << QStringList{"Report Is Complete | Connectable | Syncable"}
        << QStringList{"1M"};
    SimAdvertiser syncableAlready = periodic;
    // advType 0x13 differs from 0x03 only in bit 0x10. With a periodic interval as well, the text
    // still lists "Syncable" just once.
    syncableAlready.advType = 0x13;
    QTest::newRow("syncable bit set once, never carried")
        << QList<QByteArray>{adReport(syncableAlready, "020106")} << QStringList{"Peer Device"}
        << QStringList{"Report Is Complete | Connectable | Syncable"} << QStringList{"1M"};
    SimAdvertiser scannable = advertiser("212223242526");
    scannable.advType = 0x05;
    SimAdvertiser responder = scannable;
    responder.advType = 0x03;
    // The scan response, classification 2, has another advType but the row keeps "Scannable" from
    // its advertising report. Only the name "RST" is taken from the response.
    QTest::newRow("scan response keeps the row's type, takes the name")
        << QList<QByteArray>{adReport(scannable, "020106"), adReport(responder, "0409525354", 2)}
        << QStringList{"RST"} << QStringList{"Report Is Complete | Scannable"} << QStringList{"1M"};
    // A response from an address with no row yet still makes a row. That row shows "Connectable"
    // and "N/A" rather than the responder's own type.
    QTest::newRow("scan response of an unknown device makes its row")
        << QList<QByteArray>{adReport(responder, "03ff4c00", 3)} << QStringList{"Peer Device"}
        << QStringList{"Report Is Complete | Connectable"} << QStringList{"N/A"};
}

void TestScanPage::reportRows()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, names);
    QFETCH(QStringList, advTypes);
    QFETCH(QStringList, secondaryPhys);

    ScanPageRig rig;
    QVERIFY(rig.open());
    // The whole list is fed in order before any cell is read.
    QVERIFY(rig.feed(reports));
    QCOMPARE(rig.page->devices().size(), names.size());
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(cell(rig, row, QStringLiteral("device")), names.at(row));
        QCOMPARE(cell(rig, row, QStringLiteral("adv_type")), advTypes.at(row));
        QCOMPARE(cell(rig, row, QStringLiteral("phy_second")), secondaryPhys.at(row));
        // Every new row stores "connected" as one zero byte.
        QCOMPARE(rig.page->devices().at(row).value(QStringLiteral("connected")), QByteArray(1, '\0'));
    }
    // A SimAdvertiser left at its defaults reports an RSSI that the table shows as -60.
    QCOMPARE(cell(rig, 0, QStringLiteral("rssi")), QStringLiteral("-60"));
}

// Each row gives the bytes put after the report header, the adv_data the row must store, and how
// many internal errors the page must log.
void TestScanPage::shortReportDataReadsNothingPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("advData");
    QTest::addColumn<int>("internalErrors");
    QTest::newRow("no data bytes") << QByteArray() << QByteArray() << 0;
    QTest::newRow("one leading byte") << QByteArray(1, '\0') << QByteArray() << 0;
    QTest::newRow("two leading bytes only") << QByteArray(2, '\0') << QByteArray() << 0;
    // The last structure runs past the end of the data. The two leading bytes are dropped from
    // adv_data, the earlier structure still gives the name "ABC", and a single internal error is
    // logged.
    QTest::newRow("structure past the end keeps the earlier ones")
        << FrameBuilder::fromHex("0000 0409414243 0509")
        << FrameBuilder::fromHex("0409414243 0509") << 1;
}

void TestScanPage::shortReportDataReadsNothingPastTheEnd()
{
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, advData);
    QFETCH(int, internalErrors);

    ScanPageRig rig;
    QVERIFY(rig.open());
    // The frame is built with empty data, then rebuilt by hand so the test controls every byte
    // after the header.
    QByteArray frame = ScanBehaviour::reportFrame(advertiser("010203040506"), 0, QByteArray());
    frame.chop(2); // without the two leading bytes
    frame.append(tail);
    // The two bytes at 3 and 4 hold the length past the first five bytes, low byte first. For
    // example, a 20-byte frame gets 15 and 0. Without this rewrite the page would drop the frame
    // as truncated.
    frame[3] = char((frame.size() - 5) & 0xFF);
    frame[4] = char((frame.size() - 5) >> 8);
    QVERIFY(rig.feed(frame));
    QCOMPARE(rig.page->devices().size(), 1);
    QCOMPARE(rig.page->devices().at(0).value(QStringLiteral("adv_data")), advData);
    // The name is checked only in the error row, the only row whose data holds a name.
    if (internalErrors)
        QCOMPARE(cell(rig, 0, QStringLiteral("device")), QStringLiteral("ABC"));
    int errors = 0;
    // Counts the internal-error lines for startScanProc, which must match exactly, so a repeated
    // or missing error fails.
    for (const QString &line : rig.recorder->texts())
        errors += line.contains(QLatin1String("FUNCTION:CConnectionWidget::startScanProc Internal error.")) ? 1 : 0;
    QCOMPARE(errors, internalErrors);
}

void TestScanPage::dispatchIgnoresOtherIdsAndBrokenFrames()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    // Log lines written while opening are counted, so only lines added from here on matter.
    const int lines = rig.recorder->lines().size();
    // Another page's uplink: no handler, no log line.
    rig.page->onRcvMsg(FrameBuilder::frame(0xDD, 0x00, 0x03, QByteArray(1, '\0')));
    QCOMPARE(rig.recorder->lines().size(), lines);

    // Shorter than its length field claims: dropped before the lookup.
    QByteArray truncated = adReport(advertiser("010203040506"), "020106");
    // Dropping three bytes leaves the frame shorter than its length field claims.
    truncated.chop(3);
    rig.page->onRcvMsg(truncated);
    QCOMPARE(rig.page->devices().size(), 0);

    // The same report in full adds the row. This shows the truncated one was dropped because of
    // its length, not because of its address.
    rig.page->onRcvMsg(adReport(advertiser("010203040506"), "020106"));
    QCOMPARE(rig.page->devices().size(), 1);
}

void TestScanPage::choosingRowShowsRawAndDecodedData()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    SimAdvertiser a = advertiser("112233445566");
    // Both reports share an address. The second, classification 2, is its scan response, so the
    // table has one row.
    QVERIFY(rig.feed(QList<QByteArray>{adReport(a, "020106050941424445"), adReport(a, "03ff4c00", 2)}));
    QCOMPARE(rig.page->devices().size(), 1);

    auto *view = rig.widget<QTableView>(QStringLiteral("tableView_devices"));
    // setCurrentIndex does not emit clicked, so the slot a mouse click would reach is called
    // directly.
    view->setCurrentIndex(rig.page->devicesModel()->index(0, 0));
    rig.page->onTableView_devicesClicked(view->currentIndex());

    // The panes are made when first shown, with the row chosen before.
    QVERIFY(!rig.widget<QLabel>(QStringLiteral("labelAdv")));
    showLowerPane(rig, 0);
    showLowerPane(rig, 1);
    // The count is the number of advertising data bytes, 9 here, and the browser shows them as
    // colon-separated hex.
    QCOMPARE(rig.widget<QLabel>(QStringLiteral("labelAdv"))->text(), QStringLiteral("raw data(9)"));
    QCOMPARE(rig.widget<QTextBrowser>(QStringLiteral("rawData_advertising"))->toPlainText(),
             QStringLiteral("02:01:06:05:09:41:42:44:45"));
    QCOMPARE(rig.widget<QLabel>(QStringLiteral("labelScan"))->text(), QStringLiteral("raw data(4)"));
    auto *tree = rig.widget<QTreeWidget>(QStringLiteral("treeWidget_advertising"));
    // One top-level item for each structure in the advertising data, labelled with its index and
    // type name.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Data 0:<<Flags>>"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Data 1:<<Complete Local Name>>"));
    auto *rsp = rig.widget<QTreeWidget>(QStringLiteral("treeWidget_scanRsp"));
    QCOMPARE(rsp->topLevelItem(0)->text(0), QStringLiteral("Data 0:<<Manufacturer Specific Data>>"));

    // Connectable row in direct mode: Connect offered, white list too.
    QVERIFY(rig.widget<QToolButton>(QStringLiteral("buttonConnect"))->isEnabled());
    QCOMPARE(buttonText(rig, "buttonConnect"), QStringLiteral("Connect"));
    QVERIFY(rig.widget<QToolButton>(QStringLiteral("buttonAddToWhiteList"))->isEnabled());

    // A device without a scan response.
    QVERIFY(rig.feed(adReport(advertiser("0a0b0c0d0e0f"), "020106")));
    view->setCurrentIndex(rig.page->devicesModel()->index(1, 0));
    rig.page->onTableView_devicesClicked(view->currentIndex());
    // Choosing a row without a response must clear the response pane, not leave the first row's
    // data in it.
    QCOMPARE(rig.widget<QLabel>(QStringLiteral("labelScan"))->text(), QStringLiteral("raw data(0)"));
    QCOMPARE(rig.widget<QTextBrowser>(QStringLiteral("rawData_scanRsp"))->toPlainText(), QString());

    // An invalid index is refused with one log line.
    rig.page->onTableView_devicesClicked(QModelIndex());
    QCOMPARE(rig.recorder->count(QStringLiteral("CConnectionWidget::onTableView_devices:Clicked index is not valid.")), 1);
}

// Covers both orders of showing the panes and choosing the row, each with and without a reset
// after the choice.
void TestScanPage::lowerPanesShowTheChosenRowWhenFirstShown_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<bool>("reset");
    QTest::newRow("shown, then chosen") << true << false;
    QTest::newRow("chosen, then shown") << false << false;
    // A reset empties the decoded advertising data and leaves the raw data.
    QTest::newRow("shown, chosen, reset") << true << true;
    QTest::newRow("chosen, reset, then shown") << false << true;
}

void TestScanPage::lowerPanesShowTheChosenRowWhenFirstShown()
{
    QFETCH(bool, shownFirst);
    QFETCH(bool, reset);
    ScanPageRig rig;
    QVERIFY(rig.open());
    SimAdvertiser a = advertiser("112233445566");
    QVERIFY(rig.feed(QList<QByteArray>{adReport(a, "020106050941424445"), adReport(a, "03ff4c00", 2)}));
    // In these rows the panes exist before the row is chosen, so the choice must fill panes that
    // are already built.
    if (shownFirst) {
        showLowerPane(rig, 0);
        showLowerPane(rig, 1);
    }
    auto *view = rig.widget<QTableView>(QStringLiteral("tableView_devices"));
    view->setCurrentIndex(rig.page->devicesModel()->index(0, 0));
    rig.page->onTableView_devicesClicked(view->currentIndex());
    if (reset)
        rig.page->reset();
    showLowerPane(rig, 0);
    showLowerPane(rig, 1);

    QCOMPARE(rig.widget<QTextBrowser>(QStringLiteral("rawData_advertising"))->toPlainText(),
             QStringLiteral("02:01:06:05:09:41:42:44:45"));
    // After a reset the advertising tree is empty but the raw text stays.
    QCOMPARE(rig.widget<QTreeWidget>(QStringLiteral("treeWidget_advertising"))->topLevelItemCount(), reset ? 0 : 2);
    // The scan response pane keeps both its raw count and its tree through the reset.
    QCOMPARE(rig.widget<QLabel>(QStringLiteral("labelScan"))->text(), QStringLiteral("raw data(4)"));
    QCOMPARE(rig.widget<QTreeWidget>(QStringLiteral("treeWidget_scanRsp"))->topLevelItemCount(), 1);
    // Made inside a page already showing, the pane's widgets show with it,
    // filling its tab.
    auto *tree = rig.widget<QTreeWidget>(QStringLiteral("treeWidget_scanRsp"));
    QVERIFY(tree->isVisible());
    QWidget *pane = rig.widget<QWidget>(QStringLiteral("tab_2"));
    // tab_2 must get the same geometry as tab_3, which shows the pane fills its tab like the
    // others.
    QCOMPARE(pane->geometry(), rig.widget<QWidget>(QStringLiteral("tab_3"))->geometry());
    // The first column of the response tree is set to 270 pixels.
    QCOMPARE(tree->columnWidth(0), 270);
}

void TestScanPage::searchWalksMatchingCells()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    // Cells with "abc" in any case: the names of rows 0 and 3.
    QVERIFY(rig.feed(QList<QByteArray>{adReport(advertiser("010203040506"), "0409616263"),
                      adReport(advertiser("111111111111"), "020106"),
                      adReport(advertiser("222222222222"), "020106"),
                      adReport(advertiser("333333333333"), "06095841424358")}));
    QCOMPARE(rig.page->devices().size(), 4);

    // Opens the search box, which must then be visible.
    rig.page->on_buttonSearch_clicked();
    SearchBox *box = rig.page->searchBox();
    QVERIFY(box->isVisible());
    box->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("abc"));
    // Typing the text alone moves no mark: the match row stays at -1 until a button is pressed.
    QCOMPARE(box->m_matchRow, -1);
    DevicesTableModel *model = rig.page->devicesModel();
    QPushButton *next = box->findChild<QPushButton *>(QStringLiteral("buttonNext"));
    QPushButton *previous = box->findChild<QPushButton *>(QStringLiteral("buttonPrevious"));

    // Nothing lies before the start.
    previous->click();
    QVERIFY(!model->currentIndex().isValid());

    // Next marks the first matching cell, row 0, column 0, and stores the text it searched for.
    next->click();
    QCOMPARE(model->currentIndex(), model->index(0, 0));
    QCOMPARE(box->m_matchText, QStringLiteral("abc"));
    next->click();
    QCOMPARE(model->currentIndex(), model->index(3, 0));
    // At the last match Next stays on row 3 and does not wrap to the start.
    next->click();
    QCOMPARE(model->currentIndex(), model->index(3, 0));
    previous->click();
    QCOMPARE(model->currentIndex(), model->index(0, 0));
    // The marked cell is painted pure green through BackgroundRole.
    QCOMPARE(model->data(model->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));

    // A text that matches nothing clears the mark.
    box->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("zzz"));
    next->click();
    QVERIFY(!model->currentIndex().isValid());
}

void TestScanPage::periodicReportsGoToTheirView()
{
    ScanPageRig rig;
    QVERIFY(rig.open());
    // The view for sync index 0xFF exists from the start, before any sync is made.
    QPlainTextEdit *fallback = rig.page->periodicTextArea(0xFF);
    QVERIFY(fallback);

    SimAdvertiser train = advertiser("0102030405c0");
    // Sync index 0xFF is the default view.
    QVERIFY(rig.feed(ScanBehaviour::reportFrame(train, 4, QByteArray::fromHex("05ff59000102"), 0xFF)));
    // One periodic report adds three lines to the view, and the first starts with "Time:".
    QCOMPARE(fallback->blockCount(), 3);
    QVERIFY(fallback->toPlainText().startsWith(QLatin1String("Time:")));
    // The fields appear in key order, each as "key->colon hex" followed by two spaces.
    QVERIFY(fallback->toPlainText().contains(QLatin1String("Field Data: adv_data_response_data->00:00:05:ff:59:00:01:02  rssi->c4  tx_power->00  ")));
    // Periodic reports add no row to the devices table.
    QCOMPARE(rig.page->devices().size(), 0);

    // No entry for index 3.
    QVERIFY(rig.feed(ScanBehaviour::reportFrame(train, 4, QByteArray::fromHex("020106"), 3)));
    QCOMPARE(rig.recorder->count(QStringLiteral("The sync index of periodic advertising is wrong.")), 1);
    // The last recorded line, the sync-index complaint, carries 4 in its second element.
    QCOMPARE(rig.recorder->lines().constLast().second, 4);
}

void TestScanPage::resetEmptiesThePage()
{
    // The rig is built with the setting "type" at 1.
    ScanPageRig rig({{QStringLiteral("type"), 1}});
    QVERIFY(rig.open());
    QToolButton *scan = rig.widget<QToolButton>(QStringLiteral("buttonScan"));
    scan->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->isScanning(); }));
    QVERIFY(rig.feed(adReport(advertiser("010203040506"), "020106")));

    // Two syncs through the periodic advertiser list.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    answerer.click(QStringLiteral("m_pbOk"));
    QToolButton *sync = rig.widget<QToolButton>(QStringLiteral("buttonSync"));
    // The sync button is enabled only once the page is scanning and a report has come in.
    QVERIFY(sync->isEnabled());
    sync->click();
    // The first sync adds one index, so with 0xFF the list holds two.
    QVERIFY(ScanPageRig::waitUntil([&] { return sync->toolTip() == QLatin1String("Start Sync")
                                                && rig.page->periodicSyncIndexes().size() == 2; }));
    // The first sync's box answered (once it takes answers), so the second brings a box of its own.
    QVERIFY(ScanPageRig::waitUntil([] { return !QApplication::activeModalWidget(); }));
    sync->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->periodicSyncIndexes().size() == 3
                                                && sync->toolTip() == QLatin1String("Start Sync"); }));
    // Both queued answers must have been used by the two boxes.
    QVERIFY(answerer.waitUntilAnswered());
    auto *combo = rig.widget<QComboBox>(QStringLiteral("comboBox_peerAddr"));
    // The combo lists only the two syncs made; the default index 0xFF does not appear in it.
    QCOMPARE(combo->count(), 2);
    QVERIFY(rig.page->isSyncing());

    // The BIG receiver page is asked for with the sync handle of the entry chosen.
    qRegisterMetaType<uint16_t>("uint16_t");
    QSignalSpy big(rig.page, &CConnectionWidget::masterBIGSucceed);
    for (int entry = 0; entry < combo->count(); ++entry) {
        combo->setCurrentIndex(entry);
        rig.widget<QToolButton>(QStringLiteral("buttonMasterBIG"))->click();
        // The simulated dongle numbers its sync handles from the sync index + 1.
        QCOMPARE(big.constLast().at(0).value<ushort>(), ushort(combo->currentData().toUInt() + 1));
    }
    QCOMPARE(big.count(), 2);

    // Reset must bring every part of the page back to its state after opening, while scanning and
    // syncing.
    rig.page->reset();
    QCOMPARE(rig.page->devices().size(), 0);
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(scan->isEnabled());
    QVERIFY(!rig.page->isScanning());
    // Only the default index 0xFF stays, and its text area survives the reset.
    QCOMPARE(rig.page->periodicSyncIndexes(), QList<uchar>{0xFF});
    QVERIFY(rig.page->periodicTextArea(0xFF));
    QCOMPARE(combo->count(), 0);
    QVERIFY(!rig.page->isSyncing());
    QVERIFY(!sync->isEnabled());
    QCOMPARE(sync->toolTip(), QStringLiteral("Start Sync"));
    QVERIFY(!rig.widget<QToolButton>(QStringLiteral("buttonConnect"))->isEnabled());
    showLowerPane(rig, 0);
    QCOMPARE(rig.widget<QTreeWidget>(QStringLiteral("treeWidget_advertising"))->topLevelItemCount(), 0);

    // The next click starts a new scan.
    const int before = rig.dongle.receivedCount();
    scan->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D"), before));
}

// A zero status logs only the uplink line, a non-zero one adds a result line, and a missing status
// makes parsing fail.
void TestScanPage::operateWhitelistLogsStatus_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status 0") << QByteArray(1, '\0') << QString();
    QTest::newRow("status 0x12") << QByteArray(1, char(0x12)) << "Uplink Command Name:Operate whiltelist Result:";
    // The catalogue refuses a frame without its status byte before the page sees a field.
    QTest::newRow("no status") << QByteArray() << "Parse uplink Command:Operate whiltelist failed";
}

void TestScanPage::operateWhitelistLogsStatus()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    ScanPageRig rig;
    QVERIFY(rig.open());
    // Lines logged while opening are dropped, so texts holds only what this frame causes.
    rig.recorder->clear();
    rig.page->onRcvMsg(FrameBuilder::frame(0xDD, 0x01, 0x0A, payload));
    const QStringList texts = rig.recorder->texts();
    QVERIFY(!texts.isEmpty());
    // Only a frame that parses starts with the uplink header line.
    if (!payload.isEmpty())
        QVERIFY(texts.first().startsWith(QLatin1String("Uplink Command Name: Operate whiltelist")));
    if (expected.isEmpty()) {
        // A zero status must not add a result line after the header.
        QCOMPARE(texts.size(), 1);
    } else {
        // On failure the actual line is printed next to the check.
        QVERIFY2(texts.last().startsWith(expected), qPrintable(texts.last()));
    }
}

void TestScanPage::lowerPanesAreTabsWithTheirTitlesAndNoWarning()
{
    g_warnings.clear();
    // The handler goes in before the rig is built so that warnings from building the page are
    // caught.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    {
        ScanPageRig rig;
        // The old handler is put back straight after construction, so only construction warnings
        // are recorded. Warnings from the checks and from destroying the rig are not.
        qInstallMessageHandler(previous);
        auto *tabs = rig.widget<QTabWidget>(QStringLiteral("tabWidget_device"));
        QCOMPARE(tabs->count(), 3);
        const QStringList names{QStringLiteral("tab"), QStringLiteral("tab_2"), QStringLiteral("tab_3")};
        const QStringList titles{QStringLiteral("Advertising Data"), QStringLiteral("Scan Response Data"),
                                 QStringLiteral("Periodic Adv Data")};
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
            QCOMPARE(tabs->tabText(i), titles.at(i));
        }
        // The periodic data tab, index 2, is the current one after construction.
        QCOMPARE(tabs->currentIndex(), 2);
    }
    qInstallMessageHandler(previous);
    QCOMPARE(g_warnings, QStringList());
}

void TestScanPage::autoModeFromSettings()
{
    // With "5_0_conn_type" at 1 the page offers Auto Connect instead of Connect.
    ScanPageRig rig({{QStringLiteral("5_0_conn_type"), 1}});
    QVERIFY(rig.open());
    QVERIFY(!rig.widget<QToolButton>(QStringLiteral("buttonConnect"))->isEnabled());
    QVERIFY(rig.widget<QToolButton>(QStringLiteral("buttonAutoConnect"))->isEnabled());
    // The central CIS page and the BIG receiver page open from here.
    QVERIFY(!rig.widget<QToolButton>(QStringLiteral("buttonCIGCIS"))->isHidden());
    QVERIFY(!rig.widget<QToolButton>(QStringLiteral("buttonMasterBIG"))->isHidden());
    // The privacy-mode update button stays hidden in this mode.
    QVERIFY(rig.widget<QToolButton>(QStringLiteral("devicePrivacyModeUpdate"))->isHidden());
    // The periodic data tab is the one shown first.
    QCOMPARE(rig.widget<QTabWidget>(QStringLiteral("tabWidget_device"))->currentIndex(), 2);

    QVERIFY(rig.feed(adReport(advertiser("010203040506"), "020106")));
    auto *view = rig.widget<QTableView>(QStringLiteral("tableView_devices"));
    view->setCurrentIndex(rig.page->devicesModel()->index(0, 0));
    rig.page->onTableView_devicesClicked(view->currentIndex());
    // Even a connectable row leaves Connect disabled in this mode.
    QVERIFY(!rig.widget<QToolButton>(QStringLiteral("buttonConnect"))->isEnabled());
}


// Each row pairs an uplink frame with the command name and field text its first log line must
// show.
void TestScanPage::eventsLogTheirFrameAndFields_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fieldLine");
    // An event without fields still carries its (empty) field part.
    QTest::newRow("auto-connect time-out") << FrameBuilder::frame(0xDD, 0x01, 0x80) << "Auto Connect Time Out"
                                           << QString();
    // Each field is written "key->hex" followed by two spaces.
    QTest::newRow("cancel connect") << FrameBuilder::frame(0xDD, 0x01, 0x4A, QByteArray(1, '\0'))
                                    << "Cancel Connect" << "status->00  ";
    // The fields appear in key order: "reason" comes before "status" whatever their order in the
    // frame.
    QTest::newRow("scan stopped") << FrameBuilder::frame(0xDD, 0x01, 0x04, QByteArray(2, '\0')) << "Stop Scan"
                                  << "reason->00  status->00  ";
}

void TestScanPage::eventsLogTheirFrameAndFields()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, name);
    QFETCH(QString, fieldLine);
    ScanPageRig rig;
    QVERIFY(rig.open());
    // Lines logged while opening are cleared, so the first text is the one this frame causes.
    rig.recorder->clear();
    rig.page->onRcvMsg(frame);
    const QStringList texts = rig.recorder->texts();
    QVERIFY(!texts.isEmpty());
    // The whole first line is compared exactly: name, CRLF, "Raw Data: " and the frame in
    // lower-case hex, CRLF, then "Field Data: " and the fields.
    QCOMPARE(texts.first(), QStringLiteral("Uplink Command Name: ") + name + QStringLiteral("\r\nRaw Data: ")
                                + QString::fromLatin1(frame.toHex()) + QStringLiteral("\r\nField Data: ")
                                + fieldLine);
}

// Each row says whether a start was sent, which result frames follow, and the button text and
// scanning state expected afterwards.
void TestScanPage::scanResults_data()
{
    QTest::addColumn<bool>("startSent"); // Start Scan sent first, its result held back
    QTest::addColumn<QList<QByteArray>>("results");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("scanning");
    // The start result, DD 01 F0, with a zero status.
    const QByteArray started = FrameBuilder::frame(0xDD, 0x01, 0xF0, QByteArray(1, '\0'));
    QTest::newRow("started") << true << QList<QByteArray>{started} << "Stop Scan" << true;
    QTest::newRow("start refused") << true
                                   << QList<QByteArray>{FrameBuilder::frame(0xDD, 0x01, 0xF0, QByteArray(1, char(0x0C)))}
                                   << "Start Scan" << false;
    QTest::newRow("stopped") << true
                             << QList<QByteArray>{started, FrameBuilder::frame(0xDD, 0x01, 0x04, QByteArray(2, '\0'))}
                             << "Start Scan" << false;
    // A stop refused with status 0x0C leaves the page scanning.
    QTest::newRow("stop refused while scanning")
        << true << QList<QByteArray>{started, FrameBuilder::frame(0xDD, 0x01, 0x04, FrameBuilder::fromHex("0c 00"))}
        << "Stop Scan" << true;
    // A start result that answers no start is a repeat or a stray.
    QTest::newRow("start result with no start sent") << false << QList<QByteArray>{started} << "Start Scan" << false;
}

void TestScanPage::scanResults()
{
    QFETCH(bool, startSent);
    QFETCH(QList<QByteArray>, results);
    QFETCH(QString, button);
    QFETCH(bool, scanning);
    ScanPageRig rig;
    QVERIFY(rig.open());
    if (startSent) {
        // The dongle acknowledges the start but withholds its result, which the row then supplies.
        rig.dongle.withholdResult(QStringLiteral("01@3D"));
        rig.widget<QToolButton>(QStringLiteral("buttonScan"))->click();
        QVERIFY(rig.waitForDownlink(QStringLiteral("01@3D")));
        // Its acknowledgement is in: only the result is left to come.
        QVERIFY(ScanPageRig::waitUntil([&] { return rig.link.acknowledgements().waiting() == 0; }));
    }
    // The results go straight to the page, in the row's order.
    for (const QByteArray &frame : results)
        rig.page->onRcvMsg(frame);
    QToolButton *scan = rig.widget<QToolButton>(QStringLiteral("buttonScan"));
    QCOMPARE(scan->text(), button);
    // The tooltip must follow the caption in every case.
    QCOMPARE(scan->toolTip(), button);
    QCOMPARE(rig.page->isScanning(), scanning);
}

// presses is a string of 'n' for Next and 'p' for Previous. marks gives the marked cell after each
// press.
void TestScanPage::searchOrdersCellsWithinRows_data()
{
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<QPoint>>("marks"); // (column, row) after each press
    // "rand" lies in the cells (row 0, column 2), (1, 0), (2, 0) and (2, 2).
    QTest::newRow("next to the end and stay")
        << "nnnnn" << QList<QPoint>{{2, 0}, {0, 1}, {0, 2}, {2, 2}, {2, 2}};
    // Four Previous presses from the last match walk back to the first match and then stay there.
    QTest::newRow("next to the end, then back to the start")
        << "nnnnpppp" << QList<QPoint>{{2, 0}, {0, 1}, {0, 2}, {2, 2}, {0, 2}, {0, 1}, {2, 0}, {2, 0}};
    QTest::newRow("back one and forward again")
        << "nnnpn" << QList<QPoint>{{2, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}};
}

void TestScanPage::searchOrdersCellsWithinRows()
{
    QFETCH(QString, presses);
    QFETCH(QList<QPoint>, marks);
    ScanPageRig rig;
    QVERIFY(rig.open());
    // Names: "xyz", "RANDOMS", "Randy"; address types random, public, random.
    QVERIFY(rig.feed(QList<QByteArray>{adReport(advertiser("010203040506", 1), "040978797a"),
                                       adReport(advertiser("111111111111", 0), "080952414e444f4d53"),
                                       adReport(advertiser("222222222222", 1), "060952616e6479")}));
    // Address type 1 shows as "Random".
    QCOMPARE(cell(rig, 0, QStringLiteral("addr_type")), QStringLiteral("Random"));
    QCOMPARE(cell(rig, 2, QStringLiteral("device")), QStringLiteral("Randy"));

    rig.page->on_buttonSearch_clicked();
    SearchBox *box = rig.page->searchBox();
    box->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("rand"));
    DevicesTableModel *model = rig.page->devicesModel();
    for (int i = 0; i < presses.size(); ++i) {
        // Any character other than 'n' presses Previous.
        const char *button = presses.at(i) == QLatin1Char('n') ? "buttonNext" : "buttonPrevious";
        box->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        // QPoint holds the column in x and the row in y, so the index is built as (y, x).
        QCOMPARE(model->currentIndex(), model->index(marks.at(i).y(), marks.at(i).x()));
    }
}

// The lost-sync event (0x82) carries an index byte; the stopped event (0x23) carries an index and
// a status. An unknown index and the default 0xFF must both be refused.
void TestScanPage::syncEndWithoutSyncKeepsDefaultView_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("function");
    QTest::newRow("lost, unknown index") << FrameBuilder::frame(0xDD, 0x01, 0x82, FrameBuilder::fromHex("05"))
                                         << "CConnectionWidget::syncPassiveStopProc";
    QTest::newRow("lost, default index") << FrameBuilder::frame(0xDD, 0x01, 0x82, FrameBuilder::fromHex("ff"))
                                         << "CConnectionWidget::syncPassiveStopProc";
    QTest::newRow("stopped, unknown index") << FrameBuilder::frame(0xDD, 0x01, 0x23, FrameBuilder::fromHex("05 00"))
                                            << "CConnectionWidget::createSyncStopProc";
    QTest::newRow("stopped, default index") << FrameBuilder::frame(0xDD, 0x01, 0x23, FrameBuilder::fromHex("ff 00"))
                                            << "CConnectionWidget::createSyncStopProc";
}

void TestScanPage::syncEndWithoutSyncKeepsDefaultView()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, function);
    ScanPageRig rig;
    QVERIFY(rig.open());
    QPlainTextEdit *fallback = rig.page->periodicTextArea(0xFF);
    QVERIFY(fallback);
    // Lines logged while opening are cleared, so only this frame's lines are searched.
    rig.recorder->clear();
    rig.page->onRcvMsg(frame);

    // The default view must be neither removed nor replaced: the same pointer must still be there.
    QCOMPARE(rig.page->periodicSyncIndexes(), QList<uchar>{0xFF});
    QCOMPARE(rig.page->periodicTextArea(0xFF), fallback);
    QVERIFY(!rig.page->isSyncing());
    QCOMPARE(rig.widget<QToolButton>(QStringLiteral("buttonSync"))->toolTip(), QStringLiteral("Start Sync"));
    bool logged = false;
    for (const auto &line : rig.recorder->lines()) {
        // The error line names the file ".\cconnectionwidget", then the function, and ends with
        // "Internal error." with 1 in its second element.
        if (line.first.startsWith(QLatin1String("FILE:.\\cconnectionwidget LINE:"))
            && line.first.endsWith(QStringLiteral(" FUNCTION:") + function + QStringLiteral(" Internal error."))
            && line.second == 1)
            logged = true;
    }
    QVERIFY(logged);
}


// rollOverBytes of 256 MiB keeps the run in one file; 4096 bytes forces it into many parts.
void TestScanPage::reportLinesInTheLogFileAreTheFieldMapText_data()
{
    QTest::addColumn<bool>("textLogger"); // a logger of texts takes DEBUG lines too
    QTest::addColumn<qint64>("rollOverBytes");
    QTest::newRow("the log file alone") << false << qint64(256) * 1024 * 1024;
    QTest::newRow("the log file alone, in parts of 4 KiB") << false << qint64(4096);
    QTest::newRow("with a logger of texts") << true << qint64(256) * 1024 * 1024;
}

// A storm's report lines in the log file, byte for byte: time, tag, then
// "Raw Data: ", the frame's hex, "Field Data: " and each field the
// catalogue parses, by key, as a field map gives them; a file that
// continues in parts holds them in order and none grows past its size.
void TestScanPage::reportLinesInTheLogFileAreTheFieldMapText()
{
    QFETCH(bool, textLogger);
    QFETCH(qint64, rollOverBytes);
    ScanPageRig rig;
    // Without the recorder, the file logger is the only logger the report lines reach.
    if (!textLogger)
        rig.logs.removeLogger(QStringLiteral("recorder"));
    rig.logs.setLogFileRollOver(rollOverBytes);
    // The rows of one second would share a run's folder.
    QTemporaryDir folder;
    // The log goes into a fresh temporary folder, so parts from earlier runs cannot be mixed in.
    rig.logs.getLogger(QStringLiteral("file_logger"))
        .dynamicCast<FileLogger>()
        ->setFileName(folder.filePath(QStringLiteral("UI_log.txt")));
    QVERIFY(rig.open());
    // Uplinks from opening are cleared, so the recorded entries match the reports fed below one to
    // one.
    rig.uplinks.clear();

    QList<QByteArray> reports;
    // 150 advertisers over 4 rounds give 600 reports, and the two below make 602.
    const QVector<SimAdvertiser> devices = ScanBehaviour::sampleAdvertisers(150);
    for (int round = 0; round < 4; ++round) {
        for (const SimAdvertiser &device : devices) {
            QByteArray ad = ScanBehaviour::advertisingData(device);
            // Each round adds a structure whose leading count covers the 0xFF byte and the fill.
            // For round 2 that is 81, then 0xFF, then 80 bytes of 0xA7.
            ad.append(char(1 + round * 40)).append(char(0xFF)).append(QByteArray(round * 40, char(0xA5 + round)));
            reports << ScanBehaviour::reportFrame(device, device.classification, ad);
        }
    }
    // No data at all, and a long one.
    reports << ScanBehaviour::reportFrame(devices.first(), 0, QByteArray())
            << ScanBehaviour::reportFrame(devices.last(), 0, char(201) + (char(0xFF) + QByteArray(200, char(0xFE))));
    QVERIFY(rig.feed(reports, 20000));
    // Buffered lines are flushed before the files are read.
    rig.logs.flushLogFiles();

    QStringList expected;
    // The expected text is built from the recorded uplinks with CCommand's parser, independent of
    // the page. The map iterates by key, which gives the field order.
    for (const UplinkRecorder::Entry &entry : rig.uplinks.entries()) {
        // Only uplinks starting dd 01 02, the report frames, are kept; other uplinks are skipped.
        if (!entry.frame.startsWith(QByteArray::fromHex("dd0102")))
            continue;
        QMap<QString, QByteArray> fields;
        CCommand::parseUpLinkCmd(nullptr, entry.frame, fields);
        QString text = QStringLiteral("Raw Data: ") + QString::fromLatin1(entry.frame.toHex())
            + QStringLiteral("\r\nField Data: ");
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            text += it.key() + QStringLiteral("->") + CUtil::colonHex(it.value()) + QStringLiteral("  ");
        expected << text;
    }
    // Every report fed must have reached the page as an uplink.
    QCOMPARE(expected.size(), reports.size());

    QByteArray file;
    int parts = 0;
    // Parts are named UI_log.txt, then UI_log-2.txt, UI_log-3.txt and so on. The loop stops at the
    // first name that does not open.
    for (int part = 1;; ++part) {
        const QString name = folder.filePath(part == 1 ? QStringLiteral("UI_log.txt")
                                                       : QStringLiteral("UI_log-%1.txt").arg(part));
        QFile log(name);
        if (!log.open(QIODevice::ReadOnly))
            break;
        const QByteArray bytes = log.readAll();
        // No part may exceed the roll-over size.
        QVERIFY2(bytes.size() <= rollOverBytes, qPrintable(name));
        // Each part ends on CRLF, so no line is split across two files.
        QVERIFY2(bytes.endsWith("\r\n"), qPrintable(name));
        file += bytes;
        ++parts;
    }
    // With 4096-byte parts the 602 reports must take at least 20 files.
    QVERIFY(parts >= (rollOverBytes < 1024 * 1024 ? 20 : 1));
    QStringList written;
    const QByteArray tag = ": [DEBUG]Raw Data: dd0102";
    // Each occurrence of the tag starts one report's lines. Searching from at + 1 finds the next
    // one.
    for (int at = file.indexOf(tag); at >= 0; at = file.indexOf(tag, at + 1)) {
        // ": [DEBUG]" is 9 characters, so start points at "Raw Data:".
        const int start = at + 9;
        const int fieldLine = file.indexOf("\r\nField Data: ", start);
        // The search begins at fieldLine + 2, past the field line's own CRLF, so end is the CRLF
        // that closes the field line.
        const int end = file.indexOf("\r\n", fieldLine + 2);
        QVERIFY(at >= 12 && fieldLine > 0 && end > 0);
        // The 12-character time stamp must begin the file or follow a CRLF.
        QVERIFY(at == 12 || file.mid(at - 14, 2) == "\r\n");
        // The time stamp has the form hh:mm:ss:zzz, exactly 12 characters.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$"))
                    .match(QString::fromLatin1(file.mid(at - 12, 12)))
                    .hasMatch());
        // The text kept runs from "Raw Data" through the field line, with its inner CRLF, in the
        // same form as the expected text.
        written << QString::fromUtf8(file.mid(start, end - start));
    }
    QCOMPARE(written.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(written.at(i), expected.at(i));
    // A text logger must receive the same report texts, in the same order.
    if (textLogger) {
        QStringList recorded;
        for (const QString &text : rig.recorder->texts()) {
            if (text.startsWith(QLatin1String("Raw Data: dd0102")))
                recorded << text;
        }
        QCOMPARE(recorded, expected);
    }
}

// Makes the main function; the widget tests need the QApplication it creates.
QTEST_MAIN(TestScanPage)
#include "tst_scanpage.moc"
