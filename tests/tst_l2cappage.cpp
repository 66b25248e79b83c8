/*
 * Drives the L2CAP page (CL2capWidget) and its per-channel SDU widgets (CSduWidget) end to end
 * against a simulated dongle and peer held in an L2capRig. Each test opens the rig, sets how the
 * simulated peer will answer, then clicks the page's widgets by object name or calls its slots,
 * and checks the downlink frames the dongle received, the recorder's log lines, the widgets'
 * labels and the files on disk. Modal boxes and the peer's channel requests are answered by a
 * ModalAnswerer from inside their own event loops. File dialogs are replaced through
 * setFileChooser, and the cleanup slot puts the default chooser back after every test function so
 * that no lambda outlives the locals it captured.
 */
#include "cl2capwidget.h"
#include "csduwidget.h"
#include "datafolder.h"
#include "filechooser.h"
#include "filesizelimit.h"
#include "framebuilder.h"
#include "freediskspace.h"
#include "l2caprig.h"
#include "serialportthread.h"
#include "modalanswerer.h"
#include "logger.h"
#include "recordinglogger.h"
#include "simbehaviour_l2cap.h"
#include "unaskedwindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

namespace {

// Frame ids of three downlink commands, used to filter rig.downlinks() and to aim the dongle's
// faults and responders at one command; Create COC and Disconnect are written out as "04@01" and
// "04@13" where the tests use them.
const QString SendSdu = QStringLiteral("04@03");
const QString Credits = QStringLiteral("04@0B");
const QString Reply = QStringLiteral("04@07");

// Finds a descendant by object name, searching recursively as QObject::findChild does by default;
// it returns null when no child of that type and name exists, so a renamed widget in a .ui file
// shows up as a crash or a failed QVERIFY.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Formats bytes the way the receive view shows them, two lowercase hex digits per byte joined by
// colons, so {0x01, 0xAB} becomes "01:ab".
QString colonHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(':'));
}

// Fills every byte from the global generator; bounded(256) yields 0 to 255, so each byte value can
// occur and received data cannot be mistaken for a constant fill.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// Each private slot is one QtTest test function; a slot ending in _data is run first and supplies
// the rows that the slot of the same name without the suffix reads through QFETCH.
class TestL2capPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls cleanup after each test function and after each data row. Several tests install
    // a chooser lambda that captures a QTemporaryDir path by reference, so the default-constructed
    // FileChooserFunction is set back before that path goes out of scope.
    void cleanup() { setFileChooser(FileChooserFunction()); }

    void createCocSendsItsFrameAndListsTheChannelOnItsResult();
    void creationThatFailsListsNothing();
    void aFailedCreationFreesItsLocalCid_data();
    void aFailedCreationFreesItsLocalCid();
    void aCreationAnsweredAfterItsWaitStillOpensTheChannel();
    void acceptAfterAFailedCreationTakesTheDefaultCid();
    void acceptWithACidInUseSaysWhyAndWaitsForAnother();
    void aLocalCidInUseIsRefusedBeforeSending();
    void typedBytesLeaveOneSduAtATime();
    void creditErrorHoldsTheTransferUntilThePeerGrantsCredits();
    void aPeerThatGrantsNoCreditsIsToldAndClearOrCreditsEndTheWait_data();
    void aPeerThatGrantsNoCreditsIsToldAndClearOrCreditsEndTheWait();
    void sendFailureAbandonsTheTransfer();
    void fileTransferEndsWithOneFinishBox();
    void abandonedFileTransferSendsNothingMore();
    void sduTheLinkRefusesEndsTheTransfer();
    void clearStopsATransferUnderWay_data();
    void clearStopsATransferUnderWay();
    void aResultThatNeverComesEndsTheTransfer();
    void aRefusedSendSduEndsTheTransfer();
    void peerMtuOfZeroListsTheChannelButSendsNothing();
    void receivedSdusLandInTheFileAndTheView();
    void failedCreditResultAllowsTheNextAutomaticReturn();
    void refusedCreditReturnAllowsTheNextAutomaticReturn();
    void receivedDataIsNeverWiped();
    void receivedSdusAreWrittenOnANearlyFullDisk();
    void receivedDataNeverFollowsALink_data();
    void receivedDataNeverFollowsALink();
    void aDataFileThatFailsIsToldOnce_data();
    void aDataFileThatFailsIsToldOnce();
    void saveOverAnExistingFile_data();
    void saveOverAnExistingFile();
    void framesOfOtherConnectionsAndClosedChannelsAreIgnored();
    void statusesAreTakenOnlyAsOftenAsSent();
    void disconnectingShowsTheNextChannelOrThePlaceholder();
    void disconnectThatCannotBeSentExpectsNoStatus();
    void aTakenDisconnectionWithoutItsResultEndsAtTheNextRefusal_data();
    void aTakenDisconnectionWithoutItsResultEndsAtTheNextRefusal();
    void aDisconnectionWhoseResultFailedLeavesTheChannelOpen();
    void peerRequest_data();
    void peerRequest();
};

// One Create COC downlink leaves, and the channel is listed, selected, and given an enabled SDU
// widget only once the creation result names it.
void TestL2capPage::createCocSendsItsFrameAndListsTheChannelOnItsResult()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // The plan fixes what the simulated peer answers with. The checks below show the first three
    // fields come back as the remote MTU 512, MPS 247 and initial credits 10, and the last field
    // is the result status of the creation.
    rig.l2cap->setChannelPlan({512, 247, 10, L2capBehaviour::Success});
    // The checks further down show that 2048 ends up as the local MTU and 128 as the PSM; the
    // whole request payload is compared byte for byte just below.
    QVERIFY(rig.createChannel(64, 2048, 23, 10, 128));

    const QList<QByteArray> creates = rig.downlinks(QStringLiteral("04@01"));
    QCOMPARE(creates.size(), 1);
    QCOMPARE(L2capRig::payloadOf(creates.first()), QByteArray::fromHex("800040000a0000081700" "00"));

    // ChannelInfo holds three name-to-text maps, one for the PSM, one for the local side and one
    // for the remote side. The tree view shows the same groups.
    const ChannelInfo info = rig.page->channel(QStringLiteral("64"));
    QCOMPARE(info.psmValues.value("PSM"), QStringLiteral("128"));
    QCOMPARE(info.localValues.value("MTU"), QStringLiteral("2048"));
    QCOMPARE(info.localValues.value("Initial Credits"), QStringLiteral("91"));
    QCOMPARE(info.localValues.value("Remaining Credits"), QStringLiteral("91"));
    QCOMPARE(info.localValues.value("Consumed Credits"), QStringLiteral("0"));
    QCOMPARE(info.remoteValues.value("MTU"), QStringLiteral("512"));
    QCOMPARE(info.remoteValues.value("MPS"), QStringLiteral("247"));
    QCOMPARE(info.remoteValues.value("Initial Credits"), QStringLiteral("10"));

    auto *list = child<QListWidget>(rig.page.get(), "listWidget");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Channel [ID:64]"));
    QCOMPARE(rig.page->currentCid(), QStringLiteral("64"));
    QCOMPARE(rig.page->shownSduWidget(), rig.sdu(64));
    QVERIFY(rig.sdu(64)->isEnabled());

    // The tree model has the PSM on top-level row 0 with its value in column 1. Top-level row 1
    // groups the local values, whose third row is Initial Credits, and top-level row 2 groups the
    // remote values, whose first row is the MTU.
    auto *tree = child<QTreeView>(rig.page.get(), "treeView");
    QAbstractItemModel *model = tree->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Channel [ID:64] Details:"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("128"));
    QCOMPARE(model->index(2, 0, model->index(1, 0)).data().toString(), QStringLiteral("Initial Credits"));
    QCOMPARE(model->index(2, 1, model->index(1, 0)).data().toString(), QStringLiteral("91"));
    QCOMPARE(model->index(0, 1, model->index(2, 0)).data().toString(), QStringLiteral("512"));

    // The command's acknowledgement was awaited and taken.
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
}

// A creation result with a failing status (0x3A here) lists no channel and leaves nothing pending.
void TestL2capPage::creationThatFailsListsNothing()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({512, 247, 10, 0x3A});
    QVERIFY(rig.requestChannel(65));
    // The failed result changes nothing visible, so the test waits for its uplink log line
    // instead; otherwise the empty-list checks could pass before the result had even arrived.
    QVERIFY(L2capRig::waitUntil([&] {
        return rig.rig.recorder->texts().filter(QStringLiteral("Uplink Command Name:Creating COC Result:")).size() == 1;
    }));
    QVERIFY(rig.page->openChannels().isEmpty());
    // Sent, but the dongle did not open it: nothing is listed, and nothing stays pending.
    QVERIFY(rig.page->pendingChannels().isEmpty());
    QCOMPARE(child<QListWidget>(rig.page.get(), "listWidget")->count(), 0);
}

// Three ways a requested channel can fail to open, each expected to release its local CID exactly
// once.
void TestL2capPage::aFailedCreationFreesItsLocalCid_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("creation result fails") << "result";
    QTest::newRow("acknowledgement refuses") << "acknowledgement";
    QTest::newRow("channel disconnected before it opened") << "disconnect";
}

