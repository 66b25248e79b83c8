// A dongle unplugged while its tab has a dialog or box open, or something
// running: the window stays usable, the cut is told, and nothing the tab
// still had open or running reaches a port afterwards.

#include "advrig.h"
#include "cadvbasewidget.h"
#include "ccigciswidget.h"
#include "ccommanduiwidget.h"
#include "cconnectionwidget.h"
#include "cdongletabwidget.h"
#include "cdownloadfirmware.h"
#include "cheartbeat.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "cselectdongledialog.h"
#include "cvalidatelineedit.h"
#include "devicestablemodel.h"
#include "dongletabrig.h"
#include "filechooser.h"
#include "firmwarefile.h"
#include "framebuilder.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "portbox.h"
#include "recordinglogger.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_big.h"
#include "simbehaviour_bootloader.h"
#include "simbehaviour_gatt.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "simulateddongle.h"
#include "slavebigwidget.h"
#include "tabdesk.h"
#include "tabpages.h"
#include "tabwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int WaitMs = 30000;
// How long the cut box is waited for: far beyond the port watcher's second.
constexpr int CutWaitMs = 15000;

// Three simulated dongles listed as the machine's ports: Alpha's, Bravo's,
// and a spare that Bravo takes after its own is unplugged. Linked, each port
// is listed under a name of its own that links to its pseudo-terminal, so
// that a dongle can come back under the name it went from.
struct Dongles
{
    explicit Dongles(bool linked = false)
    {
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            SimulatedDongle &dongle = add();
            QString name = dongle.portPath();
            if (linked) {
                name = links.filePath(QStringLiteral("ttySIM%1").arg(i));
                QFile::link(dongle.portPath(), name);
            }
            names << name;
            paths << name;
        }
        qputenv("VANTORA_EXTRA_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    ~Dongles() { qunsetenv("VANTORA_EXTRA_PORTS"); }

    SimulatedDongle &alpha() { return *all.at(0); }
    SimulatedDongle &bravo() { return *all.at(1); }
    SimulatedDongle &spare() { return *all.at(2); }

    // The name the machine lists the dongle's port under.
    QString portOf(const SimulatedDongle &dongle) const
    {
        for (int i = 0; i < names.size(); ++i) {
            if (all.at(size_t(i)).get() == &dongle)
                return names.at(i);
        }
        return dongle.portPath();
    }

    // A new device comes up under the linked name of the dongle `index` (0
    // to 2), as one does after a USB reset or a restart: the same name, another
    // device behind it.
    SimulatedDongle &comeBack(int index)
    {
        SimulatedDongle &dongle = add();
        QFile::remove(names.at(index));
        QFile::link(dongle.portPath(), names.at(index));
        return dongle;
    }

    QTemporaryDir links;
    QStringList names;
    std::vector<std::unique_ptr<SimulatedDongle>> all;
    std::vector<std::unique_ptr<ScanBehaviour>> scans;
    std::vector<std::unique_ptr<SimBootLoader>> loaders;

private:
    SimulatedDongle &add()
    {
        auto dongle = std::make_unique<SimulatedDongle>();
        installLinkBehaviour(*dongle);
        installAppBehaviour(*dongle);
        installListsBehaviour(*dongle);
        installAdvertisingBehaviour(*dongle);
        installL2capBehaviour(*dongle);
        installBigBehaviour(*dongle);
        GattBehaviour::install(*dongle);
        IsoBehaviour::install(*dongle)->setFirstHandle(0x0EFF);
        scans.emplace_back(std::make_unique<ScanBehaviour>(dongle.get()));
        loaders.emplace_back(std::make_unique<SimBootLoader>(*dongle));
        all.emplace_back(std::move(dongle));
        return *all.back();
    }
};

using TabWindow::Answers;
using TabWindow::clickOk;
using TabWindow::CutText;

void closeWindow(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
}

// Two tabs, Alpha and Bravo, each on its own dongle and past its start-up,
// Bravo in front.
class Scene
{
public:
    explicit Scene(bool linked = false)
        : dongles(linked)
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
        settings.setValue(QStringLiteral("Bravo/TabWidgetNumber"), 1);
        settings.sync();
        window = std::make_unique<MainWindow>();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        for (const auto &entry : window->dongles())
            (entry.second == QLatin1String("Alpha") ? alpha : bravo) = entry.first;
        log = new RecordingLogger(QStringLiteral("recorder"), 0);
        bravo->logManager()->addLogger(log);
        started = open(alpha, dongles.alpha()) && open(bravo, dongles.bravo());
        TabWindow::tabs(*window)->setCurrentWidget(bravo);
        // What a tab sends to a dongle it has just opened, and nothing else.
        startUp = dongles.alpha().receivedIds();
        startUp.removeDuplicates();
    }

    template <typename Page>
    Page *page() const
    {
        return TabPages::first<Page>(bravo->pageTabWidget());
    }

