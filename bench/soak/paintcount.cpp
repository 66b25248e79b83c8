/*
 * PaintCount tallies every paint event the application delivers between start and stop, by
 * installing itself as an application-wide event filter. Each event is counted twice: under a
 * label built from the painted widget's class, and in a run-wide total. Paints that cover a whole
 * window are counted separately. start also records process CPU and wall-clock time, and stop
 * turns them into durations. report divides everything by those seconds, so the calls must run
 * start, then stop, then report.
 */
#include "paintcount.h"

#include "benchprobe.h"

#include <QApplication>
#include <QDateTime>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace SoakBench {

namespace {

// A scroll area's viewport is a plain widget: named for the area it is in.
QString kindOf(const QWidget *widget)
{
    const QString kind = QLatin1String(widget->metaObject()->className());
    // A scroll area's viewport is labelled with its parent's class and object name, so paints of
    // different scroll areas stay apart.
    if (widget->objectName() == QLatin1String("qt_scrollarea_viewport") && widget->parentWidget())
        return QStringLiteral("viewport of %1 %2")
            .arg(QLatin1String(widget->parentWidget()->metaObject()->className()), widget->parentWidget()->objectName());
    if (widget->isWindow())
        return QStringLiteral("window %1").arg(kind);
    return kind;
}

// Sums the areas of the region's rectangles, which QRegion keeps non-overlapping. Each product is
// widened to 64 bits before multiplying.
qint64 pixelsOf(const QRegion &region)
{
    qint64 pixels = 0;
    for (const QRect &rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

} // namespace

// Resets every count, so a second start begins a fresh run.
void PaintCount::start()
{
    m_byKind.clear();
    m_all = Painted();
    m_wholeWindows = 0;
    m_cpuAtStart = BenchProbe::processCpuSeconds();
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    // The filter is installed only when not already counting, so calling start twice does not
    // install it twice.
    if (!m_counting)
        qApp->installEventFilter(this);
    m_counting = true;
}

void PaintCount::stop()
{
    // Without a running count, stop returns early and the durations from the previous stop stay.
    if (!m_counting)
        return;
    qApp->removeEventFilter(this);
    m_counting = false;
    m_cpuSeconds = BenchProbe::processCpuSeconds() - m_cpuAtStart;
    m_seconds = double(QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000.0;
}

bool PaintCount::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        const QRegion &region = static_cast<QPaintEvent *>(event)->region();
        const qint64 pixels = pixelsOf(region);
        Painted &kind = m_byKind[kindOf(widget)];
        ++kind.events;
        kind.pixels += pixels;
        ++m_all.events;
        m_all.pixels += pixels;
        // Taking the painted region away from the widget's rectangle leaves nothing only when the
        // paint covered the whole window.
        if (widget->isWindow() && (QRegion(widget->rect()) - region).isEmpty())
            ++m_wholeWindows;
    }
    // Only observes: the event is always passed on and never filtered out.
    return QObject::eventFilter(watched, event);
}

void PaintCount::report(int pagesOpenedAndClosed) const
{
    // Nothing is printed until stop has measured a positive duration, which also avoids dividing
    // by zero.
    if (m_seconds <= 0)
        return;
    const double perSecond = 1.0 / m_seconds;
    std::printf("paints: %.1f paint events and %.0f kpixels a second, a whole window %.2f times a second; "
                "CPU %.1f ms a second (%.1f s of CPU in %.1f s)\n",
                double(m_all.events) * perSecond, double(m_all.pixels) * perSecond / 1000.0,
                double(m_wholeWindows) * perSecond, m_cpuSeconds * 1000.0 * perSecond, m_cpuSeconds, m_seconds);
    // The per-page figures divide the whole run's totals, not just the paints made while pages
    // opened and closed.
    if (pagesOpenedAndClosed > 0)
        std::printf("paints: %d connection pages opened and closed, %.0f paint events and %.0f kpixels each "
                    "(of everything painted in the run)\n",
                    pagesOpenedAndClosed, double(m_all.events) / pagesOpenedAndClosed,
                    double(m_all.pixels) / pagesOpenedAndClosed / 1000.0);
    std::vector<std::pair<QString, Painted>> kinds;
    for (auto it = m_byKind.cbegin(); it != m_byKind.cend(); ++it)
        kinds.emplace_back(it.key(), it.value());
    // Kinds are listed with the most pixels painted first.
    std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.second.pixels > b.second.pixels; });
    std::printf("paints by kind, a second: events, kpixels\n");
    for (const auto &kind : kinds) {
        std::printf("  %-60s %8.2f %10.1f\n", qPrintable(kind.first), double(kind.second.events) * perSecond,
                    double(kind.second.pixels) * perSecond / 1000.0);
    }
}

} // namespace SoakBench
