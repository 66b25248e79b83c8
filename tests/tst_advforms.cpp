/*
 * Drives the legacy, extended and periodic advertising forms against a simulated dongle and checks
 * what they send, what they refuse and what they show. FormOnLink builds the form for a kind
 * string on an AdvRig, opens the rig's link unless told not to, and applies text settings through
 * AdvForms::apply. Tests then call setAdvParameter and setAdvData with a one-byte index, and
 * compare the dongle's received frames with AdvForms::wireFrame built from the kind's opcode and
 * an expected payload. Refusal boxes are dismissed by a ModalAnswerer that clicks their OK button.
 * expectRefusal also checks the recorder's log lines and that the dongle received nothing. Most
 * tests are data-driven, and kindOf supplies each kind's opcodes and command id.
 */
#include "advrig.h"
#include "cadvdatawidget.h"
#include "cadvextendwidget.h"
#include "cadvlegacywidget.h"
#include "cadvperiodicwidget.h"
#include "cvalidatelineedit.h"
#include "cstyledcombobox.h"
#include "framebuilder.h"
#include "hexboxinput.h"
#include "modalanswerer.h"
#include "recordinglogger.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Lets the data tables write payloads as spaced hex text; FrameBuilder::fromHex turns that text
// into the bytes.
QByteArray hex(const QString &text)
{
    return FrameBuilder::fromHex(text);
}

// Box titles for refusals raised by the form's own rules. refusals() also expects the same text to
// be logged as a line at level 4. Refusals of a single typed value use the title "ERROR" instead.
const QString kLegacyTitle = QStringLiteral("Legacy Advertising Parameters Setting Error");
const QString kExtendedTitle = QStringLiteral("Extended Advertising Parameters Setting Error");
const QString kPeriodicTitle = QStringLiteral("Periodic Advertising Parameters Setting Error");

// Per-kind wire identifiers used to build expected frames and to match the command ids the dongle
// reports.
struct Kind
{
    // Opcode passed to AdvForms::wireFrame for the parameter frame, which is the first downlink of
    // a start.
    quint8 parameterOpcode;
    // Opcode for the data frame, which is the second downlink, sent by setAdvData after the
    // parameters.
    quint8 dataOpcode;
    // Id in the form rig.dongle.receivedIds() reports. accepted() and the periodic typed-data test
    // compare it directly, and fieldValues passes it to AdvForms::payloadOffset to locate a field.
    QString commandId;
};

// Any string other than "extended" or "periodic" falls through to the legacy values, including
// "legacy" itself and a misspelled kind.
Kind kindOf(const QString &kind)
{
    if (kind == QLatin1String("extended"))
        return {0x2B, 0x2D, QStringLiteral("01@2B")};
    if (kind == QLatin1String("periodic"))
        return {0x31, 0x33, QStringLiteral("01@31")};
    return {0x23, 0x25, QStringLiteral("01@23")};
}

// The widget gets the rig's link and log sink and no parent, so the caller owns it and the rig
// must outlive it. Unknown kinds get the legacy form, matching kindOf.
CAdvBaseWidget *makeForm(const QString &kind, AdvRig &rig)
{
    if (kind == QLatin1String("extended"))
        return new CAdvExtendWidget(&rig.link, &rig.logs, nullptr);
    if (kind == QLatin1String("periodic"))
        return new CAdvPeriodicWidget(&rig.link, &rig.logs, nullptr);
    return new CAdvLegacyWidget(&rig.link, &rig.logs, nullptr);
}

// A form of one kind on the link to the simulated dongle, filled with settings.
struct FormOnLink
{
    // Passing open=false leaves the link closed. durationFollowsMode uses this to inspect widget
    // state only, and failedSendIsReported uses it to make every send fail.
    FormOnLink(const QString &kind, const QStringList &settings, bool open = true)
        : form(makeForm(kind, rig))
    {
        // With open false, the short-circuit sets opened to true without calling rig.open().
        // Callers that pass false do not look at it.
        opened = !open || rig.open();
        // Settings are applied after the link is opened and in list order, so a later entry for
        // the same field overrides an earlier one. durationFollowsMode and resetRestoresDefaults
        // depend on that order.
        AdvForms::apply(form.data(), settings);
    }
    AdvRig rig;
    QScopedPointer<CAdvBaseWidget> form;
    bool opened = false;
};

// Runs the call, which must show one box with that title and text and log
// logLine (when there is one) at ERROR, and send nothing.
void expectRefusal(FormOnLink &f, const std::function<void()> &call, const QString &title, const QString &text,
                   const QString &logLine)
{
    // The answerer is armed before the call so it can dismiss the modal box the call opens;
    // without it the call would sit on the box.
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // The lambda's own QVERIFY can only return from the lambda, so the box, log and silence checks
    // below still run after it.
    call();
    QVERIFY(answerer.waitUntilAnswered());
    // Exactly one box is allowed: a second refusal, or a further notice after the first, fails
    // here.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, title);
    QCOMPARE(answerer.seen().first().text, text);
    // An empty logLine skips the log check. refusals() passes one for typed-value refusals, which
    // show a box but have no titled log line.
    if (!logLine.isEmpty())
        QVERIFY(f.rig.recorder->lines().contains(qMakePair(logLine, 4)));
    // A short pause gives a wrongly sent frame time to reach the simulated dongle before its count
    // is read as zero.
    QTest::qWait(30);
    QCOMPARE(f.rig.dongle.receivedCount(), 0);
}

// Index argument for setAdvParameter and setAdvData: one byte holding value, so values above 255
// wrap.
QByteArray index(int value)
{
    return QByteArray(1, char(value));
}

// Data that lets each kind pass its checks with its other fields at their defaults.
QStringList minimalData(const QString &kind)
{
    // Periodic starts also need periodic data, which the "periodic 8" refusal row shows is
    // checked. The other kinds need only the advertising data block.
    if (kind == QLatin1String("periodic"))
        return {QStringLiteral("adv:Complete Local Name=abc"), QStringLiteral("periodic=01")};
    return {QStringLiteral("adv:Complete Local Name=abc")};
}

} // namespace

// Each X_data slot declares columns and adds rows. QtTest then runs X once per row, and QFETCH
// reads that row's values.
class TestAdvForms : public QObject
{
    Q_OBJECT

private slots:
    void defaultParameterFrames_data();
    void defaultParameterFrames();
    void dataFrames_data();
    void dataFrames();
    void refusals_data();
    void refusals();
    void accepted_data();
    void accepted();
    void fieldValues_data();
    void fieldValues();
    void invalidData_data();
    void invalidData();
    void durationFollowsMode_data();
    void durationFollowsMode();
    void resetRestoresDefaults_data();
    void resetRestoresDefaults();
    void failedSendIsReported_data();
    void failedSendIsReported();
    void directedLegacyMode_data();
    void directedLegacyMode();
    void typedValuesGoOutAsTyped_data();
    void typedValuesGoOutAsTyped();
    void typedPeriodicDataGoesOutAsTyped_data();
    void typedPeriodicDataGoesOutAsTyped();
};