    // Presses a button of Bravo's tab as a user does; it may open a modal
    // dialog, answered meanwhile.
    void press(QWidget *scope, const char *name)
    {
        auto *button = scope ? scope->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
        if (!button) {
            failures << QStringLiteral("no button %1").arg(QLatin1String(name));
            return;
        }
        if (button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
        else
            button->click();
    }

    // Presses a button that opens a modal dialog and answers it with its button `answer`.
    void pressAndAnswer(QWidget *scope, const char *name, const QString &answer)
    {
        ModalAnswerer answerer;
        answerer.click(answer);
        press(scope, name);
        if (!answerer.waitUntilAnswered())
            failures << QStringLiteral("no dialog after %1").arg(QLatin1String(name));
        failures << answerer.failures();
    }

    ConnectionPage *openConnection()
    {
        dongles.bravo().sendUplink(ListsBehaviour::connectionEvent(0, 0, QByteArray::fromHex("c1c2c3c4c5c6"), 0, 0));
        if (!QTest::qWaitFor([this] { return page<ConnectionPage>() != nullptr; }, WaitMs))
            failures << QStringLiteral("no connection page");
        return page<ConnectionPage>();
    }

    CCigCisWidget *openCentralCis(bool withCig)
    {
        bravo->connectionWidget()->on_buttonCIGCIS_clicked();
        auto *cis = page<CCigCisWidget>();
        if (withCig)
            pressAndAnswer(cis, "toolButton_AddCIG", QStringLiteral("pushButton_ok"));
        return cis;
    }

    MasterBIGWidget *openBigReceiver(bool withBig)
    {
        bravo->on_masterBIGSucceed(3);
        auto *big = page<MasterBIGWidget>();
        if (withBig) {
            pressAndAnswer(big, "toolButton_addBIG", QStringLiteral("pushButton_ok"));
            if (big && big->bigModel()->rowCount() > 0) {
                const QModelIndex first = big->bigModel()->index(0, 0);
                big->findChild<QTableView *>(QStringLiteral("tableView_BIG"))->setCurrentIndex(first);
                big->on_BIGTableView_changed(first);
            }
        }
        return big;
    }

    // Unplugs Bravo's dongle while `open` is up. The cut box is answered Ok,
    // and the port box that follows connects the spare dongle, as a user who
    // plugs the dongle back would. For the port box itself open at the cut,
    // only the cut box comes, and the open port box connects the spare.
    void cutUnder(QWidget *open)
    {
        const QPointer<QWidget> window(open);
        openTitle = open ? ModalAnswerer::describe(open).title : QString();
        const bool portBox = qobject_cast<CSelectDongleDialog *>(open) != nullptr;
        log->clear();
        ModalAnswerer cut(CutWaitMs);
        const auto cutBox = TabWindow::noting(*this->window, &told, clickOk);
        const auto portBoxAfter =
            TabWindow::noting(*this->window, &told, [this](QWidget *modal) { connectSpare(modal); });
        const auto queueRest = [&cut, portBox, portBoxAfter] {
            if (!portBox)
                cut.answerWith(portBoxAfter);
        };
        // The window open now is no box of the cut: the cut box is the next one.
        cut.answerWith([&cut, window, cutBox, queueRest](QWidget *modal) {
            if (modal == window) {
                cut.answerWith(cutBox);
                queueRest();
                return;
            }
            queueRest();
            cutBox(modal);
        });
        dongles.bravo().vanish();
        cut.waitUntilAnswered(CutWaitMs);
        closedByCut = !window || !window->isVisible();
        usableAfterCut = window && window->isVisible() && window->isEnabled();
        if (portBox && window && window->isVisible())
            connectSpare(window);
        // Left open by the cut: closed here, so that the test goes on.
        if (window && window->isVisible())
            closeWindow(window);
    }

    // Runs `open`, which brings up a modal window of Bravo's tab (at once, or
    // once the dongle asks), and cuts under that window.
    void cutUnderModal(const std::function<void()> &open)
    {
        ModalAnswerer opened(WaitMs);
        opened.answerWith([this](QWidget *window) { cutUnder(window); });
        open();
        if (!opened.waitUntilAnswered(WaitMs))
            failures << QStringLiteral("no window came up");
    }

    // Presses a button of Bravo's tab that opens a modal window, and cuts under it.
    void cutUnderWindowOf(QWidget *scope, const char *button)
    {
        cutUnderModal([this, scope, button] { press(scope, button); });
    }

    void connectSpare(QWidget *modal)
    {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !PortBox::choose(dialog, dongles.spare().portPath())) {
            failures << QStringLiteral("the port box did not list the spare dongle");
            closeWindow(modal);
            return;
        }
        // The probe of the list is not the tab's.
        dongles.spare().clearReceived();
        PortBox::connectButton(dialog)->click();
    }

