#pragma once

#include "logger.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QTextBrowser;
class QTextCursor;
class QTimer;

// Logger of a log pane: each line becomes one paragraph in the browser, shown
// as its HTML line (formatLine) says.
//
// Lines gathered during one pass of the event loop reach the browser in one
// edit, so the document is laid out once per pass, not once per line. A pane
// shows at most MaxLinesPerSecond lines a second; the rest are counted and
// told in one summary line (the log file still gets every line).
//
// A logger made without a browser keeps the lines its pane would have shown,
// the newest PaneLines of them, until a browser is attached: a pane made
// when first shown then shows what came before.
class TextBrowserLogger : public Logger
{
    Q_OBJECT

public:
    static constexpr int MaxLinesPerSecond = 300;
    // The lines a log pane keeps.
    static constexpr int PaneLines = 2000;

    // fileName: the log file the summary line points to.
    TextBrowserLogger(const QString &name, QTextBrowser *browser,
                      const QString &fileName = QStringLiteral("UI_log.txt"));

    void log(const QString &text, int level) override;
    void clear() override;
    // For a logger made without a browser: shows the lines kept until now
    // and every later one in this browser.
    void attachBrowser(QTextBrowser *browser);

    // The HTML paragraph for a text at a level, the text shown as typed.
    static QString formatLine(const QString &text, int level);
    // The pane's line for lines it left out.
    static QString summaryLine(qint64 count, const QString &fileName);

private:
    // A line as the pane takes it: the level's icon apart from the HTML of
    // its text (see insertLine).
    struct PaneLine
    {
        QString icon;   // resource name; none for dongle lines
        QString colour; // of the text after the icon
        QString text;   // HTML: time, tag and the escaped text
    };
    static PaneLine paneLine(const QString &text, int level);
    // The span of an icon line's text, opened by `lead`.
    static QString textSpan(const PaneLine &line, const QString &lead);
    static void insertLine(QTextCursor &cursor, const PaneLine &line);

    void takeBrowser(QTextBrowser *browser);
    void flush();
    void scheduleFlush();
    void appendToBrowser(const QVector<PaneLine> &lines);

    QPointer<QTextBrowser> m_browser;
    // Until a browser is attached; a browser that goes later is not waited for.
    bool m_waitingForBrowser = false;
    QVector<PaneLine> m_kept;
    // The pane is at its end and follows new lines.
    bool m_following = true;
    QString m_fileName;
    QTimer *m_summaryTimer;

    // log() may be called from any thread; the browser is fed on ours.
    QMutex m_mutex;
    QVector<PaneLine> m_pending;
    bool m_clearPending = false;
    bool m_flushPosted = false;
    // The rate limit: lines the pane may still show, refilled with time.
    QElapsedTimer m_window;
    double m_tokens = 0;
    qint64 m_leftOut = 0;
    QElapsedTimer m_lastSummary;
};
