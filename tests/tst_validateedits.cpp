/*
 * Checks the two validating editors and the input dialog. Each data method lays out columns and
 * rows, and its paired test fetches one row, builds a fresh editor, and sets it up with applySetup
 * from a Setup list: the setter's name, then its arguments as strings. The test then feeds text
 * through setText, keys, a paste, a drop or a focus-out, and compares the shown text, the hex
 * value, the wording of a refusal and the signals emitted. ModalAnswerer answers the message boxes
 * a refusal brings. HexBoxInput returns the notice an editor tells while text goes in, or an empty
 * string when it tells none.
 */
#include "cinputdialog.h"
#include "cvalidatelineedit.h"
#include "numbervalidator.h"
#include "cvalidatetextedit.h"
#include "hexboxinput.h"
#include "modalanswerer.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QIntValidator>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The editor setup is a list: the setter name followed by its arguments.
using Setup = QStringList;

namespace {

// Chooses the setter by the list's first entry and passes the entries after it in order. {"none"}
// leaves the editor as it was built. Any other name that matches no setter marks the current test
// failed, and the setter is not applied.
void applySetup(CValidateLineEdit &edit, const QStringList &setup)
{
    const QString setter = setup.value(0);
    // The argument i places after the setter's name. QStringList::value gives an empty string past
    // the end, so a short list passes empty strings for the arguments it lacks.
    auto a = [&](int i) { return setup.value(i + 1); };
    if (setter == "int")
        edit.setIntType(a(0), a(1), a(2), a(3));
    else if (setter == "int8")
        edit.setInt8Type(a(0), a(1), a(2), a(3));
    else if (setter == "double")
        edit.setDoubleType(a(0), a(1), a(2), a(3), a(4), a(5));
    else if (setter == "int16double")
        edit.setInt16DoubleType(a(0), a(1), a(2), a(3), a(4), a(5));
    else if (setter == "hex")
        edit.setHexType(a(0), a(1), a(2), a(3), a(4));
    else if (setter == "addr")
        edit.setAddrType(a(0), a(1), a(2));
    else if (setter == "uuid")
        edit.setUuidType(a(0), a(1), a(2));
    else if (setter == "littleEnd")
        edit.setLittleEndType(a(0), a(1), a(2));
    else if (setter == "string")
        edit.setStringType(a(0), a(1));
    else if (setter != "none")
        QFAIL(qPrintable("unknown setter " + setter));
}

// Sends the focus-out event straight to the widget. Its leave-the-field handling then runs without
// a shown window and without moving real focus, which keeps these tests independent of the window
// manager.
void focusOut(QWidget *widget)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// In the rows this scale is 0.1 a unit, shown with one decimal, in a two-byte value. For example
// 12.3 / 0.1 = 123 = 0x7b, sent as "007b", and -12.3 gives -123, which is 0xff85 in 16-bit two's
// complement.
const Setup int16Rf{"int16double", "-128", "128", "0.1", "1", "2", "0"};
// Steps of 1.25 from 7.5, shown with two decimals, in two bytes. 7.5 / 1.25 = 6 gives "0006", and
// 4000 / 1.25 = 3200 = 0x0c80.
const Setup doubleInterval{"double", "7.5", "4000", "1.25", "2", "2", "7.5"};
// Takes 65 to 512 in two bytes: 512 is sent as "0200" and 65 as "0041".
const Setup intMtu{"int", "65", "512", "2", "512"};
// One signed byte: -1 is sent as "ff".
const Setup int8Byte{"int8", "-128", "127", "1", "0"};
// A length of "0" leaves the hex box unbounded. Its generated text is "0x00", and its max length
// in the rows is 34.
const Setup hexFree{"hex", "0", "", "", "", "0x[0-9a-fA-F]*"};
// A length of 6 means "0x" plus four digits: "0x1" is padded to "0x0001", and the max length is 6.
const Setup hexSix{"hex", "6", "", "", "", "0x[0-9a-fA-F]*"};
// 17 is the length of "11:22:33:44:55:66": six bytes, as two digits each, with five colons between
// them.
const Setup addr{"addr", "17", "", "[0-9a-fA-F:]*"};
// 47 characters hold 16 bytes: 32 digits and 15 colons.
const Setup littleEnd47{"littleEnd", "47", "", "[0-9a-fA-F:]*"};
// A length of "0" means any number of whole bytes, with no padding.
const Setup littleEndFree{"littleEnd", "0", "", "[0-9a-fA-F:]*"};
// A length of 5 is one two-byte UUID as "12:34". In the rows, 11 gives the "32bit" subtype, 47
// gives "128bit", and 3 gives no subtype.
const Setup uuid16{"uuid", "5", "", "[0-9a-fA-F:,]*"};
// No default name and at most 128. The empty box then shows the placeholder "Default
// Name(String)".
const Setup stringName{"string", "", "128"};

} // namespace

// QtTest runs each slot below once per row of its _data slot, in the order they are declared.
class TestValidateEdits : public QObject
{
    Q_OBJECT

private slots:
    void lineEditValue_data();
    void lineEditValue();
    void lineEditSetValue_data();
    void lineEditSetValue();
    void lineEditInitialText_data();
    void lineEditInitialText();
    void lineEditTyping_data();
    void lineEditTyping();
    void lineEditFocusOutNormalises();
    void lineEditRefusesWhatItCannotSend_data();
    void lineEditRefusesWhatItCannotSend();
    void refusalNamesTheFieldAndGivesTheFocusBack_data();
    void refusalNamesTheFieldAndGivesTheFocusBack();
    void lineEditRetypeForgetsEarlierType();
    void stringRoundTrip_data();
    void stringRoundTrip();

    void textEditValue_data();
    void textEditValue();
    void textEditFilters_data();
    void textEditFilters();
    void textEditPasteLimit_data();
    void textEditPasteLimit();
    void lineEditPaste_data();
    void lineEditPaste();
    void lineEditMenuPaste();
    void textEditDropInsertsDroppedText();
    void textEditSize();
    void inputDialogTyping_data();
    void inputDialogTyping();
    void inputDialogButtons_data();
    void inputDialogButtons();
};

