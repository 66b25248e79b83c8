/*
 * Simulates the dongle's boot loader. One responder per boot command feeds onFrame, which first
 * checks the frame and records it into per-stage records and an error list. It then builds the
 * status answer and bends it by the configured fault, refusal, vanish, silence or line-rate
 * setting. Answers go out through sendRaw, at once or from a timer, and are never the responder's
 * return value. A start frame opens a stage, flash frames and the end sum fill it, and the
 * reset-and-run frame closes it to further flash frames.
 */
#include "simbehaviour_bootloader.h"

#include "framebuilder.h"
#include "simulateddongle.h"

#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {
// Each code gets a responder ID padded to four hex digits, so 0x23 becomes "QK@0023".
const quint16 kCommands[] = {0x23, 0x24, 0x25, 0x02};

quint32 u32At(const QByteArray &bytes, int offset)
{
    // Reads four bytes little-endian with no bounds check; each caller checks the payload size
    // first.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint32 byteSum(const QByteArray &bytes)
{
    // Sum of the unsigned bytes, wrapping at 32 bits: bytes 01 FF sum to 256.
    quint32 sum = 0;
    for (const char byte : bytes)
        sum += quint8(byte);
    return sum;
}
} // namespace

SimBootLoader::SimBootLoader(SimulatedDongle &dongle)
    : QObject(&dongle)
    , m_dongle(dongle)
{
    for (const quint16 command : kCommands) {
        dongle.setResponder(QStringLiteral("QK@%1").arg(command, 4, 16, QLatin1Char('0')),
                            [this](const QByteArray &frame) { return onFrame(frame); });
    }
}

void SimBootLoader::setFault(Fault fault, quint16 command)
{
    m_fault = fault;
    m_faultCommand = command;
}

// The occurrence count for the command is not reset here, so it counts frames since the loader was
// made.
void SimBootLoader::refuseFrame(quint16 command, int occurrence)
{
    m_refusedCommand = command;
    m_refusedOccurrence = occurrence;
}

void SimBootLoader::vanishAfter(quint16 command, int occurrence)
{
    m_vanishCommand = command;
    m_vanishOccurrence = occurrence;
    // Unlike refuseFrame, this count restarts on each call.
    m_vanishSeen = 0;
}

void SimBootLoader::silentAfterRun(int ms, int run)
{
    m_silentRun = run;
    m_silentMs = ms;
    m_runsSeen = 0;
    m_silenceBegan = false;
    m_silenceOver = false;
}

QByteArray SimBootLoader::answer(quint16 command, quint8 status)
{
    return FrameBuilder::bootFrame(command, QByteArray(1, char(status)));
}

SimBootLoader::Stage *SimBootLoader::currentStage()
{
    // A pointer into m_stages, so it must not be kept past the next start frame, which appends a
    // stage.
    return m_stages.isEmpty() ? nullptr : &m_stages.last();
}

void SimBootLoader::check(const QByteArray &frame, quint16 command, const QByteArray &payload)
{
    const auto fail = [this, command](const QString &what) {
        m_errors << QStringLiteral("command 0x%1: %2").arg(command, 2, 16, QLatin1Char('0')).arg(what);
    };
    Q_UNUSED(frame)
    switch (command) {
    case 0x23: {
        // The start payload is 41 bytes: a zero byte, then the 40 trailer bytes, which must begin
        // with "QK".
        if (payload.size() != 41 || payload.at(0) != 0 || !payload.mid(1).startsWith("QK")) {
            fail(QStringLiteral("start frame is not 00 and the 40 trailer bytes"));
            return;
        }
        Stage stage;
        stage.trailerCopy = payload.mid(1);
        // The first flash address is trailer bytes 12 to 15.
        stage.firstAddress = u32At(stage.trailerCopy, 12);
        m_stages << stage;
        return;
    }
    case 0x24: {
        Stage *stage = currentStage();
        if (!stage || stage->ran) {
            fail(QStringLiteral("flash frame before a start frame"));
            return;
        }
        // Head: byte 0 is 1, a u32 address at byte 1 and a u16 count at byte 5, with the data from
        // byte 7.
        if (payload.size() < 7 || payload.at(0) != 1) {
            fail(QStringLiteral("flash frame without its 7-byte head"));
            return;
        }
        const quint32 address = u32At(payload, 1);
        const int count = qFromLittleEndian<quint16>(payload.constData() + 5);
        // Length and address errors are logged, but the frame is still recorded.
        if (count > 1024 || payload.size() != 7 + count)
            fail(QStringLiteral("flash frame length %1 does not match its count %2").arg(payload.size()).arg(count));
        // Each frame must start where the data before it ended: with first address 0x1000, after
        // two 1024-byte frames the next must be at 0x1800.
        if (address != stage->firstAddress + quint32(stage->flashed.size()))
            fail(QStringLiteral("flash address 0x%1 is not contiguous").arg(address, 8, 16, QLatin1Char('0')));
        stage->addresses << address;
        stage->flashed += payload.mid(7);
        ++stage->flashFrames;
        return;
    }
    case 0x25: {
        Stage *stage = currentStage();
        if (!stage || payload.size() != 5 || payload.at(0) != 0) {
            fail(QStringLiteral("end frame is not 00 and a u32 sum after a start"));
            return;
        }
        // A second end frame overwrites the sum and its match.
        stage->endSum = u32At(payload, 1);
        stage->endSumMatches = stage->endSum == byteSum(stage->flashed);
        if (!stage->endSumMatches)
            fail(QStringLiteral("end sum does not match the flashed bytes"));
        return;
    }
    case 0x02: {
        Stage *stage = currentStage();
        // The run payload must equal the 24 trailer bytes from index 4.
        if (!stage || payload != stage->trailerCopy.mid(4, 24)) {
            fail(QStringLiteral("reset-and-run bytes are not trailer bytes 4 to 27"));
            return;
        }
        stage->runBytes = payload;
        stage->ran = true;
        return;
    }
    default:
        fail(QStringLiteral("unknown command"));
    }
}

