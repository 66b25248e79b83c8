/*
 * Routes log text to a set of named loggers: a console, the UI log file and a dummy fallback, held
 * as shared pointers keyed by name, plus separate dongle and auxiliary sets. Text goes through
 * writeLog, which checks each logger's level under one mutex. After each add or remove,
 * noteRegistered works out the lowest level any text logger takes, the lowest any file logger
 * takes, and, for each level, the one file logger that alone takes it. With those values logUtf8,
 * beginLine/endLine and logLater can put per-frame lines straight into a single file logger's
 * buffer without building a QString. Folder and file problems are kept and shown on every non-file
 * logger, including panes added later.
 */
#include "logmanager.h"

#include "datafolder.h"
#include "dummylogger.h"
#include "filelogger.h"
#include "logdiskguard.h"
#include "standradoutlogger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QtDebug>

namespace {
// The dongle file logger is also named FileLoggerName, but it lives only in m_dongleLoggers, so
// the two never clash in m_loggers.
const QString ConsoleName = QStringLiteral("mainConsole");
const QString FileLoggerName = QStringLiteral("file_logger");
const QString DummyName = QStringLiteral("dummy");

// One folder per start and dongle; the name only becomes a folder component
// in its safe form.
QString folderFor(const QString &started, const QString &dongleName)
{
    return Platform::dataFolder() + QStringLiteral("/Log/") + started + QLatin1Char('_')
        + Platform::safeFolderName(dongleName);
}
} // namespace

LogManager::LogManager(const QString &dongleName)
    : QObject(nullptr)
{
    m_consoleLogger = QSharedPointer<Logger>(new StandradOutLogger(ConsoleName));
    m_fileLogger = QSharedPointer<FileLogger>(new FileLogger(FileLoggerName));
    m_dongleFileLogger = QSharedPointer<FileLogger>(new FileLogger(FileLoggerName));
    m_dummyLogger = QSharedPointer<Logger>(new DummyLogger(DummyName));

    // renameFolder reuses this stamp, so a later rename changes only the dongle part of the folder
    // name.
    m_started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss_ddd"));
    const QString folder = folderFor(m_started, dongleName);
    m_logDir = QDir::toNativeSeparators(folder);
    QString reason;
    const bool folderMade = Platform::makeFolder(folder, &reason);
    // Without the folder, the files' failure signals stay unconnected, so the folder message
    // reported below is the one shown.
    if (folderMade) {
        // Queued: the failure comes from inside a write, under the loggers' lock.
        connect(m_fileLogger.data(), &FileLogger::sig_writeFailed, this, &LogManager::onLogFileFailed,
                Qt::QueuedConnection);
        connect(m_dongleFileLogger.data(), &FileLogger::sig_writeFailed, this, &LogManager::onLogFileFailed,
                Qt::QueuedConnection);
        for (FileLogger *file : {m_fileLogger.data(), m_dongleFileLogger.data()})
            connect(file, &FileLogger::sig_partPassedOver, this, &LogManager::onLogFilePassedOver,
                    Qt::QueuedConnection);
    }

    // Only the UI file logger joins m_loggers; the dongle file logger receives only dongleLog
    // text, through m_dongleLoggers.
    m_fileLogger->setFileName(QDir::toNativeSeparators(folder + QStringLiteral("/UI_log.txt")));
    addLogger(m_consoleLogger);
    addLogger(m_fileLogger.staticCast<Logger>());
    addLogger(m_dummyLogger);

    m_dongleFileLogger->setFileName(QDir::toNativeSeparators(folder + QStringLiteral("/dongle_log.txt")));
    m_dongleLoggers.insert(m_dongleFileLogger->name(), m_dongleFileLogger.staticCast<Logger>());

    m_selectedLogger = m_consoleLogger;
    // Once into each dongle's log: why its file lacks DEBUG and INFO lines for a while.
    LogDiskGuard *guard = LogDiskGuard::instance();
    connect(guard, &LogDiskGuard::sig_spaceLow, this,
            [this](qint64 freeBytes) { log(LogDiskGuard::lowText(freeBytes), LogLevel::Warn); });
    connect(guard, &LogDiskGuard::sig_spaceBack, this,
            [this](qint64 freeBytes) { log(LogDiskGuard::backText(freeBytes), LogLevel::Info); });
    // Reported after registration, so the console already receives it through reportFileProblem.
    if (!folderMade)
        reportFileProblem(QStringLiteral("The log folder %1 cannot be created: %2. The program runs on without log files.")
                              .arg(m_logDir, reason));
}

