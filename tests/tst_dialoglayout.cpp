/*
 * Checks with QtTest that the program's windows look whole under its flat style sheet. Dialogs are
 * built directly from a table of makers. Pages and modal dialogs are reached through a
 * ProgramScene, opened as a user would open them; each opener returns the window to examine, or
 * null when the scene already looked at a modal dialog while it was up. Several tests reuse the
 * same data tables and differ only in what they inspect: titles, buttons in sight, cut texts, fit
 * on a small screen, tool tips of icon buttons, and terminal output. initTestCase must run first,
 * because it sets the style sheet, the log and link objects the makers capture, the registered
 * pages and a working folder.
 */
#include "adddevicedialog.h"
#include "addperiodicdevicedialog.h"
#include "allpages.h"
#include "caboutdialog.h"
#include "ccigciswidget.h"
#include "cconfigdonglenamedialog.h"
#include "cconnectionwidget.h"
#include "cflatmessage.h"
#include "cheartbeat.h"
#include "cinputdialog.h"
#include "cmsg.h"
#include "confirmdeletedialog.h"
#include "cselectdongledialog.h"
#include "csettingdialog.h"
#include "csmdilog.h"
#include "cstandardmsgdlg.h"
#include "cupdateconnparams.h"
#include "logmanager.h"
#include "logswtich.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "screensize.h"
#include "searchbox.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_big.h"
#include "simbehaviour_gatt.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simulateddongle.h"
#include "slavebigwidget.h"
#include "textcutfinder.h"
#include "widgetprobe.h"
#include "widgetresources.h"
#include "workingfolder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <optional>

// What a user sees of every flat dialog with the program's style sheet: the
// window's own title is the title bar's text, every button can be seen and
// clicked, and no label is cut.
namespace {

using Maker = std::function<CFlatDialog *()>;
using Scene = ProgramScene;

// Scrolled content may lie outside the view on purpose.
bool insideScrollArea(const QWidget *widget, const QWidget *dialog)
{
    // Starts at the parent and stops before the dialog, so neither the widget itself, the dialog,
    // nor any scroll area above the dialog makes the widget count as scrolled.
    for (const QWidget *up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
    }
    return false;
}

QString describe(const QWidget *widget)
{
    // Class name and object name, as in QPushButton "m_pbOk", so a failure points at one widget;
    // an unnamed widget shows empty quotes.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// What of a window lies off its screen's available area or out of sight:
// the window itself, or a button not inside a scroll area.
QStringList outOfSight(QWidget *window)
{
    // Collects every fault instead of stopping at the first, so one run reports them all.
    QStringList faults;
    // The available area leaves out what the window system reserves, such as a task bar, so a
    // window under it counts as off the screen.
    const QRect screen = window->screen()->availableGeometry();
    // The frame geometry includes the title bar and border the window system draws, so a title bar
    // above the screen's top edge is caught.
    const QRect frame = window->frameGeometry();
    // The whole frame must lie inside; a frame that ends one pixel past the right edge is already
    // a fault.
    if (!screen.contains(frame))
        faults << QStringLiteral("%1 at %2,%3 %4x%5 leaves the screen of %6x%7")
                      .arg(describe(window)).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                      .arg(screen.width()).arg(screen.height());
    // findChildren searches recursively, so buttons of nested pages and panes are checked too.
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // A hidden button cannot be out of sight, and one inside a scroll area can be scrolled to.
        if (!button->isVisible() || insideScrollArea(button, window))
            continue;
        // Built in global coordinates because the screen's area is in global coordinates.
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        // Two tests: the button lies on the screen, and no part of it is clipped or covered. For
        // example, an 80 x 24 button whose bottom 4 px lie under a sibling leaves an 80 x 4 region
        // and is reported.
        if (!screen.contains(place) || !(QRegion(button->rect()) - button->visibleRegion()).isEmpty())
            faults << QStringLiteral("%1 of %2 is not wholly in sight").arg(describe(button), describe(window));
    }
    return faults;
}

// Opens one place; returns the window to look at, or null when the place was
// a modal dialog, looked at while it was up (Scene::checkModal).
using Opener = std::function<QWidget *(Scene &)>;

QWidget *mainWindowOf(Scene &scene)
{
    // The main window as the scene holds it, with nothing more opened on it.
    return scene.window.get();
}

QWidget *advertisingSet(Scene &scene, const QString &type)
{
    // The type is the name the program shows for the set; whatever the scene returns, the test
    // examines.
    return scene.openAdvertisingSet(type);
}

// True when the button shows its icon and no text: a tool button drawn icon
// only (its "..." never shows) or a button without text.
bool showsOnlyItsIcon(const QAbstractButton *button)
{
    // Without an icon the button must show text or nothing, so it is never counted here.
    if (button->icon().isNull())
        return false;
    // Text of only spaces counts as none, whatever kind of button this is.
    if (button->text().trimmed().isEmpty())
        return true;
    const auto *tool = qobject_cast<const QToolButton *>(button);
    // A plain push button with text shows that text next to its icon.
    if (!tool)
        return false;
    Qt::ToolButtonStyle style = tool->toolButtonStyle();
    // FollowStyle leaves the choice to the style, asked here for this very button so the style
    // sheet's choice applies.
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
    // Only icon-only counts; text beside or under the icon names the button already.
    return style == Qt::ToolButtonIconOnly;
}

// Buttons that show only an icon and do not say what they do when the mouse
// rests on them: no tool tip (an accessible name alone is read by a screen
// reader, not shown). Hidden ones count too; they show later.
QStringList unnamedIconButtons(QWidget *window)
{
    // Names collected across all buttons so one failure lists every unnamed one.
    QStringList unnamed;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!showsOnlyItsIcon(button))
            continue;
        // A tool tip of only spaces shows nothing useful and counts as missing.
        if (button->toolTip().trimmed().isEmpty())
            unnamed << TextCutFinder::nameOf(button);
    }
    return unnamed;
}

