#include "cdongletabwidget.h"
#include "cflatmessage.h"
#include "clayerwidget.h"
#include "cheartbeat.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "tabpages.h"
#include "tabwindow.h"
#include "wheelcases.h"
#include "workingfolder.h"
#include "xserverinput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

// The program's frameless windows under a real X server, with the window
// manager that ctest starts in the display and once more without one: a
// double click on the main window's title bar maximises and restores, a drag
// moves the window, a box stays where the user saw it when it grows, the
// lists of a dialog drop down at their boxes, and the wheel scrolls what the
// pointer is over the way it turns. Input goes through the X
// server, as a user's does, so that the window manager sees it.
namespace {

constexpr int WaitMs = 15000;
const QString Maximize = QStringLiteral("Maximize");
const QString Restore = QStringLiteral("Restore");
// The fault these look for comes about one time in two to ten: several rounds.
constexpr int Rounds = 8;

QString text(const QRect &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Where the X server shows `window` once it has settled: the same answer
// twice in a row.
QRect settledGeometry(const QWidget *window)
{
    QRect last = XServerInput::shownGeometry(window);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        const QRect now = XServerInput::shownGeometry(window);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Empty when Qt's idea of where `window` is agrees with the X server's.
QString placeDisagreement(const QWidget *window)
{
    const QRect shown = settledGeometry(window);
    if (window->geometry() == shown)
        return QString();
    return QStringLiteral("the X server shows it at %1, Qt holds %2").arg(text(shown), text(window->geometry()));
}

QAbstractButton *maximiseButton(MainWindow &window)
{
    return window.findChild<QAbstractButton *>(QStringLiteral("m_btnMax"));
}

// A point of the title bar's "Vantora", where the X server shows it.
QPoint titlePoint(MainWindow &window)
{
    auto *title = window.findChild<QLabel *>(QStringLiteral("m_lbTitle_2"));
    return XServerInput::shownPoint(title, title->rect().center());
}

// The notice a dongle event opens on its tab; null when none is shown.
CFlatMessage *shownNotice(const QString &title)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<CFlatMessage *>(window);
        if (box && box->isVisible() && ModalAnswerer::describe(box).title.endsWith(title))
            return box;
    }
    return nullptr;
}

// A flat dialog shown now that is not in `before`; null when none is.
CFlatDialog *newDialog(const QList<QPointer<QWidget>> &before)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<CFlatDialog *>(window);
        if (dialog && dialog->isVisible() && !before.contains(window))
            return dialog;
    }
    return nullptr;
}

// Once started, closes every dialog shown, and those that come after them
// (the port box after the cut box). From a timer, so that it reaches a
// dialog that runs its own event loop.
class DialogCloser
{
public:
    DialogCloser()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(window);
                if (dialog && dialog->isVisible()) {
                    dialog->reject();
                    m_quiet.restart();
                }
            }
        });
    }

    void start()
    {
        m_quiet.start();
        m_timer.start();
    }
    // True once no dialog has come for a second.
    bool waitUntilQuiet()
    {
        return QTest::qWaitFor([this] { return m_quiet.isValid() && m_quiet.elapsed() > 1000; }, WaitMs);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_quiet;
};

// Two tabs, Alpha and Bravo, each on its own simulated dongle and past its
// start-up.
struct TwoTabs
{
    TwoTabs()
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
        settings.setValue(QStringLiteral("Bravo/TabWidgetNumber"), 1);
        settings.sync();
        for (SimulatedDongle *dongle : {&alphaDongle, &bravoDongle}) {
            installLinkBehaviour(*dongle);
            installAppBehaviour(*dongle);
        }
        window = std::make_unique<MainWindow>();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        alpha = TabWindow::tab(*window, QStringLiteral("Alpha"));
        bravo = TabWindow::tab(*window, QStringLiteral("Bravo"));
        started = alpha && bravo && openOnDongle(alpha, alphaDongle) && openOnDongle(bravo, bravoDongle);
    }

    SimulatedDongle alphaDongle;
    SimulatedDongle bravoDongle;
    std::unique_ptr<MainWindow> window;
    MainDongleWidget *alpha = nullptr;
    MainDongleWidget *bravo = nullptr;
    bool exposed = false;
    bool started = false;
};