    // Once Bravo took the spare: what reached it beyond a start-up.
    QStringList sentToSpareBeyondStartUp()
    {
        if (!waitForStartUpAnswers(bravo))
            return {QStringLiteral("no start-up on the spare dongle")};
        // Whatever a continuation would send has had its time to leave.
        QTest::qWait(300);
        QStringList beyond = dongles.spare().receivedIds();
        for (const QString &id : qAsConst(startUp))
            beyond.removeAll(id);
        return beyond;
    }

    // What Bravo's log holds of sends that failed or were refused.
    QStringList failedSends() const
    {
        QStringList failed = log->texts().filter(QStringLiteral("message failed"));
        failed << log->texts().filter(QStringLiteral(" not sent"));
        return failed;
    }

    Dongles dongles;
    std::unique_ptr<MainWindow> window;
    MainDongleWidget *alpha = nullptr;
    MainDongleWidget *bravo = nullptr;
    RecordingLogger *log = nullptr;
    bool exposed = false;
    bool started = false;
    QStringList startUp;
    QStringList failures;
    QString openTitle;
    Answers told;
    bool closedByCut = false;
    bool usableAfterCut = false;

private:
    bool open(MainDongleWidget *tab, SimulatedDongle &dongle)
    {
        if (!tab->isInitialized())
            tab->initWidgets();
        tab->heartBeat()->setInterval(60000);
        tab->link()->setSendInterval(2);
        if (tab->link()->openPort(dongles.portOf(dongle)) != 0)
            return false;
        tab->onConnectionStatusChanged(true);
        return waitForStartUpAnswers(tab);
    }
};

// Opens a window of Bravo's tab as a user does, with what it needs first,
// and unplugs Bravo's dongle while it is up (Scene::cutUnder).
using CutUnder = std::function<void(Scene &)>;

// The visible top-level window of class `className`.
QWidget *shown(const char *className)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits(className))
            return window;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(CutUnder)

class TestDongleTabCut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cutClosesTheTabsWindows_data();
    void cutClosesTheTabsWindows();
    void firmwareChosenAtTheCutIsNotDownloaded_data();
    void firmwareChosenAtTheCutIsNotDownloaded();
    void cutTabForgetsWhatRanOnTheDongle();
    void downloadOwnsItsPortsGoingAndComing_data();
    void downloadOwnsItsPortsGoingAndComing();
    void anotherTabsBoxGoesFirst();
    void twoTabsCutAtOnceWithTheirWindowsOpen();

private:
    TabDesk m_desk;
};

void TestDongleTabCut::initTestCase()
{
    QVERIFY(m_desk.setUp());
}

void TestDongleTabCut::cleanupTestCase()
{
    m_desk.tearDown();
}

void TestDongleTabCut::init()
{
    QVERIFY(m_desk.enterFolder());
}

void TestDongleTabCut::cleanup()
{
    m_desk.leaveFolder();
}

