/*
 * Runs this same program as a child with "--dongles" and a count, and talks to it in lines:
 * commands go out through tell(), and replies are read back from its standard output. start() and
 * refresh() block on the event loop until the expected replies have arrived. The replies fill
 * three things: the ports list, per-dongle stats and per-dongle open lists. "connected" and
 * "ended" replies go to the callbacks as they arrive.
 */
#include "dongles.h"

#include "benchprobe.h"

#include <QCoreApplication>

namespace SoakBench {

bool Dongles::start(int count)
{
    // Connected before starting, so the child's first lines are read too.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Dongles::readLines);
    // The child's errors go straight to this process's stderr, so standard output carries only
    // replies.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--dongles"), QString::number(count)});
    if (!m_process.waitForStarted(5000))
        return false;
    m_stats.resize(size_t(count));
    m_open.resize(size_t(count));
    // Succeeds only once the child has announced one port per dongle within 10 s.
    return BenchProbe::waitOnEventLoop([&] { return m_ports.size() == count; }, 10000);
}

void Dongles::stop()
{
    // Closes the child's input, then kills it if it has not finished within 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

bool Dongles::refresh()
{
    // A reply is complete when its "end" line bumps the generation past this snapshot.
    const int before = m_generation;
    tell(QStringLiteral("stats"));
    return BenchProbe::waitOnEventLoop([&] { return m_generation > before; }, 10000);
}

void Dongles::readLines()
{
    while (m_process.canReadLine()) {
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.value(0) == "port") {
            m_ports << QString::fromLocal8Bit(words.value(1));
        } else if (words.value(0) == "stats" && words.size() >= 4 + 2 * KindCount + 16) {
            Stats &stats = m_stats.at(size_t(words.value(1).toInt()));
            stats.uplinkBytes = words.value(2).toLongLong();
            stats.downlinkBytes = words.value(3).toLongLong();
            int at = 4;
            for (int kind = 0; kind < KindCount; ++kind) {
                stats.frames[size_t(kind)] = words.value(at++).toLongLong();
                stats.bytes[size_t(kind)] = words.value(at++).toLongLong();
            }
            for (qint64 &frames : stats.downlinkFrames)
                frames = words.value(at++).toLongLong();
        } else if (words.value(0) == "open" && words.size() >= 2) {
            // Each "open" line replaces that dongle's list instead of adding to it.
            QList<int> &open = m_open.at(size_t(words.value(1).toInt()));
            open.clear();
            for (int at = 2; at < words.size(); ++at)
                open << words.value(at).toInt();
        } else if (words.value(0) == "connected" && words.size() == 3) {
            // If no callback is set, the line is dropped.
            if (connected)
                connected(words.value(1).toInt(), words.value(2).toInt());
        } else if (words.value(0) == "ended" && words.size() == 3) {
            if (ended)
                ended(words.value(1).toInt(), words.value(2).toInt());
        } else if (words.value(0) == "end") {
            ++m_generation;
        }
    }
}

} // namespace SoakBench
