/*
 * Exercises the GATT page widget against a simulated dongle: decoding of list results, the toolbar
 * batches (discover, read all, notifications on and off), how those batches end on refusal,
 * silence or Clear, CSV export, and the pairing dialogs. Most tests build an OpsRig, which owns
 * two CGattWidget pages for connections 1 and 2 over one simulated dongle with the GATT behaviour
 * installed. A test drives a page by clicking its named child widgets or by feeding frames
 * straight to onRcvMsg. It then checks the downlink frames the dongle recorded (through sent()),
 * the lines the log recorder kept, and the page's models and labels. Dialogs are answered by a
 * ModalAnswerer, so a test registers its answers before the action that opens the dialog.
 */
#include "attributetext.h"
#include "ccommand.h"
#include "cflatdialog.h"
#include "cutil.h"
#include "dongletitle.h"
#include "cgattwidget.h"
#include "cvalidatetextedit.h"
#include "filechooser.h"
#include "filesizelimit.h"
#include "framebuilder.h"
#include "gattexport.h"
#include "gattlistresult.h"
#include "gatttablemodel.h"
#include "gatttree.h"
#include "linkrig.h"
#include "modalanswerer.h"
#include "simbehaviour_gatt.h"
#include "treemodel.h"
#include "uplinkbatch.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// The four toolbar buttons that start a batch; batchControlsEnabled treats the page as idle only
// when every one of them is enabled again.
const QStringList batchControls{QStringLiteral("toolButton_dicoverAllAttr"),
                                QStringLiteral("toolButton_enableNotifyAndIndicate"),
                                QStringLiteral("toolButton_disableNotifyAndIndicate"),
                                QStringLiteral("toolButton_readAllChar")};

// One GATT page per connection (1 and 2) on the simulated dongle with its
// standard database.
struct OpsRig : LinkRig
{
    // The rig is built without opening the port, so tests that need traffic call openAndSync
    // first; tests that only feed frames to onRcvMsg skip it.
    OpsRig()
        : LinkRig(QStringLiteral("gattops"), 5)
    {
        // Installed before the pages exist, so the dongle answers GATT commands from its database
        // as soon as a page sends them.
        gatt = GattBehaviour::install(dongle);
        // Each page is bound to one connection index and ignores results carrying the other index;
        // index 1 lands in pages[0] and index 2 in pages[1].
        for (quint8 condix : {quint8(1), quint8(2)}) {
            // All pages share the rig's link, log, settings map and dongle name, so a test can
            // read every page's log lines through one recorder.
            pages.push_back(std::make_unique<CGattWidget>(&link, &logs, &settings, &dongleName, condix));
            // As the dongle's tab does for the boxes of its pages.
            DongleTitle::setName(pages.back().get(), dongleName);
        }
    }

    // Maps a connection index to its page: condix 1 is pages[0]; any index other than 1 or 2 makes
    // at() throw std::out_of_range.
    CGattWidget *page(int condix = 1) const { return pages.at(condix - 1).get(); }
    template <typename T>
    T *child(const char *name, int condix = 1) const
    {
        // Looks up a child by object name on the chosen page; the result is null when no child has
        // that name and type.
        return page(condix)->findChild<T *>(QString::fromLatin1(name));
    }
    // Clicks through the widget, so the same enabled-state checks and slot connections run as for
    // a user's click.
    void click(const char *button, int condix = 1) { child<QAbstractButton>(button, condix)->click(); }

    // Runs a full discovery and waits for the discover button to be enabled again, which marks the
    // end of the batch.
    bool discover(int condix = 1)
    {
        click("toolButton_dicoverAllAttr", condix);
        // qWaitFor spins the event loop until the predicate holds or its default time-out passes,
        // returning false in that case so the caller's QVERIFY fails.
        return QTest::qWaitFor([&] { return child<QWidget>("toolButton_dicoverAllAttr", condix)->isEnabled(); });
    }
    bool batchControlsEnabled(int condix = 1) const
    {
        // A single disabled control means a batch is still running, so the loop returns false at
        // the first one found.
        for (const QString &name : batchControls) {
            if (!page(condix)->findChild<QWidget *>(name)->isEnabled())
                return false;
        }
        return true;
    }
    // Downlink frames that arrived since the last clear, as "LL@OO payload".
    QStringList sent() const
    {
        QStringList lines;
        // Each recorded frame is shown as its id, a space and the hex of its bytes without the
        // first five and the last one; a 10-byte frame yields the hex of bytes 5 to 8.
        for (const SimulatedDongle::ReceivedFrame &frame : dongle.receivedFrames())
            lines << frame.id + QLatin1Char(' ') + QString::fromLatin1(frame.bytes.mid(5, frame.bytes.size() - 6).toHex());
        return lines;
    }
    int linesWith(const QString &text) const
    {
        int count = 0;
        // line.contains() adds 1 for each matching line, so two mentions on one line still count
        // once.
        for (const QString &line : recorder->texts())
            count += line.contains(text);
        return count;
    }

    // Settings map handed to the pages by pointer; it must outlive them, which member order
    // ensures since pages is declared last and destroyed first.
    QMap<QString, QVariant> settings;
    // Name set as each page's box-title prefix in the constructor; dialog titles start with
    // "Dongle1: ".
    QString dongleName{QStringLiteral("Dongle1")};
    GattBehaviour *gatt;
    // unique_ptr ownership lets a test delete one page mid-test by resetting its pointer, as
    // pageDeletedDuringPairingSendsNothing does.
    std::vector<std::unique_ptr<CGattWidget>> pages;
};

using GattTree::rowOfHandle;

