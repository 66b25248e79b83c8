#include "ccommand.h"
#include "cconnectionwidget.h"
#include "cdongletabwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "commandnames.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "pagetabs.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "terminationwatcher.h"
#include "testmodepages.h"
#include "uplinkrouter.h"
#include "workingfolder.h"

#include <QFrame>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

// What a stand-in page was asked by its tab.
struct StandInState
{
    // Makes the type polymorphic and keeps deletion through a StandInState pointer well defined.
    virtual ~StandInState() = default;
    // Close or disconnect requests; a close button that only asks the page must raise this to
    // exactly 1 per click.
    int closeAsks = 0;
    // Times stopMode ran; a test-mode close button must raise it to 1 before its tab goes.
    int modeStops = 0;
    // While true, canClose refuses, so the tab has to show its refusal and keep the page.
    bool busy = false;
};

// Reports a fixed peer address, which the tab shows as "Peer Address: ..." in its title, and
// counts disconnect requests without ending any link.
class StandInConnection : public ConnectionPage, public StandInState
{
public:
    // open() passes role 0 and condix 1 for a central connection, and role 1 and condix 2 for a
    // peripheral one.
    StandInConnection(uint8_t condix, uint8_t role) : m_condix(condix), m_role(role) {}
    uint8_t condix() const override { return m_condix; }
    uint8_t role() const override { return m_role; }
    QString peerAddress() const override { return QStringLiteral("aa:bb:cc:dd:ee:ff"); }
    void disconnect() override { ++closeAsks; }

private:
    uint8_t m_condix;
    uint8_t m_role;
};

class StandInCigCis : public CigCisPage, public StandInState
{
public:
    using CigCisPage::CigCisPage;
    // Refusing while busy drives the RefusesWhileBusy rows of hostedKinds.
    bool canClose() const override { return !busy; }
};

class StandInBigReceiver : public BigReceiverPage, public StandInState
{
public:
    using BigReceiverPage::BigReceiverPage;
    void setSyncValue(quint16) override {}
    bool canClose() const override { return !busy; }
};

class StandInBigBroadcaster : public BigBroadcasterPage, public StandInState
{
public:
    using BigBroadcasterPage::BigBroadcasterPage;
    void setAdvertisingSetText(const QString &) override {}
    bool canClose() const override { return !busy; }
};

class StandInCisPeripheral : public CisPeripheralPage, public StandInState
{
public:
    using CisPeripheralPage::CisPeripheralPage;
    // The same handle as the low byte of the handle open() passes to openSlaveCisPage.
    quint64 cisHandle() const override { return 0x21; }
    // Counted as a close request: the CIS peripheral row expects the page to be asked, not
    // removed.
    void onSlaveDisconnect() override { ++closeAsks; }
};

class StandInTestMode : public TestModePage, public StandInState
{
public:
    using TestModePage::TestModePage;
    // Counts instead of sending anything, so the StopsMode rows can check the stop ran once.
    void stopMode() override { ++modeStops; }
    void onRcvMsg(QByteArray) override {}
};

// Closing steps the running stand-in had, over all its pages.
int runningStandInStops = 0;
// Frames a running stand-in heard after its closing step.
int runningStandInFramesAfterStop = 0;

