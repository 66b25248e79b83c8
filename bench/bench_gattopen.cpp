// Many connection pages open on one dongle, as tabs of one window (only the
// current tab is shown), each with a discovered database. Measured: the GUI
// thread's CPU time per GATT frame of one connection (the discovery of the
// shown page's database, after the other pages learnt theirs; then value
// notifications and write results; read through the real link from the
// simulated dongle's side of the pseudo-terminal) with 1, 8 and 32 pages
// open, and the resident memory each page takes when it opens, before any data.
// Then the first discovery of new pages, each just opened and shown beside
// the others, against a notification frame on the same page; the page counts
// are kept open side by side and their new pages taken in turn. Last, new
// pages for another kind of peer, whose UUIDs no page has shown.
//
//   bench_gattopen [attributes per page=1000] [frames of each kind per run=20000] [page counts=1,8,32]
//                  [rows: all, known (the shown page's rediscoveries) or new (new pages' first)]
//
// BENCH_SETTLE_MS sets how long a new page settles before its data comes
// (200 ms; more under valgrind).
#include "benchprobe.h"
#include "cgattwidget.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "framebuilder.h"
#include "gatttablemodel.h"
#include "logmanager.h"
#include "simbehaviour_gatt.h"
#include "simulateddongle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Writes all of the bytes into the master, however long the reader takes.
bool writeAll(int fd, const QByteArray &bytes)
{
    for (qint64 written = 0; written < bytes.size();) {
        const long n = BenchProbe::writeToMaster(fd, bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            return false;
        written += n;
    }
    return true;
}

// The bytes go in from a thread of their own, as a dongle's would, while
// the GUI thread runs a real event loop (it sleeps when nothing is due)
// until `done` holds.
bool writeAndWait(int fd, const QByteArray &bytes, const std::function<bool()> &done, int ms = 60000)
{
    std::atomic<bool> written{false};
    std::thread writer([&] { written = writeAll(fd, bytes); });
    const bool arrived = BenchProbe::waitOnEventLoop(done, ms, 1);
    writer.join();
    return written && arrived;
}

bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    return BenchProbe::waitOnEventLoop(done, ms, 1);
}

struct Setup
{
    explicit Setup(const QString &name = QStringLiteral("bench-gattopen"))
        : logs(name)
    {
    }

    LogManager logs;
    SimulatedDongle dongle;
    CMsg link{&logs};
    QMap<QString, QVariant> settings;
    QString dongleName = QStringLiteral("Bench");
    QTabWidget window;
    std::vector<QPointer<CLayerWidget>> pages;
    qint64 gattFrames = 0;

    bool open()
    {
        dongle.setSilent(true);
        if (link.openPort(dongle.portPath()) != 0)
            return false;
        bool announced = false;
        QObject::connect(&link, &CMsg::sig_rcvCommonMsg, [&announced] { announced = true; });
        dongle.sendRaw(FrameBuilder::resetEvent());
        if (!waitUntil([&] { return announced; }, 5000))
            return false;
        window.resize(1400, 900);
        window.show();
        return true;
    }

    void openPage(quint8 condix)
    {
        auto *page = new CLayerWidget(&link, &logs, &settings, &dongleName, 0, 0x18, 0, 0x1F4,
                                      QStringLiteral("Peer Device"), QStringLiteral("66:55:44:33:22:11"), condix);
        window.addTab(page, QStringLiteral("Connection %1").arg(condix));
        pages.emplace_back(page);
    }

    // Counted after every page, so a frame counts once its pages had it.
    void countFrames()
    {
        QObject::connect(&link, &CMsg::sig_rcvGattMsg, [this] { ++gattFrames; });
    }

    // The bytes of a discovery of the whole database; `count` gets their frames' number.
    static QByteArray discoveryBytes(quint8 condix, const GattDatabase &database, int *count)
    {
        QByteArray bytes;
        const QList<QByteArray> frames = GattBehaviour::discoveryEvents(condix, database);
        for (const QByteArray &frame : frames)
            bytes += FrameBuilder::withChecksum(frame);
        *count = frames.size();
        return bytes;
    }

    // The frames arrive; true once every one of them reached the pages.
    bool deliver(const QByteArray &bytes, int count)
    {
        const qint64 expected = gattFrames + count;
        return writeAndWait(dongle.masterFd(), bytes, [&] { return gattFrames >= expected; });
    }

