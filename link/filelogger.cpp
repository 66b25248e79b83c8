#include "filelogger.h"

#include "laterlinetext.h"
#include "logdiskguard.h"
#include "logfilewriter.h"
#include "regularfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

namespace {
constexpr int FlushThreshold = 2048;
// A batch that logs this much hands it over before it ends.
constexpr int HandOverNowBytes = 1024 * 1024;
constexpr int MaxReservedBytes = 128 * 1024;
constexpr int BatchHandOverBytes = 64 * 1024;
// Taken names passed over at one roll-over before the lines are given up.
constexpr int MaxPartsPassedOver = 100;

QLatin1String levelTag(int level)
{
    switch (level) {
    case LogLevel::Error:
        return QLatin1String(": [ERROR]");
    case LogLevel::Warn:
        return QLatin1String(": [WARN]");
    case LogLevel::Info:
        return QLatin1String(": [INFO]");
    case LogLevel::Debug:
        return QLatin1String(": [DEBUG]");
    case LogLevel::Dongle:
        return QLatin1String(": [DONGLE]");
    default:
        return QLatin1String(": ");
    }
}

qint64 lineBytes(int textSize, int level)
{
    return 12 + levelTag(level).size() + textSize + 2;
}

// Time, tag, text, CR LF at line, which has room for lineBytes().
void writeLine(char *line, const char *text, int size, int level)
{
    const QLatin1String tag = levelTag(level);
    Logger::writeTimeStamp(line);
    std::memcpy(line + 12, tag.data(), size_t(tag.size()));
    std::memcpy(line + 12 + tag.size(), text, size_t(size));
    std::memcpy(line + 12 + tag.size() + size, "\r\n", 2);
}

// A line whose text is written later, followed by `size` bytes of its frame
// and padding to the next record.
struct LaterLine
{
    qint64 utcMs;
    const LaterLineText *text;
    int offset; // in the buffer
    int level;
    int size;
    int textBytes;
};

int laterRecordBytes(int size)
{
    return int((sizeof(LaterLine) + size_t(size) + alignof(LaterLine) - 1) / alignof(LaterLine) * alignof(LaterLine));
}

// After a hand-over of `array`: while lines keep coming (`busy`), the array
// handed over before is taken again once the writer let it go, as fresh
// memory would be faulted in page by page as lines fill it; `spare` keeps the
// one just handed over. A trickle of lines, or a flush, keeps no second
// array. True when the array is one taken again.
bool takeBack(QByteArray &array, QByteArray &spare, bool busy, int maxCapacity)
{
    if (!busy) {
        spare = QByteArray();
        array = QByteArray();
        return false;
    }
    std::swap(array, spare);
    if (array.isDetached() && array.capacity() <= maxCapacity) {
        // The writer let its reference go with an ordered release: what it
        // read of these bytes comes before what is written into them now.
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }
    array = QByteArray();
    return false;
}

// "UI_log.txt", then "UI_log-2.txt", "UI_log-3.txt", ... beside it.
QString partFileName(const QString &fileName, int part)
{
    if (part <= 1)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = info.completeBaseName() + QLatin1Char('-') + QString::number(part);
    const QString name = suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
    const int slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.left(slash + 1) + name;
}

} // namespace

FileLogger::FileLogger(const QString &name)
    : Logger(name, LogLevel::Debug, TypeFile)
    , m_file(std::make_shared<QFile>())
    , m_flushTimer(this)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(DefaultFlushDelayMs);
    // The flush delay hands over what a trickle of lines left; the lines of
    // a busy link keep their two buffers.
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { handOver(m_filled >= FlushThreshold); });
    connect(this, &FileLogger::sig_append, this, &FileLogger::fileAppend, Qt::QueuedConnection);
    connect(this, &FileLogger::sig_clear, this, &FileLogger::fileClear, Qt::QueuedConnection);
}

FileLogger::~FileLogger()
{
    flushBuffer();
}

QString FileLogger::formatLine(const QString &text, int level)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray line(int(lineBytes(bytes.size(), level)), Qt::Uninitialized);
    writeLine(line.data(), bytes.constData(), bytes.size(), level);
    return QString::fromUtf8(line);
}

bool FileLogger::takes(int level) const
{
    return !LogDiskGuard::holdsBack(level);
}

void FileLogger::log(const QString &text, int level)
{
    if (text.isEmpty() || !takes(level))
        return;
    // On our own thread the line goes straight into the buffer, so lines
    // logged while no event loop runs (shutdown) still reach the file.
    if (QThread::currentThread() == thread()) {
        const QByteArray bytes = text.toUtf8();
        appendLine(bytes.constData(), bytes.size(), level);
    } else {
        emit sig_append(formatLine(text, level));
    }
}

