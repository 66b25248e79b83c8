#include "soak.h"

#include "benchprobe.h"
#include "datafolder.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace SoakBench {

int Soak::run()
{
    if (!m_dongles.start(m_count)) {
        std::fprintf(stderr, "the simulated dongles did not start\n");
        return 1;
    }
    std::printf("soak: %d dongle tabs for %d s; dongles at the line rate (%.0f B/s), the program at its send "
                "tick (%d ms)\n",
                m_count, m_seconds, LineBytesPerSecond, CMsg::DefaultSendIntervalMs);
    m_window.resize(1400, 900);
    m_window.show();
    for (int i = 0; i < m_count; ++i) {
        if (!setUp(i)) {
            m_dongles.stop();
            return 1;
        }
    }
    m_window.setCurrentIndex(0);
    std::printf("set up; the run starts\n");
    std::fflush(stdout);
    const bool ran = measure();
    report();
    if (!m_teardown) {
        m_dongles.stop();
        std::_Exit(ran ? 0 : 1);
    }
    cleanUp();
    return ran ? 0 : 1;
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
    QStringList folders;
    for (auto &each : m_tabs) {
        folders << each->widget->logManager()->logDir();
        folders << Platform::dataFolder() + QLatin1Char('/') + Platform::safeFolderName(each->widget->dongleName());
    }
    m_window.clear();
    for (auto &each : m_tabs)
        delete each->widget;
    m_tabs.clear();
    m_dongles.stop();
    // The run's log files and received data are not kept.
    for (const QString &folder : folders)
        QDir(folder).removeRecursively();
}

} // namespace SoakBench