// Whichever way the creation ends, the pending entry goes, one "free again" line is logged, and a
// second Create COC for CID 64 is accepted and sent.
void TestL2capPage::aFailedCreationFreesItsLocalCid()
{
    QFETCH(QString, how);
    L2capRig rig;
    QVERIFY(rig.open());
    const QString create = QStringLiteral("04@01");
    if (how == QLatin1String("result")) {
        rig.l2cap->setChannelPlan({512, 247, 10, 0x3A});
    } else if (how == QLatin1String("acknowledgement")) {
        // The dongle refuses the command itself with status 0x06, so no creation result follows at
        // all.
        rig.rig.dongle.refuse(create, 0x06);
    } else {
        // The channel is set up on the dongle's side, then dropped before the page hears of it.
        rig.rig.dongle.withholdResult(create);
        L2capBehaviour *l2cap = rig.l2cap;
        rig.rig.dongle.sendLater(create, 50, [l2cap](const QByteArray &) {
            l2cap->peerDisconnects(0, 64);
            return QList<QByteArray>();
        });
    }
    QVERIFY(rig.requestChannel(64));
    // Right after the request the CID is only pending, not open; this is the state that each
    // failure case must clear.
    QCOMPARE(rig.page->pendingChannels(), QStringList{QStringLiteral("64")});
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->pendingChannels().isEmpty(); }));
    QVERIFY(rig.page->openChannels().isEmpty());
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("local CID 64 is free again.")).size(), 1);

    // The same CID is created again.
    rig.rig.dongle.clearFaults();
    rig.l2cap->setChannelPlan({512, 247, 10, L2capBehaviour::Success});
    QVERIFY(rig.createChannel(64));
    QCOMPARE(rig.downlinks(create).size(), 2);
}

// The dongle answers a Create COC, and sends the channel's creation result,
// only after the link gave the command up. The give-up frees the local CID
// and says so; the result, which names the channel, still opens it.
void TestL2capPage::aCreationAnsweredAfterItsWaitStillOpensTheChannel()
{
    // The link gives up on the command after 1000 ms while the dongle keeps its answer back. The
    // time-out frees CID 64, yet the late result still opens the channel, because it names a
    // channel that is not open.
    L2capRig rig;
    QVERIFY(rig.open());
    rig.rig.link.setAnswerWait(1000);
    rig.rig.dongle.answerLate(QStringLiteral("04@01"));
    QVERIFY(rig.requestChannel(64));
    QCOMPARE(rig.page->pendingChannels(), QStringList{QStringLiteral("64")});
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->pendingChannels().isEmpty(); }));
    QCOMPARE(rig.rig.recorder->count(QStringLiteral("Channel 64 was not confirmed in time; local CID 64 is free "
                                                    "again.")),
             1);
    QVERIFY(rig.page->openChannels().isEmpty());

    // The held acknowledgement and creation result are sent only now, after the page has logged
    // the time-out and emptied its pending list.
    rig.rig.dongle.sendLateAnswers();
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels() == QStringList{QStringLiteral("64")}; }));
    QVERIFY(rig.sdu(64));
    // The late result must open the channel and must not be treated as a stray result for a
    // channel that was never requested.
    QVERIFY(rig.rig.recorder->texts().filter(QStringLiteral("its creation result is ignored")).isEmpty());
}

// After a failed creation has freed CID 64, accepting a peer's request with the dialog's default
// local CID takes 64 and is not told it is in use.
void TestL2capPage::acceptAfterAFailedCreationTakesTheDefaultCid()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({512, 247, 10, 0x3A});
    QVERIFY(rig.requestChannel(64));
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->pendingChannels().isEmpty(); }));

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("pushButtonAccept"));
    // The peer on connection 0 asks for PSM 128 from its CID 70, with MTU 512, MPS 247 and 10
    // credits, as the peerRequest test checks through the dialog's labels.
    rig.l2cap->peerRequestsChannel(0, 128, 70, 512, 247, 10);
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels() == QStringList{QStringLiteral("64")}; }));
    // The reply's first five bytes include 0x46, which is 70, the peer's CID, and 0x40, which is
    // 64, the default local CID that was free again.
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(Reply).value(0)).left(5), QByteArray::fromHex("0146004000"));
}

// Accepting with a local CID already open shows an error box but keeps the request dialog open, so
// a second Accept with another CID succeeds, and only that one sends a reply.
void TestL2capPage::acceptWithACidInUseSaysWhyAndWaitsForAnother()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));

    // Each step runs from the dialog's own event loop, as a user's clicks do.
    ModalAnswerer answerer;
    // QPointer becomes null if the dialog is deleted, so the later timer lambda cannot touch a
    // destroyed request dialog through a dangling pointer.
    QPointer<QWidget> request;
    bool stillOpen = false;
    // The first answer handles the request dialog. The click is posted with singleShot(0, dialog,
    // …) so that it runs inside the dialog's own modal loop after this handler returns, and the
    // dialog as context object drops the call if the dialog is gone by then.
    answerer.answerWith([&](QWidget *dialog) {
        request = dialog;
        // The default local CID, 64, is taken.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
        });
    });
    // The second answer handles the error box. It presses OK, then, back in the request dialog's
    // loop, records whether the dialog is still visible, types CID 65 and accepts again.
    answerer.answerWith([&](QWidget *box) {
        box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
        QTimer::singleShot(0, request, [&] {
            stillOpen = request->isVisible();
            request->findChild<QLineEdit *>(QStringLiteral("lineEditLocalCID"))->setText(QStringLiteral("65"));
            request->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
        });
    });
    rig.l2cap->peerRequestsChannel(0, 128, 70, 512, 247, 10);
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(answerer.failures().isEmpty());
    // Two modal windows were seen: the request dialog and the error box. Seeing a third would mean
    // the second Accept was refused too.
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(1).title, rig.dongleName + QStringLiteral(": ERROR"));
    QCOMPARE(answerer.seen().at(1).text,
             QStringLiteral("Local CID 64 is already in use on this connection; choose another."));
    QVERIFY(stillOpen);
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels().size() == 2; }));
    const QList<QByteArray> replies = rig.downlinks(Reply);
    QCOMPARE(replies.size(), 1);
    // 0x41 is 65, the CID typed on the second try. Only one reply was sent, so the first Accept
    // with 64 sent nothing.
    QCOMPARE(L2capRig::payloadOf(replies.first()).left(5), QByteArray::fromHex("0146004100"));
}

// A Create COC for a CID already open on the connection is refused by the page without a downlink,
// and a repeated creation result for that open channel only logs.
void TestL2capPage::aLocalCidInUseIsRefusedBeforeSending()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    // The return value is not checked, because only the refusal matters: the count of one Create
    // COC downlink and the log line show it.
    rig.createChannel(64, 100, 50); // listed already: only the refusal matters here
    QCOMPARE(rig.downlinks(QStringLiteral("04@01")).size(), 1);
    QVERIFY(rig.rig.recorder->texts().contains(
        QStringLiteral("Local CID 64 is already in use on this connection; Create COC is not sent.")));
    // A creation result for the open channel again is logged and changes nothing.
    rig.rig.dongle.sendUplink(L2capBehaviour::creatingResult(0, 0, 1, 64, 5, 5, 30, 30, 0));
    QVERIFY(L2capRig::waitUntil([&] {
        return rig.rig.recorder->texts().contains(
            QStringLiteral("Channel 64 is already open; its creation result is ignored."));
    }));
    // The remote MTU is still the value from the first creation, so the repeated result overwrote
    // nothing.
    QCOMPARE(rig.page->channel(QStringLiteral("64")).remoteValues.value("MTU"), QStringLiteral("512"));
    QCOMPARE(child<QListWidget>(rig.page.get(), "listWidget")->count(), 1);
}