// Shown text after getValue (which normalises first) and the message value.
void TestValidateEdits::lineEditValue_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");

    // Exact multiples stay exact although 0.3 / 0.1 is below 3 in double precision.
    QTest::newRow("int16double 0.3 stays") << int16Rf << "0.3" << "0.3" << "0003";
    // 12.3 / 0.1 = 123 = 0x7b, written as two bytes.
    QTest::newRow("int16double 12.3") << int16Rf << "12.3" << "12.3" << "007b";
    // 128 / 0.1 = 1280 = 0x500. The shown text gains the one decimal the setup asks for.
    QTest::newRow("int16double at max") << int16Rf << "128" << "128.0" << "0500";
    // -123 is stored in two's complement as 65536 - 123 = 65413 = 0xff85.
    QTest::newRow("int16double -12.3") << int16Rf << "-12.3" << "-12.3" << "ff85";
    // 7.5 / 1.25 = 6. The text is shown with the setup's two decimals.
    QTest::newRow("double min 7.5") << doubleInterval << "7.5" << "7.50" << "0006";
    QTest::newRow("double whole steps shown with decimals") << doubleInterval << "10" << "10.00" << "0008";
    // 4000 / 1.25 = 3200 = 0x0c80.
    QTest::newRow("double at max") << doubleInterval << "4000" << "4000.00" << "0c80";
    // 9.375 / 0.625 = 15 = 0x0f, in two bytes, with three decimals shown.
    QTest::newRow("double 0.625 step")
        << Setup{"double", "2.5", "40959.375", "0.625", "3", "2", "9.375"} << "9.375" << "9.375"
        << "000f";
    // 1.28 / 1.28 = 1: a step that is not a power of ten still divides exactly.
    QTest::newRow("double 1.28 step")
        << Setup{"double", "0", "83884.8", "1.28", "2", "2", "0"} << "1.28" << "1.28" << "0001";
    // In double precision 0.7 / 0.1 comes just below 7, yet the value must be 7, not 6.
    QTest::newRow("double 0.7 step 0.1")
        << Setup{"double", "0", "100", "0.1", "1", "2", "0"} << "0.7" << "0.7" << "0007";
    QTest::newRow("int 512 length 2") << intMtu << "512" << "512" << "0200";
    QTest::newRow("int at min") << intMtu << "65" << "65" << "0041";
    // 300 = 0x12c does not fit in the single byte asked for, and the value keeps all three digits
    // rather than cutting them to a byte.
    QTest::newRow("int never cut") << Setup{"int", "0", "1000", "1", "10"} << "300" << "300"
                                   << "12c";
    // -1 in one byte is 0xff.
    QTest::newRow("int8 -1") << int8Byte << "-1" << "-1" << "ff";
    QTest::newRow("int8 5") << int8Byte << "5" << "5" << "05";
    // A bare prefix is read as zero and filled to one whole byte.
    QTest::newRow("hex free 0x") << hexFree << "0x" << "0x00" << "00";
    // Three digits are padded on the left to an even count, both in the text and in the value.
    QTest::newRow("hex free odd") << hexFree << "0x123" << "0x0123" << "0123";
    QTest::newRow("hex free even") << hexFree << "0x1234" << "0x1234" << "1234";
    // The six-character box pads to four digits.
    QTest::newRow("hex six pads") << hexSix << "0x1" << "0x0001" << "0001";
    QTest::newRow("hex six full stays") << hexSix << "0x1234" << "0x1234" << "1234";
    // The user's letter case is kept in both the text and the value.
    QTest::newRow("hex keeps user digits") << hexSix << "0xAbCd" << "0xAbCd" << "AbCd";
    // Colons are put between the byte pairs for display. The value drops them.
    QTest::newRow("addr without colons") << addr << "AABBCCDDEEFF" << "AA:BB:CC:DD:EE:FF" << "AABBCCDDEEFF";
    QTest::newRow("addr full") << addr << "11:22:33:44:55:66" << "11:22:33:44:55:66"
                               << "112233445566";
    // The bytes go out in reverse order: 11 22 33 is sent as 332211.
    QTest::newRow("littleEnd reverses") << littleEndFree << "11:22:33" << "11:22:33" << "332211";
    QTest::newRow("littleEnd 47 full")
        << littleEnd47 << QString("ab").repeated(16) << QString("ab:").repeated(15) + "ab"
        << QString("ab").repeated(16);
    // Two typed bytes are padded with 14 zero bytes to fill 16. The value is reversed, so the
    // zeros come first.
    QTest::newRow("littleEnd 47 pads")
        << littleEnd47 << "01:02" << "01:02" + QString(":00").repeated(14)
        << QString("00").repeated(14) + "0201";
    // A UUID short of its bytes is no UUID: left as typed for its sender to refuse.
    QTest::newRow("16bit short part kept") << uuid16 << "1234,5" << "1234,5" << "1234,5";
    // A run of four digits is split into two bytes with a colon. The value keeps the colons and
    // commas as shown.
    QTest::newRow("16bit typed list") << uuid16 << "1234,5678" << "12:34,56:78" << "12:34,56:78";
    // A UUID typed with its colon and one typed without come out alike.
    QTest::newRow("16bit colons kept apart") << uuid16 << "12:34,5678" << "12:34,56:78" << "12:34,56:78";
    QTest::newRow("16bit empty part kept") << uuid16 << "1234," << "1234," << "1234,";
    // A string is sent as its bytes in reverse order: "AB" is 41 42, sent as "4241".
    QTest::newRow("string AB") << stringName << "AB" << "AB" << "4241";
    QTest::newRow("string empty") << stringName << "" << "" << "";
    // With no type set, the colons are removed from the value only; the shown text keeps them.
    QTest::newRow("untyped strips colons") << Setup{"none"} << "11:22" << "11:22" << "1122";
}

// The value is read before the text is compared, because getValue rewrites the shown text first.
void TestValidateEdits::lineEditValue()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, value);

    CValidateLineEdit edit;
    applySetup(edit, setup);
    edit.setText(text);
    QCOMPARE(edit.getValue(), value);
    QCOMPARE(edit.text(), shown);
}

