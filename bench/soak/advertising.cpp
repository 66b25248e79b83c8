#include "soak.h"

namespace SoakBench {

// Start, then stop, then start: each press once the one before it took
// effect (the button shows the other step), or after 10 s without.
void Soak::advertisingTick(qint64 now)
{
    if (m_pagesOnly)
        return;
    for (auto &each : m_tabs) {
        Tab &tab = *each;
        if (!tab.advertise)
            continue;
        const QString text = tab.advertise->text();
        const bool tookEffect = text != tab.advertiseText;
        if (tookEffect && tab.advertiseText == QLatin1String("Stop Advertising"))
            ++tab.advertisingCycles;
        if (!tookEffect && now - tab.advertisePressedMs < 10000)
            continue;
        if (!tookEffect && tab.advertisePressedMs >= 0)
            ++tab.advertisingStuck;
        tab.advertiseText = text;
        tab.advertisePressedMs = now;
        tab.advertise->click();
    }
}

} // namespace SoakBench