// Data longer than the peer's MTU is cut into SDUs, and each next SDU waits for the previous one's
// result, not just for its acknowledgement.
void TestL2capPage::typedBytesLeaveOneSduAtATime()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // Peer MTU 2 with ten credits, so the three typed bytes become an SDU of 2 bytes and then an
    // SDU of 1 byte.
    rig.l2cap->setChannelPlan({2, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // Each result comes late, so a second SDU sent early would show.
    rig.rig.dongle.setResponseDelay(150);

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01:02:03"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    // The send button is disabled for as long as the transfer runs; it is checked right after the
    // click, before any result can come.
    QVERIFY(!child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    QVERIFY(answerer.waitUntilAnswered());

    // Only Send SDU frames are kept, with their arrival times, so the gap between the two can be
    // measured.
    const QList<SimulatedDongle::ReceivedFrame> frames = rig.rig.dongle.receivedFrames();
    QList<SimulatedDongle::ReceivedFrame> sdus;
    for (const auto &frame : frames) {
        if (frame.id == SendSdu)
            sdus.append(frame);
    }
    QCOMPARE(sdus.size(), 2);
    QCOMPARE(L2capRig::payloadOf(sdus[0].bytes), QByteArray::fromHex("40000200000102"));
    QCOMPARE(L2capRig::payloadOf(sdus[1].bytes), QByteArray::fromHex("400001000003"));
    QVERIFY2(sdus[1].atMs - sdus[0].atMs >= 140, "the second SDU left before the first's result");
    // The simulated peer reassembled 01 02 03 from the two SDUs in order.
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, QByteArray::fromHex("010203"));

    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, rig.dongleName + QStringLiteral(": Info"));
    QCOMPARE(answerer.seen().first().text, QStringLiteral("Send SDU data finished."));
    // label_sendLength counts bytes sent (3), and the typed text is left in place after the
    // transfer.
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), QStringLiteral("3"));
    QCOMPARE(child<QTextEdit>(sdu, "textEditTX")->toPlainText(), QStringLiteral("01:02:03"));
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    // Remote credits: one K-frame per SDU.
    QCOMPARE(rig.page->channel(QStringLiteral("64")).remoteValues.value("Remaining Credits"), QStringLiteral("8"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
}

// A credit error on an SDU holds the transfer without resending it, until the peer grants credits;
// then the same SDU is sent again and the rest follows.
void TestL2capPage::creditErrorHoldsTheTransferUntilThePeerGrantsCredits()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({4, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // Only the first Send SDU result is a credit error; results not listed presumably succeed, as
    // the transfer below completes.
    rig.l2cap->setSduResults({L2capBehaviour::CreditError});

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("0a0b0c0d0e"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(L2capRig::waitUntil([&] { return sdu->isHeldForCredit(); }));
    // The 100 ms wait lets any wrongful resend show up; one downlink means the held SDU was not
    // retried on its own.
    QTest::qWait(100);
    QCOMPARE(rig.downlinks(SendSdu).size(), 1);
    QVERIFY(!child<QPushButton>(sdu, "pushButtonSend")->isEnabled());

    QVERIFY(rig.l2cap->peerGrantsCredits(0, 64, 3));
    QVERIFY(answerer.waitUntilAnswered());
    const QList<QByteArray> sent = rig.downlinks(SendSdu);
    // Five bytes at MTU 4 make two SDUs. The first went twice (the held try and its resend,
    // compared equal) and then the 1-byte SDU followed, so three frames in all.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[1], sent[0]);
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, QByteArray::fromHex("0a0b0c0d0e"));
    QCOMPARE(answerer.seen().size(), 1);

    // A grant without a credit error sends nothing.
    QVERIFY(rig.l2cap->peerGrantsCredits(0, 64, 1));
    QTest::qWait(100);
    QCOMPARE(rig.downlinks(SendSdu).size(), 3);
}

// Each row sets the peer's starting credits and later grants; sentBeforeWait is how many 4-byte
// SDUs get through before one is held.
void TestL2capPage::aPeerThatGrantsNoCreditsIsToldAndClearOrCreditsEndTheWait_data()
{
    QTest::addColumn<int>("credits");          // the peer's credits when the channel opens
    QTest::addColumn<QList<quint16>>("grants"); // what it grants back after each SDU; then none
    QTest::addColumn<int>("sentBeforeWait");    // SDUs the peer got before the one that waits
    QTest::addColumn<bool>("clear");            // the user stops the wait; else the peer grants again

    // 4-byte SDUs of one K-frame each, six of them.
    QTest::newRow("no credits at all, Clear") << 0 << QList<quint16>{} << 0 << true;
    QTest::newRow("no credits at all, then a grant") << 0 << QList<quint16>{} << 0 << false;
    QTest::newRow("the first two only, Clear") << 2 << QList<quint16>{} << 2 << true;
    // One starting credit and grants of one after each of the first two SDUs let three SDUs
    // through (1 + 1 + 1), and then the fourth waits.
    QTest::newRow("grants back twice then stops, then a grant") << 1 << QList<quint16>{1, 1} << 3 << false;
}

// A peer that stops granting credits leaves an SDU waiting: the page says so
// beside the send buttons and in the log (the status by its number, as it has
// no name), and the wait ends either way a user expects: the peer's credits
// send the rest, Clear gives the buttons back.
void TestL2capPage::aPeerThatGrantsNoCreditsIsToldAndClearOrCreditsEndTheWait()
{
    QFETCH(int, credits);
    QFETCH(QList<quint16>, grants);
    QFETCH(int, sentBeforeWait);
    QFETCH(bool, clear);

    L2capRig rig;
    QVERIFY(rig.open());
    // The data column is an int, so it is narrowed to the quint16 the plan takes; Success makes
    // the channel open.
    rig.l2cap->setChannelPlan({4, 23, quint16(credits), L2capBehaviour::Success});
    rig.l2cap->setGrantsAfterSdus(grants);
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // The page is shown and exposed, because isVisible() is false for every widget of a window
    // never shown, so the state label's visibility checks would mean nothing.
    rig.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.page.get()));
    auto *send = child<QPushButton>(sdu, "pushButtonSend");
    auto *sendFile = child<QPushButton>(sdu, "pushButtonSendFile");
    auto *state = child<QLabel>(sdu, "labelSendState");
    QVERIFY(state);
    QVERIFY(!state->isVisible());

    // 24 bytes at peer MTU 4 make six SDUs, each fitting one K-frame at MPS 23.
    const QByteArray data = QByteArray::fromHex("010203040506070809101112131415161718192021222324");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Any file dialog the page opens returns this path; the lambda captures path by reference,
    // which is why cleanup resets the chooser.
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return path; });
    QTest::mouseClick(sendFile, Qt::LeftButton);
    QVERIFY(L2capRig::waitUntil([&] { return sdu->isHeldForCredit(); }));
    QCOMPARE(rig.l2cap->channel(0, 64).sdusDelivered, sentBeforeWait);
    // Bytes sent are 4 per delivered SDU; in the last row three SDUs make "12".
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), QString::number(4 * sentBeforeWait));

    // Told where the user looks, and in the log with the status named.
    QVERIFY(state->isVisible());
    QCOMPARE(state->text(), QStringLiteral("The peer has granted no credits: the SDU waits and is sent when the peer "
                                           "grants some. Clear stops the transfer."));
    const QStringList lines = rig.rig.recorder->texts();
    QVERIFY2(lines.contains(QStringLiteral("Uplink Command Name:Sending SDU Result:status 0x2A")),
             qPrintable(lines.filter(QStringLiteral("Sending SDU")).join(QLatin1Char('\n'))));
    QCOMPARE(lines.filter(QStringLiteral("Channel 64: the peer has granted no credits for the SDU; it waits until "
                                         "the peer grants some."))
                 .size(),
             1);
    QVERIFY(!send->isEnabled());
    QVERIFY(!sendFile->isEnabled());

    if (clear) {
        QTest::mouseClick(child<QPushButton>(sdu, "pushButtonClear"), Qt::LeftButton);
        QVERIFY(!sdu->isSending());
        QVERIFY(send->isEnabled());
        QVERIFY(sendFile->isEnabled());
        // The label counts the bytes sent before Clear, 4 per delivered SDU, so in the "first two
        // only" row it reads 8.
        QCOMPARE(state->text(), QStringLiteral("SDU transfer stopped: Clear was pressed after %1 bytes were sent.")
                                    .arg(4 * sentBeforeWait));
        // Credits that come later send nothing of the stopped transfer.
        const int before = rig.downlinks(SendSdu).size();
        QVERIFY(rig.l2cap->peerGrantsCredits(0, 64, 10));
        QTest::qWait(100);
        QCOMPARE(rig.downlinks(SendSdu).size(), before);
        return;
    }
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // Ten credits cover the remaining SDUs in every row, so the transfer ends with the finish box
    // and the peer holds all 24 bytes.
    QVERIFY(rig.l2cap->peerGrantsCredits(0, 64, 10));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().value(0).text, QStringLiteral("Send SDU data finished."));
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, data);
    // The page counted the peer's later grants as the dongle did.
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("The remote dongle remain credit is")), QStringList());
    QVERIFY(!state->isVisible());
    QVERIFY(send->isEnabled());
    QVERIFY(sendFile->isEnabled());
}

// A failing Send SDU result ends the transfer: no later SDU is sent, the buttons return, and the
// state label and the log name the status.
void TestL2capPage::sendFailureAbandonsTheTransfer()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({1, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // The first SDU succeeds and the second gets 0x31, which the page names BLE L2C ERR INVALID
    // MTU EXCEED in the messages checked below.
    rig.l2cap->setSduResults({L2capBehaviour::Success, 0x31});

    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01:02:03:04"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isSending(); }));
    QTest::qWait(100);
    // Peer MTU 1 makes four 1-byte SDUs; only the one that succeeded and the one that failed were
    // sent.
    QCOMPARE(rig.downlinks(SendSdu).size(), 2);
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    QVERIFY(child<QPushButton>(sdu, "pushButtonSendFile")->isEnabled());
    QVERIFY(rig.rig.recorder->texts().contains(
        QStringLiteral("Channel 64: SDU transfer stopped, the dongle could not send the SDU (BLE L2C ERR INVALID MTU "
                       "EXCEED).")));
    QCOMPARE(child<QLabel>(sdu, "labelSendState")->text(),
             QStringLiteral("SDU transfer stopped: the dongle could not send the SDU (BLE L2C ERR INVALID MTU EXCEED)."));

    // The next transfer starts clean: nothing of the old one follows it.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("ff"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(rig.downlinks(SendSdu).size(), 3);
    // The peer holds 01 from the stopped transfer and ff from the new one; nothing of 02 or 03
    // slipped in between.
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, QByteArray::fromHex("01ff"));
}

