/*
 * Exercises the logging system end to end through Qt Test. Each test makes a LogManager, which
 * writes a run folder under the data folder's Log directory holding UI_log.txt and dongle_log.txt.
 * The tests then check what reaches those files, the console and TextBrowserLogger panes. A
 * category filter and a message handler installed in initTestCase capture debug output into
 * g_console and warnings into g_warnings, so console routing and reported file problems can be
 * asserted. Files are written by a writer thread and panes are updated through posted events, so
 * tests call flushLogFiles, processEvents or the QTRY macros before reading results. cleanup
 * deletes every folder that makeManager recorded and empties g_console.
 */
#include "datafolder.h"
#include "filelogger.h"
#include "laterlinetext.h"
#include "freediskspace.h"
#include "logdiskguard.h"
#include "logmanager.h"
#include "textbrowserlogger.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <algorithm>
#include <ctime>

namespace {
// Debug messages caught by captureConsole; the console logger's output is looked for here, and
// cleanup empties it after each test.
QStringList g_console;
// What went to standard error as warnings.
QStringList g_warnings;
// The category filter that was installed before enableDefaultDebug, kept so the new filter can
// call it first.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Installed as the message handler in initTestCase: debug text goes to g_console, warnings go to
// g_warnings, and every other message type is dropped, so none of them is printed while the tests
// run.
void captureConsole(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_console << message;
    else if (type == QtWarningMsg)
        g_warnings << message;
}

// The test environment silences debug output; the console logger writes there.
void enableDefaultDebug(QLoggingCategory *category)
{
    // The earlier filter runs first, so the line below has the last word for the default category;
    // other categories keep whatever that filter set.
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Reads the whole file. A file that cannot be opened gives a marker text instead of an empty
// array; the marker shows in failure output and contains none of the lines searched for.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open>");
    return file.readAll();
}

// Matches the 12-character stamp hh:mm:ss:zzz, with a colon before the milliseconds, e.g.
// 09:05:07:042.
const QString TimePattern = QStringLiteral("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d");

// Line i of batch b: lines of many lengths, so the batches fill and hand over
// buffers at odd places.
QByteArray batchLine(int batch, int i)
{
    QByteArray text = "batch " + QByteArray::number(batch) + " line " + QByteArray::number(i) + ' ';
    return text + QByteArray((i * 37 + batch) % 300, char('a' + (i + batch) % 26));
}

// Empty where the file holds exactly these DEBUG lines, in order; else what is wrong.
QString debugLinesDiffer(const QString &path, const QByteArrayList &texts)
{
    // Splitting on '\n' leaves one empty element after the last line, hence the size + 1
    // comparison. An unreadable file yields one element and is reported as 0 lines.
    const QByteArrayList lines = readFile(path).split('\n');
    if (lines.size() != texts.size() + 1)
        return QStringLiteral("%1 lines, not %2").arg(lines.size() - 1).arg(texts.size());
    // The first 21 bytes of each line are the 12-byte stamp and the 9 bytes of ": [DEBUG]". What
    // follows must be the text, then the '\r' of the CRLF ending.
    const QRegularExpression stamp(QStringLiteral("^") + TimePattern + QStringLiteral(": \\[DEBUG\\]"));
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (!stamp.match(QString::fromLatin1(line.left(21))).hasMatch() || line.mid(21) != texts.at(i) + '\r')
            return QStringLiteral("line %1 is \"%2\"").arg(i).arg(QString::fromLatin1(line));
    }
    return QString();
}

// Short name for FreeDiskSpace::MiB, used by the low-disk test's amounts.
constexpr qint64 MiB = FreeDiskSpace::MiB;
} // namespace

// Qt Test case. Each private slot is a test function, and each _data slot supplies the rows for
// the slot of the same name. initTestCase runs once before all tests, and cleanup runs after each
// test function or data row.
class TestLogging : public QObject
{
    Q_OBJECT

private:
    // Log folders of every manager made through makeManager in the current test. cleanup deletes
    // them recursively and empties the list.
    QStringList m_folders;

    // Makes a manager for a dongle name and records its folder for cleanup. The caller owns the
    // manager and deletes it, through QScopedPointer or explicitly.
    LogManager *makeManager(const QString &name)
    {
        auto *manager = new LogManager(name);
        m_folders << manager->logDir();
        return manager;
    }

    // Both helpers need the manager alive. Tests that read after deleting it keep the path or
    // folder string first.
    QString uiLog(LogManager *manager) const { return manager->logDir() + QStringLiteral("/UI_log.txt"); }
    QString dongleLogFile(LogManager *manager) const { return manager->logDir() + QStringLiteral("/dongle_log.txt"); }

private slots:
    // Log files that cannot be made or written: one line on standard error
    // and in the pane, naming the place and the reason; logging goes on.
    void logFileProblemsAreReported_data()
    {
        // dongleName picks the run folder, file optionally replaces the file logger's target, and
        // reason is text the single reported problem must contain.
        QTest::addColumn<QString>("dongleName");
        QTest::addColumn<QString>("file");    // put in place of UI_log.txt, if any
        QTest::addColumn<QString>("reason");
        // 300 characters in the dongle name make the folder name too long to create. No file path
        // exists then, so the problem must name logDir instead.
        QTest::newRow("name too long for a folder") << QString(300, QLatin1Char('n')) << QString()
                                                    << "File name too long";
        // Writes to /dev/full fail with ENOSPC, whose text is the expected reason.
        QTest::newRow("full disk") << "FullDisk" << "/dev/full" << "No space left on device";
        // Planted in the log folder by someone who can write into the data folder.
        QTest::newRow("a link in place of the log file") << "Linked" << "link" << "it is a symbolic link";
    }