void TestValidateEdits::lineEditSetValue_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    // "0200" is 512.
    QTest::newRow("int") << intMtu << "0200" << "512";
    // A value that is no hex number shows as 0.
    QTest::newRow("int not a number") << intMtu << "zz" << "0";
    // 0xff as a signed byte is -1.
    QTest::newRow("int8 ff") << int8Byte << "ff" << "-1";
    // Only the low byte, 0x7f = 127, is shown; the 1 above it is dropped.
    QTest::newRow("int8 low byte") << int8Byte << "17f" << "127";
    // 6 steps of 1.25 = 7.5, shown with two decimals.
    QTest::newRow("double") << doubleInterval << "0006" << "7.50";
    QTest::newRow("double big") << doubleInterval << "0c80" << "4000.00";
    // 0xff85 is -123, times 0.1 = -12.3.
    QTest::newRow("int16double negative") << int16Rf << "ff85" << "-12.3";
    // Five digits do not fit the two bytes, so the box shows zero.
    QTest::newRow("int16double too wide") << int16Rf << "10000" << "0.0";
    QTest::newRow("string") << stringName << "4241" << "AB";
    QTest::newRow("hex pads") << hexSix << "12" << "0x0012";
    // Setting a value into the unbounded hex box does not pad it to whole bytes, unlike reading
    // one out.
    QTest::newRow("hex free") << hexFree << "123" << "0x123";
    QTest::newRow("addr") << addr << "112233445566" << "11:22:33:44:55:66";
    // The value's byte order is reversed back for display.
    QTest::newRow("littleEnd reversed") << littleEndFree << "0102" << "02:01";
    // setValue leaves a UUID box as generated, "00:00".
    QTest::newRow("16bit unchanged") << uuid16 << "abcd" << "00:00";
}

// setValue is the reverse of getValue: a message's hex turned back into the text a user would
// type.
void TestValidateEdits::lineEditSetValue()
{
    QFETCH(Setup, setup);
    QFETCH(QString, value);
    QFETCH(QString, shown);

    CValidateLineEdit edit;
    applySetup(edit, setup);
    edit.setValue(value);
    QCOMPARE(edit.text(), shown);
}

void TestValidateEdits::lineEditInitialText_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("subType");

    // In these rows the number setters set a max length of 255 characters.
    QTest::newRow("int default") << intMtu << "512" << "" << 255 << "int";
    // An empty default takes the minimum.
    QTest::newRow("int empty default is min") << Setup{"int", "65", "512", "2", ""} << "65" << ""
                                              << 255 << "int";
    // For int8, an empty default leaves the box empty instead.
    QTest::newRow("int8 empty default") << Setup{"int8", "-5", "5", "1", ""} << "" << "" << 255
                                        << "int8";
    // A hex box with no default shows "0x" and as many zeros as its length allows.
    QTest::newRow("hex generated") << hexSix << "0x0000" << "" << 6 << "hex";
    QTest::newRow("hex free generated") << hexFree << "0x00" << "" << 34 << "hex";
    QTest::newRow("hex default")
        << Setup{"hex", "6", "", "", "0x1234", "0x[0-9a-fA-F]*"} << "0x1234" << "" << 6 << "hex";
    // A default that is not hex falls back to the minimum the setup gives.
    QTest::newRow("hex bad default falls to min")
        << Setup{"hex", "6", "0x0001", "", "zz", "0x[0-9a-fA-F]*"} << "0x0001" << "" << 6 << "hex";
    // Boxes of bytes are held by the bytes they take, not by a count of characters.
    const int bytesBox = CValidateLineEdit::MaxBytesTextLength;
    // Byte boxes start with as many zero bytes as their length holds.
    QTest::newRow("addr generated") << addr << "00:00:00:00:00:00" << "" << bytesBox << "addr";
    QTest::newRow("addr default")
        << Setup{"addr", "17", "11:22:33:44:55:66", "[0-9a-fA-F:]*"} << "11:22:33:44:55:66" << ""
        << bytesBox << "addr";
    QTest::newRow("littleEnd 47") << littleEnd47 << QString("00:").repeated(15) + "00" << ""
                                  << bytesBox << "littleEnd";
    QTest::newRow("littleEnd free") << littleEndFree << "" << "" << bytesBox << "littleEnd";
    QTest::newRow("uuid 16") << uuid16 << "00:00" << "" << bytesBox << "16bit";
    QTest::newRow("uuid 32") << Setup{"uuid", "11", "", "[0-9a-fA-F:,]*"} << "00:00:00:00" << ""
                             << bytesBox << "32bit";
    QTest::newRow("uuid 128") << Setup{"uuid", "47", "", "[0-9a-fA-F:,]*"}
                              << QString("00:").repeated(15) + "00" << "" << bytesBox << "128bit";
    // A length that matches no UUID size gives one zero byte and no subtype.
    QTest::newRow("uuid other") << Setup{"uuid", "3", "", "[0-9a-fA-F:,]*"} << "00" << "" << bytesBox
                                << "";
    QTest::newRow("string default") << Setup{"string", "Dongle", "128"} << "Dongle" << "" << 128
                                    << "string";
    // A default exactly as long as the max is not shown: the box stays empty, with the
    // placeholder.
    QTest::newRow("string default as long as max")
        << Setup{"string", "ABCD", "4"} << "" << "Default Name(String)" << 4 << "string";
    QTest::newRow("string no default") << stringName << "" << "Default Name(String)" << 128
                                       << "string";
}

// Checks only what a setter leaves behind, before any input: the text, the placeholder, the max
// length and the subtype.
void TestValidateEdits::lineEditInitialText()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text);
    QFETCH(QString, placeholder);
    QFETCH(int, maxLength);
    QFETCH(QString, subType);

    CValidateLineEdit edit;
    applySetup(edit, setup);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.placeholderText(), placeholder);
    QCOMPARE(edit.maxLength(), maxLength);
    QCOMPARE(edit.getSubType(), subType);
}