// A 40007-byte file at 20-byte SDUs needs 2000 full SDUs and one of 7 bytes, and only one finish
// box must appear however many results come back.
void TestL2capPage::fileTransferEndsWithOneFinishBox()
{
    L2capRig rig(1);
    // Two thousand answers in a row: the reader hands each over at once
    // instead of gathering the next ones with it.
    rig.rig.link.portThread()->setGatherTime(0);
    QVERIFY(rig.open());
    // 20-byte SDUs, so the file is read in 20000-byte chunks: three of them.
    rig.l2cap->setChannelPlan({20, 247, 65535, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    const QByteArray content = randomBytes(40007);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return path; });

    // Two thousand round trips take long on a loaded machine.
    const int transferMs = 240000;
    ModalAnswerer answerer(transferMs);
    answerer.click(QStringLiteral("m_pbOk"));
    child<QPushButton>(sdu, "pushButtonSendFile")->click();
    QCOMPARE(child<QLineEdit>(sdu, "lineEdit_filePath")->text(), path);
    QVERIFY(answerer.waitUntilAnswered(transferMs));
    QCOMPARE(answerer.failures(), QStringList());
    // The short wait gives any second finish box time to appear before the count of one is
    // checked.
    QTest::qWait(50);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text, QStringLiteral("Send SDU data finished."));
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, content);
    // 2001 SDUs: 40000 bytes in 2000 SDUs of 20, plus the last 7.
    QCOMPARE(rig.downlinks(SendSdu).size(), 2001);
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), QStringLiteral("40007"));
}

// When an SDU fails partway through a file, the rest of the file stays unread and unsent, even
// once a new transfer starts.
void TestL2capPage::abandonedFileTransferSendsNothingMore()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // 1-byte SDUs: the file is read 1000 bytes at a time; the third SDU fails.
    rig.l2cap->setChannelPlan({1, 23, 65535, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // With 1-byte SDUs, the third SDU's result is 0x31 and ends the transfer after two bytes were
    // delivered.
    rig.l2cap->setSduResults({L2capBehaviour::Success, L2capBehaviour::Success, 0x31});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    const QByteArray content = randomBytes(2500);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return path; });
    child<QPushButton>(sdu, "pushButtonSendFile")->click();
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isSending(); }));

    // The next transfer is all that follows: the rest of the file is not sent behind it.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("ff"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QTest::qWait(100);
    // Four SDUs: three of the file (the third failed) and the single "ff" byte; none of the
    // remaining 2497 file bytes followed.
    QCOMPARE(rig.downlinks(SendSdu).size(), 4);
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, content.left(2) + QByteArray::fromHex("ff"));
}

// When the link cannot take the next SDU, the transfer stops at once and nothing further is
// queued, both in mid-transfer and on the very first SDU.
void TestL2capPage::sduTheLinkRefusesEndsTheTransfer()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({1, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // A silent dongle never acknowledges, so the first SDU stays waiting and the transfer stays in
    // progress.
    rig.rig.dongle.setSilent(true);
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01:02:03"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(sdu->isSending());
    QCOMPARE(rig.rig.link.acknowledgements().waiting(), 1);
    // The id of the last frame handed to the link, kept so the test can show that no frame was
    // queued after the port closed.
    const quint64 queued = rig.rig.link.lastQueuedFrame();

    // The first SDU was sent; the link is gone before the second.
    rig.rig.link.closePort();
    // The page's readySendSDU signal is what asks the widget for the next SDU, so it is emitted by
    // hand while the port is closed.
    emit rig.page->readySendSDU(QStringLiteral("64"));
    QVERIFY(!sdu->isSending());
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    QCOMPARE(rig.rig.link.lastQueuedFrame(), queued); // nothing more was handed to the link
    QVERIFY(rig.rig.recorder->texts().contains(QStringLiteral("send send sdu message failed")));
    QVERIFY(rig.rig.recorder->texts().contains(
        QStringLiteral("Channel 64: SDU transfer stopped, the link refused the SDU.")));

    // A first SDU the link refuses leaves nothing queued either.
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(!sdu->isSending());
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
}

// Either the second SDU waits for credits, or the first SDU's result is kept back so that it never
// comes.
void TestL2capPage::clearStopsATransferUnderWay_data()
{
    QTest::addColumn<bool>("heldForCredit"); // else the result of the SDU in flight never comes
    QTest::newRow("held for credits") << true;
    QTest::newRow("waiting for a result") << false;
}

// Clear stops the transfer in both states, closes the file, and leaves no SDU to be sent later; a
// result still owed blocks the next transfer only up to the time-out.
void TestL2capPage::clearStopsATransferUnderWay()
{
    QFETCH(bool, heldForCredit);
    L2capRig rig;
    QVERIFY(rig.open());
    // 4-byte SDUs of one K-frame each; the peer grants one.
    rig.l2cap->setChannelPlan({4, 23, 1, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("0102030405060708090a0b0c"));
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return path; });
    if (!heldForCredit)
        rig.rig.dongle.withholdResult(SendSdu);
    child<QPushButton>(sdu, "pushButtonSendFile")->click();
    if (heldForCredit)
        QVERIFY(L2capRig::waitUntil([&] { return sdu->isHeldForCredit(); }));
    else
        QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
    QVERIFY(!child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    const QString sent = heldForCredit ? QStringLiteral("4") : QStringLiteral("0");
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), sent);

    // The SDU in flight owes its result for as long as an SDU may wait for one.
    sdu->setResultTimeoutMs(300);
    child<QPushButton>(sdu, "pushButtonClear")->click();
    QVERIFY(!sdu->isSending());
    // Only the SDU whose result was withheld still owes one after Clear; the SDU held for credit
    // never went out.
    QCOMPARE(sdu->isResultOwed(), !heldForCredit);
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    QVERIFY(child<QPushButton>(sdu, "pushButtonSendFile")->isEnabled());
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), sent);
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("Channel 64: SDU transfer stopped, Clear was pressed after")).size(), 1);

    // Nothing of the stopped transfer follows: not on a credit grant, nor
    // behind the next transfer (the file was closed).
    rig.rig.dongle.clearFaults();
    const int before = rig.downlinks(SendSdu).size();
    QVERIFY(rig.l2cap->peerGrantsCredits(0, 64, 5));
    QTest::qWait(100);
    QCOMPARE(rig.downlinks(SendSdu).size(), before);
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("ff"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QTest::qWait(100);
    // Only the "ff" SDU followed; it was sent after the owed result timed out, in the withheld
    // row.
    QCOMPARE(rig.downlinks(SendSdu).size(), before + 1);
    QCOMPARE(rig.l2cap->channel(0, 64).delivered.right(1), QByteArray::fromHex("ff"));
    // A result that never came held the next transfer back only so long.
    QCOMPARE(rig.rig.recorder->count(
                 QStringLiteral("Channel 64: no result came for the stopped transfer's SDU within 0.3 s.")),
             heldForCredit ? 0 : 1);
}

// When a Send SDU is acknowledged but its result never comes, the widget's own time-out ends the
// transfer with one warning, and nothing more is sent.
void TestL2capPage::aResultThatNeverComesEndsTheTransfer()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({2, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // Until the second SDU's acknowledgement has come, no wait may end.
    sdu->setResultTimeoutMs(60000);
    // The first SDU is answered; the second's result never comes.
    int answered = 0;
    // The responder counts the Send SDU frames: the first gets an acknowledgement and a result,
    // each later one only an acknowledgement.
    rig.rig.dongle.setResponder(SendSdu, [&answered](const QByteArray &frame) {
        if (answered++ == 0)
            return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                     L2capBehaviour::sendingSduResult(64, 1, 0, 0)};
        return QList<QByteArray>{SimulatedDongle::acknowledgement(frame)};
    });
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01:02:03:04:05"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(SendSdu).size() == 2; }));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
    // Acknowledged, the second SDU still waits for its result; its wait now ends soon.
    QVERIFY(sdu->isSending());
    // Set to 1000 ms, the time-out shows up in the warning as "1 s".
    sdu->setResultTimeoutMs(1000);
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isSending(); }));
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    // Five bytes at MTU 2 give SDUs of 2, 2 and 1. Only the first completed, so the label reads 2,
    // and the 100 ms wait below shows the third SDU never left.
    QCOMPARE(child<QLabel>(sdu, "label_sendLength")->text(), QStringLiteral("2"));
    int warnings = 0;
    for (const auto &line : rig.rig.recorder->lines())
        warnings += line.second == LogLevel::Warn
                    && line.first.contains(QStringLiteral("no \"Sending SDU\" result came within 1 s"));
    QCOMPARE(warnings, 1);
    QTest::qWait(100);
    QCOMPARE(rig.downlinks(SendSdu).size(), 2);
}

