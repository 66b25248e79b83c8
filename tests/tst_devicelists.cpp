/*
 * Tests the device list part of the connection page: white, bond, periodic advertising and
 * resolving lists, which a combo box switches between as types 0 to 3. They run against a
 * simulated dongle whose ListsBehaviour holds the lists. Most tests use ListsRig to show a list,
 * pick rows and press the page's buttons, then check the frames the dongle received and what the
 * list models show; the last test uses a whole DongleTabRig. An entry reaches a model only once
 * the dongle acknowledges it, and a refused or malformed answer leaves the model as it was. addr
 * and irk build the six-byte addresses and sixteen-byte keys the tests feed in.
 */
#include "answerwaitswitch.h"
#include "cconnectionwidget.h"
#include "clickthrough.h"
#include "cmsg.h"
#include "devicelistmodel.h"
#include "deviceperiodiclistmodel.h"
#include "dongletabrig.h"
#include "devicestablemodel.h"
#include "framebuilder.h"
#include "modalanswerer.h"
#include "recordinglogger.h"
#include "scanpagerig.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

using Device = ListsBehaviour::Device;

// A ScanPageRig whose simulated dongle also keeps the device lists, reached through lists.
struct ListsRig : ScanPageRig
{
    ListsRig() { lists = ListsBehaviour::install(dongle); }

    QToolButton *button(const char *name) const { return widget<QToolButton>(QString::fromLatin1(name)); }
    QComboBox *listType() const { return widget<QComboBox>(QStringLiteral("deviceListType")); }
    QTableView *listView() const { return widget<QTableView>(QStringLiteral("tableView_deviceList")); }

    // Shows a list and waits for its contents.
    bool show(int type, const char *getId)
    {
        // Frames are counted before the switch, so only a get sent after it ends the wait.
        const int before = dongle.receivedCount();
        listType()->setCurrentIndex(type);
        // For the white list the refresh slot is always called: the box may already show index 0,
        // and Qt's combo box sends no change signal when set to its current index.
        if (type == 0 && listType()->currentIndex() == 0)
            page->on_deviceListRefresh_clicked();
        // Returns false if no get with that id reaches the dongle after the switch. The short wait
        // then gives the answer time to fill the model.
        if (!waitForDownlink(QString::fromLatin1(getId), before))
            return false;
        QTest::qWait(50);
        return true;
    }

    void chooseListRow(int row)
    {
        // Only sets the view's current index, which the page's delete and privacy actions read; no
        // click slot runs.
        listView()->setCurrentIndex(listView()->model()->index(row, 0));
    }

    void chooseDevice(int row)
    {
        auto *view = widget<QTableView>(QStringLiteral("tableView_devices"));
        // Setting the current index fires no clicked signal, so the page's slot is called by hand
        // with the same index.
        view->setCurrentIndex(page->devicesModel()->index(row, 0));
        page->onTableView_devicesClicked(view->currentIndex());
    }

    // Set in the constructor and used to fill or read the dongle's lists directly, past the page.
    ListsBehaviour *lists = nullptr;
};

QByteArray addr(int i)
{
    // The last byte is fixed and the first is replaced by i, so addr(3) is 03 00 00 00 00 c0 and
    // the test addresses differ only in their first byte.
    QByteArray bytes = QByteArray::fromHex("0000000000c0");
    bytes[0] = char(i);
    return bytes;
}

QByteArray irk(char fill)
{
    // Sixteen copies of one byte, so keys made with different fills differ.
    return QByteArray(16, fill);
}

// One bond of that privacy mode, shown in the resolving list and chosen there.
bool chooseBond(ListsRig &rig, quint8 mode)
{
    // Each step must succeed in turn: the bond is added with the given mode, the resolving list is
    // shown, and its model must reach exactly one row. At the first failure nothing is chosen and
    // false is returned.
    if (!rig.lists->addBond(addr(3), 1, irk('\x11'), irk('\x22'), mode) || !rig.show(3, "01@7E")
        || !ScanPageRig::waitUntil([&] { return rig.page->rpaListModel()->deviceCount() == 1; }))
        return false;
    // Row 0 is the only row, so a privacy update then acts on this bond.
    rig.chooseListRow(0);
    return true;
}

} // namespace

