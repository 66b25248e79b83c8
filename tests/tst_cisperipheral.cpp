/*
 * Tests the peripheral side of a CIS: the dialog that answers a peer's CIS request
 * (ReceiveCISSlavePara) and the page that runs an established stream (SlaveCISWidget). Frames are
 * built by IsoBehaviour and parsed by CCommand into the field maps these widgets are constructed
 * from. Some tests run offline with null link and logs; others run over a LinkRig whose simulated
 * dongle records each frame sent and can refuse commands. rowsOf reads back the labels the user
 * sees, so checks compare displayed text. Pages store data under the "cisperipheral-test" folder,
 * which cleanupTestCase removes.
 */
#include "ccommand.h"
#include "framebuilder.h"
#include "datafolder.h"
#include "linkrig.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "receivecisslavepara.h"
#include "receivedatatablemodel.h"
#include "simbehaviour_iso.h"
#include "slaveciswidget.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QtTest>

namespace {

// Runs a built uplink frame through CCommand's parser, with no owner, and returns the named fields
// it fills, the form the dialog and page constructors take.
QMap<QString, QByteArray> parsed(const QByteArray &frame)
{
    QMap<QString, QByteArray> fields;
    CCommand::parseUpLinkCmd(nullptr, frame, fields);
    return fields;
}

// "title=value" of each row of a two-column grid of labels.
QStringList rowsOf(QWidget *widget)
{
    QStringList rows;
    auto *grid = widget->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    // A missing "gridLayout" gives an empty list instead of a crash; the loop condition checks the
    // pointer on every pass.
    for (int row = 0; grid && row < grid->rowCount(); ++row) {
        QLayoutItem *title = grid->itemAtPosition(row, 0);
        QLayoutItem *value = grid->itemAtPosition(row, 1);
        // A row with only one of its two cells filled is skipped, so a field the widget leaves out
        // shows up as a shorter list rather than a half row.
        if (title && value)
            rows << qobject_cast<QLabel *>(title->widget())->text() + "="
                        + qobject_cast<QLabel *>(value->widget())->text();
    }
    return rows;
}

} // namespace

