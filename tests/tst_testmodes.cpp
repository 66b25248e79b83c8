/*
 * Drives the LCP and IDT test-mode pages and the RF calibration dialog against a simulated dongle,
 * then checks three things: the frames the dongle received, the texts the log recorder kept, and
 * the modal boxes that ModalAnswerer answered. Most tests build a page on a LinkRig that init
 * makes fresh for each test. The user-facing tests build a whole DongleTabRig instead, so that
 * clicks, focus and button holds behave as they do in the program. startMode brings a page's mode
 * up and empties the dongle's received list, so each test compares only the frames its own steps
 * caused. Frames are compared as "LL@OO payload" strings made by sentCommands.
 */
#include "buttonhold.h"
#include "clickthrough.h"
#include "cidtwidget.h"
#include "clcpwidget.h"
#include "crfcalibrationdialog.h"
#include "hexboxinput.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "heldwindow.h"
#include "linkrig.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "serialportthread.h"
#include "testmodepages.h"
#include "uplinkrecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Upper bound, in milliseconds, for every wait below on frames, acknowledgements, counts or modal
// boxes.
constexpr int kWaitMs = 30000;

// Chooses which page makePage builds. Data rows carry it as an int column, and each test casts it
// back with Kind(kind).
enum class Kind { Lcp, Idt };

// Frames the dongle received: "LL@OO payload" with the payload in upper-case hex.
QStringList sentCommands(const SimulatedDongle &dongle)
{
    // A frame whose first byte is not 0xAA is skipped, so uplink traffic the dongle echoes or
    // keeps is left out. The payload is taken after a five-byte head and before the last byte. For
    // "AA 01 83 02 00 2B 1A 8B", mid(5, 8 - 6) gives "2B 1A". A frame with no payload becomes the
    // bare id, such as "09@07", with no trailing space.
    QStringList lines;
    for (const QByteArray &frame : dongle.receivedBytes()) {
        if (quint8(frame.at(0)) != 0xAA)
            continue;
        const QString payload = FrameBuilder::toHex(frame.mid(5, frame.size() - 6));
        lines << (SimulatedDongle::downlinkId(frame) + (payload.isEmpty() ? QString() : QLatin1Char(' ') + payload));
    }
    return lines;
}

// Looks up a descendant by object name and type. When the name or the type does not match, it logs
// the name and returns nullptr. The callers dereference the result directly.
template<typename T>
T *child(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

void setText(QWidget *page, const char *edit, const QString &text)
{
    // Bypasses the validators on purpose: the checks must hold for any text.
    child<QLineEdit>(page, edit)->setText(text);
}

// QPushButton::click() runs the button's clicked handling at once, without mouse events, and does
// not move the focus. aRefusalHandsBackItsBox therefore moves the focus to the button itself.
void click(QWidget *page, const char *button)
{
    child<QPushButton>(page, button)->click();
}

// What a downlink entry's field line names, field by field, and what its
// raw frame carries after the header.
QByteArray namedBytes(const QString &entry)
{
    // The field line is split on double spaces. Each "Name->aa:bb" part gives the hex after "->"
    // with its colons removed, and parts with no "->" add nothing. For example, "Header->20
    // Length->03  Payload->12:03:00  " gives the bytes 20 03 12 03 00. Everything after the "Field
    // Data: " marker is read, not only its own line.
    QByteArray named;
    const QString fieldLine = entry.section(QStringLiteral("\r\nField Data: "), 1);
    for (const QString &part : fieldLine.split(QStringLiteral("  "), Qt::SkipEmptyParts))
        named += QByteArray::fromHex(part.section(QStringLiteral("->"), 1).remove(QLatin1Char(':')).toLatin1());
    return named;
}

QByteArray carriedBytes(const QString &entry)
{
    // Only the text from "Raw Data: " up to the next CRLF is decoded. The first five bytes are
    // dropped, so the result lines up with what namedBytes reads from the fields.
    const QString raw = entry.section(QStringLiteral("Raw Data: "), 1).section(QStringLiteral("\r\n"), 0, 0);
    return QByteArray::fromHex(raw.toLatin1()).mid(5);
}

} // namespace

// Each test slot with a _data twin runs once per row. Every row starts on the rig and page that
// init and makePage build, and cleanup destroys them after the row.
class TestTestModes : public QObject
{
    Q_OBJECT

private slots:
    // The test-mode pages are registered once before the first test and unregistered after the
    // last, not around each row.
    void initTestCase() { registerTestModePages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }
    void init();
    void cleanup();

    void defaultFrames_data();
    void defaultFrames();
    void stoppingTheModeSendsThreeStops_data();
    void stoppingTheModeSendsThreeStops();
    void payloadBytes_data();
    void payloadBytes();
    void setParameterValues_data();
    void setParameterValues();
    void validatorsRefuse_data();
    void validatorsRefuse();
    void inputErrors_data();
    void inputErrors();
    void aRefusalHandsBackItsBox_data();
    void aRefusalHandsBackItsBox();
    void transmitAcknowledgementsCount_data();
    void transmitAcknowledgementsCount();
    void aStoppedRunsLateAcknowledgementIsNotCounted_data();
    void aStoppedRunsLateAcknowledgementIsNotCounted();
    void aRunAfterAnUnansweredStopIsCountedFromItsStart_data();
    void aRunAfterAnUnansweredStopIsCountedFromItsStart();
    void refusalEndsAtOnce_data();
    void refusalEndsAtOnce();
    void watchdogLimitAndBox_data();
    void watchdogLimitAndBox();
    void receptionTableRolls_data();
    void receptionTableRolls();
    void copyAndClear();
    void droppedPacketsAreToldBesideTheRxCount_data();
    void droppedPacketsAreToldBesideTheRxCount();
    void resetDialogStates();
    void controlStatesFollowTheMode();

    void calibrationFrames_data();
    void calibrationFrames();
    void calibrationStatusLoggedWhileClosed();
    void calibrationFieldRules();
    void calibrationRefusesCommasAndSigns_data();
    void calibrationRefusesCommasAndSigns();

private:
    // Replaces m_page, which destroys any page built earlier in the same row. Only one page is
    // alive at a time.
    CTestModePage *makePage(Kind kind);
    // Returns true as soon as at least count frames are in, or false after kWaitMs. Extra frames
    // do not fail it, so the tests compare the full list afterwards.
    bool waitForSent(int count);
    void startMode(Kind kind);
    // Sends the dongle's uplink acknowledgement (marker 0xBB) for layer and opcode, carrying one
    // status byte. The tests use 0 as an accepted command and other values as a refusal.
    void acknowledge(quint8 layer, quint8 opcode, quint8 status);

    // Declared before m_page, so the implicit destruction order would also destroy the page first.
    // The page keeps pointers to the rig's link and logs.
    std::unique_ptr<LinkRig> m_rig;
    std::unique_ptr<CTestModePage> m_page;
};

void TestTestModes::init()
{
    // A fresh rig for every row. A failed QVERIFY here fails the row before its test runs.
    m_rig = std::make_unique<LinkRig>(QStringLiteral("TestModes"), 2);
    QVERIFY(m_rig->openAndSync());
    // Transmit acknowledgements come from the tests, one by one.
    for (const char *id : {"09@04", "0A@04"})
        m_rig->dongle.setResponder(QString::fromLatin1(id), [](const QByteArray &) { return QList<QByteArray>(); });
}

void TestTestModes::cleanup()
{
    // The page goes first, because it was built on m_rig->link and m_rig->logs.
    m_page.reset();
    m_rig.reset();
}

CTestModePage *TestTestModes::makePage(Kind kind)
{
    if (kind == Kind::Lcp)
        m_page = std::make_unique<CLCPwidget>(&m_rig->link, &m_rig->logs);
    else
        m_page = std::make_unique<CIDTwidget>(&m_rig->link, &m_rig->logs);
    return m_page.get();
}

bool TestTestModes::waitForSent(int count)
{
    // qWaitFor keeps the event loop running while it polls, so the link's reads and the page's
    // handlers go on during the wait.
    return QTest::qWaitFor([&] { return sentCommands(m_rig->dongle).size() >= count; }, kWaitMs);
}

void TestTestModes::startMode(Kind kind)
{
    // The button's name depends on the kind. isModeRunning is checked right after the click,
    // before any answer, so the page counts as running from the moment the click is handled.
    click(m_page.get(), kind == Kind::Lcp ? "btn_startlcp" : "btn_startidt");
    QVERIFY(m_page->isModeRunning());
    QVERIFY(waitForSent(1));
    // The start's acknowledgement has come before the test counts frames.
    QVERIFY(QTest::qWaitFor([this] { return m_rig->link.acknowledgements().waiting() == 0; }, kWaitMs));
    // From here on the received list holds only frames caused after the mode is up.
    m_rig->dongle.clearReceived();
}

