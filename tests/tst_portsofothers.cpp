// A port another program has open is left alone at every moment the program
// looks at its ports; a port it does probe or open gets its line back.

#include "cselectdongledialog.h"
#include "dongletabrig.h"
#include "isochronouspages.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "otherprogram.h"
#include "pageregistry.h"
#include "portbox.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "workingfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSettings>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <sys/mount.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A dongle the test makes, with the program's answers.
std::unique_ptr<SimulatedDongle> newDongle()
{
    // The caller owns the dongle through the returned pointer, and both behaviour sets are
    // installed before its port path is handed to any list, so no window ever meets a bare dongle.
    auto dongle = std::make_unique<SimulatedDongle>();
    installLinkBehaviour(*dongle);
    installAppBehaviour(*dongle);
    return dongle;
}

void listPorts(const QStringList &paths)
{
    // Paths are joined with colons, so {"/a", "/b"} becomes "/a:/b". A later call replaces the
    // whole list, which is how the arrival cases add a port while the box is open. cleanup()
    // unsets the variable after each test.
    qputenv("VANTORA_EXTRA_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
}

void writeConfig(const QStringList &names)
{
    // The file is relative, so it lands in the working folder init() entered for this test.
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    // clear() drops every group first; each name then gets its place in `names` as its
    // TabWidgetNumber, so {"Alpha"} gives Alpha/TabWidgetNumber = 0. sync() puts it on disk before
    // the window made next can look for it.
    settings.clear();
    for (int i = 0; i < names.size(); ++i)
        settings.setValue(names.at(i) + QStringLiteral("/TabWidgetNumber"), i);
    settings.sync();
}

// A pseudo-terminal's line as its user sees it (the master reads and sets the
// other end's settings), in words that a failed comparison shows.
QString lineOf(const SimulatedDongle &dongle)
{
    // Zeroed so that a field tcgetattr leaves alone still compares equal between two readings.
    termios line {};
    if (::tcgetattr(dongle.masterFd(), &line) != 0)
        return QStringLiteral("unreadable");
    QStringList cc;
    // Every control character goes in as a decimal number, in the array's own order.
    for (cc_t c : line.c_cc)
        cc << QString::number(c);
    // Speeds as cfget*speed returns them and flags in octal, so two readings are equal when all
    // these fields match, and a failed QCOMPARE shows which field moved.
    return QStringLiteral("speed %1/%2 iflag %3 oflag %4 cflag %5 lflag %6 cc %7")
        .arg(::cfgetispeed(&line))
        .arg(::cfgetospeed(&line))
        .arg(line.c_iflag, 0, 8)
        .arg(line.c_oflag, 0, 8)
        .arg(line.c_cflag, 0, 8)
        .arg(line.c_lflag, 0, 8)
        .arg(cc.join(QLatin1Char(' ')));
}

// Sets the line as a board's console would have it: 115200 baud, 7E1, lines, echo.
bool setConsoleLine(SimulatedDongle &dongle)
{
    // Read first, so that only the bits changed below differ from what the line had.
    termios line {};
    if (::tcgetattr(dongle.masterFd(), &line) != 0)
        return false;
    // CSIZE, CSTOPB and PARODD are cleared before CS7 and PARENB are set: 7 data bits, even parity
    // (PARODD off), one stop bit (CSTOPB off), which is 7E1.
    line.c_cflag = (line.c_cflag & ~tcflag_t(CSIZE | CSTOPB | PARODD)) | CS7 | PARENB | CREAD;
    // Input CR becomes NL, output NL becomes CR NL, and the line is canonical with echo, a setting
    // unlike a raw serial link's.
    line.c_iflag |= ICRNL;
    line.c_oflag |= OPOST | ONLCR;
    line.c_lflag |= ICANON | ECHO;
    // The speed goes into the struct before tcsetattr applies it at once with TCSANOW; false if
    // either call fails.
    return ::cfsetspeed(&line, B115200) == 0 && ::tcsetattr(dongle.masterFd(), TCSANOW, &line) == 0;
}

void closeBox(QWidget *modal)
{
    // The box is left through its own Close button, the control the other tests in this file press
    // too.
    modal->findChild<QPushButton *>(QStringLiteral("PB_Close"))->click();
}

// What a port box showed of one port, with that port chosen.
struct Shown
{
    QString label;
    QString details;
    // Stays true when the port was never found, just as label and details stay empty, so a test
    // that checks !connectOn fails on a missing port.
    bool connectOn = true;
};

Shown showOf(CSelectDongleDialog *dialog, const QString &port)
{
    Shown shown;
    // A port the box does not list gives back the empty Shown.
    QTreeWidgetItem *item = PortBox::itemOf(dialog, port);
    if (!item)
        return shown;
    // Choosing the item changes the box's selection; the details text is read only after it, so it
    // is this port's text and not the last one chosen.
    PortBox::tree(dialog)->setCurrentItem(item);
    shown.label = item->text(0);
    shown.details = dialog->findChild<QTextBrowser *>(QStringLiteral("TB_Decs"))->toPlainText();
    shown.connectOn = PortBox::connectButton(dialog)->isEnabled();
    return shown;
}

// Waits until the box is done asking and lists `held` as in use, by itself.
bool listsAsInUse(CSelectDongleDialog *dialog, const QString &held)
{
    // Both must hold at once, within 15 s: the box has finished its round of asking and puts
    // `held` among its unavailable ports.
    return QTest::qWaitFor(
        [dialog, held] { return !dialog->isRefreshing() && dialog->unavailablePorts().contains(held); }, 15000);
}

// Answers the next port box with `action`; false when it did not come.
bool answerPortBox(const std::function<void()> &open, const std::function<void(CSelectDongleDialog *)> &action)
{
    ModalAnswerer answerer;
    // A modal that is not a port box is closed untouched; a port box gets `action` and is closed
    // by Close if `action` left it shown. `action` is held by reference, which holds while
    // `answerer` and the call to open() both live in this function.
    answerer.answerWith([&action](QWidget *modal) {
        if (auto *dialog = qobject_cast<CSelectDongleDialog *>(modal))
            action(dialog);
        if (modal->isVisible())
            closeBox(modal);
    });
    open();
    // False when no modal came to be answered after open().
    return answerer.allAnswered();
}

// A path of its own to a device, as a chroot's bind-mounted /dev gives
// another program: `<folder>/root/dev/<name>` leads to the port itself (a node
// bound over a file) or to the port's folder bound whole. Unmounted when gone.
class BoundNode
{
public:
    BoundNode(const QString &devicePath, bool wholeFolder)
    {
        // Every early return below leaves m_mounted false and m_failure at "no folder", so the
        // test skips with that reason.
        const QFileInfo device(devicePath);
        // root/dev inside the temporary folder, made with any folders it needs.
        const QString dev = m_folder.filePath(QStringLiteral("root/dev"));
        if (!m_folder.isValid() || !QDir().mkpath(dev))
            return;
        // Whole folder: the port's parent folder is bound onto root/dev/pts, so a port named 5 is
        // reached at <folder>/root/dev/pts/5.
        if (wholeFolder) {
            m_mount = dev + QStringLiteral("/pts");
            m_path = m_mount + QLatin1Char('/') + device.fileName();
            if (!QDir().mkpath(m_mount))
                return;
        } else {
            // Single node: a bind mount needs something to cover, so an empty file ttyHeld is
            // created first and the port is bound over it.
            m_mount = dev + QStringLiteral("/ttyHeld");
            m_path = m_mount;
            QFile node(m_mount);
            if (!node.open(QIODevice::WriteOnly))
                return;
        }
        // The source is the folder or the node, matching the mount point picked above.
        const QByteArray from = QFile::encodeName(wholeFolder ? device.absolutePath() : device.absoluteFilePath());
        // A bind mount takes no file system type or data. It needs rights the test may not have;
        // errno is read straight away, before another call can change it.
        m_mounted = ::mount(from.constData(), QFile::encodeName(m_mount).constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_mounted)
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~BoundNode()
    {
        // MNT_DETACH unmounts at once even if a descriptor opened through the path is still open.
        // The destructor body runs before m_folder is destroyed, so the mount goes before its
        // folder is removed.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    }
    // Not copyable, so one mount is unmounted by one owner.
    BoundNode(const BoundNode &) = delete;
    BoundNode &operator=(const BoundNode &) = delete;

    bool isMounted() const { return m_mounted; }
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_mount;
    QString m_path;
    // The reason given for every failure before the mount call.
    QString m_failure = QStringLiteral("no folder");
    bool m_mounted = false;
};

// The box's details for a port another program holds, with that program's process id; the same
// text the first test spells out inline.
QString inUseText(const QString &port, qint64 pid)
{
    return QStringLiteral("%1 is in use by another program: portholder (process %2).\n"
                          "It cannot be connected until that program lets it go; then press Refresh.")
        .arg(port)
        .arg(pid);
}

// Any other name, "plain" among them, gives a plain open.
OtherProgram::Hold holdNamed(const QString &name)
{
    if (name == QLatin1String("exclusive"))
        return OtherProgram::Exclusive;
    if (name == QLatin1String("flock"))
        return OtherProgram::Flock;
    if (name == QLatin1String("lock file"))
        return OtherProgram::LockFileOnly;
    return OtherProgram::Plain;
}

} // namespace

class TestPortsOfOthers : public QObject
{
    Q_OBJECT

private slots:
    // The page registrations live for the whole run and are dropped once at its end.
    void initTestCase() { registerIsochronousPages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }
    // Each test runs in a fresh working folder, so config.ini and whatever else the window writes
    // start empty.
    void init() { QVERIFY(m_folder.emplace().entered()); }
    void cleanup()
    {
        m_folder.reset();
        // Unset so that no test's ports carry over into the next.
        qunsetenv("VANTORA_EXTRA_PORTS");
    }

    void portOpenInAnotherProgramIsLeftAlone_data();
    void portOpenInAnotherProgramIsLeftAlone();
    void connectOnAPortTakenMeanwhileSaysWhy();
    void portGetsItsLineBack_data();
    void portGetsItsLineBack();
    void holderThroughAnotherNodeIsSeen_data();
    void holderThroughAnotherNodeIsSeen();
    void portLetGoIsListedWithoutRefresh_data();
    void portLetGoIsListedWithoutRefresh();
    void openLeavesTheWindowRunning_data();
    void openLeavesTheWindowRunning();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestPortsOfOthers::portOpenInAnotherProgramIsLeftAlone_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("first start") << "first start";
    QTest::newRow("the box shown again") << "shown again";
    QTest::newRow("Refresh") << "Refresh";
    QTest::newRow("an arrival") << "arrival";
    QTest::newRow("a connected tab's box") << "connected";
}

// Each row holds the port at another moment of the program's looking: before the first box,
// between two boxes, before Refresh, before the port arrives, or while another port is connected.
void TestPortsOfOthers::portOpenInAnotherProgramIsLeftAlone()
{
    QFETCH(QString, moment);
    // A free dongle, and one whose port a terminal program opens at 115200
    // with no lock of any kind; it arrives while the box is open in one case.
    auto free = newDongle();
    auto held = newDongle();
    const QString freePort = free->portPath();
    const QString heldPort = held->portPath();
    // In the arrival row only the free port is listed at first; the held one is added while the
    // box is open.
    listPorts(moment == "arrival" ? QStringList{freePort} : QStringList{freePort, heldPort});
    std::unique_ptr<OtherProgram> other;
    QString lineBefore;
    // The line is read and the received bytes cleared only after the other program has the port
    // open, so what is checked later is measured against what that program left, not against the
    // dongle's first state.
    const auto hold = [&] {
        other = std::make_unique<OtherProgram>(OtherProgram::Plain, heldPort);
        lineBefore = lineOf(*held);
        held->clearReceived();
        return other->isHolding();
    };
    // Held before the window exists, so even the first box ever shown meets the port already
    // taken.
    if (moment == "first start")
        QVERIFY(hold());

    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, "Alpha");
    QVERIFY(alpha);

    // Stays empty unless the box lists the held port as in use.
    std::optional<Shown> shown;
    const auto look = [&](CSelectDongleDialog *dialog) {
        if (listsAsInUse(dialog, heldPort))
            shown = showOf(dialog, heldPort);
    };
    const auto clickRefresh = [](CSelectDongleDialog *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh")), Qt::LeftButton);
    };
    // askForPorts shows the box a tab without a port asks with; pushButton_selectPort shows it
    // again later.
    const auto startUp = [&window] { window.askForPorts(); };
    const auto openBox = [alpha] {
        QTest::mouseClick(alpha->findChild<QPushButton *>(QStringLiteral("pushButton_selectPort")), Qt::LeftButton);
    };

    if (moment == "first start") {
        QVERIFY(answerPortBox(startUp, [&](CSelectDongleDialog *dialog) {
            if (PortBox::waitForList(dialog, {freePort}, {heldPort}))
                look(dialog);
        }));
    } else if (moment == "shown again") {
        // The first box sees both ports free and is closed; the port is held only before the box
        // is shown a second time.
        QVERIFY(answerPortBox(startUp, [&](CSelectDongleDialog *dialog) {
            PortBox::waitForList(dialog, {freePort, heldPort});
        }));
        QVERIFY(hold());
        QVERIFY(answerPortBox(openBox, look));
    } else if (moment == "Refresh") {
        // Held while the box is open, after it has listed both ports; only the Refresh then can
        // see it taken.
        QVERIFY(answerPortBox(startUp, [&](CSelectDongleDialog *dialog) {
            if (!PortBox::waitForList(dialog, {freePort, heldPort}) || !hold())
                return;
            clickRefresh(dialog);
            look(dialog);
        }));
    } else if (moment == "arrival") {
        // Held before it is listed at all; the box notices the new entry on its own, and only then
        // is it looked at.
        QVERIFY(answerPortBox(startUp, [&](CSelectDongleDialog *dialog) {
            if (!PortBox::waitForList(dialog, {freePort}) || !hold())
                return;
            listPorts({freePort, heldPort});
            if (QTest::qWaitFor([&] { return dialog->availablePorts().contains(heldPort); }, 15000))
                look(dialog);
        }));
    } else {
        // The free dongle is connected first, then the other port is held and the connected tab's
        // box opened, which must not disturb the open link either.
        QVERIFY(answerPortBox(startUp, [&](CSelectDongleDialog *dialog) {
            if (PortBox::choose(dialog, freePort))
                PortBox::connectButton(dialog)->click();
        }));
        QVERIFY(alpha->link()->isOpen());
        QVERIFY(waitForStartUpAnswers(alpha));
        QVERIFY(hold());
        QVERIFY(answerPortBox(
            [alpha] {
                QTest::mouseClick(alpha->findChild<QToolButton *>(QStringLiteral("toolButton_selectDongle")),
                                  Qt::LeftButton);
            },
            look));
        QVERIFY(alpha->link()->isOpen());
    }
    // `other` is null when the branch returned before hold() ran.
    QVERIFY2(other && other->isHolding(), other ? qPrintable(other->failure()) : "never held");

    // Nothing reached the other program's device, its line is as it set it,
    // and the box names the program.
    QCOMPARE(held->receivedCount(), 0);
    QCOMPARE(lineOf(*held), lineBefore);
    QVERIFY2(shown.has_value(), "the port was never listed as in use");
    QCOMPARE(shown->label, "In use(" + heldPort + ")");
    QCOMPARE(shown->details, QStringLiteral("%1 is in use by another program: portholder (process %2).\n"
                                            "It cannot be connected until that program lets it go; then press "
                                            "Refresh.")
                                 .arg(heldPort)
                                 .arg(other->pid()));
    // In the connected tab's box the button serves the link that is open, so its state says
    // nothing of the held port.
    if (moment != "connected")
        QVERIFY(!shown->connectOn);
}

void TestPortsOfOthers::connectOnAPortTakenMeanwhileSaysWhy()
{
    // The dongle is found while free; a terminal program opens its port
    // before the user presses Connect.
    auto dongle = newDongle();
    const QString port = dongle->portPath();
    listPorts({port});
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, "Alpha");
    std::unique_ptr<OtherProgram> other;
    QString lineBefore;
    ModalAnswerer::Seen told;
    Shown after;
    QVERIFY(answerPortBox([&window] { window.askForPorts(); },
                          [&](CSelectDongleDialog *dialog) {
                              // If the choice fails `other` stays null and the check after the box
                              // reports "never held".
                              if (!PortBox::choose(dialog, port))
                                  return;
                              // Taken after the box found the port free and the user chose it,
                              // before Connect is pressed.
                              other = std::make_unique<OtherProgram>(OtherProgram::Plain, port);
                              lineBefore = lineOf(*dongle);
                              dongle->clearReceived();
                              // Clicks Connect, answers the error box that follows with its m_pbOk
                              // button, and hands back that box's title and text.
                              told = ModalAnswerer::clickAnsweringBox(PortBox::connectButton(dialog),
                                                                      QStringLiteral("m_pbOk"));
                              // Read after the refused Connect, to see how the box lists the port
                              // from then on.
                              after = showOf(dialog, port);
                          }));
    QVERIFY2(other && other->isHolding(), other ? qPrintable(other->failure()) : "never held");
    QVERIFY(!alpha->link()->isOpen());
    QCOMPARE(dongle->receivedCount(), 0);
    QCOMPARE(lineOf(*dongle), lineBefore);
    QCOMPARE(told.title, QStringLiteral("Alpha: ERROR"));
    QVERIFY2(told.text.startsWith(
                 QStringLiteral("%1 is in use by another program: portholder (process %2).").arg(port).arg(other->pid())),
             qPrintable(told.text));
    // From then on it is listed as what it is.
    QCOMPARE(after.label, "In use(" + port + ")");
    QVERIFY(!after.connectOn);
}

