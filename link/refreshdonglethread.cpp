#include "refreshdonglethread.h"

#include "crashhandler.h"
#include "portholder.h"
#include "portlister.h"
#include "serialport.h"
#include "uplinkframer.h"
#include "uplinkheader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextCodec>

#include <limits>
#include <memory>
#include <vector>

namespace {
constexpr int ReplyWaitMs = 200;
constexpr int ReadPassMs = 5;
constexpr qint64 ReadChunk = 64 * 1024;
// Far more than a serial line carries in the wait; a port that sends more
// (not a dongle) is not read further.
constexpr int MaximumReceived = 1024 * 1024;

// One length-prefixed text of a reply at *offset, whole, valid UTF-8 and free
// of control characters (bytes of a binary frame rarely are).
bool takeWholeText(const QByteArray &bytes, int *offset)
{
    if (*offset + 2 > bytes.size())
        return false;
    const int length = quint8(bytes.at(*offset)) | (quint8(bytes.at(*offset + 1)) << 8);
    *offset += 2;
    if (length >= 0x8000 || *offset + length > bytes.size())
        return false;
    const char *text = bytes.constData() + *offset;
    for (int i = 0; i < length; ++i) {
        const quint8 byte = quint8(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QTextCodec::codecForMib(106)->toUnicode(text, length, &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    *offset += length;
    return true;
}

// Reads and drops only what waits now: a port that never stops sending must
// not hold the probe.
void drain(Platform::SerialPort &port)
{
    qint64 waiting = port.bytesAvailable();
    char sink[4096];
    while (waiting > 0) {
        const qint64 got = port.read(sink, qMin<qint64>(waiting, qint64(sizeof sink)), 0);
        if (got <= 0)
            return;
        waiting -= got;
    }
}

// Length of a whole reply starting at `start`, or 0.
int wholeReplyAt(const QByteArray &bytes, int start)
{
    if (start + 3 > bytes.size() || quint8(bytes.at(start)) != UplinkHeader::AcknowledgementType
        || bytes.at(start + 1) != 0 || bytes.at(start + 2) != 0)
        return 0;
    int offset = start + 3;
    for (int i = 0; i < 6; ++i) {
        if (!takeWholeText(bytes, &offset))
            return 0;
    }
    return offset - start;
}

// Where the frames the framer cut from a probed port's bytes stand.
class FrameSpans : public UplinkFramer::Listener
{
public:
    struct Span
    {
        qint64 start;
        qint64 end; // after the checksum
    };

    const UplinkFramer *framer = nullptr;
    QVector<Span> spans;

    void uplinkFrame(UplinkFramer::Route, const QByteArray &frame) override
    {
        const qint64 end = framer->position();
        spans.append({end - frame.size() - 1, end});
    }
    // Dropped bytes need no line here: the reply is looked for among them.
    void framingLog(const QString &, int) override {}
};

// A 16-bit length read as signed: 0x8000 and up mean "to the end".
QString takeText(const QByteArray &reply, int *offset)
{
    int length = 0;
    if (*offset + 2 <= reply.size())
        length = qint16(quint16(quint8(reply.at(*offset)) | (quint8(reply.at(*offset + 1)) << 8)));
    *offset += 2;
    const int available = qMax(0, reply.size() - *offset);
    if (length < 0 || length > available)
        length = available;
    const QString text = QString::fromUtf8(reply.mid(qMin(*offset, reply.size()), length));
    *offset += length;
    return text;
}
} // namespace

RefreshDongleThread::RefreshDongleThread(QObject *parent)
    : QThread(parent)
{
}

RefreshDongleThread::~RefreshDongleThread()
{
    requestInterruption();
    wait();
}

void RefreshDongleThread::setPortList(const QVector<QString> &ports)
{
    m_ports = ports;
}

void RefreshDongleThread::listEveryPort(const QString &ownPath)
{
    m_listing = true;
    m_ownPath = ownPath;
}

QVector<QString> RefreshDongleThread::listedPorts() const
{
    return m_listed;
}

QVector<DongleProbeResult> RefreshDongleThread::getResults() const
{
    return m_results;
}

QVector<UnavailablePort> RefreshDongleThread::getUnavailablePorts() const
{
    return m_unavailable;
}

QByteArray RefreshDongleThread::probeRequest()
{
    return QByteArray::fromHex("aa0000000056");
}

DongleProbeInfo RefreshDongleThread::parseReply(const QByteArray &reply)
{
    DongleProbeInfo info;
    // A dongle that was left streaming (a scan still running) puts stale frames before the
    // answer, and 0xBB is common in their data: the answer is the first 0xBB followed by 00 00.
    int start = reply.indexOf(char(0xBB));
    while (start >= 0 && start + 2 < reply.size()
           && (reply.at(start + 1) != 0 || reply.at(start + 2) != 0))
        start = reply.indexOf(char(0xBB), start + 1);
    if (start < 0 || reply.size() < 3 || start + 2 >= reply.size())
        return info;
    const QByteArray body = reply.mid(start);
    int offset = 3;
    info.dongleName = takeText(body, &offset);
    info.product = info.dongleName;
    info.manufacturer = takeText(body, &offset);
    info.firmwareVersion = takeText(body, &offset);
    info.hardwareVersion = takeText(body, &offset);
    info.description = takeText(body, &offset);
    info.sdkVersion = takeText(body, &offset);
    return info;
}

QByteArray RefreshDongleThread::findReply(const QByteArray &received)
{
    FrameSpans frames;
    UplinkFramer framer(&frames, UplinkFramer::ProbeStream);
    frames.framer = &framer;
    framer.parse(received, 0);
    // Nothing more comes: a frame still missing bytes is none.
    framer.timePassed(std::numeric_limits<qint64>::max());

    // The framer takes the bytes in the same steps: it passes over a frame
    // whole or drops one byte, so every frame starts where this looks.
    int next = 0;
    qint64 position = 0;
    while (position < received.size()) {
        const int reply = wholeReplyAt(received, int(position));
        if (reply > 0)
            return received.mid(int(position), reply);
        if (next < frames.spans.size() && frames.spans.at(next).start == position)
            position = frames.spans.at(next++).end;
        else
            ++position;
    }
    return QByteArray();
}

void RefreshDongleThread::run()
{
    // A stack overflow on this thread still gets its crash report.
    Platform::installCrashStackForThisThread();
    if (m_listing) {
        m_ports.clear();
        const QList<Platform::PortInfo> ports = Platform::availablePorts();
        const QString alsoAsked = QFileInfo(Platform::SerialPort::devicePath(m_alsoAsk)).absoluteFilePath();
        bool alsoListed = m_alsoAsk.isEmpty();
        for (const Platform::PortInfo &port : ports) {
            m_listed.append(port.portName);
            m_listedInfo.append(port);
            alsoListed = alsoListed
                || QFileInfo(Platform::SerialPort::devicePath(port.portName)).absoluteFilePath() == alsoAsked;
            if (m_ownPath.isEmpty() || !Platform::isSamePort(port.portName, m_ownPath))
                m_ports.append(port.portName);
        }
        if (!alsoListed && QFileInfo::exists(alsoAsked))
            m_ports.append(m_alsoAsk);
    }
    probe();
}

void RefreshDongleThread::probe()
{
    struct Opened
    {
        QString name;
        std::unique_ptr<Platform::SerialPort> port;
        QByteArray received;
        bool failed;
    };
    std::vector<Opened> opened;
    const QByteArray request = probeRequest();
    // One look at who has which device open, for every port.
    const Platform::OpenDevices seen = Platform::OpenDevices::scan();
    for (const QString &name : qAsConst(m_ports)) {
        if (isInterruptionRequested())
            break;
        auto port = std::make_unique<Platform::SerialPort>();
        if (port->open(name, &seen) != Platform::SerialPort::Opened) {
            // A missing or broken port stays out of sight; one that is busy
            // or forbidden is worth telling, the user can change that.
            if (port->refusal() != Platform::SerialPort::NotRefused) {
                QString holder = port->holder();
                QVector<qint64> pids = port->holderPids();
                if (port->refusal() == Platform::SerialPort::InUseElsewhere && holder.isEmpty()) {
                    const QList<Platform::PortHolder> openers = Platform::PortHolder::fromOpenFiles(port->path());
                    holder = Platform::PortHolder::describe(openers);
                    for (const Platform::PortHolder &opener : openers)
                        pids.append(opener.pid);
                }
                m_unavailable.append({name, port->refusal(), holder, port->errorString(), pids});
            }
            continue;
        }
        // What a dongle still busy from an earlier session sent before our
        // request is not its answer.
        drain(*port);
        port->write(request);
        opened.push_back({name, std::move(port), QByteArray(), false});
    }

    // Everything each port sends within the wait is kept, so an answer that
    // comes in pieces, or behind frames of a dongle still streaming, counts.
    QElapsedTimer waited;
    waited.start();
    QByteArray buffer(int(ReadChunk), Qt::Uninitialized);
    for (;;) {
        for (Opened &entry : opened) {
            while (!entry.failed && entry.received.size() < MaximumReceived) {
                const qint64 got = entry.port->read(buffer.data(), buffer.size(), 0);
                if (got < 0)
                    entry.failed = true;
                if (got <= 0)
                    break;
                entry.received.append(buffer.constData(),
                                      int(qMin<qint64>(got, MaximumReceived - entry.received.size())));
            }
        }
        const qint64 left = ReplyWaitMs - waited.elapsed();
        if (left <= 0 || isInterruptionRequested())
            break;
        QThread::msleep(ulong(qMin<qint64>(left, ReadPassMs)));
    }

    for (Opened &entry : opened) {
        entry.port->close();
        if (entry.failed)
            continue;
        const QByteArray reply = findReply(entry.received);
        if (reply.isEmpty())
            continue;
        const DongleProbeInfo info = parseReply(reply);
        if (info.dongleName != QLatin1String("Unknown"))
            m_results.append({entry.name, info});
    }
}
