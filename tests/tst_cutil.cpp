/*
 * Data-driven tests for CUtil's byte helpers and for TypedBytes. The CUtil helpers cover integer
 * and byte array conversion in two byte orders, array fitting and comparing, string reversal by
 * units, hex text, random numbers and shared small byte arrays. The TypedBytes tests cover how
 * pasted and typed hex text is read. Each slot ending in _data fills a table whose rows QtTest
 * feeds, one by one, to the slot of the same name. Several rows pin down edge behaviour: more than
 * eight bytes, an unknown byte-order selector, zero lengths and empty input.
 */
#include "cutil.h"
#include "typedbytes.h"

#include <QtTest>

class TestCUtil : public QObject
{
    Q_OBJECT

private slots:
    void arrayToValue_data()
    {
        // Selector 0 reads least significant byte first and 1 most significant first; other values
        // are rejected.
        QTest::addColumn<int>("endian");
        QTest::addColumn<QByteArray>("array");
        QTest::addColumn<int>("result");
        QTest::addColumn<quint64>("value");
        // The output starts as a marker so an untouched output is visible.
        QTest::newRow("little") << 0 << QByteArray::fromHex("3412") << 0 << quint64(0x1234);
        QTest::newRow("big") << 1 << QByteArray::fromHex("3412") << 0 << quint64(0x3412);
        // More than eight bytes cannot fit in 64 bits, so the call returns -1 and leaves the
        // marker 0xABCD in place.
        QTest::newRow("nine bytes untouched") << 0 << QByteArray(9, '\x01') << -1 << quint64(0xABCD);
        QTest::newRow("eight FF") << 0 << QByteArray(8, '\xFF') << 0 << std::numeric_limits<quint64>::max();
        QTest::newRow("eight FF big") << 1 << QByteArray(8, '\xFF') << 0 << std::numeric_limits<quint64>::max();
        // Empty input succeeds and produces 0.
        QTest::newRow("empty") << 0 << QByteArray() << 0 << quint64(0);
        // An unknown selector also returns -1 but, unlike the nine-byte case, zeroes the output.
        QTest::newRow("bad selector zeroes") << 2 << QByteArray::fromHex("01") << -1 << quint64(0);
        QTest::newRow("high byte little") << 0 << QByteArray::fromHex("0000000000000080") << 0
                                          << quint64(0x8000000000000000ULL);
        // Fewer than eight bytes read big-endian fill from the low end: 01 02 03 gives 0x010203.
        QTest::newRow("three bytes big") << 1 << QByteArray::fromHex("010203") << 0 << quint64(0x010203);
    }

    void arrayToValue()
    {
        QFETCH(int, endian);
        QFETCH(QByteArray, array);
        QFETCH(int, result);
        QFETCH(quint64, value);
        quint64 output = 0xABCD;
        QCOMPARE(CUtil::arrayToValue(endian, array, &output), result);
        QCOMPARE(output, value);
    }

    void valueToArray_data()
    {
        QTest::addColumn<int>("endian");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        // The value is written into exactly length bytes: 0x1234 in three little-endian bytes is
        // 34 12 00, and big-endian is 00 12 34.
        QTest::newRow("little 3") << 0 << quint64(0x1234) << 3 << QByteArray::fromHex("341200");
        QTest::newRow("big 3") << 1 << quint64(0x1234) << 3 << QByteArray::fromHex("001234");
        QTest::newRow("length 0") << 0 << quint64(0x1234) << 0 << QByteArray();
        // An unknown selector yields an empty array rather than a default order.
        QTest::newRow("bad selector") << 2 << quint64(0x1234) << 3 << QByteArray();
        // A short length keeps the low-order bytes: 0x123456 in two little-endian bytes is 56 34.
        QTest::newRow("cut") << 0 << quint64(0x123456) << 2 << QByteArray::fromHex("5634");
        // Bytes past the eighth are zero; little-endian puts them at the end, and big-endian puts
        // them first.
        QTest::newRow("beyond eighth zero") << 0 << std::numeric_limits<quint64>::max() << 10
                                            << QByteArray::fromHex("ffffffffffffffff0000");
        QTest::newRow("beyond eighth zero big") << 1 << std::numeric_limits<quint64>::max() << 10
                                                << QByteArray::fromHex("0000ffffffffffffffff");
    }