// A refusal of the Send SDU command itself ends the transfer, without waiting for the page's own
// time-out.
void TestL2capPage::aRefusedSendSduEndsTheTransfer()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({2, 23, 10, 0});
    QVERIFY(rig.createChannel(64));
    CSduWidget *sdu = rig.sdu(64);
    // Status 0x06 is logged as "SDK ERR BUSY", as the last check expects.
    rig.rig.dongle.refuse(SendSdu, 0x06);
    // The refusal ends the transfer, never the page's own time-out.
    sdu->setResultTimeoutMs(60000);
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01:02:03:04:05"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QVERIFY(sdu->isSending());
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isSending(); }));
    QVERIFY(child<QPushButton>(sdu, "pushButtonSend")->isEnabled());
    QCOMPARE(rig.downlinks(SendSdu).size(), 1);
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("Result:SDK ERR BUSY")).size(), 1);
}

// A peer MTU and MPS of 0 still open and list the channel, but no SDU is sent on it, and both
// cases are logged.
void TestL2capPage::peerMtuOfZeroListsTheChannelButSendsNothing()
{
    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({0, 0, 10, 0});
    QVERIFY(rig.createChannel(64));
    QVERIFY(rig.rig.recorder->texts().contains(
        QStringLiteral("Channel 64: the peer's MTU 0 or MPS 0 is 0; no SDU can be sent on it.")));
    CSduWidget *sdu = rig.sdu(64);
    child<QTextEdit>(sdu, "textEditTX")->setPlainText(QStringLiteral("01"));
    child<QPushButton>(sdu, "pushButtonSend")->click();
    QTest::qWait(50);
    QVERIFY(rig.downlinks(SendSdu).isEmpty());
    QVERIFY(rig.rig.recorder->texts().contains(QStringLiteral("Channel 64 has no usable peer MTU; nothing is sent.")));
}

// Received SDUs are appended to the channel's data file and shown in the view, and credits are
// returned once the remaining count drops below the threshold, only once while a return is
// pending.
void TestL2capPage::receivedSdusLandInTheFileAndTheView()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // Local MTU 600, MPS 100, 20 credits: threshold 8, each 200-byte SDU takes 3.
    QVERIFY(rig.createChannel(64, 600, 100, 20));
    CSduWidget *sdu = rig.sdu(64);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);

    QByteArray all;
    for (int i = 0; i < 4; ++i) {
        const QByteArray data = randomBytes(200);
        all += data;
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, data));
    }
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 4; }));
    QVERIFY(rig.downlinks(Credits).isEmpty()); // remaining 8 is not below 8

    // The fifth takes it below the threshold; the sixth comes before the
    // credit result and must not return credits a second time.
    for (int i = 0; i < 2; ++i) {
        const QByteArray data = randomBytes(200);
        all += data;
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, data));
    }
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 6; }));
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isCreditReturnPending(); }));
    QTest::qWait(50);
    const QList<QByteArray> returns = rig.downlinks(Credits);
    QCOMPARE(returns.size(), 1);
    // Five SDUs consumed 15 credits, and min(20, 15) is returned once. The sixth SDU arrived
    // before the result and asked for nothing more.
    QCOMPARE(L2capRig::payloadOf(returns.first()), QByteArray::fromHex("40000f0000")); // min(20, 15 consumed)
    const ChannelInfo info = rig.page->channel(QStringLiteral("64"));
    // The sixth SDU took 3 more, leaving 2. The 15 returned bring the remaining count to 17, and
    // the consumed count keeps only the sixth SDU's 3.
    QCOMPARE(info.localValues.value("Consumed Credits"), QStringLiteral("3"));
    QCOMPARE(info.localValues.value("Remaining Credits"), QStringLiteral("17"));

    QFile file(sdu->receiveFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), all);
    // The view keeps only the last 512 bytes of what arrived, in colon hex form.
    QCOMPARE(child<QPlainTextEdit>(sdu, "textEditRX")->toPlainText(), colonHex(all.right(512)));
    // 1200 is six SDUs of 200 bytes.
    QCOMPARE(child<QLabel>(sdu, "labelDataLength")->text(), QStringLiteral("1200"));
    QCOMPARE(child<QLabel>(sdu, "labelCredits")->text(), QStringLiteral("18"));

    // Receive "Clear" empties the view, the counters and the file (what it
    // held is kept beside it); the next SDU starts at 0.
    file.close();
    child<QPushButton>(sdu, "pushButtonRXClear")->click();
    QCOMPARE(QFileInfo(sdu->receiveFilePath()).size(), qint64(0));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, QByteArray::fromHex("abcd")));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 7; }));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::fromHex("abcd"));
    QCOMPARE(child<QLabel>(sdu, "labelDataLength")->text(), QStringLiteral("2"));

    // The data file outlives the channel.
    const QString path = sdu->receiveFilePath();
    QVERIFY(rig.l2cap->peerDisconnects(0, 64));
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels().isEmpty(); }));
    QTest::qWait(10);
    QCOMPARE(QFileInfo(path).size(), qint64(2));
    QVERIFY(path.contains(QStringLiteral("SDU_receive_data")));
}

// A nearly full disk keeps DEBUG and INFO lines out of the log files, not
// received data out of its file.
void TestL2capPage::receivedSdusAreWrittenOnANearlyFullDisk()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 600, 100, 20));
    CSduWidget *sdu = rig.sdu(64);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    // While this object is in scope, the disk reports 100 MiB free, which the logger announces
    // with a "MiB free" line.
    FreeDiskSpace disk(100 * FreeDiskSpace::MiB);

    const QByteArray data = randomBytes(200);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, data));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 1; }));
    QFile file(sdu->receiveFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
    QCOMPARE(child<QLabel>(sdu, "labelSaved")->text(), QStringLiteral("200"));

    // The page logged it at DEBUG and INFO as ever; the log file took none of it.
    const auto logged = rig.rig.recorder->lines();
    // The index of the last "MiB free" line, so that only lines logged after the low-space state
    // began are searched.
    int lowAt = -1;
    for (int i = 0; i < logged.size(); ++i) {
        if (logged.at(i).first.contains(QStringLiteral("MiB free")))
            lowAt = i;
    }
    QVERIFY(lowAt >= 0);
    // The recorder still got INFO or DEBUG lines after that point, so it is the file, not the
    // logger, that drops them.
    QVERIFY(std::any_of(logged.begin() + lowAt + 1, logged.end(),
                        [](const QPair<QString, int> &line) { return line.second <= LogLevel::Info; }));
    // Flushed so that everything logged so far is in UI_log.txt before it is read.
    rig.rig.logs.flushLogFiles();
    QFile log(rig.rig.logs.logDir() + QStringLiteral("/UI_log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    const int low = lines.indexOf("MiB free");
    QVERIFY(low >= 0);
    QVERIFY(!lines.mid(low).contains(": [INFO]"));
    QVERIFY(!lines.mid(low).contains(": [DEBUG]"));
}

// A credit return whose result fails clears the pending flag, so the next drop below the threshold
// sends another return.
void TestL2capPage::failedCreditResultAllowsTheNextAutomaticReturn()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // Four local credits, threshold 3. "a" leaves 3, not below it; "b" leaves 2 and triggers a
    // return, and "c" leaves 1, still below, so it triggers the second.
    QVERIFY(rig.createChannel(64, 23, 23, 4)); // threshold 3, each small SDU takes 1
    CSduWidget *sdu = rig.sdu(64);
    // Every Local Credits command is acknowledged but answered with an InvalidCid result, so no
    // credits are actually returned.
    rig.rig.dongle.setResponder(Credits, [](const QByteArray &frame) {
        return QList<QByteArray>{SimulatedDongle::acknowledgement(frame),
                                 L2capBehaviour::localCreditsResult(L2capBehaviour::InvalidCid, 64, 0)};
    });
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "a"));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "b"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(Credits).size() == 1; }));
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isCreditReturnPending(); }));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "c"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(Credits).size() == 2; }));
}

// A refused credit command also clears the pending flag, so the next SDU triggers a new return
// once faults are cleared.
void TestL2capPage::refusedCreditReturnAllowsTheNextAutomaticReturn()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 23, 23, 4)); // threshold 3, each small SDU takes 1
    CSduWidget *sdu = rig.sdu(64);
    rig.rig.dongle.refuse(Credits, 0x06);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "a"));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "b"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(Credits).size() == 1; }));
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isCreditReturnPending(); }));
    rig.rig.dongle.clearFaults();
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "c"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(Credits).size() == 2; }));
}

