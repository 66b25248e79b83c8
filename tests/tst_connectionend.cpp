#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "csduwidget.h"
#include "l2caprig.h"
#include "connectionpages.h"
#include "dongletabrig.h"
#include "cutil.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_lists.h"
#include "tabpages.h"
#include "uplinkrecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QPointer>
#include <QtTest>

namespace {

// Brings the peer in and gives the connection page the dongle tab opens for
// it; null when the dongle chose another index or no page came.
CLayerWidget *connectPeer(DongleTabRig &rig, ListsBehaviour *lists, int expectedCondix)
{
    if (lists->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 1) != expectedCondix)
        return nullptr;
    if (!QTest::qWaitFor([&rig] { return rig.countOf<CLayerWidget>() == 1; }))
        return nullptr;
    return TabPages::first<CLayerWidget>(rig.tabs());
}

} // namespace

// A connection that ends while one of its pages asks the user something: the
// dongle tab closes the page through its own paths (the peer's disconnection,
// the dongle's reset), and nothing is answered for the connection that is gone.
// The peer's CIS requests over the connection end with it too.
class TestConnectionEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        registerConnectionPages();
        registerIsochronousPages();
    }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void dialogsOfAnEndedConnectionAnswerNothing_data();
    void dialogsOfAnEndedConnectionAnswerNothing();
    void requestsReadBehindTheEndAnswerNothing_data();
    void requestsReadBehindTheEndAnswerNothing();
    void aRequestBehindTheEndIsAskedByTheNewConnectionAlone_data();
    void aRequestBehindTheEndIsAskedByTheNewConnectionAlone();
    void aTransferGoesNoFurtherThanItsConnection();
    void cisRequestsEndWithTheirConnection();
    void aCisRequestReadBehindItsConnectionsEndIsNotAsked();
    void anEndedConnectionLeavesNoIconsBehind_data();
    void anEndedConnectionLeavesNoIconsBehind();
};

namespace {

// The CIS handles named by the answers to CIS requests: accepted (06@05) or rejected (06@06).
QList<QPair<bool, quint16>> cisAnswers(const SimulatedDongle &dongle)
{
    QList<QPair<bool, quint16>> sent;
    for (const SimulatedDongle::ReceivedFrame &frame : dongle.receivedFrames()) {
        if (frame.id == QLatin1String("06@05") || frame.id == QLatin1String("06@06"))
            sent << qMakePair(frame.id == QLatin1String("06@05"),
                              quint16(CUtil::littleEndian(FrameBuilder::payloadOf(frame.bytes).left(2))));
    }
    return sent;
}

// Clicks a dialog's button as a user does, with the dialog active; false
// when that could not be done (the dialog is closed either way).
bool clickAsUser(QWidget *dialog, const QString &button)
{
    QApplication::setActiveWindow(dialog);
    const bool active = QTest::qWaitForWindowActive(dialog);
    auto *clicked = dialog->findChild<QAbstractButton *>(button);
    if (!clicked) {
        static_cast<QDialog *>(dialog)->reject();
        return false;
    }
    QTest::mouseClick(clicked, Qt::LeftButton);
    return active;
}

// Answers, as a user would, every modal dialog the program asks while it
// lives, and keeps the connection page that asked each one.
class DialogAnswerer
{
public:
    explicit DialogAnswerer(std::function<void(QWidget *)> answer)
    {
        QObject::connect(&m_sweep, &QTimer::timeout, [this, answer] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || m_answered.contains(dialog))
                return;
            m_answered << dialog;
            askedBy << askingPage(dialog);
            answer(dialog);
        });
        m_sweep.start(20);
    }

    QList<QPointer<CLayerWidget>> askedBy;

private:
    static CLayerWidget *askingPage(QWidget *dialog)
    {
        for (QObject *each = dialog; each; each = each->parent()) {
            if (auto *page = qobject_cast<CLayerWidget *>(each))
                return page;
        }
        return nullptr;
    }

    QTimer m_sweep;
    QList<QPointer<QWidget>> m_answered;
};

} // namespace

