/*
 * Registers how the program makes its radio test pages and two other windows of this group. Each
 * maker builds its widget from the context's link, logger and parent. The LCP and IDT pages are
 * also hosted as tabs, and closing either tab stops a running mode first. The firmware downloader
 * and the calibration dialog get makers only, with no tab hosting set up here.
 */
#include "testmodepages.h"

#include "cdownloadfirmware.h"
#include "cidtwidget.h"
#include "clcpwidget.h"
#include "crfcalibrationdialog.h"
#include "pageregistry.h"
#include "pagetabs.h"

namespace {

// The stop commands are queued before the page goes.
void stopTestMode(DynamicPage *page)
{
    // The cast holds because only the LCP and IDT kinds set this closing hook, and their makers
    // return TestModePage objects.
    static_cast<TestModePage *>(page)->stopMode();
}

} // namespace

void registerTestModePages()
{
    PageRegistry::registerMaker<PageKind::LcpTest>([](const PageContext &context, const NoPageArgs &) -> TestModePage * {
        return new CLCPwidget(context.link, context.logger, context.parent);
    });
    PageTabs::host(HostedKind(PageKind::LcpTest, QStringLiteral("LCP"))
                       .setCloseTip(QStringLiteral("close LCP"))
                       .setToolButton(QStringLiteral("toolButton_lcp"))
                       .setFailure(QStringLiteral("Create connect tab failed. "))
                       .setClosing(stopTestMode));
    PageRegistry::registerMaker<PageKind::IdtTest>([](const PageContext &context, const NoPageArgs &) -> TestModePage * {
        return new CIDTwidget(context.link, context.logger, context.parent);
    });
    PageTabs::host(HostedKind(PageKind::IdtTest, QStringLiteral("IDT"))
                       .setCloseTip(QStringLiteral("close IDT"))
                       .setToolButton(QStringLiteral("toolButton_idt"))
                       .setFailure(QStringLiteral("Create connect tab failed. "))
                       .setClosing(stopTestMode));
    PageRegistry::registerMaker<PageKind::FirmwareDownloader>(
        [](const PageContext &context, const NoPageArgs &) -> FirmwareLoader * {
            // A context without a dongle name gives the downloader an empty name instead of
            // dereferencing a null pointer.
            return new cDownLoadFirmWare(context.dongleName ? *context.dongleName : QString(), context.link,
                                         context.logger, context.parent);
        });
    PageRegistry::registerMaker<PageKind::CalibrationDialog>(
        [](const PageContext &context, const NoPageArgs &) -> QDialog * {
            return new CRfCalibrationDialog(context.link, context.logger, context.parent);
        });
}
