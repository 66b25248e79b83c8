// How long the port box's Refresh holds the window, and what one poll of the
// port watcher costs, with 5 and 35 ports listed. Each port is a
// pseudo-terminal under a name of its own (a link in a folder), listed in
// VANTORA_EXTRA_PORTS as the program takes it; behind the first two is a
// simulated dongle in a process of its own, the others are quiet devices.
//
// Measured, per port count:
//   - the click: how long the Refresh button's click handler takes on the
//     window's thread, and a press and a release of the button (the handler
//     runs inside the release);
//   - the event loop during the Refresh: the worst lateness of a 1 ms timer
//     from the click until the probe's list is shown, for each way of clicking;
//   - the watcher's poll: the window thread's CPU time per poll of a watcher
//     that polls (no udev) and finds nothing changed, as it does once a second.
// Holds are also given as a share of the program's 100 ms send tick and as the
// bytes a 460800-baud line (46,080 B/s) brings meanwhile.
//
//   bench_portrefresh [rounds=10] [port counts=5,35]
#include "benchprobe.h"
#include "cmsg.h"
#include "cselectdongledialog.h"
#include "logmanager.h"
#include "portwatcher.h"
#include "workingfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double LineBytesPerSecond = 46080.0;
constexpr double SendTickMs = 100.0;
constexpr int Dongles = 2;
constexpr int Polls = 20000;

// The ports of one run: simulated dongles and quiet pseudo-terminals, each
// under a link in a folder of the run's own.
class Ports
{
public:
    explicit Ports(int count)
    {
        const QString simdongle
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tests/simdongle"));
        for (int i = 0; i < count; ++i) {
            QString device;
            if (i < Dongles) {
                auto process = std::make_unique<QProcess>();
                process->start(simdongle, {QStringLiteral("--quiet")});
                if (!process->waitForStarted(5000) || !process->waitForReadyRead(5000)) {
                    std::fprintf(stderr, "%s did not start\n", qPrintable(simdongle));
                    return;
                }
                device = QString::fromLocal8Bit(process->readLine().trimmed());
                process->setStandardOutputFile(QProcess::nullDevice());
                process->closeReadChannel(QProcess::StandardOutput);
                m_dongles.push_back(std::move(process));
            } else {
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
                    std::fprintf(stderr, "no pseudo-terminal\n");
                    return;
                }
                m_masters.push_back(master);
                device = QString::fromLocal8Bit(::ptsname(master));
            }
            const QString name = m_folder.filePath(QStringLiteral("ttyBENCH%1").arg(i));
            if (!QFile::link(device, name)) {
                std::fprintf(stderr, "cannot link %s\n", qPrintable(name));
                return;
            }
            m_names << name;
        }
        qputenv("VANTORA_EXTRA_PORTS", m_names.join(QLatin1Char(':')).toLocal8Bit());
        m_valid = true;
    }
    ~Ports()
    {
        qunsetenv("VANTORA_EXTRA_PORTS");
        for (const int master : m_masters)
            ::close(master);
        for (auto &process : m_dongles) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    bool isValid() const { return m_valid; }
    QStringList names() const { return m_names; }

private:
    QTemporaryDir m_folder;
    QStringList m_names;
    std::vector<std::unique_ptr<QProcess>> m_dongles;
    std::vector<int> m_masters;
    bool m_valid = false;
};

