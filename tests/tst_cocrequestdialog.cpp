/*
 * Drives the Create COC request dialog against a linked dongle rig and checks the one reply frame
 * it sends, the signal it emits on acceptance, the refusals it shows in modal boxes, and its
 * defaults when the request lacks fields. Each reply case builds a request map, opens the dialog,
 * may type a local MTU, clicks Accept or Reject and reads the frame back from the rig's dongle. In
 * the payloads traced here, byte 0 is 01 for accept and 00 for reject, bytes 1–2 carry the peer
 * CID, bytes 3–4 the local CID, bytes 5–6 the credits and bytes 7–8 the local MTU, each
 * little-endian, and the last byte is the condix.
 */
#include "ccreatecocreqdlg.h"
#include "framebuilder.h"
#include "l2caprig.h"
#include "linkrig.h"
#include "modalanswerer.h"
#include "recordinglogger.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>

// The request dialog on its own, on a real link: what it shows and the bytes
// of its one reply.
class TestCocRequestDialog : public QObject
{
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
    void missingRequestFieldsShowEmpty();
    void aCidInUseIsNotAccepted();
    void waitsTwentyNineSecondsByDefault();
};

// Each row gives the condix passed to the dialog, the text typed into the local MTU edit (empty
// keeps the initial value), whether Accept or Reject is clicked last, the expected payload, and
// the text of the refusal box expected on a first Accept click.
void TestCocRequestDialog::reply_data()
{
    QTest::addColumn<QString>("condix");
    QTest::addColumn<QString>("mtu");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("box"); // a refusal of what was typed, before the click


    // With nothing typed, the MTU bytes read 17 00, which is 23 little-endian and the lowest value
    // the MTU refusal accepts.
    QTest::newRow("accept, initial values") << "0" << "" << true << QByteArray::fromHex("0140004000ff001700170000")
                                            << QString();
    QTest::newRow("reject, initial values") << "0" << "" << false << QByteArray::fromHex("0040004000ff001700170000")
                                            << QString();
    // Condix 12 shows only in the last byte, as 0c.
    QTest::newRow("accept, condix 12") << "12" << "" << true << QByteArray::fromHex("0140004000ff00170017000c")
                                       << QString();
    QTest::newRow("reject, condix 12") << "12" << "" << false << QByteArray::fromHex("0040004000ff00170017000c")
                                       << QString();
    // Below the edit's minimum: Accept is refused where it was typed, and
    // nothing goes out; a refusal carries the value of a refusal without edits.
    QTest::newRow("accept, MTU 5") << "0" << "5" << false << QByteArray::fromHex("0040004000ff001700170000")
                                   << "Local MTU: \"5\" cannot be sent; enter a whole number from 23 to 2048.";
    // Reject sends the plain refusal payload even though the typed MTU 5 is out of range, so
    // rejecting does not check the edit.
    QTest::newRow("reject, MTU 5") << "0" << "5" << false << QByteArray::fromHex("0040004000ff001700170000")
                                   << QString();
    // 300 is 0x012C, so bytes 7–8 change from 17 00 to 2c 01 while every other byte matches the
    // first accept row.
    QTest::newRow("accept, MTU 300") << "0" << "300" << true << QByteArray::fromHex("0140004000ff002c01170000")
                                     << QString();
}

