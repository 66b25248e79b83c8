#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "cheartbeat.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "connectionpages.h"
#include "csduwidget.h"
#include "cutil.h"
#include "datafolder.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "heldwindow.h"
#include "l2caprig.h"
#include "linkrig.h"
#include "maindonglewidget.h"
#include "manageciswidget.h"
#include "receivedatatablemodel.h"
#include "recordinglogger.h"
#include "pageregistry.h"
#include "serialportthread.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "slaveciswidget.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "ccommand.h"
#include "uplinkfield.h"
#include "uplinkheader.h"
#include "uplinkrecorder.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <memory>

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
    return HeldWindow::holdUntilCut(reader, WaitMs);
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

// Sees the frames and the drops of one layer, in the order the link tells them.
class OrderProbe : public QObject
{
public:
    QStringList seen;
    void frame(QByteArray frame)
    {
        if (UplinkHeader(frame).idKey() == 0xDD0104)
            seen << QStringLiteral("S%1").arg(quint8(frame.at(6)));
    }
    void dropped(const UplinkDrop &drop) { seen << QStringLiteral("x%1").arg(drop.frames); }
};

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
    void whatIsDroppedIsToldWhereItsDataIs_data();
    void whatIsDroppedIsToldWhereItsDataIs();
    void aMissingLineGoesWithItsData_data();
    void aMissingLineGoesWithItsData();
    void droppedSdusStillSpendTheirCredits_data();
    void droppedSdusStillSpendTheirCredits();
    void peersThatComeAndGoWhileStuckLeaveOnlyTheirPages_data();
    void peersThatComeAndGoWhileStuckLeaveOnlyTheirPages();
    void droppedIsoDataIsToldOnItsStreamsPanel();
    void dropsAreToldInTheirPlaceAmongTheFrames_data();
    void dropsAreToldInTheirPlaceAmongTheFrames();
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

void TestFallingBehind::whatIsDroppedIsToldWhereItsDataIs_data()
{
    QTest::addColumn<QString>("kind");   // what floods the link
    QTest::addColumn<QString>("dataKey"); // the frame's data field; empty: its payload
    QTest::addColumn<QString>("unit");

    QTest::newRow("reports, on the scanning page") << "reports" << "adv_data_response_data"
                                                    << "advertising reports";
    QTest::newRow("notifications, on the connection's GATT page") << "notifications" << "value" << "notifications";
    QTest::newRow("dongle log lines, in the dongle's log file") << "dongle log" << QString() << "dongle log lines";
}

// Not only the Tool Log: the page that shows the data says how many frames
// and bytes of it are missing.
void TestFallingBehind::whatIsDroppedIsToldWhereItsDataIs()
{
    QFETCH(QString, kind);
    QFETCH(QString, dataKey);
    QFETCH(QString, unit);

    DongleTabRig rig(QStringLiteral("BehindDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    auto *dongleLog = new RecordingLogger(QStringLiteral("dongle-recorder"), 0);
    rig.widget->logManager()->addDongleLogger(dongleLog);
    QVERIFY(rig.start());
    rig.widget->heartBeat()->stop();
    const int opened = lists->peerConnects(PeerAddress, 0);
    QVERIFY(opened >= 0);
    const quint8 condix = quint8(opened);
    QTRY_COMPARE_WITH_TIMEOUT(rig.countOf<CLayerWidget>(), 1, WaitMs);
    rig.widget->link()->portThread()->setBacklogLimits(SmallBacklogBytes, SerialPortThread::DefaultBacklogMs * 60);

    QByteArray storm;
    for (int i = 0; i < StormFrames - 1; ++i)
        storm += stormFrame(kind, condix, i);
    const QByteArray last = stormFrame(kind, condix, StormFrames - 1);
    QVERIFY(sendWhileStuck(*rig.dongle, rig.widget->link()->portThread(), storm, last));
    // Every drop happened before the window took its first frame: one line tells them all.
    QTRY_VERIFY_WITH_TIMEOUT(droppedIn(rig.log->texts()).ofKind(kind) > 0, WaitMs);
    const qint64 dropped = droppedIn(rig.log->texts()).ofKind(kind);
    const QByteArray frame = FrameBuilder::withoutChecksum(last);
    const qint64 bytesEach = dataKey.isEmpty() ? frame.size() - 5 : *UplinkField::tailSize(frame, dataKey);
    const QString missing = QStringLiteral("%1 %2, %3 bytes").arg(dropped).arg(unit).arg(dropped * bytesEach);

    if (kind == QLatin1String("dongle log")) {
        const auto lines = [&] { return dongleLog->texts().filter(QStringLiteral("are missing here")); };
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1, WaitMs);
        QCOMPARE(lines().constFirst(), QStringLiteral("[%1 dongle log lines (%2 bytes) are missing here: the program "
                                                    "fell behind the dongle and dropped them.]")
                                         .arg(dropped)
                                         .arg(dropped * bytesEach));
        return;
    }
    QWidget *page = kind == QLatin1String("reports") ? static_cast<QWidget *>(rig.widget->connectionWidget())
                                                     : rig.tabs()->findChild<CGattWidget *>();
    QVERIFY(page);
    const QLabel *label = page->findChild<QLabel *>(QStringLiteral("labelMissing"));
    QVERIFY(label);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(),
                              QStringLiteral("Missing: %1 (the program fell behind the dongle)").arg(missing), WaitMs);
}