class TestDeviceLists : public QObject
{
    Q_OBJECT

private slots:
    void listTypeSwitch_data();
    void listTypeSwitch();
    void addToWhiteListOnlyOnAcknowledgement();
    void refusedAddChangesNothing();
    void pendingEntriesPerKindInOrder();
    void deleteAndClear();
    void fullListsRefuseBeforeSending_data();
    void fullListsRefuseBeforeSending();
    void listResults_data();
    void listResults();
    void privacyModeToggles_data();
    void privacyModeToggles();
    void privacyModeStatusRefreshesOnlyOnSuccess_data();
    void privacyModeStatusRefreshesOnlyOnSuccess();
    void resolvingListHasNoDelete();
    void addThroughDialog_data();
    void addThroughDialog();
    void aLostAcknowledgementShiftsNoEntry_data();
    void aLostAcknowledgementShiftsNoEntry();
};

void TestDeviceLists::listTypeSwitch_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("getId");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<QList<int>>("widths");

    // Per list: whether add, delete and clear are enabled, whether the privacy button is visible,
    // and the width of each model column. Only the resolving list shows the privacy button, and it
    // enables none of the three.
    QTest::newRow("bond list") << 1 << "01@13" << false << true << true << false << QList<int>{400, 400};
    QTest::newRow("periodic list") << 2 << "01@1B" << true << true << true << false << QList<int>{270, 270, 260};
    QTest::newRow("resolving list") << 3 << "01@7E" << false << false << false << true
                                    << QList<int>{120, 120, 120, 250, 250};
}

void TestDeviceLists::listTypeSwitch()
{
    QFETCH(int, type);
    QFETCH(QString, getId);
    QFETCH(bool, add);
    QFETCH(bool, remove);
    QFETCH(bool, clear);
    QFETCH(bool, privacy);
    QFETCH(QList<int>, widths);

    ListsRig rig;
    QVERIFY(rig.open());
    // Shown so isVisible reports the button's own state; a child of a hidden page is never
    // visible.
    rig.page->show();
    QVERIFY(rig.show(type, getId.toLatin1().constData()));
    QCOMPARE(rig.button("deviceListAdd")->isEnabled(), add);
    QCOMPARE(rig.button("deviceListDelete")->isEnabled(), remove);
    QCOMPARE(rig.button("deviceListClear")->isEnabled(), clear);
    QCOMPARE(rig.button("devicePrivacyModeUpdate")->isVisible(), privacy);
    // The column count must match the widths listed, so an extra column fails here instead of
    // going unchecked.
    QCOMPARE(rig.listView()->model()->columnCount(), widths.size());
    for (int i = 0; i < widths.size(); ++i)
        QCOMPARE(rig.listView()->columnWidth(i), widths.at(i));

    // Back to the white list.
    QVERIFY(rig.show(0, "01@0D"));
    // Switching back must restore the white list's model, its add button and both widths, and hide
    // the privacy button again.
    QVERIFY(rig.button("deviceListAdd")->isEnabled());
    QVERIFY(!rig.button("devicePrivacyModeUpdate")->isVisible());
    QCOMPARE(rig.listView()->model(), rig.page->whiteListModel());
    QCOMPARE(rig.listView()->columnWidth(0), 400);
    QCOMPARE(rig.listView()->columnWidth(1), 400);
}

void TestDeviceLists::addToWhiteListOnlyOnAcknowledgement()
{
    ListsRig rig;
    QVERIFY(rig.open());
    // The dongle answers the add only when the test says so.
    rig.dongle.holdAcknowledgementAside(QStringLiteral("01@09"));
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(SimAdvertiser{})));
    // The default advertiser is the only row of the devices table.
    rig.chooseDevice(0);
    rig.button("buttonAddToWhiteList")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@09")));
    // The add is on the wire, yet 50 ms later the model is still empty: nothing is shown before
    // the dongle confirms.
    QTest::qWait(50);
    QCOMPARE(rig.page->whiteListModel()->deviceCount(), 0);
    rig.dongle.releaseHeld();
    // Once released, the entry appears with the advertiser's address, and the dongle's own list
    // holds it too.
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->whiteListModel()->deviceCount() == 1; }));
    QCOMPARE(rig.page->whiteListModel()->devices().at(0).addr, QByteArray(6, '\0'));
    QCOMPARE(rig.lists->whiteList().size(), 1);
}

