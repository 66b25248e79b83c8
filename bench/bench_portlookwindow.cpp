// How long the window is held while a port is opened, with other processes
// holding many descriptors: the look at every process's open files before the
// open grows with them. Other processes (children of this one) hold 3,000 and
// then 50,000 descriptors in all; a simulated dongle waits on a pseudo-terminal.
//
// Measured on a real event loop, per descriptor count:
//   - one look at every process's open files, as the window's thread took it
//     before the look went off it;
//   - a port box made, until it has listed the ports;
//   - Connect: the port box's Connect clicked on the listed dongle, until the
//     port is open; the event loop's longest gap from the click to the open;
//   - the reconnect after a download: the tab's reconnect from its first tick
//     (the port closed, the ports listed and probed) until it reopened the
//     port; the event loop's longest gap meanwhile.
// The gaps are measured by a 1 ms timer (a gap of 1 ms is no hold) and set
// against one frame of the screen (16 ms).
//
//   bench_portlookwindow [rounds=10] [descriptor totals=3000,50000]
#include "benchprobe.h"
#include "cmsg.h"
#include "cselectdongledialog.h"
#include "firmwarereconnect.h"
#include "logmanager.h"
#include "portbox.h"
#include "portholder.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "workingfolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double FrameMs = 16.0;
constexpr int DescriptorsPerProcess = 1000;

// The event loop's longest gap while started: the time between two ticks of
// a 1 ms timer (the loop sleeps in between, as the program's does, so a
// loaded machine's scheduler takes no more from it than from the program).
class LoopGaps
{
public:
    LoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest gap, the one still open included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// Processes that hold `total` descriptors between them (of /dev/null: named
// under /dev, so the look reads each one's target) until destroyed.
class Holders
{
public:
    explicit Holders(int total)
    {
        for (int left = total; left > 0; left -= DescriptorsPerProcess) {
            int ready[2];
            int hold[2];
            if (::pipe(ready) != 0 || ::pipe(hold) != 0)
                return;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                ::close(hold[1]);
                const int count = std::min(left, DescriptorsPerProcess);
                rlimit limit {};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(count + 64));
                ::setrlimit(RLIMIT_NOFILE, &limit);
                for (int i = 0; i < count; ++i)
                    ::open("/dev/null", O_RDONLY);
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                char sink;
                while (::read(hold[0], &sink, 1) > 0) {
                }
                ::_exit(0);
            }
            ::close(ready[1]);
            ::close(hold[0]);
            char byte = 0;
            (void)!::read(ready[0], &byte, 1);
            ::close(ready[0]);
            m_children.push_back({pid, hold[1]});
        }
    }
    ~Holders()
    {
        // Later children inherited the earlier ones' pipes: they are ended, not asked.
        for (const Child &child : m_children) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
            ::close(child.hold);
        }
    }
    int count() const { return int(m_children.size()); }

private:
    struct Child
    {
        pid_t pid;
        int hold;
    };
    std::vector<Child> m_children;
};

double median(std::vector<double> values)
{
    return BenchProbe::percentile(std::move(values), 0.5);
}

void report(const char *what, const std::vector<double> &gaps)
{
    const double worst = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf("  %-44s median %7.2f ms, worst %7.2f ms: %s one frame (%.0f ms)\n", what, median(gaps), worst,
                worst < FrameMs ? "under" : "OVER", FrameMs);
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    BenchProbe::headlessByDefault();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    QList<int> totals{3000, 50000};
    if (argc > 2) {
        totals.clear();
        for (const QByteArray &total : QByteArray(argv[2]).split(','))
            totals << total.toInt();
    }
    WorkingFolder folder;

    SimulatedDongle dongle;
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);
    const QString port = dongle.portPath();
    qputenv("VANTORA_EXTRA_PORTS", port.toLocal8Bit());

    LogManager logs(QStringLiteral("bench-portlookwindow"));
    CMsg link(&logs);
    CSelectDongleDialog dialog(&link, &logs);
    dialog.on_pb_Refresh_clicked();
    if (!BenchProbe::waitOnEventLoop([&] { return !dialog.isRefreshing() && dialog.foundDongles().contains(port); },
                                     30000)) {
        std::fprintf(stderr, "the simulated dongle on %s was not found\n", qPrintable(port));
        return 1;
    }

    for (const int total : totals) {
        const Holders holders(total);
        std::printf("%d descriptors held by %d other processes\n", total, holders.count());

        std::vector<double> looks;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer clock;
            clock.start();
            const Platform::OpenDevices seen = Platform::OpenDevices::scan();
            looks.push_back(clock.nsecsElapsed() / 1e6);
        }
        report("one look, as the window took it before", looks);

        LoopGaps gaps;
        std::vector<double> boxes;
        for (int i = 0; i < rounds; ++i) {
            gaps.start();
            std::unique_ptr<CSelectDongleDialog> box;
            QTimer::singleShot(0, [&] { box = std::make_unique<CSelectDongleDialog>(&link, &logs); });
            if (!BenchProbe::waitOnEventLoop([&] { return box && !box->isListingPorts(); }, 60000, 1)) {
                std::fprintf(stderr, "the port box did not list the ports\n");
                return 1;
            }
            boxes.push_back(gaps.stop());
        }
        report("a port box made: the window's longest hold", boxes);

        std::vector<double> connects;
        std::vector<double> closes;
        for (int i = 0; i < rounds; ++i) {
            PortBox::tree(&dialog)->setCurrentItem(PortBox::itemOf(&dialog, port));
            QPushButton *connectButton = PortBox::connectButton(&dialog);
            // Clicked from the event loop, as a user's click comes.
            QTimer::singleShot(0, connectButton, &QPushButton::click);
            gaps.start();
            if (!BenchProbe::waitOnEventLoop([&] { return link.isOpen(); }, 60000, 1)) {
                std::fprintf(stderr, "Connect did not open %s\n", qPrintable(port));
                return 1;
            }
            connects.push_back(gaps.stop());
            QElapsedTimer closing;
            closing.start();
            dialog.disconnectPort();
            closes.push_back(closing.nsecsElapsed() / 1e6);
        }
        report("Connect: the window's longest hold", connects);
        // The reconnect's first tick closes the port: its reader thread's end is waited for.
        report("a Disconnect, on the window's thread", closes);

        FirmwareReconnect reconnect(&link, &logs);
        reconnect.timer()->setInterval(50);
        std::vector<double> reopens;
        for (int i = 0; i < rounds; ++i) {
            if (link.openPort(port) != 0) {
                std::fprintf(stderr, "%s did not open\n", qPrintable(port));
                return 1;
            }
            reconnect.remember(port, &dialog);
            FirmwareReconnect::Step step = FirmwareReconnect::Step::Waiting;
            const QMetaObject::Connection ticks
                = QObject::connect(reconnect.timer(), &QTimer::timeout, [&] { step = reconnect.step(&dialog); });
            gaps.start();
            reconnect.start();
            const bool ended = BenchProbe::waitOnEventLoop([&] { return step != FirmwareReconnect::Step::Waiting; },
                                                           60000, 1);
            reopens.push_back(gaps.stop());
            reconnect.stop();
            QObject::disconnect(ticks);
            if (!ended || step != FirmwareReconnect::Step::Reopened) {
                std::fprintf(stderr, "the reconnect did not reopen %s\n", qPrintable(port));
                return 1;
            }
            dialog.disconnectPort();
        }
        report("the reconnect: the window's longest hold", reopens);
    }
    return 0;
}