// A page that leaves something running on the dongle until its closing step
// stops it, as a test mode does. It is hosted under the broadcaster's kind,
// which the dongle tab names only where it opens it: nothing on the close,
// quit or signal paths knows it.
class StandInRunningPage : public BigBroadcasterPage
{
public:
    // Keeps the link and logger so stop() can send. It subscribes to uplink frames at the TestMode
    // rank, so any frame routed after the stop is counted.
    explicit StandInRunningPage(const PageContext &context)
        : BigBroadcasterPage(context.parent), m_link(context.link), m_logger(context.logger)
    {
        m_link->router().subscribe(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvLCPMsg, this,
                                   &StandInRunningPage::onRcvMsg);
    }
    void setAdvertisingSetText(const QString &) override {}
    bool canClose() const override { return true; }
    // The closing step. It marks the page stopped before sending, so any frame heard from then on
    // counts as heard after the stop.
    void stop()
    {
        ++runningStandInStops;
        m_stopped = true;
        CCommand::sendMsg(m_link, m_logger, QString::fromLatin1(CMD_STOP_LCP_MODE), {}, {});
    }

private:
    // Counts only frames that arrive after stop(). The tests expect 0, so the page must be gone or
    // unsubscribed before later frames, even those in the same chunk, are routed.
    void onRcvMsg(QByteArray)
    {
        if (m_stopped)
            ++runningStandInFramesAfterStop;
    }

    CMsg *m_link;
    LogManager *m_logger;
    bool m_stopped = false;
};

// The closing step handed to the hosted row. The static_cast is right only while
// hostRunningStandIn's maker is the one that built the page.
void stopRunningStandIn(DynamicPage *page)
{
    static_cast<StandInRunningPage *>(page)->stop();
}

// The frames of the running stand-in's stop that reached the dongle.
int standInStopsReceived(const SimulatedDongle &dongle)
{
    // Counts every received frame with this id, so a stop sent twice would show as 2.
    return dongle.receivedIds().count(QStringLiteral("09@02"));
}

// How the close button of a kind's tab behaves.
enum class Close { AsksPage, RefusesWhileBusy, StopsMode };

// Lets the page-kinds macro skip kinds whose interface type is not a DynamicPage.
template <typename T>
bool derivesFromDynamicPage()
{
    return std::is_base_of<DynamicPage, T>::value;
}

} // namespace

// Lets Close serve as a QTest data column.
Q_DECLARE_METATYPE(Close)

// The dongle tab hosts every kind of page from one table: each kind opened
// through the tab's own announcement, placed, given its close button, closed
// its way, and closed or kept by a reset.
class TestPageTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyTabKindHasItsRow();
    void hostedKinds_data();
    void hostedKinds();
    void resetClosesAllButTestPages();
    void refusedResetIsLogged();
    void closingStepRunsOnEveryPath_data();
    void closingStepRunsOnEveryPath();
    void closingStepRunsWhenTheWindowGoes_data();
    void closingStepRunsWhenTheWindowGoes();
    void rowsEnableTheirToolButtons();

private:
    // Opens a page of the given kind through the slot the tab would receive, and returns the page
    // that is then current, or null.
    DynamicPage *open(const QString &kind);
    QTabWidget *tabs() const { return m_rig->tabs(); }
    static void registerStandInBroadcaster();
    // Hosts the running stand-in in the broadcaster's place until cleanup().
    static void hostRunningStandIn(const QString &toolButton = QString());
    // Opens the running stand-in in the tab, as the advertising page's BIG would.
    static QPointer<DynamicPage> openRunningStandIn(MainDongleWidget *tab);

    // Rebuilt for each test by init(), so no tab or page outlives its test.
    std::unique_ptr<DongleTabRig> m_rig;
    // The broadcaster's own row, saved once before any test replaces it, so that cleanup() can
    // host it again.
    std::optional<HostedKind> m_broadcasterRow;
};