void TestDeviceLists::refusedAddChangesNothing()
{
    ListsRig rig;
    QVERIFY(rig.open());
    // The dongle's list already holds the address the default advertiser sends, so adding it from
    // the page is refused.
    QVERIFY(rig.lists->addToWhiteList({QByteArray(6, '\0'), 0, 0}));
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(SimAdvertiser{})));
    rig.chooseDevice(0);
    rig.button("buttonAddToWhiteList")->click();
    // The dongle already holds it and refuses.
    QVERIFY(ScanPageRig::waitUntil([&] {
        for (const QString &line : rig.recorder->texts()) {
            if (line.startsWith(QLatin1String("[SDK Result] Uplink Command Name:Add whiltelist")))
                return true;
        }
        return false;
    }));
    // Once the refusal's result line is logged, the model must still be empty: the refusal neither
    // adds the entry nor shows the one the dongle held.
    QCOMPARE(rig.page->whiteListModel()->deviceCount(), 0);

    // The next, accepted add is read back: the list shows what the dongle
    // holds, the device it already had and the new one.
    SimAdvertiser other;
    other.addr = addr(7);
    QVERIFY(rig.feed(ScanBehaviour::advertisingReport(other)));
    // The second advertiser is row 1 of the devices table, after the default one.
    rig.chooseDevice(1);
    rig.button("buttonAddToWhiteList")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->whiteListModel()->deviceCount() == 2; }));
    // Row order follows the dongle's list: the entry it held first, then the new one.
    QCOMPARE(rig.page->whiteListModel()->devices().at(0).addr, QByteArray(6, '\0'));
    QCOMPARE(rig.page->whiteListModel()->devices().at(1).addr, addr(7));
}

void TestDeviceLists::pendingEntriesPerKindInOrder()
{
    ListsRig rig;
    QVERIFY(rig.open());
    // One entry, addr(9), is held and shown, so there is a row to delete while adds are pending.
    QVERIFY(rig.lists->addToWhiteList({addr(9), 0, 0}));
    QVERIFY(rig.show(0, "01@0D"));
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->whiteListModel()->deviceCount() == 1; }));

    SimAdvertiser first;
    first.addr = addr(1);
    SimAdvertiser second;
    second.addr = addr(2);
    QVERIFY(rig.feed(QList<QByteArray>{ScanBehaviour::advertisingReport(first),
                                       ScanBehaviour::advertisingReport(second)}));
    // Three requests of two kinds before any answer.
    rig.dongle.setResponseDelay(300);
    // With every answer 300 ms late, all three requests go out before the first acknowledgement:
    // add addr(1), delete addr(9), add addr(2).
    rig.chooseDevice(0);
    rig.button("buttonAddToWhiteList")->click();
    rig.chooseListRow(0);
    rig.button("deviceListDelete")->click();
    rig.chooseDevice(1);
    letNextClickThrough(rig.button("buttonAddToWhiteList"));
    rig.button("buttonAddToWhiteList")->click();

    // The model must end with exactly addr(1) then addr(2). That holds only if each
    // acknowledgement applies the oldest pending request of its own kind.
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.lists->whiteList().size() == 2; }));
    QVERIFY(ScanPageRig::waitUntil([&] {
        const auto &devices = rig.page->whiteListModel()->devices();
        return devices.size() == 2 && devices.at(0).addr == addr(1) && devices.at(1).addr == addr(2);
    }));
}

