/*
 * Drives a dongle tab (MainDongleWidget) against a simulated dongle on a pseudo-terminal, with
 * link and app behaviour and a simulated boot loader that records the frames, stages and errors it
 * saw. Before each test, init builds a fresh dongle, loader and tab, shortens the tab's timings,
 * and replaces the file chooser so the download button picks a prepared firmware file; cleanup
 * tears these down again. Tests press toolbar buttons, let ModalAnswerer answer or record the
 * boxes that open, and check the toolbar state, the recording logger's lines and the frames the
 * dongle received. The tests cover the refusals before a download, whole and failed downloads, the
 * reconnection after a download, test-mode page tabs and the calibration dialog. PortTaker stands
 * in for another holder of the port; FirmwareReconnect::choose is also checked directly on made-up
 * port lists.
 */
#include "answerwaitswitch.h"
#include "cdownloadfirmware.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "cselectdongledialog.h"
#include "ctestmodepage.h"
#include "dongletabrig.h"
#include "filechooser.h"
#include "firmwarefile.h"
#include "framebuilder.h"
#include "linewatcher.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "otherprogram.h"
#include "pageregistry.h"
#include "portbox.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_bootloader.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "testmodepages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// Upper bound for every wait on the tab. Step timeouts of 10 * kWaitMs are used where a step's
// watchdog must never end a download before the test's own wait gives up.
constexpr int kWaitMs = 30000;
// The tab is created under this name, so the title of every box it shows starts with it, as in
// "ToolbarDongle: Download Firmware".
const QString kDongleName = QStringLiteral("ToolbarDongle");
// Object names of the toolbar buttons. The first entry is the port button, which stays usable
// while the port is closed, so the checks for a closed port use mid(1); registerPSM is left out of
// the checks that expect buttons to be enabled.
const QStringList kDownloadWidgets{"toolButton_selectDongle", "toolButton_configureSettings", "toolButton_registerPSM",
                                   "toolButton_about",        "toolButton_getInfo",           "toolButton_reset",
                                   "toolButton_RfCalibraion", "toolButton_address",           "toolButton_download",
                                   "toolButton_lcp",          "toolButton_idt"};

// Takes the dongle's port the moment the tab closes it once `armed` holds, as
// a slow restart or another program would: no reopening comes before it. A
// terminal program takes it by opening it in a process of its own and
// claiming nothing; else this process holds it with a flock.
class PortTaker
{
public:
    // The port is kept as local 8-bit bytes because ::open needs them. The connection uses the
    // link as its context, so the lambda runs in the link's thread. `armed` lets a test ignore
    // every close before the moment it cares about, such as the close that comes before the
    // download has finished.
    PortTaker(CMsg *link, const QString &port, std::function<bool()> armed, bool terminalProgram = false)
        : m_port(port.toLocal8Bit()), m_terminalProgram(terminalProgram)
    {
        // The lambda captures `this`; the destructor cuts the connection before the taker goes
        // away, so a later close can never reach a destroyed taker.
        m_connection = QObject::connect(link, &CMsg::sig_portClosed, link, [this, armed] {
            // The holds() check makes the first successful take the only one, so later closes of
            // the port do not open it a second time.
            if (!holds() && armed())
                take();
        });
    }
    ~PortTaker()
    {
        // Disconnecting before release() keeps a close signal that arrives in between from taking
        // the port again right after it was let go.
        QObject::disconnect(m_connection);
        release();
    }
    PortTaker(const PortTaker &) = delete;
    PortTaker &operator=(const PortTaker &) = delete;

    // Holding means either this process's own locked descriptor or a running terminal program that
    // reports it holds the port.
    bool holds() const { return m_fd >= 0 || (m_other && m_other->isHolding()); }
    // Gives 0 once release() has reset m_other, so a test has to read the pid before it releases
    // the taker.
    qint64 terminalProgramPid() const { return m_other ? m_other->pid() : 0; }
    // Safe to call twice: after the first call m_fd is -1 and m_other is empty, so the
    // destructor's own call then does nothing more.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_other.reset();
    }

private:
    // Called from the close handler only. In terminal mode it starts a program at most once and
    // sets no lock of its own; otherwise it tries to lock the device itself.
    void take()
    {
        if (m_terminalProgram) {
            if (!m_other)
                m_other = std::make_unique<OtherProgram>(OtherProgram::Plain, QString::fromLocal8Bit(m_port));
            return;
        }
        // O_NOCTTY keeps the port from becoming this process's controlling terminal, and
        // O_NONBLOCK keeps open() from waiting on the line.
        const int fd = ::open(m_port.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // LOCK_NB makes flock fail at once instead of waiting. A descriptor that cannot be locked
        // is closed again, so holds() stays false and a later close can try again.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            m_fd = fd;
        else if (fd >= 0)
            ::close(fd);
    }

    // Path of the port as bytes, ready for ::open.
    QByteArray m_port;
    bool m_terminalProgram;
    // -1 while no descriptor is held; otherwise a descriptor with an exclusive flock on it.
    int m_fd = -1;
    // Set only in terminal mode, once take() has run.
    std::unique_ptr<OtherProgram> m_other;
    QMetaObject::Connection m_connection;
};

} // namespace

// Each private slot is one Qt Test case, and each *_data slot gives the rows for the slot of the
// same name. The fields other than m_dir and m_userFile are rebuilt for every test by init.
class TestToolbar : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; init and cleanup run around each of them.
    void initTestCase();
    void init();
    void cleanup();

    void toolbarFollowsTheConnection();
    void downloadRefusedBeforeTheDeviceTypeIsKnown();
    void wrongFileSendsNothing();
    void cancelledDownloadLeavesResetsRestartingTheHeartbeat();
    void standInBootImageAsksFirst();
    void wholeDownloadReconnectsAndResets();
    void failedStepLeavesOnlyThePortButton_data();
    void failedStepLeavesOnlyThePortButton();
    void reconnectNamesWhoHoldsThePort_data();
    void reconnectNamesWhoHoldsThePort();
    void slowDongleIsWaitedFor_data();
    void slowDongleIsWaitedFor();
    void ownPortBackOnANewNode_data();
    void ownPortBackOnANewNode();
    void lostPortEndsTheDownloadAtOnce_data();
    void lostPortEndsTheDownloadAtOnce();
    void dongleThatDoesNotComeBackIsToldInABox();
    void removedPortEndsTheDownloadAtOnce();
    void slowRestartIsNoFailure();
    void reconnectFindsOnlyThisDongle_data();
    void reconnectFindsOnlyThisDongle();
    void reconnectTellsItsDongleBySerialNumber_data();
    void reconnectTellsItsDongleBySerialNumber();
    void answersMatchTheirFrame_data();
    void answersMatchTheirFrame();
    void unusableFileRefusedInABox_data();
    void unusableFileRefusedInABox();
    void deadDongleShowsFirmwareError();

    void testPageTabs_data();
    void testPageTabs();
    void testPagesFollowResetAndDisconnection();
    void refusedRunEndsInItsTab_data();
    void refusedRunEndsInItsTab();
    void calibrationDialogIsKept();

private:
    // Opens the port on the link directly, bypassing the selection dialog, then reports the
    // connection by hand.
    void openDongle();
    // As a user opens it: the selection dialog probes the port (the dongle's
    // own when none is given), then Connect.
    void openThroughSelectDialog(const QString &port = QString());
    // Takes the dongle's port once the tab closed it, as a slow restart would; -1 on failure.
    QToolButton *button(const char *name) const;
    // Ids of every received frame that contains "QK@".
    QStringList bootFramesSeen() const;
    // Nothing started: no download under way, the toolbar as it was, no boot-loader frame.
    void verifyNothingStarted();
    // Static because it only installs a global chooser and needs no test state.
    static void chooseFile(const QString &path);
    cDownLoadFirmWare *downloader() const;

    // Lives for the whole run and holds user.bin and any file a test writes there.
    QTemporaryDir m_dir;
    SimulatedDongle *m_dongle = nullptr;
    SimBootLoader *m_loader = nullptr;
    MainDongleWidget *m_widget = nullptr;
    RecordingLogger *m_log = nullptr;
    // Path of user.bin. It is written once in initTestCase and is the file chosen by default
    // before each test.
    QString m_userFile;
};

// The user file is a 3000-byte body in the short form. The downloads send it as stage 2, which the
// boot loader counts as 3 flash frames. An empty path from write() means the file could not be
// made, and no test can run without it.
void TestToolbar::initTestCase()
{
    registerTestModePages();
    m_userFile = FirmwareFile::write(m_dir.path(), QStringLiteral("user.bin"),
                                     FirmwareFile::shortForm(FirmwareFile::body(3000, 9)));
    QVERIFY(!m_userFile.isEmpty());
}

