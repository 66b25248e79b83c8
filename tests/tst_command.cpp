/*
 * Exercises CCommand's static helpers against the command catalogue: building and logging downlink
 * frames from field maps, sending them over a CMsg link to a simulated dongle, and reading uplink
 * frames back into ids, field maps, status texts and log entries. A RecordedLog made once in
 * initTestCase supplies the LogManager passed to every call, along with a recorder whose lines,
 * pairs of level and text, are cleared before each test. Most downlink checks pass a null link, so
 * sendMsg builds and logs the frame and returns false, and the test reads the frame back from the
 * logged Raw Data. The enumeration checks read CCommand's meta-object directly.
 */
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cmsg.h"
#include "commandnames.h"
#include "framebuilder.h"
#include "simulateddongle.h"
#include "logmanager.h"
#include "recordedlog.h"

#include <QMetaEnum>
#include <QtTest>

#include <memory>

namespace {

using FieldMap = QMap<QString, QVariant>;
using Lines = QList<QPair<int, QString>>;

// Holds one value of each accepted scalar type: int, unsigned, bool, qlonglong, qulonglong and
// hexadecimal text. Traced into the connect frame, interval_min 24 becomes 18 00, interval_max 40
// becomes 28 00, supervision_timeout 500 becomes f4 01, and the address text C0A1B2C3D4E5 is
// written byte-reversed as e5 d4 c3 b2 a1 c0.
FieldMap connectExample()
{
    return {{"interval_min", 24},
            {"interval_max", 40u},
            {"conn_own_addr_type", false},
            {"conn_latency", qlonglong(0)},
            {"supervision_timeout", qulonglong(500)},
            {"filter_policy", 0},
            {"addr", QString("C0A1B2C3D4E5")},
            {"addr_type", 1}};
}

} // namespace

// Registers FieldMap so that QTest can hold it in a data column.
Q_DECLARE_METATYPE(FieldMap)

class TestCommand : public QObject
{
    Q_OBJECT

private:
    // Owns the log objects; m_manager and m_recorder point into it and are valid only between
    // initTestCase and cleanupTestCase.
    std::unique_ptr<RecordedLog> m_log;
    LogManager *m_manager = nullptr;
    StampedRecordingLogger *m_recorder = nullptr;

    Lines &lines() { return m_recorder->lines; }

    // The hexadecimal frame of the downlink entry logged by the last send.
    QString loggedRawData() const
    {
        // Returns the raw data of the first downlink entry among the recorded lines, meaning the
        // text after the ten characters of "Raw Data: " up to the next CRLF, or an empty string
        // when no send logged one.
        for (const auto &line : m_recorder->lines) {
            const int at = line.second.indexOf("Raw Data: ");
            if (line.second.startsWith("Downlink Command Name: ") && at >= 0)
                return line.second.mid(at + 10).section("\r\n", 0, 0);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<RecordedLog>("CommandTest");
        m_manager = m_log->manager();
        m_recorder = m_log->recorder();
    }

    void cleanupTestCase() { m_log.reset(); }

    // Clears the recorder before every test function and data row, so each comparison sees only
    // the lines of its own calls.
    void init() { m_recorder->lines.clear(); }

    void frames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FieldMap>("fields");
        QTest::addColumn<FieldMap>("overrides");
        QTest::addColumn<QString>("frame");
        // A frame is aa, two id bytes, a two-byte little-endian payload length and the payload;
        // reset has no fields, so its length is 00 00.
        QTest::newRow("reset") << CMD_RESET << FieldMap() << FieldMap() << "aa00010000";
        QTest::newRow("heartbeat") << CMD_HEART_BEAT_DETECT << FieldMap() << FieldMap() << "aa01840000";
        // The length 11 00 is 17, the sum of the field sizes 2+2+1+2+2+1+6+1.
        QTest::newRow("connect example") << CMD_CONNECT << connectExample() << FieldMap()
                                         << "aa0105110018002800000000f40100e5d4c3b2a1c001";
        FieldMap overridden = connectExample();
        overridden["addr_type"] = 0;
        // Overrides replace fields by key: addr_type 1 beats the 0 in the fields, and the text
        // 0018 is read as hexadecimal 0x0018, so this row gives the same frame as the one above.
        QTest::newRow("override wins") << CMD_CONNECT << overridden
                                       << FieldMap{{"addr_type", 1}, {"interval_min", QString("0018")}}
                                       << "aa0105110018002800000000f40100e5d4c3b2a1c001";
        // Text is read as a hexadecimal number, and 123 has an odd number of digits, so it becomes
        // 0123; 0x0123 is then written as 23 01.
        QTest::newRow("odd text gets a leading zero") << "Appearance Set" << FieldMap{{"appearance", QString("123")}}
                                                      << FieldMap() << "aa015d02002301";
        // -2 in two bytes is fe ff.
        QTest::newRow("negative int sign-extended") << "Appearance Set" << FieldMap{{"appearance", -2}} << FieldMap()
                                                    << "aa015d0200feff";
        // true is written as 1 in the field's two bytes.
        QTest::newRow("bool true") << "Appearance Set" << FieldMap{{"appearance", true}} << FieldMap()
                                   << "aa015d02000100";
        FieldMap padded = connectExample();
        padded["addr"] = QByteArray::fromHex("010203");
        // A byte array is written as given, not reversed, and padded with zeros up to the field's
        // six bytes.
        QTest::newRow("bytes padded to length") << CMD_CONNECT << padded << FieldMap()
                                                << "aa0105110018002800000000f40100010203000000" "01";
        // A field of length 0 takes the whole byte array; the payload length 08 00 is condix 1 +
        // handle 2 + hello 5.
        QTest::newRow("bytes whole for length 0")
            << CMD_WRITE_CHARACTERISTIC_VALUE
            << FieldMap{{"condix", 1}, {"attrible_handle", QString("0003")}, {"value", QByteArray("hello")}}
            << FieldMap() << "aa031a080001030068656c6c6f";
        // Text in a field of length 0 follows the hexadecimal rule as well: abc becomes 0abc,
        // written as bc 0a, and the length is 5.
        QTest::newRow("text for length 0") << CMD_WRITE_CHARACTERISTIC_VALUE
                                           << FieldMap{{"condix", 1}, {"attrible_handle", 3}, {"value", QString("abc")}}
                                           << FieldMap() << "aa031a0500010300bc0a";
    }