    bool discover(quint8 condix, const GattDatabase &database)
    {
        int count = 0;
        const QByteArray bytes = discoveryBytes(condix, database, &count);
        return deliver(bytes, count);
    }
};

// The handles of the characteristics' values (the page shows each).
std::vector<quint16> valueHandles(const GattDatabase &database)
{
    std::vector<quint16> handles;
    for (const GattDatabase::Attribute &attribute : database.attributes()) {
        if (attribute.kind == GattDatabase::Value)
            handles.push_back(attribute.handle);
    }
    if (handles.empty())
        handles.push_back(1);
    return handles;
}

// `frames` notifications of one connection for the handles (the page shows
// each) or results of writes to them (the page logs each) arrive unpaced;
// the GUI thread's CPU time per frame.
double timedGattFrames(Setup &setup, quint8 condix, const std::vector<quint16> &handles, int frames,
                       bool notifications, bool *arrived)
{
    QByteArray bytes;
    for (int i = 0; i < frames; ++i) {
        const quint16 handle = handles[size_t(i) % handles.size()];
        const QByteArray frame = notifications
            ? GattBehaviour::notificationEvent(condix, handle, QByteArray(4, char(i)), false)
            : FrameBuilder::fromHex("DD 03 1B 04 00") + QByteArray(1, char(condix)) + QByteArray(1, char(0))
                + QByteArray(1, char(handle & 0xFF)) + QByteArray(1, char(handle >> 8));
        bytes += FrameBuilder::withChecksum(frame);
    }
    const qint64 expected = setup.gattFrames + frames;
    const double cpuBefore = BenchProbe::threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    *arrived = writeAndWait(setup.dongle.masterFd(), bytes, [&] { return setup.gattFrames >= expected; });
    const double cpu = BenchProbe::threadCpuSeconds() - cpuBefore;
    const double usPerFrame = cpu * 1e6 / double(frames);
    std::printf("GUI thread CPU: %.3f s for %d %s of connection %d in %lld ms: %.2f us per frame%s\n", cpu, frames,
                notifications ? "notifications" : "write results", condix, clock.elapsed(), usPerFrame,
                *arrived ? "" : " (INCOMPLETE)");
    return usPerFrame;
}

constexpr int DiscoveryRounds = 7;

// The GUI thread's CPU time per frame while connection 0 learns the database,
// until its tree and flat list are built and shown; -1 when it did not arrive.
// A function of its own, so an instruction count can be limited to it
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timedDiscovery*').
Q_NEVER_INLINE double timedDiscovery(Setup &setup, const GattDatabase &database, quint8 condix = 0)
{
    // The frames are made before the clock starts, as the notifications'
    // are: making them is the dongle's work, not the GUI's.
    int frames = 0;
    const QByteArray bytes = Setup::discoveryBytes(condix, database, &frames);
    const double cpuBefore = BenchProbe::threadCpuSeconds();
    if (!setup.deliver(bytes, frames))
        return -1;
    BenchProbe::runEventLoopFor(50);
    return (BenchProbe::threadCpuSeconds() - cpuBefore) * 1e6 / double(frames);
}

struct Figures
{
    double usPerDiscoveryFrame = 0;
    double usPerNotification = 0;
    double usPerWriteResult = 0;
    double kibPerPage = 0;
    bool complete = false;
};

