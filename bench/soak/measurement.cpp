/*
 * Soak's measuring half. measure() runs the timed part on a nested event loop, driving send,
 * advertising, connection, box-sweeping, tab-switching and per-second timers. Samples go into four
 * vectors (m_times, m_resident, m_anon, m_heap) pushed together, so index i of each is the same
 * moment. slope(), floorSlope() and report() read them afterwards. The dongles' counts are taken
 * once streaming starts (m_before) and again after a quiet period, so the report's rates are
 * differences over the run and its losses compare the dongles' counts with what each tab
 * delivered. report() relies on measure() having run: it reads the first and last samples and the
 * dongles' final counts.
 */
#include "soak.h"

#include "benchprobe.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "slaveciswidget.h"
#include "manageciswidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace SoakBench {

namespace {

// mallinfo2's uordblks is what is allocated in the arenas and hblkhd what is in separately mapped
// blocks; together they are the heap in use.
double heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

// Freed memory the allocator keeps in its arenas, resident or not.
double heapFreeKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.fordblks) / 1024.0;
}

} // namespace

// Boxes nobody asked for: told at the end, and closed so the run goes on.
void Soak::sweepBoxes()
{
    // Any visible top-level widget other than the program's window counts as a box. It is keyed by
    // its title and the first 120 characters of its text's first line, so the same box shown many
    // times is counted under one key.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == topWindow() || !widget->isVisible())
            continue;
        const ModalAnswerer::Seen seen = ModalAnswerer::describe(widget);
        ++m_boxes[seen.title + QStringLiteral(": ") + seen.text.section(QLatin1Char('\n'), 0, 0).left(120)];
        // As a user would: OK where the box has it.
        auto *ok = widget->findChild<QPushButton *>(QStringLiteral("m_pbOk"));
        if (ok && ok->isVisible())
            ok->click();
        else
            widget->close();
    }
}

// At the line rate the log files and the received ISO data grow by about
// a megabyte a second per dongle; emptied every minute, the disk holds
// an hour's run. The program writes on at the end of each file.
void Soak::emptyFiles()
{
    // Each file is truncated to zero in place rather than removed, so the paths the program writes
    // to stay the same files.
    for (auto &each : m_tabs) {
        const Tab &tab = *each;
        // Every part of each log: past its roll-over size a log goes on in "UI_log-2.txt".
        const QDir logs(tab.widget->logManager()->logDir());
        QStringList files;
        for (const QString &name : logs.entryList(QDir::Files))
            files << logs.filePath(name);
        // Only a tab whose CIS widget is a SlaveCISWidget has a receive file to empty.
        if (auto *cis = qobject_cast<SlaveCISWidget *>(tab.cis.data()))
            files << cis->panel()->receiveFilePath();
        for (const QString &file : files)
            ::truncate(QFile::encodeName(file).constData(), 0);
    }
}

// Resident memory as the program has it: freed pages the allocator keeps
// are the user's memory too, so nothing is handed back before a sample.
void Soak::sample(qint64 ms)
{
    // All four vectors grow together, times in seconds, which slope(), floorSlope() and report()
    // rely on when they index them alike.
    m_times.push_back(double(ms) / 1000.0);
    m_resident.push_back(double(BenchProbe::residentKiB()));
    m_anon.push_back(double(BenchProbe::residentAnonKiB()));
    m_heap.push_back(heapInUseKiB());
}

void Soak::printMinute(qint64 ms)
{
    // The sample printed is the last one taken, not one taken now; the freed-and-kept figure is
    // read at this moment.
    std::printf("%5.1f min: resident %.2f MiB (%.2f MiB not from files), heap in use %.2f MiB (%.2f MiB freed "
                "and kept), %d widgets; longest wait %.0f ms (timer), %.0f ms (posted); load %s\n",
                double(ms) / 60000.0, m_resident.back() / 1024.0, m_anon.back() / 1024.0, m_heap.back() / 1024.0,
                heapFreeKiB() / 1024.0,
                QApplication::allWidgets().size(), m_probe.timer.takeWindowWorst(),
                m_probe.posted.takeWindowWorst(), qPrintable(loadAverage()));
    for (auto &each : m_tabs) {
        const Tab &tab = *each;
        std::printf("   %s: tool log %s, dongle log %s; %d tabs; connections ended %d (failed %d), "
                    "advertising cycles %d\n",
                    qPrintable(tab.widget->dongleName()), qPrintable(paneFigures(tab.toolLog)),
                    qPrintable(paneFigures(tab.dongleLog)), tab.widget->pageTabWidget()->count(),
                    tab.connectionsEnded, tab.connectionsFailed, tab.advertisingCycles);
    }
    std::fflush(stdout);
}