void TestDongleTabCut::cutClosesTheTabsWindows_data()
{
    QTest::addColumn<CutUnder>("cutUnder");
    QTest::addColumn<bool>("staysOpen"); // left open and usable, not closed

    QTest::newRow("port box") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.bravo, "toolButton_selectDongle");
    }) << true;
    const QVector<QPair<const char *, const char *>> toolbar{
        {"settings", "toolButton_configureSettings"},
        {"PSM registration", "toolButton_registerPSM"},
        {"about", "toolButton_about"},
        {"local device information", "toolButton_getInfo"},
        {"RF calibration", "toolButton_RfCalibraion"},
        {"RPA address", "toolButton_address"},
    };
    for (const auto &button : toolbar) {
        const QByteArray name = button.second;
        QTest::newRow(button.first) << CutUnder([name](Scene &scene) {
            scene.cutUnderWindowOf(scene.bravo, name.constData());
        }) << false;
    }
    const QVector<QPair<const char *, int>> lists{{"add device, white list", 0}, {"add device, periodic list", 2}};
    for (const auto &list : lists) {
        const int type = list.second;
        QTest::newRow(list.first) << CutUnder([type](Scene &scene) {
            scene.bravo->findChild<QComboBox *>(QStringLiteral("deviceListType"))->setCurrentIndex(type);
            scene.cutUnderWindowOf(scene.bravo->connectionWidget(), "deviceListAdd");
        }) << false;
    }
    QTest::newRow("search box") << CutUnder([](Scene &scene) {
        scene.press(scene.bravo->connectionWidget(), "buttonSearch");
        scene.cutUnder(shown("SearchBox"));
    }) << false;
    QTest::newRow("log switch") << CutUnder([](Scene &scene) {
        scene.press(scene.bravo->findChild<QWidget *>(QStringLiteral("tab_toolLog")), "m_tbLevel");
        scene.cutUnder(shown("LogSwtich"));
    }) << false;
    QTest::newRow("new advertising set") << CutUnder([](Scene &scene) {
        scene.bravo->pageTabWidget()->setCurrentIndex(1);
        scene.cutUnderWindowOf(scene.bravo->advertisingPage(), "btnAddAdvList");
    }) << false;
    QTest::newRow("create COC") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.openConnection(), "toolButtonAdd");
    }) << false;
    QTest::newRow("peer's channel request") << CutUnder([](Scene &scene) {
        scene.openConnection();
        scene.cutUnderModal([&scene] {
            L2capBehaviour::of(scene.dongles.bravo())->peerRequestsChannels(0, {{0x80, 0x40, 512, 247, 10}});
        });
    }) << false;
    QTest::newRow("peer's parameter update") << CutUnder([](Scene &scene) {
        scene.openConnection();
        scene.cutUnderModal([&scene] {
            scene.dongles.bravo().sendUplink(
                FrameBuilder::frame(0xDD, 0x01, 0x3C, QByteArray::fromHex("180028000000f40100")));
        });
    }) << false;
    QTest::newRow("peer's passkey request") << CutUnder([](Scene &scene) {
        scene.openConnection();
        scene.cutUnderModal([&scene] {
            scene.dongles.bravo().sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, QByteArray::fromHex("010200")));
        });
    }) << false;
    // The GATT page's question "Bravo: Make Pair".
    QTest::newRow("peer's encryption request") << CutUnder([](Scene &scene) {
        scene.openConnection();
        scene.cutUnderModal([&scene] {
            scene.dongles.bravo().sendUplink(FrameBuilder::frame(0xDD, 0x02, 0x06, QByteArray::fromHex("0000")));
        });
        if (scene.openTitle != QLatin1String("Bravo: Make Pair"))
            scene.failures << QStringLiteral("\"%1\" came up instead of Make Pair").arg(scene.openTitle);
    }) << false;
    QTest::newRow("peer's CIS request") << CutUnder([](Scene &scene) {
        scene.cutUnderModal([&scene] { IsoBehaviour::of(scene.dongles.bravo())->requestCis(0, 0x20, 2, 3); });
    }) << false;
    QTest::newRow("CIG parameters") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.openCentralCis(false), "toolButton_AddCIG");
    }) << false;
    QTest::newRow("CIS parameters") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.openCentralCis(true), "toolButton_AddCIS");
    }) << false;
    QTest::newRow("create CIS") << CutUnder([](Scene &scene) {
        scene.openConnection();
        CCigCisWidget *cis = scene.openCentralCis(true);
        scene.pressAndAnswer(cis, "toolButton_AddCIS", QStringLiteral("pushButton_ok"));
        scene.press(cis, "toolButton_setCIG");
        if (!QTest::qWaitFor([cis] { return !cis->cisModel()->records().value(0).cisHandle.isEmpty(); }, WaitMs))
            scene.failures << QStringLiteral("the CIS got no handle");
        cis->cisModel()->setData(cis->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        scene.cutUnderWindowOf(cis, "toolButton_createCIS");
        if (!scene.openTitle.endsWith(QLatin1String("Create CIS Connection")))
            scene.failures << QStringLiteral("\"%1\" came up instead of Create CIS").arg(scene.openTitle);
    }) << false;
    QTest::newRow("BIG parameters, receiver") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.openBigReceiver(false), "toolButton_addBIG");
    }) << false;
    QTest::newRow("BIS parameters") << CutUnder([](Scene &scene) {
        scene.cutUnderWindowOf(scene.openBigReceiver(true), "toolButton_addBIS");
    }) << false;
    QTest::newRow("BIG parameters, broadcaster") << CutUnder([](Scene &scene) {
        scene.bravo->on_slaveBIGSucceed(1);
        scene.cutUnderWindowOf(scene.page<SlaveBIGWidget>(), "toolButton_addBIG");
    }) << false;
    // A notice box of a page: its parent is greyed with the tab.
    QTest::newRow("LCP test page's refusal") << CutUnder([](Scene &scene) {
        scene.bravo->on_toolButton_lcp_clicked();
        auto *page = scene.page<TestModePage>();
        if (auto *frequency = page ? page->findChild<QLineEdit *>(QStringLiteral("edit_frequency")) : nullptr)
            frequency->clear();
        scene.cutUnderWindowOf(page, "btn_startlcp");
    }) << false;
    // A typed value's refusal is shown over the main window, not over the
    // page: the tab finds it through the field it is about.
    QTest::newRow("LCP page's typed frequency refused") << CutUnder([](Scene &scene) {
        scene.bravo->on_toolButton_lcp_clicked();
        auto *page = scene.page<TestModePage>();
        if (auto *frequency = page ? page->findChild<QLineEdit *>(QStringLiteral("edit_frequency")) : nullptr)
            frequency->setText(QStringLiteral("24,02"));
        scene.cutUnderWindowOf(page, "btn_startlcp");
        if (scene.openTitle != QLatin1String("Bravo: ERROR"))
            scene.failures << QStringLiteral("\"%1\" came up instead of the refusal").arg(scene.openTitle);
    }) << false;
    QTest::newRow("GAP page's typed power refused") << CutUnder([](Scene &scene) {
        auto *connection = qobject_cast<CLayerWidget *>(scene.openConnection());
        if (connection)
            connection->tabWidget()->setCurrentIndex(1);
        CCommandUiWidget *power = nullptr;
        for (CCommandUiWidget *form : connection ? connection->findChildren<CCommandUiWidget *>()
                                                 : QList<CCommandUiWidget *>()) {
            if (form->getCmdName() == QLatin1String("RF TX Power Set"))
                power = form;
        }
        if (!power) {
            scene.failures << QStringLiteral("no RF TX Power Set form");
            return;
        }
        power->findChild<CValidateLineEdit *>()->setText(QStringLiteral("4,5"));
        scene.cutUnderModal([power] { power->on_btn_command_clicked(); });
        if (scene.openTitle != QLatin1String("Bravo: ERROR"))
            scene.failures << QStringLiteral("\"%1\" came up instead of the refusal").arg(scene.openTitle);
    }) << false;
    QTest::newRow("advertising page's typed interval refused") << CutUnder([](Scene &scene) {
        scene.bravo->pageTabWidget()->setCurrentIndex(1);
        QWidget *page = scene.bravo->advertisingPage();
        AdvPageDriver::addSet(page, QStringLiteral("Legacy Advertising"), 0);
        AdvPageDriver::press(page, 0);
        QWidget *form = AdvPageDriver::shownForm(page);
        if (auto *interval = form ? form->findChild<QLineEdit *>(QStringLiteral("le_intvmin")) : nullptr)
            interval->setText(QStringLiteral("20,5"));
        scene.cutUnderWindowOf(page, "btnStartAdv");
        if (scene.openTitle != QLatin1String("Bravo: ERROR"))
            scene.failures << QStringLiteral("\"%1\" came up instead of the refusal").arg(scene.openTitle);
    }) << false;
}