void TestAdvForms::defaultParameterFrames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("advIndex");
    QTest::addColumn<QByteArray>("payload");

    // The index 0 and index 4 rows differ only in one byte near the tail, so the advertising index
    // travels inside the parameter payload as well as being the call's argument.
    QTest::newRow("legacy, index 0") << "legacy" << 0
                                     << hex("00 01 00 00 00 00 00 00 00 00 A0 00 A0 00 07 00 00 00 00 00 00");
    QTest::newRow("legacy, index 4") << "legacy" << 4
                                     << hex("00 01 00 00 00 00 00 00 00 00 A0 00 A0 00 07 00 00 00 00 04 00");
    // Index 2 appears in the same way near the end of the longer extended payload.
    QTest::newRow("extended, index 2")
        << "extended" << 2
        << hex("01 01 00 00 00 00 00 00 00 00 00 00 A0 00 00 00 A0 00 00 00 07 01 00 01 00 00 00 00 02 00");
    QTest::newRow("periodic, index 0")
        << "periodic" << 0
        << hex("01 00 00 00 00 00 00 00 00 00 00 00 40 01 00 00 40 01 00 00 07 01 00 01 00 A0 00 A0 00 00 00 00 00 00");
}

// Starts a set with only the minimal data and otherwise default fields, then checks the bytes on
// the wire and the controller's stored copy of the parameters.
void TestAdvForms::defaultParameterFrames()
{
    QFETCH(QString, kind);
    QFETCH(int, advIndex);
    QFETCH(QByteArray, payload);

    FormOnLink f(kind, minimalData(kind));
    QVERIFY(f.opened);
    AdvRig &rig = f.rig;
    CAdvBaseWidget *form = f.form.data();
    // setAdvParameter returns true only when the form passed its checks and the send went through;
    // the refusal and failed-send tests show the false cases.
    QVERIFY(form->setAdvParameter(index(advIndex)));
    QVERIFY(rig.waitForDownlinks(1));
    const Kind k = kindOf(kind);
    // Comparing hex strings rather than byte arrays makes a mismatch print readable bytes.
    QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().first()),
             FrameBuilder::toHex(AdvForms::wireFrame(k.parameterOpcode, payload)));
    // The controller took the parameters as they are.
    QTRY_COMPARE(rig.adv->sets().value(advIndex).parameters, payload);
}

// Settings prefixed "adv:" fill advertising data and "res:" fill scan response data. The payload
// is what must follow the data opcode.
void TestAdvForms::dataFrames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("advIndex");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("legacy name abc") << "legacy" << QStringList{"adv:Complete Local Name=abc"} << 0
                                     << hex("00 05 04 09 61 62 63 00");
    // The first payload byte is the advertising index in every row: 00, 03, 01, 02 and 00 match
    // the advIndex column.
    QTest::newRow("legacy with scan response")
        << "legacy" << QStringList{"adv:Appearance=4103", "res:Shortened Local Name=ab"} << 3
        << hex("03 04 03 19 41 03 04 03 08 61 62");
    QTest::newRow("extended name abc") << "extended" << QStringList{"adv:Complete Local Name=abc"} << 1
                                       << hex("01 05 00 04 09 61 62 63 00 00");
    // A scannable extended set carries only scan response data; the "extended 7a" refusal shows
    // that advertising data is refused in this mode.
    QTest::newRow("extended scannable")
        << "extended" << QStringList{"cb_econnect=0", "cb_escannable=1", "res:Custom AD type=020106"} << 2
        << hex("02 00 00 03 00 02 01 06");
    // The periodic payload carries both the advertising block and the periodic block set by
    // "periodic=".
    QTest::newRow("periodic example")
        << "periodic" << QStringList{"adv:Custom AD type=020106", "periodic=03FF0102"} << 0
        << hex("00 03 00 02 01 06 00 00 04 00 03 FF 01 02");
}

// Parameters must be sent first; the data frame is therefore read as the second downlink, at(1).
void TestAdvForms::dataFrames()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);
    QFETCH(int, advIndex);
    QFETCH(QByteArray, payload);

    FormOnLink f(kind, settings);
    QVERIFY(f.opened);
    AdvRig &rig = f.rig;
    CAdvBaseWidget *form = f.form.data();
    QVERIFY(form->setAdvParameter(index(advIndex)));
    form->setAdvData(index(advIndex));
    QVERIFY(rig.waitForDownlinks(2));
    const Kind k = kindOf(kind);
    // Built once so the same bytes serve both the wire comparison and the expected log text.
    const QByteArray frame = AdvForms::wireFrame(k.dataOpcode, payload);
    QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().at(1)), FrameBuilder::toHex(frame));
    // Logged as the catalogue sender logs, with the frame before its checksum.
    const QString name = kind == QLatin1String("legacy")     ? QStringLiteral("Legacy Advertising Data Set")
                         : kind == QLatin1String("extended") ? QStringLiteral("Extended Advertising Data Set")
                                                             : QStringLiteral("Periodic Advertising Data Set");
    // The log must hold this entry exactly once, so a missing entry or a duplicate fails. The raw
    // data is lowercase hex because QByteArray::toHex writes it that way.
    QCOMPARE(rig.recorder->count(QStringLiteral("Downlink Command Name: ") + name + QStringLiteral("\r\nRaw Data: ")
                                 + QString::fromLatin1(frame.left(frame.size() - 1).toHex())
                                 + QStringLiteral("\r\nField Data: ")),
             1);
    // The controller's reading of the blocks agrees.
    QTRY_VERIFY(rig.adv->sets().value(advIndex).hasData);
}