// What the user can type: keys go through the validator and the edit handlers.
void TestValidateEdits::lineEditTyping_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("told"); // "" unless the bytes beyond the box's are told

    // The validator drops the letter, so "1a2" shows as "12".
    QTest::newRow("int refuses letters") << intMtu << "1a2" << "12" << "";
    // What a number is written with stays where it is typed, refused when sent:
    // dropped, it would join the digits into another number.
    QTest::newRow("int keeps more digits than max") << intMtu << "5139" << "5139" << "";
    QTest::newRow("int keeps a comma") << intMtu << "1,2" << "1,2" << "";
    QTest::newRow("int keeps a plus") << intMtu << "+100" << "+100" << "";
    QTest::newRow("int keeps a minus") << intMtu << "-1" << "-1" << "";
    QTest::newRow("int keeps a point") << intMtu << "20.5" << "20.5" << "";
    QTest::newRow("int8 keeps a comma") << int8Byte << "-1,2" << "-1,2" << "";
    // Typing starts after the "0x" the test puts in, so "1g2" becomes "0x12".
    QTest::newRow("hex refuses non hex") << hexSix << "1g2" << "0x12" << "";
    QTest::newRow("hex keeps a comma") << hexSix << "1,2" << "0x1,2" << "";
    QTest::newRow("hex keeps a sign") << hexSix << "+12" << "0x+12" << "";
    // The prefix is already there, so a typed x is refused.
    QTest::newRow("hex refuses a second x") << hexSix << "x12" << "0x12" << "";
    QTest::newRow("double refuses letters") << doubleInterval << "7x.5" << "7.5" << "";
    QTest::newRow("double keeps decimals beyond its precision") << doubleInterval << "7.505" << "7.505" << "";
    QTest::newRow("double keeps a comma") << doubleInterval << "25,5" << "25,5" << "";
    // A blank is refused, which joins the digits around it.
    QTest::newRow("double refuses a blank") << doubleInterval << "25 5" << "255" << "";
    QTest::newRow("int16double minus") << int16Rf << "-1.25" << "-1.25" << "";
    QTest::newRow("addr refuses g") << addr << "1g1" << "11" << "";
    // After four digits a comma starts the next UUID.
    QTest::newRow("16bit groups") << uuid16 << "12345678" << "1234,5678" << "";
    QTest::newRow("16bit short group") << uuid16 << "123" << "123" << "";
    // Bytes typed as digit pairs, apart by colons or not: a colon after half
    // a byte or after another colon is not taken, nor a byte beyond the box's.
    QTest::newRow("addr colon after half a byte") << addr << "112:2:33" << "1122:33" << "";
    // The seventh byte's digits are refused, and the notice names the field title the test sets.
    QTest::newRow("addr seventh byte") << addr << "11:22:33:44:55:66:77" << "11:22:33:44:55:66"
                                       << "Address: the box takes 6 bytes at most; a digit typed beyond them is not taken.";
    QTest::newRow("littleEnd colon after half a byte") << littleEndFree << "012:0a" << "0120a" << "";
    // The second colon is refused.
    QTest::newRow("littleEnd two colons") << littleEndFree << "01::02" << "01:02" << "";
    // A colon at the start is refused.
    QTest::newRow("littleEnd leading colon") << littleEndFree << ":01" << "01" << "";
    // A length of 2 is one byte. The notice says "1 byte", in the singular.
    QTest::newRow("littleEnd one byte") << Setup{"littleEnd", "2", "", "[0-9a-fA-F:]*"} << "01:02" << "01"
                                        << "Address: the box takes 1 byte at most; a digit typed beyond them is not taken.";
    // A colon after a whole two-byte UUID is turned into the comma that starts the next one.
    QTest::newRow("16bit colon at the end of a UUID") << uuid16 << "01:02:0a" << "01:02,0a" << "";
    // A comma after one byte is half a UUID, so it is refused. The colon after the fourth digit
    // then becomes a comma.
    QTest::newRow("16bit comma after half a UUID") << uuid16 << "01,02:03" << "0102,03" << "";
}

// Clearing empties even the hex prefix, so the hex case puts "0x" back before typing, as a user
// would find the box. The field title becomes the name used in any notice.
void TestValidateEdits::lineEditTyping()
{
    QFETCH(Setup, setup);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, told);

    CValidateLineEdit edit;
    applySetup(edit, setup);
    edit.setFieldTitle(QStringLiteral("Address"));
    edit.clear();
    if (edit.getSubType() == "hex")
        edit.setText("0x");
    edit.setFocus();
    // toldBy returns what the box told while the keys went in, so a missing or extra notice fails
    // here.
    QCOMPARE(HexBoxInput::toldBy([&] { QTest::keyClicks(&edit, keys); }), told);
    QCOMPARE(edit.text(), shown);
}

// Real focus changes are needed here, so the window is shown and made active, and each move of
// focus is waited for, since the change may not be immediate.
void TestValidateEdits::lineEditFocusOutNormalises()
{
    QWidget window;
    auto *first = new CValidateLineEdit(&window);
    auto *second = new CValidateLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    first->setIntType("65", "512", "2", "512");
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Deleting the whole hex text leaves the prefix.
    second->setHexType("6", "", "", "", "0x[0-9a-fA-F]*");
    second->setFocus();
    second->selectAll();
    QTest::keyClick(second, Qt::Key_Delete);
    // The hex edit handling keeps the prefix even when all the text is deleted.
    QCOMPARE(second->text(), QString("0x"));

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Leaving the emptied hex box fills it to its four digits.
    QCOMPARE(second->text(), QString("0x0000"));
    // Below the minimum is refused when sent, not raised in silence.
    first->selectAll();
    QTest::keyClicks(first, "5");
    second->setFocus();
    QTRY_VERIFY(second->hasFocus());
    // A value below the minimum stays as typed on focus-out, and is only marked unacceptable.
    QCOMPARE(first->text(), QString("5"));
    QVERIFY(!first->isAcceptable());
}