    void frames()
    {
        QFETCH(QString, name);
        QFETCH(FieldMap, fields);
        QFETCH(FieldMap, overrides);
        QFETCH(QString, frame);
        // Without a link the frame is built and logged, and nothing is sent.
        QVERIFY(!CCommand::sendMsg(nullptr, m_manager, name, fields, overrides));
        QCOMPARE(loggedRawData(), frame);
        // No row may log anything at error level.
        for (const auto &line : lines())
            QVERIFY2(line.first != LogLevel::Error, qPrintable(line.second));
    }

    void overTheLink()
    {
        SimulatedDongle dongle;
        QVERIFY(dongle.isValid());
        CMsg link(m_manager);
        // Before the port is open, sendMsg returns false.
        QVERIFY(!CCommand::sendMsg(&link, m_manager, CMD_RESET, FieldMap(), FieldMap()));
        // openPort returns 0 when the port opens.
        QCOMPARE(link.openPort(dongle.portPath()), 0);
        QVERIFY(CCommand::sendMsg(&link, m_manager, CMD_RESET, FieldMap(), FieldMap()));
        QVERIFY(CCommand::sendMsg(&link, m_manager, CMD_CONNECT, connectExample(), FieldMap()));
        // A refused command never reaches the wire.
        FieldMap shifted = connectExample();
        shifted["addr"] = QString("A1B2C3D4E5");
        // Five bytes of address text leave the connect payload one byte short, and this send
        // returns false.
        QVERIFY(!CCommand::sendMsg(&link, m_manager, CMD_CONNECT, shifted, FieldMap()));
        QVERIFY(dongle.waitForFrames(2));
        // The 300 ms pause after two frames have arrived confirms that the refused send adds no
        // third.
        QTest::qWait(300);
        QCOMPARE(dongle.receivedCount(), 2);
        // The frame on the wire is the logged frame plus one trailing byte from
        // FrameBuilder::checksum; for reset, that byte is 55.
        QCOMPARE(FrameBuilder::toHex(dongle.receivedBytes().at(0)), QString("AA 00 01 00 00 55"));
        QCOMPARE(FrameBuilder::toHex(dongle.receivedBytes().at(1)),
                 QString("AA 01 05 11 00 18 00 28 00 00 00 00 F4 01 00 E5 D4 C3 B2 A1 C0 01 ")
                     + FrameBuilder::toHex(QByteArray(1, char(FrameBuilder::checksum(
                         QByteArray::fromHex("aa0105110018002800000000f40100e5d4c3b2a1c001"))))));
        link.closePort();
        // After closePort, sends fail again.
        QVERIFY(!CCommand::sendMsg(&link, m_manager, CMD_RESET, FieldMap(), FieldMap()));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FieldMap>("fields");
        QTest::addColumn<Lines>("expected");
        QTest::addColumn<bool>("logged");

        // An unknown name fails before any frame is built, so no downlink entry is logged.
        QTest::newRow("unknown command") << "No Such Command" << FieldMap()
                                         << Lines{{1, "CCommand::sendMsg: convert layerId failed."}} << false;
        FieldMap missing = connectExample();
        missing.remove("filter_policy");
        // A missing key fails assembly before the entry is written.
        QTest::newRow("missing key") << CMD_CONNECT << missing << Lines{{4, "Send msg:Connect assemble failed."}}
                                     << false;
        // double, short and an invalid QVariant are not among the accepted types; each gives the
        // type error followed by the assembly error.
        QTest::newRow("double") << "Appearance Set" << FieldMap{{"appearance", 1.5}}
                                << Lines{{1, "CCommand::appendFieldValue: the type of the QVariant is wrong."},
                                         {4, "Send msg:Appearance Set assemble failed, can't append field value."}}
                                << false;
        QTest::newRow("short int") << "Appearance Set" << FieldMap{{"appearance", QVariant::fromValue<short>(1)}}
                                   << Lines{{1, "CCommand::appendFieldValue: the type of the QVariant is wrong."},
                                            {4, "Send msg:Appearance Set assemble failed, can't append field value."}}
                                   << false;
        QTest::newRow("invalid value") << "Appearance Set" << FieldMap{{"appearance", QVariant()}}
                                       << Lines{{1, "CCommand::appendFieldValue: the type of the QVariant is wrong."},
                                                {4, "Send msg:Appearance Set assemble failed, can't append field value."}}
                                       << false;
        // Text with a 0x prefix is not read as hexadecimal digits.
        QTest::newRow("not hexadecimal") << "Appearance Set" << FieldMap{{"appearance", QString("0x12")}}
                                         << Lines{{1, "CCommand::appendFieldValue: convert QString to value failed."},
                                                  {4, "Send msg:Appearance Set assemble failed, can't append field value."}}
                                         << false;
        const Lines lengthWrong{{4, "Send msg:Connect assemble failed, the msg lenth is wrong"}};
        FieldMap longText = connectExample();
        longText["addr_type"] = QString("1234");
        // The addr_type text 1234 fills two bytes where the field has one; the entry is logged,
        // and then the length check fails.
        QTest::newRow("last field too long") << CMD_CONNECT << longText << lengthWrong << true;
        FieldMap shifted = connectExample();
        shifted["filter_policy"] = QString("1234");
        shifted["addr"] = QString("A1B2C3D4E5");
        // filter_policy 1234 takes one byte too many and the address one too few, so the total
        // stays 17 bytes, yet the length message still appears; the check therefore looks at more
        // than the total.
        QTest::newRow("middle field shifts the rest") << CMD_CONNECT << shifted << lengthWrong << true;
        // The handle text 3 gives one byte instead of two.
        QTest::newRow("one-digit handle")
            << CMD_WRITE_CHARACTERISTIC_VALUE
            << FieldMap{{"condix", 1}, {"attrible_handle", QString("3")}, {"value", QByteArray("hello")}}
            << Lines{{4, "Send msg:Write Characteristic Value assemble failed, the msg lenth is wrong"}} << true;
        // 65533 value bytes plus condix and handle make 65536, one more than a two-byte length can
        // hold.
        QTest::newRow("payload over 65535")
            << CMD_WRITE_CHARACTERISTIC_VALUE
            << FieldMap{{"condix", 1}, {"attrible_handle", 3}, {"value", QByteArray(65533, 'x')}}
            << Lines{{4, "Send msg:Write Characteristic Value assemble failed, the msg lenth is wrong"}} << true;
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(FieldMap, fields);
        QFETCH(Lines, expected);
        QFETCH(bool, logged);
        // With no link every case returns false; the lines other than the downlink entry must
        // match exactly.
        QVERIFY(!CCommand::sendMsg(nullptr, m_manager, name, fields, FieldMap()));
        Lines others;
        for (const auto &line : lines()) {
            if (!line.second.startsWith("Downlink Command Name: "))
                others.append(line);
        }
        QCOMPARE(others, expected);
        // The entry is written before the length check, never before a missing value.
        QCOMPARE(!loggedRawData().isEmpty(), logged);
    }