// Each row sets only what is needed to trip one check, with every earlier check in the form's
// order still passing.
void TestAdvForms::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString name = QStringLiteral("adv:Complete Local Name=abc");
    const QString peer = QStringLiteral("le_peeraddr=11:22:33:44:55:66");
    // 58 hex digits make 29 bytes, one more than the 28 accepted in accepted(). 64 digits make 32
    // bytes against the accepted 31.
    const QString bytes29 = QStringLiteral("adv:Custom AD type=") + QString(58, QLatin1Char('1'));
    const QString bytes32 = QStringLiteral("res:Custom AD type=") + QString(64, QLatin1Char('1'));

    // Legacy, in the order the form checks.
    QTest::newRow("legacy 1 broadcaster") << "legacy" << QStringList{"cmb_discmode=3", name} << kLegacyTitle
        << "When Discovery Mode is Broadcaster mode, the Adv Mode should be Non-connectable and non-scanable mode.";
    // With only the advertising mode set, the text names General-discoverable mode, so that is the
    // default discovery mode; the row still trips rule 2a.
    QTest::newRow("legacy 2a general directed") << "legacy" << QStringList{"cmb_advmode=3"} << kLegacyTitle
        << "When Discovery Mode is General-discoverable mode, the Adv Mode cannot be Directed mode.";
    QTest::newRow("legacy 2b general policy") << "legacy" << QStringList{"cb_lscan=1", name} << kLegacyTitle
        << "When Discovery Mode is General-discoverable mode, the cannot use Filter Policy.";
    QTest::newRow("legacy 3a limited directed") << "legacy" << QStringList{"cmb_discmode=2", "cmb_advmode=4"}
        << kLegacyTitle << "When Discovery Mode is Limited-discoverable mode, the Adv Mode cannot be Directed mode.";
    QTest::newRow("legacy 3b limited policy") << "legacy" << QStringList{"cmb_discmode=2", "cb_lconn=1"}
        << kLegacyTitle << "When Discovery Mode is Limited-discoverable mode, the cannot use Filter Policy.";
    QTest::newRow("legacy 4 broadcaster policy")
        << "legacy" << QStringList{"cmb_discmode=3", "cmb_advmode=1", "cb_lscan=1"} << kLegacyTitle
        << "Filter policy can use only when Discovery Mode is Non-discoverable mode";
    // The peer is left at zero and the data is left empty, yet the peer text appears, so the peer
    // rule comes before the data rules.
    QTest::newRow("legacy 5b zero peer") << "legacy" << QStringList{"cmb_discmode=0", "cmb_advmode=3"}
        << kLegacyTitle << "Legacy Advertising's Peer Address can't be zero when it's a directed advertising.";
    QTest::newRow("legacy 5c directed with data") << "legacy"
        << QStringList{"cmb_discmode=0", "cmb_advmode=4", peer, name} << kLegacyTitle
        << "Directed Legacy Advertising cannot set Advertising Data.";
    QTest::newRow("legacy 5d directed with scan response") << "legacy"
        << QStringList{"cmb_discmode=0", "cmb_advmode=3", peer, "res:Appearance=0001"} << kLegacyTitle
        << "Directed Legacy Advertising cannot set Scan Response Data.";
    // No settings at all: rules 1 to 5 pass at their defaults, so the missing-data check is the
    // first to fire.
    QTest::newRow("legacy 6a no data") << "legacy" << QStringList() << kLegacyTitle
        << "Legacy Advertising should set Advertising Data.";
    QTest::newRow("legacy 6b 29 bytes") << "legacy" << QStringList{bytes29} << kLegacyTitle
        << "Legacy Advertising Advertising Data length should less than 28 bytes.";
    QTest::newRow("legacy 6c 32 bytes") << "legacy" << QStringList{name, bytes32} << kLegacyTitle
        << "Legacy Advertising Response Data length should less than 31 bytes.";
    // 199.375 is one 0.625 step below 200, so it passes the typed-value check and reaches the
    // min/max rule. accepted() shows that equal intervals pass.
    QTest::newRow("legacy 7 intervals") << "legacy" << QStringList{name, "le_intvmin=200", "le_intvmax=199.375"}
        << kLegacyTitle << "Legacy Advertising's Max Adv Interval should greater than Min Adv Interval.";
    QTest::newRow("legacy 8 channels") << "legacy"
        << QStringList{name, "cb_lchannal37=0", "cb_lchannal38=0", "cb_lchannal39=0"} << kLegacyTitle
        << "Legacy Advertising's should choose at least one Channel Map.";

    // Extended.
    QTest::newRow("extended 1 broadcaster") << "extended" << QStringList{"cmb_eadvmode=3"} << kExtendedTitle
        << "When Discovery Mode is Broadcaster mode, the advertising cannot be Connectable or Scannable.";
    // Settings use the widgets' object names exactly as spelled, such as cb_edriected.
    QTest::newRow("extended 2a general directed") << "extended" << QStringList{"cb_edriected=1"} << kExtendedTitle
        << "When Discovery Mode is General-discoverable mode, the Extended Advertiding cannot be Directed.";
    QTest::newRow("extended 2b general policy") << "extended" << QStringList{"cb_escan=1"} << kExtendedTitle
        << "When Discovery Mode is General-discoverable mode, the cannot use Filter Policy.";
    QTest::newRow("extended 3a limited directed") << "extended" << QStringList{"cmb_eadvmode=2", "cb_edriected=1"}
        << kExtendedTitle << "When Discovery Mode is Limited-discoverable mode, the Extended Advertiding cannot be Directed.";
    QTest::newRow("extended 3b limited policy") << "extended" << QStringList{"cmb_eadvmode=2", "cb_econn=1"}
        << kExtendedTitle << "When Discovery Mode is Limited-discoverable mode, the cannot use Filter Policy.";
    QTest::newRow("extended 4 broadcaster policy") << "extended"
        << QStringList{"cmb_eadvmode=3", "cb_econnect=0", "cb_escan=1"} << kExtendedTitle
        << "Filter policy can use only when Discovery Mode is Non-discoverable mode";
    // At the default general mode, anonymous fails the mode rule first. Row 5b moves to
    // non-discoverable and so reaches the connectable rule, because Connectable is on by default.
    QTest::newRow("extended 5a anonymous general") << "extended" << QStringList{"cb_eanonymous=1"} << kExtendedTitle
        << "When Extended Advertising is Anonymous, the Discovery Mode should be Non-discoverable mode or Broadcaster mode";
    QTest::newRow("extended 5b anonymous connectable") << "extended"
        << QStringList{"cmb_eadvmode=0", "cb_eanonymous=1"} << kExtendedTitle
        << "When Extended Advertising is Anonymous, it cannot be Connectable or Scannable.";
    // Setting only Scannable trips this rule, so Connectable is on by default. The rows after it
    // clear cb_econnect before making the set scannable.
    QTest::newRow("extended 6 connectable and scannable") << "extended" << QStringList{"cb_escannable=1"}
        << kExtendedTitle << "Extended Advertising cannot be both Connectable and Scannable";
    QTest::newRow("extended 7a scannable with data") << "extended"
        << QStringList{"cb_econnect=0", "cb_escannable=1", name} << kExtendedTitle
        << "Scannable Extended Advertising cannot set Advertising Data";
    QTest::newRow("extended 7b scannable without response") << "extended"
        << QStringList{"cb_econnect=0", "cb_escannable=1"} << kExtendedTitle
        << "Scannable Extended Advertising should set Response Data";
    QTest::newRow("extended 7c no data") << "extended" << QStringList() << kExtendedTitle
        << "Not scannable Extended Advertising should set Advertising Data";
    QTest::newRow("extended 7d response") << "extended" << QStringList{name, "res:Appearance=0001"}
        << kExtendedTitle << "Not scannable Extended Advertising cannot set Response Data";
    // 100 and 200 are both whole steps, so only the max-above-min rule can refuse this row.
    QTest::newRow("extended 8 intervals") << "extended" << QStringList{name, "le_eprimmin=200", "le_eprimmax=100"}
        << kExtendedTitle << "Extended Advertising's Max Adv Interval should greater than Min Adv Interval.";
    QTest::newRow("extended 9 channels") << "extended"
        << QStringList{name, "cb_echannal37=0", "cb_echannal38=0", "cb_echannal39=0"} << kExtendedTitle
        << "Extended Advertising's should choose at least one Primary Channel Map.";
    QTest::newRow("extended 10 zero peer") << "extended" << QStringList{"cmb_eadvmode=0", "cb_edriected=1", name}
        << kExtendedTitle << "Extended Advertising's Peer Address can't be zero when it's a directed advertising.";

    // Periodic.
    QTest::newRow("periodic 1 general directed") << "periodic" << QStringList{"cb_pdriected=1"} << kPeriodicTitle
        << "When Discovery Mode is General-discoverable mode, the Periodic Advertiding cannot be Directed.";
    QTest::newRow("periodic 2 limited directed") << "periodic" << QStringList{"cmb_pdiscmode=2", "cb_pdriected=1"}
        << kPeriodicTitle << "When Discovery Mode is Limited-discoverable mode, the Periodic Advertiding cannot be Directed.";
    QTest::newRow("periodic 4 broadcaster directed") << "periodic"
        << QStringList{"cmb_pdiscmode=3", "cb_pdriected=1"} << kPeriodicTitle
        << "When Periodic Advertising is Directed, the Discovery Mode should be Non-discoverable mode.";
    // All channels are off, yet the missing-data text appears, so the data check runs before the
    // channel check for periodic.
    QTest::newRow("periodic 5 no data, channels ignored") << "periodic"
        << QStringList{"cb_pchannal37=0", "cb_pchannal38=0", "cb_pchannal39=0"} << kPeriodicTitle
        << "Periodic Advertising should set Advertising Data.";
    // As in the legacy row, 199.375 is one valid step below 200 and trips only the min/max rule.
    QTest::newRow("periodic 6 intervals") << "periodic"
        << QStringList{name, "le_pprimmin=200", "le_pprimmax=199.375"} << kPeriodicTitle
        << "Periodic Advertising's Max Adv Interval should greater than Min Adv Interval.";
    QTest::newRow("periodic 7 channels") << "periodic"
        << QStringList{name, "cb_pchannal37=0", "cb_pchannal38=0", "cb_pchannal39=0"} << kPeriodicTitle
        << "Periodic Advertising's should choose at least one Channel Map.";
    // Advertising data alone is not enough; the periodic block must also be set.
    QTest::newRow("periodic 8 no periodic data") << "periodic" << QStringList{name} << kPeriodicTitle
        << "Periodic Advertising should set PAdv Data.";
    QTest::newRow("periodic 9 zero peer") << "periodic"
        << QStringList{"cmb_pdiscmode=0", "cb_pdriected=1", name, "periodic=01"} << kPeriodicTitle
        << "Periodic Advertising's Peer Address can't be zero when it's a directed advertising.";

    // What the user typed is never raised, lowered, rounded or filled in: the
    // form refuses it before its own rules and names the field and what it takes.
    const QString periodic = QStringLiteral("periodic=01");
    // Typed-value refusals carry the title "ERROR", and refusals() therefore skips their log
    // check.
    const QString legacyInterval = QStringLiteral("enter a number from 20.000 to 10240.000 in steps of 0.625.");
    // 20.3 is not a whole number of 0.625 steps, because 20.000 and 20.625 are the nearest steps,
    // so it is refused rather than rounded.
    QTest::newRow("interval between steps") << "legacy" << QStringList{name, "le_intvmin=20.3"} << "ERROR"
                                            << "Min Adv Interval(ms): \"20.3\" cannot be sent; " + legacyInterval;
    QTest::newRow("interval below min") << "legacy" << QStringList{name, "le_intvmin=15"} << "ERROR"
                                        << "Min Adv Interval(ms): \"15\" cannot be sent; " + legacyInterval;
    // -128 is one below the accepted -127; the "periodic tx power -127" field row shows that the
    // lower bound goes out.
    QTest::newRow("tx power below min")
        << "legacy" << QStringList{name, "le_maxtxpower=-128"} << "ERROR"
        << "Max TX Power: \"-128\" cannot be sent; enter a whole number from -127 to 127.";
    // "1122" holds two bytes where six are required.
    QTest::newRow("short peer address")
        << "legacy" << QStringList{name, "le_peeraddr=1122"} << "ERROR"
        << "Peer Addr: \"1122\" cannot be sent; enter six bytes in hexadecimal, as 11:22:33:44:55:66.";
    QTest::newRow("extended interval below min")
        << "extended" << QStringList{name, "le_eprimmin=5"} << "ERROR"
        << "Min Primary Adv Interval(ms): \"5\" cannot be sent; enter a number from 20.000 to 10485759.375 in "
           "steps of 0.625.";
    // Limited mode caps the duration at 180000, so 190000 is refused here although it lies inside
    // the 0 to 655350 range given for the general case.
    QTest::newRow("extended limited duration above max")
        << "extended" << QStringList{name, "cmb_eadvmode=2", "le_eduration=190000"} << "ERROR"
        << "Duration(ms): \"190000\" cannot be sent; enter a number from 10 to 180000 in steps of 10.";
    QTest::newRow("periodic interval above max")
        << "periodic" << QStringList{name, periodic, "le_ppermax=90000"} << "ERROR"
        << "Max periodic Interval(ms): \"90000\" cannot be sent; enter a number from 7.50 to 81918.75 in steps of "
           "1.25.";
    // An empty duration is refused rather than read as zero. The range quoted in the text follows
    // the discovery mode, as the limited row below shows.
    QTest::newRow("periodic empty duration")
        << "periodic" << QStringList{name, periodic, "le_pduration="} << "ERROR"
        << "Duration(ms): \"\" cannot be sent; enter a number from 0 to 655350 in steps of 10.";
    QTest::newRow("periodic empty limited duration")
        << "periodic" << QStringList{name, periodic, "cmb_pdiscmode=2", "le_pduration="} << "ERROR"
        << "Duration(ms): \"\" cannot be sent; enter a number from 10 to 180000 in steps of 10.";
    // Half a byte of periodic data is refused before any step of the start goes out.
    QTest::newRow("periodic odd data") << "periodic" << QStringList{name, "periodic=010"} << "ERROR"
                                       << "PAdv Data: \"010\" cannot be sent; enter whole bytes in hexadecimal, two "
                                          "digits a byte.";
}