// Whatever window of Bravo's tab is open when its dongle is unplugged: the cut
// box "Bravo: ERROR" comes with Bravo in front, then the port box; the window
// is closed (the port box alone stays, usable); once Bravo has taken another
// dongle, nothing the closed window would have sent reaches it.
void TestDongleTabCut::cutClosesTheTabsWindows()
{
    QFETCH(CutUnder, cutUnder);
    QFETCH(bool, staysOpen);
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);

    cutUnder(scene);
    QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join("; ")));

    QCOMPARE(scene.told.size(), staysOpen ? 1 : 2);
    QCOMPARE(scene.told.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(scene.told.at(0).seen.text, CutText);
    QCOMPARE(scene.told.at(0).tabInFront, QStringLiteral("Bravo"));
    if (!staysOpen) {
        QCOMPARE(scene.told.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
        QCOMPARE(scene.told.at(1).tabInFront, QStringLiteral("Bravo"));
    }
    QVERIFY2(staysOpen ? scene.usableAfterCut : scene.closedByCut, qPrintable(scene.openTitle));

    // Bravo works on the spare dongle; the window is free again.
    QTRY_VERIFY_WITH_TIMEOUT(scene.bravo->link()->isOpen(), WaitMs);
    QCOMPARE(scene.bravo->portName(), scene.dongles.spare().portPath());
    const QStringList beyond = scene.sentToSpareBeyondStartUp();
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(", ")));
    QCOMPARE(scene.failedSends(), QStringList());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(scene.bravo->pageTabWidget()->isEnabled());
    QVERIFY(scene.alpha->link()->isOpen());
}

void TestDongleTabCut::firmwareChosenAtTheCutIsNotDownloaded_data()
{
    // Where the cut comes: "dialog", the program's own file dialog, closed by
    // the cut; "chooser", a file chooser that returns the file after the cut,
    // as a user who goes on choosing would; "question", the question after it.
    QTest::addColumn<QString>("at");
    QTest::newRow("file dialog") << QStringLiteral("dialog");
    QTest::newRow("file chosen after the cut") << QStringLiteral("chooser");
    QTest::newRow("question") << QStringLiteral("question");
}

