#include "cl2capwidget.h"
#include "csduwidget.h"
#include "filechooser.h"
#include "framebuilder.h"
#include "hexboxinput.h"
#include "l2caprig.h"
#include "modalanswerer.h"
#include "simbehaviour_l2cap.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest/QtTest>

// The SDU page's own limits and its manual credit mode.
class TestSduPage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setFileChooser(FileChooserFunction()); }
    void typedBytesGoOutAsTyped_data();
    void typedBytesGoOutAsTyped();
    void pastedBytesGoOutAsMeant_data();
    void pastedBytesGoOutAsMeant();
    void theBoxHoldsTenKilobytesHoweverTheyCome_data();
    void theBoxHoldsTenKilobytesHoweverTheyCome();
    void sendFileSizeLimits_data();
    void sendFileSizeLimits();
    void creditLimitsFollowTheLocalSide();
    void manualModeReturnsAtMostWhatWasUsed();
    void aCreditSettingThatIsNoNumberStaysAsTyped();
    void automaticReturnWaitsForAUsableThreshold();
    void receiveFolderStaysInsideTheDataFolder();
};

void TestSduPage::typedBytesGoOutAsTyped_data()
{
    // An empty box sends nothing and says nothing.
    HexBoxInput::addFreeLengthRows(QStringLiteral("nothing"));
}

// The channel's page shown, with its "Transmit Data" box and Send button.
static void showTransmitData(L2capRig &rig, QTextEdit **box, QPushButton **send)
{
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64));
    rig.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.page.get()));
    CSduWidget *sdu = rig.sdu(64);
    *box = sdu->findChild<QTextEdit *>(QStringLiteral("textEditTX"));
    *send = sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSend"));
}

// Presses Send: the SDU goes out as `sent`; Refused: it is refused where it
// was typed; "nothing": Send does nothing. Then nothing went out: the next
// SDU is the first on the wire.
static void sendOrRefuse(L2capRig &rig, QTextEdit *box, QPushButton *send, const QString &shown, QString sent)
{
    if (sent == HexBoxInput::Refused) {
        const ModalAnswerer::Seen refusal = ModalAnswerer::clickAnsweringBox(send, QStringLiteral("m_pbOk"));
        QCOMPARE(refusal.text, HexBoxInput::halfByteRefusal(QStringLiteral("Transmit Data"), shown));
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(HexBoxInput::shown(box), shown);
    }
    if (sent == HexBoxInput::Refused || sent == QLatin1String("nothing")) {
        if (sent == QLatin1String("nothing")) {
            ModalAnswerer answerer;
            answerer.click(QStringLiteral("m_pbOk"));
            QTest::mouseClick(send, Qt::LeftButton);
            QVERIFY(answerer.seen().isEmpty());
        }
        HexBoxInput::enter(box, QStringLiteral("ff"), false);
        sent = QStringLiteral("ff");
    }
    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(L2capRig::waitUntil([&] { return !rig.downlinks(QStringLiteral("04@03")).isEmpty(); }));
    // Local CID, the SDU's length, the connection and the SDU.
    const QByteArray data = QByteArray::fromHex(sent.toLatin1());
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(QStringLiteral("04@03")).first()).toHex(),
             (QByteArray::fromHex("4000") + char(data.size()) + '\0' + '\0' + data).toHex());
}

// "Transmit Data": an SDU goes out as typed, or is refused where it was typed
// and nothing goes out.
void TestSduPage::typedBytesGoOutAsTyped()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    L2capRig rig;
    QTextEdit *box = nullptr;
    QPushButton *send = nullptr;
    showTransmitData(rig, &box, &send);
    QVERIFY(box && send);

    HexBoxInput::enter(box, input, paste);
    QCOMPARE(HexBoxInput::shown(box), shown);
    sendOrRefuse(rig, box, send, shown, sent);
}

void TestSduPage::pastedBytesGoOutAsMeant_data()
{
    HexBoxInput::addPasteRows(QStringLiteral("Transmit Data"));
}

