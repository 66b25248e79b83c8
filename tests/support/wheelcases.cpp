/*
 * Builds wheel cases for the program's windows and runs one of them. A case opens a widget in a
 * fresh ProgramScene and names the scroll area a wheel turn must move, and which way. run() first
 * checks that the layout allows that move, then turns the wheel over the widget and compares every
 * visible scroll area's place before and after. all() lists chosen cases, and everyView() crosses
 * places with turnings. An empty result means success. Messages starting "set-up:" mean the scene
 * could not give the case its conditions.
 */
#include "wheelcases.h"

#include "advrig.h"
#include "cadvbasewidget.h"
#include "cflatmessage.h"
#include "cgattwidget.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "pageinterfaces.h"
#include "logmanager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

namespace WheelCases {

namespace {

// How long the helpers wait for a window, a range or a scroll.
constexpr int WaitMs = 5000;
// For what a busy machine may hold back.
constexpr int WaitLongMs = 30000;

// A file of one word, wider than the widest box.
QString longPath()
{
    // With no space the text cannot wrap: a 17-character prefix, five 26-character parts and a
    // 14-character ending make 161 characters.
    return QStringLiteral("/home/lab/builds/") + QStringLiteral("dongle_firmware_candidate_").repeated(5)
           + QStringLiteral("2026_12_10.bin");
}

QWidget *connectionSide(ProgramScene &scene, int side)
{
    // A page that is not a CLayerWidget is noted as a failure and gives null. named() then notes a
    // second failure for the null scope.
    auto *layers = qobject_cast<CLayerWidget *>(scene.openConnection());
    if (!layers) {
        scene.failures << QStringLiteral("no connection page with side tabs");
        return nullptr;
    }
    layers->tabWidget()->setCurrentIndex(side);
    return layers->tabWidget()->currentWidget();
}

QWidget *named(ProgramScene &scene, QWidget *scope, const char *name)
{
    // Several widgets may share the name; the last visible one in findChildren() order wins. A
    // null scope or no visible match leaves a failure in the scene.
    QWidget *found = nullptr;
    if (scope) {
        for (QWidget *each : scope->findChildren<QWidget *>(QLatin1String(name))) {
            if (each->isVisible())
                found = each;
        }
    }
    if (!found)
        scene.failures << QStringLiteral("no %1 in sight").arg(QLatin1String(name));
    return found;
}

QWidget *scanningPage(ProgramScene &scene, const char *part)
{
    // The tab is made current first, because named() skips hidden widgets.
    scene.tab->pageTabWidget()->setCurrentIndex(0);
    return named(scene, scene.tab->pageTabWidget()->currentWidget(), part);
}

QWidget *gattTree(ProgramScene &scene)
{
    return named(scene, connectionSide(scene, 0), "treeView");
}

QWidget *noticeOfALongPath(ProgramScene &scene)
{
    // The notice is its own top-level window, so it is searched for among all top-level widgets.
    // It must also be exposed before its message area is looked up.
    CFlatMessage::notify(scene.window.get(), QStringLiteral("Download Firmware"),
                         QStringLiteral("This file cannot be downloaded to the dongle.\ncannot open ") + longPath());
    QWidget *notice = nullptr;
    const bool came = QTest::qWaitFor(
        [&notice] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (qobject_cast<CFlatMessage *>(window) && window->isVisible())
                    notice = window;
            }
            return notice != nullptr;
        },
        WaitMs);
    if (!came || !QTest::qWaitForWindowExposed(notice)) {
        scene.failures << QStringLiteral("no notice came");
        return nullptr;
    }
    return named(scene, notice, "m_saMessage");
}

