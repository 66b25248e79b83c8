/*
 * Drives a boot loader through one firmware download, one frame at a time with stop-and-wait.
 * startStage() sends the start frame and each answer handed to feed() moves the engine on: flash
 * frames of at most ChunkSize bytes, then the end frame, a pause, the reset-and-run frame and a
 * last pause. The listener carries frames out, logs, reports progress and runs the pauses, which
 * come back through resume(). checkTime() must be called regularly, since it is the only place a
 * missing answer is noticed. Any failure, abort() or the finish goes through release(), which
 * returns the engine to Idle.
 */
#include "bootloaderengine.h"

#include "firmwareimage.h"
#include "logger.h"

#include <QtEndian>

namespace {
// Little-endian, as every field of a frame is.
QByteArray u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}
} // namespace

BootLoaderEngine::BootLoaderEngine(Listener *listener, int stepTimeoutMs)
    : m_listener(listener)
    , m_stepTimeoutMs(stepTimeoutMs)
{
}

void BootLoaderEngine::setPauses(int afterEndMs, int afterRunMs)
{
    m_endPauseMs = afterEndMs;
    m_runPauseMs = afterRunMs;
}

// Adds bytes [from, to) as unsigned values and wraps at 16 bits: 300 bytes of 0xFF sum to 76500,
// kept as 76500 - 65536 = 10964.
quint16 BootLoaderEngine::frameSum(const QByteArray &bytes, int from, int to)
{
    quint16 sum = 0;
    for (int i = from; i < to; ++i)
        sum = quint16(sum + quint8(bytes.at(i)));
    return sum;
}

// Layout: "QK", command, payload length, payload, then the sum over everything after "QK". A
// payload longer than 65535 bytes would have its length cut to 16 bits.
QByteArray BootLoaderEngine::frame(quint16 command, const QByteArray &payload)
{
    QByteArray bytes;
    bytes.reserve(HeaderSize + payload.size() + 2);
    bytes.append("QK", 2);
    bytes.append(u16(command));
    bytes.append(u16(quint16(payload.size())));
    bytes.append(payload);
    bytes.append(u16(frameSum(bytes, 2, bytes.size())));
    return bytes;
}

// The status is the first payload byte; unreadableReason() has already made sure that byte exists
// and the sum holds.
bool BootLoaderEngine::parseAnswer(const QByteArray &answer, quint16 *command, quint8 *status)
{
    if (!answer.startsWith("QK") || !unreadableReason(answer).isEmpty())
        return false;
    *command = qFromLittleEndian<quint16>(answer.constData() + 2);
    *status = quint8(answer.at(HeaderSize));
    return true;
}

// An answer not starting with "QK" gets no reason, so it is never called unreadable; parseAnswer()
// rejects it and feed() drops it without a word.
QString BootLoaderEngine::unreadableReason(const QByteArray &answer)
{
    if (!answer.startsWith("QK"))
        return QString();
    if (answer.size() < HeaderSize + 2)
        return QStringLiteral("it is cut short");
    const int length = qFromLittleEndian<quint16>(answer.constData() + 4);
    if (length == 0)
        return QStringLiteral("it has no status");
    if (length > MaxAnswerPayload)
        return QStringLiteral("its length %1 is more than %2").arg(length).arg(MaxAnswerPayload);
    if (answer.size() != HeaderSize + length + 2)
        return QStringLiteral("its length %1 does not match its %2 bytes").arg(length).arg(answer.size());
    if (qFromLittleEndian<quint16>(answer.constData() + HeaderSize + length)
        != frameSum(answer, 2, HeaderSize + length))
        return QStringLiteral("its sum is wrong");
    return QString();
}

bool BootLoaderEngine::isSuccessAnswer(const QByteArray &answer, quint16 command)
{
    quint16 answered = NoCommand;
    quint8 status = 0;
    return parseAnswer(answer, &answered, &status) && answered == command && status == AnswerSuccess;
}

