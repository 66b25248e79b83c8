/*
 * Cuts a received byte stream into uplink frames and hands each one, with its route, to the
 * listener. parse() queues bytes and runs cut(), a state machine that waits for the reset event on
 * the link stream, finds a frame start, reads a header's length and waits for the whole body and
 * its checksum. Bytes that start no valid frame are dropped one at a time so framing can recover
 * at the next byte, and are logged in detail up to a budget, then in summaries. When cut() stops
 * short, m_missing holds the bytes still owed; timePassed() gives up the head byte once they are
 * overdue.
 */
#include "uplinkframer.h"

#include "logger.h"
#include "uplinkheader.h"

#include <array>
#include <cstring>

namespace {

// Compared byte for byte with the head of the queue in WaitReset, and passed on as a frame on the
// common route once matched.
const char resetEvent[] = {'\xCC', '\x00', '\x02', '\x01', '\x00', '\x00'};

// Low byte first: {0x10, 0x02} gives 0x0210.
quint64 le16(const uchar *bytes)
{
    return quint64(bytes[0]) | (quint64(bytes[1]) << 8);
}

// The route of each layer's frames, from the routes' table.
constexpr std::array<UplinkFramer::Route, 256> routesByLayer()
{
    struct Row
    {
        UplinkFramer::Route route;
        int layer;
    };
    // One row per route from the routes' X-macro table; a route with NoLayer gets no entry, and a
    // later row for the same layer overwrites an earlier one.
    constexpr Row rows[] = {
#define VANTORA_UPLINK_ROUTE_LAYER(route, layer, signal, spare) {UplinkFramer::route, layer},
        VANTORA_UPLINK_ROUTES(VANTORA_UPLINK_ROUTE_LAYER)
#undef VANTORA_UPLINK_ROUTE_LAYER
    };
    // A layer without a row falls to OtherRoute.
    std::array<UplinkFramer::Route, 256> routes{};
    for (UplinkFramer::Route &route : routes)
        route = UplinkFramer::OtherRoute;
    for (const Row &row : rows) {
        if (row.layer != UplinkFramer::NoLayer)
            routes[std::size_t(row.layer)] = row.route;
    }
    return routes;
}

// Built at compile time, so routeOf() costs one index by the layer byte.
constexpr std::array<UplinkFramer::Route, 256> RoutesByLayer = routesByLayer();

QString hexByte(uchar byte)
{
    // Two lower-case digits, zero padded: 10 gives "0a".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

UplinkFramer::UplinkFramer(Listener *listener, Stream stream)
    : m_listener(listener)
    , m_stream(stream)
    , m_state(stream == LinkStream ? WaitReset : FrameStart)
{
}

// The negated byte sum, so a frame's bytes plus this checksum add to 0 modulo 256: bytes 0x01,
// 0x02 sum to 3 and give 0xFD.
quint8 UplinkFramer::checksumOf(const char *data, qint64 size)
{
    quint8 sum = 0;
    for (qint64 i = 0; i < size; ++i)
        sum = quint8(sum + quint8(data[i]));
    return quint8(-sum);
}

UplinkFramer::Route UplinkFramer::routeOf(const QByteArray &frame)
{
    // Read in place: a string compare per frame cost a tenth of the reader.
    if (frame.size() < 2)
        return OtherRoute;
    const char *bytes = frame.constData();
    if (bytes[0] == 'Q' && bytes[1] == 'K')
        return DownLoadRoute;
    const UplinkHeader header(frame);
    if (header.type() == UplinkHeader::DongleLogType)
        return DongleLogRoute;
    return RoutesByLayer[header.layer()];
}

// Only the head byte is dropped, so the next byte is tried as a frame start. While the detail
// budget lasts each drop gets its own line; after that, drops are only counted, with up to 16 of
// their first bytes kept for the summary. `frame` is read only for a checksum failure.
void UplinkFramer::dropOne(DropReason reason, const QByteArray &frame)
{
    const uchar first = uchar(m_queue.at(m_head));
    ++m_head;
    if (m_detailedLinesLeft > 0) {
        --m_detailedLinesLeft;
        switch (reason) {
        case NoFrameStart:
            m_listener->framingLog(
                QStringLiteral("The fix header of the uplink msg is 0x%1,it should be 0xBB or 0xCC or 0xDD or 0xFF")
                    .arg(hexByte(first)),
                LogLevel::Debug);
            break;
        case WrongLength:
            m_listener->framingLog(
                QStringLiteral("The uplink msg's length is wrong.Throw the head is 0x%1.").arg(hexByte(first)),
                LogLevel::Debug);
            break;
        case WrongChecksum: {
            m_listener->framingLog(QStringLiteral("The msg check checksum failed."), LogLevel::Debug);
            QString raw = QStringLiteral("Raw Data: ") + QString::fromLatin1(frame.left(RawDataShownBytes).toHex());
            // At most RawDataShownBytes bytes are shown, then the full size.
            if (frame.size() > RawDataShownBytes)
                raw += QStringLiteral("... (%1 bytes)").arg(frame.size());
            m_listener->framingLog(raw, LogLevel::Debug);
            break;
        }
        }
        return;
    }
    if (m_skippedHead.size() < 16)
        m_skippedHead.append(char(first));
    ++m_skipped;
    if (reason == WrongLength)
        ++m_skippedWrongLengths;
    else if (reason == WrongChecksum)
        ++m_skippedWrongChecksums;
    // A long run of noise still gives a summary line every SkippedRunLineBytes bytes.
    if (m_skipped >= SkippedRunLineBytes)
        flushSkipped();
}

// A good frame closes the skipped run and restores the budget of detailed lines.
void UplinkFramer::goodFrame()
{
    flushSkipped();
    m_detailedLinesLeft = DetailedLinesPerStretch;
}

void UplinkFramer::flushSkipped()
{
    if (m_skipped == 0)
        return;
    QString text = QStringLiteral("Skipped %1 bytes that start no uplink msg, the first: %2")
                       .arg(m_skipped)
                       .arg(QString::fromLatin1(m_skippedHead.toHex(' ')));
    if (m_skippedWrongLengths > 0 || m_skippedWrongChecksums > 0)
        text += QStringLiteral(" (%1 with a wrong length, %2 failing the checksum)")
                    .arg(m_skippedWrongLengths)
                    .arg(m_skippedWrongChecksums);
    m_skipped = 0;
    m_skippedHead.clear();
    m_skippedWrongLengths = 0;
    m_skippedWrongChecksums = 0;
    m_listener->framingLog(text, LogLevel::Debug);
}

// False leaves the state as it is, so cut() waits for more bytes. A length above MaxPayloadLength
// is taken as noise: only the first byte is dropped and the search resumes at the next.
bool UplinkFramer::readHeader(const char *head, qint64 available, int headerLength,
                              int lengthOffset, State bodyState)
{
    if (available < headerLength)
        return false;
    const uchar *bytes = reinterpret_cast<const uchar *>(head);
    m_expectedLength = le16(bytes + lengthOffset);
    if (m_expectedLength <= MaxPayloadLength) {
        m_state = bodyState;
    } else {
        dropOne(WrongLength);
        m_state = FrameStart;
    }
    return true;
}

void UplinkFramer::parse(const char *data, qint64 size, qint64 nowMs)
{
    if (size <= 0)
        return;
    m_queue.append(data, int(size));
    // The time of the last byte starts the stall deadline.
    m_lastByteMs = nowMs;
    cut();
}

qint64 UplinkFramer::stallDeadline() const
{
    if (m_missing <= 0)
        return -1;
    // Twice the line time, rounded up to the next millisecond.
    const qint64 lineMs = (2 * m_missing * 1000 + LineBytesPerSecond - 1) / LineBytesPerSecond;
    return m_lastByteMs + m_stallGraceMs + lineMs;
}

void UplinkFramer::timePassed(qint64 nowMs)
{
    // What is queued behind the given-up byte may stall in turn; it is judged
    // against the same last byte, so one pass clears all that is overdue.
    while (m_missing > 0 && nowMs >= stallDeadline()) {
        abandonHead();
        cut();
    }
}

void UplinkFramer::abandonHead()
{
    const uchar first = uchar(m_queue.at(m_head));
    const bool frameStart = UplinkHeader::isUplinkType(first) || (first == 'Q' && m_stream == LinkStream);
    // A byte that passed as a frame start was then waiting for a header or body, so the stall
    // counts as a wrong length.
    dropOne(m_state == FrameStart && !frameStart ? NoFrameStart : WrongLength);
    m_state = FrameStart;
}

void UplinkFramer::cut()
{
    // Set again below only if the loop stops short with bytes queued.
    m_missing = 0;
    for (;;) {
        const qint64 available = m_queue.size() - m_head;
        const char *head = m_queue.constData() + m_head;
        const uchar *bytes = reinterpret_cast<const uchar *>(head);
        // Bytes the state needs before it can judge; 0 once it has judged.
        qint64 needed = 0;

        switch (m_state) {
        case WaitReset:
            if (available < qint64(sizeof resetEvent)) {
                needed = qint64(sizeof resetEvent);
            } else if (std::memcmp(head, resetEvent, sizeof resetEvent) == 0) {
                m_head += int(sizeof resetEvent);
                m_state = FrameStart;
                m_listener->uplinkFrame(CommonRoute, QByteArray(resetEvent, int(sizeof resetEvent)));
            } else {
                // Noise before the reset event is skipped without a log line.
                ++m_head;
            }
            break;

        case FrameStart:
            // Two bytes even for a firmware frame: the boot-loader magic takes two.
            if (available < 2) {
                needed = 2;
            } else if (bytes[0] == 'Q' && bytes[1] == 'K' && m_stream == LinkStream) {
                m_state = BootHeader;
            } else if (UplinkHeader::isUplinkType(bytes[0])) {
                m_state = FrameHeader;
            } else {
                dropOne(NoFrameStart);
            }
            break;

        case FrameHeader:
            if (!readHeader(head, available, UplinkHeader::Size, UplinkHeader::LengthOffset, FrameBody))
                needed = UplinkHeader::Size;
            break;

        case FrameBody: {
            // The header and payload, then one checksum byte after them that covers both.
            const qint64 frameLength = UplinkHeader::Size + qint64(m_expectedLength);
            if (available < frameLength + 1) {
                needed = frameLength + 1;
                break;
            }
            if (checksumOf(head, frameLength) != bytes[frameLength]) {
                // Only read while the queue stands: dropOne moves the head alone.
                dropOne(WrongChecksum, QByteArray::fromRawData(head, int(frameLength)));
                m_state = FrameStart;
            } else {
                const QByteArray frame(head, int(frameLength));
                m_head += int(frameLength + 1);
                m_state = FrameStart;
                goodFrame();
                m_listener->uplinkFrame(routeOf(frame), frame);
            }
            break;
        }

        case BootHeader:
            if (!readHeader(head, available, BootHeaderLength, 4, BootBody))
                needed = BootHeaderLength;
            break;

        case BootBody: {
            // Boot frames carry two trailing bytes after the payload and are passed on unchecked.
            const qint64 frameLength = BootHeaderLength + qint64(m_expectedLength) + 2;
            if (available < frameLength) {
                needed = frameLength;
                break;
            }
            const QByteArray frame(head, int(frameLength));
            m_head += int(frameLength);
            m_state = FrameStart;
            goodFrame();
            m_listener->uplinkFrame(DownLoadRoute, frame);
            break;
        }
        }
        if (needed > 0) {
            // Noise before the reset event is dropped anyway; nothing to give up.
            if (m_state != WaitReset && available > 0)
                m_missing = needed - available;
            break;
        }
    }

    // The queue is compacted once per pass, not once per frame; m_taken counts every byte consumed
    // so far.
    if (m_head > 0) {
        m_queue.remove(0, m_head);
        m_taken += m_head;
        m_head = 0;
    }
}