void TestTestModes::acknowledge(quint8 layer, quint8 opcode, quint8 status)
{
    m_rig->dongle.sendUplink(FrameBuilder::frame(0xBB, layer, opcode, QByteArray(1, char(status))));
}

void TestTestModes::defaultFrames_data()
{
    // Rows list, in order, the frames for Start mode (01), Set (03), Send (04), Stop Tx (07),
    // Start Rx (05) and Stop Rx (06), each with its default payload. In the LCP Set frame, "38 09
    // 00 00" read little-endian is 0x0938 = 2360, the low end of the frequency range that
    // inputErrors expects. In Send, "64 00 00 00" twice is 100 and 100, followed by the header
    // (LCP only), the length and the payload.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("LCP") << int(Kind::Lcp)
                         << QStringList{"09@01 02 07 00 38 09 00 00 3B 36 30 67 55 55 55 00",
                                        "09@03 38 09 00 00 00 07", "09@04 64 00 00 00 64 00 00 00 20 01 13",
                                        "09@07", "09@05", "09@06"};
    QTest::newRow("IDT") << int(Kind::Idt)
                         << QStringList{"0A@01 3B 36 30 67 00", "0A@03 00 07", "0A@04 64 00 00 00 64 00 00 00 01 13",
                                        "0A@07", "0A@05", "0A@06"};
}

void TestTestModes::defaultFrames()
{
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    // In this test the start's acknowledgement is not awaited and no frames are cleared, so the
    // start frame is the first one compared.
    QWidget *page = makePage(Kind(kind));
    click(page, kind == int(Kind::Lcp) ? "btn_startlcp" : "btn_startidt");
    click(page, "btn_set");
    click(page, "btn_send");
    // The second click on Send stops the run it started, which is what sends the 07 frame.
    QVERIFY(m_page->isTxRunning());
    click(page, "btn_send");
    QVERIFY(!m_page->isTxRunning());
    click(page, "btn_startrx");
    // Stop Rx is a click after Start Rx was answered.
    QTRY_VERIFY(!ButtonHold::isHeld(child<QPushButton>(page, "btn_startrx")));
    click(page, "btn_startrx");
    // Waits for all six frames, then compares the whole list exactly, in order.
    QVERIFY(waitForSent(expected.size()));
    QCOMPARE(sentCommands(m_rig->dongle), expected);
}

void TestTestModes::stoppingTheModeSendsThreeStops_data()
{
    // viaStopMode picks between calling stopMode(), as closing the page does, and clicking the
    // mode's button again. The rows expect the same three stops either way: Stop Tx (07), Stop Rx
    // (06), then Stop mode (02).
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("viaStopMode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("LCP button") << int(Kind::Lcp) << false << QStringList{"09@07", "09@06", "09@02"};
    QTest::newRow("LCP closing") << int(Kind::Lcp) << true << QStringList{"09@07", "09@06", "09@02"};
    QTest::newRow("IDT button") << int(Kind::Idt) << false << QStringList{"0A@07", "0A@06", "0A@02"};
    QTest::newRow("IDT closing") << int(Kind::Idt) << true << QStringList{"0A@07", "0A@06", "0A@02"};
}

void TestTestModes::stoppingTheModeSendsThreeStops()
{
    QFETCH(int, kind);
    QFETCH(bool, viaStopMode);
    QFETCH(QStringList, expected);
    QWidget *page = makePage(Kind(kind));
    // Nothing is sent for a mode that is off.
    m_page->stopMode();
    startMode(Kind(kind));
    if (viaStopMode)
        m_page->stopMode();
    else
        click(page, kind == int(Kind::Lcp) ? "btn_startlcp" : "btn_startidt");
    QVERIFY(!m_page->isModeRunning());
    QVERIFY(waitForSent(3));
    // The short wait lets a fourth frame arrive, if one is sent, before the exact comparison.
    QTest::qWait(30);
    QCOMPARE(sentCommands(m_rig->dongle), expected);
}

void TestTestModes::payloadBytes_data()
{
    // expectedTail is what follows the two 100s in the transmit frame. For IDT "FB", the length
    // 0xFB = 251 and the single byte 13 is padded with 250 zeros.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expectedTail");
    QTest::addColumn<QString>("warning"); // the word on typed bytes Length leaves out
    // "123" with Length 03 is read as 12, then 03 for the odd last digit, then padded with 00 to
    // three bytes. With "IDT padded", "1" becomes 01 00.
    QTest::newRow("LCP odd text") << int(Kind::Lcp) << "03" << "123" << "20 03 12 03 00" << QString();
    // Longer than Length: the extra bytes are dropped and one log line tells how many. With Length
    // 01, "ABCDEF" sends only AB.
    QTest::newRow("LCP longer text") << int(Kind::Lcp) << "01" << "ABCDEF" << "20 01 AB"
                                     << "The payload typed has 3 bytes and Length is 01: only the first 1 are sent.";
    QTest::newRow("LCP empty payload") << int(Kind::Lcp) << "00" << "13" << "20 00"
                                       << "The payload typed has 1 bytes and Length is 00: only the first 0 are sent.";
    QTest::newRow("IDT padded") << int(Kind::Idt) << "02" << "1" << "02 01 00" << QString();
    QTest::newRow("IDT largest") << int(Kind::Idt) << "FB" << "13" << QStringLiteral("FB 13") + QString(" 00").repeated(250)
                                 << QString();
}

void TestTestModes::payloadBytes()
{
    QFETCH(int, kind);
    QFETCH(QString, length);
    QFETCH(QString, data);
    QFETCH(QString, expectedTail);
    QFETCH(QString, warning);
    QWidget *page = makePage(Kind(kind));
    startMode(Kind(kind));
    // setText skips the validators, so a text such as "ABCDEF" reaches the page whole.
    setText(page, "edit_length", length);
    setText(page, kind == int(Kind::Lcp) ? "edit_payload" : "edit_data", data);
    click(page, "btn_send");
    QVERIFY(m_page->isTxRunning());
    QVERIFY(waitForSent(1));
    QCOMPARE(sentCommands(m_rig->dongle).first(),
             (kind == int(Kind::Lcp) ? QStringLiteral("09@04") : QStringLiteral("0A@04"))
                 + QStringLiteral(" 64 00 00 00 64 00 00 00 ") + expectedTail);
    // Exactly one warning line, or none when the warning column is empty.
    QCOMPARE(m_rig->recorder->texts().filter(QStringLiteral("The payload typed")),
             warning.isEmpty() ? QStringList() : QStringList{warning});
    // The log's field line says what went out.
    const QString name =
        kind == int(Kind::Lcp) ? QStringLiteral("LCP Transmit Data") : QStringLiteral("IDT Transmit Data");
    // The log entry is found by its first line naming the downlink command. Exactly one must exist
    // for this Send.
    const QStringList entries =
        m_rig->recorder->texts().filter(QRegularExpression(QStringLiteral("^Downlink Command Name: ") + name));
    QCOMPARE(entries.size(), 1);
    // The field line and the raw frame must carry the same bytes.
    QCOMPARE(namedBytes(entries.constFirst()), carriedBytes(entries.constFirst()));
    // The payload field is built from expectedTail. For LCP, the fields from the third on ("12 03
    // 00") become "Payload->12:03:00" followed by two spaces. For IDT, the fields from the second
    // on are used. For "LCP empty payload" this leaves "Payload->" followed directly by the two
    // spaces.
    QVERIFY2(entries.constFirst().contains(QStringLiteral("Payload->")
                                           + expectedTail.section(QLatin1Char(' '), kind == int(Kind::Lcp) ? 2 : 1)
                                                 .toLower()
                                                 .replace(QLatin1Char(' '), QLatin1Char(':'))
                                           + QStringLiteral("  ")),
             qPrintable(entries.constFirst()));
}

void TestTestModes::setParameterValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("expected");
    // Channel 39 is 0x27, and -20 dBm goes out as the two's-complement byte 0xEC.
    QTest::newRow("LCP -20 dBm") << int(Kind::Lcp) << "39" << "-20" << "09@03 38 09 00 00 27 EC";
    QTest::newRow("LCP 7 dBm") << int(Kind::Lcp) << "0" << "7" << "09@03 38 09 00 00 00 07";
    // IDT channel 159 is 0x9F, and -1 dBm is 0xFF.
    QTest::newRow("IDT channel 159") << int(Kind::Idt) << "159" << "-1" << "0A@03 9F FF";
    QTest::newRow("IDT -20 dBm") << int(Kind::Idt) << "3" << "-20" << "0A@03 03 EC";
}