// Paints every shown button as it looks held down, without clicking it.
void pressEveryButtonLook(QWidget *window)
{
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // Hidden buttons are not painted, so pressing them would show nothing.
        if (!button->isVisible())
            continue;
        // setDown changes only the look and emits no clicked signal, so no action of the button
        // runs.
        button->setDown(true);
        // Grabbing paints the button into a pixmap that is dropped; the point is that the pressed
        // rules of the style sheet get painted and any complaint about them is printed.
        button->grab();
        // Restored so later checks and paints see the normal look.
        button->setDown(false);
    }
}

// What Qt (or anything else) prints on the terminal while this is installed:
// warnings, and the debug lines of the default category, which is where Qt
// tells of a style sheet it cannot read. The test's environment hides debug
// lines; a user's terminal shows them.
class PrintedWarnings
{
public:
    // The list is static, so it is cleared here; otherwise lines of an earlier instance would fail
    // this one.
    PrintedWarnings()
    {
        s_lines.clear();
        // The handler in place before is kept to be put back on destruction.
        m_before = qInstallMessageHandler(&PrintedWarnings::take);
        // Qt applies the new filter to the categories that exist already and to each one created
        // later.
        s_filterBefore = QLoggingCategory::installFilter(&PrintedWarnings::showDefaultDebug);
    }
    ~PrintedWarnings()
    {
        // Undone in the reverse order of installing.
        QLoggingCategory::installFilter(s_filterBefore);
        qInstallMessageHandler(m_before);
    }
    // Copying is removed: a second destructor would put back the old handler and filter again, and
    // both copies would share the one static list.
    PrintedWarnings(const PrintedWarnings &) = delete;
    PrintedWarnings &operator=(const PrintedWarnings &) = delete;

    // Returns a copy, so it may be read while the instance is still installed.
    static QStringList lines() { return s_lines; }

private:
    // The previous filter runs first so its choices stand; then only the category named "default"
    // has its debug lines turned on.
    static void showDefaultDebug(QLoggingCategory *category)
    {
        if (s_filterBefore)
            s_filterBefore(category);
        if (qstrcmp(category->categoryName(), "default") == 0)
            category->setEnabled(QtDebugMsg, true);
    }

    // Nothing is passed on to the previous handler, so while this is installed no message reaches
    // the terminal; each one is kept instead.
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // The test's own window system says this of every window; a desktop one does not.
        if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
            return;
        // Every type except info is recorded with its category first, as in "default: <text>".
        if (type != QtInfoMsg)
            s_lines << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
    }

    // Static because the handler and the filter are plain functions with no object to reach.
    static QStringList s_lines;
    static QLoggingCategory::CategoryFilter s_filterBefore;
    // Per instance, since only the instance restores it.
    QtMessageHandler m_before = nullptr;
};

QLoggingCategory::CategoryFilter PrintedWarnings::s_filterBefore = nullptr;
QStringList PrintedWarnings::s_lines;

} // namespace