QWidget *fullToolLog(ProgramScene &scene)
{
    // Two hundred lines overflow the view, so its vertical bar gets a range. If no range appears
    // within WaitMs, the case fails at set-up.
    for (int line = 0; line < 200; ++line)
        scene.tab->logManager()->log(QStringLiteral("A line of the tool log %1").arg(line), LogLevel::Info);
    QWidget *pane = named(scene, scene.tab, "tab_toolLog");
    auto *view = pane ? pane->findChild<QAbstractScrollArea *>() : nullptr;
    if (view && !QTest::qWaitFor([view] { return view->verticalScrollBar()->maximum() > 0; }, WaitMs))
        scene.failures << QStringLiteral("the tool log has no lines to scroll");
    // Read from its first line on, as a user who scrolled up.
    QTest::qWait(200);
    // A null pane leaves view null; named() has already noted the failure.
    if (view)
        view->verticalScrollBar()->setValue(0);
    return view;
}

// What is scrolled in a plain scroll area of a page, as the pointer finds it.
QWidget *contentOf(ProgramScene &scene, QWidget *scope, const char *area)
{
    // A missing widget, or one that is not a QScrollArea, gives null. run() later finds the area
    // again as the content's nearest scroll-area ancestor.
    auto *scroll = qobject_cast<QScrollArea *>(named(scene, scope, area));
    return scroll ? scroll->widget() : nullptr;
}

// The parameters of a new set of this type on the "Slave" tab.
QWidget *advertisingParameters(ProgramScene &scene, const QString &type)
{
    scene.openAdvertisingSet(type);
    auto *page = static_cast<QWidget *>(scene.tab->advertisingPage());
    // A failure noted while opening the set stops here, before the page is driven.
    if (!scene.failures.isEmpty() || !page)
        return nullptr;
    AdvPageDriver::press(page, 0);
    CAdvBaseWidget *form = AdvPageDriver::shownForm(page);
    if (!form) {
        scene.failures << QStringLiteral("no %1 form shown").arg(type);
        return nullptr;
    }
    return contentOf(scene, form, "scrollArea");
}

QScrollBar *bar(QAbstractScrollArea *area, Qt::Orientation way)
{
    return way == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// A disabled view (a test page's table before its test runs) goes nowhere.
bool canGo(QAbstractScrollArea *area, Qt::Orientation way)
{
    // Only the forward way counts. A bar at its maximum cannot go, and neither can a bar without
    // range, where value and maximum are both 0.
    return area->isEnabled() && bar(area, way)->value() < bar(area, way)->maximum();
}

QString nameOf(const QAbstractScrollArea *area)
{
    // Unnamed areas are reported by their class name.
    return area->objectName().isEmpty() ? QLatin1String(area->metaObject()->className()) : area->objectName();
}

// Where a scroll area stands, and whether it is at its end below.
struct Place
{
    QPoint at;
    // Also true for an area without a vertical range, since its value of 0 equals its maximum.
    bool atEnd = false;
};

// Where every scroll area of the shown windows stands.
QHash<QAbstractScrollArea *, Place> places()
{
    // Hidden windows and hidden areas are skipped, so areas that appear only after the turn are
    // never compared.
    QHash<QAbstractScrollArea *, Place> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
            const QScrollBar *down = area->verticalScrollBar();
            if (area->isVisible())
                found.insert(area, {QPoint(area->horizontalScrollBar()->value(), down->value()),
                                    down->value() >= down->maximum()});
        }
    }
    return found;
}

// The wheel's turns as the program receives them, each once: from the
// window system, before Qt passes it on to the parents.
class TurnSpy : public QObject
{
public:
    // A filter on the application sees the events of every widget, the notice's own window
    // included.
    TurnSpy() { qApp->installEventFilter(this); }
    ~TurnSpy() override { qApp->removeEventFilter(this); }

    int eighths() const { return m_eighths; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // angleDelta is in eighths of a degree. Both axes are summed as magnitudes, so a sideways
        // turn counts the same as one down.
        if (event->type() == QEvent::Wheel && event->spontaneous() && watched->isWidgetType()) {
            const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
            m_eighths += qAbs(delta.x()) + qAbs(delta.y());
        }
        // The spy only counts; it never stops delivery.
        return QObject::eventFilter(watched, event);
    }

private:
    int m_eighths = 0;
};

} // namespace