void LogManager::onLogFileFailed(const QString &fileName, const QString &reason)
{
    reportFileProblem(QStringLiteral("The log file %1 cannot be written: %2. Its lines are lost from here on.")
                          .arg(QDir::toNativeSeparators(fileName), reason));
}

void LogManager::onLogFilePassedOver(const QString &fileName, const QString &reason, const QString &nextFileName)
{
    reportFileProblem(QStringLiteral("The log file %1 cannot be written: %2. The log goes on in %3.")
                          .arg(QDir::toNativeSeparators(fileName), reason, QDir::toNativeSeparators(nextFileName)));
}

void LogManager::reportFileProblem(const QString &text)
{
    qWarning().noquote() << text;
    m_fileProblems.append(text);
    // File loggers are skipped because their file is what failed; m_fileProblems keeps the text
    // for panes added later.
    const auto loggers = m_loggers;
    for (const QSharedPointer<Logger> &logger : loggers) {
        if (logger->type() != Logger::TypeFile)
            writeLog(logger, text, LogLevel::Error);
    }
}

LogManager::~LogManager() = default;

bool LogManager::renameFolder(const QString &dongleName)
{
    const QString folder = folderFor(m_started, dongleName);
    const QString oldFolder = QDir::fromNativeSeparators(m_logDir);
    // Same target name: nothing moves, and the answer is true.
    if (folder == oldFolder)
        return true;
    // A folder that was never made has nothing to carry over.
    if (!QFileInfo(oldFolder).isDir())
        return false;
    // Every line so far reaches the old files before they move.
    m_fileLogger->flushBuffer();
    m_dongleFileLogger->flushBuffer();
    QString why;
    // An existing target is never merged into; either failure leaves the files where they are,
    // under their old names.
    if (QFileInfo::exists(folder))
        why = QStringLiteral("%1 exists already").arg(QDir::toNativeSeparators(folder));
    else if (!QDir().rename(oldFolder, folder))
        why = QStringLiteral("it cannot be renamed to %1").arg(QDir::toNativeSeparators(folder));
    if (!why.isEmpty()) {
        log(QStringLiteral("The log folder %1 keeps its name: %2.").arg(m_logDir, why), LogLevel::Warn);
        return false;
    }
    // The loggers take the new paths only after the move; setFileName waits until earlier lines
    // are written.
    m_logDir = QDir::toNativeSeparators(folder);
    m_fileLogger->setFileName(QDir::toNativeSeparators(folder + QStringLiteral("/UI_log.txt")));
    m_dongleFileLogger->setFileName(QDir::toNativeSeparators(folder + QStringLiteral("/dongle_log.txt")));
    return true;
}

// Example: logTo(ConsoleName, t, l) writes to the console if it takes l, then to the UI file;
// logTo(FileLoggerName, ...) writes only to the file.
void LogManager::logTo(const QString &loggerName, const QString &text, int level)
{
    const QSharedPointer<Logger> logger = m_loggers.value(loggerName);
    if (logger)
        writeLog(logger, text, level);
    // Keyed by name, so this also stops the file copy from calling itself
    // when the UI file logger has been removed.
    if (loggerName != FileLoggerName)
        logToFile(text, level);
}

void LogManager::log(const QString &text, int level)
{
    // A copy, so a logger may be added or removed from inside a write.
    const auto loggers = m_loggers;
    for (const QSharedPointer<Logger> &logger : loggers)
        writeLog(logger, text, level);
}

void LogManager::logUtf8(const QByteArray &text, int level)
{
    // A logger that takes text gets it the usual way; where only the log
    // files take the line (a scan storm's DEBUG lines), it goes to them as
    // it is, without a copy of the registry: a file logger adds no logger.
    if (level >= m_lowestTextLevel) {
        log(QString::fromUtf8(text), level);
        return;
    }
    // File loggers append here without writeLog's mutex, so this path belongs to the manager's own
    // thread.
    Q_ASSERT(QThread::currentThread() == thread());
    for (const Registered &entry : qAsConst(m_registered)) {
        if (entry.file && level >= entry.level)
            static_cast<FileLogger *>(entry.logger.data())->appendUtf8(text, level);
    }
}