void TestToolbar::init()
{
    qputenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE", "1");
    m_dongle = new SimulatedDongle;
    QVERIFY(m_dongle->isValid());
    installLinkBehaviour(*m_dongle);
    installAppBehaviour(*m_dongle);
    m_loader = new SimBootLoader(*m_dongle);
    m_widget = new MainDongleWidget(kDongleName);
    QVERIFY(m_widget->isOperational());
    m_log = new RecordingLogger(QStringLiteral("recorder"), 0);
    m_widget->logManager()->addLogger(m_log);
    m_widget->initWidgets();
    m_widget->heartBeat()->setInterval(60000);
    m_widget->link()->setSendInterval(2);
    m_widget->setReconnectInterval(100);
    // Every answer that comes is waited for as long as a loaded machine needs.
    m_widget->link()->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
    QVERIFY(downloader());
    downloader()->setStepTimeout(10 * kWaitMs);
    downloader()->setPauses(20, 20);
    // Every test downloads user.bin unless it chooses another file itself.
    chooseFile(m_userFile);
}

// Putting an empty chooser back ends the fixed answer of chooseFile. The widget is deleted before
// the dongle, so the tab closes a port whose other end still exists.
void TestToolbar::cleanup()
{
    setFileChooser(FileChooserFunction());
    delete m_widget;
    m_widget = nullptr;
    delete m_dongle;
    m_dongle = nullptr;
}

// qobject_cast gives null if the tab's loader is of another class; init verifies that it is not
// null, so the tests dereference it without a check.
cDownLoadFirmWare *TestToolbar::downloader() const
{
    return qobject_cast<cDownLoadFirmWare *>(m_widget->firmwareLoader());
}

// Looks the button up by object name. The tests dereference the result directly, so a renamed
// button makes the test crash rather than fail.
QToolButton *TestToolbar::button(const char *name) const
{
    return m_widget->findChild<QToolButton *>(QLatin1String(name));
}

// The installed chooser ignores the mode, the parent and its three string arguments and always
// returns `path`. An empty path acts as a cancelled choice, as
// cancelledDownloadLeavesResetsRestartingTheHeartbeat relies on.
void TestToolbar::chooseFile(const QString &path)
{
    setFileChooser([path](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        return path;
    });
}

// The 50 ms wait gives any frame that was sent in the background time to reach the dongle before
// the list of boot frames is compared with an empty list.
void TestToolbar::verifyNothingStarted()
{
    QVERIFY(!m_widget->isDownloading());
    QVERIFY(button("toolButton_download")->isEnabled());
    QVERIFY(button("toolButton_reset")->isEnabled());
    QTest::qWait(50);
    QCOMPARE(bootFramesSeen(), QStringList());
}

// Matches on the substring, so any id that contains "QK@" counts.
QStringList TestToolbar::bootFramesSeen() const
{
    return m_dongle->receivedIds().filter(QStringLiteral("QK@"));
}

// openPort returns 0 on success. The dongle's received list is cleared after the start-up answers,
// so later checks see only the frames that the test's own action caused.
void TestToolbar::openDongle()
{
    QCOMPARE(m_widget->link()->openPort(m_dongle->portPath()), 0);
    m_widget->onConnectionStatusChanged(true);
    QVERIFY(waitForStartUpAnswers(m_widget));
    m_dongle->clearReceived();
}

// With the port closed, only the port button may be enabled; once the dongle has answered, every
// listed button except registerPSM must be.
void TestToolbar::toolbarFollowsTheConnection()
{
    for (const QString &name : kDownloadWidgets.mid(1))
        QVERIFY2(!button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    openDongle();
    for (const QString &name : kDownloadWidgets) {
        if (name != QLatin1String("toolButton_registerPSM"))
            QVERIFY2(button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    }
}

// The acknowledgement alone leaves the type query without an answer, and the 200 ms wait lets
// start-up run its course, so deviceType stays -1. The download button must then refuse with one
// log line and send nothing.
void TestToolbar::downloadRefusedBeforeTheDeviceTypeIsKnown()
{
    // The type query goes unanswered: the type stays unknown.
    m_dongle->setResponder(QStringLiteral("00@03"), [](const QByteArray &frame) {
        return QList<QByteArray>{SimulatedDongle::acknowledgement(frame)};
    });
    QCOMPARE(m_widget->link()->openPort(m_dongle->portPath()), 0);
    m_widget->onConnectionStatusChanged(true);
    QTest::qWait(200);
    QCOMPARE(m_widget->deviceType(), -1);
    button("toolButton_download")->click();
    QCOMPARE(m_log->count(QStringLiteral("this firmware do not support downloading.")), 1);
    verifyNothingStarted();
}

// The file is well formed, but its name field is "other_fw". The box must say the expected name is
// "ble_tool_fw", and the refusal leaves the heartbeat running.
void TestToolbar::wrongFileSendsNothing()
{
    openDongle();
    const QString wrong = FirmwareFile::write(m_dir.path(), QStringLiteral("wrong.bin"),
                                              FirmwareFile::shortForm(FirmwareFile::body(100), "other_fw"));
    chooseFile(wrong);
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().first().title, kDongleName + QStringLiteral(": Download Firmware"));
    QVERIFY(answerer.seen().first().text.contains(QStringLiteral("its name is not \"ble_tool_fw\"")));
    QCOMPARE(m_log->count(QStringLiteral("selected firmware wrong!")), 1);
    QVERIFY(m_widget->heartBeat()->isRunning());
    verifyNothingStarted();
}

// The empty chooser answer cancels the download. The heartbeat is then stopped by hand, so that
// only the reset event can start it again, which shows that the cancel left reset handling in
// place.
void TestToolbar::cancelledDownloadLeavesResetsRestartingTheHeartbeat()
{
    openDongle();
    chooseFile(QString());
    button("toolButton_download")->click();
    verifyNothingStarted();
    // A dongle that went silent stops its heartbeat; its next reset starts it again.
    m_widget->heartBeat()->stop();
    m_dongle->sendResetEvent();
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->heartBeat()->isRunning(), kWaitMs);
}

void TestToolbar::standInBootImageAsksFirst()
{
    if (!cDownLoadFirmWare::usesStandInBootImages())
        QSKIP("built with the real boot images");
    qunsetenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE");
    openDongle();
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbNo"));
    button("toolButton_download")->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(answerer.seen().first().text.contains(QStringLiteral("stand-in boot image, not firmware")));
    verifyNothingStarted();
}

// sig_heartBeatRestart marks the end of the whole download. While it runs, every listed button,
// the port button included, and the page tabs must be disabled, and the heartbeat must be stopped.
void TestToolbar::wholeDownloadReconnectsAndResets()
{
    openDongle();
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    QSignalSpy progress(m_widget->firmwareLoader(), &FirmwareLoader::sig_progress);
    button("toolButton_download")->click();
    QVERIFY(m_widget->isDownloading());
    QVERIFY(!m_widget->heartBeat()->isRunning());
    for (const QString &name : kDownloadWidgets)
        QVERIFY2(!button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(!m_widget->pageTabWidget()->isEnabled());

    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(m_loader->errors(), QStringList());
    // Two stages reach the boot loader: the boot image in 38 flash frames, then the 3000-byte user
    // file in 3, and the second stage is run.
    QCOMPARE(m_loader->stages().size(), 2);
    QCOMPARE(m_loader->stages().at(0).flashFrames, 38);
    QCOMPARE(m_loader->stages().at(1).flashFrames, 3);
    QVERIFY(m_loader->stages().at(1).ran);
    // In the last progress signal the first argument must be 2, and the second must equal the
    // third.
    QCOMPARE(progress.last().at(0).toInt(), 2);
    QCOMPARE(progress.last().at(1).toUInt(), progress.last().at(2).toUInt());

    // Closed, reopened, and the reopening sends "Reset".
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    QVERIFY(m_widget->link()->isOpen());
    QVERIFY(m_widget->heartBeat()->isRunning());
    for (const QString &name : kDownloadWidgets) {
        if (name != QLatin1String("toolButton_registerPSM"))
            QVERIFY2(button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    }
    QVERIFY(m_widget->pageTabWidget()->isEnabled());
    const QStringList ids = m_dongle->receivedIds();
    // Index of the last frame whose id contains "QK@". mid(lastBoot) keeps that frame and
    // everything after it, so the 00@01 must come after the download.
    const int lastBoot = ids.lastIndexOf(QRegularExpression(QStringLiteral("QK@.*")));
    QTRY_VERIFY_WITH_TIMEOUT(m_dongle->receivedIds().mid(lastBoot).contains(QStringLiteral("00@01")), kWaitMs);
    // One success line is logged for each of the two stages.
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);
}

// The rows pair a fault of the simulated boot loader with the command it hits, the step timeout to
// use, the reason the box and log must quote, and how the box describes the dongle's contents.
void TestToolbar::failedStepLeavesOnlyThePortButton_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("stepTimeoutMs");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("state"); // what the box says the dongle may hold
    const QString nothing = QStringLiteral("The boot loader never answered, so nothing was written to the dongle: ");
    const QString partly = QStringLiteral("The dongle may hold a partly written image: ");
    // With a 300 ms step timeout the watchdog fires within the wait, and the reason quotes that
    // number; AnyCommand makes the boot loader silent to every frame.
    QTest::newRow("silent boot loader")
        << int(SimBootLoader::Silence) << int(SimBootLoader::AnyCommand) << 300
        << QStringLiteral("The boot loader did not answer the start frame within 300 ms.") << nothing;
    // An unreadable answer is told at once: a watchdog this long cannot end the download within the wait.
    QTest::newRow("unreadable start answer")
        << int(SimBootLoader::WrongSum) << 0x23 << 10 * kWaitMs
        << QStringLiteral("The answer of the boot loader to the start frame was unreadable: its sum is wrong.")
        << partly;
    // A wrong sum in the answer to the first flash frame; the text counts it as frame 1 of 38.
    QTest::newRow("unreadable flash answer")
        << int(SimBootLoader::WrongSum) << 0x24 << 10 * kWaitMs
        << QStringLiteral("The answer of the boot loader to flash frame 1 of 38 was unreadable: its sum is wrong.")
        << partly;
}

