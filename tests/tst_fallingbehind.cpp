#include "cheartbeat.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "connectionpages.h"
#include "cutil.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "pageregistry.h"
#include "serialportthread.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "uplinkrecorder.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

// A window that falls behind the dongle loses data, never a change of state.
// The reader is made slow on purpose: the GUI thread is stuck while the
// dongle sends, with a small bound on what may wait for it.
namespace {

constexpr int StormFrames = 2000;
// About ninety notifications.
constexpr qint64 SmallBacklogBytes = 8 * 1024;
constexpr int WaitMs = 60000;

const QByteArray PeerAddress = QByteArray::fromHex("c1c2c3c4c5c6");

// What the WARN lines logged so far say was dropped, summed.
struct Dropped
{
    qint64 frames = 0;
    qint64 reports = 0;
    qint64 notifications = 0;
    qint64 receivedData = 0;
    qint64 dongleLog = 0;
    qint64 readerLines = 0;
    qint64 stateFrames = 0; // from the ERROR lines of the state frames' own bound
    int lines = 0;

    qint64 ofKind(const QString &kind) const
    {
        if (kind == QLatin1String("reports"))
            return reports;
        if (kind == QLatin1String("notifications"))
            return notifications;
        if (kind == QLatin1String("received data"))
            return receivedData;
        return dongleLog;
    }
};

Dropped droppedIn(const QStringList &lines)
{
    static const QRegularExpression data(QStringLiteral(
        "^The program fell behind the dongle and dropped (\\d+) uplink frames \\((\\d+) advertising reports, "
        "(\\d+) notifications and indications, (\\d+) received data frames, (\\d+) dongle log lines\\) and "
        "(\\d+) reader log lines, the oldest first"));
    static const QRegularExpression state(QStringLiteral(
        "^The program fell behind the dongle by more than .* of connection events, results, acknowledgements "
        "and requests and dropped (\\d+) of them"));
    Dropped dropped;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = data.match(line);
        if (match.hasMatch()) {
            ++dropped.lines;
            dropped.frames += match.captured(1).toLongLong();
            dropped.reports += match.captured(2).toLongLong();
            dropped.notifications += match.captured(3).toLongLong();
            dropped.receivedData += match.captured(4).toLongLong();
            dropped.dongleLog += match.captured(5).toLongLong();
            dropped.readerLines += match.captured(6).toLongLong();
        }
        const QRegularExpressionMatch stateMatch = state.match(line);
        if (stateMatch.hasMatch())
            dropped.stateFrames += stateMatch.captured(1).toLongLong();
    }
    return dropped;
}

// The dongle sends while the GUI thread is stuck; the GUI thread goes on
// once the reader has cut the last frame sent, and has seen none of them.
bool sendWhileStuck(SimulatedDongle &dongle, SerialPortThread *reader, const QByteArray &frames,
                    const QByteArray &last)
{
    reader->watchArrivals(FrameBuilder::withoutChecksum(last));
    if (!dongle.sendBlocking(frames + last))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (reader->lastWatchedArrivalMs() < 0 && waited.elapsed() < WaitMs)
        QThread::msleep(1);
    return reader->lastWatchedArrivalMs() >= 0;
}

// One frame of a storm, with its checksum; `serial` makes each one distinct.
QByteArray stormFrame(const QString &kind, quint8 condix, int serial)
{
    const QByteArray tag = QByteArray::number(serial).rightJustified(6, '0');
    if (kind == QLatin1String("notifications")) {
        // condix, notification, handle 0x0010, a 20-byte value
        return FrameBuilder::uplink(0xDD, 0x03, 0x28,
                                    QByteArray(1, char(condix)) + QByteArray::fromHex("011000")
                                        + tag.leftJustified(20, '.'));
    }
    if (kind == QLatin1String("reports")) {
        SimAdvertiser advertiser;
        advertiser.addr = QByteArray::fromHex("a1a2a3a4a5a6");
        advertiser.name = "sensor-" + tag;
        return FrameBuilder::withChecksum(ScanBehaviour::advertisingReport(advertiser));
    }
    if (kind == QLatin1String("received data")) {
        // local CID 0x0040, credits 10, 20 bytes on the connection
        return FrameBuilder::uplink(0xDD, 0x04, 0x0A,
                                    QByteArray::fromHex("40000a001400") + QByteArray(1, char(condix))
                                        + tag.leftJustified(20, '.'));
    }
    return FrameBuilder::dongleLog("rx packet " + tag);
}

// The uplink ID of a frame as the reader hands it out ("dd0328").
QByteArray idOf(const QByteArray &frame)
{
    return frame.left(3).toHex();
}

} // namespace