// Lets std::function values travel through QVariant, which QTest data columns need.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(Opener)

class TestDialogLayout : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase, after m_link, which is built with
    // it.
    LogManager *m_log = nullptr;
    CMsg *m_link = nullptr;
    // One settings map, shared by every settings dialog the makers build.
    QMap<QString, QVariant> m_settings;
    // Kept empty; the dongle name dialog is given its address.
    QVector<QPair<MainDongleWidget *, QString>> m_tabs;
    // Optional so the folder can be entered in initTestCase and left in cleanupTestCase, before
    // anything else is torn down.
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        // Resources are registered before the style sheet and any widget are built.
        initWidgetResources();
        qApp->setStyleSheet(flatStyleSheet());
        // With an empty style sheet every check would run against the default style, so the whole
        // case fails here.
        QVERIFY(!qApp->styleSheet().isEmpty());
        m_log = new LogManager(QStringLiteral("dialog-layout"));
        m_link = new CMsg(m_log);
        // Pages are registered once for every Scene the tests build.
        registerAllPages();
        // emplace builds the folder in place; entered() tells whether the test now works inside
        // it.
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        // Torn down in the reverse order of initTestCase: folder, pages, then m_link before the
        // m_log it was built with.
        m_folder.reset();
        PageRegistry::unregisterAll();
        delete m_link;
        delete m_log;
    }

    void everyDialogShowsItselfWhole_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("title");
        // Each row gives a maker and the title the dialog's title bar and window must both show.
        QTest::newRow("flat dialog") << Maker([] { return new CFlatDialog(QStringLiteral("Title")); }) << "Title";
        QTest::newRow("message, information") << Maker([] {
            auto *box = new CFlatMessage;
            box->setTitle(QStringLiteral("error"));
            // With yes and no hidden, the box shows the information form with only its OK button.
            box->findChild<QPushButton *>(QStringLiteral("m_pbYes"))->hide();
            box->findChild<QPushButton *>(QStringLiteral("m_pbNo"))->hide();
            return box;
        }) << "error";
        QTest::newRow("message, question") << Maker([] {
            auto *box = new CFlatMessage;
            box->setTitle(QStringLiteral("confirm"));
            // The question form keeps yes and no and hides OK.
            box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->hide();
            return box;
        }) << "confirm";
        // The input dialog is expected to have an empty title.
        QTest::newRow("input") << Maker([] { return new CInputDialog(16, QStringLiteral("12")); }) << "";
        QTest::newRow("selection") << Maker([this] { return new CSelectDongleDialog(m_link, m_log, nullptr); })
                                   << "Select BLE Dongle Target";
        QTest::newRow("settings") << Maker([this] {
            auto *dialog = new CSettingDialog(m_log, &m_settings, nullptr);
            // The description file gives the dialog its fields; without it the settings form would
            // be empty and prove nothing.
            dialog->loadSettingFile(MainDongleWidget::settingsDescriptionPath());
            return dialog;
        }) << "Settings";
        QTest::newRow("command form") << Maker([this] {
            auto *dialog = new CStandardMsgDlg(m_log, QStringLiteral("Register"), QStringLiteral("Register PSM"));
            // The scoped pointer in the test deletes the dialog, so deleting on close is turned
            // off to prevent a second delete.
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            // The form is built before it is shown, so its fields are laid out and checked.
            dialog->buildForm();
            return dialog;
        }) << "Register";
        QTest::newRow("log switch") << Maker([this] { return new LogSwtich(m_link, m_log); }) << "log switch";
        QTest::newRow("add device") << Maker([this] { return new AddDeviceDialog(m_log); }) << "Add Device";
        QTest::newRow("add periodic device") << Maker([this] { return new AddPeriodicDeviceDialog(m_log); })
                                             << "Add Device";
        QTest::newRow("about") << Maker([] { return new CAboutDialog(nullptr); }) << "About";
        QTest::newRow("dongle name") << Maker([this] { return new CConfigDongleNameDialog(&m_tabs); })
                                     << "Config Dongle Name";
        QTest::newRow("search") << Maker([] { return new SearchBox; }) << "search";
        QTest::newRow("connection parameter update request") << Maker([this] {
            // Four parameters given as four-digit hexadecimal text, the form the dialog is built
            // from.
            QMap<QString, QVariant> values;
            values.insert(QStringLiteral("interval_min"), QStringLiteral("0006"));
            values.insert(QStringLiteral("interval_max"), QStringLiteral("0C80"));
            values.insert(QStringLiteral("slave_latency"), QStringLiteral("01F3"));
            values.insert(QStringLiteral("sup_timeout"), QStringLiteral("0C80"));
            auto *dialog = new CUpdateConnParams(m_link, m_log, QStringLiteral("0"),
                                                 QStringLiteral("c6:c5:c4:c3:c2:c1"), values);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            return dialog;
        }) << "Update Connection Parameters";
        QTest::newRow("pairing") << Maker([] {
            auto *dialog = new csmdilog(QStringLiteral("Dongle1 Pairing"));
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            // A long sentence and a six-digit number test that both fit without being cut.
            dialog->setLabelText(QStringLiteral("Please enter the passkey shown on the peer."));
            dialog->setNumberText(QStringLiteral("123456"));
            return dialog;
        }) << "Dongle1 Pairing";
        QTest::newRow("delete confirmation") << Maker([] { return new confirmdeletedialog(nullptr); })
                                             << "confirm delete";
    }

    void everyDialogShowsItselfWhole()
    {
        QFETCH(Maker, make);
        QFETCH(QString, title);
        // The scoped pointer deletes the dialog on every return, including one made by a failed
        // check.
        QScopedPointer<CFlatDialog> dialog(make());
        // m_lbTitle is the text the flat title bar draws.
        QCOMPARE(dialog->m_lbTitle->text(), title);
        QCOMPARE(dialog->windowTitle(), title);

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // Checked again after show, since showing may set the title anew.
        QCOMPARE(dialog->windowTitle(), title);

        // The dialog's own rectangle, so each button's place is mapped into the dialog's
        // coordinates to compare with it.
        const QRect inside = dialog->rect();
        const auto buttons = dialog->findChildren<QAbstractButton *>();
        int seen = 0;
        for (QAbstractButton *button : buttons) {
            if (!button->isVisible() || insideScrollArea(button, dialog.data()))
                continue;
            ++seen;
            const QRect place(button->mapTo(dialog.data(), QPoint(0, 0)), button->size());
            QVERIFY2(inside.contains(place), qPrintable(describe(button)));
            // Nothing clips or covers any part of it.
            QVERIFY2((QRegion(button->rect()) - button->visibleRegion()).isEmpty(), qPrintable(describe(button)));
        }
        // Zero would mean the loop checked nothing, so the test demands at least one button.
        QVERIFY(seen > 0);  // the close button of the title bar at least

        const auto labels = dialog->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // Empty labels show nothing to cut, and labels in a scroll area may lie outside the
            // view on purpose.
            if (!label->isVisible() || label->text().isEmpty() || insideScrollArea(label, dialog.data()))
                continue;
            QVERIFY2((QRegion(label->rect()) - label->visibleRegion()).isEmpty(), qPrintable(describe(label)));
        }
        // Each cut is printed before the check so the log shows all of them, while the failure
        // names only the first.
        const QStringList cuts = TextCutFinder::cutsIn(dialog.data());
        for (const QString &cut : cuts)
            qWarning().noquote() << "cut:" << cut;
        QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("%1 cut texts, the first: %2").arg(cuts.size()).arg(cuts.value(0))));
        // An icon alone names what it does.
        const QStringList unnamed = unnamedIconButtons(dialog.data());
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("no name: %1").arg(unnamed.join(QStringLiteral(", ")))));
    }

    // The main window at its first size: its own title is its title bar's
    // text, and no label of the first dongle's page is cut.
    void mainWindowShowsItselfWhole()
    {
        // No config.ini of an earlier test: the window comes at its first size.
        const WorkingFolder folder;
        // entered() tells whether the test works inside the fresh folder.
        QVERIFY(folder.entered());
        {
            // The screen size is held for this block, so the window is built and shown while it is
            // in force.
            ScreenSize screen(ScreenSize::roomy());
            MainWindow window;
            // The main window's title bar label, found by its object name.
            auto *titleLabel = window.findChild<QLabel *>(QStringLiteral("m_lbTitle_2"));
            QVERIFY(titleLabel);
            QCOMPARE(window.windowTitle(), titleLabel->text());
            QCOMPARE(window.windowTitle(), QStringLiteral("Vantora"));

            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // 1280 x 720 is the first size the window must take on this screen.
            QCOMPARE(window.size(), QSize(1280, 720));
            const QStringList cuts = TextCutFinder::cutsIn(&window);
            for (const QString &cut : cuts)
            qWarning().noquote() << "cut:" << cut;
        QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("%1 cut texts, the first: %2").arg(cuts.size()).arg(cuts.value(0))));
        }
    }

    // Every page and dialog the program shows, opened as a user opens it, at
    // the main window's first size: no text of any of them is cut, and
    // opening none of them changes the window's size.
    void everyPlaceShowsItsTextsWhole_data()
    {
        QTest::addColumn<Opener>("open");
        // A plain function stands in for a lambda; the scene is opened and nothing more.
        QTest::newRow("main window: scanning page, advertising page, logs") << Opener(mainWindowOf);
        QTest::newRow("advertising page, legacy set") << Opener([](Scene &scene) {
            return advertisingSet(scene, QStringLiteral("Legacy Advertising"));
        });
        QTest::newRow("advertising page, extended set") << Opener([](Scene &scene) {
            return advertisingSet(scene, QStringLiteral("Extended Advertising"));
        });
        QTest::newRow("advertising page, periodic set") << Opener([](Scene &scene) {
            return advertisingSet(scene, QStringLiteral("Periodic Advertising"));
        });
        QTest::newRow("new advertising set dialog") << Opener([](Scene &scene) {
            // checkModal runs the click and looks at the dialog while it is up, so the opener
            // returns null.
            return scene.checkModal([&scene] { scene.click(scene.tab->advertisingPage(), "btnAddAdvList"); });
        });
        QTest::newRow("connection page, attributes discovered") << Opener([](Scene &scene) -> QWidget * {
            // The connection is opened first so its attributes can be discovered on it.
            scene.discoverAttributes(scene.openConnection());
            return scene.window.get();
        });
        QTest::newRow("channel request dialog of the connection page") << Opener([](Scene &scene) {
            QWidget *connection = scene.openConnection();
            return scene.checkModal([&scene, connection] { scene.click(connection, "toolButtonAdd"); });
        });
        QTest::newRow("central CIS page") << Opener([](Scene &scene) -> QWidget * {
            scene.openCentralCis();
            return scene.window.get();
        });
        QTest::newRow("CIG parameter dialog") << Opener([](Scene &scene) {
            // The slot is called directly to show the CIS page before its button is clicked.
            scene.tab->connectionWidget()->on_buttonCIGCIS_clicked();
            return scene.checkModal([&scene] { scene.click(scene.page<CCigCisWidget>(), "toolButton_AddCIG"); });
        });
        QTest::newRow("CIS parameter dialog") << Opener([](Scene &scene) {
            scene.tab->connectionWidget()->on_buttonCIGCIS_clicked();
            // Streams are added to a group.
            scene.clickAndAnswer(scene.page<CCigCisWidget>(), "toolButton_AddCIG", QStringLiteral("pushButton_ok"));
            return scene.checkModal([&scene] { scene.click(scene.page<CCigCisWidget>(), "toolButton_AddCIS"); });
        });
        QTest::newRow("create CIS dialog") << Opener([](Scene &scene) {
            scene.openConnection();
            CCigCisWidget *cis = scene.openCentralCis();
            // The first stream is checked only when the page opened; the create button works on
            // checked streams.
            if (cis)
                cis->cisModel()->setData(cis->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            return scene.checkModal([&scene, cis] { scene.click(cis, "toolButton_createCIS"); });
        });
        QTest::newRow("BIG receiver page") << Opener([](Scene &scene) -> QWidget * {
            scene.openBigReceiver();
            return scene.window.get();
        });
        QTest::newRow("BIG parameter dialog of the receiver") << Opener([](Scene &scene) {
            // The success slot is called directly so the receiver's page is there to click on.
            scene.tab->on_masterBIGSucceed(3);
            return scene.checkModal([&scene] { scene.click(scene.page<MasterBIGWidget>(), "toolButton_addBIG"); });
        });
        QTest::newRow("BIS parameter dialog") << Opener([](Scene &scene) {
            QWidget *big = scene.openBigReceiver();
            return scene.checkModal([&scene, big] { scene.click(big, "toolButton_addBIS"); });
        });
        QTest::newRow("BIG broadcaster page") << Opener([](Scene &scene) -> QWidget * {
            scene.openBigBroadcaster();
            return scene.window.get();
        });
        QTest::newRow("BIG parameter dialog of the broadcaster") << Opener([](Scene &scene) {
            scene.tab->on_slaveBIGSucceed(1);
            return scene.checkModal([&scene] { scene.click(scene.page<SlaveBIGWidget>(), "toolButton_addBIG"); });
        });
        QTest::newRow("CIS request dialog") << Opener([](Scene &scene) {
            // The request comes from the simulated dongle, as if from a peer; the dialog it opens
            // is looked at while up.
            return scene.checkModal([&scene] { IsoBehaviour::of(scene.dongle)->requestCis(0, 0x20, 2, 3); });
        });
        QTest::newRow("peripheral CIS page") << Opener([](Scene &scene) -> QWidget * {
            // The answerer is set before the request, so the dialog the request opens is accepted.
            ModalAnswerer answerer;
            answerer.click(QStringLiteral("pushButton_accept"));
            IsoBehaviour::of(scene.dongle)->requestCis(0, 0x20, 2, 3);
            answerer.waitUntilAnswered();
            // QVERIFY returns void and cannot be used in a lambda that returns a widget, so the
            // failure is recorded in the scene for the test to report; the wait is up to 30 s.
            if (!QTest::qWaitFor([&scene] { return scene.page<CisPeripheralPage>(); }, 30000))
                scene.failures << QStringLiteral("no peripheral CIS page");
            return scene.window.get();
        });
        QTest::newRow("LCP test page") << Opener([](Scene &scene) -> QWidget * {
            scene.tab->on_toolButton_lcp_clicked();
            return scene.window.get();
        });
        QTest::newRow("IDT test page") << Opener([](Scene &scene) -> QWidget * {
            scene.tab->on_toolButton_idt_clicked();
            return scene.window.get();
        });
        QTest::newRow("firmware download progress") << Opener([](Scene &scene) -> QWidget * {
            // The progress signal is emitted directly, without a download, so the progress display
            // shows.
            emit scene.tab->firmwareLoader()->sig_progress(1, 51200, 102400);
            return scene.window.get();
        });
        // Each pair is the row's name and the object name of the tool button that opens the
        // dialog.
        const QVector<QPair<const char *, const char *>> toolbar{
            {"selection", "toolButton_selectDongle"},  {"settings", "toolButton_configureSettings"},
            {"PSM registration", "toolButton_registerPSM"}, {"about", "toolButton_about"},
            {"local device information", "toolButton_getInfo"}, {"calibration", "toolButton_RfCalibraion"},
            {"address resolution", "toolButton_address"},
        };
        for (const auto &button : toolbar) {
            // Copied into a byte array captured by value, so each lambda holds its own name after
            // the loop goes on.
            const QByteArray name = button.second;
            QTest::newRow(button.first) << Opener([name](Scene &scene) {
                return scene.checkModal([&scene, name] { scene.click(scene.tab, name.constData()); });
            });
        }
        QTest::newRow("dongle name dialog") << Opener([](Scene &scene) {
            // Adding a dongle tab opens the dongle name dialog.
            return scene.checkModal([&scene] { scene.window->on_addDongleTab(); });
        });
    }

    void everyPlaceShowsItsTextsWhole()
    {
        QFETCH(Opener, open);
        // A new scene per row, so no row sees what an earlier one opened.
        Scene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        const QSize firstSize = scene.window->size();
        // Any other first size would make the growth check below meaningless.
        QCOMPARE(firstSize, QSize(1280, 720));
        QWidget *window = open(scene);
        // Failures the opener recorded are reported before anything is examined.
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        QStringList cuts;
        if (window) {
            QVERIFY(window->isVisible());
            cuts = TextCutFinder::cutsIn(window);
        } else {
            // Null without a checked modal means the click opened no dialog.
            QVERIFY2(scene.modalChecked, "no dialog opened");
            cuts = scene.modalFindings;
        }
        // A page taller or wider than the window has room for pushes the window out,
        // or, where the window keeps to the screen, has to be scrolled.
        if (scene.window->size() != firstSize)
            cuts << QStringLiteral("the main window grew from %1 x %2 to %3 x %4")
                        .arg(firstSize.width()).arg(firstSize.height())
                        .arg(scene.window->width()).arg(scene.window->height());
        // The scroll area that holds the pages, found by its object name.
        auto *pages = scene.window->findChild<QAbstractScrollArea *>(QStringLiteral("m_pageArea"));
        QVERIFY(pages);
        // A short wait lets the layouts settle so the scroll bars' ranges reflect them.
        QTest::qWait(50);
        // A maximum above zero means the content is larger than the view; for example, a page 40
        // px taller than the view gives a vertical maximum of 40.
        if (pages->horizontalScrollBar()->maximum() > 0 || pages->verticalScrollBar()->maximum() > 0)
            cuts << QStringLiteral("the pages scroll %1 px across and %2 px down in the main window")
                        .arg(pages->horizontalScrollBar()->maximum()).arg(pages->verticalScrollBar()->maximum());
        for (const QString &cut : qAsConst(cuts))
            qWarning().noquote() << "cut:" << cut;
        QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("%1 cut texts, the first: %2").arg(cuts.size()).arg(cuts.value(0))));
    }

    // What a page is for lies in sight at the window's first size, without
    // scrolling: a table's titles within the table, a box and its button
    // within the page, a count box with room for a long count.
    void partsLieInSightAtTheFirstSize_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("counts");
        // The object names shared by the LCP and IDT test pages.
        const QStringList testPageParts{"edit_rxnum", "btn_clearrx", "btn_startrx", "edit_txnum", "btn_send"};
        QTest::newRow("LCP test page") << Opener([](Scene &scene) -> QWidget * {
            scene.tab->on_toolButton_lcp_clicked();
            return scene.window.get();
        }) << testPageParts << QStringList{"tableWidget_rxinfo"} << QStringList{"edit_rxnum", "edit_txnum"};
        QTest::newRow("IDT test page") << Opener([](Scene &scene) -> QWidget * {
            scene.tab->on_toolButton_idt_clicked();
            return scene.window.get();
        }) << testPageParts << QStringList{"tableWidget_rxinfo"} << QStringList{"edit_rxnum", "edit_txnum"};
        const QStringList sendParts{"textEdit_sendData", "pushButton_send"};
        QTest::newRow("central CIS page") << Opener([](Scene &scene) -> QWidget * {
            scene.openCentralCis();
            return scene.window.get();
        }) << sendParts << QStringList() << QStringList();
        QTest::newRow("BIG broadcaster page") << Opener([](Scene &scene) -> QWidget * {
            scene.openBigBroadcaster();
            return scene.window.get();
        }) << sendParts << QStringList() << QStringList();
    }

    void partsLieInSightAtTheFirstSize()
    {
        QFETCH(Opener, open);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, counts);
        Scene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QWidget *window = open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        // The page the opener brought to the front of the tab widget.
        QWidget *page = scene.tab->pageTabWidget()->currentWidget();
        // A long count, as after hours of packets.
        for (const QString &name : qAsConst(counts)) {
            // shownChild finds the named child among those shown on the page.
            auto *count = qobject_cast<QLineEdit *>(WidgetProbe::shownChild(page, name));
            QVERIFY2(count, qPrintable(name));
            // Seven digits, so a box sized for a short count fails the width check below.
            count->setText(QStringLiteral("1234567"));
        }
        QTest::qWait(50);
        // The long count must not widen the window.
        QCOMPARE(scene.window->size(), QSize(1280, 720));
        // Looked for until the page is laid out: a loaded machine lays it out later.
        const auto partsOutOfSight = [&] {
            QStringList hidden;
            for (const QString &name : qAsConst(parts)) {
                QWidget *part = WidgetProbe::shownChild(page, name);
                if (!part || !(QRegion(part->rect()) - part->visibleRegion()).isEmpty())
                    hidden << QStringLiteral("%1 is not wholly in sight").arg(name);
            }
            return hidden;
        };
        QStringList hidden;
        // Retried up to 10 s; each try stores its list, so the failure message names what was
        // hidden at the last try.
        QTRY_VERIFY2_WITH_TIMEOUT((hidden = partsOutOfSight()).isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))),
                                  10000);
        for (const QString &name : qAsConst(tables)) {
            auto *table = qobject_cast<QTableView *>(WidgetProbe::shownChild(page, name));
            QVERIFY2(table, qPrintable(name));
            QHeaderView *header = table->horizontalHeader();
            for (int column = 0; column < header->count(); ++column) {
                // A negative position means the column starts left of the view; its right edge
                // must end within the viewport, so a column at 300 px, 120 px wide in a 400 px
                // view ends at 420 and fails.
                const int left = header->sectionViewportPosition(column);
                QVERIFY2(left >= 0 && left + header->sectionSize(column) <= header->viewport()->width(),
                         qPrintable(QStringLiteral("%1: the title \"%2\" is cut by the table's edge").arg(name)
                                        .arg(table->model()->headerData(column, Qt::Horizontal).toString())));
                // A section narrower than its size hint cuts its title.
                QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                         qPrintable(QStringLiteral("%1: column %2 is narrower than its title").arg(name).arg(column)));
            }
        }
        for (const QString &name : qAsConst(counts)) {
            auto *count = qobject_cast<QLineEdit *>(WidgetProbe::shownChild(page, name));
            // The box must be strictly wider than the text's advance in its own font; borders and
            // margins are not added.
            QVERIFY2(count->width() > count->fontMetrics().horizontalAdvance(count->text()),
                     qPrintable(QStringLiteral("%1 cuts its count").arg(name)));
        }
        // A slow machine may still be laying the page out after the wait above.
        QStringList cuts;
        // cutsShown is retried up to 10 s, keeping the last list for the message.
        QTRY_VERIFY2_WITH_TIMEOUT((cuts = TextCutFinder::cutsShown(window)).isEmpty(),
                                  qPrintable(cuts.join(QStringLiteral(", "))), 10000);
    }

    // On a 1024 x 600 screen every place opens within the screen's available
    // area: the main window with its title bar's buttons, every dialog with
    // its buttons in sight (what does not fit scrolls inside).
    void everyPlaceFitsASmallScreen_data()
    {
        // Reuses every row of the text test, so the same places are opened.
        everyPlaceShowsItsTextsWhole_data();
    }

    void everyPlaceFitsASmallScreen()
    {
        QFETCH(Opener, open);
        // The scene is built for a 1024 x 600 screen.
        Scene scene(QSize(1024, 600));
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        // Each modal dialog is checked while it is up; its faults return in modalFindings.
        scene.inspect = [](QWidget *modal) { return outOfSight(modal); };
        QWidget *window = open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        if (!window)
            QVERIFY2(scene.modalChecked, "no dialog opened");
        QStringList faults = window ? outOfSight(window) : scene.modalFindings;
        // When the opener returned the main window it is checked once; otherwise the main window
        // is checked as well.
        if (window != scene.window.get())
            faults << outOfSight(scene.window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void everyDialogFitsASmallScreen_data()
    {
        everyDialogShowsItselfWhole_data();
    }

    void everyDialogFitsASmallScreen()
    {
        QFETCH(Maker, make);
        // The screen size is set before the dialog is made, so the dialog sizes itself for the
        // small screen.
        ScreenSize screen(QSize(1024, 600));
        QScopedPointer<CFlatDialog> dialog(make());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // A short wait lets the dialog settle into its final place before it is measured.
        QTest::qWait(50);
        const QStringList faults = outOfSight(dialog.data());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // Every button that shows only an icon names what it does, on every
    // page and dialog: the name a tool tip shows, as the README lists them.
    void everyIconButtonNamesItself_data()
    {
        everyPlaceShowsItsTextsWhole_data();
    }

    void everyIconButtonNamesItself()
    {
        QFETCH(Opener, open);
        Scene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        // Every tab visited first: pages build some of their panes when first shown.
        const auto look = [](QWidget *place) {
            TextCutFinder::cutsIn(place);
            return unnamedIconButtons(place);
        };
        // The same look runs on each modal dialog while it is up.
        scene.inspect = look;
        QWidget *window = open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        if (!window)
            QVERIFY2(scene.modalChecked, "no dialog opened");
        const QStringList unnamed = window ? look(window) : scene.modalFindings;
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("no name: %1").arg(unnamed.join(QStringLiteral(", ")))));
    }

    // Opening and looking at every place prints nothing on the terminal: no
    // style sheet Qt cannot read, no layout or painting complaint.
    void noPlacePrintsAWarning_data()
    {
        everyPlaceShowsItsTextsWhole_data();
    }

    void noPlacePrintsAWarning()
    {
        QFETCH(Opener, open);
        // Installed before the scene is built, so warnings printed while building count too.
        PrintedWarnings printed;
        {
            Scene scene;
            QVERIFY(scene.exposed);
            QVERIFY(scene.started);
            // Every tab of the place is shown and painted, pressed looks too.
            scene.inspect = [](QWidget *modal) {
                pressEveryButtonLook(modal);
                TextCutFinder::cutsIn(modal);
                return QStringList();
            };
            QWidget *window = open(scene);
            QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
            if (window) {
                pressEveryButtonLook(window);
                TextCutFinder::cutsIn(window);
            }
        }
        const QStringList lines = PrintedWarnings::lines();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral("\n"))));
    }
};

// QTEST_MAIN builds the application and runs the private slots in order; the moc file is included
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestDialogLayout)
#include "tst_dialoglayout.moc"