// The fault is set before the port is opened, and the step timeout is set after openDongle so that
// the row's value replaces the one from init.
void TestToolbar::failedStepLeavesOnlyThePortButton()
{
    QFETCH(int, fault);
    QFETCH(int, command);
    QFETCH(int, stepTimeoutMs);
    QFETCH(QString, reason);
    QFETCH(QString, state);
    m_loader->setFault(SimBootLoader::Fault(fault), quint16(command));
    openDongle();
    downloader()->setStepTimeout(stepTimeoutMs);
    QSignalSpy failed(m_widget->firmwareLoader(), &FirmwareLoader::sig_downloadFailed);
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    QVERIFY(failed.wait(kWaitMs));
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ToolbarDongle: Download Firmware"));
    // The box must place the reason after the stage label and end with the row's state sentence
    // followed by the advice to reopen the port.
    QVERIFY2(answerer.seen().first().text.contains(QStringLiteral("stage 1 of 2 (boot image): ") + reason),
             qPrintable(answerer.seen().first().text));
    QVERIFY2(answerer.seen().first().text.endsWith(state + QStringLiteral("open its port again with \"Select BLE "
                                                                          "Dongle Target\" and download again.")),
             qPrintable(answerer.seen().first().text));
    // The reason and the failure line must each be logged exactly once.
    QCOMPARE(m_log->count(reason), 1);
    QCOMPARE(m_log->count(QStringLiteral("download firmware failed.")), 1);
    // A failed step leaves the port closed, only the port button enabled and the heartbeat
    // stopped.
    QVERIFY(!m_widget->link()->isOpen());
    QVERIFY(!m_widget->isDownloading());
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
    for (const QString &name : kDownloadWidgets.mid(1))
        QVERIFY2(!button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(!m_widget->heartBeat()->isRunning());

    // Opened again by hand, the next reset event runs the heartbeat.
    QCOMPARE(m_widget->link()->openPort(m_dongle->portPath()), 0);
    m_widget->onConnectionStatusChanged(true);
    // Stopping the heartbeat after onConnectionStatusChanged makes the reset event the only thing
    // that can start it again.
    m_widget->heartBeat()->stop();
    m_dongle->sendResetEvent();
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->heartBeat()->isRunning(), kWaitMs);
}

// One row holds the port with a lock of this process, the other in a separate terminal program.
void TestToolbar::reconnectNamesWhoHoldsThePort_data()
{
    QTest::addColumn<bool>("terminalProgram");
    QTest::newRow("held with a lock") << false;
    QTest::newRow("open in a terminal program") << true;
}

// The dongle is back, but another holder has its port from the moment the tab
// closed it: every attempt finds it held, and the box says by whom.
void TestToolbar::reconnectNamesWhoHoldsThePort()
{
    QFETCH(bool, terminalProgram);
    openDongle();
    // A 300 ms reconnect interval spreads the attempts out, and the taker is armed only once the
    // download has finished, so the closes during the download do not trigger it.
    m_widget->setReconnectInterval(300);
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    PortTaker taker(m_widget->link(), m_dongle->portPath(), [&finished] { return finished.count() > 0; },
                    terminalProgram);
    button("toolButton_download")->click();
    QVERIFY(finished.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(taker.holds(), kWaitMs);
    // Cleared once the taker holds the port, so a received count of 0 later shows that nothing was
    // written while the port was held.
    m_dongle->clearReceived();
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    // Read before release(), which resets the program object; afterwards the pid would read 0.
    const qint64 holder = taker.terminalProgramPid();
    taker.release();
    // Nothing went into the other program's port.
    QCOMPARE(m_dongle->receivedCount(), 0);
    const QString port = m_dongle->portPath();
    // Only the terminal-program form names the holder and its pid. For example, with pid 4242 the
    // text reads "<port> is in use by another program: portholder (process 4242)."
    const QString held = terminalProgram
                             ? QStringLiteral("%1 is in use by another program: portholder (process %2).")
                                   .arg(port)
                                   .arg(holder)
                             : QStringLiteral("%1 is in use by another program").arg(port);
    // The holder's line appears once per attempt plus once in the final line, so ReconnectAttempts
    // + 1 matches are expected.
    if (terminalProgram)
        QCOMPARE(m_log->texts().filter(held).size(), MainDongleWidget::ReconnectAttempts + 1);
    QVERIFY(!m_widget->link()->isOpen());
    // Every attempt was used, and none of them was reported as the dongle staying away.
    QCOMPARE(m_log->texts().filter(QStringLiteral("after the firmware download (attempt")).size(),
             MainDongleWidget::ReconnectAttempts);
    QCOMPARE(m_log->texts().filter(QStringLiteral("The dongle did not come back")), QStringList());
    QCOMPARE(m_log->texts().filter(QStringLiteral("The dongle's port cannot be opened after the download: %1").arg(held))
                 .size(),
             1);
    // The box names the holder, not a dongle that stayed away.
    QCOMPARE(answerer.seen().size(), 1);
    const QString text = answerer.seen().first().text;
    // The box must start with the finished download and the held port, and end by saying nothing
    // was sent and what to do once the port is free.
    QVERIFY2(text.startsWith(
                 QStringLiteral("The firmware download finished, but the dongle's port cannot be opened: %1").arg(held)),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" Nothing was sent to it.\nOnce the port is free, open it with \"Select BLE "
                                          "Dongle Target\".")),
             qPrintable(text));
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
    for (const QString &name : kDownloadWidgets.mid(1))
        QVERIFY2(!button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(!m_widget->heartBeat()->isRunning());
}

void TestToolbar::slowDongleIsWaitedFor_data()
{
    // How long the dongle answers nothing after its last run, in seconds of
    // the program's own pace (a pause of 2 s after the run, a look every 2 s);
    // the row runs at a quarter of it. -1: it never answers again.
    QTest::addColumn<double>("silentSeconds");
    QTest::newRow("answers at once") << 0.0;
    QTest::newRow("answers 3 s after the run") << 3.0;
    QTest::newRow("answers 6 s after the run") << 6.0;
    QTest::newRow("never answers") << -1.0;
}

// A dongle whose port stays while it starts its new firmware, and that is slow
// to answer: until the attempts are used its port gets nothing but the probe,
// and it is reopened once it answers; one that never answers is told only then.
void TestToolbar::slowDongleIsWaitedFor()
{
    // silentAfterRun takes milliseconds: at a 500 ms interval standing for 2 s, 3 s of silence
    // becomes qRound(3 * 500 / 2) = 750 ms and 6 s becomes 1500 ms; -1 keeps the dongle silent for
    // good.
    QFETCH(double, silentSeconds);
    constexpr int kIntervalMs = 500; // the program's 2 s
    openDongle();
    const QString port = m_dongle->portPath();
    m_widget->setReconnectInterval(kIntervalMs);
    // The pause after the run matches the reconnect interval, as the program's 2 s pause matches
    // its 2 s look.
    downloader()->setPauses(20, kIntervalMs);
    m_loader->silentAfterRun(silentSeconds < 0 ? -1 : qRound(silentSeconds * kIntervalMs / 2));
    // What reaches the dongle before it answers again.
    QStringList sentWhileSilent;
    // Counts only the frames between the start and the end of the silence; the ids collected are
    // checked after the download.
    connect(m_dongle, &SimulatedDongle::frameReceived, this, [&](const QByteArray &frame) {
        if (m_loader->silenceBegan() && !m_loader->silenceOver())
            sentWhileSilent << SimulatedDongle::downlinkId(frame);
    });
    // A box where none belongs is seen, and closed.
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    button("toolButton_download")->click();
    QVERIFY(finished.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);
    // Probed while silent, and sent nothing else.
    if (silentSeconds < 0 || silentSeconds >= 6)
        QVERIFY(!sentWhileSilent.isEmpty());
    // Filtering by "00@00" returns the whole list only if every collected id contains it.
    QCOMPARE(sentWhileSilent.filter(QStringLiteral("00@00")), sentWhileSilent);
    const QStringList attempts = m_log->texts().filter(QStringLiteral("after the firmware download (attempt"));
    // A dongle that answers again must be reopened on the same port with fewer than all of its
    // attempts used, and must get neither a log line nor a box about not answering.
    if (silentSeconds >= 0) {
        QVERIFY(m_widget->link()->isOpen());
        QCOMPARE(m_widget->portName(), port);
        QVERIFY(m_widget->heartBeat()->isRunning());
        QVERIFY(button("toolButton_download")->isEnabled());
        QVERIFY(attempts.size() < MainDongleWidget::ReconnectAttempts);
        QCOMPARE(m_log->texts().filter(QStringLiteral("does not answer as a dongle")), QStringList());
        // The 100 ms wait gives a late box time to appear before the test checks that no box was
        // seen.
        QTest::qWait(100);
        QCOMPARE(answerer.seen().size(), 0);
        return;
    }
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QVERIFY(!m_widget->link()->isOpen());
    // Told once every attempt was used, not at the first silent look.
    QCOMPARE(attempts.size(), MainDongleWidget::ReconnectAttempts);
    const QString told = QStringLiteral("%1 does not answer as a dongle after the download: nothing was sent to it.")
                             .arg(port);
    const QStringList texts = m_log->texts();
    QCOMPARE(texts.filter(told).size(), 1);
    // The "does not answer" line must come after the last attempt's line in the log.
    QVERIFY(texts.indexOf(told) > texts.indexOf(attempts.last()));
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("The firmware download finished, but what is on %1 now does not answer as a dongle: "
                            "nothing was sent to it.\nAttach it again if it was unplugged, then open its port with "
                            "\"Select BLE Dongle Target\".")
                 .arg(port));
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
    QVERIFY(!m_widget->heartBeat()->isRunning());
}

