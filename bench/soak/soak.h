// The soak run on the program's side: five dongle tabs set up as a user
// would, driven for minutes or hours, measured and reported.
#pragma once

#include "answerprobe.h"
#include "dongles.h"
#include "paintcount.h"
#include "mainwindow.h"
#include "tab.h"

#include <QHash>
#include <QString>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <vector>

namespace SoakBench {

class Soak
{
public:
    // Which tabs do what: every one everything, every one only what the
    // "Slave" tab does, or (mixed) the last of several the latter.
    enum class Plan { Mixed, Full, Slave };
    struct Options
    {
        int minutes = 10;
        int dongles = 5;
        Plan plan = Plan::Mixed;
        // Every tool log full before the run starts, or filling from empty.
        bool fillLogs = true;
        // When the window is held still once, or -1.
        int stallAtS = -1;
        bool teardown = true;
        // The tabs in the program's own main window, as the program has them,
        // rather than in a bare tab widget.
        bool mainWindow = false;
        // The log files grow as the program leaves them, never emptied.
        bool keepLogs = false;
        // A line with the latest sample this often, 0 for none.
        int printEveryS = 0;
        // The user's steps (advertising clicks, peers coming and going) this
        // many times as often.
        int pace = 1;
    };
    explicit Soak(const Options &options)
        : m_seconds(options.minutes * 60), m_count(options.dongles), m_plan(options.plan),
          m_fillLogs(options.fillLogs), m_stallAtS(options.stallAtS), m_teardown(options.teardown),
          m_keepLogs(options.keepLogs), m_printEveryS(options.printEveryS), m_pace(options.pace),
          m_useMainWindow(options.mainWindow)
    {
    }

    // Counts what the window paints during the run; with pagesOnly the sets
    // are left alone and only the peers come and go.
    void countPaints(bool pagesOnly)
    {
        m_paints = true;
        m_pagesOnly = pagesOnly;
    }

    int run();

private:
    static bool waitFor(const char *what, const std::function<bool()> &done, int timeoutMs = 20000);

    // Setting a tab up (setup.cpp).
    bool setUp(int index);
    static void showLog(Tab &tab, const QString &name);
    static bool findPanes(Tab &tab);
    void countDeliveries(Tab &tab);
    bool setUpGatt(Tab &tab);
    bool setUpChannel(Tab &tab);
    bool setUpCis(Tab &tab);
    bool setUpAdvertising(Tab &tab);

    // What the user does over and over (sending.cpp, advertising.cpp, connections.cpp).
    void sendTick();
    void advertisingTick(qint64 now);
    void connectionTick(qint64 now);
    void followConnections(Tab &tab);
    void dongleConnected(int dongle, int condix);
    void dongleEnded(int dongle, int condix);
    void failCycle(Tab &tab, const QString &why);
    void stallIfDue(qint64 now);
    static constexpr int StallMs = 11000;

    // Keeping the run going and measuring it (measurement.cpp).
    void sweepBoxes();
    void emptyFiles();
    void sample(qint64 ms);
    void printMinute(qint64 ms);
    void printSample();
    qint64 logFileBytes() const;
    // The tab widget the dongle tabs are in, and the window that holds it.
    QTabWidget *dongleTabs();
    QWidget *topWindow();
    static QString loadAverage();
    bool measure();
    double slope(const std::vector<double> &values, double fromS) const;
    double floorSlope(const std::vector<double> &values, double fromS) const;
    void report();

    bool fillToolLogs();
    void cleanUp();

    int m_seconds;
    int m_count;
    Plan m_plan;
    bool m_fillLogs;
    int m_stallAtS;
    bool m_teardown;
    bool m_paints = false;
    bool m_pagesOnly = false;
    PaintCount m_paintCount;
    bool m_keepLogs;
    int m_printEveryS;
    int m_pace;
    bool m_useMainWindow;
    Dongles m_dongles;
    QTabWidget m_window;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::vector<std::unique_ptr<Tab>> m_tabs;
    std::vector<Dongles::Stats> m_before;
    AnswerProbe m_probe;
    std::vector<double> m_times;
    std::vector<double> m_resident;
    std::vector<double> m_anon;
    std::vector<double> m_heap;
    QHash<QString, int> m_boxes;
    double m_elapsedS = 0;
    bool m_dongleLogShown = false;
    enum class CycleSampling { Due, Swept, Done };
    CycleSampling m_cycleSampling = CycleSampling::Due;
    qint64 m_cycleStartMs = -2000;
};

} // namespace SoakBench