void TestFallingBehind::aMissingLineGoesWithItsData_data()
{
    QTest::addColumn<QString>("kind");   // what floods the link
    QTest::addColumn<QString>("action"); // what empties the data the line speaks of

    QTest::newRow("reports, Start Scan") << "reports" << "Start Scan";
    QTest::newRow("reports, the dongle's reset") << "reports" << "reset";
    QTest::newRow("notifications, the GATT page's Clear") << "notifications" << "Clear";
    QTest::newRow("notifications, a new discovery") << "notifications" << "Discover";
}

// A page that empties its data says no more that some of it is missing; a
// later scan or discovery counts what it lacks from nothing.
void TestFallingBehind::aMissingLineGoesWithItsData()
{
    QFETCH(QString, kind);
    QFETCH(QString, action);

    DongleTabRig rig(QStringLiteral("BehindDongle"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    rig.widget->heartBeat()->stop();
    const int opened = lists->peerConnects(PeerAddress, 0);
    QVERIFY(opened >= 0);
    const quint8 condix = quint8(opened);
    QTRY_COMPARE_WITH_TIMEOUT(rig.countOf<CLayerWidget>(), 1, WaitMs);
    QVERIFY(rig.showActive());
    rig.widget->link()->portThread()->setBacklogLimits(SmallBacklogBytes, SerialPortThread::DefaultBacklogMs * 60);

    QByteArray storm;
    for (int i = 0; i < StormFrames - 1; ++i)
        storm += stormFrame(kind, condix, i);
    QVERIFY(sendWhileStuck(*rig.dongle, rig.widget->link()->portThread(), storm,
                           stormFrame(kind, condix, StormFrames - 1)));
    const bool scanning = kind == QLatin1String("reports");
    QWidget *page = scanning ? static_cast<QWidget *>(rig.widget->connectionWidget())
                             : rig.tabs()->findChild<CGattWidget *>();
    QVERIFY(page);
    const QLabel *label = page->findChild<QLabel *>(QStringLiteral("labelMissing"));
    QVERIFY(label);
    QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith(QStringLiteral("Missing: ")), WaitMs);
    for (int i = 0; i < rig.tabs()->count(); ++i) {
        if (rig.tabs()->widget(i) == page || rig.tabs()->widget(i)->isAncestorOf(page))
            rig.tabs()->setCurrentIndex(i);
    }

    if (action == QLatin1String("reset")) {
        rig.dongle->sendResetEvent();
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf<CLayerWidget>(), 0, WaitMs);
    } else {
        const char *button = action == QLatin1String("Start Scan") ? "buttonScan"
            : action == QLatin1String("Clear")                     ? "toolButton_clear"
                                                                   : "toolButton_dicoverAllAttr";
        auto *shown = page->findChild<QToolButton *>(QLatin1String(button));
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible() && shown->isEnabled());
        QTest::mouseClick(shown, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), WaitMs);
    QCOMPARE(label->text(), QString());
}