void TestPageTabs::initTestCase()
{
    // The layers' hosting rows, with stand-in pages.
    registerIsochronousPages();
    registerTestModePages();
    PageRegistry::unregisterAll();
    PageRegistry::registerMaker<PageKind::CigCisCentral>(
        [](const PageContext &context, const CigCisArgs &) -> CigCisPage * { return new StandInCigCis(context.parent); });
    PageRegistry::registerMaker<PageKind::BigReceiver>(
        [](const PageContext &context, const BigReceiverArgs &) -> BigReceiverPage * {
            return new StandInBigReceiver(context.parent);
        });
    registerStandInBroadcaster();
    // Dereferenced without a check: a missing broadcaster row fails here, before any test runs.
    m_broadcasterRow = *PageTabs::hosted(PageKind::BigBroadcaster);
    PageRegistry::registerMaker<PageKind::CisPeripheral>(
        [](const PageContext &context, const CisPageArgs &) -> CisPeripheralPage * {
            return new StandInCisPeripheral(context.parent);
        });
    PageRegistry::registerMaker<PageKind::LcpTest>(
        [](const PageContext &context, const NoPageArgs &) -> TestModePage * { return new StandInTestMode(context.parent); });
    PageRegistry::registerMaker<PageKind::IdtTest>(
        [](const PageContext &context, const NoPageArgs &) -> TestModePage * { return new StandInTestMode(context.parent); });
}

void TestPageTabs::cleanupTestCase()
{
    // The registry is global state, so it is cleared after the last test.
    PageRegistry::unregisterAll();
}

void TestPageTabs::init()
{
    // These counters are globals shared by all tests and data rows, so each run starts from zero.
    runningStandInStops = 0;
    runningStandInFramesAfterStop = 0;
    m_rig.reset(new DongleTabRig(QStringLiteral("PageTabs")));
    // A rig that fails to start fails the test before its body runs.
    QVERIFY(m_rig->start());
}

void TestPageTabs::cleanup()
{
    // The rig and its tab go first, while any row hostRunningStandIn placed is still hosted, so
    // the pages they close still have their closing step.
    m_rig.reset();
    // Hosts the broadcaster's saved row again after hostRunningStandIn replaced it.
    PageTabs::host(*m_broadcasterRow);
    registerStandInBroadcaster();
}

void TestPageTabs::registerStandInBroadcaster()
{
    PageRegistry::registerMaker<PageKind::BigBroadcaster>(
        [](const PageContext &context, const BigBroadcasterArgs &) -> BigBroadcasterPage * {
            return new StandInBigBroadcaster(context.parent);
        });
}

void TestPageTabs::hostRunningStandIn(const QString &toolButton)
{
    PageRegistry::registerMaker<PageKind::BigBroadcaster>(
        [](const PageContext &context, const BigBroadcasterArgs &) -> BigBroadcasterPage * {
            return new StandInRunningPage(context);
        });
    // Replaces the broadcaster's row with title "Running", tip "Stop", an optional tool button and
    // stopRunningStandIn as the closing step.
    PageTabs::host(HostedKind(PageKind::BigBroadcaster, QStringLiteral("Running"))
                       .setCloseTip(QStringLiteral("Stop"))
                       .setToolButton(toolButton)
                       .setClosing(stopRunningStandIn));
}

QPointer<DynamicPage> TestPageTabs::openRunningStandIn(MainDongleWidget *tab)
{
    // The same broadcaster announcement that open() uses for "BIG broadcaster".
    tab->on_slaveBIGSucceed(1);
    auto *page = qobject_cast<DynamicPage *>(tab->pageTabWidget()->currentWidget());
    return dynamic_cast<StandInRunningPage *>(page) ? page : nullptr;
}

DynamicPage *TestPageTabs::open(const QString &kind)
{
    MainDongleWidget *tab = m_rig->widget;
    // Connection pages are built here and handed to the tab ready-made, as its connect-success
    // slot takes them.
    if (kind == QLatin1String("central connection") || kind == QLatin1String("peripheral connection")) {
        // The central role is 0 and the peripheral role is 1; condix is role + 1, so 1 or 2.
        const uint8_t role = kind.startsWith(QLatin1String("central")) ? 0 : 1;
        auto *page = new StandInConnection(role + 1, role);
        tab->on_connectSuccess(role, page->peerAddress(), page);
        return page;
    }
    if (kind == QLatin1String("CIG"))
        tab->connectionWidget()->on_buttonCIGCIS_clicked();
    else if (kind == QLatin1String("BIG receiver"))
        tab->on_masterBIGSucceed(3);
    else if (kind == QLatin1String("BIG broadcaster"))
        tab->on_slaveBIGSucceed(1);
    else if (kind == QLatin1String("CIS peripheral"))
        tab->openSlaveCisPage({{QStringLiteral("cis_connection_handle"), QByteArray("\x21\x00", 2)}});
    else if (kind == QLatin1String("LCP"))
        tab->on_toolButton_lcp_clicked();
    else if (kind == QLatin1String("IDT"))
        tab->on_toolButton_idt_clicked();
    // Every other kind is built by the tab through the registry, and the new page is expected to
    // be current.
    return qobject_cast<DynamicPage *>(tabs()->currentWidget());
}