void TestTestModes::setParameterValues()
{
    QFETCH(int, kind);
    QFETCH(QString, channel);
    QFETCH(QString, power);
    QFETCH(QString, expected);
    QWidget *page = makePage(Kind(kind));
    setText(page, "edit_channel", channel);
    setText(page, "edit_txpower", power);
    // "Set" works with the mode off too.
    click(page, "btn_set");
    QVERIFY(waitForSent(1));
    QCOMPARE(sentCommands(m_rig->dongle), QStringList{expected});
}

void TestTestModes::validatorsRefuse_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    // shown is what the box holds after typing through its validator.
    QTest::addColumn<QString>("shown");
    // Number boxes keep what a number is written with, out of range or not:
    // it is refused when it is sent (inputErrors, and tst_numberboxes).
    QTest::newRow("IDT channel 160") << int(Kind::Idt) << "edit_channel" << "160" << "160";
    QTest::newRow("IDT channel 159") << int(Kind::Idt) << "edit_channel" << "159" << "159";
    QTest::newRow("LCP channel 40") << int(Kind::Lcp) << "edit_channel" << "40" << "40";
    QTest::newRow("LCP channel with a comma") << int(Kind::Lcp) << "edit_channel" << "1,2" << "1,2";
    QTest::newRow("LCP power -21") << int(Kind::Lcp) << "edit_txpower" << "-21" << "-21";
    QTest::newRow("LCP power 8") << int(Kind::Lcp) << "edit_txpower" << "8" << "8";
    QTest::newRow("LCP power with a plus") << int(Kind::Lcp) << "edit_txpower" << "+5" << "+5";
    // The validator refuses the letter at the keystroke, so "-2x" leaves "-2".
    QTest::newRow("LCP power letter") << int(Kind::Lcp) << "edit_txpower" << "-2x" << "-2";
    QTest::newRow("LCP frequency with a comma") << int(Kind::Lcp) << "edit_frequency" << "24,02" << "24,02";
    // The address box keeps at most eight digits, and the ninth keystroke is dropped.
    QTest::newRow("LCP address nine digits") << int(Kind::Lcp) << "edit_address" << "123456789" << "12345678";
    QTest::newRow("LCP crc not hex") << int(Kind::Lcp) << "edit_crc" << "12g" << "12";
}

void TestTestModes::validatorsRefuse()
{
    QFETCH(int, kind);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QWidget *page = makePage(Kind(kind));
    auto *lineEdit = child<QLineEdit>(page, edit.toLatin1().constData());
    lineEdit->clear();
    // keyClicks types key by key, so every character passes the line edit's validator. setText
    // would skip it.
    QTest::keyClicks(lineEdit, typed);
    QCOMPARE(lineEdit->text(), shown);
}

void TestTestModes::inputErrors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    // Each entry is split on '=' into the object name and its new text. An empty right side clears
    // the box.
    QTest::addColumn<QStringList>("edits"); // name=text
    QTest::addColumn<QString>("text");
    QTest::newRow("LCP start, two empty")
        << int(Kind::Lcp) << "mode" << QStringList{"edit_address=", "edit_frequency="}
        << "access address is empty \nfrequency is empty \n";
    // All three out-of-range boxes are reported in one box, one line each, in the page's order:
    // frequency, channel, then power.
    QTest::newRow("LCP set, ranges")
        << int(Kind::Lcp) << "set" << QStringList{"edit_frequency=2521", "edit_channel=40", "edit_txpower=8"}
        << "frequency is out of range (2360~2520) \nchannel index is out of range (0~39) \n"
           "tx power is out of range (-20~7) \n";
    QTest::newRow("LCP tx, length FE") << int(Kind::Lcp) << "tx" << QStringList{"edit_length=FE"}
                                       << "length is out of range (00~FD) \n";
    QTest::newRow("LCP tx, everything empty")
        << int(Kind::Lcp) << "tx"
        << QStringList{"edit_header=", "edit_length=", "edit_payload=", "edit_repeattime=", "edit_repeatinterval="}
        << "Header is empty \nLength is empty \nPayload is empty \nRepeat time is empty \nRepeat interval is empty \n";
    // 4294967296 is 2^32, one past the largest repeat time. An interval of 9 is one under the
    // smallest allowed, 10.
    QTest::newRow("LCP tx, ranges")
        << int(Kind::Lcp) << "tx" << QStringList{"edit_payload=12x", "edit_repeattime=4294967296", "edit_repeatinterval=9"}
        << "Payload is out range (0~9,a~f,A~F) \nrepeat time is out of range (1~2^32-1) \n"
           "repeat interval is out of range (10~2^32-1) \n";
    QTest::newRow("LCP tx, repeat 0") << int(Kind::Lcp) << "tx" << QStringList{"edit_repeattime=0"}
                                      << "repeat time is out of range (1~2^32-1) \n";
    QTest::newRow("IDT start, two empty") << int(Kind::Idt) << "mode" << QStringList{"edit_address=", "edit_txpower="}
                                          << "access address is empty \ntx power is empty \n";
    QTest::newRow("IDT set, channel") << int(Kind::Idt) << "set" << QStringList{"edit_channel=160"}
                                      << "channel num is out of range (0~159) \n";
    // A text that is no number ("1,2", "+5") is refused by the number rule
    // before these checks: tst_numberboxes.
    QTest::newRow("IDT tx, ranges")
        << int(Kind::Idt) << "tx"
        << QStringList{"edit_length=FC", "edit_data=zz", "edit_repeattime=0", "edit_repeatinterval=9"}
        << "Length is out of range (00~FB) \nData is out range (0~9,a~f,A~F) \nRepeat time is out of range (1~2^32-1) \n"
           "Repeat interval is out of range (10~2^32-1) \n";
    QTest::newRow("IDT tx, empty data") << int(Kind::Idt) << "tx" << QStringList{"edit_data="} << "Data is empty \n";
}

void TestTestModes::inputErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(QStringList, edits);
    QFETCH(QString, text);
    QWidget *page = makePage(Kind(kind));
    const char *startButton = kind == int(Kind::Lcp) ? "btn_startlcp" : "btn_startidt";
    // Send needs the mode on. "mode" and "set" rows start with the mode off.
    if (action == QLatin1String("tx"))
        startMode(Kind(kind));
    for (const QString &edit : edits) {
        const QStringList parts = edit.split(QLatin1Char('='));
        setText(page, parts.at(0).toLatin1().constData(), parts.at(1));
    }
    // The answerer is armed before the click, because the error box is modal and would otherwise
    // stop the test inside click().
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    click(page, action == QLatin1String("mode") ? startButton : action == QLatin1String("set") ? "btn_set" : "btn_send");
    QVERIFY(answerer.waitUntilAnswered());
    // One box for all the refused boxes of a row, and no second box after it.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text, text);
    // A refused Send leaves the mode running, and a refused start leaves it off.
    QCOMPARE(m_page->isModeRunning(), action == QLatin1String("tx"));
    QVERIFY(!m_page->isTxRunning());
    QTest::qWait(30);
    // The page's own checks refuse before anything goes out, so no frame follows the refusal.
    QCOMPARE(sentCommands(m_rig->dongle), QStringList());
}

void TestTestModes::aRefusalHandsBackItsBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("edits"); // name=text, beside the page's first texts
    QTest::addColumn<QString>("box");       // the box that gets the focus back
    QTest::addColumn<QString>("text");
    // Each row tests one check: the box edited, the text put into it, and the single line the
    // refusal must show.
    struct Row
    {
        Kind kind;
        const char *action;
        const char *edit;
        const char *typed;
        const char *told;
    };
    // Each of the pages' checks on its own.
    const Row rows[] = {
        {Kind::Lcp, "mode", "edit_address", "", "access address is empty \n"},
        {Kind::Lcp, "mode", "edit_crc", "", "crc init is empty \n"},
        {Kind::Lcp, "set", "edit_frequency", "", "frequency is empty \n"},
        {Kind::Lcp, "set", "edit_channel", "", "channel index is empty \n"},
        {Kind::Lcp, "set", "edit_txpower", "", "tx power is empty \n"},
        {Kind::Lcp, "set", "edit_frequency", "2359", "frequency is out of range (2360~2520) \n"},
        {Kind::Lcp, "set", "edit_channel", "40", "channel index is out of range (0~39) \n"},
        {Kind::Lcp, "set", "edit_txpower", "8", "tx power is out of range (-20~7) \n"},
        {Kind::Lcp, "tx", "edit_header", "", "Header is empty \n"},
        {Kind::Lcp, "tx", "edit_length", "", "Length is empty \n"},
        {Kind::Lcp, "tx", "edit_length", "FE", "length is out of range (00~FD) \n"},
        {Kind::Lcp, "tx", "edit_payload", "", "Payload is empty \n"},
        {Kind::Lcp, "tx", "edit_payload", "12x", "Payload is out range (0~9,a~f,A~F) \n"},
        {Kind::Lcp, "tx", "edit_repeattime", "", "Repeat time is empty \n"},
        {Kind::Lcp, "tx", "edit_repeattime", "0", "repeat time is out of range (1~2^32-1) \n"},
        {Kind::Lcp, "tx", "edit_repeatinterval", "", "Repeat interval is empty \n"},
        {Kind::Lcp, "tx", "edit_repeatinterval", "9", "repeat interval is out of range (10~2^32-1) \n"},
        {Kind::Idt, "mode", "edit_address", "", "access address is empty \n"},
        {Kind::Idt, "set", "edit_channel", "", "channel num is empty \n"},
        {Kind::Idt, "set", "edit_txpower", "", "tx power is empty \n"},
        {Kind::Idt, "set", "edit_channel", "160", "channel num is out of range (0~159) \n"},
        {Kind::Idt, "set", "edit_txpower", "-21", "tx power is out of range (-20~7) \n"},
        {Kind::Idt, "tx", "edit_length", "", "Length is empty \n"},
        {Kind::Idt, "tx", "edit_length", "FC", "Length is out of range (00~FB) \n"},
        {Kind::Idt, "tx", "edit_data", "", "Data is empty \n"},
        {Kind::Idt, "tx", "edit_data", "zz", "Data is out range (0~9,a~f,A~F) \n"},
        {Kind::Idt, "tx", "edit_repeattime", "", "Repeat time is empty \n"},
        {Kind::Idt, "tx", "edit_repeattime", "0", "Repeat time is out of range (1~2^32-1) \n"},
        {Kind::Idt, "tx", "edit_repeatinterval", "", "Repeat interval is empty \n"},
        {Kind::Idt, "tx", "edit_repeatinterval", "9", "Repeat interval is out of range (10~2^32-1) \n"},
    };
    // The row name is built from the fields, for example "LCP set, edit_channel "40"". The refused
    // box is the one edited.
    for (const Row &row : rows) {
        QTest::addRow("%s %s, %s \"%s\"", row.kind == Kind::Lcp ? "LCP" : "IDT", row.action, row.edit, row.typed)
            << int(row.kind) << QString::fromLatin1(row.action)
            << QStringList{QStringLiteral("%1=%2").arg(QLatin1String(row.edit), QLatin1String(row.typed))}
            << QString::fromLatin1(row.edit) << QString::fromLatin1(row.told);
    }
    // Several refused: the first line's box. The start checks what Set checks after its own boxes.
    QTest::newRow("LCP mode, frequency after the start's own boxes")
        << int(Kind::Lcp) << "mode" << QStringList{"edit_frequency="} << "edit_frequency" << "frequency is empty \n";
    QTest::newRow("LCP mode, crc before frequency")
        << int(Kind::Lcp) << "mode" << QStringList{"edit_crc=", "edit_frequency="} << "edit_crc"
        << "crc init is empty \nfrequency is empty \n";
    QTest::newRow("LCP set, channel before power")
        << int(Kind::Lcp) << "set" << QStringList{"edit_channel=40", "edit_txpower=8"} << "edit_channel"
        << "channel index is out of range (0~39) \ntx power is out of range (-20~7) \n";
    QTest::newRow("IDT mode, power after the start's own boxes")
        << int(Kind::Idt) << "mode" << QStringList{"edit_txpower=9"} << "edit_txpower"
        << "tx power is out of range (-20~7) \n";
    QTest::newRow("IDT tx, data before the repeats")
        << int(Kind::Idt) << "tx" << QStringList{"edit_data=zz", "edit_repeattime=0", "edit_repeatinterval="}
        << "edit_data" << "Data is out range (0~9,a~f,A~F) \nRepeat time is out of range (1~2^32-1) \nRepeat interval is empty \n";
}

// The user's click on Set, the mode's start or Send in a dongle's tab: the
// refusal of the page's own checks hands the focus back to the box its first
// line is about, its text chosen for typing over, and nothing goes out.
void TestTestModes::aRefusalHandsBackItsBox()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(QStringList, edits);
    QFETCH(QString, box);
    QFETCH(QString, text);
    const bool lcp = kind == int(Kind::Lcp);
    // The dongle tab is built as the program builds it, so focus and selection follow real widget
    // behaviour rather than a bare page.
    DongleTabRig rig(QStringLiteral("TestModeDongle"));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    // The tool button opens the page in the tab widget's current tab, which is then taken as the
    // page under test.
    QTest::mouseClick(rig.widget->findChild<QToolButton *>(lcp ? QStringLiteral("toolButton_lcp")
                                                               : QStringLiteral("toolButton_idt")),
                      Qt::LeftButton);
    auto *page = qobject_cast<CTestModePage *>(rig.tabs()->currentWidget());
    QVERIFY(page);
    if (action == QLatin1String("tx")) {
        QTest::mouseClick(child<QPushButton>(page, lcp ? "btn_startlcp" : "btn_startidt"), Qt::LeftButton);
        QVERIFY(page->isModeRunning());
        // The start's acknowledgement must be in before the refused Send, or its frame would be
        // cleared while still awaited.
        QTRY_COMPARE(rig.widget->link()->acknowledgements().waiting(), 0);
    }
    for (const QString &edit : edits) {
        const QStringList parts = edit.split(QLatin1Char('='));
        setText(page, parts.at(0).toLatin1().constData(), parts.at(1));
    }
    auto *refused = child<QLineEdit>(page, box.toLatin1().constData());
    QVERIFY(refused);
    // Clearing here means the final comparison covers only what the refused click sends.
    rig.dongle->clearReceived();

    auto *button = child<QPushButton>(page, action == QLatin1String("mode") ? (lcp ? "btn_startlcp" : "btn_startidt")
                                            : action == QLatin1String("set") ? "btn_set"
                                                                             : "btn_send");
    // A click takes the focus to the button, as the user's does.
    button->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(button->hasFocus());
    // Clicks the button and answers the box it raises with OK. It returns what the box showed, for
    // comparison with the row's text.
    const ModalAnswerer::Seen seen = ModalAnswerer::clickAnsweringBox(button, QStringLiteral("m_pbOk"));
    QCOMPARE(seen.text, text);
    QTRY_VERIFY2(refused->hasFocus(), qPrintable(QStringLiteral("the focus is on %1").arg(
                                          QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                      : QStringLiteral("nothing"))));
    // The whole text is selected, so the next keystroke replaces it. For a box that was emptied,
    // both sides are empty.
    QCOMPARE(refused->selectedText(), refused->text());
    QCOMPARE(page->isModeRunning(), action == QLatin1String("tx"));
    QVERIFY(!page->isTxRunning());
    QTest::qWait(30);
    QCOMPARE(sentCommands(*rig.dongle), QStringList());
}

void TestTestModes::transmitAcknowledgementsCount_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("LCP") << int(Kind::Lcp);
    QTest::newRow("IDT") << int(Kind::Idt);
}

void TestTestModes::transmitAcknowledgementsCount()
{
    QFETCH(int, kind);
    const quint8 layer = kind == int(Kind::Lcp) ? 0x09 : 0x0A;
    QWidget *page = makePage(Kind(kind));
    startMode(Kind(kind));
    // Outside a run an acknowledgement counts nothing.
    acknowledge(layer, 0x04, 0);
    QTest::qWait(50);
    QCOMPARE(m_page->txCount(), quint32(0));

    // A run of three packets, each counted only by acknowledge() calls, since init gave transmits
    // a silent responder.
    setText(page, "edit_repeattime", QStringLiteral("3"));
    click(page, "btn_send");
    QVERIFY(waitForSent(1));
    auto *txNum = child<QLineEdit>(page, "edit_txnum");
    acknowledge(layer, 0x04, 0);
    // Each acknowledgement adds one, and the sent box shows the new count.
    QTRY_COMPARE(m_page->txCount(), quint32(1));
    QCOMPARE(txNum->text(), QStringLiteral("1"));
    acknowledge(layer, 0x04, 0);
    acknowledge(layer, 0x04, 0);
    // The third acknowledgement reaches the repeat time, so the run ends itself. The button reads
    // Send again and reception can be used.
    QTRY_VERIFY(!m_page->isTxRunning());
    QCOMPARE(txNum->text(), QStringLiteral("3"));
    QCOMPARE(child<QPushButton>(page, "btn_send")->text(), QStringLiteral("Send"));
    QVERIFY(child<QGroupBox>(page, "groupBox_rx")->isEnabled());
    // The run ended by its count: no stop command.
    QTest::qWait(50);
    // Only the transmit frame: a run that ends by its count sends no Stop Tx.
    QCOMPARE(sentCommands(m_rig->dongle).size(), 1);
    // A late acknowledgement after the run changes nothing.
    acknowledge(layer, 0x04, 0);
    QTest::qWait(50);
    QCOMPARE(txNum->text(), QStringLiteral("3"));
}

