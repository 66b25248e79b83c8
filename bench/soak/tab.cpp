/*
 * Builds the soak run's peer addresses, finds the connection page a tab is cycling by its condix
 * while passing over the tab's steady page, and reports how many lines and text formats a log pane
 * holds.
 */
#include "tab.h"

#include <QTextBrowser>
#include <QTextDocument>

namespace SoakBench {

QString peerAddress(int dongle, int peer)
{
    QByteArray address = QByteArray::fromHex("C0C1C2C3");
    // Only the low byte of each number is kept, so dongle 1, peer 2 gives the fixed prefix's hex
    // followed by 0102.
    address.append(char(dongle));
    address.append(char(peer & 0xFF));
    return QString::fromLatin1(address.toHex());
}

CLayerWidget *connectionPage(const Tab &tab, int condix)
{
    for (CLayerWidget *page : pagesOf<CLayerWidget>(tab.widget)) {
        if (page != tab.steady && page->condix() == condix)
            return page;
    }
    return nullptr;
}

QString paneFigures(const CLogWidget *pane)
{
    if (!pane)
        return QStringLiteral("-");
    const QTextDocument *document = pane->getTextBrowser()->document();
    return QStringLiteral("%1 lines/%2 formats").arg(document->blockCount()).arg(document->allFormats().size());
}

} // namespace SoakBench