// Texts that cannot be sent as they stand: what the field says it takes, and
// the text kept as typed when the field is left and when its value is read.
void TestValidateEdits::lineEditRefusesWhatItCannotSend_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString mtu = "a whole number from 65 to 512";
    const QString interval = "a number from 7.50 to 4000.00 in steps of 1.25";
    const QString rf = "a number from -128.0 to 128.0 in steps of 0.1";
    const QString address = "six bytes in hexadecimal, as 11:22:33:44:55:66";
    // isAcceptable must be false, and expectedInput must say what the field takes. Neither leaving
    // the field nor reading its value may change the text.
    QTest::newRow("int below min") << intMtu << "5" << mtu;
    QTest::newRow("hex with a comma") << hexSix << "0x1,2" << "\"0x\" and at most 4 hexadecimal digits";
    QTest::newRow("hex with a sign") << hexFree << "0x-12" << "\"0x\" and hexadecimal digits";
    // An int field names the character it cannot take after the range.
    QTest::newRow("int with a comma") << intMtu << "20,5" << mtu + ", written without \",\"";
    QTest::newRow("int with a point") << intMtu << "200.5" << mtu + ", written without \".\"";
    QTest::newRow("int with a plus") << intMtu << "+100" << mtu + ", written without \"+\"";
    QTest::newRow("int with a minus") << intMtu << "-100" << mtu + ", written without \"-\"";
    // When the range itself allows negatives, a minus inside the digits gets no "written without"
    // clause.
    QTest::newRow("int with a minus inside") << Setup{"int", "-10", "10", "1", "0"} << "1-2"
                                             << "a whole number from -10 to 10";
    QTest::newRow("int8 with a plus") << int8Byte << "+5" << "a whole number from -128 to 127, written without \"+\"";
    QTest::newRow("int8 with a comma") << int8Byte << "-1,2" << "a whole number from -128 to 127, written without \",\"";
    QTest::newRow("double with a comma") << doubleInterval << "25,00" << interval + ", written without \",\"";
    QTest::newRow("double with a plus") << doubleInterval << "+25" << interval + ", written without \"+\"";
    // Two points get only the plain range, with no "written without" clause.
    QTest::newRow("double with two points") << doubleInterval << "25.0.0" << interval;
    QTest::newRow("int16double with a comma") << int16Rf << "-1,5" << rf + ", written without \",\"";
    // An empty field is refused with the range alone.
    QTest::newRow("int empty") << intMtu << "" << mtu;
    QTest::newRow("int above max") << Setup{"int", "0", "65535", "2", "0"} << "65536"
                                   << "a whole number from 0 to 65535";
    QTest::newRow("int8 above max") << Setup{"int8", "-10", "10", "1", "0"} << "99" << "a whole number from -10 to 10";
    QTest::newRow("int8 below min") << Setup{"int8", "-20", "127", "1", "0"} << "-30"
                                    << "a whole number from -20 to 127";
    QTest::newRow("int8 minus alone") << int8Byte << "-" << "a whole number from -128 to 127";
    QTest::newRow("double above max") << doubleInterval << "4001" << interval;
    // 8 lies between the steps 7.5 and 8.75.
    QTest::newRow("double between steps") << doubleInterval << "8" << interval;
    QTest::newRow("double below min") << doubleInterval << "1" << interval;
    QTest::newRow("double empty") << doubleInterval << "" << interval;
    // 0.35 / 0.1 = 3.5, which is not a whole step.
    QTest::newRow("int16double between steps") << int16Rf << "0.35" << rf;
    QTest::newRow("int16double below min") << int16Rf << "-200" << rf;
    QTest::newRow("int16double above max") << int16Rf << "300" << rf;
    // With no step given, the wording has no "in steps of" clause, while the bounds keep the
    // setup's decimals.
    QTest::newRow("double without step") << Setup{"double", "0", "100", "", "2", "2", "0"} << "5"
                                         << "a number from 0.00 to 100.00";
    QTest::newRow("int16double without step") << Setup{"int16double", "-128", "128", "", "1", "2", "0"} << "-5"
                                              << "a number from -128.0 to 128.0";
    QTest::newRow("addr short") << addr << "11:22:3" << address;
    // 14 digits are seven bytes, one more than the six the address takes.
    QTest::newRow("addr too long") << addr << "AABBCCDDEEFF11" << address;
    QTest::newRow("addr empty") << addr << "" << address;
    // Three digits are a byte and a half.
    QTest::newRow("littleEnd free odd") << littleEndFree << "123" << "whole bytes in hexadecimal, two digits a byte";
    // 34 digits are 17 bytes, one more than the 16 the box takes.
    QTest::newRow("littleEnd 47 too long") << littleEnd47 << QString("ab").repeated(17)
                                           << "at most 16 bytes in hexadecimal, two digits a byte";
    // Digits are never paired across a colon.
    QTest::newRow("addr paired across a colon") << addr << "112:233:44:55:66" << address;
    QTest::newRow("littleEnd paired across a colon") << littleEndFree << "012:0a:b"
                                                     << "whole bytes in hexadecimal, two digits a byte";
    const QString uuids = "UUIDs of 2 bytes in hexadecimal, two digits a byte, apart by commas";
    QTest::newRow("16bit short UUID") << uuid16 << "1234,5" << uuids;
    // Six digits are three bytes, one more than a two-byte UUID holds.
    QTest::newRow("16bit long UUID") << uuid16 << "123456" << uuids;
    QTest::newRow("16bit half a byte") << uuid16 << "12:3,4" << uuids;
    // A one-byte box gets wording in the singular.
    QTest::newRow("littleEnd one byte, odd") << Setup{"littleEnd", "2", "", "[0-9a-fA-F:]*"} << "7"
                                             << "one byte in hexadecimal, two digits";
}

// The text must stay exactly as typed both after a focus-out and after getValue, because neither
// may rewrite a refused text.
void TestValidateEdits::lineEditRefusesWhatItCannotSend()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    CValidateLineEdit edit;
    applySetup(edit, setup);
    edit.setText(text);
    QVERIFY(!edit.isAcceptable());
    QCOMPARE(edit.expectedInput(), expected);
    focusOut(&edit);
    QCOMPARE(edit.text(), text);
    edit.getValue();
    QCOMPARE(edit.text(), text);
}

void TestValidateEdits::refusalNamesTheFieldAndGivesTheFocusBack_data()
{
    QTest::addColumn<bool>("lineEdit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box"); // empty: accepted without a box

    // "box" holds the whole refusal text. An empty one means the field accepts with no box shown.
    QTest::newRow("line edit, in range") << true << "100" << QString();
    QTest::newRow("line edit, below min")
        << true << "5" << "Max MTU: \"5\" cannot be sent; enter a whole number from 65 to 512.";
    QTest::newRow("text edit, whole bytes") << false << "01:23" << QString();
    QTest::newRow("text edit, odd digit")
        << false << "01:2" << "Max MTU: \"01:2\" cannot be sent; enter whole bytes in hexadecimal, two digits a byte.";
}