// The latest sample (taken at the same point of every cycle) in one line,
// for reading slopes while the run goes on (bench/soak_slopes.py).
void Soak::printSample()
{
    const struct mallinfo2 info = mallinfo2();
    QStringList lines;
    for (auto &each : m_tabs) {
        const QPointer<CLogWidget> &pane = each->toolLog;
        // -1 stands for a pane that no longer exists, which the QPointer shows as null.
        lines << QString::number(pane ? pane->getTextBrowser()->document()->blockCount() : -1);
    }
    std::printf("sample %.0f s: resident %.0f KiB, not from files %.0f KiB, heap in use %.0f KiB (arenas %.0f, "
                "mapped %.0f), freed and kept %.0f KiB, log files %lld bytes, tool log lines %s; load %s\n",
                m_times.back(), m_resident.back(), m_anon.back(), m_heap.back(), double(info.uordblks) / 1024.0,
                double(info.hblkhd) / 1024.0, double(info.fordblks) / 1024.0, static_cast<long long>(logFileBytes()),
                qPrintable(lines.join(QLatin1Char('/'))), qPrintable(loadAverage()));
    std::fflush(stdout);
}

// Every file in each tab's log folder, so the roll-over parts are counted too.
qint64 Soak::logFileBytes() const
{
    qint64 bytes = 0;
    for (auto &each : m_tabs) {
        const QDir logs(each->widget->logManager()->logDir());
        for (const QFileInfo &file : logs.entryInfoList(QDir::Files))
            bytes += file.size();
    }
    return bytes;
}

// The first three fields of /proc/loadavg, the 1, 5 and 15 minute load averages; "?" where the
// file cannot be read.
QString Soak::loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("?");
}