void TestPageTabs::everyTabKindHasItsRow()
{
    // A kind the tab shows as a page without a row would not be placed.
#define CHECK_KIND(kind, interfaceType, argsType)                                               \
    if (derivesFromDynamicPage<interfaceType>())                                                \
        QVERIFY2(PageTabs::hosted(PageKind::kind), #kind " is a page the tab hosts, but has no row");
    // Expands once per page kind. Kinds whose interface type is not a DynamicPage are skipped, and
    // every other kind must have a hosting row.
    VANTORA_PAGE_KINDS(CHECK_KIND)
#undef CHECK_KIND
}

// title is the exact tab text, trailing spaces included; beforeSlave says whether the page sits
// left of the slave tab; refusal is the modal text shown while busy, and is empty where a kind
// never refuses.
void TestPageTabs::hostedKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("beforeSlave");
    QTest::addColumn<QString>("closeTip");
    QTest::addColumn<Close>("close");
    QTest::addColumn<QString>("refusal");

    // Shared by both BIG kinds, receiver and broadcaster.
    const QString bigRefusal = QStringLiteral("Please terminate BIG before close the BIG and BIS table.");
    QTest::newRow("central connection") << "central connection" << "Peer Address: aa:bb:cc:dd:ee:ff" << true
                                        << "Disconnect" << Close::AsksPage << QString();
    QTest::newRow("peripheral connection") << "peripheral connection" << "Peer Address: aa:bb:cc:dd:ee:ff" << false
                                           << "Disconnect" << Close::AsksPage << QString();
    // These closes end nothing on the dongle: their tip says they close the page.
    QTest::newRow("CIG") << "CIG" << "Master CIG and CIS" << true << "Close" << Close::RefusesWhileBusy
                         << "Please remove CIG before close the CIS and CIS table.";
    QTest::newRow("BIG receiver") << "BIG receiver" << "BIG And BIS  " << true << "Close"
                                  << Close::RefusesWhileBusy << bigRefusal;
    QTest::newRow("BIG broadcaster") << "BIG broadcaster" << "BIG  " << false << "Close"
                                     << Close::RefusesWhileBusy << bigRefusal;
    QTest::newRow("CIS peripheral") << "CIS peripheral" << "Slave CIG and CIS" << false << "Disconnect"
                                    << Close::AsksPage << QString();
    // Test-mode pages stop their mode and close at once.
    QTest::newRow("LCP") << "LCP" << "LCP       " << false << "close LCP" << Close::StopsMode << QString();
    QTest::newRow("IDT") << "IDT" << "IDT       " << false << "close IDT" << Close::StopsMode << QString();
}

