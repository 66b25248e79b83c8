/*
 * Exercises PageWire, which judges uplink frames against a connection and a result form, sends
 * commands by catalogue name or by hand over a CMsg link, and refuses sends once its connection
 * has ended; it also checks the catalogue's uplink names and the hex helpers in CUtil. Every test
 * shares one RecordedLog whose recorder keeps the logged lines, and init clears them before each
 * test so each count sees only that test's lines. Checks compare the returned result and count
 * recorded lines by prefix, or by exact text and level. Send tests open a real port to a
 * SimulatedDongle and read back the bytes it received.
 */
#include "ccommand.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cutil.h"
#include "framebuilder.h"
#include "logger.h"
#include "logmanager.h"
#include "pagewire.h"
#include "recordedlog.h"
#include "simulateddongle.h"

#include <QtTest>

#include <memory>

namespace {

// Turns the spaced hex text of the data rows into frame bytes, so each row reads like the bytes on
// the wire.
QByteArray wire(const QString &hex)
{
    return FrameBuilder::fromHex(hex);
}

} // namespace

class TestPageWire : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and dropped in cleanupTestCase; every PageWire under test logs
    // through its manager, and every assertion reads its recorder.
    std::unique_ptr<RecordedLog> m_log;

    StampedRecordingLogger *recorder() const { return m_log->recorder(); }
    // Counts recorded lines of any level that begin with head, since init last cleared them.
    int startingWith(const QString &head) const { return recorder()->countStartingWith(head); }