// Callers use this to skip building a line nobody writes. It is true when a text logger takes the
// level, or when a file logger does and the disk guard lets it through.
bool LogManager::writesLevel(int level) const
{
    return level >= m_lowestTextLevel || (level >= m_lowestFileLevel && !LogDiskGuard::holdsBack(level));
}

// Returns null when nobody writes the level. Otherwise at most maxBytes of text go at the pointer,
// and endLine must follow before any other line. With a sole file, the text lands directly in that
// logger's buffer; otherwise it goes into m_lineText, which endLine passes to logUtf8.
char *LogManager::beginLine(int level, int maxBytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_lineLevel = level;
    FileLogger *sole = soleFile(level);
    if (sole) {
        // What writesLevel() would say, as no logger of texts takes the level.
        m_lineFile = sole->takes(level) ? sole : nullptr;
        return m_lineFile ? m_lineFile->beginLine(maxBytes, level) : nullptr;
    }
    m_lineFile = nullptr;
    if (!writesLevel(level))
        return nullptr;
    m_lineText.resize(maxBytes);
    return m_lineText.data();
}

// True means the line is dealt with: handed to the sole file, or written by nobody. False means a
// text logger takes the level, so the caller must build the text and log it the usual way.
bool LogManager::logLater(int level, const LaterLineText *text, const char *bytes, int size, int textBytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    FileLogger *sole = soleFile(level);
    if (!sole)
        return !writesLevel(level);
    if (sole->takes(level))
        sole->appendLater(level, text, bytes, size, textBytes);
    return true;
}

void LogManager::endLine(const char *end)
{
    if (m_lineFile) {
        m_lineFile->endLine(end);
        m_lineFile = nullptr;
        return;
    }
    // Example: beginLine(level, 200) sized m_lineText to 200; an end 57 bytes in trims it to 57
    // before logUtf8 chooses between text loggers and files.
    m_lineText.resize(int(end - m_lineText.constData()));
    logUtf8(m_lineText, m_lineLevel);
}

// Must run after every change to m_loggers; the fast paths read only these cached values.
void LogManager::noteRegistered()
{
    m_registered.clear();
    // Error + 1 means no logger takes any level; each registered logger lowers the matching value
    // to its own level.
    m_lowestTextLevel = LogLevel::Error + 1;
    m_lowestFileLevel = LogLevel::Error + 1;
    for (const QSharedPointer<Logger> &logger : qAsConst(m_loggers)) {
        const bool file = logger->type() == Logger::TypeFile;
        m_registered.append(Registered{logger, logger->level(), file});
        int &lowest = file ? m_lowestFileLevel : m_lowestTextLevel;
        lowest = qMin(lowest, logger->level());
    }
    // Example: one file logger set below the console's level has files == 1 for the levels under
    // the console's, so it is sole there. At the console's level and above, m_soleFile stays null
    // because a text logger takes the line too. Two file loggers taking a level give files == 2
    // and no sole file.
    for (int level = 0; level <= LogLevel::Error; ++level) {
        int files = 0;
        FileLogger *sole = nullptr;
        for (const Registered &entry : qAsConst(m_registered)) {
            if (entry.file && level >= entry.level && ++files == 1)
                sole = static_cast<FileLogger *>(entry.logger.data());
        }
        m_soleFile[level] = files == 1 && level < m_lowestTextLevel ? sole : nullptr;
    }
}

void LogManager::setLogFileRollOver(qint64 bytes)
{
    m_fileLogger->setRollOverBytes(bytes);
    m_dongleFileLogger->setRollOverBytes(bytes);
}

// Batches nest; only the outermost begin and end switch the files' batching, so a full buffer
// waits for the last endBatch.
void LogManager::beginBatch()
{
    if (m_batchDepth++ == 0) {
        m_fileLogger->setBatching(true);
        m_dongleFileLogger->setBatching(true);
    }
}

void LogManager::endBatch()
{
    // An unmatched endBatch is ignored, so the depth never goes below zero.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    m_fileLogger->setBatching(false);
    m_dongleFileLogger->setBatching(false);
}

void LogManager::logToConsole(const QString &text)
{
    logTo(ConsoleName, text, m_consoleLogger->level());
}

