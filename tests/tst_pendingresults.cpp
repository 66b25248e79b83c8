#include "answerwaitswitch.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "uplinkheader.h"

#include <QtTest>

#include <memory>

namespace {

const QString Rssi = QStringLiteral("Get Connection RSSI");
const QString RssiId = QStringLiteral("01@51");
constexpr quint64 Condix = 1;

QByteArray rssiResult()
{
    return FrameBuilder::frame(0xDD, 0x01, 0x52, QByteArray::fromHex("00C501"));
}

// A page of connection 1 that waits for the results of its RSSI reads: it
// takes each result the link hands out, as a page's handler would.
struct ResultPage
{
    explicit ResultPage(LinkRig &rig)
        : wire(&rig.link, &rig.logs, "ResultPage", Condix)
        , pending(wire)
    {
        pending.setSubject([](const QString &, quint64 key) { return QStringLiteral("connection %1").arg(key); });
        pending.setGivenUp(
            [this](const QString &command, quint64 key) { givenUp << QStringLiteral("%1 %2").arg(command).arg(key); });
        QObject::connect(&rig.link, &CMsg::sig_rcvGapMsg, &context, [this](const QByteArray &frame) {
            if (UplinkHeader(frame).hasType(UplinkHeader::ResultType) && quint8(frame.at(2)) == 0x52)
                answers << int(pending.take(Rssi, Condix));
        });
    }

    bool send()
    {
        return pending.send(wire, Rssi, {Condix}, {{QStringLiteral("condix"), int(Condix)}},
                            PageWire::Answer(&context, [this](const PageWire::Acknowledgement &acknowledgement) {
                                acknowledged = acknowledgement.outcome();
                            }));
    }

    PageWire wire;
    PendingResults pending;
    QObject context;
    QStringList givenUp;
    QList<int> answers;
    int acknowledged = -1;
};

} // namespace

// What a page waits for after its command, in the one place every page waits:
// the link's wait bounds it, a refusal ends it, a give-up is told once, and a
// result that comes after the give-up is still taken for what it says.
class TestPendingResults : public QObject
{
    Q_OBJECT

private slots:
    void aResultIsTakenForTheRequestItAnswers_data();
    void aResultIsTakenForTheRequestItAnswers();
    void oneCrowdOfGiveUpsNeverEndsAnother_data();
    void oneCrowdOfGiveUpsNeverEndsAnother();
    void abandonedGiveUpsAreConsumedFirst();
};

void TestPendingResults::aResultIsTakenForTheRequestItAnswers_data()
{
    // The dongle's fault on the read, and whether the test sends the result
    // itself once the wait is over (or the late answers the dongle kept).
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("givenUp");
    // The line that says the result did not come in time.
    QTest::addColumn<bool>("toldLate");

    const int request = int(PendingResults::Answer::Request);
    const int late = int(PendingResults::Answer::Late);
    QTest::newRow("the result comes in time") << "" << request << false << false;
    QTest::newRow("the acknowledgement is lost but the result comes in time") << "drop" << request << false << false;
    QTest::newRow("the result comes after its wait") << "withhold" << late << true << true;
    // The link's line says the acknowledgement did not come; the result's wait says nothing more.
    QTest::newRow("acknowledgement and result come after their wait") << "late" << late << true << false;
    QTest::newRow("a refused read brings no result: a stray one answers nothing")
        << "refuse" << int(PendingResults::Answer::None) << false << false;
    QTest::newRow("the page gave the read up: its result is consumed")
        << "abandon" << int(PendingResults::Answer::Abandoned) << false << false;
}

void TestPendingResults::aResultIsTakenForTheRequestItAnswers()
{
    QFETCH(QString, fault);
    QFETCH(int, answer);
    QFETCH(bool, givenUp);
    QFETCH(bool, toldLate);

    LinkRig rig(QStringLiteral("PendingResults"), 20);
    // Answers that come are waited for as long as a loaded machine needs; the
    // wait is short only for what the row wants given up: the result, from
    // its acknowledgement on, or an acknowledgement kept until after its wait.
    if (fault == QLatin1String("withhold"))
        AnswerWaitSwitch::shortResultWait(&rig.link, &rig.logs, 0x01, 0x51, 1000);
    else
        rig.link.setAnswerWait(fault == QLatin1String("late") ? 1000 : AnswerWaitSwitch::GenerousWaitMs);
    QVERIFY(rig.openAndSync());
    rig.dongle.setResponder(RssiId, [](const QByteArray &frame) {
        return QList<QByteArray>{SimulatedDongle::acknowledgement(frame), rssiResult()};
    });
    if (fault == QLatin1String("drop"))
        rig.dongle.dropAcknowledgement(RssiId);
    else if (fault == QLatin1String("withhold"))
        rig.dongle.withholdResult(RssiId);
    else if (fault == QLatin1String("late"))
        rig.dongle.answerLate(RssiId);
    else if (fault == QLatin1String("refuse"))
        rig.dongle.refuse(RssiId, 0x0F);
    ResultPage page(rig);
    QVERIFY(page.send());
    QVERIFY(page.pending.awaits(Rssi, Condix));
    if (fault == QLatin1String("abandon"))
        page.pending.abandon(Rssi, Condix);

    if (givenUp) {
        QTRY_COMPARE(page.givenUp, QStringList{Rssi + QStringLiteral(" 1")});
        QVERIFY(!page.pending.awaits(Rssi));
        QVERIFY(page.pending.expects(Rssi, Condix));
        if (fault == QLatin1String("late"))
            rig.dongle.sendLateAnswers();
        else
            rig.dongle.sendUplink(rssiResult());
    } else if (fault == QLatin1String("refuse")) {
        QTRY_COMPARE(page.acknowledged, int(PageWire::Acknowledgement::Refused));
        QVERIFY(!page.pending.expects(Rssi, Condix));
        rig.dongle.sendUplink(rssiResult());
    }
    QTRY_COMPARE(page.answers.size(), 1);
    QCOMPARE(page.answers.first(), answer);
    QVERIFY(!page.pending.awaits(Rssi));
    QVERIFY(!page.pending.expects(Rssi, Condix));
    if (fault == QLatin1String("drop")) {
        // The acknowledgement's give-up gives nothing up: the result came.
        rig.link.setAnswerWait(1000);
        QTRY_COMPARE(rig.recorder->texts().filter(QStringLiteral("No acknowledgement came")).size(), 1);
        QVERIFY(page.givenUp.isEmpty());
    }
    QCOMPARE(rig.recorder->count(QStringLiteral("The dongle did not answer Get Connection RSSI (connection 1) within "
                                                "1 s; its result is no longer waited for.")),
             toldLate ? 1 : 0);
    if (!givenUp)
        QVERIFY(page.givenUp.isEmpty());
    // A repeat of the result answers nothing.
    rig.dongle.sendUplink(rssiResult());
    QTRY_COMPARE(page.answers.size(), 2);
    QCOMPARE(page.answers.last(), int(PendingResults::Answer::None));
}

