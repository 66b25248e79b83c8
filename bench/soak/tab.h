// One dongle tab of the soak run and what the run does with it.
#pragma once

#include "clayerwidget.h"
#include "clogwidget.h"
#include "csduwidget.h"
#include "logger.h"
#include "maindonglewidget.h"
#include "soakcommon.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <array>

namespace SoakBench {

// Counts what the link says it dropped when it fell behind: the lines that
// tell of it, and the first number in each.
class DropLines : public Logger
{
public:
    DropLines() : Logger(QStringLiteral("soak drops"), LogLevel::Warn, TypeDummy) {}
    void log(const QString &text, int) override
    {
        if (!text.contains(QLatin1String("fell behind")))
            return;
        ++lines;
        last = text;
    }
    void clear() override {}
    qint64 lines = 0;
    QString last;
};

template <typename Page>
QList<Page *> pagesOf(MainDongleWidget *widget)
{
    QList<Page *> pages;
    QTabWidget *tabs = widget->pageTabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *page = qobject_cast<Page *>(tabs->widget(i)))
            pages << page;
    }
    return pages;
}

// What a tab does: everything at once, or only what the "Slave" tab does
// (an advertising set started and stopped, peers coming and going) with
// nothing streamed.
enum class Activity { Full, Slave };

// One dongle tab and what the run does with it.
struct Tab
{
    int index = 0;
    Activity activity = Activity::Full;
    MainDongleWidget *widget = nullptr;
    QPointer<CLayerWidget> steady;
    QPointer<QPushButton> write;
    QPointer<CSduWidget> sdu;
    QPointer<QPushButton> sendSdu;
    QPointer<QWidget> cis;
    QPointer<QToolButton> advertise;
    QPointer<CLogWidget> toolLog;
    QPointer<CLogWidget> dongleLog;
    DropLines *drops = nullptr;

    // The connection made and ended over and over, followed by its condix:
    // what the dongle did with it (the child's "connected" and "ended") and
    // what the program heard of it (its events delivered on the link). A
    // window that falls behind only makes a step wait; a step fails only on
    // what was heard.
    enum class Cycle { Idle, Waiting, Asked, Connecting, Open, Ending };
    Cycle cycle = Cycle::Idle;
    QPointer<CLayerWidget> cycling;
    int cyclingCondix = -1;
    bool dongleEnded = false;
    // Link time (uplinkClockMs) of the dongle's word on the step under way.
    qint64 toldMs = 0;
    qint64 askedMs = 0;
    qint64 sinceMs = 0;
    int peerNumber = 0;
    int connectionsEnded = 0;
    int connectionsFailed = 0;
    // Of the failed: the program heard the connection end and kept its page.
    int pagesLeftOpen = 0;
    // By condix: the last connection event the program heard was a
    // connection (true) or a disconnection (false).
    QHash<int, bool> heardOpen;
    // Why steps failed, with counts.
    QHash<QString, int> failures;

    QString advertiseText;
    qint64 advertisePressedMs = -100000;
    int advertisingCycles = 0;
    int advertisingStuck = 0;
    qint64 writes = 0;
    qint64 sdus = 0;
    std::array<qint64, KindCount> delivered{};
};

// The connection page of a condix, but the steady one.
CLayerWidget *connectionPage(const Tab &tab, int condix);

// Lines and text formats a pane holds.
QString paneFigures(const CLogWidget *pane);

} // namespace SoakBench