void TestConnectionEnd::dialogsOfAnEndedConnectionAnswerNothing_data()
{
    // The peer's request: its result ID and payload without the trailing connection index.
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reply"); // the downlink that would answer it
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("reset");    // the dongle resets instead of the peer leaving

    for (bool reset : {false, true}) {
        const char *how = reset ? "dongle resets" : "peer disconnects";
        QTest::addRow("number comparison, %s", how)
            << 0x02 << 0x06 << QByteArray::fromHex("037b000000") << "02@07" << "EndDongle: Number Comparison" << reset;
        QTest::addRow("passkey entry, %s", how)
            << 0x02 << 0x06 << QByteArray::fromHex("0102") << "02@07" << "EndDongle: Input Passkey" << reset;
        QTest::addRow("encryption request, %s", how)
            << 0x02 << 0x06 << QByteArray::fromHex("00") << "02@07" << "EndDongle: Make Pair" << reset;
        // interval 24 to 40, latency 0, timeout 500
        QTest::addRow("parameter update, %s", how) << 0x01 << 0x3C << QByteArray::fromHex("180028000000f401")
                                                   << "01@39" << "EndDongle: Update Connection Parameters" << reset;
        // PSM 128, peer CID 64, MTU 512, MPS 247
        QTest::addRow("channel request, %s", how) << 0x04 << 0x06 << QByteArray::fromHex("800040000002f700")
                                                  << "04@07" << "EndDongle: COC Connect Request" << reset;
    }
}

void TestConnectionEnd::dialogsOfAnEndedConnectionAnswerNothing()
{
    QFETCH(int, layer);
    QFETCH(int, opcode);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reply);
    QFETCH(QString, title);
    QFETCH(bool, reset);

    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    const int condix = 0;
    QPointer<CLayerWidget> page = connectPeer(rig, lists, condix);
    QVERIFY(page);

    // The connection ends while the dialog waits for the user.
    ModalAnswerer answerer;
    QPointer<QWidget> open;
    answerer.answerWith([&](QWidget *dialog) {
        open = dialog;
        rig.dongle->clearReceived();
        if (reset)
            rig.dongle->sendResetEvent();
        else
            lists->peerDisconnects(quint8(condix));
    });
    rig.dongle->sendUplink(FrameBuilder::frame(0xDD, quint8(layer), quint8(opcode), payload + char(condix)));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, title);
    QTRY_VERIFY(page.isNull());
    QTRY_VERIFY(open.isNull());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(rig.countOf<CLayerWidget>(), 0);

    // Long enough for a reply to cross the link at its pace.
    QTest::qWait(300);
    QVERIFY2(rig.dongle->receivedBytesOf(reply).isEmpty(), "a reply went out for a connection that is gone");
    QCOMPARE(rig.log->count(QStringLiteral("Connection 0 has ended: \"") + title
                            + QStringLiteral("\" closed without an answer.")),
             1);
}

void TestConnectionEnd::requestsReadBehindTheEndAnswerNothing_data()
{
    // The peer's request: its result ID and payload without the trailing connection index.
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reply");   // the downlink that would answer it
    QTest::addColumn<QString>("command"); // its name in the log
    QTest::addColumn<QString>("accept");  // the dialog's button that answers
    QTest::addColumn<QString>("typed");   // typed into the dialog's edit first, if not empty

    QTest::newRow("number comparison") << 0x02 << 0x06 << QByteArray::fromHex("037b000000") << "02@07"
                                       << "Sending Confirm Information" << "btn_Yes" << "";
    QTest::newRow("passkey entry") << 0x02 << 0x06 << QByteArray::fromHex("0102") << "02@07"
                                   << "Sending Confirm Information" << "btn_Yes" << "123456";
    QTest::newRow("encryption request") << 0x02 << 0x06 << QByteArray::fromHex("00") << "02@07"
                                        << "Sending Confirm Information" << "m_pbYes" << "";
    // interval 24 to 40, latency 0, timeout 500
    QTest::newRow("parameter update") << 0x01 << 0x3C << QByteArray::fromHex("180028000000f401") << "01@39"
                                      << "Update Connection Parameters Reply" << "pushButtonAccept" << "";
    // PSM 128, peer CID 64, MTU 512, MPS 247
    QTest::newRow("channel request") << 0x04 << 0x06 << QByteArray::fromHex("800040000002f700") << "04@07"
                                     << "Accept Create COC Request" << "pushButtonAccept" << "";
}

