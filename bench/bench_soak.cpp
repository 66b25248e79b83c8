// A long run of the whole program at the serial line's rate: does it hold its
// memory and its answer time over hours? Five dongle tabs, each on a
// simulated dongle of its own. The dongles live in a child process (this
// program, started with --dongles), so neither their memory nor their work
// is counted. On every dongle:
//  - the tab scans, and the dongle reports 200 devices;
//  - a peer stays connected: it notifies a value and the page writes one of
//    its characteristics, the page sends SDUs on an L2CAP channel, and a CIS
//    the peer set up streams ISO data to the page;
//  - an advertising set is started and stopped, a step a second;
//  - another peer connects every 2 s, and its connection ends half a second
//    later, by the page's close button and by the peer in turn;
//  - the firmware logs 50 lines a second into the dongle log.
// The dongle keeps its line full (460800 baud 8N1: 46,080 B/s), the reports,
// notifications and ISO data sharing it; the program sends at its own pace,
// one frame per 100 ms send tick. The tabs run with the program's own
// settings, style sheet and pages, in one shown window whose current tab
// (and, every round, log pane) changes every 30 s, on a real event loop.
// Boxes nobody asked for are answered and counted. The run's log files and
// received data are emptied every minute, so an hour fits on the disk.
//
// Printed every minute: resident memory, the heap in use, the longest wait
// of the window in that minute, lines in each pane. At the end: the memory
// slope after the first two minutes against its goal (under 1 MB per 10
// minutes), the window's answer time, throughput against the line and the
// send tick, frames lost on the way, and what is still open.
//
//   bench_soak [minutes=10] [dongles=5] [--no-teardown]
// --no-teardown ends the process as the run ends, with everything still in
// place: under heaptrack, what is "leaked" is then what the run holds, and
// two runs of different lengths compared (heaptrack_print -d) show what grew.
#include "advertisingpages.h"
#include "advrig.h"
#include "benchprobe.h"
#include "cadvbasewidget.h"
#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "clogwidget.h"
#include "cmsg.h"
#include "csduwidget.h"
#include "datafolder.h"
#include "framebuilder.h"
#include "l2caprig.h"
#include "logger.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "programstartup.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_forms.h"
#include "simbehaviour_gatt.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "simulateddongle.h"
#include "manageciswidget.h"
#include "slaveciswidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr double LineBytesPerSecond = 46080.0; // 460800 baud, 8N1
constexpr double SendTicksPerSecond = 1000.0 / CMsg::DefaultSendIntervalMs;
constexpr quint16 ChannelCid = 64;
constexpr quint16 CisHandle = 0x60;
constexpr int SduBytes = 200;
constexpr int NotifiedBytes = 20;
constexpr int IsoSduBytes = 100;
constexpr int Devices = 200;
// Dongle log lines: 50 a second fill the dongle's pane well within the first minute.
constexpr int DongleLineMs = 20;
constexpr double GoalMbPer10Minutes = 1.0;

// What the dongles stream, each kind counted apart.
enum Kind { Reports, Notifications, IsoData, DongleLines, KindCount };
const char *const KindNames[KindCount] = {"advertising reports", "notifications", "ISO data", "dongle log lines"};

// ---------------------------------------------------------------------------
// The dongles' side (the child process)

// One simulated dongle and the air around it. Whatever the program has
// started (a scan, connections, a CIS) streams its frames in turn, as much
// as the line takes; a channel's peer grants credits as the page uses them.
class Peer : public QObject
{
public:
    explicit Peer(int index) : m_index(index)
    {
        installLinkBehaviour(m_dongle);
        installAppBehaviour(m_dongle);
        installFormsBehaviour(m_dongle);
        AdvertisingBehaviour::install(m_dongle);
        m_lists = ListsBehaviour::install(m_dongle);
        m_scan = installScanBehaviour(m_dongle);
        m_scan->followSyncsOf(m_lists);
        m_advertisers = ScanBehaviour::sampleAdvertisers(Devices);
        m_gatt = GattBehaviour::install(m_dongle);
        m_l2cap = L2capBehaviour::install(m_dongle);
        m_l2cap->setKeepDelivered(false);
        m_l2cap->setChannelPlan({512, 247, 32, L2capBehaviour::Success});
        m_iso = IsoBehaviour::install(m_dongle);
        m_dongle.setLineRate(true);
        connect(m_lists, &ListsBehaviour::connectionClosed, this, [this](quint8 condix) {
            m_notifiedHandles.remove(condix);
        });
        connect(&m_dongle, &SimulatedDongle::frameReceived, this, [this](const QByteArray &frame) {
            ++m_downlinkFrames[frame.size() > 1 ? quint8(frame.at(1)) & 0x0F : 0];
        });
        m_fill.setTimerType(Qt::PreciseTimer);
        connect(&m_fill, &QTimer::timeout, this, &Peer::fillLine);
        m_fill.start(2);
    }

    QString portPath() const { return m_dongle.portPath(); }
    SimulatedDongle &dongle() { return m_dongle; }
    ListsBehaviour *lists() const { return m_lists; }
    IsoBehaviour *iso() const { return m_iso; }
    void setStreaming(bool on) { m_streaming = on; }

    QString stats() const
    {
        QStringList fields{QStringLiteral("stats"), QString::number(m_index),
                           QString::number(m_dongle.uplinkBytesWritten()),
                           QString::number(m_dongle.downlinkBytesRead())};
        for (int kind = 0; kind < KindCount; ++kind)
            fields << QString::number(m_frames[kind]) << QString::number(m_bytes[kind]);
        for (qint64 frames : m_downlinkFrames)
            fields << QString::number(frames);
        return fields.join(QLatin1Char(' '));
    }

private:
    // A little more than the line carries in 5 ms: the dongle's answers to
    // commands wait behind no more than that.
    static constexpr int LowWaterBytes = 256;