// The focus is first put on a third field, so a refusal has to bring it back to the refused field.
// ModalAnswerer clicks the box's OK button so that acceptTyped can return.
void TestValidateEdits::refusalNamesTheFieldAndGivesTheFocusBack()
{
    QFETCH(bool, lineEdit);
    QFETCH(QString, text);
    QFETCH(QString, box);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new CValidateLineEdit(&window);
    auto *multi = new CValidateTextEdit(&window);
    auto *other = new CValidateLineEdit(&window);
    layout->addWidget(line);
    layout->addWidget(multi);
    layout->addWidget(other);
    line->setIntType("65", "512", "2", "512");
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *field = lineEdit ? static_cast<QWidget *>(line) : multi;
    if (lineEdit)
        line->setText(text);
    else
        multi->setPlainText(text);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    ModalAnswerer answerer;
    if (!box.isEmpty())
        answerer.click("m_pbOk");
    // Labels end in a colon and blanks that line the fields up.
    const bool accepted = lineEdit ? line->acceptTyped("Max MTU:  ") : multi->acceptTyped("Max MTU:  ");
    QCOMPARE(accepted, box.isEmpty());
    if (accepted) {
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(other->hasFocus());
        return;
    }
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.seen().value(0).title, QString("ERROR"));
    QCOMPARE(answerer.seen().value(0).text, box);
    QTRY_VERIFY(field->hasFocus());
    // After a refusal the whole refused text is selected, so the next keys replace it.
    QCOMPARE(lineEdit ? line->selectedText() : multi->textCursor().selectedText(), text);
}

// Retyping the editor must undo the earlier setter: the string placeholder goes, the max length is
// the number setters' 255, and the subtype changes.
void TestValidateEdits::lineEditRetypeForgetsEarlierType()
{
    CValidateLineEdit edit;
    edit.setStringType("", "8");
    QCOMPARE(edit.placeholderText(), QString("Default Name(String)"));
    edit.setIntType("0", "10", "1", "3");
    QCOMPARE(edit.placeholderText(), QString());
    QCOMPARE(edit.maxLength(), 255);
    QCOMPARE(edit.getSubType(), QString("int"));
    // The hex edit handler no longer runs once the editor is retyped.
    edit.setHexType("6", "", "", "", "0x[0-9a-fA-F]*");
    edit.setIntType("0", "10", "1", "3");
    edit.setFocus();
    edit.selectAll();
    // Had the hex handling stayed after the retype, the "0x" would survive this Delete.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QString());
    // The validator in force is the editor's own NumberValidator child, not one left by the hex
    // setup.
    QCOMPARE(edit.validator(), static_cast<const QValidator *>(edit.findChild<NumberValidator *>()));
}

void TestValidateEdits::stringRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // The UTF-8 bytes reversed: "Dongle 1" is 44 6f 6e 67 6c 65 20 31, sent from the last byte to
    // the first.
    QTest::newRow("ascii") << "Dongle 1" << "3120656c676e6f44";
    QTest::newRow("latin letters") << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f") << "9fc3bcc37247";
    QTest::newRow("cjk") << QString::fromUtf8("\xe8\x93\x9d\xe7\x89\x99") << "9989e79d93e8";
    // Characters of several UTF-8 bytes are reversed byte by byte as well.
    QTest::newRow("emoji") << QString::fromUtf8("A\xf0\x9f\x98\x80") << "80989ff041";
}

// Goes both ways: text to value on one editor, then value back to the same text on a fresh one.
void TestValidateEdits::stringRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, value);

    CValidateLineEdit edit;
    edit.setStringType("", "128");
    edit.setText(name);
    QCOMPARE(edit.getValue(), value);

    CValidateLineEdit other;
    other.setStringType("", "128");
    other.setValue(value);
    QCOMPARE(other.text(), name);
}


// Shown text, emitted digit count and value; the value follows the focus-out
// rule for the bytes whether or not the field was left.
void TestValidateEdits::textEditValue_data()
{
    // "digits" is the count sig_textEditLength carries on focus-out, or -1 where no signal is
    // expected because the field is not left.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("value");

    // Leaving a new editor fills it with two zero bytes and reports 4 digits.
    QTest::newRow("new edit") << QString() << true << "00:00" << 4 << "0000";
    // Without leaving, no signal is emitted, yet the value is the same "0000".
    QTest::newRow("new edit kept") << QString() << false << "00:00" << -1 << "0000";
    // Half a byte is no whole byte: left as typed for the sender to refuse,
    // and no value until it is put right.
    QTest::newRow("odd, left") << "123" << true << "123" << 3 << "";
    QTest::newRow("odd, still focused") << "123" << false << "123" << -1 << "";
    QTest::newRow("pairs reversed") << "11:22:33" << false << "11:22:33" << -1 << "332211";
    // Leaving the field regroups the digits, so "1122:33" becomes three bytes: 6 digits, sent
    // reversed as "332211".
    QTest::newRow("pairs apart or not") << "1122:33" << true << "11:22:33" << 6 << "332211";
    QTest::newRow("odd with colons") << "01:23:4" << true << "01:23:4" << 5 << "";
    // Digits are never paired across a colon.
    QTest::newRow("loose colons") << "1:2:3:4" << true << "1:2:3:4" << 4 << "";
    QTest::newRow("empty") << "" << false << "" << -1 << "";
    QTest::newRow("empty, left") << "" << true << "" << 0 << "";
    // Case is kept, and the two bytes Ab Cd are sent reversed as "CdAb".
    QTest::newRow("upper case kept") << "AbCd" << true << "Ab:Cd" << 4 << "CdAb";
}