// A paste or drop into "Transmit Data" goes out as the user meant, or is
// told at once and refused; what it replaced never goes out.
void TestSduPage::pastedBytesGoOutAsMeant()
{
    QFETCH(QString, input);
    QFETCH(bool, drop);
    QFETCH(QString, shown);
    QFETCH(QString, told);
    QFETCH(QString, sent);
    L2capRig rig;
    QTextEdit *box = nullptr;
    QPushButton *send = nullptr;
    showTransmitData(rig, &box, &send);
    QVERIFY(box && send);
    box->setPlainText(QStringLiteral("aa:bb"));

    QCOMPARE(drop ? HexBoxInput::dropInto(box, input) : HexBoxInput::pasteOver(box, input), told);
    QCOMPARE(HexBoxInput::shown(box), shown);
    sendOrRefuse(rig, box, send, shown, sent);
}

void TestSduPage::theBoxHoldsTenKilobytesHoweverTheyCome_data()
{
    QTest::addColumn<QString>("how"); // "typed" after a paste of all but a byte, "pasted" or "dropped"
    QTest::addColumn<QString>("told");
    QTest::newRow("typed past a paste")
        << "typed" << "Transmit Data: the box takes 10240 bytes at most; a digit typed beyond them is not taken.";
    QTest::newRow("pasted past the bound")
        << "pasted" << "Transmit Data: the box takes 10240 bytes at most; the last byte of the paste was left out.";
    QTest::newRow("dropped past the bound")
        << "dropped" << "Transmit Data: the box takes 10240 bytes at most; the last byte of the paste was left out.";
}

// "Transmit Data" holds the bytes an SDU of the page can carry, however they
// come; what goes beyond them is told and never cut out of what was typed.
void TestSduPage::theBoxHoldsTenKilobytesHoweverTheyCome()
{
    QFETCH(QString, how);
    QFETCH(QString, told);
    L2capRig rig;
    // Credits enough for the whole text in SDUs of the peer's MTU.
    rig.l2cap->setChannelPlan({2048, 247, 1000});
    QTextEdit *box = nullptr;
    QPushButton *send = nullptr;
    showTransmitData(rig, &box, &send);
    QVERIFY(box && send);

    const QString allButOne = QStringLiteral("5a ").repeated(CSduWidget::MaxTypedBytes - 1);
    QByteArray kept(CSduWidget::MaxTypedBytes, 0x5a);
    if (how == QLatin1String("typed")) {
        QCOMPARE(HexBoxInput::pasteOver(box, allButOne), QString());
        QTextCursor end = box->textCursor();
        end.movePosition(QTextCursor::End);
        box->setTextCursor(end);
        // The last byte is taken, a digit after it is not.
        QCOMPARE(HexBoxInput::typeInto(box, QStringLiteral("5b0")), told);
        kept.back() = 0x5b;
    } else {
        const QString oneTooMany = allButOne + QStringLiteral("5a 5a");
        QCOMPARE(how == QLatin1String("pasted") ? HexBoxInput::pasteOver(box, oneTooMany)
                                                : HexBoxInput::dropInto(box, oneTooMany),
                 told);
    }
    // Digits typed on after the last byte stay as typed through the notice.
    const QString shown = how == QLatin1String("typed")
                              ? QString::fromLatin1(kept.left(kept.size() - 1).toHex(':')) + QStringLiteral("5b")
                              : QString::fromLatin1(kept.toHex(':'));
    QCOMPARE(HexBoxInput::shown(box), shown);

    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(L2capRig::waitUntil([&] { return rig.l2cap->channel(0, 64).delivered.size() >= kept.size(); }));
    QCOMPARE(rig.l2cap->channel(0, 64).delivered, kept);
}

void TestSduPage::sendFileSizeLimits_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("frames");
    QTest::newRow("empty file") << qint64(0) << QString() << 0;
    QTest::newRow("exactly 20 MiB") << qint64(20971520) << QString() << 1;
    QTest::newRow("one byte more") << qint64(20971521) << QStringLiteral("This file is too large for sdu data sending.")
                                   << 0;
    QTest::newRow("missing file") << qint64(-1) << QStringLiteral("can't open file ") << 0;
}

