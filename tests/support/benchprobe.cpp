/*
 * Measures the benchmark process from inside. Memory comes from /proc/self/status, CPU time from
 * the POSIX clocks, and GUI-thread lateness from a precise 10 ms timer. Helpers also run a real Qt
 * event loop, write into a pseudo-terminal master and print quantiles of the samples. A
 * GuiLateness collects only between start and stop, and its samples feed printLateness and
 * printRun.
 */
#include "benchprobe.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

namespace BenchProbe {

namespace {
long statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" gives 1234: the text after the field name is trimmed
        // and its first space-separated word parsed, and a word that is no number gives 0.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

long residentKiB()
{
    return statusKiB("VmRSS:");
}

long residentAnonKiB()
{
    return statusKiB("RssAnon:");
}

namespace {
double cpuSeconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
} // namespace

double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}

void headlessByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

long writeToMaster(int fd, const char *data, long size)
{
    const ssize_t written = ::write(fd, data, size_t(size));
    if (written >= 0)
        return long(written);
    // A full master or an interrupted call is not an error: poll waits up to 10 ms for room, and
    // the caller is told no bytes were taken so it can try again.
    if (errno == EAGAIN || errno == EINTR) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
        return 0;
    }
    std::fprintf(stderr, "write into the master failed: %s\n", std::strerror(errno));
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank of the sorted copy. With 5 values and p 0.99, 0.99*4+0.5 = 4.46
    // gives index 4, the largest; p 0.5 gives index 2. The min keeps a p above 1 in range.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

GuiLateness::GuiLateness()
{
    m_probe.setTimerType(Qt::PreciseTimer);
    m_probe.setInterval(10);
    QObject::connect(&m_probe, &QTimer::timeout, [this] {
        const double elapsedMs = double(m_tick.nsecsElapsed()) / 1e6;
        m_tick.restart();
        // Each tick records how far past the 10 ms interval it came, clamped at 0 for an early
        // tick; the restart makes each sample cover one interval only.
        m_lateness.push_back(std::max(0.0, elapsedMs - 10.0));
    });
}

void GuiLateness::start()
{
    m_tick.start();
    m_probe.start();
}

bool waitOnEventLoop(const std::function<bool()> &done, int timeoutMs, int checkMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(checkMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // done is asked once more after the loop, so a condition that came true just as the timeout
    // fired still counts.
    return done();
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void printLateness(const GuiLateness &lateness)
{
    const std::vector<double> &values = lateness.samples();
    std::printf("GUI timer lateness: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu samples)\n",
                percentile(values, 0.5), percentile(values, 0.99), percentile(values, 1.0), values.size());
}

void printRun(const GuiLateness &lateness, long memoryBefore, const std::vector<long> &memory, int samples)
{
    printLateness(lateness);
    std::printf("resident memory: %ld KiB before;", memoryBefore);
    for (size_t i = 0; i < memory.size(); ++i)
        std::printf(" %ld KiB at %zu/%d;", memory[i], i + 1, samples);
}

} // namespace BenchProbe