// The spy is attached after setPlainText, so only the focus-out emission is counted. The value is
// read both before and after leaving, and must be the same both times.
void TestValidateEdits::textEditValue()
{
    QFETCH(QString, text);
    QFETCH(bool, leave);
    QFETCH(QString, shown);
    QFETCH(int, digits);
    QFETCH(QString, value);

    CValidateTextEdit edit;
    if (!text.isNull())
        edit.setPlainText(text);
    QSignalSpy length(&edit, &CValidateTextEdit::sig_textEditLength);
    const QString before = edit.getByteArray();
    if (leave)
        focusOut(&edit);
    QCOMPARE(edit.getText(), shown);
    QCOMPARE(length.count(), digits < 0 ? 0 : 1);
    if (digits >= 0)
        QCOMPARE(length.first().first().toInt(), digits);
    QCOMPARE(edit.getByteArray(), value);
    QCOMPARE(before, value);
}

void TestValidateEdits::textEditFilters_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");

    // The refused g leaves the cursor where it was, after the 0.
    QTest::newRow("g after 0") << "0" << "g" << "0" << 1;
    QTest::newRow("letters inside") << "" << "1x2y" << "12" << 2;
    QTest::newRow("hex and colons pass") << "" << "aB:09" << "aB:09" << 5;
    // A blank is refused.
    QTest::newRow("space refused") << "12" << " " << "12" << 2;
}

// The cursor is moved to the end so that the typed keys are appended to the starting text.
void TestValidateEdits::textEditFilters()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, cursor);

    CValidateTextEdit edit;
    edit.setPlainText(start);
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.getText(), shown);
    QCOMPARE(edit.textCursor().position(), cursor);
}

// A paste is cut to the bytes the box takes, and the box says what it left
// out; a box with no bound takes a paste of any length. Keys are bound by
// the same bytes, and told alike, under the field's name.
void TestValidateEdits::textEditPasteLimit_data()
{
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("told");

    const QString long1026(1026, QLatin1Char('a'));
    const QString long1025(1025, QLatin1Char('a'));
    // 1026 characters are 513 whole bytes, so the paste is taken without a word.
    QTest::newRow("no bound, 1026 characters") << 0 << long1026 << false << long1026 << "";
    // 1025 characters leave half a byte. The notice quotes only the start of the text, followed by
    // its character count.
    QTest::newRow("no bound, 1025 characters")
        << 0 << long1025 << false << long1025
        << "Value: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... (1025 characters)\" is not whole bytes and cannot be sent; "
           "enter whole bytes in hexadecimal, two digits a byte.";
    // Blanks become colons, and the trailing newline is dropped.
    QTest::newRow("within the bound") << 4 << "01 02 03 04\n" << false << "01:02:03:04" << "";
    // Five bytes go into a box of four, and the one left out is named in the singular.
    QTest::newRow("one byte beyond") << 4 << "01 02 03 04 05" << false << "01:02:03:04"
                                     << "Value: the box takes 4 bytes at most; the last byte of the paste was left out.";
    // 11 digits, 4 of them kept: the 7 left out are counted as 4 bytes, the last of them half a
    // byte. Digits pasted without separators stay without colons.
    QTest::newRow("bytes beyond") << 2 << "01020304050" << false << "0102"
                                  << "Value: the box takes 2 bytes at most; the last 4 bytes of the paste were left out.";
    // Characters that are not hex are dropped, and the place where they stood becomes a byte
    // break.
    QTest::newRow("other characters") << 0 << "12zz34" << false << "12:34" << "";
    const QString typedBeyond = QStringLiteral("Value: the box takes 2 bytes at most; a digit typed beyond them is not taken.");
    QTest::newRow("typed to the bound") << 2 << "01:02" << true << "01:02" << "";
    // A digit typed beyond the bound is refused, with its own wording.
    QTest::newRow("typed a digit beyond") << 2 << "01:020" << true << "01:02" << typedBeyond;
    // The notice leaves the text as typed: the user has not left the box.
    QTest::newRow("typed on without a colon") << 2 << "010203" << true << "0102" << typedBeyond;
    QTest::newRow("no bound, typed") << 0 << "010203" << true << "010203" << "";
}

