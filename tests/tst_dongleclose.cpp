/*
 * Checks that deleting a dongle tab, or destroying the whole main window, while its dongle scans,
 * keeps a periodic sync, advertises or runs the LCP or IDT test mode, gets every matching stop
 * command to the simulated dongle. Each data row lists what to start and whether to quit. The test
 * function starts each item through the tab's own buttons and page drivers, and waits until both
 * the simulated behaviours and the widgets agree it runs. It then clears the dongle's received
 * log, closes, and compares stopFrames with the expected list. init writes a config.ini in a fresh
 * working folder before each row, and cleanup drops that folder.
 */
#include "advertisingpages.h"
#include "advrig.h"
#include "cconnectionwidget.h"
#include "cdongletabwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "ctestmodepage.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simbehaviour_scan.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "testmodepages.h"
#include "workingfolder.h"

#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Bounds every QTRY and answerer wait here; the frames leave one per send tick, so a long list
// needs time.
constexpr int kWaitMs = 20000;

// The stop commands the dongle received, by ID; a sync or advertising set
// stop with the index it names.
QStringList stopFrames(const SimulatedDongle &dongle)
{
    QStringList frames;
    for (const SimulatedDongle::ReceivedFrame &frame : dongle.receivedFrames()) {
        const QString &id = frame.id;
        // The sync and advertising set stops carry their index at byte offset 5 of the raw frame,
        // read unsigned: a set 2 stop shows as "01@29 2". The "09@" and "0A@" prefixes also match
        // the test modes' start frames, which is why the log is cleared before the close.
        if (id == QLatin1String("01@22") || id == QLatin1String("01@29"))
            frames << id + QLatin1Char(' ') + QString::number(quint8(frame.bytes.at(5)));
        else if (id == QLatin1String("01@03") || id.startsWith(QLatin1String("09@"))
                 || id.startsWith(QLatin1String("0A@")))
            frames << id;
    }
    // Frames keep the order they were received in, so the comparison with the expected list checks
    // order too.
    return frames;
}

} // namespace

// A dongle tab closed, or the program quit, while the dongle scans, keeps a
// periodic sync, advertises or runs a radio test mode: the stop commands of
// all that reach the dongle before its port closes.
class TestDongleClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopFramesLeaveBeforeThePortCloses_data();
    void stopFramesLeaveBeforeThePortCloses();

private:
    // Optional, so that each row gets a new folder through emplace in init and loses it again in
    // cleanup.
    std::optional<WorkingFolder> m_folder;
};

void TestDongleClose::initTestCase()
{
    // Runs once for the whole case, before any MainWindow is built.
    registerTestModePages();
    registerAdvertisingPages();
}

void TestDongleClose::init()
{
    // config.ini below is a relative path, so it lands in whichever directory is current; the
    // check makes sure that this is the new folder.
    QVERIFY(m_folder.emplace().entered());
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Kept/TabWidgetNumber"), 0);
    settings.setValue(QStringLiteral("Tested/TabWidgetNumber"), 1);
    // Flushes the entries to disk before the test builds MainWindow, which is expected to make two
    // tabs from them (checked by the size comparison).
    settings.sync();
}

void TestDongleClose::cleanup()
{
    m_folder.reset();
}