void TestDeviceLists::deleteAndClear()
{
    ListsRig rig;
    QVERIFY(rig.open());
    // Two periodic entries; the second has the fields 0 and 6.
    QVERIFY(rig.lists->addToPeriodicList({addr(1), 1, 5}));
    QVERIFY(rig.lists->addToPeriodicList({addr(2), 0, 6}));
    QVERIFY(rig.show(2, "01@1B"));
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->periodicListModel()->deviceCount() == 2; }));

    // Row 1 is addr(2).
    rig.chooseListRow(1);
    rig.button("deviceListDelete")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@19")));
    // From byte 5 on, the delete frame carries the chosen row's address, then 00 and 06, the other
    // two fields it was added with.
    const QByteArray frame = rig.downlinks(QStringLiteral("01@19")).constFirst();
    QCOMPARE(frame.mid(5, 8), addr(2) + QByteArray::fromHex("0006"));
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->periodicListModel()->deviceCount() == 1; }));
    QCOMPARE(rig.page->periodicListModel()->devices().at(0).addr, addr(1));

    // Clear must empty both the model and the dongle's periodic list.
    rig.button("deviceListClear")->click();
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.page->periodicListModel()->deviceCount() == 0; }));
    QVERIFY(rig.lists->periodicList().isEmpty());

    // No list row chosen.
    rig.listView()->setCurrentIndex(QModelIndex());
    rig.button("deviceListDelete")->click();
    // With no current row, delete logs this error exactly once.
    QCOMPARE(rig.recorder->count(QStringLiteral("The row selected from the Device list is wrong.")), 1);
}

void TestDeviceLists::fullListsRefuseBeforeSending_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("getId");
    QTest::addColumn<QString>("message");
    // A list holding its maximum, 10 white or 4 periodic entries, must refuse the next add before
    // any frame reaches the dongle.
    QTest::newRow("white list of 10")
        << 0 << "01@0D" << "Can not add white list because white list is full.";
    QTest::newRow("periodic list of 4")
        << 2 << "01@1B" << "Can not add periodic advertising list because periodic advertising list is full.";
}

void TestDeviceLists::fullListsRefuseBeforeSending()
{
    QFETCH(int, type);
    QFETCH(QString, getId);
    QFETCH(QString, message);

    ListsRig rig;
    QVERIFY(rig.open());
    // Limits as in the row names. Periodic entries get distinct third fields, i, as well as
    // distinct addresses.
    const int limit = type == 0 ? 10 : 4;
    for (int i = 0; i < limit; ++i) {
        if (type == 0)
            QVERIFY(rig.lists->addToWhiteList({addr(i), 0, 0}));
        else
            QVERIFY(rig.lists->addToPeriodicList({addr(i), 0, quint8(i)}));
    }
    QVERIFY(rig.show(type, getId.toLatin1().constData()));
    // The add is pressed only once the model shows every entry.
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.listView()->model()->rowCount() == limit; }));

    // The error box is modal; pressing its m_pbOk button lets the click below return.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    const int before = rig.dongle.receivedCount();
    rig.button("deviceListAdd")->click();
    // The box's title and text and one matching log line are checked; then, 50 ms later, the
    // dongle's received count must not have moved.
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().constFirst().title, QStringLiteral("error"));
    QCOMPARE(answerer.seen().constFirst().text, message);
    QCOMPARE(rig.recorder->count(message), 1);
    QTest::qWait(50);
    QCOMPARE(rig.dongle.receivedCount(), before);
}

void TestDeviceLists::listResults_data()
{
    QTest::addColumn<quint8>("opcode");
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("firstRow");

    // A white or bond record is seven bytes. Two make 14, so 13 bytes holds one and a partial
    // record.
    const QByteArray seven = FrameBuilder::fromHex("112233445566 01");
    QTest::newRow("white list empty") << quint8(0x0E) << QByteArray() << 0 << QString() << QStringList();
    QTest::newRow("white list of two") << quint8(0x0E) << seven + seven << 2 << QString()
                                       << QStringList{"66:55:44:33:22:11", "Random"};
    // An answer of the wrong length is refused as a whole: the one row fed before stays and the
    // error is logged once.
    QTest::newRow("white list of 13 bytes") << quint8(0x0E) << (seven + seven).left(13) << 1
                                            << "Get white list response is wrong." << QStringList();
    QTest::newRow("bond list of one") << quint8(0x14) << seven << 1 << QString()
                                      << QStringList{"66:55:44:33:22:11", "Random"};
    // A periodic record is eight bytes, so nine bytes is wrong.
    QTest::newRow("periodic list of one") << quint8(0x1C) << FrameBuilder::fromHex("112233445566 01 05") << 1
                                          << QString() << QStringList{"66:55:44:33:22:11", "random", "5"};
    QTest::newRow("periodic list of 9 bytes") << quint8(0x1C) << FrameBuilder::fromHex("112233445566 01 05 00") << 1
                                              << "Get periodic advertising list response is wrong." << QStringList();
    // A resolving record is 40 bytes: six of address, two single bytes and two sixteen-byte keys.
    // 39 bytes is one short.
    const QByteArray forty = FrameBuilder::fromHex("010203040506 00 01") + irk('\x11') + irk('\x22');
    QTest::newRow("resolving list of one") << quint8(0x7F) << forty << 1 << QString()
                                           << QStringList{"06:05:04:03:02:01", "public", "device"};
    QTest::newRow("resolving list of two") << quint8(0x7F) << forty + forty << 2 << QString()
                                           << QStringList{"06:05:04:03:02:01", "public", "device"};
    QTest::newRow("resolving list of 39 bytes") << quint8(0x7F) << forty.left(39) << 1
                                                << "Get Rpa list response is wrong." << QStringList();
}