void TestPageTabs::hostedKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, beforeSlave);
    QFETCH(QString, closeTip);
    QFETCH(Close, close);
    QFETCH(QString, refusal);

    QPointer<DynamicPage> page = open(kind);
    QVERIFY(page);
    auto *state = dynamic_cast<StandInState *>(page.data());
    QVERIFY(state);
    const int index = tabs()->indexOf(page);
    QCOMPARE(tabs()->currentIndex(), index);
    QCOMPARE(tabs()->tabText(index), title);
    // Index of the fixed slave tab, found by object name; a page placed before it has a smaller
    // index.
    const int slave = tabs()->indexOf(tabs()->findChild<QWidget *>(QStringLiteral("tabSlave")));
    QCOMPARE(index < slave, beforeSlave);

    // Every hosted page can bring its dongle tab to the front.
    QSignalSpy shown(m_rig->widget, &MainDongleWidget::showThisDongleTab);
    // Pages announce themselves with the dongle's name, and the rig named its tab "PageTabs" in
    // init().
    emit page->sig_showDongleTab(QStringLiteral("PageTabs"));
    QCOMPARE(shown.count(), 1);

    // The close control is the tool button on the right side of the page's tab.
    auto *button = qobject_cast<QToolButton *>(tabs()->tabBar()->tabButton(index, QTabBar::RightSide));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), closeTip);
    switch (close) {
    case Close::AsksPage:
        // The tab goes when the dongle reports the link gone.
        button->click();
        QCOMPARE(state->closeAsks, 1);
        // Still at the same index, since nothing has reported the link gone.
        QCOMPARE(tabs()->indexOf(page), index);
        break;
    case Close::RefusesWhileBusy: {
        state->busy = true;
        // Presses OK on the refusal box so the modal does not block the click.
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        button->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text, refusal);
        QCOMPARE(tabs()->indexOf(page), index);
        state->busy = false;
        // Empties the dongle's record so the check below sees only what the second click sent.
        m_rig->dongle->clearReceived();
        button->click();
        QCOMPARE(tabs()->indexOf(page), -1);
        // The QPointer turns null only once the page is deleted, which can happen later in the
        // event loop.
        QTRY_VERIFY(!page);
        // What the tip promises: the page closes, nothing goes to the dongle.
        QTest::qWait(300);
        // Every received id except those starting with 01@84 must be absent, so any other frame
        // fails the check.
        QCOMPARE(m_rig->dongle->receivedIds().filter(QRegularExpression(QStringLiteral("^(?!01@84)"))),
                 QStringList());
        break;
    }
    case Close::StopsMode:
        button->click();
        QCOMPARE(state->modeStops, 1);
        QCOMPARE(tabs()->indexOf(page), -1);
        // After the close, the tab's current index goes back to 0.
        QCOMPARE(tabs()->currentIndex(), 0);
        QTRY_VERIFY(!page);
        break;
    }
    // No close path may log a failed close; on failure, the whole log is printed.
    QVERIFY2(!m_rig->log->texts().contains(QStringLiteral("Close tab failed.")),
             qPrintable(m_rig->log->texts().join(QLatin1Char('\n'))));
}

void TestPageTabs::resetClosesAllButTestPages()
{
    const QStringList kinds{"central connection", "peripheral connection", "CIG", "BIG receiver",
                            "BIG broadcaster", "CIS peripheral", "LCP", "IDT"};
    QList<QPointer<DynamicPage>> pages;
    for (const QString &kind : kinds)
        pages << open(kind);
    // Two tabs exist before any page, plus one per kind: 2 + 8 = 10.
    QCOMPARE(tabs()->count(), 2 + kinds.size());

    m_rig->dongle->sendResetEvent();
    // Only the LCP and IDT pages are kept beside the two fixed tabs: 4.
    QTRY_COMPARE(tabs()->count(), 4);
    QCOMPARE(tabs()->currentIndex(), 0);
    // Entries 0 and 5 are the central connection and the CIS peripheral; both pages must be
    // deleted, not only hidden.
    QTRY_VERIFY(!pages.at(0) && !pages.at(5));
    // Entries 6 and 7 are LCP and IDT, the pages a reset keeps.
    QVERIFY(tabs()->indexOf(pages.at(6)) >= 0);
    QVERIFY(tabs()->indexOf(pages.at(7)) >= 0);

    // The scanning page may open a central CIG page again.
    QPointer<DynamicPage> cig = open(QStringLiteral("CIG"));
    QVERIFY(qobject_cast<CigCisPage *>(cig));

    // Closing the dongle's tab stops the running test modes on the way.
    m_rig->widget->closePagesWithClosingStep();
    // From 5 tabs (two fixed, LCP, IDT, the new CIG), the two test pages go and 3 remain.
    QCOMPARE(tabs()->count(), 3);
}

