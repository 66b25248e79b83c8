/*
 * Tests the page toolkit in four parts. UplinkDispatcher routes frames to member handlers by their
 * three-byte id, drops frames whose length field disagrees and, for rows with a form, lets
 * PageWire parse, log and judge the frame first. PageWire reports internal errors with file, line
 * and function; UplinkHeader reads a frame's acknowledgement and first payload byte; PageRegistry
 * builds pages from registered makers or fallbacks. Each test gets a fresh RecordedLog whose lines
 * are counted by prefix, and cleanup clears every maker, since the registry is global.
 */
#include "framebuilder.h"
#include "logger.h"
#include "logmanager.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "pagewire.h"
#include "placeholderconnectionpage.h"
#include "recordedlog.h"
#include "uplinkdispatcher.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// The frame as the link hands it on: the checksum byte is gone.
QByteArray wire(const QString &hex)
{
    // Reads space-separated hex: three id bytes, a two-byte length field, then the payload.
    return FrameBuilder::fromHex(hex);
}

// Records which of its members the dispatcher called, in order.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Two rows of member handlers, with ids given in either case.
    explicit Receiver(LogManager *logger)
        : dispatcher(this, logger,
                     {{"BB@01@84", &Receiver::onFirst}, {"dd@05@04", &Receiver::onSecond}})
    {
    }

    // Records the handler's name and the whole frame in hex, header included.
    void onFirst(const QByteArray &frame) { calls << QStringLiteral("first ") + QString::fromLatin1(frame.toHex()); }
    void onSecond(const QByteArray &frame)
    {
        calls << QStringLiteral("second ") + QString::fromLatin1(frame.toHex());
        // Deleting itself mid-batch is how batchKeepsOrderAndStopsWithItsOwner checks that
        // dispatchAll stops once its owner is gone.
        if (deleteSelfOnSecond)
            delete this;
    }

    UplinkDispatcher<Receiver> dispatcher;
    QStringList calls;
    bool deleteSelfOnSecond = false;
};

// A page of connection 2 whose one row reads the fields of a checked
// "Disconnect" result (status, reason, condix).
class CheckedReceiver : public QObject
{
    Q_OBJECT
public:
    // `claimed`: the frame is the page's only when its reason is 0x13.
    CheckedReceiver(LogManager *logger, const PageWire::Form &form, bool claimed = false)
        : wire(nullptr, logger, staticMetaObject.className(), 2)
        , dispatcher(this, wire)
    {
        // A copy, so claimedBy changes only this row's form and not the caller's.
        PageWire::Form rowForm = form;
        // When claimed, only frames that awaits() approves reach the handler; others pass
        // silently.
        if (claimed)
            rowForm.claimedBy(this, &CheckedReceiver::awaits);
        // UPLINK_HANDLER gives the row the handler's name as the internal-error lines spell it.
        dispatcher.add({{"DD@01@08", UPLINK_HANDLER(CheckedReceiver::onDisconnect), rowForm}});
    }

    // Judges its status only when it says so, as a page does once it knows
    // the result is one it waits for.
    void onDisconnect(const PageWire::Uplink &uplink)
    {
        // The reason byte in hex, so 0x13 gives "reason 13"; the dereference assumes the form
        // parsed a reason field.
        QString call = QStringLiteral("reason ") + QString::number(*uplink.byte(QStringLiteral("reason")), 16);
        // With askStatus false, a deferred status is never judged, so no failure line is logged.
        if (askStatus)
            call += uplink.succeeded() ? QStringLiteral(" succeeded") : QStringLiteral(" failed");
        calls << call;
    }
    // Compares the raw one-byte field: 0x13 is claimed, while 0x16 in the "not claimed" row is
    // not.
    bool awaits(const PageWire::Fields &fields) const { return fields.value(QStringLiteral("reason")) == "\x13"; }

    // Declared before dispatcher, which is built from it; members are built in declaration order.
    PageWire wire;
    UplinkDispatcher<CheckedReceiver> dispatcher;
    QStringList calls;
    bool askStatus = true;
};

class RecordingAdvertisingPage : public AdvertisingPage
{
    Q_OBJECT
public:
    using AdvertisingPage::AdvertisingPage;
    // Always true, which tells a page from this maker apart from the fallback, whose isAdvertising
    // is false.
    bool isAdvertising() const override { return true; }
};

} // namespace