void TestTestModes::aStoppedRunsLateAcknowledgementIsNotCounted_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("LCP") << int(Kind::Lcp);
    QTest::newRow("IDT") << int(Kind::Idt);
}

// Through the dongle tab: a run is stopped and started again, and the dongle
// still sends an acknowledgement of the stopped run (before it answers the
// stop). It does not count in the new run.
void TestTestModes::aStoppedRunsLateAcknowledgementIsNotCounted()
{
    QFETCH(int, kind);
    const bool lcp = kind == int(Kind::Lcp);
    const quint8 layer = lcp ? 0x09 : 0x0A;
    const QString transmit = lcp ? QStringLiteral("09@04") : QStringLiteral("0A@04");
    const QString stopTransmit = lcp ? QStringLiteral("09@07") : QStringLiteral("0A@07");
    DongleTabRig rig(QStringLiteral("TestModeDongle"));
    // Transmit acknowledgements come from the test, one by one.
    rig.dongle->setResponder(transmit, [](const QByteArray &) { return QList<QByteArray>(); });
    QVERIFY(rig.start());
    if (lcp)
        rig.widget->on_toolButton_lcp_clicked();
    else
        rig.widget->on_toolButton_idt_clicked();
    auto *page = qobject_cast<CTestModePage *>(rig.tabs()->currentWidget());
    QVERIFY(page);
    click(page, lcp ? "btn_startlcp" : "btn_startidt");
    QVERIFY(page->isModeRunning());
    setText(page, "edit_repeattime", QStringLiteral("2"));

    click(page, "btn_send");
    QTRY_COMPARE(rig.dongle->receivedBytesOf(transmit).size(), 1);
    // The dongle is slow to answer the stop; the new run starts meanwhile.
    rig.dongle->holdAcknowledgement(stopTransmit);
    click(page, "btn_send");
    QVERIFY(!page->isTxRunning());
    // The button waits for the stop's answer; the page must still count a run
    // that starts meanwhile apart, so the click is let through.
    letNextClickThrough(child<QPushButton>(page, "btn_send"));
    click(page, "btn_send");
    QVERIFY(page->isTxRunning());
    // Two transmit frames by now: one from each run.
    QTRY_COMPARE(rig.dongle->receivedBytesOf(transmit).size(), 2);

    // The stopped run's last packet, then the stop's answer, then the new run's first packet.
    rig.dongle->sendUplink(FrameBuilder::frame(0xBB, layer, 0x04, QByteArray(1, '\0')));
    // releaseHeld sends the stop's answer. The 100 ms wait lets the page handle it before the new
    // run's first acknowledgement arrives.
    rig.dongle->releaseHeld();
    QTest::qWait(100);
    rig.dongle->sendUplink(FrameBuilder::frame(0xBB, layer, 0x04, QByteArray(1, '\0')));
    // Only the acknowledgement after the stop's answer counts: one, not two.
    QTRY_COMPARE(page->txCount(), quint32(1));
    QTest::qWait(50);
    QCOMPARE(page->txCount(), quint32(1));
    QVERIFY(page->isTxRunning());
    QCOMPARE(child<QLineEdit>(page, "edit_txnum")->text(), QStringLiteral("1"));
    // Its second packet ends it.
    rig.dongle->sendUplink(FrameBuilder::frame(0xBB, layer, 0x04, QByteArray(1, '\0')));
    QTRY_VERIFY(!page->isTxRunning());
    QCOMPARE(child<QLineEdit>(page, "edit_txnum")->text(), QStringLiteral("2"));
}

void TestTestModes::aRunAfterAnUnansweredStopIsCountedFromItsStart_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("LCP") << int(Kind::Lcp);
    QTest::newRow("IDT") << int(Kind::Idt);
}

// Through the dongle tab, clicked as a user does: a run is stopped, the
// stop's acknowledgement is lost, and a new run of two packets starts, both
// acknowledged at once. Once the stop is given up, nothing tells those
// acknowledgements from the stopped run's: they are the new run's, which ends
// by its count and not by the watchdog.
void TestTestModes::aRunAfterAnUnansweredStopIsCountedFromItsStart()
{
    QFETCH(int, kind);
    const bool lcp = kind == int(Kind::Lcp);
    const quint8 layer = lcp ? 0x09 : 0x0A;
    const QString mode = lcp ? QStringLiteral("LCP") : QStringLiteral("IDT");
    const QString transmit = lcp ? QStringLiteral("09@04") : QStringLiteral("0A@04");
    const QString stopTransmit = lcp ? QStringLiteral("09@07") : QStringLiteral("0A@07");
    DongleTabRig rig(QStringLiteral("TestModeDongle"));
    // Each packet of a run is acknowledged at once, two of them for each run.
    rig.dongle->setResponder(transmit, [layer](const QByteArray &) {
        const QByteArray acknowledgement = FrameBuilder::frame(0xBB, layer, 0x04, QByteArray(1, '\0'));
        return QList<QByteArray>{acknowledgement, acknowledgement};
    });
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    // The stop is given up only when the test says so.
    rig.widget->link()->setAnswerWait(60000);
    QTest::mouseClick(rig.widget->findChild<QToolButton *>(lcp ? QStringLiteral("toolButton_lcp")
                                                               : QStringLiteral("toolButton_idt")),
                      Qt::LeftButton);
    auto *page = qobject_cast<CTestModePage *>(rig.tabs()->currentWidget());
    QVERIFY(page);
    // The watchdog's clock stands still: only acknowledgements end a run here.
    page->setClock([] { return qint64(1000); });
    const auto clickButton = [page](const char *name) { QTest::mouseClick(child<QPushButton>(page, name), Qt::LeftButton); };
    // Types into the repeat box the way a user does: a click, select all, then keystrokes through
    // the validator. It returns false if the validator changed the text.
    const auto typeRepeats = [page](const QString &text) {
        auto *edit = child<QLineEdit>(page, "edit_repeattime");
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return edit->text() == text;
    };
    auto *sent = child<QLineEdit>(page, "edit_txnum");
    clickButton(lcp ? "btn_startlcp" : "btn_startidt");
    QVERIFY(page->isModeRunning());

    // A run of five, stopped after its first two packets; the stop's answer is lost.
    QVERIFY(typeRepeats(QStringLiteral("5")));
    clickButton("btn_send");
    // The first transmit's two acknowledgements are counted, and the run of five goes on.
    QTRY_COMPARE(sent->text(), QStringLiteral("2"));
    QVERIFY(page->isTxRunning());
    // The dongle will not answer the next Stop Tx. Its frame is still received, which the wait
    // below checks.
    rig.dongle->dropAcknowledgement(stopTransmit);
    clickButton("btn_send");
    QVERIFY(!page->isTxRunning());
    QTRY_COMPARE(rig.dongle->receivedBytesOf(stopTransmit).size(), 1);

    // A run of two, started while the stop is still awaited (the button waits
    // for the stop's answer; the click is let through).
    QVERIFY(typeRepeats(QStringLiteral("2")));
    letNextClickThrough(child<QPushButton>(page, "btn_send"));
    clickButton("btn_send");
    QVERIFY(page->isTxRunning());
    // The new run starts at zero, even though acknowledgements of the stopped run may still come.
    QCOMPARE(sent->text(), QStringLiteral("0"));
    QTRY_COMPARE(rig.dongle->receivedBytesOf(transmit).size(), 2);
    // Read behind the new run's two acknowledgements, the marker says they are in.
    UplinkRecorder read(rig.widget->link());
    rig.dongle->sendDongleLog("after the acknowledgements");
    QTRY_VERIFY(!read.lines().filter(QStringLiteral("sig_rcvDongleLog")).isEmpty());
    // While the stop may still be answered, they may be the stopped run's.
    QVERIFY(page->isTxRunning());
    QCOMPARE(sent->text(), QStringLiteral("0"));

    // The stop is given up.
    rig.widget->link()->setAnswerWait(200);
    QTRY_VERIFY(!page->isTxRunning());
    QCOMPARE(sent->text(), QStringLiteral("2"));
    QCOMPARE(child<QPushButton>(page, "btn_send")->text(), QStringLiteral("Send"));
    QVERIFY(child<QGroupBox>(page, "groupBox_rx")->isEnabled());
    // Giving up the stop raises no modal box. The log tells the choice exactly once, with the
    // number of acknowledgements it counted.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(rig.log->count(mode + QStringLiteral(" mode: no answer came to ")
                            + (lcp ? QStringLiteral("LCP Stop Transmit") : QStringLiteral("IDT Stop Transmit"))
                            + QStringLiteral("; the 2 transmit acknowledgement(s) since cannot be told from the "
                                             "stopped run's and are counted for the run under way.")),
             1);
}