// Builds the form with the row's settings on an open link and expects setAdvParameter to refuse
// with the row's box.
void TestAdvForms::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);
    QFETCH(QString, title);
    QFETCH(QString, text);

    FormOnLink f(kind, settings);
    QVERIFY(f.opened);
    CAdvBaseWidget *form = f.form.data();

    // The form logs the titles of its own rules; a typed value's refusal is the box alone.
    expectRefusal(f, [form] { QVERIFY(!form->setAdvParameter(index(0))); }, title, text,
                  title == QLatin1String("ERROR") ? QString() : title);
}

// Counterparts to the refusal rows: each setting sits at or just inside a limit, and the start
// must go out.
void TestAdvForms::accepted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");

    const QString name = QStringLiteral("adv:Complete Local Name=abc");
    // 56 hex digits make 28 bytes and 62 make 31 bytes, the largest lengths that pass. The 58 and
    // 64 digit rows in refusals() fail.
    QTest::newRow("legacy 28 and 31 bytes")
        << "legacy" << QStringList{"adv:Custom AD type=" + QString(56, '1'), "res:Custom AD type=" + QString(62, '2')};
    QTest::newRow("legacy equal intervals") << "legacy" << QStringList{name, "le_intvmin=300", "le_intvmax=300"};
    // Directed with a non-zero peer and no data at all passes, so directed legacy advertising
    // needs no advertising data.
    QTest::newRow("legacy directed") << "legacy"
        << QStringList{"cmb_discmode=0", "cmb_advmode=3", "le_peeraddr=11:22:33:44:55:66"};
    QTest::newRow("legacy non-discoverable with policy") << "legacy"
        << QStringList{"cmb_discmode=0", "cb_lscan=1", "cb_lconn=1", name};
    QTest::newRow("extended scannable with response")
        << "extended" << QStringList{"cb_econnect=0", "cb_escannable=1", "res:Complete Local Name=ab"};
    // A peer of 00:00:00:00:00:01 already counts as non-zero for the zero-peer rule.
    QTest::newRow("extended directed in non-discoverable mode")
        << "extended" << QStringList{"cmb_eadvmode=0", "cb_edriected=1", "le_epeeraddr=00:00:00:00:00:01", name};
    QTest::newRow("extended anonymous broadcaster")
        << "extended" << QStringList{"cmb_eadvmode=3", "cb_econnect=0", "cb_eanonymous=1", name};
    QTest::newRow("periodic directed with peer")
        << "periodic" << QStringList{"cmb_pdiscmode=0", "cb_pdriected=1", "le_ppeeraddr=00:00:00:00:00:01", name, "periodic=01"};
    QTest::newRow("periodic min periodic above max")
        << "periodic" << QStringList{name, "periodic=01", "le_ppermin=300", "le_ppermax=100"};
}