// In the typed rows, enter first puts the box in an empty state, and typeInto then sends the text
// as keys. In the other rows the text goes in through enter alone.
void TestValidateEdits::textEditPasteLimit()
{
    QFETCH(int, maxBytes);
    QFETCH(QString, pasted);
    QFETCH(bool, typed);
    QFETCH(QString, shown);
    QFETCH(QString, told);

    CValidateTextEdit edit;
    edit.setMaxBytes(maxBytes);
    edit.setFieldTitle(QStringLiteral("Value:"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    if (typed) {
        HexBoxInput::enter(&edit, QString(), false);
        QCOMPARE(HexBoxInput::typeInto(&edit, pasted), told);
    } else {
        QCOMPARE(HexBoxInput::enter(&edit, pasted, true), told);
    }
    QCOMPARE(edit.getText(), shown);
}

// Boxes of bytes on one line read a paste or a drop as the text boxes do,
// and are cut to the bytes they take.
void TestValidateEdits::lineEditPaste_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("told");

    QTest::newRow("addr with blanks") << addr << "11 22 33 44 55 66\n" << "11:22:33:44:55:66" << "";
    // Each "0x" prefix and each comma is read as a byte separator.
    QTest::newRow("addr 0x") << addr << "0x11,0x22,0x33,0x44,0x55,0x66" << "11:22:33:44:55:66" << "";
    QTest::newRow("addr seventh byte")
        << addr << "11 22 33 44 55 66 77" << "11:22:33:44:55:66"
        << "Address: the box takes 6 bytes at most; the last byte of the paste was left out.";
    // Half bytes are kept as pasted, with the notice that the text cannot be sent.
    QTest::newRow("addr half bytes")
        << addr << "1 22 33 44 55 6" << "1:22:33:44:55:6"
        << "Address: \"1:22:33:44:55:6\" is not whole bytes and cannot be sent; enter six bytes in hexadecimal, "
           "as 11:22:33:44:55:66.";
    QTest::newRow("addr half a byte at the end")
        << addr << "11 22 33 44 55 6" << "11:22:33:44:55:6"
        << "Address: \"11:22:33:44:55:6\" is not whole bytes and cannot be sent; enter six bytes in hexadecimal, "
           "as 11:22:33:44:55:66.";
    // A trailing colon is dropped.
    QTest::newRow("littleEnd trailing colon") << littleEndFree << "01:02:" << "01:02" << "";
    QTest::newRow("littleEnd half a byte at the end")
        << littleEndFree << "01:1" << "01:1"
        << "Address: \"01:1\" is not whole bytes and cannot be sent; enter whole bytes in hexadecimal, two digits a byte.";
    // A blank after a comma is dropped.
    QTest::newRow("16bit list") << uuid16 << "1234, 5678" << "1234,5678" << "";
    // Eight run-on digits are split into two UUIDs.
    QTest::newRow("16bit run on") << uuid16 << "12345678" << "1234,5678" << "";
    QTest::newRow("16bit half a byte at the end")
        << uuid16 << "0d 1" << "0d:1"
        << "Address: \"0d:1\" is not whole bytes and cannot be sent; enter UUIDs of 2 bytes in hexadecimal, two "
           "digits a byte, apart by commas.";
}

// Each row is run twice, once as a paste and once as a drop, each time on a fresh editor, and both
// must give the same text and notice.
void TestValidateEdits::lineEditPaste()
{
    QFETCH(Setup, setup);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(QString, told);

    for (const bool drop : {false, true}) {
        CValidateLineEdit edit;
        applySetup(edit, setup);
        edit.setFieldTitle(QStringLiteral("Address"));
        edit.resize(300, 30);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QCOMPARE(drop ? HexBoxInput::dropInto(&edit, pasted) : HexBoxInput::enter(&edit, pasted, true), told);
        QCOMPARE(edit.text(), shown);
        // The box accepts its text unless the notice reports half bytes.
        QCOMPARE(edit.isAcceptable(), !told.contains(QLatin1String("not whole")));
    }
}

// The context menu's Paste reads the clipboard as Ctrl+V does.
void TestValidateEdits::lineEditMenuPaste()
{
    // Select-all makes the paste replace the generated zero address rather than add to it.
    CValidateLineEdit edit;
    applySetup(edit, addr);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.selectAll();
    QApplication::clipboard()->setText(QStringLiteral("11 22 33 44 55 66"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // The Paste action is found by its text ending in the native Paste shortcut, since its label
    // itself may vary.
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction *paste = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text().endsWith(pasteKey))
            paste = action;
    }
    QVERIFY(paste);
    paste->trigger();
    QCOMPARE(edit.text(), QStringLiteral("11:22:33:44:55:66"));
}

// The clipboard holds other text, so a drop that read the clipboard instead of the dropped data
// would show "ffff". Enter and move come before the drop, as in a real drag, and all three are
// sent to the viewport.
void TestValidateEdits::textEditDropInsertsDroppedText()
{
    QApplication::clipboard()->setText("ffff");
    CValidateTextEdit edit;
    edit.clear();
    edit.resize(200, 80);
    QMimeData data;
    data.setText("abcd");
    const QPoint position(5, 5);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &enter);
    QDragMoveEvent move(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &drop);
    QCOMPARE(edit.getText(), QString("abcd"));

    // Dropped data without text inserts nothing.
    QMimeData image;
    // Data with no text in it leaves the box as it was.
    image.setData("image/png", QByteArray("\x89PNG", 4));
    QDropEvent imageDrop(position, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &imageDrop);
    QCOMPARE(edit.getText(), QString("abcd"));
}

void TestValidateEdits::textEditSize()
{
    CValidateTextEdit edit;
    // A fixed preferred height of 50, and no horizontal scroll bar, since the text wraps.
    QCOMPARE(edit.sizeHint().height(), 50);
    QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestValidateEdits::inputDialogTyping_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // The decimal base refuses letters, colons and points, so only digits remain.
    QTest::newRow("decimal letter after 12") << 10 << "12a" << "12";
    QTest::newRow("decimal colon") << 10 << "1:2" << "12";
    QTest::newRow("hex g") << 16 << "1g2" << "12";
    // The hex base takes hex digit pairs with colons.
    QTest::newRow("hex pairs") << 16 << "ab:0F" << "ab:0F";
    QTest::newRow("decimal point") << 10 << "12.3" << "123";
}

void TestValidateEdits::inputDialogTyping()
{
    QFETCH(int, base);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    // The base and the starting text are passed in, here with an empty start.
    CInputDialog dialog{quint8(base), QString()};
    CValidatorTextEdit *edit = dialog.findChild<CValidatorTextEdit *>("textEditInput");
    QVERIFY(edit);
    QCOMPARE(int(edit->base()), base);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->toPlainText(), shown);

    // A refused key restores the text as it was, not a shortened one.
    edit->setPlainText(shown);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1);
    edit->setTextCursor(cursor);
    QTest::keyClicks(edit, "z");
    QCOMPARE(edit->toPlainText(), shown);
    QCOMPARE(edit->textCursor().position(), 1);
    // Emptying the field is allowed.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->toPlainText(), QString());
}

void TestValidateEdits::inputDialogButtons_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("emitted");

    // The digits are read as hex byte pairs, with a lone last digit padded: "123" gives 12 and 03,
    // in either base.
    QTest::newRow("decimal 123") << 10 << "123" << "pushButtonOK" << "12:03";
    QTest::newRow("hex with colons") << 16 << "12:3" << "pushButtonOK" << "12:03";
    QTest::newRow("even") << 16 << "abcd" << "pushButtonOK" << "ab:cd";
    // Cancel closes the dialog and emits nothing.
    QTest::newRow("cancel") << 16 << "abcd" << "pushButtonCancel" << QString();
}

// Either button must close the dialog. Only OK emits the text, once, as colon-separated bytes.
void TestValidateEdits::inputDialogButtons()
{
    QFETCH(int, base);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, emitted);

    CInputDialog dialog(quint8(base), text);
    // With no title given, the title label is empty.
    QCOMPARE(dialog.m_lbTitle->text(), QString());
    QCOMPARE(dialog.findChild<CValidatorTextEdit *>("textEditInput")->toPlainText(), text);
    QSignalSpy result(&dialog, &CInputDialog::sig_inputTextChanged);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QPushButton *>(button)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(result.count(), emitted.isNull() ? 0 : 1);
    if (!emitted.isNull())
        QCOMPARE(result.first().first().toString(), emitted);
}

QTEST_MAIN(TestValidateEdits)
#include "tst_validateedits.moc"