    void fillLine()
    {
        const qint64 now = m_dongle.elapsedMs();
        if (now - m_lastClearMs >= 1000) {
            // The dongle keeps every frame it received for tests; not for an hour.
            m_dongle.clearReceived();
            m_lastClearMs = now;
        }
        for (const ListsBehaviour::Connection &connection : m_lists->connections()) {
            if (m_l2cap->hasChannel(connection.condix, ChannelCid)
                && m_l2cap->channel(connection.condix, ChannelCid).peerCredits < 8)
                m_l2cap->peerGrantsCredits(connection.condix, ChannelCid, 32);
        }
        if (!m_streaming)
            return;
        if (now >= m_nextDongleLineMs) {
            send(DongleLines, QByteArray());
            m_nextDongleLineMs = now + DongleLineMs;
        }
        int idle = 0;
        while (m_dongle.pendingUplinkBytes() < LowWaterBytes && idle < 3) {
            const Kind kind = Kind(m_turn++ % 3);
            const QByteArray frame = nextFrame(kind);
            if (frame.isEmpty()) {
                ++idle;
                continue;
            }
            idle = 0;
            send(kind, frame);
        }
    }

    void send(Kind kind, const QByteArray &frame)
    {
        if (kind == DongleLines) {
            const QByteArray text = "soak line " + QByteArray::number(m_frames[kind]);
            m_dongle.sendDongleLog(text);
            m_bytes[kind] += FrameBuilder::dongleLog(text, 0).size();
        } else {
            m_dongle.sendUplink(frame);
            m_bytes[kind] += frame.size() + 1;
        }
        ++m_frames[kind];
    }

    QByteArray nextFrame(Kind kind)
    {
        switch (kind) {
        case Reports:
            if (!m_scan->isScanning())
                return QByteArray();
            return ScanBehaviour::advertisingReport(m_advertisers.at(int(m_frames[Reports] % Devices)));
        case Notifications: {
            const QVector<ListsBehaviour::Connection> connections = m_lists->connections();
            if (connections.isEmpty())
                return QByteArray();
            const quint8 condix = connections.at(int(m_frames[Notifications] % connections.size())).condix;
            QByteArray value(NotifiedBytes, char(m_frames[Notifications] & 0xFF));
            return GattBehaviour::notificationEvent(condix, notifiedHandle(condix), value, false);
        }
        case IsoData: {
            const QList<quint16> streams = m_iso->establishedStreams();
            if (streams.isEmpty())
                return QByteArray();
            const quint32 number = quint32(m_frames[IsoData]);
            return IsoBehaviour::receiveIsoData(streams.at(int(number % quint32(streams.size()))), number * 10000u,
                                                quint16(number), 0, QByteArray(IsoSduBytes, char(number & 0xFF)));
        }
        default:
            return QByteArray();
        }
    }

    // The peer's value that can notify.
    quint16 notifiedHandle(quint8 condix)
    {
        if (!m_notifiedHandles.contains(condix)) {
            quint16 handle = 1;
            for (const GattDatabase::Attribute &attribute : m_gatt->database(condix).attributes()) {
                if (attribute.kind == GattDatabase::Value && (attribute.properties & 0x10)) {
                    handle = attribute.handle;
                    break;
                }
            }
            m_notifiedHandles.insert(condix, handle);
        }
        return m_notifiedHandles.value(condix);
    }

    int m_index;
    SimulatedDongle m_dongle;
    ScanBehaviour *m_scan = nullptr;
    ListsBehaviour *m_lists = nullptr;
    GattBehaviour *m_gatt = nullptr;
    L2capBehaviour *m_l2cap = nullptr;
    IsoBehaviour *m_iso = nullptr;
    QVector<SimAdvertiser> m_advertisers;
    QHash<quint8, quint16> m_notifiedHandles;
    QTimer m_fill;
    bool m_streaming = false;
    quint64 m_turn = 0;
    qint64 m_lastClearMs = 0;
    qint64 m_nextDongleLineMs = 0;
    std::array<qint64, KindCount> m_frames{};
    std::array<qint64, KindCount> m_bytes{};
    // By layer.
    std::array<qint64, 16> m_downlinkFrames{};
};

// The child: prints "port <path>" per dongle, then does what its standard
// input says, one command a line:
//   connect <dongle> <address hex>   a peer connects to the dongle's advertising
//   disconnect <dongle> <condix>     that peer leaves
//   cis <dongle> <condix> <handle>   the peer asks for a CIS
//   stream                           the streams start
//   quiet                            the streams stop
//   stats                            a "stats" line per dongle, then "end"
int runDongles(int argc, char **argv, int count)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<Peer>(i));
        if (!peers.back()->dongle().isValid()) {
            std::fprintf(stderr, "no pseudo-terminal could be opened\n");
            return 1;
        }
        std::printf("port %s\n", qPrintable(peers.back()->portPath()));
    }
    std::fflush(stdout);

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The program went away.
            app.quit();
            return;
        }
        input.append(buffer, int(got));
        for (int end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QList<QByteArray> words = input.left(end).trimmed().split(' ');
            input.remove(0, end + 1);
            const QByteArray &verb = words.value(0);
            Peer *peer = peers.at(size_t(qBound(0, words.value(1).toInt(), count - 1))).get();
            if (verb == "connect") {
                peer->lists()->peerConnects(QByteArray::fromHex(words.value(2)), 0);
            } else if (verb == "disconnect") {
                peer->lists()->peerDisconnects(quint8(words.value(2).toInt()));
            } else if (verb == "cis") {
                peer->iso()->requestCis(quint8(words.value(2).toInt()), quint16(words.value(3).toInt()), 1, 1);
            } else if (verb == "stream" || verb == "quiet") {
                for (auto &each : peers)
                    each->setStreaming(verb == "stream");
            } else if (verb == "stats") {
                for (auto &each : peers)
                    std::printf("%s\n", qPrintable(each->stats()));
                std::printf("end\n");
                std::fflush(stdout);
            }
        }
    });
    return app.exec();
}

// ---------------------------------------------------------------------------
// The program's side

