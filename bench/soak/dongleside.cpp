/*
 * Runs in the child process that plays the dongles. It builds one Peer per dongle, each a
 * simulated dongle with its behaviours installed and a 2 ms timer that keeps the uplink topped up,
 * in turn, with scan reports, notifications and ISO data while streaming is on. runDongles prints
 * each dongle's port, then reads standard input line by line and turns each command into a call on
 * the peer its second word names. Answers, the "stats" lines and the "ended" lines go to standard
 * output and are flushed at once, so the reading side never waits on a buffer. Peers share no
 * state; each keeps its own per-kind counts, which "stats" reports.
 */
#include "dongleside.h"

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
#include "framebuilder.h"
#include "soakcommon.h"

#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace SoakBench {

namespace {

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
        // m_lists must already be installed here, since the scan behaviour is handed it.
        m_scan->followSyncsOf(m_lists);
        // Drawn once per peer; reports then cycle through these advertisers by the report count,
        // so the same Devices advertisers repeat for the whole run.
        m_advertisers = ScanBehaviour::sampleAdvertisers(Devices);
        m_gatt = GattBehaviour::install(m_dongle);
        m_l2cap = L2capBehaviour::install(m_dongle);
        m_l2cap->setKeepDelivered(false);
        m_l2cap->setChannelPlan({512, 247, 32, L2capBehaviour::Success});
        m_iso = IsoBehaviour::install(m_dongle);
        m_dongle.setLineRate(true);
        // The cached notified handle is dropped with the connection, so a later connection given
        // the same condix looks its own database up afresh.
        connect(m_lists, &ListsBehaviour::connectionClosed, this, [this](quint8 condix) {
            m_notifiedHandles.remove(condix);
            // The program's side follows each connection by what the dongle did with it.
            std::printf("ended %d %d\n", m_index, condix);
            std::fflush(stdout);
        });
        connect(&m_dongle, &SimulatedDongle::frameReceived, this, [this](const QByteArray &frame) {
            // Counted by the low four bits of the frame's second byte, so the index is always
            // 0..15 and fits the 16 slots; a frame of one byte or none is counted under 0.
            ++m_downlinkFrames[frame.size() > 1 ? quint8(frame.at(1)) & 0x0F : 0];
        });
        // A precise 2 ms timer refills the line well before the 5 ms of data LowWaterBytes stands
        // for can drain.
        m_fill.setTimerType(Qt::PreciseTimer);
        connect(&m_fill, &QTimer::timeout, this, &Peer::fillLine);
        m_fill.start(2);
    }

    QString portPath() const { return m_dongle.portPath(); }
    SimulatedDongle &dongle() { return m_dongle; }
    ListsBehaviour *lists() const { return m_lists; }
    IsoBehaviour *iso() const { return m_iso; }
    // A dongle kept still stays off whatever later "stream" commands say, because m_still wins
    // here.
    void setStreaming(bool on) { m_streaming = on && !m_still; }
    // This dongle streams nothing, whatever the others do.
    void keepStill()
    {
        m_still = true;
        m_streaming = false;
    }

    // Fields in this order: "stats", the index, uplink bytes written, downlink bytes read, a
    // frames and a bytes count for each kind in turn, then the 16 downlink counts by layer.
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

    // The connections the dongle holds.
    QString openConnections() const
    {
        QStringList fields{QStringLiteral("open"), QString::number(m_index)};
        for (const ListsBehaviour::Connection &connection : m_lists->connections())
            fields << QString::number(connection.condix);
        return fields.join(QLatin1Char(' '));
    }