    void valueToArray()
    {
        QFETCH(int, endian);
        QFETCH(quint64, value);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        QCOMPARE(CUtil::valueToArray(endian, value, length), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("endian");
        QTest::newRow("little") << 0;
        QTest::newRow("big") << 1;
    }

    void roundTrip()
    {
        QFETCH(int, endian);
        const quint64 value = 0x0102030405060708ULL;
        quint64 back = 0;
        // Eight bytes hold the whole 64-bit value, so writing and reading back in the same order
        // returns it unchanged.
        QCOMPARE(CUtil::arrayToValue(endian, CUtil::valueToArray(endian, value, 8), &back), 0);
        QCOMPARE(back, value);
    }

    void fitArray_data()
    {
        QTest::addColumn<QByteArray>("array");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        // Longer arrays are cut at the end, and shorter ones are padded with zero bytes at the
        // end.
        QTest::newRow("cut") << QByteArray::fromHex("010203") << 2 << QByteArray::fromHex("0102");
        QTest::newRow("pad") << QByteArray::fromHex("010203") << 5 << QByteArray::fromHex("0102030000");
        QTest::newRow("same") << QByteArray::fromHex("010203") << 3 << QByteArray::fromHex("010203");
        QTest::newRow("zero") << QByteArray::fromHex("010203") << 0 << QByteArray();
        QTest::newRow("empty padded") << QByteArray() << 2 << QByteArray::fromHex("0000");
    }

    void fitArray()
    {
        QFETCH(QByteArray, array);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        QCOMPARE(CUtil::fitArray(array, length), expected);
    }

    void byteAraryToShort_data()
    {
        QTest::addColumn<QByteArray>("array");
        QTest::addColumn<int>("endian");
        QTest::addColumn<int>("expected");
        QTest::newRow("little") << QByteArray::fromHex("3412") << 0 << 0x1234;
        // Only the first two bytes are read; any further bytes are ignored.
        QTest::newRow("first two only") << QByteArray::fromHex("341256") << 0 << 0x1234;
        // Fewer than two bytes give 0 rather than a partial value.
        QTest::newRow("short") << QByteArray::fromHex("34") << 0 << 0;
        QTest::newRow("empty") << QByteArray() << 0 << 0;
        // Only selector 0 decodes; selector 1 also yields 0 here.
        QTest::newRow("other selector") << QByteArray::fromHex("3412") << 1 << 0;
        // FF FF gives 65535 after the cast to int, so the result is unsigned and not
        // sign-extended.
        QTest::newRow("high bytes unsigned") << QByteArray::fromHex("ffff") << 0 << 0xFFFF;
    }

    void byteAraryToShort()
    {
        QFETCH(QByteArray, array);
        QFETCH(int, endian);
        QFETCH(int, expected);
        QCOMPARE(int(CUtil::byteAraryToShort(array, endian)), expected);
    }

    void cmpArray_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("expected");
        QTest::newRow("both empty") << QByteArray() << QByteArray() << 0;
        // Arrays of different sizes are unequal with -1, whatever their contents.
        QTest::newRow("size differs") << QByteArray::fromHex("01") << QByteArray::fromHex("0100") << -1;
        QTest::newRow("equal") << QByteArray::fromHex("a1b2") << QByteArray::fromHex("a1b2") << 0;
        QTest::newRow("last byte differs") << QByteArray::fromHex("a1b2") << QByteArray::fromHex("a1b3") << -1;
    }