bool Soak::measure()
{
    // Streaming starts before the counts are read, so m_before holds the counts from which the
    // run's rates are taken.
    m_dongles.tell(QStringLiteral("stream"));
    m_dongles.refresh();
    m_before.clear();
    for (int i = 0; i < m_count; ++i)
        m_before.push_back(m_dongles.stats(i));
    // A sample every cycle of 2 s or more (at the pace asked for).
    m_times.reserve(size_t(m_seconds * m_pace / 2 + 10));
    m_resident.reserve(m_times.capacity());
    m_anon.reserve(m_times.capacity());
    m_heap.reserve(m_times.capacity());

    QElapsedTimer clock;
    clock.start();
    m_probe.start();
    if (m_paints)
        m_paintCount.start();
    QTimer send;
    QObject::connect(&send, &QTimer::timeout, [this] { sendTick(); });
    send.start(CMsg::DefaultSendIntervalMs);
    QTimer advertising;
    QObject::connect(&advertising, &QTimer::timeout, [&] { advertisingTick(clock.elapsed()); });
    // The pace shortens the user's steps: pace 2 gives 500 ms for advertising and 125 ms for
    // connections; at the highest pace, 10, connections tick every 25 ms.
    advertising.start(1000 / m_pace);
    QTimer connections;
    QObject::connect(&connections, &QTimer::timeout, [&] { connectionTick(clock.elapsed()); });
    connections.start(250 / m_pace);
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [this] { sweepBoxes(); });
    // Boxes are swept every second and, unlike the other timers, go on until the counts have
    // settled below.
    boxes.start(1000);
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, [this] {
        QTabWidget *tabs = dongleTabs();
        // The tab widget's index is used as the index into m_tabs, so their orders must match.
        // With 5 tabs, index 4 is followed by 0, and the shown log pane flips each full round.
        const int next = (tabs->currentIndex() + 1) % tabs->count();
        // Each round the other log pane is looked at.
        if (next == 0)
            m_dongleLogShown = !m_dongleLogShown;
        tabs->setCurrentIndex(next);
        showLog(*m_tabs[size_t(next)], m_dongleLogShown ? QStringLiteral("tab_dongleLog") : QStringLiteral("tab_toolLog"));
    });
    shown.start(30000);
    QEventLoop loop;
    QTimer minutes;
    // The first minute line prints at 60 s; the sample lines print every m_printEveryS seconds,
    // and 0 turns them off (checked below).
    qint64 nextPrintMs = 60000;
    qint64 nextSampleMs = qint64(m_printEveryS) * 1000;
    // This first sample means the vectors are never empty, which report() needs when it reads
    // their first and last entries.
    sample(0);
    QObject::connect(&minutes, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now >= nextPrintMs) {
            if (!m_keepLogs)
                emptyFiles();
            printMinute(now);
            nextPrintMs += 60000;
        }
        if (m_printEveryS > 0 && now >= nextSampleMs) {
            printSample();
            nextSampleMs += qint64(m_printEveryS) * 1000;
        }
        // Checked once a second, so the loop can end up to a second past the run's length; the
        // rates use the time actually elapsed.
        if (now >= qint64(m_seconds) * 1000)
            loop.quit();
    });
    minutes.start(1000);
    loop.exec();
    m_elapsedS = double(clock.elapsed()) / 1000.0;
    send.stop();
    advertising.stop();
    connections.stop();
    shown.stop();
    minutes.stop();
    m_probe.stop();
    m_paintCount.stop();

    // What was on its way arrives; then the counts are compared.
    m_dongles.tell(QStringLiteral("quiet"));
    // Two seconds of the event loop let frames already on the line arrive before the dongles'
    // final counts are asked for.
    BenchProbe::runEventLoopFor(2000);
    m_dongles.refresh();
    // The dongles' counts stay as they were at the last refresh, and only the tabs' delivered
    // counts change while this waits, checking every 100 ms for up to 30 s.
    const auto lost = [&] {
        qint64 missing = 0;
        for (int i = 0; i < m_count; ++i) {
            for (int kind = 0; kind < KindCount; ++kind)
                missing += m_dongles.stats(i).frames[size_t(kind)] - m_tabs[size_t(i)]->delivered[size_t(kind)];
        }
        return missing;
    };
    BenchProbe::waitOnEventLoop([&] { return lost() <= 0; }, 30000, 100);
    boxes.stop();
    return true;
}

// Least squares, in KiB per second, of the samples from `fromS` on.
namespace {

// Least squares, in units per second, of the points from `fromS` on.
double leastSquares(const std::vector<double> &times, const std::vector<double> &values, double fromS)
{
    // The usual slope (nΣxy − ΣxΣy) / (nΣx² − (Σx)²). Points (0, 0) and (60, 6) give d = 7200 −
    // 3600 = 3600 and a numerator of 720 − 360 = 360, so 0.1 a second. It is 0 with fewer than two
    // points or all points at one time.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] < fromS)
            continue;
        n += 1;
        sx += times[i];
        sy += values[i];
        sxx += times[i] * times[i];
        sxy += times[i] * values[i];
    }
    const double d = n * sxx - sx * sx;
    return n >= 2 && d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

} // namespace

// values must be one of the vectors pushed alongside m_times, index for index.
double Soak::slope(const std::vector<double> &values, double fromS) const
{
    return leastSquares(m_times, values, fromS);
}