void TestDeviceLists::listResults()
{
    QFETCH(quint8, opcode);
    QFETCH(QByteArray, records);
    QFETCH(int, rows);
    QFETCH(QString, failure);
    QFETCH(QStringList, firstRow);

    ListsRig rig;
    QVERIFY(rig.open());
    // Picks the model by opcode: 0x0E white, 0x14 bond, 0x1C periodic, any other resolving.
    QAbstractItemModel *model = opcode == 0x0E ? static_cast<QAbstractItemModel *>(rig.page->whiteListModel())
        : opcode == 0x14                       ? rig.page->bondListModel()
        : opcode == 0x1C                       ? static_cast<QAbstractItemModel *>(rig.page->periodicListModel())
                                               : rig.page->rpaListModel();
    // Checks every change the model signals, as the answers below arrive, and fails the test
    // through QtTest.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A list of one to start from, so a wrong answer visibly keeps it.
    const QByteArray one = opcode == 0x1C ? FrameBuilder::fromHex("aabbccddeeff 00 01")
        : opcode == 0x7F                  ? FrameBuilder::fromHex("aabbccddeeff 00 00") + irk(0) + irk(0)
                                          : FrameBuilder::fromHex("aabbccddeeff 00");
    // A record of the right size for each kind, so the model starts with one row, the address
    // aabbccddeeff.
    QVERIFY(rig.feed(ListsBehaviour::listEvent(opcode, one)));
    QCOMPARE(model->rowCount(), 1);

    // A good answer replaces the rows. A wrong one keeps the starting row, whose address shows
    // reversed as ff:ee:dd:cc:bb:aa, just as 112233445566 shows as 66:55:44:33:22:11.
    QVERIFY(rig.feed(ListsBehaviour::listEvent(opcode, records)));
    QCOMPARE(model->rowCount(), rows);
    if (!failure.isEmpty()) {
        QCOMPARE(rig.recorder->count(failure), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("ff:ee:dd:cc:bb:aa"));
    }
    // Only rows listing cells check them; an empty firstRow checks nothing.
    for (int column = 0; column < firstRow.size(); ++column)
        QCOMPARE(model->index(0, column).data().toString(), firstRow.at(column));
}

void TestDeviceLists::privacyModeToggles_data()
{
    QTest::addColumn<quint8>("mode");
    QTest::addColumn<quint8>("sent");
    // The update sends the other mode: a bond in mode 0 is sent 1, one in mode 1 is sent 0.
    QTest::newRow("network to device") << quint8(0) << quint8(1);
    QTest::newRow("device to network") << quint8(1) << quint8(0);
}

