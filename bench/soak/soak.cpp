/*
 * run carries out the whole soak. It wires the dongle callbacks and starts the simulated dongles,
 * then builds either the program's main window or a bare tab widget. Next it sets up each tab,
 * optionally fills the tool logs, measures and reports. Without teardown the process ends straight
 * after the report. Otherwise cleanUp deletes the widgets, stops the dongles and removes the run's
 * folders. dongleTabs and topWindow hide whether the main window or the bare tab widget is in use.
 */
#include "soak.h"

#include "benchprobe.h"
#include "datafolder.h"
#include "logmanager.h"
#include "textbrowserlogger.h"

#include <QDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace SoakBench {

int Soak::run()
{
    // The callbacks are set before the dongles start, so connections made during setup reach them.
    m_dongles.connected = [this](int dongle, int condix) { dongleConnected(dongle, condix); };
    m_dongles.ended = [this](int dongle, int condix) { dongleEnded(dongle, condix); };
    if (!m_dongles.start(m_count)) {
        std::fprintf(stderr, "the simulated dongles did not start\n");
        return 1;
    }
    std::printf("soak: %d dongle tabs for %d s; dongles at the line rate (%.0f B/s), the program at its send "
                "tick (%d ms)\n",
                m_count, m_seconds, LineBytesPerSecond, CMsg::DefaultSendIntervalMs);
    // Printed only when some tab runs the Slave activity: every tab in the Slave plan, or the last
    // tab in Mixed with more than one dongle.
    if (m_plan != Plan::Full && (m_plan == Plan::Slave || m_count > 1))
        std::printf("%s only what the \"Slave\" tab does: a legacy set started and stopped a step a second, a peer "
                    "of seven connecting every 2 s and leaving a second later, nothing streamed\n",
                    m_plan == Plan::Slave ? "every tab does" : "the last tab does");
    if (m_useMainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
        m_mainWindow->show();
    } else {
        m_window.resize(1400, 900);
        m_window.show();
    }
    for (int i = 0; i < m_count; ++i) {
        // The first tab that fails stops the dongles and ends the run with 1.
        if (!setUp(i)) {
            m_dongles.stop();
            return 1;
        }
    }
    if (m_fillLogs && !fillToolLogs()) {
        m_dongles.stop();
        return 1;
    }
    dongleTabs()->setCurrentIndex(0);
    std::printf("set up; the run starts\n");
    std::fflush(stdout);
    const bool ran = measure();
    report();
    if (!m_teardown) {
        m_dongles.stop();
        // std::_Exit ends the process at once, without running destructors or cleanUp.
        std::_Exit(ran ? 0 : 1);
    }
    cleanUp();
    return ran ? 0 : 1;
}

// A pane fills in minutes of the "Slave" tab's activity: filled first, its
// memory is measured full from the start. Each line is about as long as the
// activity's own (a command, its raw bytes and its fields), so the pane's
// memory does not move as the run's lines take their place. At the pane's
// own rate, so none is left out.
bool Soak::fillToolLogs()
{
    // Each round logs perRound lines to every tab and then runs the event loop for a second. Each
    // pane therefore gets half its maximum lines per second, in rounds of PaneLines divided by
    // perRound, rounded up.
    const int perRound = TextBrowserLogger::MaxLinesPerSecond / 2;
    const QString fields = QStringLiteral("name->00  ").repeated(5);
    for (int line = 0; line < TextBrowserLogger::PaneLines; line += perRound) {
        for (auto &each : m_tabs) {
            for (int n = line; n < line + perRound; ++n)
                each->widget->logManager()->log(QStringLiteral("soak: a line from before the run, %1\r\nRaw Data: "
                                                               "%2\r\nField Data: %3")
                                                    .arg(n)
                                                    .arg(QString(26, QLatin1Char('a')))
                                                    .arg(fields),
                                                LogLevel::Info);
        }
        BenchProbe::runEventLoopFor(1000);
    }
    // Waits until every tab's tool log holds at least PaneLines blocks. A tab whose pane was never
    // found counts as not full.
    return waitFor("full tool logs", [this] {
        for (auto &each : m_tabs) {
            if (!each->toolLog
                || each->toolLog->getTextBrowser()->document()->blockCount() < TextBrowserLogger::PaneLines)
                return false;
        }
        return true;
    });
}

QTabWidget *Soak::dongleTabs()
{
    return m_mainWindow ? m_mainWindow->findChild<QTabWidget *>(QStringLiteral("m_tabDongleWidget")) : &m_window;
}

QWidget *Soak::topWindow()
{
    return m_mainWindow ? static_cast<QWidget *>(m_mainWindow.get()) : &m_window;
}

bool Soak::waitFor(const char *what, const std::function<bool()> &done, int timeoutMs)
{
    if (BenchProbe::waitOnEventLoop(done, timeoutMs))
        return true;
    std::fprintf(stderr, "%s: did not happen within %d ms\n", what, timeoutMs);
    return false;
}

void Soak::cleanUp()
{
    // The folder names are collected first, because the widgets that know them are deleted next.
    QStringList folders;
    for (auto &each : m_tabs) {
        folders << each->widget->logManager()->logDir();
        folders << Platform::dataFolder() + QLatin1Char('/') + Platform::safeFolderName(each->widget->dongleName());
    }
    if (m_mainWindow) {
        m_tabs.clear();
        m_mainWindow.reset();
    } else {
        // QTabWidget::clear removes the pages without deleting them, so each widget is deleted
        // here. With the main window, resetting it deletes the tabs' widgets along with it.
        m_window.clear();
        for (auto &each : m_tabs)
            delete each->widget;
        m_tabs.clear();
    }
    // The dongles are stopped only after the widgets using their ports are gone.
    m_dongles.stop();
    // The run's log files and received data are not kept, unless asked for.
    if (m_keepLogs)
        return;
    for (const QString &folder : folders)
        QDir(folder).removeRecursively();
}

} // namespace SoakBench
