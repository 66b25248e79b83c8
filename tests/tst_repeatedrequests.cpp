#include "clayerwidget.h"
#include "connectionpages.h"
#include "cutil.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_lists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

#include <functional>

// A peer that asks again before it has heard the answer: the repeat of a
// request the user is asked, or of one waiting its turn, is the same
// question. It is logged and dropped, the dialog stays, and the user's answer
// is the only one that reaches the dongle.
class TestRepeatedRequests : public QObject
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

    void init()
    {
        m_rig = new DongleTabRig(QStringLiteral("RepeatDongle"));
        ListsBehaviour *lists = ListsBehaviour::install(*m_rig->dongle);
        m_iso = IsoBehaviour::install(*m_rig->dongle);
        m_l2cap = L2capBehaviour::install(*m_rig->dongle);
        QVERIFY(m_rig->start());
        QVERIFY(m_rig->showActive());
        QCOMPARE(lists->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 0), 0);
        QTRY_COMPARE(m_rig->countOf<CLayerWidget>(), 1);
        m_rig->dongle->clearReceived();
        m_rig->log->clear();
    }

    void cleanup()
    {
        delete m_rig;
        m_rig = nullptr;
    }

    void aRepeatedStreamOrChannelRequestIsAnsweredOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("whileWaiting"); // the repeat is of the request waiting, not of the one asked
        for (const char *kind : {"CIS", "channel"}) {
            QTest::addRow("%s, the one asked", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, the one waiting", kind) << QString::fromLatin1(kind) << true;
        }
    }

    void aRepeatedStreamOrChannelRequestIsAnsweredOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, whileWaiting);
        const bool cis = kind == QLatin1String("CIS");
        const QString request = cis ? QStringLiteral("CIS request") : QStringLiteral("COC connect request");
        const quint16 repeated = whileWaiting ? 0x41 : 0x40;
        const QString dropped = request
                                + (cis ? QStringLiteral(" for CIS handle %1") : QStringLiteral(" for peer CID %1"))
                                      .arg(repeated)
                                + QStringLiteral(" came again while it waits for an answer: the repeat is dropped.");

        // Checked inside the dialogs, asserted once they are closed: a failed
        // check must not leave a dialog open.
        ModalAnswerer answerer;
        QList<Reply> beforeTheAnswer{{true, 0}};
        int shown = 0;
        bool waited = !whileWaiting;
        bool repeatSent = false;
        bool repeatLogged = false;
        bool answered = false;
        answerer.answerWith([&](QWidget *first) {
            if (whileWaiting)
                waited = QTest::qWaitFor([&] {
                    return m_rig->log->count(request + QStringLiteral(" waits until the one before is answered."))
                           == 1;
                });
            repeatSent = cis ? m_iso->peerAsksAgain(repeated) : m_l2cap->peerAsksAgain(0, repeated);
            repeatLogged = QTest::qWaitFor([&] { return m_rig->log->count(dropped) == 1; }, 30000);
            // Long enough for a refusal to cross the link at its pace.
            QTest::qWait(100);
            beforeTheAnswer = replies(cis);
            shown = visibleModalDialogs();
            answered =
                answerAsUser(first, cis ? QStringLiteral("pushButton_accept") : QStringLiteral("pushButtonAccept"));
        });
        if (whileWaiting) {
            answerer.answerWith([&](QWidget *second) {
                answerAsUser(second, cis ? QStringLiteral("pushButton_reject") : QStringLiteral("pushButtonReject"));
            });
        }
        if (cis)
            m_iso->requestCises(whileWaiting ? QList<IsoBehaviour::CisRequest>{{0, 0x40, 1, 0}, {0, 0x41, 1, 1}}
                                             : QList<IsoBehaviour::CisRequest>{{0, 0x40, 1, 0}});
        else
            m_l2cap->peerRequestsChannels(0, whileWaiting ? QList<L2capBehaviour::Request>{{0x80, 0x40, 512, 247, 10},
                                                                                           {0x80, 0x41, 512, 247, 10}}
                                                          : QList<L2capBehaviour::Request>{{0x80, 0x40, 512, 247, 10}});
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.failures(), QStringList());
        QVERIFY(waited);
        QVERIFY(repeatSent);
        QVERIFY(answered);
        // Nothing answered the repeat, and it opened no dialog of its own.
        QCOMPARE(beforeTheAnswer, QList<Reply>());
        QCOMPARE(shown, 1);
        QVERIFY(repeatLogged);
        QCOMPARE(answerer.seen().size(), whileWaiting ? 2 : 1);

        const QList<Reply> expected =
            whileWaiting ? QList<Reply>{{true, 0x40}, {false, 0x41}} : QList<Reply>{{true, 0x40}};
        QTRY_COMPARE(replies(cis), expected);
        QTest::qWait(300);
        QCOMPARE(replies(cis), expected);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_rig->log->count(dropped), 1);
        QCOMPARE(m_rig->log->texts().filter(request + QStringLiteral(" refused")), QStringList());
        // The peer heard one answer: the channel the user accepted is open.
        if (!cis)
            QTRY_COMPARE(m_l2cap->channelCount(), 1);
    }

    void aRepeatedConnectionRequestIsAnsweredOnce_data()
    {
        // The request and its repeat: result ID and payload without the trailing connection index.
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("repeat");
        QTest::addColumn<QString>("typed");  // typed into the dialog's edit first, if not empty
        QTest::addColumn<QString>("button"); // the dialog's button that answers
        QTest::addColumn<QString>("reply");  // the downlink that answers it
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("request"); // the dropped repeat as the log names it

        const QString update = QStringLiteral("Update connection parameters request for connection 0");
        const QString pairing = QStringLiteral("Pairing request for connection 0");
        // interval 24 to 40, latency 0, timeout 500
        const QByteArray parameters = QByteArray::fromHex("180028000000f401");
        QTest::newRow("parameter update, the same again")
            << 0x01 << 0x3C << parameters << parameters << "" << "pushButtonAccept" << "01@39"
            << QByteArray::fromHex("0100") << update;
        // The reply names only the connection: other values are the same question.
        QTest::newRow("parameter update, other values")
            << 0x01 << 0x3C << parameters << QByteArray::fromHex("200030000000f401") << "" << "pushButtonAccept"
            << "01@39" << QByteArray::fromHex("0100") << update;
        QTest::newRow("encryption request")
            << 0x02 << 0x06 << QByteArray::fromHex("00") << QByteArray::fromHex("00") << "" << "m_pbYes" << "02@07"
            << QByteArray::fromHex("000100") << pairing;
        QTest::newRow("number comparison")
            << 0x02 << 0x06 << QByteArray::fromHex("037b000000") << QByteArray::fromHex("037b000000") << ""
            << "btn_Yes" << "02@07" << QByteArray::fromHex("030100") << pairing;
        QTest::newRow("passkey entry")
            << 0x02 << 0x06 << QByteArray::fromHex("0102") << QByteArray::fromHex("0102") << "123456" << "btn_Yes"
            << "02@07" << QByteArray::fromHex("010140e2010000") << pairing;
        // One pairing at a time: another pairing question meanwhile is the same one.
        QTest::newRow("encryption request, then a number comparison")
            << 0x02 << 0x06 << QByteArray::fromHex("00") << QByteArray::fromHex("037b000000") << "" << "m_pbYes"
            << "02@07" << QByteArray::fromHex("000100") << pairing;
    }

    void aRepeatedConnectionRequestIsAnsweredOnce()
    {
        QFETCH(int, layer);
        QFETCH(int, opcode);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, repeat);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, reply);
        QFETCH(QByteArray, answer);
        QFETCH(QString, request);
        const QString dropped =
            request + QStringLiteral(" came again while it waits for an answer: the repeat is dropped.");
        const auto uplink = [&](const QByteArray &body) {
            return FrameBuilder::frame(0xDD, quint8(layer), quint8(opcode), body + char(0));
        };

        ModalAnswerer answerer;
        int beforeTheAnswer = -1;
        int shown = 0;
        bool repeatLogged = false;
        bool answered = false;
        answerer.answerWith([&](QWidget *dialog) {
            m_rig->dongle->sendUplink(uplink(repeat));
            repeatLogged = QTest::qWaitFor([&] { return m_rig->log->count(dropped) == 1; }, 30000);
            // Long enough for a refusal to cross the link at its pace.
            QTest::qWait(100);
            beforeTheAnswer = m_rig->dongle->receivedBytesOf(reply).size();
            shown = visibleModalDialogs();
            answered = answerAsUser(dialog, button, typed);
        });
        m_rig->dongle->sendUplink(uplink(payload));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.failures(), QStringList());
        QVERIFY(answered);
        // Nothing answered the repeat, and it opened no dialog of its own.
        QCOMPARE(beforeTheAnswer, 0);
        QCOMPARE(shown, 1);
        QVERIFY(repeatLogged);
        QCOMPARE(answerer.seen().size(), 1);

        QTRY_COMPARE(m_rig->dongle->receivedBytesOf(reply).size(), 1);
        QTest::qWait(300);
        const QList<QByteArray> sent = m_rig->dongle->receivedBytesOf(reply);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(FrameBuilder::payloadOf(sent.first()).toHex(), answer.toHex());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_rig->log->count(dropped), 1);
        QCOMPARE(m_rig->log->texts().filter(QStringLiteral(" refused: ")), QStringList());
    }