// The firmware file chooser, or the question after it, is up when Bravo's
// dongle is unplugged; the user goes on, having plugged the dongle back: no
// download starts, neither on the gone port nor on the dongle now attached.
void TestDongleTabCut::firmwareChosenAtTheCutIsNotDownloaded()
{
    QFETCH(QString, at);
    const bool inTheChooser = at == QLatin1String("chooser");
    const bool inTheDialog = at == QLatin1String("dialog");
    if (at == QLatin1String("question") && !cDownLoadFirmWare::usesStandInBootImages())
        QSKIP("built with the real boot images: no question is asked");
    qunsetenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE");
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);

    // A file chosen after the cut is refused in a box, which is read; a
    // question the cut left open is answered Yes, as a user who goes on would.
    QList<ModalAnswerer::Seen> after;
    ModalAnswerer answerer(CutWaitMs);
    const auto readAfter = [&after](QWidget *box) {
        after << ModalAnswerer::describe(box);
        clickOk(box);
    };
    const QString firmware = m_desk.firmware();
    bool chooserAnswered = false;
    if (inTheDialog) {
        answerer.answerWith([&](QWidget *dialog) {
            chooserAnswered = qobject_cast<QFileDialog *>(dialog) != nullptr;
            scene.cutUnder(dialog);
        });
    } else {
        setFileChooser([&](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            if (inTheChooser) {
                scene.cutUnder(nullptr);
                answerer.answerWith(readAfter);
            }
            chooserAnswered = true;
            return firmware;
        });
    }
    if (at == QLatin1String("question")) {
        answerer.answerWith([&](QWidget *question) {
            scene.cutUnder(question);
            if (question && question->isVisible())
                QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("m_pbYes")), Qt::LeftButton);
        });
    }
    scene.press(scene.bravo, "toolButton_download");
    QVERIFY(answerer.waitUntilAnswered(CutWaitMs));
    QVERIFY(chooserAnswered);
    QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join("; ")));

    QCOMPARE(scene.told.size(), 2);
    QCOMPARE(scene.told.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(scene.told.at(0).seen.text, CutText);
    QCOMPARE(scene.told.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
    QTRY_VERIFY_WITH_TIMEOUT(scene.bravo->link()->isOpen(), WaitMs);
    QCOMPARE(scene.bravo->portName(), scene.dongles.spare().portPath());
    QVERIFY(!scene.bravo->isDownloading());
    QCOMPARE(scene.sentToSpareBeyondStartUp().filter(QStringLiteral("QK@")), QStringList());
    if (inTheChooser) {
        // The file came after the cut: told, in the dongle's name.
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.at(0).title, QStringLiteral("Bravo: Download Firmware"));
        QCOMPARE(after.at(0).text, QStringLiteral("The dongle's connection was cut while the file was chosen: "
                                                  "nothing was sent to it.\nOpen its port with \"Select BLE Dongle "
                                                  "Target\", then download again."));
    } else {
        // The dialog or the question went with the cut, whose box told it.
        QVERIFY2(scene.closedByCut, qPrintable(scene.openTitle));
        QVERIFY(after.isEmpty());
    }
    QVERIFY(!QApplication::activeModalWidget());
}

// Bravo scans, advertises and has a connection when its dongle is unplugged:
// from then on its pages show nothing running, so the settings screen does
// not take the tab for busy, and nothing is sent for what ran.
void TestDongleTabCut::cutTabForgetsWhatRanOnTheDongle()
{
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    auto *scan = scene.bravo->connectionWidget()->findChild<QToolButton *>(QStringLiteral("buttonScan"));
    scene.bravo->pageTabWidget()->setCurrentIndex(0);
    scene.press(scene.bravo->connectionWidget(), "buttonScan");
    QTRY_COMPARE_WITH_TIMEOUT(scan->text(), QStringLiteral("Stop Scan"), WaitMs);
    scene.bravo->pageTabWidget()->setCurrentIndex(1);
    QWidget *advertising = scene.bravo->advertisingPage();
    auto *start = advertising->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    AdvPageDriver::startSet(advertising, QStringLiteral("Legacy Advertising"), 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("Stop Advertising"), WaitMs);
    QVERIFY(scene.openConnection());
    QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join("; ")));
    QVERIFY(scene.bravo->isBusy());

    // The cut box, then the port box, which is closed: Bravo stays without a port.
    scene.log->clear();
    Answers told;
    ModalAnswerer cut(CutWaitMs);
    cut.answerWith(TabWindow::noting(*scene.window, &told, clickOk));
    cut.answerWith(TabWindow::noting(*scene.window, &told, closeWindow));
    scene.dongles.bravo().vanish();
    QVERIFY(cut.waitUntilAnswered(CutWaitMs));
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(told.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));

    QVERIFY(!scene.bravo->link()->isOpen());
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QVERIFY(!scene.bravo->advertisingPage()->isAdvertising());
    QCOMPARE(start->text(), QStringLiteral("Start Advertising"));
    QVERIFY(!scene.page<ConnectionPage>());
    QVERIFY(!scene.bravo->isBusy());
    QVERIFY(!scene.bravo->heartBeat()->isRunning());
    QTest::qWait(300);
    QCOMPARE(scene.failedSends(), QStringList());
    QVERIFY(!QApplication::activeModalWidget());
    // Alpha's dongle was not touched.
    QVERIFY(scene.alpha->link()->isOpen());
}