    void largestPayloadPasses()
    {
        // 65532 + 3 = 65535, the largest length, which is written as ff ff.
        QVERIFY(!CCommand::sendMsg(nullptr, m_manager, CMD_WRITE_CHARACTERISTIC_VALUE,
                                   FieldMap{{"condix", 1}, {"attrible_handle", 3}, {"value", QByteArray(65532, 'x')}},
                                   FieldMap()));
        QVERIFY(loggedRawData().startsWith("aa031affff0103"));
        for (const auto &line : lines())
            QVERIFY2(line.first != LogLevel::Error, qPrintable(line.second));
    }

    void downlinkEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FieldMap>("fields");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("entry");
        // The level column is the level of the single logged entry: heartbeat logs at 1, the
        // others at 2.
        QTest::newRow("reset") << CMD_RESET << FieldMap() << 2
                               << "Downlink Command Name: Reset\r\nRaw Data: aa00010000\r\nField Data: ";
        QTest::newRow("heartbeat at debug") << CMD_HEART_BEAT_DETECT << FieldMap() << 1
                                            << "Downlink Command Name: Heart Beat Detect\r\nRaw Data: aa01840000\r\n"
                                               "Field Data: ";
        // Field Data lists each field as key->bytes in frame order, with the bytes joined by
        // colons and each field followed by two spaces.
        QTest::newRow("connect") << CMD_CONNECT << connectExample() << 2
                                 << "Downlink Command Name: Connect\r\n"
                                    "Raw Data: aa0105110018002800000000f40100e5d4c3b2a1c001\r\n"
                                    "Field Data: interval_min->18:00  interval_max->28:00  conn_own_addr_type->00  "
                                    "conn_latency->00:00  supervision_timeout->f4:01  filter_policy->00  "
                                    "addr->e5:d4:c3:b2:a1:c0  addr_type->01  ";
        QTest::newRow("variable field shows the bytes it carries")
            << CMD_WRITE_CHARACTERISTIC_VALUE
            << FieldMap{{"condix", 1}, {"attrible_handle", QString("0003")}, {"value", QByteArray("hello")}} << 2
            << "Downlink Command Name: Write Characteristic Value\r\nRaw Data: aa031a080001030068656c6c6f\r\n"
               "Field Data: condix->01  attrible_handle->03:00  value->68:65:6c:6c:6f  ";
        // Unsigned 100 fills each four-byte repeat field as 64 00 00 00; the payload length 0a 00
        // is 4+4+1+1.
        QTest::newRow("test mode payload") << CMD_IDT_TRANSMIT_DATA
                                           << FieldMap{{"Repeat Time", 100u},
                                                       {"Repeat Interval", 100u},
                                                       {"Length", 1u},
                                                       {"Payload", QByteArray::fromHex("13")}}
                                           << 2
                                           << "Downlink Command Name: IDT Transmit Data\r\n"
                                              "Raw Data: aa0a040a0064000000640000000113\r\n"
                                              "Field Data: Repeat Time->64:00:00:00  Repeat Interval->64:00:00:00  "
                                              "Length->01  Payload->13  ";
    }

    void downlinkEntry()
    {
        QFETCH(QString, name);
        QFETCH(FieldMap, fields);
        QFETCH(int, level);
        QFETCH(QString, entry);
        // The return value is ignored; only the single logged entry is checked.
        CCommand::sendMsg(nullptr, m_manager, name, fields, FieldMap());
        QCOMPARE(lines(), (Lines{{level, entry}}));
    }

    // Every command of the catalogue, whatever its values: the field line
    // names, field by field, every byte the frame carries after its header.
    void fieldLineNamesWhatTheFrameCarries()
    {
        // Every downlink name in the catalogue is sent with made-up values; commands without
        // fields are skipped.
        const CCfgFileParse *catalogue = CCfgFileParse::instance();
        int checked = 0;
        for (auto it = catalogue->m_downlinkNameToIdMap.cbegin(); it != catalogue->m_downlinkNameToIdMap.cend(); ++it) {
            const QVector<CmdFieldInfo> fields = catalogue->m_downlinkIdToFieldsMap.value(it.value());
            if (fields.isEmpty())
                continue;
            FieldMap values;
            // next keeps counting across fields, so the fields of one command carry different
            // bytes and a field named out of place changes the sequence compared below.
            char next = 1;
            for (const CmdFieldInfo &field : fields) {
                // A field that runs to the end gets a few bytes, the others as many as they take.
                QByteArray bytes(field.length == 0 ? 3 : int(field.length), '\0');
                for (char &byte : bytes)
                    byte = next++;
                values.insert(field.key, bytes);
            }
            m_recorder->lines.clear();
            CCommand::sendMsg(nullptr, m_manager, it.key(), values, FieldMap());
            // With no link, exactly one line is expected: the downlink entry.
            QCOMPARE(lines().size(), 1);
            const QString entry = lines().constFirst().second;
            const QByteArray frame = QByteArray::fromHex(loggedRawData().toLatin1());
            const QString fieldLine = entry.section(QStringLiteral("\r\nField Data: "), 1);
            QByteArray named;
            QStringList keys;
            // The field line is split at its two-space separators; each part gives a key and the
            // hex of its bytes, with the colons removed.
            for (const QString &part : fieldLine.split(QStringLiteral("  "), Qt::SkipEmptyParts)) {
                keys << part.section(QStringLiteral("->"), 0, 0);
                named += QByteArray::fromHex(part.section(QStringLiteral("->"), 1).remove(QLatin1Char(':')).toLatin1());
            }
            QStringList expectedKeys;
            for (const CmdFieldInfo &field : fields)
                expectedKeys << field.key;
            QCOMPARE(keys, expectedKeys);
            // frame.mid(5) skips aa, the two id bytes and the two length bytes, so the fields
            // named in order must account for the whole payload.
            QVERIFY2(named == frame.mid(5), qPrintable(it.key() + QStringLiteral(": ") + entry));
            ++checked;
        }
        // More than 90 commands with fields must have been checked, which fails if the catalogue
        // did not load.
        QVERIFY(checked > 90);
    }

    void logSendFailed()
    {
        CCommand::logSendFailed(m_manager, CMD_RESET);
        CCommand::logSendFailed(m_manager, "5_0_Start Scan");
        // The command name appears lowercased in the message.
        QCOMPARE(lines(), (Lines{{4, "send reset message failed"}, {4, "send 5_0_start scan message failed"}}));
    }

    void wellFormed_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Lines>("expected");
        // A frame passes when its size is five header bytes plus the declared length: 01 00
        // declares one byte, six in all, and isInvalidUpLinkMsg then returns true.
        QTest::newRow("status frame") << QByteArray::fromHex("bb0107010000") << true << Lines();
        QTest::newRow("one byte short") << QByteArray::fromHex("bb01070100") << false << Lines();
        QTest::newRow("one byte long") << QByteArray::fromHex("bb010701000000") << false << Lines();
        QTest::newRow("header only") << QByteArray::fromHex("cc00020000") << true << Lines();
        // Frames under five bytes are logged with their hex and a too-short message, while a wrong
        // declared length is refused without a line.
        QTest::newRow("four bytes") << QByteArray::fromHex("bb010701") << false
                                    << Lines{{2, "uplink-msg: 0xbb010701"}, {2, "the length of msg is too short"}};
        QTest::newRow("empty") << QByteArray() << false
                               << Lines{{2, "uplink-msg: 0x"}, {2, "the length of msg is too short"}};
    }

    void wellFormed()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, valid);
        QFETCH(Lines, expected);
        QCOMPARE(CCommand::isInvalidUpLinkMsg(m_manager, frame), valid);
        QCOMPARE(lines(), expected);
    }

    void uplinkId_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("id");
        // The id is the first three bytes in uppercase hex joined by @; fewer than three bytes
        // give an empty id.
        QTest::newRow("reset event") << QByteArray::fromHex("cc0002010000") << "CC@00@02";
        QTest::newRow("test mode") << QByteArray::fromHex("dd0a05") << "DD@0A@05";
        QTest::newRow("advertising report") << QByteArray::fromHex("dd0102ffff") << "DD@01@02";
        QTest::newRow("letters and digits in both places") << QByteArray::fromHex("bba09f") << "BB@A0@9F";
        QTest::newRow("two bytes") << QByteArray::fromHex("dd01") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void uplinkId()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, id);
        QCOMPARE(CCommand::getUpLinkId(frame), id);
    }

    void parse_data()
    {
        using Fields = QMap<QString, QByteArray>;
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("result");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<Lines>("expected");
        // Each row starts with kept in the map; parsing adds to the map and never clears it.
        const Fields before{{"kept", "x"}};
        // The disconnect body 00 13 05 gives status, reason and condix, one byte each.
        QTest::newRow("disconnect event") << QByteArray::fromHex("dd01080300001305") << 0
                                          << Fields{{"kept", "x"},
                                                    {"status", QByteArray::fromHex("00")},
                                                    {"reason", QByteArray::fromHex("13")},
                                                    {"condix", QByteArray::fromHex("05")}}
                                          << Lines();
        // The last field takes whatever bytes remain after the fixed ones.
        QTest::newRow("variable last field") << QByteArray::fromHex("dd0328060001010300aabb") << 0
                                             << Fields{{"kept", "x"},
                                                       {"condix", QByteArray::fromHex("01")},
                                                       {"type", QByteArray::fromHex("01")},
                                                       {"handle", QByteArray::fromHex("0300")},
                                                       {"value", QByteArray::fromHex("aabb")}}
                                             << Lines();
        // fromHex skips the space, and the declared length 4 ends right after the handle, so value
        // is empty.
        QTest::newRow("variable last field empty") << QByteArray::fromHex("dd03280400010103 00") << 0
                                                   << Fields{{"kept", "x"},
                                                             {"condix", QByteArray::fromHex("01")},
                                                             {"type", QByteArray::fromHex("01")},
                                                             {"handle", QByteArray::fromHex("0300")},
                                                             {"value", QByteArray()}}
                                                   << Lines();
        // The declared length 4 exceeds the three body bytes; condix and status are stored before
        // the third field fails, and they stay in the map.
        QTest::newRow("cut inside the third field")
            << QByteArray::fromHex("dd031b0400010003") << -1
            << Fields{{"kept", "x"}, {"condix", QByteArray::fromHex("01")}, {"status", QByteArray::fromHex("00")}}
            << Lines{{4, "Parse uplink Command:Write Characteristic Value failed,the file up_link_command.xml is wrong."}};
        // A declared length of 1 cannot hold the three disconnect fields, and nothing is added.
        QTest::newRow("short of the last field")
            << QByteArray::fromHex("dd0108010000") << -1 << before
            << Lines{{4, "Parse uplink Command:Disconnect failed,the msg length is wrong."}};
        // A frame of only three bytes fails with the same message.
        QTest::newRow("header cut") << QByteArray::fromHex("dd0108") << -1 << before
                                    << Lines{{4, "Parse uplink Command:Disconnect failed,the msg length is wrong."}};
        // A frame whose id has no fields, an unknown id, or a two-byte frame all return 0 and
        // leave the map as it was.
        QTest::newRow("no fields") << QByteArray::fromHex("bb0107010000") << 0 << before << Lines();
        QTest::newRow("unknown id") << QByteArray::fromHex("dd01ee0100ff") << 0 << before << Lines();
        QTest::newRow("two bytes") << QByteArray::fromHex("dd01") << 0 << before << Lines();
    }

    void parse()
    {
        using Fields = QMap<QString, QByteArray>;
        QFETCH(QByteArray, frame);
        QFETCH(int, result);
        QFETCH(Fields, fields);
        QFETCH(Lines, expected);
        Fields parsed{{"kept", "x"}};
        QCOMPARE(CCommand::parseUpLinkCmd(m_manager, frame, parsed), result);
        QCOMPARE(parsed, fields);
        QCOMPARE(lines(), expected);
    }

    void uplinkEntries()
    {
        const QByteArray frame = QByteArray::fromHex("dd01080300001305");
        QMap<QString, QByteArray> fields;
        QCOMPARE(CCommand::parseUpLinkCmd(m_manager, frame, fields), 0);
        // uplinkMsgToLog writes the name, raw data and fields; uplinkRawMsgToLog writes the same
        // entry without the field line.
        CCommand::uplinkMsgToLog(m_manager, frame, fields);
        CCommand::uplinkRawMsgToLog(m_manager, frame);
        // Fields in key order, not catalogue order.
        QCOMPARE(lines(), (Lines{{2, "Uplink Command Name: Disconnect\r\nRaw Data: dd01080300001305\r\n"
                                     "Field Data: condix->05  reason->13  status->00  "},
                                 {2, "Uplink Command Name: Disconnect\r\nRaw Data: dd01080300001305"}}));
    }

    void statusLogs_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Lines>("expected");
        // The status is the last byte: 06 for busy, 00 for success.
        const QByteArray heartbeatBusy = QByteArray::fromHex("bb0184010006");
        const QByteArray heartbeatOk = QByteArray::fromHex("bb0184010000");
        // Each call first logs the operation name and the frame's hex at level 1; SDKProc adds a
        // level-4 line only for a non-zero status, while lastSDKProc also reports success at level
        // 2.
        QTest::newRow("SDK failure") << "SDKProc" << heartbeatBusy
                                     << Lines{{1, "[SDKProc] bb0184010006"},
                                              {4, "[SDK Result] Uplink Command Name:Heart Beat Detect Result:SDK ERR BUSY"}};
        QTest::newRow("SDK success silent") << "SDKProc" << heartbeatOk << Lines{{1, "[SDKProc] bb0184010000"}};
        QTest::newRow("last SDK success") << "lastSDKProc" << heartbeatOk
                                          << Lines{{1, "[lastSDKProc] bb0184010000"},
                                                   {2, "[SDK Result] Uplink Command Name:Heart Beat Detect Result:SDK SUCCESS"}};
        // The complete procs take their text from STATUS_RSP rather than SDK_STATUS_RSP.
        QTest::newRow("complete 0x9F") << "completeProc" << QByteArray::fromHex("bb010701009f")
                                       << Lines{{1, "[completeProc] bb010701009f"},
                                                {4, "[Complete Result] Uplink Command Name:Disconnect "
                                                    "Result:BLE LL ERR CONN REJ UNACCEPTABLE BDADDR"}};
        QTest::newRow("complete 0x45") << "completeProc" << QByteArray::fromHex("bb0107010045")
                                       << Lines{{1, "[completeProc] bb0107010045"},
                                                {4, "[Complete Result] Uplink Command Name:Disconnect Result:BLE GAP ERR TIMEOUT"}};
        // 0x20 has no key, so the result text is empty.
        QTest::newRow("complete without key") << "completeProc" << QByteArray::fromHex("bb0107010020")
                                              << Lines{{1, "[completeProc] bb0107010020"},
                                                       {4, "[Complete Result] Uplink Command Name:Disconnect Result:"}};
        QTest::newRow("complete success silent") << "completeProc" << QByteArray::fromHex("bb0107010000")
                                                 << Lines{{1, "[completeProc] bb0107010000"}};
        QTest::newRow("last complete success") << "lastCompleteProc" << QByteArray::fromHex("bb0107010000")
                                               << Lines{{1, "[lastCompleteProc] bb0107010000"},
                                                        {2, "[Complete Result] Uplink Command Name:Disconnect Result:BLE SUCCESS"}};
        // Id 01 01 gives no command name, so the name in the line is empty.
        QTest::newRow("unnamed acknowledgement") << "lastCompleteProc" << QByteArray::fromHex("bb0101010000")
                                                 << Lines{{1, "[lastCompleteProc] bb0101010000"},
                                                          {2, "[Complete Result] Uplink Command Name: Result:BLE SUCCESS"}};
        // A body that is not exactly one byte gives an internal error line instead of a result:
        // here five bytes lack the declared byte, and seven bytes declare two.
        QTest::newRow("five bytes") << "SDKProc" << QByteArray::fromHex("bb01840100")
                                    << Lines{{1, "[SDKProc] bb01840100"}, {1, "internal"}};
        QTest::newRow("seven bytes") << "lastCompleteProc" << QByteArray::fromHex("bb01070200000000")
                                     << Lines{{1, "[lastCompleteProc] bb01070200000000"}, {1, "internal"}};
    }

    void statusLogs()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, frame);
        QFETCH(Lines, expected);
        if (operation == "SDKProc")
            CCommand::SDKProc(m_manager, frame);
        else if (operation == "lastSDKProc")
            CCommand::lastSDKProc(m_manager, frame);
        else if (operation == "completeProc")
            CCommand::completeProc(m_manager, frame);
        else
            CCommand::lastCompleteProc(m_manager, frame);
        QCOMPARE(lines().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(lines().at(i).first, expected.at(i).first);
            if (expected.at(i).second == "internal") {
                // The internal line names the file, a line number and the operation; only its
                // shape is matched, not the number.
                const QRegularExpression internal("^FILE:\\.\\\\ccommand LINE:\\d+ FUNCTION:CCommand::" + operation
                                                  + " Internal error\\.$");
                QVERIFY2(internal.match(lines().at(i).second).hasMatch(), qPrintable(lines().at(i).second));
            } else {
                QCOMPARE(lines().at(i).second, expected.at(i).second);
            }
        }
    }

    void statusRspToLog()
    {
        // statusRspToLog takes the status as a separate argument, not from the frame.
        CCommand::statusRspToLog(m_manager, QByteArray::fromHex("dd01080300001305"), 0xCE);
        CCommand::statusRspToLog(m_manager, QByteArray::fromHex("dd01080300001305"), 0x20);
        QCOMPARE(lines(), (Lines{{4, "Uplink Command Name:Disconnect Result:BLE LL ERR CONN FAILED TO BE EST"},
                                 {4, "Uplink Command Name:Disconnect Result:"}}));
    }

    void enumerations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastValue");
        QTest::addColumn<QString>("lastKey");
        // Each row gives the key count, the last key and its value; the set below checks that no
        // two keys share a value.
        QTest::newRow("STATUS_RSP") << "STATUS_RSP" << 114 << 0xCE << "BLE_LL_ERR_CONN_FAILED_TO_BE_EST";
        QTest::newRow("SDK_STATUS_RSP") << "SDK_STATUS_RSP" << 31 << 30 << "SDK_ERR_CACHE_NOT_ENABLE";
        QTest::newRow("en_UUID") << "en_UUID" << 306 << 0x2AC9 << "Resolvable_Private_Address_Only";
        QTest::newRow("en_PROPERTYES") << "en_PROPERTYES" << 8 << 0x80 << "Extended_Properties";
        QTest::newRow("en_PAIR_RESULT") << "en_PAIR_RESULT" << 16 << 15 << "ENC_FAIL_LTK_MISSING";
        QTest::newRow("OP_TYPE") << "OP_TYPE" << 2 << 1 << "PEER_RPA";
        QTest::newRow("PEER_ADDR_TYPE") << "PEER_ADDR_TYPE" << 2 << 1 << "RANDOM";
    }

    void enumerations()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(int, lastValue);
        QFETCH(QString, lastKey);
        const int index = CCommand::staticMetaObject.indexOfEnumerator(name.toLatin1().constData());
        QVERIFY(index >= 0);
        const QMetaEnum meta = CCommand::staticMetaObject.enumerator(index);
        QCOMPARE(meta.keyCount(), count);
        QCOMPARE(meta.value(count - 1), lastValue);
        QCOMPARE(QString(meta.key(count - 1)), lastKey);
        QSet<int> values;
        for (int i = 0; i < meta.keyCount(); ++i)
            values.insert(meta.value(i));
        QCOMPARE(values.size(), count);
    }

    void enumText_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // enumText returns the key with underscores turned into spaces, as
        // BLE_LL_ERR_CONN_FAILED_TO_BE_EST and its logged text show.
        QTest::newRow("sdk busy") << "SDK_STATUS_RSP" << 6 << "SDK ERR BUSY";
        QTest::newRow("att not long") << "STATUS_RSP" << 0x0B << "BLE ATT ERR ATTRIBUTE NOT LONG";
        QTest::newRow("l2cap first") << "STATUS_RSP" << 0x30 << "BLE L2C ERR CONNECTION LOST";
        QTest::newRow("gatt last") << "STATUS_RSP" << 0x56 << "BLE GATT ERR INVALID PERM";
        QTest::newRow("ll first") << "STATUS_RSP" << 0x91 << "BLE LL ERR UNKNOWN HCI COMMAND";
        QTest::newRow("role switch pend") << "STATUS_RSP" << 0xC2 << "BLE LL ERR ROLE SWITCH PEND";
        // 0xC3 is not among STATUS_RSP's values, so the text is empty.
        QTest::newRow("gap in values") << "STATUS_RSP" << 0xC3 << "";
        QTest::newRow("heart rate") << "en_UUID" << 0x180D << "ATT SVC HEART RATE";
        QTest::newRow("battery level") << "en_UUID" << 0x2A19 << "Battery Level";
        QTest::newRow("cccd") << "en_UUID" << 0x2902 << "Client Characteristic Configuration";
        QTest::newRow("pair dhkey") << "en_PAIR_RESULT" << 11 << "FAIL DHKEY CHECK FAIL";
        QTest::newRow("notify") << "en_PROPERTYES" << 0x10 << "Notify";
    }

    void enumText()
    {
        QFETCH(QString, enumeration);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(CCommand::enumText(enumeration.toLatin1().constData(), value), text);
    }

    void values()
    {
        // Byte arrays are read little-endian: 03 00 is 3, eight ff bytes are 18446744073709551615,
        // and an empty array is 0.
        const QMap<QString, QString> decimal = CCommand::fieldsToDecimal(
            {{"handle", QByteArray::fromHex("0300")}, {"big", QByteArray(8, '\xFF')}, {"empty", QByteArray()}});
        QCOMPARE(decimal.value("handle"), QString("3"));
        QCOMPARE(decimal.value("big"), QString("18446744073709551615"));
        QCOMPARE(decimal.value("empty"), QString("0"));

        // The kept bytes are written in reverse order as hex after 0x and padded to at least four
        // digits: 00 18 gives 1800, and 0a gives 000a.
        QCOMPARE(CCommand::uuidBytesToString(QByteArray::fromHex("0018") + QByteArray(14, '\0')), QString("0x1800"));
        QCOMPARE(CCommand::uuidBytesToString(QByteArray::fromHex("0a")), QString("0x000a"));
        // An all-zero array still gives four digits.
        QCOMPARE(CCommand::uuidBytesToString(QByteArray(16, '\0')), QString("0x0000"));
        // Trailing zero bytes are dropped before the digits are written.
        QCOMPARE(CCommand::uuidBytesToString(QByteArray::fromHex("fb349b5f80000080001000000f180000")),
                 QString("0x180f00001000800000805f9b34fb"));

        // A 16-bit UUID goes little-endian into the first two of 16 bytes.
        QCOMPARE(CCommand::uuid16ToArray(0x2A19), QByteArray::fromHex("192a") + QByteArray(14, '\0'));
        // isUuid16 returns 0 when the 16 bytes match the 16-bit value, and -1 for the two-byte
        // array.
        QCOMPARE(CCommand::isUuid16(QByteArray::fromHex("192a") + QByteArray(14, '\0'), 0x2A19), 0);
        QCOMPARE(CCommand::isUuid16(QByteArray::fromHex("192a"), 0x2A19), -1);
    }
};

// Nothing here needs widgets, so the test runs under QTEST_GUILESS_MAIN.
QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