void TestTestModes::refusalEndsAtOnce_data()
{
    QTest::addColumn<int>("kind");
    // action picks the refused command: Send (04), Start Rx (05) or the mode's start (01).
    QTest::addColumn<QString>("action"); // tx, rx or mode
    QTest::addColumn<int>("status");     // in the acknowledgement
    QTest::addColumn<QString>("text");
    // sent lists what must follow the refused command. Only a refused transmit is followed by a
    // Stop Tx; the others are followed by nothing.
    QTest::addColumn<QStringList>("sent"); // after the refused command
    // 6 is SDK_ERR_BUSY; 0x2A has no name and is told as every such status is.
    QTest::newRow("LCP transmit") << int(Kind::Lcp) << "tx" << 6
                                  << "LCP mode: the dongle refused to transmit (SDK ERR BUSY)." << QStringList{"09@07"};
    QTest::newRow("IDT transmit") << int(Kind::Idt) << "tx" << 6
                                  << "IDT mode: the dongle refused to transmit (SDK ERR BUSY)." << QStringList{"0A@07"};
    QTest::newRow("LCP transmit, unnamed status")
        << int(Kind::Lcp) << "tx" << 0x2A << "LCP mode: the dongle refused to transmit (status 0x2A)."
        << QStringList{"09@07"};
    QTest::newRow("LCP receive") << int(Kind::Lcp) << "rx" << 6
                                 << "LCP mode: the dongle refused to receive (SDK ERR BUSY)." << QStringList();
    QTest::newRow("IDT receive") << int(Kind::Idt) << "rx" << 6
                                 << "IDT mode: the dongle refused to receive (SDK ERR BUSY)." << QStringList();
    QTest::newRow("LCP mode") << int(Kind::Lcp) << "mode" << 6
                              << "LCP mode: the dongle refused to start the mode (SDK ERR BUSY)." << QStringList();
    QTest::newRow("IDT mode") << int(Kind::Idt) << "mode" << 6
                              << "IDT mode: the dongle refused to start the mode (SDK ERR BUSY)." << QStringList();
    QTest::newRow("IDT mode, unnamed status")
        << int(Kind::Idt) << "mode" << 0xE1 << "IDT mode: the dongle refused to start the mode (status 0xE1)."
        << QStringList();
}

void TestTestModes::refusalEndsAtOnce()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    const bool lcp = kind == int(Kind::Lcp);
    const QString layer = lcp ? QStringLiteral("09@") : QStringLiteral("0A@");
    QWidget *page = makePage(Kind(kind));
    const QString refused = layer + (action == QLatin1String("tx") ? "04" : action == QLatin1String("rx") ? "05" : "01");
    // From now on the dongle answers the named command with this status instead of accepting it.
    m_rig->dongle.refuse(refused, quint8(status));
    // Armed before the click, because the refusal's error box is modal.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // For tx and rx the mode is started first, and startMode clears its frames, so the refused
    // command is the first frame compared. For "mode", the start frame itself is refused.
    if (action != QLatin1String("mode")) {
        startMode(Kind(kind));
        click(page, action == QLatin1String("tx") ? "btn_send" : "btn_startrx");
        // The page counts the run as started as soon as the click is handled, before the refusal
        // comes back.
        QVERIFY(action == QLatin1String("tx") ? m_page->isTxRunning() : m_page->isRxRunning());
    } else {
        click(page, lcp ? "btn_startlcp" : "btn_startidt");
        QVERIFY(m_page->isModeRunning());
    }
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text, text);
    if (action == QLatin1String("tx")) {
        QVERIFY(!m_page->isTxRunning());
        QCOMPARE(child<QPushButton>(page, "btn_send")->text(), QStringLiteral("Send"));
        QVERIFY(child<QGroupBox>(page, "groupBox_rx")->isEnabled());
    } else if (action == QLatin1String("rx")) {
        QVERIFY(!m_page->isRxRunning());
        QCOMPARE(child<QPushButton>(page, "btn_startrx")->text(), QStringLiteral("Start Rx"));
        QVERIFY(child<QGroupBox>(page, "groupBox_tx")->isEnabled());
    } else {
        // A refused start returns the page to its off state: the start label is back, Tx is
        // disabled, and the address can be edited.
        QVERIFY(!m_page->isModeRunning());
        QCOMPARE(child<QPushButton>(page, lcp ? "btn_startlcp" : "btn_startidt")->text(),
                 lcp ? QStringLiteral("Start LCP Mode") : QStringLiteral("Start IDT Mode"));
        QVERIFY(!child<QGroupBox>(page, "groupBox_tx")->isEnabled());
        QVERIFY(child<QLineEdit>(page, "edit_address")->isEnabled());
    }
    QVERIFY(waitForSent(1 + sent.size()));
    QTest::qWait(30);
    QCOMPARE(sentCommands(m_rig->dongle).mid(1), sent);
    // The first frame's "LL@OO" must be the refused command.
    QCOMPARE(sentCommands(m_rig->dongle).first().left(5), refused);
    // The mode, if it runs, is still there to use: a new attempt works once the dongle takes it.
    m_rig->dongle.clearFault(refused);
}

void TestTestModes::watchdogLimitAndBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("interval");
    // waitMs is the watchdog's limit that the page reports for each interval typed. A quint64
    // holds the 2^32 expected for an interval of 2^31 ms, which a 32-bit count cannot.
    QTest::addColumn<quint64>("waitMs");
    QTest::newRow("LCP 100 ms") << int(Kind::Lcp) << "100" << quint64(25000);
    QTest::newRow("LCP 30000 ms") << int(Kind::Lcp) << "30000" << quint64(60000);
    QTest::newRow("IDT 100 ms") << int(Kind::Idt) << "100" << quint64(25000);
    QTest::newRow("IDT 2^31 ms") << int(Kind::Idt) << "2147483648" << quint64(4294967296ULL);
}

void TestTestModes::watchdogLimitAndBox()
{
    QFETCH(int, kind);
    QFETCH(QString, interval);
    QFETCH(quint64, waitMs);
    const QString mode = kind == int(Kind::Lcp) ? QStringLiteral("LCP") : QStringLiteral("IDT");
    QWidget *page = makePage(Kind(kind));
    qint64 now = 1000;
    // The clock reads the local now, so the test moves time by hand. The tick of 10 ms makes the
    // watchdog check often.
    m_page->setClock([&now] { return now; });
    m_page->setWatchdogTick(10);
    startMode(Kind(kind));
    setText(page, "edit_repeatinterval", interval);
    click(page, "btn_send");
    QCOMPARE(m_page->waitMs(), waitMs);
    QVERIFY(waitForSent(1));
    // Time advanced by exactly the limit: the run must still be going, so reaching the limit is
    // not a timeout.
    now += qint64(waitMs);
    QTest::qWait(50);
    QVERIFY(m_page->isTxRunning());

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // One millisecond past the limit makes the watchdog end the run with an error box.
    now += 1;
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text, mode + QStringLiteral(" mode: it's time out when transmitting."));
    QTRY_VERIFY(!m_page->isTxRunning());
    // The log line gives 0 packets sent, because no acknowledgement came, and the default repeat
    // time of 100.
    QVERIFY(m_rig->recorder->texts().contains(mode + QStringLiteral(" send data time out send cnt:0,repeat:100")));
    QVERIFY(waitForSent(2));
    // The watchdog's ending sends Stop Tx right after the transmit frame.
    QCOMPARE(sentCommands(m_rig->dongle).at(1), kind == int(Kind::Lcp) ? QStringLiteral("09@07") : QStringLiteral("0A@07"));
}

void TestTestModes::receptionTableRolls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("cells");
    // cells are the table's columns after the timestamp. The last cell joins the remaining payload
    // bytes into one hex string.
    QTest::newRow("LCP") << int(Kind::Lcp) << FrameBuilder::fromHex("20 03 0A 0B 0C")
                         << QStringList{"20", "03", "0A0B0C"};
    QTest::newRow("IDT") << int(Kind::Idt) << FrameBuilder::fromHex("03 0A 0B 0C") << QStringList{"03", "0A0B0C"};
}