void TestDongleClose::stopFramesLeaveBeforeThePortCloses_data()
{
    // What the tab starts: "lcp", "idt", "scan", "sync" (through the periodic
    // advertiser list, while scanning), "legacy 2" and "extended 0"
    // (advertising sets by index); "unconfirmed scan" and "unconfirmed
    // legacy 1" start with the dongle's result withheld.
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<bool>("quit"); // else the tab is deleted
    QTest::addColumn<QStringList>("expected");
    // Each test mode is expected to stop with these three frames in this order, and LCP's before
    // IDT's when both run.
    const QStringList lcp{"09@07", "09@06", "09@02"};
    const QStringList idt{"0A@07", "0A@06", "0A@02"};
    QTest::newRow("LCP, tab deleted") << QStringList{"lcp"} << false << lcp;
    QTest::newRow("IDT, tab deleted") << QStringList{"idt"} << false << idt;
    QTest::newRow("LCP and IDT, tab deleted") << QStringList{"lcp", "idt"} << false << lcp + idt;
    QTest::newRow("LCP and IDT, program quits") << QStringList{"lcp", "idt"} << true << lcp + idt;
    QTest::newRow("scan, tab deleted") << QStringList{"scan"} << false << QStringList{"01@03"};
    QTest::newRow("scan not yet confirmed, program quits")
        << QStringList{"unconfirmed scan"} << true << QStringList{"01@03"};
    QTest::newRow("scan and periodic sync, program quits")
        << QStringList{"scan", "sync"} << true << QStringList{"01@03", "01@22 0"};
    QTest::newRow("two advertising sets, tab deleted")
        << QStringList{"legacy 2", "extended 0"} << false << QStringList{"01@29 0", "01@29 2"};
    QTest::newRow("advertising set whose start is not yet confirmed, program quits")
        << QStringList{"unconfirmed legacy 1"} << true << QStringList{"01@29 1"};
    // More stop commands than the eight send ticks the test modes alone need.
    QTest::newRow("all of it, tab deleted")
        << QStringList{"scan", "sync", "legacy 2", "extended 0", "lcp", "idt"} << false
        << QStringList{"01@03", "01@22 0", "01@29 0", "01@29 2"} + lcp + idt;
}

