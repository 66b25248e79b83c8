/*
 * Tests the ISO stream panel (manageCISWidget) and the helpers around it: the random SDU source,
 * the receive-record codec, the repeat pacer and the receive table model, then the panel itself on
 * a LinkRig whose simulated dongle has IsoBehaviour installed. PanelRig and SlowRepeatRig build a
 * panel on such a link; the tests drive it by calling its slots or by sending keys and clicks, and
 * then check three things: the frames the dongle received, the lines the rig's recorder logged,
 * and the modal boxes that ModalAnswerer answered. Frames and field maps go through FrameBuilder,
 * IsoBehaviour and CCommand::parseUpLinkCmd, so the codec and the panel are checked against the
 * same layout the catalogue gives. Receive files live under Platform::dataFolder() in a folder
 * named after the dongle, and every test that makes one removes it again.
 */
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cstyledcombobox.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "datafolder.h"
#include "filechooser.h"
#include "filesizelimit.h"
#include "framebuilder.h"
#include "freediskspace.h"
#include "hexboxinput.h"
#include "isodatacodec.h"
#include "linkrig.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "receivedatatablemodel.h"
#include "recordinglogger.h"
#include "logger.h"
#include "simbehaviour_iso.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Finds a widget of the panel by its object name. A missing name calls qFatal and stops the whole
// run, rather than letting a test dereference a null pointer after a widget has been renamed.
template <typename T>
T *child(QWidget *widget, const char *name)
{
    T *found = widget->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Builds a Receive ISO Data frame with the simulated dongle's encoder and parses it into the field
// map the panel is handed, so the tests feed the panel what the page would relay. The parse result
// is ignored; the tests that need it check it separately.
QMap<QString, QByteArray> receiveFields(quint16 handle, quint32 timeStamp, quint16 sn, quint8 status,
                                        const QByteArray &data)
{
    QMap<QString, QByteArray> fields;
    // The first argument of parseUpLinkCmd is passed as nullptr in every call in this file.
    CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::receiveIsoData(handle, timeStamp, sn, status, data), fields);
    return fields;
}

// Returns the catalogue's field list for the uplink named "Receive ISO Data", which receiveRecord
// needs to lay out a record. QMap::value returns a default-constructed value when a key is absent,
// so an unknown name gives an empty layout rather than a failure.
QVector<CmdFieldInfo> receiveLayout()
{
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    return catalogue->m_uplinkIdToFieldsMap.value(catalogue->m_uplinkNameToIdMap.value("Receive ISO Data"));
}

// One panel on a link to the simulated dongle.
struct PanelRig
{
    // The default handle "96" is 0x60, which is why the payloads below start with the bytes 60 00:
    // the handle goes out as two bytes, low byte first. The dongle name carries the process id, so
    // test processes running side by side never share a data folder.
    explicit PanelRig(const QString &handle = QStringLiteral("96"))
        : rig(QStringLiteral("isopanel"), 2),
          dongleName(QStringLiteral("isopanel-%1").arg(QCoreApplication::applicationPid()))
    {
        // The behaviour is installed before the link opens, so the dongle answers from the first
        // frame on.
        IsoBehaviour::install(rig.dongle);
        opened = rig.openAndSync();
        settings.insert(QStringLiteral("cisdata_filepath"), QString());
        // The panel keeps pointers to rig.link, rig.logs and settings, so all three must outlive
        // it. The destructor body deletes it first; members are destroyed only after the body has
        // run.
        panel = new manageCISWidget(&rig.link, &rig.logs, &settings, handle, dongleName);
    }
    // Undoes what a test may leave behind: the panel, a file chooser the test installed, and the
    // receive files written under this dongle's folder.
    ~PanelRig()
    {
        delete panel;
        setFileChooser(nullptr);
        QDir(Platform::dataFolder() + QLatin1Char('/') + dongleName).removeRecursively();
    }
    QList<QByteArray> framesOf(const QString &id) const { return rig.dongle.receivedBytesOf(id); }
    // Polls for up to 30 seconds until at least `count` frames with the given id have reached the
    // dongle.
    bool waitForFrameOf(const QString &id, int count = 1)
    {
        return QTest::qWaitFor([&] { return framesOf(id).size() >= count; }, 30000);
    }

    // The panel shown with a Max SDU of 100 bytes.
    bool showSendData()
    {
        // Without an open link there is nothing to send on, so the caller's QVERIFY fails here
        // instead of at a later wait.
        if (!opened)
            return false;
        // The first argument is Max SDU and the second is the interval; the test helpers below
        // type against the 100-byte limit set here.
        panel->setParameters("100", "10000");
        panel->show();
        return QTest::qWaitForWindowExposed(panel);
    }

    // Declared before every member that refers to it, because members are built in the order they
    // are declared.
    LinkRig rig;
    QString dongleName;
    QMap<QString, QVariant> settings;
    manageCISWidget *panel = nullptr;
    bool opened = false;
};

// A panel that repeats at a 1 ms interval on a slow line (50 ms a frame).
struct SlowRepeatRig
{
    // The second LinkRig argument is 50 here against 2 in PanelRig; the struct comment gives this
    // as 50 ms a frame, so frames queue on the link while the timer keeps firing.
    SlowRepeatRig()
        : rig(QStringLiteral("isorepeat"), 50)
    {
        opened = rig.openAndSync();
        IsoBehaviour::install(rig.dongle);
        // A Max SDU of 3 and an interval of 0; ticking Repeat here means each test only has to set
        // Times and press Send.
        panel.setParameters("3", "0");
        child<QCheckBox>(&panel, "checkBox_repeat")->click();
    }
    // Counts the SDUs the dongle has taken in, which lags what the panel has queued by the frames
    // still on the slow line.
    int sdusSent() { return IsoBehaviour::of(rig.dongle)->sentSdus().size(); }

    LinkRig rig;
    // Built with null settings; it relies on rig being declared, and so constructed, first.
    manageCISWidget panel {&rig.link, &rig.logs, nullptr, "96", "isopanel-repeat"};
    // Looked up only after panel exists; member order again makes this valid.
    QLineEdit *times = child<QLineEdit>(&panel, "lineEdit_times");
    bool opened = false;
};

// Presses Send: the SDU goes out as `sent`, or (Refused) is refused where it
// was typed and nothing goes out, the next SDU being the first on the wire.
void sendOrRefuse(PanelRig &r, QTextEdit *box, QPushButton *send, const QString &shown, QString sent)
{
    // HexBoxInput::Refused marks a row whose text must be refused. The refusal is answered, the
    // test checks that focus and text come back to the box, and then it types "ff" so that the
    // frame checked below is the next SDU and not the refused one.
    if (sent == HexBoxInput::Refused) {
        const ModalAnswerer::Seen refusal = ModalAnswerer::clickAnsweringBox(send, QStringLiteral("m_pbOk"));
        QCOMPARE(refusal.text, HexBoxInput::halfByteRefusal(QStringLiteral("Send Data"), shown));
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(HexBoxInput::shown(box), shown);
        HexBoxInput::enter(box, QStringLiteral("ff"), false);
        sent = QStringLiteral("ff");
    }
    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(r.waitForFrameOf("06@0E"));
    // The stream's handle, the SDU's length and the SDU.
    const QByteArray sdu = QByteArray::fromHex(sent.toLatin1());
    // A worked case: for "0a1b" the payload is 60 00 (handle 96), 02 00 (length 2, low byte
    // first), then 0a 1b. The high length byte is written as zero, which holds for the 100-byte
    // limit these tests set.
    QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@0E").first()).toHex(),
             (QByteArray::fromHex("6000") + char(sdu.size()) + '\0' + sdu).toHex());
}

} // namespace