void LogManager::logToFile(const QString &text, int level)
{
    logTo(FileLoggerName, text, level);
}

// Dongle and aux text goes to each logger at LogLevel::Dongle directly, without writeLog's level
// check or mutex.
void LogManager::dongleLog(const QString &text)
{
    const auto loggers = m_dongleLoggers;
    for (const QSharedPointer<Logger> &logger : loggers)
        logger->log(text, LogLevel::Dongle);
}

void LogManager::auxLog(const QString &text)
{
    const auto loggers = m_auxLoggers;
    for (const QSharedPointer<Logger> &logger : loggers)
        logger->log(text, LogLevel::Dongle);
}

void LogManager::addAndSelectLogger(Logger *logger)
{
    if (logger == nullptr)
        return;
    const QString name = logger->name();
    if (!m_loggers.contains(name))
        addLogger(logger);
    selectLogger(name);
}

void LogManager::selectLogger(const QString &name)
{
    const QSharedPointer<Logger> logger = m_loggers.value(name);
    if (logger)
        m_selectedLogger = logger;
}

// A different logger under a taken name replaces the registered one in the map.
void LogManager::addLogger(Logger *logger)
{
    // A second shared owner of a registered logger would delete it under the first.
    if (logger == nullptr || m_loggers.value(logger->name()).data() == logger)
        return;
    addLogger(QSharedPointer<Logger>(logger));
}

void LogManager::addLogger(const QSharedPointer<Logger> &logger)
{
    if (!logger)
        return;
    // A logger of TypeFile changes the fast paths only through the noteRegistered call below.
    m_loggers.remove(logger->name());
    m_loggers.insert(logger->name(), logger);
    noteRegistered();
    // A pane made after the problem still shows it.
    if (logger->type() == Logger::TypeTextBrowser) {
        for (const QString &problem : qAsConst(m_fileProblems))
            writeLog(logger, problem, LogLevel::Error);
    }
}

// The selection falls back to the first remaining logger, or to the dummy when none is left, so it
// never becomes null.
void LogManager::removeLogger(const QString &name)
{
    m_loggers.remove(name);
    noteRegistered();
    if (m_loggers.isEmpty())
        m_selectedLogger = m_dummyLogger;
    else
        m_selectedLogger = m_loggers.begin().value();
}

// Unknown names get the dummy rather than null; containsLogger tells the two apart by the dummy's
// name.
QSharedPointer<Logger> LogManager::getLogger(const QString &name) const
{
    return m_loggers.value(name, m_dummyLogger);
}

bool LogManager::containsLogger(const QString &name) const
{
    return getLogger(name)->name() != DummyName;
}

// The same pointer is never wrapped a second time; a new logger under a taken name replaces the
// old one.
void LogManager::addDongleLogger(Logger *logger)
{
    if (logger == nullptr || m_dongleLoggers.value(logger->name()).data() == logger)
        return;
    m_dongleLoggers.insert(logger->name(), QSharedPointer<Logger>(logger));
}

void LogManager::addAuxLogger(Logger *logger)
{
    if (logger == nullptr || m_auxLoggers.value(logger->name()).data() == logger)
        return;
    m_auxLoggers.insert(logger->name(), QSharedPointer<Logger>(logger));
}

// Taken from the UI file's current name as an absolute path, whereas logDir() returns the stored
// folder string.
QString LogManager::logFolder() const
{
    return QDir::toNativeSeparators(QFileInfo(m_fileLogger->fileName()).absolutePath());
}

void LogManager::clearAll()
{
    const auto loggers = m_loggers;
    for (const QSharedPointer<Logger> &logger : loggers)
        logger->clear();
}

void LogManager::writeLog(const QSharedPointer<Logger> &logger, const QString &text, int level)
{
    if (!logger)
        return;
    // One mutex covers every text write, so lines from different threads do not interleave inside
    // a logger.
    QMutexLocker locker(&m_mutex);
    if (level >= logger->level())
        logger->log(text, level);
}

// Each flushBuffer waits until its file's writer thread has written every earlier line.
void LogManager::flushLogFiles()
{
    m_fileLogger->flushBuffer();
    m_dongleFileLogger->flushBuffer();
}

QString LogManager::logDir() const
{
    return m_logDir;
}

QSharedPointer<Logger> LogManager::selectedLogger() const
{
    return m_selectedLogger;
}