class TestFallingBehind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerConnectionPages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void stateChangesInAStormAreKept_data();
    void stateChangesInAStormAreKept();
    void stateFramesPastTheirOwnBoundAreDroppedAndSaidSo();
    void peersThatComeAndGoWhileStuckLeaveOnlyTheirPages_data();
    void peersThatComeAndGoWhileStuckLeaveOnlyTheirPages();
};

void TestFallingBehind::stateChangesInAStormAreKept_data()
{
    QTest::addColumn<QString>("kind");      // what floods the link
    QTest::addColumn<bool>("disconnection"); // in the middle: the connection ends, else a peer connects

    QTest::newRow("disconnection amid notifications") << "notifications" << true;
    QTest::newRow("disconnection amid advertising reports") << "reports" << true;
    QTest::newRow("connection amid received SDUs") << "received data" << false;
    QTest::newRow("connection amid dongle log lines") << "dongle log" << false;
}

void TestFallingBehind::stateChangesInAStormAreKept()
{
    QFETCH(QString, kind);
    QFETCH(bool, disconnection);

    DongleTabRig rig(QStringLiteral("BehindDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    // Liveness is no subject here: a window that never catches up is told
    // by the checks below, not by the heartbeat's box.
    rig.widget->heartBeat()->stop();
    quint8 condix = 5;
    if (disconnection) {
        const int opened = lists->peerConnects(PeerAddress, 0);
        QVERIFY(opened >= 0);
        condix = quint8(opened);
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf<CLayerWidget>(), 1, WaitMs);
    }
    UplinkRecorder delivered(rig.widget->link());
    rig.widget->link()->portThread()->setBacklogLimits(SmallBacklogBytes, SerialPortThread::DefaultBacklogMs * 60);

    const QByteArray event = disconnection
        ? ListsBehaviour::disconnectionEvent(0, condix, ListsBehaviour::ReasonRemoteUser)
        : ListsBehaviour::connectionEvent(0, condix, PeerAddress, 0, 1);
    QByteArray storm;
    for (int i = 0; i < StormFrames; ++i)
        storm += stormFrame(kind, condix, i);
    storm += FrameBuilder::withChecksum(event);
    for (int i = StormFrames; i < 2 * StormFrames - 1; ++i)
        storm += stormFrame(kind, condix, i);
    // The heartbeat watches its answers the same way; it is stopped.
    QVERIFY(sendWhileStuck(*rig.dongle, rig.widget->link()->portThread(), storm,
                           stormFrame(kind, condix, 2 * StormFrames - 1)));

    // The connection's tab follows the dongle, however far behind the window was.
    QTRY_COMPARE_WITH_TIMEOUT(rig.countOf<CLayerWidget>(), disconnection ? 0 : 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(delivered.signalsOf(event).size() == 1, WaitMs);

    // Every frame of the storm was either handled or counted as dropped, by its kind.
    const QByteArray stormId = idOf(stormFrame(kind, condix, 0));
    const auto handled = [&] {
        int count = 0;
        for (const UplinkRecorder::Entry &entry : delivered.entries())
            count += idOf(entry.frame) == stormId ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(handled() + droppedIn(rig.log->texts()).ofKind(kind), qint64(2 * StormFrames),
                              WaitMs);
    const Dropped dropped = droppedIn(rig.log->texts());
    QVERIFY2(dropped.ofKind(kind) > 0, qPrintable(QString::number(handled())));
    QCOMPARE(dropped.frames, dropped.ofKind(kind));
    QCOMPARE(dropped.readerLines, 0);
    QCOMPARE(dropped.stateFrames, 0);
    // Everything was dropped before the window took the first frame: one line says it all.
    QCOMPARE(dropped.lines, 1);
}

// A window stuck for good still has a bound: past what a dongle could send
// of them, frames that change state are dropped too, and an ERROR line says so.
void TestFallingBehind::stateFramesPastTheirOwnBoundAreDroppedAndSaidSo()
{
    LinkRig rig(QStringLiteral("behind-state"));
    QVERIFY(rig.openAndSync());
    constexpr int Results = 200;
    rig.link.portThread()->setBacklogLimits(SerialPortThread::DefaultBacklogBytes, SerialPortThread::DefaultBacklogMs,
                                            1000);
    rig.uplinks.clear();
    // "Stop Scan" results, each distinct.
    const auto result = [](int i) {
        return FrameBuilder::uplink(0xDD, 0x01, 0x04, QByteArray(1, '\0') + QByteArray(1, char(i)));
    };
    QByteArray results;
    for (int i = 0; i < Results - 1; ++i)
        results += result(i);
    QVERIFY(sendWhileStuck(rig.dongle, rig.link.portThread(), results, result(Results - 1)));

    QTRY_COMPARE_WITH_TIMEOUT(rig.uplinks.count() + droppedIn(rig.recorder->texts()).stateFrames, qint64(Results),
                              WaitMs);
    const Dropped dropped = droppedIn(rig.recorder->texts());
    QVERIFY(dropped.stateFrames > 0);
    QCOMPARE(dropped.frames, 0);
    // The oldest went first: those kept come in order, up to the last one sent.
    const QVector<UplinkRecorder::Entry> kept = rig.uplinks.entries();
    QVERIFY(!kept.isEmpty());
    for (int i = 1; i < kept.size(); ++i)
        QVERIFY(quint8(kept.at(i - 1).frame.at(6)) < quint8(kept.at(i).frame.at(6)));
    QCOMPARE(quint8(kept.constLast().frame.at(6)), quint8(Results - 1));
    const QStringList errors = rig.recorder->texts().filter(QStringLiteral("of connection events"));
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.constFirst().startsWith(QStringLiteral("The program fell behind the dongle by more than 1000 "
                                                           "bytes of connection events")),
             qPrintable(errors.constFirst()));
}

void TestFallingBehind::peersThatComeAndGoWhileStuckLeaveOnlyTheirPages_data()
{
    QTest::addColumn<QStringList>("events"); // in order, amid advertising reports: "+<peer>" comes, "-" leaves
    QTest::addColumn<QString>("shown");      // the peer whose page stays, or none

    QTest::newRow("a peer comes and goes") << QStringList{"+1", "-"} << QString();
    QTest::newRow("one goes, the next comes on its condix") << QStringList{"+1", "-", "+2"} << QStringLiteral("2");
    QTest::newRow("two come and go in turn") << QStringList{"+1", "-", "+2", "-"} << QString();
}

// The soak's connection cycle with the window stuck through it: whatever
// came and went meanwhile, the tabs end as the dongle's connections are.
void TestFallingBehind::peersThatComeAndGoWhileStuckLeaveOnlyTheirPages()
{
    QFETCH(QStringList, events);
    QFETCH(QString, shown);

    DongleTabRig rig(QStringLiteral("BehindPeers"));
    QVERIFY(rig.start());
    rig.widget->heartBeat()->stop();
    rig.widget->link()->portThread()->setBacklogLimits(SmallBacklogBytes, SerialPortThread::DefaultBacklogMs * 60);

    constexpr quint8 Condix = 3;
    const auto peer = [](const QString &number) {
        return QByteArray::fromHex("c1c2c3c4c5") + QByteArray(1, char(number.toInt()));
    };
    QByteArray storm;
    int serial = 0;
    const auto reports = [&] {
        for (int i = 0; i < StormFrames / 4; ++i)
            storm += stormFrame(QStringLiteral("reports"), Condix, serial++);
    };
    for (const QString &event : events) {
        reports();
        storm += FrameBuilder::withChecksum(
            event.startsWith(QLatin1Char('+'))
                ? ListsBehaviour::connectionEvent(0, Condix, peer(event.mid(1)), 0, 1)
                : ListsBehaviour::disconnectionEvent(0, Condix, ListsBehaviour::ReasonRemoteUser));
    }
    reports();
    SerialPortThread *reader = rig.widget->link()->portThread();
    QVERIFY(sendWhileStuck(*rig.dongle, reader, storm, stormFrame(QStringLiteral("reports"), Condix, serial)));
    const qint64 lastArrivalMs = reader->lastWatchedArrivalMs();

    // Once the window has caught up, its tabs are what the dongle holds.
    QTRY_VERIFY_WITH_TIMEOUT(rig.widget->link()->heardUpToMs() > lastArrivalMs, WaitMs);
    QVERIFY(droppedIn(rig.log->texts()).reports > 0);
    QCOMPARE(rig.countOf<CLayerWidget>(), shown.isEmpty() ? 0 : 1);
    QCOMPARE(droppedIn(rig.log->texts()).stateFrames, 0);
    if (!shown.isEmpty()) {
        const int index = rig.tabs()->count() - 1;
        QVERIFY(qobject_cast<CLayerWidget *>(rig.tabs()->widget(index)));
        QCOMPARE(rig.tabs()->tabText(index),
                 QStringLiteral("Peer Address: ") + CUtil::colonHex(peer(shown), CUtil::Reversed));
    }
}

QTEST_MAIN(TestFallingBehind)
#include "tst_fallingbehind.moc"