// Qt Test slots run in declaration order, each data function feeding rows to the test of the same
// name. The first group needs no link; the second builds a panel on the simulated dongle for each
// row.
class TestIsoPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the field-map type with Qt's meta-type system so it can be carried in QVariant
        // and queued signals.
        qRegisterMetaType<QMap<QString, QByteArray>>();
    }

    // ---- the plain parts ----

    void randomBytesCoverTheWholeByteRange()
    {
        // Asking for zero bytes gives an empty SDU, not a failure.
        QCOMPARE(IsoDataCodec::randomSdu(0).size(), 0);
        QByteArray bytes;
        // Up to eight draws of 4096 bytes, stopping early once both 0x00 and 0xFF have appeared.
        // If the bytes were uniform, one 4096-byte draw misses a given value with a chance of
        // about (255/256)^4096, roughly one in nine million.
        for (int i = 0; i < 8 && !(bytes.contains(char(0xFF)) && bytes.contains(char(0))); ++i)
            bytes += IsoDataCodec::randomSdu(4096);
        QVERIFY(bytes.contains(char(0xFF)));
        QVERIFY(bytes.contains(char(0)));
    }

    void receiveRecordIsTwoLinesOfRawAndFieldData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("record");
        // Traced: handle 0x60 gives 6000, time stamp 1000 (0x3E8) gives e8030000, packet SN 5
        // gives 0500, status 00, length 2 gives 0200, then the data a0ff. The Field Data line
        // splits the same bytes by field name, joined with colons.
        QTest::newRow("two bytes") << QByteArray::fromHex("a0ff")
                                   << QByteArray("Raw Data: 6000e80300000500000200a0ff\r\n"
                                                 "Field Data: connection_handle->60:00  time_stamp->e8:03:00:00  "
                                                 "packet_sn->05:00  packet_status->00  data_length->02:00  "
                                                 "data->  a0:ff\r\n");
        // An empty SDU still has its data_length field, 00:00, and a data field with nothing after
        // the arrow.
        QTest::newRow("empty SDU") << QByteArray()
                                   << QByteArray("Raw Data: 6000e80300000500000000\r\n"
                                                 "Field Data: connection_handle->60:00  time_stamp->e8:03:00:00  "
                                                 "packet_sn->05:00  packet_status->00  data_length->00:00  "
                                                 "data->  \r\n");
    }
    void receiveRecordIsTwoLinesOfRawAndFieldData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, record);
        QCOMPARE(IsoDataCodec::receiveRecord(receiveFields(0x60, 1000, 5, 0, data), receiveLayout()), record);
    }

    void repeatPacerKeepsTheQueueShort()
    {
        // tick takes the SDUs wanted and the frames now queued on the link. It answers Wait while
        // the queue is at MaxQueuedFrames and Send otherwise; it answers Finished once the count
        // has been sent, at which point sent() drops back to 0. With nothing wanted, the first
        // tick already finishes.
        IsoRepeatPacer pacer;
        QCOMPARE(pacer.tick(2, 0), IsoRepeatPacer::Step::Send);
        QCOMPARE(pacer.tick(2, IsoRepeatPacer::MaxQueuedFrames), IsoRepeatPacer::Step::Wait);
        QCOMPARE(pacer.sent(), 1);
        QCOMPARE(pacer.tick(2, 1), IsoRepeatPacer::Step::Send);
        QCOMPARE(pacer.tick(2, 0), IsoRepeatPacer::Step::Finished);
        QCOMPARE(pacer.sent(), 0);
        QCOMPARE(pacer.tick(0, 0), IsoRepeatPacer::Step::Finished);
    }

    void receiveModelShowsTheFormColumns()
    {
        // QAbstractItemModelTester checks the model's row and index rules through the whole test
        // and reports through QtTest.
        ReceiveDataTableModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), 5);
        QStringList titles;
        for (int c = 0; c < 5; ++c)
            titles << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"Time Stamp", "Packet SN", "Packet Status", "SDU Length", "Data"}));
        // Rows are appended straight to m_rows and made visible by refresh(), bypassing
        // onReceiveIsoData.
        model.m_rows << receiveFields(0x60, 70000, 9, 1, QByteArray::fromHex("0aff"))
                     << receiveFields(0x60, 1, 2, 3, QByteArray());
        model.refresh();
        QCOMPARE(model.rowCount(), 2);
        const QStringList first = {model.index(0, 0).data().toString(), model.index(0, 1).data().toString(),
                                   model.index(0, 2).data().toString(), model.index(0, 3).data().toString(),
                                   model.index(0, 4).data().toString()};
        // Status 1 is shown as text, and the Data column shows the bytes as plain hex, its tooltip
        // carrying the same text.
        QCOMPARE(first, QStringList({"70000", "9", "Possibly invalid data", "2", "0aff"}));
        QCOMPARE(model.index(0, 4).data(Qt::ToolTipRole).toString(), QStringLiteral("0aff"));
        QCOMPARE(model.index(1, 2).data().toString(), QString()); // status 3 has no text
        // An empty SDU leaves the Data cell with no value at all, not an empty string.
        QVERIFY(!model.index(1, 4).data().isValid());
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // ---- the panel on the simulated dongle ----

    void commandsLeaveWithTheirFields_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("inputAfter");
        QTest::addColumn<int>("outputAfter");
        // Each row names the button, the three combo indices before the click, the frame id and
        // payload expected, and the input and output indices after the click. Every payload starts
        // with the handle bytes 60 00.
        QTest::newRow("set HLV in") << "set" << 1 << 0 << 0 << "06@0B" << QByteArray::fromHex("6000f6ff") << 1 << 0;
        QTest::newRow("set HLV both") << "set" << 1 << 2 << 1 << "06@0B" << QByteArray::fromHex("6000f6f6") << 1
                                      << 1;
        // Remove sends 01, 02 or 03 for input, output or both. It resets only the combo of what it
        // removed: removing the input alone leaves the output at 1, and the other way round.
        QTest::newRow("remove input") << "remove" << 1 << 0 << 1 << "06@0C" << QByteArray::fromHex("600001") << 0
                                      << 1;
        QTest::newRow("remove output") << "remove" << 1 << 1 << 1 << "06@0C" << QByteArray::fromHex("600002") << 1
                                       << 0;
        QTest::newRow("remove both") << "remove" << 1 << 2 << 1 << "06@0C" << QByteArray::fromHex("600003") << 0
                                     << 0;
        // Get sends only the handle.
        QTest::newRow("get TX sync") << "get" << 0 << 0 << 0 << "06@01" << QByteArray::fromHex("6000") << 0 << 0;
    }
    void commandsLeaveWithTheirFields()
    {
        QFETCH(QString, button);
        QFETCH(int, input);
        QFETCH(int, direction);
        QFETCH(int, output);
        QFETCH(QString, id);
        QFETCH(QByteArray, payload);
        QFETCH(int, inputAfter);
        QFETCH(int, outputAfter);
        PanelRig r;
        QVERIFY(r.opened);
        child<QComboBox>(r.panel, "comboBox_input")->setCurrentIndex(input);
        child<QComboBox>(r.panel, "comboBox_direction")->setCurrentIndex(direction);
        child<QComboBox>(r.panel, "comboBox_output")->setCurrentIndex(output);
        // The slots are called directly, so the panel needs no window to be shown.
        if (button == "set")
            r.panel->on_pushButton_set_clicked();
        else if (button == "remove")
            r.panel->on_pushButton_remove_clicked();
        else
            r.panel->on_pushButton_get_clicked();
        // Remove resets the boxes before any answer.
        QCOMPARE(child<QComboBox>(r.panel, "comboBox_input")->currentIndex(), inputAfter);
        QCOMPARE(child<QComboBox>(r.panel, "comboBox_output")->currentIndex(), outputAfter);
        // The index check above comes before any frame has been answered; only then does the test
        // wait for the frame.
        QVERIFY(r.waitForFrameOf(id));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf(id).first()), payload);
    }

    void resultsReachTheirEditsAndTheLog()
    {
        PanelRig r;
        // Each result answers the panel's own request.
        r.panel->on_pushButton_get_clicked();
        r.panel->on_pushButton_set_clicked();
        r.panel->on_pushButton_remove_clicked();
        r.panel->onReadIsoTxSyncResult(
            [] {
                QMap<QString, QByteArray> f;
                // A TX sync result for handle 0x60 with packet SN 7, time stamp 123456 and time
                // offset 789; each value lands in its own line edit.
                CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::txSyncResult(0, 0x60, 7, 123456, 789), f);
                return f;
            }(),
            "Read ISO TX Sync");
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_packetSN")->text(), QStringLiteral("7"));
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_timeStamp")->text(), QStringLiteral("123456"));
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_timeOffset")->text(), QStringLiteral("789"));

        QMap<QString, QByteArray> failed;
        // A failing setup result: the non-zero status is logged under its error name on one
        // complete-result line.
        CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::dataPathResult(0x09, 0x42, 0x60), failed);
        r.panel->onSetupDataPathResult(failed, "Setup ISO data path");
        QCOMPARE(r.rig.recorder->count("[Complete Result] Uplink Command Name:Setup ISO data path "
                                       "Result:BLE GAP ERR NOT SUPPORTED"),
                 1);
        QMap<QString, QByteArray> ok;
        CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::dataPathResult(0x0A, 0, 0x60), ok);
        r.panel->onRemoveDataPathResult(ok, "Remove ISO data path");
        QCOMPARE(r.rig.recorder->count("Remove ISO data path succeed."), 1);

        // A result of another handle is refused with a box and changes nothing.
        ModalAnswerer answerer;
        // The click is armed before the result arrives, since the refusal box is modal and would
        // block the test.
        answerer.click("m_pbOk");
        QMap<QString, QByteArray> other;
        // Handle 0x61 is not the panel's 96, so the result is refused and the edits keep the
        // values set above.
        CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::txSyncResult(0, 0x61, 9, 1, 1), other);
        r.panel->onReadIsoTxSyncResult(other, "Read ISO TX Sync");
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text,
                 QStringLiteral("The returned connection handle is wrong in Read ISO TX Sync command."));
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_packetSN")->text(), QStringLiteral("7"));
    }

    // A result without its status byte is malformed: never taken for a success.
    void aResultWithoutItsStatusIsNoSuccess_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("status"); // "missing" or "empty"
        // Three result handlers times two malformed forms, the status field removed or present but
        // empty, make six rows.
        for (const char *entry : {"setup", "remove", "txsync"}) {
            for (const char *status : {"missing", "empty"})
                QTest::newRow(qPrintable(QStringLiteral("%1, status %2").arg(entry, status))) << entry << status;
        }
    }
    void aResultWithoutItsStatusIsNoSuccess()
    {
        QFETCH(QString, entry);
        QFETCH(QString, status);
        PanelRig r;
        QMap<QString, QByteArray> fields;
        const QByteArray frame = entry == "txsync" ? IsoBehaviour::txSyncResult(0, 0x60, 7, 123456, 789)
                                                   : IsoBehaviour::dataPathResult(entry == "setup" ? 0x09 : 0x0A, 0,
                                                                                  0x60);
        // The frame parses cleanly (parseUpLinkCmd returns 0 in this test), so the malformed
        // status is the only thing wrong.
        QCOMPARE(CCommand::parseUpLinkCmd(nullptr, frame, fields), 0);
        if (status == "missing")
            fields.remove("status");
        else
            fields["status"] = QByteArray();
        QString function;
        // The result answers the panel's own request.
        if (entry == "setup")
            r.panel->on_pushButton_set_clicked();
        else if (entry == "remove")
            r.panel->on_pushButton_remove_clicked();
        else
            r.panel->on_pushButton_get_clicked();
        if (entry == "setup") {
            function = "manageCISWidget::onSetupDataPathResult";
            r.panel->onSetupDataPathResult(fields, "Setup ISO data path");
        } else if (entry == "remove") {
            function = "manageCISWidget::onRemoveDataPathResult";
            r.panel->onRemoveDataPathResult(fields, "Remove ISO data path");
        } else {
            function = "manageCISWidget::onReadIsoTxSyncResult";
            r.panel->onReadIsoTxSyncResult(fields, "Read ISO TX Sync");
        }
        // Neither success line may appear, and the TX sync edits stay empty.
        QCOMPARE(r.rig.recorder->count("Set ISO data path succeed."), 0);
        QCOMPARE(r.rig.recorder->count("Remove ISO data path succeed."), 0);
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_packetSN")->text(), QString());
        QCOMPARE(child<QLineEdit>(r.panel, "lineEdit_timeStamp")->text(), QString());
        const QStringList texts = r.rig.recorder->texts();
        // Exactly one internal-error line must be logged, and it must come from the handler that
        // got the result; the function name in the line tells which handler that was.
        const auto internalErrors = std::count_if(texts.cbegin(), texts.cend(), [&function](const QString &line) {
            return line.startsWith("FILE:.\\manageciswidget LINE:")
                && line.endsWith(" FUNCTION:" + function + " Internal error.");
        });
        QCOMPARE(int(internalErrors), 1);
    }

    void typedSduIsCheckedAgainstMaxSdu_data()
    {
        QTest::addColumn<QString>("maxSdu");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload"); // empty: refused
        QTest::addColumn<QString>("box");
        // The wording of the box text is the panel's own and is compared as it stands.
        const QString tooLong = QStringLiteral("The ISO send data length is large than Max SDU.");
        // A Max SDU of 3 takes the three bytes 0a 1b 2c, sent after the handle and the length 03
        // 00.
        QTest::newRow("fits") << "3" << "0A:1B:2C" << QByteArray::fromHex("600003000a1b2c") << QString();
        // One byte over a Max SDU of 2 gives an empty payload, which marks a refusal in this test.
        QTest::newRow("too long") << "2" << "0A:1B:2C" << QByteArray() << tooLong;
        // QByteArray::fromHex skips characters that are not hex digits, so the space is ignored.
        // The expected payload is the handle, length 2 and two zero bytes: what the box sends when
        // the test never writes to it.
        QTest::newRow("untouched box") << "3" << QString() << QByteArray::fromHex("6000020000 00") << QString();
        // An empty Max SDU skips setParameters, and an empty but non-null text is written into the
        // box, so an SDU of length zero goes out.
        QTest::newRow("no max, empty box") << "" << "" << QByteArray::fromHex("60000000") << QString();
        // Half a byte is refused, not completed with a digit nobody typed.
        QTest::newRow("odd digit") << "3" << "0A:1B:2" << QByteArray()
                                   << "Send Data: \"0A:1B:2\" cannot be sent; enter whole bytes in hexadecimal, two "
                                      "digits a byte.";
    }
    void typedSduIsCheckedAgainstMaxSdu()
    {
        QFETCH(QString, maxSdu);
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        QFETCH(QString, box);
        PanelRig r;
        QVERIFY(r.opened);
        if (!maxSdu.isEmpty())
            r.panel->setParameters(maxSdu, "10000");
        // A null text leaves the box as the panel made it; an empty but non-null one clears it.
        if (!text.isNull())
            child<QTextEdit>(r.panel, "textEdit_sendData")->setPlainText(text);
        ModalAnswerer answerer;
        if (payload.isEmpty())
            answerer.click("m_pbOk");
        r.panel->on_pushButton_send_clicked();
        if (payload.isEmpty()) {
            QVERIFY(answerer.waitUntilAnswered());
            QCOMPARE(answerer.seen().first().text, box);
            // The short wait gives a wrongly sent frame time to reach the dongle before the test
            // checks that none did.
            QTest::qWait(50);
            QVERIFY(r.framesOf("06@0E").isEmpty());
            return;
        }
        QVERIFY(r.waitForFrameOf("06@0E"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@0E").first()), payload);
    }

    // "Send Data": an SDU goes out as typed, or is refused where it was typed
    // and nothing goes out.
    void typedBytesGoOutAsTyped_data()
    {
        // An empty box sends an SDU of no bytes.
        HexBoxInput::addFreeLengthRows(QStringLiteral(""));
        // Upper-case digits are shown as typed but go out as bytes; the row supplies input, paste
        // flag, shown text and sent hex, the four columns the test fetches.
        QTest::newRow("upper case kept") << "0A:1B" << false << "0A:1B" << "0a1b";
    }
    void typedBytesGoOutAsTyped()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        PanelRig r;
        QVERIFY(r.showSendData());
        auto *box = child<QTextEdit>(r.panel, "textEdit_sendData");
        auto *send = child<QPushButton>(r.panel, "pushButton_send");

        HexBoxInput::enter(box, input, paste);
        QCOMPARE(HexBoxInput::shown(box), shown);
        sendOrRefuse(r, box, send, shown, sent);
    }

    // A paste or drop into "Send Data" goes out as the user meant, or is
    // told at once and refused; what it replaced never goes out.
    void pastedBytesGoOutAsMeant_data() { HexBoxInput::addPasteRows(QStringLiteral("Send Data")); }
    void pastedBytesGoOutAsMeant()
    {
        QFETCH(QString, input);
        QFETCH(bool, drop);
        QFETCH(QString, shown);
        QFETCH(QString, told);
        QFETCH(QString, sent);
        PanelRig r;
        QVERIFY(r.showSendData());
        auto *box = child<QTextEdit>(r.panel, "textEdit_sendData");
        auto *send = child<QPushButton>(r.panel, "pushButton_send");
        // The box starts with other bytes so the test can tell whether a refused paste or drop
        // lets them go out.
        box->setPlainText(QStringLiteral("aa:bb"));

        // Both helpers return what the panel told the user, and that text is compared with the
        // row's.
        QCOMPARE(drop ? HexBoxInput::dropInto(box, input) : HexBoxInput::pasteOver(box, input), told);
        QCOMPARE(HexBoxInput::shown(box), shown);
        sendOrRefuse(r, box, send, shown, sent);
    }

    // Keys are held to Max SDU as a paste is: the digit beyond it is told
    // and not taken, and Send sends the SDU as it stands.
    void typedBytesStopAtMaxSdu()
    {
        PanelRig r;
        QVERIFY(r.showSendData());
        auto *box = child<QTextEdit>(r.panel, "textEdit_sendData");
        auto *send = child<QPushButton>(r.panel, "pushButton_send");
        HexBoxInput::enter(box, QString(), false);
        // 100 bytes of 0a are exactly the Max SDU that showSendData set; the extra "0b" is one
        // byte past it.
        const QString full = QStringLiteral("0a").repeated(100);
        QCOMPARE(HexBoxInput::typeInto(box, full + QStringLiteral("0b")),
                 QStringLiteral("Send Data: the box takes 100 bytes at most; a digit typed beyond them is not taken."));
        // The notice leaves the text as typed: the user has not left the box.
        QCOMPARE(HexBoxInput::shown(box), full);
        // The full 100 bytes go out, proving the digit beyond the limit was never taken.
        sendOrRefuse(r, box, send, HexBoxInput::shown(box), full);
    }

    // The box holds one SDU at most and says what it left out; the refusal
    // of a long text with a stray digit quotes it cut and fits the screen.
    void aLongPasteIsCutToAnSdu()
    {
        PanelRig r;
        QVERIFY(r.showSendData());
        auto *box = child<QTextEdit>(r.panel, "textEdit_sendData");
        auto *send = child<QPushButton>(r.panel, "pushButton_send");
        // 1000 bytes pasted into a 100-byte box keep the first 100, and the notice counts the 900
        // left out.
        QCOMPARE(HexBoxInput::pasteOver(box, QStringLiteral("01 ").repeated(1000)),
                 QStringLiteral("Send Data: the box takes 100 bytes at most; the last 900 bytes of the paste were left out."));
        // 100 bytes joined by colons are 299 characters: "01:" repeated 100 times, with the last
        // colon chopped.
        QCOMPARE(HexBoxInput::shown(box), QStringLiteral("01:").repeated(100).chopped(1));

        // 99 bytes and a stray digit, typed in place of the last byte.
        box->setPlainText(QStringLiteral("01:").repeated(99) + QStringLiteral("1"));
        QRect frame;
        QRect ok;
        QString text;
        ModalAnswerer answerer;
        // The handler measures the box before closing it; the short wait lets it settle on screen
        // first. Its frame and its OK button must both lie inside the screen's available area.
        answerer.answerWith([&](QWidget *refusal) {
            QTest::qWait(50);
            frame = refusal->frameGeometry();
            auto *button = refusal->findChild<QPushButton *>(QStringLiteral("m_pbOk"));
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            text = ModalAnswerer::describe(refusal).text;
            button->click();
        });
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(text, QStringLiteral("Send Data: \"01:01:01:01:01:01:01:01:01:01:01... (298 characters)\" cannot be "
                                      "sent; enter whole bytes in hexadecimal, two digits a byte."));
        const QRect screen = r.panel->screen()->availableGeometry();
        QVERIFY(screen.contains(frame));
        QVERIFY(screen.contains(ok));
        // A longer wait than elsewhere before checking that nothing was sent.
        QTest::qWait(200);
        QVERIFY(r.framesOf("06@0E").isEmpty());
    }

    void randomModeSendsItsLength()
    {
        PanelRig r;
        r.panel->setParameters("100", "10000");
        child<QCheckBox>(r.panel, "checkBox_random")->click();
        // Random mode disables the typed box, so its contents play no part in what is sent.
        QVERIFY(!child<QTextEdit>(r.panel, "textEdit_sendData")->isEnabled());
        child<QLineEdit>(r.panel, "lineEdit_randomLength")->setText("50");
        r.panel->on_pushButton_send_clicked();
        QVERIFY(r.waitForFrameOf("06@0E"));
        const QByteArray payload = FrameBuilder::payloadOf(r.framesOf("06@0E").first());
        // A length of 50 is 0x32, so the payload starts 60 00 32 00 and is followed by 50 random
        // bytes.
        QCOMPARE(payload.left(4), QByteArray::fromHex("60003200"));
        QCOMPARE(payload.size(), 4 + 50);
    }

    void repeatSendsExactlyTimesFrames()
    {
        PanelRig r;
        r.panel->setParameters("3", "1000");
        child<QTextEdit>(r.panel, "textEdit_sendData")->setPlainText("01:02");
        child<QCheckBox>(r.panel, "checkBox_repeat")->click();
        child<QLineEdit>(r.panel, "lineEdit_times")->setText("3");
        r.panel->on_pushButton_send_clicked();
        // The repeat is still running when Send returns; this second Send has to meet that state.
        QVERIFY(r.panel->isRepeating());
        // A second Send while it runs is refused; without Repeat it goes out at once.
        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        r.panel->on_pushButton_send_clicked();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text,
                 QStringLiteral("Vantora's sending iso data can work only after the former sending work finished."));
        QVERIFY(QTest::qWaitFor([&] { return !r.panel->isRepeating(); }, 30000));
        // Three frames must arrive; the extra wait then checks that no fourth one follows once the
        // repeat has ended.
        QTRY_COMPARE_WITH_TIMEOUT(r.framesOf("06@0E").size(), 3, 30000);
        QTest::qWait(100);
        const QList<QByteArray> frames = r.framesOf("06@0E");
        QCOMPARE(frames.size(), 3);
        for (const QByteArray &frame : frames)
            QCOMPARE(FrameBuilder::payloadOf(frame), QByteArray::fromHex("600002000102"));
    }

    // Where the repeat interval can be typed, "1,000" was read as 0 and
    // repeated every millisecond; it is refused like any typed number.
    void typedIntervalIsANumberBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("refusal"); // empty: the repeat runs
        // Each bad text is tried both typed and pasted, since the two paths are checked
        // separately; the one plain number is the control row that must run.
        for (const bool paste : {false, true}) {
            const char *how = paste ? "pasted" : "typed";
            QTest::addRow("%s 1,000", how) << "1,000" << paste << "written without \",\"";
            QTest::addRow("%s +1000", how) << "+1000" << paste << "written without \"+\"";
            QTest::addRow("%s -1", how) << "-1" << paste << "written without \"-\"";
            QTest::addRow("%s 1000", how) << "1000" << paste << "";
        }
    }
    void typedIntervalIsANumberBox()
    {
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(QString, refusal);
        PanelRig r;
        QVERIFY(r.opened);
        // A peripheral's panel: the interval shown can be typed over.
        r.panel->setParameters("3", "5000");
        r.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.panel));
        child<QTextEdit>(r.panel, "textEdit_sendData")->setPlainText("01:02");
        child<QCheckBox>(r.panel, "checkBox_repeat")->click();
        child<QLineEdit>(r.panel, "lineEdit_times")->setText("2");
        auto *interval = child<QLineEdit>(r.panel, "lineEdit_interval");
        QVERIFY(interval->isEnabled());
        HexBoxInput::enter(interval, typed, paste);
        // The box keeps the text as typed; the check happens only when Send is pressed.
        QCOMPARE(interval->text(), typed);
        auto *send = child<QPushButton>(r.panel, "pushButton_send");
        if (refusal.isEmpty()) {
            send->click();
            QVERIFY(r.panel->isRepeating());
            QTRY_COMPARE_WITH_TIMEOUT(r.framesOf("06@0E").size(), 2, 30000);
            return;
        }
        const QString box = ModalAnswerer::clickAnsweringBox(send, QStringLiteral("m_pbOk")).text;
        // The refusal quotes the text and names the character it may not contain, and no repeat
        // starts.
        QCOMPARE(box, QStringLiteral("Interval: \"%1\" cannot be sent; enter a whole number from 0 to 4294967295, %2.")
                          .arg(typed, refusal));
        QVERIFY(!r.panel->isRepeating());
        QTest::qWait(50);
        QCOMPARE(r.framesOf("06@0E").size(), 0);
    }

    void repeatNeverPilesFramesOnTheLink()
    {
        // The queue stays short however often the timer fires.
        SlowRepeatRig r;
        QVERIFY(r.opened);
        r.times->setText("6");
        r.panel.on_pushButton_send_clicked();
        int most = 0;
        // The link's queue length is sampled on every poll for as long as the repeat runs, and the
        // largest value seen must stay within the pacer's limit.
        QVERIFY(QTest::qWaitFor(
            [&] {
                most = qMax(most, r.rig.link.queuedFrames());
                return !r.panel.isRepeating();
            },
            30000));
        QVERIFY2(most <= IsoRepeatPacer::MaxQueuedFrames, qPrintable(QString::number(most)));
        // Once the repeat has stopped, every SDU still has to reach the dongle, so pacing delays
        // sending but drops nothing.
        QVERIFY(QTest::qWaitFor([&] { return r.sdusSent() == 6; }, 30000));
    }

    // Times is read once at the start and once an edit of it is done (Enter or leaving the box):
    // lowered while the repeat runs, it ends the repeat at the new count, but a count half typed,
    // an emptied box or a text the box does not take never ends it. Keys go in as a user types
    // them, the repeat going on between them.
    void editedTimesCountsOnceTheEditIsDone_data()
    {
        // Each row begins with Times all selected; the keys replace its text one by one.
        QTest::addColumn<QString>("keys"); // typed over Times all selected; '\b' is a Backspace
        QTest::addColumn<int>("finish");   // the key that ends the edit
        // A null string means no refusal is expected; an empty but non-null one means the refusal
        // quotes an empty box.
        QTest::addColumn<QString>("refused"); // what the refusal quotes, or null for none
        QTest::newRow("20, Enter") << "20" << int(Qt::Key_Return) << QString();
        QTest::newRow("20, Tab") << "20" << int(Qt::Key_Tab) << QString();
        QTest::newRow("emptied, then 20, Enter") << "\b20" << int(Qt::Key_Return) << QString();
        QTest::newRow("emptied, then 20, Tab") << "\b20" << int(Qt::Key_Tab) << QString();
        QTest::newRow("emptied, Enter") << "\b" << int(Qt::Key_Return) << QStringLiteral("");
        QTest::newRow("emptied, Tab") << "\b" << int(Qt::Key_Tab) << QStringLiteral("");
        QTest::newRow("a comma, Enter") << "2,0" << int(Qt::Key_Return) << QStringLiteral("2,0");
        QTest::newRow("out of range, Tab") << "2000000" << int(Qt::Key_Tab) << QStringLiteral("2000000");
    }

    void editedTimesCountsOnceTheEditIsDone()
    {
        QFETCH(QString, keys);
        QFETCH(int, finish);
        QFETCH(QString, refused);
        SlowRepeatRig r;
        QVERIFY(r.opened);
        r.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.panel));
        QApplication::setActiveWindow(&r.panel);
        // Times is given focus with a real click and filled with real keys, so the edit-done
        // signals fire as they would for a user.
        QTest::mouseClick(r.times, Qt::LeftButton);
        QTRY_VERIFY(r.times->hasFocus());
        QTest::keyClick(r.times, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(r.times, "1000000");
        r.panel.on_pushButton_send_clicked();
        QVERIFY(r.panel.isRepeating());
        // Two SDUs sent prove the repeat is under way before Times is edited.
        QVERIFY(QTest::qWaitFor([&] { return r.sdusSent() >= 2; }, 30000));

        // One more SDU, or the repeat's end.
        const auto beat = [&r] {
            const int before = r.sdusSent();
            return QTest::qWaitFor([&] { return r.sdusSent() > before || !r.panel.isRepeating(); }, 30000);
        };
        // QVERIFY inside this lambda returns only from the lambda, so callers check
        // currentTestFailed afterwards and stop there.
        const auto type = [&](const QString &text) {
            for (const QChar c : text) {
                if (c == QLatin1Char('\b'))
                    QTest::keyClick(r.times, Qt::Key_Backspace);
                else
                    QTest::keyClick(r.times, c.toLatin1());
                QVERIFY(beat());
                QVERIFY2(r.panel.isRepeating(), qPrintable(QStringLiteral("the repeat ended at \"%1\" with %2 SDUs sent")
                                                               .arg(r.times->text()).arg(r.sdusSent())));
            }
        };
        QTest::keyClick(r.times, Qt::Key_A, Qt::ControlModifier);
        type(keys);
        if (QTest::currentTestFailed())
            return;
        if (!refused.isNull()) {
            // The finishing key triggers the refusal, and toldBy returns the text of the box it
            // raised.
            const QString told = HexBoxInput::toldBy([&] { QTest::keyClick(r.times, Qt::Key(finish)); });
            QVERIFY2(told.startsWith(QStringLiteral("Times: \"%1\" cannot be sent; enter a whole number from 0 to "
                                                    "1000000")
                                         .arg(refused)),
                     qPrintable(told));
            // The count the repeat runs with stays; the box asks for a new one.
            QVERIFY(beat());
            QVERIFY(beat());
            QVERIFY(r.panel.isRepeating());
            QTRY_VERIFY(r.times->hasFocus());
            // The whole text is selected so the next keys replace it, as the loop below relies on.
            QCOMPARE(r.times->selectedText(), r.times->text());
            type(QStringLiteral("20"));
            if (QTest::currentTestFailed())
                return;
            finish = Qt::Key_Return;
        }
        // If 20 or more SDUs had already gone out while typing, the new count could not be tested,
        // so the run reports a slow machine rather than a panel fault.
        QVERIFY2(r.sdusSent() < 20, "too slow a machine for the test: 20 SDUs went out while typing");
        QTest::keyClick(r.times, Qt::Key(finish));
        QVERIFY(QTest::qWaitFor([&] { return !r.panel.isRepeating(); }, 30000));
        // Nothing more is on its way once the link's queue is empty.
        QVERIFY(QTest::qWaitFor([&] { return r.sdusSent() >= 20 && r.rig.link.queuedFrames() == 0; }, 30000));
        QCOMPARE(r.sdusSent(), 20);
    }

    // A window coming up over the panel while Times is half typed is no end of the edit.
    void timesHalfTypedUnderAnotherWindowKeepsTheCount()
    {
        SlowRepeatRig r;
        QVERIFY(r.opened);
        r.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.panel));
        QApplication::setActiveWindow(&r.panel);
        r.times->setText("1000000");
        r.panel.on_pushButton_send_clicked();
        QVERIFY(QTest::qWaitFor([&] { return r.sdusSent() >= 2; }, 30000));
        QTest::mouseClick(r.times, Qt::LeftButton);
        QTRY_VERIFY(r.times->hasFocus());
        QTest::keyClick(r.times, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(r.times, Qt::Key_2);
        // An information box over the panel takes focus from Times; toldBy returns its text once
        // it has been answered.
        const QString told = HexBoxInput::toldBy(
            [&] { CFlatMessage::information(&r.panel, QStringLiteral("Dongle1: Info"), QStringLiteral("elsewhere")); });
        QCOMPARE(told, QStringLiteral("elsewhere"));
        const int before = r.sdusSent();
        // At least two more SDUs under the old count show that losing focus to the box did not end
        // the edit with "2".
        QVERIFY(QTest::qWaitFor([&] { return r.sdusSent() >= before + 2 || !r.panel.isRepeating(); }, 30000));
        QVERIFY2(r.panel.isRepeating(), qPrintable(QString::number(r.sdusSent())));
        QCOMPARE(r.times->text(), QStringLiteral("2"));
    }

    void timesZeroSendsNothing()
    {
        PanelRig r;
        r.panel->setParameters("3", "1000");
        // Repeat is ticked with Times left as the panel sets it.
        child<QCheckBox>(r.panel, "checkBox_repeat")->click();
        r.panel->on_pushButton_send_clicked();
        QVERIFY(QTest::qWaitFor([&] { return !r.panel->isRepeating(); }, 30000));
        QTest::qWait(50);
        QVERIFY(r.framesOf("06@0E").isEmpty());
    }

    // Lines at ERROR level logged since `from`.
    static int errorLinesSince(const RecordingLogger &recorder, int from)
    {
        int count = 0;
        const auto lines = recorder.lines();
        for (int i = from; i < lines.size(); ++i)
            count += lines.at(i).second == LogLevel::Error ? 1 : 0;
        return count;
    }

    void aRepeatEndsAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("line");
        // Unticking Repeat is a stop the user asked for and logs no ERROR line; each row's
        // expected line is null for that case.
        QTest::newRow("Repeat unticked") << "untick" << QString();
        QTest::newRow("port closed") << "close" << "Repeated sending of ISO data stopped: the port was closed.";
        QTest::newRow("send refused") << "no link" << "send send iso data message failed";
    }
    void aRepeatEndsAtOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, line);
        PanelRig r;
        QVERIFY(r.opened);
        // Without a link every send is refused, as on a port that went away.
        manageCISWidget unlinked(nullptr, &r.rig.logs, &r.settings, "96", r.dongleName);
        manageCISWidget *panel = how == "no link" ? &unlinked : r.panel;
        panel->setParameters("3", "1000");
        child<QCheckBox>(panel, "checkBox_repeat")->click();
        child<QLineEdit>(panel, "lineEdit_times")->setText("1000000");
        panel->on_pushButton_send_clicked();
        QVERIFY(panel->isRepeating());
        const int linesBefore = r.rig.recorder->lines().size();
        if (how == "untick") {
            QVERIFY(r.waitForFrameOf("06@0E"));
            child<QCheckBox>(panel, "checkBox_repeat")->click();
            QVERIFY(!panel->isRepeating());
            // Times stays editable.
            QVERIFY(child<QLineEdit>(panel, "lineEdit_times")->isEnabled());
        } else if (how == "close") {
            QVERIFY(r.waitForFrameOf("06@0E"));
            r.rig.link.closePort();
            QVERIFY(!panel->isRepeating());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !panel->isRepeating(); }, 30000));
        }
        const int framesAtEnd = r.framesOf("06@0E").size();
        QTest::qWait(300);
        QVERIFY(!panel->isRepeating());
        // Frames already queued on the link may still arrive after the end, at most
        // MaxQueuedFrames of them. Closing the port takes the queue with it, so that row skips the
        // bound.
        if (how != "close")
            QVERIFY(r.framesOf("06@0E").size() <= framesAtEnd + IsoRepeatPacer::MaxQueuedFrames);
        // One ERROR line says why, however long the repeat was meant to run.
        QCOMPARE(errorLinesSince(*r.rig.recorder, linesBefore), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QCOMPARE(r.rig.recorder->count(line), 1);
    }

    void sendFileChecksTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind"); // "file", "missing", "folder"
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << QByteArray::fromHex("a1b2c3") << "file" << QString();
        // Max SDU is 4 in this test, so three bytes fit and five do not.
        QTest::newRow("too long") << QByteArray(5, 'x') << "file"
                                  << "The ISO send File data length is large than Max SDU.";
        QTest::newRow("missing") << QByteArray() << "missing" << "The ISO send file is wrong.";
        // The folder's own path is returned as the chosen file: it exists but cannot be read as a
        // file.
        QTest::newRow("not a readable file") << QByteArray() << "folder" << "The ISO send file is wrong.";
    }
    void sendFileChecksTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = kind == "folder" ? folder.path() : folder.filePath("sdu.bin");
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
        }
        PanelRig r;
        r.panel->setParameters("4", "1000");
        // The file chooser is replaced for this test; PanelRig's destructor restores it.
        setFileChooser([path](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return path;
        });
        ModalAnswerer answerer;
        if (!message.isEmpty())
            answerer.click("m_pbOk");
        r.panel->on_pushButton_sendFile_clicked();
        if (!message.isEmpty()) {
            QVERIFY(answerer.waitUntilAnswered());
            QCOMPARE(answerer.seen().first().text, message);
            QTest::qWait(50);
            QVERIFY(r.framesOf("06@0E").isEmpty());
            return;
        }
        // A file that fits is also shown in the box, bytes joined with colons, before it goes out.
        QCOMPARE(child<QTextEdit>(r.panel, "textEdit_sendData")->toPlainText(), QStringLiteral("a1:b2:c3"));
        QVERIFY(r.waitForFrameOf("06@0E"));
        QCOMPARE(FrameBuilder::payloadOf(r.framesOf("06@0E").first()), QByteArray::fromHex("60000300a1b2c3"));
    }

    // A nearly full disk keeps DEBUG and INFO lines out of the log files, not
    // received data out of its file.
    void receivedSdusGoToTheFileAndTheLastTenToTheTable_data()
    {
        QTest::addColumn<bool>("diskNearlyFull");
        QTest::newRow("room on the disk") << false;
        QTest::newRow("disk nearly full") << true;
    }

    void receivedSdusGoToTheFileAndTheLastTenToTheTable()
    {
        QFETCH(bool, diskNearlyFull);
        PanelRig r;
        QVERIFY(r.opened);
        std::unique_ptr<FreeDiskSpace> disk;
        if (diskNearlyFull)
            disk = std::make_unique<FreeDiskSpace>(100 * FreeDiskSpace::MiB);
        // Removes any file a previous run left, so the comparison below sees only these 11
        // records.
        QFile::remove(r.panel->receiveFilePath());
        // Through the wire, as the page relays them.
        QByteArray expected;
        for (int i = 0; i < 11; ++i) {
            // SDU i has time stamp 1000·i, packet SN i and the single byte i.
            const QMap<QString, QByteArray> fields = receiveFields(96, 1000u * i, quint16(i), 0, QByteArray(1, char(i)));
            r.panel->onReceiveIsoData(fields);
            expected += IsoDataCodec::receiveRecord(fields, receiveLayout());
        }
        QFile file(r.panel->receiveFilePath());
        QVERIFY(r.panel->receiveFilePath().contains(r.dongleName + "/ISO_receive_data/96/data.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        // Eleven SDUs arrive and the table keeps MaxRows of them. Its first row has SN 1, so the
        // oldest row, SN 0, was dropped while the file keeps all eleven.
        QCOMPARE(r.panel->receiveModel()->rowCount(), manageCISWidget::MaxRows);
        QCOMPARE(r.panel->receiveModel()->index(0, 1).data().toString(), QStringLiteral("1"));
        r.panel->on_pushButton_clear_clicked();
        QCOMPARE(r.panel->receiveModel()->rowCount(), 0);
        // Clearing the table leaves the file untouched.
        QCOMPARE(QFileInfo(r.panel->receiveFilePath()).size(), expected.size());
    }

    void receiveFileRemovedWhileOpenIsRecreated()
    {
        PanelRig r;
        const QMap<QString, QByteArray> first = receiveFields(96, 1, 1, 0, QByteArray::fromHex("01"));
        const QMap<QString, QByteArray> second = receiveFields(96, 2, 2, 0, QByteArray::fromHex("02"));
        r.panel->onReceiveIsoData(first);
        // The file is deleted between two records; the next record must make a new file holding
        // that record alone.
        QVERIFY(QFile::remove(r.panel->receiveFilePath()));
        r.panel->onReceiveIsoData(second);
        QFile file(r.panel->receiveFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), IsoDataCodec::receiveRecord(second, receiveLayout()));
    }

    void aNewPanelKeepsTheEarlierReceiveFile()
    {
        const QString dongle = QStringLiteral("isopanel-keep-%1").arg(QCoreApplication::applicationPid());
        const QMap<QString, QByteArray> first = receiveFields(96, 1, 1, 0, QByteArray::fromHex("01"));
        const QMap<QString, QByteArray> second = receiveFields(96, 2, 2, 0, QByteArray::fromHex("02"));
        const QMap<QString, QByteArray> third = receiveFields(96, 3, 3, 0, QByteArray::fromHex("03"));
        // A fixed modification time makes the name the next panel gives the kept file predictable.
        const QDateTime earlier(QDate(2026, 12, 10), QTime(10, 42, 7));
        QString path;
        // A stream that comes back gets a new panel each time, as does a restart.
        for (const auto &fields : {first, second, third}) {
            // Each new panel finds the file the previous one wrote and keeps it under a name made
            // from its modification time.
            manageCISWidget panel(nullptr, nullptr, nullptr, "96", dongle);
            path = panel.receiveFilePath();
            panel.onReceiveIsoData(fields);
            QFile written(path);
            // The file is opened for writing because setFileTime works on an open file.
            QVERIFY(written.open(QIODevice::ReadWrite));
            QVERIFY(written.setFileTime(earlier, QFileDevice::FileModificationTime));
        }
        const QDir folder = QFileInfo(path).dir();
        QFile kept(folder.filePath("data-2026-12-10_10-42-07.txt"));
        // The second kept file has the same modification time, so its name takes the suffix -2
        // instead of overwriting the first.
        QFile keptToo(folder.filePath("data-2026-12-10_10-42-07-2.txt"));
        QFile current(path);
        QVERIFY(kept.open(QIODevice::ReadOnly) && keptToo.open(QIODevice::ReadOnly) && current.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), IsoDataCodec::receiveRecord(first, receiveLayout()));
        QCOMPARE(keptToo.readAll(), IsoDataCodec::receiveRecord(second, receiveLayout()));
        QCOMPARE(current.readAll(), IsoDataCodec::receiveRecord(third, receiveLayout()));
        // An empty earlier file is not worth a name of its own.
        current.close();
        // The current file is emptied before a new panel starts; an empty file is not kept, so the
        // folder still holds three files.
        QVERIFY(QFile::resize(path, 0));
        {
            manageCISWidget panel(nullptr, nullptr, nullptr, "96", dongle);
            panel.onReceiveIsoData(first);
        }
        QCOMPARE(folder.entryList(QDir::Files).size(), 3);
        QDir(Platform::dataFolder() + QLatin1Char('/') + dongle).removeRecursively();
    }

    void aFailedReceiveFileIsToldOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        // Every row expects the same opening and then the file's path; the ending depends on
        // whether the file was written before.
        QTest::newRow("full disk") << QStringLiteral("no room")
                                   << QStringLiteral("Received ISO data of handle 96 are no longer written to ");
        QTest::newRow("disk fills within a record")
            << QStringLiteral("limit") << QStringLiteral("Received ISO data of handle 96 are no longer written to ");
        QTest::newRow("folder cannot be made")
            << QStringLiteral("folder") << QStringLiteral("Received ISO data of handle 96 cannot be written to ");
        QTest::newRow("a link in place of the file")
            << QStringLiteral("link") << QStringLiteral("Received ISO data of handle 96 cannot be written to ");
    }
    void aFailedReceiveFileIsToldOnce()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        PanelRig r;
        const QString path = r.panel->receiveFilePath();
        const QString folder = QFileInfo(path).absolutePath();
        const QMap<QString, QByteArray> first = receiveFields(96, 1, 1, 0, QByteArray::fromHex("01"));
        std::unique_ptr<FileSizeLimit> limit;
        QTemporaryDir outside;
        const QString theirs = outside.filePath(QStringLiteral("theirs.txt"));
        if (fault == QLatin1String("no room")) {
            // A size limit of 0 makes any write to the receive file fail.
            limit = std::make_unique<FileSizeLimit>(0);
            QVERIFY(limit->isSet());
        } else if (fault == QLatin1String("link")) {
            // Planted by someone who can write into the data folder.
            QVERIFY(QDir().mkpath(folder));
            // A symbolic link at the receive file's path, pointing outside the data folder. The
            // file must not be written through it; the check below finds the outside folder still
            // empty.
            QVERIFY(QFile::link(theirs, path));
        } else if (fault == QLatin1String("folder")) {
            // A file where the handle's folder belongs.
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            // A plain file at the handle's folder path, so the folder cannot be made.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // Room for the first record and a few bytes of the next.
            r.panel->onReceiveIsoData(first);
            limit = std::make_unique<FileSizeLimit>(
                quint64(IsoDataCodec::receiveRecord(first, receiveLayout()).size()) + 10);
            QVERIFY(limit->isSet());
        }
        const int linesBefore = r.rig.recorder->lines().size();
        const int rowsBefore = r.panel->receiveModel()->rowCount();
        ModalAnswerer answerer;
        answerer.click("m_pbOk");
        r.panel->onReceiveIsoData(receiveFields(96, 2, 2, 0, QByteArray::fromHex("02")));
        QVERIFY(answerer.waitUntilAnswered());
        // The limit is lifted as soon as the box has been answered, so later checks and cleanup
        // run with room again.
        limit.reset();
        const QString text = answerer.seen().first().text;
        QVERIFY2(text.startsWith(told + path + QStringLiteral(": ")), qPrintable(text));
        // The reason after the colon must not be empty; the 2 counts ": ".
        QVERIFY2(text.size() > told.size() + path.size() + 2, qPrintable(text)); // the reason
        if (fault == QLatin1String("link")) {
            QCOMPARE(text.mid(told.size() + path.size() + 2), QStringLiteral("it is a symbolic link"));
            QVERIFY(QDir(outside.path()).isEmpty());
        }
        const int linesAfterFirst = r.rig.recorder->lines().size();
        // One ERROR line for the failure, however the file failed.
        QCOMPARE(errorLinesSince(*r.rig.recorder, linesBefore), 1);
        // Later SDUs are still shown, without another line or box.
        ModalAnswerer none;
        r.panel->onReceiveIsoData(receiveFields(96, 3, 3, 0, QByteArray::fromHex("03")));
        QTest::qWait(50);
        QVERIFY(none.seen().isEmpty());
        QCOMPARE(r.rig.recorder->lines().size(), linesAfterFirst);
        // Both later SDUs still reach the table, two rows more, while nothing more is logged or
        // shown.
        QCOMPARE(r.panel->receiveModel()->rowCount(), rowsBefore + 2);
    }

    void twoDonglesNeverShareAReceiveFile()
    {
        manageCISWidget first(nullptr, nullptr, nullptr, "96", "dongle A");
        manageCISWidget second(nullptr, nullptr, nullptr, "96", "dongle B");
        // A dongle name of "../.." must not lead the receive file out of the data folder once the
        // path is cleaned.
        manageCISWidget sneaky(nullptr, nullptr, nullptr, "96", "../..");
        QVERIFY(first.receiveFilePath() != second.receiveFilePath());
        QVERIFY(QDir::cleanPath(sneaky.receiveFilePath()).startsWith(Platform::dataFolder() + "/"));
    }

    void saveCopiesTheReceiveFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("new file") << false << true << false;
        QTest::newRow("over an existing file") << true << true << false;
        QTest::newRow("folder not writable") << false << false << false;
        QTest::newRow("over an existing file on a full disk") << true << true << true;
    }
    void saveCopiesTheReceiveFile()
    {
        QFETCH(bool, existing);
        QFETCH(bool, writable);
        QFETCH(bool, fullDisk);
        QTemporaryDir folder;
        // The unwritable target sits in folders that do not exist.
        const QString target = writable ? folder.filePath("copy.txt") : folder.filePath("missing/folder/copy.txt");
        // The old text is longer than the copy, so a copy that left its tail behind would fail the
        // comparison at the end.
        const QByteArray old("an older and much longer text than the copy");
        if (existing) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        PanelRig r;
        r.panel->onReceiveIsoData(receiveFields(96, 5, 6, 0, QByteArray::fromHex("abcd")));
        setFileChooser([target](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return target;
        });
        // The record is longer than the disk has room for.
        std::unique_ptr<FileSizeLimit> limit;
        if (fullDisk) {
            // Room for the old text plus four bytes, less than the copy needs.
            limit = std::make_unique<FileSizeLimit>(old.size() + 4);
            QVERIFY(limit->isSet());
        }
        ModalAnswerer answerer;
        QString told;
        const bool fails = fullDisk || !writable;
        if (fails) {
            // The handler lifts the limit before reading the box and clicking OK.
            answerer.answerWith([&told, &limit](QWidget *box) {
                limit.reset();
                told = ModalAnswerer::describe(box).text;
                box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
            });
        }
        r.panel->on_pushButton_save_clicked();
        if (fails) {
            QVERIFY(answerer.waitUntilAnswered());
            QVERIFY2(told.startsWith(QStringLiteral("Copy Save File Error!\n") + target + QStringLiteral(": ")),
                     qPrintable(told));
            QCOMPARE(r.rig.recorder->count("Copy Save File Error!"), 1);
            if (existing) {
                QFile kept(target);
                QVERIFY(kept.open(QIODevice::ReadOnly));
                QCOMPARE(kept.readAll(), old);
                // A failed save over an existing file keeps the old file whole and tells the user
                // so.
                QVERIFY(told.contains(QStringLiteral("left as it was")));
            }
            // No file but the one that was there before may be left in the folder.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), existing ? QStringList{"copy.txt"} : QStringList());
            return;
        }
        QFile source(r.panel->receiveFilePath());
        QFile copy(target);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // On success the copy is byte for byte the receive file.
        QCOMPARE(copy.readAll(), source.readAll());
    }

    void saveCancelledIsLogged()
    {
        PanelRig r;
        // The chooser returns an empty path, as it does when cancelled.
        setFileChooser([](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return QString();
        });
        r.panel->on_pushButton_save_clicked();
        QCOMPARE(r.rig.recorder->count("Save File Error!"), 1);
    }

    void broadcastModeShowsOnePart()
    {
        // Handle "4095" and no link, settings or logs: only the layout is tested here.
        manageCISWidget panel(nullptr, nullptr, nullptr, "4095", "isopanel-mode");
        panel.show();
        // Broadcast shows only the receive part and the other mode only the send part, which is
        // why the panel is shown first.
        panel.setBroadcastMode(true);
        QVERIFY(child<QWidget>(&panel, "frame_rcvData")->isVisible());
        QVERIFY(!child<QWidget>(&panel, "frame_sendData")->isVisible());
        panel.setBroadcastMode(false);
        QVERIFY(!child<QWidget>(&panel, "frame_rcvData")->isVisible());
        QVERIFY(child<QWidget>(&panel, "frame_sendData")->isVisible());
        panel.disableInterval();
        QVERIFY(!child<QLineEdit>(&panel, "lineEdit_interval")->isEnabled());
    }
};

// QTEST_MAIN makes the application object widgets need, where a GUI-less main would not do.
QTEST_MAIN(TestIsoPanel)
#include "tst_isopanel.moc"