void TestPortsOfOthers::portGetsItsLineBack_data()
{
    // The two columns make three rows; a silent device is never connected.
    QTest::addColumn<bool>("answers");  // a dongle, or a device that says nothing
    QTest::addColumn<bool>("connects"); // connected and disconnected after the probe
    QTest::newRow("a dongle probed") << true << false;
    QTest::newRow("a silent device probed") << false << false;
    QTest::newRow("a dongle connected and disconnected") << true << true;
}

void TestPortsOfOthers::portGetsItsLineBack()
{
    QFETCH(bool, answers);
    QFETCH(bool, connects);
    auto device = newDongle();
    device->setSilent(!answers);
    const QString port = device->portPath();
    // The console setting is put on before any window exists, so lineBefore is what the program
    // must hand back.
    QVERIFY(setConsoleLine(*device));
    const QString lineBefore = lineOf(*device);
    listPorts({port});
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, "Alpha");

    QString lineAfterProbe;
    bool probed = false;
    QVERIFY(answerPortBox([&window] { window.askForPorts(); },
                          [&](CSelectDongleDialog *dialog) {
                              // The ternary binds last: a dongle must appear in the list, while a
                              // silent device must have received something (the probe) and the box
                              // must then have stopped asking.
                              probed = answers ? PortBox::waitForList(dialog, {port})
                                               : QTest::qWaitFor([&] { return device->receivedCount() > 0; }, 15000)
                                      && QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 15000);
                              // Read right after the probe and before any connect, so the probe
                              // alone is judged.
                              lineAfterProbe = lineOf(*device);
                              if (connects && probed) {
                                  PortBox::tree(dialog)->setCurrentItem(PortBox::itemOf(dialog, port));
                                  PortBox::connectButton(dialog)->click();
                              }
                          }));
    QVERIFY(probed);
    QCOMPARE(lineAfterProbe, lineBefore);
    if (!connects)
        return;
    QVERIFY(alpha->link()->isOpen());
    QVERIFY(waitForStartUpAnswers(alpha));
    // While the link runs its own settings are on the line.
    QVERIFY(lineOf(*device) != lineBefore); // the link's own settings while it runs
    // In the connected tab's box the button disconnects; the line must then come back as it was
    // before the connect.
    QVERIFY(answerPortBox(
        [alpha] {
            QTest::mouseClick(alpha->findChild<QToolButton *>(QStringLiteral("toolButton_selectDongle")), Qt::LeftButton);
        },
        [](CSelectDongleDialog *dialog) { PortBox::connectButton(dialog)->click(); }));
    QTRY_VERIFY_WITH_TIMEOUT(!alpha->link()->isOpen(), 15000);
    QCOMPARE(lineOf(*device), lineBefore);
}