// The peer's request is read in the same chunk as its disconnection: the
// page, closed but not yet deleted, takes no more frames, so nobody asks the
// user about it and nothing goes out for the connection that is gone.
void TestConnectionEnd::requestsReadBehindTheEndAnswerNothing()
{
    QFETCH(int, layer);
    QFETCH(int, opcode);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reply);
    QFETCH(QString, command);
    QFETCH(QString, accept);
    QFETCH(QString, typed);

    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    const int condix = 0;
    QPointer<CLayerWidget> page = connectPeer(rig, lists, condix);
    QVERIFY(page);
    // Follows every page: it has a frame once they all had it.
    UplinkRecorder read(rig.widget->link());

    // A dialog asked anyway is answered as the user would.
    DialogAnswerer answerer([&](QWidget *dialog) {
        if (!typed.isEmpty())
            dialog->findChild<QLineEdit *>()->setText(typed);
        clickAsUser(dialog, accept);
    });
    rig.dongle->clearReceived();
    const QByteArray ended =
        ListsBehaviour::disconnectionEvent(0, quint8(condix), ListsBehaviour::ReasonRemoteUser);
    const QByteArray request = FrameBuilder::frame(0xDD, quint8(layer), quint8(opcode), payload + char(condix));
    // One write: both frames reach the dongle tab before it gets back to its event loop.
    rig.dongle->sendRaw(FrameBuilder::withChecksum(ended) + FrameBuilder::withChecksum(request));
    QTRY_VERIFY(!read.signalsOf(request).isEmpty());
    QCOMPARE(answerer.askedBy.size(), 0);
    QTRY_VERIFY(page.isNull());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY2(rig.dongle->receivedBytesOf(reply).isEmpty(), "a reply went out for a connection that is gone");
    QCOMPARE(rig.log->count(command + QStringLiteral(" not sent: connection 0 has ended.")), 0);
}

void TestConnectionEnd::aRequestBehindTheEndIsAskedByTheNewConnectionAlone_data()
{
    QTest::addColumn<bool>("reset"); // the dongle resets instead of the peer leaving
    QTest::newRow("peer disconnects") << false;
    QTest::newRow("dongle resets") << true;
}