void FileLogger::logUtf8(const QByteArray &text, int level)
{
    if (QThread::currentThread() == thread())
        appendUtf8(text, level);
    else if (!text.isEmpty() && takes(level))
        emit sig_append(formatLine(QString::fromUtf8(text), level));
}

void FileLogger::appendUtf8(const QByteArray &text, int level)
{
    if (!text.isEmpty() && takes(level))
        appendLine(text.constData(), text.size(), level);
}

void FileLogger::appendLine(const char *text, int size, int level)
{
    // Built as bytes in place: this runs for every line a busy scan logs.
    const int bytes = int(lineBytes(size, level));
    makeRoomFor(bytes);
    writeLine(roomFor(bytes), text, size, level);
    m_filled += bytes;
    bufferGrew();
}

char *FileLogger::beginLine(int maxTextBytes, int level)
{
    const QLatin1String tag = levelTag(level);
    const int head = 12 + tag.size();
    // Written after the lines and counted in by endLine() alone.
    char *line = roomFor(head + maxTextBytes + 2);
    m_lineTextStart = m_filled + head;
    Logger::writeTimeStamp(line);
    std::memcpy(line + 12, tag.data(), size_t(tag.size()));
    return line + head;
}

void FileLogger::endLine(const char *end)
{
    const int textSize = int(end - m_bufferData) - m_lineTextStart;
    Q_ASSERT(textSize >= 0 && m_lineTextStart + textSize + 2 <= m_room);
    if (textSize <= 0)
        return;
    const int lineSize = m_lineTextStart - m_filled + textSize + 2;
    std::memcpy(m_bufferData + m_lineTextStart + textSize, "\r\n", 2);
    // Rare: the line takes the file past its roll-over size, so it opens the next part.
    if (m_fileBytes + m_filled + lineSize > m_rollOverBytes && rollsOver(m_fileBytes + m_filled, lineSize)) {
        const QByteArray line(m_bufferData + m_filled, lineSize);
        makeRoomFor(lineSize);
        std::memcpy(roomFor(lineSize), line.constData(), size_t(lineSize));
    }
    m_filled += lineSize;
    bufferGrew();
}

void FileLogger::appendLater(int level, const LaterLineText *text, const char *bytes, int size, int textBytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int bytesOfLine = int(lineBytes(textBytes, level));
    makeRoomFor(bytesOfLine);
    // Its place is kept in the buffer, untouched here: the writer fills it.
    roomFor(bytesOfLine);
    const int at = m_laterLines.size();
    const int record = laterRecordBytes(size);
    if (m_laterLines.capacity() - at < record)
        m_laterLines.reserve(qMax(at + record, 2 * m_laterLines.capacity()));
    m_laterLines.resize(at + record);
    char *out = m_laterLines.data() + at;
    const LaterLine line{QDateTime::currentMSecsSinceEpoch(), text, m_filled, level, size, textBytes};
    std::memcpy(out, &line, sizeof line);
    std::memcpy(out + sizeof line, bytes, size_t(size));
    m_filled += bytesOfLine;
    bufferGrew();
}

void FileLogger::fillLaterLines(char *buffer, const QByteArray &later)
{
    for (int at = 0; at < later.size();) {
        LaterLine line;
        std::memcpy(&line, later.constData() + at, sizeof line);
        const char *bytes = later.constData() + at + sizeof line;
        char *out = buffer + line.offset;
        const QLatin1String tag = levelTag(line.level);
        Logger::writeTimeStamp(out, line.utcMs);
        std::memcpy(out + 12, tag.data(), size_t(tag.size()));
        char *text = out + 12 + tag.size();
        const char *end = line.text->writeText(text, bytes, line.size);
        Q_ASSERT(end - text == line.textBytes);
        std::memcpy(text + line.textBytes, "\r\n", 2);
        Q_UNUSED(end)
        at += laterRecordBytes(line.size);
    }
}

void FileLogger::clear()
{
    if (QThread::currentThread() == thread())
        fileClear();
    else
        emit sig_clear();
}

void FileLogger::fileAppend(QString outMsg)
{
    const QByteArray line = outMsg.toUtf8();
    makeRoomFor(line.size());
    std::memcpy(roomFor(line.size()), line.constData(), size_t(line.size()));
    m_filled += line.size();
    bufferGrew();
}