// Index 1 is used here; the exact one-element id list means exactly one frame went out, and it
// carries the kind's parameter command id.
void TestAdvForms::accepted()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);

    FormOnLink f(kind, settings);
    QVERIFY(f.opened);
    AdvRig &rig = f.rig;
    CAdvBaseWidget *form = f.form.data();
    QVERIFY(form->setAdvParameter(index(1)));
    QVERIFY(rig.waitForDownlinks(1));
    QCOMPARE(rig.dongle.receivedIds(), QStringList{kindOf(kind).commandId});
}

void TestAdvForms::fieldValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("edit");  // an edit whose shown text the read rewrote, or empty
    QTest::addColumn<QString>("shown");

    const QString name = QStringLiteral("adv:Complete Local Name=abc");
    // 20.625 is 33 steps of 0.625, which is 0x21, sent low byte first as 21 00. The box keeps the
    // text as typed.
    QTest::newRow("interval 20.625") << "legacy" << QStringList{name, "le_intvmin=20.625"} << "intvMin"
                                     << hex("21 00") << "le_intvmin" << "20.625";
    // 10240 divided by 0.625 is 16384, which is 0x4000 and goes out as 00 40. Reading the field
    // rewrites the box to three decimals.
    QTest::newRow("interval 10240") << "legacy" << QStringList{name, "le_intvmax=10240"} << "intvMax" << hex("00 40")
                                    << "le_intvmax" << "10240.000";
    // -10 goes out as the two's-complement byte F6.
    QTest::newRow("tx power -10") << "legacy" << QStringList{name, "le_maxtxpower=-10"} << "maxTxPower" << hex("F6")
                                  << "" << "";
    // The address is typed most significant byte first and sent in reverse byte order.
    QTest::newRow("peer address") << "legacy" << QStringList{name, "le_peeraddr=11:22:33:44:55:66"} << "peerAddr"
                                  << hex("66 55 44 33 22 11") << "" << "";
    // Both filter boxes together give 03. Non-discoverable mode is set because the refusal rows
    // allow a filter policy only in that mode.
    QTest::newRow("policy both") << "legacy" << QStringList{name, "cmb_discmode=0", "cb_lscan=1", "cb_lconn=1"}
                                 << "filterPolicy" << hex("03") << "" << "";
    // Unchecking channel 38 alone leaves the map byte at 05.
    QTest::newRow("channels 37 and 39") << "legacy" << QStringList{name, "cb_lchannal38=0"} << "chanMap" << hex("05")
                                        << "" << "";
    // Three combos are set, but only the own-address-type byte is compared here.
    QTest::newRow("legacy modes") << "legacy" << QStringList{name, "cmb_owntype=2", "cmb_addrtype=1", "cmb_sacanreq=1"}
                                  << "ownType" << hex("02") << "" << "";

    // 10485759.375 divided by 0.625 is 16777215, so three FF bytes go out; the fourth byte
    // compared must be 00.
    QTest::newRow("extended largest interval") << "extended" << QStringList{name, "le_eprimmax=10485759.375"}
                                               << "eprimIntvMax" << hex("FF FF FF 00") << "" << "";
    // 655350 divided by 10 is 65535, so the top of the general duration range goes out as FF FF.
    QTest::newRow("extended duration 655350") << "extended" << QStringList{name, "le_eduration=655350"}
                                              << "eduration" << hex("FF FF") << "" << "";
    // -1 becomes FF and 127 becomes 7F, the two ends of the signed byte range other than -128,
    // which the refusal rows show is refused.
    QTest::newRow("extended tx power -1") << "extended" << QStringList{name, "le_emaxtxpower=-1"} << "emaxTxPower"
                                          << hex("FF") << "" << "";
    QTest::newRow("extended tx power 127") << "extended" << QStringList{name, "le_emaxtxpower=127"}
                                           << "emaxTxPower" << hex("7F") << "" << "";
    QTest::newRow("extended peer") << "extended" << QStringList{name, "le_epeeraddr=11:22:33:44:55:66"}
                                   << "epeerAddr" << hex("66 55 44 33 22 11") << "" << "";
    // The extended properties field is compared as two bytes; the later rows show how the
    // checkboxes change it.
    QTest::newRow("extended scannable with scan requests")
        << "extended" << QStringList{"cb_econnect=0", "cb_escannable=1", "cb_escanreq=1", "res:Appearance=0001"}
        << "eproperties" << hex("02 01") << "" << "";
    QTest::newRow("extended directed") << "extended"
        << QStringList{name, "cmb_eadvmode=0", "cb_econnect=0", "cb_edriected=1", "le_epeeraddr=00:00:00:00:00:01"}
        << "eproperties" << hex("04 00") << "" << "";
    QTest::newRow("extended anonymous") << "extended"
        << QStringList{name, "cmb_eadvmode=0", "cb_econnect=0", "cb_eanonymous=1"} << "eproperties" << hex("20 00")
        << "" << "";
    QTest::newRow("extended tx power bit") << "extended" << QStringList{name, "cb_etxpower=1"} << "eproperties"
                                           << hex("41 00") << "" << "";
    QTest::newRow("extended phys") << "extended" << QStringList{name, "cmb_eprimphy=1"} << "eprimPhy" << hex("03")
                                   << "" << "";
    QTest::newRow("extended second phy") << "extended" << QStringList{name, "cmb_esecphy=1"} << "esecPhy"
                                         << hex("02") << "" << "";
    QTest::newRow("extended sid") << "extended" << QStringList{name, "le_esecsid=15"} << "esecSid" << hex("0F") << ""
                                  << "";

    const QString periodic = QStringLiteral("periodic=01");
    // -127 becomes 81 in two's complement, the lowest power the forms accept.
    QTest::newRow("periodic tx power -127") << "periodic" << QStringList{name, periodic, "le_pmaxtxpower=-127"}
                                            << "pmaxTxPower" << hex("81") << "" << "";
    // 81918.75 divided by 1.25 is 65535, so the largest periodic interval goes out as FF FF.
    QTest::newRow("periodic largest periodic interval") << "periodic"
        << QStringList{name, periodic, "le_ppermax=81918.75"} << "pperIntvMax" << hex("FF FF") << "" << "";
    QTest::newRow("periodic properties") << "periodic"
        << QStringList{name, periodic, "cb_ptxpower=1", "cb_ppertxpwr=1"} << "pproperties" << hex("C0 00") << "" << "";
    QTest::newRow("periodic phys") << "periodic" << QStringList{name, periodic, "cmb_pprimphy=1", "cmb_psecphy=2"}
                                   << "psecPhy" << hex("03") << "" << "";
}