// Each page learns the database; then `frames` notifications of connection 0
// arrive, unpaced, and the GUI thread's CPU time is divided among them.
Figures runPhase(int pageCount, const GattDatabase &database, int frames)
{
    std::printf("\n== %d connection page(s), %d attributes each\n", pageCount, database.size());
    Figures figures;
    Setup setup;
    if (!setup.open()) {
        std::fprintf(stderr, "the simulated dongle did not come up\n");
        return figures;
    }
    // A first page fills the caches every later one shares; it stays open
    // as connection 0, and the memory baseline is taken after it.
    setup.openPage(0);
    QCoreApplication::processEvents();
    BenchProbe::releaseFreeHeap();
    const long before = BenchProbe::residentKiB();
    for (int condix = 1; condix < pageCount; ++condix)
        setup.openPage(quint8(condix));
    QCoreApplication::processEvents();
    BenchProbe::releaseFreeHeap();
    if (pageCount > 1) {
        figures.kibPerPage = double(BenchProbe::residentKiB() - before) / double(pageCount - 1);
        std::printf("resident memory per page as it opens: %.0f KiB (%d pages)\n", figures.kibPerPage,
                    pageCount - 1);
    }
    setup.countFrames();

    // The other pages learn their databases first; then the shown page
    // (connection 0) learns its own, timed on the GUI thread: the median of
    // a few discoveries, the first of which fills caches every page shares.
    for (int condix = pageCount - 1; condix > 0; --condix) {
        if (!setup.discover(quint8(condix), database)) {
            std::fprintf(stderr, "connection %d: the database did not arrive\n", condix);
            return figures;
        }
    }
    std::vector<double> discoveryUs;
    for (int round = 0; round < DiscoveryRounds; ++round) {
        BenchProbe::runEventLoopFor(50);
        const double us = timedDiscovery(setup, database);
        if (us < 0) {
            std::fprintf(stderr, "connection 0: the database did not arrive\n");
            return figures;
        }
        discoveryUs.push_back(us);
    }
    figures.usPerDiscoveryFrame = BenchProbe::percentile(discoveryUs, 0.5);
    std::printf("GUI thread CPU per discovery frame of the shown page (%d frames), median of %d: %.2f us "
                "(%.2f to %.2f)\n",
                int(GattBehaviour::discoveryEvents(0, database).size()), DiscoveryRounds, figures.usPerDiscoveryFrame,
                *std::min_element(discoveryUs.begin(), discoveryUs.end()),
                *std::max_element(discoveryUs.begin(), discoveryUs.end()));
    QCoreApplication::processEvents();

    const std::vector<quint16> handles = valueHandles(database);
    figures.complete = true;
    for (const bool notifications : {true, false}) {
        bool arrived = false;
        const double usPerFrame = timedGattFrames(setup, 0, handles, frames, notifications, &arrived);
        (notifications ? figures.usPerNotification : figures.usPerWriteResult) = usPerFrame;
        figures.complete = figures.complete && arrived;
    }
    const int rows = setup.pages.front() ? setup.pages.front()->gattWidget()->tableModel()->rowCount() : 0;
    std::printf("connection 0 shows %d rows\n", rows);
    figures.complete = figures.complete && rows == database.size();

    setup.window.hide();
    for (const QPointer<CLayerWidget> &page : setup.pages)
        delete page.data();
    setup.link.closePort();
    return figures;
}

// A database of the generated shape whose UUIDs no generated database has:
// a peer of another kind, whose texts no page has shown.
GattDatabase otherPeer(int count)
{
    GattDatabase database;
    for (int service = 0; database.size() < count; ++service) {
        QByteArray uuid = GattDatabase::uuid16(quint16(0x1840 + service % 0x20));
        if (service % 4 == 3) {
            uuid = QByteArray(16, char(0x5A ^ (service & 0xFF)));
            uuid[15] = char(0x3C);
        }
        database.addService(uuid);
        database.addCharacteristic(GattDatabase::uuid16(quint16(0x2B00 + service % 0x40)), 0x12,
                                   QByteArray(2, char(service)));
        database.addDescriptor(GattDatabase::uuid16(0x2902), QByteArray(2, '\0'));
        database.addDescriptor(GattDatabase::uuid16(0x2904), QByteArray(7, char(service)));
    }
    return database;
}

// New connection pages open one after another beside pageCount - 1 pages
// that learnt their databases, each shown and in the place of the last, and
// learn their database for the first time: the GUI thread's CPU time per
// frame of that first discovery, then per notification on the same page.
// The figures are medians over the new pages; the ratio of each page's two is
// taken apart, from two measures a moment apart, so that a load that comes and
// goes weighs on both alike.
struct NewPageFigures
{
    double usPerFirstDiscoveryFrame = 0;
    double usPerNotification = 0;
    double ratio = 0;
    bool complete = false;
    std::vector<double> discoveryUs; // of each new page, in turn
};

// The median over the rounds of one page count's first discovery against
// another's, each taken a moment apart.
double medianRatio(const NewPageFigures &of, const NewPageFigures &to)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < of.discoveryUs.size() && i < to.discoveryUs.size(); ++i) {
        if (to.discoveryUs[i] > 0)
            ratios.push_back(of.discoveryUs[i] / to.discoveryUs[i]);
    }
    return BenchProbe::percentile(ratios, 0.5);
}

struct NewPageRun
{
    int pageCount = 1;
    const GattDatabase *database = nullptr;
    std::unique_ptr<Setup> setup;
    std::vector<double> discoveryUs;
    std::vector<double> notificationUs;
    std::vector<double> ratios;
    bool complete = true;

    quint8 condix() const { return quint8(pageCount - 1); }