void TestSduPage::sendFileSizeLimits()
{
    QFETCH(qint64, size);
    QFETCH(QString, box);
    QFETCH(int, frames);

    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({2048, 247, 10, 0});
    QVERIFY(rig.createChannel(64));
    rig.rig.dongle.setSilent(true); // the first SDU is all that matters
    CSduWidget *sdu = rig.sdu(64);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("send.bin"));
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size)); // sparse: quick to make
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return path; });
    ModalAnswerer answerer;
    if (!box.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    const int before = rig.rig.dongle.receivedCount();
    sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSendFile"))->click();
    if (!box.isEmpty()) {
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().title, rig.dongleName + QStringLiteral(": ERROR"));
        QVERIFY(answerer.seen().first().text.startsWith(box));
    }
    QTest::qWait(50);
    QCOMPARE(rig.downlinks(QStringLiteral("04@03")).size(), frames);
    QCOMPARE(rig.rig.dongle.receivedCount() - before, frames);
    QCOMPARE(sdu->findChild<QLineEdit *>(QStringLiteral("lineEdit_filePath"))->text(), frames ? path : QString());
    QCOMPARE(sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSend"))->isEnabled(), frames == 0);
}

void TestSduPage::creditLimitsFollowTheLocalSide()
{
    const QString name = QStringLiteral("sdu-page");
    CSduWidget page(nullptr, nullptr, &name);
    auto *threshold = page.findChild<QLineEdit *>(QStringLiteral("lineEditCreditThreshold"));
    auto *setting = page.findChild<QLineEdit *>(QStringLiteral("lineEditCreditSetting"));
    QCOMPARE(threshold->text(), QStringLiteral("0"));
    QVERIFY(page.findChild<QTextEdit *>(QStringLiteral("textEditTX"))->toPlainText().isEmpty());
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("label_sendLength"))->text(), QStringLiteral("0"));
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("pushButtonSendCredit"))->isEnabled());
    page.initChannel(247, 64, 10);
    QCOMPARE(threshold->text(), QStringLiteral("5"));
    QCOMPARE(setting->text(), QStringLiteral("10"));
    // A local MPS of 0 leaves the limits alone instead of dividing by it.
    page.initChannel(247, 0, 10);
    QCOMPARE(threshold->text(), QStringLiteral("5"));

    page.findChild<QRadioButton *>(QStringLiteral("radioButtonMan"))->setChecked(true);
    QCOMPARE(setting->text(), QStringLiteral("0"));
    QVERIFY(page.findChild<QPushButton *>(QStringLiteral("pushButtonSendCredit"))->isEnabled());
    QVERIFY(!threshold->isEnabled());
    page.findChild<QRadioButton *>(QStringLiteral("radioButtonAuto"))->setChecked(true);
    QCOMPARE(setting->text(), QStringLiteral("10"));
    QVERIFY(threshold->isEnabled());
}