bool FileLogger::rollsOver(qint64 filled, qint64 lineBytes) const
{
    return !m_fileName.isEmpty() && filled != 0 && filled + lineBytes > m_rollOverBytes;
}

void FileLogger::makeRoomFor(qint64 lineBytes)
{
    if (!rollsOver(m_fileBytes + m_filled, lineBytes))
        return;
    handOver();
    // The writer closes this part once its last piece is written.
    openNextPart();
}

void FileLogger::bufferGrew()
{
    if (m_filled >= HandOverNowBytes || (m_filled >= FlushThreshold && !m_batching)) {
        handOver();
        return;
    }
    // Not restarted by later lines: a steady trickle must not hold the first
    // back. Nor stopped by a hand-over: firing early costs nothing.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void FileLogger::setBatching(bool batching)
{
    m_batching = batching;
    // A busy link ends a batch every few milliseconds: what is less than a
    // few batches' lines waits for more, or for the flush delay.
    if (!batching && m_filled >= BatchHandOverBytes)
        handOver();
}

void FileLogger::fileClear()
{
    flushBuffer();
}

void FileLogger::handOver(bool busy)
{
    if (m_filled == 0)
        return;
    const int handed = m_filled;
    m_fileBytes += handed;
    // The lines alone; the room after them stays with the array.
    m_buffer.resize(handed);
    if (m_laterLines.isEmpty()) {
        m_lastTicket = LogFileWriter::append(m_file, m_buffer);
    } else {
        m_lastTicket = LogFileWriter::append(m_file, m_buffer, m_laterLines, &FileLogger::fillLaterLines);
        if (takeBack(m_laterLines, m_spareLaterLines, busy, std::numeric_limits<int>::max()))
            m_laterLines.resize(0); // the room reserved stays
    }
    // The writer thread holds those bytes until it has written them. Room
    // for as much again, so the next batch's lines do not grow the buffer
    // step by step.
    const int room = qBound(FlushThreshold, handed + handed / 2, MaxReservedBytes);
    takeBack(m_buffer, m_spareBuffer, busy, 2 * MaxReservedBytes);
    takeRoom(room);
}

void FileLogger::takeRoom(int room)
{
    // All the room the array has, without moving it; more where it has less.
    m_buffer.resize(qMax(room, m_buffer.capacity()));
    m_bufferData = m_buffer.data();
    m_room = m_buffer.size();
    m_filled = 0;
}

void FileLogger::growBuffer(int bytes)
{
    // Doubled, so that a batch's lines move it seldom; what it holds comes along.
    const int room = qMax(bytes, qMax(2 * m_room, FlushThreshold));
    QByteArray larger(room, Qt::Uninitialized);
    if (m_filled > 0)
        std::memcpy(larger.data(), m_bufferData, size_t(m_filled));
    m_buffer = std::move(larger);
    m_bufferData = m_buffer.data();
    m_room = m_buffer.size();
}

void FileLogger::flushBuffer()
{
    handOver(false);
    LogFileWriter::waitFor(m_lastTicket);
    // The writer thread is done with what we handed over: a full disk or a
    // vanished folder shows in the file's error now.
    if (m_file->isOpen() && m_file->error() != QFileDevice::NoError)
        reportFailure(m_file->errorString());
}

void FileLogger::reportFailure(const QString &reason)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    emit sig_writeFailed(m_partFileName, reason);
}

void FileLogger::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    flushBuffer();
    m_part = 1;
    QString reason;
    if (!openPart(fileName, &reason))
        reportFailure(reason);
}

bool FileLogger::openPart(const QString &path, QString *reason)
{
    m_partFileName = path;
    // The writer closes the old file once its last piece is written.
    m_file = std::make_shared<QFile>(path);
    m_failureReported = false;
    // A link planted under the log's name would carry the lines elsewhere.
    const bool opened = Platform::openForWriting(*m_file, path, QIODevice::ReadWrite | QIODevice::Append, reason);
    m_fileBytes = opened ? m_file->size() : 0;
    return opened;
}

void FileLogger::openNextPart()
{
    for (int passedOver = 0;; ++passedOver) {
        const QString path = partFileName(m_fileName, ++m_part);
        QString reason;
        if (openPart(path, &reason))
            return;
        // A name that is free yet cannot be made (the folder went, the disk
        // failed) would fail the next one too.
        if (!Platform::nameTaken(path) || passedOver >= MaxPartsPassedOver) {
            reportFailure(reason);
            return;
        }
        emit sig_partPassedOver(path, reason, partFileName(m_fileName, m_part + 1));
    }
}

QString FileLogger::fileName() const
{
    return m_fileName;
}