private:
    // A little more than the line carries in 5 ms: the dongle's answers to
    // commands wait behind no more than that.
    static constexpr int LowWaterBytes = 256;

    // Runs every tick, streaming or not: the received-frame clear and the credit grants happen
    // even when quiet, so a page's SDUs keep flowing while nothing is streamed.
    void fillLine()
    {
        const qint64 now = m_dongle.elapsedMs();
        if (now - m_lastClearMs >= 1000) {
            // The dongle keeps every frame it received for tests; not for an hour.
            m_dongle.clearReceived();
            m_lastClearMs = now;
        }
        for (const ListsBehaviour::Connection &connection : m_lists->connections()) {
            // Only a connection that has the channel is topped up: once the peer's credits fall
            // below 8, it grants 32 more.
            if (m_l2cap->hasChannel(connection.condix, ChannelCid)
                && m_l2cap->channel(connection.condix, ChannelCid).peerCredits < 8)
                m_l2cap->peerGrantsCredits(connection.condix, ChannelCid, 32);
        }
        if (!m_streaming)
            return;
        // One log line per DongleLineMs at most, apart from the line filling below, so the log's
        // rate does not depend on how full the line is.
        if (now >= m_nextDongleLineMs) {
            send(DongleLines, QByteArray());
            m_nextDongleLineMs = now + DongleLineMs;
        }
        int idle = 0;
        // Cycles through the first three kinds until the pending uplink reaches LowWaterBytes or
        // three kinds in a row had nothing. With no scan, no connection and no CIS, the three
        // empty frames end the loop at once; any frame sent resets the count.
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
            // The text is numbered by the count of log lines sent so far, and its bytes are
            // counted as the frame the dongle log is built into.
            const QByteArray text = "soak line " + QByteArray::number(m_frames[kind]);
            m_dongle.sendDongleLog(text);
            m_bytes[kind] += FrameBuilder::dongleLog(text, 0).size();
        } else {
            m_dongle.sendUplink(frame);
            m_bytes[kind] += frame.size() + 1;
        }
        ++m_frames[kind];
    }

    // An empty frame means this kind has nothing to stream now: no scan, no connection, or no
    // established stream.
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
            // Notifications go round the connections by their own count; with 3 connections, the
            // 8th notification (count 7) goes to connections.at(7 % 3 = 1), with its value filled
            // with the count's low byte.
            const quint8 condix = connections.at(int(m_frames[Notifications] % connections.size())).condix;
            QByteArray value(NotifiedBytes, char(m_frames[Notifications] & 0xFF));
            return GattBehaviour::notificationEvent(condix, notifiedHandle(condix), value, false);
        }
        case IsoData: {
            const QList<quint16> streams = m_iso->establishedStreams();
            if (streams.isEmpty())
                return QByteArray();
            // The count picks the stream the same way, and also gives number * 10000 and its low
            // 16 bits as the next two arguments; both wrap with the 32-bit count.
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
        // The first value attribute whose properties have the Notify bit (0x10), or handle 1 where
        // none has it; looked up once per connection and cached until it closes.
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
    bool m_still = false;
    quint64 m_turn = 0;
    qint64 m_lastClearMs = 0;
    qint64 m_nextDongleLineMs = 0;
    std::array<qint64, KindCount> m_frames{};
    std::array<qint64, KindCount> m_bytes{};
    // By layer.
    std::array<qint64, 16> m_downlinkFrames{};
};

} // namespace

int runDongles(int argc, char **argv, int count)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<Peer>(i));
        // A dongle whose pseudo-terminal could not be opened ends the child with 1 before any
        // command is read.
        if (!peers.back()->dongle().isValid()) {
            std::fprintf(stderr, "no pseudo-terminal could be opened\n");
            return 1;
        }
        std::printf("port %s\n", qPrintable(peers.back()->portPath()));
    }
    // Flushed once, after every port line, so the reading side gets them all together.
    std::fflush(stdout);

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero bytes read is end of file on standard input.
        if (got <= 0) {
            // The program went away.
            app.quit();
            return;
        }
        input.append(buffer, int(got));
        // A read may end inside a line: each complete line is taken off the front, and what
        // follows the last newline waits for the next read.
        for (int end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QList<QByteArray> words = input.left(end).trimmed().split(' ');
            input.remove(0, end + 1);
            const QByteArray &verb = words.value(0);
            // The dongle number is clamped to the dongles there are, so "connect 9 ..." with 5
            // dongles goes to dongle 4 and a missing number to dongle 0; the "connected" line
            // echoes the number as given.
            Peer *peer = peers.at(size_t(qBound(0, words.value(1).toInt(), count - 1))).get();
            if (verb == "connect") {
                const int condix = peer->lists()->peerConnects(QByteArray::fromHex(words.value(2)), 0);
                std::printf("connected %d %d\n", words.value(1).toInt(), condix);
                std::fflush(stdout);
            } else if (verb == "disconnect") {
                peer->lists()->peerDisconnects(quint8(words.value(2).toInt()));
            } else if (verb == "cis") {
                peer->iso()->requestCis(quint8(words.value(2).toInt()), quint16(words.value(3).toInt()), 1, 1);
            } else if (verb == "stream" || verb == "quiet") {
                for (auto &each : peers)
                    each->setStreaming(verb == "stream");
            } else if (verb == "still") {
                peer->keepStill();
            } else if (verb == "stats") {
                for (auto &each : peers) {
                    std::printf("%s\n", qPrintable(each->stats()));
                    std::printf("%s\n", qPrintable(each->openConnections()));
                }
                std::printf("end\n");
                std::fflush(stdout);
            }
        }
    });
    return app.exec();
}

} // namespace SoakBench