    // The other pages, with their databases.
    bool open(const GattDatabase &others, int index)
    {
        setup = std::make_unique<Setup>(QStringLiteral("bench-gattopen-new-%1").arg(index));
        if (!setup->open()) {
            std::fprintf(stderr, "the simulated dongle did not come up\n");
            return false;
        }
        for (int condix = 0; condix < pageCount - 1; ++condix)
            setup->openPage(quint8(condix));
        setup->countFrames();
        for (int condix = 0; condix < pageCount - 1; ++condix) {
            if (!setup->discover(quint8(condix), others)) {
                std::fprintf(stderr, "connection %d: the database did not arrive\n", condix);
                return false;
            }
        }
        return true;
    }

    // One new page: its first discovery, then notifications; it closes after.
    bool round(int frames)
    {
        setup->openPage(condix());
        setup->window.setCurrentIndex(setup->window.count() - 1);
        // Laid out and painted before its data comes, as a page the user opened.
        BenchProbe::runEventLoopFor(qEnvironmentVariableIntValue("BENCH_SETTLE_MS") > 0
                                        ? qEnvironmentVariableIntValue("BENCH_SETTLE_MS")
                                        : 200);
        const double us = timedDiscovery(*setup, *database, condix());
        if (us < 0) {
            std::fprintf(stderr, "connection %d: the database did not arrive\n", condix());
            complete = false;
            return false;
        }
        std::printf("%d page(s): GUI thread CPU per frame of a new page's first discovery (%d frames): %.2f us\n",
                    pageCount, int(GattBehaviour::discoveryEvents(condix(), *database).size()), us);
        bool arrived = false;
        const double notificationUs1 =
            timedGattFrames(*setup, condix(), valueHandles(*database), frames, true, &arrived);
        discoveryUs.push_back(us);
        notificationUs.push_back(notificationUs1);
        ratios.push_back(notificationUs1 > 0 ? us / notificationUs1 : 0.0);
        const QPointer<CLayerWidget> page = setup->pages.back();
        const int rows = page ? page->gattWidget()->tableModel()->rowCount() : 0;
        complete = complete && arrived && rows == database->size();
        delete page.data();
        setup->pages.pop_back();
        QCoreApplication::processEvents();
        return true;
    }

