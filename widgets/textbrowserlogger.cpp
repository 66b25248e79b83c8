#include "textbrowserlogger.h"

#include <QColor>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
constexpr qint64 SummaryIntervalMs = 1000;
}

TextBrowserLogger::TextBrowserLogger(const QString &name, QTextBrowser *browser, const QString &fileName)
    : Logger(name, LogLevel::Info, TypeTextBrowser)
    , m_browser(browser)
    , m_fileName(fileName)
    , m_summaryTimer(new QTimer(this))
{
    // The summary also comes when the flood stops and no line follows it.
    m_summaryTimer->setSingleShot(true);
    connect(m_summaryTimer, &QTimer::timeout, this, &TextBrowserLogger::flush);
    if (browser != nullptr)
        takeBrowser(browser);
    else
        m_waitingForBrowser = true;
}

void TextBrowserLogger::takeBrowser(QTextBrowser *browser)
{
    browser->document()->setUndoRedoEnabled(false);
    // A pane at its end stays there when its range grows by a resize as by
    // a new line; only the user's scrolling takes it away from the end.
    QScrollBar *bar = browser->verticalScrollBar();
    m_following = bar->value() >= bar->maximum();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_following = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_following)
            bar->setValue(maximum);
    });
}

void TextBrowserLogger::attachBrowser(QTextBrowser *browser)
{
    if (!m_waitingForBrowser || browser == nullptr)
        return;
    m_waitingForBrowser = false;
    m_browser = browser;
    takeBrowser(browser);
    appendToBrowser(m_kept);
    m_kept.clear();
}

TextBrowserLogger::PaneLine TextBrowserLogger::paneLine(const QString &text, int level)
{
    // Escaped first: dongle text and user input must never be rendered as markup.
    QString shown = text.toHtmlEscaped();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    const QString time = timeStamp();
    switch (level) {
    case LogLevel::Error:
        return {QStringLiteral(":/icons/error"), QStringLiteral("#ff0000"),
                time + QStringLiteral(" - [ERROR] - ") + shown + QStringLiteral(" ")};
    case LogLevel::Warn:
        return {QStringLiteral(":/icons/warning"), QStringLiteral("#ff9900"),
                time + QStringLiteral(" - [WARN] - ") + shown + QStringLiteral(" ")};
    case LogLevel::Info:
        return {QStringLiteral(":/icons/info"), QStringLiteral("#000000"),
                time + QStringLiteral(" - [INFO] - ") + shown + QStringLiteral(" ")};
    default:
        return {QString(), QString(), time + QStringLiteral(" - ") + shown};
    }
}

QString TextBrowserLogger::textSpan(const PaneLine &line, const QString &lead)
{
    return QStringLiteral("<span style=\"color:") + line.colour + QStringLiteral(";\">") + lead + line.text
        + QStringLiteral("</span><br>");
}

QString TextBrowserLogger::formatLine(const QString &text, int level)
{
    const PaneLine line = paneLine(text, level);
    if (line.icon.isEmpty())
        return QStringLiteral("<span>") + line.text + QStringLiteral("</span>");
    return QStringLiteral("<img src=\"") + line.icon + QStringLiteral("\"/>") + textSpan(line, QStringLiteral(" "));
}

// The line formatLine gives, put in piece by piece. The HTML reader gives each
// <img> it reads an object index of its own, so every line read with its icon
// would leave a format behind that the document keeps for as long as it lives,
// whatever its block limit. An image format names only its resource: the
// document keeps one for each icon, however many lines pass.
void TextBrowserLogger::insertLine(QTextCursor &cursor, const PaneLine &line)
{
    if (line.icon.isEmpty()) {
        cursor.insertHtml(QStringLiteral("<span>") + line.text + QStringLiteral("</span>"));
        return;
    }
    QTextImageFormat icon;
    icon.setName(line.icon);
    cursor.insertImage(icon);
    // The HTML reader drops a space that opens what it reads.
    QTextCharFormat lead;
    lead.setForeground(QColor(line.colour));
    cursor.insertText(QStringLiteral(" "), lead);
    cursor.insertHtml(textSpan(line, QString()));
}

QString TextBrowserLogger::summaryLine(qint64 count, const QString &fileName)
{
    return QStringLiteral("\u2026 %1 more lines, see %2").arg(count).arg(fileName);
}

void TextBrowserLogger::log(const QString &text, int level)
{
    if (text.isEmpty())
        return;
    // Formatted now, so the pane shows the time the line was logged.
    const PaneLine line = paneLine(text, level);
    QMutexLocker locker(&m_mutex);
    m_pending.append(line);
    scheduleFlush();
}

void TextBrowserLogger::clear()
{
    QMutexLocker locker(&m_mutex);
    m_pending.clear();
    m_clearPending = true;
    scheduleFlush();
}

// Called with m_mutex held.
void TextBrowserLogger::scheduleFlush()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    QMetaObject::invokeMethod(this, &TextBrowserLogger::flush, Qt::QueuedConnection);
}

void TextBrowserLogger::flush()
{
    QVector<PaneLine> lines;
    bool clearFirst = false;
    {
        QMutexLocker locker(&m_mutex);
        m_flushPosted = false;
        lines.swap(m_pending);
        clearFirst = m_clearPending;
        m_clearPending = false;
    }
    if (clearFirst && m_browser)
        m_browser->clear();
    if (clearFirst)
        m_kept.clear();

    // A bucket that fills at the rate: a flood gets a few lines every pass
    // rather than a whole second's worth in one go.
    if (!m_window.isValid()) {
        m_tokens = MaxLinesPerSecond;
        m_window.start();
    } else {
        m_tokens = qMin<double>(MaxLinesPerSecond, m_tokens + m_window.restart() * MaxLinesPerSecond / 1000.0);
    }
    const int taken = qMin(int(m_tokens), lines.size());
    m_tokens -= taken;
    QVector<PaneLine> shown = lines.mid(0, taken);
    m_leftOut += lines.size() - taken;
    if (m_leftOut > 0) {
        if (!m_lastSummary.isValid() || m_lastSummary.elapsed() >= SummaryIntervalMs) {
            shown.append(paneLine(summaryLine(m_leftOut, m_fileName), LogLevel::Warn));
            m_leftOut = 0;
            m_lastSummary.start();
        } else if (!m_summaryTimer->isActive()) {
            m_summaryTimer->start(int(SummaryIntervalMs - m_lastSummary.elapsed()));
        }
    }
    appendToBrowser(shown);
}

void TextBrowserLogger::appendToBrowser(const QVector<PaneLine> &lines)
{
    if (m_waitingForBrowser) {
        m_kept += lines;
        if (m_kept.size() > PaneLines)
            m_kept.erase(m_kept.begin(), m_kept.end() - PaneLines);
        return;
    }
    if (lines.isEmpty() || !m_browser)
        return;
    QTextDocument *document = m_browser->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // One edit block: the document is laid out once and trimmed to its
    // block limit once, whatever the number of lines.
    cursor.beginEditBlock();
    for (const PaneLine &line : lines) {
        if (!document->isEmpty())
            cursor.insertBlock();
        insertLine(cursor, line);
    }
    cursor.endEditBlock();
    if (m_following) {
        QScrollBar *bar = m_browser->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}
