/*
 * Builds each page of the program in a scene sized like a small screen, under the flat style
 * sheet. Once the layout stops moving, it checks five things: the page area never scrolls
 * sideways, no overlay bar of an enclosing flat scroll area covers its viewport or a named button,
 * the tool log keeps three lines in sight, named buttons lie wholly in sight, and named inner
 * scroll areas need no scrolling. Each data row pairs a screen size with an Opener that picks a
 * place in the scene, plus the parts and areas to check for it. The test function builds the
 * scene, opens the place, logs a few lines, waits for stable geometry and then reports every fault
 * in one message. initTestCase registers the pages and enters a working folder, and
 * cleanupTestCase undoes both.
 */
#include "allpages.h"
#include "clayerwidget.h"
#include "flatscrollarea.h"
#include "logger.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "pageregistry.h"
#include "programscene.h"
#include "widgetprobe.h"
#include "widgetresources.h"
#include "workingfolder.h"

#include <QAbstractScrollArea>
#include <QMap>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <optional>

// The pages as a user sees them in a window of a small screen, with the
// fonts of a real window system: what the offscreen platform draws is wider.
namespace {

using Scene = ProgramScene;
// Opens a place in the scene and shows it.
using Opener = std::function<QWidget *(Scene &)>;

} // namespace

// QTest data columns and QFETCH can carry an Opener only once Qt's meta-type system knows the
// type.
Q_DECLARE_METATYPE(Opener)

class TestPageArea : public QObject
{
    Q_OBJECT

private:
    // Kept in an optional so the folder is entered in initTestCase and left by reset in
    // cleanupTestCase, rather than with the test object's own lifetime.
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("the offscreen platform's fonts are not a window system's; this runs in a virtual X display");
        initWidgetResources();
        qApp->setStyleSheet(flatStyleSheet());
        // Guards against measuring layouts drawn with the default style, since every fit rule
        // below depends on the program's style sheet.
        QVERIFY(!qApp->styleSheet().isEmpty());
        // Registered once for every row; cleanupTestCase unregisters them after the last row.
        registerAllPages();
        // emplace builds the folder and entered() reports whether it became current; if it did
        // not, no row runs.
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    // Where the window is smaller than a page, the page area scrolls up and
    // down only, and its bar, shown while the pointer is over it, covers no
    // part of the page; the tool log shows its lines without scrolling the
    // page; a column of its own scroll area shows its buttons without
    // scrolling.
    void pagesFitTheirArea_data()
    {
        // screen sizes the scene; parts names widgets that must be wholly in sight and clear of
        // every overlay bar; areas names scroll areas that must not scroll at all.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("areas");
        // Every opener returns nullptr, because the test reads the page from the current tab and
        // ignores the return value.
        const QVector<QPair<const char *, Opener>> places{
            {"scanning page", Opener([](Scene &scene) -> QWidget * {
                 scene.tab->pageTabWidget()->setCurrentIndex(0);
                 return nullptr;
             })},
            {"Slave page", Opener([](Scene &scene) -> QWidget * {
                 scene.tab->pageTabWidget()->setCurrentIndex(1);
                 return nullptr;
             })},
            {"connection page", Opener([](Scene &scene) -> QWidget * {
                 scene.openConnection();
                 return nullptr;
             })},
            {"central CIS page", Opener([](Scene &scene) -> QWidget * {
                 scene.openCentralCis();
                 return nullptr;
             })},
            {"central CIS page beside a connection's", Opener([](Scene &scene) -> QWidget * {
                 scene.openConnection();
                 scene.openCentralCis();
                 return nullptr;
             })},
            {"BIG receiver page", Opener([](Scene &scene) -> QWidget * {
                 scene.openBigReceiver();
                 return nullptr;
             })},
            {"BIG broadcaster page", Opener([](Scene &scene) -> QWidget * {
                 scene.openBigBroadcaster();
                 return nullptr;
             })},
            {"LCP test page", Opener([](Scene &scene) -> QWidget * {
                 scene.tab->on_toolButton_lcp_clicked();
                 return nullptr;
             })},
            {"IDT test page", Opener([](Scene &scene) -> QWidget * {
                 scene.tab->on_toolButton_idt_clicked();
                 return nullptr;
             })},
            // The pages' stack is as wide as its widest page once built.
            {"IDT test page after the Slave page", Opener([](Scene &scene) -> QWidget * {
                 scene.tab->pageTabWidget()->setCurrentIndex(1);
                 // Processing events lets the Slave page be built first, so the stack has already
                 // taken its width before the IDT page opens.
                 QCoreApplication::processEvents();
                 scene.tab->on_toolButton_idt_clicked();
                 return nullptr;
             })},
        };
        // Only the two central CIS rows have a part to check; QMap::value gives an empty list for
        // every other place.
        const QMap<QString, QStringList> parts{{"central CIS page", {"toolButton_disconnect"}},
                                               {"central CIS page beside a connection's", {"toolButton_disconnect"}}};
        for (const auto &place : places) {
            // Each place gets one row named like "LCP test page at 1024x600", with no areas to
            // check.
            QTest::newRow(qPrintable(QStringLiteral("%1 at 1024x600").arg(QLatin1String(place.first))))
                << QSize(1024, 600) << place.second << parts.value(QLatin1String(place.first)) << QStringList();
        }
        const Opener l2cap([](Scene &scene) -> QWidget * {
            // A page that is not a CLayerWidget is recorded in scene.failures, which the test
            // reports before measuring anything.
            auto *layers = qobject_cast<CLayerWidget *>(scene.openConnection());
            if (!layers) {
                scene.failures << QStringLiteral("no connection page with side tabs");
                return nullptr;
            }
            layers->tabWidget()->setCurrentIndex(2);
            return nullptr;
        });
        // The only row with a named scroll area; it runs at 1280x720, and both buttons must be in
        // sight without scrolling.
        QTest::newRow("L2CAP page at 1280x720")
            << QSize(1280, 720) << l2cap << QStringList{"pushButtonRXClear", "pushButtonSave"}
            << QStringList{"scrollAreaSdu"};
    }

