// What looking for other programs' holders costs before a port is opened: one
// look at every process's open files (it grows with the processes and
// descriptors this user may see), a Connect's open and close of a dongle's port
// on the window's thread, and a whole-list probe of 5 and 35 ports (simulated
// dongles on pseudo-terminals), started and waited for on a real event loop.
//
//   bench_portlook [rounds=50]
#include "refreshdonglethread.h"
#include "portholder.h"
#include "serialport.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Processes this user may look into, and their descriptors.
void countWhatIsSeen(int *processes, int *descriptors)
{
    *processes = 0;
    *descriptors = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        if (!fds.isReadable())
            continue;
        ++*processes;
        *descriptors += int(fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    }
}

double probeMs(const QVector<QString> &ports)
{
    RefreshDongleThread thread;
    thread.setPortList(ports);
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 50;

    int processes = 0;
    int descriptors = 0;
    countWhatIsSeen(&processes, &descriptors);
    std::printf("seen: %d processes, %d descriptors\n", processes, descriptors);

    std::vector<double> looks;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const Platform::OpenDevices seen = Platform::OpenDevices::scan();
        looks.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("one look at every process: %.2f ms (median of %d)\n", median(looks), rounds);

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    QVector<QString> ports;
    for (int i = 0; i < 35; ++i) {
        dongles.push_back(std::make_unique<SimulatedDongle>());
        installLinkBehaviour(*dongles.back());
        ports << dongles.back()->portPath();
    }

    std::vector<double> opens;
    for (int i = 0; i < rounds; ++i) {
        Platform::SerialPort port;
        QElapsedTimer clock;
        clock.start();
        if (port.open(ports.first()) != Platform::SerialPort::Opened) {
            std::fprintf(stderr, "%s did not open: %s\n", qPrintable(ports.first()), qPrintable(port.errorString()));
            return 1;
        }
        port.close();
        opens.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("a Connect's open and close on the window's thread: %.2f ms (median of %d)\n", median(opens), rounds);

    for (int count : {5, 35}) {
        std::vector<double> probes;
        for (int i = 0; i < std::max(1, rounds / 10); ++i)
            probes.push_back(probeMs(ports.mid(0, count)));
        std::printf("a probe of %d ports: %.1f ms (median of %d; 200 ms of it the wait for answers)\n", count,
                    median(probes), int(probes.size()));
    }
    return 0;
}