    void logFileProblemsAreReported()
    {
        QFETCH(QString, dongleName);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // cleanup does not clear g_warnings, so it is emptied here to count this row's warnings
        // alone.
        g_warnings.clear();
        QScopedPointer<LogManager> manager(makeManager(dongleName));
        // A folder outside the log tree. The link row points UI_log.txt into it, and it must still
        // be empty at the end.
        QTemporaryDir outside;
        if (file == QLatin1String("link")) {
            file = uiLog(manager.data());
            // The existing UI_log.txt is removed so the link can take its name. The link's target,
            // theirs.txt, is never created by the test.
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::link(outside.filePath("theirs.txt"), file));
        }
        // Only the /dev/full and link rows redirect the file logger. The long-name row keeps the
        // default target, which could not be created.
        if (!file.isEmpty())
            manager->getLogger("file_logger").dynamicCast<FileLogger>()->setFileName(file);
        QTextBrowser browser;
        manager->addLogger(new TextBrowserLogger("main_logger", &browser));
        // Three failing writes, each flushed: the problem must be reported once, not once per
        // write, while every line still reaches the pane.
        for (int i = 0; i < 3; ++i) {
            manager->log(QString(3000, QLatin1Char('x')), LogLevel::Error);
            manager->flushLogFiles();
        }
        // QTRY polls with the event loop running, since the report may arrive after the write that
        // failed.
        QTRY_COMPARE(manager->fileProblems().size(), 1);
        QTRY_VERIFY(browser.toPlainText().contains(reason));
        const QString problem = manager->fileProblems().first();
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        // For the long-name row, file is empty, so the folder path is looked for instead.
        QVERIFY2(problem.contains(file.isEmpty() ? manager->logDir() : file), qPrintable(problem));
        QCOMPARE(browser.toPlainText().count(reason), 1);
        QVERIFY2(g_warnings.count(problem) == 1, qPrintable(g_warnings.join(" | ")));
        QCOMPARE(browser.toPlainText().count(QString(3000, QLatin1Char('x'))), 3);
        // Nothing was created or written through the link.
        QVERIFY(QDir(outside.path()).isEmpty());
    }

    void initTestCase()
    {
        // Filter and handler stay installed for the whole run. Debug output of the default
        // category is switched on, so the console logger's text reaches captureConsole.
        g_previousFilter = QLoggingCategory::installFilter(enableDefaultDebug);
        qInstallMessageHandler(captureConsole);
    }

    void cleanup()
    {
        // Removes every folder a test made, even when a check failed part way through.
        for (const QString &folder : qAsConst(m_folders))
            QDir(folder).removeRecursively();
        m_folders.clear();
        // Console text from one test must not satisfy or fail the checks of the next.
        g_console.clear();
    }

    void runFolderHasEmptyFiles()
    {
        // A name no other test gives a dongle: a folder is named to the second,
        // and another test running beside this one may log in its own.
        QScopedPointer<LogManager> manager(makeManager("EmptyRun"));
        const QString folder = manager->logDir();
        // cleanPath drops doubled separators, so the result can be compared as a string with
        // absolutePath.
        const QString logRoot = QDir::cleanPath(Platform::dataFolder() + "/Log");
        QCOMPARE(QFileInfo(folder).absolutePath(), logRoot);
        // A date, four two-digit fields, a part with no '_' or '/', then the dongle name, each
        // joined by '_'.
        const QRegularExpression folderName(
            "^\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_[^_/]+_EmptyRun$");
        QVERIFY2(folderName.match(QFileInfo(folder).fileName()).hasMatch(), qPrintable(folder));
        QVERIFY(QFileInfo(uiLog(manager.data())).isFile());
        QVERIFY(QFileInfo(dongleLogFile(manager.data())).isFile());
        QCOMPARE(QFileInfo(uiLog(manager.data())).size(), 0);
        QCOMPARE(QFileInfo(dongleLogFile(manager.data())).size(), 0);
        // logFolder and logDir must name the same folder.
        QCOMPARE(manager->logFolder(), folder);
        // Deleting the manager must neither remove nor write the empty files; they are checked
        // through the saved folder string.
        manager.reset();
        // Nothing logged: the files stay, empty.
        QCOMPARE(QFileInfo(folder + "/UI_log.txt").size(), 0);
        QCOMPARE(QFileInfo(folder + "/dongle_log.txt").size(), 0);
    }

    void twoDonglesSameSecondGetTwoFolders()
    {
        QScopedPointer<LogManager> first(makeManager("Dongle1"));
        QScopedPointer<LogManager> second(makeManager("Dongle2"));
        // Both managers are made back to back, usually within the same second, and must still get
        // different folders.
        QVERIFY(first->logDir() != second->logDir());
        QVERIFY(QFileInfo(first->logDir()).isDir());
        QVERIFY(QFileInfo(second->logDir()).isDir());
    }

    void levelsReachTheirLoggers_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("pane");
        // Levels 4 to 0 are error, warn, info, debug and dongle. The booleans say whether the line
        // reaches the console, UI_log.txt and the pane. For example, info (2) reaches the file and
        // the pane but not the console, and debug (1) reaches only the file.
        QTest::newRow("error") << 4 << true << true << true;
        QTest::newRow("warn") << 3 << true << true << true;
        QTest::newRow("info") << 2 << false << true << true;
        QTest::newRow("debug") << 1 << false << true << false;
        QTest::newRow("dongle") << 0 << false << false << false;
    }

    void levelsReachTheirLoggers()
    {
        QFETCH(int, level);
        QFETCH(bool, console);
        QFETCH(bool, file);
        QFETCH(bool, pane);
        QScopedPointer<LogManager> manager(makeManager("Levels"));
        QTextBrowser browser;
        manager->addLogger(new TextBrowserLogger("main_logger", &browser));
        manager->selectLogger("main_logger");
        // selectedLogger must report the logger just selected by name.
        QCOMPARE(manager->selectedLogger()->name(), QString("main_logger"));

        manager->log("the line", level);
        // Pane text arrives through posted events and file text through the writer, so both are
        // driven before any check.
        QCoreApplication::processEvents();
        manager->flushLogFiles();

        QCOMPARE(g_console.contains("the line"), console);
        QCOMPARE(readFile(uiLog(manager.data())).contains("the line"), file);
        QCOMPARE(browser.toPlainText().contains("the line"), pane);
        // No level passed to log reaches dongle_log.txt, the dongle row included.
        QVERIFY(!readFile(dongleLogFile(manager.data())).contains("the line"));
    }

    void fileLineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        // Each tag begins with ": ", the separator after the stamp, so the pattern joins
        // TimePattern and the tag directly.
        QTest::newRow("error") << 4 << ": [ERROR]";
        QTest::newRow("warn") << 3 << ": [WARN]";
        QTest::newRow("info") << 2 << ": [INFO]";
        QTest::newRow("debug") << 1 << ": [DEBUG]";
    }

    void fileLineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, tag);
        QScopedPointer<LogManager> manager(makeManager("Format"));
        // The CRLF inside the text is kept, and the line also ends in CRLF. The file must read,
        // for example, 12:00:00:000: [INFO]first\r\nsecond\r\n.
        manager->log("first\r\nsecond", level);
        manager->flushLogFiles();
        const QString content = QString::fromUtf8(readFile(uiLog(manager.data())));
        const QRegularExpression line("^" + TimePattern + QRegularExpression::escape(tag) + "first\r\nsecond\r\n$");
        QVERIFY2(line.match(content).hasMatch(), qPrintable(content));
    }

    // The time stamp is local time, also across a change of offset, in zones
    // with half and three-quarter hour offsets, and before the epoch.
    void timeStampIsLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("utc");
        // Rows straddle daylight-saving changes by about a millisecond and include half-hour and
        // three-quarter-hour offsets. The last row is before 1970, where ms is negative and must
        // still give the right clock time.
        QTest::newRow("UTC") << QByteArray("UTC") << "2026-06-01T12:34:56.789Z";
        QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << "2026-01-15T23:59:59.999Z";
        QTest::newRow("Berlin, before spring forward") << QByteArray("Europe/Berlin") << "2026-03-29T00:59:59.999Z";
        QTest::newRow("Berlin, at spring forward") << QByteArray("Europe/Berlin") << "2026-03-29T01:00:00.000Z";
        QTest::newRow("Berlin, before fall back") << QByteArray("Europe/Berlin") << "2026-10-25T00:59:59.500Z";
        QTest::newRow("Berlin, after fall back") << QByteArray("Europe/Berlin") << "2026-10-25T01:00:00.001Z";
        QTest::newRow("St. John's") << QByteArray("America/St_Johns") << "2026-07-04T02:15:00.010Z";
        QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu") << "2026-02-02T18:14:59.000Z";
        QTest::newRow("Lord Howe, half-hour summer time")
            << QByteArray("Australia/Lord_Howe") << "2026-04-04T14:59:59.900Z";
        QTest::newRow("Lord Howe, after it ends") << QByteArray("Australia/Lord_Howe") << "2026-04-04T15:00:00.100Z";
        QTest::newRow("before the epoch") << QByteArray("America/St_Johns") << "1969-12-31T23:59:59.001Z";
    }

    void timeStampIsLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, utc);
        // TZ is saved together with whether it was set at all, so it can be restored exactly; an
        // unset TZ and an empty one differ.
        const QByteArray saved = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        ::tzset();
        const qint64 ms = QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch();
        // Exactly 12 bytes are read back below, so no terminator takes part in the comparison.
        char stamp[12];
        Logger::writeTimeStamp(stamp, ms);
        // The expected text is built while the test zone is in force, since QDateTime local time
        // follows TZ.
        const QString expected = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss:zzz"));
        // TZ is restored before QCOMPARE, which returns from the function on failure and would
        // otherwise leave the zone set for later tests.
        if (hadZone)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        ::tzset();
        QCOMPARE(QString::fromLatin1(stamp, 12), expected);
    }

    // Lines are written on another thread; every one still reaches the file,
    // in order, when the logger goes without being flushed first.
    void manyLinesReachTheFileInOrder()
    {
        LogManager *manager = makeManager("Order");
        const QString path = uiLog(manager);
        // 20000 INFO lines, logged with no flush and no event processing.
        const int count = 20000;
        for (int i = 0; i < count; ++i)
            manager->log(QStringLiteral("line %1").arg(i), 2);
        // Deleting the manager is the only thing that drives the remaining lines to disk here.
        delete manager;
        const QList<QByteArray> lines = readFile(path).split('\n');
        // Splitting leaves one trailing empty element, hence count + 1.
        QCOMPARE(lines.size(), count + 1);
        for (int i = 0; i < count; ++i) {
            // Each line must end with its own number, so a lost, doubled or swapped line shows at
            // its index.
            if (!lines.at(i).endsWith(": [INFO]line " + QByteArray::number(i) + '\r'))
                QFAIL(qPrintable(QStringLiteral("line %1 is \"%2\"").arg(i).arg(QString::fromUtf8(lines.at(i)))));
        }
    }

    // Lines written in place into the file's buffer, batch after batch, each
    // batch handed to the writer while it may still write the one before and
    // each buffer taken again once it is done: every byte of every line
    // reaches the file as written.
    void linesWrittenInPlaceReachTheFileByteForByte()
    {
        LogManager *manager = makeManager("InPlace");
        const QString path = uiLog(manager);
        QByteArrayList texts;
        for (int batch = 0; batch < 40; ++batch) {
            // beginBatch and endBatch bracket each batch, and the lines inside use beginLine and
            // endLine.
            manager->beginBatch();
            // Batches of about 64 KiB and more, so each ends in a hand-over.
            for (int i = 0; i < 300 + batch * 7; ++i) {
                const QByteArray text = batchLine(batch, i);
                // beginLine is asked for 16 bytes more than the text, but only the text is
                // written. endLine takes the pointer just past it, so a line shorter than the room
                // asked for is valid.
                char *out = manager->beginLine(LogLevel::Debug, text.size() + 16);
                // A null pointer means no room was given, and the test stops there.
                QVERIFY(out);
                out = std::copy(text.cbegin(), text.cend(), out);
                manager->endLine(out);
                // The expected content, in logging order, for debugLinesDiffer.
                texts << text;
            }
            manager->endBatch();
            // Now and then the writer catches up, so a buffer is free again.
            if (batch % 3 == 0)
                QTest::qWait(15);
        }
        // Deleting without a flush must still write every batch.
        delete manager;
        const QString differ = debugLinesDiffer(path, texts);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // Lines whose text the writer thread writes from their bytes, among lines
    // written in place and lines logged as text, batch after batch, each
    // batch handed over while the writer may still fill the one before: every
    // line reaches the file in the order logged, byte for byte.
    void linesWrittenLaterReachTheFileInTheirPlace()
    {
        // The bytes back to front, then their count: a text of its own length.
        struct Reversed : LaterLineText
        {
            // Writes size bytes in reverse, then " (" + size + ")", and returns the pointer just
            // past what it wrote.
            char *writeText(char *out, const char *bytes, int size) const override
            {
                out = std::reverse_copy(bytes, bytes + size, out);
                const QByteArray count = " (" + QByteArray::number(size) + ')';
                return std::copy(count.cbegin(), count.cend(), out);
            }
            // The room writeText needs: size, plus 2 for " (" and 1 for ")", plus the digits of
            // size. For example, 75 bytes give 75 + 3 + 2 = 80.
            static int textBytes(int size) { return size + 3 + QByteArray::number(size).size(); }
        } reversed;
        LogManager *manager = makeManager("Later");
        const QString path = uiLog(manager);
        QByteArrayList texts;
        for (int batch = 0; batch < 40; ++batch) {
            manager->beginBatch();
            for (int i = 0; i < 300 + batch * 7; ++i) {
                const QByteArray text = batchLine(batch, i);
                // i % 3 cycles through three ways of logging: 0 uses logLater, 1 writes in place,
                // and 2 calls log with text. Each kind therefore follows the others within a
                // batch.
                if (i % 3 == 0) {
                    // logLater gets the source bytes, their count and the exact room from
                    // Reversed::textBytes. The expected line is the reversed text followed by its
                    // count.
                    QVERIFY(manager->logLater(LogLevel::Debug, &reversed, text.constData(), text.size(),
                                              Reversed::textBytes(text.size())));
                    QByteArray written = text;
                    std::reverse(written.begin(), written.end());
                    texts << written + " (" + QByteArray::number(text.size()) + ')';
                } else if (i % 3 == 1) {
                    char *out = manager->beginLine(LogLevel::Debug, text.size());
                    QVERIFY(out);
                    manager->endLine(std::copy(text.cbegin(), text.cend(), out));
                    texts << text;
                } else {
                    // fromLatin1 keeps each byte as one character, and batchLine is ASCII, so the
                    // file text must equal text.
                    manager->log(QString::fromLatin1(text), LogLevel::Debug);
                    texts << text;
                }
            }
            manager->endBatch();
            if (batch % 3 == 0)
                QTest::qWait(15);
        }
        delete manager;
        // The order across all three kinds, byte for byte, is what is checked once the manager is
        // gone.
        const QString differ = debugLinesDiffer(path, texts);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    void dongleTextReachesDongleLoggers()
    {
        QScopedPointer<LogManager> manager(makeManager("DongleText"));
        QTextBrowser browser;
        manager->addDongleLogger(new TextBrowserLogger("dongle_text_browser_logger", &browser));
        // Non-ASCII UTF-8 text; the pattern below expects the same character in the file.
        manager->dongleLog(QString::fromUtf8("boot \xc3\xa9 done"));
        QCoreApplication::processEvents();
        manager->flushLogFiles();

        const QString content = QString::fromUtf8(readFile(dongleLogFile(manager.data())));
        // Dongle lines carry the [DONGLE] tag and end in CRLF, like other file lines.
        const QRegularExpression line("^" + TimePattern + ": \\[DONGLE\\]boot \u00e9 done\r\n$");
        QVERIFY2(line.match(content).hasMatch(), qPrintable(content));
        QVERIFY(browser.toPlainText().contains(QString::fromUtf8("boot \xc3\xa9 done")));
        QVERIFY(!readFile(uiLog(manager.data())).contains("boot"));
        // Dongle text must not reach the console.
        QVERIFY(g_console.isEmpty());
    }

    void paneLineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // Each head is an icon and a span coloured by level; each tail separates the stamp from
        // the text.
        QTest::newRow("error") << 4 << "<img src=\":/icons/error\"/><span style=\"color:#ff0000;\"> " << " - [ERROR] - ";
        QTest::newRow("warn") << 3 << "<img src=\":/icons/warning\"/><span style=\"color:#ff9900;\"> " << " - [WARN] - ";
        QTest::newRow("info") << 2 << "<img src=\":/icons/info\"/><span style=\"color:#000000;\"> " << " - [INFO] - ";
    }

    void paneLineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        // formatLine is static, so the line is formatted with no logger or pane. CRLF in the text
        // must become <br>.
        const QString html = TextBrowserLogger::formatLine("one\r\ntwo", level);
        // Expected for info, for example: icon, span, a space, the stamp, " - [INFO] - ",
        // "one<br>two", then " </span><br>".
        const QRegularExpression shape("^" + QRegularExpression::escape(head) + TimePattern
                                       + QRegularExpression::escape(tail) + "one<br>two </span><br>$");
        QVERIFY2(shape.match(html).hasMatch(), qPrintable(html));
    }

    void paneDongleLineFormat()
    {
        // Level 0 gets no icon, colour, tag or trailing <br>: just "<span>", the stamp, " - ", the
        // text and "</span>".
        const QString html = TextBrowserLogger::formatLine("text", 0);
        QVERIFY2(QRegularExpression("^<span>" + TimePattern + " - text</span>$").match(html).hasMatch(),
                 qPrintable(html));
    }

    void paneShowsEscapedText_data()
    {
        QTest::addColumn<QString>("text");
        // Each text holds characters that would be markup if not escaped. The entity row checks
        // that "&lt;" stays four characters and is not shown as '<'.
        QTest::newRow("less than") << "a<b";
        QTest::newRow("markup") << "<b>bold</b> & <img src=x>";
        QTest::newRow("entity") << "&lt;";
    }

    void paneShowsEscapedText()
    {
        QFETCH(QString, text);
        QTextBrowser browser;
        TextBrowserLogger logger("main_logger", &browser);
        // Logged at error and at dongle level; both formats must escape the text.
        logger.log(text, 4);
        logger.log(text, 0);
        QCoreApplication::processEvents();
        const QString shown = browser.toPlainText();
        // Shown literally, once per call.
        QCOMPARE(shown.count(text), 2);
        // The raw tags in the HTML would mean the text was taken as markup.
        QVERIFY(!browser.toHtml().contains("<b>bold</b>"));
    }

    void paneFloodIsSummarised()
    {
        QTextBrowser browser;
        TextBrowserLogger logger("main_logger", &browser);
        // Three times the pane's rate per round, over two rounds, so most lines must be left out.
        const int flood = 3 * TextBrowserLogger::MaxLinesPerSecond;
        // Lines beyond the pane's rate are counted; a second flood within the same second is told
        // when its summary falls due, with no further line to carry it.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < flood; ++i)
                logger.log(QStringLiteral("flood %1").arg(i), LogLevel::Error);
            QCoreApplication::processEvents();
        }
        // Each summary starts with an ellipsis and gives the count of lines left out.
        const QRegularExpression summary(QStringLiteral("\u2026 (\\d+) more lines, see UI_log\\.txt"));
        // Both summaries must appear. The second comes only once its delay passes, so the wait may
        // take up to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(browser.toPlainText().count(summary), 2, 30000);
        const QString shown = browser.toPlainText();
        int leftOut = 0;
        for (auto match = summary.globalMatch(shown); match.hasNext();)
            leftOut += match.next().captured(1).toInt();
        // Lines shown plus lines counted in the summaries must account for every line of both
        // floods, with none lost and none counted twice.
        QCOMPARE(shown.count(QStringLiteral(" - [ERROR] - flood ")) + leftOut, 2 * flood);
        // Fewer lines shown than one flood proves that lines were actually left out.
        QVERIFY(shown.count(QStringLiteral(" - [ERROR] - flood ")) < flood);
    }

    // A logger made before its pane keeps what the pane would have shown
    // and shows it, as a pane there from the start would, once attached.
    void paneAttachedLaterShowsWhatCameBefore_data()
    {
        QTest::addColumn<bool>("clearOnTheWay");
        QTest::newRow("kept lines") << false;
        QTest::newRow("a clear drops what came before it") << true;
    }

    void paneAttachedLaterShowsWhatCameBefore()
    {
        QFETCH(bool, clearOnTheWay);
        QTextBrowser live;
        TextBrowserLogger fromTheStart("main_logger", &live);
        // No pane yet: this logger keeps what it would have shown.
        TextBrowserLogger later("late_logger", nullptr);
        // The same texts and levels go to both loggers, so their panes can be compared.
        const auto logBoth = [&](const QString &text, int level) {
            fromTheStart.log(text, level);
            later.log(text, level);
        };
        logBoth(QStringLiteral("first <b>line</b>"), LogLevel::Error);
        logBoth(QStringLiteral("second\r\nline"), LogLevel::Warn);
        QCoreApplication::processEvents();
        // Both loggers are cleared, so the late one must drop what it kept, just as the live pane
        // drops its lines.
        if (clearOnTheWay) {
            fromTheStart.clear();
            later.clear();
            QCoreApplication::processEvents();
        }
        logBoth(QStringLiteral("third"), LogLevel::Info);
        // A dongle-level line (0) in between.
        logBoth(QStringLiteral("fourth"), 0);
        QCoreApplication::processEvents();

        QTextBrowser attached;
        // Attaching must show what the logger kept, and the line logged afterwards must follow it
        // as on the live pane.
        later.attachBrowser(&attached);
        logBoth(QStringLiteral("after"), LogLevel::Info);
        QCoreApplication::processEvents();

        // The same paragraphs, times aside.
        const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d[.:,]?\\d*"));
        const auto withoutTimes = [&time](QString text) { return text.replace(time, QStringLiteral("T")); };
        // Same paragraph count and, times aside, the same HTML.
        QCOMPARE(attached.document()->blockCount(), live.document()->blockCount());
        QCOMPARE(withoutTimes(attached.toHtml()), withoutTimes(live.toHtml()));
        // The first line shows only when no clear came in between.
        QCOMPARE(attached.toPlainText().contains(QStringLiteral("first")), !clearOnTheWay);
        // The line logged after attaching is the last one.
        QVERIFY(attached.document()->lastBlock().text().contains(QStringLiteral("[INFO] - after")));
    }

    void paneClear()
    {
        QTextBrowser browser;
        TextBrowserLogger logger("main_logger", &browser);
        logger.log("something", 2);
        QCoreApplication::processEvents();
        QVERIFY(!browser.toPlainText().isEmpty());
        logger.clear();
        QCoreApplication::processEvents();
        // clear empties the pane through the event loop, hence processEvents before the check.
        QVERIFY(browser.toPlainText().isEmpty());
    }

    void hostileNameStaysInsideLog_data()
    {
        QTest::addColumn<QString>("name");
        // Names that would climb out of Log, point elsewhere, hold backslashes or control
        // characters, or be ".." alone.
        QTest::newRow("climb") << "../../../evil";
        QTest::newRow("absolute") << "/tmp/evil";
        QTest::newRow("backslash") << "..\\..\\evil";
        QTest::newRow("control") << QString("a\nb\x01");
        QTest::newRow("dots") << "..";
    }

    void hostileNameStaysInsideLog()
    {
        QFETCH(QString, name);
        QScopedPointer<LogManager> manager(makeManager(name));
        // Canonical paths resolve "..", symlinks and doubled separators, so the check sees where
        // the folder really is.
        const QString logRoot = QDir(Platform::dataFolder() + "/Log").canonicalPath();
        const QString folder = QFileInfo(manager->logDir()).canonicalFilePath();
        // canonicalFilePath is empty when the folder does not exist.
        QVERIFY2(!folder.isEmpty(), qPrintable(manager->logDir()));
        // The run folder's parent must be exactly the Log folder.
        QCOMPARE(QFileInfo(folder).absolutePath(), logRoot);
        QVERIFY(QFileInfo(folder + "/UI_log.txt").isFile());
        manager->log("inside", 2);
        // Destroying the manager writes the line; the folder string was saved beforehand.
        manager.reset();
        QVERIFY(readFile(folder + "/UI_log.txt").contains("inside"));
    }

    void bufferedUntilThreshold()
    {
        QScopedPointer<LogManager> manager(makeManager("Buffer"));
        const QString path = uiLog(manager.data());
        // A short line stays in the buffer: it is below the 2048-byte threshold and not yet
        // flushed.
        manager->log("short line", 2);
        // Posted events only: the flush delay's timer is no subject here.
        QCoreApplication::sendPostedEvents();
        // Still empty: there is no write per line.
        QCOMPARE(QFileInfo(path).size(), 0);
        manager->flushLogFiles();
        QVERIFY(readFile(path).contains("short line"));

        // Once 2048 bytes gather, they are written without being asked.
        const qint64 before = QFileInfo(path).size();
        // 2100 characters pass 2048 on their own, so this single line triggers a write.
        manager->log(QString(2100, QLatin1Char('x')), 2);
        // Written by the log writer thread, so it lands a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > before + 2048, 30000);
    }

    // A quiet moment writes the buffer out: the lines before a hang are on disk.
    void quietLinesReachTheFile_data()
    {
        QTest::addColumn<bool>("dongleText");
        QTest::newRow("UI log") << false;
        QTest::newRow("dongle log") << true;
    }

    void quietLinesReachTheFile()
    {
        QFETCH(bool, dongleText);
        QScopedPointer<LogManager> manager(makeManager("Quiet"));
        // The same checks run for both files: UI lines at level 2, dongle lines through dongleLog.
        const QString path = dongleText ? dongleLogFile(manager.data()) : uiLog(manager.data());
        const auto write = [&](const QString &text) {
            if (dongleText)
                manager->dongleLog(text);
            else
                manager->log(text, 2);
        };
        QElapsedTimer clock;
        clock.start();
        write("first line");
        // Posted events only: the flush delay's timer is no subject here.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(QFileInfo(path).size(), 0);  // no write per line
        // Lines that keep coming do not hold the first one back: it reaches
        // the file while they still come.
        while (!readFile(path).contains("first line")) {
            // 30 s bound: the loop fails if the first line is still held while new lines keep
            // coming.
            QVERIFY2(clock.elapsed() < 30000, "the first line waited for the lines after it");
            QTest::qWait(100);
            // A new line every 100 ms keeps the log from ever being quiet while the loop runs.
            write("more");
        }

        // and after that, the next quiet line again
        write("second line");
        // The file is read again and again until the second line appears or 30 s pass.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("second line"), 30000);
    }

    void clearWritesBufferOut()
    {
        QScopedPointer<LogManager> manager(makeManager("Clear"));
        manager->log("kept", 2);
        // clearAll must write out what was buffered; no flush is called.
        manager->clearAll();
        QTRY_VERIFY_WITH_TIMEOUT(readFile(uiLog(manager.data())).contains("kept"), 30000);
    }

    void shutdownLinesReachTheFile()
    {
        // No event loop runs after these lines, as during shutdown.
        LogManager *manager = makeManager("Shutdown");
        const QString path = uiLog(manager);
        const QString donglePath = dongleLogFile(manager);
        // Both files: an error line to the UI log and dongle text to the dongle log.
        manager->log("last words", 4);
        manager->dongleLog("dongle last words");
        // Deleted with no event processing at all, so neither timers nor posted events can help.
        delete manager;
        QVERIFY(readFile(path).contains("last words"));
        QVERIFY(readFile(donglePath).contains("dongle last words"));
    }

    void emptyTextWritesNothing()
    {
        QScopedPointer<LogManager> manager(makeManager("Empty"));
        QTextBrowser browser;
        manager->addLogger(new TextBrowserLogger("main_logger", &browser));
        // Null strings at error and at dongle level.
        manager->log(QString(), 4);
        manager->dongleLog(QString());
        QCoreApplication::processEvents();
        manager->flushLogFiles();
        // Nothing reaches either file, the pane or the console.
        QCOMPARE(QFileInfo(uiLog(manager.data())).size(), 0);
        QCOMPARE(QFileInfo(dongleLogFile(manager.data())).size(), 0);
        QVERIFY(browser.toPlainText().isEmpty());
        QVERIFY(g_console.isEmpty());
    }

    void logToRoutes_data()
    {
        // logger names the target of logTo, and removed names a logger unregistered first.
        // fileCopies is how many times "routed" must appear in UI_log.txt.
        QTest::addColumn<QString>("logger");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("console");
        QTest::addColumn<int>("fileCopies");
        QTest::addColumn<QString>("removed"); // unregistered before the call
        // A name nobody registered still writes to the file at level 4; at level 0 nothing is
        // written.
        QTest::newRow("unregistered") << "nobody" << 4 << false << 1 << QString();
        QTest::newRow("unregistered below debug") << "nobody" << 0 << false << 0 << QString();
        // Routing to the console also writes the line to the file once, and routing to file_logger
        // writes it once, not twice.
        QTest::newRow("console") << "mainConsole" << 3 << true << 1 << QString();
        QTest::newRow("file") << "file_logger" << 2 << false << 1 << QString();
        // Without file_logger, no route reaches the file, the console row included.
        QTest::newRow("file logger removed") << "file_logger" << 4 << false << 0 << "file_logger";
        QTest::newRow("unregistered, file logger removed") << "nobody" << 4 << false << 0 << "file_logger";
        QTest::newRow("console, file logger removed") << "mainConsole" << 3 << true << 0 << "file_logger";
    }

    void logToRoutes()
    {
        QFETCH(QString, logger);
        QFETCH(int, level);
        QFETCH(bool, console);
        QFETCH(int, fileCopies);
        QFETCH(QString, removed);
        QScopedPointer<LogManager> manager(makeManager("LogTo"));
        // Removal comes before logTo, so routing runs with the reduced registry.
        if (!removed.isEmpty())
            manager->removeLogger(removed);
        manager->logTo(logger, "routed", level);
        manager->flushLogFiles();
        QCOMPARE(g_console.contains("routed"), console);
        QCOMPARE(QString::fromUtf8(readFile(uiLog(manager.data()))).count("routed"), fileCopies);
    }

    void logToConsoleAlsoWritesFile()
    {
        QScopedPointer<LogManager> manager(makeManager("Console"));
        // logToConsole writes to the console and also to UI_log.txt, tagged WARN.
        manager->logToConsole("to console");
        manager->flushLogFiles();
        QVERIFY(g_console.contains("to console"));
        QVERIFY(readFile(uiLog(manager.data())).contains(": [WARN]to console"));
    }

    void registry()
    {
        QScopedPointer<LogManager> manager(makeManager("Registry"));
        // A new manager has mainConsole and file_logger registered, with no dummy and no
        // main_logger.
        QVERIFY(manager->containsLogger("mainConsole"));
        QVERIFY(manager->containsLogger("file_logger"));
        QVERIFY(!manager->containsLogger("dummy"));
        QVERIFY(!manager->containsLogger("main_logger"));
        // An unknown name gives a logger named dummy, not null, so ->name() is valid; yet
        // containsLogger("dummy") is false.
        QCOMPARE(manager->getLogger("absent")->name(), QString("dummy"));
        // mainConsole is selected by default.
        QCOMPARE(manager->selectedLogger()->name(), QString("mainConsole"));

        QTextBrowser browser;
        manager->addAndSelectLogger(new TextBrowserLogger("main_logger", &browser));
        QVERIFY(manager->containsLogger("main_logger"));
        QCOMPARE(manager->selectedLogger()->name(), QString("main_logger"));

        // Same name replaces the earlier logger.
        QTextBrowser other;
        manager->addLogger(new TextBrowserLogger("main_logger", &other));
        manager->log("replaced", 2);
        QCoreApplication::processEvents();
        // Only the new pane gets the next line; the earlier one no longer receives text.
        QVERIFY(other.toPlainText().contains("replaced"));
        QVERIFY(!browser.toPlainText().contains("replaced"));

        manager->removeLogger("main_logger");
        QVERIFY(!manager->containsLogger("main_logger"));
        // Removing the selected logger moves the selection elsewhere.
        QVERIFY(manager->selectedLogger()->name() != QString("main_logger"));
        manager->removeLogger("mainConsole");
        manager->removeLogger("file_logger");
        // Removing dummy, which containsLogger does not list, is accepted. After all the removals,
        // dummy is what selectedLogger reports.
        manager->removeLogger("dummy");
        QCOMPARE(manager->selectedLogger()->name(), QString("dummy"));
        // With every registered logger gone, an error line reaches neither the file nor the
        // console.
        manager->log("nowhere", 4);
        manager->flushLogFiles();
        QVERIFY(!readFile(uiLog(manager.data())).contains("nowhere"));
        QVERIFY(!g_console.contains("nowhere"));
    }

    void sameLoggerAddedTwiceStaysAlive_data()
    {
        QTest::addColumn<QString>("set");
        QTest::newRow("registered") << "registered";
        QTest::newRow("dongle") << "dongle";
        QTest::newRow("aux") << "aux";
    }

    void sameLoggerAddedTwiceStaysAlive()
    {
        QFETCH(QString, set);
        QScopedPointer<LogManager> manager(makeManager("Twice"));
        QTextBrowser browser;
        auto *logger = new TextBrowserLogger("pane", &browser);
        // The QPointer becomes null once the logger is deleted, which shows whether the manager
        // deleted it.
        QPointer<Logger> alive(logger);
        // The same pointer is added twice to one set.
        for (int i = 0; i < 2; ++i) {
            if (set == "registered")
                manager->addLogger(logger);
            else if (set == "dongle")
                manager->addDongleLogger(logger);
            else
                manager->addAuxLogger(logger);
        }
        // The second add must not delete the logger already held.
        QVERIFY(!alive.isNull());
        if (set == "registered")
            manager->log("still here", 2);
        else if (set == "dongle")
            manager->dongleLog("still here");
        else
            manager->auxLog("still here");
        QCoreApplication::processEvents();
        // One line despite two adds: the logger is held once.
        QCOMPARE(browser.toPlainText().count("still here"), 1);
        manager.reset();
        // Destroying the manager deletes the logger.
        QVERIFY(alive.isNull());
    }

    // A file that would pass its size continues in a numbered file beside it:
    // every line kept, in order, none cut in two, nothing deleted.
    void logFileContinuesInNumberedFiles_data()
    {
        QTest::addColumn<bool>("dongleText");
        QTest::newRow("UI log") << false;
        QTest::newRow("dongle log") << true;
    }

    void logFileContinuesInNumberedFiles()
    {
        QFETCH(bool, dongleText);
        QScopedPointer<LogManager> manager(makeManager("RollOver"));
        // 1000-byte bound. A UI line here is about 70 bytes (20 of stamp and tag, 47 or 48 of
        // text, 2 of CRLF), so about 14 fit in one file.
        const qint64 bound = 1000;
        manager->setLogFileRollOver(bound);
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x'));
        // Longer than the bound: a file of its own.
        const QString longLine(1500, QLatin1Char('y'));
        // Inserted at index 30, so the lines before and after it must keep their order around it.
        lines.insert(30, longLine);
        for (const QString &line : qAsConst(lines)) {
            if (dongleText)
                manager->dongleLog(line);
            else
                manager->log(line, LogLevel::Info);
        }
        // All lines are logged before a single flush.
        manager->flushLogFiles();

        const QString base = dongleText ? QStringLiteral("dongle_log") : QStringLiteral("UI_log");
        const QString other = dongleText ? QStringLiteral("UI_log.txt") : QStringLiteral("dongle_log.txt");
        QStringList parts;
        QByteArray all;
        // Files are named base.txt, then base-2.txt, base-3.txt and so on; the loop stops at the
        // first number not present.
        for (int part = 1;; ++part) {
            const QString name = part == 1 ? base + QStringLiteral(".txt") : QStringLiteral("%1-%2.txt").arg(base).arg(part);
            const QString path = manager->logDir() + QLatin1Char('/') + name;
            if (!QFileInfo::exists(path))
                break;
            parts << name;
            const QByteArray content = readFile(path);
            // Each part ends in CRLF, so no line is cut between files.
            QVERIFY2(content.endsWith("\r\n"), qPrintable(name));
            // Each part begins with a stamp, that is, with the start of a line.
            QVERIFY2(QRegularExpression(QStringLiteral("^") + TimePattern).match(QString::fromUtf8(content)).hasMatch(),
                     qPrintable(name));
            // Only the file holding the long line may pass the bound.
            if (!content.contains(longLine.toUtf8()))
                QVERIFY2(content.size() <= bound, qPrintable(name));
            all += content;
        }
        // At least four parts, given about 14 short lines per file plus the long line on its own.
        QVERIFY2(parts.size() >= 4, qPrintable(parts.join(QLatin1Char(' '))));
        int at = 0;
        for (const QString &line : qAsConst(lines)) {
            // Each line must be found after the end of the one before, so order is kept across
            // parts.
            const int found = all.indexOf(line.toUtf8(), at);
            QVERIFY2(found >= at, qPrintable(line));
            // The QString length equals the byte count here, since every line is ASCII.
            at = found + line.size();
        }
        // Exactly 60 "line " markers, so no line was written twice.
        QCOMPARE(all.count("line "), 60);
        QStringList expected = parts;
        expected << other;
        expected.sort();
        // The folder holds the parts and the other log file and nothing else: nothing was deleted
        // or left behind.
        QCOMPARE(QDir(manager->logDir()).entryList(QDir::Files, QDir::Name), expected);
    }

    // A numbered name something else holds is passed over, as it is not
    // written through: the log goes on in the next one, every line kept, and
    // one line says so.
    void aTakenPartNameIsPassedOver_data()
    {
        QTest::addColumn<QString>("taken"); // what has the name UI_log-2.txt
        QTest::addColumn<QString>("reason");
        // Two links, one to an existing file and one into a missing folder, and a directory; the
        // reason text depends on which.
        QTest::newRow("a link to a file elsewhere") << "link" << "it is a symbolic link";
        QTest::newRow("a link to nowhere") << "dangling link" << "it is a symbolic link";
        QTest::newRow("a folder") << "folder" << "Is a directory";
    }

    void aTakenPartNameIsPassedOver()
    {
        QFETCH(QString, taken);
        QFETCH(QString, reason);
        QScopedPointer<LogManager> manager(makeManager("TakenPart"));
        QTextBrowser browser;
        manager->addLogger(new TextBrowserLogger("main_logger", &browser));
        const qint64 bound = 1000;
        manager->setLogFileRollOver(bound);
        const QString folder = manager->logDir() + QLatin1Char('/');
        // The name the second part would take is occupied before any line is logged.
        const QString second = folder + QStringLiteral("UI_log-2.txt");
        QTemporaryDir outside;
        // The dangling row links to gone/x.txt, in a folder never made.
        if (taken == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(second));
        else
            QVERIFY(QFile::link(outside.filePath(taken == QLatin1String("link") ? "theirs.txt" : "gone/x.txt"),
                                second));
        // theirs.txt is made empty after the link, so a size of 0 at the end shows nothing was
        // written through the link.
        if (taken == QLatin1String("link"))
            QVERIFY(QFile(outside.filePath("theirs.txt")).open(QIODevice::WriteOnly));

        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x'));
        for (const QString &line : qAsConst(lines))
            manager->log(line, LogLevel::Info);
        manager->flushLogFiles();

        // The parts counted are UI_log.txt and -3 onward; UI_log-2.txt is skipped, since it is not
        // a log part.
        QByteArray all = readFile(folder + QStringLiteral("UI_log.txt"));
        int parts = 1;
        for (int part = 3; QFileInfo::exists(folder + QStringLiteral("UI_log-%1.txt").arg(part)); ++part) {
            const QByteArray content = readFile(folder + QStringLiteral("UI_log-%1.txt").arg(part));
            QVERIFY2(content.size() <= bound, qPrintable(QString::number(part)));
            all += content;
            ++parts;
        }
        // At least three parts: 60 lines of about 70 bytes need more than two files of 1000 bytes.
        QVERIFY2(parts >= 3, qPrintable(QString::number(parts)));
        int at = 0;
        for (const QString &line : qAsConst(lines)) {
            const int found = all.indexOf(line.toUtf8(), at);
            QVERIFY2(found >= at, qPrintable(line));
            at = found + line.size();
        }
        QCOMPARE(all.count("line "), 60);

        // What had the name is as it was.
        const QFileInfo planted(second);
        // The links are still links, and the folder is still a folder.
        QCOMPARE(planted.isSymLink(), taken != QLatin1String("folder"));
        if (taken == QLatin1String("folder"))
            QVERIFY(QDir(second).isEmpty());
        else
            QCOMPARE(QFileInfo(outside.filePath("theirs.txt")).size(), qint64(0));
        // outside holds only theirs.txt in the link row and nothing otherwise, so no file was made
        // at the dangling target.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 taken == QLatin1String("link") ? QStringList{"theirs.txt"} : QStringList());

        // The exact text of the single problem line, with native separators: the taken name, the
        // reason, then the next part's name.
        const QString told = QStringLiteral("The log file %1 cannot be written: %2. The log goes on in %3.")
                                 .arg(QDir::toNativeSeparators(second), reason,
                                      QDir::toNativeSeparators(folder + QStringLiteral("UI_log-3.txt")));
        // fileProblems holds this line and no other.
        QTRY_COMPARE(manager->fileProblems(), QStringList{told});
        QTRY_COMPARE(browser.toPlainText().count(told), 1);
    }

    // While the data folder's disk has less than 1 GiB free, the log files
    // keep no DEBUG and INFO lines; one line says so and how much is free,
    // and once there is room again they take them again.
    void nearlyFullDiskKeepsDebugAndInfoOutOfTheFiles_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("writtenWhileLow");
        // writtenWhileLow: only WARN, ERROR and dongle text reach the files while space is short.
        QTest::newRow("DEBUG") << int(LogLevel::Debug) << false;
        QTest::newRow("INFO") << int(LogLevel::Info) << false;
        QTest::newRow("WARN") << int(LogLevel::Warn) << true;
        QTest::newRow("ERROR") << int(LogLevel::Error) << true;
        QTest::newRow("dongle text") << int(LogLevel::Dongle) << true;
    }

    void nearlyFullDiskKeepsDebugAndInfoOutOfTheFiles()
    {
        QFETCH(int, level);
        QFETCH(bool, writtenWhileLow);
        QScopedPointer<LogManager> manager(makeManager("NearlyFull"));
        QTextBrowser browser;
        manager->addLogger(new TextBrowserLogger("main_logger", &browser));
        const bool dongleText = level == LogLevel::Dongle;
        const QString path = dongleText ? dongleLogFile(manager.data()) : uiLog(manager.data());
        // UI levels are written both as text and as UTF-8 bytes, so both paths are checked; dongle
        // text goes only through dongleLog.
        const auto write = [&](const QString &text) {
            if (dongleText) {
                manager->dongleLog(text);
            } else {
                manager->log(text, level);
                manager->logUtf8(text.toUtf8() + " as bytes", level);
            }
        };
        // Logged before disk is made; it must still be in the file at the end.
        write("before");

        // disk starts at 300 MiB and is set to 200 MiB, both below 1 GiB. The low line must give
        // the first figure, 300 MiB, and appear only once.
        FreeDiskSpace disk(300 * MiB);
        disk.set(200 * MiB); // still short: nothing more said
        write("while low");
        if (!dongleText)
            QCOMPARE(manager->writesLevel(level), writtenWhileLow || level >= LogLevel::Info);
        manager->flushLogFiles();
        QCOMPARE(readFile(path).contains("while low"), writtenWhileLow);
        QCOMPARE(readFile(path).contains("while low as bytes"), writtenWhileLow && !dongleText);
        // lowText is static; its text must give the free amount and the data folder in native
        // form.
        const QString low = LogDiskGuard::lowText(300 * MiB);
        QVERIFY2(low.contains(QStringLiteral("300 MiB free")), qPrintable(low));
        QVERIFY2(low.contains(QDir::toNativeSeparators(Platform::dataFolder())), qPrintable(low));
        // The low line goes into UI_log.txt once, in the dongle row too, and into the pane once.
        QCOMPARE(readFile(uiLog(manager.data())).count(low.toUtf8()), 1);
        QCoreApplication::processEvents();
        QCOMPARE(browser.toPlainText().count(low), 1);

        // 5 GiB is above the limit, so lower levels are written again and the back line appears
        // once.
        disk.set(5 * 1024 * MiB);
        write("room again");
        manager->flushLogFiles();
        QVERIFY(readFile(path).contains("before"));
        QVERIFY(readFile(path).contains("room again"));
        QCOMPARE(readFile(uiLog(manager.data())).count(LogDiskGuard::backText(5 * 1024 * MiB).toUtf8()), 1);
    }

    void loggerEquality()
    {
        // Two FileLoggers with the same name compare equal and one with another name does not; !=
        // must agree with ==.
        FileLogger first("same");
        FileLogger second("same");
        FileLogger third("other");
        QVERIFY(first == second);
        QVERIFY(!(first != second));
        QVERIFY(first != third);
        // A new FileLogger has level 1, the debug level in this file's tables, and type 3.
        QCOMPARE(first.level(), 1);
        QCOMPARE(first.type(), 3);
    }
};

// QTEST_MAIN creates the application object and runs every test slot. QTextBrowser needs a widget
// application, which QTEST_MAIN provides when the widgets module is linked.
QTEST_MAIN(TestLogging)
#include "tst_logging.moc"