void TestPortsOfOthers::holderThroughAnotherNodeIsSeen_data()
{
    QTest::addColumn<bool>("wholeFolder");
    QTest::newRow("a node of a chroot's /dev bound to the port") << false;
    QTest::newRow("a chroot's /dev/pts bound to the ports' folder") << true;
}

void TestPortsOfOthers::holderThroughAnotherNodeIsSeen()
{
    QFETCH(bool, wholeFolder);
    // A terminal program in a chroot holds the dongle's port through the
    // chroot's own /dev: its descriptor names a path the port list never gives.
    auto held = newDongle();
    const QString heldPort = held->portPath();
    // Made before the other program, which opens the port through this second path.
    BoundNode node(heldPort, wholeFolder);
    // Without a bind mount there is nothing to test, so the test skips with the reason.
    if (!node.isMounted())
        QSKIP(qPrintable(QStringLiteral("no bind mount here: ") + node.failure()));
    OtherProgram other(OtherProgram::Plain, node.path());
    QVERIFY2(other.isHolding(), qPrintable(other.failure()));
    const QString lineBefore = lineOf(*held);
    held->clearReceived();
    listPorts({heldPort});
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, "Alpha");
    QVERIFY(alpha);

    std::optional<Shown> shown;
    ModalAnswerer::Seen told;
    QVERIFY(answerPortBox([&window] { window.askForPorts(); },
                          [&](CSelectDongleDialog *dialog) {
                              if (!listsAsInUse(dialog, heldPort))
                                  return;
                              shown = showOf(dialog, heldPort);
                              // Connect on it anyway (the list greys it, the box's own path refuses).
                              dialog->connectPort(heldPort);
                          }));
    QVERIFY2(shown.has_value(), "the port was never listed as in use");
    QCOMPARE(shown->label, "In use(" + heldPort + ")");
    QCOMPARE(shown->details, inUseText(heldPort, other.pid()));
    QVERIFY(!alpha->link()->isOpen());
    QCOMPARE(held->receivedCount(), 0);
    // Neither the probe nor the refused connect touched the device or its line.
    QCOMPARE(lineOf(*held), lineBefore);
}