void TestDeviceLists::privacyModeToggles()
{
    QFETCH(quint8, mode);
    QFETCH(quint8, sent);
    ListsRig rig;
    QVERIFY(rig.open());
    QVERIFY(chooseBond(rig, mode));
    // Frames are counted before the click, so the waits below see only frames the update caused.
    const int before = rig.dongle.receivedCount();
    rig.button("devicePrivacyModeUpdate")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@80"), before));
    const QByteArray frame = rig.downlinks(QStringLiteral("01@80")).constLast();
    // Payload of the last update frame from byte 5: the bond's address, the 1 given to addBond,
    // then the new mode.
    QCOMPARE(frame.mid(5, 8), addr(3) + QByteArray(1, char(1)) + QByteArray(1, char(sent)));
    // The acknowledgement reloads the list.
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@7E"), before));
    // The reloaded list must show the new mode in the bond's row.
    QVERIFY(ScanPageRig::waitUntil([&] {
        const auto &devices = rig.page->rpaListModel()->devices();
        return devices.size() == 1 && quint8(devices.at(0).privacyMode.at(0)) == sent;
    }));
}

void TestDeviceLists::privacyModeStatusRefreshesOnlyOnSuccess_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("refresh");
    // Only a one-byte zero payload counts as success. A refusal and payloads of the wrong length,
    // whole frames of five or seven bytes as the row names count them, must not reload the list.
    QTest::newRow("status 0") << QByteArray(1, '\0') << true;
    QTest::newRow("refused") << QByteArray(1, char(0x0C)) << false;
    QTest::newRow("five bytes") << QByteArray() << false;
    QTest::newRow("seven bytes") << QByteArray(2, '\0') << false;
}

void TestDeviceLists::privacyModeStatusRefreshesOnlyOnSuccess()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, refresh);
    ListsRig rig;
    QVERIFY(rig.open());
    QVERIFY(chooseBond(rig, 0));
    // The dongle answers the update with this acknowledgement alone.
    rig.dongle.setResponder(QStringLiteral("01@80"), [payload](const QByteArray &) {
        // The one frame sent back, carrying the row's payload, so no other answer can cause a
        // reload.
        return QList<QByteArray>{FrameBuilder::frame(0xBB, 0x01, 0x80, payload)};
    });
    const int before = rig.dongle.receivedCount();
    rig.button("devicePrivacyModeUpdate")->click();
    QVERIFY(rig.waitForDownlink(QStringLiteral("01@80"), before));
    // The shown list is asked for again only after a success.
    if (refresh) {
        QVERIFY(rig.waitForDownlink(QStringLiteral("01@7E"), before));
    } else {
        // After 300 ms, no frame received since the click may be a get of the resolving list.
        QTest::qWait(300);
        const QList<SimulatedDongle::ReceivedFrame> frames = rig.dongle.receivedFrames();
        for (int i = before; i < frames.size(); ++i)
            QVERIFY(frames.at(i).id != QLatin1String("01@7E"));
    }
}

void TestDeviceLists::resolvingListHasNoDelete()
{
    ListsRig rig;
    QVERIFY(rig.open());
    QVERIFY(chooseBond(rig, 0));
    const int before = rig.dongle.receivedCount();
    // The slots are called directly, past any disabled button, and must still send nothing for the
    // resolving list.
    rig.page->on_deviceListDelete_clicked();
    rig.page->on_deviceListClear_clicked();
    rig.page->on_deviceListAdd_clicked();
    QTest::qWait(50);
    QCOMPARE(rig.dongle.receivedCount(), before);
}

void TestDeviceLists::addThroughDialog_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("getId");
    QTest::addColumn<QString>("addId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("onWire");
    // The typed address goes out with its bytes reversed, followed by the bytes listed after it.
    QTest::newRow("white list, full address") << 0 << "01@0D" << "01@09" << "11:22:33:44:55:66"
                                              << QByteArray::fromHex("665544332211 01");
    QTest::newRow("periodic list") << 2 << "01@1B" << "01@17" << "c0:01:02:03:04:05"
                                   << QByteArray::fromHex("0504030201c0 01 00");
}