// Of each minute's lowest sample. A window that falls behind holds what is on
// its way for a while (a second of frames, boxes, a page), which moves single
// samples by megabytes under load; what the program keeps for good lifts
// every minute's lowest.
double Soak::floorSlope(const std::vector<double> &values, double fromS) const
{
    std::vector<double> times;
    std::vector<double> lowest;
    for (size_t i = 0; i < m_times.size(); ++i) {
        if (m_times[i] < fromS)
            continue;
        // Minutes are counted from fromS: with fromS 120, a sample at 250 s falls in minute 2.
        const size_t minute = size_t((m_times[i] - fromS) / 60.0);
        if (minute >= lowest.size()) {
            // A time of −1 marks a minute with no sample yet; such a minute, for a window that
            // stood still, is left out below.
            times.resize(minute + 1, -1);
            lowest.resize(minute + 1, 0);
        }
        if (times[minute] < 0 || values[i] < lowest[minute]) {
            // The lowest sample keeps its own time, not the minute's start, so the fit uses when
            // it was actually taken.
            times[minute] = m_times[i];
            lowest[minute] = values[i];
        }
    }
    std::vector<double> keptTimes;
    std::vector<double> kept;
    for (size_t minute = 0; minute < lowest.size(); ++minute) {
        if (times[minute] >= 0) {
            keptTimes.push_back(times[minute]);
            kept.push_back(lowest[minute]);
        }
    }
    return leastSquares(keptTimes, kept, fromS);
}