private:
    // One answer to a stream or channel request: accepted or refused, and the CIS handle or peer CID it names.
    using Reply = QPair<bool, quint16>;

    QList<Reply> replies(bool cis) const
    {
        QList<Reply> sent;
        for (const SimulatedDongle::ReceivedFrame &frame : m_rig->dongle->receivedFrames()) {
            const QByteArray payload = FrameBuilder::payloadOf(frame.bytes);
            if (cis && (frame.id == QLatin1String("06@05") || frame.id == QLatin1String("06@06")))
                sent << Reply{frame.id == QLatin1String("06@05"), quint16(CUtil::littleEndian(payload.left(2)))};
            else if (!cis && frame.id == QLatin1String("04@07"))
                sent << Reply{payload.at(0) != 0, quint16(CUtil::littleEndian(payload.mid(1, 2)))};
        }
        return sent;
    }

    static int visibleModalDialogs()
    {
        int shown = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            shown += widget->isVisible() && widget->isModal();
        return shown;
    }

    // As a user answers: the dialog takes the focus, a typed value goes into
    // its edit, and the button is clicked with the mouse. False when one of
    // these could not be done; the dialog is closed either way.
    static bool answerAsUser(QWidget *dialog, const QString &button, const QString &typed = QString())
    {
        QApplication::setActiveWindow(dialog);
        bool done = QTest::qWaitForWindowActive(dialog);
        if (!typed.isEmpty()) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_number"));
            if (edit) {
                QTest::mouseClick(edit, Qt::LeftButton);
                done = QTest::qWaitFor([edit] { return edit->hasFocus(); }) && done;
                QTest::keyClicks(edit, typed);
            } else {
                done = false;
            }
        }
        auto *clicked = dialog->findChild<QAbstractButton *>(button);
        if (!clicked) {
            static_cast<QDialog *>(dialog)->reject();
            return false;
        }
        QTest::mouseClick(clicked, Qt::LeftButton);
        return done;
    }

    DongleTabRig *m_rig = nullptr;
    IsoBehaviour *m_iso = nullptr;
    L2capBehaviour *m_l2cap = nullptr;
};

QTEST_MAIN(TestRepeatedRequests)
#include "tst_repeatedrequests.moc"