void TestDeviceLists::addThroughDialog()
{
    QFETCH(int, type);
    QFETCH(QString, getId);
    QFETCH(QString, addId);
    QFETCH(QString, typed);
    QFETCH(QByteArray, onWire);

    ListsRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.show(type, getId.toLatin1().constData()));
    ModalAnswerer answerer;
    // Fills the add dialog once it opens modally: the address, the second address type, then OK.
    answerer.answerWith([&](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_addr"))->setText(typed);
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_addrType"))->setCurrentIndex(1);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
    });
    const int before = rig.dongle.receivedCount();
    rig.button("deviceListAdd")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(rig.waitForDownlink(addId, before));
    const QByteArray frame = rig.downlinks(addId).constLast();
    if (onWire.isEmpty())
        onWire = frame.mid(5, 7);
    // Compared as hex so a mismatch prints readable bytes.
    QCOMPARE(FrameBuilder::toHex(frame.mid(5, onWire.size())), FrameBuilder::toHex(onWire));
    // On screen exactly as the controller holds it.
    QVERIFY(ScanPageRig::waitUntil([&] { return rig.listView()->model()->rowCount() == 1; }));
    const QByteArray shown = type == 0 ? rig.page->whiteListModel()->devices().at(0).addr
                                       : rig.page->periodicListModel()->devices().at(0).addr;
    // The model holds the address in wire order, and a refresh must read back the same bytes from
    // the dongle.
    QCOMPARE(shown, onWire.left(6));
    rig.page->on_deviceListRefresh_clicked();
    QTest::qWait(100);
    const QByteArray reported = type == 0 ? rig.page->whiteListModel()->devices().at(0).addr
                                          : rig.page->periodicListModel()->devices().at(0).addr;
    QCOMPARE(reported, shown);
}

void TestDeviceLists::aLostAcknowledgementShiftsNoEntry_data()
{
    QTest::addColumn<int>("type");         // in the list type box
    QTest::addColumn<QString>("changeId"); // the command whose first acknowledgement is lost
    QTest::addColumn<int>("held");         // devices 1.. the dongle holds first
    QTest::addColumn<QList<int>>("changed"); // added, or deleted, one after the other
    QTest::addColumn<QList<int>>("result");

    QTest::newRow("white list add") << 0 << "01@09" << 0 << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("white list delete") << 0 << "01@0B" << 3 << QList<int>{1, 2} << QList<int>{3};
    QTest::newRow("bond delete") << 1 << "01@11" << 3 << QList<int>{1, 2} << QList<int>{3};
    QTest::newRow("periodic list add") << 2 << "01@17" << 0 << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("periodic list delete") << 2 << "01@19" << 3 << QList<int>{1, 2} << QList<int>{3};
}