void TestFallingBehind::droppedSdusStillSpendTheirCredits_data()
{
    QTest::addColumn<qint64>("dataBound"); // bytes of data that may wait for the window
    QTest::addColumn<int>("kept");         // of the six SDUs, the newest this many fit in it
    QTest::addColumn<int>("returned");     // credits given back at once

    // A frame of a 200-byte SDU costs 276 bytes of the bound. Once the
    // dropped ones are counted, 15 of the 18 credits are spent and 5 left,
    // below the threshold; the newest SDU comes while that return is on its way.
    QTest::newRow("all but the newest dropped") << qint64(300) << 1 << 15;
    QTest::newRow("every one dropped") << qint64(0) << 0 << 18;
}

// An SDU the window never saw still took the peer's credits; unless they are
// counted, none is ever returned and the channel stalls for good. The page
// says what is missing where its data is.
void TestFallingBehind::droppedSdusStillSpendTheirCredits()
{
    QFETCH(qint64, dataBound);
    QFETCH(int, kept);
    QFETCH(int, returned);
    constexpr int Sent = 6;
    constexpr int SduBytes = 200;

    L2capRig rig;
    QVERIFY(rig.open());
    // Local MTU 600, MPS 100, 20 credits: each SDU takes 3; threshold 8.
    QVERIFY(rig.createChannel(64, 600, 100, 20));
    CSduWidget *sdu = rig.sdu(64);
    QVERIFY(sdu);
    SerialPortThread *reader = rig.rig.link.portThread();
    reader->setBacklogLimits(dataBound, SerialPortThread::DefaultBacklogMs);

    QByteArray all;
    QByteArray last;
    for (int i = 0; i < Sent; ++i) {
        const QByteArray data = QByteArray(SduBytes, char('a' + i));
        all += data;
        last = L2capBehaviour::receivedSdu(64, 3, data, 0);
    }
    // The window is held still while the peer sends them all.
    reader->watchArrivals(last);
    for (int i = 0; i < Sent; ++i)
        QVERIFY(rig.l2cap->peerSendsSdu(0, 64, all.mid(i * SduBytes, SduBytes)));
    QVERIFY(HeldWindow::holdUntilCut(reader, WaitMs));
    QCOMPARE(rig.l2cap->channel(0, 64).localCredits, qint64(2));
    reader->setBacklogLimits(SerialPortThread::DefaultBacklogBytes, SerialPortThread::DefaultBacklogMs);

    // The credits the peer spent come back to it: the channel goes on.
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@0B")).size() == 1; }, WaitMs));
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(QStringLiteral("04@0B")).constFirst()),
             QByteArray::fromHex("4000") + QByteArray(1, char(returned)) + QByteArray::fromHex("0000"));
    QVERIFY(L2capRig::waitUntil([&] { return rig.l2cap->channel(0, 64).localCredits == 2 + returned; }, WaitMs));
    QVERIFY(L2capRig::waitUntil([&] { return !sdu->isCreditReturnPending(); }, WaitMs));
    QCOMPARE(rig.page->channel(QStringLiteral("64")).localValues.value("Remaining Credits"),
             QString::number(2 + returned));
    QVERIFY(rig.l2cap->peerSendsSdu(0, 64, QByteArray::fromHex("abcd")));

    // What is missing is said on the page and beside its data file.
    const int dropped = Sent - kept;
    const QString missing = QStringLiteral("%1 SDUs, %2 bytes").arg(dropped).arg(dropped * SduBytes);
    QFile file(sdu->receiveFilePath());
    QVERIFY(L2capRig::waitUntil([&] { return file.size() == kept * SduBytes + 2; }, WaitMs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), all.right(kept * SduBytes) + QByteArray::fromHex("abcd"));
    const QLabel *label = sdu->findChild<QLabel *>(QStringLiteral("labelMissing"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Missing: %1 (the program fell behind the dongle)").arg(missing));
    QFile note(sdu->receiveFolder() + QStringLiteral("/missing.txt"));
    QVERIFY(note.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(note.readAll()),
             QStringLiteral("%1 missing after byte 0 of data.txt: the program fell behind the dongle and dropped "
                            "them.\n")
                 .arg(missing));
    const QStringList warnings = rig.rig.recorder->texts().filter(QStringLiteral("Channel 64: "));
    QVERIFY2(!warnings.filter(QStringLiteral("%1 received SDUs, %2 bytes were dropped")
                                  .arg(dropped)
                                  .arg(dropped * SduBytes))
                  .isEmpty(),
             qPrintable(warnings.join(QLatin1Char('\n'))));

    // The receive side's Clear: the page lacks nothing now, and the note goes
    // aside with the data it speaks of, under the same time.
    note.close();
    file.close();
    auto *clear = sdu->findChild<QPushButton *>(QStringLiteral("pushButtonRXClear"));
    QVERIFY(clear);
    clear->click();
    QVERIFY(label->isHidden());
    QCOMPARE(label->text(), QString());
    QDir folder(sdu->receiveFolder());
    QVERIFY(!folder.exists(QStringLiteral("missing.txt")));
    const QStringList keptData = folder.entryList({QStringLiteral("data-*.txt")});
    QCOMPARE(keptData.size(), 1);
    QString keptNote = keptData.constFirst();
    keptNote.replace(0, 4, QStringLiteral("missing"));
    QFile movedNote(folder.filePath(keptNote));
    QVERIFY2(movedNote.open(QIODevice::ReadOnly), qPrintable(folder.entryList().join(QLatin1Char(' '))));
    QVERIFY(movedNote.readAll().startsWith(missing.toUtf8() + " missing after byte 0 of data.txt"));
    QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("data.txt"))).size(), 0);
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