// Each row makes the dongle vanish after a given answer, at a point in one stage, and describes
// where in the download the loss must be reported.
void TestToolbar::lostPortEndsTheDownloadAtOnce_data()
{
    QTest::addColumn<int>("command");    // the dongle vanishes once it has answered this frame
    QTest::addColumn<int>("occurrence"); // of the frame over the whole download
    QTest::addColumn<int>("runPauseMs");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("where"); // a pattern: the dongle vanishes a moment after its answer
    // The boot stage of chip 1 has 38 flash frames; the user's file 3.
    QTest::newRow("pulled during the boot image")
        << 0x24 << 5 << 20 << "stage 1 of 2 (boot image)"
        << "while waiting for the answer to flash frame \\d+ of 38";
    // The run pause is 10 * kWaitMs, so the download is still in that pause when the port goes,
    // and only the loss can end it.
    QTest::newRow("pulled while the boot image starts")
        << 0x02 << 1 << 10 * kWaitMs << "stage 1 of 2 (boot image)" << "during the pause after the reset-and-run frame";
    // The start frame's second occurrence in the download falls in stage 2. Loss can be noticed at
    // several points after it, so the pattern allows the start frame, any of the 3 flash frames
    // and the end frame.
    QTest::newRow("pulled during the user's file")
        << 0x23 << 2 << 20 << QStringLiteral("stage 2 of 2 (%1)").arg(m_userFile)
        << "(while waiting for the answer to|during the pause after) (the start frame|flash frame \\d of 3|the "
           "end frame)";
}

// A port pulled out in the middle of a download ends it at once, and the box
// says that the port was lost, not that the boot loader kept silent.
void TestToolbar::lostPortEndsTheDownloadAtOnce()
{
    QFETCH(int, command);
    QFETCH(int, occurrence);
    QFETCH(int, runPauseMs);
    QFETCH(QString, stage);
    QFETCH(QString, where);
    // Set before the port opens, so the count of occurrences includes every frame of the download.
    m_loader->vanishAfter(quint16(command), occurrence);
    openDongle();
    const QString port = m_dongle->portPath();
    // No step's watchdog can end the download within the wait.
    downloader()->setStepTimeout(10 * kWaitMs);
    downloader()->setPauses(20, runPauseMs);
    QSignalSpy failed(m_widget->firmwareLoader(), &FirmwareLoader::sig_downloadFailed);
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    QVERIFY(failed.wait(kWaitMs));
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));

    // A read or the next frame's write notices the loss first.
    const QRegularExpression reason(
        QRegularExpression::anchoredPattern(QStringLiteral("The port %1 was lost \\((read|write): [^)]+\\) %2\\.")
                                                .arg(QRegularExpression::escape(port), where)));
    const QStringList logged = m_log->texts().filter(reason);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ToolbarDongle: Download Firmware"));
    // The box quotes the stage label and then the very log line that matched, so the two must
    // agree word for word.
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("The firmware download stopped: the port %1 was lost.\n%2: %3\nThe dongle may hold a "
                            "partly written image: attach it again, open its port with \"Select BLE Dongle "
                            "Target\" and download again.")
                 .arg(port, stage, logged.first()));
    QCOMPARE(m_log->count(QStringLiteral("download firmware failed.")), 1);
    // No "did not answer" line may appear, so the watchdog must not be what reports the loss.
    QVERIFY(m_log->texts().filter(QStringLiteral("did not answer")).isEmpty());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!m_widget->link()->isOpen());
    QVERIFY(!m_widget->isDownloading());
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
    for (const QString &name : kDownloadWidgets.mid(1))
        QVERIFY2(!button(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    // Nothing more is told later.
    QTest::qWait(300);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(failed.count(), 1);
}

// A removal noticed before the read fails (a USB dongle pulled out) closes
// the port under the download, which ends at once, saying so.
void TestToolbar::removedPortEndsTheDownloadAtOnce()
{
    qputenv("VANTORA_EXTRA_PORTS", m_dongle->portPath().toLocal8Bit());
    openThroughSelectDialog();
    qunsetenv("VANTORA_EXTRA_PORTS");
    const QString port = m_dongle->portPath();
    downloader()->setStepTimeout(10 * kWaitMs);
    QSignalSpy failed(m_widget->firmwareLoader(), &FirmwareLoader::sig_downloadFailed);
    button("toolButton_download")->click();
    // Waiting for five frames places the removal well inside the boot image's flash frames, which
    // the expected message requires.
    QTRY_VERIFY_WITH_TIMEOUT(m_loader->framesSeen() >= 5, kWaitMs);
    // The download tells the loss, alone: no cut box, no port box after it.
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    // Tells the tab of the removal the way the port watcher would, while the port's other end
    // still exists.
    m_widget->serialPortRemoved(port);
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QCOMPARE(failed.count(), 1);
    QTest::qWait(300);
    // After the one box, no modal may remain or open within 300 ms.
    QVERIFY(!QApplication::activeModalWidget());
    QStringList texts;
    for (const ModalAnswerer::Seen &seen : answerer.seen())
        texts << seen.text;
    QCOMPARE(texts.size(), 1);
    const QStringList told = texts.filter(QStringLiteral("The firmware download stopped: the port %1 was lost.").arg(port));
    QCOMPARE(told.size(), 1);
    // Matches the stage line inside the box: the port was lost because it was closed, while the
    // tab waited for the answer to a flash frame of stage 1.
    const QRegularExpression reason(QStringLiteral(
        "\\nstage 1 of 2 \\(boot image\\): The port %1 was lost \\(it was closed\\) while waiting for the answer to "
        "flash frame \\d+ of 38\\.\\n").arg(QRegularExpression::escape(port)));
    QVERIFY2(reason.match(told.first()).hasMatch(), qPrintable(told.first()));
    QVERIFY(m_log->texts().filter(QStringLiteral("did not answer")).isEmpty());
    QVERIFY(!m_widget->isDownloading());
    QVERIFY(!m_widget->link()->isOpen());
}

// The new firmware runs, but the dongle does not come back (it restarted on
// a port that stays away): a box says so and what to do.
void TestToolbar::dongleThatDoesNotComeBackIsToldInABox()
{
    // The second occurrence of this command falls in stage 2, so the dongle vanishes once the user
    // file runs. The download still counts as finished, but the reconnect cannot find the dongle.
    m_loader->vanishAfter(0x02, 2);
    openDongle();
    const QString port = m_dongle->portPath();
    QSignalSpy failed(m_widget->firmwareLoader(), &FirmwareLoader::sig_downloadFailed);
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ToolbarDongle: Download Firmware"));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("The firmware download finished, but the dongle did not come back on %1.\nAttach it "
                            "again if it was unplugged, then open its port with \"Select BLE Dongle Target\".")
                 .arg(port));
    QCOMPARE(m_log->texts().filter(QStringLiteral("The dongle did not come back on %1 after the download").arg(port))
                 .size(),
             1);
    // No failure signal and two success lines: only the box and the log tell that the dongle
    // stayed away.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);
    QVERIFY(!m_widget->isDownloading());
    QVERIFY(!m_widget->link()->isOpen());
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
}

// Any modal other than the selection dialog is closed. If the dongle was never listed, a warning
// is printed but Connect is still pressed, so the checks that follow fail on the wrong or closed
// port.
void TestToolbar::openThroughSelectDialog(const QString &given)
{
    ModalAnswerer answerer(kWaitMs);
    const QString port = given.isEmpty() ? m_dongle->portPath() : given;
    answerer.answerWith([port](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (!PortBox::choose(dialog, port))
            qWarning("the selection dialog never listed the dongle");
        PortBox::connectButton(dialog)->click();
        // The dialog may already have closed itself when it connected.
        if (dialog->isVisible())
            dialog->close();
    });
    button("toolButton_selectDongle")->click();
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QVERIFY(m_widget->link()->isOpen());
    // The tab must name the port exactly as chosen, the link path included, not the device it
    // leads to.
    QCOMPARE(m_widget->portName(), port);
    QVERIFY(waitForStartUpAnswers(m_widget));
    m_dongle->clearReceived();
}