// The worst lateness of a 1 ms timer while it runs.
class Lateness
{
public:
    Lateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = double(m_clock.nsecsElapsed()) / 1e6;
            m_clock.restart();
            m_worst = std::max(m_worst, gap - 1.0);
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The time since the last tick counts too.
        return std::max(m_worst, double(m_clock.nsecsElapsed()) / 1e6 - 1.0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_worst = 0;
};

QString held(double ms)
{
    return QStringLiteral("%1 ms (%2 % of the send tick, %3 B of the line)")
        .arg(ms, 0, 'f', 2)
        .arg(100.0 * ms / SendTickMs, 0, 'f', 1)
        .arg(qRound(ms * LineBytesPerSecond / 1000.0));
}

// A press and a release of the left button on the button, as the window
// system hands them to the program.
void clickButton(QPushButton *button)
{
    const QPointF at(button->rect().center());
    const QPointF global(button->mapToGlobal(button->rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// The window thread's CPU time of one poll of a watcher that finds nothing
// changed, as its timer runs it: the timer's signal is sent straight.
double pollCpuSeconds(Platform::PortWatcher &watcher)
{
    QTimer *poll = watcher.findChild<QTimer *>();
    if (!poll)
        return 0.0;
    poll->stop();
    QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
    const double before = BenchProbe::threadCpuSeconds();
    for (int i = 0; i < Polls; ++i)
        QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
    return (BenchProbe::threadCpuSeconds() - before) / Polls;
}

bool runPortCount(int count, int rounds)
{
    Ports ports(count);
    if (!ports.isValid())
        return false;
    LogManager logs(QStringLiteral("bench-portrefresh"));
    CMsg link(&logs);
    CSelectDongleDialog dialog(&link, &logs);
    dialog.show();
    auto *refresh = dialog.findChild<QPushButton *>(QStringLiteral("pb_Refresh"));
    // The box's own first probe, two seconds after it was made.
    if (!BenchProbe::waitOnEventLoop([&] { return dialog.isRefreshing(); }, 10000)
        || !BenchProbe::waitOnEventLoop([&] { return !dialog.isRefreshing(); }, 30000)) {
        std::fprintf(stderr, "the first probe did not run\n");
        return false;
    }

    // Each round clicks once through the button's own click() (the handler
    // alone) and once by a press and a release (the button repaints itself
    // in each, as Qt's buttons do).
    std::vector<double> handlers;
    std::vector<double> presses;
    std::vector<double> handlerLoops;
    std::vector<double> pressLoops;
    int found = 0;
    int probes = 0;
    Lateness lateness;
    for (int round = 0; round < rounds; ++round) {
        for (const bool pressed : {false, true}) {
            BenchProbe::runEventLoopFor(100);
            lateness.start();
            QElapsedTimer click;
            click.start();
            if (pressed)
                clickButton(refresh);
            else
                refresh->click();
            (pressed ? presses : handlers).push_back(double(click.nsecsElapsed()) / 1e6);
            if (!BenchProbe::waitOnEventLoop([&] { return !dialog.isRefreshing(); }, 30000, 1)) {
                std::fprintf(stderr, "a probe did not end\n");
                return false;
            }
            (pressed ? pressLoops : handlerLoops).push_back(lateness.stop());
            found += dialog.foundDongles().size();
            ++probes;
        }
    }
    dialog.hide();

    Platform::PortWatcher watcher(Platform::PortWatcher::Mode::Polling);
    const double pollCpu = pollCpuSeconds(watcher);

    const auto print = [](const char *what, const std::vector<double> &values) {
        std::printf("  %-24s median %s\n", what, qPrintable(held(BenchProbe::percentile(values, 0.5))));
        std::printf("  %-24s worst  %s\n", "", qPrintable(held(*std::max_element(values.begin(), values.end()))));
    };
    std::printf("%d ports (%d with a dongle), %d Refresh clicks, dongles found per probe %.1f:\n", count, Dongles,
                probes, double(found) / probes);
    print("the click's handler:", handlers);
    print("a press and release:", presses);
    print("event loop, handler:", handlerLoops);
    print("event loop, press:", pressLoops);
    std::printf("  the watcher's poll:   %.2f us of the window's thread per poll, nothing changed (%d polls)\n",
                1e6 * pollCpu, Polls);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    BenchProbe::headlessByDefault();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, args.value(1, QStringLiteral("10")).toInt());
    const QStringList counts = args.value(2, QStringLiteral("5,35")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The log files go into a folder that goes with the run.
    WorkingFolder folder;
    for (const QString &count : counts) {
        if (!runPortCount(std::max(Dongles, count.toInt()), rounds))
            return 1;
    }
    return 0;
}