// Two streams' pages on one link: only the panel of the stream whose data
// was dropped says so, beside its view and its data file.
void TestFallingBehind::droppedIsoDataIsToldOnItsStreamsPanel()
{
    constexpr int Sent = 40;
    const QString dongleName = QStringLiteral("behind-iso-%1").arg(QCoreApplication::applicationPid());
    const auto established = [](quint16 handle) {
        QMap<QString, QByteArray> fields;
        CCommand::parseUpLinkCmd(nullptr, IsoBehaviour::cisEstablished(0, handle), fields);
        return fields;
    };
    LinkRig rig(QStringLiteral("behind-iso"), 2);
    IsoBehaviour::install(rig.dongle);
    QVERIFY(rig.openAndSync());
    SlaveCISWidget quiet(&rig.link, &rig.logs, nullptr, established(16), dongleName);
    auto flooded = std::make_unique<SlaveCISWidget>(&rig.link, &rig.logs, nullptr, established(0x123), dongleName);
    SerialPortThread *reader = rig.link.portThread();
    // Room for the newest ten.
    const QByteArray sample = IsoBehaviour::receiveIsoData(0x123, 0, 0, 0, QByteArray(100, 'x'));
    reader->setBacklogLimits(10 * (sample.size() + 64), SerialPortThread::DefaultBacklogMs);

    QByteArray frames;
    for (int i = 0; i < Sent; ++i)
        frames += FrameBuilder::withChecksum(IsoBehaviour::receiveIsoData(0x123, quint32(i), quint16(i), 0,
                                                                          QByteArray(100, char('a' + i % 26))));
    const QByteArray last = IsoBehaviour::receiveIsoData(0x123, Sent, Sent, 0, QByteArray(100, 'z'));
    QVERIFY(sendWhileStuck(rig.dongle, reader, frames, FrameBuilder::withChecksum(last)));

    QVERIFY(QTest::qWaitFor([&] { return flooded->panel()->receiveModel()->rowCount() == 10; }, WaitMs));
    const QString missing = QStringLiteral("%1 SDUs, %2 bytes").arg(Sent + 1 - 10).arg((Sent + 1 - 10) * 100);
    const QLabel *label = flooded->panel()->findChild<QLabel *>(QStringLiteral("labelMissing"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Missing: %1 (the program fell behind the dongle)").arg(missing));
    QCOMPARE(quiet.panel()->findChild<QLabel *>(QStringLiteral("labelMissing"))->text(), QString());
    const QString folder = Platform::dataFolder() + QLatin1Char('/') + dongleName;
    QFile note(folder + QStringLiteral("/ISO_receive_data/291/missing.txt"));
    QVERIFY(note.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(note.readAll()),
             QStringLiteral("%1 missing after byte 0 of data.txt: the program fell behind the dongle and dropped "
                            "them.\n")
                 .arg(missing));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/ISO_receive_data/16/missing.txt")));
    note.close();

    // The panel's Clear empties its table, not its file: the line goes, the
    // note beside the file stays.
    auto *clear = flooded->panel()->findChild<QPushButton *>(QStringLiteral("pushButton_clear"));
    QVERIFY(clear);
    clear->click();
    QVERIFY(label->isHidden());
    QCOMPARE(label->text(), QString());
    QDir received(folder + QStringLiteral("/ISO_receive_data/291"));
    QCOMPARE(received.entryList(QDir::Files), (QStringList{"data.txt", "missing.txt"}));

    // A new stream on the handle starts a new file: the note goes aside with
    // the data it speaks of, under the same time.
    flooded.reset();
    SlaveCISWidget next(&rig.link, &rig.logs, nullptr, established(0x123), dongleName);
    rig.dongle.sendUplink(IsoBehaviour::receiveIsoData(0x123, 0, 0, 0, QByteArray(3, 'n')));
    QVERIFY(QTest::qWaitFor([&] { return next.panel()->receiveModel()->rowCount() == 1; }, WaitMs));
    const QStringList kept = received.entryList({QStringLiteral("*-*.txt")}, QDir::Files, QDir::Name);
    QCOMPARE(kept.size(), 2);
    QVERIFY2(kept.at(0).startsWith(QLatin1String("data-"))
                 && kept.at(1) == QStringLiteral("missing") + kept.at(0).mid(4),
             qPrintable(kept.join(QLatin1Char(' '))));
    QVERIFY(!received.exists(QStringLiteral("missing.txt")));
    QDir(folder).removeRecursively();
}

void TestFallingBehind::dropsAreToldInTheirPlaceAmongTheFrames_data()
{
    QTest::addColumn<QString>("sent");     // S: a result, kept; D: a report, dropped
    QTest::addColumn<QString>("expected"); // Sn: the n-th result; xN: N reports dropped

    QTest::newRow("between results") << "SDDSDS" << "S0 x2 S1 x1 S2";
    QTest::newRow("before the first result") << "DDS" << "x2 S0";
    QTest::newRow("after the last result") << "SSDDD" << "S0 S1 x3";
    QTest::newRow("nothing but reports") << "DDDD" << "x4";
}

// A page counts what it lacks in order with what it holds: the credits of
// SDUs dropped before a channel's credit result come before that result.
void TestFallingBehind::dropsAreToldInTheirPlaceAmongTheFrames()
{
    QFETCH(QString, sent);
    QFETCH(QString, expected);

    LinkRig rig(QStringLiteral("behind-order"));
    QVERIFY(rig.openAndSync());
    OrderProbe probe;
    rig.link.router().subscribe(UplinkRouter::Rank::Dialog, &CMsg::sig_rcvGapMsg, &probe, &OrderProbe::frame);
    rig.link.router().subscribeDrops(UplinkRouter::Rank::Dialog, &CMsg::sig_rcvGapMsg, &probe, &OrderProbe::dropped);
    rig.link.portThread()->setBacklogLimits(0, SerialPortThread::DefaultBacklogMs);

    QByteArray frames;
    int results = 0;
    for (const QChar each : sent) {
        frames += each == QLatin1Char('S')
            ? FrameBuilder::uplink(0xDD, 0x01, 0x04, QByteArray(1, '\0') + QByteArray(1, char(results++)))
            : FrameBuilder::uplink(0xDD, 0x01, 0x02, QByteArray(30, 'r'));
    }
    // A frame of another layer closes the run, so the last drops are cut too.
    const QByteArray last = FrameBuilder::uplink(0xDD, 0x00, 0x7E, QByteArray(1, '\0'));
    QVERIFY(sendWhileStuck(rig.dongle, rig.link.portThread(), frames, last));
    QTRY_COMPARE_WITH_TIMEOUT(probe.seen.join(QLatin1Char(' ')), expected, WaitMs);
}

QTEST_MAIN(TestFallingBehind)
#include "tst_fallingbehind.moc"
