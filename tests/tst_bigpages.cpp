/*
 * Exercises the BIG pages at three levels: the table models on their own, the parameter dialogs on
 * their own, and the receiver and broadcaster pages on a link to a simulated dongle. Small
 * builders make records with fixed field values, so expected rows and request bytes can be written
 * out in full. PageRig installs the ISO and BIG behaviours on the dongle, opens and syncs the
 * link, and only then builds the page. Tests drive the page through its slots or its buttons, read
 * the frames the dongle received, feed answers back as uplinks, and compare rows, enabled-button
 * strings, panels and logged lines. ModalAnswerer answers every box and dialog, so no test waits
 * on a user.
 */
#include "answerwaitswitch.h"
#include "bigdatatablemodel.h"
#include "bigfields.h"
#include "bigparameterdialog.h"
#include "bisdatatablemodel.h"
#include "bisparameterdialog.h"
#include "cvalidatelineedit.h"
#include "datafolder.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "manageciswidget.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "widgetprobe.h"
#include "receivedatatablemodel.h"
#include "simbehaviour_big.h"
#include "simbehaviour_iso.h"
#include "slavebigdatatablemodel.h"
#include "slavebigparadialog.h"
#include "slavebigwidget.h"

#include <QApplication>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

// Shared by the record builder and the expected strings, so a fixture and its expectation always
// carry the same code.
const QString ZeroCode = QStringLiteral("00000000000000000000000000000000");

// Only the id and the status vary. Status 1 is the value heldBigs counts and the one the models
// show with an icon; the default 0 gives a row that is not synchronised.
bigParameter big(const QString &id, quint8 status = 0)
{
    bigParameter record;
    record.bigId = id;
    record.mse = "3";
    record.bigSyncTimeout = "5000";
    record.encryption = "0";
    record.broadcastCode = ZeroCode;
    record.status = status;
    return record;
}

// The handle defaults to an empty string, which the BIS model shows as an empty cell (a row reads
// "1|"). The receiver tests treat an empty handle as "not synchronised".
bisParameter bis(const QString &id, const QString &handle = QString())
{
    bisParameter record;
    record.bisId = id;
    record.bisHandle = handle;
    return record;
}

// Fixed values that reappear in expectations. With its id set to "2" and advIndex set to "7", the
// model's first seven cells read "2|7|2|10000|100|20|2": id, advIndex, numBis, SDU interval, max
// SDU, latency and RTN.
slaveBigPara slaveBig(const QString &id, const QString &numBis = "2", quint8 status = 0)
{
    slaveBigPara record;
    record.bigId = id;
    record.numBis = numBis;
    record.sduInterval = "10000";
    record.maxSdu = "100";
    record.transportLatency = "20";
    record.rtn = "2";
    record.phy = "2";
    record.packing = "1";
    record.framing = "0";
    record.encryption = "1";
    record.broadcastCode = "00112233445566778899aabbccddeeff";
    record.status = status;
    return record;
}

// qobject_cast yields null for any editor that is not a QComboBox, and for a null editor as well.
// Either way the list comes back empty, so the comparison fails instead of crashing.
QStringList comboItems(QWidget *editor)
{
    QStringList items;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    }
    return items;
}

// Takes the display text of every column and joins it with '|'. An invalid or empty cell still
// adds its segment, so two columns with an empty second one give "1|".
QString rowText(const QAbstractItemModel &model, int row)
{
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
        cells << model.index(row, column).data().toString();
    return cells.join(QLatin1Char('|'));
}