// The dongle loses the acknowledgement of the first of two changes of one
// list: neither the answer to the second nor any later one applies the wrong
// device; the list ends as the dongle holds it.
void TestDeviceLists::aLostAcknowledgementShiftsNoEntry()
{
    QFETCH(int, type);
    QFETCH(QString, changeId);
    QFETCH(int, held);
    QFETCH(QList<int>, changed);
    QFETCH(QList<int>, result);
    // True for the two add rows; the others delete.
    const bool adding = changeId == QLatin1String("01@09") || changeId == QLatin1String("01@17");

    DongleTabRig rig(QStringLiteral("ListsDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    // After the start-up reset, which empties the white and periodic lists.
    QVERIFY(rig.start());
    // Devices 1 to held go straight into the dongle's list, past the page.
    for (int i = 1; i <= held; ++i) {
        if (type == 0)
            QVERIFY(lists->addToWhiteList({addr(i), 0, 0}));
        else if (type == 1)
            QVERIFY(lists->addBond(addr(i), 0, irk('\x11'), irk('\x22')));
        else
            QVERIFY(lists->addToPeriodicList({addr(i), 0, quint8(i)}));
    }
    CConnectionWidget *page = rig.widget->connectionWidget();
    // Used for the white and bond lists; for type 2 shown reads the periodic model instead.
    const DeviceListModel *addressList = type == 0 ? page->whiteListModel() : page->bondListModel();
    // The addresses the chosen list's model holds, in row order.
    const auto shown = [&] {
        const QVector<DeviceListEntry> devices =
            type == 2 ? page->periodicListModel()->devices() : addressList->devices();
        QList<QByteArray> addresses;
        for (const DeviceListEntry &device : devices)
            addresses << device.addr;
        return addresses;
    };
    auto *listType = page->findChild<QComboBox *>(QStringLiteral("deviceListType"));
    auto *view = page->findChild<QTableView *>(QStringLiteral("tableView_deviceList"));
    // As in ListsRig::show, the white list needs the refresh slot called by hand after the switch.
    listType->setCurrentIndex(type);
    if (type == 0)
        page->on_deviceListRefresh_clicked();
    QTRY_COMPARE(shown().size(), held);

    // Whatever the list ever shows is a device the dongle held or the user added.
    QList<QByteArray> known;
    for (int i = 1; i <= 3; ++i)
        known << addr(i);
    QList<QByteArray> strangers;
    // Runs on each insert or reset of the shown model and keeps, once each, any address other than
    // addr(1) to addr(3). strangers must stay empty to the end.
    const auto watch = [&] {
        for (const QByteArray &address : shown()) {
            if (!known.contains(address) && !strangers.contains(address))
                strangers << address;
        }
    };
    // view->model() is read after the switch, so these watch the chosen list's model.
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, page, watch);
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, page, watch);

    // Drops only the first acknowledgement of the change command; later ones pass.
    rig.dongle->dropAcknowledgement(changeId, SimulatedDongle::Which::first(1));
    CMsg *link = rig.widget->link();
    // Generous waits while the changes are made, so the first change cannot give up before the
    // second is sent.
    link->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
    for (int device : changed) {
        if (adding) {
            ModalAnswerer answerer;
            answerer.answerWith([&](QWidget *dialog) {
                // Typed most significant byte first and sent reversed, so device 2 gives
                // c0:00:00:00:00:02 and goes out as 02 00 00 00 00 c0, that is addr(2).
                dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_addr"))
                    ->setText(QStringLiteral("c0:00:00:00:00:0%1").arg(device));
                // Only a dialog with this field gets the device number, matching the third field
                // that periodic entries added directly receive.
                if (auto *sid = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_advSid")))
                    sid->setText(QString::number(device));
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
            });
            letNextClickThrough(page->findChild<QToolButton *>(QStringLiteral("deviceListAdd")));
            page->findChild<QToolButton *>(QStringLiteral("deviceListAdd"))->click();
            QVERIFY(answerer.waitUntilAnswered());
        } else {
            // Looks the device up in the shown list, so it is deleted by address whatever row it
            // sits in.
            const int row = shown().indexOf(addr(device));
            QVERIFY(row >= 0);
            view->setCurrentIndex(view->model()->index(row, 0));
            letNextClickThrough(page->findChild<QToolButton *>(QStringLiteral("deviceListDelete")));
            page->findChild<QToolButton *>(QStringLiteral("deviceListDelete"))->click();
        }
    }
    // The second change's acknowledgement went to the first change, whose own
    // was lost: the second alone still waits. Only its wait is short; its
    // give-up makes every later wait generous again.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Up to 30 s for every change frame to reach the dongle, nothing to stay queued on the
            // link, and exactly one acknowledgement to be still awaited.
            return rig.dongle->receivedBytesOf(changeId).size() == changed.size() && link->queuedFrames() == 0
                   && link->acknowledgements().waiting() == 1;
        },
        30000));
    AnswerWaitSwitch::install(link, rig.widget->logManager(),
                              AnswerWaitSwitch::lineStartingWith(QStringLiteral("No acknowledgement came for ")),
                              AnswerWaitSwitch::GenerousWaitMs);
    link->setAnswerWait(300);

    QList<QByteArray> expected;
    for (int device : result)
        expected << addr(device);
    // The list must reach the result, stay so 300 ms later, and never have shown a stranger.
    QTRY_COMPARE(shown(), expected);
    QTest::qWait(300);
    QCOMPARE(shown(), expected);
    QCOMPARE(strangers, QList<QByteArray>());
    // The lost answer is told, once the link has waited for it.
    QTRY_VERIFY(!rig.log->texts().filter(QStringLiteral("No acknowledgement came for ")).isEmpty());
    // After the give-up is logged, the list is checked again: handling the give-up must change
    // nothing.
    QTest::qWait(100);
    QCOMPARE(shown(), expected);
    QCOMPARE(strangers, QList<QByteArray>());
}

QTEST_MAIN(TestDeviceLists)
#include "tst_devicelists.moc"
