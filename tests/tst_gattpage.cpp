/*
 * Tests the per-connection GATT page widget against a simulated dongle with a GATT database.
 * PageRig builds two pages, for connection indices 1 and 2, on one link, log and settings map, and
 * adds helpers to send a command, count recorded log lines and flatten a tree model into indented
 * text. The tests feed discovery, read and notification frames either through the dongle's uplink
 * or straight into a page's onRcvMsg. They then check the attribute table, the tree and flat
 * models, the column widths, the logged acknowledgements and the frame a Write sends. Each test
 * builds its own rig, so no page or dongle state carries from one test to the next.
 */
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cgattcmddlg.h"
#include "cgattwidget.h"
#include "commandnames.h"
#include "framebuilder.h"
#include "gatttablemodel.h"
#include "hexboxinput.h"
#include "linkrig.h"
#include "modalanswerer.h"
#include "simbehaviour_gatt.h"
#include "treemodel.h"
#include "cvalidatetextedit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Two connections' GATT pages of one dongle, on the simulated dongle with
// its GATT database.
struct PageRig : LinkRig
{
    // The GATT behaviour is installed before any page is built. Both pages share the rig's link,
    // log, settings and dongle name and differ only in their connection index.
    PageRig()
        : LinkRig(QStringLiteral("gattpage"), 5)
    {
        // The returned behaviour pointer is kept in gatt; the dongle itself answers the discovery
        // commands the tests send.
        gatt = GattBehaviour::install(dongle);
        for (quint8 condix : {quint8(1), quint8(2)}) {
            // Each page is owned by pages through a unique_ptr, so it is destroyed with the rig at
            // the end of each test.
            auto page = std::make_unique<CGattWidget>(&link, &logs, &settings, &dongleName, condix);
            page->resize(1093, 762);
            pages.push_back(std::move(page));
        }
    }

    // Connection index 1 maps to pages[0] and 2 to pages[1]; at() throws for any other index.
    CGattWidget *page(int condix) const { return pages.at(condix - 1).get(); }
    // Looks a widget up by object name with findChild, which searches the page's whole child tree
    // and returns null when nothing matches.
    template <typename T>
    static T *child(CGattWidget *page, const char *name)
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }

    // The command carries a single field, condix, so the same command name reaches whichever
    // page's connection is given. The result is whatever sendMsg returns.
    bool send(const char *command, quint8 condix)
    {
        QMap<QString, QVariant> fields;
        fields.insert(QStringLiteral("condix"), int(condix));
        return CCommand::sendMsg(&link, &logs, QString::fromLatin1(command), fields, {});
    }

    // Counts matching lines, not matches: a line that holds the text twice still adds one, because
    // the bool result converts to 0 or 1.
    int linesWith(const QString &text) const
    {
        int count = 0;
        for (const QString &line : recorder->texts())
            count += line.contains(text);
        return count;
    }

    // Walks the model depth first, putting each child's lines right after its parent's line. A row
    // reads as two spaces per level, the column 0 text, a space and the column 2 text; a depth 1
    // row gives "  0X0002 Characteristic Declaration". An empty column 2 leaves a trailing space,
    // as in "0X000D ".
    static QStringList outline(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex(),
                               int depth = 0)
    {
        QStringList lines;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            lines << QString(depth * 2, QLatin1Char(' ')) + index.data().toString() + QLatin1Char(' ')
                    + index.sibling(row, 2).data().toString();
            lines << outline(model, index, depth + 1);
        }
        return lines;
    }

    // One settings map for both pages; the tests here never fill it.
    QMap<QString, QVariant> settings;
    QString dongleName{QStringLiteral("Dongle1")};
    GattBehaviour *gatt;
    std::vector<std::unique_ptr<CGattWidget>> pages;
};

// These are the object names of the four batch tool buttons whose enabled state discovery changes,
// as discoveryOfAllAttributesFillsItsOwnConnectionOnly checks.
const QStringList batchControls{QStringLiteral("toolButton_dicoverAllAttr"),
                                QStringLiteral("toolButton_enableNotifyAndIndicate"),
                                QStringLiteral("toolButton_disableNotifyAndIndicate"),
                                QStringLiteral("toolButton_readAllChar")};

} // namespace

// Shows the first page with its attributes discovered and the device name's
// value, which can be written, in "Attribute Detail".
static void showDeviceNameValue(PageRig &rig, CValidateTextEdit **value, QPushButton **write)
{
    // A failed QVERIFY returns from this helper only, leaving value and write unset. Callers
    // therefore check that write is non-null before they go on.
    QVERIFY(rig.openAndSync());
    CGattWidget *page = rig.page(1);
    page->show();
    // The page must be exposed so that focus and the mouse clicks in writeOrRefuse reach real
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // Discovery is sent on connection 1, the connection whose page is shown.
    QVERIFY(rig.send(CMD_DISCOVER_ALL_ATTRIBUTES, 1));
    QModelIndexList name;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Starting at the first root and matching recursively searches the whole tree for the
            // device name's handle, which is present only once the discovery has ended and the
            // tree has been built.
            name = page->treeModel()->match(page->treeModel()->index(0, 0), Qt::DisplayRole, QStringLiteral("0X0003"),
                                            1, Qt::MatchExactly | Qt::MatchRecursive);
            return !name.isEmpty();
        },
        30000));
    // Calls the pressed slot directly with the found index, which fills "Attribute Detail" for
    // that attribute without simulating a mouse press.
    page->on_treeView_pressed(name.first());
    *value = PageRig::child<CValidateTextEdit>(page, "textEdit_value");
    *write = PageRig::child<QPushButton>(page, "pb_write");
}