void TestPortsOfOthers::portLetGoIsListedWithoutRefresh_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("plugged"); // the port arrives while the box is open
    QTest::newRow("open, at start") << "plain" << false;
    QTest::newRow("exclusive mode, at start") << "exclusive" << false;
    QTest::newRow("flock, at start") << "flock" << false;
    QTest::newRow("lock file, at start") << "lock file" << false;
    QTest::newRow("open, plugged in") << "plain" << true;
    QTest::newRow("exclusive mode, plugged in") << "exclusive" << true;
}

void TestPortsOfOthers::portLetGoIsListedWithoutRefresh()
{
    QFETCH(QString, hold);
    QFETCH(bool, plugged);
    // Another program holds a dongle's port, then lets it go while the box
    // is open: the box asks the port then, as it asks one that arrives.
    auto free = newDongle();
    auto held = newDongle();
    const QString freePort = free->portPath();
    const QString heldPort = held->portPath();
    // Held before the window exists, by the kind of hold the row names.
    OtherProgram other(holdNamed(hold), heldPort);
    QVERIFY2(other.isHolding(), qPrintable(other.failure()));
    // Cleared so that bytes seen at the end can only come from a probe after the release.
    held->clearReceived();
    listPorts(plugged ? QStringList{freePort} : QStringList{freePort, heldPort});
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool listedInUse = false;
    bool letGo = false;
    bool listedFree = false;
    int refreshes = -1;
    QVERIFY(answerPortBox([&window] { window.askForPorts(); },
                          [&](CSelectDongleDialog *dialog) {
                              if (!PortBox::waitForList(dialog, {freePort}))
                                  return;
                              // In the plugged rows the held port is added only after the box has
                              // listed the free one, and the box must see it come.
                              if (plugged) {
                                  listPorts({freePort, heldPort});
                                  if (!QTest::qWaitFor([&] { return dialog->availablePorts().contains(heldPort); },
                                                       15000))
                                      return;
                              }
                              listedInUse = listsAsInUse(dialog, heldPort);
                              if (!listedInUse)
                                  return;
                              // Counts Refresh clicks from here on, so a box that recovers only
                              // through its own Refresh fails the test.
                              QSignalSpy clicks(dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh")),
                                                &QPushButton::clicked);
                              letGo = other.release();
                              // Up to 30 s for the box to stop asking, list the port as a dongle
                              // and no longer as unavailable, all at once.
                              listedFree = QTest::qWaitFor(
                                  [&] {
                                      return !dialog->isRefreshing() && dialog->foundDongles().contains(heldPort)
                                          && !dialog->unavailablePorts().contains(heldPort);
                                  },
                                  30000);
                              refreshes = clicks.count();
                              // Choosing it checks the entry can be picked like any found dongle.
                              if (listedFree)
                                  PortBox::tree(dialog)->setCurrentItem(PortBox::itemOf(dialog, heldPort));
                          }));
    QVERIFY(listedInUse);
    QVERIFY(letGo);
    QVERIFY2(listedFree, "the port let go was not listed as a dongle without Refresh");
    QCOMPARE(refreshes, 0);
    // The box did ask the port once it was let go.
    QVERIFY(held->receivedCount() > 0);
}