void TestSduPage::manualModeReturnsAtMostWhatWasUsed()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 23, 23, 10));
    CSduWidget *sdu = rig.sdu(64);
    sdu->findChild<QRadioButton *>(QStringLiteral("radioButtonMan"))->setChecked(true);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    for (int i = 0; i < 4; ++i)
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "x"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 4; }));
    QVERIFY(rig.downlinks(QStringLiteral("04@0B")).isEmpty()); // no automatic return in manual mode

    // More than was used is refused where it was typed, not cut down to it.
    auto *setting = sdu->findChild<QLineEdit *>(QStringLiteral("lineEditCreditSetting"));
    auto *send = sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSendCredit"));
    setting->setText(QStringLiteral("9"));
    {
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        send->click();
        QCOMPARE(answerer.seen().value(0).text,
                 QStringLiteral("Credit Setting: \"9\" cannot be sent; enter a whole number from 0 to 4."));
    }
    QTest::qWait(50);
    QVERIFY(rig.downlinks(QStringLiteral("04@0B")).isEmpty());
    setting->setText(QStringLiteral("4"));
    send->click();
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@0B")).size() == 1; }));
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(QStringLiteral("04@0B")).first()), QByteArray::fromHex("4000040000"));
    QVERIFY(L2capRig::waitUntil([&] {
        return rig.page->channel(QStringLiteral("64")).localValues.value("Consumed Credits") == QLatin1String("0");
    }));
    QCOMPARE(rig.page->channel(QStringLiteral("64")).localValues.value("Remaining Credits"), QStringLiteral("10"));
    QCOMPARE(rig.l2cap->channel(0, 64).localCredits, qint64(10));
    // The setting is kept within what is still used.
    QCOMPARE(sdu->findChild<QLineEdit *>(QStringLiteral("lineEditCreditSetting"))->text(), QStringLiteral("0"));
}

// "1,0" is no number: a credit used meanwhile leaves it as typed (read as a
// number it was 0, and the box showed "0"), and sending it is refused.
void TestSduPage::aCreditSettingThatIsNoNumberStaysAsTyped()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 23, 23, 10));
    CSduWidget *sdu = rig.sdu(64);
    sdu->findChild<QRadioButton *>(QStringLiteral("radioButtonMan"))->setChecked(true);
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "x"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 1; }));
    auto *setting = sdu->findChild<QLineEdit *>(QStringLiteral("lineEditCreditSetting"));
    setting->setText(QStringLiteral("1,0"));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "y"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 2; }));
    QCOMPARE(setting->text(), QStringLiteral("1,0"));
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSendCredit"))->click();
    QCOMPARE(answerer.seen().value(0).text,
             QStringLiteral("Credit Setting: \"1,0\" cannot be sent; enter a whole number from 0 to 2, written "
                            "without \",\"."));
    QTest::qWait(50);
    QVERIFY(rig.downlinks(QStringLiteral("04@0B")).isEmpty());
}

// A threshold typed beyond its range is not held to it in silence: no credits
// go back automatically until it is put right, and the log says why once.
void TestSduPage::automaticReturnWaitsForAUsableThreshold()
{
    L2capRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.createChannel(64, 23, 23, 10));
    CSduWidget *sdu = rig.sdu(64);
    auto *threshold = sdu->findChild<QLineEdit *>(QStringLiteral("lineEditCreditThreshold"));
    threshold->setText(QStringLiteral("99"));
    QSignalSpy received(rig.page.get(), &CL2capWidget::receiveSDU);
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "x"));
    QVERIFY(L2capRig::waitUntil([&] { return received.count() == 3; }));
    QTest::qWait(50);
    QVERIFY(rig.downlinks(QStringLiteral("04@0B")).isEmpty());
    const QString why = QStringLiteral("Credits are not returned automatically while Remaining Credits Threshold "
                                       "holds \"99\"; enter a whole number from 3 to 10.");
    QCOMPARE(rig.rig.recorder->count(why), 1);

    threshold->setText(QStringLiteral("9"));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, "x"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@0B")).size() == 1; }));
    QCOMPARE(rig.rig.recorder->count(why), 1);
}

void TestSduPage::receiveFolderStaysInsideTheDataFolder()
{
    const QString folder = CSduWidget::receiveFolderFor(QStringLiteral("/data"), QStringLiteral("../x/.."), 3,
                                                        QStringLiteral("64"));
    QVERIFY(folder.startsWith(QStringLiteral("/data/")));
    // The dongle's name is one folder, whatever it holds.
    QCOMPARE(QDir::cleanPath(folder), folder);
    QCOMPARE(folder.split(QLatin1Char('/')).size(), 6);
    QVERIFY(folder.endsWith(QStringLiteral("/SDU_receive_data/3/64")));
}

QTEST_MAIN(TestSduPage)
#include "tst_sdupage.moc"
