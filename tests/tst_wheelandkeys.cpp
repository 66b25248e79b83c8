#include "advrig.h"
#include "byteboxes.h"
#include "cadvbasewidget.h"
#include "ccomboboxsetting.h"
#include "ccomboboxwithcheckbox.h"
#include "ccomboboxwithcheckboxsetting.h"
#include "cflatdialog.h"
#include "cl2capwidget.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "wheelcases.h"
#include "widgetprobe.h"
#include "workingfolder.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

// The wheel and the keys act where the user looks, with the program set up as
// it starts (its style sheet and its application-wide filters).
namespace {

// The scroll area a widget lies in.
QAbstractScrollArea *scrollAreaOf(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            return area;
    }
    return nullptr;
}

// Brings the box into view in its scroll area, turns the wheel once over it
// in the direction its scroll bar can still go, and tells whether the bar
// moved. The box has to keep its choice and stay without the focus.
void turnOver(QComboBox *box, bool mustScroll)
{
    QAbstractScrollArea *area = scrollAreaOf(box);
    QVERIFY(area);
    QScrollBar *bar = area->verticalScrollBar();
    if (mustScroll)
        QVERIFY2(bar->maximum() > 0, "the panel has nothing to scroll");
    if (auto *scroll = qobject_cast<QScrollArea *>(area))
        scroll->ensureWidgetVisible(box);
    QVERIFY(box->isVisible());
    const QRect shown(box->mapTo(area->viewport(), QPoint()), box->size());
    QVERIFY2(area->viewport()->rect().contains(shown.center()), "the box is not under the pointer");
    // A slow machine may still be laying the window out: the box is under the pointer once it is.
    QWidget *window = box->window();
    const auto boxUnderPointer = [box, window] {
        QWidget *under = window->childAt(box->mapTo(window, box->rect().center()));
        return under == box || box->isAncestorOf(under);
    };
    QTRY_VERIFY2(boxUnderPointer(), "another widget lies over the box");

    const int choice = box->currentIndex();
    const int before = bar->value();
    // Down moves the bar to higher values.
    const int notches = before < bar->maximum() ? -1 : 1;
    WidgetProbe::turnWheel(box, notches);
    QCoreApplication::processEvents();
    QCOMPARE(box->currentIndex(), choice);
    QVERIFY(!box->hasFocus());
    if (bar->maximum() > 0)
        QVERIFY2(bar->value() != before, "the panel did not scroll");
}

QImage looks(QWidget *widget)
{
    return widget->grab().toImage();
}

// Opens a page of the scene and makes it the shown one.
using Opener = std::function<void(ProgramScene &)>;

bool titleBarButton(const QWidget *widget)
{
    static const QStringList names{QStringLiteral("m_btnMin"), QStringLiteral("m_btnMax"),
                                   QStringLiteral("m_btnClose"), QStringLiteral("m_tbClose")};
    return widget && names.contains(widget->objectName());
}

QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 \"%2\" in \"%3\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
             widget->parentWidget() ? widget->parentWidget()->objectName() : QString());
}

// A scroll area, or a plain frame or form whose own controls take the focus
// by Tab: a container, which is no Tab stop itself.
bool holdsControls(const QWidget *widget)
{
    if (qobject_cast<const QScrollArea *>(widget))
        return true;
    const QMetaObject *kind = widget->metaObject();
    if (widget->focusProxy() || (kind != &QWidget::staticMetaObject && kind != &QFrame::staticMetaObject))
        return false;
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [widget](const QWidget *child) {
        return child->isVisibleTo(widget) && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy();
    });
}

// Once round the Tab chain (Shift+Tab backwards) from the focused control:
// the stops in the order reached, and those a press left the focus in.
struct TabRound
{
    QVector<QWidget *> stops;
    QStringList kept;
    QStringList titleBar;
    // Containers that took the focus themselves: a container of controls is no stop.
    QStringList containers;
};

TabRound walkRound(bool backwards)
{
    TabRound round;
    for (int press = 0; press < 600; ++press) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused) {
            round.kept << QStringLiteral("the focus went nowhere");
            break;
        }
        if (titleBarButton(focused))
            round.titleBar << focused->objectName();
        if (holdsControls(focused))
            round.containers << describe(focused);
        if (round.stops.contains(focused))
            break;
        round.stops << focused;
        QTest::keyClick(focused, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (QApplication::focusWidget() == focused) {
            round.kept << describe(focused);
            break;
        }
    }
    return round;
}