// Which of the five BIG buttons are enabled, in the order edit, remove, create, terminate (and add BIS).
QString enabledButtons(QWidget *page)
{
    // A name the page lacks is skipped rather than counted, so the string is shorter on such a
    // page. The broadcaster expectations below are four digits long, the receiver ones five.
    QString enabled;
    for (const char *name : {"toolButton_editBIG", "toolButton_removeBIG", "toolButton_createBIG",
                             "toolButton_terminateBIG", "toolButton_addBIS"}) {
        // Each button found adds '1' if it is enabled and '0' if not, in the order of the list.
        if (auto *button = page->findChild<QToolButton *>(QLatin1String(name)))
            enabled += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return enabled;
}

// Receive-only and send-only panels: which of the panel's two parts shows.
bool receivesOnly(manageCISWidget *panel)
{
    // isHidden reads only the widget's own hidden flag. The check therefore holds even while the
    // panel itself is not on screen.
    return !WidgetProbe::child<QFrame>(panel, "frame_rcvData")->isHidden() && WidgetProbe::child<QFrame>(panel, "frame_sendData")->isHidden();
}
// This is the mirror of receivesOnly: the send frame is visible and the receive frame is hidden.
bool sendsOnly(manageCISWidget *panel)
{
    return WidgetProbe::child<QFrame>(panel, "frame_rcvData")->isHidden() && !WidgetProbe::child<QFrame>(panel, "frame_sendData")->isHidden();
}

// A BIG page on a link to the simulated dongle.
template <typename Page>
struct PageRig
{
    // The behaviours must be installed before openAndSync so the dongle can answer the sync. The
    // page is built only after that, on a link that is already open. The BIG behaviour is kept so
    // tests can set first handles and ack statuses and can hold or replay results. The outcome of
    // opening is stored, not asserted, and every test checks opened first.
    PageRig() : rig(QStringLiteral("big"), 2)
    {
        IsoBehaviour::install(rig.dongle);
        behaviour = BigBehaviour::install(rig.dongle);
        opened = rig.openAndSync();
        page = new Page(&rig.link, &rig.logs, &settings, QStringLiteral("big-test"));
    }
    // The page is deleted here, in the body, so it goes before settings, which it was given by
    // address, is destroyed. Then the data folder with the name given to the page is removed, so
    // the next test starts with nothing an earlier one left in it.
    ~PageRig()
    {
        delete page;
        QDir(Platform::dataFolder() + QStringLiteral("/big-test")).removeRecursively();
    }

    QList<QByteArray> framesOf(const QString &id) const
    {
        QList<QByteArray> frames;
        // Keeps the bytes of every frame the dongle received with that id, in the order they
        // arrived, so first() is the earliest request.
        for (const auto &frame : rig.dongle.receivedFrames()) {
            if (frame.id == id)
                frames << frame.bytes;
        }
        return frames;
    }
    bool waitForFrameOf(const QString &id, int count = 1)
    {
        // Returns false once 30 s pass with fewer than count such frames; callers wrap it in
        // QVERIFY.
        return QTest::qWaitFor([&] { return framesOf(id).size() >= count; }, 30000);
    }
    void pressBig(int row)
    {
        // Moving the view's current index alone may not reach the page: when the index is already
        // current, the selection model emits no change. So the page's change slot is also called
        // directly.
        auto *view = WidgetProbe::child<QTableView>(page, "tableView_BIG");
        view->setCurrentIndex(page->bigModel()->index(row, 0));
        page->on_BIGTableView_changed(page->bigModel()->index(row, 0));
    }
    void pressBis(int row)
    {
        auto *view = WidgetProbe::child<QTableView>(page, "tableView_BIS");
        view->setCurrentIndex(page->bisModel()->index(row, 0));
        page->on_BISTableView_changed(page->bisModel()->index(row, 0));
    }
    // Sends an uplink and waits until the page has seen it; a box it raises is answered.
    QStringList deliver(const QByteArray &frame)
    {
        // The answerer is armed before the uplink goes out, because the page may raise its box
        // while handling that uplink.
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        // The page has seen the uplink once the rig's uplink count rises above this value. If that
        // does not happen, the single text "no uplink" is returned, so a comparison with the
        // expected boxes fails instead of passing empty.
        const int before = rig.uplinks.count();
        rig.dongle.sendUplink(frame);
        if (!QTest::qWaitFor([&] { return rig.uplinks.count() > before; }, 30000))
            return {QStringLiteral("no uplink")};
        // A short wait lets the handling that follows the uplink run before the test looks for a
        // modal box.
        QTest::qWait(20);
        // A box the frame brought takes its answer once it is ready for one.
        if (QApplication::activeModalWidget())
            answerer.waitUntilAnswered();
        // These are the texts of every box the answerer saw; the list is empty when the uplink
        // raised none.
        QStringList boxes;
        for (const ModalAnswerer::Seen &seen : answerer.seen())
            boxes << seen.text;
        return boxes;
    }
    int statusLines(const QString &name) const
    {
        int count = 0;
        for (const auto &line : rig.recorder->lines()) {
            // Only level-4 lines that begin with the complete-result prefix for this command name
            // count. The result tests use this to check that a failure status is reported exactly
            // once.
            if (line.second == 4
                && line.first.startsWith(QStringLiteral("[Complete Result] Uplink Command Name:") + name + " Result:"))
                ++count;
        }
        return count;
    }
    bool logged(const QString &line, int level) const
    {
        // Both the text and the level must match exactly, so a line logged at another level does
        // not count.
        return rig.recorder->lines().contains(qMakePair(line, level));
    }

    QToolButton *button(const char *name) const { return WidgetProbe::child<QToolButton>(page, name); }
    // Which of the given buttons are enabled, in their order.
    QString enabled(const QList<const char *> &names) const
    {
        // Unlike enabledButtons, this one looks up every name through button(), so each named
        // button must exist on the page.
        QString result;
        for (const char *name : names)
            result += button(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return result;
    }
    int heldBigs() const
    {
        const auto &bigs = page->bigModel()->records();
        // Counts the rows whose status is 1. The create step and the BIS test wait on this count
        // rising.
        return int(std::count_if(bigs.cbegin(), bigs.cend(), [](const auto &b) { return b.status == 1; }));
    }
    // A user's step, through the buttons as they are.
    bool step(const QString &what)
    {
        // The row count and the held count are taken before the action, so the step can tell
        // whether it took effect.
        const int rows = page->bigModel()->rowCount();
        const int held = heldBigs();
        if (what == "big" || what == "edit" || what == "bis") {
            const int bisRows = page->bisModel()->rowCount();
            // The OK click is armed before the button is pressed, because pressing it opens the
            // modal dialog.
            ModalAnswerer answerer;
            answerer.click("pushButton_ok");
            button(what == "big" ? "toolButton_addBIG" : what == "edit" ? "toolButton_editBIG" : "toolButton_addBIS")
                ->click();
            if (!answerer.waitUntilAnswered())
                return false;
            // "big" must add a BIG row and "bis" a BIS row. "edit" counts once its dialog has been
            // answered.
            return what == "big" ? page->bigModel()->rowCount() == rows + 1
                 : what == "bis" ? page->bisModel()->rowCount() == bisRows + 1
                                 : true;
        }
        if (what == "press bis") {
            pressBis(0);
            return true;
        }
        if (what == "create") {
            button("toolButton_createBIG")->click();
            // Create is asynchronous: it succeeds only when one more BIG reaches status 1 within
            // 30 s.
            return QTest::qWaitFor([&] { return heldBigs() > held; }, 30000);
        }
        if (what == "terminate") {
            button("toolButton_terminateBIG")->click();
            return QTest::qWaitFor([&] { return page->bigModel()->rowCount() < rows; }, 30000);
        }
        // An unknown step name returns false, so a misspelt step fails its data row by name.
        return false;
    }

    LinkRig rig;
    BigBehaviour *behaviour = nullptr;
    // Handed to the page by address, so it must outlive the page. The destructor deletes the page
    // before the members are destroyed.
    QMap<QString, QVariant> settings;
    Page *page = nullptr;
    bool opened = false;
};

using ReceiverRig = PageRig<MasterBIGWidget>;
using BroadcasterRig = PageRig<SlaveBIGWidget>;

// A receiver with BIG "0" holding BISes 1 and 2, added while the sync handle was 5.
void listOneBig(ReceiverRig &r)
{
    // The sync handle is set before the BIG arrives, because each BIG keeps the handle that was
    // current when it was listed. Pressing the BIG first makes it current, so both BISes go under
    // it.
    r.page->syncHandle = 5;
    r.page->on_rcvBIGPara(big("0"));
    r.pressBig(0);
    r.page->on_rcvBISPara(bis("1"));
    r.page->on_rcvBISPara(bis("2"));
}

} // namespace

class TestBigPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy can only store these records, and value<>() can only read them back, once
        // they are registered as metatypes.
        qRegisterMetaType<bigParameter>();
        qRegisterMetaType<bisParameter>();
        qRegisterMetaType<slaveBigPara>();
    }

    // The code field goes out last pair first, in the case typed.
    void broadcastCodeFieldReversesThePairs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("field");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("two pairs") << "0a1B" << "1B0a";
        QTest::newRow("whole code") << "00112233445566778899aabbccddeeff" << "ffeeddccbbaa99887766554433221100";
        QTest::newRow("odd count: the lone first digit is dropped") << "abc" << "bc";
    }
    void broadcastCodeFieldReversesThePairs()
    {
        QFETCH(QString, code);
        QFETCH(QString, field);
        // Each pair of digits keeps its case, and the pairs come out in reverse order: "0a1B"
        // gives "1B0a". An odd-length input loses its first digit, so "abc" gives "bc".
        QCOMPARE(BigFields::codeField(code), field);
    }

    // ---- models ----

    void receiverModelShowsItsCells_data()
    {
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QString>("row");
        QTest::newRow("unencrypted") << "0" << "4|3|5000|UnEncrypted|" + ZeroCode + "|";
        QTest::newRow("encrypted") << "1" << "4|3|5000|Encrypted|" + ZeroCode + "|";
        QTest::newRow("unknown code") << "2" << "4|3|5000||" + ZeroCode + "|";
    }
    void receiverModelShowsItsCells()
    {
        QFETCH(QString, encryption);
        QFETCH(QString, row);
        BigDataTableModel model;
        // The tester checks the model's consistency with each change and reports any breach as a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QStringList titles;
        for (int c = 0; c < model.columnCount(); ++c)
            titles << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"BIGID", "MSE", "ST(ms)", "Encryption", "Bcode", "Status"}));
        bigParameter record = big("4");
        // Encryption "0" shows as UnEncrypted and "1" as Encrypted. Any other code leaves the cell
        // empty, as the "unknown code" row expects.
        record.encryption = encryption;
        // Records are appended to the model's list directly, so refresh() has to run before the
        // view-facing rows match the list.
        model.records() << record;
        model.refresh();
        QCOMPARE(rowText(model, 0), row);
        // setData reports success, yet the test expects the stored id to stay "4".
        QVERIFY(model.setData(model.index(0, 0), "9"));
        QCOMPARE(model.records().first().bigId, QStringLiteral("4"));
    }

    void broadcasterModelShowsCodesAsText_data()
    {
        QTest::addColumn<QString>("phy");
        QTest::addColumn<QString>("packing");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("known") << "4" << "1" << "0" << "1"
                               << QStringList({"LE Coded", "Interleaved", "UnFramed", "Encrypted"});
        QTest::newRow("first") << "1" << "0" << "1" << "0"
                               << QStringList({"LE 1M", "Sequential", "Framed", "UnEncrypted"});
        QTest::newRow("unknown") << "3" << "2" << "5" << "7" << QStringList({"", "", "", ""});
        // A text that is no number reads as 0: a PHY 0 has no name, the others do.
        QTest::newRow("no number") << "x" << "" << "y" << ""
                                   << QStringList({"", "Sequential", "UnFramed", "UnEncrypted"});
    }
    void broadcasterModelShowsCodesAsText()
    {
        QFETCH(QString, phy);
        QFETCH(QString, packing);
        QFETCH(QString, framing);
        QFETCH(QString, encryption);
        QFETCH(QStringList, cells);
        SlaveBigDataTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        slaveBigPara record = slaveBig("2");
        record.advIndex = "7";
        record.phy = phy;
        record.packing = packing;
        record.framing = framing;
        record.encryption = encryption;
        model.records() << record;
        model.refresh();
        // Thirteen columns: the seven plain fields, then the four named codes in columns 7 to 10,
        // the code in column 11, and the status in column 12.
        QCOMPARE(model.columnCount(), 13);
        QCOMPARE(model.headerData(11, Qt::Horizontal).toString(), QStringLiteral("Bcode"));
        QCOMPARE(rowText(model, 0).section('|', 0, 6), QStringLiteral("2|7|2|10000|100|20|2"));
        QCOMPARE((QStringList{model.index(0, 7).data().toString(), model.index(0, 8).data().toString(),
                              model.index(0, 9).data().toString(), model.index(0, 10).data().toString()}),
                 cells);
        // The broadcast code is shown exactly as stored, in its typed order.
        QCOMPARE(model.index(0, 11).data().toString(), QStringLiteral("00112233445566778899aabbccddeeff"));
    }

    void statusShowsAsIconOnly()
    {
        BigDataTableModel receivers;
        SlaveBigDataTableModel broadcasters;
        receivers.records() << big("0", 0) << big("1", 1);
        broadcasters.records() << slaveBig("0", "1", 0) << slaveBig("1", "1", 1);
        receivers.refresh();
        broadcasters.refresh();
        // The status column is column 5 in the receiver model and column 12 in the broadcaster
        // model. Status 0 gives no icon; status 1 gives an icon and no display text.
        QVERIFY(!receivers.index(0, 5).data(Qt::DecorationRole).isValid());
        QVERIFY(receivers.index(1, 5).data(Qt::DecorationRole).isValid());
        QVERIFY(!receivers.index(1, 5).data().isValid());
        QVERIFY(!broadcasters.index(0, 12).data(Qt::DecorationRole).isValid());
        QVERIFY(broadcasters.index(1, 12).data(Qt::DecorationRole).isValid());
        QVERIFY(!broadcasters.index(1, 12).data().isValid());
        // One icon for every status cell, however often they are painted.
        QCOMPARE(receivers.index(1, 5).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 broadcasters.index(1, 12).data(Qt::DecorationRole).value<QIcon>().cacheKey());
        // The receiver model has no vertical header and no tooltips.
        QVERIFY(!receivers.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!receivers.index(0, 0).data(Qt::ToolTipRole).isValid());
    }


    void bisModelShowsIdAndHandle()
    {
        BisDataTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("BIS Connection Handle"));
        // The second record carries handle "17", so its row reads "2|17"; the first has none and
        // reads "1|".
        QVector<bisParameter> list = {bis("1"), bis("2", "17")};
        model.setRecords(list);
        QCOMPARE(rowText(model, 0), QStringLiteral("1|"));
        QCOMPARE(rowText(model, 1), QStringLiteral("2|17"));
        // Its own list handed back only resets.
        model.setRecords(model.records());
        QCOMPARE(model.rowCount(), 2);
        // After the first record is removed, the remaining one moves up to row 0.
        model.removeRecord(0);
        QCOMPARE(rowText(model, 0), QStringLiteral("2|17"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // ---- dialogs ----

    void receiverDialogEmitsItsDefaults()
    {
        bigParameterDialog dialog(nullptr);
        // Pressing OK twice emits twice. The first record carries id "0" and the second id "1", so
        // the dialog's next id rises after each emission.
        QSignalSpy spy(&dialog, &bigParameterDialog::sig_bigParaUpdate);
        QCOMPARE(comboItems(WidgetProbe::editorOf(&dialog, "Encryption")), QStringList({"Encrypted", "Unencrypted"}));
        dialog.on_pushButton_ok_clicked();
        dialog.on_pushButton_ok_clicked();
        const bigParameter first = spy.at(0).at(0).value<bigParameter>();
        QCOMPARE((QStringList{first.bigId, first.mse, first.bigSyncTimeout, first.encryption, first.broadcastCode}),
                 QStringList({"0", "3", "5000", "0", ZeroCode}));
        QCOMPARE(spy.at(1).at(0).value<bigParameter>().bigId, QStringLiteral("1"));
        // The code takes a row of its own under the other fields.
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        // Grid position (2, 0) holds the BroadcastCode label.
        QCOMPARE(qobject_cast<QLabel *>(grid->itemAtPosition(2, 0)->widget())->text(), QStringLiteral("BroadcastCode"));
    }

    void broadcastCodeKeepsTheTypedOrder()
    {
        SlaveBIGParaDialog dialog(nullptr);
        QSignalSpy spy(&dialog, &SlaveBIGParaDialog::sig_bigParaUpdate);
        auto *code = qobject_cast<CValidateLineEdit *>(WidgetProbe::editorOf(&dialog, "BroadcastCode"));
        QVERIFY(code);
        // Colons between pairs are not part of the code. Three pairs are typed, and the emitted
        // code is those six digits plus 26 zeros, 32 digits in all.
        code->setText("0a:1b:2c");
        dialog.on_pushButton_ok_clicked();
        const slaveBigPara record = spy.at(0).at(0).value<slaveBigPara>();
        QCOMPARE(record.broadcastCode, QStringLiteral("0a1b2c") + QString(26, QLatin1Char('0')));
        // After OK the editor shows all sixteen pairs: the three typed pairs plus 13 of ":00".
        QCOMPARE(code->text(), QStringLiteral("0a:1b:2c") + QStringLiteral(":00").repeated(13));
        // These are the values the dialog emits for the fields left untouched.
        QCOMPARE((QStringList{record.numBis, record.sduInterval, record.maxSdu, record.transportLatency, record.rtn,
                              record.phy, record.packing, record.framing, record.encryption}),
                 QStringList({"1", "100000", "240", "100", "2", "1", "0", "0", "0"}));
        // The dialog never fills advIndex; the broadcaster tests set it on the page.
        QVERIFY(record.advIndex.isEmpty());
    }

    void broadcasterEditorsHoldTheirLimits_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("emitted");
        QTest::addColumn<QString>("box"); // a refusal: nothing is emitted
        // Beyond its limits a value is refused where it was typed, never raised to them.
        QTest::newRow("no BIS") << "Number BIS" << "0" << QString()
                                << "Number BIS: \"0\" cannot be sent; enter a whole number from 1 to 31.";
        QTest::newRow("short interval")
            << "SDU Interval(us)" << "100" << QString()
            << "SDU Interval(us): \"100\" cannot be sent; enter a whole number from 255 to 16777215.";
        // Max SDU 251 is within its limits, so it is emitted unchanged and no box appears.
        QTest::newRow("max sdu") << "Max SDU" << "251" << "251" << QString();
    }
    void broadcasterEditorsHoldTheirLimits()
    {
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QFETCH(QString, emitted);
        QFETCH(QString, box);
        SlaveBIGParaDialog dialog(nullptr);
        QSignalSpy spy(&dialog, &SlaveBIGParaDialog::sig_bigParaUpdate);
        auto *edit = qobject_cast<CValidateLineEdit *>(WidgetProbe::editorOf(&dialog, title));
        QVERIFY(edit);
        edit->setText(typed);
        ModalAnswerer answerer;
        // The answerer is armed only for rows that expect a refusal box.
        if (!box.isEmpty())
            answerer.click(QStringLiteral("m_pbOk"));
        dialog.on_pushButton_ok_clicked();
        // QList::value returns a default Seen when there is no entry, so a row with no box
        // compares an empty text against its empty expected box.
        QCOMPARE(answerer.seen().value(0).text, box);
        if (!box.isEmpty()) {
            QVERIFY(spy.isEmpty());
            // A refused value stays in the editor exactly as typed.
            QCOMPARE(edit->text(), typed);
            return;
        }
        const slaveBigPara record = spy.at(0).at(0).value<slaveBigPara>();
        const QMap<QString, QString> byTitle = {{"Number BIS", record.numBis},
                                                {"SDU Interval(us)", record.sduInterval},
                                                {"Max SDU", record.maxSdu}};
        QCOMPARE(byTitle.value(title), emitted);
    }

    void editingShowsTheRecordAndKeepsItsId()
    {
        SlaveBIGParaDialog dialog(nullptr);
        QSignalSpy spy(&dialog, &SlaveBIGParaDialog::sig_bigParaUpdate);
        slaveBigPara shown = slaveBig("6", "3");
        shown.advIndex = "2";
        // Edit mode is set before setParameter, so the dialog fills from the record instead of
        // from its own defaults.
        dialog.m_editMode = true;
        dialog.setParameter(shown);
        dialog.on_pushButton_ok_clicked();
        slaveBigPara edited = spy.at(0).at(0).value<slaveBigPara>();
        // The emitted record leaves advIndex empty. It is copied back from the shown record so
        // that the remaining cells can be compared as whole rows.
        QVERIFY(edited.advIndex.isEmpty());
        edited.advIndex = shown.advIndex;
        SlaveBigDataTableModel before, after;
        before.records() << shown;
        after.records() << edited;
        QCOMPARE(rowText(after, 0), rowText(before, 0));
        // In edit mode, emitting does not raise the next id.
        QCOMPARE(dialog.nextId(), quint8(0));
    }

    void bisDialogKeepsItsRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("emitted"); // empty: refused, nothing emitted
        QTest::newRow("ten") << "10" << "10";
        QTest::newRow("highest") << "31" << "31";
        // 0 is below the range that the "ten" and "highest" rows accept, so a box is expected and
        // nothing is emitted.
        QTest::newRow("zero") << "0" << QString();
    }
    void bisDialogKeepsItsRange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, emitted);
        bisParameterDialog dialog(nullptr);
        QSignalSpy spy(&dialog, &bisParameterDialog::sig_bisParaUpdate);
        WidgetProbe::child<CValidateLineEdit>(&dialog, "lineEdit_bisID")->setText(typed);
        ModalAnswerer answerer;
        if (emitted.isEmpty())
            answerer.click(QStringLiteral("m_pbOk"));
        dialog.on_pushButton_ok_clicked();
        if (emitted.isEmpty()) {
            QVERIFY(spy.isEmpty());
            QCOMPARE(answerer.seen().value(0).text,
                     QStringLiteral("BIS ID: \"0\" cannot be sent; enter a whole number from 1 to 31."));
            return;
        }
        const bisParameter record = spy.at(0).at(0).value<bisParameter>();
        QCOMPARE(record.bisId, emitted);
        // The dialog never emits a handle with the BIS id.
        QVERIFY(record.bisHandle.isEmpty());
    }

    // ---- the receiver on the simulated dongle ----

    void receiverSynchronisesAndLeaves()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        // Handles are handed out from 16, so BIS 1 gets 16 and BIS 2 gets 17, in list order.
        r.behaviour->setFirstHandle(16);
        listOneBig(r);
        // Before the sync, edit, remove, create and add-BIS are enabled, and terminate is not.
        QCOMPARE(enabledButtons(r.page), QStringLiteral("11101"));
        r.page->on_toolButton_createBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@09"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@09").first()),
                 QByteArray::fromHex("00050002 00 00000000000000000000000000000000 03 8813 0102"));

        // The page marks the BIG synchronised only after the dongle's result arrives, which can
        // take some time.
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->records().first().status == 1; }, 30000));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("1|16"));
        QCOMPARE(rowText(*r.page->bisModel(), 1), QStringLiteral("2|17"));
        // Once the BIG is synchronised, only terminate stays enabled, and the page refuses to
        // close.
        QCOMPARE(enabledButtons(r.page), QStringLiteral("00010"));
        QVERIFY(!r.page->canClose());
        // There is one panel for each BIS handle. Both are receive-only on this page.
        QPointer<manageCISWidget> first = r.page->panel(16);
        QPointer<manageCISWidget> second = r.page->panel(17);
        QVERIFY(first && second);
        QVERIFY(receivesOnly(first) && receivesOnly(second));

        // Received SDUs go to the panel of their handle only.
        r.deliver(IsoBehaviour::receiveIsoData(17, 100, 1, 0, QByteArray::fromHex("aabb")));
        QCOMPARE(second->receiveModel()->rowCount(), 1);
        QCOMPARE(first->receiveModel()->rowCount(), 0);
        // Pressing the BIS in row 1 shows the panel for handle 17 and names that handle in the
        // label.
        r.pressBis(1);
        QCOMPARE(r.page->shownPanel(), second.data());
        QCOMPARE(WidgetProbe::child<QLabel>(r.page, "label_bisName")->text(), QStringLiteral("BIS Connection Handle: 17"));

        r.pressBig(0);
        // The terminate result is held back, so its request is outstanding while the stray result
        // below arrives.
        r.behaviour->replay().hold("06@0A");
        r.page->on_toolButton_terminateBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@0A"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@0A").first()), QByteArray::fromHex("00"));

        // An answer for a BIG the page does not list leaves it as it is.
        QVERIFY(r.deliver(BigBehaviour::terminateSyncResult(0, 9)).isEmpty());
        QCOMPARE(r.page->bigModel()->rowCount(), 1);
        QVERIFY(first && second);
        QVERIFY(r.logged("The returned big ID is wrong in Big Terminate Sync command.", 4));

        // Releasing the held result lets the real terminate end the sync, removing the row and
        // both panels.
        r.behaviour->replay().release("06@0A");
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->rowCount() == 0; }, 30000));
        // QTRY_VERIFY keeps the event loop turning until both panels have been deleted and their
        // QPointers read null.
        QTRY_VERIFY(!first && !second);
        QVERIFY(r.page->panelHandles().isEmpty());
        QVERIFY(!r.page->shownPanel()->isEnabled());
        // The panel left on show is disabled and reports handle "4095".
        QCOMPARE(r.page->shownPanel()->handle(), QStringLiteral("4095"));
        QCOMPARE(enabledButtons(r.page), QStringLiteral("00000"));
        QVERIFY(r.page->canClose());
        QVERIFY(r.logged("BIG Terminate Sync succeed.", 2));
    }

    void receiverCreateSyncRequests_data()
    {
        QTest::addColumn<int>("bisCount");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("twelve") << 12 << QByteArray::fromHex("0c 00 00000000000000000000000000000000 03 8813"
                                                              "010203040506070809 0a0b0c");
        QTest::newRow("emptied list") << 0 << QByteArray::fromHex("00 00 00000000000000000000000000000000 03 8813");
    }
    void receiverCreateSyncRequests()
    {
        QFETCH(int, bisCount);
        QFETCH(QByteArray, tail);
        ReceiverRig r;
        QVERIFY(r.opened);
        // Every data row sets this ack status before the request goes out.
        r.behaviour->setAckStatus(1);
        r.page->on_rcvBIGPara(big("0"));
        r.pressBig(0);
        r.page->on_rcvBISPara(bis("1"));
        // For the "emptied list" row, the only BIS is pressed and removed, and then the BIG is
        // pressed again so it is current once more.
        if (bisCount == 0) {
            r.pressBis(0);
            r.page->on_toolButton_removeBIS_clicked();
            r.pressBig(0);
        }
        for (int i = 2; i <= bisCount; ++i)
            r.page->on_rcvBISPara(bis(QString::number(i)));
        // In both rows the create button is checked to be enabled before it is clicked.
        QVERIFY(WidgetProbe::child<QToolButton>(r.page, "toolButton_createBIG")->isEnabled());
        r.page->on_toolButton_createBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@09"));
        // The whole payload is compared: fixed leading bytes, then the tail from the data row,
        // which grows with the number of BISes.
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@09").first()), QByteArray::fromHex("00 0000") + tail);
    }

    void receiverListsKeepTheirSyncHandles()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        r.behaviour->setAckStatus(1);
        // Each BIG is listed while a different sync handle is current.
        r.page->syncHandle = 1;
        r.page->on_rcvBIGPara(big("0"));
        r.page->syncHandle = 2;
        r.page->on_rcvBIGPara(big("1"));
        // Without a BIS the BIG cannot be synchronised.
        r.pressBig(1);
        QVERIFY(!WidgetProbe::child<QToolButton>(r.page, "toolButton_createBIG")->isEnabled());
        r.page->on_rcvBISPara(bis("4"));
        r.pressBig(0);
        // BIG 0 is removed while it is current, which leaves BIG 1 and its BIS 4.
        r.page->on_toolButton_removeBIG_clicked();
        QCOMPARE(r.page->bigModel()->rowCount(), 1);
        // The row that became current leads the buttons and the BIS table.
        QCOMPARE(enabledButtons(r.page), QStringLiteral("11101"));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("4|"));
        r.page->on_toolButton_createBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@09"));
        // Only the start of the create request is compared; it carries the handle that BIG 1 kept
        // from when it was listed.
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@09").first()).mid(0, 4), QByteArray::fromHex("01020001"));
    }

    void receiverRemoveRefusesASynchronisedBig()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        r.page->on_rcvBIGPara(big("0"));
        r.page->on_rcvBIGPara(big("1"));
        r.pressBig(1);
        r.page->on_rcvBISPara(bis("1"));
        // The first handle 0x30 appears in the BIS table as 48: handles are shown in decimal.
        r.behaviour->setFirstHandle(0x30);
        r.button("toolButton_createBIG")->click();
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->records().at(1).status == 1; }, 30000));
        r.pressBig(0);
        // This removes BIG 0 and leaves the synchronised BIG 1 as the current row.
        r.page->on_toolButton_removeBIG_clicked();
        // The synchronised BIG is now current: its buttons show, and it refuses Remove and Edit.
        QCOMPARE(enabledButtons(r.page), QStringLiteral("00010"));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("1|48"));
        // A second remove, now aimed at the synchronised BIG, leaves the row count at one.
        r.page->on_toolButton_removeBIG_clicked();
        QCOMPARE(r.page->bigModel()->rowCount(), 1);
        ModalAnswerer answerer;
        // No answer is armed. An edit on a synchronised BIG must open no dialog, so the answerer
        // must see nothing after the short wait.
        r.page->on_toolButton_editBIG_clicked();
        QTest::qWait(50);
        QVERIFY(answerer.seen().isEmpty());
        // Removing the last listed BIG leaves no button of a row enabled.
        r.deliver(BigBehaviour::terminateSyncResult(0, 1));
        QCOMPARE(r.page->bigModel()->rowCount(), 0);
        QCOMPARE(enabledButtons(r.page), QStringLiteral("00000"));
    }

    void receiverResultsFindTheirBig_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("handlesOfBig1");
        QTest::newRow("other row's BIG") << BigBehaviour::createSyncResult(0, 1, {0x21, 0x22}) << QString()
                                         << "33,34";
        QTest::newRow("unknown BIG") << BigBehaviour::createSyncResult(0, 5, {0x21, 0x22})
                                     << "The returned big ID is wrong in BIG Create Sync command." << ",";
        QTest::newRow("wrong count") << BigBehaviour::createSyncResult(0, 1, {0x21})
                                     << "The returned BIS count is wrong in BIG Create Sync command." << ",";
        QTest::newRow("failed") << BigBehaviour::createSyncResult(0x0C, 1, {}) << QString() << ",";
        // Both failure rows expect no box, whether or not the result still carries a BIS count.
        QTest::newRow("failed, count kept") << BigBehaviour::createSyncResult(0x0C, 1, 2, {}) << QString() << ",";
        // Handles beyond the BIS list are not written past it.
        QTest::newRow("more handles than rows")
            << BigBehaviour::createSyncResult(0, 1, 2, QByteArray::fromHex("210022002300")) << QString() << "33,34";
    }
    void receiverResultsFindTheirBig()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, box);
        QFETCH(QString, handlesOfBig1);
        ReceiverRig r;
        QVERIFY(r.opened);
        r.page->on_rcvBIGPara(big("0"));
        r.page->on_rcvBIGPara(big("1"));
        r.pressBig(1);
        r.page->on_rcvBISPara(bis("1"));
        r.page->on_rcvBISPara(bis("2"));
        // The page asks to synchronise to BIG 1; the answer is the row's.
        r.rig.dongle.withholdResult("06@09");
        r.button("toolButton_createBIG")->click();
        QVERIFY(r.waitForFrameOf("06@09"));
        // Before the result arrives, BIG 0 becomes current and gets BIS 3. The result must still
        // land on BIG 1, not on the row on show.
        r.pressBig(0);
        r.page->on_rcvBISPara(bis("3"));
        const QStringList boxes = r.deliver(result);
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList(box));
        // A failure is reported by its status, whatever count it carries.
        const bool failed = QByteArray(QTest::currentDataTag()).startsWith("failed");
        QCOMPARE(r.statusLines("BIG Create Sync"), failed ? 1 : 0);
        // BIG 1 keeps exactly two BISes whatever the result carried.
        const QVector<bisParameter> list = r.page->bisList("1");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).bisHandle + "," + list.at(1).bisHandle, handlesOfBig1);
        // Whether the row was synchronised is read from its first handle. That decides the status
        // expected and whether two panels exist.
        const bool synchronised = !list.at(0).bisHandle.isEmpty();
        QCOMPARE(r.page->bigModel()->records().at(1).status, quint8(synchronised ? 1 : 0));
        QCOMPARE(r.page->panelHandles().size(), synchronised ? 2 : 0);
        // The row on display stays the current one, with its own BIS list.
        QCOMPARE(r.page->bigModel()->records().at(0).status, quint8(0));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("3|"));
        QCOMPARE(enabledButtons(r.page), QStringLiteral("11101"));
    }

    // A create result for a BIG synchronised already (a repeat) changes
    // nothing: the panels and the one on show stay.
    void aRepeatedCreateSyncResultKeepsItsPanels()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        listOneBig(r);
        r.behaviour->setFirstHandle(0x40);
        r.button("toolButton_createBIG")->click();
        // The create result makes panels for 0x40 and 0x41; the test waits for the first.
        QVERIFY(QTest::qWaitFor([&] { return r.page->panel(0x40); }, 30000));
        QPointer<manageCISWidget> old = r.page->panel(0x40);
        r.pressBis(0);
        QCOMPARE(r.page->shownPanel(), old.data());
        const int before = r.rig.uplinks.count();
        // The last create result is sent again while the BIG is already synchronised.
        r.behaviour->replay().repeatLast("06@09");
        QVERIFY(QTest::qWaitFor([&] { return r.rig.uplinks.count() > before; }, 30000));
        // Waits past the repeat's uplink so that any handling of it has finished.
        QTest::qWait(50);
        QVERIFY(old);
        QCOMPARE(r.page->panel(0x40), old.data());
        // No new panel is made: the page still holds the same three panels.
        QCOMPARE(r.page->findChildren<manageCISWidget *>().size(), 3);
        QCOMPARE(r.page->shownPanel(), old.data());
        QVERIFY(r.logged("Dropped BIG Create Sync (BIG 0): it is synchronised already.", 3));
    }

    void relayedResultsOfOtherHandlesReachNoPanel()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        listOneBig(r);
        r.behaviour->setFirstHandle(0x40);
        r.button("toolButton_createBIG")->click();
        QVERIFY(QTest::qWaitFor([&] { return r.page->panel(0x41); }, 30000));
        // A data-path result and ISO data for handle 0x99, which no panel has, raise no box and
        // add no row to any panel.
        QCOMPARE(r.deliver(IsoBehaviour::dataPathResult(0x09, 0, 0x99)), QStringList());
        QCOMPARE(r.deliver(IsoBehaviour::receiveIsoData(0x99, 1, 1, 0, "x")), QStringList());
        QCOMPARE(r.page->panel(0x40)->receiveModel()->rowCount(), 0);
        // The panel of 0x41 asks; the answer reaches it alone.
        r.rig.dongle.withholdResult("06@01");
        WidgetProbe::child<QPushButton>(r.page->panel(0x41), "pushButton_get")->click();
        QVERIFY(r.waitForFrameOf("06@01"));
        r.deliver(IsoBehaviour::txSyncResult(0, 0x41, 7, 8, 9));
        // The packet number field shows 7, the value the result carried.
        QCOMPARE(WidgetProbe::child<QLineEdit>(r.page->panel(0x41), "lineEdit_packetSN")->text(), QStringLiteral("7"));
    }

    // ---- the broadcaster on the simulated dongle ----

    void broadcasterCreatesAndTerminates()
    {
        BroadcasterRig r;
        QVERIFY(r.opened);
        r.behaviour->setFirstHandle(16);
        // Without its advertising set the page keeps nothing.
        r.page->on_rcvBIGPara(slaveBig("0"));
        QCOMPARE(r.page->bigModel()->rowCount(), 0);
        QVERIFY(r.logged("Please set slave BIG Widget adv Index before set BIG.", 1));

        r.page->advIndex = "3";
        r.page->on_rcvBIGPara(slaveBig("0", "3"));
        // A broadcaster BIG with three BISes lists them with ids 0 to 2, so row 2 reads "2|".
        QCOMPARE(rowText(*r.page->bisModel(), 2), QStringLiteral("2|"));
        QCOMPARE(r.page->bigModel()->records().first().advIndex, QStringLiteral("3"));
        r.pressBig(0);
        ModalAnswerer answerer;
        // The edit dialog is answered by setting Number BIS to 2 and pressing OK.
        answerer.answerWith([](QWidget *dialog) {
            qobject_cast<CValidateLineEdit *>(WidgetProbe::editorOf(dialog, "Number BIS"))->setText("2");
            WidgetProbe::child<QPushButton>(dialog, "pushButton_ok")->click();
        });
        r.page->on_toolButton_editBIG_clicked();
        QVERIFY(answerer.waitUntilAnswered());
        // The edit keeps the one row and its id, and cuts the BIS list to two.
        QCOMPARE(r.page->bigModel()->rowCount(), 1);
        QCOMPARE(r.page->bigModel()->records().first().bigId, QStringLiteral("0"));
        QCOMPARE(r.page->bisModel()->rowCount(), 2);
        r.pressBig(0);
        // The broadcaster shows four of the buttons: edit, remove and create enabled, terminate
        // not.
        QCOMPARE(enabledButtons(r.page), QStringLiteral("1110"));
        r.pressBis(1);
        // Before creation the BIS has no handle, so the panel on show reports "4095" and the label
        // shows an empty handle.
        QCOMPARE(r.page->shownPanel()->handle(), QStringLiteral("4095"));
        QCOMPARE(WidgetProbe::child<QLabel>(r.page, "label_bisName")->text(), QStringLiteral("BIS Connection Handle: "));

        r.page->on_toolButton_createBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@07"));
        // The whole create request is compared.
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@07").first()),
                 QByteArray::fromHex("00 03 02 10270000 6400 1400 02 02 01 00 01 00112233445566778899aabbccddeeff"));
        // The result gives the BISes handles 16 and 17, in the order the BISes are listed.
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->records().first().status == 1; }, 30000));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("0|16"));
        QCOMPARE(rowText(*r.page->bisModel(), 1), QStringLiteral("1|17"));
        QCOMPARE(enabledButtons(r.page), QStringLiteral("0001"));
        QVERIFY(!r.page->canClose());
        QPointer<manageCISWidget> first = r.page->panel(16);
        QPointer<manageCISWidget> second = r.page->panel(17);
        QVERIFY(first && second);
        // On this page the panels only send. The interval field is disabled and shows the record's
        // SDU interval, 10000.
        QVERIFY(sendsOnly(first) && sendsOnly(second));
        QVERIFY(!WidgetProbe::child<QLineEdit>(second, "lineEdit_interval")->isEnabled());
        QCOMPARE(WidgetProbe::child<QLineEdit>(second, "lineEdit_interval")->text(), QStringLiteral("10000"));
        r.pressBis(1);
        QCOMPARE(r.page->shownPanel(), second.data());
        QCOMPARE(WidgetProbe::child<QLabel>(r.page, "label_bisName")->text(), QStringLiteral("BIS Connection Handle: 17"));

        // The panel sends on its own handle; received data is not this page's.
        WidgetProbe::child<QPushButton>(second, "pushButton_send")->click();
        QVERIFY(r.waitForFrameOf("06@0E"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@0E").first()), QByteArray::fromHex("1100 0200 0000"));
        // ISO data that arrives for handle 17 is not added to a send-only panel.
        r.deliver(IsoBehaviour::receiveIsoData(17, 1, 1, 0, "x"));
        QCOMPARE(second->receiveModel()->rowCount(), 0);

        r.page->on_toolButton_terminateBIG_clicked();
        QVERIFY(r.waitForFrameOf("06@08"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@08").first()), QByteArray::fromHex("00"));
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->rowCount() == 0; }, 30000));
        QTRY_VERIFY(!first && !second);
        // After terminate the rows and panels are gone. The panel on show is disabled and reports
        // "4095".
        QCOMPARE(r.page->shownPanel()->handle(), QStringLiteral("4095"));
        QVERIFY(!r.page->shownPanel()->isEnabled());
        QCOMPARE(enabledButtons(r.page), QStringLiteral("0000"));
        QVERIFY(r.page->canClose());
    }

    void broadcasterResultsFindTheirBig_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("handlesOfBig1");
        // BIG 1 has one BIS, so a single handle 0x21 is the right count and shows as "33".
        QTest::newRow("other row's BIG") << BigBehaviour::createBigResult(0, 1, {0x21}) << QString() << "33";
        QTest::newRow("unknown BIG") << BigBehaviour::createBigResult(0, 5, {0x21})
                                     << "The returned big ID is wrong in Create BIG command." << "";
        QTest::newRow("wrong count") << BigBehaviour::createBigResult(0, 1, {0x21, 0x22})
                                     << "The returned BIS count is wrong in Create BIG command." << "";
        QTest::newRow("failed") << BigBehaviour::createBigResult(0x07, 1, {}) << QString() << "";
    }
    void broadcasterResultsFindTheirBig()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, box);
        QFETCH(QString, handlesOfBig1);
        BroadcasterRig r;
        QVERIFY(r.opened);
        r.page->advIndex = "1";
        r.page->on_rcvBIGPara(slaveBig("0", "3"));
        r.page->on_rcvBIGPara(slaveBig("1", "1"));
        // The page asks to create BIG 1; the answer is the row's.
        r.rig.dongle.withholdResult("06@07");
        r.button("toolButton_createBIG")->click();
        QVERIFY(r.waitForFrameOf("06@07"));
        // BIG 0, with its three BISes, becomes current before the result arrives, and the BIS
        // table keeps showing those three.
        r.pressBig(0);
        QCOMPARE(r.deliver(result), box.isEmpty() ? QStringList() : QStringList(box));
        QCOMPARE(r.statusLines("Create BIG"), QByteArray(QTest::currentDataTag()) == "failed" ? 1 : 0);
        QCOMPARE(r.page->bisList("1").value(0).bisHandle, handlesOfBig1);
        QCOMPARE(r.page->bigModel()->records().at(1).status, quint8(handlesOfBig1.isEmpty() ? 0 : 1));
        QCOMPARE(r.page->bisModel()->rowCount(), 3);
        QCOMPARE(enabledButtons(r.page), QStringLiteral("1110"));

        // A terminate result for another BIG than the one created changes nothing:
        // BIG 0 was never created, so it stays listed.
        if (!handlesOfBig1.isEmpty()) {
            // A terminate result that the expected log line ties to BIG 0, which was never
            // created, raises no box and leaves both rows, BIG 1's status and its one panel in
            // place.
            QCOMPARE(r.deliver(BigBehaviour::terminateBigResult(0x16, 0)), QStringList());
            QCOMPARE(r.page->bigModel()->rowCount(), 2);
            QCOMPARE(r.page->bigModel()->records().at(1).status, quint8(1));
            QCOMPARE(enabledButtons(r.page), QStringLiteral("1110"));
            QCOMPARE(r.page->panelHandles(), QList<quint16>({0x21}));
            QVERIFY(r.logged("Dropped Terminate BIG (BIG 0): it was never created.", 3));
        }
    }

    // The dongle never sends the result of a Create BIG. The page's wait for
    // it ends within the link's answer wait and says so; a later result for a
    // BIG no row has is then a stray, dropped with one line, not the answer
    // the box "wrong BIG ID" is about. The lost result, come late, still
    // shows its BIG created.
    void aResultLostOnceLetsNoLaterStrayOpenTheWrongIdBox()
    {
        BroadcasterRig r;
        QVERIFY(r.opened);
        // Only for this command, the answer wait is cut to 500 ms, which the log line reports as
        // 0.5 s.
        AnswerWaitSwitch::shortResultWait(&r.rig.link, &r.rig.logs, 0x06, 0x07, 500);
        r.page->advIndex = "1";
        r.page->on_rcvBIGPara(slaveBig("1", "1"));
        r.pressBig(0);
        r.rig.dongle.withholdResult("06@07");
        r.button("toolButton_createBIG")->click();
        QVERIFY(r.waitForFrameOf("06@07"));
        QTRY_VERIFY(r.logged(
            "The dongle did not answer Create BIG (BIG 1) within 0.5 s; its result is no longer waited for.", 3));
        // The generous wait is restored before later uplinks arrive, so they are not judged
        // against the short one.
        r.rig.link.setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);

        // A result for BIG 5, which no row has, is dropped with a level-3 line. No level-4
        // mismatch line is written, and BIG 1 is left untouched.
        QCOMPARE(r.deliver(BigBehaviour::createBigResult(0, 5, {0x21})), QStringList());
        QVERIFY(r.logged("Dropped Create BIG (BIG 5): no such BIG is listed.", 3));
        QVERIFY(!r.logged("BIG ID sended is not equal to the response BIG ID.", 4));
        QCOMPARE(r.page->bigModel()->records().at(0).status, quint8(0));

        // The true result, arriving late, still marks BIG 1 created and makes its panel for 0x21.
        QCOMPARE(r.deliver(BigBehaviour::createBigResult(0, 1, {0x21})), QStringList());
        QCOMPARE(r.page->bigModel()->records().at(0).status, quint8(1));
        QCOMPARE(r.page->panelHandles(), QList<quint16>({0x21}));
    }

    // Order: Add BIG, Edit BIG, Remove BIG, Create BIG Sync, Terminate BIG Sync, Add BIS, Edit BIS, Remove BIS.
    void receiverButtonsFollowTheRows_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("enabled");
        // Reading one row: after "BIG added", Add BIG, Edit BIG, Remove BIG and Add BIS are on,
        // giving "11100100".
        QTest::newRow("no BIG") << QStringList() << "10000000";
        QTest::newRow("BIG added") << QStringList({"big"}) << "11100100";
        QTest::newRow("BIS added") << QStringList({"big", "bis"}) << "11110100";
        QTest::newRow("BIS pressed") << QStringList({"big", "bis", "press bis"}) << "11110111";
        QTest::newRow("BIG edited") << QStringList({"big", "bis", "press bis", "edit"}) << "11110100";
        QTest::newRow("synchronised") << QStringList({"big", "bis", "press bis", "create"}) << "10001000";
        QTest::newRow("synchronised BIS pressed") << QStringList({"big", "bis", "create", "press bis"}) << "10001000";
        QTest::newRow("a new BIG after a synchronised one") << QStringList({"big", "bis", "create", "big"})
                                                            << "11100100";
        QTest::newRow("sync ended") << QStringList({"big", "bis", "create", "terminate"}) << "10000000";
    }
    void receiverButtonsFollowTheRows()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, enabled);
        ReceiverRig r;
        QVERIFY(r.opened);
        // Each step must succeed; a failing step is named in the message.
        for (const QString &step : qAsConst(steps))
            QVERIFY2(r.step(step), qPrintable(step));
        QCOMPARE(r.enabled({"toolButton_addBIG", "toolButton_editBIG", "toolButton_removeBIG", "toolButton_createBIG",
                            "toolButton_terminateBIG", "toolButton_addBIS", "toolButton_editBIS",
                            "toolButton_removeBIS"}),
                 enabled);
    }

    // Order: Add BIG, Edit BIG, Remove BIG, Create BIG, Terminate BIG.
    void broadcasterButtonsFollowTheRows_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("no BIG") << QStringList() << "10000";
        QTest::newRow("BIG added") << QStringList({"big"}) << "11110";
        QTest::newRow("BIG edited") << QStringList({"big", "edit"}) << "11110";
        QTest::newRow("created") << QStringList({"big", "create"}) << "10001";
        QTest::newRow("a new BIG after a created one") << QStringList({"big", "create", "big"}) << "11110";
        QTest::newRow("terminated") << QStringList({"big", "create", "terminate"}) << "10000";
    }
    void broadcasterButtonsFollowTheRows()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, enabled);
        BroadcasterRig r;
        QVERIFY(r.opened);
        // The advertising set is given first, because the broadcaster keeps no BIG without one.
        r.page->setAdvertisingSetText("1");
        for (const QString &step : qAsConst(steps))
            QVERIFY2(r.step(step), qPrintable(step));
        QCOMPARE(r.enabled({"toolButton_addBIG", "toolButton_editBIG", "toolButton_removeBIG", "toolButton_createBIG",
                            "toolButton_terminateBIG"}),
                 enabled);
    }

    void aBisForABigSynchronisedMeanwhileIsNotDroppedSilently()
    {
        ReceiverRig r;
        QVERIFY(r.opened);
        for (const char *step : {"big", "bis"})
            QVERIFY2(r.step(step), step);
        // The create result is withheld, so the test decides when the BIG becomes synchronised.
        r.rig.dongle.withholdResult("06@09");
        r.button("toolButton_createBIG")->click();
        QVERIFY(r.waitForFrameOf("06@09"));
        ModalAnswerer answerer;
        answerer.answerWith([&r](QWidget *dialog) {
            // The BIG is synchronised while the BIS dialog is open.
            r.rig.dongle.sendUplink(BigBehaviour::createSyncResult(0, 0, {0x10}));
            QVERIFY(QTest::qWaitFor([&r] { return r.heldBigs() == 1; }, 30000));
            // Clicked after this answer returns, so the box it raises can be answered too.
            QMetaObject::invokeMethod(WidgetProbe::child<QPushButton>(dialog, "pushButton_ok"), "click",
                                      Qt::QueuedConnection);
        });
        answerer.click("m_pbOk");
        r.button("toolButton_addBIS")->click();
        QVERIFY(answerer.waitUntilAnswered());
        // The answerer sees two things: the BIS dialog and then the box saying the BIS was not
        // kept. BIG 0 still has only its first BIS.
        QCOMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen().at(1).text, QStringLiteral("The BIS was not kept: no BIG that takes BISes is selected."));
        QCOMPARE(r.page->bisList("0").size(), 1);
    }

    void broadcasterRemoveFollowsTheNewCurrentRow()
    {
        BroadcasterRig r;
        QVERIFY(r.opened);
        r.page->advIndex = "1";
        r.page->on_rcvBIGPara(slaveBig("0", "1"));
        r.page->on_rcvBIGPara(slaveBig("1", "1"));
        // The first handle 0x50 shows as 80 in the BIS table.
        r.behaviour->setFirstHandle(0x50);
        // BIG 1, the last one listed, is current when create is clicked, and it is the one that
        // becomes created.
        r.button("toolButton_createBIG")->click();
        QVERIFY(QTest::qWaitFor([&] { return r.page->bigModel()->records().at(1).status == 1; }, 30000));
        r.pressBig(0);
        QCOMPARE(enabledButtons(r.page), QStringLiteral("1110"));
        // Removing BIG 0 makes the created BIG 1 current, so only terminate stays enabled.
        r.page->on_toolButton_removeBIG_clicked();
        QCOMPARE(enabledButtons(r.page), QStringLiteral("0001"));
        QCOMPARE(rowText(*r.page->bisModel(), 0), QStringLiteral("0|80"));
        // A created BIG is not removed.
        r.page->on_toolButton_removeBIG_clicked();
        QCOMPARE(r.page->bigModel()->rowCount(), 1);
        // Create is refused for a created BIG, so nothing more goes out.
        r.page->on_toolButton_createBIG_clicked();
        QTest::qWait(100);
        // After the wait, the only create request the dongle has seen is the first.
        QCOMPARE(r.framesOf("06@07").size(), 1);
    }
};

// QTEST_MAIN makes the QApplication the widgets need. The moc include is needed because the
// Q_OBJECT test class is declared in this source file.
QTEST_MAIN(TestBigPages)
#include "tst_bigpages.moc"