QVector<Case> all()
{
    // small and lowest are screen sizes for the scene. narrow and narrowAndLow resize the window,
    // and a zero height keeps the window's own height.
    const QSize small(1024, 600);
    const QSize lowest(800, 600);
    const QSize narrow(900, 0);
    const QSize narrowAndLow(900, 420);
    const auto scanningLabel = [](ProgramScene &scene) { return scanningPage(scene, "label_4"); };
    const auto deviceTable = [](ProgramScene &scene) { return scanningPage(scene, "tableView_deviceList"); };
    const auto channelList = [](ProgramScene &scene) { return named(scene, connectionSide(scene, 2), "listWidget"); };
    QVector<Case> cases;
    // Fields in order: name, screen, window size, opener, Shift held, the area that must move, its
    // way, and the areas that must be able to go sideways for set-up to pass.
    cases << Case{QStringLiteral("empty GATT attribute tree at 1024x600"), small, {}, gattTree, false, Mover::Pane,
                  Qt::Vertical, {Mover::View}}
          << Case{QStringLiteral("empty GATT attribute tree at 1024x600, Shift"), small, {}, gattTree, true,
                  Mover::View, Qt::Horizontal, {Mover::View}}
          << Case{QStringLiteral("scanning page in a window 900 px wide"), small, narrow, scanningLabel, false,
                  Mover::Nothing, Qt::Vertical, {Mover::WindowArea}}
          << Case{QStringLiteral("scanning page at 800x600"), lowest, {}, scanningLabel, false, Mover::Nothing,
                  Qt::Vertical, {Mover::WindowArea}}
          << Case{QStringLiteral("scanning page in a window of 900x420"), small, narrowAndLow, scanningLabel, false,
                  Mover::Pane, Qt::Vertical, {Mover::WindowArea}}
          << Case{QStringLiteral("scanning page in a window 900 px wide, Shift"), small, narrow, scanningLabel, true,
                  Mover::WindowArea, Qt::Horizontal, {Mover::WindowArea}}
          << Case{QStringLiteral("empty device list table of the scanning page at 800x600"), lowest, {}, deviceTable,
                  false, Mover::Nothing, Qt::Vertical, {Mover::WindowArea}}
          << Case{QStringLiteral("empty discovery table of the scanning page in a window of 900x420"), small,
                  narrowAndLow, [](ProgramScene &scene) { return scanningPage(scene, "tableView_devices"); }, false,
                  Mover::Pane, Qt::Vertical, {Mover::WindowArea}}
          << Case{QStringLiteral("empty L2CAP channel list at 1024x600"), small, {}, channelList, false, Mover::Pane,
                  Qt::Vertical, {}}
          << Case{QStringLiteral("a notice of a long file path"), small, {}, noticeOfALongPath, false, Mover::View,
                  Qt::Horizontal, {Mover::View}}
          << Case{QStringLiteral("a notice of a long file path, Shift"), small, {}, noticeOfALongPath, true,
                  Mover::View, Qt::Horizontal, {Mover::View}}
          << Case{QStringLiteral("tool log of 200 lines"), small, {}, fullToolLog, false, Mover::View, Qt::Vertical,
                  {}};
    return cases;
}