void TestPortsOfOthers::openLeavesTheWindowRunning_data()
{
    // Both rows go through the box, once by its button and once by connectPort.
    QTest::addColumn<bool>("clicked"); // Connect in the box, or its open as the reconnect after a download calls it
    QTest::newRow("Connect clicked") << true;
    QTest::newRow("the reconnect's open") << false;
}

void TestPortsOfOthers::openLeavesTheWindowRunning()
{
    QFETCH(bool, clicked);
    // The look at every process's open files before the open takes as long
    // as the machine has descriptors: the window goes on meanwhile. Work the
    // window was given before the open (here a call through its event loop)
    // is done before the port is open.
    auto dongle = newDongle();
    const QString port = dongle->portPath();
    listPorts({port});
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, "Alpha");
    QVERIFY(alpha);

    bool chosen = false;
    bool servedDuringOpen = false;
    bool servedAtAll = false;
    QVERIFY(answerPortBox([&window] { window.askForPorts(); },
                          [&](CSelectDongleDialog *dialog) {
                              chosen = PortBox::choose(dialog, port);
                              if (!chosen)
                                  return;
                              // A local object, so a call still queued when the lambda returns is
                              // dropped with it.
                              QObject served;
                              // Queued: it runs only when the event loop next serves this thread.
                              // If the open kept the loop busy until done, it runs at
                              // processEvents after the link is open and servedDuringOpen comes
                              // out false.
                              QMetaObject::invokeMethod(
                                  &served,
                                  [&] {
                                      servedAtAll = true;
                                      servedDuringOpen = !alpha->link()->isOpen();
                                  },
                                  Qt::QueuedConnection);
                              // The button and the direct call must both leave the loop serving
                              // events during the open.
                              if (clicked)
                                  PortBox::connectButton(dialog)->click();
                              else
                                  dialog->connectPort(port);
                              // Served by now, or dropped with `served`.
                              QCoreApplication::processEvents();
                          }));
    QVERIFY(chosen);
    // Served during the open, and still open in the end.
    QVERIFY(alpha->link()->isOpen());
    QVERIFY(servedAtAll);
    QVERIFY2(servedDuringOpen, "the window did nothing else while the port was being opened");
}

// QTEST_MAIN makes the application object and runs every slot of the class.
QTEST_MAIN(TestPortsOfOthers)
#include "tst_portsofothers.moc"
