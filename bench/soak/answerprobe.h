// How long the window keeps a user waiting, measured on the running event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>

namespace SoakBench {

// How long the window keeps a user waiting, in two ways: how late a 10 ms
// timer fires, and how long an event posted every 100 ms waits for its turn.
// Kept as histograms of whole milliseconds, so an hour costs no memory.
class Waits
{
public:
    void add(double ms)
    {
        m_worst = std::max(m_worst, ms);
        m_windowWorst = std::max(m_windowWorst, ms);
        ++m_counts[size_t(std::min<double>(ms, double(m_counts.size() - 1)))];
        ++m_total;
    }
    double worst() const { return m_worst; }
    // The worst since the last call.
    double takeWindowWorst()
    {
        const double worst = m_windowWorst;
        m_windowWorst = 0;
        return worst;
    }
    // At least this many whole milliseconds, for the p-quantile (0..1).
    int percentile(double p) const
    {
        const qint64 wanted = qint64(p * double(m_total));
        qint64 seen = 0;
        for (size_t ms = 0; ms < m_counts.size(); ++ms) {
            seen += m_counts[ms];
            if (seen > wanted)
                return int(ms);
        }
        return int(m_counts.size() - 1);
    }
    qint64 over(int ms) const
    {
        qint64 count = 0;
        for (size_t at = size_t(ms) + 1; at < m_counts.size(); ++at)
            count += m_counts[at];
        return count;
    }
    qint64 total() const { return m_total; }

private:
    std::array<qint64, 2001> m_counts{};
    qint64 m_total = 0;
    double m_worst = 0;
    double m_windowWorst = 0;
};

class AnswerProbe : public QObject
{
public:
    AnswerProbe()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double elapsedMs = double(m_sinceTick.nsecsElapsed()) / 1e6;
            m_sinceTick.restart();
            timer.add(std::max(0.0, elapsedMs - 10.0));
        });
        m_post.setInterval(100);
        connect(&m_post, &QTimer::timeout, this, [this] {
            const qint64 postedNs = m_clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                this, [this, postedNs] { posted.add(double(m_clock.nsecsElapsed() - postedNs) / 1e6); },
                Qt::QueuedConnection);
        });
    }
    void start()
    {
        m_clock.start();
        m_sinceTick.start();
        m_tick.start();
        m_post.start();
    }
    void stop()
    {
        m_tick.stop();
        m_post.stop();
    }

    Waits timer;
    Waits posted;

private:
    QTimer m_tick;
    QTimer m_post;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
};

// Counts what the link says it dropped when it fell behind: the lines that

} // namespace SoakBench