QVector<Case> everyView()
{
    const QSize small(1024, 600);
    const QSize lowest(800, 600);
    struct Place
    {
        const char *name;
        QSize screen;
        std::function<QWidget *(ProgramScene &)> open;
        // What Shift+wheel moves, and what must be able to go sideways for it to show.
        Mover sideways;
        QVector<Mover> wide;
        // What the plain wheel moves, and which way: sideways only in a text
        // that has no other way to go.
        Mover plain;
        Qt::Orientation plainWay = Qt::Vertical;
        bool fromTheEnd = false;
    };
    // The inner lambda keeps the type's pointer; every caller passes a string literal, which lives
    // for the whole program.
    const auto parameters = [](const char *type) {
        return [type](ProgramScene &scene) { return advertisingParameters(scene, QLatin1String(type)); };
    };
    const auto sduForm = [](ProgramScene &scene) {
        return contentOf(scene, connectionSide(scene, 2), "scrollAreaSdu");
    };
    // The pointer goes on the table's viewport. run() walks up from it to the table as the view,
    // and to the next scroll area above that as Around.
    const auto lcpTable = [](ProgramScene &scene) -> QWidget * {
        scene.tab->on_toolButton_lcp_clicked();
        QWidget *page = scene.tab->pageTabWidget()->currentWidget();
        auto *table = qobject_cast<QAbstractScrollArea *>(named(scene, page, "tableWidget_rxinfo"));
        return table ? table->viewport() : nullptr;
    };
    const auto scanningLabel = [](ProgramScene &scene) { return scanningPage(scene, "label_4"); };
    const QVector<Place> places{
        {"legacy advertising parameters at 1024x600", small, parameters("Legacy Advertising"), Mover::View,
         {Mover::View}, Mover::View},
        {"extended advertising parameters at 1024x600", small, parameters("Extended Advertising"), Mover::View,
         {Mover::View}, Mover::View},
        {"periodic advertising parameters at 1024x600", small, parameters("Periodic Advertising"), Mover::View,
         {Mover::View}, Mover::View},
        {"legacy advertising parameters at 800x600", lowest, parameters("Legacy Advertising"), Mover::View,
         {Mover::View, Mover::WindowArea}, Mover::View},
        {"legacy advertising parameters at their right end at 800x600", lowest, parameters("Legacy Advertising"),
         Mover::WindowArea, {Mover::View, Mover::WindowArea}, Mover::View, Qt::Vertical, true},
        {"L2CAP SDU form at 800x600", lowest, sduForm, Mover::WindowArea, {Mover::WindowArea}, Mover::View},
        // The table is disabled until a test runs: the LCP page around it scrolls.
        {"LCP Rx table at 1024x600", small, lcpTable, Mover::Around, {Mover::Around}, Mover::Around},
        {"scanning page at 800x600", lowest, scanningLabel, Mover::WindowArea, {Mover::WindowArea}, Mover::Nothing},
        {"empty GATT attribute tree at 800x600", lowest, gattTree, Mover::View, {Mover::View, Mover::WindowArea},
         Mover::Pane},
        {"tool log of 200 lines at 800x600", lowest, fullToolLog, Mover::WindowArea, {Mover::WindowArea},
         Mover::View},
        {"a notice of a long file path", small, noticeOfALongPath, Mover::View, {Mover::View}, Mover::View,
         Qt::Horizontal},
    };
    // Angles are in eighths of a degree, 120 to a notch. {3, 120} is three notches, while {8, 15}
    // and {5, 24} each add up to one notch in small steps.
    const Turning notches{3, 120, Qt::Vertical};
    const QVector<Turning> turnings{notches, {8, 15, Qt::Vertical}, {5, 24, Qt::Vertical},
                                    {3, 120, Qt::Horizontal}, {8, 15, Qt::Horizontal}};
    QVector<Case> cases;
    // Each place gives five Shift cases, and each place not started from its end adds two plain
    // ones. The 11 places give 55 + 20 = 75 cases.
    for (const Place &place : places) {
        const QString name = QLatin1String(place.name);
        for (const Turning &turning : turnings) {
            // Shift cases always expect Qt::Horizontal, whatever the turning's axis.
            cases << Case{QStringLiteral("%1, Shift, %2").arg(name, turning.text()), place.screen, {}, place.open,
                          true, place.sideways, Qt::Horizontal, place.wide, turning, place.fromTheEnd};
        }
        if (place.fromTheEnd)
            continue;
        // Within the view's own way down.
        for (const Turning &turning : {Turning{1, 120, Qt::Vertical}, Turning{4, 15, Qt::Vertical}}) {
            cases << Case{QStringLiteral("%1, %2").arg(name, turning.text()), place.screen, {}, place.open, false,
                          place.plain, place.plainWay, place.wide, turning};
        }
    }
    return cases;
}