// Presses Write: the value goes out as `sent`, or (Refused) is refused where
// it was typed and nothing goes out, the next write being the first frame.
static void writeOrRefuse(PageRig &rig, CValidateTextEdit *value, QPushButton *write, const QString &shown,
                          QString sent)
{
    // Clearing first makes the write under test the first frame received, as the checks below
    // assume.
    rig.dongle.clearReceived();
    // Refused marks a row whose value the page must turn down instead of a hex string to send.
    if (sent == HexBoxInput::Refused) {
        // Clicks Write while answering the modal box it raises with its m_pbOk button. The box's
        // text is returned so that it can be compared with the expected half-byte refusal.
        const ModalAnswerer::Seen box = ModalAnswerer::clickAnsweringBox(write, QStringLiteral("m_pbOk"));
        QCOMPARE(box.text, HexBoxInput::halfByteRefusal(QStringLiteral("Value"), shown));
        // After the box closes, focus must come back to the value box, and the box must still show
        // what was typed.
        QTRY_VERIFY(value->hasFocus());
        QCOMPARE(HexBoxInput::shown(value), shown);
        // Replaces the refused text by typing "ff" so that the next click sends a frame. The
        // expected payload becomes "ff" to match.
        HexBoxInput::enter(value, QStringLiteral("ff"), false);
        sent = QStringLiteral("ff");
    }
    // A refused value sends nothing on the first click, so the one frame waited for here is the
    // only one that leaves.
    QTest::mouseClick(write, Qt::LeftButton);
    QVERIFY(rig.dongle.waitForFrames(1));
    QCOMPARE(rig.dongle.receivedFrames().first().id, QStringLiteral("03@1A"));
    // The payload is compared in hex: a fixed prefix followed by the hex of sent. For sent "ff" it
    // must be "010300ff".
    QCOMPARE(FrameBuilder::payloadOf(rig.dongle.receivedFrames().first().bytes).toHex(),
             QByteArray("010300") + sent.toLatin1());
}

// QtTest runs each private slot as a test, and a slot named with _data supplies the rows for the
// slot of the same name without it.
class TestGattPage : public QObject
{
    Q_OBJECT

private slots:
    void formAsTheUserFirstSeesIt_data()
    {
        // One row per tool button: its object name, its tooltip and whether it is enabled on a
        // fresh page. Of the four batch buttons only discovery starts enabled.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("discover") << "toolButton_dicoverAllAttr" << "Discover All Attributes" << true;
        QTest::newRow("notify on") << "toolButton_enableNotifyAndIndicate" << "Enable Notification/indication"
                                   << false;
        QTest::newRow("notify off") << "toolButton_disableNotifyAndIndicate" << "Disable Notification/indication"
                                    << false;
        QTest::newRow("read all") << "toolButton_readAllChar" << "Read All Characteristic" << false;
        QTest::newRow("mtu") << "toolButton_exchangeMTU" << "Exchange MTU" << true;
        QTest::newRow("pair") << "toolButton_pair" << "Start Pair" << true;
        QTest::newRow("link key") << "toolButton_getLnk" << "Get Lnk" << true;
        QTest::newRow("export") << "toolButton_export" << "Export To CSV File" << true;
        QTest::newRow("clear") << "toolButton_clear" << "Clear" << true;
        QTest::newRow("expand") << "toolButton_expandAll" << "Expand All" << true;
        QTest::newRow("collapse") << "toolButton_collapseAll" << "Collapse All" << true;
    }