    void pagesFitTheirArea()
    {
        QFETCH(QSize, screen);
        QFETCH(Opener, open);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, areas);
        Scene scene(screen);
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        open(scene);
        // Failures recorded while opening are reported first, so later checks never run against
        // the wrong page.
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        // Five lines give the tool log something to show when its visible height is measured.
        for (int i = 0; i < 5; ++i)
            scene.tab->logManager()->log(QStringLiteral("A line of the tool log %1").arg(i), LogLevel::Info);
        QWidget *page = scene.tab->pageTabWidget()->currentWidget();
        QVERIFY(page);
        auto *pages = scene.window->findChild<FlatScrollArea *>(QStringLiteral("m_pageArea"));
        QVERIFY(pages);
        // The flat scroll areas the page lies in, the window's own the last.
        QVector<FlatScrollArea *> around;
        // Walks from the page's parent up to the top window and collects every FlatScrollArea on
        // the way; m_pageArea must be one of them, or the page is not inside the area under test.
        for (QWidget *up = page->parentWidget(); up; up = up->parentWidget()) {
            if (auto *area = dynamic_cast<FlatScrollArea *>(up))
                around << area;
        }
        QVERIFY(around.contains(pages));
        auto *toolLog = scene.tab->findChild<QWidget *>(QStringLiteral("tab_toolLog"));
        QVERIFY(toolLog);
        auto *logView = toolLog->findChild<QAbstractScrollArea *>();
        QVERIFY(logView);
        // Gathers every fault as a sentence instead of stopping at the first; it is called only
        // once the layout has stopped moving.
        const auto faults = [&] {
            QStringList found;
            QScrollBar *across = pages->horizontalScrollBar();
            QScrollBar *down = pages->verticalScrollBar();
            // Any horizontal range is a fault, since the page area may scroll only up and down.
            if (across->maximum() > 0)
                found << QStringLiteral("the pages scroll %1 px across").arg(across->maximum());
            for (FlatScrollArea *area : qAsConst(around)) {
                // An area whose content fits has no range and so no bar to check.
                if (area->verticalScrollBar()->maximum() <= 0)
                    continue;
                // An overlap is measured by its width; for example, a bar at x 1000 with width 10
                // over a viewport 1010 wide reports 10 px.
                const QRect bar = area->verticalOverlay()->geometry();
                const QRect content = area->viewport()->geometry();
                if (bar.intersects(content))
                    found << QStringLiteral("the scroll bar of %1 covers %2 px of the page")
                                 .arg(area->objectName())
                                 .arg(content.intersected(bar).width());
            }
            // Lines of the log in sight with the page where it opens.
            const int line = logView->fontMetrics().height();
            // The viewport's rect clipped to its visible region gives the height actually in
            // sight. With a 15 px line height, 40 px in sight fails because 40 < 45.
            const int logShown = QRegion(logView->viewport()->rect()).intersected(logView->viewport()->visibleRegion())
                                     .boundingRect().height();
            // Held only while the page area is scrolled to its top, where a page opens.
            if (down->value() == 0 && logShown < 3 * line)
                found << QStringLiteral("the tool log shows %1 px, less than three lines").arg(logShown);
            for (const QString &name : qAsConst(areas)) {
                // A name that yields no QAbstractScrollArea is reported as missing; an area with
                // any range in either direction is a fault.
                auto *area = qobject_cast<QAbstractScrollArea *>(WidgetProbe::shownChild(page, name));
                if (!area)
                    found << QStringLiteral("no %1").arg(name);
                else if (area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0)
                    found << QStringLiteral("%1 scrolls %2 px across and %3 px down")
                                 .arg(name)
                                 .arg(area->horizontalScrollBar()->maximum())
                                 .arg(area->verticalScrollBar()->maximum());
            }
            for (const QString &name : qAsConst(parts)) {
                QWidget *part = WidgetProbe::shownChild(page, name);
                // The part's rect minus its visible region must be empty, so a part that is
                // clipped or covered anywhere is out of sight.
                if (!part || !(QRegion(part->rect()) - part->visibleRegion()).isEmpty()) {
                    found << QStringLiteral("%1 is not wholly in sight").arg(name);
                    continue;
                }
                for (FlatScrollArea *area : qAsConst(around)) {
                    // Maps the part's origin into each enclosing area so its place can be compared
                    // with that area's overlay bar, but only while the bar has a range.
                    const QRect place(part->mapTo(area, QPoint()), part->size());
                    if (area->verticalOverlay()->maximum() > 0 && place.intersects(area->verticalOverlay()->geometry()))
                        found << QStringLiteral("%1 lies under the scroll bar of %2").arg(name, area->objectName());
                }
            }
            return found;
        };
        // Looked at once the window is laid out: the page, the log and the
        // scroll areas keep their places from one look to the next.
        const auto places = [&] {
            // A snapshot of everything that moves while layout settles. Each area's vertical range
            // is stored as the x of an empty rect, so a change of range also counts as movement.
            QVector<QRect> rects{page->geometry(), logView->geometry(), pages->widget()->geometry()};
            for (FlatScrollArea *area : qAsConst(around))
                rects << area->viewport()->geometry() << QRect(area->verticalScrollBar()->maximum(), 0, 0, 0);
            return rects;
        };
        QTRY_VERIFY(page->isVisible() && logView->isVisible());
        QVector<QRect> before = places();
        int still = 0;
        // Polls every 20 ms for up to 200 looks, about 4 s, and stops once three looks in a row
        // match; any change resets the count to zero.
        for (int look = 0; look < 200 && still < 3; ++look) {
            QTest::qWait(20);
            const QVector<QRect> now = places();
            still = now == before ? still + 1 : 0;
            before = now;
        }
        // Fails when the layout never settles, so faults are never read from a layout still
        // moving.
        QCOMPARE(still, 3);
        const QStringList found = faults();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestPageArea)
#include "tst_pagearea.moc"