// Sends the parameter frame and compares the bytes at one named field's offset. It also checks a
// box's rewritten text when the row names one.
void TestAdvForms::fieldValues()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, edit);
    QFETCH(QString, shown);

    FormOnLink f(kind, settings);
    QVERIFY(f.opened);
    AdvRig &rig = f.rig;
    CAdvBaseWidget *form = f.form.data();
    QVERIFY(form->setAdvParameter(index(1)));
    QVERIFY(rig.waitForDownlinks(1));
    const QByteArray frame = rig.dongle.receivedBytes().first();
    // payloadOffset gives -1 for a key it does not know, which the next check turns into a failure
    // instead of a wrong slice.
    const int offset = AdvForms::payloadOffset(kindOf(kind).commandId, key);
    QVERIFY(offset >= 0);
    // The payload is read as starting five bytes into the wire frame, and the field is the row's
    // byte count from there.
    QCOMPARE(FrameBuilder::toHex(frame.mid(5 + offset, bytes.size())), FrameBuilder::toHex(bytes));
    // Rows with an empty edit column skip the check of the shown text.
    if (!edit.isEmpty())
        QCOMPARE(form->findChild<QLineEdit *>(edit)->text(), shown);
}

void TestAdvForms::invalidData_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logLine");

    // The row names call 4646 the marker; the form refuses such data with the wrong-data box.
    QTest::newRow("legacy advertising data is the marker") << "legacy" << QStringList{"adv:Custom AD type=4646"}
        << "Advertising data is wrong." << "Advertising data is wrong.";
    QTest::newRow("legacy scan response is the marker")
        << "legacy" << QStringList{"adv:Complete Local Name=a", "res:Custom AD type=4646"}
        << "Advertising data response is wrong." << "Advertising data response is wrong.";
    QTest::newRow("extended advertising data is the marker") << "extended"
        << QStringList{"adv:Custom AD type=4646"} << "Advertising data is wrong." << "Advertising data is wrong.";
    // 512 hex digits make 256 bytes and 600 make 300, more than a one-byte length can count.
    QTest::newRow("legacy data longer than its length byte")
        << "legacy" << QStringList{"adv:Custom AD type=" + QString(512, '1')} << "Advertising data is wrong."
        << "Advertising data is wrong.";
    QTest::newRow("legacy scan response longer than its length byte")
        << "legacy" << QStringList{"adv:Complete Local Name=a", "res:Custom AD type=" + QString(600, '2')}
        << "Advertising data response is wrong." << "Advertising data response is wrong.";
    // The expected log line ends without the period that the box text has; each column holds
    // exactly the text it must match.
    QTest::newRow("periodic odd digit count") << "periodic"
        << QStringList{"adv:Complete Local Name=a", "periodic=03ff010"} << "Periodic data is wrong."
        << "Periodic data is wrong";
}

// setAdvData is called without setAdvParameter first, and every refusal here uses the title
// "ERROR".
void TestAdvForms::invalidData()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);
    QFETCH(QString, text);
    QFETCH(QString, logLine);

    FormOnLink f(kind, settings);
    QVERIFY(f.opened);
    CAdvBaseWidget *form = f.form.data();
    expectRefusal(f, [form] { form->setAdvData(index(0)); }, QStringLiteral("ERROR"), text, logLine);
}

void TestAdvForms::durationFollowsMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");

    const QString limitedTip = QStringLiteral("unit:10ms, range:10ms to 180000ms");
    const QString generalTip = QStringLiteral("unit:10ms, range: 0ms to 655350ms");
    // Directed high-duty mode (index 3) caps the duration at 1280 and replaces the typed 50 with
    // 1280.
    QTest::newRow("legacy directed high duty") << "legacy" << QStringList{"le_duration=50", "cmb_advmode=3"}
                                               << "le_duration" << "1280" << "unit:10ms, range:10ms to 1280ms";
    // Directed high duty takes precedence over limited mode: the 1280 cap applies even though
    // limited mode was chosen first.
    QTest::newRow("legacy directed high duty wins over limited")
        << "legacy" << QStringList{"cmb_discmode=2", "cmb_advmode=3"} << "le_duration" << "1280"
        << "unit:10ms, range:10ms to 1280ms";
    QTest::newRow("legacy limited") << "legacy" << QStringList{"cmb_discmode=2"} << "le_duration" << "180000"
                                    << limitedTip;
    // Going back to non-discoverable mode restores 0 and the general tooltip; the order of the
    // settings matters.
    QTest::newRow("legacy back to general") << "legacy" << QStringList{"cmb_discmode=2", "cmb_discmode=0"}
                                            << "le_duration" << "0" << generalTip;
    QTest::newRow("extended limited") << "extended" << QStringList{"cmb_eadvmode=2"} << "le_eduration" << "180000"
                                      << limitedTip;
    QTest::newRow("extended back") << "extended" << QStringList{"cmb_eadvmode=2", "cmb_eadvmode=3"}
                                   << "le_eduration" << "0" << generalTip;
    QTest::newRow("periodic limited") << "periodic" << QStringList{"cmb_pdiscmode=2"} << "le_pduration" << "180000"
                                      << limitedTip;
    // A typed 500 is replaced by 0 when the mode changes afterwards, so the mode always has the
    // last word on the duration box.
    QTest::newRow("periodic typed duration replaced") << "periodic"
        << QStringList{"le_pduration=500", "cmb_pdiscmode=0"} << "le_pduration" << "0" << generalTip;
}

// The link is never opened; only the widget's duration box text and tooltip are read.
void TestAdvForms::durationFollowsMode()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, settings);
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    QFETCH(QString, tip);

    FormOnLink f(kind, settings, false);
    CAdvBaseWidget *form = f.form.data();
    auto *duration = form->findChild<QLineEdit *>(edit);
    QCOMPARE(duration->text(), shown);
    QCOMPARE(duration->toolTip(), tip);
}