QByteArray SimBootLoader::takeLateAnswers()
{
    QByteArray late;
    // Swapping hands over the kept bytes and leaves m_late empty.
    late.swap(m_late);
    return late;
}

QList<QByteArray> SimBootLoader::onFrame(const QByteArray &frame)
{
    ++m_framesSeen;
    const quint16 command = qFromLittleEndian<quint16>(frame.constData() + 2);
    // The payload skips the six head bytes and the last two bytes. Checking comes before any
    // fault, so silenced and late frames are recorded too.
    check(frame, command, frame.mid(6, frame.size() - 8));

    const bool faulty = m_fault != NoFault && (m_faultCommand == AnyCommand || m_faultCommand == command);
    // The occurrence counter moves only for the refused command, and it also moves for frames that
    // are then silenced.
    const bool refused = command == m_refusedCommand && ++m_seenOf[command] == m_refusedOccurrence;
    if (faulty && m_fault == Silence)
        return {};
    // Status 1 is the normal answer; a BadStatus fault or the refused occurrence gets 0.
    QByteArray reply = answer(command, (faulty && m_fault == BadStatus) || refused ? 0 : 1);
    if (faulty && m_fault == WrongSum)
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x55);
    if (m_repeatAnswers)
        reply += reply;
    // Silenced frames have already returned and are not counted; late answers are counted.
    m_wireBytes += frame.size() + reply.size();
    if (faulty && m_fault == Late) {
        m_late += reply;
        return {};
    }
    if (command == m_vanishCommand && ++m_vanishSeen == m_vanishOccurrence) {
        m_dongle.sendRaw(reply);
        // Not from inside the dongle's own reading, and only once the answer was read.
        QPointer<SimulatedDongle> dongle(&m_dongle);
        QTimer::singleShot(0, this, [dongle] {
            if (dongle)
                dongle->vanishOnceRead();
        });
        return {};
    }

    // Only reset-and-run frames count as runs, and only while m_silentRun is positive.
    if (command == 0x02 && m_silentRun > 0 && ++m_runsSeen == m_silentRun) {
        m_dongle.sendRaw(reply);
        m_dongle.setSilent(true);
        m_silenceBegan = true;
        // A negative time leaves the dongle silent, with no timer to end it.
        if (m_silentMs >= 0) {
            QPointer<SimulatedDongle> dongle(&m_dongle);
            QTimer::singleShot(m_silentMs, this, [this, dongle] {
                if (dongle)
                    dongle->setSilent(false);
                m_silenceOver = true;
            });
        }
        return {};
    }

    if (!m_lineRate) {
        m_dongle.sendRaw(reply);
        return {};
    }
    // Wire time at 46.08 bytes per ms: 1000 bytes in both directions wait qRound(21.7) = 22 ms.
    const int delayMs = qRound((frame.size() + reply.size()) / LineBytesPerMs);
    QPointer<SimulatedDongle> dongle(&m_dongle);
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [dongle, reply] {
        if (dongle)
            dongle->sendRaw(reply);
    });
    return {};
}

void installBootLoaderBehaviour(SimulatedDongle &dongle)
{
    // The loader's parent is the dongle, which owns it.
    new SimBootLoader(dongle);
}

namespace {
const bool registered = SimulatedDongle::registerBehaviour(QStringLiteral("bootloader"), installBootLoaderBehaviour);
} // namespace
