// Connection pages come and go all day on a console left advertising: each
// one the tab opens and closes under the program's style sheet must leave
// nothing behind in the heap.

// The pixmap cache's sweep of the names of entries no longer there, which Qt
// declares for its own tests; it must come before anything includes the header.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include <QApplication>
#include <QtTest>
#include <QPointer>

#include <malloc.h>

#include <limits>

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

// Qt's pixmap cache keeps what the style drew for each page's buttons, under
// keys of the page's own palette, until its limit (which the program keeps
// small) pushes it out: not the program's to keep. Emptying it leaves the
// name of every entry behind in the cache's index, a few hundred bytes a
// page, until the cache's own timer sweeps them, tens of seconds after the
// next insert: how many pages' names a reading holds would depend on how
// many pages the machine runs through in that time. The sweep is made here
// at once.
void emptyPixmapCache()
{
    QPixmapCache::clear();
    QPixmapCache::flushDetachedPixmaps();
}

constexpr int WarmUpPages = 60;
constexpr int WindowPages = 100;
// Readings at the end of each run of pages, each after a quiet moment longer
// than a log file's flush delay.
constexpr int Readings = 3;
constexpr int QuietMs = 1200;
constexpr qint64 LeftBehindBytes = 100;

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
    // The heap after `pages` more pages: the least of what it holds after
    // each of the last few, read once the log files' buffers have been
    // handed over, so a buffer that happens to be alive at one reading does
    // not count.
    const auto heapAfter = [&](int pages, qint64 *heap) {
        *heap = std::numeric_limits<qint64>::max();
        for (int i = 0; i < pages; ++i) {
            if (!cycle())
                return false;
            if (i >= pages - Readings) {
                QTest::qWait(QuietMs);
                emptyPixmapCache();
                *heap = qMin(*heap, qint64(heapInUse()));
            }
        }
        return true;
    };
    // The first pages settle what every later one shares.
    qint64 settled = 0;
    QVERIFY(heapAfter(WarmUpPages, &settled));
    // Then two equal runs of pages: what each page leaves behind shows in
    // both at the same rate, what only settles shows in the first alone.
    qint64 first = 0;
    qint64 second = 0;
    QVERIFY(heapAfter(WindowPages, &first));
    QVERIFY(heapAfter(WindowPages, &second));
    const qint64 firstPerPage = (first - settled) / WindowPages;
    const qint64 secondPerPage = (second - first) / WindowPages;
    const QString grew = QStringLiteral("the heap grew by %1 and then %2 bytes for each page opened and closed")
                             .arg(firstPerPage)
                             .arg(secondPerPage);
    qInfo("%s", qPrintable(grew));
    // The allocator's own noise is a few kilobytes over a run, tens of bytes
    // a page; a page that leaves a small object behind leaves a hundred bytes
    // or more in both runs.
    QVERIFY2(qMin(firstPerPage, secondPerPage) < LeftBehindBytes, qPrintable(grew));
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