QString BootLoaderEngine::frameName(quint16 command) const
{
    switch (command) {
    case CmdStart:
        return QStringLiteral("the start frame");
    case CmdFlash: {
        // Both counts round up. m_sent already includes the frame just sent, so with an image of
        // two and a half chunks, after the second frame m_sent is 2 * ChunkSize and this reads
        // "flash frame 2 of 3".
        const quint32 chunks = (quint32(m_image.size()) + ChunkSize - 1) / ChunkSize;
        const quint32 chunk = (m_sent + ChunkSize - 1) / ChunkSize;
        return QStringLiteral("flash frame %1 of %2").arg(chunk).arg(chunks);
    }
    case CmdEnd:
        return QStringLiteral("the end frame");
    case CmdResetRun:
        return QStringLiteral("the reset-and-run frame");
    default:
        return QStringLiteral("a frame of command 0x%1").arg(command, 2, 16, QLatin1Char('0'));
    }
}

QString BootLoaderEngine::whereWeAre() const
{
    // m_afterPause names the frame the pause leads to, so CmdResetRun means the pause follows the
    // end frame; otherwise it follows the reset-and-run frame.
    if (m_state == Paused)
        return QStringLiteral("during the pause after %1")
            .arg(frameName(m_afterPause == CmdResetRun ? quint16(CmdEnd) : quint16(CmdResetRun)));
    return QStringLiteral("while waiting for the answer to %1").arg(frameName(m_step));
}

void BootLoaderEngine::fail(const QString &reason)
{
    // The engine goes Idle before the listener hears of the failure, so anything the listener
    // calls back meets a finished stage.
    release();
    m_listener->engineLog(reason, LogLevel::Error);
    m_listener->engineLog(QStringLiteral("download firmware failed."), LogLevel::Error);
    m_listener->stageFailed(reason);
}