// Opens the tab's Settings from its toolbar as a user does, drops down the
// first list the dialog shows with a click through the X server, and tells
// what is wrong: the dialog's place as Qt holds it against the X server's,
// the list's popup against the list's box.
QStringList dropDownInSettings(TwoTabs &scene, MainDongleWidget *tab)
{
    QStringList wrong;
    TabWindow::tabs(*scene.window)->setCurrentWidget(tab);
    ModalAnswerer answerer(WaitMs);
    answerer.answerWith([&wrong](QWidget *dialog) {
        if (!QTest::qWaitForWindowExposed(dialog)) {
            wrong << QStringLiteral("the Settings were never shown");
            dialog->close();
            return;
        }
        const QString place = placeDisagreement(dialog);
        if (!place.isEmpty())
            wrong << QStringLiteral("Settings: ") + place;
        QComboBox *list = nullptr;
        for (QComboBox *candidate : dialog->findChildren<QComboBox *>()) {
            if (candidate->isVisible()) {
                list = candidate;
                break;
            }
        }
        if (!list) {
            wrong << QStringLiteral("the Settings show no list");
        } else {
            const QRect box(XServerInput::shownPoint(list, QPoint(0, 0)), list->size());
            XServerInput::click(box.center());
            QWidget *popup = list->view()->window();
            if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, WaitMs)) {
                wrong << QStringLiteral("the list %1 did not drop down").arg(list->objectName());
            } else {
                const QRect dropped = settledGeometry(popup);
                const bool atItsBox = qAbs(dropped.left() - box.left()) <= 4 && dropped.top() <= box.bottom() + 4
                                      && dropped.bottom() >= box.top() - 4;
                if (!atItsBox)
                    wrong << QStringLiteral("the list %1 at %2 dropped down at %3")
                                 .arg(list->objectName(), text(box), text(dropped));
            }
            list->hidePopup();
        }
        static_cast<QDialog *>(dialog)->reject();
    });
    auto *button = tab->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings"));
    if (!button)
        return {QStringLiteral("no Configuration button")};
    button->click();
    if (!answerer.waitUntilAnswered(WaitMs))
        wrong << QStringLiteral("no Settings came");
    return wrong;
}

// The turn through the X server's wheel buttons, as a user turns the wheel.
bool turnThroughTheXServer(QWidget *target, const QPoint &inside, const WheelCases::Turning &turning, bool shifted)
{
    if (!turning.wholeNotches())
        return false;
    return XServerInput::wheel(XServerInput::shownPoint(target, inside), -turning.events * turning.angle / 120,
                               shifted, turning.axis);
}

} // namespace

Q_DECLARE_METATYPE(WheelCases::Case)