void TestTestModes::receptionTableRolls()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, cells);
    const quint8 layer = kind == int(Kind::Lcp) ? 0x09 : 0x0A;
    QWidget *page = makePage(Kind(kind));
    auto *table = child<QTableWidget>(page, "tableWidget_rxinfo");
    // The table starts with ten rows, and it keeps ten however many packets arrive.
    QCOMPARE(table->rowCount(), 10);
    startMode(Kind(kind));
    // Reception off: nothing is shown.
    m_rig->dongle.sendUplink(FrameBuilder::frame(0xDD, layer, 0x05, payload));
    QTest::qWait(50);
    QCOMPARE(m_page->rxCount(), quint32(0));

    click(page, "btn_startrx");
    // While reception runs, the Tx group is disabled.
    QVERIFY(!child<QGroupBox>(page, "groupBox_tx")->isEnabled());
    for (int i = 0; i < 10; ++i)
        m_rig->dongle.sendUplink(FrameBuilder::frame(0xDD, layer, 0x05, QByteArray(payload).append(char(i))));
    QTRY_COMPARE(m_page->rxCount(), quint32(10));
    QCOMPARE(table->item(9, cells.size())->text(), cells.last() + QStringLiteral("09"));
    // An eleventh packet, with no extra byte, rolls the table: the first packet leaves, and the
    // newest takes row 9.
    m_rig->dongle.sendUplink(FrameBuilder::frame(0xDD, layer, 0x05, payload));
    QTRY_COMPARE(m_page->rxCount(), quint32(11));
    QCOMPARE(table->rowCount(), 10);
    QCOMPARE(child<QLineEdit>(page, "edit_rxnum")->text(), QStringLiteral("11"));
    for (int column = 0; column < cells.size(); ++column)
        QCOMPARE(table->item(9, column + 1)->text(), cells.at(column));
    // Column 0 holds the arrival time, written as hh:mm:ss.zzz.
    QVERIFY(QTime::fromString(table->item(9, 0)->text(), QStringLiteral("hh:mm:ss.zzz")).isValid());
    // The oldest packet left at the top; the second one moved up.
    QCOMPARE(table->item(0, cells.size())->text(), cells.last() + QStringLiteral("01"));
}

void TestTestModes::droppedPacketsAreToldBesideTheRxCount_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dataOffset"); // where "contain" starts in the frame
    QTest::newRow("LCP") << int(Kind::Lcp) << 6;
    QTest::newRow("IDT") << int(Kind::Idt) << 5;
}

// Packets the reader dropped while the window was held still are not in the
// Rx count; the page says how many are missing beside it.
void TestTestModes::droppedPacketsAreToldBesideTheRxCount()
{
    QFETCH(int, kind);
    QFETCH(int, dataOffset);
    // Thirty packets are sent in one burst, and the reader's backlog is sized to keep four of
    // them.
    constexpr int Sent = 30;
    constexpr int Kept = 4;
    const quint8 layer = kind == int(Kind::Lcp) ? 0x09 : 0x0A;
    QWidget *page = makePage(Kind(kind));
    startMode(Kind(kind));
    click(page, "btn_startrx");
    const auto packet = [&](int i) {
        return FrameBuilder::frame(0xDD, layer, 0x05, FrameBuilder::fromHex("20 08") + QByteArray(8, char(i)));
    };
    SerialPortThread *reader = m_rig->link.portThread();
    // The byte limit is four packets' sizes, each with 64 bytes added. The time limit is left at
    // its default.
    reader->setBacklogLimits(Kept * (packet(0).size() + 64), SerialPortThread::DefaultBacklogMs);

    QByteArray packets;
    for (int i = 0; i < Sent; ++i)
        packets += FrameBuilder::uplink(0xDD, layer, 0x05, FrameBuilder::fromHex("20 08") + QByteArray(8, char(i)));
    // The reader reports when the last packet's bytes arrive, so that holdUntilCut can keep the
    // window still until the backlog is cut.
    reader->watchArrivals(packet(Sent - 1));
    QVERIFY(m_rig->dongle.sendBlocking(packets));
    QVERIFY(HeldWindow::holdUntilCut(reader, kWaitMs));

    QTRY_COMPARE_WITH_TIMEOUT(m_page->rxCount(), quint32(Kept), kWaitMs);
    // With 30 sent and 4 kept, 26 are missing. Each missing packet counts its bytes from
    // dataOffset up to, but not including, its last byte.
    const qint64 dropped = Sent - Kept;
    const qint64 bytes = dropped * (packet(0).size() - dataOffset - 1);
    const auto *missing = child<QLabel>(page, "label_rxMissing");
    QTRY_COMPARE_WITH_TIMEOUT(missing->text(),
                              QStringLiteral("Missing: %1 packets, %2 bytes (the program fell behind the dongle)")
                                  .arg(dropped)
                                  .arg(bytes),
                              kWaitMs);
    QCOMPARE(child<QLineEdit>(page, "edit_rxnum")->text(), QString::number(Kept));

    // Clear Rx empties what the line speaks of: the line goes with it.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbYes"));
    click(page, "btn_clearrx");
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(missing->isHidden());
    QCOMPARE(missing->text(), QString());
}

void TestTestModes::copyAndClear()
{
    QWidget *page = makePage(Kind::Lcp);
    auto *table = child<QTableWidget>(page, "tableWidget_rxinfo");
    startMode(Kind::Lcp);
    click(page, "btn_startrx");
    m_rig->dongle.sendUplink(FrameBuilder::frame(0xDD, 0x09, 0x05, FrameBuilder::fromHex("20 02 AB CD")));
    QTRY_COMPARE(m_page->rxCount(), quint32(1));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    // With no row selected, copying puts an empty text on the clipboard, replacing "before".
    m_page->onCopyRxData();
    QCOMPARE(QApplication::clipboard()->text(), QString());
    table->selectRow(0);
    m_page->onCopyRxData();
    // Copying a row writes a header line and then the row: tab-separated, hex cells, each line
    // ending in a tab or a newline as shown.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Timestamp\tHeader(Hex)\tLength(Hex)\tPayload(Hex)\t\n") + table->item(0, 0)->text()
                 + QStringLiteral("\t20\t02\tABCD\n"));

    ModalAnswerer answerer;
    // The two answers are used in order: No for the first Clear Rx, then Yes for the second.
    answerer.click(QStringLiteral("m_pbNo"));
    answerer.click(QStringLiteral("m_pbYes"));
    click(page, "btn_clearrx");
    // After No, nothing is cleared.
    QCOMPARE(m_page->rxCount(), quint32(1));
    click(page, "btn_clearrx");
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Clear Rx"));
    QCOMPARE(answerer.seen().first().text, QStringLiteral("Are sure to clear Rx data"));
    QCOMPARE(m_page->rxCount(), quint32(0));
    QCOMPARE(child<QLineEdit>(page, "edit_rxnum")->text(), QStringLiteral("0"));
    // Clearing keeps the ten rows but leaves them without items.
    QCOMPARE(table->rowCount(), 10);
    QVERIFY(!table->item(0, 1));
    QTest::qWait(30);
    // Only Start Rx went out: the copies and both Clear Rx clicks send nothing.
    QCOMPARE(sentCommands(m_rig->dongle), QStringList{"09@05"});
}

void TestTestModes::resetDialogStates()
{
    QWidget *page = makePage(Kind::Lcp);
    auto *start = child<QPushButton>(page, "btn_startlcp");
    // Mode off: only the look changes, the button still works.
    m_page->resetDialog(false);
    QCOMPARE(start->styleSheet(), QString::fromLatin1(CTestModePage::UnavailableLook));
    QVERIFY(start->isEnabled());

    startMode(Kind::Lcp);
    click(page, "btn_send");
    QVERIFY(m_page->isTxRunning());
    // With true, the page returns to its off state while a run is going, without sending any stop.
    m_page->resetDialog(true);
    QVERIFY(!m_page->isModeRunning());
    QVERIFY(!m_page->isTxRunning());
    QCOMPARE(start->text(), QStringLiteral("Start LCP Mode"));
    QCOMPARE(start->styleSheet(), QString::fromLatin1(CTestModePage::NormalLook));
    QCOMPARE(child<QPushButton>(page, "btn_send")->text(), QStringLiteral("Send"));
    QVERIFY(!child<QGroupBox>(page, "groupBox_tx")->isEnabled());
    QVERIFY(!child<QGroupBox>(page, "groupBox_rx")->isEnabled());
    QVERIFY(child<QLineEdit>(page, "edit_crc")->isEnabled());
    QVERIFY(child<QLineEdit>(page, "edit_address")->isEnabled());
    // Nothing is sent by a reset.
    QVERIFY(waitForSent(1));
    QTest::qWait(30);
    QCOMPARE(sentCommands(m_rig->dongle).size(), 1);
}

