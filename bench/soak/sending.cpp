#include "soak.h"

namespace SoakBench {

// What the user does, at the program's pace: a write and an SDU in turn,
// as long as the link's queue is short.
void Soak::sendTick()
{
    for (auto &each : m_tabs) {
        Tab &tab = *each;
        if (tab.widget->link()->queuedFrames() >= 2)
            continue;
        const bool canWrite = tab.write && tab.write->isEnabled();
        const bool canSend = tab.sdu && tab.sendSdu && !tab.sdu->isSending() && !tab.sdu->isResultOwed();
        const bool sduTurn = (tab.writes + tab.sdus) % 2 == 1;
        if (canSend && (sduTurn || !canWrite)) {
            tab.sendSdu->click();
            ++tab.sdus;
        } else if (canWrite) {
            tab.write->click();
            ++tab.writes;
        }
    }
}

} // namespace SoakBench