// The dongles as the program's side sees them: their ports, and what they
// said they sent.
class Dongles : public QObject
{
public:
    struct Stats
    {
        qint64 uplinkBytes = 0;
        qint64 downlinkBytes = 0;
        std::array<qint64, KindCount> frames{};
        std::array<qint64, KindCount> bytes{};
        std::array<qint64, 16> downlinkFrames{};
    };

    bool start(int count)
    {
        connect(&m_process, &QProcess::readyReadStandardOutput, this, &Dongles::readLines);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--dongles"), QString::number(count)});
        if (!m_process.waitForStarted(5000))
            return false;
        m_stats.resize(size_t(count));
        return BenchProbe::waitOnEventLoop([&] { return m_ports.size() == count; }, 10000);
    }
    void stop()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QStringList ports() const { return m_ports; }
    void tell(const QString &line) { m_process.write(line.toLatin1() + '\n'); }
    // Asks for the counts and waits for them.
    bool refresh()
    {
        const int before = m_generation;
        tell(QStringLiteral("stats"));
        return BenchProbe::waitOnEventLoop([&] { return m_generation > before; }, 10000);
    }
    const Stats &stats(int dongle) const { return m_stats.at(size_t(dongle)); }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.value(0) == "port") {
                m_ports << QString::fromLocal8Bit(words.value(1));
            } else if (words.value(0) == "stats" && words.size() >= 4 + 2 * KindCount + 16) {
                Stats &stats = m_stats.at(size_t(words.value(1).toInt()));
                stats.uplinkBytes = words.value(2).toLongLong();
                stats.downlinkBytes = words.value(3).toLongLong();
                int at = 4;
                for (int kind = 0; kind < KindCount; ++kind) {
                    stats.frames[size_t(kind)] = words.value(at++).toLongLong();
                    stats.bytes[size_t(kind)] = words.value(at++).toLongLong();
                }
                for (qint64 &frames : stats.downlinkFrames)
                    frames = words.value(at++).toLongLong();
            } else if (words.value(0) == "end") {
                ++m_generation;
            }
        }
    }

    QProcess m_process;
    QStringList m_ports;
    std::vector<Stats> m_stats;
    int m_generation = 0;
};

// How long the window keeps a user waiting, in two ways: how late a 10 ms
// timer fires, and how long an event posted every 100 ms waits for its turn.
// Kept as histograms of whole milliseconds, so an hour costs no memory.
class Waits
{
public:
    void add(double ms)
    {
        m_worst = std::max(m_worst, ms);
        m_windowWorst = std::max(m_windowWorst, ms);
        ++m_counts[size_t(std::min<double>(ms, double(m_counts.size() - 1)))];
        ++m_total;
    }
    double worst() const { return m_worst; }
    // The worst since the last call.
    double takeWindowWorst()
    {
        const double worst = m_windowWorst;
        m_windowWorst = 0;
        return worst;
    }
    // At least this many whole milliseconds, for the p-quantile (0..1).
    int percentile(double p) const
    {
        const qint64 wanted = qint64(p * double(m_total));
        qint64 seen = 0;
        for (size_t ms = 0; ms < m_counts.size(); ++ms) {
            seen += m_counts[ms];
            if (seen > wanted)
                return int(ms);
        }
        return int(m_counts.size() - 1);
    }
    qint64 over(int ms) const
    {
        qint64 count = 0;
        for (size_t at = size_t(ms) + 1; at < m_counts.size(); ++at)
            count += m_counts[at];
        return count;
    }
    qint64 total() const { return m_total; }

private:
    std::array<qint64, 2001> m_counts{};
    qint64 m_total = 0;
    double m_worst = 0;
    double m_windowWorst = 0;
};

class AnswerProbe : public QObject
{
public:
    AnswerProbe()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double elapsedMs = double(m_sinceTick.nsecsElapsed()) / 1e6;
            m_sinceTick.restart();
            timer.add(std::max(0.0, elapsedMs - 10.0));
        });
        m_post.setInterval(100);
        connect(&m_post, &QTimer::timeout, this, [this] {
            const qint64 postedNs = m_clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                this, [this, postedNs] { posted.add(double(m_clock.nsecsElapsed() - postedNs) / 1e6); },
                Qt::QueuedConnection);
        });
    }
    void start()
    {
        m_clock.start();
        m_sinceTick.start();
        m_tick.start();
        m_post.start();
    }
    void stop()
    {
        m_tick.stop();
        m_post.stop();
    }

    Waits timer;
    Waits posted;

private:
    QTimer m_tick;
    QTimer m_post;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
};

// Counts what the link says it dropped when it fell behind: the lines that
// tell of it, and the first number in each.
class DropLines : public Logger
{
public:
    DropLines() : Logger(QStringLiteral("soak drops"), LogLevel::Warn, TypeDummy) {}
    void log(const QString &text, int) override
    {
        if (!text.contains(QLatin1String("fell behind")))
            return;
        ++lines;
        last = text;
    }
    void clear() override {}
    qint64 lines = 0;
    QString last;
};

double heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

template <typename Page>
QList<Page *> pagesOf(MainDongleWidget *widget)
{
    QList<Page *> pages;
    QTabWidget *tabs = widget->pageTabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *page = qobject_cast<Page *>(tabs->widget(i)))
            pages << page;
    }
    return pages;
}

// One dongle tab and what the run does with it.
struct Tab
{
    int index = 0;
    MainDongleWidget *widget = nullptr;
    QPointer<CLayerWidget> steady;
    QPointer<QPushButton> write;
    QPointer<CSduWidget> sdu;
    QPointer<QPushButton> sendSdu;
    QPointer<QWidget> cis;
    QPointer<QToolButton> advertise;
    QPointer<CLogWidget> toolLog;
    QPointer<CLogWidget> dongleLog;
    DropLines *drops = nullptr;

