// What a dongle tab costs while its port box stays open after a cut, with a
// device under the lost port's name that never answers: the box looks at the
// name and asks the device now and then, its busy bar running while it does.
// One tab on a simulated dongle behind a symbolic link; the dongle goes, the
// cut box is answered, a silent simulated dongle takes the name, and the
// process's CPU time is measured while the port box stays open: over its
// first `seconds` after the cut, and over as many after them.
//
//   bench_portboxcut [seconds=30]
#include "advertisingpages.h"
#include "benchprobe.h"
#include "cmsg.h"
#include "connectionpages.h"
#include "cselectdongledialog.h"
#include "isochronouspages.h"
#include "maindonglewidget.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "testmodepages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Points `name` at `target` in one step, as a device that comes back takes its name.
bool pointAt(const QString &name, const QString &target)
{
    const QByteArray fresh = (name + QStringLiteral(".new")).toLocal8Bit();
    ::unlink(fresh.constData());
    return ::symlink(target.toLocal8Bit().constData(), fresh.constData()) == 0
        && ::rename(fresh.constData(), name.toLocal8Bit().constData()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    BenchProbe::headlessByDefault();
    QApplication app(argc, argv);
    const int seconds = app.arguments().value(1, QStringLiteral("30")).toInt();

    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("dongle-port"));
    auto first = std::make_unique<SimulatedDongle>();
    installLinkBehaviour(*first);
    installAppBehaviour(*first);
    if (!folder.isValid() || !pointAt(name, first->portPath())) {
        std::fprintf(stderr, "cannot name the port\n");
        return 1;
    }
    qputenv("VANTORA_EXTRA_PORTS", name.toLocal8Bit());

    registerConnectionPages();
    registerAdvertisingPages();
    registerIsochronousPages();
    registerTestModePages();
    MainDongleWidget tab(QStringLiteral("Cut"));
    tab.initWidgets();
    tab.resize(1200, 700);
    tab.show();
    if (tab.link()->openPort(name) != 0) {
        std::fprintf(stderr, "%s did not open\n", qPrintable(name));
        return 1;
    }
    tab.onConnectionStatusChanged(true);
    // The start-up queries and their answers are not what is measured.
    BenchProbe::runEventLoopFor(3000);

    std::unique_ptr<SimulatedDongle> silent;
    // The box's first seconds after the cut, and as many after them.
    struct Period
    {
        double cpu = 0;
        double wall = 0;
        int probes = 0;
    };
    Period periods[2];
    bool measured = false;
    // Runs inside the port box's own loop, as a user's box stays open.
    QTimer::singleShot(0, &app, [&] {
        QPointer<CSelectDongleDialog> box(tab.selectDialog());
        if (!box || !BenchProbe::waitOnEventLoop([&] { return !box->isRefreshing(); }, 30000)) {
            std::fprintf(stderr, "the port box did not come\n");
            QApplication::exit(1);
            return;
        }
        // The cut's box comes over the port box and runs its own loop: it is
        // answered from a timer.
        bool cutTold = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *ok = modal && modal != box ? modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")) : nullptr;
            if (ok) {
                cutTold = true;
                answer.stop();
                ok->click();
            }
        });
        answer.start(20);
        first->vanish();
        BenchProbe::waitOnEventLoop([&] { return cutTold && QApplication::activeModalWidget() == box; }, 30000);
        silent = std::make_unique<SimulatedDongle>();
        silent->setSilent(true);
        if (!box || !cutTold || !pointAt(name, silent->portPath())) {
            std::fprintf(stderr, "the cut was not told\n");
            QApplication::exit(1);
            return;
        }
        for (Period &period : periods) {
            const double before = BenchProbe::processCpuSeconds();
            const int probesBefore = silent->receivedBytesOf(QStringLiteral("00@00")).size();
            QElapsedTimer clock;
            clock.start();
            BenchProbe::runEventLoopFor(seconds * 1000);
            period.cpu = BenchProbe::processCpuSeconds() - before;
            period.wall = double(clock.elapsed()) / 1000.0;
            period.probes = silent->receivedBytesOf(QStringLiteral("00@00")).size() - probesBefore;
        }
        measured = true;
        if (box)
            box->close();
    });
    tab.on_toolButton_selectDongle_clicked();
    if (!measured)
        return 1;
    std::printf("port box open after a cut, a silent device under the lost name, platform %s:\n",
                qPrintable(QGuiApplication::platformName()));
    const char *names[2] = {"first", "next"};
    for (int i = 0; i < 2; ++i)
        std::printf("%s %.0f s: process CPU %.3f s = %.1f ms a second; the silent device was probed %d times\n",
                    names[i], periods[i].wall, periods[i].cpu, 1000.0 * periods[i].cpu / periods[i].wall,
                    periods[i].probes);
    std::printf("(goal: at most 4 probes in the first 30 s, none after)\n");
    std::fflush(stdout);
    return 0;
}