class TestCisPeripheral : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The page's disconnect signal carries a uint64_t, and QSignalSpy needs the type
        // registered to record the argument that pageWorksItsStream reads back with
        // value<uint64_t>().
        qRegisterMetaType<uint64_t>("uint64_t");
    }

    void cleanupTestCase()
    {
        // Removes what the pages constructed with the folder name "cisperipheral-test" stored
        // during the run.
        QDir(Platform::dataFolder() + QStringLiteral("/cisperipheral-test")).removeRecursively();
    }

    void requestShowsItsFields()
    {
        // Request with ACL index 1, handle 0x20, CIG 2 and CIS 3; the handle row shows 0x20 in
        // decimal as 32, and the expected rows are in title order.
        ReceiveCISSlavePara dialog(nullptr, nullptr, parsed(IsoBehaviour::cisRequest(1, 0x20, 2, 3)));
        QCOMPARE(rowsOf(&dialog), QStringList({"ACL Connection Index=1", "CIG ID=2", "CIS Connection Handle=32",
                                                "CIS ID=3"}));
        // The dialog deletes itself when closed, which is why the live test holds it through a
        // QPointer and the stack-based test turns the attribute off.
        QVERIFY(dialog.testAttribute(Qt::WA_DeleteOnClose));
    }

    void answersCarryTheRequestedHandle_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("id");
        // Accept answers under 06@05 and reject under 06@06; closing from the title bar sends
        // nothing, marked by an empty id.
        QTest::newRow("accept") << "pushButton_accept" << "06@05";
        QTest::newRow("reject") << "pushButton_reject" << "06@06";
        QTest::newRow("title bar") << ModalAnswerer::CloseButton << QString();
    }
    void answersCarryTheRequestedHandle()
    {
        QFETCH(QString, button);
        QFETCH(QString, id);
        LinkRig rig(QStringLiteral("cisrequest"), 2);
        QVERIFY(rig.openAndSync());
        QPointer<ReceiveCISSlavePara> dialog =
            new ReceiveCISSlavePara(&rig.link, &rig.logs, parsed(IsoBehaviour::cisRequest(1, 0x20, 2, 3)));
        // The answerer is armed before exec() so it can press the button while exec's nested event
        // loop runs.
        ModalAnswerer answerer;
        answerer.click(button);
        dialog->exec();
        QVERIFY(answerer.waitUntilAnswered());
        // Waiting for the QPointer to clear confirms the dialog deleted itself; the short wait
        // after it lets a frame sent on close reach the dongle before it is counted.
        QVERIFY(QTest::qWaitFor([&] { return !dialog; }, 30000));
        QTest::qWait(50);
        if (id.isEmpty()) {
            QCOMPARE(rig.dongle.receivedCount(), 0);
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return rig.dongle.receivedIds().contains(id); }, 30000));
        // The answer's payload is the requested handle 0x20, low byte first: 20 00.
        QCOMPARE(FrameBuilder::payloadOf(rig.dongle.receivedBytesOf(id).first()), QByteArray::fromHex("2000"));
    }

    void aRequestWithoutHandleIsNotAnswered()
    {
        RecordingLogger *recorder = new RecordingLogger;
        LogManager logs(QStringLiteral("cisrequest-bad"));
        logs.addLogger(recorder);
        QMap<QString, QByteArray> fields = parsed(IsoBehaviour::cisRequest(1, 0x20, 2, 3));
        // Without the handle field neither button can answer, so each click only logs an error and
        // the dialog stays open; two clicks give a count of 2.
        fields.remove("cis_connection_handle");
        ReceiveCISSlavePara dialog(nullptr, &logs, fields);
        // The dialog lives on the stack, so delete-on-close is turned off before any button could
        // close it.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        dialog.on_pushButton_accept_clicked();
        dialog.on_pushButton_reject_clicked();
        QVERIFY(dialog.isVisible());
        QCOMPARE(recorder->count("The CIS Request data is wrong."), 2);
    }

    void pageShowsTheStream()
    {
        SlaveCISWidget page(nullptr, nullptr, nullptr, parsed(IsoBehaviour::cisEstablished(0, 3839)),
                            "cisperipheral-test");
        // Handle 3839 reaches the page, its label, its panel (as the string "3839") and its grid
        // row.
        QCOMPARE(page.cisHandle(), quint64(3839));
        QCOMPARE(page.findChild<QLabel *>("label_connectHandle")->text(),
                 QStringLiteral("CIS Connection Handle: 3839"));
        QCOMPARE(page.panel()->handle(), QStringLiteral("3839"));
        QCOMPARE(rowsOf(&page), QStringList({"CIG Sync Delay(um)=1000", "CIS Connection Handle=3839",
                                             "CIS Sync Delay(um)=900", "PHY M2S=LE 2M", "PHY S2M=LE 2M",
                                             "Transport Latency M2S(um)=10000",
                                             "Transport Latency S2M(um)=10000"}));

        // Drops the M2S PHY and the handle and gives the S2M PHY the value 3: the handle falls
        // back to 0, the grid loses two of its seven rows (5 left) and the S2M PHY row shows empty
        // text.
        QMap<QString, QByteArray> odd = parsed(IsoBehaviour::cisEstablished(0, 5));
        odd.remove("phy_m2s");
        odd["phy_s2m"] = QByteArray(1, char(3));
        odd.remove("cis_connection_handle");
        SlaveCISWidget other(nullptr, nullptr, nullptr, odd, "cisperipheral-test");
        QCOMPARE(other.cisHandle(), quint64(0));
        const QStringList rows = rowsOf(&other);
        QCOMPARE(rows.size(), 5);
        QVERIFY(rows.contains("PHY S2M="));
    }

    void pageWorksItsStream()
    {
        LinkRig rig(QStringLiteral("cisperipheral"), 2);
        IsoBehaviour::install(rig.dongle);
        QVERIFY(rig.openAndSync());
        SlaveCISWidget first(&rig.link, &rig.logs, nullptr, parsed(IsoBehaviour::cisEstablished(0, 16)),
                             "cisperipheral-test");
        // Two pages on one link, handles 16 and 0x123, so each check can tell whether an uplink
        // reached only the page it names.
        SlaveCISWidget second(&rig.link, &rig.logs, nullptr, parsed(IsoBehaviour::cisEstablished(0, 0x123)),
                              "cisperipheral-test");
        QSignalSpy gone(&second, &SlaveCISWidget::disConnectSlaveCIS);

        // Typed data fits: the page gives its panel the largest SDU.
        rig.dongle.sendUplink(IsoBehaviour::receiveIsoData(0x123, 1, 2, 0, QByteArray::fromHex("77")));
        QVERIFY(QTest::qWaitFor([&] { return second.panel()->receiveModel()->rowCount() == 1; }, 30000));
        QCOMPARE(first.panel()->receiveModel()->rowCount(), 0);

        // The status is logged once, by the page that sent the data.
        rig.recorder->clear();
        // The dongle refuses the next 06@0E with status 6; both pages hear its result, and the
        // count of exactly 1 after a further 50 ms shows only the sending page logged it.
        rig.dongle.refuse(QStringLiteral("06@0E"), 6);
        second.panel()->findChild<QTextEdit *>("textEdit_sendData")->setPlainText("01");
        second.panel()->on_pushButton_send_clicked();
        QVERIFY(QTest::qWaitFor([&] { return rig.recorder->count("[SDK Result] Uplink Command Name:Send ISO Data "
                                                                 "Result:SDK ERR BUSY") > 0; },
                                30000));
        QTest::qWait(50);
        QCOMPARE(rig.recorder->count("[SDK Result] Uplink Command Name:Send ISO Data Result:SDK ERR BUSY"), 1);

        second.onSlaveDisconnect();
        QVERIFY(QTest::qWaitFor([&] { return rig.dongle.receivedIds().contains("06@0D"); }, 30000));
        // The disconnect payload is handle 0x123, low byte first: 23 01.
        QCOMPARE(FrameBuilder::payloadOf(rig.dongle.receivedBytesOf("06@0D").first()), QByteArray::fromHex("2301"));

        // A disconnection of handle 16 must not reach the second page; after 100 ms the spy is
        // still empty.
        rig.dongle.sendUplink(IsoBehaviour::cisDisconnected(16));
        QTest::qWait(100);
        QCOMPARE(gone.count(), 0);
        rig.dongle.sendUplink(IsoBehaviour::cisDisconnected(0x123, 0x99));
        QVERIFY(gone.wait(30000));
        // The event for 0x123, with reason 0x99, fires the signal once, carrying the page's
        // handle.
        QCOMPARE(gone.first().first().value<uint64_t>(), uint64_t(0x123));
    }

    void peripheralPanelTakesTypedData()
    {
        LinkRig rig(QStringLiteral("cisperipheral-send"), 2);
        IsoBehaviour *iso = IsoBehaviour::install(rig.dongle);
        QVERIFY(rig.openAndSync());
        SlaveCISWidget page(&rig.link, &rig.logs, nullptr, parsed(IsoBehaviour::cisEstablished(0, 16)),
                            "cisperipheral-test");
        // Colon-separated hex bytes as the user types them.
        page.panel()->findChild<QTextEdit *>("textEdit_sendData")->setPlainText("01:02:03");
        page.panel()->on_pushButton_send_clicked();
        QVERIFY(QTest::qWaitFor([&] { return iso->sentSdus().size() == 1; }, 30000));
        // The SDU handed to the simulated controller begins with handle 16, low byte first (10
        // 00), and ends with the three typed bytes 01 02 03.
        QCOMPARE(iso->sentSdus().first(), QByteArray::fromHex("10000300010203"));
    }
};

QTEST_MAIN(TestCisPeripheral)
#include "tst_cisperipheral.moc"
