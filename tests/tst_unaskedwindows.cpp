#include "cflatmessage.h"
#include "clayerwidget.h"
#include "connectionpages.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "scanpagerig.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_lists.h"
#include "unaskedwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Runs `act` once on the next modal window the moment it is up, inside the
// loop that runs it, before any answerer would wait for it to be ready.
class AtShow : public QObject
{
public:
    explicit AtShow(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            m_poll.stop();
            m_act(modal);
            done = true;
        });
        m_poll.start();
    }

    bool done = false;

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_poll;
};

// Every key that answers a window, as a user typing on for the window behind
// it would press them: a letter, Return, the keypad's Enter, Space, Escape.
void typeOn(QWidget *focused)
{
    QTest::keyClick(focused, Qt::Key_F);
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(focused, Qt::Key_Space);
    QTest::keyClick(focused, Qt::Key_Escape);
}

QString textOf(const QWidget *widget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    return QString();
}

} // namespace

// A window the program shows by itself (a peer's request, a box a dongle's
// report brings) takes no key and no click for a moment after it shows; a
// window that asks for a value opens with the focus in its field.
class TestUnaskedWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        registerConnectionPages();
        registerIsochronousPages();
        // Long enough that the keys below come within it however busy the
        // machine; the tests wait on its end, not on a time.
        UnaskedWindow::setGuardMs(3000);
    }
    void cleanupTestCase()
    {
        UnaskedWindow::setGuardMs(UnaskedWindow::DefaultGuardMs);
        PageRegistry::unregisterAll();
    }

    void aPeerRequestTakesNoEarlyKey_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("focused"); // the field or button the window opens with the focus on
        QTest::addColumn<QString>("typed");   // typed once the window is ready, then Return, unless a button is clicked
        QTest::addColumn<QString>("button");  // clicked with the mouse once the window is ready
        QTest::addColumn<QString>("reply");   // the downlink that answers it
        QTest::addColumn<QByteArray>("answer"); // its payload's start

        QTest::newRow("COC Connect Request")
            << "channel" << "lineEditLocalCID" << "" << "" << "04@07" << QByteArray::fromHex("01");
        QTest::newRow("Update Connection Parameters")
            << "parameters" << "" << "" << "pushButtonAccept" << "01@39" << QByteArray::fromHex("0100");
        QTest::newRow("Make Pair") << "encryption" << "m_pbYes" << "" << "" << "02@07" << QByteArray::fromHex("000100");
        QTest::newRow("Number Comparison")
            << "comparison" << "" << "" << "btn_Yes" << "02@07" << QByteArray::fromHex("030100");
        QTest::newRow("Input Passkey") << "passkey" << "lineEdit_number" << "123456" << "" << "02@07"
                                       << QByteArray::fromHex("010140e2010000");
        QTest::newRow("CIS Connection Request")
            << "cis" << "" << "" << "pushButton_accept" << "06@05" << QByteArray();
    }

    void aPeerRequestTakesNoEarlyKey()
    {
        QFETCH(QString, request);
        QFETCH(QString, focused);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, reply);
        QFETCH(QByteArray, answer);

        DongleTabRig rig(QStringLiteral("GuardDongle"));
        ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
        IsoBehaviour *iso = IsoBehaviour::install(*rig.dongle);
        L2capBehaviour *l2cap = L2capBehaviour::install(*rig.dongle);
        QVERIFY(rig.start());
        rig.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.widget));
        QCOMPARE(lists->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 0), 0);
        QTRY_COMPARE(rig.countOf<CLayerWidget>(), 1);
        rig.dongle->clearReceived();

        // Checked inside the window, asserted once it is closed: a failed
        // check must not leave it open.
        bool guardedAtShow = false;
        bool guardedAfterKeys = false;
        bool openAfterKeys = false;
        bool textKept = false;
        bool clickTaken = true;
        bool ready = false;
        QString focusedName;
        int repliesDuringGuard = -1;
        AtShow atShow([&](QWidget *window) {
            guardedAtShow = UnaskedWindow::isGuarding(window);
            // The keyboard's keys go to the window in front; a window manager
            // may take a moment to say so, and without one nothing does.
            QApplication::setActiveWindow(window);
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            focusedName = focus->objectName();
            const QString before = textOf(focus);
            typeOn(focus);
            // A click on the button that answers is no answer yet either.
            QAbstractButton *answers = button.isEmpty() ? nullptr : window->findChild<QAbstractButton *>(button);
            if (answers)
                QTest::mouseClick(answers, Qt::LeftButton);
            clickTaken = answers && !window->isVisible();
            openAfterKeys = window->isVisible();
            textKept = textOf(focus) == before;
            guardedAfterKeys = UnaskedWindow::isGuarding(window);
            repliesDuringGuard = rig.dongle->receivedBytesOf(reply).size();
            if (!openAfterKeys)
                return;
            // Once ready, the window answers as before.
            ready = QTest::qWaitFor([window] { return !UnaskedWindow::isGuarding(window); }, 30000);
            if (!typed.isEmpty())
                QTest::keyClicks(focus, typed);
            if (button.isEmpty())
                QTest::keyClick(focus, Qt::Key_Return);
            else if (answers)
                QTest::mouseClick(answers, Qt::LeftButton);
            if (window->isVisible())
                static_cast<QDialog *>(window)->done(QDialog::Rejected);
        });

        const auto uplink = [&](quint8 layer, quint8 opcode, const QByteArray &body) {
            rig.dongle->sendUplink(FrameBuilder::frame(0xDD, layer, opcode, body + char(0)));
        };
        if (request == QLatin1String("channel"))
            l2cap->peerRequestsChannels(0, {{0x80, 0x40, 512, 247, 10}});
        else if (request == QLatin1String("parameters"))
            uplink(0x01, 0x3C, QByteArray::fromHex("180028000000f401"));
        else if (request == QLatin1String("encryption"))
            uplink(0x02, 0x06, QByteArray::fromHex("00"));
        else if (request == QLatin1String("comparison"))
            uplink(0x02, 0x06, QByteArray::fromHex("037b000000"));
        else if (request == QLatin1String("passkey"))
            uplink(0x02, 0x06, QByteArray::fromHex("0102"));
        else
            iso->requestCises({{0, 0x40, 1, 0}});

        QTRY_VERIFY_WITH_TIMEOUT(atShow.done, 30000);
        QVERIFY2(openAfterKeys, "a key or click at once answered the window");
        QVERIFY(!clickTaken);
        QCOMPARE(repliesDuringGuard, 0);
        QVERIFY2(textKept, "a key at once went into the window's field");
        if (!focused.isEmpty())
            QCOMPARE(focusedName, focused);
        QVERIFY(guardedAtShow);
        QVERIFY(guardedAfterKeys);
        QVERIFY(ready);

        // The one answer is the user's once the window was ready.
        QTRY_COMPARE(rig.dongle->receivedBytesOf(reply).size(), 1);
        const QByteArray sent = FrameBuilder::payloadOf(rig.dongle->receivedBytesOf(reply).constFirst());
        QCOMPARE(sent.left(answer.size()).toHex(), answer.toHex());
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // A box that answers the user's own key comes ready; one a timer or a
    // frame brings is guarded, and its keys are taken once it is ready.
    void aBoxIsGuardedUnlessItAnswersTheUser_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("from a timer") << "timer";
        QTest::newRow("from a dongle's frame") << "frame";
        QTest::newRow("from the user's key") << "key";
    }

    void aBoxIsGuardedUnlessItAnswersTheUser()
    {
        QFETCH(QString, from);
        const bool fromKey = from == QLatin1String("key");
        DongleTabRig rig(QStringLiteral("BoxDongle"));
        ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
        QVERIFY(rig.start());
        rig.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.widget));
        QCOMPARE(lists->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 0), 0);
        QTRY_COMPARE(rig.countOf<CLayerWidget>(), 1);
        auto *field = new QLineEdit(rig.widget);
        field->show();
        field->setFocus();

        bool guarded = false;
        bool keyTaken = false;
        bool ready = false;
        bool closedByKey = false;
        AtShow atShow([&](QWidget *box) {
            guarded = UnaskedWindow::isGuarding(box);
            QApplication::setActiveWindow(box);
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QTest::keyClick(focus, Qt::Key_Return);
            keyTaken = !box->isVisible();
            if (keyTaken)
                return;
            ready = QTest::qWaitFor([box] { return !UnaskedWindow::isGuarding(box); }, 30000);
            QTest::keyClick(focus, Qt::Key_Return);
            closedByKey = !box->isVisible();
            if (box->isVisible())
                static_cast<QDialog *>(box)->done(QDialog::Rejected);
        });
        // Shown in the handling of a key, as a refusal of what was typed.
        class Refuser : public QObject
        {
        public:
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F2)
                    return false;
                CFlatMessage::information(nullptr, QStringLiteral("ERROR"), QStringLiteral("refused"));
                return true;
            }
        } refuser;
        if (fromKey) {
            field->installEventFilter(&refuser);
            QTest::keyClick(field, Qt::Key_F2);
        } else if (from == QLatin1String("frame")) {
            // The peer's link key, told in a box.
            rig.dongle->sendUplink(FrameBuilder::frame(
                0xDD, 0x02, 0x0A, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f00")));
        } else {
            QTimer::singleShot(0, [] {
                CFlatMessage::information(nullptr, QStringLiteral("ERROR"), QStringLiteral("reported"));
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(atShow.done, 30000);
        QCOMPARE(keyTaken, fromKey);
        QCOMPARE(guarded, !fromKey);
        if (!fromKey) {
            QVERIFY(ready);
            QVERIFY(closedByKey);
        }
    }

    // Add Device asks for an address: typed at once, it goes into the field;
    // a zero address is refused by the box at the field, and the dialog stays.
    void addDeviceTakesTheAddressAtOnce_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("getId");
        QTest::addColumn<QString>("addId");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("white list") << 0 << "01@0D" << "01@09"
                                    << "Add White List Error, The address 00:00:00:00:00:00 is invalid.";
        QTest::newRow("periodic advertiser list") << 2 << "01@1B" << "01@17"
                                                  << "Add Periodic Adv List Error, The address 00:00:00:00:00:00 is "
                                                     "invalid.";
    }

    void addDeviceTakesTheAddressAtOnce()
    {
        QFETCH(int, type);
        QFETCH(QString, getId);
        QFETCH(QString, addId);
        QFETCH(QString, logLine);

        ScanPageRig rig;
        ListsBehaviour::install(rig.dongle);
        QVERIFY(rig.open());
        rig.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.page));
        auto *listType = rig.widget<QComboBox>(QStringLiteral("deviceListType"));
        const int listed = rig.dongle.receivedCount();
        listType->setCurrentIndex(type);
        if (type == 0)
            rig.page->on_deviceListRefresh_clicked();
        QVERIFY(rig.waitForDownlink(getId, listed));

        QString focusedName;
        ModalAnswerer::Seen refusal;
        bool stayed = false;
        ModalAnswerer boxes;
        ModalAnswerer dialogs;
        dialogs.answerWith([&](QWidget *dialog) {
            QWidget *focus = dialog->focusWidget();
            focusedName = focus ? focus->objectName() : QString();
            if (!focus)
                return static_cast<QDialog *>(dialog)->done(QDialog::Rejected);
            // Return at once, on the zeros the field opens with.
            boxes.click(QStringLiteral("m_pbOk"));
            QTest::keyClick(focus, Qt::Key_Return);
            boxes.waitUntilAnswered();
            refusal = boxes.seen().value(0);
            stayed = dialog->isVisible();
            if (!stayed)
                return;
            // The refusal gives the field back with its text selected: typing replaces it.
            QWidget *again = dialog->focusWidget();
            QTest::keyClicks(again, QStringLiteral("112233445566"));
            QTest::keyClick(again, Qt::Key_Return);
            if (dialog->isVisible())
                static_cast<QDialog *>(dialog)->done(QDialog::Rejected);
        });
        const int before = rig.dongle.receivedCount();
        QTest::mouseClick(rig.widget<QToolButton>(QStringLiteral("deviceListAdd")), Qt::LeftButton);
        QVERIFY(dialogs.waitUntilAnswered());
        QCOMPARE(dialogs.failures(), QStringList());
        QCOMPARE(focusedName, QStringLiteral("lineEdit_addr"));
        QCOMPARE(refusal.title, QStringLiteral("ERROR"));
        QCOMPARE(refusal.text, QStringLiteral("Bluetooth device addr: \"00:00:00:00:00:00\" cannot be sent; enter the "
                                              "address of a device, not 00:00:00:00:00:00."));
        QVERIFY(stayed);
        QCOMPARE(rig.recorder->count(logLine), 1);
        QVERIFY(rig.waitForDownlink(addId, before));
        QCOMPARE(FrameBuilder::toHex(rig.downlinks(addId).constLast().mid(5, 6)),
                 FrameBuilder::toHex(QByteArray::fromHex("665544332211")));
    }
};

QTEST_MAIN(TestUnaskedWindows)
#include "tst_unaskedwindows.moc"