// The taker holds the port from the close after the download until the first failed reconnect
// attempt, which imitates a dongle that takes a while to come back.
void TestToolbar::slowRestartIsNoFailure()
{
    openDongle();
    m_widget->setReconnectInterval(300);
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    // Owned through a shared pointer so that the LineWatcher, which stays with the log manager
    // after the test returns, holds only a weak pointer and cannot reach a destroyed taker.
    auto taker = std::make_shared<PortTaker>(m_widget->link(), m_dongle->portPath(),
                                             [&finished] { return finished.count() > 0; });
    // Let go the moment the first reopening failed: the dongle came back slowly.
    m_widget->logManager()->addLogger(new LineWatcher([held = std::weak_ptr<PortTaker>(taker)](const QString &line) {
        // Releases on the first attempt's line, so the second attempt finds the port free.
        if (line.contains(QStringLiteral("(attempt 1 of")))
            if (const auto taker = held.lock())
                taker->release();
    }));
    button("toolButton_download")->click();
    QVERIFY(finished.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->texts().filter(QStringLiteral("(attempt 1 of")).isEmpty(), kWaitMs);
    QVERIFY(!taker->holds());
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    QVERIFY(m_widget->link()->isOpen());
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);
    const QStringList waiting = m_log->texts().filter(QStringLiteral("(attempt 1 of"));
    // Exactly one waiting line, the first attempt's, and no line about a failed download.
    QCOMPARE(waiting, QStringList{QStringLiteral("Waiting for the dongle to come back on %1 after the firmware download "
                                                 "(attempt 1 of 5).")
                                      .arg(m_dongle->portPath())});
    QCOMPARE(m_log->texts().filter(QStringLiteral("download failed")), QStringList());
}

void TestToolbar::ownPortBackOnANewNode_data()
{
    QTest::addColumn<bool>("spare"); // a dongle of its kind answers elsewhere from the restart on
    QTest::newRow("alone") << false;
    QTest::newRow("beside a spare of its kind") << true;
}