// Any earlier stage is dropped first. The trailer comes from the image's last LongFormDistance
// bytes; without one, nothing is sent and the engine stays Idle.
bool BootLoaderEngine::startStage(const QByteArray &image, qint64 nowMs, QString *error)
{
    release();
    const QByteArray tail = image.right(FirmwareImage::LongFormDistance);
    QString why;
    const QByteArray trailer = FirmwareImage::trailer(tail, image.size(), &why);
    if (trailer.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    m_image = image;
    m_trailer = trailer;
    m_loadAddress = FirmwareImage::loadAddress(trailer);
    // The start payload is a zero byte followed by the first StartCopySize bytes of the trailer.
    sendStep(CmdStart, QByteArray(1, '\0') + trailer.left(FirmwareImage::StartCopySize), "firmwareProgramStart",
             nowMs);
    return true;
}

void BootLoaderEngine::sendStep(quint16 command, const QByteArray &payload, const char *stepLine, qint64 nowMs)
{
    m_state = Awaiting;
    m_step = command;
    // Each frame gets a fresh deadline, measured from when it was handed on, not from when it
    // actually left.
    m_deadline = nowMs + m_stepTimeoutMs;
    m_listener->engineLog(QString::fromLatin1(stepLine), LogLevel::Info);
    m_listener->sendBootFrame(frame(command, payload));
}

void BootLoaderEngine::flashNext(qint64 nowMs)
{
    // Once every byte has gone, the end frame carries a zero byte and the byte sum of the whole
    // image as 32 bits.
    if (m_sent >= quint32(m_image.size())) {
        sendStep(CmdEnd, QByteArray(1, '\0') + u32(FirmwareImage::byteSum(m_image)), "firmwareProgramEnd", nowMs);
        return;
    }
    const int count = qMin(m_image.size() - int(m_sent), ChunkSize);
    QByteArray payload;
    // A flash payload is the byte 1, the 32-bit target address (load address plus bytes already
    // sent), the 16-bit count and the data: seven bytes before the data.
    payload.reserve(7 + count);
    payload.append(char(1));
    payload.append(u32(m_loadAddress + m_sent));
    payload.append(u16(quint16(count)));
    payload.append(m_image.constData() + m_sent, count);
    // m_sent moves on before the frame is sent, so frameName() and the progress report count this
    // chunk as sent.
    m_sent += quint32(count);
    sendStep(CmdFlash, payload, "firmwareProgramFlash", nowMs);
    m_listener->flashProgress(m_sent, quint32(m_image.size()));
}

void BootLoaderEngine::feed(const QByteArray &answer, qint64 nowMs)
{
    if (m_state == Idle)
        return;
    const QString unreadable = unreadableReason(answer);
    if (!unreadable.isEmpty()) {
        // Stop-and-wait: once the awaited frame has left, a broken answer can
        // only be its answer, and no other will come.
        if (m_state == Awaiting && m_listener->lastFrameLeft()) {
            fail(QStringLiteral("The answer of the boot loader to %1 was unreadable: %2.")
                     .arg(frameName(m_step), unreadable));
            return;
        }
        m_listener->engineLog(
            QStringLiteral("Unreadable boot loader answer ignored %1: %2.").arg(whereWeAre(), unreadable),
            LogLevel::Warn);
        return;
    }
    quint16 command = NoCommand;
    quint8 status = 0;
    if (!parseAnswer(answer, &command, &status))
        return;
    // A refusal ends the stage even when it answers an older frame, because the image on the
    // dongle is then incomplete.
    if (status != AnswerSuccess) {
        // Whichever frame it answers, the image on the dongle is not whole.
        if (m_state == Awaiting && command == m_step)
            fail(QStringLiteral("The boot loader refused %1 (status %2).").arg(frameName(command)).arg(status));
        else
            fail(QStringLiteral("The boot loader refused a frame of command 0x%1 (status %2) %3.")
                     .arg(command, 2, 16, QLatin1Char('0'))
                     .arg(status)
                     .arg(whereWeAre()));
        return;
    }
    if (m_state != Awaiting || command != m_step || !m_listener->lastFrameLeft()) {
        // Stop-and-wait: only the frame on its way can be answered; a repeated
        // answer would otherwise pass for the next frame's.
        m_listener->engineLog(QStringLiteral("Boot loader answer to command 0x%1 ignored %2.")
                                  .arg(command, 2, 16, QLatin1Char('0'))
                                  .arg(whereWeAre()),
                              LogLevel::Debug);
        return;
    }
    // A start answer goes straight on to the first flash frame; for an empty image, flashNext()
    // sends the end frame at once.
    switch (m_step) {
    case CmdStart:
    case CmdFlash:
        flashNext(nowMs);
        break;
    case CmdEnd:
        m_listener->engineLog(QStringLiteral("Program firmware success!"), LogLevel::Info);
        m_state = Paused;
        m_step = NoCommand;
        m_afterPause = CmdResetRun;
        m_listener->pauseFor(m_endPauseMs);
        break;
    case CmdResetRun:
        m_state = Paused;
        m_step = NoCommand;
        m_afterPause = NoCommand;
        m_listener->pauseFor(m_runPauseMs);
        break;
    default:
        break;
    }
}

void BootLoaderEngine::resume(qint64 nowMs)
{
    if (m_state != Paused)
        return;
    // After the end pause, the reset-and-run frame sends RunCopySize trailer bytes from
    // RunCopyOffset. After the reset-and-run pause, the stage is done.
    if (m_afterPause == CmdResetRun) {
        sendStep(CmdResetRun, m_trailer.mid(FirmwareImage::RunCopyOffset, FirmwareImage::RunCopySize),
                 "resetRunFirmware", nowMs);
        return;
    }
    release();
    m_listener->stageFinished();
}

void BootLoaderEngine::checkTime(qint64 nowMs)
{
    // Only an awaited answer has a deadline; during a pause the listener's timer alone decides.
    if (m_state != Awaiting || nowMs < m_deadline)
        return;
    fail(QStringLiteral("The boot loader did not answer %1 within %2 ms.").arg(frameName(m_step)).arg(m_stepTimeoutMs));
}

void BootLoaderEngine::linkLost(const QString &why)
{
    if (m_state == Idle)
        return;
    fail(QStringLiteral("%1 %2.").arg(why, whereWeAre()));
}

void BootLoaderEngine::abort()
{
    release();
}

void BootLoaderEngine::release()
{
    m_state = Idle;
    m_step = NoCommand;
    m_afterPause = NoCommand;
    m_image.clear();
    // squeeze() releases the image's memory as well as emptying it.
    m_image.squeeze();
    m_trailer.clear();
    m_loadAddress = 0;
    m_sent = 0;
}
