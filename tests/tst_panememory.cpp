// A full log pane over a long run: its memory, as the program sets up the
// allocator at its start.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <malloc.h>

#include "clogwidget.h"
#include "linkrig.h"
#include "logger.h"
#include "programstartup.h"
#include "textbrowserlogger.h"

class TestPaneMemory : public QObject
{
    Q_OBJECT

private slots:
    void fullPaneKeepsHeapFlat();
};

// The pane at its cap drops a line for each new one and now and then
// rewrites its text buffer whole. That buffer (megabytes here) must not
// settle in the heap, where each rewrite would leave a hole of its size
// resident for good.
void TestPaneMemory::fullPaneKeepsHeapFlat()
{
    LinkRig rig(QStringLiteral("panememory-test"), 20);
    rig.logs.removeLogger(rig.recorder->name());
    rig.logs.removeLogger(QStringLiteral("mainConsole"));
    CLogWidget pane(&rig.link, &rig.logs, 0);
    QTextBrowser *browser = pane.getTextBrowser();
    rig.logs.addLogger(new TextBrowserLogger(QStringLiteral("main_logger"), browser));
    QTextDocument *document = browser->document();
    pane.resize(600, 400);
    pane.show();

    // Long lines, so the text is large next to what else the test holds.
    const QString tail = QStringLiteral(" 01 02 03 04 05 06 07 08 09 0a").repeated(20);
    const int levels[] = {LogLevel::Info, LogLevel::Warn, LogLevel::Error};
    qint64 next = 0;
    const int batch = TextBrowserLogger::MaxLinesPerSecond / 10;
    const auto feed = [&](qint64 lines) {
        // Bounded only so that a pane that never fills fails instead of hanging.
        QElapsedTimer clock;
        clock.start();
        for (const qint64 end = next + lines; next < end && clock.elapsed() < 300000;) {
            for (int i = 0; i < batch; ++i, ++next)
                rig.logs.log(QStringLiteral("line %1").arg(next) + tail, levels[next % 3]);
            QTest::qWait(100);
        }
        QTest::qWait(200);
    };

    feed(TextBrowserLogger::PaneLines + batch);
    QCOMPARE(document->blockCount(), TextBrowserLogger::PaneLines);
    const size_t heapAtCap = mallinfo2().arena;
    // Bytes of the pane's text, about the size of its buffer.
    const size_t textBytes = size_t(document->characterCount()) * sizeof(QChar);

    // Enough lines for the buffer to be rewritten several times.
    feed(TextBrowserLogger::PaneLines * 2);
    QCOMPARE(document->blockCount(), TextBrowserLogger::PaneLines);
    const size_t heapAfter = mallinfo2().arena;
    const qint64 grown = qint64(heapAfter) - qint64(heapAtCap);
    QVERIFY2(grown < qint64(textBytes / 4),
             qPrintable(QStringLiteral("the heap grew by %1 KiB past the cap; the pane's text is %2 KiB")
                            .arg(grown / 1024)
                            .arg(textBytes / 1024)));
}

int main(int argc, char **argv)
{
    ProgramStartup::setAttributes();
    QApplication app(argc, argv);
    TestPaneMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panememory.moc"