// The dongle's port goes as it restarts, and a dongle comes back under the old
// name (a link to a new node) after the first look. Alone it is reopened.
// Without serial numbers the old name on a new node beside a dongle of its
// kind tells nothing: the box offers both, its own port among them.
void TestToolbar::ownPortBackOnANewNode()
{
    QFETCH(bool, spare);
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString own = links.filePath(QStringLiteral("ttyOwn"));
    const QString next = links.filePath(QStringLiteral("ttyOwn.next"));
    // The restarted dongle's node exists beside the old one, so the two differ.
    SimulatedDongle back;
    installLinkBehaviour(back);
    installAppBehaviour(back);
    SimulatedDongle other;
    installLinkBehaviour(other);
    installAppBehaviour(other);
    QVERIFY(QFile::link(m_dongle->portPath(), own));
    QVERIFY(QFile::link(back.portPath(), next));
    qputenv("VANTORA_EXTRA_PORTS", own.toLocal8Bit());
    openThroughSelectDialog(own);
    m_widget->setReconnectInterval(300);
    downloader()->setPauses(20, 300);
    // The dongle goes after the run frame's second occurrence, in stage 2, as a dongle restarting
    // on its new firmware would.
    m_loader->vanishAfter(0x02, 2);

    QStringList boxes;
    bool portBox = false;
    ModalAnswerer answerer(kWaitMs);
    // The same handler is given twice. The selection dialog only sets portBox and is closed; any
    // other box is recorded and answered with OK, or closed if it has no OK button.
    for (int i = 0; i < 2; ++i)
        answerer.answerWith([&](QWidget *modal) {
            if (qobject_cast<CSelectDongleDialog *>(modal)) {
                portBox = true;
                modal->close();
                return;
            }
            boxes << ModalAnswerer::describe(modal).text;
            if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                modal->close();
        });
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    button("toolButton_download")->click();
    // Its port goes with the restart; the spare is there from then on.
    QTRY_VERIFY_WITH_TIMEOUT(m_dongle->hasVanished(), kWaitMs);
    // Removing the link makes the old name vanish along with the node.
    QVERIFY(QFile::remove(own));
    QStringList listed;
    if (spare)
        listed << other.portPath();
    // From here on the machine lists only the spare, if the row has one.
    qputenv("VANTORA_EXTRA_PORTS", listed.join(QLatin1Char(':')).toLocal8Bit());
    m_widget->serialPortRemoved(own);
    if (spare)
        m_widget->serialPortArrived(other.portPath());
    QVERIFY(finished.wait(kWaitMs));
    // The first look did not find it; then the old name comes back.
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->texts().filter(QStringLiteral("(attempt 1 of")).isEmpty()
                                 || !m_widget->isDownloading(),
                             kWaitMs);
    // rename moves the link itself, so `own` now leads to the restarted dongle's node and not to
    // the old one.
    QVERIFY(QFile::rename(next, own));
    listed.prepend(own);
    qputenv("VANTORA_EXTRA_PORTS", listed.join(QLatin1Char(':')).toLocal8Bit());
    m_widget->serialPortArrived(own);
    // A dongle coming back under the old name on a new node must never be reported with "came back
    // on".
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    QCOMPARE(m_log->texts().filter(QStringLiteral("came back on")), QStringList());
    // Alone, the old name is reopened, and the restarted dongle gets the 00@01 frame, with no box.
    if (!spare) {
        qunsetenv("VANTORA_EXTRA_PORTS");
        QVERIFY(m_widget->link()->isOpen());
        QCOMPARE(m_widget->portName(), own);
        QTRY_VERIFY_WITH_TIMEOUT(back.receivedIds().contains(QStringLiteral("00@01")), kWaitMs);
        QVERIFY(m_widget->heartBeat()->isRunning());
        QCOMPARE(boxes, QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(portBox, kWaitMs);
    qunsetenv("VANTORA_EXTRA_PORTS");

    // Beside the spare nothing is reopened; the box names both ports, and the port box is shown.
    QVERIFY(!m_widget->link()->isOpen());
    QCOMPARE(boxes.first(),
             QStringLiteral("The firmware download finished, and a dongle answers on %1 again.\nDongles of its kind "
                            "answer on %1, %2, and nothing tells which of them it is: choose it in \"Select BLE "
                            "Dongle Target\".")
                 .arg(own, other.portPath()));
    // Both were asked what they are, and no more.
    for (const SimulatedDongle *dongle : {&back, &other}) {
        const QStringList ids = dongle->receivedIds();
        QVERIFY(!ids.isEmpty());
        QCOMPARE(ids.filter(QStringLiteral("00@00")), ids);
    }
}

void TestToolbar::reconnectFindsOnlyThisDongle_data()
{
    // What the dongle does once the new firmware runs: "stays" under its port's
    // name; restarts under a "new name", its port gone within the pause after
    // reset-and-run (as a USB dongle's goes) and another coming 0.9 s later;
    // goes "away" for good; or its port now has "no dongle" behind it.
    QTest::addColumn<QString>("restart");
    // Dongles that come meanwhile: its "twin" (the very same report), one of
    // "its kind" (the same name, a description of its own), one of "another
    // name".
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QString>("opened"); // "old" or none
    QTest::addColumn<QString>("told");   // the box's first line; empty: no box
    QTest::addColumn<int>("choices");    // dongles the port box offers after the box; 0: no port box
    const QString away = QStringLiteral("The firmware download finished, but the dongle did not come back on %1.");
    const QString noDongle = QStringLiteral("The firmware download finished, but what is on %1 now does not answer "
                                            "as a dongle: nothing was sent to it.");
    QTest::newRow("back under its name") << "stays" << QStringList() << "old" << QString() << 0;
    // Without USB serial numbers nothing tells a dongle under another name
    // from its twins: the user chooses.
    QTest::newRow("back under a new name") << "new name" << QStringList() << QString() << away << 1;
    QTest::newRow("back under a new name beside one of its kind")
        << "new name" << QStringList{"its kind"} << QString() << away << 2;
    QTest::newRow("back under a new name beside its twin")
        << "new name" << QStringList{"twin"} << QString() << away << 2;
    QTest::newRow("away, one of its kind comes") << "away" << QStringList{"its kind"} << QString() << away << 1;
    QTest::newRow("away, its twin comes") << "away" << QStringList{"twin"} << QString() << away << 1;
    QTest::newRow("away, another name comes") << "away" << QStringList{"another name"} << QString() << away << 0;
    QTest::newRow("no dongle under its name") << "no dongle" << QStringList() << QString() << noDongle << 0;
}

// After the download the tab reopens only its own dongle, and only once the
// probe heard a dongle there: a device it cannot tell from others of its kind
// is left to the user, whose Enter in the port box takes none of them, and a
// port without a dongle gets nothing but the probe.
void TestToolbar::reconnectFindsOnlyThisDongle()
{
    // Each row sets how the dongle restarts, which dongles arrive, whether the old port is
    // reopened, the box's first line and how many dongles the port box offers.
    QFETCH(QString, restart);
    QFETCH(QStringList, arrivals);
    QFETCH(QString, opened);
    QFETCH(QString, told);
    QFETCH(int, choices);
    const QString oldPort = m_dongle->portPath();
    // The old port is listed so that the selection dialog can open it.
    qputenv("VANTORA_EXTRA_PORTS", oldPort.toLocal8Bit());
    openThroughSelectDialog();
    m_widget->setReconnectInterval(300);
    // Long enough for the port to go within it.
    downloader()->setPauses(20, 2000);
    // Only the rows where the dongle restarts elsewhere or goes away make it vanish after stage
    // 2's run frame.
    if (restart != QLatin1String("stays") && restart != QLatin1String("no dongle"))
        m_loader->vanishAfter(0x02, 2);
    // Shared so that the copy of the lambda held by the connection keeps the counter alive.
    const auto runs = std::make_shared<int>(0);
    connect(m_dongle, &SimulatedDongle::frameReceived, this, [runs, restart, this](const QByteArray &frame) {
        // Acts only in the no-dongle row, and only on the second "QK@0002" frame; every other
        // frame returns at once.
        if (restart != QLatin1String("no dongle") || SimulatedDongle::downlinkId(frame) != QLatin1String("QK@0002")
            || ++*runs != 2)
            return;
        // After the boot loader's answer: the device there now is no dongle.
        QTimer::singleShot(0, m_dongle, [this] {
            LinkBehaviour::setProbeAnswer(*m_dongle, {});
            m_dongle->setSilent(true);
        });
    });
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);

    QStringList boxes;
    QStringList offered;
    bool portBox = false;
    bool enterOpened = false;
    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    QStringList arrived;
    ModalAnswerer answerer(kWaitMs);
    // Whatever comes is noted and closed: a box the row does not expect fails it, and holds nothing up.
    for (int i = 0; i < 3; ++i)
        answerer.answerWith([&](QWidget *modal) {
            if (auto *box = qobject_cast<CSelectDongleDialog *>(modal)) {
                portBox = true;
                // The list is read only once it shows every dongle that arrived; Enter is then
                // pressed on the list before any row is selected.
                if (PortBox::waitForList(box, arrived)) {
                    offered = box->foundDongles().keys();
                    // Enter before the user chose opens nothing.
                    QTest::keyClick(box->findChild<QTreeWidget *>(QStringLiteral("treeWidget_device")), Qt::Key_Return);
                    QTest::qWait(50);
                    enterOpened = m_widget->link()->isOpen();
                }
                // Closed, not answered: the choice is the user's.
                if (box->isVisible())
                    modal->close();
                return;
            }
            // Any other box is recorded by its text and answered with OK, or closed if it has no
            // OK button.
            boxes << ModalAnswerer::describe(modal).text;
            if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                modal->close();
        });
    button("toolButton_download")->click();

    // Creates one simulated dongle per kind. A twin keeps the default probe texts; "its kind"
    // replaces entry 4 and "another name" replaces entry 0. The dongles stay in `dongles` until
    // the test returns.
    const auto arrive = [&](const QStringList &kinds) {
        for (const QString &kind : kinds) {
            auto dongle = std::make_unique<SimulatedDongle>();
            installLinkBehaviour(*dongle);
            installAppBehaviour(*dongle);
            QStringList probe = LinkBehaviour::defaultProbeTexts();
            if (kind == QLatin1String("its kind"))
                probe[4] = QStringLiteral("Simulated dongle on a pseudo-terminal, unit 2");
            else if (kind == QLatin1String("another name"))
                probe[0] = QStringLiteral("Other Dongle");
            LinkBehaviour::setProbeAnswer(*dongle, probe);
            arrived << dongle->portPath();
            dongles.push_back(std::move(dongle));
        }
        // The machine lists the ports that came, and the tab is told of each.
        qputenv("VANTORA_EXTRA_PORTS", arrived.join(QLatin1Char(':')).toLocal8Bit());
        for (const QString &port : qAsConst(arrived))
            m_widget->serialPortArrived(port);
    };
    // These rows wait for the dongle to vanish and empty the port list before any removal is
    // reported.
    if (restart == QLatin1String("new name") || restart == QLatin1String("away")) {
        QTRY_VERIFY_WITH_TIMEOUT(m_dongle->hasVanished(), kWaitMs);
        qputenv("VANTORA_EXTRA_PORTS", QByteArray());
        // The port watcher tells of the removal within the pause, or once the download is over.
        if (restart == QLatin1String("away"))
            QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, kWaitMs);
        m_widget->serialPortRemoved(oldPort);
        // Waits the 0.9 s until the new port appears. For "new name" the restarted dongle itself
        // arrives first, as a twin under another name.
        QTest::qWait(900);
        QStringList kinds = arrivals;
        if (restart == QLatin1String("new name"))
            kinds.prepend(QStringLiteral("twin"));
        arrive(kinds);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->isDownloading(), kWaitMs);
    // One for the text box if `told` is set, plus one for the port box if any choices are offered.
    // For "back under a new name beside one of its kind" that is 1 + 1 = 2.
    const int expected = (told.isEmpty() ? 0 : 1) + (choices > 0 ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size() + int(portBox), expected, kWaitMs);
    QTest::qWait(300);
    qunsetenv("VANTORA_EXTRA_PORTS");
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);

    // Enter in the port box must never open a port.
    QVERIFY(!enterOpened);
    QCOMPARE(m_widget->link()->isOpen(), !opened.isEmpty());
    if (!opened.isEmpty()) {
        QCOMPARE(m_widget->portName(), m_dongle->portPath());
        QTRY_VERIFY_WITH_TIMEOUT(m_dongle->receivedIds().contains(QStringLiteral("00@01")), kWaitMs);
        QVERIFY(m_widget->heartBeat()->isRunning());
    }
    // Nothing claims a return that did not happen.
    QCOMPARE(m_log->texts().filter(QStringLiteral("came back on")), QStringList());
    // Every other device was asked what it is, and no more.
    for (const auto &dongle : dongles) {
        if (m_widget->link()->isOpen() && dongle->portPath() == m_widget->portName())
            continue;
        const QStringList ids = dongle->receivedIds();
        QCOMPARE(ids.filter(QStringLiteral("00@00")), ids);
    }
    // Where the old port was not reopened and still exists (the no-dongle row), everything after
    // the last boot frame is probing; lastBoot + 1 leaves that boot frame out.
    if (opened != QLatin1String("old") && !m_dongle->hasVanished()) {
        const QStringList ids = m_dongle->receivedIds();
        const int lastBoot = ids.lastIndexOf(QRegularExpression(QStringLiteral("QK@.*")));
        QVERIFY(lastBoot >= 0);
        const QStringList afterDownload = ids.mid(lastBoot + 1);
        QCOMPARE(afterDownload.filter(QStringLiteral("00@00")), afterDownload);
    }

    // A text box appears only when the row expects one; it must then start with the row's first
    // line filled with the old port, with the heartbeat stopped and the port button enabled.
    QCOMPARE(boxes.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty()) {
        QVERIFY2(boxes.first().startsWith(told.arg(oldPort)), qPrintable(boxes.first()));
        QVERIFY(!m_widget->heartBeat()->isRunning());
        QVERIFY(button("toolButton_selectDongle")->isEnabled());
    }
    // Told once its attempts are used: a dongle may be slow to start.
    if (restart == QLatin1String("no dongle"))
        QCOMPARE(m_log->texts().filter(QStringLiteral("after the firmware download (attempt")).size(),
                 MainDongleWidget::ReconnectAttempts);
    // The port box is shown exactly when the row offers choices, and it offers exactly that many.
    QCOMPARE(portBox, choices > 0);
    QCOMPARE(offered.size(), choices);
    if (choices > 0)
        QVERIFY2(boxes.first().contains(QStringLiteral("choose it in \"Select BLE Dongle Target\"")),
                 qPrintable(boxes.first()));
}