// Received data is never overwritten. An existing data.txt is renamed after its modification time
// before use, Clear and each new channel with the same CID do the same, and all three earlier
// contents survive.
void TestL2capPage::receivedDataIsNeverWiped()
{
    L2capRig rig;
    QVERIFY(rig.open());
    // A file of an earlier run of the program, for the same connection and CID.
    const QString folder = CSduWidget::receiveFolderFor(Platform::dataFolder(), rig.dongleName, 0, QStringLiteral("64"));
    QVERIFY(QDir().mkpath(folder));
    const QString data = folder + QStringLiteral("/data.txt");
    {
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier run");
        QVERIFY(file.flush());
        // The modification time is set so that the name the file is moved to can be written out
        // below.
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 10), QTime(10, 42, 7)), QFileDevice::FileModificationTime));
    }
    auto contentOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };

    QVERIFY(rig.createChannel(64));
    // Creating the channel leaves data.txt empty; the earlier content now lives under the name
    // built from its modification time.
    QCOMPARE(QFileInfo(data).size(), qint64(0));
    QCOMPARE(contentOf(folder + QStringLiteral("/data-2026-12-10_10-42-07.txt")), QByteArray("earlier run"));

    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "abc"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 1; }));
    QCOMPARE(contentOf(data), QByteArray("abc"));

    // Receive "Clear" starts the file again; what it held stays beside it.
    child<QPushButton>(rig.sdu(64), "pushButtonRXClear")->click();
    QCOMPARE(QFileInfo(data).size(), qint64(0));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "de"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 2; }));

    // The channel closes and a new one with the same CID opens.
    QVERIFY(rig.l2cap->peerDisconnects(0, 64));
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels().isEmpty(); }));
    QVERIFY(rig.createChannel(64));
    QCOMPARE(QFileInfo(data).size(), qint64(0));

    // Every kept file must match the name pattern, with an optional -N suffix when two files get
    // the same timestamped name.
    QList<QByteArray> kept;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (file.fileName() == QLatin1String("data.txt"))
            continue;
        QVERIFY2(QRegularExpression(QStringLiteral("^data-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.txt$"))
                     .match(file.fileName())
                     .hasMatch(),
                 qPrintable(file.fileName()));
        kept << contentOf(file.filePath());
    }
    // Sorted, because which timestamped name holds which content depends on when the files were
    // moved.
    std::sort(kept.begin(), kept.end());
    QCOMPARE(kept, (QList<QByteArray>{"abc", "de", "earlier run"}));
}

// A symbolic link planted in the channel's folder must never be written through, whether it takes
// the archive name or data.txt itself.
void TestL2capPage::receivedDataNeverFollowsALink_data()
{
    QTest::addColumn<QString>("link");   // in the channel's folder, pointing outside the data folder
    QTest::addColumn<QString>("keptIn"); // where the data received before is then, empty: nowhere
    QTest::addColumn<QString>("told");   // the box, empty: none
    QTest::newRow("a link that points nowhere where the data would be kept")
        << QStringLiteral("data-2026-12-10_10-42-07.txt") << QStringLiteral("data-2026-12-10_10-42-07-2.txt")
        << QString();
    QTest::newRow("a link in place of the receive file")
        << QStringLiteral("data.txt") << QString()
        << QStringLiteral("Received SDU data of channel 64 cannot be written to %1: it is a symbolic link");
}

// The data received before Clear is either kept beside the link or left unwritten with one box,
// and the link's target stays untouched.
void TestL2capPage::receivedDataNeverFollowsALink()
{
    QFETCH(QString, link);
    QFETCH(QString, keptIn);
    QFETCH(QString, told);
    L2capRig rig;
    QVERIFY(rig.open());
    // Local MTU 600: an SDU of 500 bytes is taken whole.
    QVERIFY(rig.createChannel(64, 600, 100, 255));
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, QByteArray(500, 'r')));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 1; }));
    const QString folder = CSduWidget::receiveFolderFor(Platform::dataFolder(), rig.dongleName, 0, QStringLiteral("64"));
    const QString data = folder + QStringLiteral("/data.txt");
    {
        QFile received(data);
        QVERIFY(received.open(QIODevice::ReadWrite));
        QVERIFY(received.setFileTime(QDateTime(QDate(2026, 12, 10), QTime(10, 42, 7)),
                                     QFileDevice::FileModificationTime));
    }

    // Someone who can write into the data folder plants a link to a file of theirs.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("theirs.txt"));
    // In the second row, data.txt itself is replaced by the link.
    if (link == QLatin1String("data.txt"))
        QVERIFY(QFile::remove(data));
    // QFile::link(target, name) makes the link at the channel's folder path and points it at the
    // file in the outside directory.
    QVERIFY(QFile::link(target, folder + QLatin1Char('/') + link));

    ModalAnswerer answerer;
    if (!told.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    // Clear moves the old data aside and starts a new file, the step where a link could be
    // followed.
    child<QPushButton>(rig.sdu(64), "pushButtonRXClear")->click();
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "after"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 2; }));

    // Nothing reaches the link's target, and the link stays as it was.
    QVERIFY(QDir(outside.path()).isEmpty());
    QCOMPARE(QFileInfo(folder + QLatin1Char('/') + link).symLinkTarget(), target);
    // In the first row the archive name is taken by the link, so the data is kept under the -2
    // name, one log line says where, and data.txt holds only "after".
    if (!keptIn.isEmpty()) {
        QFile kept(folder + QLatin1Char('/') + keptIn);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(500, 'r'));
        QVERIFY(rig.rig.recorder->count(QStringLiteral("Channel 64: the data received before is kept in %1.")
                                            .arg(QDir::toNativeSeparators(kept.fileName())))
                == 1);
        QFile current(data);
        QVERIFY(current.open(QIODevice::ReadOnly));
        QCOMPARE(current.readAll(), QByteArray("after"));
    }
    if (told.isEmpty()) {
        QVERIFY(answerer.seen().isEmpty());
    } else {
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text, told.arg(QDir::toNativeSeparators(data)));
    }
}

// Writing to the data file fails in two ways: the file reaches a size limit, or the folder cannot
// be made. Each case must show one box and one ERROR line.
void TestL2capPage::aDataFileThatFailsIsToldOnce_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("told");
    QTest::addColumn<qint64>("saved");
    // 20 SDUs fit, the 21st only in part.
    QTest::newRow("full disk") << true << QStringLiteral("are no longer written to") << qint64(4096);
    QTest::newRow("folder cannot be made") << false << QStringLiteral("cannot be written to") << qint64(0);
}

void TestL2capPage::aDataFileThatFailsIsToldOnce()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, told);
    QFETCH(qint64, saved);
    L2capRig rig;
    QVERIFY(rig.open());
    const QString folder =
        CSduWidget::receiveFolderFor(Platform::dataFolder(), rig.dongleName, 0, QStringLiteral("64"));
    // A plain file at the folder's path makes creating the folder fail, so the data file never
    // opens and 0 bytes are saved.
    if (!fullDisk) {
        // A file where the channel's folder belongs: no folder, no data file.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // ERROR lines are counted only from here on, so lines logged while opening the rig do not
    // count.
    const int linesBefore = rig.rig.recorder->lines().size();
    // Local MTU 600, MPS 100, 255 credits: no credit return gets in the way.
    QVERIFY(rig.createChannel(64, 600, 100, 255));
    // The box does not wait for an answer: it may already be open.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    CSduWidget *sdu = rig.sdu(64);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    // The size limit is set only after the channel and its data file exist, so opening them is not
    // affected.
    std::unique_ptr<FileSizeLimit> limit;
    if (fullDisk) {
        limit = std::make_unique<FileSizeLimit>(4096);
        QVERIFY(limit->isSet());
    }
    const int sdus = 25;
    for (int i = 0; i < sdus; ++i)
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, randomBytes(200)));
    // Twenty-five SDUs may take long, so the wait is 30 s instead of the default.
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == sdus; }, 30000));
    QVERIFY(answerer.waitUntilAnswered());
    QTest::qWait(50);
    // The limit is lifted before the checks, so the later Clear and write have room again.
    limit.reset();

    // One box and one ERROR line for the whole run, naming the file and why.
    QCOMPARE(answerer.seen().size(), 1);
    const QString text = answerer.seen().first().text;
    const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/data.txt"));
    QVERIFY2(text.startsWith(QStringLiteral("Received SDU data of channel 64 ") + told + QLatin1Char(' ') + path
                             + QStringLiteral(": ")),
             qPrintable(text));
    // Some text follows the path and ": ", which is the reason given by the failed write.
    QVERIFY2(text.size() > text.indexOf(path) + path.size() + 2, qPrintable(text)); // the reason
    int errors = 0;
    const auto lines = rig.rig.recorder->lines();
    for (int i = linesBefore; i < lines.size(); ++i)
        errors += lines.at(i).second == LogLevel::Error ? 1 : 0;
    QCOMPARE(errors, 1);

    // Received and saved tell apart what reached the disk.
    QCOMPARE(child<QLabel>(sdu, "labelDataLength")->text(), QString::number(sdus * 200));
    QLabel *savedLabel = child<QLabel>(sdu, "labelSaved");
    QVERIFY(savedLabel);
    QCOMPARE(savedLabel->text(), QString::number(saved));
    if (!fullDisk)
        return;
    QCOMPARE(QFileInfo(path).size(), saved);

    // With room again, receive "Clear" starts a new file; the cut one is kept beside it.
    child<QPushButton>(sdu, "pushButtonRXClear")->click();
    QCOMPARE(savedLabel->text(), QStringLiteral("0"));
    const QByteArray next = randomBytes(200);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, next));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == sdus + 1; }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), next);
    QCOMPARE(savedLabel->text(), QStringLiteral("200"));
    // The cut file was kept beside the new data.txt, so two files are in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestL2capPage::saveOverAnExistingFile_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("room on the disk") << false;
    QTest::newRow("full disk") << true;
}