QString Turning::text() const
{
    const QString way = axis == Qt::Vertical ? QString() : QStringLiteral(" sideways");
    // The total turn in notches: {3, 120} gives 3, and {8, 15} gives 120 / 120 = 1. Integer
    // division drops any part of a notch.
    const int notches = events * angle / 120;
    if (wholeNotches() && notches == 1)
        return QStringLiteral("a notch") + way;
    if (wholeNotches())
        return QStringLiteral("%1 notches%2").arg(notches).arg(way);
    // When wholeNotches() does not hold, the parts are named, as in "a notch in 8 parts of 15".
    return QStringLiteral("a notch in %1 parts of %2%3").arg(events).arg(angle).arg(way);
}

QStringList run(const Case &wheelCase, const Turn &turn)
{
    // A fresh scene for each run, so no scroll place or window size carries over from another
    // case.
    ProgramScene scene(wheelCase.screen);
    if (!scene.exposed || !scene.started)
        return {QStringLiteral("set-up: the program did not start on the simulated dongle")};
    // A zero dimension keeps the current one, so (900, 0) sets only the width.
    if (wheelCase.window.width() > 0 || wheelCase.window.height() > 0)
        scene.window->resize(wheelCase.window.width() > 0 ? wheelCase.window.width() : scene.window->width(),
                             wheelCase.window.height() > 0 ? wheelCase.window.height() : scene.window->height());
    QWidget *target = wheelCase.open(scene);
    if (!target || !scene.failures.isEmpty())
        return QStringList{QStringLiteral("set-up:")} + scene.failures;
    auto *pane = scene.tab->findChild<QAbstractScrollArea *>(QStringLiteral("pagePane"));
    auto *windowArea = scene.window->findChild<QAbstractScrollArea *>(QStringLiteral("m_pageArea"));
    // The view is the target itself when it is a scroll area; otherwise it is the target's nearest
    // scroll-area ancestor.
    auto *view = qobject_cast<QAbstractScrollArea *>(target);
    for (QWidget *up = target->parentWidget(); !view && up; up = up->parentWidget())
        view = qobject_cast<QAbstractScrollArea *>(up);
    if (!pane || !windowArea || !view)
        return {QStringLiteral("set-up: no page pane, window area or view")};
    QAbstractScrollArea *around = nullptr;
    for (QWidget *up = view->parentWidget(); !around && up; up = up->parentWidget())
        around = qobject_cast<QAbstractScrollArea *>(up);
    const QMap<Mover, QAbstractScrollArea *> areas{
        {Mover::View, view}, {Mover::Around, around}, {Mover::Pane, pane}, {Mover::WindowArea, windowArea}};
    // Mover::Nothing is not a key here, so it gives null, and the case then expects no area to
    // move. An Around without an area is null as well.
    QAbstractScrollArea *mover = areas.value(wheelCase.mover);
    const auto way = [&wheelCase] { return wheelCase.way == Qt::Vertical ? "down" : "sideways"; };

    // Looked at once the window is laid out: the places stay from one look to the next.
    QVector<int> ranges;
    const auto rangesNow = [&] {
        return QVector<int>{view->horizontalScrollBar()->maximum(), view->verticalScrollBar()->maximum(),
                            pane->verticalScrollBar()->maximum(), windowArea->horizontalScrollBar()->maximum()};
    };
    // Ranges are looked at every 30 ms until three looks in a row match the one before, giving up
    // after 100 looks (about 3 s). The first look never matches the empty start.
    for (int look = 0, still = 0; look < 100 && still < 3; ++look) {
        QTest::qWait(30);
        const QVector<int> now = rangesNow();
        still = now == ranges ? still + 1 : 0;
        ranges = now;
    }
    // Starting at the far end, the view cannot go on, so the turn has to pass on to an area around
    // it.
    if (wheelCase.fromTheEnd)
        bar(view, wheelCase.way)->setValue(bar(view, wheelCase.way)->maximum());
    QStringList setUp;
    // A mover that cannot go the case's way could not show the turn, so that is a set-up fault.
    if (mover && !canGo(mover, wheelCase.way))
        setUp << QStringLiteral("%1 cannot go %2").arg(nameOf(mover), way());
    for (Mover wide : wheelCase.wide) {
        if (areas.value(wide)->horizontalScrollBar()->maximum() <= 0)
            setUp << QStringLiteral("%1 cannot go sideways").arg(nameOf(areas.value(wide)));
    }
    // What lies between the pointer and the mover (the window, for none)
    // must not go that way itself.
    for (QWidget *up = view; up && up != mover; up = up->parentWidget()) {
        // When the mover is the view this body never runs; with a null mover the walk goes up to
        // the top-level window.
        auto *between = qobject_cast<QAbstractScrollArea *>(up);
        if (between && canGo(between, wheelCase.way))
            setUp << QStringLiteral("%1, under the pointer, can go %2 itself").arg(nameOf(between), way());
    }
    if (!setUp.isEmpty())
        return QStringList{QStringLiteral("set-up:")} + setUp;

    // A part of a page below a low window is out of sight.
    const QPoint inside = target->visibleRegion().boundingRect().center();
    // The pointer goes to the centre of the visible part. An empty region, or a centre outside it,
    // means the target is out of sight.
    if (target->visibleRegion().isEmpty() || !target->visibleRegion().contains(inside))
        return {QStringLiteral("set-up: the target is not in sight")};
    const QHash<QAbstractScrollArea *, Place> before = places();
    TurnSpy turns;
    if (!turn(target, inside, wheelCase.turning, wheelCase.shifted))
        return {QStringLiteral("the wheel could not be turned")};
    // Whatever the turn moves, it moves as the program takes each part of it.
    const int eighths = wheelCase.turning.events * qAbs(wheelCase.turning.angle);
    // {3, 120} waits for 360 eighths and {8, 15} for 120; WaitLongMs leaves room for a slow
    // machine.
    if (!QTest::qWaitFor([&] { return turns.eighths() >= eighths; }, WaitLongMs))
        return {QStringLiteral("the program received %1 of the %2 eighths of a degree").arg(turns.eighths()).arg(eighths)};
    if (mover) {
        // The wait only gives the scroll time to happen; its result is ignored, and the comparison
        // below judges it.
        const int from = wheelCase.way == Qt::Vertical ? before.value(mover).at.y() : before.value(mover).at.x();
        // One that does not move is told below.
        const bool moved = QTest::qWaitFor([&] { return bar(mover, wheelCase.way)->value() != from; }, WaitMs);
        Q_UNUSED(moved)
    }

    QStringList wrong;
    const QHash<QAbstractScrollArea *, Place> after = places();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // An area gone after the turn counts as not moved.
        const Place now = after.value(it.key(), it.value());
        const QPoint moved = now.at - it.value().at;
        const bool expected = it.key() == mover;
        // A view at its end below follows what is added to it (the tool log
        // as the dongle's answers come in); no wheel takes it further down.
        if (!expected && it.value().atEnd && now.atEnd && moved.x() == 0 && moved.y() > 0)
            continue;
        const int along = wheelCase.way == Qt::Vertical ? moved.y() : moved.x();
        const int across = wheelCase.way == Qt::Vertical ? moved.x() : moved.y();
        // along must be positive for the mover, and across must stay 0.
        if (expected && along <= 0)
            wrong << QStringLiteral("%1 did not go %2 (by %3 px)").arg(nameOf(it.key()), way()).arg(along);
        if (expected && across != 0)
            wrong << QStringLiteral("%1 also went %2 px the other way").arg(nameOf(it.key())).arg(across);
        // The turn went on to an area the view lies in, once the view was at its end.
        const bool passedOn = mover == view && !canGo(view, wheelCase.way) && it.key()->isAncestorOf(view)
                              && along > 0 && across == 0;
        // Any other area that moved is wrong, unless it is an ancestor of the mover view that took
        // the rest of the turn once the view reached its end. With a null mover, every move is
        // wrong.
        if (!expected && !moved.isNull() && !passedOn)
            wrong << QStringLiteral("%1 went %2 px sideways and %3 px down")
                         .arg(nameOf(it.key()))
                         .arg(moved.x())
                         .arg(moved.y());
    }
    return wrong;
}

} // namespace WheelCases