private slots:
    void initTestCase() { m_log = std::make_unique<RecordedLog>("PageWireTest"); }
    void cleanupTestCase() { m_log.reset(); }
    // QtTest calls init before every test function and before every data row, so line counts never
    // carry over from one case to the next.
    void init() { recorder()->lines.clear(); }

    // "Disconnect" result: status, reason, condix.
    void checkJudgesParsesAndPicksTheConnection_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("condix"); // -1: a page of the whole dongle
        // Empty means a default Form; a keyword sets one flag; index= or status= names the field
        // to read in place of the default one.
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("result");
        // messageLines counts the "Uplink Command Name: " line, internalErrors the Debug line
        // naming file, line and function, and failureLines the line carrying the result text.
        QTest::addColumn<int>("messageLines");
        QTest::addColumn<int>("internalErrors");
        QTest::addColumn<int>("failureLines");

        QTest::newRow("dongle page, success") << "DD 01 08 03 00 00 13 02" << -1 << "" << int(PageWire::Succeeded) << 1
                                              << 0 << 0;
        QTest::newRow("own connection, success") << "DD 01 08 03 00 00 13 02" << 2 << "" << int(PageWire::Succeeded)
                                                 << 1 << 0 << 0;
        QTest::newRow("own connection, failure") << "DD 01 08 03 00 45 13 02" << 2 << "" << int(PageWire::Failed) << 1
                                                 << 0 << 1;
        // This frame differs from the own-connection failure frame only in its last byte, and that
        // alone gives NotOurs with nothing logged, not even the message line.
        QTest::newRow("another connection: silent") << "DD 01 08 03 00 45 13 03" << 2 << ""
                                                    << int(PageWire::NotOurs) << 0 << 0 << 0;
        // anyConnection accepts the same other-connection frame that the row above rejects.
        QTest::newRow("any connection") << "DD 01 08 03 00 00 13 03" << 2 << "any" << int(PageWire::Succeeded) << 1
                                        << 0 << 0;
        // quietFailure still returns Failed and logs the message line, but it drops the failure
        // line.
        QTest::newRow("quiet failure") << "DD 01 08 03 00 45 13 02" << 2 << "quiet" << int(PageWire::Failed) << 1
                                       << 0 << 0;
        // noStatus skips judging the status, so a failing frame still gives Succeeded.
        QTest::newRow("no status") << "DD 01 08 03 00 45 13 02" << 2 << "nostatus" << int(PageWire::Succeeded) << 1
                                   << 0 << 0;
        // A field the parse did not produce gives Malformed and one internal error, yet the
        // message line is still logged because the frame itself parsed.
        QTest::newRow("index field missing") << "DD 01 08 03 00 00 13 02" << 2 << "index=nosuch"
                                             << int(PageWire::Malformed) << 1 << 1 << 0;
        QTest::newRow("status field missing") << "DD 01 08 03 00 00 13 02" << 2 << "status=nosuch"
                                              << int(PageWire::Malformed) << 1 << 1 << 0;
        // Read as the status, the reason field of the success frame counts as a failure and logs
        // its failure line.
        QTest::newRow("reason as status") << "DD 01 08 03 00 00 13 02" << 2 << "status=reason"
                                          << int(PageWire::Failed) << 1 << 0 << 1;
        // A frame the catalogue cannot parse is Unparsed, with no message, internal-error or
        // failure line.
        QTest::newRow("catalogue rejects") << "DD 01 08 01 00 00" << 2 << "" << int(PageWire::Unparsed) << 0 << 0
                                           << 0;
    }

    void checkJudgesParsesAndPicksTheConnection()
    {
        QFETCH(QString, frame);
        QFETCH(int, condix);
        QFETCH(QString, form);
        QFETCH(int, result);
        QFETCH(int, messageLines);
        QFETCH(int, internalErrors);
        QFETCH(int, failureLines);

        // Without a connection index the page stands for the whole dongle; with one it judges
        // frames against that connection. A null link is enough, because these rows only judge
        // frames.
        const PageWire page = condix < 0 ? PageWire(nullptr, m_log->manager(), "WireTest")
                                         : PageWire(nullptr, m_log->manager(), "WireTest", quint8(condix));
        PageWire::Form expected;
        if (form == QLatin1String("any"))
            expected.anyConnection();
        else if (form == QLatin1String("quiet"))
            expected.quietFailure();
        else if (form == QLatin1String("nostatus"))
            expected.noStatus();
        else if (form.startsWith(QLatin1String("index=")))
            expected.index(form.mid(6));
        else if (form.startsWith(QLatin1String("status=")))
            expected.status(form.mid(7));

        PageWire::Fields fields;
        // The 42 and "Test::handler" passed here come back in the expected internal-error line;
        // fields receives what the parse found.
        QCOMPARE(int(page.check(wire(frame), 42, QStringLiteral("Test::handler"), &fields, expected)), result);
        // The FILE part is the page name lower-cased behind ".\\", as both "WireTest" and, later,
        // "Panel" show.
        QCOMPARE(recorder()->count(QStringLiteral("FILE:.\\wiretest LINE:42 FUNCTION:Test::handler Internal error."),
                                   LogLevel::Debug),
                 internalErrors);
        const int messages = startingWith(QStringLiteral("Uplink Command Name: "));
        QCOMPARE(messages, messageLines);
        // A failure line has no space after the colon, so this prefix and the message-line prefix
        // never count each other's lines.
        QCOMPARE(startingWith(QStringLiteral("Uplink Command Name:Disconnect Result:")), failureLines);
    }

    // completeResult prefixes the failure line with "[Complete Result] " and logs it at Error; the
    // result text for a failing status comes from the STATUS_RSP enumeration.
    void completeResultFormNamesTheCommand()
    {
        const PageWire page(nullptr, m_log->manager(), "WireTest", 2);
        QCOMPARE(page.check(wire("DD 01 08 03 00 45 13 02"), 1, QStringLiteral("f"), nullptr,
                            PageWire::Form().completeResult()),
                 PageWire::Failed);
        QCOMPARE(recorder()->count(QStringLiteral("[Complete Result] Uplink Command Name:Disconnect Result:")
                                       + CCommand::enumText("STATUS_RSP", 0x45),
                                   LogLevel::Error),
                 1);
    }

    // A second status, judged once the first is 0.
    void secondStatusOfAParsedFrame()
    {
        const PageWire page(nullptr, m_log->manager(), "WireTest", 2);
        PageWire::Fields fields;
        // A plain check first, to show the frame succeeds on its own status.
        QCOMPARE(page.check(wire("DD 01 08 03 00 00 13 02"), 1, QStringLiteral("f"), &fields), PageWire::Succeeded);
        // thenStatus names a second field, judged after the first status passes; judged this way,
        // "reason" fails.
        QCOMPARE(page.check(wire("DD 01 08 03 00 00 13 02"), 7, QStringLiteral("f"), &fields,
                            PageWire::Form().thenStatus(QStringLiteral("reason"))),
                 PageWire::Failed);
        // A second field the parse did not produce is Malformed.
        QCOMPARE(page.check(wire("DD 01 08 03 00 00 13 02"), 7, QStringLiteral("f"), &fields,
                            PageWire::Form().thenStatus(QStringLiteral("nosuch"))),
                 PageWire::Malformed);
        QCOMPARE(startingWith(QStringLiteral("FILE:.\\wiretest LINE:7 ")), 1);
    }

    void statusOfFieldsHandedOnByName_data()
    {
        // The bytes stored under "status" in the fields; "-" leaves that key out entirely.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("failureLine");

        // The expected text for 0x45 is taken from the enumeration instead of being written out.
        const QString refused = CCommand::enumText("STATUS_RSP", 0x45);
        QTest::newRow("success") << QByteArray(1, '\0') << true << int(PageWire::Succeeded) << QString();
        QTest::newRow("failure, complete result")
            << QByteArray(1, '\x45') << true << int(PageWire::Failed)
            << QStringLiteral("[Complete Result] Uplink Command Name:Read ISO TX Sync Result:") + refused;
        QTest::newRow("failure, status line") << QByteArray(1, '\x45') << false << int(PageWire::Failed)
                                              << QStringLiteral("Uplink Command Name:Read ISO TX Sync Result:")
                + refused;
        // The enumeration has no name for 0x2A (an SDU the peer has no credits for): its number stands in.
        QTest::newRow("failure without a name") << QByteArray(1, '\x2A') << false << int(PageWire::Failed)
                                                << QStringLiteral("Uplink Command Name:Read ISO TX Sync Result:status 0x2A");
        // Empty, absent and two-byte statuses are all Malformed; only the one-byte rows are judged
        // as success or failure.
        QTest::newRow("empty status") << QByteArray() << true << int(PageWire::Malformed) << QString();
        QTest::newRow("missing status") << QByteArray("-") << true << int(PageWire::Malformed) << QString();
        QTest::newRow("two-byte status") << QByteArray(2, '\0') << true << int(PageWire::Malformed) << QString();
    }

    void statusOfFieldsHandedOnByName()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, complete);
        QFETCH(int, result);
        QFETCH(QString, failureLine);

        const PageWire page(nullptr, m_log->manager(), "WireTest");
        // panel is derived from page under its own name, so its internal-error line names "panel"
        // and "Panel::result".
        const PageWire panel(page, "Panel");
        PageWire::Fields fields{{QStringLiteral("connection_handle"), QByteArray(2, '\x01')}};
        if (status != "-")
            fields.insert(QStringLiteral("status"), status);
        PageWire::Form form;
        if (complete)
            form.completeResult();
        // checkNamedStatus judges fields that were parsed elsewhere, and the failure line shows
        // the caller's command name, "Read ISO TX Sync", in place of a catalogue name.
        QCOMPARE(int(panel.checkNamedStatus(QStringLiteral("Read ISO TX Sync"), fields, 9, QStringLiteral("result"),
                                            form)),
                 result);
        QCOMPARE(recorder()->count(QStringLiteral("FILE:.\\panel LINE:9 FUNCTION:Panel::result Internal error."),
                                   LogLevel::Debug),
                 result == PageWire::Malformed ? 1 : 0);
        QCOMPARE(recorder()->count(failureLine, LogLevel::Error), failureLine.isEmpty() ? 0 : 1);
        // At most one failure line of either kind, and none on success or Malformed.
        QCOMPARE(startingWith(QStringLiteral("Uplink Command Name:")) + startingWith(QStringLiteral("[Complete")),
                 failureLine.isEmpty() ? 0 : 1);
    }

    void sendsByNameAndByHandOverTheLink()
    {
        SimulatedDongle dongle;
        QVERIFY(dongle.isValid());
        CMsg link(m_log->manager());
        // openPort returns 0 when the port opens.
        QCOMPARE(link.openPort(dongle.portPath()), 0);
        const PageWire page(&link, m_log->manager(), "WireTest");

        QVERIFY(page.send(QString::fromLatin1(CMD_RESET)));
        // By hand, the caller supplies both header bytes and the payload.
        QVERIFY(page.sendFrame(QStringLiteral("By Hand"), 0x02, 0x07, QByteArray::fromHex("0100")));
        // The header from the catalogue's ID of a command it names without fields.
        QVERIFY(page.sendFrame(QStringLiteral("Device Name Set"), QByteArray::fromHex("024142")));
        // An unknown frame name is refused, and its Error line uses the name lower-cased.
        QVERIFY(!page.sendFrame(QStringLiteral("No Such Frame"), QByteArray::fromHex("00")));
        QCOMPARE(recorder()->count(QStringLiteral("send no such frame message failed"), LogLevel::Error), 1);
        QVERIFY(dongle.waitForFrames(3));
        // Only the reset frame is compared whole; the next two are checked only by their leading
        // bytes.
        QCOMPARE(FrameBuilder::toHex(dongle.receivedBytes().at(0)), QString("AA 00 01 00 00 55"));
        QVERIFY(FrameBuilder::toHex(dongle.receivedBytes().at(1)).startsWith(QString("AA 02 07 02 00 01 00")));
        QVERIFY(FrameBuilder::toHex(dongle.receivedBytes().at(2)).startsWith(QString("AA 01 59 03 00 02 41 42")));
        // The Info line records the name, the raw bytes as lower-case hex and then the field data,
        // separated by CRLF.
        QCOMPARE(recorder()->count(QStringLiteral("Downlink Command Name: By Hand\r\nRaw Data: aa020702000100\r\n"
                                                  "Field Data: "),
                                   LogLevel::Info),
                 1);

        // A name the catalogue does not know, and a closed port: both refused and told.
        QVERIFY(!page.send(QStringLiteral("No Such Command")));
        QCOMPARE(recorder()->count(QStringLiteral("send no such command message failed"), LogLevel::Error), 1);
        // After closePort a send fails and logs the same lower-cased Error form as an unknown
        // name.
        link.closePort();
        QVERIFY(!page.sendFrame(QStringLiteral("By Hand"), 0x02, 0x07, QByteArray()));
        QCOMPARE(recorder()->count(QStringLiteral("send by hand message failed"), LogLevel::Error), 1);
    }

    void nothingIsSentForAnEndedConnection()
    {
        SimulatedDongle dongle;
        QVERIFY(dongle.isValid());
        CMsg link(m_log->manager());
        QCOMPARE(link.openPort(dongle.portPath()), 0);
        // Not const: endConnection changes this page, and part, derived from it, must see the
        // change.
        PageWire page(&link, m_log->manager(), "WireTest", 3);
        const PageWire part(page, "PartTest");
        const PageWire other(&link, m_log->manager(), "WireTest", 4);

        // Connection 3 ends for page and for part, but not for other, which uses connection 4 on
        // the same link.
        page.endConnection();
        QVERIFY(part.connectionEnded());
        QVERIFY(!other.connectionEnded());
        QVERIFY(!page.send(QString::fromLatin1(CMD_RESET)));
        QVERIFY(!part.sendFrame(QStringLiteral("By Hand"), 0x02, 0x07, QByteArray()));
        // Each refused send logs one Warn naming the command and the connection, and no Downlink
        // line appears.
        QCOMPARE(recorder()->count(QStringLiteral("Reset not sent: connection 3 has ended."), LogLevel::Warn), 1);
        QCOMPARE(recorder()->count(QStringLiteral("By Hand not sent: connection 3 has ended."), LogLevel::Warn), 1);
        QCOMPARE(startingWith(QStringLiteral("Downlink Command Name: ")), 0);
        // Another connection's page still sends.
        QVERIFY(other.send(QString::fromLatin1(CMD_RESET)));
        QVERIFY(dongle.waitForFrames(1));
        // The extra 250 ms gives any late frame time to arrive, so a count of 1 shows the refused
        // sends wrote nothing.
        QTest::qWait(250);
        QCOMPARE(dongle.receivedCount(), 1);
    }

    // The parse alone, the message line, and the failure in each form's line.
    void stepsOneByOne()
    {
        const PageWire page(nullptr, m_log->manager(), "WireTest", 2);
        // unlogged together with noStatus leaves only the parse: a failed parse still logs its
        // "Parse uplink Command:" line, but a parsed frame logs no message line.
        const PageWire::Form parseOnly = PageWire::Form().unlogged().noStatus();
        PageWire::Fields fields;
        QCOMPARE(page.check(wire("DD 01 08 01 00 00"), 1, QStringLiteral("f"), &fields, parseOnly),
                 PageWire::Unparsed);
        QCOMPARE(startingWith(QStringLiteral("Parse uplink Command:")), 1);
        QCOMPARE(page.check(wire("DD 01 08 03 00 45 13 02"), 1, QStringLiteral("f"), &fields, parseOnly),
                 PageWire::Succeeded);
        QCOMPARE(startingWith(QStringLiteral("Uplink Command Name: ")), 0);
        // Without unlogged the message line comes back.
        page.check(wire("DD 01 08 03 00 45 13 02"), 1, QStringLiteral("f"), &fields, PageWire::Form().noStatus());
        QCOMPARE(startingWith(QStringLiteral("Uplink Command Name: ")), 1);
        // Each Form is copied into the loop variable so unlogged can change it; the default and
        // completeResult each add one failure line, and quietFailure adds none.
        for (PageWire::Form form : {PageWire::Form(), PageWire::Form().completeResult(),
                                    PageWire::Form().quietFailure()})
            page.check(wire("DD 01 08 03 00 45 13 02"), 1, QStringLiteral("f"), &fields, form.unlogged());
        QCOMPARE(startingWith(QStringLiteral("Uplink Command Name:Disconnect Result:")), 1);
        QCOMPARE(startingWith(QStringLiteral("[Complete Result] Uplink Command Name:Disconnect Result:")), 1);
    }

    void uplinkNameFromTheCatalogue()
    {
        // uplinkName looks the frame's header up in the catalogue; an unknown header or an empty
        // frame gives an empty string, and uplinkNameOfId takes the header as "@"-joined text.
        QCOMPARE(CCommand::uplinkName(wire("DD 01 08 03 00 00 13 02")), QStringLiteral("Disconnect"));
        QCOMPARE(CCommand::uplinkName(wire("DD 7F 7F 00 00")), QString());
        QCOMPARE(CCommand::uplinkName(QByteArray()), QString());
        QCOMPARE(CCommand::uplinkNameOfId(QStringLiteral("DD@01@08")), QStringLiteral("Disconnect"));
        QCOMPARE(CCommand::uplinkNameOfId(QStringLiteral("DD@7F@7F")), QString());
    }

    void hexTextToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("asSent");
        QTest::addColumn<QByteArray>("reversed");
        QTest::addColumn<QByteArray>("pairsOnly");

        // asSent keeps the digit order, reversed reverses the byte order, and pairsOnly reads
        // whole pairs only; non-hex characters are skipped.
        QTest::newRow("pairs") << "0a1B2c" << QByteArray::fromHex("0a1b2c") << QByteArray::fromHex("2c1b0a")
                               << QByteArray::fromHex("0a1b2c");
        QTest::newRow("separators skipped") << "c1:c2 c3-c4" << QByteArray::fromHex("c1c2c3c4")
                                            << QByteArray::fromHex("c4c3c2c1") << QByteArray::fromHex("c1c2c3c4");
        // For an odd count, hexBytes pads a leading zero nibble while hexPairBytes drops the last
        // digit: "abc" gives 0a bc but only ab.
        QTest::newRow("odd count") << "abc" << QByteArray::fromHex("0abc") << QByteArray::fromHex("bc0a")
                                   << QByteArray::fromHex("ab");
        QTest::newRow("no digits") << "xyz" << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("empty") << "" << QByteArray() << QByteArray() << QByteArray();
        // The é is skipped like any other non-hex character, leaving the digits 1 and 2.
        QTest::newRow("non-latin skipped") << QString::fromUtf8("1\xc3\xa9" "2") << QByteArray::fromHex("12")
                                           << QByteArray::fromHex("12") << QByteArray::fromHex("12");
    }

    void hexTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, asSent);
        QFETCH(QByteArray, reversed);
        QFETCH(QByteArray, pairsOnly);
        QCOMPARE(CUtil::hexBytes(text), asSent);
        QCOMPARE(CUtil::hexBytes(text, CUtil::Reversed), reversed);
        QCOMPARE(CUtil::hexPairBytes(text), pairsOnly);
        // Back to text and again: nothing lost.
        QCOMPARE(CUtil::hexBytes(CUtil::hexText(asSent)), asSent);
    }

    void hexPairTexts()
    {
        // hexPairText keeps the case of the digits; Reversed reverses the order of pairs, not of
        // digits.
        QCOMPARE(CUtil::hexPairText(QStringLiteral("A1b2C3")), QStringLiteral("A1b2C3"));
        QCOMPARE(CUtil::hexPairText(QStringLiteral("A1b2C3"), CUtil::Reversed), QStringLiteral("C3b2A1"));
        QCOMPARE(CUtil::hexPairText(QStringLiteral("a1b2c3"), CUtil::AsSent, ':'), QStringLiteral("a1:b2:c3"));
        // An odd trailing digit is dropped before reversing: "a1b2c" gives "b2:a1".
        QCOMPARE(CUtil::hexPairText(QStringLiteral("a1b2c"), CUtil::Reversed, ':'), QStringLiteral("b2:a1"));
        QCOMPARE(CUtil::hexPairs(QStringLiteral("a1b2")), QStringList({QStringLiteral("a1"), QStringLiteral("b2")}));
        QCOMPARE(CUtil::hexPairText(QString()), QString());
    }
};

QTEST_MAIN(TestPageWire)
#include "tst_pagewire.moc"