void TestDongleTabCut::downloadOwnsItsPortsGoingAndComing_data()
{
    QTest::addColumn<int>("command");    // the dongle goes once it has answered this boot-loader frame
    QTest::addColumn<int>("occurrence"); // of the frame over the whole download
    QTest::addColumn<int>("backAfterMs"); // a device comes back under the port's name; -1: none
    QTest::addColumn<QString>("told");   // the box that comes; empty: none
    QTest::addColumn<bool>("choose");    // the port box follows it
    // The new firmware restarts the dongle, which takes its port with it. The
    // spare answers as Bravo's did, so it cannot be told from Bravo's dongle,
    // nor can the device back under the name, on a node of its own: the user
    // chooses.
    const QString stayedAway = QStringLiteral("The firmware download finished, but the dongle did not come back on "
                                              "%1.\nA dongle of its kind answers on ");
    const QString backBesideSpare = QStringLiteral("The firmware download finished, and a dongle answers on %1 "
                                                   "again.\nDongles of its kind answer on %1, ");
    QTest::newRow("restarted, back under its name") << 0x02 << 2 << 1500 << backBesideSpare << true;
    QTest::newRow("restarted, stays away") << 0x02 << 2 << -1 << stayedAway << true;
    // Pulled out while the boot image is flashed.
    QTest::newRow("pulled during the download") << 0x24 << 20 << -1
                                                 << QStringLiteral("The firmware download stopped: the port %1 was "
                                                                   "lost.\n")
                                                 << false;
}