class TestPageToolkit : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordedLog> m_log;

    // Counts recorded lines that start with head.
    int linesStartingWith(const QString &head) const { return m_log->recorder()->countStartingWith(head); }
    // Whole lines ending in " Internal error.", kept in the order they were recorded.
    QStringList internalErrors() const
    {
        QStringList errors;
        for (const auto &line : qAsConst(m_log->recorder()->lines)) {
            if (line.second.endsWith(QLatin1String(" Internal error.")))
                errors << line.second;
        }
        return errors;
    }

private slots:
    void init() { m_log = std::make_unique<RecordedLog>(QStringLiteral("ToolkitTest")); }
    void cleanup()
    {
        m_log.reset();
        // The registry is global, so each test's makers are cleared before the next.
        PageRegistry::unregisterAll();
    }

    void dispatcherRoutesByIdAndIgnoresTheRest_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("routed");
        QTest::addColumn<QString>("logHead");

        // Length field 01 00 with one payload byte: the frame is routed.
        QTest::newRow("registered") << "BB 01 84 01 00 00" << "first bb0184010000" << true << "";
        QTest::newRow("id registered in lower case") << "DD 05 04 01 00 07" << "second dd0504010007" << true << "";
        QTest::newRow("unknown id") << "BB 01 85 01 00 00" << "" << false << "";
        // Three bytes hold no length field, so the frame is rejected and logged as too short.
        QTest::newRow("shorter than a header") << "BB 01 84" << "" << false << "the length of msg is too short";
        // The length field says 2 bytes but one follows, so the frame is dropped and logged.
        QTest::newRow("length field says more") << "BB 01 84 02 00 00" << "" << false << "uplink-msg: 0xbb0184020000 dropped";
        QTest::newRow("length field says less") << "BB 01 84 00 00 00" << "" << false << "uplink-msg: 0xbb0184000000 dropped";
    }

    void dispatcherRoutesByIdAndIgnoresTheRest()
    {
        QFETCH(QString, frame);
        QFETCH(QString, call);
        QFETCH(bool, routed);
        QFETCH(QString, logHead);

        Receiver receiver(m_log->manager());
        // dispatch is true only when a handler was found and called.
        QCOMPARE(receiver.dispatcher.dispatch(wire(frame)), routed);
        QCOMPARE(receiver.calls, call.isEmpty() ? QStringList() : QStringList{call});
        // An empty logHead skips the log check.
        if (!logHead.isEmpty())
            QCOMPARE(linesStartingWith(logHead), 1);
    }

    void dispatcherKnowsItsIds()
    {
        Receiver receiver(m_log->manager());
        // Lookups ignore case: the row was registered as "dd@05@04".
        QVERIFY(receiver.dispatcher.handles(QStringLiteral("DD@05@04")));
        QVERIFY(!receiver.dispatcher.handles(QStringLiteral("DD@05@03")));
        QStringList ids = receiver.dispatcher.ids();
        ids.sort();
        // ids() gives upper case in no fixed order, hence the sort.
        QCOMPARE(ids, (QStringList{QStringLiteral("BB@01@84"), QStringLiteral("DD@05@04")}));
    }

    // A row's ID is three hexadecimal bytes; any other text matches no frame,
    // however close it comes to one.
    void dispatcherTakesOnlyWholeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("taken");
        QTest::newRow("upper case") << "DD@0A@F5" << true;
        QTest::newRow("lower case") << "dd@0a@f5" << true;
        QTest::newRow("one digit") << "DD@A@F5" << false;
        QTest::newRow("four bytes") << "DD@0A@F5@00" << false;
        QTest::newRow("two bytes") << "DD@0A" << false;
        QTest::newRow("not hexadecimal") << "DD@0G@F5" << false;
        QTest::newRow("sign") << "DD@+A@F5" << false;
        QTest::newRow("empty") << "" << false;
    }

    void dispatcherTakesOnlyWholeIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, taken);
        Receiver receiver(m_log->manager());
        receiver.dispatcher.add(id, &Receiver::onFirst);
        // A taken id adds a third row beside the constructor's two.
        QCOMPARE(receiver.dispatcher.size(), taken ? 3 : 2);
        QCOMPARE(receiver.dispatcher.handles(id), taken);
        // One payload byte under the tested id; it is routed only if the row was taken.
        QCOMPARE(receiver.dispatcher.dispatch(wire("DD 0A F5 01 00 00")), taken);
    }

    // A row with a form: the wire checks the frame before the handler hears
    // of it, and the handler reads the parsed fields.
    void dispatcherChecksByTheRowsForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("askStatus");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("messageLines");
        QTest::addColumn<int>("failureLines");

        // Length 3: status 00, reason 13, condix 02; the refused frame differs only in status 45.
        const QString ok = QStringLiteral("DD 01 08 03 00 00 13 02");
        const QString refused = QStringLiteral("DD 01 08 03 00 45 13 02");
        QTest::newRow("success") << "" << ok << true << "reason 13 succeeded" << 1 << 0;
        // By default a failed status is logged as a failure line and not handed to the handler.
        QTest::newRow("failure: told, not handed on") << "" << refused << true << "" << 1 << 1;
        // Condix 03 is not this page's connection 2, so nothing is called or logged.
        QTest::newRow("another connection: silent") << "" << "DD 01 08 03 00 45 13 03" << true << "" << 0 << 0;
        // Length 1 leaves no room for the result's fields, so no message line is logged and
        // nothing is called.
        QTest::newRow("catalogue rejects") << "" << "DD 01 08 01 00 00" << true << "" << 0 << 0;
        // withFailures hands failures on and still logs them; quietFailure drops the failure line.
        QTest::newRow("failure handed on") << "failures" << refused << true << "reason 13 failed" << 1 << 1;
        QTest::newRow("quiet failure handed on") << "quiet failures" << refused << true << "reason 13 failed" << 1 << 0;
        // With a deferred status, the failure line comes only when the handler calls succeeded().
        QTest::newRow("deferred failure, asked") << "defer" << refused << true << "reason 13 failed" << 1 << 1;
        QTest::newRow("deferred failure, not asked") << "defer" << refused << false << "reason 13" << 1 << 0;
        QTest::newRow("claimed") << "claim" << ok << true << "reason 13 succeeded" << 1 << 0;
        QTest::newRow("not claimed: silent") << "claim" << "DD 01 08 03 00 00 16 02" << true << "" << 0 << 0;
        // unlogged drops the message line but keeps the failure line.
        QTest::newRow("no message line") << "unlogged" << refused << true << "" << 0 << 1;
    }

    void dispatcherChecksByTheRowsForm()
    {
        QFETCH(QString, form);
        QFETCH(QString, frame);
        QFETCH(bool, askStatus);
        QFETCH(QString, call);
        QFETCH(int, messageLines);
        QFETCH(int, failureLines);

        PageWire::Form rowForm;
        // "quiet failures" contains both words, so that row sets quietFailure and withFailures.
        if (form.contains(QLatin1String("quiet")))
            rowForm.quietFailure();
        if (form.contains(QLatin1String("failures")))
            rowForm.withFailures();
        if (form == QLatin1String("defer"))
            rowForm.deferStatus();
        if (form == QLatin1String("unlogged"))
            rowForm.unlogged();
        CheckedReceiver receiver(m_log->manager(), rowForm, form == QLatin1String("claim"));
        receiver.askStatus = askStatus;
        // True in every row, silent ones included: the id matched a row even when the form kept
        // the handler from the frame.
        QVERIFY(receiver.dispatcher.dispatch(wire(frame)));
        QCOMPARE(receiver.calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCOMPARE(linesStartingWith(QStringLiteral("Uplink Command Name: ")), messageLines);
        QCOMPARE(linesStartingWith(QStringLiteral("Uplink Command Name:Disconnect Result:")), failureLines);
        // No row may raise an internal error.
        QCOMPARE(linesStartingWith(QStringLiteral("FILE:")), 0);
    }

    // A malformed status names the row's handler as the compiler spells it,
    // at the line the row gives or, without one, the row's own.
    void dispatcherNamesTheHandlerOfAMalformedFrame()
    {
        CheckedReceiver numbered(m_log->manager(), PageWire::Form().status(QStringLiteral("nosuch")).line(77));
        numbered.dispatcher.dispatch(wire("DD 01 08 03 00 00 13 02"));
        // Without a line from the form, the error carries the row's own line.
        CheckedReceiver unnumbered(m_log->manager(), PageWire::Form().index(QStringLiteral("nosuch")));
        unnumbered.dispatcher.dispatch(wire("DD 01 08 03 00 00 13 02"));
        QVERIFY(numbered.calls.isEmpty() && unnumbered.calls.isEmpty());
        const QStringList errors = internalErrors();
        QCOMPARE(errors.size(), 2);
        // The FILE part is ".\\" plus the class name in lower case: CheckedReceiver gives
        // checkedreceiver.
        QCOMPARE(errors.at(0), QStringLiteral("FILE:.\\checkedreceiver LINE:77 FUNCTION:CheckedReceiver::onDisconnect "
                                              "Internal error."));
        QVERIFY(errors.at(1).startsWith(QStringLiteral("FILE:.\\checkedreceiver LINE:")));
        QVERIFY(errors.at(1).endsWith(QStringLiteral(" FUNCTION:CheckedReceiver::onDisconnect Internal error.")));
        // The unnumbered row must not borrow the other row's 77.
        QVERIFY(!errors.at(1).contains(QStringLiteral("LINE:77 ")));
    }

    // Inside a handler, the wire puts its class in front of __func__.
    void internalErrorNamesTheWiresClass()
    {
        const PageWire page(nullptr, m_log->manager(), "ToolkitTest");
        // Built from the page but with its own class name, under which it reports.
        const PageWire part(page, "ToolkitPart");
        page.internalError(12, "onSomething");
        part.internalError(34, "onOther");
        QCOMPARE(internalErrors(),
                 (QStringList{QStringLiteral("FILE:.\\toolkittest LINE:12 FUNCTION:ToolkitTest::onSomething "
                                             "Internal error."),
                              QStringLiteral("FILE:.\\toolkitpart LINE:34 FUNCTION:ToolkitPart::onOther "
                                             "Internal error.")}));
    }

    void batchKeepsOrderAndStopsWithItsOwner()
    {
        Receiver receiver(m_log->manager());
        const QList<QByteArray> frames{wire("DD 05 04 01 00 01"), wire("BB 01 84 05 00 00"),
                                       wire("BB 01 84 01 00 02"), wire("DD 05 04 01 00 03")};
        // The second frame declares 5 payload bytes but has 1, so it is dropped; the other three
        // are called in order.
        receiver.dispatcher.dispatchAll(frames);
        QCOMPARE(receiver.calls, (QStringList{"second dd0504010001", "first bb0184010002", "second dd0504010003"}));

        // A handler whose page goes under it (a modal dialog in which the
        // tab was closed): the frames after it are not delivered to freed memory.
        QPointer<Receiver> doomed = new Receiver(m_log->manager());
        doomed->deleteSelfOnSecond = true;
        // The middle frame deletes the receiver, and the last must not be delivered to it.
        const QList<QByteArray> rest{wire("BB 01 84 01 00 00"), wire("DD 05 04 01 00 01"), wire("BB 01 84 01 00 00")};
        doomed->dispatcher.dispatchAll(rest);
        // The receiver deleted itself, and the batch did not touch it afterwards.
        QVERIFY(doomed.isNull());
    }

    void statusCheckParsesLogsAndJudges_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("statusField");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("messageLines");
        QTest::addColumn<int>("internalErrors");
        QTest::addColumn<int>("failureLines");

        // "Channel Map Set" result: one status field at the first payload byte.
        QTest::newRow("success") << "DD 01 6A 01 00 00" << "status" << int(PageWire::Succeeded) << 1 << 0 << 0;
        // Status 0x45 is Failed and logs one failure line.
        QTest::newRow("failure") << "DD 01 6A 01 00 45" << "status" << int(PageWire::Failed) << 1 << 0 << 1;
        // A byte after the status is accepted.
        QTest::newRow("byte after the status") << "DD 01 6A 02 00 00 01" << "status" << int(PageWire::Succeeded)
                                               << 1 << 0 << 0;
        // No payload: Unparsed, with nothing logged.
        QTest::newRow("no status byte") << "DD 01 6A 00 00" << "status" << int(PageWire::Unparsed) << 0 << 0 << 0;
        // The field does not exist: Malformed, with one internal error.
        QTest::newRow("no such field") << "DD 01 6A 01 00 00" << "result" << int(PageWire::Malformed) << 1 << 1
                                       << 0;
        // "Connect" result: the status is followed by the other fields.
        QTest::newRow("status among fields")
            << "DD 01 06 12 00 00 01 00 28 00 00 00 C8 00 00 00 01 02 03 04 05 06 00"
            << "status" << int(PageWire::Succeeded) << 1 << 0 << 0;
        // A two-byte field cannot serve as a one-byte status: Malformed.
        QTest::newRow("two-byte field as status")
            << "DD 01 06 12 00 00 01 00 28 00 00 00 C8 00 00 00 01 02 03 04 05 06 00"
            << "con_interval" << int(PageWire::Malformed) << 1 << 1 << 0;
    }

    void statusCheckParsesLogsAndJudges()
    {
        QFETCH(QString, frame);
        QFETCH(QString, statusField);
        QFETCH(int, result);
        QFETCH(int, messageLines);
        QFETCH(int, internalErrors);
        QFETCH(int, failureLines);

        const PageWire page(nullptr, m_log->manager(), "ToolkitTest");
        PageWire::Fields fields;
        QCOMPARE(int(page.check(wire(frame), 42, QStringLiteral("Test::handler"), &fields,
                                PageWire::Form().status(statusField))),
                 result);
        // The exact internal-error line, counted at Debug level.
        QCOMPARE(m_log->recorder()->count(
                     QStringLiteral("FILE:.\\toolkittest LINE:42 FUNCTION:Test::handler Internal error."), LogLevel::Debug),
                 internalErrors);
        const int messages = linesStartingWith(QStringLiteral("Uplink Command Name: "));
        QCOMPARE(messages, messageLines);
        // The prefix without a space matches both kinds of line; subtracting the message lines
        // leaves the failure lines.
        QCOMPARE(linesStartingWith(QStringLiteral("Uplink Command Name:")) - messages, failureLines);
    }

    void quietCheckLeavesTheFailureToTheCaller()
    {
        const PageWire page(nullptr, m_log->manager(), "ToolkitTest");
        // Still Failed, but quietFailure logs no failure line.
        QCOMPARE(page.check(wire("DD 01 6A 01 00 45"), 1, QStringLiteral("f"), nullptr, PageWire::Form().quietFailure()),
                 PageWire::Failed);
        QCOMPARE(linesStartingWith(QStringLiteral("Uplink Command Name:Channel Map Set Result:")), 0);
    }

    void statusCheckStopsAtAFrameTheCatalogueRejects()
    {
        const PageWire page(nullptr, m_log->manager(), "ToolkitTest");
        // "Connect" result: its last field lies beyond this frame.
        QCOMPARE(page.check(wire("DD 01 06 01 00 00"), 1, QStringLiteral("f")), PageWire::Unparsed);
        QCOMPARE(linesStartingWith(QStringLiteral("Parse uplink Command:")), 1);
        QCOMPARE(linesStartingWith(QStringLiteral("FILE:")), 0);
    }

    void acknowledgementAndPayloadBytes_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("acknowledgement");
        QTest::addColumn<int>("firstPayloadByte");

        // An acknowledgement exists only when the payload is exactly one byte; the first payload
        // byte exists whenever there is a payload.
        QTest::newRow("one byte") << "BB 01 84 01 00 07" << 7 << 7;
        QTest::newRow("no payload") << "BB 01 84 00 00" << -1 << -1;
        QTest::newRow("two bytes") << "BB 01 84 02 00 00 09" << -1 << 0;
        // Two bytes are not a whole header, so both are absent.
        QTest::newRow("not even a header") << "BB 01" << -1 << -1;
    }

    void acknowledgementAndPayloadBytes()
    {
        QFETCH(QString, frame);
        QFETCH(int, acknowledgement);
        QFETCH(int, firstPayloadByte);
        const auto ack = UplinkHeader(wire(frame)).acknowledgement();
        const auto first = UplinkHeader(wire(frame)).firstPayloadByte();
        // -1 marks an absent value in the data rows.
        QCOMPARE(ack ? int(*ack) : -1, acknowledgement);
        QCOMPARE(first ? int(*first) : -1, firstPayloadByte);
    }

    void registryFallsBackWhereTheTabNeedsAPage()
    {
        QWidget parent;
        const QString name = QStringLiteral("Dongle1");
        PageContext context;
        context.logger = m_log->manager();
        context.dongleName = &name;
        context.parent = &parent;

        // After cleanup, no maker is registered for Connection.
        QVERIFY(!PageRegistry::has(PageKind::Connection));
        ConnectionPageArgs args;
        args.condix = 4;
        args.peerAddress = QStringLiteral("11:22:33:44:55:66");
        // Falls back to a placeholder that keeps the args' condix and is parented to
        // context.parent.
        ConnectionPage *page = PageRegistry::create<PageKind::Connection>(context, args);
        QVERIFY(qobject_cast<PlaceholderConnectionPage *>(page));
        QCOMPARE(page->condix(), uint8_t(4));
        QCOMPARE(page->parentWidget(), &parent);

        // Advertising falls back to a page that is not advertising.
        AdvertisingPage *advertising = PageRegistry::create<PageKind::Advertising>(context);
        QVERIFY(advertising);
        QVERIFY(!advertising->isAdvertising());

        // Each of these kinds gives null without a maker.
        QVERIFY(!PageRegistry::create<PageKind::PsmDialog>(context));
        QVERIFY(!PageRegistry::create<PageKind::CigCisCentral>(context));
        QVERIFY(!PageRegistry::create<PageKind::CisPeripheral>(context, CisPageArgs()));
        QVERIFY(!PageRegistry::create<PageKind::CisRequestDialog>(context, CisPageArgs()));
        QVERIFY(!PageRegistry::create<PageKind::BigReceiver>(context, BigReceiverArgs()));
        QVERIFY(!PageRegistry::create<PageKind::BigBroadcaster>(context, BigBroadcasterArgs()));
        QVERIFY(!PageRegistry::create<PageKind::LcpTest>(context));
        QVERIFY(!PageRegistry::create<PageKind::IdtTest>(context));
        QVERIFY(!PageRegistry::create<PageKind::FirmwareDownloader>(context));
        QVERIFY(!PageRegistry::create<PageKind::CalibrationDialog>(context));
    }

    void registeredMakerSeesContextAndRenamedDongle()
    {
        QString name = QStringLiteral("Dongle1");
        PageContext context;
        context.logger = m_log->manager();
        context.dongleName = &name;

        // Captured by reference so the test can see what the maker was given.
        const QString *seenName = nullptr;
        PageRegistry::registerMaker<PageKind::Advertising>(
            [&seenName](const PageContext &given, const NoPageArgs &) -> AdvertisingPage * {
                // Keeps the pointer from the context, which is why the later rename shows through
                // it.
                seenName = given.dongleName;
                return new RecordingAdvertisingPage(given.parent);
            });
        QVERIFY(PageRegistry::has(PageKind::Advertising));
        // Registering one kind leaves the others unregistered.
        QVERIFY(!PageRegistry::has(PageKind::Connection));
        std::unique_ptr<AdvertisingPage> page(PageRegistry::create<PageKind::Advertising>(context));
        QVERIFY(page->isAdvertising());
        // Renamed after creation; the context still points at this string.
        name = QStringLiteral("Renamed");
        QVERIFY(seenName);
        QCOMPARE(*seenName, QStringLiteral("Renamed"));

        // A maker that declines gives the fallback, never null.
        PageRegistry::registerMaker<PageKind::Connection>(
            [](const PageContext &, const ConnectionPageArgs &) -> ConnectionPage * { return nullptr; });
        // The declining maker returned null, so create falls back to the placeholder.
        std::unique_ptr<ConnectionPage> connection(
            PageRegistry::create<PageKind::Connection>(context, ConnectionPageArgs()));
        QVERIFY(qobject_cast<PlaceholderConnectionPage *>(connection.get()));

        // An empty maker unregisters the kind.
        PageRegistry::registerMaker<PageKind::Advertising>({});
        QVERIFY(!PageRegistry::has(PageKind::Advertising));
    }
};

QTEST_MAIN(TestPageToolkit)
#include "tst_pagetoolkit.moc"