    // The connection made and ended over and over.
    enum class Cycle { Idle, Waiting, Asked, Open, Ending };
    Cycle cycle = Cycle::Idle;
    QPointer<CLayerWidget> cycling;
    quint8 cyclingCondix = 0;
    qint64 askedMs = 0;
    qint64 sinceMs = 0;
    int peerNumber = 0;
    int connectionsEnded = 0;
    int connectionsFailed = 0;

    QString advertiseText;
    qint64 advertisePressedMs = -100000;
    int advertisingCycles = 0;
    int advertisingStuck = 0;
    qint64 writes = 0;
    qint64 sdus = 0;
    std::array<qint64, KindCount> delivered{};
};

// Dongle n, peer k: an address of its own.
QString peerAddress(int dongle, int peer)
{
    QByteArray address = QByteArray::fromHex("C0C1C2C3");
    address.append(char(dongle));
    address.append(char(peer & 0xFF));
    return QString::fromLatin1(address.toHex());
}

QString paneFigures(const CLogWidget *pane)
{
    if (!pane)
        return QStringLiteral("-");
    const QTextDocument *document = pane->getTextBrowser()->document();
    return QStringLiteral("%1 lines/%2 formats").arg(document->blockCount()).arg(document->allFormats().size());
}

class Soak
{
public:
    Soak(int minutes, int dongles, bool teardown) : m_seconds(minutes * 60), m_count(dongles), m_teardown(teardown)
    {
    }

    int run()
    {
        if (!m_dongles.start(m_count)) {
            std::fprintf(stderr, "the simulated dongles did not start\n");
            return 1;
        }
        std::printf("soak: %d dongle tabs for %d s; dongles at the line rate (%.0f B/s), the program at its send "
                    "tick (%d ms)\n",
                    m_count, m_seconds, LineBytesPerSecond, CMsg::DefaultSendIntervalMs);
        m_window.resize(1400, 900);
        m_window.show();
        for (int i = 0; i < m_count; ++i) {
            if (!setUp(i)) {
                m_dongles.stop();
                return 1;
            }
        }
        m_window.setCurrentIndex(0);
        std::printf("set up; the run starts\n");
        std::fflush(stdout);
        const bool ran = measure();
        report();
        if (!m_teardown) {
            m_dongles.stop();
            std::_Exit(ran ? 0 : 1);
        }
        cleanUp();
        return ran ? 0 : 1;
    }

private:
    static bool waitFor(const char *what, const std::function<bool()> &done, int timeoutMs = 20000)
    {
        if (BenchProbe::waitOnEventLoop(done, timeoutMs))
            return true;
        std::fprintf(stderr, "%s: did not happen within %d ms\n", what, timeoutMs);
        return false;
    }