    void cmpArray()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, expected);
        QCOMPARE(CUtil::cmpArray(first, second), expected);
    }

    void reverseString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("expected");
        // Unit 1 reverses the whole text. A larger unit reverses the characters within each group
        // and keeps the groups in place: "abcdef" with unit 3 gives "cbafed".
        QTest::newRow("unit 1") << "abc" << 1 << "cba";
        QTest::newRow("unit 2") << "A1B2" << 2 << "1A2B";
        QTest::newRow("empty") << "" << 2 << "";
        QTest::newRow("unit 3") << "abcdef" << 3 << "cbafed";
        // When the length is not a multiple of the unit, the expected result is the text
        // "CUtil::reverseString" rather than a reversal.
        QTest::newRow("not a multiple") << "abc" << 2 << "CUtil::reverseString";
    }

    void reverseString()
    {
        QFETCH(QString, text);
        QFETCH(int, unit);
        QFETCH(QString, expected);
        QCOMPARE(CUtil::reverseString(text, unit), expected);
    }

    void reverseByteOrder()
    {
        // Two and then one: hexadecimal byte text from one byte order into the other.
        QCOMPARE(CUtil::reverseString(CUtil::reverseString("0A1B2C", 2), 1), QString("2C1B0A"));
    }

    void byteText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("asSent");
        QTest::addColumn<QString>("reversed");
        QTest::addColumn<QString>("colonAsSent");
        QTest::addColumn<QString>("colonReversed");
        // Hex text is lower case and two digits per byte; Reversed writes the bytes last to first.
        QTest::newRow("none") << QByteArray() << "" << "" << "" << "";
        QTest::newRow("one byte") << QByteArray::fromHex("0a") << "0a" << "0a" << "0a" << "0a";
        QTest::newRow("address") << QByteArray::fromHex("c1c2c3c4c5c6") << "c1c2c3c4c5c6" << "c6c5c4c3c2c1"
                                 << "c1:c2:c3:c4:c5:c6" << "c6:c5:c4:c3:c2:c1";
        QTest::newRow("zero and high bytes") << QByteArray::fromHex("00ff80") << "00ff80" << "80ff00" << "00:ff:80"
                                             << "80:ff:00";
    }

    void byteText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, asSent);
        QFETCH(QString, reversed);
        QFETCH(QString, colonAsSent);
        QFETCH(QString, colonReversed);
        QCOMPARE(CUtil::hexText(bytes), asSent);
        QCOMPARE(CUtil::hexText(bytes, CUtil::Reversed), reversed);
        QCOMPARE(CUtil::colonHex(bytes), colonAsSent);
        QCOMPARE(CUtil::colonHex(bytes, CUtil::Reversed), colonReversed);
        // A separator goes only between bytes: n bytes give n-1 separators, and qMax keeps the
        // empty case at zero.
        QCOMPARE(CUtil::hexText(bytes, CUtil::Reversed, ' ').count(QLatin1Char(' ')), qMax(0, bytes.size() - 1));
        // Appended in place, after text already there.
        QString appended = QStringLiteral("x=");
        CUtil::appendHex(appended, bytes);
        QCOMPARE(appended, QStringLiteral("x=") + asSent);
        appended = QStringLiteral("x=");
        CUtil::appendHex(appended, bytes, ':');
        QCOMPARE(appended, QStringLiteral("x=") + colonAsSent);
        QByteArray appendedBytes("x=");
        // This overload takes a raw pointer and a length and appends to a QByteArray rather than a
        // QString.
        CUtil::appendHex(appendedBytes, bytes.constData(), bytes.size(), ':');
        QCOMPARE(QString::fromLatin1(appendedBytes), QStringLiteral("x=") + colonAsSent);
        // The reversed text is what the two-step string reversal gives.
        QCOMPARE(CUtil::hexText(bytes, CUtil::Reversed), CUtil::reverseString(CUtil::reverseString(asSent, 2), 1));
    }

    // Written in blocks where the processor allows and byte by byte after
    // them: every byte value, at every length around a block's end.
    void hexWrittenInPlace()
    {
        // Holds every byte value 0 to 255 once, so each value is written at some point.
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        // Starting points step by 7, so slices begin at many different offsets within a block.
        for (int start = 0; start < 256; start += 7) {
            // Sizes run from 0 to 49 but never past the end of the 256 bytes.
            for (int size = 0; size <= 49 && start + size <= 256; ++size) {
                const QByteArray bytes = all.mid(start, size);
                // Room for size bytes with separators is 3*size-1 characters; the buffer is filled
                // with '#', so an overrun or a written terminator shows up.
                QByteArray out(3 * size + 1, '#');
                // writeHex returns a pointer just past the last character it wrote; the text
                // between the buffer start and that pointer is compared with QByteArray::toHex.
                const char *end = CUtil::writeHex(out.data(), bytes.constData(), size);
                QCOMPARE(QByteArray(out.constData(), int(end - out.constData())), bytes.toHex());
                // The character at the returned pointer must still be '#', so writeHex writes
                // neither past its text nor a terminator.
                QCOMPARE(out.at(int(end - out.constData())), '#');
                end = CUtil::writeHex(out.data(), bytes.constData(), size, ':');
                QCOMPARE(QByteArray(out.constData(), int(end - out.constData())), bytes.toHex(':'));
            }
        }
    }

    void littleEndian_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("none") << QByteArray() << quint64(0);
        QTest::newRow("one") << QByteArray::fromHex("7f") << quint64(0x7f);
        // Bytes C1 03 read least significant first give 0x03C1.
        QTest::newRow("two") << QByteArray::fromHex("c103") << quint64(0x03c1);
        QTest::newRow("eight") << QByteArray::fromHex("0102030405060780") << quint64(0x8007060504030201ULL);
        // Nine bytes do not fit in 64 bits and give 0 rather than a truncated value.
        QTest::newRow("nine is no number") << QByteArray::fromHex("010203040506070809") << quint64(0);
    }

    void littleEndian()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, expected);
        QCOMPARE(CUtil::littleEndian(bytes), expected);
    }

    void littleEndianList_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QVector<quint64>>("expected");
        // Bytes are split into items of the given width, each read little-endian: 01 00 gives
        // 0x0001 and 02 01 gives 0x0102.
        QTest::newRow("two handles") << QByteArray::fromHex("01000201") << 2 << QVector<quint64>{0x0001, 0x0102};
        // A trailing item shorter than the width is left out rather than padded.
        QTest::newRow("partial last left out") << QByteArray::fromHex("010002") << 2 << QVector<quint64>{0x0001};
        QTest::newRow("none") << QByteArray() << 2 << QVector<quint64>();
        QTest::newRow("bytes") << QByteArray::fromHex("0aff") << 1 << QVector<quint64>{0x0a, 0xff};
        // Width 0 gives no items, and width 9 gives none either because an item cannot exceed
        // eight bytes.
        QTest::newRow("width zero") << QByteArray::fromHex("0aff") << 0 << QVector<quint64>();
        QTest::newRow("width nine") << QByteArray(18, '\1') << 9 << QVector<quint64>();
    }

    void littleEndianList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(QVector<quint64>, expected);
        QCOMPARE(CUtil::littleEndianList(bytes, width), expected);
    }

    void findNameToUiElement_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("firstKey");
        // Two components are named Connect; the output receives the fields of the first, so its
        // first key is interval_min and not second_copy.
        QTest::newRow("first of two with the name") << "Connect" << 0 << "interval_min";
        // Reset is found but has no fields, so the output's field list ends up empty.
        QTest::newRow("other") << "Reset" << 0 << "";
        // Names are compared case-sensitively; a miss returns -1 and leaves the output as it was.
        QTest::newRow("case-sensitive") << "connect" << -1 << "untouched";
        QTest::newRow("absent") << "Nothing" << -1 << "untouched";
    }

    void findNameToUiElement()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QFETCH(QString, firstKey);
        UiFieldInfo first;
        first.key = "interval_min";
        UiFieldInfo second;
        second.key = "second_copy";
        const QVector<UiComponentFields> components{{"Reset", {}}, {"Connect", {first}}, {"Connect", {second}}};
        UiFieldInfo marker;
        marker.key = "untouched";
        UiComponentFields output{"output", {marker}};
        QCOMPARE(CUtil::findNameToUiElement(components, name, &output), result);
        QCOMPARE(output.fields.isEmpty() ? QString() : output.fields.first().key, firstKey);
        // On a match, the output also takes the component's name.
        if (result == 0)
            QCOMPARE(output.name, name);
    }

    void random_data()
    {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::newRow("0..2") << 0 << 2;
        QTest::newRow("negative") << -5 << 5;
        // The upper bound is the largest int, checking that the range computation copes with it.
        QTest::newRow("wide") << 0 << std::numeric_limits<int>::max();
    }

    void random()
    {
        QFETCH(int, lower);
        QFETCH(int, upper);
        // 200 draws must all fall in the half-open range: lower included, upper excluded.
        for (int i = 0; i < 200; ++i) {
            const int value = CUtil::random(lower, upper);
            QVERIFY2(value >= lower && value < upper, qPrintable(QString::number(value)));
        }
    }

    void randomBothValuesAppear()
    {
        QSet<int> seen;
        // With bounds 0 and 2 only 0 and 1 can appear; up to 500 draws are taken until both have
        // been seen.
        for (int i = 0; i < 500 && seen.size() < 2; ++i)
            seen.insert(CUtil::random(0, 2));
        QCOMPARE(seen, (QSet<int>{0, 1}));
    }

    void randomReversedBounds()
    {
        // A lower bound above the upper one returns -1 instead of a number.
        QCOMPARE(CUtil::random(6, 5), -1);
    }

    void sharedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shared");
        // Single bytes and runs of up to eight zero bytes come back as one shared copy; nine zeros
        // or mixed bytes get a fresh array on each call.
        QTest::newRow("one byte") << QByteArray::fromHex("c4") << true;
        QTest::newRow("zero byte") << QByteArray(1, '\0') << true;
        QTest::newRow("two zeros") << QByteArray(2, '\0') << true;
        QTest::newRow("eight zeros") << QByteArray(8, '\0') << true;
        QTest::newRow("nine zeros") << QByteArray(9, '\0') << false;
        QTest::newRow("two bytes") << QByteArray::fromHex("0100") << false;
        QTest::newRow("address") << QByteArray::fromHex("010203040506") << false;
        QTest::newRow("none") << QByteArray() << true;
    }

    // Equal bytes either way; shared ones are one copy, and writing to a
    // holder's copy leaves the others alone.
    void sharedBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shared);
        QByteArray first = CUtil::sharedBytes(bytes.constData(), bytes.size());
        const QByteArray second = CUtil::sharedBytes(bytes.constData(), bytes.size());
        QCOMPARE(first, bytes);
        QCOMPARE(second, bytes);
        // Empty arrays are left out of the sharing check, so the "none" row only checks equality.
        QCOMPARE(first.isSharedWith(second) && !bytes.isEmpty(), shared && !bytes.isEmpty());
        if (!first.isEmpty()) {
            // Writing to one holder detaches its copy. second keeps the original bytes, and a
            // later call still returns them, so the shared copy was not changed.
            first[0] = char(first.at(0) + 1);
            QCOMPARE(second, bytes);
            QCOMPARE(CUtil::sharedBytes(bytes.constData(), bytes.size()), bytes);
        }
    }

    // How a pasted text is read before it goes into a box of bytes: digits
    // the text had apart are never paired.
    void pastedText_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("itemSize");
        QTest::addColumn<QString>("read");

        // Runs of blanks between digits turn into a single colon.
        QTest::newRow("blanks") << "01 02  0a" << 0 << "01:02:0a";
        // Separators at the start and end are kept as one colon each rather than dropped.
        QTest::newRow("separators at the ends") << " \n01:02:\r\n" << 0 << ":01:02:";
        QTest::newRow("no-break space and tab") << QStringLiteral("01\u00a002\t03") << 0 << "01:02:03";
        // A 0x or 0X prefix acts as a separator and merges with the blank before it, which gives
        // ":01:2".
        QTest::newRow("0x numbers") << "0x01 0X2" << 0 << ":01:2";
        // In "10x02" the 0 completes the number 10, and the x alone parts it from 02.
        QTest::newRow("a 0 that ends a number") << "10x02" << 0 << "10:02";
        QTest::newRow("0x alone") << "0x" << 0 << "0:";
        QTest::newRow("other characters part") << "1-2.3g4" << 0 << "1:2:3:4";
        QTest::newRow("commas without items") << "01,02" << 0 << "01:02";
        // With an item size, a comma separates items and the blank after it is dropped; digits
        // within an item stay together.
        QTest::newRow("commas part items") << "1234, 5678" << 2 << "1234,5678";
        QTest::newRow("a comma outranks a blank") << "12 ,34" << 2 << "12,34";
        // Text with no digits reads as a single colon, while empty text reads as empty.
        QTest::newRow("nothing but others") << "zz" << 0 << ":";
        QTest::newRow("empty") << "" << 0 << "";
    }

    void pastedText()
    {
        QFETCH(QString, pasted);
        QFETCH(int, itemSize);
        QFETCH(QString, read);
        QCOMPARE(TypedBytes::fromPaste(pasted, itemSize), read);
    }

    // A colon after the last byte is no byte; elsewhere an empty group is a fault.
    void typedColons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("trailing colon") << "01:02:" << true << QByteArray::fromHex("0102");
        // Two trailing colons leave the text not whole, but the bytes before them are still read.
        QTest::newRow("two trailing colons") << "01:02::" << false << QByteArray::fromHex("0102");
        QTest::newRow("leading colon") << ":01" << false << QByteArray::fromHex("01");
        QTest::newRow("colon alone") << ":" << false << QByteArray();
        // A lone digit is half a byte: reading stops there, so only 01 is read and the text is not
        // whole.
        QTest::newRow("half a byte before a trailing colon") << "01:2:" << false << QByteArray::fromHex("01");
    }

    void typedColons()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(QByteArray, bytes);
        const TypedBytes typed = TypedBytes::read(text);
        QCOMPARE(typed.isWhole(), whole);
        QCOMPARE(typed.bytes(), bytes);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCUtil)
#include "tst_cutil.moc"