void TestPageTabs::refusedResetIsLogged()
{
    // With the port closed, the reset cannot be sent, so the tab must log the failure.
    m_rig->widget->link()->closePort();
    // Clears earlier lines so only what the reset click logs is searched.
    m_rig->log->clear();
    m_rig->widget->on_toolButton_reset_clicked();
    QVERIFY2(m_rig->log->texts().contains(QStringLiteral("send reset message failed")),
             qPrintable(m_rig->log->texts().join(QLatin1Char('\n'))));
}

void TestPageTabs::closingStepRunsOnEveryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("close button") << "close button";
    QTest::newRow("reset") << "reset";
    QTest::newRow("dongle tab destroyed") << "dongle tab destroyed";
}

void TestPageTabs::closingStepRunsOnEveryPath()
{
    QFETCH(QString, path);
    hostRunningStandIn();
    const QPointer<DynamicPage> page = openRunningStandIn(m_rig->widget);
    QVERIFY(page);
    // Opening the page must not run its closing step.
    QCOMPARE(runningStandInStops, 0);

    // A frame of the page's layer, read in the same chunk as the reset that
    // closes the page, comes after its closing step: the page must not hear it.
    const QByteArray lcpFrame = FrameBuilder::withChecksum(FrameBuilder::frame(0xDD, 0x09, 0x05, QByteArray(8, '\0')));
    if (path == QLatin1String("close button")) {
        const int index = tabs()->indexOf(page);
        qobject_cast<QToolButton *>(tabs()->tabBar()->tabButton(index, QTabBar::RightSide))->click();
        // Sent after the click, so the page must already be gone or stopped when the frame is
        // routed.
        m_rig->dongle->sendRaw(lcpFrame);
    } else if (path == QLatin1String("reset")) {
        // Reset and frame go out in one write, so the tab reads both in one chunk.
        m_rig->dongle->sendRaw(FrameBuilder::resetEvent() + lcpFrame);
    } else {
        // The rig's dongle outlives the tab.
        delete m_rig->widget;
        // Cleared because the tab no longer exists.
        m_rig->widget = nullptr;
    }
    QTRY_VERIFY(!page);
    // Exactly once: no path may run the step twice.
    QCOMPARE(runningStandInStops, 1);
    // Waits for the stop to arrive on the dongle, which shows the step sent it rather than only
    // counting.
    QTRY_COMPARE(standInStopsReceived(*m_rig->dongle), 1);
    QCOMPARE(runningStandInFramesAfterStop, 0);
}

void TestPageTabs::closingStepRunsWhenTheWindowGoes_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("dongle tab deleted") << "dongle tab deleted";
    QTest::newRow("program quits") << "program quits";
    QTest::newRow("SIGTERM") << "SIGTERM";
}