    bool setUp(int index)
    {
        m_tabs.push_back(std::make_unique<Tab>());
        Tab &tab = *m_tabs.back();
        tab.index = index;
        tab.widget = new MainDongleWidget(QStringLiteral("Soak%1").arg(index + 1));
        tab.drops = new DropLines;
        tab.widget->logManager()->addLogger(tab.drops);
        tab.widget->initWidgets();
        m_window.addTab(tab.widget, tab.widget->dongleName());
        m_window.setCurrentWidget(tab.widget);
        // Counted from the start: whatever the dongle streams is counted too.
        countDeliveries(tab);
        CMsg *link = tab.widget->link();
        if (link->openPort(m_dongles.ports().at(index)) != 0) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(m_dongles.ports().at(index)));
            return false;
        }
        tab.widget->onConnectionStatusChanged(true);
        if (!waitFor("the dongle's device type", [&] { return tab.widget->deviceType() == 1; }))
            return false;
        // The dongle log's pane is made when first looked at.
        showLog(tab, QStringLiteral("tab_dongleLog"));
        if (!waitFor("the dongle log's pane", [&] { return findPanes(tab); }))
            return false;
        showLog(tab, QStringLiteral("tab_toolLog"));

        // Scanning.
        CConnectionWidget *scanning = tab.widget->connectionWidget();
        scanning->findChild<QToolButton *>(QStringLiteral("buttonScan"))->click();
        if (!waitFor("the scan", [&] { return scanning->isScanning(); }))
            return false;

        // The peer that stays.
        m_dongles.tell(QStringLiteral("connect %1 %2").arg(index).arg(peerAddress(index, 0)));
        if (!waitFor("the steady connection", [&] { return !pagesOf<CLayerWidget>(tab.widget).isEmpty(); }))
            return false;
        tab.steady = pagesOf<CLayerWidget>(tab.widget).first();
        return setUpGatt(tab) && setUpChannel(tab) && setUpCis(tab) && setUpAdvertising(tab);
    }

    static void showLog(Tab &tab, const QString &name)
    {
        QWidget *page = tab.widget->findChild<QWidget *>(name);
        for (QWidget *parent = page ? page->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
                tabs->setCurrentWidget(page);
                return;
            }
        }
    }

    static bool findPanes(Tab &tab)
    {
        for (CLogWidget *pane : tab.widget->findChildren<CLogWidget *>()) {
            if (pane->m_label_title->text() == QLatin1String("Tool Log"))
                tab.toolLog = pane;
            else if (pane->m_label_title->text() == QLatin1String("Dongle Log"))
                tab.dongleLog = pane;
        }
        return tab.toolLog && tab.dongleLog;
    }

    void countDeliveries(Tab &tab)
    {
        const QByteArray report = ScanBehaviour::advertisingReport(SimAdvertiser()).left(3);
        const QByteArray notification = GattBehaviour::notificationEvent(0, 1, "x", false).left(3);
        const QByteArray iso = IsoBehaviour::receiveIsoData(CisHandle, 0, 0, 0, "x").left(3);
        Tab *counted = &tab;
        CMsg *link = tab.widget->link();
        QObject::connect(link, &CMsg::sig_rcvGapMsg, [counted, report](const QByteArray &frame) {
            if (frame.startsWith(report))
                ++counted->delivered[Reports];
        });
        QObject::connect(link, &CMsg::sig_rcvGattMsg, [counted, notification](const QByteArray &frame) {
            if (frame.startsWith(notification))
                ++counted->delivered[Notifications];
        });
        QObject::connect(link, &CMsg::sig_rcvBIGCIGMsg, [counted, iso](const QByteArray &frame) {
            if (frame.startsWith(iso))
                ++counted->delivered[IsoData];
        });
        QObject::connect(link, &CMsg::sig_rcvDongleLog, [counted](const QByteArray &) {
            ++counted->delivered[DongleLines];
        });
    }

    // The peer's attributes found, and one that can be written shown.
    bool setUpGatt(Tab &tab)
    {
        CGattWidget *gatt = tab.steady->gattWidget();
        gatt->findChild<QToolButton *>(QStringLiteral("toolButton_dicoverAllAttr"))->click();
        auto *tree = gatt->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *write = gatt->findChild<QPushButton *>(QStringLiteral("pb_write"));
        const std::function<bool(const QModelIndex &)> pressWritable = [&](const QModelIndex &parent) {
            QAbstractItemModel *model = tree->model();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                emit tree->pressed(index);
                if (write->isEnabled() || pressWritable(index))
                    return true;
            }
            return false;
        };
        if (!waitFor("a writable attribute", [&] { return pressWritable(QModelIndex()); }))
            return false;
        gatt->findChild<QTextEdit *>(QStringLiteral("textEdit_value"))
            ->setPlainText(QString::fromLatin1(QByteArray(NotifiedBytes, '\x5A').toHex()));
        tab.write = write;
        return true;
    }

    bool setUpChannel(Tab &tab)
    {
        auto *channels = tab.steady->findChild<CL2capWidget *>();
        ModalAnswerer answerer;
        answerer.answerWith([](QWidget *dialog) {
            L2capRig::setFormField(dialog, QStringLiteral("LE PSM"), QStringLiteral("128"));
            L2capRig::setFormField(dialog, QStringLiteral("Local CID"), QString::number(ChannelCid));
            L2capRig::setFormField(dialog, QStringLiteral("MTU"), QStringLiteral("512"));
            L2capRig::setFormField(dialog, QStringLiteral("MPS"), QStringLiteral("247"));
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
        });
        channels->on_toolButtonAdd_clicked();
        const QString key = QString::number(ChannelCid);
        if (!answerer.waitUntilAnswered()
            || !waitFor("the L2CAP channel", [&] { return channels->openChannels().contains(key); }))
            return false;
        tab.sdu = channels->sduWidget(key);
        QByteArray sdu(SduBytes, '\0');
        for (int i = 0; i < SduBytes; ++i)
            sdu[i] = char(i);
        tab.sdu->findChild<QTextEdit *>(QStringLiteral("textEditTX"))->setPlainText(QString::fromLatin1(sdu.toHex()));
        tab.sendSdu = tab.sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSend"));
        return true;
    }

    bool setUpCis(Tab &tab)
    {
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("pushButton_accept"));
        m_dongles.tell(QStringLiteral("cis %1 %2 %3").arg(tab.index).arg(tab.steady->condix()).arg(CisHandle));
        if (!answerer.waitUntilAnswered()
            || !waitFor("the CIS page", [&] { return !pagesOf<SlaveCISWidget>(tab.widget).isEmpty(); }))
            return false;
        tab.cis = pagesOf<SlaveCISWidget>(tab.widget).first();
        return true;
    }

    bool setUpAdvertising(Tab &tab)
    {
        QWidget *page = tab.widget->advertisingPage();
        QTabWidget *pages = tab.widget->pageTabWidget();
        pages->setCurrentIndex(pages->indexOf(page->parentWidget()) >= 0 ? pages->indexOf(page->parentWidget()) : 1);
        ModalAnswerer answerer;
        answerer.answerWith([](QWidget *dialog) {
            dialog->findChild<QComboBox *>(QStringLiteral("comboBox_AdvType"))
                ->setCurrentText(QStringLiteral("Legacy Advertising"));
            dialog->findChild<QComboBox *>(QStringLiteral("comboBox_AdvIndex"))->setCurrentText(QStringLiteral("0"));
            dialog->findChild<QPushButton *>(QStringLiteral("PB_AddAdv"))->click();
        });
        page->findChild<QToolButton *>(QStringLiteral("btnAddAdvList"))->click();
        if (!answerer.waitUntilAnswered())
            return false;
        AdvForms::apply(AdvPageDriver::shownForm(page), {QStringLiteral("adv:Complete Local Name=soak")});
        AdvPageDriver::press(page, 0);
        tab.advertise = page->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
        tab.advertiseText = tab.advertise->text();
        pages->setCurrentIndex(0);
        return true;
    }

    // What the user does, at the program's pace: a write and an SDU in turn,
    // as long as the link's queue is short.
    void sendTick()
    {
        for (auto &each : m_tabs) {
            Tab &tab = *each;
            if (tab.widget->link()->queuedFrames() >= 2)
                continue;
            const bool canWrite = tab.write && tab.write->isEnabled();
            const bool canSend = tab.sdu && tab.sendSdu && !tab.sdu->isSending() && !tab.sdu->isResultOwed();
            const bool sduTurn = (tab.writes + tab.sdus) % 2 == 1;
            if (canSend && (sduTurn || !canWrite)) {
                tab.sendSdu->click();
                ++tab.sdus;
            } else if (canWrite) {
                tab.write->click();
                ++tab.writes;
            }
        }
    }

    // Start, then stop, then start: each press once the one before it took
    // effect (the button shows the other step), or after 10 s without.
    void advertisingTick(qint64 now)
    {
        for (auto &each : m_tabs) {
            Tab &tab = *each;
            if (!tab.advertise)
                continue;
            const QString text = tab.advertise->text();
            const bool tookEffect = text != tab.advertiseText;
            if (tookEffect && tab.advertiseText == QLatin1String("Stop Advertising"))
                ++tab.advertisingCycles;
            if (!tookEffect && now - tab.advertisePressedMs < 10000)
                continue;
            if (!tookEffect && tab.advertisePressedMs >= 0)
                ++tab.advertisingStuck;
            tab.advertiseText = text;
            tab.advertisePressedMs = now;
            tab.advertise->click();
        }
    }

    // Every 2 s each tab's peer connects, 200 ms after the tab before (five
    // pages are not made in one go), and its connection ends half a second
    // later. Once all have ended (and the boxes of the cycle are closed and
    // gone), memory is sampled: always at the same point of the cycle, so
    // pages and boxes that come and go make no noise in the slope.
    void connectionTick(qint64 now)
    {
        bool allIdle = true;
        for (auto &each : m_tabs)
            allIdle = allIdle && each->cycle == Tab::Cycle::Idle;
        if (allIdle) {
            if (m_cycleSampling == CycleSampling::Due) {
                sweepBoxes();
                m_cycleSampling = CycleSampling::Swept;
            } else if (m_cycleSampling == CycleSampling::Swept) {
                sample(now);
                m_cycleSampling = CycleSampling::Done;
            }
            if (now - m_cycleStartMs >= 2000 && m_cycleSampling == CycleSampling::Done) {
                m_cycleStartMs = now;
                m_cycleSampling = CycleSampling::Due;
                for (auto &each : m_tabs) {
                    each->askedMs = now + 200 * each->index;
                    each->cycle = Tab::Cycle::Waiting;
                }
            }
            return;
        }
        for (auto &each : m_tabs) {
            Tab &tab = *each;
            switch (tab.cycle) {
            case Tab::Cycle::Idle:
                break;
            case Tab::Cycle::Waiting:
                if (now < tab.askedMs)
                    break;
                tab.peerNumber = tab.peerNumber % 250 + 1;
                m_dongles.tell(
                    QStringLiteral("connect %1 %2").arg(tab.index).arg(peerAddress(tab.index, tab.peerNumber)));
                tab.cycle = Tab::Cycle::Asked;
                break;
            case Tab::Cycle::Asked:
                for (CLayerWidget *page : pagesOf<CLayerWidget>(tab.widget)) {
                    if (page != tab.steady) {
                        tab.cycling = page;
                        tab.cyclingCondix = page->condix();
                        tab.sinceMs = now;
                        tab.cycle = Tab::Cycle::Open;
                    }
                }
                if (tab.cycle == Tab::Cycle::Asked && now - tab.askedMs > 10000) {
                    ++tab.connectionsFailed;
                    tab.cycle = Tab::Cycle::Idle;
                }
                break;
            case Tab::Cycle::Open:
                if (now - tab.sinceMs < 500)
                    break;
                if (!tab.cycling) {
                    ++tab.connectionsFailed;
                    tab.cycle = Tab::Cycle::Idle;
                    break;
                }
                if (tab.connectionsEnded % 2 == 0) {
                    // The user closes the page.
                    QTabWidget *tabs = tab.widget->pageTabWidget();
                    auto *close = qobject_cast<QToolButton *>(
                        tabs->tabBar()->tabButton(tabs->indexOf(tab.cycling), QTabBar::RightSide));
                    if (close)
                        close->click();
                } else {
                    m_dongles.tell(QStringLiteral("disconnect %1 %2").arg(tab.index).arg(tab.cyclingCondix));
                }
                tab.sinceMs = now;
                tab.cycle = Tab::Cycle::Ending;
                break;
            case Tab::Cycle::Ending:
                if (!tab.cycling && pagesOf<CLayerWidget>(tab.widget).size() == 1) {
                    ++tab.connectionsEnded;
                    tab.cycle = Tab::Cycle::Idle;
                } else if (now - tab.sinceMs > 10000) {
                    ++tab.connectionsFailed;
                    tab.cycle = Tab::Cycle::Idle;
                }
                break;
            }
        }
    }

    // Boxes nobody asked for: told at the end, and closed so the run goes on.
    void sweepBoxes()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget == &m_window || !widget->isVisible())
                continue;
            const ModalAnswerer::Seen seen = ModalAnswerer::describe(widget);
            ++m_boxes[seen.title + QStringLiteral(": ") + seen.text.section(QLatin1Char('\n'), 0, 0).left(120)];
            // As a user would: OK where the box has it.
            auto *ok = widget->findChild<QPushButton *>(QStringLiteral("m_pbOk"));
            if (ok && ok->isVisible())
                ok->click();
            else
                widget->close();
        }
    }

    // At the line rate the log files and the received ISO data grow by about
    // a megabyte a second per dongle; emptied every minute, the disk holds
    // an hour's run. The program writes on at the end of each file.
    void emptyFiles()
    {
        for (auto &each : m_tabs) {
            const Tab &tab = *each;
            // Every part of each log: past its roll-over size a log goes on in "UI_log-2.txt".
            const QDir logs(tab.widget->logManager()->logDir());
            QStringList files;
            for (const QString &name : logs.entryList(QDir::Files))
                files << logs.filePath(name);
            if (auto *cis = qobject_cast<SlaveCISWidget *>(tab.cis.data()))
                files << cis->panel()->receiveFilePath();
            for (const QString &file : files)
                ::truncate(QFile::encodeName(file).constData(), 0);
        }
    }

    // Freed heap pages are handed back first: resident memory then shows what
    // the program holds, not when the allocator last returned pages (which
    // moves it in steps of megabytes, whatever the trend).
    void sample(qint64 ms)
    {
        BenchProbe::releaseFreeHeap();
        m_times.push_back(double(ms) / 1000.0);
        m_resident.push_back(double(BenchProbe::residentKiB()));
        m_heap.push_back(heapInUseKiB());
    }

    void printMinute(qint64 ms)
    {
        std::printf("%5.1f min: resident %.1f MiB, heap in use %.1f MiB, %d widgets; longest wait %.0f ms "
                    "(timer), %.0f ms (posted); load %s\n",
                    double(ms) / 60000.0, m_resident.back() / 1024.0, m_heap.back() / 1024.0,
                    QApplication::allWidgets().size(), m_probe.timer.takeWindowWorst(),
                    m_probe.posted.takeWindowWorst(), qPrintable(loadAverage()));
        for (auto &each : m_tabs) {
            const Tab &tab = *each;
            std::printf("   %s: tool log %s, dongle log %s; %d tabs; connections ended %d (failed %d), "
                        "advertising cycles %d\n",
                        qPrintable(tab.widget->dongleName()), qPrintable(paneFigures(tab.toolLog)),
                        qPrintable(paneFigures(tab.dongleLog)), tab.widget->pageTabWidget()->count(),
                        tab.connectionsEnded, tab.connectionsFailed, tab.advertisingCycles);
        }
        std::fflush(stdout);
    }

    static QString loadAverage()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                              : QStringLiteral("?");
    }

    bool measure()
    {
        m_dongles.tell(QStringLiteral("stream"));
        m_dongles.refresh();
        m_before.clear();
        for (int i = 0; i < m_count; ++i)
            m_before.push_back(m_dongles.stats(i));
        // A sample every cycle of 2 s or more.
        m_times.reserve(size_t(m_seconds / 2 + 10));
        m_resident.reserve(m_times.capacity());
        m_heap.reserve(m_times.capacity());

        QElapsedTimer clock;
        clock.start();
        m_probe.start();
        QTimer send;
        QObject::connect(&send, &QTimer::timeout, [this] { sendTick(); });
        send.start(CMsg::DefaultSendIntervalMs);
        QTimer advertising;
        QObject::connect(&advertising, &QTimer::timeout, [&] { advertisingTick(clock.elapsed()); });
        advertising.start(1000);
        QTimer connections;
        QObject::connect(&connections, &QTimer::timeout, [&] { connectionTick(clock.elapsed()); });
        connections.start(250);
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [this] { sweepBoxes(); });
        boxes.start(1000);
        QTimer shown;
        QObject::connect(&shown, &QTimer::timeout, [this] {
            const int next = (m_window.currentIndex() + 1) % m_window.count();
            // Each round the other log pane is looked at.
            if (next == 0)
                m_dongleLogShown = !m_dongleLogShown;
            m_window.setCurrentIndex(next);
            showLog(*m_tabs[size_t(next)], m_dongleLogShown ? QStringLiteral("tab_dongleLog") : QStringLiteral("tab_toolLog"));
        });
        shown.start(30000);
        QEventLoop loop;
        QTimer minutes;
        qint64 nextPrintMs = 60000;
        sample(0);
        QObject::connect(&minutes, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (now >= nextPrintMs) {
                emptyFiles();
                printMinute(now);
                nextPrintMs += 60000;
            }
            if (now >= qint64(m_seconds) * 1000)
                loop.quit();
        });
        minutes.start(1000);
        loop.exec();
        m_elapsedS = double(clock.elapsed()) / 1000.0;
        send.stop();
        advertising.stop();
        connections.stop();
        shown.stop();
        minutes.stop();
        m_probe.stop();

        // What was on its way arrives; then the counts are compared.
        m_dongles.tell(QStringLiteral("quiet"));
        BenchProbe::runEventLoopFor(2000);
        m_dongles.refresh();
        const auto lost = [&] {
            qint64 missing = 0;
            for (int i = 0; i < m_count; ++i) {
                for (int kind = 0; kind < KindCount; ++kind)
                    missing += m_dongles.stats(i).frames[size_t(kind)] - m_tabs[size_t(i)]->delivered[size_t(kind)];
            }
            return missing;
        };
        BenchProbe::waitOnEventLoop([&] { return lost() <= 0; }, 30000, 100);
        boxes.stop();
        return true;
    }

    // Least squares, in KiB per second, of the samples from `fromS` on.
    double slope(const std::vector<double> &values, double fromS) const
    {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < m_times.size(); ++i) {
            if (m_times[i] < fromS)
                continue;
            n += 1;
            sx += m_times[i];
            sy += values[i];
            sxx += m_times[i] * m_times[i];
            sxy += m_times[i] * values[i];
        }
        const double d = n * sxx - sx * sx;
        return n >= 2 && d > 0 ? (n * sxy - sx * sy) / d : 0.0;
    }

    void report()
    {
        std::printf("\n== after %.1f min\n", m_elapsedS / 60.0);
        const double from = std::min(120.0, m_elapsedS / 2);
        const double residentSlope = slope(m_resident, from) * 600.0 / 1024.0;
        const double heapSlope = slope(m_heap, from) * 600.0 / 1024.0;
        const size_t atTwoMinutes = std::min(
            m_resident.size() - 1, size_t(std::lower_bound(m_times.begin(), m_times.end(), 120.0) - m_times.begin()));
        std::printf("resident memory: %.1f MiB at the start, %.1f MiB at 2 min, %.1f MiB at the end (%zu samples, "
                    "each once every connection of the cycle has ended)\n",
                    m_resident.front() / 1024.0, m_resident[atTwoMinutes] / 1024.0, m_resident.back() / 1024.0,
                    m_resident.size());
        std::printf("memory slope after %.0f s: resident %.2f MiB per 10 min, heap in use %.2f MiB per 10 min "
                    "(goal: under %.0f MB per 10 min): %s\n",
                    from, residentSlope, heapSlope, GoalMbPer10Minutes,
                    residentSlope * 1.048576 < GoalMbPer10Minutes ? "met" : "NOT MET");
        std::printf("window's answer: a 10 ms timer late by %d ms at the median, %d ms at the 99th percentile, "
                    "%d ms at the 99.9th, %.0f ms at worst (%lld over 100 ms of %lld)\n",
                    m_probe.timer.percentile(0.5), m_probe.timer.percentile(0.99), m_probe.timer.percentile(0.999),
                    m_probe.timer.worst(), static_cast<long long>(m_probe.timer.over(100)),
                    static_cast<long long>(m_probe.timer.total()));
        std::printf("window's answer: an event posted every 100 ms waited %d ms at the median, %d ms at the 99th "
                    "percentile, %.0f ms at worst\n",
                    m_probe.posted.percentile(0.5), m_probe.posted.percentile(0.99), m_probe.posted.worst());

        qint64 lostTotal = 0;
        for (int i = 0; i < m_count; ++i) {
            const Tab &tab = *m_tabs[size_t(i)];
            const Dongles::Stats &now = m_dongles.stats(i);
            const Dongles::Stats &before = m_before[size_t(i)];
            const double seconds = m_elapsedS;
            const double up = double(now.uplinkBytes - before.uplinkBytes) / seconds;
            const double down = double(now.downlinkBytes - before.downlinkBytes) / seconds;
            qint64 downFrames = 0;
            for (size_t layer = 0; layer < now.downlinkFrames.size(); ++layer)
                downFrames += now.downlinkFrames[layer] - before.downlinkFrames[layer];
            std::printf("\n%s: uplink %.0f B/s = %.3f of the line; downlink %.0f B/s = %.3f of the line, %.2f "
                        "frames/s = %.3f of the send tick's %.0f\n",
                        qPrintable(tab.widget->dongleName()), up, up / LineBytesPerSecond, down,
                        down / LineBytesPerSecond, double(downFrames) / seconds,
                        double(downFrames) / seconds / SendTicksPerSecond, SendTicksPerSecond);
            for (int kind = 0; kind < KindCount; ++kind) {
                const qint64 frames = now.frames[size_t(kind)] - before.frames[size_t(kind)];
                const qint64 bytes = now.bytes[size_t(kind)] - before.bytes[size_t(kind)];
                const qint64 lost = now.frames[size_t(kind)] - tab.delivered[size_t(kind)];
                lostTotal += lost;
                std::printf("   %s: %.1f frames/s, %.0f B/s = %.3f of the line; %lld sent, %lld lost\n",
                            KindNames[kind], double(frames) / seconds, double(bytes) / seconds,
                            double(bytes) / seconds / LineBytesPerSecond, static_cast<long long>(frames),
                            static_cast<long long>(lost));
            }
            const double sduRate = double(tab.sdus * SduBytes) / seconds;
            std::printf("   SDUs sent: %lld of %d bytes, %.0f B/s = %.3f of the line, %.3f of what the send tick "
                        "allows (one SDU a tick: %.0f B/s); GATT writes: %.2f/s = %.3f of the send tick\n",
                        static_cast<long long>(tab.sdus), SduBytes, sduRate, sduRate / LineBytesPerSecond,
                        sduRate / (SendTicksPerSecond * SduBytes), SendTicksPerSecond * SduBytes,
                        double(tab.writes) / seconds, double(tab.writes) / seconds / SendTicksPerSecond);
            std::printf("   panes: tool log %s, dongle log %s; the link's lines about dropping: %lld%s%s\n",
                        qPrintable(paneFigures(tab.toolLog)), qPrintable(paneFigures(tab.dongleLog)),
                        static_cast<long long>(tab.drops->lines), tab.drops->lines ? ", the last: " : "",
                        qPrintable(tab.drops->last));
            QStringList titles;
            QTabWidget *tabs = tab.widget->pageTabWidget();
            for (int t = 0; t < tabs->count(); ++t)
                titles << tabs->tabText(t);
            std::printf("   connections made and ended: %d (%d failed); advertising cycles: %d (%d presses without "
                        "effect in 10 s); tabs open: %s\n",
                        tab.connectionsEnded, tab.connectionsFailed, tab.advertisingCycles, tab.advertisingStuck,
                        qPrintable(titles.join(QStringLiteral(", "))));
        }
        std::printf("\nframes lost on the way, all dongles: %lld\n", static_cast<long long>(lostTotal));
        if (m_boxes.isEmpty())
            std::printf("boxes nobody asked for: none\n");
        for (auto box = m_boxes.cbegin(); box != m_boxes.cend(); ++box)
            std::printf("box nobody asked for, %d times: %s\n", box.value(), qPrintable(box.key()));
        std::fflush(stdout);
    }

    void cleanUp()
    {
        QStringList folders;
        for (auto &each : m_tabs) {
            folders << each->widget->logManager()->logDir();
            folders << Platform::dataFolder() + QLatin1Char('/') + Platform::safeFolderName(each->widget->dongleName());
        }
        m_window.clear();
        for (auto &each : m_tabs)
            delete each->widget;
        m_tabs.clear();
        m_dongles.stop();
        // The run's log files and received data are not kept.
        for (const QString &folder : folders)
            QDir(folder).removeRecursively();
    }

    int m_seconds;
    int m_count;
    bool m_teardown;
    Dongles m_dongles;
    QTabWidget m_window;
    std::vector<std::unique_ptr<Tab>> m_tabs;
    std::vector<Dongles::Stats> m_before;
    AnswerProbe m_probe;
    std::vector<double> m_times;
    std::vector<double> m_resident;
    std::vector<double> m_heap;
    QHash<QString, int> m_boxes;
    double m_elapsedS = 0;
    bool m_dongleLogShown = false;
    enum class CycleSampling { Due, Swept, Done };
    CycleSampling m_cycleSampling = CycleSampling::Due;
    qint64 m_cycleStartMs = -2000;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--dongles") == 0)
        return runDongles(argc, argv, QByteArray(argv[2]).toInt());

    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    // Said by the headless platform for every dialog shown.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    BenchProbe::headlessByDefault();
    ProgramStartup::setAttributes();
    QApplication app(argc, argv);
    ProgramStartup::prepare(app);
    const QStringList args = app.arguments();
    const int minutes = args.value(1, QStringLiteral("10")).toInt();
    const int dongles = args.value(2, QStringLiteral("5")).toInt();
    const bool teardown = !args.contains(QStringLiteral("--no-teardown"));
    if (minutes <= 0 || dongles <= 0 || dongles > 5) {
        std::fprintf(stderr, "usage: bench_soak [minutes=10] [dongles=1..5, 5] [--no-teardown]\n");
        return 2;
    }
    Soak soak(minutes, dongles, teardown);
    return soak.run();
}