void TestAdvForms::resetRestoresDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("legacy") << "legacy"
        << QStringList{"cmb_advmode=2", "cmb_discmode=0", "cmb_addrtype=1", "cmb_owntype=1", "cmb_sacanreq=1",
                       "le_duration=300", "le_peeraddr=11:22:33:44:55:66", "le_intvmin=40", "le_intvmax=50",
                       "cb_lchannal37=0", "cb_lscan=1", "le_maxtxpower=5"};
    QTest::newRow("extended") << "extended"
        << QStringList{"cmb_eadvmode=0", "cmb_eaddrtype=1", "cmb_eprimphy=1", "cmb_esecphy=2", "cmb_eowntype=2",
                       "le_eduration=300", "le_emaxadvevt=3", "le_emaxtxpower=4", "le_epeeraddr=01",
                       "le_eprimmax=300", "le_eprimmin=200", "le_esecmaxskip=2", "le_esecsid=3", "cb_echannal38=0",
                       "cb_econnect=0", "cb_etxpower=1", "cb_escan=1"};
    QTest::newRow("periodic") << "periodic"
        << QStringList{"cmb_pdiscmode=0", "cmb_paddrtype=1", "cmb_pprimphy=1", "cmb_psecphy=2", "cmb_powntype=1",
                       "le_pduration=300", "le_pmaxadvevt=3", "le_pmaxtxpower=4", "le_ppeeraddr=01",
                       "le_ppermax=300", "le_ppermin=100", "le_pprimmax=300", "le_psecmaxskip=2", "le_psecsid=3",
                       "cb_pchannal39=0", "cb_ptxpower=1", "cb_ppertxpwr=1"};
}

// Two forms share one rig. The fresh form sends first, so its frame is at(0), and the reset form's
// frame must match it byte for byte; any field the reset misses shows up as a difference.
void TestAdvForms::resetRestoresDefaults()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);

    AdvRig rig;
    QVERIFY(rig.open());
    QScopedPointer<CAdvBaseWidget> fresh(makeForm(kind, rig));
    QScopedPointer<CAdvBaseWidget> changed(makeForm(kind, rig));
    AdvForms::apply(fresh.data(), minimalData(kind));
    AdvForms::apply(changed.data(), minimalData(kind) + changes);
    // Reset is triggered through its tool button, found by object name, just as a user would press
    // it.
    changed->findChild<QToolButton *>(QStringLiteral("btnResetAdvSettings"))->click();
    QVERIFY(fresh->setAdvParameter(index(0)));
    QVERIFY(changed->setAdvParameter(index(0)));
    QVERIFY(rig.waitForDownlinks(2));
    QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().at(1)), FrameBuilder::toHex(rig.dongle.receivedBytes().at(0)));
}

// Each kind logs its own failure text when the parameter frame cannot be sent.
void TestAdvForms::failedSendIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("legacy") << "legacy" << "send legacy advertising parameter set message failed";
    QTest::newRow("extended") << "extended" << "send extended advertising parameter set message failed";
    QTest::newRow("periodic") << "periodic" << "send periodic advertising parameter set message failed";
}

void TestAdvForms::failedSendIsReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);

    FormOnLink f(kind, minimalData(kind), false); // never opened: the link refuses every frame
    AdvRig &rig = f.rig;
    CAdvBaseWidget *form = f.form.data();
    // A closed link makes setAdvParameter return false and log the failure at level 4 rather than
    // show a box.
    QVERIFY(!form->setAdvParameter(index(0)));
    QVERIFY(rig.recorder->lines().contains(qMakePair(line, 4)));
}

void TestAdvForms::directedLegacyMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("directed");
    // Rows are produced for modes 0 to 4, with indices 3 and 4 expected to be directed.
    for (int mode = 0; mode < 5; ++mode)
        QTest::addRow("mode %d", mode) << mode << (mode >= 3);
}

// isDirectedAdv depends only on the combo index, so no link has to be open.
void TestAdvForms::directedLegacyMode()
{
    QFETCH(int, mode);
    QFETCH(bool, directed);
    AdvRig rig;
    CAdvLegacyWidget form(&rig.link, &rig.logs, nullptr);
    form.findChild<QComboBox *>(QStringLiteral("cmb_advmode"))->setCurrentIndex(mode);
    QCOMPARE(form.isDirectedAdv(), directed);
}

void TestAdvForms::typedValuesGoOutAsTyped_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent"); // the AD structure, Refused, or "empty"

    // Each row holds outcomes for both typing and pasting the same input; the Appearance "012:0a"
    // row shows that the two can differ.
    struct Row
    {
        const char *type;
        const char *input;
        const char *typedShown;
        const char *typedSent;
        const char *pastedShown;
        const char *pastedSent;
    };
    // Sentinels in the sent columns: "refused" means a box naming the expected input, "empty"
    // means the empty-data box.
    const char *refused = "refused";
    const char *empty = "empty";
    // Example: "01::02" as a 16-bit UUID list shows "01:02" and sends "030302 01", which becomes
    // 03030201 once the spaces are stripped.
    const Row rows[] = {
        // UUIDs of two bytes: typing on past a whole UUID starts the next one.
        {"UUID 16-bit Complete List", "012:0a", "0120,a", refused, "012:0a", refused},
        {"UUID 16-bit Complete List", "01020", "0102,0", refused, "0102,0", refused},
        {"UUID 16-bit Complete List", "01:02:0a", "01:02,0a", refused, "01:02,0a", refused},
        {"UUID 16-bit Complete List", "01020a", "0102,0a", refused, "0102,0a", refused},
        {"UUID 16-bit Complete List", "0", "0", refused, "0", refused},
        {"UUID 16-bit Complete List", "", "", empty, "", empty},
        {"UUID 16-bit Complete List", "zz", "", empty, "", empty},
        {"UUID 16-bit Complete List", "01::02", "01:02", "030302 01", "01:02", "030302 01"},
        {"UUID 16-bit Complete List", "0102,0a0b", "0102,0a0b", "050302010b0a", "0102,0a0b", "050302010b0a"},
        // One byte: what does not fit is not taken; an empty box is a zero byte.
        {"Tx Power Level", "012:0a", "01", "020a01", "01", "020a01"},
        {"Tx Power Level", "01020", "01", "020a01", "01", "020a01"},
        {"Tx Power Level", "01:02:0a", "01", "020a01", "01", "020a01"},
        {"Tx Power Level", "01020a", "01", "020a01", "01", "020a01"},
        {"Tx Power Level", "0", "0", refused, "0", refused},
        {"Tx Power Level", "", "", "020a00", "", "020a00"},
        {"Tx Power Level", "zz", "", "020a00", "", "020a00"},
        {"Tx Power Level", "01::02", "01", "020a01", "01", "020a01"},
        // Two bytes, filled with zero bytes after what was typed once it is
        // sent. A digit typed beyond them is told, and the box keeps its text
        // through the notice as the user left it.
        {"Appearance", "012:0a", "0120", "03190120", "012:0", refused},
        {"Appearance", "01020", "0102", "03190102", "0102", "03190102"},
        {"Appearance", "01:02:0a", "01:02", "03190102", "01:02", "03190102"},
        {"Appearance", "01020a", "0102", "03190102", "0102", "03190102"},
        {"Appearance", "0", "0", refused, "0", refused},
        {"Appearance", "01", "01", "03190100", "01", "03190100"},
        {"Appearance", "", "", "03190000", "", "03190000"},
        {"Appearance", "zz", "", "03190000", "", "03190000"},
        {"Appearance", "01::02", "01:02", "03190102", "01:02", "03190102"},
        // Whole structures of any length.
        {"Custom AD type", "012:0a", "0120a", refused, "012:0a", refused},
        {"Custom AD type", "01020", "01020", refused, "01020", refused},
        {"Custom AD type", "01:02:0a", "01:02:0a", "01020a", "01:02:0a", "01020a"},
        {"Custom AD type", "01020a", "01020a", "01020a", "01020a", "01020a"},
        {"Custom AD type", "0", "0", refused, "0", refused},
        {"Custom AD type", "", "", empty, "", empty},
        {"Custom AD type", "zz", "", empty, "", empty},
        {"Custom AD type", "01::02", "01:02", "0102", "01:02", "0102"},
    };
    // Two test rows per Row, typed then pasted. Spaces are stripped from the expected bytes so the
    // tables can group them.
    for (const Row &row : rows) {
        for (const bool paste : {false, true}) {
            QTest::addRow("%s, %s \"%s\"", row.type, paste ? "pasted" : "typed", row.input)
                << QString::fromLatin1(row.type) << QString::fromLatin1(row.input) << paste
                << QString::fromLatin1(paste ? row.pastedShown : row.typedShown)
                << QString::fromLatin1(paste ? row.pastedSent : row.typedSent).remove(QLatin1Char(' '));
        }
    }
}

