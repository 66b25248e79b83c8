#include "soak.h"

#include "simbehaviour_lists.h"
#include "uplinkbatch.h"

#include <QTabBar>

#include <cstdio>
#include <unistd.h>

namespace SoakBench {

namespace {

// Past the dongle's word on a step, the program has heard this much more of
// the line and still not the event of the step: it is not coming.
constexpr qint64 HeardPastMs = 5000;

// A connection event's frame up to its condix, and where the condix is.
struct EventShape
{
    QByteArray head;
    int condixAt;
};

EventShape connectionShape()
{
    const QByteArray sample = ListsBehaviour::connectionEvent(0, 0, QByteArray(6, '\0'), 0, 1);
    // status, connected, condix, interval, latency, timeout, accuracy, address type, address, role
    const int payload = 18;
    return {sample.left(sample.size() - payload), sample.size() - payload + 2};
}

EventShape disconnectionShape()
{
    const QByteArray sample = ListsBehaviour::disconnectionEvent(0, 0, 0);
    // status, reason, condix
    const int payload = 3;
    return {sample.left(sample.size() - payload), sample.size() - payload + 2};
}

int condixOf(const QByteArray &frame, const EventShape &shape)
{
    return frame.startsWith(shape.head) && frame.size() > shape.condixAt ? quint8(frame.at(shape.condixAt)) : -1;
}

} // namespace

void Soak::followConnections(Tab &tab)
{
    Tab *followed = &tab;
    const EventShape opened = connectionShape();
    const EventShape ended = disconnectionShape();
    QObject::connect(tab.widget->link(), &CMsg::sig_rcvGapMsg, [followed, opened, ended](const QByteArray &frame) {
        const int openedCondix = condixOf(frame, opened);
        if (openedCondix >= 0)
            followed->heardOpen.insert(openedCondix, true);
        const int endedCondix = condixOf(frame, ended);
        if (endedCondix >= 0)
            followed->heardOpen.insert(endedCondix, false);
    });
}

void Soak::dongleConnected(int dongle, int condix)
{
    Tab &tab = *m_tabs.at(size_t(dongle));
    if (tab.cycle != Tab::Cycle::Asked)
        return;
    if (condix < 0) {
        failCycle(tab, QStringLiteral("the dongle had no connection to give"));
        return;
    }
    tab.cyclingCondix = condix;
    tab.dongleEnded = false;
    tab.toldMs = uplinkClockMs();
    tab.cycle = Tab::Cycle::Connecting;
}

void Soak::dongleEnded(int dongle, int condix)
{
    Tab &tab = *m_tabs.at(size_t(dongle));
    if (condix != tab.cyclingCondix || tab.cycle == Tab::Cycle::Idle)
        return;
    tab.dongleEnded = true;
    tab.toldMs = uplinkClockMs();
}

void Soak::failCycle(Tab &tab, const QString &why)
{
    ++tab.connectionsFailed;
    ++tab.failures[why];
    // A connection the dongle still holds is ended, so the next cycle starts clean.
    if (tab.cyclingCondix >= 0 && !tab.dongleEnded)
        m_dongles.tell(QStringLiteral("disconnect %1 %2").arg(tab.index).arg(tab.cyclingCondix));
    tab.cyclingCondix = -1;
    tab.cycling = nullptr;
    tab.cycle = Tab::Cycle::Idle;
}

// Every 2 s each tab's peer connects, 200 ms after the tab before (five
// pages are not made in one go), and its connection ends a little later.
// Once all have ended (and the boxes of the cycle are closed and gone),
// memory is sampled: always at the same point of the cycle, so pages and
// boxes that come and go make no noise in the slope.
void Soak::connectionTick(qint64 now)
{
    bool allIdle = true;
    for (auto &each : m_tabs)
        allIdle = allIdle && each->cycle == Tab::Cycle::Idle;
    if (allIdle) {
        if (m_cycleSampling == CycleSampling::Due) {
            sweepBoxes();
            m_cycleSampling = CycleSampling::Swept;
        } else if (m_cycleSampling == CycleSampling::Swept) {
            sample(now);
            m_cycleSampling = CycleSampling::Done;
        }
        if (now - m_cycleStartMs >= 2000 / m_pace && m_cycleSampling == CycleSampling::Done) {
            m_cycleStartMs = now;
            m_cycleSampling = CycleSampling::Due;
            for (auto &each : m_tabs) {
                each->askedMs = now + 200 / m_pace * each->index;
                each->cycle = Tab::Cycle::Waiting;
            }
        }
        return;
    }
    const qint64 heard = uplinkClockMs();
    for (auto &each : m_tabs) {
        Tab &tab = *each;
        const bool slave = tab.activity == Activity::Slave;
        const qint64 heardUpTo = tab.widget->link()->heardUpToMs(heard);
        switch (tab.cycle) {
        case Tab::Cycle::Idle:
        case Tab::Cycle::Asked:
            break;
        case Tab::Cycle::Waiting:
            if (now < tab.askedMs)
                break;
            // The "Slave" tab's peers are seven, in turn.
            tab.peerNumber = tab.peerNumber % (slave ? 7 : 250) + 1;
            m_dongles.tell(QStringLiteral("connect %1 %2").arg(tab.index).arg(peerAddress(tab.index, tab.peerNumber)));
            tab.cycle = Tab::Cycle::Asked;
            stallIfDue(now);
            break;
        case Tab::Cycle::Connecting:
            if (CLayerWidget *page = connectionPage(tab, tab.cyclingCondix)) {
                tab.cycling = page;
                tab.sinceMs = now;
                tab.cycle = Tab::Cycle::Open;
            } else if (tab.heardOpen.value(tab.cyclingCondix)) {
                failCycle(tab, QStringLiteral("the program heard the connection and showed no page"));
            } else if (heardUpTo - tab.toldMs > HeardPastMs) {
                failCycle(tab, QStringLiteral("the program never heard the connection"));
            }
            break;
        case Tab::Cycle::Open:
            if (now - tab.sinceMs < (slave ? 1000 : 500) / m_pace)
                break;
            if (!tab.cycling || !connectionPage(tab, tab.cyclingCondix)) {
                failCycle(tab, QStringLiteral("the page went while the dongle held the connection"));
                break;
            }
            // The "Slave" tab's peer leaves; on the others the user closes the page and the peer leaves in turn.
            if (!slave && tab.connectionsEnded % 2 == 0) {
                QTabWidget *tabs = tab.widget->pageTabWidget();
                auto *close = qobject_cast<QToolButton *>(
                    tabs->tabBar()->tabButton(tabs->indexOf(tab.cycling), QTabBar::RightSide));
                if (close)
                    close->click();
            } else {
                m_dongles.tell(QStringLiteral("disconnect %1 %2").arg(tab.index).arg(tab.cyclingCondix));
            }
            tab.toldMs = heard;
            tab.cycle = Tab::Cycle::Ending;
            break;
        case Tab::Cycle::Ending: {
            const bool pageShown = connectionPage(tab, tab.cyclingCondix) != nullptr;
            const bool heardEnd = !tab.heardOpen.value(tab.cyclingCondix, true);
            if (tab.dongleEnded && heardEnd && !pageShown) {
                ++tab.connectionsEnded;
                tab.cyclingCondix = -1;
                tab.cycle = Tab::Cycle::Idle;
            } else if (heardEnd && pageShown) {
                ++tab.pagesLeftOpen;
                failCycle(tab, QStringLiteral("the program heard the connection end and kept its page"));
            } else if (heardUpTo - tab.toldMs > HeardPastMs) {
                failCycle(tab, tab.dongleEnded ? QStringLiteral("the program never heard the connection end")
                                               : QStringLiteral("the dongle never ended the connection"));
            }
            break;
        }
        }
    }
}

// The window held still, as a loaded machine may hold it, right after a
// peer was asked to connect: the cycles must come through it.
void Soak::stallIfDue(qint64 now)
{
    if (m_stallAtS < 0 || now < qint64(m_stallAtS) * 1000)
        return;
    m_stallAtS = -1;
    std::printf("the window is held still for %d ms\n", StallMs);
    std::fflush(stdout);
    ::usleep(StallMs * 1000);
}

} // namespace SoakBench