// The connection ends, a new peer connects on the same index and asks for a
// channel, all read in one chunk (as a backlog under load delivers them): the
// closed page, not yet deleted, hears none of it. The new connection's page
// asks the user once, and the user's answer goes out once.
void TestConnectionEnd::aRequestBehindTheEndIsAskedByTheNewConnectionAlone()
{
    QFETCH(bool, reset);
    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    const int condix = 0;
    QPointer<CLayerWidget> closed = connectPeer(rig, lists, condix);
    QVERIFY(closed);
    UplinkRecorder read(rig.widget->link());

    DialogAnswerer answerer([](QWidget *dialog) { clickAsUser(dialog, QStringLiteral("pushButtonAccept")); });
    rig.dongle->clearReceived();
    const QByteArray ended = reset ? FrameBuilder::fromHex("CC 00 02 01 00 00")
                                   : ListsBehaviour::disconnectionEvent(0, quint8(condix),
                                                                        ListsBehaviour::ReasonRemoteUser);
    const QByteArray connected =
        ListsBehaviour::connectionEvent(0, quint8(condix), FrameBuilder::fromHex("D1 D2 D3 D4 D5 D6"), 1, 1);
    // PSM 128, peer CID 64, MTU 512, MPS 247
    const QByteArray request =
        FrameBuilder::frame(0xDD, 0x04, 0x06, QByteArray::fromHex("800040000002f700") + char(condix));
    rig.dongle->sendRaw(FrameBuilder::withChecksum(ended) + FrameBuilder::withChecksum(connected)
                        + FrameBuilder::withChecksum(request));

    QTRY_VERIFY(!read.signalsOf(request).isEmpty());
    QTRY_VERIFY(closed.isNull());
    CLayerWidget *opened = TabPages::first<CLayerWidget>(rig.tabs());
    QVERIFY(opened);
    QCOMPARE(opened->condix(), uint8_t(condix));
    QCOMPARE(answerer.askedBy.size(), 1);
    QCOMPARE(answerer.askedBy.first().data(), opened);
    QTRY_COMPARE(rig.dongle->receivedBytesOf(QStringLiteral("04@07")).size(), 1);
    QCOMPARE(rig.log->count(QStringLiteral("Accept Create COC Request not sent: connection 0 has ended.")), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

// An SDU transfer under way when the peer leaves: the result of the SDU in
// flight, read behind the disconnection, must not send the next one.
void TestConnectionEnd::aTransferGoesNoFurtherThanItsConnection()
{
    const QString sendSdu = QStringLiteral("04@03");
    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    L2capBehaviour *l2cap = L2capBehaviour::install(*rig.dongle);
    // 4-byte SDUs of one K-frame each.
    l2cap->setChannelPlan({4, 23, 10, 0});
    QVERIFY(rig.start());
    const int condix = 0;
    CLayerWidget *page = connectPeer(rig, lists, condix);
    QVERIFY(page);
    QPointer<CL2capWidget> channels = page->findChild<CL2capWidget *>();
    QVERIFY(channels);

    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *dialog) {
        QVERIFY(L2capRig::setFormField(dialog, QStringLiteral("LE PSM"), QStringLiteral("128")));
        QVERIFY(L2capRig::setFormField(dialog, QStringLiteral("Local CID"), QStringLiteral("64")));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    channels->on_toolButtonAdd_clicked();
    QVERIFY(answerer.waitUntilAnswered());
    QTRY_VERIFY(channels->openChannels().contains(QStringLiteral("64")));
    CSduWidget *sdu = channels->sduWidget(QStringLiteral("64"));

    // Three SDUs; the first one's result is held back by the dongle.
    rig.dongle->withholdResult(sendSdu);
    sdu->findChild<QTextEdit *>(QStringLiteral("textEditTX"))->setPlainText(QStringLiteral("0102030405060708090a0b0c"));
    sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSend"))->click();
    QTRY_COMPARE(rig.dongle->receivedBytesOf(sendSdu).size(), 1);
    QTRY_COMPARE(rig.widget->link()->acknowledgements().waiting(), 0);

    rig.dongle->clearReceived();
    UplinkRecorder read(rig.widget->link());
    const quint64 queuedBefore = rig.widget->link()->lastQueuedFrame();
    const QByteArray ended =
        ListsBehaviour::disconnectionEvent(0, quint8(condix), ListsBehaviour::ReasonRemoteUser);
    const QByteArray result = L2capBehaviour::sendingSduResult(64, 1, 0, quint8(condix));
    // One write: both frames reach the dongle tab before it gets back to its event loop.
    rig.dongle->sendRaw(FrameBuilder::withChecksum(ended) + FrameBuilder::withChecksum(result));
    QTRY_VERIFY(!read.signalsOf(result).isEmpty());
    QTRY_VERIFY(channels.isNull());

    // The closed page did not hear the result, so it did not even try.
    QCOMPARE(rig.widget->link()->lastQueuedFrame(), queuedBefore);
    QVERIFY2(rig.dongle->receivedBytesOf(sendSdu).isEmpty(), "an SDU went out for a connection that is gone");
    QCOMPARE(rig.log->count(QStringLiteral("Send SDU not sent: connection 0 has ended.")), 0);
}

// The peer of connection 0 asks for two streams, the peer of connection 1 for
// one; connection 0 ends while the user is asked about its first stream.
void TestConnectionEnd::cisRequestsEndWithTheirConnection()
{
    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    IsoBehaviour *iso = IsoBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    QCOMPARE(lists->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 1), 0);
    QCOMPARE(lists->peerConnects(FrameBuilder::fromHex("D1 D2 D3 D4 D5 D6"), 1), 1);
    QTRY_COMPARE(rig.countOf<CLayerWidget>(), 2);
    rig.dongle->clearReceived();

    // Checked inside the dialogs, asserted once they are closed: a failed
    // check must not leave a dialog open.
    ModalAnswerer answerer;
    QList<QPointer<QWidget>> answered;
    bool waited = false;
    bool ended = false;
    bool closed = false;
    answerer.answerWith([&](QWidget *dialog) {
        answered << dialog;
        QPointer<QWidget> first(dialog);
        waited = QTest::qWaitFor([&] {
            return rig.log->count(QStringLiteral("CIS request waits until the one before is answered.")) == 2;
        });
        ended = lists->peerDisconnects(0);
        closed = QTest::qWaitFor([&] { return !first || !first->isVisible(); }, 30000);
        if (!closed)
            static_cast<QDialog *>(dialog)->reject();
    });
    // The next one asked is the other connection's: the user accepts it.
    bool accepted = false;
    answerer.answerWith([&](QWidget *dialog) {
        answered << dialog;
        accepted = clickAsUser(dialog, QStringLiteral("pushButton_accept"));
    });
    // Any dialog asked beyond those two is closed and counted.
    int askedMore = 0;
    QTimer sweeper;
    QObject::connect(&sweeper, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && answerer.allAnswered() && !answered.contains(dialog)) {
            ++askedMore;
            dialog->reject();
        }
    });
    sweeper.start(50);
    iso->requestCises({{0, 0x40, 1, 0}, {0, 0x41, 1, 1}, {1, 0x42, 2, 0}});
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.failures(), QStringList());
    QVERIFY(waited);
    QVERIFY(ended);
    QVERIFY(closed);
    QVERIFY(accepted);
    QCOMPARE(answerer.seen().size(), 2);
    QVERIFY2(answerer.seen().at(1).text.contains(QStringLiteral("66")), qPrintable(answerer.seen().at(1).text));
    QCOMPARE(rig.log->count(QStringLiteral("Connection 0 has ended: 2 CIS request(s) dropped without an answer.")), 1);

    QTRY_COMPARE(cisAnswers(*rig.dongle), (QList<QPair<bool, quint16>>{{true, 0x42}}));
    // Long enough for an answer to cross the link at its pace; none is left to ask.
    QTest::qWait(300);
    QCOMPARE(cisAnswers(*rig.dongle), (QList<QPair<bool, quint16>>{{true, 0x42}}));
    QCOMPARE(askedMore, 0);
}