// "Value" of the advertising data: a value goes out as typed, or is refused
// where it was typed and never joins the data.
void TestAdvForms::typedValuesGoOutAsTyped()
{
    QFETCH(QString, type);
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, shown);
    QFETCH(QString, sent);

    // A legacy form with empty settings, so the data editor starts empty and only what this test
    // adds goes out.
    FormOnLink f(QStringLiteral("legacy"), {});
    QVERIFY(f.opened);
    CAdvBaseWidget *form = f.form.data();
    // The window must be shown and exposed for typing to reach the box and for hasFocus to become
    // true later.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The editor's parts are found by object name; renaming a widget breaks this lookup.
    auto *editor = form->findChild<CAdvDataWidget *>(QStringLiteral("m_AdvDataWidget"));
    editor->findChild<CStyledComboBox *>(QStringLiteral("ADtypeCombox"))->setCurrentText(type);
    auto *value = editor->findChild<CValidateLineEdit *>(QStringLiteral("valueLineEdit"));
    auto *add = editor->findChild<QPushButton *>(QStringLiteral("addDataButton"));

    // Types or pastes the input as the row says, then checks what the box kept.
    HexBoxInput::enter(value, input, paste);
    QCOMPARE(value->text(), shown);
    // For refused or empty input, the add button must open a box, and nothing from the box joins
    // the data.
    if (sent == QLatin1String("refused") || sent == QLatin1String("empty")) {
        const ModalAnswerer::Seen box = ModalAnswerer::clickAnsweringBox(add, QStringLiteral("m_pbOk"));
        if (sent == QLatin1String("empty")) {
            QCOMPARE(box.text, QStringLiteral("The input advertising data is empty."));
        } else {
            // The expected text is built from the AD type, the shown text and the box's own
            // expectedInput, so it follows whatever the box reports it takes.
            QCOMPARE(box.text, QStringLiteral("%1: \"%2\" cannot be sent; enter %3.").arg(type, shown,
                                                                                          value->expectedInput()));
            // After the notice the cursor returns to the box, and its text is left as the user
            // left it.
            QTRY_VERIFY(value->hasFocus());
            QCOMPARE(value->text(), shown);
        }
        // Clearing sent leaves only the name block in the expected data.
        sent.clear();
    } else {
        QTest::mouseClick(add, Qt::LeftButton);
    }
    // A name after it, so the data is never empty.
    AdvForms::addRow(editor, false, QStringLiteral("Complete Local Name"), QStringLiteral("m"));

    QVERIFY(form->setAdvParameter(index(0)));
    form->setAdvData(index(0));
    QVERIFY(f.rig.waitForDownlinks(2));
    // For a refused row, sent is empty and the data is the three name bytes alone, so the length
    // byte below is 3.
    const QByteArray data = QByteArray::fromHex(sent.toLatin1()) + hex("02 09 6d");
    // Uses the legacy data opcode from kindOf: index 0, a length byte, the data, then a closing
    // zero byte, as in the legacy rows of dataFrames.
    QCOMPARE(FrameBuilder::toHex(f.rig.dongle.receivedBytes().at(1)),
             FrameBuilder::toHex(AdvForms::wireFrame(0x25, index(0) + char(data.size()) + data + index(0))));
}

void TestAdvForms::typedPeriodicDataGoesOutAsTyped_data()
{
    // Periodic advertising needs its data.
    HexBoxInput::addFreeLengthRows(QStringLiteral("none"));
}

// "PAdv Data": periodic data goes out as typed, or is refused where it was
// typed before anything of the set goes out.
void TestAdvForms::typedPeriodicDataGoesOutAsTyped()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, shown);
    QFETCH(QString, sent);

    // Advertising data is present, so the only thing that can refuse is the periodic box.
    FormOnLink f(QStringLiteral("periodic"), {QStringLiteral("adv:Complete Local Name=abc")});
    QVERIFY(f.opened);
    CAdvBaseWidget *form = f.form.data();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The periodic data box, found by its object name.
    auto *periodic = form->findChild<CValidateLineEdit *>(QStringLiteral("le_periodicadvdatda"));

    HexBoxInput::enter(periodic, input, paste);
    QCOMPARE(periodic->text(), shown);
    // A refused or empty box makes setAdvParameter fail with one box before any frame goes out.
    if (sent == HexBoxInput::Refused || sent == QLatin1String("none")) {
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        QVERIFY(!form->setAdvParameter(index(0)));
        QCOMPARE(answerer.seen().size(), 1);
        if (sent == QLatin1String("none")) {
            QCOMPARE(answerer.seen().first().text, QStringLiteral("Periodic Advertising should set PAdv Data."));
        } else {
            // halfByteRefusal builds the same text the refusal rows spell out for "PAdv Data".
            QCOMPARE(answerer.seen().first().text, HexBoxInput::halfByteRefusal(QStringLiteral("PAdv Data"), shown));
            QTRY_VERIFY(periodic->hasFocus());
            QCOMPARE(periodic->text(), shown);
        }
        // Nothing went out: the next start's frames are the first on the wire.
        HexBoxInput::enter(periodic, QStringLiteral("ff"), false);
        sent = QStringLiteral("ff");
    }
    QVERIFY(form->setAdvParameter(index(0)));
    form->setAdvData(index(0));
    QVERIFY(f.rig.waitForDownlinks(2));
    // The first frame received is the periodic parameter command, so the refused attempt sent
    // nothing at all.
    QCOMPARE(f.rig.dongle.receivedFrames().at(0).id, QStringLiteral("01@31"));
    const QByteArray data = QByteArray::fromHex(sent.toLatin1());
    // The data frame uses the periodic data opcode: the advertising block for the name, then a
    // length byte, a zero byte and the typed data. For "ff" the tail is 01 00 FF.
    QCOMPARE(FrameBuilder::toHex(f.rig.dongle.receivedBytes().at(1)),
             FrameBuilder::toHex(AdvForms::wireFrame(
                 0x33, hex("00 05 00 04 09 61 62 63 00 00") + char(data.size()) + '\0' + data)));
}

// QTEST_MAIN supplies main, creates the application and runs every slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAdvForms)
#include "tst_advforms.moc"