// Each row gives the serial of the download's dongle, the dongles heard, whether the old name
// still leads to the old node, the port that must be reopened (empty: none) and the candidates to
// offer.
void TestToolbar::reconnectTellsItsDongleBySerialNumber_data()
{
    // The pseudo-terminals have no USB serial numbers: what the ports list is
    // given here. Each dongle heard is "port name serial" (serial "-": none).
    QTest::addColumn<QString>("serial"); // the download's dongle's; empty: none
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<bool>("nodeKept"); // the old name leads to the node it led to
    QTest::addColumn<QString>("reopened");
    QTest::addColumn<QStringList>("candidates");
    const QString own = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("old name, no serials") << QString() << QStringList{"/dev/ttyUSB0 Dongle -"} << true << own << QStringList();
    QTest::newRow("old name beside its twin, no serials")
        << QString() << QStringList{"/dev/ttyUSB0 Dongle -", "/dev/ttyUSB1 Dongle -"} << true << own << QStringList();
    QTest::newRow("old name, its serial") << "A" << QStringList{"/dev/ttyUSB0 Dongle A"} << true << own << QStringList();
    QTest::newRow("old name, another serial") << "A" << QStringList{"/dev/ttyUSB0 Dongle B"} << true << QString()
                                              << QStringList();
    QTest::newRow("new name, no serials")
        << QString() << QStringList{"/dev/ttyUSB1 Dongle -"} << true << QString() << QStringList{"/dev/ttyUSB1"};
    QTest::newRow("new name, its serial") << "A" << QStringList{"/dev/ttyUSB1 Dongle A"} << true << "/dev/ttyUSB1"
                                          << QStringList();
    QTest::newRow("new name, serial unknown there")
        << "A" << QStringList{"/dev/ttyUSB1 Dongle -"} << true << QString() << QStringList{"/dev/ttyUSB1"};
    QTest::newRow("new name, another serial") << "A" << QStringList{"/dev/ttyUSB1 Dongle B"} << true << QString()
                                              << QStringList();
    // Serial A picks /dev/ttyUSB2 from B, A and one without a serial, so there is nothing to
    // offer.
    QTest::newRow("its serial among twins")
        << "A" << QStringList{"/dev/ttyUSB1 Dongle B", "/dev/ttyUSB2 Dongle A", "/dev/ttyUSB3 Dongle -"} << true
        << "/dev/ttyUSB2" << QStringList();
    QTest::newRow("twins without serials")
        << QString() << QStringList{"/dev/ttyUSB1 Dongle -", "/dev/ttyUSB2 Dongle -"} << true << QString()
        << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2"};
    // The old name back on a node of its own: only alone, or by its serial number, is it this dongle.
    QTest::newRow("old name on a new node, alone") << QString() << QStringList{"/dev/ttyUSB0 Dongle -"} << false << own
                                                  << QStringList();
    QTest::newRow("old name on a new node beside its twin")
        << QString() << QStringList{"/dev/ttyUSB0 Dongle -", "/dev/ttyUSB1 Dongle -"} << false << QString()
        << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"};
    QTest::newRow("old name on a new node beside its twin, its serial")
        << "A" << QStringList{"/dev/ttyUSB0 Dongle A", "/dev/ttyUSB1 Dongle -"} << false << own << QStringList();
    QTest::newRow("a dongle of another name") << QString() << QStringList{"/dev/ttyUSB1 Other -"} << true << QString()
                                              << QStringList();
}

// Under another port name only the USB serial number tells the dongle: what a
// dongle reports of itself is the same for its whole kind.
void TestToolbar::reconnectTellsItsDongleBySerialNumber()
{
    QFETCH(QString, serial);
    QFETCH(QStringList, heard);
    QFETCH(bool, nodeKept);
    QFETCH(QString, reopened);
    QFETCH(QStringList, candidates);
    // reported is set and the name is "Dongle", so the reported name matches every heard entry
    // except "Other".
    FirmwareReconnect::Identity identity;
    identity.serialNumber = serial;
    identity.reported = true;
    identity.report.dongleName = QStringLiteral("Dongle");
    QMap<QString, DongleProbeInfo> answers;
    QHash<QString, QString> serials;
    for (const QString &entry : qAsConst(heard)) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        DongleProbeInfo info;
        info.dongleName = parts.at(1);
        answers.insert(parts.at(0), info);
        if (parts.at(2) != QLatin1String("-"))
            serials.insert(parts.at(0), parts.at(2));
    }
    const FirmwareReconnect::Choice choice =
        FirmwareReconnect::choose(QStringLiteral("/dev/ttyUSB0"), identity, answers, serials, nodeKept);
    QCOMPARE(choice.port, reopened);
    QCOMPARE(choice.candidates, candidates);
}

void TestToolbar::answersMatchTheirFrame_data()
{
    QTest::addColumn<int>("refusedFlashFrame"); // 0: every frame taken
    QTest::newRow("every answer twice") << 0;
    QTest::newRow("every answer twice, flash frame 5 refused") << 5;
}

void TestToolbar::answersMatchTheirFrame()
{
    QFETCH(int, refusedFlashFrame);
    // The boot loader answers every frame twice; one row also refuses the fifth flash frame.
    m_loader->setRepeatedAnswers(true);
    if (refusedFlashFrame)
        m_loader->refuseFrame(0x24, refusedFlashFrame);
    openDongle();
    QSignalSpy finished(m_widget->firmwareLoader(), &FirmwareLoader::sig_heartBeatRestart);
    QSignalSpy failed(m_widget->firmwareLoader(), &FirmwareLoader::sig_downloadFailed);
    ModalAnswerer answerer(kWaitMs);
    if (refusedFlashFrame)
        answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    if (!refusedFlashFrame) {
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(m_loader->errors(), QStringList());
        // Each frame once, each after its own answer.
        QCOMPARE(m_loader->framesSeen(), 3 + 38 + 3 + 3);
        // Each repeated answer to a flash frame is logged as ignored, so there are at least 38
        // such lines.
        QVERIFY(m_log->texts().filter(QStringLiteral("Boot loader answer to command 0x24 ignored")).size() >= 38);
        QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 2);
        return;
    }
    QVERIFY(failed.wait(kWaitMs));
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ToolbarDongle: Download Firmware"));
    QVERIFY2(answerer.seen().first().text.contains(
                 QStringLiteral("stage 1 of 2 (boot image): The boot loader refused flash frame 5 of 38 (status 0).")),
             qPrintable(answerer.seen().first().text));
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(m_log->count(QStringLiteral("Program firmware success!")), 0);
    QCOMPARE(m_log->count(QStringLiteral("download firmware failed.")), 1);
    // Nothing follows the refused frame.
    QCOMPARE(m_loader->stages().size(), 1);
    QCOMPARE(m_loader->stages().first().flashFrames, 5);
    QVERIFY(!m_widget->link()->isOpen());
    QVERIFY(button("toolButton_selectDongle")->isEnabled());
}

void TestToolbar::unusableFileRefusedInABox_data()
{
    QTest::addColumn<QString>("kind"); // file, fifo or folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Four 0xFF bytes are written 44 bytes from the end of the short form, and the tab reads them
    // as a length of 4294967295, which cannot fit the 3000 bytes before the trailer.
    QByteArray huge = FirmwareFile::shortForm(FirmwareFile::body(3000));
    huge.replace(huge.size() - 44, 4, QByteArray(4, '\xFF'));
    QTest::newRow("length 0xFFFFFFFF")
        << "file" << huge << "firmware image length 4294967295 does not fit the file (3000 bytes before its trailer)";
    // Dropping the first byte of the long form leaves 2999 bytes before the trailer against a
    // stated length of 3000.
    QByteArray shorter = FirmwareFile::longForm(FirmwareFile::body(3000));
    shorter.remove(0, 1);
    QTest::newRow("long form one byte short")
        << "file" << shorter << "firmware image length 3000 does not fit the file (2999 bytes before its trailer)";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "it is not a regular file";
    QTest::newRow("folder") << "folder" << QByteArray() << "it is not a regular file";
}

void TestToolbar::unusableFileRefusedInABox()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    openDongle();
    // The file name comes from the row's data tag, so each row writes its own path in the shared
    // folder.
    const QString path = m_dir.filePath(QStringLiteral("unusable-") + QString::fromLatin1(QTest::currentDataTag()));
    // A default-constructed thread is not joinable, so the file and folder rows skip the join.
    std::thread writer;
    std::atomic<bool> done {false};
    std::atomic<bool> readerCame {false};
    if (kind == QLatin1String("file")) {
        QCOMPARE(FirmwareFile::write(m_dir.path(), QFileInfo(path).fileName(), bytes), path);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        // Opening for writing without blocking succeeds only once a reader
        // has the FIFO open: that tells the window waited on it, and lets a
        // reader stuck in its opening go.
        const QByteArray fifo = path.toLocal8Bit();
        // POSIX lets a non-blocking open for writing succeed only while some reader has the FIFO
        // open, so any success means the tab opened the file; the thread polls every 5 ms until
        // the box has been answered.
        writer = std::thread([fifo, &done, &readerCame] {
            while (!done.load()) {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    readerCame = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    chooseFile(path);
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    button("toolButton_download")->click();
    QVERIFY(answerer.waitUntilAnswered());
    // Stops the poll only after the box, so an open by the tab at any point before then is caught.
    done = true;
    if (writer.joinable())
        writer.join();
    QVERIFY2(!readerCame.load(), "the window waited on the file");
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, kDongleName + QStringLiteral(": Download Firmware"));
    // The box names the path and the row's reason, and one "selected firmware wrong!" line is
    // logged.
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("This file cannot be downloaded to the dongle.\n%1: %2.").arg(path, reason));
    QCOMPARE(m_log->count(QStringLiteral("selected firmware wrong!")), 1);
    verifyNothingStarted();
}

void TestToolbar::deadDongleShowsFirmwareError()
{
    openDongle();
    QSignalSpy showTab(m_widget, &MainDongleWidget::showThisDongleTab);
    // The heartbeat answer is set to -1, with a 50 ms interval and a 300 ms dead threshold, so the
    // firmware error comes within the wait.
    LinkBehaviour::setHeartbeatAnswer(*m_dongle, -1);
    m_widget->heartBeat()->setInterval(50);
    m_widget->heartBeat()->setDeadThreshold(300);
    m_widget->heartBeat()->start();
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    QCOMPARE(answerer.seen().first().title, kDongleName + QStringLiteral(": Firmware Error"));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("Some Error happened on Firmware!\r\nPlease Press Reset Button on the Dongle."));
    // The tab asks once to be shown and passes its own name along.
    QCOMPARE(showTab.count(), 1);
    QCOMPARE(showTab.first().first().toString(), kDongleName);
    QCOMPARE(m_log->count(QStringLiteral("Firmware Error")), 1);
    // The port stays open.
    QVERIFY(m_widget->link()->isOpen());
}