void Soak::report()
{
    std::printf("\n== after %.1f min\n", m_elapsedS / 60.0);
    if (m_paints) {
        int pages = 0;
        for (const auto &each : m_tabs)
            pages += each->connectionsEnded;
        m_paintCount.report(pages);
    }
    // With the tool logs full from the start, the first two minutes settle
    // what the run's pages and boxes need; a log filling from empty grows
    // until its cap, so such a run is judged on its second half only.
    const double half = m_elapsedS / 2;
    // With full logs the run is judged from 120 s, or from half the run if that is earlier: a
    // 3-minute run from 90 s, a 10-minute run from 120 s. Otherwise it is judged from half the
    // run.
    const double from = m_fillLogs ? std::min(120.0, half) : half;
    // The first sample at or after s, clamped to the last one; lower_bound needs m_times in
    // ascending order.
    const auto at = [this](double s) {
        return std::min(m_resident.size() - 1,
                        size_t(std::lower_bound(m_times.begin(), m_times.end(), s) - m_times.begin()));
    };
    const size_t atFrom = at(from);
    std::printf("resident memory: %.2f MiB at the start (the tool log %s), %.2f MiB at %.0f s, %.2f MiB at the "
                "end (%zu samples, each once every connection of the cycle has ended); not from files: %.2f, "
                "%.2f, %.2f MiB; heap in use: %.2f, %.2f, %.2f MiB\n",
                m_resident.front() / 1024.0, m_fillLogs ? "full" : "empty", m_resident[atFrom] / 1024.0, from,
                m_resident.back() / 1024.0, m_resident.size(), m_anon.front() / 1024.0, m_anon[atFrom] / 1024.0,
                m_anon.back() / 1024.0, m_heap.front() / 1024.0, m_heap[atFrom] / 1024.0, m_heap.back() / 1024.0);
    // KiB a second × 600 / 1024 gives MiB per 10 minutes: 0.5 KiB/s is about 0.293 MiB.
    const auto perTenMinutes = [](double kibPerSecond) { return kibPerSecond * 600.0 / 1024.0; };
    // Resident memory is judged as a whole and without the pages of the
    // libraries, which a loaded machine takes and gives back at will (a
    // trend of its own, up or down, that could hide the program's).
    bool met = true;
    const auto slopes = [&](const char *what, double fromS) {
        const double residentEvery = perTenMinutes(slope(m_resident, fromS));
        const double residentLowest = perTenMinutes(floorSlope(m_resident, fromS));
        const double anonEvery = perTenMinutes(slope(m_anon, fromS));
        const double anonLowest = perTenMinutes(floorSlope(m_anon, fromS));
        const double heapEvery = perTenMinutes(slope(m_heap, fromS));
        const double heapLowest = perTenMinutes(floorSlope(m_heap, fromS));
        // × 1.048576 turns MiB into MB for the goal. Only the lowest-sample slopes of resident and
        // not-from-files memory are judged; the heap's and the every-sample slopes are only
        // printed.
        const bool within = residentLowest * 1.048576 < GoalMbPer10Minutes
                            && anonLowest * 1.048576 < GoalMbPer10Minutes;
        met = met && within;
        std::printf("memory slope %s (from %.0f s), MiB per 10 min, of each minute's lowest sample / of every "
                    "sample: resident %.3f / %.3f, not from files %.3f / %.3f, heap in use %.3f / %.3f: %s (goal: "
                    "under %.0f MB per 10 min, resident and not from files)\n",
                    what, fromS, residentLowest, residentEvery, anonLowest, anonEvery, heapLowest, heapEvery,
                    within ? "met" : "NOT MET", GoalMbPer10Minutes);
    };
    if (m_fillLogs)
        slopes("after the start", from);
    // Levelling off: the second half on its own.
    if (m_elapsedS >= 1200 && (!m_fillLogs || half > from))
        slopes("over the second half", half);
    // A day's console: past the first hour, what is not from files stays flat.
    if (m_elapsedS >= 7200 - 60) {
        const double anonEvery = perTenMinutes(slope(m_anon, 3600));
        const double anonLowest = perTenMinutes(floorSlope(m_anon, 3600));
        const bool flat = anonLowest < FlatMiBPer10Minutes && anonEvery < FlatMiBPer10Minutes;
        std::printf("the second hour (from 3600 s), not from files, MiB per 10 min, of each minute's lowest sample / "
                    "of every sample: %.3f / %.3f: %s (goal: under %.1f MiB per 10 min)\n",
                    anonLowest, anonEvery, flat ? "flat" : "NOT FLAT", FlatMiBPer10Minutes);
        met = met && flat;
    }
    std::printf("resident memory held: %s\n", met ? "met" : "NOT MET");
    std::printf("window's answer: a 10 ms timer late by %d ms at the median, %d ms at the 99th percentile, "
                "%d ms at the 99.9th, %.0f ms at worst (%lld over 100 ms of %lld)\n",
                m_probe.timer.percentile(0.5), m_probe.timer.percentile(0.99), m_probe.timer.percentile(0.999),
                m_probe.timer.worst(), static_cast<long long>(m_probe.timer.over(100)),
                static_cast<long long>(m_probe.timer.total()));
    std::printf("window's answer: an event posted every 100 ms waited %d ms at the median, %d ms at the 99th "
                "percentile, %.0f ms at worst\n",
                m_probe.posted.percentile(0.5), m_probe.posted.percentile(0.99), m_probe.posted.worst());

    qint64 lostTotal = 0;
    int cyclesFailed = 0;
    int pagesLeftOpen = 0;
    for (int i = 0; i < m_count; ++i) {
        const Tab &tab = *m_tabs[size_t(i)];
        const Dongles::Stats &now = m_dongles.stats(i);
        const Dongles::Stats &before = m_before[size_t(i)];
        const double seconds = m_elapsedS;
        // Differences since m_before over the whole elapsed time, so the first moments of
        // streaming are included.
        const double up = double(now.uplinkBytes - before.uplinkBytes) / seconds;
        const double down = double(now.downlinkBytes - before.downlinkBytes) / seconds;
        qint64 downFrames = 0;
        for (size_t layer = 0; layer < now.downlinkFrames.size(); ++layer)
            downFrames += now.downlinkFrames[layer] - before.downlinkFrames[layer];
        std::printf("\n%s: uplink %.0f B/s = %.3f of the line; downlink %.0f B/s = %.3f of the line, %.2f "
                    "frames/s = %.3f of the send tick's %.0f\n",
                    qPrintable(tab.widget->dongleName()), up, up / LineBytesPerSecond, down,
                    down / LineBytesPerSecond, double(downFrames) / seconds,
                    double(downFrames) / seconds / SendTicksPerSecond, SendTicksPerSecond);
        for (int kind = 0; kind < KindCount; ++kind) {
            const qint64 frames = now.frames[size_t(kind)] - before.frames[size_t(kind)];
            const qint64 bytes = now.bytes[size_t(kind)] - before.bytes[size_t(kind)];
            // Taken from the totals, not from the differences since the start, like the lost()
            // check in measure().
            const qint64 lost = now.frames[size_t(kind)] - tab.delivered[size_t(kind)];
            lostTotal += lost;
            std::printf("   %s: %.1f frames/s, %.0f B/s = %.3f of the line; %lld sent, %lld lost\n",
                        KindNames[kind], double(frames) / seconds, double(bytes) / seconds,
                        double(bytes) / seconds / LineBytesPerSecond, static_cast<long long>(frames),
                        static_cast<long long>(lost));
        }
        // SDU throughput against the line, and against one SduBytes SDU per send tick.
        const double sduRate = double(tab.sdus * SduBytes) / seconds;
        std::printf("   SDUs sent: %lld of %d bytes, %.0f B/s = %.3f of the line, %.3f of what the send tick "
                    "allows (one SDU a tick: %.0f B/s); GATT writes: %.2f/s = %.3f of the send tick\n",
                    static_cast<long long>(tab.sdus), SduBytes, sduRate, sduRate / LineBytesPerSecond,
                    sduRate / (SendTicksPerSecond * SduBytes), SendTicksPerSecond * SduBytes,
                    double(tab.writes) / seconds, double(tab.writes) / seconds / SendTicksPerSecond);
        std::printf("   panes: tool log %s, dongle log %s; the link's lines about dropping: %lld%s%s\n",
                    qPrintable(paneFigures(tab.toolLog)), qPrintable(paneFigures(tab.dongleLog)),
                    static_cast<long long>(tab.drops->lines), tab.drops->lines ? ", the last: " : "",
                    qPrintable(tab.drops->last));
        QStringList titles;
        QTabWidget *tabs = tab.widget->pageTabWidget();
        for (int t = 0; t < tabs->count(); ++t)
            titles << tabs->tabText(t);
        std::printf("   connections made and ended: %d (%d failed); advertising cycles: %d (%d presses without "
                    "effect in 10 s); tabs open: %s\n",
                    tab.connectionsEnded, tab.connectionsFailed, tab.advertisingCycles, tab.advertisingStuck,
                    qPrintable(titles.join(QStringLiteral(", "))));
        for (auto failure = tab.failures.cbegin(); failure != tab.failures.cend(); ++failure)
            std::printf("   failed %d times: %s\n", failure.value(), qPrintable(failure.key()));
        // What the tab shows against what the dongle holds.
        const QList<int> held = m_dongles.openConnections(i);
        QStringList ended;
        QList<int> shown;
        // A page whose condix the dongle no longer holds counts as left open; a condix the dongle
        // holds without a page is only listed, not counted.
        for (CLayerWidget *page : pagesOf<CLayerWidget>(tab.widget)) {
            shown << page->condix();
            if (!held.contains(page->condix()))
                ended << QString::number(page->condix());
        }
        QStringList unshown;
        for (int condix : held) {
            if (!shown.contains(condix))
                unshown << QString::number(condix);
        }
        pagesLeftOpen += ended.size();
        std::printf("   connection pages for connections the dongle has ended: %s; connections the dongle holds "
                    "without a page: %s\n",
                    ended.isEmpty() ? "none" : qPrintable(ended.join(QStringLiteral(", "))),
                    unshown.isEmpty() ? "none" : qPrintable(unshown.join(QStringLiteral(", "))));
        cyclesFailed += tab.connectionsFailed;
    }
    std::printf("\nframes lost on the way, all dongles: %lld\n", static_cast<long long>(lostTotal));
    std::printf("connection cycles failed, all tabs: %d; connection pages left open for connections the dongles "
                "have ended: %d\n",
                cyclesFailed, pagesLeftOpen);
    // m_boxes is filled by sweepBoxes(), which also ran through the settling wait at the end of
    // measure().
    if (m_boxes.isEmpty())
        std::printf("boxes nobody asked for: none\n");
    for (auto box = m_boxes.cbegin(); box != m_boxes.cend(); ++box)
        std::printf("box nobody asked for, %d times: %s\n", box.value(), qPrintable(box.key()));
    std::fflush(stdout);
}

} // namespace SoakBench