// The turn as the window system hands it to Qt, event by event.
bool turnThroughQt(QWidget *target, const QPoint &inside, const WheelCases::Turning &turning, bool shifted)
{
    const QPoint angle = turning.axis == Qt::Vertical ? QPoint(0, -turning.angle) : QPoint(-turning.angle, 0);
    for (int event = 0; event < turning.events; ++event)
        WidgetProbe::turnWheelBy(target, inside, angle, shifted ? Qt::ShiftModifier : Qt::NoModifier);
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(ByteBoxes::Place)
Q_DECLARE_METATYPE(WheelCases::Case)

class TestWheelAndKeys : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;
    LogManager *m_log = nullptr;

private slots:
    void initTestCase()
    {
        ProgramStartup::prepare(*qApp);
        QVERIFY(!qApp->styleSheet().isEmpty());
        m_log = new LogManager(QStringLiteral("wheel-and-keys"));
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
        delete m_log;
    }

    // The "Slave" parameters panel scrolls under the wheel, also where one of
    // its choices passes under the resting pointer; the choice keeps its value,
    // turn after turn, and Start would send what the user chose.
    void wheelOverAParameterChoiceScrollsThePanel_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("smallest");
        QTest::newRow("legacy set, scan request indication, first size")
            << "Legacy Advertising" << "cmb_sacanreq" << false;
        QTest::newRow("legacy set, scan request indication, smallest window")
            << "Legacy Advertising" << "cmb_sacanreq" << true;
        QTest::newRow("legacy set, advertising mode, smallest window")
            << "Legacy Advertising" << "cmb_advmode" << true;
        QTest::newRow("extended set, primary PHY, smallest window")
            << "Extended Advertising" << "cmb_eprimphy" << true;
        QTest::newRow("periodic set, own address type, smallest window")
            << "Periodic Advertising" << "cmb_powntype" << true;
    }

    void wheelOverAParameterChoiceScrollsThePanel()
    {
        QFETCH(QString, type);
        QFETCH(QString, box);
        QFETCH(bool, smallest);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        scene.openAdvertisingSet(type);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        if (smallest) {
            // The smallest window that shows the pages without scrolling them.
            auto *pages = scene.window->findChild<QScrollArea *>(QStringLiteral("m_pageArea"));
            QVERIFY(pages);
            QWidget *content = pages->widget();
            const QSize chrome = scene.window->size() - pages->viewport()->size();
            scene.window->resize(chrome + content->minimumSizeHint().expandedTo(content->minimumSize()));
            // The pages' own pane, which scrolls them on a low window, grown until it does not.
            auto *pane = scene.window->findChild<QScrollArea *>(QStringLiteral("pagePane"));
            QVERIFY(pane);
            for (int step = 0; step < 20; ++step) {
                QTest::qWait(20);
                const int low = pane->verticalScrollBar()->maximum();
                if (low <= 0)
                    break;
                scene.window->resize(scene.window->size() + QSize(0, low));
            }
            QCOMPARE(pane->verticalScrollBar()->maximum(), 0);
        }
        QTest::qWait(50);
        auto *page = static_cast<QWidget *>(scene.tab->advertisingPage());
        AdvPageDriver::press(page, 0);
        CAdvBaseWidget *form = AdvPageDriver::shownForm(page);
        QVERIFY(form);
        auto *choice = form->findChild<QComboBox *>(box);
        QVERIFY(choice);
        for (int turn = 0; turn < 3; ++turn) {
            turnOver(choice, smallest);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The plain wheel goes down: over a table, a tree, a list or a page that
    // cannot go down it scrolls the page's pane, never that view or the
    // window sideways; a text that can go only sideways (a long file path)
    // moves sideways; Shift+wheel goes sideways. The X display's tests turn
    // the same wheel through the X server.
    void thePlainWheelGoesDown_data()
    {
        QTest::addColumn<WheelCases::Case>("wheelCase");
        for (const WheelCases::Case &wheelCase : WheelCases::all())
            QTest::newRow(qPrintable(wheelCase.name)) << wheelCase;
    }

    void thePlainWheelGoesDown()
    {
        QFETCH(WheelCases::Case, wheelCase);
        const QStringList wrong = WheelCases::run(wheelCase, turnThroughQt);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // Shift+wheel goes sideways over every kind of view, a plain scroll area
    // or table as a flat one, whether the turn comes about the wheel's own
    // axis with Shift (as X11 sends it) or sideways; a part of a notch stays
    // with the view under the pointer while that view can still go its way,
    // and only a view at its end leaves the turn to the area around it. The
    // plain wheel still goes down there.
    void everyViewFollowsTheWheel_data()
    {
        QTest::addColumn<WheelCases::Case>("wheelCase");
        for (const WheelCases::Case &wheelCase : WheelCases::everyView())
            QTest::newRow(qPrintable(wheelCase.name)) << wheelCase;
    }

    void everyViewFollowsTheWheel()
    {
        QFETCH(WheelCases::Case, wheelCase);
        const QStringList wrong = WheelCases::run(wheelCase, turnThroughQt);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // The settings screen alike: a choice the user has not clicked into keeps
    // its value under the wheel; once clicked into, the wheel is its own.
    void wheelOverASettingChoiceLeavesIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("identity address type") << "identity_addr_type";
        QTest::newRow("scan type") << "5_0_scan_type";
        QTest::newRow("scan properties, a mask of check boxes") << "5_0_scan_properties";
    }

    void wheelOverASettingChoiceLeavesIt()
    {
        QFETCH(QString, key);
        QMap<QString, QVariant> settings;
        CSettingDialog dialog(m_log, &settings, nullptr);
        QVERIFY(dialog.loadSettingFile(MainDongleWidget::settingsDescriptionPath()));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        CSetting *setting = dialog.setting(key);
        QVERIFY(setting);
        CSetting *group = setting;
        while (group && !qobject_cast<CSettingGroup *>(group))
            group = group->parentSetting();
        QVERIFY(group);
        const QList<QTreeWidgetItem *> items = dialog.form()->catalogTreeWidget->findItems(
            qobject_cast<CSettingGroup *>(group)->title(), Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        dialog.form()->catalogTreeWidget->setCurrentItem(items.first());
        QTest::qWait(20);

        QComboBox *choice = nullptr;
        if (auto *combo = qobject_cast<CComboBoxSetting *>(setting))
            choice = combo->comboBox();
        else if (auto *mask = qobject_cast<CComboBoxWithCheckBoxSetting *>(setting))
            choice = mask->comboBox();
        QVERIFY(choice);
        QVERIFY(choice->isVisible());
        const QString text = choice->currentText();
        const int index = choice->currentIndex();
        for (int notches : {-1, -1, 1, 1}) {
            WidgetProbe::turnWheel(choice, notches);
            QCOMPARE(choice->currentIndex(), index);
            QCOMPARE(choice->currentText(), text);
            QVERIFY(!choice->hasFocus());
        }
        // Tabbed or clicked into, the box is the user's to turn.
        if (qobject_cast<CComboBoxSetting *>(setting) && choice->count() > 1) {
            choice->setFocus(Qt::TabFocusReason);
            QVERIFY(choice->hasFocus());
            WidgetProbe::turnWheel(choice, index + 1 < choice->count() ? -1 : 1);
            QVERIFY(choice->currentIndex() != index);
        }
    }

    // Tab walks the page's controls and never the window's own title bar
    // buttons, and every control it reaches looks different with the focus.
    void everyTabStopShowsAMark_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("scanning page") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(0);
        });
        QTest::newRow("advertising page") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(1);
        });
        QTest::newRow("connection page") << Opener([](ProgramScene &scene) { scene.openConnection(); });
        QTest::newRow("central CIS page") << Opener([](ProgramScene &scene) { scene.openCentralCis(); });
        QTest::newRow("BIG receiver page") << Opener([](ProgramScene &scene) { scene.openBigReceiver(); });
        QTest::newRow("LCP test page") << Opener([](ProgramScene &scene) { scene.tab->on_toolButton_lcp_clicked(); });
    }

    void everyTabStopShowsAMark()
    {
        QFETCH(Opener, open);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QApplication::setActiveWindow(scene.window.get());
        QVERIFY(QTest::qWaitForWindowActive(scene.window.get()));
        // From the page's first control on, as a user who clicked into it.
        QWidget *first = ByteBoxes::firstStopIn(scene.tab->pageTabWidget()->currentWidget());
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());

        const TabRound round = walkRound(false);
        QVERIFY2(round.titleBar.isEmpty(), qPrintable(round.titleBar.join(QStringLiteral(", "))));
        QVERIFY2(round.kept.isEmpty(), qPrintable(QStringLiteral("Tab kept the focus: ") + round.kept.join(QStringLiteral(", "))));
        QVERIFY2(round.containers.isEmpty(),
                 qPrintable(QStringLiteral("a container took the focus: ") + round.containers.join(QStringLiteral(", "))));
        const QVector<QWidget *> &stops = round.stops;
        QVERIFY(stops.size() > 3);

        QStringList unmarked;
        for (QWidget *stop : qAsConst(stops)) {
            QWidget *other = stop == stops.first() ? stops.last() : stops.first();
            stop->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(stop->hasFocus());
            const QImage focused = looks(stop);
            other->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(!stop->hasFocus());
            if (looks(stop) == focused)
                unmarked << QStringLiteral("%1 \"%2\" in \"%3\"")
                                .arg(QLatin1String(stop->metaObject()->className()), stop->objectName(),
                                     stop->parentWidget()->objectName());
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no focus mark: ") + unmarked.join(QStringLiteral(", "))));
    }

    // Tab and Shift+Tab go once round every place's chain, and no stop keeps
    // the focus: a box that takes no Tab character lets it move on. Places
    // with a box of bytes are walked from the box, the others from their
    // first control.
    void tabMovesOnFromEveryStop_data()
    {
        using ByteBoxes::Place;
        QTest::addColumn<Place>("place");
        const auto page = [](const char *name, std::function<void(ProgramScene &)> open) {
            Place place;
            place.name = QLatin1String(name);
            place.open = [open](ProgramScene &scene) {
                open(scene);
                return ByteBoxes::firstStopIn(scene.tab->pageTabWidget()->currentWidget());
            };
            return place;
        };
        const auto dialog = [](const char *name, std::function<void(ProgramScene &)> open) {
            Place place;
            place.name = QLatin1String(name);
            place.dialog = open;
            place.inDialog = ByteBoxes::firstStopIn;
            return place;
        };
        const QVector<Place> others{
            page("scanning page", [](ProgramScene &scene) { scene.tab->pageTabWidget()->setCurrentIndex(0); }),
            page("connection page, GAP", [](ProgramScene &scene) { ByteBoxes::connectionSideTab(scene, 1); }),
            page("BIG receiver page", [](ProgramScene &scene) { scene.openBigReceiver(); }),
            page("LCP test page", [](ProgramScene &scene) { scene.tab->on_toolButton_lcp_clicked(); }),
            page("IDT test page", [](ProgramScene &scene) { scene.tab->on_toolButton_idt_clicked(); }),
            dialog("Create COC",
                   [](ProgramScene &scene) {
                       ByteBoxes::connectionSideTab(scene, 2);
                       scene.page<ConnectionPage>()->findChild<CL2capWidget *>()->on_toolButtonAdd_clicked();
                   }),
            dialog("Register PSM", [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_registerPSM"); }),
        };
        for (const Place &place : others + ByteBoxes::all())
            QTest::newRow(qPrintable(place.name)) << place;
    }

    void tabMovesOnFromEveryStop()
    {
        QFETCH(ByteBoxes::Place, place);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QApplication::setActiveWindow(scene.window.get());
        QVERIFY(QTest::qWaitForWindowActive(scene.window.get()));

        int stops[2] = {0, 0};
        QStringList kept;
        QStringList containers;
        const bool reached = ByteBoxes::withBox(scene, place, [&](QWidget *start) {
            for (const bool backwards : {false, true}) {
                QApplication::setActiveWindow(start->window());
                start->setFocus(Qt::TabFocusReason);
                if (!QTest::qWaitFor([start] { return start->hasFocus(); }, 30000)) {
                    kept << QStringLiteral("%1 takes no focus").arg(describe(start));
                    return;
                }
                const TabRound round = walkRound(backwards);
                stops[backwards] = round.stops.size();
                for (const QString &stop : round.kept)
                    kept << (backwards ? QStringLiteral("Shift+Tab: ") : QStringLiteral("Tab: ")) + stop;
                for (const QString &container : round.containers)
                    containers << container;
            }
        });
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QVERIFY(reached);
        QVERIFY2(kept.isEmpty(), qPrintable(QStringLiteral("kept the focus: ") + kept.join(QStringLiteral(", "))));
        containers.removeDuplicates();
        QVERIFY2(containers.isEmpty(),
                 qPrintable(QStringLiteral("a container took the focus: ") + containers.join(QStringLiteral(", "))));
        QVERIFY(stops[0] > 1);
        QVERIFY(stops[1] > 1);
    }

    // A Space meant for the page never reaches the window's own buttons, and
    // neither does the focus in any flat dialog.
    void titleBarButtonsTakeNoFocus()
    {
        ProgramScene scene;
        QVERIFY(scene.exposed);
        for (const char *name : {"m_btnMin", "m_btnMax", "m_btnClose"}) {
            auto *button = WidgetProbe::child<QToolButton>(scene.window.get(), name);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
        CFlatDialog dialog(QStringLiteral("Title"));
        QCOMPARE(WidgetProbe::child<QToolButton>(&dialog, "m_tbClose")->focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestWheelAndKeys)
#include "tst_wheelandkeys.moc"