void TestTestModes::controlStatesFollowTheMode()
{
    QWidget *page = makePage(Kind::Idt);
    auto *tx = child<QGroupBox>(page, "groupBox_tx");
    auto *rx = child<QGroupBox>(page, "groupBox_rx");
    // Before the mode starts, both groups are disabled and Send shows the unavailable look.
    QVERIFY(!tx->isEnabled());
    QVERIFY(!rx->isEnabled());
    QCOMPARE(child<QPushButton>(page, "btn_send")->styleSheet(), QString::fromLatin1(CTestModePage::UnavailableLook));
    startMode(Kind::Idt);
    QVERIFY(tx->isEnabled());
    QVERIFY(rx->isEnabled());
    // While the mode runs, the access address cannot be edited.
    QVERIFY(!child<QLineEdit>(page, "edit_address")->isEnabled());
    QCOMPARE(child<QPushButton>(page, "btn_startidt")->text(), QStringLiteral("Stop IDT Mode"));
    QCOMPARE(child<QPushButton>(page, "btn_startidt")->styleSheet(), QString::fromLatin1(CTestModePage::RunningLook));
    click(page, "btn_send");
    // A running transmit disables the Rx group, and a running reception disables the Tx group.
    QVERIFY(!rx->isEnabled());
    QCOMPARE(child<QPushButton>(page, "btn_send")->text(), QStringLiteral("Stop Tx"));
    click(page, "btn_send");
    click(page, "btn_startrx");
    QVERIFY(!tx->isEnabled());
    QCOMPARE(child<QPushButton>(page, "btn_startrx")->text(), QStringLiteral("Stop Rx"));
    // Stopping the mode ends reception too.
    click(page, "btn_startidt");
    QVERIFY(!m_page->isRxRunning());
    QCOMPARE(child<QPushButton>(page, "btn_startrx")->text(), QStringLiteral("Start Rx"));
    QVERIFY(child<QLineEdit>(page, "edit_address")->isEnabled());
}

void TestTestModes::calibrationFrames_data()
{
    QTest::addColumn<QString>("text");
    // Each frame row shows the offset's two bytes low byte first: "0x1A2B" goes out as 2B 1A, and
    // "0x1" as 01 00.
    QTest::addColumn<QString>("frame"); // empty: nothing is sent and the dialog stays open
    QTest::newRow("0x1A2B") << "0x1A2B" << "AA 01 83 02 00 2B 1A 8B";
    QTest::newRow("0x1") << "0x1" << "AA 01 83 02 00 01 00 CF";
    QTest::newRow("0xFFFF") << "0xFFFF" << "AA 01 83 02 00 FF FF D2";
    QTest::newRow("0x only") << "0x" << "";
}

void TestTestModes::calibrationFrames()
{
    QFETCH(QString, text);
    QFETCH(QString, frame);
    CRfCalibrationDialog dialog(&m_rig->link, &m_rig->logs);
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("le_rfValue"));
    // The field starts at "0x0000".
    QCOMPARE(field->text(), QStringLiteral("0x0000"));
    dialog.show();
    field->setText(text);
    dialog.findChild<QPushButton *>(QStringLiteral("PB_Calibration"))->click();
    // A sent offset closes the dialog. "0x" alone keeps it open and sends nothing.
    QCOMPARE(dialog.isVisible(), frame.isEmpty());
    if (frame.isEmpty()) {
        QTest::qWait(30);
        QCOMPARE(m_rig->dongle.receivedCount(), 0);
        return;
    }
    QVERIFY(m_rig->dongle.waitForFrames(1));
    QCOMPARE(FrameBuilder::toHex(m_rig->dongle.receivedBytes().first()), frame);
    // The field keeps what was typed.
    QCOMPARE(field->text(), text);
}

void TestTestModes::calibrationStatusLoggedWhileClosed()
{
    CRfCalibrationDialog dialog(&m_rig->link, &m_rig->logs);
    // The offset is sent twice, the first refused; each answer comes after the dialog closed.
    m_rig->dongle.refuse(QStringLiteral("01@83"), 1, SimulatedDongle::Which::first(1));
    m_rig->dongle.setResponseDelay(50);
    for (int sent = 1; sent <= 2; ++sent) {
        dialog.show();
        dialog.findChild<QLineEdit *>(QStringLiteral("le_rfValue"))->setText(QStringLiteral("0x0012"));
        dialog.findChild<QPushButton *>(QStringLiteral("PB_Calibration"))->click();
        // Each click that sends also hides the dialog, and show() opens it again for the next
        // round.
        QVERIFY(!dialog.isVisible());
        QVERIFY(m_rig->dongle.waitForFrames(sent));
    }
    // Another command's status is not the dialog's.
    m_rig->dongle.sendUplink(FrameBuilder::frame(0xBB, 0x01, 0x85, QByteArray(1, char(1))));
    // Exactly two result lines: one for each offset sent, the refused one included.
    QTRY_VERIFY(m_rig->recorder->texts().filter(QStringLiteral("[SDK Result]")).size() == 2);
    const QStringList lines = m_rig->recorder->texts().filter(QStringLiteral("[SDK Result]"));
    QVERIFY(lines.at(0).startsWith(QStringLiteral("[SDK Result] Uplink Command Name:RF Calibration Set Result:")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("[SDK Result] Uplink Command Name:RF Calibration Set Result:")));
}

void TestTestModes::calibrationFieldRules()
{
    CRfCalibrationDialog dialog(&m_rig->link, &m_rig->logs);
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("le_rfValue"));
    field->setFocus();
    field->clear();
    // An upper-case "0X" is not kept as the prefix.
    QTest::keyClicks(field, QStringLiteral("0X1"));
    QVERIFY(!field->text().startsWith(QStringLiteral("0X")));
    field->clear();
    // The field keeps at most four digits after "0x", so the fifth is dropped.
    QTest::keyClicks(field, QStringLiteral("0x12345"));
    QCOMPARE(field->text(), QStringLiteral("0x1234"));
}

void TestTestModes::calibrationRefusesCommasAndSigns_data()
{
    QTest::addColumn<QString>("digits"); // entered after the "0x" the box keeps
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("frame"); // empty: refused, nothing is sent
    // Each text is tried both typed and pasted.
    for (const bool paste : {false, true}) {
        const char *how = paste ? "pasted" : "typed";
        QTest::addRow("%s 1,23", how) << "1,23" << paste << "";
        QTest::addRow("%s +12", how) << "+12" << paste << "";
        QTest::addRow("%s -1", how) << "-1" << paste << "";
        QTest::addRow("%s 1.5", how) << "1.5" << paste << "";
        // "123" is the one accepted text: "0x123" goes out as 23 01.
        QTest::addRow("%s 123", how) << "123" << paste << "AA 01 83 02 00 23 01 AC";
    }
}

// Dropped, the mark would join the digits into another offset ("0x123").
void TestTestModes::calibrationRefusesCommasAndSigns()
{
    QFETCH(QString, digits);
    QFETCH(bool, paste);
    QFETCH(QString, frame);
    CRfCalibrationDialog dialog(&m_rig->link, &m_rig->logs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("le_rfValue"));
    // Types or pastes the digits after the "0x" the box keeps. The mark must then stay in the
    // shown text.
    HexBoxInput::enter(field, digits, paste);
    const QString shown = QStringLiteral("0x") + digits;
    QCOMPARE(field->text(), shown);
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("PB_Calibration"));
    // Accepted: the frame goes out, and the test ends there.
    if (!frame.isEmpty()) {
        button->click();
        QVERIFY(m_rig->dongle.waitForFrames(1));
        QCOMPARE(FrameBuilder::toHex(m_rig->dongle.receivedBytes().first()), frame);
        return;
    }
    // Refused: the box names the whole text, the dialog stays open with the text unchanged, and no
    // frame is sent.
    const ModalAnswerer::Seen box = ModalAnswerer::clickAnsweringBox(button, QStringLiteral("m_pbOk"));
    QCOMPARE(box.text, QStringLiteral("XO offset: \"%1\" cannot be sent; enter \"0x\" and at most 4 hexadecimal digits.")
                           .arg(shown));
    QVERIFY(dialog.isVisible());
    QCOMPARE(field->text(), shown);
    QTest::qWait(30);
    QCOMPARE(m_rig->dongle.receivedCount(), 0);
}

QTEST_MAIN(TestTestModes)
#include "tst_testmodes.moc"
