#pragma once

#include "uplinkheader.h"

#include <QByteArray>
#include <QString>

// Where each uplink frame goes, one row per route: the route, the layer whose
// frames take it, the signal of the link (CMsg) it leaves by, and whether it
// then leaves by the spare signal (sig_rcvRfuMsg) too. The framer reads the
// layers and the link the signals: a layer, its route and its signal are
// named together here only. Frames of a layer without a row take OtherRoute;
// a dongle log frame of any layer takes DongleLogRoute, a boot-loader frame
// DownLoadRoute.
#define VANTORA_UPLINK_ROUTES(X)                                                          \
    X(CommonRoute, UplinkHeader::CommonLayer, sig_rcvCommonMsg, false) /* and the reset */ \
    X(GapRoute, UplinkHeader::GapLayer, sig_rcvGapMsg, false)                              \
    X(SmRoute, UplinkHeader::SmLayer, sig_rcvSmMsg, false)                                 \
    X(GattRoute, UplinkHeader::GattLayer, sig_rcvGattMsg, false)                           \
    X(L2capRoute, UplinkHeader::L2capLayer, sig_rcvL2capMsg, false)                        \
    X(IsochronousRoute, UplinkHeader::IsochronousLayer, sig_rcvBIGCIGMsg, true)            \
    X(LcpRoute, UplinkHeader::LcpLayer, sig_rcvLCPMsg, false)                              \
    X(IdtRoute, UplinkHeader::IdtLayer, sig_rcvIDTMsg, false)                              \
    X(OtherRoute, UplinkFramer::NoLayer, sig_rcvRfuMsg, false)                             \
    X(DownLoadRoute, UplinkFramer::NoLayer, sig_rcvDownLoadMsg, false)                     \
    X(DongleLogRoute, UplinkFramer::NoLayer, sig_rcvDongleLog, false)

// Cuts the dongle's uplink byte stream into frames and checks them; knows no
// thread and no port, so the reader, the port probe, the fuzz target and the
// benchmark share it.
//
// On the link's stream, until the dongle's reset event (CC 00 02 01 00 00)
// has been seen, every other byte is dropped silently. Then it cuts firmware
// frames (BB/CC/DD/FF, layer, opcode, u16 length, payload, 8-bit checksum)
// and boot-loader frames ("QK", command, u16 length, payload, 16-bit sum, not
// checked here); on a probe's stream, firmware frames only, at once. A bad
// start, length or checksum costs one byte, so a true frame behind a false
// start is still found. The first bad bytes between two good frames get a
// line each; beyond that they are counted and told in one line per run, so
// noise cannot make the log many times larger than what was received.
//
// A frame whose remaining bytes stop coming is abandoned the same way: a
// corrupted header can announce thousands of bytes, and an idle dongle sends
// only a few a second, so waiting for them would hold back every answer for
// minutes. The reader gives the time with the bytes, so the framer stays a
// plain function of its input.
class UplinkFramer
{
public:
    enum State { WaitReset, FrameStart, FrameHeader, FrameBody, BootHeader, BootBody };

    // Which of the link's signals a frame leaves by (VANTORA_UPLINK_ROUTES).
    enum Route {
#define VANTORA_UPLINK_ROUTE_NAME(route, layer, signal, spare) route,
        VANTORA_UPLINK_ROUTES(VANTORA_UPLINK_ROUTE_NAME)
#undef VANTORA_UPLINK_ROUTE_NAME
    };
    // The layer of a route that no layer decides.
    static constexpr int NoLayer = -1;

    // What the bytes are: the open link's line, quiet until the dongle's reset
    // event and carrying boot-loader frames among the firmware's; or what a
    // probed port sent, firmware frames from its first byte (the boot loader
    // answers no probe, and a probed dongle is not reset).
    enum Stream { LinkStream, ProbeStream };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // frame: header and payload without the checksum; a boot-loader frame whole.
        virtual void uplinkFrame(Route route, const QByteArray &frame) = 0;
        virtual void framingLog(const QString &text, int level) = 0;
    };

    static constexpr int BootHeaderLength = 6;
    static constexpr quint64 MaxPayloadLength = 5000;
    // Lines of their own for bad bytes between two good frames.
    static constexpr int DetailedLinesPerStretch = 16;
    // A run of counted bytes is told at the latest after this many.
    static constexpr qint64 SkippedRunLineBytes = 65536;
    // Bytes of a dropped frame shown in hex; the length is always stated.
    static constexpr int RawDataShownBytes = 128;
    // The serial line: 460800 baud, 8N1.
    static constexpr qint64 LineBytesPerSecond = 46080;
    // Silence allowed after the last byte before a started frame is given up,
    // on top of twice the line time of the bytes still missing.
    static constexpr qint64 DefaultStallGraceMs = 100;

    explicit UplinkFramer(Listener *listener, Stream stream = LinkStream);

    // Queues the bytes received at nowMs (any monotonic clock in
    // milliseconds) and cuts every frame that is complete; the rest waits for
    // the next call. Bytes that come count as no silence, however late they
    // are read: only timePassed gives a frame up.
    void parse(const char *data, qint64 size, qint64 nowMs);
    void parse(const QByteArray &data, qint64 nowMs) { parse(data.constData(), data.size(), nowMs); }
    // Tells the framer that nowMs has come without new bytes; gives up a
    // frame whose missing bytes should have arrived by then.
    void timePassed(qint64 nowMs);
    // When a started frame will be given up if no byte comes; -1 when none waits.
    qint64 stallDeadline() const;
    void setStallGrace(qint64 ms) { m_stallGraceMs = ms; }

    // Tells the run of counted bytes, if any; the reader calls it when the
    // line goes quiet.
    void flushSkipped();
    // Whether skipped bytes wait for their summary line.
    bool hasSkippedRun() const { return m_skipped > 0; }

    State state() const { return m_state; }
    qint64 queuedBytes() const { return m_queue.size() - m_head; }
    // Bytes taken off the stream so far, as frames or dropped; while the
    // listener hears of a frame, the end of its last byte on the stream.
    qint64 position() const { return m_taken + m_head; }

    static Route routeOf(const QByteArray &frame);
    static quint8 checksumOf(const char *data, qint64 size);

private:
    enum DropReason { NoFrameStart, WrongLength, WrongChecksum };
    // Drops the first queued byte, logging or counting why.
    void dropOne(DropReason reason, const QByteArray &frame = QByteArray());
    void goodFrame();
    void cut();
    void abandonHead();
    // Takes a header whose u16 payload length stands at lengthOffset; false
    // while fewer than headerLength bytes are queued.
    bool readHeader(const char *head, qint64 available, int headerLength, int lengthOffset,
                    State bodyState);

    Listener *m_listener;
    Stream m_stream;
    State m_state;
    quint64 m_expectedLength = 0;
    // Received and not yet consumed: bytes from m_head on.
    QByteArray m_queue;
    int m_head = 0;
    // Bytes removed from the front of the queue.
    qint64 m_taken = 0;

    int m_detailedLinesLeft = DetailedLinesPerStretch;
    qint64 m_skipped = 0;
    QByteArray m_skippedHead;
    qint64 m_skippedWrongLengths = 0;
    qint64 m_skippedWrongChecksums = 0;
    // Bytes the frame being cut still lacks; 0 when nothing is started.
    qint64 m_missing = 0;
    qint64 m_lastByteMs = 0;
    qint64 m_stallGraceMs = DefaultStallGraceMs;
};