    NewPageFigures figures() const
    {
        NewPageFigures result;
        result.usPerFirstDiscoveryFrame = BenchProbe::percentile(discoveryUs, 0.5);
        result.usPerNotification = BenchProbe::percentile(notificationUs, 0.5);
        result.ratio = BenchProbe::percentile(ratios, 0.5);
        result.complete = complete && !discoveryUs.empty();
        result.discoveryUs = discoveryUs;
        std::printf("%d page(s), median of %zu new pages: %.2f us per frame of the first discovery (%.2f to %.2f), "
                    "%.2f us per notification frame; the first discovery %.2f x a notification frame (%.2f to %.2f)\n",
                    pageCount, discoveryUs.size(), result.usPerFirstDiscoveryFrame,
                    *std::min_element(discoveryUs.begin(), discoveryUs.end()),
                    *std::max_element(discoveryUs.begin(), discoveryUs.end()), result.usPerNotification,
                    result.ratio, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
        return result;
    }

    void close()
    {
        setup->window.hide();
        for (const QPointer<CLayerWidget> &each : setup->pages)
            delete each.data();
        setup->link.closePort();
        setup.reset();
    }
};

// As many as the shown page's rediscoveries, for a median as steady.
constexpr int NewPageRounds = DiscoveryRounds;

// The page counts side by side, their rounds taken in turn, so that the one
// page and the 32 pages are measured a moment apart as well. A new page
// learns `own` where given, else the database the others have.
std::vector<NewPageFigures> runNewPages(const std::vector<int> &pageCounts, const GattDatabase &others,
                                        const GattDatabase *own, int frames, int rounds, const char *note = "")
{
    std::vector<NewPageRun> runs(pageCounts.size());
    std::vector<NewPageFigures> figures(pageCounts.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].pageCount = pageCounts[i];
        runs[i].database = own ? own : &others;
        std::printf("\n== a new connection page, shown, beside %d page(s) with %d attributes each%s\n",
                    pageCounts[i] - 1, others.size(), note);
        if (!runs[i].open(others, int(i)))
            return figures;
    }
    std::printf("\n== %d new pages in turn for each page count\n", rounds);
    for (int round = 0; round < rounds; ++round) {
        for (NewPageRun &run : runs) {
            if (!run.round(frames))
                return figures;
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        figures[i] = runs[i].figures();
        runs[i].close();
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    BenchProbe::headlessByDefault();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int attributes = args.value(1, QStringLiteral("1000")).toInt();
    const int frames = args.value(2, QStringLiteral("20000")).toInt();
    const GattDatabase database = GattDatabase::generated(attributes);

    std::vector<int> pageCounts{1, 8, 32};
    if (args.size() > 3) {
        // Some page counts alone, for profiling.
        pageCounts.clear();
        for (const QString &pages : args.at(3).split(QLatin1Char(',')))
            pageCounts.push_back(pages.toInt());
    }
    const QString rowsWanted = args.value(4, QStringLiteral("all"));
    std::vector<Figures> runs;
    std::vector<NewPageFigures> newPages;
    if (rowsWanted != QLatin1String("new")) {
        for (const int pages : pageCounts)
            runs.push_back(runPhase(pages, database, frames));
    }
    NewPageFigures otherKind;
    if (rowsWanted != QLatin1String("known")) {
        // The first page of a process lays out its fonts, styles and texts
        // for the first time: shown apart, not measured for the goal.
        if (runs.empty())
            runNewPages({1}, database, nullptr, frames, 1, " (the first page of the process)");
        newPages = runNewPages(pageCounts, database, nullptr, frames, NewPageRounds);
        const GattDatabase other = otherPeer(attributes);
        otherKind = runNewPages({8}, database, &other, frames, NewPageRounds,
                                ", the new ones for another kind of peer")
                        .front();
    }
    const bool complete = std::all_of(runs.begin(), runs.end(), [](const Figures &f) { return f.complete; })
        && std::all_of(newPages.begin(), newPages.end(), [](const NewPageFigures &f) { return f.complete; })
        && (newPages.empty() || otherKind.complete);
    if (pageCounts != std::vector<int>{1, 8, 32})
        return complete ? 0 : 1;

    std::printf("\n== Goals\n");
    if (runs.size() == 3) {
        std::printf("GUI cost of one discovery frame of the shown page with 1 / 8 / 32 pages open: %.2f / %.2f / "
                    "%.2f us; 32 pages: %.2f x one page (goal: within 1.2 x; one page: at most the last round's cost, "
                    "measured beside it)\n",
                    runs[0].usPerDiscoveryFrame, runs[1].usPerDiscoveryFrame, runs[2].usPerDiscoveryFrame,
                    runs[0].usPerDiscoveryFrame > 0 ? runs[2].usPerDiscoveryFrame / runs[0].usPerDiscoveryFrame : 0.0);
        for (const bool notifications : {true, false}) {
            const auto cost = [notifications](const Figures &f) {
                return notifications ? f.usPerNotification : f.usPerWriteResult;
            };
            std::printf("GUI cost of one GATT frame (%s) with 1 / 8 / 32 pages open: %.2f / %.2f / %.2f us; "
                        "32 pages: %.2f x one page (goal: within 1.2 x)\n",
                        notifications ? "notification" : "write result", cost(runs[0]), cost(runs[1]), cost(runs[2]),
                        cost(runs[0]) > 0 ? cost(runs[2]) / cost(runs[0]) : 0.0);
        }
        std::printf("resident memory per open connection page, before any data: %.2f MiB (goal: under 1 MiB)\n",
                    runs[2].kibPerPage / 1024.0);
    }
    if (newPages.size() == 3) {
        std::printf("GUI cost of one frame of a new page's first discovery with 1 / 8 / 32 pages open: %.2f / %.2f / "
                    "%.2f us; %.2f / %.2f / %.2f x a notification frame on that page (goal: within 3.0 x); 32 pages: "
                    "%.2f x one page (goal: within 1.2 x)\n",
                    newPages[0].usPerFirstDiscoveryFrame, newPages[1].usPerFirstDiscoveryFrame,
                    newPages[2].usPerFirstDiscoveryFrame, newPages[0].ratio, newPages[1].ratio, newPages[2].ratio,
                    medianRatio(newPages[2], newPages[0]));
        std::printf("a new page for another kind of peer beside 7 pages (its UUIDs new to the process): %.2f us, %.2f "
                    "x a notification frame on that page\n",
                    otherKind.usPerFirstDiscoveryFrame, otherKind.ratio);
    }
    std::printf("every frame reached its page in every run: %s\n", complete ? "yes" : "NO");
    return complete ? 0 : 1;
}