void TestCocRequestDialog::reply()
{
    QFETCH(QString, condix);
    QFETCH(QString, mtu);
    QFETCH(bool, accept);
    QFETCH(QByteArray, payload);
    QFETCH(QString, box);

    LinkRig rig(QStringLiteral("coc-request"), 5);
    QVERIFY(rig.openAndSync());
    // Drops the frames received while the rig opened and synced, so the counts below see only the
    // dialog's reply.
    rig.dongle.clearReceived();
    QMap<QString, QString> request{{"le_psm", "128"}, {"peer_cid", "64"}, {"peer_mtu", "512"}, {"peer_mps", "247"},
                                   {"condix", condix}};
    // Created on the heap because the dialog deletes itself on close; the QPointer below turns
    // null when that happens.
    auto *dialog = new CCreateCOCReqDlg(&rig.link, &rig.logs, request, condix);
    QPointer<CCreateCOCReqDlg> alive(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelLocalPSM"))->text(), QStringLiteral("128"));
    if (!mtu.isEmpty())
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdiLocaltMTU"))->setText(mtu);

    QStringList acceptedCids;
    QMap<QString, QString> fields;
    ChannelInfo channel;
    // The slot copies out the CID, channel info and values of the accept signal; a reject must
    // leave acceptedCids empty.
    connect(dialog, &CCreateCOCReqDlg::receiveCOCRequest,
            [&](const QString &cid, ChannelInfo &info, const QMap<QString, QString> &values) {
                acceptedCids << cid;
                channel = info;
                fields = values;
            });
    dialog->show();
    // The answerer is told to press the box's m_pbOk before Accept is clicked, because the refusal
    // box is modal and the click does not return until it closes.
    if (!box.isEmpty()) {
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
        QVERIFY(answerer.allAnswered());
        QCOMPARE(answerer.seen().value(0).text, box);
        // After the refusal the dialog stays open and no frame has gone out, so the final click
        // below still sends the one reply.
        QVERIFY(dialog->isVisible());
        QCOMPARE(rig.dongle.receivedCount(), 0);
    }
    dialog->findChild<QPushButton *>(accept ? QStringLiteral("pushButtonAccept") : QStringLiteral("pushButtonReject"))
        ->click();
    QVERIFY(rig.dongle.waitForFrames(1));
    // The extra 30 ms after the first frame gives a second frame, if one were sent, time to arrive
    // before the count is checked.
    QTest::qWait(30);
    QCOMPARE(rig.dongle.receivedCount(), 1);
    const QByteArray frame = rig.dongle.receivedFrames().first().bytes;
    // The id 04@07 matches the 04 07 that follow aa in the refusal frame checked in the next test.
    QCOMPARE(rig.dongle.receivedFrames().first().id, QStringLiteral("04@07"));
    QCOMPARE(L2capRig::payloadOf(frame), payload);
    QCOMPARE(acceptedCids.size(), accept ? 1 : 0);
    if (accept) {
        QCOMPARE(acceptedCids.first(), QStringLiteral("64"));
        QCOMPARE(fields.value("local_psm"), QStringLiteral("128"));
        QCOMPARE(fields.value("accept"), QStringLiteral("1"));
        QCOMPARE(channel.psmValues.value("PSM"), QStringLiteral("128"));
        // The local MTU kept in the channel info equals the mtu value the signal carried.
        QCOMPARE(channel.localValues.value("MTU"), fields.value("mtu"));
        QCOMPARE(channel.remoteValues.value("MTU"), QStringLiteral("512"));
        QCOMPARE(channel.remoteValues.value("Initial Credits"), QStringLiteral("xxx"));
    } else {
        // The reject entry shows the sent frame without its last byte as raw data, followed by an
        // empty field list.
        QVERIFY(rig.recorder->texts().contains(QStringLiteral("Downlink Command Name: Reject Create COC Request\r\n")
                                               + QStringLiteral("Raw Data: ")
                                               + QString::fromLatin1(frame.left(frame.size() - 1).toHex())
                                               + QStringLiteral("\r\nField Data: ")));
    }
    // The dialog deletes itself when it closes.
    QVERIFY(QTest::qWaitFor([&] { return alive.isNull(); }));
}

// Built without link or logs and with a request holding only le_psm and condix, to show what the
// dialog fills in by itself.
void TestCocRequestDialog::missingRequestFieldsShowEmpty()
{
    QMap<QString, QString> request{{"le_psm", "1"}, {"condix", "0"}};
    CCreateCOCReqDlg dialog(nullptr, nullptr, request, QStringLiteral("0"));
    // The dialog lives on the stack here, so delete-on-close is turned off to keep it from
    // deleting itself.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelPeerMTU"))->text(), QString());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelPeerCID"))->text(), QString());
    // Missing request fields leave the peer labels empty, while the local CID and credits start at
    // 64 and 255.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditLocalCID"))->text(), QStringLiteral("64"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditLocalCredits"))->text(), QStringLiteral("255"));
    // Text from the wire is never read as markup.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelLocalPSM"))->textFormat(), Qt::PlainText);
    // The frame is aa, then 04 07, then the length 0c 00 for its 12 payload bytes; the peer CID
    // bytes are 00 00 because the request had no peer_cid.
    QCOMPARE(dialog.refusalFrame(), QByteArray::fromHex("aa04070c000000004000ff001700170000"));
}

void TestCocRequestDialog::aCidInUseIsNotAccepted()
{
    LinkRig rig(QStringLiteral("coc-request"), 5);
    QVERIFY(rig.openAndSync());
    rig.dongle.clearReceived();
    QMap<QString, QString> request{{"le_psm", "128"}, {"peer_cid", "70"}, {"condix", "0"}};
    auto *dialog = new CCreateCOCReqDlg(&rig.link, &rig.logs, request, QStringLiteral("0"));
    QPointer<CCreateCOCReqDlg> alive(dialog);
    // The predicate marks only 64, the dialog's default local CID, as taken, so the first Accept
    // must be refused.
    dialog->setCidInUse([](const QString &key) { return key == QLatin1String("64"); });
    dialog->show();
    // A box in the dialog says why; the dialog stays for another CID.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("Local CID 64 is already in use on this connection; choose another."));
    // A 50 ms pause gives any frame that did go out time to reach the dongle before the count of
    // zero is checked.
    QTest::qWait(50);
    QCOMPARE(rig.dongle.receivedCount(), 0);
    QVERIFY(alive);
    QVERIFY(dialog->isVisible());
    // The refusal text is written to the rig's log as well as shown in the box.
    QVERIFY(rig.recorder->texts().contains(
        QStringLiteral("Local CID 64 is already in use on this connection; choose another.")));
    // Another CID goes through.
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditLocalCID"))->setText(QStringLiteral("65"));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
    QVERIFY(rig.dongle.waitForFrames(1));
    // Bytes 3–4 of the payload carry the local CID little-endian, so 65 is written as 41 00.
    QCOMPARE(L2capRig::payloadOf(rig.dongle.receivedFrames().first().bytes).mid(3, 2), QByteArray::fromHex("4100"));
    QVERIFY(QTest::qWaitFor([&] { return alive.isNull(); }));
}

// Built with an empty request and no link; the dialog's own timer must already be running at 29000
// ms when construction returns.
void TestCocRequestDialog::waitsTwentyNineSecondsByDefault()
{
    QMap<QString, QString> request;
    CCreateCOCReqDlg dialog(nullptr, nullptr, request, QStringLiteral("0"));
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // Only direct children are searched, so timers owned by child widgets do not count.
    const QList<QTimer *> timers = dialog.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    bool found = false;
    for (QTimer *timer : timers)
        found = found || (timer->isActive() && timer->interval() == 29000);
    QVERIFY(found);
}

// QTEST_MAIN creates a widget application, which the dialogs need.
QTEST_MAIN(TestCocRequestDialog)
#include "tst_cocrequestdialog.moc"
