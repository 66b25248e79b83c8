// A long run of the whole program at the serial line's rate: does it hold its
// memory and its answer time over hours? Up to five dongle tabs, each on a
// simulated dongle of its own. The dongles live in a child process (this
// program, started with --dongles), so neither their memory nor their work
// is counted. Each tab does one of two activities.
// Everything at once:
//  - the tab scans, and the dongle reports 200 devices;
//  - a peer stays connected: it notifies a value and the page writes one of
//    its characteristics, the page sends SDUs on an L2CAP channel, and a CIS
//    the peer set up streams ISO data to the page;
//  - an advertising set is started and stopped, a step a second;
//  - another peer connects every 2 s, and its connection ends half a second
//    later, by the page's close button and by the peer in turn;
//  - the firmware logs 50 lines a second into the dongle log.
// Only what the "Slave" tab does, nothing streamed: a legacy set started and
// stopped, a step a second, while a peer (seven in turn) connects every 2 s
// and leaves a second later.
// The dongle keeps its line full (460800 baud 8N1: 46,080 B/s), the reports,
// notifications and ISO data sharing it; the program sends at its own pace,
// one frame per 100 ms send tick. The tabs run with the program's own
// settings, style sheet and pages, in one shown window whose current tab
// (and, every round, log pane) changes every 30 s, on a real event loop; each
// tool log is filled to its cap before the run (or fills from empty) and is
// never cleared. Boxes
// nobody asked for are answered and counted. The run's log files and
// received data are emptied every minute, so an hour fits on the disk.
//
// Each cycled connection is followed by its condix, through what the dongle
// did with it and what the program heard of it: a window that falls behind
// only makes a step wait, and a step fails only when the program heard what
// should have changed its pages and they did not change.
//
// Printed every minute: resident memory (and its part not from files), the
// heap in use, the longest wait of the window in that minute, lines in each
// pane. Memory is sampled as the program holds it: nothing is handed back to
// the system first. At the end: the memory slopes after the first two
// minutes and over the second half of a run of 20 minutes or more, of every
// sample and of each minute's lowest, the latter against its goal (under
// 1 MB per 10 minutes, resident and not from files alike), the
// window's answer time, throughput against the line and the send tick,
// frames lost on the way, and what is still open, against what the dongles
// hold.
//
//   bench_soak [minutes=10] [dongles=5] [--slave | --full] [--empty-logs | --full-logs] [--stall=<s>]
//              [--no-teardown] [--paints [--pages-only]] [--main-window] [--keep-logs] [--every=<s>] [--pace=<n>]
// By default the last of several tabs does only what the "Slave" tab does and
// the others everything; --slave and --full make every tab do the one.
// --slave alone runs one such tab for two hours (minutes 120, dongles 1) with
// its tool log filling from empty, as a console started in the morning has
// it, and judges the second hour: memory not from files must stay under
// 0.1 MiB per 10 minutes. Other runs fill every tool log first; --empty-logs
// and --full-logs choose either way.
// --stall holds the window still for 11 s once, that many seconds into the
// run, right after a peer was asked to connect.
// --paints counts what the window paints over the run: paint events and the
// pixels they cover a second, by the class of the widget painted, the
// windows painted whole, and the CPU the program took a second (the dongles
// are another process); with --pages-only the set is left alone and only the
// peers come and go, so the figures are those of connection pages opened and
// closed. E.g. bench_soak 3 1 --slave --paints
// --main-window puts the one dongle tab in the program's own main window, as
// the program starts with it; --keep-logs leaves the log files growing as the
// program does (the run's own log files are kept then, under logs/ of the
// data folder); --every prints the latest sample (resident, not from files =
// RssAnon, the heap in use by mallinfo2, the log files' size, the tool log's
// lines) every that many seconds, which bench/soak_slopes.py turns into
// slopes while the run goes on; --pace makes the user's steps that many
// times as frequent, to reach in an hour what a console sees in several.
// The program as a user runs it, on an X display of its own (Xvfb, started
// by tests/support/xdisplay.sh), from a folder of its own:
//   mkdir run && cd run
//   <source>/tests/support/xdisplay.sh /usr/bin/Xvfb <build>/bench/bench_soak 180 1 --slave --main-window
//       --keep-logs --every=15
// --no-teardown ends the process as the run ends, with everything still in
// place: under heaptrack, what is "leaked" is then what the run holds, and
// two runs of different lengths compared (heaptrack_print -d) show what grew.
#include "benchprobe.h"
#include "dongleside.h"
#include "programstartup.h"
#include "soak.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--dongles") == 0)
        return SoakBench::runDongles(argc, argv, QByteArray(argv[2]).toInt());

    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    // Said by the headless platform for every dialog shown.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    BenchProbe::headlessByDefault();
    ProgramStartup::setAttributes();
    QApplication app(argc, argv);
    ProgramStartup::prepare(app);
    const QStringList args = app.arguments();
    QStringList numbers;
    for (const QString &arg : args.mid(1)) {
        if (!arg.startsWith(QLatin1String("--")))
            numbers << arg;
    }
    const bool slave = args.contains(QStringLiteral("--slave"));
    // The "Slave" tab alone is a console left advertising: its memory is
    // judged on the second of two hours.
    const int minutes = numbers.value(0, slave ? QStringLiteral("120") : QStringLiteral("10")).toInt();
    const int dongles = numbers.value(1, slave ? QStringLiteral("1") : QStringLiteral("5")).toInt();
    const bool teardown = !args.contains(QStringLiteral("--no-teardown"));
    const bool full = args.contains(QStringLiteral("--full"));
    const bool fillLogs = args.contains(QStringLiteral("--full-logs"))
                          || (!slave && !args.contains(QStringLiteral("--empty-logs")));
    const SoakBench::Soak::Plan plan =
        slave ? SoakBench::Soak::Plan::Slave : full ? SoakBench::Soak::Plan::Full : SoakBench::Soak::Plan::Mixed;
    SoakBench::Soak::Options options;
    options.minutes = minutes;
    options.dongles = dongles;
    options.plan = plan;
    options.fillLogs = fillLogs;
    options.teardown = teardown;
    options.mainWindow = args.contains(QStringLiteral("--main-window"));
    options.keepLogs = args.contains(QStringLiteral("--keep-logs"));
    for (const QString &arg : args) {
        if (arg.startsWith(QLatin1String("--stall=")))
            options.stallAtS = arg.mid(8).toInt();
        else if (arg.startsWith(QLatin1String("--every=")))
            options.printEveryS = arg.mid(8).toInt();
        else if (arg.startsWith(QLatin1String("--pace=")))
            options.pace = arg.mid(7).toInt();
    }
    const bool bothLogs = args.contains(QStringLiteral("--full-logs")) && args.contains(QStringLiteral("--empty-logs"));
    const bool paints = args.contains(QStringLiteral("--paints"));
    const bool pagesOnly = args.contains(QStringLiteral("--pages-only"));
    if (minutes <= 0 || dongles <= 0 || dongles > 5 || (slave && full) || bothLogs || (pagesOnly && !paints)
        || options.pace < 1 || options.pace > 10 || options.printEveryS < 0 || (options.mainWindow && dongles != 1)) {
        std::fprintf(stderr,
                     "usage: bench_soak [minutes=10, 120 with --slave] [dongles=1..5, 5, 1 with --slave] "
                     "[--slave | --full] [--empty-logs | --full-logs] [--stall=<s>] [--no-teardown] "
                     "[--paints [--pages-only]] [--main-window (dongles 1)] [--keep-logs] [--every=<s>] "
                     "[--pace=<1..10>]\n"
                     "the program as a user runs it, from a folder of its own:\n"
                     "  <source>/tests/support/xdisplay.sh /usr/bin/Xvfb <build>/bench/bench_soak 180 1 --slave "
                     "--main-window --keep-logs --every=15\n");
        return 2;
    }
    SoakBench::Soak soak(options);
    if (paints)
        soak.countPaints(pagesOnly);
    return soak.run();
}
