/*
 * Qt Test suite for the log pane CLogWidget, driven end to end. Each test builds a pane over a
 * rig's link and LogManager (a plain LinkRig, a full dongle tab or an L2CAP page), feeds lines
 * through the log manager, and then checks several things: what the pane's text browser shows,
 * copies, scrolls and drags; what the Save button writes through the replaceable file chooser; and
 * what the log switch dialog sends to the simulated dongle when it closes. Tests that read a run
 * file first call log, then processEvents, then flushLogFiles, so the line is on disk before it is
 * read. The cleanup slot empties the file chooser after every test, so no lambda that captures a
 * finished test's locals stays installed.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QPlainTextEdit>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QWheelEvent>
#include <QTextCursor>
#include <QTextFragment>

#include <functional>
#include <memory>

#include "clogwidget.h"
#include "cl2capwidget.h"
#include "csduwidget.h"
#include "l2caprig.h"
#include "simbehaviour_l2cap.h"
#include "dongletabrig.h"
#include "cmsg.h"
#include "filechooser.h"
#include "filesizelimit.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "logger.h"
#include "logmanager.h"
#include "logswtich.h"
#include "modalanswerer.h"
#include "recordinglogger.h"
#include "simulateddongle.h"
#include "textbrowserlogger.h"

namespace {

// Gives the literal "<missing>" when the file can't be opened, so a file that is absent can be
// compared against an expected byte string, as the copyFileToPath rows do.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Looks up a descendant of the dialog by its object name; findChild gives nullptr when none
// matches, and callers dereference the result directly.
template <typename T>
T *childOf(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Truncates any existing file and reports success only if the open worked and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Each fragment of a document: its text and its character format, the object
// index aside (a number, not a look).
QStringList fragmentsOf(const QTextDocument *document)
{
    QStringList fragments;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        // A marker for each block, so two documents that hold the same fragments but split them
        // into different blocks still compare unequal.
        fragments << QStringLiteral("block");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QMap<int, QVariant> properties = it.fragment().charFormat().properties();
            properties.remove(QTextFormat::ObjectIndex);
            QStringList shown;
            for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
                const QVariant &value = property.value();
                // A brush is shown by its colour name, so a colour difference between two
                // fragments shows up in the string comparison.
                shown << QStringLiteral("%1=%2").arg(property.key()).arg(
                    value.userType() == QMetaType::QBrush ? value.value<QBrush>().color().name() : value.toString());
            }
            fragments << it.fragment().text() + QStringLiteral(" {") + shown.join(QLatin1Char(',')) + QLatin1Char('}');
        }
    }
    return fragments;
}

// A dongle tab's logging and link.
struct Rig : LinkRig
{
    // Each test gets its own rig named logwidget-test; the log directory, recorder and simulated
    // dongle the tests use all come from LinkRig.
    Rig() : LinkRig(QStringLiteral("logwidget-test"), 20) {}
};

// Counts the drags that ran: each one's QDrag is deleted later once it ended.
class DragCounter : public QObject
{
public:
    // The filter is installed on the whole application, so it sees events for every object,
    // including QDrag objects the test never holds a pointer to.
    DragCounter() { qApp->installEventFilter(this); }
    ~DragCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A DeferredDelete event on a QDrag means deleteLater was called on it, which happens once
        // a drag has finished; one count equals one finished drag.
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QDrag *>(watched))
            ++drags;
        // Returns false so the event still goes through and the QDrag is really deleted.
        return false;
    }
    int drags = 0;
};

// A text view of either kind, read and selected alike.
struct TextView
{
    // Must point at a QTextEdit (QTextBrowser included) or a QPlainTextEdit; each accessor tries
    // QTextEdit first and otherwise treats the view as a QPlainTextEdit.
    QAbstractScrollArea *view = nullptr;

    QTextCursor cursor() const
    {
        if (auto *edit = qobject_cast<QTextEdit *>(view))
            return edit->textCursor();
        return qobject_cast<QPlainTextEdit *>(view)->textCursor();
    }
    QTextDocument *document() const
    {
        if (auto *edit = qobject_cast<QTextEdit *>(view))
            return edit->document();
        return qobject_cast<QPlainTextEdit *>(view)->document();
    }
    QRect rectOf(const QTextCursor &at) const
    {
        if (auto *edit = qobject_cast<QTextEdit *>(view))
            return edit->cursorRect(at);
        return qobject_cast<QPlainTextEdit *>(view)->cursorRect(at);
    }
    // Where the view shows the word that `text` finds last, in its window.
    QPoint lastWordAt(const QString &text) const
    {
        // Searches backward from the end of the document, so the cursor holds the last occurrence
        // of the text as its selection.
        QTextCursor found = document()->find(text, document()->characterCount(), QTextDocument::FindBackward);
        // Collapses the selection to a point two characters into the match, so the point lies
        // inside the word rather than on its left edge, where a click could fall between two
        // words.
        found.setPosition(found.selectionStart() + 2);
        // Maps the cursor's centre from viewport to window coordinates, because the QTest mouse
        // calls used below take positions relative to the QWindow.
        return view->viewport()->mapTo(view->window(), rectOf(found).center());
    }
};

} // namespace

class TestLogWidget : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs cleanup after each test function; an empty function restores the default chooser
    // so no test's lambda outlives it.
    void cleanup() { setFileChooser({}); }

    void formAndTitle();
    void keepsNewestLines();
    void paneLooksAsItsHtmlLine_data();
    void paneLooksAsItsHtmlLine();
    void paneHoldsOnlyWhatItShows();
    void clearLeavesFileAlone();
    void copiedLinesAreTheirText_data();
    void copiedLinesAreTheirText();
    void aPaneAtItsEndStaysThereThroughAResize_data();
    void aPaneAtItsEndStaysThereThroughAResize();
    void saveCopiesRunFile_data();
    void saveCopiesRunFile();
    void saveReplacesExistingTarget();
    void saveOntoLiveFileKeepsIt_data();
    void saveOntoLiveFileKeepsIt();
    void saveCancelledDoesNothing();
    void failedSaveIsLoggedAndKeepsTarget();
    void saveOnAFullDiskKeepsTheOldFile();
    void copyFileToPath_data();
    void copyFileToPath();

    void aDragOutOfATextViewEndsWithItsDrop_data();
    void aDragOutOfATextViewEndsWithItsDrop();
    void levelButtonShowsSwitchWithoutModality();
    void switchSendsChoiceOnClose_data();
    void switchSendsChoiceOnClose();
    void switchWithClosedPortLogsFailure();
};

void TestLogWidget::formAndTitle()
{
    Rig rig;
    // Log type 0 is the tool log pane and 1 the dongle log pane, as the data rows of the save and
    // copy tests name them.
    CLogWidget pane(&rig.link, &rig.logs, 0);
    QCOMPARE(pane.m_label_title->text(), QStringLiteral("Logs"));
    pane.setTitle(QStringLiteral("Tool Log"));
    QCOMPARE(pane.m_label_title->text(), QStringLiteral("Tool Log"));
    // getTextBrowser must hand out the pane's own m_logBrowser, which is the object the other
    // tests drive.
    QCOMPARE(pane.getTextBrowser(), static_cast<QTextBrowser *>(pane.m_logBrowser));
    QCOMPARE(pane.getTextBrowser()->objectName(), QStringLiteral("m_logBrowser"));
    QCOMPARE(pane.m_tbClear->toolTip(), QStringLiteral("Clear"));
    QCOMPARE(pane.m_tbSave->toolTip(), QStringLiteral("Save"));
    QVERIFY(!pane.m_tbClear->icon().isNull());
    QVERIFY(!pane.m_tbSave->icon().isNull());
    QVERIFY(!pane.m_tbLevel->icon().isNull());
    // The log switch is made when first asked for.
    QVERIFY(!pane.logSwitch());
}

void TestLogWidget::keepsNewestLines()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    QTextBrowser *browser = pane.getTextBrowser();
    for (int i = 0; i < 2100; ++i)
        browser->append(QStringLiteral("line %1").arg(i));
    QCOMPARE(browser->document()->blockCount(), 2000);
    QCOMPARE(browser->document()->firstBlock().text(), QStringLiteral("line 100"));
    QCOMPARE(browser->document()->lastBlock().text(), QStringLiteral("line 2099"));
}

// The pane shows each line as its HTML line would show, read whole by the
// browser: the level's icon, colour and text, character for character and
// pixel for pixel.
void TestLogWidget::paneLooksAsItsHtmlLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    // The texts cover runs of spaces, a tab, bare and CRLF line breaks, leading and trailing
    // spaces, a trailing break, and HTML markup with an image tag, all of which HTML reading could
    // collapse or interpret.
    const QStringList texts = {QStringLiteral("plain line"),
                               QStringLiteral("two  spaces,\ta tab and a lone\nnewline"),
                               QStringLiteral(" leading and trailing "),
                               QStringLiteral("one\r\ntwo"),
                               QStringLiteral("ends with a break\r\n"),
                               QStringLiteral("<b>bold</b> & <img src=\":/icons/error\"/>")};
    const struct
    {
        const char *name;
        int level;
        const char *icon;
    } levels[] = {{"info", LogLevel::Info, ":/icons/info"},
                  {"warn", LogLevel::Warn, ":/icons/warning"},
                  {"error", LogLevel::Error, ":/icons/error"},
                  {"dongle", LogLevel::Dongle, ""}};
    // Four levels times six texts give 24 rows, named like "warn 3". The dongle row has no icon,
    // so its icon check below is skipped.
    for (const auto &level : levels) {
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d", level.name, i) << level.level << QString::fromLatin1(level.icon) << texts.at(i);
    }
}

void TestLogWidget::paneLooksAsItsHtmlLine()
{
    QFETCH(int, level);
    QFETCH(QString, icon);
    QFETCH(QString, text);
    Rig rig;
    rig.logs.removeLogger(QStringLiteral("mainConsole"));
    const bool dongleLine = level == LogLevel::Dongle;
    // A dongle line goes to a type 1 pane through a dongle logger; every other level goes to a
    // type 0 pane through the main logger.
    CLogWidget pane(&rig.link, &rig.logs, dongleLine ? 1 : 0);
    QTextBrowser *browser = pane.getTextBrowser();
    if (dongleLine)
        rig.logs.addDongleLogger(new TextBrowserLogger(QStringLiteral("dongle_text_browser_logger"), browser));
    else
        rig.logs.addLogger(new TextBrowserLogger(QStringLiteral("main_logger"), browser));
    // Twice, and after a line of another level: a line follows another.
    const int before = level == LogLevel::Error ? LogLevel::Warn : LogLevel::Error;
    // The "before" line goes through log(), not dongleLog(), so only the tool pane gets it. The
    // count below is therefore 3 blocks for the tool pane and 2 for the dongle pane.
    rig.logs.log(QStringLiteral("before"), before);
    for (int i = 0; i < 2; ++i) {
        if (dongleLine)
            rig.logs.dongleLog(text);
        else
            rig.logs.log(text, level);
    }
    // QTRY_COMPARE polls while events are processed, since lines may reach the browser only later.
    QTRY_COMPARE(browser->document()->blockCount(), dongleLine ? 2 : 3);

    // The same lines read whole from their HTML, with the times the pane shows,
    // into a browser's document laid out as the pane's.
    QTextDocument *document = browser->document();
    // The pane is sized and shown so its document has a real text width; the reference copies that
    // width and lays out the same way.
    pane.resize(600, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QTextBrowser referenceBrowser;
    QTextDocument &reference = *referenceBrowser.document();
    reference.setUndoRedoEnabled(false);
    reference.setDefaultFont(document->defaultFont());
    reference.setDocumentMargin(document->documentMargin());
    reference.setTextWidth(document->textWidth());
    // Times read hh:mm:ss:zzz, for example 12:03:45:007.
    const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d"));
    QTextCursor cursor(&reference);
    int shown = 0;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        const QString stamp = time.match(block.text()).captured();
        // Every shown block must carry a time; the failure message prints the block if it doesn't.
        QVERIFY2(!stamp.isEmpty(), qPrintable(block.text()));
        // The first block is the "before" line only in the tool pane; every other block is the
        // line under test.
        QString html = shown == 0 && !dongleLine ? TextBrowserLogger::formatLine(QStringLiteral("before"), before)
                                                 : TextBrowserLogger::formatLine(text, level);
        // The freshly formatted HTML carries a time of its own, which is swapped for the time the
        // pane actually shows so that only the formatting is compared.
        html.replace(time, stamp);
        // The first line goes into the reference's initial empty block; each later line opens a
        // new block first, which gives both documents the same block layout.
        if (shown++ > 0)
            cursor.insertBlock();
        cursor.insertHtml(html);
    }
    // Text and character formats must match fragment for fragment, with object indexes left out of
    // the comparison.
    QCOMPARE(fragmentsOf(document), fragmentsOf(&reference));
    // Each document is painted at its own size on white, so a size difference also makes the
    // images differ.
    const auto drawn = [](QTextDocument *drawnDocument) {
        QImage image(drawnDocument->size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawnDocument->drawContents(&painter);
        return image;
    };
    QCOMPARE(drawn(document), drawn(&reference));
    // The icon is there to see.
    if (!icon.isEmpty())
        QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(icon)).value<QImage>().isNull());
}

// However many lines pass through it, a pane holds what it shows: after all
// of its lines are replaced by new ones, its document holds as many blocks and
// formats as before.
void TestLogWidget::paneHoldsOnlyWhatItShows()
{
    Rig rig;
    rig.logs.removeLogger(rig.recorder->name());
    rig.logs.removeLogger(QStringLiteral("mainConsole"));
    CLogWidget pane(&rig.link, &rig.logs, 0);
    QTextBrowser *browser = pane.getTextBrowser();
    rig.logs.addLogger(new TextBrowserLogger(QStringLiteral("main_logger"), browser));
    QTextDocument *document = browser->document();
    pane.resize(600, 400);
    pane.show();

    // Only logged lines match this pattern; blocks such as the pane's summary line don't, so the
    // two lambdas below skip them.
    const QRegularExpression numbered(QStringLiteral(" - line (\\d+) "));
    // Scans from the top for the first numbered line and gives -1 when no block carries a number.
    const auto oldestShown = [&]() -> qint64 {
        for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
            const QRegularExpressionMatch match = numbered.match(block.text());
            if (match.hasMatch())
                return match.captured(1).toLongLong();
        }
        return -1;
    };
    // The same scan as oldestShown, from the bottom block upwards, finding the newest number
    // shown.
    const auto newestShown = [&]() -> qint64 {
        for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
            const QRegularExpressionMatch match = numbered.match(block.text());
            if (match.hasMatch())
                return match.captured(1).toLongLong();
        }
        return -1;
    };
    // Lines of every level with an icon, at about the rate the pane shows;
    // what it leaves out comes as its summary line, which is as good.
    qint64 next = 0;
    const int levels[] = {LogLevel::Info, LogLevel::Warn, LogLevel::Error};
    // One batch every 100 ms, so a tenth of MaxLinesPerSecond per batch comes to about
    // MaxLinesPerSecond lines a second.
    const int batch = TextBrowserLogger::MaxLinesPerSecond / 10;
    // Bounded only so that a pane that never fills fails instead of hanging.
    const auto feedUntil = [&](const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            // 300000 ms is five minutes.
            if (clock.elapsed() > 300000)
                return false;
            for (int i = 0; i < batch; ++i, ++next)
                rig.logs.log(QStringLiteral("line %1").arg(next, 8, 10, QLatin1Char('0')), levels[next % 3]);
            QTest::qWait(100);
        }
        return true;
    };

    QVERIFY(feedUntil([&] { return document->blockCount() == TextBrowserLogger::PaneLines && oldestShown() > 0; }));
    // A baseline taken while full, against which the pane is measured after every line has been
    // replaced.
    const int formatsFull = document->allFormats().size();
    const int charactersFull = document->characterCount();
    const qint64 newestAtFull = newestShown();

    // Feeding goes on until the oldest line shown is newer than the newest one shown at full,
    // meaning every line from then has been replaced.
    QVERIFY(feedUntil([&] { return oldestShown() > newestAtFull; }));
    QCOMPARE(document->blockCount(), TextBrowserLogger::PaneLines);
    // Up to 10% growth is allowed: with 50000 characters at full, fewer than 55000 must remain.
    // The product is taken before the division so the integer arithmetic keeps precision.
    QVERIFY2(document->characterCount() < charactersFull * 11 / 10,
             qPrintable(QStringLiteral("%1 characters, %2 before").arg(document->characterCount()).arg(charactersFull)));
    // The format count must not change at all, so formats must not pile up as lines pass through.
    QCOMPARE(document->allFormats().size(), formatsFull);
}

void TestLogWidget::clearLeavesFileAlone()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    rig.logs.log(QStringLiteral("kept in the file"), LogLevel::Info);
    // processEvents delivers the queued line, and flushLogFiles writes it to UI_log.txt before the
    // file is read.
    QCoreApplication::processEvents();
    rig.logs.flushLogFiles();
    const QString file = rig.logs.logDir() + QStringLiteral("/UI_log.txt");
    const QByteArray before = readAll(file);
    QVERIFY(before.contains("kept in the file"));

    pane.getTextBrowser()->append(QStringLiteral("shown"));
    // Clearing empties the view; the file must stay byte for byte as it was.
    pane.m_tbClear->click();
    QVERIFY(pane.getTextBrowser()->toPlainText().isEmpty());
    QCOMPARE(readAll(file), before);
}

void TestLogWidget::copiedLinesAreTheirText_data()
{
    QTest::addColumn<int>("logType");
    QTest::newRow("tool log") << 0;
    QTest::newRow("dongle log") << 1;
}

// Ctrl+A, Ctrl+C in a shown pane: the clipboard holds the lines as they
// read, one a line, without the icons' object characters.
void TestLogWidget::copiedLinesAreTheirText()
{
    QFETCH(int, logType);
    Rig rig;
    rig.logs.removeLogger(QStringLiteral("mainConsole"));
    CLogWidget pane(&rig.link, &rig.logs, logType);
    QTextBrowser *browser = pane.getTextBrowser();
    QStringList expected;
    if (logType == 1) {
        rig.logs.addDongleLogger(new TextBrowserLogger(QStringLiteral("dongle_text_browser_logger"), browser));
        rig.logs.dongleLog(QStringLiteral("radio up"));
        rig.logs.dongleLog(QStringLiteral("rx <b>2</b> packets"));
        // Dongle lines carry no level tag, and their markup is copied literally.
        expected << QStringLiteral(" - radio up") << QStringLiteral(" - rx <b>2</b> packets");
    } else {
        rig.logs.addLogger(new TextBrowserLogger(QStringLiteral("main_logger"), browser));
        rig.logs.log(QStringLiteral("first"), LogLevel::Info);
        rig.logs.log(QStringLiteral("then a warning"), LogLevel::Warn);
        rig.logs.log(QStringLiteral("two\r\nlines"), LogLevel::Error);
        rig.logs.log(QStringLiteral("a <tag> & more"), LogLevel::Info);
        // Tool lines read " - [LEVEL] - text" once the time is cut off, and the CRLF inside the
        // error line comes out as a single \n.
        expected << QStringLiteral(" - [INFO] - first") << QStringLiteral(" - [WARN] - then a warning")
                 << QStringLiteral(" - [ERROR] - two\nlines") << QStringLiteral(" - [INFO] - a <tag> & more");
    }
    QTRY_COMPARE(browser->document()->blockCount(), expected.size());
    pane.resize(600, 300);
    pane.show();
    // The pane must be the active window, with focus on the browser, so the key clicks reach the
    // browser.
    QApplication::setActiveWindow(&pane);
    QVERIFY(QTest::qWaitForWindowActive(&pane));
    browser->setFocus();
    // The clipboard is primed, so a copy that does nothing leaves "before" there and the
    // comparison fails.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(browser, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(browser, Qt::Key_C, Qt::ControlModifier);

    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(!copied.contains(QChar::ObjectReplacementCharacter), qPrintable(copied));
    // The times aside, the lines are as logged.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d"));
    QStringList lines = copied.split(QLatin1Char('\n'));
    QStringList times;
    for (QString &line : lines) {
        if (!time.match(line).hasMatch())
            continue;
        // A time is 12 characters (2+1+2+1+2+1+3). Lines without one, such as "lines" from the
        // two-line message, are kept whole.
        times << line.left(12);
        line.remove(0, 12);
    }
    // One time per logged line, so the second line of a message must not get a time of its own.
    QCOMPARE(times.size(), expected.size());
    QCOMPARE(lines.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
}

void TestLogWidget::aPaneAtItsEndStaysThereThroughAResize_data()
{
    QTest::addColumn<QString>("resize");
    QTest::addColumn<bool>("scrolledUp"); // the user scrolled away from the end first

    // scrolledUp rows check the other side of the rule: a pane the user scrolled away from must
    // keep its place.
    QTest::newRow("made 40 px lower") << "lower" << false;
    QTest::newRow("maximised and restored") << "maximised" << false;
    QTest::newRow("made narrower") << "narrower" << false;
    QTest::newRow("made taller") << "taller" << false;
    QTest::newRow("scrolled up, made lower") << "lower" << true;
}

// The Tool Log of a dongle tab's window: a pane at its end follows the next
// line whatever the window went through; one the user scrolled up stays put.
void TestLogWidget::aPaneAtItsEndStaysThereThroughAResize()
{
    QFETCH(QString, resize);
    QFETCH(bool, scrolledUp);

    DongleTabRig rig(QStringLiteral("LogPaneResize"));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    CLogWidget *pane = nullptr;
    // The last child titled "Tool Log" is taken; the test requires at least one.
    for (CLogWidget *each : rig.widget->findChildren<CLogWidget *>()) {
        if (each->m_label_title->text() == QLatin1String("Tool Log"))
            pane = each;
    }
    QVERIFY(pane);
    QVERIFY(pane->isVisible());
    QWidget *window = rig.widget;
    if (resize == QLatin1String("maximised")) {
        // Lower than the screen, so that maximised it is taller.
        const QSize smaller(window->minimumSizeHint().width(), window->screen()->availableGeometry().height() - 100);
        // This smaller height must still fit the window's minimum size hint, or the resize would
        // be clamped.
        QVERIFY(smaller.height() >= window->minimumSizeHint().height());
        window->resize(smaller);
        QTRY_COMPARE(window->size(), smaller);
    }
    // The pane given room, as by dragging the splitter above it.
    auto *splitter = qobject_cast<QSplitter *>(pane->parentWidget());
    // Walks up from the pane to the nearest QSplitter ancestor, which is the widget that sets the
    // pane's height.
    for (QWidget *up = pane->parentWidget(); up && !splitter; up = up->parentWidget())
        splitter = qobject_cast<QSplitter *>(up);
    QVERIFY(splitter);
    const int room = splitter->height() - splitter->handleWidth();
    // The room is split evenly: with 501 px the sizes are 250 and 251, which leaves no pixel lost.
    splitter->setSizes({room / 2, room - room / 2});
    QTextBrowser *browser = pane->getTextBrowser();
    QScrollBar *bar = browser->verticalScrollBar();
    LogManager *logs = rig.widget->logManager();
    // Lines of many lengths: some wrap anew at any width.
    for (int i = 0; i < 150; ++i)
        logs->log(QStringLiteral("line %1 before ").arg(i) + QString(100 + i, QLatin1Char('x')), LogLevel::Info);
    QTRY_VERIFY(browser->toPlainText().contains(QStringLiteral("line 149 before")));
    // A scroll range above 200 leaves room both to scroll up and to tell the end from the middle.
    QTRY_VERIFY(bar->maximum() > 200);
    QTRY_COMPARE(bar->value(), bar->maximum());
    int userValue = -1;
    if (scrolledUp) {
        // The wheel over the pane, as a user scrolls.
        const QPoint centre = browser->viewport()->rect().center();
        // An angle delta of 240 is two wheel notches, and a positive y scrolls up.
        QWheelEvent wheel(centre, browser->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(browser->viewport(), &wheel);
        QVERIFY(bar->value() < bar->maximum());
        userValue = bar->value();
    }

    const QSize size = window->size();
    const int viewportHeight = browser->viewport()->height();
    if (resize == QLatin1String("maximised")) {
        // Maximised and then restored; the test waits for the viewport to grow first and then for
        // the exact earlier size to come back.
        window->showMaximized();
        QTRY_VERIFY(browser->viewport()->height() > viewportHeight);
        window->showNormal();
        QTRY_COMPARE(window->size(), size);
    } else if (resize == QLatin1String("lower")) {
        window->resize(size.width(), size.height() - 40);
        QTRY_VERIFY(browser->viewport()->height() < viewportHeight);
    } else if (resize == QLatin1String("narrower")) {
        const int viewportWidth = browser->viewport()->width();
        // Narrowed to the window's minimum width, which rewraps the long lines.
        window->resize(window->minimumSizeHint().width(), size.height());
        QTRY_VERIFY(browser->viewport()->width() < viewportWidth);
    } else {
        window->resize(size.width(), size.height() + 60);
        QTRY_VERIFY(browser->viewport()->height() > viewportHeight);
    }
    logs->log(QStringLiteral("the line after"), LogLevel::Info);
    QTRY_VERIFY(browser->toPlainText().contains(QStringLiteral("the line after")));
    // Lets any pending scroll adjustment run before the scroll bar is read.
    QCoreApplication::processEvents();
    if (scrolledUp) {
        // A scrolled-up pane must keep exactly the value the wheel left it at.
        QCOMPARE(bar->value(), userValue);
        return;
    }
    QTRY_COMPARE(bar->value(), bar->maximum());
    // The new line is on screen.
    const QTextBlock last = browser->document()->lastBlock();
    // The rectangle of the last block's start, in viewport coordinates, is compared against the
    // viewport's own rectangle.
    const QRect lastLine = browser->cursorRect(QTextCursor(last));
    QVERIFY2(browser->viewport()->rect().contains(lastLine),
             qPrintable(QStringLiteral("line at %1..%2, view %3 high")
                            .arg(lastLine.top())
                            .arg(lastLine.bottom())
                            .arg(browser->viewport()->height())));
}

void TestLogWidget::saveCopiesRunFile_data()
{
    QTest::addColumn<int>("logType");
    QTest::addColumn<QString>("fileName");
    // Each pane type saves its own run file: UI_log.txt for the tool log and dongle_log.txt for
    // the dongle log.
    QTest::newRow("tool log") << 0 << "UI_log.txt";
    QTest::newRow("dongle log") << 1 << "dongle_log.txt";
}

void TestLogWidget::saveCopiesRunFile()
{
    QFETCH(int, logType);
    QFETCH(QString, fileName);

    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, logType);
    rig.logs.log(QStringLiteral("a tool line"), LogLevel::Info);
    // Lines of both kinds are logged so the copy can be checked to be the pane's own file and not
    // the other one.
    rig.logs.dongleLog(QStringLiteral("a dongle line"));
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saved.log"));
    QString caption, filter;
    // Caption and filter are recorded only for Save mode, and the target path is returned whatever
    // the mode.
    setFileChooser([&](FileChooserMode mode, QWidget *, const QString &c, const QString &, const QString &f) {
        if (mode == FileChooserMode::Save) {
            caption = c;
            filter = f;
        }
        return target;
    });
    pane.m_tbSave->click();

    QCOMPARE(caption, QStringLiteral("save File..."));
    QCOMPARE(filter, QStringLiteral("Log file(*.log)"));
    // Save flushed the buffered lines first, so the copy holds them.
    const QByteArray saved = readAll(target);
    // The copy is compared with the run file as it reads after the save.
    QCOMPARE(saved, readAll(rig.logs.logDir() + QLatin1Char('/') + fileName));
    QVERIFY(saved.contains(logType == 0 ? "a tool line" : "a dongle line"));
    // A successful save records no "save fail!" line.
    QCOMPARE(rig.recorder->count(QStringLiteral("save fail!")), 0);
}

void TestLogWidget::saveReplacesExistingTarget()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    rig.logs.log(QStringLiteral("fresh"), LogLevel::Info);
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("old.log"));
    // The stale content is longer than the new log, so a write that didn't truncate would leave
    // its tail behind.
    QVERIFY(writeFile(target, "stale content that is longer than anything else written here ....."));
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return target; });
    pane.onLogSave();
    QCOMPARE(readAll(target), readAll(rig.logs.logDir() + QStringLiteral("/UI_log.txt")));
    // No temporary file is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.log"});
}

void TestLogWidget::saveOntoLiveFileKeepsIt_data()
{
    QTest::addColumn<QString>("spelling");
    // Each row names the live UI_log.txt a different way; all of them must be recognised as the
    // file being written.
    QTest::newRow("same path") << "same";
    QTest::newRow("backslashes") << "backslash";
    QTest::newRow("dot segments") << "dots";
    QTest::newRow("symlink") << "symlink";
    QTest::newRow("symlinked folder") << "folderlink";
}

void TestLogWidget::saveOntoLiveFileKeepsIt()
{
    QFETCH(QString, spelling);

    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    rig.logs.log(QStringLiteral("must survive"), LogLevel::Info);
    QCoreApplication::processEvents();
    rig.logs.flushLogFiles();
    const QString folder = rig.logs.logDir();
    const QString live = folder + QStringLiteral("/UI_log.txt");
    const QByteArray before = readAll(live);
    QVERIFY(before.contains("must survive"));

    QTemporaryDir dir;
    QString target;
    if (spelling == QLatin1String("same")) {
        target = live;
    } else if (spelling == QLatin1String("backslash")) {
        target = QString(live).replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else if (spelling == QLatin1String("dots")) {
        // For a folder /tmp/run this yields /tmp/run/./../run/UI_log.txt.
        target = folder + QStringLiteral("/./../") + QFileInfo(folder).fileName() + QStringLiteral("/UI_log.txt");
    } else if (spelling == QLatin1String("symlink")) {
        target = dir.filePath(QStringLiteral("link.log"));
        // A symbolic link outside the log folder that points at the live file.
        QVERIFY(QFile::link(live, target));
    } else {
        const QString linkedFolder = dir.filePath(QStringLiteral("run"));
        QVERIFY(QFile::link(folder, linkedFolder));
        target = linkedFolder + QStringLiteral("/UI_log.txt");
    }
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return target; });
    pane.onLogSave();

    // The live file must still exist with its content unchanged, and no failure may be recorded.
    QVERIFY(QFileInfo::exists(live));
    QCOMPARE(readAll(live), before);
    QCOMPARE(rig.recorder->count(QStringLiteral("save fail!")), 0);

    // The live file still takes new lines.
    rig.logs.log(QStringLiteral("after the save"), LogLevel::Info);
    QCoreApplication::processEvents();
    rig.logs.flushLogFiles();
    QVERIFY(readAll(live).contains("after the save"));
}

void TestLogWidget::saveCancelledDoesNothing()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    bool asked = false;
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        asked = true;
        // An empty path is how the chooser reports a cancel.
        return QString();
    });
    const int linesBefore = rig.recorder->lines().size();
    pane.onLogSave();
    QVERIFY(asked);
    // A cancel adds no line to the recorder.
    QCOMPARE(rig.recorder->lines().size(), linesBefore);
}

void TestLogWidget::failedSaveIsLoggedAndKeepsTarget()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    QTemporaryDir dir;
    // A path under folders that don't exist, so opening the target fails.
    const QString target = dir.filePath(QStringLiteral("no/such/folder/x.log"));
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return target; });
    ModalAnswerer answerer;
    // Queues a click on the m_pbOk button of the next modal box; allAnswered below confirms that
    // the box appeared.
    answerer.click(QStringLiteral("m_pbOk"));
    pane.m_tbSave->click();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(rig.recorder->count(QStringLiteral("save fail!")), 1);
    // The failure line is the last one recorded, at Debug level.
    QCOMPARE(rig.recorder->lines().last().second, LogLevel::Debug);
    // The user is told where and why, not only the log.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("error"));
    const QString told = answerer.seen().first().text;
    // The box must name the target and carry the system's error text.
    QVERIFY2(told.contains(target) && told.contains(QStringLiteral("No such file or directory")), qPrintable(told));

    // A missing source never touches an existing target.
    const QString existing = dir.filePath(QStringLiteral("existing.log"));
    QVERIFY(writeFile(existing, "old"));
    // copyFileToPath returns false for a missing source and leaves "old" in the existing target.
    QVERIFY(!CLogWidget::copyFileToPath(dir.filePath(QStringLiteral("missing.txt")), existing));
    QCOMPARE(readAll(existing), QByteArray("old"));
}

void TestLogWidget::saveOnAFullDiskKeepsTheOldFile()
{
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    // 200 lines of about 60 characters each make a file over 8000 bytes, as checked below, twice
    // the 4096-byte limit.
    for (int i = 0; i < 200; ++i)
        rig.logs.log(QStringLiteral("line %1 of a log longer than the room left on the disk").arg(i), LogLevel::Info);
    QCoreApplication::processEvents();
    rig.logs.flushLogFiles();
    QVERIFY(QFileInfo(rig.logs.logDir() + QStringLiteral("/UI_log.txt")).size() > 8000);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.log"));
    // The existing target also exceeds the limit, so a copy that failed partway could not rebuild
    // it.
    const QByteArray old(8000, 'o');
    QVERIFY(writeFile(target, old));
    setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) { return target; });
    // No file may grow past 4 KiB until the failure is told: the disk is full.
    auto limit = std::make_unique<FileSizeLimit>(4096);
    QVERIFY(limit->isSet());
    ModalAnswerer answerer;
    QString told;
    answerer.answerWith([&told, &limit](QWidget *box) {
        // The limit is lifted once the box is up, before the box is read and answered. The reset
        // after the click does nothing if this callback ran, and lifts the limit if no box
        // appeared.
        limit.reset();
        told = ModalAnswerer::describe(box).text;
        box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    });
    pane.m_tbSave->click();
    limit.reset();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(readAll(target), old);
    // Only the target remains, so no partial temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.log"});
    QVERIFY2(told.contains(target) && told.contains(QStringLiteral("left as it was")), qPrintable(told));
    QCOMPARE(rig.recorder->count(QStringLiteral("save fail!")), 1);
}

void TestLogWidget::copyFileToPath_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::newRow("copy") << "src.txt" << "dst.txt" << true << QByteArray("source");
    // Copying a file onto itself succeeds and leaves the content intact.
    QTest::newRow("equal paths") << "src.txt" << "src.txt" << true << QByteArray("source");
    QTest::newRow("missing source") << "none.txt" << "dst.txt" << false << QByteArray("<missing>");
    // A folder as the source fails, and no target is created.
    QTest::newRow("source is a folder") << "." << "dst.txt" << false << QByteArray("<missing>");
}

void TestLogWidget::copyFileToPath()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, result);
    QFETCH(QByteArray, targetAfter);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("src.txt")), "source"));
    QCOMPARE(CLogWidget::copyFileToPath(dir.filePath(source), dir.filePath(target)), result);
    QCOMPARE(readAll(dir.filePath(target)), targetAfter);
    // The source must be unchanged in every row.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("src.txt"))), QByteArray("source"));
}

void TestLogWidget::aDragOutOfATextViewEndsWithItsDrop_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("Tool Log") << "Tool Log";
    QTest::newRow("received SDU data") << "received SDU data";
    QTest::newRow("L2CAP Transmit Data") << "L2CAP Transmit Data";
}

// A word dragged quickly out of a text view and dropped elsewhere: the drop
// takes the button's release, so the view never sees it. The drag ends there:
// no drag starts again with no button held (each would hold the window until
// a click inside the view), the view does not go on scrolling by itself, and
// the word stays selected.
void TestLogWidget::aDragOutOfATextViewEndsWithItsDrop()
{
    QFETCH(QString, place);

    std::unique_ptr<DongleTabRig> tab;
    std::unique_ptr<L2capRig> l2cap;
    TextView text;
    QString word;
    if (place == QLatin1String("Tool Log")) {
        tab = std::make_unique<DongleTabRig>(QStringLiteral("DragTest"));
        QVERIFY(tab->start());
        tab->widget->resize(1280, 720);
        QVERIFY(tab->showActive());
        CLogWidget *pane = nullptr;
        for (CLogWidget *each : tab->widget->findChildren<CLogWidget *>()) {
            if (each->m_label_title->text() == QLatin1String("Tool Log"))
                pane = each;
        }
        QVERIFY(pane);
        for (int line = 0; line < 40; ++line)
            tab->widget->logManager()->log(
                QStringLiteral("Uplink Command Name: Sending SDU\r\nRaw Data: dd04040600400001%1").arg(line, 6, 10,
                                                                                                      QLatin1Char('0')),
                LogLevel::Info);
        text.view = pane->getTextBrowser();
        word = QStringLiteral("dd04040600400001000039");
    } else {
        l2cap = std::make_unique<L2capRig>();
        QVERIFY(l2cap->open());
        l2cap->l2cap->setChannelPlan({512, 247, 10, L2capBehaviour::Success});
        // Creates the channel numbered 64; the same number addresses its SDU widget and the peer's
        // SDUs below.
        QVERIFY(l2cap->createChannel(64));
        l2cap->page->resize(1000, 500);
        l2cap->page->show();
        QVERIFY(QTest::qWaitForWindowExposed(l2cap->page.get()));
        CSduWidget *sdu = l2cap->sdu(64);
        QByteArray bytes;
        // 600 bytes counting up, wrapping through char; the RX view gets the first 400 in two
        // SDUs, and the TX view gets all 600 as colon-separated hex.
        for (int i = 0; i < 600; ++i)
            bytes.append(char(i));
        if (place == QLatin1String("received SDU data")) {
            QVERIFY(l2cap->l2cap->peerSendsSdu(0, 64, bytes.left(200)));
            QVERIFY(l2cap->l2cap->peerSendsSdu(0, 64, bytes.mid(200, 200)));
            text.view = sdu->findChild<QPlainTextEdit *>(QStringLiteral("textEditRX"));
        } else {
            text.view = sdu->findChild<QTextEdit *>(QStringLiteral("textEditTX"));
            qobject_cast<QTextEdit *>(text.view)->setPlainText(QString::fromLatin1(bytes.toHex(':')));
        }
    }
    QVERIFY(text.view);
    if (word.isEmpty()) {
        QTRY_VERIFY(text.document()->characterCount() > 1000);
        // The last two bytes the view shows.
        word = text.document()->toPlainText().right(5);
    }
    QTRY_VERIFY(text.document()->toPlainText().contains(word));
    QScrollBar *bar = text.view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Scrolled to the end, so the last occurrence of the word lies inside the viewport, as checked
    // before clicking.
    bar->setValue(bar->maximum());
    QTest::qWait(50);

    QWindow *window = text.view->window()->windowHandle();
    const QPoint at = text.lastWordAt(word);
    QVERIFY(text.view->viewport()->rect().contains(text.view->viewport()->mapFrom(text.view->window(), at)));
    // The double-click selects the word under the point.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(text.cursor().hasSelection());
    const QString selected = text.cursor().selectedText();

    // Quickly out: the first move past the drag distance is already above the view.
    DragCounter counter;
    const QPoint above = text.view->mapTo(text.view->window(), QPoint(text.view->width() / 2, -40));
    // Pressed again once a press would no longer count as a third click.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at, QApplication::doubleClickInterval() + 200);
    // One move straight to 40 px above the view, past the drag distance and outside the view at
    // once.
    QTest::mouseMove(window, above);
    // The drag's QDrag is deleted once it ends, which makes the count 1.
    QTRY_COMPARE(counter.drags, 1);
    // The drop took the release: no widget gets it.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, above);
    const int scrolled = bar->value();
    // Half a second gives any restarted drag or auto-scroll time to show before the checks.
    QTest::qWait(500);
    QCOMPARE(counter.drags, 1);
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(text.cursor().selectedText(), selected);
}

void TestLogWidget::levelButtonShowsSwitchWithoutModality()
{
    Rig rig;
    // The level button is checked on a dongle log pane here; the switch tests below use a tool log
    // pane.
    CLogWidget pane(&rig.link, &rig.logs, 1);
    pane.show();
    pane.m_tbLevel->click();
    LogSwtich *logSwitch = pane.logSwitch();
    QVERIFY(logSwitch->isVisible());
    // The dialog is shown without modality, so the pane stays usable while the switch is open.
    QVERIFY(!logSwitch->isModal());
    QCOMPARE(logSwitch->m_lbTitle->text(), QStringLiteral("log switch"));
    QCOMPARE(childOf<QLabel>(logSwitch, "label")->text(), QStringLiteral("print sdk log"));
    QCOMPARE(childOf<QLabel>(logSwitch, "label_2")->text(), QStringLiteral("print stack log"));
    QVERIFY(!childOf<QCheckBox>(logSwitch, "sdkCheckBox")->isChecked());
    // Both boxes start unchecked.
    QVERIFY(!childOf<QCheckBox>(logSwitch, "stackCheckBox")->isChecked());
}

void TestLogWidget::switchSendsChoiceOnClose_data()
{
    QTest::addColumn<bool>("sdk");
    QTest::addColumn<bool>("stack");
    QTest::addColumn<QString>("frame");
    // The frame expected for each pair of choices, written as hex.
    QTest::newRow("none") << false << false << "AA 01 8D 02 00 00 00 C6";
    QTest::newRow("sdk") << true << false << "AA 01 8D 02 00 01 00 C5";
    QTest::newRow("stack") << false << true << "AA 01 8D 02 00 00 01 C5";
    QTest::newRow("both") << true << true << "AA 01 8D 02 00 01 01 C4";
}

void TestLogWidget::switchSendsChoiceOnClose()
{
    QFETCH(bool, sdk);
    QFETCH(bool, stack);
    QFETCH(QString, frame);

    Rig rig;
    // openPort returns 0 on success.
    QCOMPARE(rig.link.openPort(rig.dongle.portPath()), 0);
    CLogWidget pane(&rig.link, &rig.logs, 0);
    pane.show();
    pane.m_tbLevel->click();
    LogSwtich *logSwitch = pane.logSwitch();
    childOf<QCheckBox>(logSwitch, "sdkCheckBox")->setChecked(sdk);
    childOf<QCheckBox>(logSwitch, "stackCheckBox")->setChecked(stack);
    // Closing through m_tbClose must reject the dialog exactly once.
    QSignalSpy rejected(logSwitch, &QDialog::rejected);

    logSwitch->m_tbClose->click();
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!logSwitch->isVisible());
    QVERIFY(rig.dongle.waitForFrames(1));
    // Both sides go through toHex, so the hex strings are compared in one form.
    QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().first()), FrameBuilder::toHex(FrameBuilder::fromHex(frame)));

    // Shown again, the boxes are as they were left; closing sends again.
    pane.m_tbLevel->click();
    QCOMPARE(childOf<QCheckBox>(logSwitch, "sdkCheckBox")->isChecked(), sdk);
    QCOMPARE(childOf<QCheckBox>(logSwitch, "stackCheckBox")->isChecked(), stack);
    logSwitch->m_tbClose->click();
    QVERIFY(rig.dongle.waitForFrames(2));
    // With unchanged choices the second frame repeats the first byte for byte.
    QCOMPARE(rig.dongle.receivedBytes().at(1), rig.dongle.receivedBytes().at(0));
    rig.link.closePort();
}

void TestLogWidget::switchWithClosedPortLogsFailure()
{
    // The port is never opened here.
    Rig rig;
    CLogWidget pane(&rig.link, &rig.logs, 0);
    pane.show();
    pane.m_tbLevel->click();
    LogSwtich *logSwitch = pane.logSwitch();
    childOf<QCheckBox>(logSwitch, "sdkCheckBox")->setChecked(true);
    logSwitch->m_tbClose->click();

    QVERIFY(!logSwitch->isVisible());
    QCOMPARE(rig.recorder->count(QStringLiteral("send log printf set message failed")), 1);
    bool atError = false;
    // Keeps the level of the last matching line only.
    for (const auto &line : rig.recorder->lines()) {
        if (line.first == QLatin1String("send log printf set message failed"))
            atError = line.second == LogLevel::Error;
    }
    QVERIFY(atError);
    // The box keeps the user's choice even though sending failed.
    QVERIFY(childOf<QCheckBox>(logSwitch, "sdkCheckBox")->isChecked());
    // Nothing reaches the dongle.
    QCOMPARE(rig.dongle.receivedCount(), 0);
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestLogWidget)
#include "tst_logwidget.moc"