class TestWindowManager : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;
    bool m_managed = false;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("No X display: ctest runs this test in a virtual X display where Xvfb is installed.");
        const QString unusable = XServerInput::whyNotUsable();
        if (!unusable.isEmpty())
            QSKIP(qPrintable(unusable));
        m_managed = XServerInput::windowManagerRunning();
        qInfo("%s", m_managed ? "With a window manager" : "Without a window manager");
        ProgramStartup::prepare(*qApp);
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    // A double click on the title maximises, another restores; a drag on the
    // title moves the window by as much as the pointer went.
    void titleBarMaximisesAndMoves()
    {
        ProgramScene scene;
        QVERIFY(scene.exposed);
        MainWindow &window = *scene.window;
        QAbstractButton *maximise = maximiseButton(window);
        QVERIFY(maximise);
        const QRect normal = settledGeometry(&window);
        QCOMPARE(maximise->toolTip(), Maximize);

        QVERIFY(XServerInput::doubleClick(titlePoint(window)));
        QTRY_COMPARE_WITH_TIMEOUT(maximise->toolTip(), Restore, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(XServerInput::shownGeometry(&window), window.screen()->availableGeometry(), WaitMs);
        QCOMPARE(placeDisagreement(&window), QString());

        QVERIFY(XServerInput::doubleClick(titlePoint(window)));
        QTRY_COMPARE_WITH_TIMEOUT(maximise->toolTip(), Maximize, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(XServerInput::shownGeometry(&window), normal, WaitMs);
        QCOMPARE(placeDisagreement(&window), QString());

        const QPoint from = titlePoint(window);
        const QPoint by(-60, 45);
        QVERIFY(XServerInput::drag(from, from + by));
        // A window manager's move follows the pointer from where the drag
        // began, past the drag distance.
        const auto followed = [&] {
            const QRect moved = XServerInput::shownGeometry(&window);
            return moved.size() == normal.size()
                   && (moved.topLeft() - normal.translated(by).topLeft()).manhattanLength()
                          <= QApplication::startDragDistance() + by.manhattanLength() / 10;
        };
        QVERIFY2(QTest::qWaitFor(followed, WaitMs),
                 qPrintable(QStringLiteral("dragged by (%1,%2) from %3 to %4")
                                .arg(by.x())
                                .arg(by.y())
                                .arg(text(normal), text(XServerInput::shownGeometry(&window)))));
        QCOMPARE(maximise->toolTip(), Maximize);
        QCOMPARE(placeDisagreement(&window), QString());
    }

    void aTitlePressTakenByABoxMovesNothing_data()
    {
        // What comes up while the button is held on the main window's title
        // bar; "none": no press on the title bar first.
        QTest::addColumn<QString>("box");
        for (const char *box : {"notice", "peer's request", "cut box", "none"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }

    // A box that comes while the button is held on the title bar takes the
    // release from the window. The press ends with it: a later press on a
    // button of the window, dragged off the button to take the click back,
    // moves nothing, with a window manager and without one.
    void aTitlePressTakenByABoxMovesNothing()
    {
        QFETCH(QString, box);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        MainWindow &window = *scene.window;
        ListsBehaviour *lists = ListsBehaviour::of(scene.dongle);
        QVERIFY(lists);
        const int condix = lists->peerConnects(QByteArray::fromHex("C1C2C3C4C5C6"), 1);
        QVERIFY(condix >= 0);
        QVERIFY(QTest::qWaitFor([&] { return scene.page<CLayerWidget>() != nullptr; }, WaitMs));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect before = settledGeometry(&window);

        if (box != QLatin1String("none")) {
            QList<QPointer<QWidget>> shown;
            for (QWidget *each : QApplication::topLevelWidgets()) {
                if (each->isVisible())
                    shown << each;
            }
            QVERIFY(XServerInput::press(titlePoint(window)));
            QTest::qWait(100);
            // Looked for from a timer: a box that runs its own loop keeps the
            // test's wait from returning until it is closed.
            DialogCloser closer;
            bool released = false;
            QTimer look;
            look.setInterval(50);
            QObject::connect(&look, &QTimer::timeout, [&] {
                CFlatDialog *dialog = newDialog(shown);
                if (!dialog)
                    return;
                look.stop();
                // The box, not the window, gets the release.
                released = QTest::qWaitForWindowExposed(dialog) && XServerInput::release();
                closer.start();
            });
            look.start();
            if (box == QLatin1String("notice"))
                scene.dongle.sendRaw(FrameBuilder::uplink(0xDD, 0x02, 0x04, QByteArray(1, char(5)) + char(condix)));
            else if (box == QLatin1String("peer's request"))
                QVERIFY(lists->peerAsksForParameters(quint8(condix)));
            else
                scene.dongle.vanish();
            QVERIFY2(closer.waitUntilQuiet(), qPrintable(box));
            QVERIFY(released);
        }
        QCOMPARE(settledGeometry(&window), before);

        // A button of the tab that a cut leaves enabled.
        QToolButton *button = nullptr;
        for (QToolButton *each : scene.tab->findChildren<QToolButton *>()) {
            if (each->isVisible() && each->isEnabled() && each->window() == &window) {
                button = each;
                break;
            }
        }
        QVERIFY(button);
        const QPoint from = XServerInput::shownPoint(button, button->rect().center());
        QVERIFY(XServerInput::drag(from, from + QPoint(150, 100)));
        QTest::qWait(300);
        QCOMPARE(text(settledGeometry(&window)), text(before));
        QCOMPARE(window.geometry(), before);
        // Released off the button: no click.
        QTest::qWait(200);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The same dongle event again while its notice is open: the notice grows
    // and stays where it was shown, and Qt knows where it is.
    void aGrowingNoticeStaysWhereItWasShown()
    {
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        // The pairing result comes to a connection's page.
        QVERIFY(scene.openConnection());
        const QString title = QStringLiteral(": Pair Result");
        const QByteArray failed = FrameBuilder::uplink(0xDD, 0x02, 0x04, QByteArray::fromHex("0500"));
        QStringList wrong;
        for (int round = 1; round <= Rounds; ++round) {
            scene.dongle.sendRaw(failed);
            QVERIFY(QTest::qWaitFor([&] { return shownNotice(title); }, WaitMs));
            CFlatMessage *notice = shownNotice(title);
            QVERIFY(QTest::qWaitForWindowExposed(notice));
            const QRect shown = settledGeometry(notice);
            const QString first = placeDisagreement(notice);
            if (!first.isEmpty())
                wrong << QStringLiteral("round %1, shown: %2").arg(round).arg(first);
            scene.dongle.sendRaw(failed);
            auto *message = notice->findChild<QLabel *>(QStringLiteral("m_lbMessage"));
            QVERIFY(message);
            QVERIFY(QTest::qWaitFor(
                [message] { return message->text().contains(QStringLiteral("Came once more while this box was open.")); },
                WaitMs));
            QVERIFY(QTest::qWaitFor([&] { return XServerInput::shownGeometry(notice).size() != shown.size(); }, WaitMs));
            const QRect grown = settledGeometry(notice);
            if (grown.topLeft() != shown.topLeft())
                wrong << QStringLiteral("round %1: shown at %2, grown to %3").arg(round).arg(text(shown), text(grown));
            if (!notice->screen()->availableGeometry().contains(grown))
                wrong << QStringLiteral("round %1: grown to %2, off the screen").arg(round).arg(text(grown));
            const QString after = placeDisagreement(notice);
            if (!after.isEmpty())
                wrong << QStringLiteral("round %1, grown: %2").arg(round).arg(after);
            notice->reject();
            QVERIFY(QTest::qWaitFor([&] { return !shownNotice(title); }, WaitMs));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The wheel turned by the X server over the program's views: the plain
    // wheel goes down (the page's pane where the view cannot), and sideways
    // only in a text with no other way to go; Shift+wheel goes sideways.
    void thePlainWheelGoesDown_data()
    {
        QTest::addColumn<WheelCases::Case>("wheelCase");
        for (const WheelCases::Case &wheelCase : WheelCases::all())
            QTest::newRow(qPrintable(wheelCase.name)) << wheelCase;
    }

    void thePlainWheelGoesDown()
    {
        QFETCH(WheelCases::Case, wheelCase);
        const QStringList wrong = WheelCases::run(wheelCase, turnThroughTheXServer);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // Over every kind of view, the whole notches of the offscreen test's
    // table turned by the X server: Shift+wheel and the wheel tilted
    // sideways go sideways, the plain wheel goes down.
    void everyViewFollowsTheWheel_data()
    {
        QTest::addColumn<WheelCases::Case>("wheelCase");
        for (const WheelCases::Case &wheelCase : WheelCases::everyView()) {
            // The X server's wheel buttons turn whole notches only.
            if (wheelCase.turning.wholeNotches())
                QTest::newRow(qPrintable(wheelCase.name)) << wheelCase;
        }
    }

    void everyViewFollowsTheWheel()
    {
        QFETCH(WheelCases::Case, wheelCase);
        const QStringList wrong = WheelCases::run(wheelCase, turnThroughTheXServer);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // The first Settings a tab opens after another tab's: the dialog is where
    // Qt holds it, and its list drops down at its box.
    void settingsListsDropDownAtTheirBox()
    {
        QStringList wrong;
        for (int round = 1; round <= Rounds; ++round) {
            TwoTabs scene;
            QVERIFY(scene.exposed);
            QVERIFY(scene.started);
            for (MainDongleWidget *tab : {scene.alpha, scene.bravo}) {
                for (const QString &found : dropDownInSettings(scene, tab))
                    wrong << QStringLiteral("round %1, %2: %3").arg(round).arg(tab == scene.alpha ? "Alpha" : "Bravo", found);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