// Bravo scans, then downloads firmware; its dongle's port goes during the
// download or as the new firmware restarts it, and the port watcher notices.
// The download tells what became of it, alone: no cut box, and a port box
// only where a dongle of its kind is left for the user to choose; a device
// back under its port's name beside the spare is one of them; a dongle that
// stays away leaves the tab as a cut does, its scan forgotten.
void TestDongleTabCut::downloadOwnsItsPortsGoingAndComing()
{
    QFETCH(int, command);
    QFETCH(int, occurrence);
    QFETCH(int, backAfterMs);
    QFETCH(QString, told);
    QFETCH(bool, choose);
    qputenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE", "1");
    const QString firmware = m_desk.firmware();
    setFileChooser([firmware](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        return firmware;
    });
    Scene scene(true);
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    const QString port = scene.dongles.portOf(scene.dongles.bravo());
    CConnectionWidget *scanning = scene.bravo->connectionWidget();
    auto *scan = scanning->findChild<QToolButton *>(QStringLiteral("buttonScan"));
    ScanBehaviour *reports = scene.dongles.scans.at(1).get();
    reports->setAdvertisers(ScanBehaviour::sampleAdvertisers(3));
    reports->setReportsPerSecond(20);
    scene.press(scanning, "buttonScan");
    QTRY_COMPARE_WITH_TIMEOUT(scan->text(), QStringLiteral("Stop Scan"), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(scanning->devicesModel()->rowCount() > 0, WaitMs);
    // The boot loader sends nothing but its answers.
    reports->setReportsPerSecond(0);

    scene.dongles.loaders.at(1)->vanishAfter(quint16(command), occurrence);
    Answers boxes;
    ModalAnswerer answerer(WaitMs);
    for (int i = 0; i < 3; ++i)
        answerer.answerWith(TabWindow::noting(*scene.window, &boxes, [](QWidget *modal) {
            if (qobject_cast<CSelectDongleDialog *>(modal))
                closeWindow(modal);
            else
                clickOk(modal);
        }));
    scene.press(scene.bravo, "toolButton_download");
    QVERIFY(scene.bravo->isDownloading());
    QTRY_VERIFY_WITH_TIMEOUT(scene.dongles.bravo().hasVanished(), WaitMs);
    SimulatedDongle *back = nullptr;
    if (backAfterMs >= 0) {
        QTest::qWait(backAfterMs);
        back = &scene.dongles.comeBack(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!scene.bravo->isDownloading(), WaitMs);
    // Time for the port watcher to notice what is left, and for any box to come.
    QTest::qWait(2500);
    QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join("; ")));

    QStringList titles;
    for (const TabWindow::Answered &box : qAsConst(boxes))
        titles << box.seen.title;
    QCOMPARE(titles.size(), (told.isEmpty() ? 0 : 1) + (choose ? 1 : 0));
    if (!told.isEmpty()) {
        QCOMPARE(boxes.at(0).seen.title, QStringLiteral("Bravo: Download Firmware"));
        QVERIFY2(boxes.at(0).seen.text.startsWith(told.arg(port)), qPrintable(boxes.at(0).seen.text));
        QCOMPARE(boxes.at(0).tabInFront, QStringLiteral("Bravo"));
    }
    if (choose) {
        QCOMPARE(boxes.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
        QCOMPARE(boxes.at(1).tabInFront, QStringLiteral("Bravo"));
        // Offered, never opened: the spare was only asked what it is.
        const QStringList ids = scene.dongles.spare().receivedIds();
        QCOMPARE(ids.filter(QStringLiteral("00@00")), ids);
    }
    if (back) {
        // Offered beside the spare, never opened.
        const QStringList ids = back->receivedIds();
        QVERIFY(!ids.isEmpty());
        QCOMPARE(ids.filter(QStringLiteral("00@00")), ids);
    }
    QVERIFY(!scene.bravo->link()->isOpen());
    QVERIFY(scene.bravo->findChild<QToolButton *>(QStringLiteral("toolButton_selectDongle"))->isEnabled());
    // Whatever its end, the scan that ran before is forgotten.
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    QCOMPARE(scanning->devicesModel()->rowCount(), 0);
    QVERIFY(!scene.bravo->isBusy());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(scene.alpha->link()->isOpen());
}

// Alpha's About box is up, and a peer's CIS request to Bravo came over it,
// when Bravo's dongle is unplugged: Bravo's request closes at once; Alpha's
// box is Alpha's own and stays, and Bravo's cut box comes once it is closed.
void TestDongleTabCut::anotherTabsBoxGoesFirst()
{
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    TabWindow::tabs(*scene.window)->setCurrentWidget(scene.alpha);

    Answers told;
    bool requestClosed = false;
    bool aboutStayed = false;
    ModalAnswerer boxes(CutWaitMs);
    ModalAnswerer request(CutWaitMs);
    const auto cutUnderRequest = [&](QWidget *window) {
        const QPointer<QWidget> asked(window);
        scene.dongles.bravo().vanish();
        if (!QTest::qWaitFor([&] { return !scene.bravo->link()->isOpen(); }, CutWaitMs))
            return;
        // Time for a cut box that would not wait.
        QTest::qWait(300);
        requestClosed = !asked || !asked->isVisible();
        QWidget *about = QApplication::activeModalWidget();
        aboutStayed = about && about->inherits("CAboutDialog") && about->isEnabled();
    };
    ModalAnswerer about(CutWaitMs);
    about.answerWith([&](QWidget *window) {
        // The About box is up now: the request is the next window.
        request.answerWith([&, window](QWidget *modal) {
            if (modal == window)
                request.answerWith(cutUnderRequest);
            else
                cutUnderRequest(modal);
        });
        IsoBehaviour::of(scene.dongles.bravo())->requestCis(0, 0x20, 2, 3);
        request.waitUntilAnswered(CutWaitMs);
        closeWindow(window);
        for (int i = 0; i < 2; ++i) {
            boxes.answerWith(TabWindow::noting(*scene.window, &told, [&told](QWidget *modal) {
                if (told.size() == 1)
                    clickOk(modal);
                else
                    closeWindow(modal);
            }));
        }
    });
    scene.press(scene.alpha, "toolButton_about");
    QVERIFY(about.waitUntilAnswered(CutWaitMs));
    QVERIFY(request.allAnswered());
    QVERIFY(boxes.waitUntilAnswered(CutWaitMs));
    QVERIFY(requestClosed);
    QVERIFY(aboutStayed);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(told.at(0).seen.text, CutText);
    QCOMPARE(told.at(0).tabInFront, QStringLiteral("Bravo"));
    QCOMPARE(told.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
    QVERIFY(scene.alpha->link()->isOpen());
    QVERIFY(!QApplication::activeModalWidget());
}

// Bravo's settings are open and a peer's CIS request to Alpha came over them
// when both dongles are unplugged at once: both windows close, and each tab
// tells its cut in turn, with its own name and in front.
void TestDongleTabCut::twoTabsCutAtOnceWithTheirWindowsOpen()
{
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);

    QPointer<QWidget> settings;
    QPointer<QWidget> request;
    Answers told;
    const auto box = TabWindow::noting(*scene.window, &told, [&told](QWidget *modal) {
        if (told.size() % 2)
            clickOk(modal);
        else
            closeWindow(modal);
    });
    ModalAnswerer cut(CutWaitMs);
    std::function<void(QWidget *)> boxOfTheCut = [&](QWidget *modal) {
        if (modal == request || modal == settings) {
            cut.answerWith(boxOfTheCut);
            return;
        }
        box(modal);
    };
    ModalAnswerer opened(WaitMs);
    opened.answerWith([&](QWidget *window) {
        settings = window;
        IsoBehaviour::of(scene.dongles.alpha())->requestCis(0, 0x20, 2, 3);
    });
    opened.answerWith([&](QWidget *window) {
        request = window;
        // The request and the settings open now are no boxes of the cut: the
        // cut closes them, and either may be the one in front for a moment
        // while the other tab's cut is still to come.
        for (int i = 0; i < 4; ++i)
            cut.answerWith(boxOfTheCut);
        scene.dongles.alpha().vanish();
        scene.dongles.bravo().vanish();
        cut.waitUntilAnswered(CutWaitMs);
    });
    scene.press(scene.bravo, "toolButton_configureSettings");
    QVERIFY(opened.waitUntilAnswered(WaitMs));
    QVERIFY(cut.waitUntilAnswered(CutWaitMs));
    QVERIFY(!settings || !settings->isVisible());
    QVERIFY(!request || !request->isVisible());
    TabWindow::checkCutsToldInTurn(told, {"Alpha", "Bravo"});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestDongleTabCut)
#include "tst_dongletabcut.moc"
