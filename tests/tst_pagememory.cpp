// Connection pages come and go all day on a console left advertising: each
// one the tab opens and closes under the program's style sheet must leave
// nothing behind in the heap.
#include <QApplication>
#include <QtTest>
#include <QPixmapCache>
#include <QPointer>

#include <malloc.h>

#include "clayerwidget.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "logmanager.h"
#include "programstartup.h"
#include "simbehaviour_lists.h"
#include "tabpages.h"

class TestPageMemory : public QObject
{
    Q_OBJECT

private slots:
    void connectionPagesLeaveNothingBehind();
};

namespace {

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

void TestPageMemory::connectionPagesLeaveNothingBehind()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer keeps freed blocks in quarantine; the heap cannot be read here");
#endif
    DongleTabRig rig(QStringLiteral("Memory"));
    // Only what the program itself keeps: no recorded lines, no growing pane.
    rig.widget->logManager()->removeLogger(rig.log->name());
    rig.widget->logManager()->removeLogger(QStringLiteral("main_logger"));
    ListsBehaviour *lists = ListsBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    const QByteArray peer = FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6");

    // A peer comes, its page is shown and painted, the peer leaves and the
    // tab closes the page through its own path.
    const auto cycle = [&] {
        const int condix = lists->peerConnects(peer, 1);
        if (condix < 0 || !QTest::qWaitFor([&] { return rig.countOf<CLayerWidget>() == 1; }))
            return false;
        const QPointer<CLayerWidget> page = TabPages::first<CLayerWidget>(rig.tabs());
        rig.tabs()->setCurrentWidget(page);
        if (!QTest::qWaitFor([&] { return page && page->isVisible(); }))
            return false;
        // Painted whole, its tab's close button included.
        page->window()->repaint();
        if (!lists->peerDisconnects(quint8(condix))
            || !QTest::qWaitFor([&] { return rig.countOf<CLayerWidget>() == 0; }))
            return false;
        // The page is deleted once the event loop comes round.
        if (!QTest::qWaitFor([&] { return page.isNull(); }))
            return false;
        // What the simulated dongle heard is the test's, not the program's.
        rig.dongle->clearReceived();
        return true;
    };
    // The first pages settle what every later one shares.
    for (int i = 0; i < 100; ++i)
        QVERIFY(cycle());
    // Qt's pixmap cache keeps what the style drew for each page's buttons
    // (under keys of the page's own palette) until its limit, which the
    // program keeps small, pushes it out: not the program's to keep.
    QPixmapCache::clear();
    const size_t before = heapInUse();
    const int pages = 200;
    for (int i = 0; i < pages; ++i)
        QVERIFY(cycle());
    QPixmapCache::clear();
    const qint64 perPage = (qint64(heapInUse()) - qint64(before)) / pages;
    qInfo("the heap grew by %lld bytes for each page opened and closed", static_cast<long long>(perPage));
    // The allocator's own noise is a few hundred bytes a page at most; a page
    // that leaves its viewports and combo boxes in the style sheet style's
    // caches leaves over a kilobyte.
    QVERIFY2(perPage < 600,
             qPrintable(QStringLiteral("the heap grew by %1 bytes for each page opened and closed").arg(perPage)));
}

int main(int argc, char **argv)
{
    ProgramStartup::setAttributes();
    QApplication app(argc, argv);
    ProgramStartup::prepare(app);
    TestPageMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagememory.moc"