// Saving received data over an existing file replaces it only when all of the data can be written;
// on a full disk the old content stays and one box says so.
void TestL2capPage::saveOverAnExistingFile()
{
    QFETCH(bool, fullDisk);
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 600, 100, 255));
    CSduWidget *sdu = rig.sdu(64);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    QByteArray all;
    for (int i = 0; i < 15; ++i) {
        const QByteArray data = randomBytes(200);
        all += data;
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, data));
    }
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 15; }));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.bin"));
    // The old file is larger than the 3000 bytes received, so a partial write over it would show.
    const QByteArray old(8000, 'o');
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return target; });
    std::unique_ptr<FileSizeLimit> limit;
    if (fullDisk) {
        limit = std::make_unique<FileSizeLimit>(1024);
        QVERIFY(limit->isSet());
    }
    ModalAnswerer answerer;
    QString told;
    // The handler lifts the size limit before pressing OK, so the box's text is read while the
    // write has already failed but nothing else is blocked.
    answerer.answerWith([&told, &limit](QWidget *box) {
        limit.reset();
        told = ModalAnswerer::describe(box).text;
        box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    });
    child<QPushButton>(sdu, "pushButtonSave")->click();
    QTest::qWait(50);
    limit.reset();

    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file holds either all 15 SDUs or the untouched 8000 'o' bytes, never a mix.
    QCOMPARE(saved.readAll(), fullDisk ? old : all);
    // No temporary file is left next to the target in either case.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.bin"});
    if (!fullDisk) {
        QVERIFY(answerer.seen().isEmpty());
        return;
    }
    QVERIFY(answerer.allAnswered());
    QVERIFY2(told.contains(target) && told.contains(QStringLiteral("left as it was")), qPrintable(told));
    QCOMPARE(rig.rig.recorder->count(QStringLiteral("save fail!")), 1);
}

// Frames for another connection, for a CID not open, or for a channel never requested change
// nothing and send no signal.
void TestL2capPage::framesOfOtherConnectionsAndClosedChannelsAreIgnored()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    QSignalSpy ready(rig.page.get(), &CL2capWidget::readySendSDU);
    // The recorder is emptied, so the counts below see only these seven frames.
    rig.rig.recorder->clear();

    rig.rig.dongle.sendUplinks({
        L2capBehaviour::creatingResult(0, 0, 1, 70, 5, 5, 30, 30, 1), // another connection
        L2capBehaviour::receivedSdu(64, 1, "x", 3),                   // another connection
        L2capBehaviour::receivedSdu(99, 1, "x", 0),                   // no such channel
        L2capBehaviour::sendingSduResult(99, 1, 0, 0),
        L2capBehaviour::remoteCredits(99, 1, 0),
        L2capBehaviour::localCreditsResult(0, 99, 0),
        L2capBehaviour::creatingResult(0, 0, 1, 71, 5, 5, 30, 30, 0), // never requested
    });
    // The rig's uplink counter must grow by seven before the checks, so every frame has been read.
    QVERIFY(rig.rig.uplinks.waitFor(rig.rig.uplinks.count() + 7));
    QTest::qWait(20);
    QCOMPARE(received.count(), 0);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(rig.page->openChannels(), QStringList{QStringLiteral("64")});
    const QStringList texts = rig.rig.recorder->texts();
    // Four frames name CID 99 on this connection: the received SDU, the sending result, the remote
    // credits and the local credits result.
    QCOMPARE(texts.filter(QStringLiteral("is not open on this connection; the frame is ignored.")).size(), 4);
    QVERIFY(texts.contains(QStringLiteral("Channel 71 was neither requested nor accepted; its creation result is ignored.")));
    // Nothing of the other connection was logged here.
    QCOMPARE(texts.filter(QStringLiteral("0146000000")).size(), 0);
    // Of the two creation results, only the one on this connection (for CID 71) is logged; the
    // other connection's is dropped unlogged.
    QCOMPARE(texts.filter(QStringLiteral("Uplink Command Name: Creating COC")).size(), 1);
}

// A Disconnect status is taken only for a disconnect the page sent, and only once per send.
void TestL2capPage::statusesAreTakenOnlyAsOftenAsSent()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    rig.rig.recorder->clear();
    // A status arriving with no disconnect sent must not be processed.
    rig.rig.dongle.sendUplink(FrameBuilder::frame(0xBB, 0x04, 0x13, QByteArray(1, '\0')));
    QTest::qWait(50);
    QVERIFY(rig.rig.recorder->texts().filter(QStringLiteral("[SDKProc]")).isEmpty());

    // A real disconnect: its status is taken once, a second copy is dropped.
    rig.rig.dongle.setSilent(true);
    child<QListWidget>(rig.page.get(), "listWidget")->setCurrentRow(0);
    rig.page->on_toolButtonRemove_clicked();
    QCOMPARE(rig.rig.link.acknowledgements().waiting(), 1);
    // Answered once it has reached the dongle.
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@13")).size() == 1; }));
    // The same status is sent twice; the second copy has nothing left to match and must be
    // dropped.
    rig.rig.dongle.sendUplink(FrameBuilder::frame(0xBB, 0x04, 0x13, QByteArray(1, '\x06')));
    rig.rig.dongle.sendUplink(FrameBuilder::frame(0xBB, 0x04, 0x13, QByteArray(1, '\x06')));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
    QTest::qWait(50);
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("[SDKProc]")).size(), 1);
    QCOMPARE(rig.rig.recorder->texts().filter(QStringLiteral("Result:SDK ERR BUSY")).size(), 1);
}

// Removing the shown channel switches to the next one left, and removing the last one shows an
// empty, disabled placeholder.
void TestL2capPage::disconnectingShowsTheNextChannelOrThePlaceholder()
{
    L2capRig rig;
    QVERIFY(rig.open());
    for (quint16 cid : {64, 65, 66})
        QVERIFY(rig.createChannel(cid));
    auto *list = child<QListWidget>(rig.page.get(), "listWidget");
    auto *tree = child<QTreeView>(rig.page.get(), "treeView");
    // Row 1 is channel 65, the second created.
    list->setCurrentRow(1);
    QCOMPARE(rig.page->shownSduWidget(), rig.sdu(65));
    QCOMPARE(rig.page->currentCid(), QStringLiteral("65"));

    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return list->count() == 2; }));
    QCOMPARE(rig.downlinks(QStringLiteral("04@13")).size(), 1);
    // The disconnect payload starts with 0x41, which is 65, the channel in the selected row.
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(QStringLiteral("04@13")).first()), QByteArray::fromHex("410000"));
    QCOMPARE(rig.page->currentCid(), QStringLiteral("64"));
    QCOMPARE(rig.page->shownSduWidget(), rig.sdu(64));
    QCOMPARE(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Channel [ID:64] Details:"));
    QVERIFY(!rig.sdu(65));

    QVERIFY(rig.l2cap->peerDisconnects(0, 64));
    QVERIFY(rig.l2cap->peerDisconnects(0, 66));
    QVERIFY(L2capRig::waitUntil([&] { return list->count() == 0; }));
    // With no channel left, a placeholder SDU widget with no CID is still shown, disabled, and the
    // details tree is empty.
    CSduWidget *shown = rig.page->shownSduWidget();
    QVERIFY(shown);
    QVERIFY(shown->localCid().isEmpty());
    QVERIFY(!shown->isEnabled());
    QCOMPARE(tree->model()->rowCount(), 0);
    QVERIFY(rig.page->currentCid().isEmpty());
}

// Either the first disconnect is taken but its result never comes, or it is refused outright with
// 0x0C.
void TestL2capPage::aTakenDisconnectionWithoutItsResultEndsAtTheNextRefusal_data()
{
    QTest::addColumn<bool>("firstTaken");
    QTest::newRow("first disconnection taken, its result lost") << true;
    QTest::newRow("first disconnection refused") << false;
}

// The user closes a channel. When the dongle takes the disconnection but
// its result never comes, the next one fails, as the dongle has no such
// channel: the page lets the channel go, says so, and its local CID can be
// used again. A refusal without a disconnection taken before leaves the
// channel open.
void TestL2capPage::aTakenDisconnectionWithoutItsResultEndsAtTheNextRefusal()
{
    QFETCH(bool, firstTaken);
    const QString closed = QStringLiteral("Connection 0: the dongle refused L2CAP COC Disconnect of channel 64 and has "
                                          "no such channel: the channel is taken as closed.");
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    auto *list = child<QListWidget>(rig.page.get(), "listWidget");
    list->setCurrentRow(0);
    // Withholding keeps back only the result, so the simulated dongle closes the channel while the
    // page never hears of it.
    if (firstTaken)
        rig.rig.dongle.withholdResult(QStringLiteral("04@13"));
    else
        rig.rig.dongle.refuse(QStringLiteral("04@13"), 0x0C);

    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@13")).size() == 1; }));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
    // Nothing has said the channel closed.
    QCOMPARE(list->count(), 1);
    QCOMPARE(rig.page->openChannels().size(), 1);

    if (firstTaken)
        rig.rig.dongle.clearFaults();
    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@13")).size() == 2; }));
    // Here no disconnect was taken before, so the refusal keeps the channel listed and writes no
    // "taken as closed" line; a third, unfaulted Disconnect closes it.
    if (!firstTaken) {
        // The refusal is handled as it is matched: nothing more is to come.
        QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
        QCOMPARE(list->count(), 1);
        QCOMPARE(rig.rig.recorder->count(closed), 0);
        rig.rig.dongle.clearFaults();
        rig.page->on_toolButtonRemove_clicked();
        QVERIFY(L2capRig::waitUntil([&] { return list->count() == 0; }));
        return;
    }
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.recorder->count(closed) == 1; }));
    QCOMPARE(list->count(), 0);
    QVERIFY(rig.page->openChannels().isEmpty());
    QVERIFY(!rig.sdu(64));
    // Its local CID opens a channel again.
    QVERIFY(rig.createChannel(64));
    QCOMPARE(list->count(), 1);
}