void TestDongleClose::stopFramesLeaveBeforeThePortCloses()
{
    QFETCH(QStringList, started);
    QFETCH(bool, quit);
    QFETCH(QStringList, expected);
    SimulatedDongle dongle;
    QVERIFY(dongle.isValid());
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);
    ScanBehaviour *scan = installScanBehaviour(dongle);
    AdvertisingBehaviour *adv = AdvertisingBehaviour::install(dongle);

    auto window = std::make_unique<MainWindow>();
    window->show();
    QCOMPARE(window->dongles().size(), 2);
    MainDongleWidget *tested = window->dongles().at(1).first;
    CDongleTabWidget *dongleTabs = TabWindow::tabs(*window);
    dongleTabs->setCurrentWidget(tested);
    QVERIFY(tested->isInitialized());
    // A one-minute interval keeps heartbeat traffic off the link during every wait here.
    tested->heartBeat()->setInterval(60000);
    // The program's own send tick: one frame per 100 ms.
    QCOMPARE(tested->link()->sendInterval(), CMsg::DefaultSendIntervalMs);
    // openPort returns 0 when it succeeds.
    QCOMPARE(tested->link()->openPort(dongle.portPath()), 0);
    tested->onConnectionStatusChanged(true);
    QTRY_COMPARE_WITH_TIMEOUT(tested->deviceType(), 1, kWaitMs);

    CConnectionWidget *scanning = tested->connectionWidget();
    for (const QString &what : started) {
        if (what == QLatin1String("lcp") || what == QLatin1String("idt")) {
            const bool lcp = what == QLatin1String("lcp");
            tested->findChild<QToolButton *>(lcp ? QStringLiteral("toolButton_lcp") : QStringLiteral("toolButton_idt"))
                ->click();
            auto *testPage = qobject_cast<CTestModePage *>(tested->pageTabWidget()->currentWidget());
            QVERIFY(testPage);
            testPage->findChild<QPushButton *>(lcp ? QStringLiteral("btn_startlcp") : QStringLiteral("btn_startidt"))
                ->click();
            QVERIFY(testPage->isModeRunning());
            const QString mode = lcp ? QStringLiteral("09@01") : QStringLiteral("0A@01");
            // The page says the mode runs, but the wait makes sure its start frame reached the
            // dongle, so that the later stop does not race it.
            QTRY_VERIFY_WITH_TIMEOUT(dongle.receivedIds().contains(mode), kWaitMs);
        } else if (what.endsWith(QLatin1String("scan"))) {
            const bool unconfirmed = what.startsWith(QLatin1String("unconfirmed"));
            // With the scan result withheld, the simulated dongle scans but the widget never
            // learns that it started. This is why the widget's own isScanning wait is skipped
            // below.
            if (unconfirmed)
                dongle.withholdResult(QStringLiteral("01@3D"));
            // Syncs through the periodic advertiser list.
            tested->settingsMap()->insert(QStringLiteral("type"), 1);
            tested->pageTabWidget()->setCurrentIndex(0);
            scanning->findChild<QToolButton *>(QStringLiteral("buttonScan"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(scan->isScanning(), kWaitMs);
            if (!unconfirmed)
                QTRY_VERIFY_WITH_TIMEOUT(scanning->isScanning(), kWaitMs);
        } else if (what == QLatin1String("sync")) {
            ModalAnswerer answerer;
            answerer.click(QStringLiteral("m_pbOk"));
            scanning->findChild<QToolButton *>(QStringLiteral("buttonSync"))->click();
            // The sync button opens a modal box, answered Ok; the dongle then holds sync 0, which
            // "01@22 0" expects.
            QVERIFY(answerer.waitUntilAnswered(kWaitMs));
            QCOMPARE(scan->syncs(), QVector<quint8>{0});
        } else {
            // An advertising set: its type, its index, and whether the dongle
            // says that it started.
            const QStringList words = what.split(QLatin1Char(' '));
            const bool unconfirmed = words.first() == QLatin1String("unconfirmed");
            // "unconfirmed legacy 1" splits into three words, so the second-to-last word names the
            // type and the last word, 1, is the index.
            const QString type = words.at(words.size() - 2) == QLatin1String("legacy")
                                     ? QStringLiteral("Legacy Advertising")
                                     : QStringLiteral("Extended Advertising");
            const int index = words.last().toInt();
            if (unconfirmed)
                dongle.withholdResult(QStringLiteral("01@27"));
            tested->pageTabWidget()->setCurrentIndex(1);
            AdvertisingPage *page = tested->advertisingPage();
            // The new set takes the row after the last, so its row number is the current row
            // count.
            const int row = AdvPageDriver::table(page)->model()->rowCount();
            AdvPageDriver::startSet(page, type, index, row);
            QTRY_VERIFY_WITH_TIMEOUT(adv->isAdvertising(index), kWaitMs);
            if (!unconfirmed)
                QTRY_VERIFY_WITH_TIMEOUT(AdvPageDriver::rowAdvertising(page, row), kWaitMs);
        }
    }
    // Gives frames still waiting for a send tick time to leave before the log is cleared. Clearing
    // then drops every start frame.
    QTest::qWait(150);
    dongle.clearReceived();

    // The window goes on answering while the frames leave.
    bool answered = false;
    // The zero-delay timer sets answered only if the event loop runs after it is armed. This shows
    // that the window kept handling events while the stop frames left.
    const auto expectAnswer = [&answered] { QTimer::singleShot(0, [&answered] { answered = true; }); };
    // QPointer turns null once the tab is deleted, and the last wait checks for that after the
    // frames arrived.
    const QPointer<MainDongleWidget> guard(tested);
    if (quit) {
        expectAnswer();
        window.reset();
    } else {
        ModalAnswerer answerer;
        // The delete question is answered Yes. The timer is armed from inside it, so answered
        // proves that events ran after the question was shown.
        answerer.answerWith([&expectAnswer](QWidget *question) {
            expectAnswer();
            question->findChild<QPushButton *>(QStringLiteral("buttonYes"))->click();
        });
        window->on_deleteDongleTab(dongleTabs->indexOf(tested));
        QVERIFY(answerer.allAnswered());
        QCOMPARE(window->dongles().size(), 1);
        // The port is already closed when on_deleteDongleTab returns, yet the stop frames must
        // reach the dongle, so they left before the close.
        QVERIFY(!tested->link()->isOpen());
    }
    QVERIFY(answered);
    QTRY_COMPARE_WITH_TIMEOUT(stopFrames(dongle), expected, kWaitMs);
    // The dongle is left as the tab found it.
    QVERIFY(!scan->isScanning());
    QVERIFY(scan->syncs().isEmpty());
    QCOMPARE(adv->advertisingCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kWaitMs);
}

QTEST_MAIN(TestDongleClose)
#include "tst_dongleclose.moc"
