/*
 * Registers the isochronous pages with PageRegistry and their tab behaviour with PageTabs. Each
 * maker turns the shared PageContext and the kind's own argument struct into the concrete widget
 * for that page kind. Each hosting entry gives the tab its title, where it is placed, its close
 * tooltip, the message shown when building it fails, and either a refusal text or a close action.
 * The CIS request kind has a maker but no tab entry, because it opens as a dialog rather than a
 * tab.
 */
#include "isochronouspages.h"

#include "ccigciswidget.h"
#include "masterbigwidget.h"
#include "pageregistry.h"
#include "pagetabs.h"
#include "receivecisslavepara.h"
#include "slavebigwidget.h"
#include "slaveciswidget.h"

namespace {

// When the context carries no dongle name, the pages get an empty string.
QString nameOf(const PageContext &context)
{
    return context.dongleName ? *context.dongleName : QString();
}

} // namespace

void registerIsochronousPages()
{
    // Shared text for tabs whose close really does end a link on the dongle.
    const QString disconnect = QStringLiteral("Disconnect");
    // These pages' close ends nothing on the dongle: it only closes the page.
    const QString close = QStringLiteral("Close");
    // Failure messages are shared per family, so the CIS tabs give one message and the BIG tabs
    // give another.
    const QString cisTabFailed = QStringLiteral("Create CIG and CIS tab failed. ");
    const QString bigTabFailed = QStringLiteral("Create BIG and BIS tab failed. ");
    // Both BIG tabs refuse to close with this same text while a BIG is still in place.
    const QString bigRefusal = QStringLiteral("Please terminate BIG before close the BIG and BIS table.");
    PageRegistry::registerMaker<PageKind::CigCisCentral>(
        [](const PageContext &context, const CigCisArgs &args) -> CigCisPage * {
            return new CCigCisWidget(context.link, context.logger, context.settings, args.aclIndexes,
                                     nameOf(context), context.parent);
        });
    // The central CIG/CIS tab is placed before the peripheral tab and uses a refusal instead of a
    // close action.
    PageTabs::host(HostedKind(PageKind::CigCisCentral, QStringLiteral("Master CIG and CIS"))
                       .setPlace(TabPlace::BeforeSlave)
                       .setCloseTip(close)
                       .setFailure(cisTabFailed)
                       .setRefusal(QStringLiteral("Please remove CIG before close the CIS and CIS table.")));
    PageRegistry::registerMaker<PageKind::CisPeripheral>(
        [](const PageContext &context, const CisPageArgs &args) -> CisPeripheralPage * {
            return new SlaveCISWidget(context.link, context.logger, context.settings, args.fields, nameOf(context),
                                      context.parent);
        });
    // Unlike the other tabs, the peripheral CIS tab has no refusal. Asking to close it runs the
    // page's own disconnect.
    PageTabs::host(HostedKind(PageKind::CisPeripheral, QStringLiteral("Slave CIG and CIS"))
                       .setCloseTip(disconnect)
                       .setFailure(cisTabFailed)
                       .setAskClose([](DynamicPage *page) {
                           // The cast holds because this hook is registered only for the
                           // CisPeripheral kind, whose maker always builds a SlaveCISWidget.
                           static_cast<CisPeripheralPage *>(page)->onSlaveDisconnect();
                       }));
    PageRegistry::registerMaker<PageKind::CisRequestDialog>(
        [](const PageContext &context, const CisPageArgs &args) -> QDialog * {
            // The dialog reports each stream's result to the PendingResults passed in the
            // arguments, so the requesting page can wait for them.
            auto *dialog = new ReceiveCISSlavePara(context.link, context.logger, args.fields, context.parent);
            dialog->setPendingResults(args.results);
            return dialog;
        });
    PageRegistry::registerMaker<PageKind::BigReceiver>(
        [](const PageContext &context, const BigReceiverArgs &args) -> BigReceiverPage * {
            auto *page = new MasterBIGWidget(context.link, context.logger, context.settings, nameOf(context),
                                             context.parent);
            // The sync value from the arguments is set before the page is returned, so it is in
            // place when the tab first shows the page.
            page->setSyncValue(args.syncValue);
            return page;
        });
    PageTabs::host(HostedKind(PageKind::BigReceiver, QStringLiteral("BIG And BIS  "))
                       .setPlace(TabPlace::BeforeSlave)
                       .setCloseTip(close)
                       .setFailure(bigTabFailed)
                       .setRefusal(bigRefusal));
    PageRegistry::registerMaker<PageKind::BigBroadcaster>(
        [](const PageContext &context, const BigBroadcasterArgs &args) -> BigBroadcasterPage * {
            auto *page = new SlaveBIGWidget(context.link, context.logger, context.settings, nameOf(context),
                                            context.parent);
            // The advertising set index is shown as decimal text; for example, index 3 shows as
            // "3".
            page->setAdvertisingSetText(QString::number(args.advIndex));
            return page;
        });
    PageTabs::host(HostedKind(PageKind::BigBroadcaster, QStringLiteral("BIG  "))
                       .setCloseTip(close)
                       .setFailure(bigTabFailed)
                       .setRefusal(bigRefusal));
}