void TestPageTabs::closingStepRunsWhenTheWindowGoes()
{
    QFETCH(QString, path);
    // Bounds the device detection, the stop's arrival and the signal path's give-up timer.
    constexpr int waitMs = 20000;
    hostRunningStandIn();
    const WorkingFolder working;
    // The settings written below and the window's own files go to this folder.
    QVERIFY(working.entered());
    {
        // Two settings groups; the window is expected to build two dongle tabs from them, and the
        // second is the one tested.
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Kept/TabWidgetNumber"), 0);
        settings.setValue(QStringLiteral("Tested/TabWidgetNumber"), 1);
    }
    SimulatedDongle dongle;
    QVERIFY(dongle.isValid());
    // The simulated dongle answers as the link and application layers would, so the tab can detect
    // it.
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);

    auto window = std::make_unique<MainWindow>();
    window->show();
    QCOMPARE(window->dongles().size(), 2);
    MainDongleWidget *tab = window->dongles().at(1).first;
    CDongleTabWidget *dongleTabs = TabWindow::tabs(*window);
    dongleTabs->setCurrentWidget(tab);
    QVERIFY(tab->isInitialized());
    // Heartbeats are pushed to once a minute, beyond this test's waits.
    tab->heartBeat()->setInterval(60000);
    // 0 means the port opened.
    QCOMPARE(tab->link()->openPort(dongle.portPath()), 0);
    tab->onConnectionStatusChanged(true);
    // Waits until the tab has read the device type back as 1 before opening any page.
    QTRY_COMPARE_WITH_TIMEOUT(tab->deviceType(), 1, waitMs);
    const QPointer<DynamicPage> page = openRunningStandIn(tab);
    QVERIFY(page);

    // Tracks the tab's deletion, which every path must bring about.
    const QPointer<MainDongleWidget> guard(tab);
    if (path == QLatin1String("dongle tab deleted")) {
        ModalAnswerer answerer;
        // Answers Yes to the delete confirmation; allAnswered then checks the box was shown.
        answerer.click(QStringLiteral("buttonYes"));
        window->on_deleteDongleTab(dongleTabs->indexOf(tab));
        QVERIFY(answerer.allAnswered());
        QCOMPARE(window->dongles().size(), 1);
    } else if (path == QLatin1String("program quits")) {
        // Destroying the window, as happens when the program quits.
        window.reset();
    } else {
        // As in the program: the signal ends the event loop, then the window goes.
        Platform::TerminationWatcher termination;
        QVERIFY(termination.isActive());
        connect(&termination, &Platform::TerminationWatcher::sig_terminationRequested, window.get(),
                &MainWindow::onTerminationRequested);
        // Quits the loop after waitMs if the signal's path never ends it, so the test fails
        // instead of hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, &QCoreApplication::quit);
        giveUp.start(waitMs);
        // Queued, so the signal is raised only once exec() runs the event loop.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QCoreApplication::exec();
        // Tells the signal's path apart from the give-up timer, which also ends exec().
        QVERIFY(termination.terminationRequested());
        window.reset();
    }
    QTRY_VERIFY(!page);
    QCOMPARE(runningStandInStops, 1);
    // The stop left before the port closed.
    QTRY_COMPARE_WITH_TIMEOUT(standInStopsReceived(dongle), 1, waitMs);
    // The tab itself must be deleted as well.
    QTRY_VERIFY(!guard);
}

void TestPageTabs::rowsEnableTheirToolButtons()
{
    MainDongleWidget *tab = m_rig->widget;
    // A button the form does not have: only its row names it.
    auto *standIn = new QToolButton(tab->findChild<QFrame *>(QStringLiteral("toolBar")));
    standIn->setObjectName(QStringLiteral("toolButton_runningStandIn"));
    // The row names the button, which is how the tab finds it to enable it.
    hostRunningStandIn(standIn->objectName());
    const QList<QToolButton *> buttons{standIn, tab->findChild<QToolButton *>(QStringLiteral("toolButton_lcp")),
                                       tab->findChild<QToolButton *>(QStringLiteral("toolButton_idt"))};

    // Disconnected: all three buttons must be off.
    tab->onConnectionStatusChanged(false);
    for (QToolButton *button : buttons)
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    tab->onConnectionStatusChanged(true);
    for (QToolButton *button : buttons)
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));

    // A kind without a maker keeps its button off.
    PageRegistry::registerMaker<PageKind::BigBroadcaster>({});
    // The status is applied again so the tab rereads which kinds have makers.
    tab->onConnectionStatusChanged(true);
    QVERIFY(!standIn->isEnabled());
}

QTEST_MAIN(TestPageTabs)
#include "tst_pagetabs.moc"