// A CIS request read in the same chunk as its connection's end is not asked;
// once a connection of that index opens again, its requests are.
void TestConnectionEnd::aCisRequestReadBehindItsConnectionsEndIsNotAsked()
{
    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    IsoBehaviour *iso = IsoBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    QVERIFY(connectPeer(rig, lists, 0));
    rig.dongle->clearReceived();

    ModalAnswerer answerer;
    bool accepted = false;
    answerer.answerWith([&](QWidget *dialog) { accepted = clickAsUser(dialog, QStringLiteral("pushButton_accept")); });
    const QByteArray ended = ListsBehaviour::disconnectionEvent(0, 0, ListsBehaviour::ReasonRemoteUser);
    // One write: both frames reach the dongle tab before it gets back to its event loop.
    rig.dongle->sendRaw(FrameBuilder::withChecksum(ended)
                        + FrameBuilder::withChecksum(IsoBehaviour::cisRequest(0, 0x40, 1, 0)));
    QTRY_COMPARE(rig.log->count(QStringLiteral("CIS request for CIS handle 64 dropped: connection 0 has ended.")), 1);
    QTRY_COMPARE(rig.countOf<CLayerWidget>(), 0);
    QTest::qWait(300);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.seen().size(), 0);
    QCOMPARE(cisAnswers(*rig.dongle), (QList<QPair<bool, quint16>>{}));

    // A new connection of the same index (the simulated dongle, told nothing
    // of the end written by hand, is told of this one by hand too): its
    // peer's request is asked.
    rig.dongle->sendUplink(ListsBehaviour::connectionEvent(0, 0, FrameBuilder::fromHex("D1 D2 D3 D4 D5 D6"), 1, 1));
    QTRY_COMPARE(rig.countOf<CLayerWidget>(), 1);
    iso->requestCis(0, 0x41, 1, 0);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.failures(), QStringList());
    QVERIFY(accepted);
    QTRY_COMPARE(cisAnswers(*rig.dongle), (QList<QPair<bool, quint16>>{{true, 0x41}}));
}

void TestConnectionEnd::anEndedConnectionLeavesNoIconsBehind_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::newRow("the user closes its tab") << true;
    QTest::newRow("the peer leaves") << false;
}

// Each connection's page, shown and painted, shows the icons every page
// shares, its tab's close button too: a connection made and ended leaves no
// icon, and so no pixmaps in Qt's cache, behind.
void TestConnectionEnd::anEndedConnectionLeavesNoIconsBehind()
{
    QFETCH(bool, byUser);
    DongleTabRig rig(QStringLiteral("EndDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    QStringList icons[2];
    for (QStringList &shown : icons) {
        CLayerWidget *page = connectPeer(rig, lists, 0);
        QVERIFY(page);
        rig.tabs()->setCurrentWidget(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *close = qobject_cast<QAbstractButton *>(
            rig.tabs()->tabBar()->tabButton(rig.tabs()->indexOf(page), QTabBar::RightSide));
        QVERIFY(close);
        QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>();
        buttons << close;
        for (const QAbstractButton *button : buttons) {
            if (!button->icon().isNull())
                shown << QStringLiteral("%1 %2").arg(button->objectName()).arg(button->icon().cacheKey());
        }
        shown.sort();
        QPointer<CLayerWidget> guarded(page);
        if (byUser)
            close->click();
        else
            QVERIFY(lists->peerDisconnects(0));
        QTRY_VERIFY(!guarded);
    }
    QVERIFY2(icons[0].size() > 10, qPrintable(icons[0].join(QLatin1Char(','))));
    QCOMPARE(icons[1], icons[0]);
}

QTEST_MAIN(TestConnectionEnd)
#include "tst_connectionend.moc"