// Adjacent string literals are joined before this call, so a row can split its hex into one
// literal per record.
QByteArray payload(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class TestGattOperations : public QObject
{
    Q_OBJECT

private slots:
    // Registers uint8_t under that name with the meta-type system, which queued connections and
    // signal spies need for arguments of that type.
    void initTestCase() { qRegisterMetaType<uint8_t>("uint8_t"); }

    // --- list results -------------------------------------------------

    void listResults_data()
    {
        // Raw list payload given to GattListResult::cut, which splits it into records or reports
        // why it cannot.
        QTest::addColumn<QByteArray>("payload");
        // Only 0 selects the Services layout; any other value, here 4, selects Reads.
        QTest::addColumn<int>("layout");  // 0 services, 4 reads
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("records");
        // condix 1, status 0, count, records
        QTest::newRow("two services") << payload("0100020001000500020018" "06000a00020f18") << 0
                                      << int(GattListResult::NoError) << 2;
        // A count of zero with no records is a valid empty list, not an error.
        QTest::newRow("no records") << payload("01000000") << 0 << int(GattListResult::NoError) << 0;
        // The two records are whole but the count field claims three; a mismatch yields no records
        // at all, not the two it could parse.
        QTest::newRow("count says 3, holds 2") << payload("0100030001000500020018" "06000a00020f18") << 0
                                               << int(GattListResult::CountMismatch) << 0;
        // One full service record plus two stray bytes: leftover bytes too few for a record make
        // the whole list Truncated.
        QTest::newRow("two trailing bytes") << payload("0100010001000500020018" "0600") << 0
                                            << int(GattListResult::Truncated) << 0;
        QTest::newRow("UUID cut short") << payload("01000100010005000200") << 0 << int(GattListResult::Truncated)
                                        << 0;
        // Two bytes carry the connection index but not the rest of the header, which is TooShort
        // rather than Truncated.
        QTest::newRow("too short") << payload("0100") << 0 << int(GattListResult::TooShort) << 0;
        // A read record's value length is a two-byte field: 0002 announces the two value bytes
        // 0a0b that follow.
        QTest::newRow("read with a two-byte length") << payload("01000100" "0300000002000a0b") << 4
                                                     << int(GattListResult::NoError) << 1;
        // Same record with length 0003 but still only two value bytes, so the value runs past the
        // payload's end.
        QTest::newRow("read value cut short") << payload("01000100" "0300000003000a0b") << 4
                                              << int(GattListResult::Truncated) << 0;
    }
    void listResults()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, layout);
        QFETCH(int, error);
        QFETCH(int, records);
        // Every row's payload starts with 01, so the checks below expect the connection index to
        // be found as 1 even when the list is rejected.
        const GattListResult result =
            GattListResult::cut(payload, layout == 0 ? GattListResult::Services : GattListResult::Reads);
        QCOMPARE(int(result.error), error);
        QCOMPARE(result.records.size(), records);
        QVERIFY(result.hasCondix);
        QCOMPARE(result.condix, quint8(1));
    }

    // Console discoveries store their records; a bad list stores nothing.
    void consoleListResultsStoreOrLogFormatErrors_data()
    {
        // A whole uplink frame built by FrameBuilder, given to the page as if it came from the
        // port.
        QTest::addColumn<QByteArray>("frame");
        // Expected attribute table size after the frame; zero means nothing was stored.
        QTest::addColumn<int>("tableSize");
        // A log line expected exactly once; an empty string skips the log check.
        QTest::addColumn<QString>("line");
        // The record carries handle 0x0010, then value handle 0x0011, then properties 0x12; the
        // table expects 0x12 entries, one past handle 0x11, since the test reads entries at 0x10
        // and 0x11.
        QTest::newRow("characteristics: value handle before properties")
            << FrameBuilder::frame(0xDD, 0x03, 0x09, payload("01000100" "1000110012" "02" "372a")) << 0x12
            << QString();
        // A count mismatch stores nothing and logs the command name followed by "Format error.".
        QTest::newRow("count mismatch") << FrameBuilder::frame(0xDD, 0x03, 0x03, payload("0100030001000500020018"))
                                        << 0 << "Uplink Command Name:Discover All Primary Services Format error.";
        // A non-zero status byte is logged as the named ATT error instead of storing records.
        QTest::newRow("status") << FrameBuilder::frame(0xDD, 0x03, 0x0D, payload("010a0000")) << 0
                                << "Uplink Command Name:Characteristic Descriptor Discovery Result:BLE ATT ERR "
                                   "ATTRIBUTE NOT FOUND";
        // Page 1 receives a well-formed list for connection 2: nothing is stored; no log line is
        // checked.
        QTest::newRow("other connection") << FrameBuilder::frame(0xDD, 0x03, 0x03, payload("0200010001000500020018"))
                                          << 0 << QString();
        // A list too short to be judged is told by every page, of any connection.
        const QString formatError = QStringLiteral("Format error.");
        // The rows below are too short to show a connection index, so page 1 logs the error even
        // when the first byte says 02.
        QTest::newRow("no connection index") << FrameBuilder::frame(0xDD, 0x03, 0x03, QByteArray()) << 0
                                             << formatError;
        QTest::newRow("too short, other connection")
            << FrameBuilder::frame(0xDD, 0x03, 0x03, payload("0200")) << 0 << formatError;
        QTest::newRow("read list too short") << FrameBuilder::frame(0xDD, 0x03, 0x0F, payload("01")) << 0
                                             << formatError;
        QTest::newRow("read list too short, other connection")
            << FrameBuilder::frame(0xDD, 0x03, 0x0F, payload("02")) << 0 << formatError;
    }
    void consoleListResultsStoreOrLogFormatErrors()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, tableSize);
        QFETCH(QString, line);
        OpsRig rig;
        rig.page()->onRcvMsg(frame);
        // Checked for every row, so rejected lists must leave the table empty rather than partly
        // filled.
        QCOMPARE(rig.page()->attributeTable().size(), tableSize);
        if (tableSize) {
            // The stored declaration value is reordered as a characteristic declaration holds it:
            // properties 0x12 first, then value handle 0x0011 little-endian, then UUID bytes 372a.
            const AttributeInfo &declaration = rig.page()->attributeTable().at(0x10);
            QCOMPARE(declaration.value, payload("121100372a"));
            // The value handle named by the declaration also gets an entry, marked valid.
            QCOMPARE(rig.page()->attributeTable().at(0x11).valid, uint8_t(1));
        }
        if (!line.isEmpty())
            QCOMPARE(rig.linesWith(line), 1);
    }

    // --- the toolbar over the simulated database ------------------------

    void discoverShowAndReadOrWriteTheShownValue()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        // Called before any row is chosen, so the read has no handle and is refused with a log
        // line instead of a frame.
        rig.page()->on_pb_read_clicked();
        QCOMPARE(rig.linesWith(QStringLiteral("Handle is empty.")), 1);
        QVERIFY(rig.discover());
        // Three top-level rows in the tree after discovery of the simulated database.
        QCOMPARE(rig.page()->treeModel()->rowCount(), 3);

        // The device name's value row: read and write.
        const QModelIndex name = rowOfHandle(rig.page()->treeModel(), 3);
        QVERIFY(name.isValid());
        // Pressing a row fills the detail labels and enables Read and Write according to the
        // characteristic's properties.
        rig.page()->on_treeView_pressed(name);
        QCOMPARE(rig.child<QLabel>("label_handle")->text(), QStringLiteral("0x0003"));
        QCOMPARE(rig.child<QLabel>("label_UUID")->text(), QStringLiteral("0x2a00"));
        QCOMPARE(rig.child<QLabel>("label_UUIDDescription")->text(), QStringLiteral("Device Name"));
        QCOMPARE(rig.child<QLabel>("label_property")->text(), QStringLiteral("Read , Write"));
        QVERIFY(rig.child<QPushButton>("pb_read")->isEnabled());
        QVERIFY(rig.child<QPushButton>("pb_write")->isEnabled());

        rig.dongle.clearReceived();
        rig.click("pb_read");
        // QTRY_COMPARE waits until the read result has filled the value editor; 16 bytes is what
        // the simulated peer returns for this handle.
        QTRY_COMPARE(rig.child<CValidateTextEdit>("textEdit_value")->getByteArray().size(), 16);
        // Payload is condix 01 followed by handle 0x0003 low byte first; the clear before the
        // click keeps this the only frame.
        QCOMPARE(rig.sent(), QStringList{"03@0E 010300"});
        // The editor shows hex bytes joined by colons, so removing the colons and decoding gives
        // back the raw value to compare as text.
        QCOMPARE(AttributeText::valueText(QByteArray::fromHex(
                     rig.child<CValidateTextEdit>("textEdit_value")->toPlainText().remove(':').toLatin1())),
                 AttributeText::valueText("Sim Peer"));

        // Text "41:42" is parsed as the two bytes 0x41 0x42, the ASCII for "AB", which the write
        // must store in connection 1's database.
        rig.child<CValidateTextEdit>("textEdit_value")->setPlainText(QStringLiteral("41:42"));
        rig.dongle.clearReceived();
        rig.click("pb_write");
        QTRY_COMPARE(rig.gatt->database(1).find(3)->value, QByteArray("AB"));
        // Write payload: condix 01, handle 0x0003 as 0300, then the value bytes 4142.
        QCOMPARE(rig.sent(), QStringList{"03@1A 0103004142"});

        // Appearance can only be read.
        rig.page()->on_treeView_pressed(rowOfHandle(rig.page()->treeModel(), 5));
        // With a read-only characteristic chosen, Read stays enabled and Write is disabled.
        QVERIFY(rig.child<QPushButton>("pb_read")->isEnabled());
        QVERIFY(!rig.child<QPushButton>("pb_write")->isEnabled());
    }

    // The arrow keys make a row current as a click does: the detail and Read
    // Value follow the row the keys reached, in both views of the table.
    void readValueReadsTheRowReachedWithTheKeys_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("category view") << 0;
        QTest::newRow("simple view") << 1;
    }

    void readValueReadsTheRowReachedWithTheKeys()
    {
        QFETCH(int, view);
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        CGattWidget *page = rig.page();
        // Index 0 is the category view and 1 the simple view; both must keep the detail labels in
        // step with the current row.
        rig.child<QComboBox>("comboBox_mode")->setCurrentIndex(view);
        page->resize(1100, 700);
        page->show();
        // The page needs to be the active window so key clicks reach the focused tree view.
        QApplication::setActiveWindow(page);
        QVERIFY(QTest::qWaitForWindowActive(page));

        auto *tree = rig.child<QTreeView>("treeView");
        const QModelIndex name = rowOfHandle(tree->model(), 3);
        QVERIFY(name.isValid());
        // Scrolling first keeps visualRect inside the viewport so the mouse click hits the row.
        tree->scrollTo(name);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(name).center());
        QCOMPARE(rig.child<QLabel>("label_handle")->text(), QStringLiteral("0x0003"));
        QVERIFY(tree->hasFocus());

        // Down to the first readable row past the device name.
        QString handle;
        // Six presses bound the search for the first readable row past 0x0003; each press also
        // checks the label against the new current row.
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(tree, Qt::Key_Down);
            handle = tree->currentIndex().siblingAtColumn(0).data().toString();
            // Both sides are lowered so the check does not depend on the case of the hex digits in
            // the label versus the model.
            QCOMPARE(rig.child<QLabel>("label_handle")->text().toLower(), handle.toLower());
            if (rig.child<QPushButton>("pb_read")->isEnabled() && handle != QLatin1String("0x0003"))
                break;
        }
        QVERIFY(handle.compare(QLatin1String("0x0003"), Qt::CaseInsensitive) != 0);
        QVERIFY(rig.child<QPushButton>("pb_read")->isEnabled());

        bool number = false;
        // mid(2) drops the "0x" prefix; e.g. "0x0009" parses to 9, which the expected frame below
        // writes as 0900.
        const quint16 value = quint16(handle.mid(2).toUInt(&number, 16));
        QVERIFY(number);
        rig.dongle.clearReceived();
        auto *read = rig.child<QPushButton>("pb_read");
        QTest::mouseClick(read, Qt::LeftButton);
        QTRY_VERIFY(!rig.sent().isEmpty());
        // Expected payload: condix 01, then the handle low byte and high byte, each as two
        // zero-padded hex digits; handle 0x0109 would give "03@0E 010901".
        QCOMPARE(rig.sent().first(), QStringLiteral("03@0E 01%1%2")
                                         .arg(value & 0xff, 2, 16, QLatin1Char('0'))
                                         .arg(value >> 8, 2, 16, QLatin1Char('0')));
    }

    void notificationsOnOffWriteEveryConfigurationAndReadItBack()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        // Runs the on batch and then the off batch on the same rig, so the off pass also proves
        // the controls came back after the first.
        for (bool enable : {true, false}) {
            rig.dongle.clearReceived();
            rig.click(enable ? "toolButton_enableNotifyAndIndicate" : "toolButton_disableNotifyAndIndicate");
            // Checked straight after the click: the batch disables its controls before any answer
            // can arrive.
            QVERIFY(!rig.batchControlsEnabled());
            QTRY_VERIFY(rig.batchControlsEnabled());
            // Battery level notifies (01 00), the custom value indicates (02 00).
            const QStringList expected = enable ? QStringList{"03@24 010a000100", "03@24 010e000200", "03@20 010a00",
                                                              "03@20 010e00"}
                                                : QStringList{"03@24 010a000000", "03@24 010e000000", "03@20 010a00",
                                                              "03@20 010e00"};
            // Each configuration write is followed, after all writes, by a read of the same
            // descriptor; both writes use condix 01 and handles 0x000a and 0x000e.
            QCOMPARE(rig.sent(), expected);
            // Handle 10 is 0x000a, the first descriptor written, so the database must hold the
            // last value written there.
            QCOMPARE(rig.gatt->database(1).find(10)->value, enable ? payload("0100") : payload("0000"));
            // Every write and read-back was answered, so no request is still counted as pending.
            QCOMPARE(rig.page()->pendingCount(), 0);
        }
    }

    void readAllReadsEveryReadableValue()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        // Switches to the simple view, whose table model is read for the value column below.
        rig.child<QComboBox>("comboBox_mode")->setCurrentIndex(1);
        rig.dongle.clearReceived();
        rig.click("toolButton_readAllChar");
        QVERIFY(!rig.batchControlsEnabled());
        QTRY_VERIFY(rig.batchControlsEnabled());
        // One read per readable characteristic, in handle order 0x0003, 0x0005, 0x0009, 0x000d.
        QCOMPARE(rig.sent(), (QStringList{"03@12 0103000000", "03@12 0105000000", "03@12 0109000000",
                                          "03@12 010d000000"}));
        const QModelIndex battery = rowOfHandle(rig.page()->tableModel(), 9);
        // Column 3 of the table row for handle 9 holds the value text filled in by the read.
        QCOMPARE(battery.sibling(battery.row(), 3).data().toString(), QStringLiteral("57"));
    }

    // A batch that sends nothing, or whose sends fail, gives the controls back.
    void aBatchWithNothingInFlightEndsAtOnce()
    {
        OpsRig rig;
        // No tree: nothing notifies.
        rig.page()->on_toolButton_enableNotifyAndIndicate_clicked();
        // Nothing was discovered, so no configuration write is sent and the controls are back
        // without waiting.
        QVERIFY(rig.batchControlsEnabled());
        QCOMPARE(rig.linesWith(QStringLiteral("no configuration descriptor was written.")), 1);
        // Port closed: the discovery cannot leave.
        rig.click("toolButton_dicoverAllAttr");
        QVERIFY(rig.batchControlsEnabled());
        QCOMPARE(rig.linesWith(QStringLiteral("send discover all attributes message failed")), 1);
    }

    // The batches a user starts from the toolbar, and the command each sends.
    void addBatchRows()
    {
        // Helper that fills the data columns for the two tests that reuse these rows.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::newRow("discover all attributes") << "toolButton_dicoverAllAttr" << "03@29";
        QTest::newRow("read all") << "toolButton_readAllChar" << "03@12";
        QTest::newRow("notifications on") << "toolButton_enableNotifyAndIndicate" << "03@24";
        QTest::newRow("notifications off") << "toolButton_disableNotifyAndIndicate" << "03@24";
        // Same button as notifications on, but the command held back is the read-back that follows
        // the writes, so the batch fails later in its course.
        QTest::newRow("read-back after the writes") << "toolButton_enableNotifyAndIndicate" << "03@20";
    }
    bool pageIsUsable(OpsRig &rig) const
    {
        // Usable means both the tab widget and the discover button are enabled; a batch disables
        // them until it ends.
        return rig.child<QWidget>("gattTabWidget")->isEnabled()
               && rig.child<QWidget>("toolButton_dicoverAllAttr")->isEnabled();
    }

    // The dongle refuses the batch's own command in its acknowledgement:
    // no result will come, so the batch ends there, saying why.
    void refusedBatchCommandEndsTheBatch_data() { addBatchRows(); }
    void refusedBatchCommandEndsTheBatch()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        // The dongle answers this command's acknowledgement with a refusal, so the result never
        // comes.
        rig.dongle.refuse(command, 0x0C);
        // Only the refusal can end the batch here, however slow the machine.
        rig.page()->setBatchTimeoutMs(600000);
        rig.click(button.toLatin1().constData());
        // The batch has begun, so the tab widget must be disabled right after the click.
        QVERIFY(!rig.child<QWidget>("gattTabWidget")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return pageIsUsable(rig); }, 30000));
        QCOMPARE(rig.linesWith(QStringLiteral("refused")), 1);
        // The log names the refusal once and states that the batch ends; a second refusal line
        // would mean the batch was ended twice.
        QCOMPARE(rig.linesWith(QStringLiteral("(SDK ERR SDK INTERNAL); the batch ends.")), 1);

        // The next batch runs to its end.
        rig.dongle.clearFaults();
        QVERIFY(rig.discover());
        QCOMPARE(rig.page()->treeModel()->rowCount(), 3);
    }

    // Nothing comes back: the batch ends after its time-out with a WARN line.
    void silentBatchEndsAfterItsTimeout_data() { addBatchRows(); }
    void silentBatchEndsAfterItsTimeout()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        // Time-out of 400 ms, short enough for the 30 s wait below to see the batch end on its
        // own.
        rig.page()->setBatchTimeoutMs(400);
        // The dongle acknowledges the command but never sends its result, so only the time-out can
        // end the batch.
        rig.dongle.withholdResult(command);
        // On the program's own clock, which its time-out is counted on.
        const qint64 clicked = uplinkClockMs();
        rig.click(button.toLatin1().constData());
        QVERIFY(!pageIsUsable(rig));
        QVERIFY(QTest::qWaitFor([&] { return pageIsUsable(rig); }, 30000));
        // Not before its time-out.
        QVERIFY2(uplinkClockMs() - clicked >= 400, qPrintable(QString::number(uplinkClockMs() - clicked)));
        int warnings = 0;
        for (const auto &line : rig.recorder->lines())
            warnings += line.second == LogLevel::Warn && line.first.contains(QStringLiteral("the batch ends."));
        QCOMPARE(warnings, 1);
    }

    // Frames of the batch keep it alive: a discovery slower than the time-out
    // as a whole, but never silent for that long, runs to its end.
    void aBatchThatKeepsAnsweringIsNotCutShort()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        // Each pause leaves far more of the time-out than a loaded machine takes.
        const int timeoutMs = 2000;
        const QList<QByteArray> events = GattBehaviour::discoveryEvents(1, rig.gatt->database(1));
        // Spacing makes the whole discovery about twice the time-out while each gap stays short;
        // with 20 events, 2*2000/20+50 = 250 ms, 500 < 2000 and 5000 > 4000.
        const int spacingMs = 2 * timeoutMs / int(events.size()) + 50;
        // Two gaps must fit in the time-out, so one late event cannot end the batch.
        QVERIFY(spacingMs * 2 < timeoutMs);
        // The events as a whole outlast twice the time-out, so a time-out counted from the click
        // alone would cut the batch.
        QVERIFY(events.size() * spacingMs > 2 * timeoutMs);
        rig.page()->setBatchTimeoutMs(timeoutMs);
        // Replaces the simulated answer to the discover command: the acknowledgement goes back at
        // once and the events follow one by one on timers.
        rig.dongle.setResponder(QStringLiteral("03@29"), [&](const QByteArray &frame) {
            for (int i = 0; i < events.size(); ++i) {
                const QByteArray event = events.at(i);
                // The event is captured by value because the loop variable dies before the timer
                // fires; the dongle as timer context drops pending sends if it is destroyed.
                QTimer::singleShot(spacingMs * (i + 1), &rig.dongle, [&rig, event] { rig.dongle.sendUplink(event); });
            }
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame)};
        });
        rig.click("toolButton_dicoverAllAttr");
        QVERIFY(QTest::qWaitFor([&] { return pageIsUsable(rig); }, 30000));
        QCOMPARE(rig.page()->treeModel()->rowCount(), 3);
        // No line saying the batch ends proves no time-out fired.
        QCOMPARE(rig.linesWith(QStringLiteral("the batch ends.")), 0);
    }

    // Clear gives a page whose batch waits back at once.
    void clearEndsARunningBatch()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        // The discovery result is held back, so the batch would wait until its time-out.
        rig.dongle.withholdResult(QStringLiteral("03@29"));
        rig.click("toolButton_dicoverAllAttr");
        QVERIFY(!pageIsUsable(rig));
        rig.click("toolButton_clear");
        // Checked with no waiting: Clear ends the batch synchronously inside the click.
        QVERIFY(pageIsUsable(rig));
        QCOMPARE(rig.linesWith(QStringLiteral("Discover All Attributes stopped by Clear.")), 1);
    }

    // Read results of another connection, or outside a batch, neither count
    // nor end this page's batch.
    void batchesCountOnlyTheirOwnAnswers()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover(1));
        QVERIFY(rig.discover(2));
        rig.gatt->database(1).find(3); // keep the database
        // A silent dongle answers nothing, so the test alone decides which read results arrive.
        rig.dongle.setSilent(true);
        rig.child<QComboBox>("comboBox_mode")->setCurrentIndex(1);
        rig.click("toolButton_readAllChar");
        // Read all sends four reads, and each counts as pending until its result arrives.
        QCOMPARE(rig.page(1)->pendingCount(), 4);
        // A read result whose first byte is replaced by the connection index below; only that byte
        // changes between the two loops.
        const QByteArray read = payload("0000010003000000010041");
        for (int i = 0; i < 4; ++i)
            rig.page(1)->onRcvMsg(FrameBuilder::frame(0xDD, 0x03, 0x0F, QByteArray(1, char(2)) + read.mid(1)));
        QCOMPARE(rig.page(1)->pendingCount(), 4);
        // With nothing of its own answered, page 1's batch still holds its controls.
        QVERIFY(!rig.batchControlsEnabled(1));
        for (int i = 0; i < 5; ++i)
            rig.page(1)->onRcvMsg(FrameBuilder::frame(0xDD, 0x03, 0x0F, QByteArray(1, char(1)) + read.mid(1)));
        QCOMPARE(rig.page(1)->pendingCount(), 0);
        QVERIFY(rig.batchControlsEnabled(1));
        // Page 2 ran no batch and saw nothing of page 1's.
        QCOMPARE(rig.page(2)->pendingCount(), 0);
    }

    void resultsOfAnotherConnectionChangeNothing()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover(1));
        // Handle 9's row in the simple view; column 3 holds the value text.
        const QModelIndex level = rowOfHandle(rig.page(1)->tableModel(), 9);
        const QString before = level.sibling(level.row(), 3).data().toString();
        // A notification of connection 2 for handle 9 must leave page 1's row for handle 9 as it
        // was.
        rig.gatt->notify(2, 9, payload("11"));
        rig.gatt->notify(1, 10, payload("0100"));
        // Waits for both notifications to be logged, so the unchanged value below is checked after
        // they were handled.
        QTRY_VERIFY(rig.linesWith(QStringLiteral("Notification and Indication")) >= 2);
        QCOMPARE(level.sibling(level.row(), 3).data().toString(), before);
        // A notification for connection 1 and handle 9 does update the row.
        rig.gatt->notify(1, 9, payload("22"), true);
        QTRY_COMPARE(level.sibling(level.row(), 3).data().toString(), QStringLiteral("22"));
    }

    void mtuExchangeShowsItsBox()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        ModalAnswerer answerer;
        // The answer is set before the click, because the box is modal and opens within the
        // handling of the exchange.
        answerer.click(QStringLiteral("m_pbOk"));
        rig.click("toolButton_exchangeMTU", 1);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().size(), 1);
        // Box titles are prefixed with the dongle name set in the rig.
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Dongle1: ATTENTION"));
        QCOMPARE(answerer.seen().first().text, QStringLiteral("Exchange MTU success"));
    }

    // --- export -------------------------------------------------------

    void exportMatchesTheLayout()
    {
        AttributeInfo service;
        service.handle = 1;
        // A 16-bit UUID turned into the byte form that the export prints as 0x2800.
        service.uuid = CCommand::uuid16ToArray(0x2800);
        service.uuidDescription = QStringLiteral("Primary Service Declaration");
        service.value = payload("010005000018");
        AttributeInfo value;
        value.handle = 0x2a;
        value.uuid = CCommand::uuid16ToArray(0x2a00);
        value.uuidDescription = QStringLiteral("Device Name");
        value.value = payload("0aff");
        value.properties = 0x1a;
        // Handles print as four lowercase hex digits, values as hex bytes joined by colons; the
        // service row leaves Properties empty while the characteristic shows 0x1a.
        QCOMPARE(GattExport::csv({service, value}),
                 QByteArray("Handle,UUID,UUID Description,Value,Properties\n"
                            "0x0001,0x2800,Primary Service Declaration,01:00:05:00:00:18,\n"
                            "0x002a,0x2a00,Device Name,0a:ff,0x1a\n"));
        // An empty list still writes the header line.
        QCOMPARE(GattExport::csv({}), QByteArray("Handle,UUID,UUID Description,Value,Properties\n"));
    }

    void exportCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Device Name" << "Device Name";
        // A leading =, +, -, @ or tab gets an apostrophe in front, since spreadsheets read those
        // first characters as the start of a formula.
        QTest::newRow("formula") << "=1+1" << "'=1+1";
        QTest::newRow("plus") << "+A1" << "'+A1";
        QTest::newRow("minus") << "-2" << "'-2";
        QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab") << "\tx" << "'\tx";
        // A comma, a double quote or a line break puts the cell in double quotes, with each inner
        // quote doubled.
        QTest::newRow("comma") << "a,b" << "\"a,b\"";
        QTest::newRow("quote") << "a\"b" << "\"a\"\"b\"";
        QTest::newRow("line break") << "a\nb" << "\"a\nb\"";
        // A leading carriage return gets both treatments: the apostrophe first, then the quotes
        // around the whole.
        QTest::newRow("carriage return first") << "\rx" << "\"'\rx\"";
    }
    void exportCells()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(GattExport::cell(text), cell);
    }

    void exportWritesTheFlatModel()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("GATT Attribute.csv"));
        QString proposed;
        // The file chooser is swapped for a function that records what the page proposed and
        // returns a path in the temporary directory without showing a dialog.
        setFileChooser([&](FileChooserMode mode, QWidget *, const QString &caption, const QString &name,
                           const QString &) {
            proposed = caption + QLatin1Char('|') + name + QLatin1Char('|') + QString::number(int(mode));
            return path;
        });
        rig.click("toolButton_export");
        // Restores the default chooser, so later tests open no stale hook.
        setFileChooser(nullptr);
        // Caption, proposed file name and mode number, joined with "|" as recorded above.
        QCOMPARE(proposed, QStringLiteral("save File...|GATT Attribute.csv|1"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must hold exactly what GattExport::csv makes of the table model's attributes,
        // 15 of them after discovery.
        QCOMPARE(file.readAll(), GattExport::csv(rig.page()->tableModel()->attributes()));
        QCOMPARE(rig.page()->tableModel()->attributes().size(), 15);
    }

    void failedExportIsTold()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        QTemporaryDir dir;
        // The folder does not exist, so opening the file for writing fails.
        const QString path = dir.filePath(QStringLiteral("no such folder/GATT Attribute.csv"));
        setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return path;
        });
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        rig.click("toolButton_export");
        setFileChooser(nullptr);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Dongle1: error"));
        const QString text = answerer.seen().first().text;
        // The error box names the path and the system's reason for the failure.
        QVERIFY2(text.contains(path) && text.contains(QStringLiteral("No such file or directory")), qPrintable(text));
        QCOMPARE(rig.linesWith(QStringLiteral("Open file failed.")), 1);
        // A failed export leaves no file behind.
        QVERIFY(!QFileInfo::exists(path));
    }

    void exportOnAFullDiskKeepsTheOldFile()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QVERIFY(rig.discover());
        // The export must exceed the 512-byte limit set below, or the write would succeed.
        QVERIFY(GattExport::csv(rig.page()->tableModel()->attributes()).size() > 512);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("GATT Attribute.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier export\n");
        old.close();
        setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return path;
        });
        // The disk fills after 512 bytes of any file, until the failure is told.
        auto limit = std::make_unique<FileSizeLimit>(512);
        QVERIFY(limit->isSet());
        ModalAnswerer answerer;
        QString told;
        answerer.answerWith([&](QWidget *box) {
            // The limit is lifted as soon as the failure box shows, so whatever the page does
            // after the box runs without it.
            limit.reset();
            told = ModalAnswerer::describe(box).text;
            box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
        });
        rig.click("toolButton_export");
        // Also lifts the limit if no box ever opened, so later tests are not limited.
        limit.reset();
        setFileChooser(nullptr);
        QVERIFY(answerer.allAnswered());
        QVERIFY2(told.contains(path) && told.contains(QStringLiteral("File too large")), qPrintable(told));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an earlier export\n"));
        // Only the one file is in the folder: the failed export left nothing beside it and did not
        // replace the earlier file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"GATT Attribute.csv"});
    }

    // --- pairing -------------------------------------------------------

    void pairAndLinkKeySendTheirCommands()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        rig.dongle.clearReceived();
        // Both buttons on page 2, so both frames carry condix 02.
        rig.click("toolButton_pair", 2);
        rig.click("toolButton_getLnk", 2);
        // Waits for two downlink frames before reading them.
        QVERIFY(rig.dongle.waitForFrames(2));
        QCOMPARE(rig.sent(), (QStringList{"02@03 02", "02@0A 02"}));
    }

    void securityRequests_data()
    {
        QTest::addColumn<QByteArray>("request");   // payload, condix 1 last
        QTest::addColumn<QString>("typed");       // typed into an editable field
        QTest::addColumn<QString>("button");      // what the user does
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("confirmation"); // "02@07 payload", empty: none
        // The number comparison shows 0x7b, which is 123, padded to six digits; accepting sends
        // 030101 and cancel sends 030001.
        QTest::newRow("comparison of 123, OK") << payload("037b00000001") << "" << "btn_Yes"
                                               << "Dongle1: Number Comparison" << "02@07 030101";
        QTest::newRow("comparison, Cancel") << payload("037b00000001") << "" << "btn_No"
                                            << "Dongle1: Number Comparison" << "02@07 030001";
        // The typed 123456 is sent as 40e20100, its four bytes low first, between the accept byte
        // and the condix.
        QTest::newRow("passkey entry") << payload("010201") << "123456" << "btn_Yes" << "Dongle1: Input Passkey"
                                       << "02@07 010140e2010001";
        // Closing the passkey box sends a refusal with a zero passkey rather than nothing.
        QTest::newRow("passkey entry closed") << payload("010201") << "123456" << ModalAnswerer::CloseButton
                                              << "Dongle1: Input Passkey" << "02@07 01000000000001";
        // Keys on what has the focus once the passkey is typed into its field.
        QTest::newRow("passkey entry, Enter") << payload("010201") << "123456" << "Enter" << "Dongle1: Input Passkey"
                                              << "02@07 010140e2010001";
        QTest::newRow("passkey entry, key pad Enter") << payload("010201") << "123456" << "key pad Enter"
                                                      << "Dongle1: Input Passkey" << "02@07 010140e2010001";
        // A number only shown is not confirmed by a key pressed at once.
        QTest::newRow("comparison, Enter") << payload("037b00000001") << "" << "Enter"
                                           << "Dongle1: Number Comparison" << "02@07 030001";
        QTest::newRow("encryption, Yes") << payload("0001") << "" << "m_pbYes" << "Dongle1: Make Pair"
                                         << "02@07 000101";
        QTest::newRow("encryption, No") << payload("0001") << "" << "m_pbNo" << "Dongle1: Make Pair"
                                        << "02@07 000001";
        // Closing the encryption box sends no confirmation at all.
        QTest::newRow("encryption, closed") << payload("0001") << "" << ModalAnswerer::CloseButton
                                            << "Dongle1: Make Pair" << "";
    }
    void securityRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, confirmation);
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        // Counts requests to bring the dongle's tab to the front; only an encryption request, type
        // 00, is checked for it.
        QSignalSpy front(rig.page(), &CGattWidget::sig_showDongleTab);
        QString shownNumber;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *dialog) {
            // Only the comparison and passkey dialogs have a number field; the encryption box
            // skips this block.
            if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_number"))) {
                shownNumber = field->text();
                if (!typed.isEmpty()) {
                    // Typed as a user types: the field was clicked first.
                    if (QTest::qWaitForWindowActive(dialog))
                        field->setFocus(Qt::MouseFocusReason);
                    QTest::keyClicks(field, typed);
                }
            }
            // Both Enter rows press the key on the focused widget; the key pad row adds the keypad
            // modifier, as that key carries.
            if (button.endsWith(QLatin1String("Enter"))) {
                const bool keypad = button.startsWith(QLatin1String("key pad"));
                // Without an active window or a focused widget no key can be delivered, so the
                // dialog is closed and the check below fails against the expected frame.
                if (!QTest::qWaitForWindowActive(dialog) || !QApplication::focusWidget()) {
                    dialog->close();
                    return;
                }
                QTest::keyClick(QApplication::focusWidget(), keypad ? Qt::Key_Enter : Qt::Key_Return,
                                keypad ? Qt::KeypadModifier : Qt::NoModifier);
                // A key that did not close the dialog would leave it open and block the test.
                if (dialog->isVisible())
                    dialog->close();
            } else if (button == ModalAnswerer::CloseButton)
                static_cast<CFlatDialog *>(dialog)->m_tbClose->click();
            else
                dialog->findChild<QPushButton *>(button)->click();
        });
        rig.dongle.clearReceived();
        // The request comes as an uplink from the dongle, so it goes through the port and the
        // page's frame handling.
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, request));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().title, title);
        // The first payload byte is the request type: 3 shows a number, 0 asks for encryption.
        if (request.at(0) == 3)
            QCOMPARE(shownNumber, QStringLiteral("000123"));
        if (request.at(0) == 0)
            QCOMPARE(front.count(), 1);
        if (confirmation.isEmpty()) {
            // Waits 300 ms so a late confirmation would still be caught.
            QTest::qWait(300);
            QVERIFY(rig.sent().isEmpty());
        } else {
            QVERIFY(rig.dongle.waitForFrames(1));
            QCOMPARE(rig.sent(), QStringList{confirmation});
        }
    }

    void generatedPasskeyIsSixDigitsAndSentBack()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QString shown;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *dialog) {
            shown = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_number"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("btn_Yes"))->click();
        });
        rig.dongle.clearReceived();
        // Passkey request of a different role: the page shows a number of its own rather than
        // asking for one.
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, payload("010101")));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shown.size(), 6);
        QVERIFY(rig.dongle.waitForFrames(1));
        // The confirmation carries the shown number as it reads in decimal, turned into four bytes
        // by CUtil::valueToArray.
        QCOMPARE(rig.sent(),
                 QStringList{"02@07 0101" + QString::fromLatin1(CUtil::valueToArray(0, shown.toUInt(), 4).toHex())
                             + "01"});
    }

    void malformedOrForeignRequestsOpenNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("internalError");
        // Requests that are too short or use an unknown passkey role log an internal error; a
        // request for another connection or of an unknown type is ignored without one.
        QTest::newRow("comparison without its number") << payload("037b01") << true;
        QTest::newRow("passkey without its role") << payload("0101") << true;
        QTest::newRow("unknown passkey role") << payload("010301") << true;
        QTest::newRow("other connection") << payload("0002") << false;
        QTest::newRow("unknown type") << payload("0701") << false;
    }
    void malformedOrForeignRequestsOpenNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, internalError);
        OpsRig rig;
        rig.page()->onRcvMsg(FrameBuilder::frame(0xDD, 0x02, 0x06, request));
        // No dialog may open for any row.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(rig.linesWith(QStringLiteral("Internal error.")), internalError ? 1 : 0);
    }

    // The peer goes while the user looks at the dialog: the page goes with
    // it, and nothing is confirmed afterwards.
    void pageDeletedDuringPairingSendsNothing()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        QPointer<CGattWidget> page(rig.page());
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *dialog) {
            QPointer<QWidget> open(dialog);
            // Deletes page 1 while its dialog is open; the QPointer guards the close in case the
            // dialog went with the page.
            rig.pages.front().reset();
            if (open)
                open->close();
        });
        rig.dongle.clearReceived();
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, payload("037b00000001")));
        QVERIFY(answerer.waitUntilAnswered());
        // The page is gone once the deletion has run.
        QTRY_VERIFY(!page);
        QTest::qWait(300);
        QVERIFY(rig.sent().isEmpty());
    }

    void failedPairingClosesTheDialogAndConfirmsNothing()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        ModalAnswerer answerer;
        QString resultText;
        // The first handler answers the comparison dialog by sending a failed pair result; the
        // page must close that dialog itself.
        answerer.answerWith([&](QWidget *) {
            rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x04, payload("0c01")));
        });
        // The second handler answers the box that reports the failure.
        answerer.answerWith([&](QWidget *box) {
            resultText = ModalAnswerer::describe(box).text;
            box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
        });
        rig.dongle.clearReceived();
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, payload("037b00000001")));
        QVERIFY(answerer.waitUntilAnswered());
        // Waits until no modal widget is left, so both dialogs are closed.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(resultText, QStringLiteral("Pair failed. Result: FAIL NUM CMP FAIL"));
        QTest::qWait(300);
        // The comparison dialog was closed by the failure, so no confirmation follows.
        QVERIFY(rig.sent().isEmpty());
    }

    void pairResultAndLinkKeyBoxes()
    {
        OpsRig rig;
        QVERIFY(rig.openAndSync());
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        // A pair result with a zero status, shown as success.
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x04, payload("0001")));
        QVERIFY(answerer.waitUntilAnswered());
        answerer.click(QStringLiteral("m_pbOk"));
        // Sixteen key bytes then a final 01; the box shows only the sixteen, joined by colons.
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x0A, payload("000102030405060708090a0b0c0d0e0f01")));
        QVERIFY(answerer.waitUntilAnswered());
        // Boxes are seen in the order they opened: the pair result first, then the link value.
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Dongle1: Pair Result"));
        QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Pair succeeded."));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Dongle1: Link Value"));
        QCOMPARE(answerer.seen().at(1).text,
                 QStringLiteral("Link value number: 00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f"));
    }
};

// Builds the QApplication the widgets need and runs every test slot of the class.
QTEST_MAIN(TestGattOperations)
#include "tst_gattoperations.moc"
