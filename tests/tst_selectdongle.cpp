/*
 * Tests the dongle selection dialog against simulated dongles that appear as serial ports. A Rig
 * creates the dongles and writes their colon-joined port paths into an environment variable. Every
 * dialog here is built after its Rig, and the helpers read that variable to drop the machine's own
 * ports, either through removal notices or by filtering the tree by each item's stored port. Most
 * tests wait for the automatic first probe, re-press Refresh until the expected number of dongles
 * answer, and then drive the tree, the Connect button and the arrival or removal slots directly.
 * ModalAnswerer answers the error boxes and modal runs that these steps raise.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cmsg.h"
#include "cselectdongledialog.h"
#include "logger.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "otherprogram.h"
#include "recordinglogger.h"
#include "framebuilder.h"
#include "serialport.h"
#include "simbehaviour_link.h"
#include "simbehaviour_scan.h"
#include "simulateddongle.h"
#include "tabwindow.h"

namespace {

// Finds a named child and aborts the whole run with qFatal when it is missing. Callers can then
// dereference the result at once, and a renamed widget stops the run with its name rather than
// with a null dereference.
template <typename T>
T *childOf(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Simulated dongles listed as ports, a dongle tab's logging and its link.
struct Rig
{
    // Members are initialised in declaration order, so logs already exists when link is given its
    // address; moving link above logs would hand it an unbuilt LogManager.
    explicit Rig(int dongles = 1) : recorder(new RecordingLogger), link(&logs, nullptr, 20)
    {
        logs.addLogger(recorder);
        QStringList paths;
        for (int i = 0; i < dongles; ++i) {
            // Each dongle is held by unique_ptr so a test can destroy one (reset) to unplug it
            // while the others stay.
            dongle.emplace_back(std::make_unique<SimulatedDongle>());
            installLinkBehaviour(*dongle.back());
            paths << dongle.back()->portPath();
        }
        // The variable is overwritten, not appended to, so each Rig starts from its own ports;
        // with zero dongles it is empty, and the helpers' SkipEmptyParts split then yields no
        // ports.
        qputenv("VANTORA_EXTRA_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    ~Rig()
    {
        // The destructor body runs before any member is destroyed, so the port is closed while its
        // simulated dongle still exists. Clearing the variable keeps these ports from counting as
        // test ports in the next test.
        link.closePort();
        qunsetenv("VANTORA_EXTRA_PORTS");
    }

    // at() throws std::out_of_range for an index past the dongles made, instead of reading past
    // the vector.
    QString path(int i = 0) const { return dongle.at(size_t(i))->portPath(); }
    // Matches text and level exactly, over every line recorded since the Rig was made; a message
    // logged at another level does not count.
    bool logged(const QString &text, int level) const
    {
        for (const auto &line : recorder->lines()) {
            if (line.first == text && line.second == level)
                return true;
        }
        return false;
    }

    LogManager logs{QStringLiteral("select-test")};
    RecordingLogger *recorder;
    std::vector<std::unique_ptr<SimulatedDongle>> dongle;
    CMsg link;
};

// The machine's own serial ports are not the test's: another program, or another
// test's probe, may hold one and have it listed as in use. They leave the dialog
// as a removal notice would take them out.
void keepToListedPorts(CSelectDongleDialog &dialog)
{
    // The box lists the ports on a thread of its own.
    QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.isListingPorts(); }, 30000));
    // Read only after the listing thread has finished, so the dialog's list is complete before
    // ports are removed from it.
    const QStringList listed = qEnvironmentVariable("VANTORA_EXTRA_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The loop runs over this local vector, so each on_SerialPortRemoved call shrinks only the
    // dialog's own list and never the one being walked.
    const QVector<QString> available = dialog.availablePorts();
    for (const QString &port : available) {
        if (!listed.contains(port))
            dialog.on_SerialPortRemoved(port);
    }
}

QTreeWidget *treeOf(CSelectDongleDialog &dialog)
{
    // The tree has one top-level item, the "Supported Targets" root, and every port is a direct
    // child of it.
    return childOf<QTreeWidget>(&dialog, "treeWidget_device");
}

QTreeWidgetItem *rootOf(CSelectDongleDialog &dialog)
{
    return treeOf(dialog)->topLevelItem(0);
}

// A refresh lists the machine's own serial ports again, and another program
// or another test's probe may hold one of them for a moment: the checks look
// at the test's ports only.
bool isTestPort(const QString &port)
{
    // The variable is re-read on each call, so a port a test appends mid-test (as
    // refreshListsPortsNoNoticeTold does) counts at once.
    return qEnvironmentVariable("VANTORA_EXTRA_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts).contains(port);
}

// The listed items of the test's ports, in the tree's order.
QList<QTreeWidgetItem *> testItems(CSelectDongleDialog &dialog)
{
    QList<QTreeWidgetItem *> items;
    QTreeWidgetItem *root = rootOf(dialog);
    for (int i = 0; i < root->childCount(); ++i) {
        // Filtering goes by the port stored under PortNameRole, not by the item text, because the
        // text is "Name(port)" and the name comes from the dongle's own answer.
        if (isTestPort(root->child(i)->data(0, CSelectDongleDialog::PortNameRole).toString()))
            items << root->child(i);
    }
    return items;
}

// The item of one of the test's ports; null when it is not listed.
QTreeWidgetItem *itemOfPort(CSelectDongleDialog &dialog, const QString &port)
{
    // Scans only the filtered items, so a machine port with the same name as a test port cannot be
    // returned.
    for (QTreeWidgetItem *item : testItems(dialog)) {
        if (item->data(0, CSelectDongleDialog::PortNameRole).toString() == port)
            return item;
    }
    return nullptr;
}

// The test's ports the last refresh could not ask.
QStringList unavailableTestPorts(CSelectDongleDialog &dialog)
{
    QStringList ports;
    // unavailablePorts() is keyed by port name, so only the keys are needed here.
    for (const QString &port : dialog.unavailablePorts().keys()) {
        if (isTestPort(port))
            ports << port;
    }
    return ports;
}

// The probe gives each port 200 ms to answer, and the simulated dongles answer
// from this test's event loop, which a loaded machine may hold up for longer.
// A refresh in which one of them missed that window tells nothing about the
// dialog: Refresh is pressed again, as a user would, until `dongles` of them
// are listed.
bool refreshUntilFound(CSelectDongleDialog &dialog, int dongles)
{
    // The count is checked before each press, so nothing is pressed when enough dongles are
    // already found; with dongles 0 the function returns true at once. Example: two expected, one
    // found: press, wait, recount, and stop once two are found.
    for (int refreshes = 0; dialog.foundDongles().size() < dongles; ++refreshes) {
        // The check comes before the press, so at most 20 refreshes run before giving up.
        if (refreshes == 20)
            return false;
        dialog.on_pb_Refresh_clicked();
        // A refresh that has not ended after 30 s fails the helper, so a stuck probe does not hang
        // the run.
        if (!QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000))
            return false;
    }
    return true;
}

// The user chooses the first of the test's dongles: the box chooses none by itself.
void chooseFirst(CSelectDongleDialog &dialog)
{
    // With no test item listed nothing is chosen, so Connect stays disabled and the caller's next
    // check fails where it can be seen.
    if (!testItems(dialog).isEmpty())
        treeOf(dialog)->setCurrentItem(testItems(dialog).at(0));
}

// The probe starts by itself two seconds after the dialog was made.
bool waitForFirstRefresh(CSelectDongleDialog &dialog, int dongles = 0)
{
    // Waits for the automatic probe to start and then to end before any manual refresh, so a press
    // never lands on a running probe; the default of 0 dongles skips the retries for tests that
    // expect none to answer.
    if (!QTest::qWaitFor([&] { return dialog.isRefreshing(); }, 30000))
        return false;
    return QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000) && refreshUntilFound(dialog, dongles);
}

// Root opens any device whatever its mode. This takes away the rights that let
// it, from the calling thread and the threads it starts, while it lives.
class WithoutRootsOverride
{
public:
    WithoutRootsOverride()
    {
        // The header's pid of 0 names the calling thread; if reading fails nothing is changed and
        // m_changed stays false, so the destructor restores nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Both 32-bit words are copied so capset gets back every set untouched except the two bits
        // cleared below.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities are numbered below 32, so they sit in the first word. Only the
        // effective set is cleared: they stay permitted, which lets the destructor's capset raise
        // them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Set only on success, so the destructor restores only what this object changed.
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutRootsOverride()
    {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Version 3 of the capability interface uses two data structs, which is why m_saved and
    // reduced hold two entries.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_changed = false;
};

QPushButton *connectButton(CSelectDongleDialog &dialog)
{
    return childOf<QPushButton>(&dialog, "PB_Connect");
}

} // namespace

// Each private slot is one test that QTest runs in declaration order, and each _data slot fills
// the rows of the test with the same name. Every test builds its own Rig and dialog, so no dialog
// or port state carries from one test to the next.
class TestSelectDongle : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void refreshListsProbedDongles();
    void refreshListsPortsNoNoticeTold();
    void probeAnswerWithMarkupShowsLiterally();
    void donglesAreListedInTextOrderOfTheirPorts();
    void rootSelectionShowsDefaultsAndBlocksConnect();
    void noDongleLeavesOnlyTheRoot();
    void connectAndDisconnect();
    void connectWithUnusualProductName();
    void connectRefusedWhileLinkOpen();
    void connectFailureKeepsDialog();
    void refreshWhileOpenChangesNothing();
    void ownerConnectAndDisconnect();
    void arrivalTwiceLogsRepeated();
    void removingOtherPortOnlyUpdatesLists();
    void removingOpenPortReportsAndAsksAgain();
    void removingOpenPortWhileShowingDoesNotNest();
    void portLeavingDuringProbeIsNotListed();
    void portsArrivingDuringProbeAreAskedAfterIt();
    void dongleLeftScanningIsFound();
    void portInUseIsListedAndRefused_data();
    void portInUseIsListedAndRefused();
    void portOfAnotherDongleOfThisProgramSaysSo();
    void portWithoutPermissionIsListed();
};

void TestSelectDongle::initialState()
{
    Rig rig;
    // Checked before the automatic probe starts, so the tree holds only the root and no test item.
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QCOMPARE(dialog.m_lbTitle->text(), QStringLiteral("Select BLE Dongle Target"));
    QVERIFY(dialog.m_titleBar->isVisibleTo(&dialog));
    QTreeWidget *tree = treeOf(dialog);
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("device"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(rootOf(dialog)->text(0), QStringLiteral("Supported Targets"));
    QCOMPARE(testItems(dialog).size(), 0);
    QVERIFY(dialog.availablePorts().contains(rig.path()));
    QVERIFY(childOf<QProgressBar>(&dialog, "progressBar")->isHidden());
    // A progress bar whose maximum is 0 shows a busy indicator rather than a percentage.
    QCOMPARE(childOf<QProgressBar>(&dialog, "progressBar")->maximum(), 0);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));
    QVERIFY(!connectButton(dialog)->isEnabled());
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), QStringLiteral("Dongle Name"));
    QVERIFY(dialog.m_content->minimumSize().width() >= 640);
    QVERIFY(!dialog.isRefreshing());
}

void TestSelectDongle::refreshListsProbedDongles()
{
    Rig rig(2);
    // The six fields map to the name, manufacturer, firmware, hardware, description and SDK labels
    // checked below; the product label shows the name as well.
    LinkBehaviour::setProbeAnswer(*rig.dongle[1],
                                  {"Second", "Maker", "2.0", "B", "<b>rich</b> text", "7.1"});
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.show();

    // Showing the dialog leads to the automatic probe; the checks that follow run while it is
    // still going.
    QVERIFY(QTest::qWaitFor([&] { return dialog.isRefreshing(); }, 30000));
    // While probing, nothing can be picked.
    QVERIFY(childOf<QProgressBar>(&dialog, "progressBar")->isVisible());
    QVERIFY(!childOf<QPushButton>(&dialog, "pb_Refresh")->isEnabled());
    QVERIFY(!connectButton(dialog)->isEnabled());
    QVERIFY(!treeOf(dialog)->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    QVERIFY(refreshUntilFound(dialog, 2));
    QVERIFY(childOf<QProgressBar>(&dialog, "progressBar")->isHidden());
    QVERIFY(childOf<QPushButton>(&dialog, "pb_Refresh")->isEnabled());
    QVERIFY(treeOf(dialog)->isEnabled());

    // Children in port-name order, "Name(port)", the port kept in the item.
    QCOMPARE(testItems(dialog).size(), 2);
    QStringList ports{rig.path(0), rig.path(1)};
    // QString's operator< compares the text, which is the order the tree uses, so index i in ports
    // matches item i.
    std::sort(ports.begin(), ports.end());
    for (int i = 0; i < 2; ++i) {
        const QString port = ports.at(i);
        const QString product = port == rig.path(1) ? QStringLiteral("Second") : QStringLiteral("Simulated Dongle");
        QCOMPARE(testItems(dialog).at(i)->text(0), product + "(" + port + ")");
        QCOMPARE(testItems(dialog).at(i)->data(0, CSelectDongleDialog::PortNameRole).toString(), port);
    }
    // Passes when that list is empty or simply lacks the first dongle's port, which answered.
    QVERIFY(dialog.portsWithoutDongle().isEmpty() || !dialog.portsWithoutDongle().contains(rig.path()));

    // No dongle is chosen by itself: Connect waits for the user's pick.
    QVERIFY(!treeOf(dialog)->currentItem() || treeOf(dialog)->currentItem() == rootOf(dialog));
    QVERIFY(!connectButton(dialog)->isEnabled());
    // The second dongle's item is picked by the index of its port in the sorted list, because
    // either port may sort first.
    treeOf(dialog)->setCurrentItem(testItems(dialog).at(ports.indexOf(rig.path(1))));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), QStringLiteral("Second"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Manufacture")->text(), QStringLiteral("Maker"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Product")->text(), QStringLiteral("Second"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_FirmwareVer")->text(), QStringLiteral("2.0"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_HardwareVer")->text(), QStringLiteral("B"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_SDKVer")->text(), QStringLiteral("7.1"));
    // The description keeps its markup as literal characters, so rich text in an answer is shown,
    // not rendered.
    QCOMPARE(childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText(), QStringLiteral("<b>rich</b> text"));
}

void TestSelectDongle::refreshListsPortsNoNoticeTold()
{
    // A dongle comes, and no notice tells of it (its port went and came back
    // between two looks of the port watcher): Refresh lists and asks it.
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 1));
    SimulatedDongle came;
    installLinkBehaviour(came);
    // The port joins the test's list without any arrival notice to the dialog, so only a refresh
    // can bring it in.
    qputenv("VANTORA_EXTRA_PORTS", qgetenv("VANTORA_EXTRA_PORTS") + ':' + came.portPath().toLocal8Bit());
    // Confirms the dialog has not seen the new port before the refresh, so the later checks show
    // what the refresh did.
    QVERIFY(!dialog.availablePorts().contains(came.portPath()));
    QVERIFY(refreshUntilFound(dialog, 2));
    QVERIFY(dialog.availablePorts().contains(came.portPath()));
    QCOMPARE(testItems(dialog).size(), 2);
    QVERIFY(itemOfPort(dialog, came.portPath()));
}

void TestSelectDongle::probeAnswerWithMarkupShowsLiterally()
{
    // A device that is not ours answers the probe with markup naming a FIFO:
    // opening it would block the window for ever.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("trap"));
    // The FIFO is made with mode 0600 inside the temporary directory, which removes it when the
    // test ends.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString image = QStringLiteral("<img src=\"%1\">").arg(fifo);
    const QStringList texts{image + "name", "<b>" + image + "</b>", "<i>1.0</i>", image, "<p>" + image + "</p>",
                            "<a href=\"x\">7</a>"};
    // Let a reader stuck in opening the FIFO go, and remember that it came.
    std::atomic<bool> opened {false};
    std::atomic<bool> done {false};
    // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open, so each
    // success here means something opened it for reading. The open also lets a reader blocked in
    // its own open go on.
    std::thread watcher([&] {
        while (!done.load()) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            QThread::msleep(5);
        }
    });

    Rig rig(1);
    LinkBehaviour::setProbeAnswer(*rig.dongle[0], texts);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
    treeOf(dialog)->setCurrentItem(testItems(dialog).at(0));
    // grab() paints the dialog, so any rendering that would load the image in the markup happens
    // before the checks.
    dialog.grab();  // painted, as the user would see it
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), texts.at(0));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Manufacture")->text(), texts.at(1));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_FirmwareVer")->text(), texts.at(2));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_HardwareVer")->text(), texts.at(3));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_SDKVer")->text(), texts.at(5));
    QCOMPARE(childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText(), texts.at(4));
    // Every label must be plain text, so markup in any field is never interpreted.
    for (const char *name : {"LB_Dongle_name", "LB_Manufacture", "LB_Product", "LB_FirmwareVer", "LB_HardwareVer",
                             "LB_SDKVer"})
        QCOMPARE(childOf<QLabel>(&dialog, name)->textFormat(), Qt::PlainText);
    QCOMPARE(testItems(dialog).at(0)->text(0), texts.at(0) + "(" + rig.path() + ")");

    // Another refresh: the dialog still answers.
    dialog.on_pb_Refresh_clicked();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    // The watcher is stopped only after a second refresh has run, so opening the FIFO during
    // either probe would be caught.
    done = true;
    watcher.join();
    QVERIFY(!opened.load());
}

void TestSelectDongle::donglesAreListedInTextOrderOfTheirPorts()
{
    // Ports named like COM3 and COM12: text order puts COM12 first.
    Rig rig(2);
    QTemporaryDir dir;
    const QString com3 = dir.filePath(QStringLiteral("COM3"));
    const QString com12 = dir.filePath(QStringLiteral("COM12"));
    // Symbolic links give the same two dongles COM-like names; the variable is then set to the
    // links alone, so only the link paths count as test ports.
    QVERIFY(QFile::link(rig.path(0), com3));
    QVERIFY(QFile::link(rig.path(1), com12));
    qputenv("VANTORA_EXTRA_PORTS", (com3 + QLatin1Char(':') + com12).toLocal8Bit());

    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QVERIFY(dialog.availablePorts().contains(com3));
    QVERIFY(dialog.availablePorts().contains(com12));
    QVERIFY(waitForFirstRefresh(dialog, 2));
    QCOMPARE(testItems(dialog).size(), 2);
    // In text order "COM12" comes before "COM3" because '1' sorts before '3', so the dongle on
    // com12 is listed first.
    QCOMPARE(testItems(dialog).at(0)->text(0), QStringLiteral("Simulated Dongle(") + com12 + QLatin1Char(')'));
    QCOMPARE(testItems(dialog).at(1)->text(0), QStringLiteral("Simulated Dongle(") + com3 + QLatin1Char(')'));

    // The second item opens the port it names.
    treeOf(dialog)->setCurrentItem(testItems(dialog).at(1));
    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    // The link opens the path stored in the item, not the first listed or the target of the link.
    QCOMPARE(rig.link.getPortName(), com3);
}

void TestSelectDongle::rootSelectionShowsDefaultsAndBlocksConnect()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QVERIFY(waitForFirstRefresh(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
    chooseFirst(dialog);
    QVERIFY(connectButton(dialog)->isEnabled());

    // Choosing the root disables Connect and resets the details to "Unknown" and an empty
    // description.
    treeOf(dialog)->setCurrentItem(rootOf(dialog));
    QVERIFY(!connectButton(dialog)->isEnabled());
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), QStringLiteral("Unknown"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Manufacture")->text(), QStringLiteral("Unknown"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_SDKVer")->text(), QStringLiteral("Unknown"));
    QVERIFY(childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText().isEmpty());

    // Clicking anyway (the button is disabled, so call the slot) opens nothing.
    dialog.on_PB_Connect_clicked();
    QVERIFY(!rig.link.isOpen());
    QVERIFY(rig.logged(QStringLiteral("Get selected serial port name failed."), LogLevel::Error));
}

void TestSelectDongle::noDongleLeavesOnlyTheRoot()
{
    Rig rig;
    // An empty answer means the port answers as no dongle, so it is kept among the ports without a
    // dongle and gets no item.
    LinkBehaviour::setProbeAnswer(*rig.dongle[0], {});
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    // No dongle is expected, so waitForFirstRefresh is given 0 and does not retry.
    QVERIFY(waitForFirstRefresh(dialog));
    QCOMPARE(testItems(dialog).size(), 0);
    QVERIFY(dialog.portsWithoutDongle().contains(rig.path()));
    QVERIFY(dialog.foundDongles().isEmpty());
    treeOf(dialog)->setCurrentItem(rootOf(dialog));
    QVERIFY(!connectButton(dialog)->isEnabled());
}

void TestSelectDongle::connectAndDisconnect()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 1));

    chooseFirst(dialog);
    // A successful connect emits the status signal with true, turns the button into Disconnect,
    // locks the tree and Refresh, and hides the dialog.
    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    QCOMPARE(rig.link.getPortName(), rig.path());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), true);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Disconnect"));
    QVERIFY(!treeOf(dialog)->isEnabled());
    QVERIFY(!childOf<QPushButton>(&dialog, "pb_Refresh")->isEnabled());
    QVERIFY(!dialog.isVisible());

    // The link really talks to the dongle.
    QVERIFY(rig.link.sendMsg(QByteArray::fromHex("aa01840000")) == 0);
    // The dongle counts the frame it received during the probe as well, hence two frames.
    QVERIFY(rig.dongle[0]->waitForFrames(2)); // the probe, then this

    // Shown again, it lists the ports afresh, its own aside, and Disconnect
    // is there meanwhile.
    dialog.show();
    // Showing the dialog starts a refresh at once, while Disconnect stays usable for the open
    // link.
    QVERIFY(dialog.isRefreshing());
    QVERIFY(connectButton(dialog)->isEnabled());
    connectButton(dialog)->click();
    QVERIFY(!rig.link.isOpen());
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    // Only one "00@00" frame reached the dongle, so the refresh started while it was connected did
    // not probe the open port.
    QCOMPARE(rig.dongle[0]->receivedBytesOf(QStringLiteral("00@00")).size(), 1);
    QVERIFY(treeOf(dialog)->isEnabled());
    QVERIFY(childOf<QPushButton>(&dialog, "pb_Refresh")->isEnabled());
    QVERIFY(!dialog.isVisible());
}

void TestSelectDongle::connectWithUnusualProductName()
{
    // An empty product makes the item text "(port)"; the port still comes from the item.
    Rig rig;
    // Six empty fields make the product name empty, so the item text is only "(port)".
    LinkBehaviour::setProbeAnswer(*rig.dongle[0], {"", "", "", "", "", ""});
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    QVERIFY(waitForFirstRefresh(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
    QCOMPARE(testItems(dialog).at(0)->text(0), "(" + rig.path() + ")");
    chooseFirst(dialog);
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), QString());

    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    QCOMPARE(rig.link.getPortName(), rig.path());
    QCOMPARE(status.count(), 1);
}

void TestSelectDongle::connectRefusedWhileLinkOpen()
{
    Rig rig(2);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 2));
    chooseFirst(dialog);
    // The link is opened on the second port behind the dialog's back, so its Connect meets an
    // already open link.
    QCOMPARE(rig.link.openPort(rig.path(1)), 0);

    connectButton(dialog)->click();
    QVERIFY(rig.logged(QStringLiteral("Another serial port has been connected."), LogLevel::Error));
    QCOMPARE(rig.link.getPortName(), rig.path(1));
    // Refused without a status signal, and the dialog stays up with the link still on the other
    // port.
    QCOMPARE(status.count(), 0);
    QVERIFY(dialog.isVisible());
}

void TestSelectDongle::connectFailureKeepsDialog()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 1));
    chooseFirst(dialog);
    const QString path = rig.path();
    // Destroying the simulated dongle removes its port after the probe listed it, so opening it
    // fails.
    rig.dongle[0].reset(); // unplugged after the probe, before the click

    // The box over the dialog names the port and why.
    ModalAnswerer answerer;
    answerer.click("m_pbOk");
    connectButton(dialog)->click();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text,
             path + " cannot be opened: it is gone.\nAttach the dongle again, then press Refresh.");
    QVERIFY(!rig.link.isOpen());
    QVERIFY(rig.logged(QStringLiteral("open port failed."), LogLevel::Error));
    // A failed open also drops the vanished port from the dialog's list of ports.
    QVERIFY(!dialog.availablePorts().contains(path));
    QCOMPARE(status.count(), 0);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));
    QVERIFY(dialog.isVisible());
}

void TestSelectDongle::refreshWhileOpenChangesNothing()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QVERIFY(waitForFirstRefresh(dialog, 1));
    chooseFirst(dialog);
    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    const QString before = testItems(dialog).at(0)->text(0);

    // With the link open the refresh is refused at once, so isRefreshing is already false when the
    // slot returns and the list stays as it was.
    dialog.on_pb_Refresh_clicked();
    QVERIFY(!dialog.isRefreshing());
    // The logged text names on_pb_Refresh_pressed, and it must match exactly, as written.
    QVERIFY(rig.logged(QStringLiteral("CSelectDongleDialog::on_pb_Refresh_pressed: the serial port has been opened."),
                       LogLevel::Debug));
    QCOMPARE(testItems(dialog).size(), 1);
    QCOMPARE(testItems(dialog).at(0)->text(0), before);
    QCOMPARE(dialog.foundDongles().size(), 1);
}

void TestSelectDongle::ownerConnectAndDisconnect()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);

    // connectPort opens a path directly, with no item chosen and the dialog never shown, and still
    // emits the status signal.
    dialog.connectPort(rig.path());
    QVERIFY(rig.link.isOpen());
    QCOMPARE(status.count(), 1);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Disconnect"));
    // Disconnecting needs no dongle item, even with the root current.
    QVERIFY(connectButton(dialog)->isEnabled());
    QVERIFY(!dialog.isVisible());

    // The argument is "ignored", yet the open link closes and a false status follows.
    dialog.disconnectPort(QStringLiteral("ignored"));
    QVERIFY(!rig.link.isOpen());
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));

    // A failed connectPort logs an error and emits no signal, so the count stays at 2.
    dialog.connectPort(QStringLiteral("/nonexistent/port"));
    QVERIFY(rig.logged(QStringLiteral("open port failed."), LogLevel::Error));
    QCOMPARE(status.count(), 2);
}

void TestSelectDongle::arrivalTwiceLogsRepeated()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    const QString repeated = QStringLiteral("CSelectDongleDialog::on_SerialPortArrived, port is repeated.");
    // An arriving name is listed at once as a port without a dongle, even before any probe.
    dialog.on_SerialPortArrived(QStringLiteral("ttyNEW0"));
    QVERIFY(dialog.availablePorts().contains(QStringLiteral("ttyNEW0")));
    QVERIFY(dialog.portsWithoutDongle().contains(QStringLiteral("ttyNEW0")));
    QCOMPARE(rig.recorder->count(repeated), 0);
    // A second arrival of the same name logs the repeat once at Debug and does not list the port
    // twice.
    dialog.on_SerialPortArrived(QStringLiteral("ttyNEW0"));
    QCOMPARE(rig.recorder->count(repeated), 1);
    QVERIFY(rig.logged(repeated, LogLevel::Debug));
    QCOMPARE(dialog.availablePorts().count(QStringLiteral("ttyNEW0")), 1);
    // The already listed dongle port counts as known too.
    dialog.on_SerialPortArrived(rig.path());
    QCOMPARE(rig.recorder->count(repeated), 2);
}

void TestSelectDongle::removingOtherPortOnlyUpdatesLists()
{
    Rig rig(2);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    QVERIFY(waitForFirstRefresh(dialog, 2));
    QCOMPARE(testItems(dialog).size(), 2);
    dialog.connectPort(rig.path(0));
    QCOMPARE(status.count(), 1);

    ModalAnswerer answerer(500);
    answerer.click("m_pbOk");
    // Removing a port other than the open one shows no box and emits no signal; it only drops that
    // port from the lists and the tree.
    dialog.on_SerialPortRemoved(rig.path(1));
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(rig.link.isOpen());
    QCOMPARE(status.count(), 1);
    QVERIFY(!dialog.availablePorts().contains(rig.path(1)));
    QVERIFY(!dialog.foundDongles().contains(rig.path(1)));
    QCOMPARE(testItems(dialog).size(), 1);
    QCOMPARE(testItems(dialog).at(0)->data(0, CSelectDongleDialog::PortNameRole).toString(), rig.path(0));
}

void TestSelectDongle::removingOpenPortReportsAndAsksAgain()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    QVERIFY(waitForFirstRefresh(dialog, 1));
    chooseFirst(dialog);
    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    QVERIFY(!dialog.isVisible());

    const QString path = rig.path();
    // vanish() takes the port away while the link holds it, as an unplugged dongle would.
    rig.dongle[0]->vanish();
    ModalAnswerer answerer;
    // Answers are queued in order: first the error box, then the hidden dialog, which is run
    // modally again.
    answerer.click("m_pbOk");   // the error box
    answerer.click("PB_Close"); // then the dialog itself, run modally
    dialog.on_SerialPortRemoved(path);

    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("ERROR"));
    // The error text is TabWindow::CutText, so this and the tab window share one message.
    QCOMPARE(answerer.seen().at(0).text, TabWindow::CutText);
    QCOMPARE(answerer.seen().at(1).className, QStringLiteral("CSelectDongleDialog"));

    QVERIFY(!rig.link.isOpen());
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));
    // After the removal the tree holds no test item and the port is gone from the list, so the
    // dialog shows no stale dongle.
    QCOMPARE(testItems(dialog).size(), 0);
    QVERIFY(!dialog.availablePorts().contains(path));
}

void TestSelectDongle::removingOpenPortWhileShowingDoesNotNest()
{
    Rig rig;
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    QVERIFY(waitForFirstRefresh(dialog));
    dialog.connectPort(rig.path());
    dialog.show();

    // Should the dialog run a nested modal loop, this ends it and the checks below fail.
    QTimer::singleShot(30000, &dialog, &QDialog::reject);
    ModalAnswerer answerer;
    answerer.click("m_pbOk");
    dialog.on_SerialPortRemoved(rig.path());

    // With the dialog already shown only the error box appears, and the dialog stays visible.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!rig.link.isOpen());
    QCOMPARE(status.count(), 2);
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Connect"));
}

void TestSelectDongle::portLeavingDuringProbeIsNotListed()
{
    Rig rig(2);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.on_pb_Refresh_clicked();
    QVERIFY(dialog.isRefreshing());
    // A removal notice during a probe keeps the port out of the found dongles even though its
    // simulated dongle still exists.
    dialog.on_SerialPortRemoved(rig.path(1));
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    QVERIFY(!dialog.foundDongles().contains(rig.path(1)));
    // Gone for the machine too: a refresh lists the ports there are.
    rig.dongle[1]->vanish();
    QVERIFY(refreshUntilFound(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
    QCOMPARE(testItems(dialog).at(0)->data(0, CSelectDongleDialog::PortNameRole).toString(), rig.path(0));
    QVERIFY(!dialog.foundDongles().contains(rig.path(1)));
    QVERIFY(!dialog.portsWithoutDongle().contains(rig.path(1)));

    // A second refresh while one runs keeps the running one and logs the inconsistency.
    dialog.on_pb_Refresh_clicked();
    QVERIFY(dialog.isRefreshing());
    // A second press while one refresh runs logs an internal error in the "FILE:… LINE:…
    // FUNCTION:…" form and leaves the running refresh to finish.
    dialog.on_pb_Refresh_clicked();
    bool internal = false;
    for (const QString &text : rig.recorder->texts())
        internal = internal || (text.startsWith(QLatin1String("FILE:cselectdongledlg LINE:"))
                                && text.endsWith(QLatin1String(" FUNCTION:CSelectDongleDialog::on_pb_Refresh_clicked Internal error.")));
    QVERIFY(internal);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    QVERIFY(refreshUntilFound(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
}

void TestSelectDongle::portsArrivingDuringProbeAreAskedAfterIt()
{
    Rig rig(2);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 2));
    // Counts the "00@00" frames a dongle received, which is how each probe is seen here.
    const auto probes = [](SimulatedDongle &dongle) { return dongle.receivedBytesOf(QStringLiteral("00@00")).size(); };
    const int resetBefore = probes(*rig.dongle[1]);

    // While a refresh runs, a dongle is plugged in and the second one is
    // reset: its port goes and comes back under the same name.
    SimulatedDongle added;
    installLinkBehaviour(added);
    // The new dongle's port joins the test's list before any notice, so the filters count it as
    // soon as it is listed.
    qputenv("VANTORA_EXTRA_PORTS", qgetenv("VANTORA_EXTRA_PORTS") + ':' + added.portPath().toLocal8Bit());
    dialog.on_pb_Refresh_clicked();
    QVERIFY(dialog.isRefreshing());
    // Both notices arrive while the refresh runs; the removal and re-arrival of the second dongle
    // stand for a reset under the same name.
    dialog.on_SerialPortArrived(added.portPath());
    dialog.on_SerialPortRemoved(rig.path(1));
    dialog.on_SerialPortArrived(rig.path(1));

    // Both are asked once the refresh is back, with nothing pressed.
    QVERIFY(QTest::qWaitFor([&] { return probes(added) > 0 && probes(*rig.dongle[1]) >= resetBefore + 2; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    // Nothing more comes of them.
    QTest::qWait(1000);
    QVERIFY(!dialog.isRefreshing());
    QCOMPARE(probes(added), 1);
    QCOMPARE(probes(*rig.dongle[1]), resetBefore + 2);
    QVERIFY2(dialog.foundDongles().contains(added.portPath()), "answered late: the probe waits 200 ms");
    QVERIFY(dialog.foundDongles().contains(rig.path(1)));
    QCOMPARE(testItems(dialog).size(), 3);
}

// A session killed while scanning left the dongle streaming reports; started
// again, the program must still find it by its name and connect to it.
void TestSelectDongle::dongleLeftScanningIsFound()
{
    Rig rig;
    SimulatedDongle &dongle = *rig.dongle[0];
    // The scan behaviour is added on top of the link behaviour the Rig installed, so the same
    // dongle both streams reports and answers the probe.
    ScanBehaviour *scan = installScanBehaviour(dongle);
    // An RSSI of -69 is 0xBB: the reports hold 0xBB 00 00, as a reply starts.
    SimAdvertiser advertiser;
    advertiser.rssi = -69;
    advertiser.advType = 0;
    advertiser.classification = 0;
    advertiser.name = "Beacon";
    scan->setAdvertisers({advertiser});
    scan->setReportsPerSecond(800);
    dongle.setLineRate(true);
    // Bytes no one reads are dropped and counted, so lostBytes() shows the stream running with no
    // reader.
    dongle.setUnreadIsLost(true);
    // Busy streaming, it answers a little after its reports start coming.
    dongle.setResponseDelay(30);
    {
        Platform::SerialPort killedSession;
        // The port is opened outside the dialog and closed at the end of the block, leaving the
        // dongle streaming with no one reading.
        QCOMPARE(killedSession.open(rig.path()), Platform::SerialPort::Opened);
        QVERIFY(killedSession.write(FrameBuilder::downlink(0x01, 0x3D)));
        QVERIFY(dongle.waitForFrames(1));
    }
    // Until the program starts again, what it streams goes nowhere.
    QVERIFY(QTest::qWaitFor([&] { return dongle.lostBytes() > 0; }, 30000));

    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    dialog.show();
    QVERIFY(waitForFirstRefresh(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 1);
    QCOMPARE(testItems(dialog).at(0)->text(0), QStringLiteral("Simulated Dongle(") + rig.path() + QLatin1Char(')'));
    chooseFirst(dialog);
    // The firmware field shows the simulated dongle's default answer, so the probe reply was read
    // through the stream of reports.
    QCOMPARE(childOf<QLabel>(&dialog, "LB_FirmwareVer")->text(), QStringLiteral("1.0.0"));

    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    QCOMPARE(rig.link.getPortName(), rig.path());
}

void TestSelectDongle::portInUseIsListedAndRefused_data()
{
    QTest::addColumn<int>("hold");
    // Each row stores the hold kind as an int, because the column is declared int and the test
    // casts it back to OtherProgram::Hold.
    QTest::newRow("open, nothing claimed") << int(OtherProgram::Plain);
    QTest::newRow("exclusive mode") << int(OtherProgram::Exclusive);
    QTest::newRow("QSerialPort's lock file") << int(OtherProgram::LockFileOnly);
}

void TestSelectDongle::portInUseIsListedAndRefused()
{
    QFETCH(int, hold);
    Rig rig(2);
    auto other = std::make_unique<OtherProgram>(OtherProgram::Hold(hold), rig.path(1));
    QVERIFY2(other->isHolding(), qPrintable(other->failure()));
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QSignalSpy status(&dialog, &CSelectDongleDialog::sig_connectionStatusChanged);
    dialog.show();
    // Only one dongle answers, because the held port is never probed.
    QVERIFY(waitForFirstRefresh(dialog, 1));

    // The dongle first, then the port in use, greyed, its port kept in the item.
    QCOMPARE(testItems(dialog).size(), 2);
    QCOMPARE(testItems(dialog).at(0)->text(0), "Simulated Dongle(" + rig.path(0) + ")");
    QTreeWidgetItem *inUse = testItems(dialog).at(1);
    QCOMPARE(inUse->text(0), "In use(" + rig.path(1) + ")");
    QCOMPARE(inUse->data(0, CSelectDongleDialog::PortNameRole).toString(), rig.path(1));
    // The in-use item is drawn in a colour other than the dongle's.
    QVERIFY(inUse->foreground(0).color() != testItems(dialog).at(0)->foreground(0).color());
    // Nothing was written to the held dongle, so no probe reached it.
    QCOMPARE(rig.dongle[1]->receivedCount(), 0);
    QVERIFY(dialog.unavailablePorts().contains(rig.path(1)));
    QVERIFY(!dialog.foundDongles().contains(rig.path(1)));

    // Its details say so; it cannot be connected.
    const QString line = QStringLiteral("%1 is in use by another program: portholder (process %2).")
                             .arg(rig.path(1))
                             .arg(other->pid());
    chooseFirst(dialog);
    QVERIFY(connectButton(dialog)->isEnabled());
    treeOf(dialog)->setCurrentItem(inUse);
    QVERIFY(!connectButton(dialog)->isEnabled());
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), rig.path(1));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->textFormat(), Qt::PlainText);
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Product")->text(), QStringLiteral("Unknown"));
    QCOMPARE(childOf<QLabel>(&dialog, "LB_FirmwareVer")->text(), QStringLiteral("Unknown"));
    QCOMPARE(childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText(),
             line + "\nIt cannot be connected until that program lets it go; then press Refresh.");
    // The tooltip carries the path HTML-escaped, which shows the tooltip is treated as rich text.
    QCOMPARE(inUse->toolTip(0).contains(rig.path(1).toHtmlEscaped()), true);
    // The slot is called directly even though the button is disabled; it logs "open port failed."
    // and leaves the link closed.
    dialog.on_PB_Connect_clicked(); // the button is disabled; the slot refuses as well
    QVERIFY(!rig.link.isOpen());
    QCOMPARE(status.count(), 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(rig.logged(QStringLiteral("open port failed."), LogLevel::Error));
    bool told = false;
    // The log line is the details line followed by " (", so only its start is compared.
    for (const QString &text : rig.recorder->texts())
        told = told || text.startsWith(line + " (");
    QVERIFY(told);

    // Back on the dongle, the button comes back.
    treeOf(dialog)->setCurrentItem(testItems(dialog).at(0));
    QVERIFY(connectButton(dialog)->isEnabled());
    QCOMPARE(childOf<QLabel>(&dialog, "LB_Dongle_name")->text(), QStringLiteral("Simulated Dongle"));

    // Let go: the next refresh asks it like any port and it can be connected.
    QVERIFY(other->release());
    // The other program is released and destroyed before the refresh, so the port is free when it
    // is asked.
    other.reset();
    dialog.on_pb_Refresh_clicked();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
    QVERIFY(unavailableTestPorts(dialog).isEmpty());
    QVERIFY(refreshUntilFound(dialog, 2));
    QCOMPARE(testItems(dialog).size(), 2);
    // Both are dongles after the refresh and either may come first, so the second is chosen by its
    // stored port.
    QTreeWidgetItem *second = testItems(dialog).at(0)->data(0, CSelectDongleDialog::PortNameRole) == rig.path(1)
                                  ? testItems(dialog).at(0)
                                  : testItems(dialog).at(1);
    QCOMPARE(second->text(0), "Simulated Dongle(" + rig.path(1) + ")");
    treeOf(dialog)->setCurrentItem(second);
    QVERIFY(connectButton(dialog)->isEnabled());
    connectButton(dialog)->click();
    QVERIFY(rig.link.isOpen());
    QCOMPARE(rig.link.getPortName(), rig.path(1));
    QCOMPARE(status.count(), 1);
}

void TestSelectDongle::portOfAnotherDongleOfThisProgramSaysSo()
{
    Rig rig(2);
    LogManager otherLogs(QStringLiteral("select-test-other"));
    // A second CMsg with its own LogManager stands for another tab of this program holding the
    // second port.
    CMsg otherTab(&otherLogs, nullptr, 20);
    QCOMPARE(otherTab.openPort(rig.path(1)), 0);
    CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
    QVERIFY(waitForFirstRefresh(dialog, 1));
    QCOMPARE(testItems(dialog).size(), 2);
    QTreeWidgetItem *inUse = testItems(dialog).at(1);
    QCOMPARE(inUse->text(0), "In use(" + rig.path(1) + ")");
    treeOf(dialog)->setCurrentItem(inUse);
    QVERIFY(!connectButton(dialog)->isEnabled());
    QCOMPARE(childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText(),
             rig.path(1) + " is in use by another dongle of this program.\n"
                           "Disconnect it in that dongle's tab, then press Refresh.");

    // A port in use that leaves the machine leaves the list.
    dialog.on_SerialPortRemoved(rig.path(1));
    QVERIFY(unavailableTestPorts(dialog).isEmpty());
    QCOMPARE(testItems(dialog).size(), 1);
    otherTab.closePort();
}

void TestSelectDongle::portWithoutPermissionIsListed()
{
    Rig rig;
    const QByteArray path = QFile::encodeName(rig.path());
    // Mode 0 lets no one open the port unless the rights that WithoutRootsOverride removes are in
    // effect.
    QCOMPARE(::chmod(path.constData(), 0), 0);
    {
        // The dialog is made inside this scope, so its listing and probe threads start without
        // those rights. The Rig outlives the scope, so its destructor closes the link after they
        // are restored.
        WithoutRootsOverride asUser;
        CSelectDongleDialog dialog(&rig.link, &rig.logs);
    keepToListedPorts(dialog);
        QVERIFY(waitForFirstRefresh(dialog));
        QCOMPARE(testItems(dialog).size(), 1);
        QCOMPARE(testItems(dialog).at(0)->text(0), "No permission(" + rig.path() + ")");
        // The refusal is kept per port in unavailablePorts(), and here it is NoPermission.
        QCOMPARE(dialog.unavailablePorts().value(rig.path()).refusal, Platform::SerialPort::NoPermission);
        // Listed, but not chosen: it cannot be connected.
        QVERIFY(!treeOf(dialog)->currentItem() || treeOf(dialog)->currentItem() == rootOf(dialog));
        treeOf(dialog)->setCurrentItem(testItems(dialog).at(0));
        QVERIFY(!connectButton(dialog)->isEnabled());
        const QString details = childOf<QTextBrowser>(&dialog, "TB_Decs")->toPlainText();
        QVERIFY2(details.startsWith(rig.path() + " cannot be opened: no permission.\nThis user may not open it"),
                 qPrintable(details));
        QVERIFY2(details.endsWith("press Refresh once access is granted."), qPrintable(details));

        // Given access, the next refresh asks it.
        QCOMPARE(::chmod(path.constData(), 0600), 0);
        dialog.on_pb_Refresh_clicked();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isRefreshing(); }, 30000));
        QVERIFY(refreshUntilFound(dialog, 1));
        QCOMPARE(testItems(dialog).size(), 1);
        QCOMPARE(testItems(dialog).at(0)->text(0), "Simulated Dongle(" + rig.path() + ")");
        QVERIFY(connectButton(dialog)->isEnabled());
    }
}

// QTEST_MAIN creates the application object the widgets need and runs the slots; the moc include
// is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestSelectDongle)
#include "tst_selectdongle.moc"
