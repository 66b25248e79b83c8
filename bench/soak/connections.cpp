#include "soak.h"

#include <QTabBar>

namespace SoakBench {

// Every 2 s each tab's peer connects, 200 ms after the tab before (five
// pages are not made in one go), and its connection ends half a second
// later. Once all have ended (and the boxes of the cycle are closed and
// gone), memory is sampled: always at the same point of the cycle, so
// pages and boxes that come and go make no noise in the slope.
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
        if (now - m_cycleStartMs >= 2000 && m_cycleSampling == CycleSampling::Done) {
            m_cycleStartMs = now;
            m_cycleSampling = CycleSampling::Due;
            for (auto &each : m_tabs) {
                each->askedMs = now + 200 * each->index;
                each->cycle = Tab::Cycle::Waiting;
            }
        }
        return;
    }
    for (auto &each : m_tabs) {
        Tab &tab = *each;
        switch (tab.cycle) {
        case Tab::Cycle::Idle:
            break;
        case Tab::Cycle::Waiting:
            if (now < tab.askedMs)
                break;
            tab.peerNumber = tab.peerNumber % 250 + 1;
            m_dongles.tell(
                QStringLiteral("connect %1 %2").arg(tab.index).arg(peerAddress(tab.index, tab.peerNumber)));
            tab.cycle = Tab::Cycle::Asked;
            break;
        case Tab::Cycle::Asked:
            for (CLayerWidget *page : pagesOf<CLayerWidget>(tab.widget)) {
                if (page != tab.steady) {
                    tab.cycling = page;
                    tab.cyclingCondix = page->condix();
                    tab.sinceMs = now;
                    tab.cycle = Tab::Cycle::Open;
                }
            }
            if (tab.cycle == Tab::Cycle::Asked && now - tab.askedMs > 10000) {
                ++tab.connectionsFailed;
                tab.cycle = Tab::Cycle::Idle;
            }
            break;
        case Tab::Cycle::Open:
            if (now - tab.sinceMs < 500)
                break;
            if (!tab.cycling) {
                ++tab.connectionsFailed;
                tab.cycle = Tab::Cycle::Idle;
                break;
            }
            if (tab.connectionsEnded % 2 == 0) {
                // The user closes the page.
                QTabWidget *tabs = tab.widget->pageTabWidget();
                auto *close = qobject_cast<QToolButton *>(
                    tabs->tabBar()->tabButton(tabs->indexOf(tab.cycling), QTabBar::RightSide));
                if (close)
                    close->click();
            } else {
                m_dongles.tell(QStringLiteral("disconnect %1 %2").arg(tab.index).arg(tab.cyclingCondix));
            }
            tab.sinceMs = now;
            tab.cycle = Tab::Cycle::Ending;
            break;
        case Tab::Cycle::Ending:
            if (!tab.cycling && pagesOf<CLayerWidget>(tab.widget).size() == 1) {
                ++tab.connectionsEnded;
                tab.cycle = Tab::Cycle::Idle;
            } else if (now - tab.sinceMs > 10000) {
                ++tab.connectionsFailed;
                tab.cycle = Tab::Cycle::Idle;
            }
            break;
        }
    }
}

} // namespace SoakBench