    void formAsTheUserFirstSeesIt()
    {
        QFETCH(QString, button);
        QFETCH(QString, toolTip);
        QFETCH(bool, enabled);
        QMap<QString, QVariant> settings;
        const QString name = QStringLiteral("Dongle1");
        // The page is built with no link or log and with connection index 4, so only the untouched
        // form is examined.
        CGattWidget page(nullptr, nullptr, &settings, &name, 4);
        auto *tool = page.findChild<QToolButton *>(button);
        QVERIFY(tool);
        QCOMPARE(tool->toolTip(), toolTip);
        QCOMPARE(tool->isEnabled(), enabled);
        QVERIFY(!tool->icon().isNull());

        // These checks of the whole form repeat for every row; only the tool button checked above
        // changes between rows.
        QCOMPARE(page.objectName(), QStringLiteral("CGattWidget"));
        QCOMPARE(page.condix(), uint8_t(4));
        auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("gattTabWidget"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Attribute Detail"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Send Commands"));
        QCOMPARE(tabs->currentIndex(), 0);
        // The console is built when its tab is first shown, inside that tab.
        QVERIFY(!page.findChild<CGattCmdDlg *>());
        // Switching to the second tab creates the command console, which must end up as a child of
        // that tab's widget.
        tabs->setCurrentIndex(1);
        QVERIFY(page.findChild<CGattCmdDlg *>());
        QCOMPARE(page.commandConsole()->parentWidget(), tabs->widget(1));
        tabs->setCurrentIndex(0);
        auto *view = page.findChild<QTreeView *>(QStringLiteral("treeView"));
        QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(page.treeModel()));
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        // Those widths, or a title's own where it needs more.
        const int widths[] = {120, 120, 160, 300, 120};
        // Each column is at least its fixed width but grows to the header's size hint. If column
        // 3's title hinted 320, the expected width would be 320 rather than 300.
        for (int column = 0; column < 5; ++column)
            QCOMPARE(view->columnWidth(column), qMax(widths[column], view->header()->sectionSizeHint(column)));
        auto *mode = page.findChild<QComboBox *>(QStringLiteral("comboBox_mode"));
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->itemText(0), QStringLiteral("category"));
        QCOMPARE(mode->itemText(1), QStringLiteral("simple"));
        // Read and Write stay disabled until an attribute is chosen, and the attribute table is
        // empty before any discovery.
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("pb_read"))->isEnabled());
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("pb_write"))->isEnabled());
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("pb_write"))->text(), QStringLiteral("WriteValue"));
        QVERIFY(page.attributeTable().isEmpty());
    }

    void routesOnlyCatalogueIdsOfItsLayers()
    {
        PageRig rig;
        // Every id the page routes must use one of the four prefixes and must have a non-empty
        // uplink name in the parsed configuration. An empty list would pass both checks.
        const QStringList ids = rig.page(1)->routedIds();
        for (const QString &id : ids) {
            QVERIFY2(id.startsWith(QStringLiteral("BB@03@")) || id.startsWith(QStringLiteral("DD@03@"))
                         || id.startsWith(QStringLiteral("BB@02@")) || id.startsWith(QStringLiteral("DD@02@")),
                     qPrintable(id));
            QVERIFY2(!CCfgFileParse::instance()->m_uplinkIdToNameMap.value(id).isEmpty(), qPrintable(id));
        }
    }

    // Acknowledgements carry no connection index: each is logged once, by
    // the page that sent its command, whichever tab is current, and a
    // refusal names that page's connection.
    void acknowledgementsAreLoggedByTheirOwnPage_data()
    {
        // sender is the page that sends the command and current is the page marked as the current
        // tab, where 0 marks neither. link picks Get Lnk instead of Exchange MTU.
        QTest::addColumn<int>("sender");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("link");
        QTest::newRow("sent by the current tab's page") << 1 << 1 << false;
        QTest::newRow("sent by another tab's page") << 1 << 2 << false;
        QTest::newRow("no connection tab current") << 2 << 0 << false;
        QTest::newRow("Gatt get Lnk") << 2 << 1 << true;
    }

    void acknowledgementsAreLoggedByTheirOwnPage()
    {
        QFETCH(int, sender);
        QFETCH(int, current);
        QFETCH(bool, link);
        PageRig rig;
        QVERIFY(rig.openAndSync());
        // With current equal to 0, both pages are told that they are not the current tab.
        rig.page(1)->setIsCurrentTab(current == 1);
        rig.page(2)->setIsCurrentTab(current == 2);
        // The refused id is paired with the command the row sends, so the dongle answers that
        // command with a refusal carrying 0x06.
        rig.dongle.refuse(link ? QStringLiteral("02@0A") : QStringLiteral("03@00"), 0x06);
        // Clearing the recorder leaves only the lines produced by this command to be counted.
        rig.recorder->clear();
        if (link)
            rig.page(sender)->on_toolButton_getLnk_clicked();
        else
            rig.page(sender)->on_toolButton_exchangeMTU_clicked();
        QVERIFY(rig.dongle.waitForFrames(1));
        // The command's acknowledgement must be consumed, leaving none waiting. The short wait
        // lets any late, duplicate log line arrive before the lines are counted.
        QTRY_COMPARE(rig.link.acknowledgements().waiting(), 0);
        QTest::qWait(50);
        QCOMPARE(rig.linesWith(QStringLiteral("[SDK Result] Uplink Command Name:")), 1);
        QCOMPARE(rig.linesWith(QStringLiteral("Connection %1: the dongle refused").arg(sender)), 1);
        // 3 - sender gives the other page's index: 1 gives 2 and 2 gives 1. That page must log
        // nothing.
        QCOMPARE(rig.linesWith(QStringLiteral("Connection %1:").arg(3 - sender)), 0);
    }

    void discoveryOfAllAttributesFillsItsOwnConnectionOnly()
    {
        PageRig rig;
        QVERIFY(rig.openAndSync());
        // All batch buttons start disabled on both pages, so the discovery must be seen to enable
        // them on page 2 alone.
        for (CGattWidget *page : {rig.page(1), rig.page(2)}) {
            for (const QString &name : batchControls)
                page->findChild<QWidget *>(name)->setEnabled(false);
        }
        // Discovery runs on connection 2 only, and the tree is waited for because it is built when
        // the discovery ends.
        QVERIFY(rig.send(CMD_DISCOVER_ALL_ATTRIBUTES, 2));
        QTRY_VERIFY(rig.page(2)->treeModel()->rowCount() > 0);

        const QStringList expected{
            QStringLiteral("0X0001 Primary Service Declaration"),
            QStringLiteral("  0X0002 Characteristic Declaration"),
            QStringLiteral("    0X0003 Device Name"),
            QStringLiteral("  0X0004 Characteristic Declaration"),
            QStringLiteral("    0X0005 Appearance"),
            QStringLiteral("0X0006 Primary Service Declaration"),
            QStringLiteral("  0X0007 Include Declaration"),
            QStringLiteral("  0X0008 Characteristic Declaration"),
            QStringLiteral("    0X0009 Battery Level"),
            QStringLiteral("    0X000A Client Characteristic Configuration"),
            QStringLiteral("0X000B Primary Service Declaration"),
            QStringLiteral("  0X000C Characteristic Declaration"),
            QStringLiteral("    0X000D "),
            QStringLiteral("    0X000E Client Characteristic Configuration"),
            QStringLiteral("    0X000F Characteristic User Description"),
        };
        // The outline follows the simulated database: three services whose characteristics nest
        // their value and descriptor handles. Handle 0X000D has an empty description.
        QCOMPARE(PageRig::outline(rig.page(2)->treeModel()), expected);
        // The flat list has one row per handle, 15 in all, while the attribute table is indexed by
        // handle and has an entry 0 as well, giving 16.
        QCOMPARE(rig.page(2)->tableModel()->rowCount(), 15);
        QCOMPARE(rig.page(2)->attributeTable().size(), 16);
        // Only page 2 had its batch buttons enabled by the discovery; page 1's stay disabled.
        for (const QString &name : batchControls) {
            QVERIFY2(rig.page(2)->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
            QVERIFY2(!rig.page(1)->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        }
        QVERIFY(rig.page(1)->attributeTable().isEmpty());
        QCOMPARE(rig.page(1)->treeModel()->rowCount(), 0);
        QCOMPARE(rig.page(1)->tableModel()->rowCount(), 0);
    }

    // Entries as the discovery events store them, and the flat list after each.
    void discoveryEventsStoreTheirEntries()
    {
        PageRig rig;
        QVERIFY(rig.openAndSync());
        const QByteArray uuid128 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // Five events for connection 1: a service over handles 0x10 to 0x14, a characteristic
        // declaration at 0x11 with properties 0x10 and value handle 0x12, descriptors at 0x13 and
        // 0x14 (the second with a 128-bit UUID), and a descriptor event for handle 0x12 again.
        rig.dongle.sendUplinks({GattBehaviour::serviceEvent(1, 0x0010, 0x0014, GattDatabase::uuid16(0x180D)),
                                GattBehaviour::characteristicEvent(1, 0x0011, 0x10, 0x0012,
                                                                   GattDatabase::uuid16(0x2A37)),
                                GattBehaviour::descriptorEvent(1, 0x0013, GattDatabase::uuid16(0x2902)),
                                GattBehaviour::descriptorEvent(1, 0x0014, uuid128),
                                // A peer that reports its value attribute as a descriptor.
                                GattBehaviour::descriptorEvent(1, 0x0012, GattDatabase::uuid16(0x2A37))});
        // The table grows to the highest handle plus one: 0x14 + 1 = 0x15 entries.
        QTRY_COMPARE(rig.page(1)->attributeTable().size(), 0x15);
        // The description of value handle 0x12 is waited for separately, since the descriptor
        // event for that handle is the last one.
        QTRY_COMPARE(rig.page(1)->attributeTable().at(0x12).uuidDescription, QStringLiteral("Heart Rate Measurement"));
        const QVector<AttributeInfo> &table = rig.page(1)->attributeTable();
        // The service declaration stores its start handle, end handle and UUID in little-endian
        // byte order: 10 00, 14 00 and 0d 18 for 0x0010, 0x0014 and 0x180D.
        QCOMPARE(table.at(0x10).value, QByteArray::fromHex("100014000d18"));
        QCOMPARE(table.at(0x10).uuidDescription, QStringLiteral("Primary Service Declaration"));
        // The characteristic declaration stores properties 0x10, value handle 0x0012 as 12 00, and
        // UUID 0x2A37 as 37 2a.
        QCOMPARE(table.at(0x11).value, QByteArray::fromHex("101200372a"));
        QCOMPARE(table.at(0x13).uuid, CCommand::uuid16ToArray(0x2902));
        QCOMPARE(table.at(0x13).uuidDescription, QStringLiteral("Client Characteristic Configuration"));
        QCOMPARE(table.at(0x14).uuid, uuid128);
        // The 128-bit UUID gets no description, which is why its outline line ends in a bare
        // space.
        QVERIFY(table.at(0x14).uuidDescription.isEmpty());
        // Handle 0x0F, below the service, stays invalid, while each handle from 0x10 to 0x14 is
        // valid and stores its own index as its handle.
        QCOMPARE(table.at(0x0F).valid, uint8_t(0));
        for (int handle = 0x10; handle <= 0x14; ++handle) {
            QCOMPARE(table.at(handle).valid, uint8_t(1));
            QCOMPARE(table.at(handle).handle, quint16(handle));
        }
        // The last event was a descriptor: the flat list shows no built value rows.
        QTRY_COMPARE(rig.page(1)->tableModel()->rowCount(), 5);
        // The tree stays empty until the end event arrives.
        QCOMPARE(rig.page(1)->treeModel()->rowCount(), 0);

        rig.dongle.sendUplink(GattBehaviour::discoveryEndEvent(1));
        // The end event builds the tree, with the single service as its only root.
        QTRY_COMPARE(rig.page(1)->treeModel()->rowCount(), 1);
        QCOMPARE(PageRig::outline(rig.page(1)->treeModel()),
                 (QStringList{QStringLiteral("0X0010 Primary Service Declaration"),
                              QStringLiteral("  0X0011 Characteristic Declaration"),
                              QStringLiteral("    0X0012 Heart Rate Measurement"),
                              QStringLiteral("    0X0013 Client Characteristic Configuration"),
                              QStringLiteral("    0X0014 ")}));
        // Events for connection 1 leave page 2's table empty.
        QVERIFY(rig.page(2)->attributeTable().isEmpty());
    }

    // The last handle holds a declaration, but nothing after it: the table
    // stops at 0xFFFF and the tree still ends.
    void aCharacteristicAtTheLastHandle()
    {
        PageRig rig;
        QVERIFY(rig.openAndSync());
        // A service reaching handle 0xFFFF, a characteristic at 0xFFFE whose value is at 0xFFFF,
        // then a second declaration reported at 0xFFFF with value handle 0x0000, all followed by
        // the end of discovery for connection 2.
        rig.dongle.sendUplinks({GattBehaviour::serviceEvent(2, 0xFFFD, 0xFFFF, GattDatabase::uuid16(0x180F)),
                                GattBehaviour::characteristicEvent(2, 0xFFFE, 0x02, 0xFFFF,
                                                                   GattDatabase::uuid16(0x2A19)),
                                GattBehaviour::characteristicEvent(2, 0xFFFF, 0x02, 0x0000,
                                                                   GattDatabase::uuid16(0x2A19)),
                                GattBehaviour::discoveryEndEvent(2)});
        // The tree must still be built, with one root, despite the declaration at the very last
        // handle.
        QTRY_COMPARE(rig.page(2)->treeModel()->rowCount(), 1);
        // 0xFFFF + 1 = 0x10000 entries, so every 16-bit handle has a slot and none goes beyond it.
        QCOMPARE(rig.page(2)->attributeTable().size(), 0x10000);
        QCOMPARE(rig.page(2)->attributeTable().at(0xFFFF).handle, quint16(0xFFFF));
        // The entry at 0xFFFF is expected to give 0 from isUuid16 against 0x2803.
        QVERIFY(CCommand::isUuid16(rig.page(2)->attributeTable().at(0xFFFF).uuid, 0x2803) == 0);
        // Entry 0 stays invalid even though the last declaration named 0x0000 as its value handle.
        QVERIFY(rig.page(2)->attributeTable().at(0).valid == 0);
    }

    // A burst of results is shown once, as the last of them would show it.
    void aBurstOfResultsRebuildsTheFlatListOnce()
    {
        PageRig rig;
        CGattWidget *page = rig.page(1);
        // Counts resets of the flat list, the signal by which a rebuild of it is seen.
        QSignalSpy resets(page->tableModel(), &QAbstractItemModel::modelReset);
        const GattDatabase database = GattDatabase::standard();
        QList<QByteArray> events = GattBehaviour::discoveryEvents(1, database);
        // Dropping the end event leaves only results, whose rebuild is deferred.
        events.removeLast(); // no end: that one builds at once
        for (const QByteArray &event : events)
            page->onRcvMsg(event);
        // No reset happens while the events are fed; exactly one follows once the event loop runs.
        QCOMPARE(resets.count(), 0);
        QTRY_COMPARE(resets.count(), 1);
        // The last event was a descriptor: placeholders, no built value rows.
        QCOMPARE(page->tableModel()->rowCount(), database.size());
        QCOMPARE(page->tableModel()->index(2, 1).data().toString(), QStringLiteral("0X0000"));

        // A characteristic followed by the end event: the end rebuilds at once, so the count is 2
        // without waiting, and row 2 now shows "0X2A00".
        page->onRcvMsg(GattBehaviour::characteristicEvent(1, 0x0020, 0x02, 0x0021, GattDatabase::uuid16(0x2A19)));
        page->onRcvMsg(GattBehaviour::discoveryEndEvent(1));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(page->tableModel()->index(2, 1).data().toString(), QStringLiteral("0X2A00"));
        // Waiting gives any deferred rebuild time to run; the count staying at 2 shows that none
        // follows the immediate one.
        QTest::qWait(20);
        QCOMPARE(resets.count(), 2);
    }

    // Cells are measured in the font the view draws them with, also when it
    // changes between two fits of one turn of the event loop.
    void columnsFitTheirCellsInTheViewsFont()
    {
        PageRig rig;
        CGattWidget *page = rig.page(1);
        // The whole discovery, end event included, is fed so the tree holds every description.
        for (const QByteArray &event : GattBehaviour::discoveryEvents(1, GattDatabase::standard()))
            page->onRcvMsg(event);
        auto *view = PageRig::child<QTreeView>(page, "treeView");
        auto *mode = PageRig::child<QComboBox>(page, "comboBox_mode");
        const QString longest = QStringLiteral("Client Characteristic Configuration");
        // The longest description occurs exactly once in column 2, so the column must fit it.
        QCOMPARE(view->model()->match(view->model()->index(0, 2), Qt::DisplayRole, longest, 1,
                                      Qt::MatchExactly | Qt::MatchRecursive)
                     .size(),
                 1);
        // Switching the mode to simple and back makes the page fit its columns again; both
        // switches happen in one turn of the event loop.
        const auto fitAgain = [mode] {
            mode->setCurrentIndex(1);
            mode->setCurrentIndex(0);
        };
        fitAgain();
        QVERIFY(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(longest));

        // At 60 pixels the text is far wider, so a width measured in the old font would fail the
        // check that follows.
        QFont large = view->font();
        large.setPixelSize(60);
        view->setFont(large);
        fitAgain();
        QVERIFY(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(longest));
    }

    // The pages share what they measured of their texts, but a page in
    // another font measures them in its own.
    void pagesInOtherFontsFitTheirOwnCells()
    {
        PageRig rig;
        const QString longest = QStringLiteral("Client Characteristic Configuration");
        // Only page 2 gets the 40-pixel font; page 1 keeps the default.
        QFont large = PageRig::child<QTreeView>(rig.page(2), "treeView")->font();
        large.setPixelSize(40);
        PageRig::child<QTreeView>(rig.page(2), "treeView")->setFont(large);
        // The second round runs after both pages have measured once, so a measurement shared from
        // the other page's font would show up there.
        for (int round = 0; round < 2; ++round) {
            for (quint8 condix : {quint8(1), quint8(2)}) {
                CGattWidget *page = rig.page(condix);
                for (const QByteArray &event : GattBehaviour::discoveryEvents(condix, GattDatabase::standard()))
                    page->onRcvMsg(event);
                auto *mode = PageRig::child<QComboBox>(page, "comboBox_mode");
                mode->setCurrentIndex(1);
                mode->setCurrentIndex(0);
            }
            for (quint8 condix : {quint8(1), quint8(2)}) {
                auto *view = PageRig::child<QTreeView>(rig.page(condix), "treeView");
                QVERIFY(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(longest));
            }
        }
        auto *small = PageRig::child<QTreeView>(rig.page(1), "treeView");
        auto *wide = PageRig::child<QTreeView>(rig.page(2), "treeView");
        // With the larger font, page 2's description column must end up wider than page 1's.
        QVERIFY(wide->columnWidth(2) > small->columnWidth(2));
    }

    void malformedDiscoveryEventsChangeNothing_data()
    {
        // Each row is a single frame built from raw header bytes that the page must ignore without
        // storing anything.
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("service without handles") << FrameBuilder::frame(0xDD, 0x03, 0x30, QByteArray::fromHex("01"));
        QTest::newRow("characteristic cut short") << FrameBuilder::frame(0xDD, 0x03, 0x32, QByteArray::fromHex("0110"));
        QTest::newRow("end without its connection") << FrameBuilder::frame(0xDD, 0x03, 0x34);
        QTest::newRow("length field lies") << FrameBuilder::fromHex("DD 03 30 09 00 01 10 00 14 00 0D 18");
    }

    void malformedDiscoveryEventsChangeNothing()
    {
        QFETCH(QByteArray, frame);
        PageRig rig;
        QVERIFY(rig.openAndSync());
        // The malformed frame is followed by a valid descriptor event for connection 2 at handle
        // 3. Once page 2's table holds 4 entries (3 + 1), page 1 is checked for any trace of the
        // malformed frame.
        rig.dongle.sendUplink(frame);
        rig.dongle.sendUplink(GattBehaviour::descriptorEvent(2, 3, GattDatabase::uuid16(0x2902)));
        QTRY_COMPARE(rig.page(2)->attributeTable().size(), 4);
        QVERIFY(rig.page(1)->attributeTable().isEmpty());
        QCOMPARE(rig.page(1)->treeModel()->rowCount(), 0);
        QCOMPARE(rig.page(1)->tableModel()->rowCount(), 0);
    }

    // A discovery sent from the console fills only the flat list, so the
    // page shows that one and keeps the user from switching back.
    // A value shown, whether notified or read, leaves the whole tree
    // expanded, whatever the user had collapsed before.
    void aValueExpandsTheWholeTree_data()
    {
        // before names what the user does to the tree first, and read picks a read response over a
        // notification. Both loops together give twelve rows.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("read");
        for (const bool read : {false, true}) {
            const char *how = read ? "read" : "notified";
            QTest::addRow("%s, nothing collapsed", how) << "nothing" << read;
            QTest::addRow("%s, a service collapsed", how) << "service" << read;
            QTest::addRow("%s, a characteristic collapsed", how) << "characteristic" << read;
            QTest::addRow("%s, all collapsed", how) << "all" << read;
            QTest::addRow("%s, flat list and back", how) << "flat" << read;
            QTest::addRow("%s, second value, a service collapsed", how) << "twice" << read;
        }
    }

    void aValueExpandsTheWholeTree()
    {
        QFETCH(QString, before);
        QFETCH(bool, read);
        PageRig rig;
        QVERIFY(rig.openAndSync());
        CGattWidget *page = rig.page(2);
        auto *view = PageRig::child<QTreeView>(page, "treeView");
        // Discovery on connection 2; the tree is waited for because it is built when the discovery
        // ends.
        QVERIFY(rig.send(CMD_DISCOVER_ALL_ATTRIBUTES, 2));
        // The tree is built when the discovery ends.
        QTRY_VERIFY(page->treeModel()->rowCount() > 0);
        QCOMPARE(page->tableModel()->rowCount(), 15);
        // Lists, depth first, the names of rows that have children but are not expanded. A
        // std::function is used so the lambda can call itself.
        const std::function<QStringList(const QModelIndex &)> collapsed = [&](const QModelIndex &parent) {
            QStringList names;
            for (int row = 0; row < page->treeModel()->rowCount(parent); ++row) {
                const QModelIndex index = page->treeModel()->index(row, 0, parent);
                if (page->treeModel()->rowCount(index) > 0 && !view->isExpanded(index))
                    names << index.data().toString();
                names << collapsed(index);
            }
            return names;
        };
        // Right after discovery the whole tree is expanded.
        QCOMPARE(collapsed(QModelIndex()), QStringList());
        // By the standard outline, the second root is service 0X0006 and its second child is
        // characteristic 0X0008, the parent of handle 0X0009.
        const QModelIndex service = page->treeModel()->index(1, 0);
        const QModelIndex characteristic = page->treeModel()->index(1, 0, service);
        // Sends one byte for handle 9 on connection 2, as a raw read response or as a
        // notification. It returns whether the tree model reported changed data within 30 seconds.
        const auto showValue = [&](char byte) {
            QSignalSpy shown(page->treeModel(), &QAbstractItemModel::dataChanged);
            if (read)
                rig.dongle.sendUplink(FrameBuilder::fromHex("DD 03 0F 0B 00 02 00 01 00 09 00 00 00 01 00") + QByteArray(1, byte));
            else
                rig.dongle.sendUplink(GattBehaviour::notificationEvent(2, 9, QByteArray(1, byte), false));
            return shown.wait(30000);
        };

        // For "twice", a first value is shown and must leave nothing collapsed before the service
        // is collapsed.
        if (before == QLatin1String("twice")) {
            QVERIFY(showValue('\x11'));
            QCOMPARE(collapsed(QModelIndex()), QStringList());
        }
        if (before == QLatin1String("service") || before == QLatin1String("twice"))
            view->collapse(service);
        else if (before == QLatin1String("characteristic"))
            view->collapse(characteristic);
        else if (before == QLatin1String("all"))
            PageRig::child<QToolButton>(page, "toolButton_collapseAll")->click();
        else if (before == QLatin1String("flat")) {
            PageRig::child<QComboBox>(page, "comboBox_mode")->setCurrentIndex(1);
            PageRig::child<QComboBox>(page, "comboBox_mode")->setCurrentIndex(0);
        }
        // Every case except "nothing" and "flat" must leave something collapsed; otherwise the
        // final check would prove nothing.
        if (before != QLatin1String("nothing") && before != QLatin1String("flat"))
            QVERIFY(!collapsed(QModelIndex()).isEmpty());
        // A second value must expand the whole tree again.
        QVERIFY(showValue('\x22'));
        QCOMPARE(collapsed(QModelIndex()), QStringList());
    }

    // The value a user sees in either view follows every read and
    // notification, also once the view has drawn and measured the cell.
    void aShownValueFollowsEachReadAndNotification_data()
    {
        // Read response or notification, shown in the tree or in the flat list: four rows in all.
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("flat");
        for (const bool read : {false, true}) {
            const char *how = read ? "read" : "notified";
            QTest::addRow("%s, tree", how) << read << false;
            QTest::addRow("%s, flat list", how) << read << true;
        }
    }

    void aShownValueFollowsEachReadAndNotification()
    {
        QFETCH(bool, read);
        QFETCH(bool, flat);
        PageRig rig;
        QVERIFY(rig.openAndSync());
        CGattWidget *page = rig.page(2);
        // Wide enough that the values are in sight.
        page->resize(1600, 762);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *view = PageRig::child<QTreeView>(page, "treeView");
        QVERIFY(rig.send(CMD_DISCOVER_ALL_ATTRIBUTES, 2));
        QTRY_VERIFY(page->treeModel()->rowCount() > 0);
        if (flat)
            PageRig::child<QComboBox>(page, "comboBox_mode")->setCurrentIndex(1);
        // Finds handle 0X0009 in whichever model the view shows and returns its column 3 cell, or
        // an invalid index if the handle is absent.
        const auto valueCell = [view] {
            const QModelIndexList found =
                view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("0X0009"), 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : found.first().siblingAtColumn(3);
        };
        QVERIFY(valueCell().isValid());
        // Drawn and measured as the user first sees it: no value yet.
        QTest::qWait(50);
        QVERIFY(view->visualRect(valueCell()).intersects(view->viewport()->rect()));
        QCOMPARE(valueCell().data().toString(), QString());

        // A second byte must replace the first, so a cell the view has already measured still
        // follows the value.
        for (const char byte : {'\x11', '\x22'}) {
            QSignalSpy shown(view->model(), &QAbstractItemModel::dataChanged);
            if (read)
                rig.dongle.sendUplink(FrameBuilder::fromHex("DD 03 0F 0B 00 02 00 01 00 09 00 00 00 01 00")
                                      + QByteArray(1, byte));
            else
                rig.dongle.sendUplink(GattBehaviour::notificationEvent(2, 9, QByteArray(1, byte), false));
            QVERIFY(shown.wait(30000));
            QTest::qWait(50);
            // The expected text is the byte in upper-case hex: '\x11' gives "11" and '\x22' gives
            // "22".
            const QString expected = QString::fromLatin1(QByteArray(1, byte).toHex().toUpper());
            QCOMPARE(valueCell().data().toString(), expected);
            // A shown value is drawn in the colour #189ede.
            QCOMPARE(valueCell().data(Qt::ForegroundRole), QVariant(QColor(QStringLiteral("#189ede"))));
        }
    }

    // "Attribute Detail": a value goes out as typed, or is refused where it
    // was typed and nothing goes out.
    void aTypedValueIsWrittenAsTyped_data() { HexBoxInput::addFreeLengthRows(QStringLiteral("")); }

    // The rows come from HexBoxInput: what is typed, whether it is pasted, what the box must show,
    // and what must be sent or Refused.
    void aTypedValueIsWrittenAsTyped()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        PageRig rig;
        CValidateTextEdit *value = nullptr;
        QPushButton *write = nullptr;
        showDeviceNameValue(rig, &value, &write);
        QVERIFY(write && write->isEnabled());

        HexBoxInput::enter(value, input, paste);
        QCOMPARE(HexBoxInput::shown(value), shown);
        writeOrRefuse(rig, value, write, shown, sent);
    }

    // A paste or drop over the shown value goes out as the user meant, or
    // is told at once and refused: the value it replaced never goes out.
    void aPastedValueIsWrittenAsMeant_data() { HexBoxInput::addPasteRows(QStringLiteral("Value")); }

    void aPastedValueIsWrittenAsMeant()
    {
        QFETCH(QString, input);
        QFETCH(bool, drop);
        QFETCH(QString, shown);
        QFETCH(QString, told);
        QFETCH(QString, sent);
        PageRig rig;
        CValidateTextEdit *value = nullptr;
        QPushButton *write = nullptr;
        showDeviceNameValue(rig, &value, &write);
        QVERIFY(write && write->isEnabled());
        // The box starts with "aa:bb", so a refused paste would show whether that replaced value
        // leaks out.
        value->setPlainText(QStringLiteral("aa:bb"));

        // The message the user is told, taken from either a drop or a paste, must match the row's
        // expectation.
        QCOMPARE(drop ? HexBoxInput::dropInto(value, input) : HexBoxInput::pasteOver(value, input), told);
        QCOMPARE(HexBoxInput::shown(value), shown);
        writeOrRefuse(rig, value, write, shown, sent);
    }

    // The box holds what an attribute value can be, pasted or typed, and
    // says what it left out.
    void aLongPasteIsCutToAValue()
    {
        PageRig rig;
        CValidateTextEdit *value = nullptr;
        QPushButton *write = nullptr;
        showDeviceNameValue(rig, &value, &write);
        QVERIFY(write);
        // 600 pasted bytes against a bound of 512 leave 600 - 512 = 88 out, the number the message
        // must give.
        const QString told = HexBoxInput::pasteOver(value, QStringLiteral("5a ").repeated(600));
        QCOMPARE(told, QStringLiteral("Value: the box takes 512 bytes at most; the last 88 bytes of the paste were "
                                      "left out."));
        // The box shows the 512 kept bytes as "5a" joined by colons; chopped removes the colon
        // after the last one.
        QCOMPARE(HexBoxInput::shown(value), QStringLiteral("5a:").repeated(512).chopped(1));
        // A byte typed on is beyond the same bound.
        QTest::keyClick(value, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(HexBoxInput::typeInto(value, QStringLiteral(":5b")),
                 QStringLiteral("Value: the box takes 512 bytes at most; a digit typed beyond them is not taken."));
        QCOMPARE(HexBoxInput::shown(value), QStringLiteral("5a:").repeated(512).chopped(1));
        rig.dongle.clearReceived();
        QTest::mouseClick(write, Qt::LeftButton);
        QVERIFY(rig.dongle.waitForFrames(1));
        // The whole 512 bytes are sent after the same three-byte prefix used by writeOrRefuse.
        QCOMPARE(FrameBuilder::payloadOf(rig.dongle.receivedFrames().first().bytes),
                 QByteArray::fromHex("010300") + QByteArray(512, 0x5a));
    }

    void aConsoleDiscoveryShowsTheFlatList()
    {
        PageRig rig;
        QVERIFY(rig.openAndSync());
        CGattWidget *page = rig.page(1);
        auto *mode = PageRig::child<QComboBox>(page, "comboBox_mode");
        auto *view = PageRig::child<QTreeView>(page, "treeView");
        // Emitting the console's signal directly stands for a discovery sent from the console.
        emit page->commandConsole()->sig_sendDicoverCmd();
        // The page switches to the simple mode, locks the mode box, shows the flat table model,
        // and disables expand and collapse.
        QCOMPARE(mode->currentIndex(), 1);
        QVERIFY(!mode->isEnabled());
        QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(page->tableModel()));
        QVERIFY(!PageRig::child<QToolButton>(page, "toolButton_expandAll")->isEnabled());
        QVERIFY(!PageRig::child<QToolButton>(page, "toolButton_collapseAll")->isEnabled());
        // Column 3 of the flat list gets its fixed width of 300.
        QCOMPARE(view->columnWidth(3), 300);

        // The combo box is re-enabled by hand here, since the page left it disabled; switching
        // back must restore the tree model and its expand and collapse buttons.
        mode->setEnabled(true);
        mode->setCurrentIndex(0);
        QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(page->treeModel()));
        QVERIFY(PageRig::child<QToolButton>(page, "toolButton_expandAll")->isEnabled());
        QVERIFY(PageRig::child<QToolButton>(page, "toolButton_collapseAll")->isEnabled());
    }
};

// QTEST_MAIN supplies main. Including the moc output is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestGattPage)
#include "tst_gattpage.moc"