void TestPendingResults::oneCrowdOfGiveUpsNeverEndsAnother_data()
{
    // After connection 1's RSSI read is given up, `perKey` requests of
    // `command` for each of `keys` keys (from 2 on) are given up too.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("perKey");
    // Connection 1's result is still taken as its late answer.
    QTest::addColumn<bool>("firstIsLate");

    const QString other = QStringLiteral("Create CIS");
    const int manyKeys = PendingResults::MaxGivenUpKeys + 10;
    QTest::newRow("many of one key of another command") << other << 1 << 200 << true;
    QTest::newRow("one each of many keys of another command") << other << manyKeys << 1 << true;
    QTest::newRow("many of another key of the same command") << Rssi << 1 << 200 << true;
    // The memory stays bounded: past its keys' bound a command forgets its oldest.
    QTest::newRow("one each of more keys of the same command than are kept") << Rssi << manyKeys << 1 << false;
}

// A dongle that answers nothing of a stream of requests gives up each one;
// the results still owed are kept per command and key, so the crowd ends no
// other request's late answer, and the memory stays bounded.
void TestPendingResults::oneCrowdOfGiveUpsNeverEndsAnother()
{
    QFETCH(QString, command);
    QFETCH(int, keys);
    QFETCH(int, perKey);
    QFETCH(bool, firstIsLate);

    LinkRig rig(QStringLiteral("PendingResults"));
    rig.link.setAnswerWait(100);
    ResultPage page(rig);
    page.pending.await(Rssi, Condix);
    QTRY_COMPARE(page.givenUp.size(), 1);
    for (int key = 2; key < 2 + keys; ++key) {
        for (int i = 0; i < perKey; ++i)
            page.pending.await(command, quint64(key));
    }
    QTRY_COMPARE(page.givenUp.size(), 1 + keys * perKey);

    QCOMPARE(page.pending.expects(Rssi, Condix), firstIsLate);
    QCOMPARE(page.pending.take(Rssi, Condix),
             firstIsLate ? PendingResults::Answer::Late : PendingResults::Answer::None);
    QCOMPARE(page.pending.take(Rssi, Condix), PendingResults::Answer::None);
    // Every give-up of the newest key waits for its own result, and no more.
    const quint64 newest = quint64(1 + keys);
    for (int i = 0; i < perKey; ++i)
        QCOMPARE(page.pending.take(command, newest), PendingResults::Answer::Late);
    QCOMPARE(page.pending.take(command, newest), PendingResults::Answer::None);
    // Only the oldest keys beyond the bound are forgotten.
    if (keys > 1) {
        const int kept = command == Rssi ? PendingResults::MaxGivenUpKeys - 1 : PendingResults::MaxGivenUpKeys;
        QCOMPARE(page.pending.take(command, 2),
                 keys <= kept ? PendingResults::Answer::Late : PendingResults::Answer::None);
    }
}

// Results owed to a page's abandoned requests are consumed before those of
// its other given-up requests of the same key, which then still count.
void TestPendingResults::abandonedGiveUpsAreConsumedFirst()
{
    LinkRig rig(QStringLiteral("PendingResults"));
    rig.link.setAnswerWait(100);
    ResultPage page(rig);
    page.pending.await(Rssi, Condix);
    page.pending.await(Rssi, Condix);
    page.pending.abandon(Rssi, Condix);
    page.pending.await(Rssi, Condix);
    QTRY_COMPARE(page.givenUp.size(), 1);
    QVERIFY(page.pending.expects(Rssi, Condix));
    QCOMPARE(page.pending.take(Rssi, Condix), PendingResults::Answer::Abandoned);
    QCOMPARE(page.pending.take(Rssi, Condix), PendingResults::Answer::Abandoned);
    QCOMPARE(page.pending.take(Rssi, Condix), PendingResults::Answer::Late);
    QVERIFY(!page.pending.expects(Rssi, Condix));
    QCOMPARE(page.pending.take(Rssi, Condix), PendingResults::Answer::None);
}

QTEST_MAIN(TestPendingResults)
#include "tst_pendingresults.moc"
