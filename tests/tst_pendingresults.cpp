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
    void givenUpRequestsStayBounded();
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

// A dongle that answers nothing leaves a page's memory of given-up requests
// flat: the oldest are forgotten, and their results answer nothing.
void TestPendingResults::givenUpRequestsStayBounded()
{
    LinkRig rig(QStringLiteral("PendingResults"));
    rig.link.setAnswerWait(100);
    ResultPage page(rig);
    const quint64 requests = PendingResults::MaxGivenUp + 5;
    for (quint64 key = 1; key <= requests; ++key)
        page.pending.await(Rssi, key);
    QTRY_COMPARE(page.givenUp.size(), int(requests));
    QCOMPARE(rig.recorder->texts().filter(QStringLiteral("The dongle did not answer Get Connection RSSI")).size(),
             int(requests));
    QCOMPARE(page.pending.take(Rssi, 1), PendingResults::Answer::None);
    QCOMPARE(page.pending.take(Rssi, requests), PendingResults::Answer::Late);
    QCOMPARE(page.pending.take(Rssi, requests), PendingResults::Answer::None);
    QCOMPARE(page.pending.take(Rssi, requests - PendingResults::MaxGivenUp + 1), PendingResults::Answer::Late);
    QCOMPARE(page.pending.take(Rssi, requests - PendingResults::MaxGivenUp), PendingResults::Answer::None);
}

QTEST_MAIN(TestPendingResults)
#include "tst_pendingresults.moc"