void TestToolbar::testPageTabs_data()
{
    QTest::addColumn<QString>("toolButton");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("closeTip");
    QTest::addColumn<QString>("startButton");
    QTest::addColumn<quint8>("layer");
    // The tab titles are padded with spaces, and the layer byte becomes the frame id prefix.
    QTest::newRow("LCP") << "toolButton_lcp" << "LCP       " << "close LCP" << "btn_startlcp" << quint8(0x09);
    QTest::newRow("IDT") << "toolButton_idt" << "IDT       " << "close IDT" << "btn_startidt" << quint8(0x0A);
}

void TestToolbar::testPageTabs()
{
    QFETCH(QString, toolButton);
    QFETCH(QString, title);
    QFETCH(QString, closeTip);
    QFETCH(QString, startButton);
    QFETCH(quint8, layer);
    openDongle();
    QTabWidget *tabs = m_widget->pageTabWidget();
    const int before = tabs->count();
    // Two clicks add only one tab, which becomes the current tab at the end of the bar.
    button(toolButton.toLatin1().constData())->click();
    button(toolButton.toLatin1().constData())->click();
    QCOMPARE(tabs->count(), before + 1);
    auto *page = qobject_cast<CTestModePage *>(tabs->currentWidget());
    QVERIFY(page);
    QCOMPARE(tabs->indexOf(page), before);
    QCOMPARE(tabs->tabText(before), title);
    auto *close = qobject_cast<QToolButton *>(tabs->tabBar()->tabButton(before, QTabBar::RightSide));
    QVERIFY(close);
    QCOMPARE(close->toolTip(), closeTip);

    // The page gets its layer's frames.
    page->findChild<QPushButton *>(startButton)->click();
    page->findChild<QPushButton *>(QStringLiteral("btn_startrx"))->click();
    m_dongle->sendUplink(FrameBuilder::frame(0xDD, layer, 0x05, FrameBuilder::fromHex("01 02 03")));
    QTRY_COMPARE_WITH_TIMEOUT(page->rxCount(), quint32(1), kWaitMs);

    // Closing stops the running mode and removes the tab; the button opens a new page.
    const QString prefix = QStringLiteral("%1@").arg(layer, 2, 16, QLatin1Char('0')).toUpper();
    QTRY_VERIFY_WITH_TIMEOUT(m_dongle->receivedIds().contains(prefix + "05"), kWaitMs);
    m_dongle->clearReceived();
    const QPointer<CTestModePage> guarded(page);
    // Closing removes the tab at once and makes tab 0 current; the page is deleted later, so QTRY
    // waits on the guarded pointer.
    close->click();
    QCOMPARE(tabs->count(), before);
    QCOMPARE(tabs->currentIndex(), 0);
    QTRY_VERIFY(!guarded);
    QTRY_VERIFY_WITH_TIMEOUT(m_dongle->receivedIds().filter(prefix).size() >= 3, kWaitMs);
    // Once at least three frames with the prefix have arrived, they must be exactly 07, 06 and 02,
    // in that order.
    QCOMPARE(m_dongle->receivedIds().filter(prefix), (QStringList{prefix + "07", prefix + "06", prefix + "02"}));
    // After closing, the button opens a new page again.
    button(toolButton.toLatin1().constData())->click();
    QCOMPARE(tabs->count(), before + 1);
}

void TestToolbar::testPagesFollowResetAndDisconnection()
{
    openDongle();
    QTabWidget *tabs = m_widget->pageTabWidget();
    button("toolButton_lcp")->click();
    auto *page = qobject_cast<CTestModePage *>(tabs->currentWidget());
    QVERIFY(page);
    page->findChild<QPushButton *>(QStringLiteral("btn_startlcp"))->click();
    QVERIFY(page->isModeRunning());
    // A reset event stops the running mode but leaves the page as the last tab, with the start
    // button in its normal look.
    m_dongle->sendResetEvent();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isModeRunning(), kWaitMs);
    QCOMPARE(tabs->indexOf(page), tabs->count() - 1);
    auto *start = page->findChild<QPushButton *>(QStringLiteral("btn_startlcp"));
    QCOMPARE(start->styleSheet(), QString::fromLatin1(CTestModePage::NormalLook));
    // A disconnection shows the start button in its unavailable look.
    m_widget->onConnectionStatusChanged(false);
    QCOMPARE(start->styleSheet(), QString::fromLatin1(CTestModePage::UnavailableLook));

    // The page is gone after the closing step, and a direct call to the IDT slot leaves three
    // tabs.
    m_widget->closePagesWithClosingStep();
    QCOMPARE(tabs->indexOf(page), -1);
    m_widget->on_toolButton_idt_clicked();
    QCOMPARE(tabs->count(), 3);
}

void TestToolbar::refusedRunEndsInItsTab_data()
{
    QTest::addColumn<QString>("toolButton");
    QTest::addColumn<QString>("startButton");
    QTest::addColumn<QString>("mode");
    QTest::newRow("LCP") << "toolButton_lcp" << "btn_startlcp" << "LCP";
    QTest::newRow("IDT") << "toolButton_idt" << "btn_startidt" << "IDT";
}

void TestToolbar::refusedRunEndsInItsTab()
{
    QFETCH(QString, toolButton);
    QFETCH(QString, startButton);
    QFETCH(QString, mode);
    openDongle();
    // The same layer prefixes as in testPageTabs; the dongle refuses frame 04 of that layer with
    // status 0x10.
    const QString prefix = mode == QLatin1String("LCP") ? QStringLiteral("09@") : QStringLiteral("0A@");
    m_dongle->refuse(prefix + "04", 0x10);
    button(toolButton.toLatin1().constData())->click();
    auto *page = qobject_cast<CTestModePage *>(m_widget->pageTabWidget()->currentWidget());
    QVERIFY(page);
    page->findChild<QPushButton *>(startButton)->click();
    ModalAnswerer answerer(kWaitMs);
    answerer.click(QStringLiteral("m_pbOk"));
    // Transmitting starts at once and runs until the refusal arrives.
    page->findChild<QPushButton *>(QStringLiteral("btn_send"))->click();
    QVERIFY(page->isTxRunning());
    QVERIFY(answerer.waitUntilAnswered(kWaitMs));
    // The box names the mode and the refusal; transmitting stops, the mode keeps running, the
    // button reads Send again, and frame 07 follows.
    QCOMPARE(answerer.seen().first().text,
             mode + QStringLiteral(" mode: the dongle refused to transmit (SDK ERR NO RESOURCES)."));
    QVERIFY(!page->isTxRunning());
    QVERIFY(page->isModeRunning());
    QCOMPARE(page->findChild<QPushButton *>(QStringLiteral("btn_send"))->text(), QStringLiteral("Send"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dongle->receivedIds().contains(prefix + "07"), kWaitMs);
}

void TestToolbar::calibrationDialogIsKept()
{
    openDongle();
    QList<QWidget *> dialogs;
    QString keptText;
    {
        // Each answerer lives in its own block and is destroyed before the second click.
        ModalAnswerer answerer;
        answerer.answerWith([&dialogs](QWidget *modal) {
            dialogs << modal;
            // Types a value and presses calibration in the first dialog.
            modal->findChild<QLineEdit *>(QStringLiteral("le_rfValue"))->setText(QStringLiteral("0x1A2B"));
            modal->findChild<QPushButton *>(QStringLiteral("PB_Calibration"))->click();
        });
        button("toolButton_RfCalibraion")->click();
        QVERIFY(answerer.waitUntilAnswered());
    }
    {
        // A second answerer: one answerer never answers the same widget twice.
        ModalAnswerer answerer;
        answerer.answerWith([&dialogs, &keptText](QWidget *modal) {
            dialogs << modal;
            if (auto *field = modal->findChild<QLineEdit *>(QStringLiteral("le_rfValue")))
                keptText = field->text();
            modal->close();
        });
        button("toolButton_RfCalibraion")->click();
        QVERIFY(answerer.waitUntilAnswered());
    }
    // Both answers saw the same widget with the typed text still in it, so the dialog was kept and
    // shown again rather than built anew.
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs.at(0), dialogs.at(1));
    QCOMPARE(keptText, QStringLiteral("0x1A2B"));
    // The first frame the dongle received must match the expected bytes, compared as hex text.
    QVERIFY(m_dongle->waitForFrames(1));
    QCOMPARE(FrameBuilder::toHex(m_dongle->receivedBytes().first()), QStringLiteral("AA 01 83 02 00 2B 1A 8B"));
}

// Creates the application object and runs the slots in order, each *_data slot before its test.
QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