// The dongle takes the disconnection, then its result fails: the channel
// stays open, listed with its SDU page. The next disconnection, refused as
// busy, is not read as "no such channel"; the one after closes it.
void TestL2capPage::aDisconnectionWhoseResultFailedLeavesTheChannelOpen()
{
    const QString disconnect = QStringLiteral("04@13");
    const QString failureLine = QStringLiteral("Uplink Command Name:L2CAP COC Disconnect Result:");
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    auto *list = child<QListWidget>(rig.page.get(), "listWidget");
    list->setCurrentRow(0);
    // The stop fates make the first Disconnect fail in its result and the second get refused as
    // busy, with the third handled normally.
    rig.l2cap->stopFates().set(disconnect, StopFates::failsThenBusy());
    // Open means listed, counted among open channels, and still having its SDU widget.
    const auto open = [&] { return list->count() == 1 && rig.page->openChannels().size() == 1 && rig.sdu(64); };
    const auto takenAsClosed = [&] {
        return rig.rig.recorder->texts().filter(QStringLiteral("the channel is taken as closed")).size();
    };
    // Both the failing result and the busy refusal write this line, which is why the count reaches
    // 2 after the second Disconnect.
    const auto failures = [&] { return rig.rig.recorder->texts().filter(failureLine).size(); };

    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return failures() == 1; }));
    QCOMPARE(rig.downlinks(disconnect).size(), 1);
    QVERIFY(open());

    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return failures() == 2; }));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));
    QCOMPARE(rig.downlinks(disconnect).size(), 2);
    QVERIFY(open());
    QCOMPARE(takenAsClosed(), 0);

    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(L2capRig::waitUntil([&] { return list->count() == 0; }));
    QCOMPARE(rig.downlinks(disconnect).size(), 3);
    QVERIFY(rig.page->openChannels().isEmpty());
    QCOMPARE(takenAsClosed(), 0);
}

// A Disconnect the link cannot send expects no acknowledgement, and with no row selected nothing
// is sent at all.
void TestL2capPage::disconnectThatCannotBeSentExpectsNoStatus()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    // The new channel is selected as the current row, so the remove acts on it; its
    // acknowledgement is waited for, then the channel goes.
    rig.page->on_toolButtonRemove_clicked(); // the new channel is the current row
    QCOMPARE(rig.rig.link.acknowledgements().waiting(), 1);
    QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels().isEmpty(); }));
    QVERIFY(L2capRig::waitUntil([&] { return rig.rig.link.acknowledgements().waiting() == 0; }));

    QVERIFY(rig.createChannel(65));
    // With the port closed, the Disconnect is not queued, so no acknowledgement is waited for and
    // the failure is logged.
    rig.rig.link.closePort();
    rig.page->on_toolButtonRemove_clicked();
    QCOMPARE(rig.rig.link.acknowledgements().waiting(), 0);
    QVERIFY(rig.rig.recorder->texts().contains(QStringLiteral("send disconnect coc message failed")));

    // Without a row nothing is sent.
    child<QListWidget>(rig.page.get(), "listWidget")->setCurrentRow(-1);
    rig.page->on_toolButtonRemove_clicked();
    QVERIFY(rig.rig.recorder->texts().contains(QStringLiteral("The row selected is wrong.")));
}

// The rows cover every way the request dialog can end; only Accept and Enter in a field accept,
// the rest reject.
void TestL2capPage::peerRequest_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accept") << "accept" << true;
    QTest::newRow("reject") << "reject" << false;
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("silence") << "timeout" << false;
    // Keys on what has the focus when the request comes: the first field.
    QTest::newRow("Enter in a field") << "enter" << true;
    QTest::newRow("key pad Enter in a field") << "keypad enter" << true;
    QTest::newRow("Enter on Reject") << "enter on reject" << false;
}

// A peer's channel request brings the dongle's tab to the front, shows the peer's values, and
// sends exactly one reply, accepting or rejecting by the user's answer.
void TestL2capPage::peerRequest()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);

    L2capRig rig;
    QVERIFY(rig.open());
    // Only the request nobody answers waits a short time, beyond the moment
    // in which the dialog takes no input (the answerer sees it after that);
    // the others are answered however long the answerer takes to see it.
    rig.page->setRequestTimeoutMs(answer == QLatin1String("timeout") ? UnaskedWindow::guardMs() + 300 : 60000);
    // sig_showDongleTab is counted to check that the request raises this dongle's tab once, with
    // its name.
    QSignalSpy front(rig.page.get(), &CL2capWidget::sig_showDongleTab);

    ModalAnswerer answerer;
    QStringList shown;
    bool pendingOnly = false;
    QString focusedBeforeKey;
    answerer.answerWith([&](QWidget *dialog) {
        for (const char *name : {"labelLocalPSM", "labelPeerCID", "labelPeerMTU", "labelPeerMPS"})
            shown << dialog->findChild<QLabel *>(QString::fromLatin1(name))->text();
        if (answer == QLatin1String("accept")) {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonAccept"))->click();
            // Measured right after Accept: the channel is only pending until the creation result
            // comes, not open yet.
            pendingOnly = rig.page->openChannels().isEmpty()
                          && rig.page->pendingChannels() == QStringList{QStringLiteral("64")};
        } else if (answer == QLatin1String("reject")) {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonReject"))->click();
        } else if (answer == QLatin1String("close")) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("m_tbClose"))->click();
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (answer.contains(QLatin1String("enter"))) {
            // Keys need the dialog active with a focused widget; if not, the dialog is closed, and
            // the checks on the reply and focus then fail.
            if (!QTest::qWaitForWindowActive(dialog) || !QApplication::focusWidget()) {
                dialog->close();
                return;
            }
            if (answer == QLatin1String("enter on reject"))
                dialog->findChild<QPushButton *>(QStringLiteral("pushButtonReject"))->setFocus(Qt::TabFocusReason);
            else
                focusedBeforeKey = QApplication::focusWidget()->objectName();
            const bool keypad = answer == QLatin1String("keypad enter");
            QTest::keyClick(QApplication::focusWidget(), keypad ? Qt::Key_Enter : Qt::Key_Return,
                            keypad ? Qt::KeypadModifier : Qt::NoModifier);
            pendingOnly = rig.page->openChannels().isEmpty()
                          && rig.page->pendingChannels() == QStringList{QStringLiteral("64")};
        }
        // "timeout": the dialog answers by itself.
    });
    rig.l2cap->peerRequestsChannel(0, 128, 64, 512, 247, 10);
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(L2capRig::waitUntil([&] { return !rig.downlinks(Reply).isEmpty(); }));
    // A rejecting answer waits 400 ms more so that a second reply, if one were sent, would be
    // counted.
    QTest::qWait(accepted ? 0 : 400);

    QCOMPARE(front.count(), 1);
    QCOMPARE(front.first().first().toString(), rig.dongleName);
    QCOMPARE(shown, (QStringList{"128", "64", "512", "247"}));
    if (answer == QLatin1String("enter") || answer == QLatin1String("keypad enter"))
        QCOMPARE(focusedBeforeKey, QStringLiteral("lineEditLocalCID"));
    const QList<QByteArray> replies = rig.downlinks(Reply);
    QCOMPARE(replies.size(), 1);
    if (accepted) {
        QVERIFY(pendingOnly);
        // The accepted reply is compared whole; the accepted channel then shows 255 local initial
        // credits.
        QCOMPARE(L2capRig::payloadOf(replies.first()), QByteArray::fromHex("0140004000ff001700170000"));
        QVERIFY(L2capRig::waitUntil([&] { return rig.page->openChannels() == QStringList{QStringLiteral("64")}; }));
        const ChannelInfo info = rig.page->channel(QStringLiteral("64"));
        QCOMPARE(info.psmValues.value("PSM"), QStringLiteral("128"));
        QCOMPARE(info.localValues.value("Initial Credits"), QStringLiteral("255"));
        QCOMPARE(info.remoteValues.value("MTU"), QStringLiteral("512"));
    } else {
        // The reject reply is rebuilt from hex with its checksum added, and the raw bytes of that
        // frame are also in the downlink log line checked next.
        QCOMPARE(replies.first(), FrameBuilder::withChecksum(FrameBuilder::fromHex("AA04070C00 00 4000 4000 FF00 1700 1700 00")));
        QVERIFY(rig.rig.recorder->texts().contains(
            QStringLiteral("Downlink Command Name: Reject Create COC Request\r\nRaw Data: aa04070c00004000"
                           "4000ff00170017000" "0\r\nField Data: ")));
        QVERIFY(rig.page->openChannels().isEmpty());
        QVERIFY(rig.page->pendingChannels().isEmpty());
    }
}

// QTEST_MAIN makes the application object that widget tests need; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestL2capPage)
#include "tst_l2cappage.moc"
