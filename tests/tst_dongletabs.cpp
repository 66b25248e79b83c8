// Several dongle tabs in one window: each tab's port, boxes and words are its own.

#include "cdongletabwidget.h"
#include "cmsg.h"
#include "cselectdongledialog.h"
#include "dongletabrig.h"
#include "isochronouspages.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "otherprogram.h"
#include "pageregistry.h"
#include "portbox.h"
#include "portwatcher.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "workingfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Simulated dongles, listed as the machine's extra ports.
struct Dongles
{
    explicit Dongles(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            dongles.emplace_back(std::make_unique<SimulatedDongle>());
            installLinkBehaviour(*dongles.back());
            installAppBehaviour(*dongles.back());
            paths << dongles.back()->portPath();
        }
        qputenv("VANTORA_EXTRA_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    ~Dongles() { qunsetenv("VANTORA_EXTRA_PORTS"); }

    QString path(int i) const { return links.value(i, dongles.at(size_t(i))->portPath()); }
    // The ports of the first `count` dongles.
    QStringList paths(int count) const
    {
        QStringList ports;
        for (int i = 0; i < count; ++i)
            ports << path(i);
        return ports;
    }
    SimulatedDongle &dongle(int i) { return *dongles.at(size_t(i)); }
    // Unplugged: the device and its path are gone.
    void unplug(int i) { dongles.at(size_t(i))->vanish(); }
    // Another dongle plugged in: a new device the machine lists, under the
    // name `name` in the working folder when one is given. Its number.
    int plugIn(const QString &name = QString())
    {
        dongles.emplace_back(std::make_unique<SimulatedDongle>());
        installLinkBehaviour(*dongles.back());
        installAppBehaviour(*dongles.back());
        const int added = int(dongles.size()) - 1;
        if (!name.isEmpty()) {
            links.insert(added, QDir::current().absoluteFilePath(name));
            if (!QFile::link(dongles.back()->portPath(), path(added)))
                qWarning() << "cannot name the port" << path(added);
        }
        const QByteArray listed = qgetenv("VANTORA_EXTRA_PORTS");
        qputenv("VANTORA_EXTRA_PORTS", listed + ':' + path(added).toLocal8Bit());
        return added;
    }

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    QMap<int, QString> links;
};

void writeConfig(const QStringList &names)
{
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    settings.clear();
    for (int i = 0; i < names.size(); ++i)
        settings.setValue(names.at(i) + QStringLiteral("/TabWidgetNumber"), i);
    settings.sync();
}

using PortBox::connectButton;
using PortBox::itemOf;
using PortBox::waitForList;
using TabWindow::Answers;
using TabWindow::clickOk;
using TabWindow::CutText;
using TabWindow::noting;
using TabWindow::tab;

// A port box shown again probes by itself, with no Refresh pressed: true once
// it lists every one of `held` as in use.
bool listsHeldByItself(CSelectDongleDialog *dialog, const QStringList &held)
{
    return QTest::qWaitFor(
        [dialog, held] {
            if (dialog->isRefreshing())
                return false;
            for (const QString &port : held) {
                if (!dialog->unavailablePorts().contains(port))
                    return false;
            }
            return true;
        },
        15000);
}

// Waits for the port box's list, picks `port` and connects it.
std::function<void(QWidget *)> connecting(const QString &port)
{
    return [port](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !PortBox::choose(dialog, port)) {
            modal->close();
            return;
        }
        connectButton(dialog)->click();
    };
}

void closeBox(QWidget *modal)
{
    modal->findChild<QPushButton *>(QStringLiteral("PB_Close"))->click();
}

// Answers the port box that each restored tab brings at start-up, in tab
// order: the first connect to `ports` in turn, the next `unused` are closed.
// What could not be answered; empty when every box was.
QStringList connectAtStart(MainWindow &window, const QStringList &ports, int unused = 0)
{
    ModalAnswerer answerer;
    for (const QString &port : ports)
        answerer.answerWith(connecting(port));
    for (int i = 0; i < unused; ++i)
        answerer.answerWith(closeBox);
    window.askForPorts();
    if (answerer.allAnswered())
        return {};
    return answerer.failures() << QStringLiteral("a port box did not come");
}

// Shows the window, then connects the ports as connectAtStart() does. What
// went wrong: the window not exposed, boxes unanswered.
QStringList showAndConnect(MainWindow &window, const QStringList &ports, int unused = 0)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {QStringLiteral("the window was not exposed")};
    return connectAtStart(window, ports, unused);
}

// The probe request a dongle received ("00@00"): how often its port was asked.
int probesOf(SimulatedDongle &dongle)
{
    return dongle.receivedBytesOf(QStringLiteral("00@00")).size();
}

// Plugs a dongle in (under `name` when one is given) while `dialog` is open,
// and waits until the box has asked it by itself. The box's probe gives a port
// 200 ms, and the simulated dongles answer from the test's event loop, which a
// loaded machine may hold up longer: the box asked, but the answer counted as
// no dongle. Then the user plugs another in, as one does with a dongle the
// box did not see. The dongle's number once the box lists it; -1 when the box
// did not ask a dongle that came, or did not let one that went go.
int plugInWhileOpen(Dongles &dongles, CSelectDongleDialog *dialog, const QString &name = QString())
{
    for (int plugs = 1; plugs <= 30; ++plugs) {
        const QString named = name.isEmpty() || plugs == 1 ? name : name + QLatin1Char('-') + QString::number(plugs);
        const int added = dongles.plugIn(named);
        const QString port = dongles.path(added);
        SimulatedDongle &dongle = dongles.dongle(added);
        if (!QTest::qWaitFor([&] { return !dialog->isRefreshing() && probesOf(dongle) > 0; }, 30000))
            return -1;
        if (dialog->foundDongles().contains(port))
            return added;
        qWarning("the box's probe of %s had no answer in time; it is plugged in again", qPrintable(port));
        dongles.unplug(added);
        if (!named.isEmpty())
            QFile::remove(port);
        if (!QTest::qWaitFor([&] { return !dialog->isRefreshing() && !dialog->foundDongles().contains(port); }, 30000))
            return -1;
    }
    return -1;
}

// Makes a box come over `below`, the modal widget up now, with `cause`, and
// answers it with Ok from a timer of its own (the box runs its loop inside
// the caller's). What it showed; an empty title when none came.
ModalAnswerer::Seen okOver(QWidget *below, const std::function<void()> &cause)
{
    ModalAnswerer::Seen seen;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == below)
            return;
        watch.stop();
        seen = ModalAnswerer::describe(modal);
        clickOk(modal);
    });
    watch.start();
    cause();
    if (!QTest::qWaitFor([&] { return !watch.isActive(); }, 30000))
        watch.stop();
    return seen;
}

// The user looks at a box for a while: its first probe, two seconds after it
// was made, is past, and what it lists after a change is its own doing.
void lookAtIt()
{
    QTest::qWait(2500);
}

// Opens the tab's port box with a click on its toolbar button.
void clickPortBox(MainDongleWidget *dongle)
{
    QTest::mouseClick(dongle->findChild<QToolButton *>(QStringLiteral("toolButton_selectDongle")), Qt::LeftButton);
}

// Points the port name `name` (a symbolic link) at `target` in one step, as
// a USB serial device's name is taken at once by the device that comes back
// after a reset: the name never goes, so the port watcher sees nothing.
bool pointPortAt(const QString &name, const QString &target)
{
    const QByteArray fresh = (name + QStringLiteral(".new")).toLocal8Bit();
    ::unlink(fresh.constData());
    return ::symlink(target.toLocal8Bit().constData(), fresh.constData()) == 0
        && ::rename(fresh.constData(), name.toLocal8Bit().constData()) == 0;
}

// While it lives, answers Ok to every modal widget but `expected` (boxes
// that come over it), noting what it saw.
struct BoxesOver
{
    explicit BoxesOver(QWidget *expected)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, expected] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != expected && modal != answering) {
                answering = modal;
                seen << ModalAnswerer::describe(modal);
                clickOk(modal);
            }
        });
        timer.start(20);
    }
    QTimer timer;
    QPointer<QWidget> answering;
    QList<ModalAnswerer::Seen> seen;
};

// Alpha on a dongle of its own; Bravo on a port name that a new dongle takes
// as soon as the first one ends (a USB reset), in a window with both tabs
// connected.
struct BravoPortComesBack
{
    BravoPortComesBack()
    {
        installLinkBehaviour(*first);
        installAppBehaviour(*first);
    }

    // With `spare`, a free dongle no tab holds is listed too, before Bravo's name.
    bool start(bool withSpare = false)
    {
        if (!pointPortAt(name, first->portPath()))
            return false;
        QString ports = alpha.path(0) + QLatin1Char(':') + name;
        if (withSpare) {
            spare = std::make_unique<SimulatedDongle>();
            installLinkBehaviour(*spare);
            installAppBehaviour(*spare);
            if (!(spare->portPath() < name))
                return false;
            ports += QLatin1Char(':') + spare->portPath();
        }
        qputenv("VANTORA_EXTRA_PORTS", ports.toLocal8Bit());
        writeConfig({"Alpha", "Bravo"});
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        return connectAtStart(*window, {alpha.path(0), name}).isEmpty() && bravo()->portName() == name
            && waitForStartUpAnswers(bravo());
    }

    MainDongleWidget *bravo() const { return tab(*window, QStringLiteral("Bravo")); }

    // The first dongle ends and the second takes its name in the same moment.
    bool resetBravo()
    {
        first->vanish();
        return plugBravoBack();
    }

    // The first dongle is unplugged: it ends, and its port's name is gone.
    bool unplugBravo()
    {
        const bool gone = QFile::remove(name);
        first->vanish();
        return gone;
    }

    // A second dongle takes the name.
    bool plugBravoBack()
    {
        second = std::make_unique<SimulatedDongle>();
        installLinkBehaviour(*second);
        installAppBehaviour(*second);
        return pointPortAt(name, second->portPath());
    }

    // Bravo is connected to the new dongle, which answers its Reset.
    bool bravoWorksOnTheNewDongle()
    {
        MainDongleWidget *tab = bravo();
        const auto queried = [this] { return !second->receivedBytesOf(QStringLiteral("00@03")).isEmpty(); };
        if (!tab->link()->isOpen() || tab->portName() != name || !QTest::qWaitFor(queried, 30000)
            || !QTest::qWaitFor([tab] { return tab->link()->acknowledgements().waiting() == 0; }, 30000))
            return false;
        second->clearReceived();
        auto *reset = tab->findChild<QToolButton *>(QStringLiteral("toolButton_reset"));
        if (!reset->isEnabled())
            return false;
        QTest::mouseClick(reset, Qt::LeftButton);
        // The reset's event brings the start-up queries again.
        return QTest::qWaitFor(queried, 30000) && second->receivedBytesOf(QStringLiteral("00@01")).size() == 1
            && tab->findChild<QWidget *>(QStringLiteral("frame_noPort"))->isHidden();
    }

    Dongles alpha{1};
    // Both dongles outlive the window, whose tabs close their ports as it goes.
    std::unique_ptr<SimulatedDongle> first = std::make_unique<SimulatedDongle>();
    std::unique_ptr<SimulatedDongle> second;
    std::unique_ptr<SimulatedDongle> spare;
    const QString name = QDir::current().absoluteFilePath(QStringLiteral("bravo-port"));
    std::unique_ptr<MainWindow> window;
};

// Counts the paints of a port box's busy bar and of its list and labels: what
// the others paint while the bar runs, from the bar's second frame on (the
// first comes with whatever the box changed before, the list greyed at the
// start of a probe, the details of the probe before).
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(CSelectDongleDialog *dialog)
        : m_bar(dialog->findChild<QProgressBar *>(QStringLiteral("progressBar")))
    {
        m_bar->installEventFilter(this);
        watch(PortBox::tree(dialog)->viewport());
        watch(dialog->findChild<QTextBrowser *>(QStringLiteral("TB_Decs"))->viewport());
        for (QLabel *label : dialog->findChildren<QLabel *>())
            watch(label);
    }

    // Frames of the bar after the first of its run, and paints of the others then.
    int laterFrames = 0;
    int othersMeanwhile = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && event->type() == QEvent::Show)
            m_framesOfRun = 0;
        if (event->type() != QEvent::Paint || !m_bar->isVisible())
            return false;
        if (watched == m_bar) {
            if (++m_framesOfRun > 1)
                ++laterFrames;
        } else if (m_framesOfRun > 1) {
            ++othersMeanwhile;
        }
        return false;
    }

private:
    void watch(QWidget *widget) { widget->installEventFilter(this); }

    QProgressBar *m_bar;
    int m_framesOfRun = 0;
};

void clickNamed(QWidget *modal, const QString &button)
{
    if (auto *target = modal->findChild<QAbstractButton *>(button))
        target->click();
    else
        modal->close();
}

} // namespace

class TestDongleTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerIsochronousPages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }
    void init();
    void cleanup();

    void unplugBringsOnlyTheCutDongleForward();
    void portBoxListsThePortsAsTheyAreNow_data();
    void portBoxListsThePortsAsTheyAreNow();
    void restartAsksEachTabForItsPortByName();
    void portBoxKeys_data();
    void portBoxKeys();
    void cutTabsOpenPortBoxListsByItself();
    void openPortBoxFollowsThePorts_data();
    void openPortBoxFollowsThePorts();
    void portBoxOffersOnlyWhatCanBeConnected();
    void firstStartLogFolderCarriesTheGivenName();
    void peerRequestNamesItsDongle();
    void portBackAtOnceIsStillACut_data();
    void portBackAtOnceIsStillACut();
    void portBoxOpenAtTheCutOffersTheNewDongle();
    void removalToldAfterTheReconnectIsNoCut();
    void portBoxOpenAtTheCutOffersTheDongleThatCameBack_data();
    void portBoxOpenAtTheCutOffersTheDongleThatCameBack();
    void portBoxOpenedWhileConnectedListsAfresh();
    void portBoxOpenAtTheCutLooksAgainAtTheLostName_data();
    void portBoxOpenAtTheCutLooksAgainAtTheLostName();
    void portBoxAfterTheCutChoosesTheTabsOwnDongle_data();
    void portBoxAfterTheCutChoosesTheTabsOwnDongle();
    void portBoxLeavesASilentDeviceUnderTheLostNameAlone();
    void portBoxRepaintsOnlyItsBusyBar();
    void closingATabNamesIt_data();
    void closingATabNamesIt();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestDongleTabs::init()
{
    QVERIFY(m_folder.emplace().entered());
}

void TestDongleTabs::cleanup()
{
    m_folder.reset();
}

void TestDongleTabs::unplugBringsOnlyTheCutDongleForward()
{
    // Four tabs on four dongles; a fifth dongle no tab holds.
    Dongles dongles(5);
    const QStringList names{"Alpha", "Bravo", "Charlie", "Delta"};
    writeConfig(names);
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(names.size()));
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(tab(window, names.at(i))->link()->isOpen(), qPrintable(names.at(i)));
        QCOMPARE(tab(window, names.at(i))->portName(), dongles.path(i));
    }

    // A port no tab holds goes away: the tab in front stays, no box comes.
    TabWindow::tabs(window)->setCurrentIndex(2);
    const QString spare = dongles.path(4);
    dongles.unplug(4);
    QTRY_VERIFY_WITH_TIMEOUT(!tab(window, "Alpha")->selectDialog()->availablePorts().contains(spare), 30000);
    QTest::qWait(200);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Charlie"));

    // Bravo's dongle is unplugged while Alpha is in front: Bravo comes forward
    // with its box, then its port box, which lists the ports as they are.
    TabWindow::tabs(window)->setCurrentIndex(0);
    Answers cut;
    QStringList listed;
    QString preselected;
    ModalAnswerer cutAnswerer;
    cutAnswerer.answerWith(noting(window, &cut, clickOk));
    cutAnswerer.answerWith(noting(window, &cut, [&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (dialog && listsHeldByItself(dialog, {dongles.path(0), dongles.path(2), dongles.path(3)})) {
            for (int i = 0; i < 4; ++i) {
                if (QTreeWidgetItem *item = itemOf(dialog, dongles.path(i)))
                    listed << item->text(0);
            }
            preselected = PortBox::currentPort(dialog);
        }
        closeBox(modal);
    }));
    dongles.unplug(1);
    QVERIFY(cutAnswerer.waitUntilAnswered());
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.at(0).seen.text, CutText);
    QCOMPARE(cut.at(0).tabInFront, QStringLiteral("Bravo"));
    QCOMPARE(cut.at(1).seen.className, QStringLiteral("CSelectDongleDialog"));
    QCOMPARE(cut.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
    QCOMPARE(cut.at(1).tabInFront, QStringLiteral("Bravo"));
    // The other tabs' ports are in use; the gone port is not listed.
    QCOMPARE(listed, (QStringList{"In use(" + dongles.path(0) + ")", "In use(" + dongles.path(2) + ")",
                                  "In use(" + dongles.path(3) + ")"}));
    QVERIFY(preselected != dongles.path(0) && preselected != dongles.path(2) && preselected != dongles.path(3));
    QVERIFY(!tab(window, "Bravo")->link()->isOpen());
    QVERIFY(tab(window, "Alpha")->link()->isOpen());

    // Charlie's and Delta's dongles go at once: one box after the other, each
    // with its own tab in front and its own name.
    TabWindow::tabs(window)->setCurrentIndex(0);
    Answers both;
    ModalAnswerer bothAnswerer;
    for (int i = 0; i < 2; ++i) {
        bothAnswerer.answerWith(noting(window, &both, clickOk));
        bothAnswerer.answerWith(noting(window, &both, closeBox));
    }
    dongles.unplug(2);
    dongles.unplug(3);
    QVERIFY(bothAnswerer.waitUntilAnswered());
    TabWindow::checkCutsToldInTurn(both, {"Charlie", "Delta"});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(tab(window, "Alpha")->link()->isOpen());
    // A cut tab says on its page that it has no port.
    for (const char *name : {"Bravo", "Charlie", "Delta"})
        QVERIFY(!tab(window, name)->findChild<QWidget *>(QStringLiteral("frame_noPort"))->isHidden());
    QVERIFY(tab(window, "Alpha")->findChild<QWidget *>(QStringLiteral("frame_noPort"))->isHidden());
}

void TestDongleTabs::portBoxListsThePortsAsTheyAreNow_data()
{
    // How the port listed as free is lost between the list and Connect.
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("another tab opens it") << "tab" << " is in use by the dongle tab \"Delta\" of this program.";
    QTest::newRow("another program holds it") << "program" << " is in use by another program";
    QTest::newRow("unplugged") << "unplugged" << " cannot be opened: it is gone.";
}

void TestDongleTabs::portBoxListsThePortsAsTheyAreNow()
{
    QFETCH(QString, taken);
    QFETCH(QString, expected);
    Dongles dongles(4);
    writeConfig({"Alpha", "Bravo", "Charlie", "Delta"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = tab(window, "Alpha");

    // Alpha's box, shown first while every port is free, is closed unused.
    {
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *modal) {
            auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
            // Its own first probe, two seconds after it was made.
            QVERIFY(dialog && QTest::qWaitFor([dialog] { return dialog->isRefreshing(); }, 30000));
            QVERIFY(waitForList(dialog, {dongles.path(0), dongles.path(1), dongles.path(2)}));
            closeBox(modal);
        });
        alpha->on_toolButton_selectDongle_clicked();
        QVERIFY(answerer.allAnswered());
    }
    // Bravo and Charlie take two of them through their own boxes.
    for (int i = 0; i < 2; ++i) {
        const QString name = i == 0 ? QStringLiteral("Bravo") : QStringLiteral("Charlie");
        TabWindow::tabs(window)->setCurrentWidget(tab(window, name));
        ModalAnswerer answerer;
        answerer.answerWith(connecting(dongles.path(i)));
        tab(window, name)->on_toolButton_selectDongle_clicked();
        QVERIFY(answerer.allAnswered());
        QVERIFY(tab(window, name)->link()->isOpen());
    }

    // Alpha's box shown again lists them in use, and chooses no dongle by itself.
    TabWindow::tabs(window)->setCurrentWidget(alpha);
    QStringList listed;
    QString preselected;
    ModalAnswerer::Seen failure;
    bool stillShown = false;
    QString afterwards = QStringLiteral("(not seen)");
    std::unique_ptr<OtherProgram> other;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !listsHeldByItself(dialog, {dongles.path(0), dongles.path(1)})
            || !waitForList(dialog, {dongles.path(2)}, {dongles.path(0), dongles.path(1)})) {
            closeBox(modal);
            return;
        }
        for (int i = 0; i < 2; ++i)
            listed << itemOf(dialog, dongles.path(i))->text(0);
        preselected = PortBox::currentPort(dialog);
        // The free port is taken before Connect is pressed.
        PortBox::tree(dialog)->setCurrentItem(itemOf(dialog, dongles.path(2)));
        if (taken == QLatin1String("tab")) {
            tab(window, "Delta")->link()->openPort(dongles.path(2));
        } else if (taken == QLatin1String("program")) {
            other = std::make_unique<OtherProgram>(OtherProgram::Exclusive, dongles.path(2));
            if (!other->isHolding())
                qWarning() << other->failure();
        } else {
            dongles.unplug(2);
        }
        failure = ModalAnswerer::clickAnsweringBox(connectButton(dialog), QStringLiteral("m_pbOk"));
        stillShown = dialog->isVisible();
        QTreeWidgetItem *item = itemOf(dialog, dongles.path(2));
        afterwards = item ? item->text(0) : QString();
        closeBox(modal);
    });
    alpha->on_toolButton_selectDongle_clicked();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(listed, (QStringList{"In use(" + dongles.path(0) + ")", "In use(" + dongles.path(1) + ")"}));
    QCOMPARE(preselected, QString());

    // The failed Connect says so in a box over the port box, naming the port and why.
    QCOMPARE(failure.title, QStringLiteral("Alpha: ERROR"));
    QVERIFY2(failure.text.startsWith(dongles.path(2) + expected), qPrintable(failure.text));
    QVERIFY(stillShown);
    QVERIFY(!alpha->link()->isOpen());
    // It is listed as what it is now.
    QCOMPARE(afterwards, taken == QLatin1String("unplugged") ? QString() : "In use(" + dongles.path(2) + ")");
    tab(window, "Delta")->link()->closePort();
}

void TestDongleTabs::restartAsksEachTabForItsPortByName()
{
    Dongles dongles(3);
    const QStringList names{"Alpha", "Bravo", "Charlie"};
    writeConfig(names);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No port is kept in config.ini: each restored tab starts without one and says so.
    for (const QString &name : names)
        QVERIFY(!tab(window, name)->link()->isOpen());

    // Each tab in turn comes forward with its own port box; in the first two
    // the user picks the first free dongle, the third is closed unused.
    Answers asked;
    QStringList offered;
    const QStringList all{dongles.path(0), dongles.path(1), dongles.path(2)};
    // Waits until the box lists the ports other tabs took as in use and the
    // others as dongles, then connects the first free one.
    auto takeOffered = [&offered, all](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        QStringList free = all;
        for (const QString &port : qAsConst(offered))
            free.removeAll(port);
        if (!dialog || !waitForList(dialog, free, offered) || !PortBox::currentPort(dialog).isEmpty()) {
            closeBox(modal);
            return;
        }
        PortBox::tree(dialog)->setCurrentItem(itemOf(dialog, free.first()));
        offered << PortBox::currentPort(dialog);
        connectButton(dialog)->click();
    };
    ModalAnswerer answerer;
    answerer.answerWith(noting(window, &asked, takeOffered));
    answerer.answerWith(noting(window, &asked, takeOffered));
    answerer.answerWith(noting(window, &asked, closeBox));
    window.askForPorts();
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(asked.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(asked.at(i).seen.title, names.at(i) + QStringLiteral(": Select BLE Dongle Target"));
        QCOMPARE(asked.at(i).tabInFront, names.at(i));
    }
    // The second tab does not list the port the first one holds as free.
    QCOMPARE(offered.size(), 2);
    QVERIFY(offered.at(0) != offered.at(1));
    QCOMPARE(tab(window, "Alpha")->portName(), offered.at(0));
    QCOMPARE(tab(window, "Bravo")->portName(), offered.at(1));
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Alpha"));

    // The tab left without a port says so on its page and offers its port box there.
    MainDongleWidget *charlie = tab(window, "Charlie");
    TabWindow::tabs(window)->setCurrentWidget(charlie);
    auto *notice = charlie->findChild<QWidget *>(QStringLiteral("frame_noPort"));
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->findChild<QLabel *>(QStringLiteral("label_noPort"))->text().isEmpty());
    QVERIFY(tab(window, "Alpha")->findChild<QWidget *>(QStringLiteral("frame_noPort"))->isHidden());
    Answers again;
    ModalAnswerer second;
    second.answerWith(noting(window, &again, takeOffered));
    QTest::mouseClick(notice->findChild<QPushButton *>(QStringLiteral("pushButton_selectPort")), Qt::LeftButton);
    QVERIFY(second.allAnswered());
    QCOMPARE(again.value(0).seen.title, QStringLiteral("Charlie: Select BLE Dongle Target"));
    QVERIFY(charlie->link()->isOpen());
    QVERIFY(!offered.mid(0, 2).contains(charlie->portName()));
    QVERIFY(!notice->isVisible());
}

void TestDongleTabs::portBoxKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    // Refresh is clicked once the user has chosen, before the keys.
    QTest::addColumn<bool>("refresh");
    QTest::newRow("Enter on the listed port") << QList<int>{Qt::Key_Return} << false;
    QTest::newRow("Enter on the key pad") << QList<int>{Qt::Key_Enter} << false;
    QTest::newRow("Tab to Connect, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << false;
    QTest::newRow("Refresh, Enter") << QList<int>{Qt::Key_Return} << true;
    QTest::newRow("Refresh, Enter on the key pad") << QList<int>{Qt::Key_Enter} << true;
    QTest::newRow("Refresh, Tab to Connect, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << true;
}

void TestDongleTabs::portBoxKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, refresh);
    Dongles dongles(3);
    writeConfig({"Alpha", "Bravo", "Charlie"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *bravo = tab(window, "Bravo");
    TabWindow::tabs(window)->setCurrentWidget(bravo);

    QString focusWhileProbing;
    QString chosenBeforeKeys;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        QVERIFY(dialog && QTest::qWaitForWindowActive(dialog));
        // Keys typed while it lists the ports do not reach Close.
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->isRefreshing(); }, 30000));
        focusWhileProbing = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Space);
        if (!dialog->isVisible())
            return;
        if (!waitForList(dialog, {dongles.path(0), dongles.path(1), dongles.path(2)})) {
            closeBox(modal);
            return;
        }
        // The list has the keys; the second port is chosen with them.
        QTreeWidget *tree = PortBox::tree(dialog);
        const auto chooseSecond = [&] {
            QCOMPARE(QApplication::focusWidget(), tree);
            while (PortBox::currentPort(dialog) != dongles.path(1) && tree->currentItem() != tree->topLevelItem(0))
                QTest::keyClick(tree, Qt::Key_Up);
            while (PortBox::currentPort(dialog) != dongles.path(1))
                QTest::keyClick(tree, Qt::Key_Down);
        };
        chooseSecond();
        // Refresh keeps the choice. A probe on a loaded machine may miss the
        // chosen dongle's answer, which tells nothing of the box: the user
        // chooses it again and presses Refresh again.
        for (int refreshes = 0; refresh && refreshes < 5; ++refreshes) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh")), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000));
            if (dialog->foundDongles().contains(dongles.path(1)))
                break;
            chooseSecond();
        }
        chosenBeforeKeys = PortBox::currentPort(dialog);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        if (dialog->isVisible())
            closeBox(modal);
    });
    bravo->on_toolButton_selectDongle_clicked();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(focusWhileProbing != QLatin1String("PB_Close") && focusWhileProbing != QLatin1String("m_tbClose"),
             qPrintable(focusWhileProbing));
    QCOMPARE(chosenBeforeKeys, dongles.path(1));
    QVERIFY(bravo->link()->isOpen());
    QCOMPARE(bravo->portName(), dongles.path(1));
}

void TestDongleTabs::cutTabsOpenPortBoxListsByItself()
{
    // Four tabs on four dongles; a fifth dongle no tab holds.
    Dongles dongles(5);
    const QStringList names{"Alpha", "Bravo", "Charlie", "Delta"};
    writeConfig(names);
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(names.size()));
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(tab(window, names.at(i))->link()->isOpen(), qPrintable(names.at(i)));

    // Bravo's port box is open when Bravo's dongle is unplugged.
    MainDongleWidget *bravo = tab(window, "Bravo");
    TabWindow::tabs(window)->setCurrentWidget(bravo);
    const int spareProbes = probesOf(dongles.dongle(4));
    ModalAnswerer::Seen cut;
    bool listedByItself = false;
    QStringList listed;
    int spareProbesAfter = -1;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || connectButton(dialog)->text() != QLatin1String("Disconnect")) {
            modal->close();
            return;
        }
        lookAtIt();
        cut = okOver(dialog, [&] { dongles.unplug(1); });
        // Nobody presses Refresh.
        listedByItself = listsHeldByItself(dialog, {dongles.path(0), dongles.path(2), dongles.path(3)});
        for (int i = 0; i < 4; ++i) {
            if (QTreeWidgetItem *item = itemOf(dialog, dongles.path(i)))
                listed << item->text(0);
        }
        spareProbesAfter = probesOf(dongles.dongle(4));
        closeBox(dialog);
    });
    clickPortBox(bravo);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(cut.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.text, CutText);
    QVERIFY(listedByItself);
    // The other tabs' ports are in use, the gone port is not listed, and the
    // free one was asked again.
    QCOMPARE(listed, (QStringList{"In use(" + dongles.path(0) + ")", "In use(" + dongles.path(2) + ")",
                                  "In use(" + dongles.path(3) + ")"}));
    QVERIFY2(spareProbesAfter > spareProbes, qPrintable(QString::number(spareProbesAfter)));
    QVERIFY(!bravo->link()->isOpen());
}

void TestDongleTabs::openPortBoxFollowsThePorts_data()
{
    // What happens to the machine's ports while Bravo's box is open, with
    // the user's choice made among two free dongles.
    QTest::addColumn<QString>("change");
    QTest::newRow("a dongle plugged in") << "plug";
    QTest::newRow("the other free dongle unplugged") << "unplug other";
    QTest::newRow("the chosen dongle unplugged") << "unplug chosen";
    QTest::newRow("the chosen dongle unplugged, another plugged in") << "unplug chosen, plug";
    QTest::newRow("the chosen dongle taken by another program, Refresh") << "take chosen, refresh";
    QTest::newRow("the chosen dongle missing the probe, Refresh") << "silence chosen, refresh";
    QTest::newRow("Refresh") << "refresh";
}

void TestDongleTabs::openPortBoxFollowsThePorts()
{
    QFETCH(QString, change);
    // Charlie's box, closed unused, stays hidden and asks no port.
    Dongles dongles(3);
    writeConfig({"Alpha", "Bravo", "Charlie"});
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(1), 2);
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    QVERIFY(tab(window, "Alpha")->link()->isOpen());
    MainDongleWidget *bravo = tab(window, "Bravo");
    TabWindow::tabs(window)->setCurrentWidget(bravo);

    QString chosen;
    QString other;
    QString plugged;
    int pluggedProbes = -1;
    bool followed = false;
    QString currentAfter = QStringLiteral("(not seen)");
    bool treeHasKeys = false;
    std::unique_ptr<OtherProgram> holder;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !waitForList(dialog, {dongles.path(1), dongles.path(2)}, {dongles.path(0)})) {
            modal->close();
            return;
        }
        // The user picks the second free dongle, with the keys.
        QTreeWidget *tree = PortBox::tree(dialog);
        QStringList free{dongles.path(1), dongles.path(2)};
        std::sort(free.begin(), free.end());
        other = free.first();
        chosen = free.last();
        while (PortBox::currentPort(dialog) != chosen && tree->currentItem() != tree->topLevelItem(0))
            QTest::keyClick(tree, Qt::Key_Up);
        while (PortBox::currentPort(dialog) != chosen)
            QTest::keyClick(tree, Qt::Key_Down);
        lookAtIt();

        if (change.endsWith(QLatin1String("refresh"))) {
            if (change.startsWith(QLatin1String("take"))) {
                holder = std::make_unique<OtherProgram>(OtherProgram::Exclusive, chosen);
                if (!holder->isHolding())
                    qWarning() << holder->failure();
            } else if (change.startsWith(QLatin1String("silence"))) {
                dongles.dongle(chosen == dongles.path(1) ? 1 : 2).setSilent(true);
            }
            // The box's list is what the user's Refresh found; a probe that
            // missed the other dongle on a loaded machine tells nothing.
            auto *refresh = dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh"));
            for (int refreshes = 0; refreshes < 20 && !followed; ++refreshes) {
                QTest::mouseClick(refresh, Qt::LeftButton);
                followed = QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000)
                    && dialog->foundDongles().contains(other)
                    && (change == QLatin1String("refresh") ? dialog->foundDongles().contains(chosen)
                        : change.startsWith(QLatin1String("take")) ? dialog->unavailablePorts().contains(chosen)
                                                                   : !dialog->foundDongles().contains(chosen));
                // The user chooses again what a probe missed.
                if (!followed && change == QLatin1String("refresh"))
                    tree->setCurrentItem(itemOf(dialog, chosen));
            }
        } else if (change == QLatin1String("plug")) {
            const int added = plugInWhileOpen(dongles, dialog);
            followed = added >= 0;
            plugged = followed ? dongles.path(added) : QString();
            followed = followed && QTest::qWaitFor([&] {
                return !dialog->isRefreshing() && itemOf(dialog, plugged) && dialog->foundDongles().contains(plugged);
            }, 30000);
            pluggedProbes = followed ? probesOf(dongles.dongle(added)) : -1;
        } else {
            const QString gone = change == QLatin1String("unplug other") ? other : chosen;
            dongles.unplug(gone == dongles.path(1) ? 1 : 2);
            followed = QTest::qWaitFor([&] { return !itemOf(dialog, gone); }, 30000);
            if (change == QLatin1String("unplug chosen, plug")) {
                // Its port is listed after the one the user passed over.
                const int added = followed ? plugInWhileOpen(dongles, dialog, QStringLiteral("zz-plugged")) : -1;
                followed = added >= 0;
                plugged = followed ? dongles.path(added) : QString();
            }
        }
        currentAfter = PortBox::currentPort(dialog);
        treeHasKeys = QApplication::focusWidget() == tree;
        // Enter connects what is chosen; with nothing chosen the box stays.
        QTest::keyClick(tree, Qt::Key_Return);
        if (dialog->isVisible())
            closeBox(dialog);
    });
    clickPortBox(bravo);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(!chosen.isEmpty());
    QVERIFY2(followed, qPrintable(change));
    QVERIFY(treeHasKeys);
    if (change == QLatin1String("plug")) {
        // Asked once, by the box on screen alone.
        QCOMPARE(pluggedProbes, 1);
        QCOMPARE(itemOf(bravo->selectDialog(), plugged)->text(0), "Simulated Dongle(" + plugged + ")");
    }
    if (change.contains(QLatin1String("chosen"))) {
        // Nothing is chosen in its place, neither the dongle passed over nor
        // one that came, and Enter connects nothing.
        QCOMPARE(currentAfter, QString());
        QVERIFY(!bravo->link()->isOpen());
    } else {
        QCOMPARE(currentAfter, chosen);
        QVERIFY(bravo->link()->isOpen());
        QCOMPARE(bravo->portName(), chosen);
    }
}

void TestDongleTabs::portBoxOffersOnlyWhatCanBeConnected()
{
    // Alpha and Bravo hold two dongles, another program the third: Charlie
    // has no free dongle.
    Dongles dongles(3);
    writeConfig({"Alpha", "Bravo", "Charlie"});
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(2), 1);
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    OtherProgram other(OtherProgram::Exclusive, dongles.path(2));
    QVERIFY2(other.isHolding(), qPrintable(other.failure()));
    MainDongleWidget *charlie = tab(window, "Charlie");
    TabWindow::tabs(window)->setCurrentWidget(charlie);

    struct Row
    {
        QString port;
        QString label;
        QString details; // the start of what the box tells about it
        QString tip;
    };
    const QString alpha = dongles.path(0);
    const QString bravo = dongles.path(1);
    const QVector<Row> rows{
        {alpha, "In use(" + alpha + ")",
         alpha + " is in use by the dongle tab \"Alpha\" of this program.\nDisconnect it in the tab \"Alpha\", then "
                 "press Refresh.",
         alpha + " is in use by the dongle tab \"Alpha\" of this program."},
        {bravo, "In use(" + bravo + ")",
         bravo + " is in use by the dongle tab \"Bravo\" of this program.\nDisconnect it in the tab \"Bravo\", then "
                 "press Refresh.",
         bravo + " is in use by the dongle tab \"Bravo\" of this program."},
        {dongles.path(2), "In use(" + dongles.path(2) + ")", dongles.path(2) + " is in use by another program",
         dongles.path(2) + " is in use by another program"},
    };
    QString preselected = QStringLiteral("(not seen)");
    bool connectOffered = true;
    QStringList labels;
    QStringList details;
    QStringList tips;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !waitForList(dialog, {}, {dongles.path(0), dongles.path(1), dongles.path(2)})) {
            modal->close();
            return;
        }
        preselected = PortBox::currentPort(dialog);
        connectOffered = connectButton(dialog)->isEnabled();
        for (const Row &row : rows) {
            QTreeWidgetItem *item = itemOf(dialog, row.port);
            if (!item)
                continue;
            PortBox::tree(dialog)->setCurrentItem(item);
            labels << item->text(0);
            details << dialog->findChild<QTextBrowser *>(QStringLiteral("TB_Decs"))->toPlainText();
            tips << item->toolTip(0);
        }
        closeBox(dialog);
    });
    QTest::mouseClick(charlie->findChild<QPushButton *>(QStringLiteral("pushButton_selectPort")), Qt::LeftButton);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    // Nothing greyed is offered.
    QCOMPARE(preselected, QString());
    QVERIFY(!connectOffered);
    QCOMPARE(labels.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(labels.at(i), rows.at(i).label);
        QVERIFY2(details.at(i).startsWith(rows.at(i).details), qPrintable(details.at(i)));
        QVERIFY2(tips.at(i).contains(rows.at(i).tip), qPrintable(tips.at(i)));
    }
}

void TestDongleTabs::firstStartLogFolderCarriesTheGivenName()
{
    // A first start: no config.ini. The dongle is named "Bench A", then its
    // port chosen among three dongles.
    Dongles dongles(3);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *first = window.firstDongleWidget();
    const QString before = first->logManager()->logDir();
    first->logManager()->log(QStringLiteral("before the name"), LogLevel::Warn);

    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->setText(QStringLiteral("Bench A"));
        modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
    });
    Answers asked;
    answerer.answerWith(noting(window, &asked, connecting(dongles.path(1))));
    window.configureFirstDongle();
    window.askForPorts();
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(asked.value(0).seen.title, QStringLiteral("Bench A: Select BLE Dongle Target"));
    QVERIFY(first->link()->isOpen());

    // "Log/<start time>_Bench A/", with what was logged before and after the name.
    const QString folder = QDir::fromNativeSeparators(first->logManager()->logDir());
    QVERIFY2(folder.endsWith(QStringLiteral("_Bench A")), qPrintable(folder));
    QCOMPARE(QFileInfo(folder).fileName().chopped(QStringLiteral("Bench A").size()),
             QFileInfo(QDir::fromNativeSeparators(before)).fileName().chopped(QStringLiteral("Dongle1").size()));
    // Another window of this or another test may have made a "Dongle1" folder in the same second: the
    // old name may stand again, but nothing of this tab's stays there.
    QFile left(QDir::fromNativeSeparators(before) + QStringLiteral("/UI_log.txt"));
    QVERIFY(!left.open(QIODevice::ReadOnly) || !left.readAll().contains("before the name"));
    first->logManager()->flushLogFiles();
    QFile log(folder + QStringLiteral("/UI_log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("before the name"));
    QVERIFY(text.contains("open port finish"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/dongle_log.txt")));
    QDir(folder).removeRecursively();
}

void TestDongleTabs::peerRequestNamesItsDongle()
{
    // A peer asks Charlie's dongle for a CIS while Alpha is in front.
    Dongles dongles(3);
    const QStringList names{"Alpha", "Bravo", "Charlie"};
    writeConfig(names);
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(3));
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Alpha"));

    Answers asked;
    ModalAnswerer answerer;
    answerer.answerWith(noting(window, &asked, [](QWidget *modal) {
        if (auto *reject = modal->findChild<QPushButton *>(QStringLiteral("pushButton_reject")))
            reject->click();
        else
            modal->close();
    }));
    // Sent once the tab has heard its dongle's reset: bytes before it are not frames.
    QVERIFY(waitForStartUpAnswers(tab(window, "Charlie")));
    dongles.dongles[2]->sendUplink(IsoBehaviour::cisRequest(1, 0x20, 2, 3));
    const bool ok = answerer.waitUntilAnswered();
    QVERIFY(ok);
    QCOMPARE(asked.value(0).seen.title, QStringLiteral("Charlie: CIS Connection Request"));
    QCOMPARE(asked.value(0).tabInFront, QStringLiteral("Charlie"));
}

void TestDongleTabs::portBackAtOnceIsStillACut_data()
{
    // What notices that Bravo's dongle is gone: the reader, or a write (the
    // heartbeat's) while the reader is stopped and notices nothing.
    QTest::addColumn<bool>("readerRuns");
    QTest::addColumn<QString>("reason");
    QTest::newRow("hang-up") << true << QStringLiteral("read: the device hung up");
    QTest::newRow("failed write") << false << QStringLiteral("write: ") + QString::fromLocal8Bit(strerror(EIO));
}

void TestDongleTabs::portBackAtOnceIsStillACut()
{
    QFETCH(bool, readerRuns);
    QFETCH(QString, reason);
    BravoPortComesBack rig;
    QVERIFY(rig.start());
    MainWindow &window = *rig.window;
    MainDongleWidget *bravo = rig.bravo();
    const QString name = rig.name;
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Alpha"));
    auto *log = new RecordingLogger(QStringLiteral("recorder"), 0);
    bravo->logManager()->addLogger(log);
    Platform::PortWatcher *watcher = nullptr;
    QTRY_VERIFY((watcher = window.findChild<Platform::PortWatcher *>()));
    QSignalSpy removed(watcher, &Platform::PortWatcher::removed);
    if (!readerRuns) {
        bravo->link()->portThread()->stop();
        QVERIFY(bravo->link()->portThread()->wait(30000));
    }
    // The port watcher looks again only once the cut was told: the reader
    // or the write notices it, not the watcher.
    TabWindow::PollsHeld held(window);
    QVERIFY(held.isHolding());

    // The cut is told at once and named; Bravo's port box then offers the
    // new dongle under the same name. The removals the watcher reports
    // later, for a port already closed, bring no second box: first of the
    // device that went while the name stayed, then of the name itself.
    Answers cut;
    int removedAtCut = -1;
    bool listedByItself = false;
    bool lateRemoval = false;
    int moreBoxes = -1;
    ModalAnswerer answerer;
    answerer.answerWith(noting(window, &cut, [&](QWidget *modal) {
        removedAtCut = removed.count();
        clickOk(modal);
    }));
    answerer.answerWith(noting(window, &cut, [&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        listedByItself = QTest::qWaitFor(
            [dialog, name] { return !dialog->isRefreshing() && dialog->foundDongles().contains(name); }, 15000);
        {
            BoxesOver others(dialog);
            lateRemoval = held.release() && removed.count() == 1
                && QTest::qWaitFor([dialog, name] { return dialog->availablePorts().contains(name); }, 15000);
            QFile::remove(name);
            // Each step is taken whatever came of the one before: the name
            // must be back for the connection below.
            const bool removedAgain = QTest::qWaitFor([&removed] { return removed.count() == 2; }, 15000);
            const bool back = pointPortAt(name, rig.second->portPath());
            lateRemoval = lateRemoval && removedAgain && back
                && QTest::qWaitFor([dialog, name] { return dialog->availablePorts().contains(name); }, 15000);
            QTest::qWait(200);
            moreBoxes = others.seen.size();
        }
        connecting(name)(modal);
    }));
    QVERIFY(rig.resetBravo());
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut.at(0).seen.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.at(0).seen.text, CutText);
    QCOMPARE(cut.at(0).tabInFront, QStringLiteral("Bravo"));
    QCOMPARE(cut.at(1).seen.title, QStringLiteral("Bravo: Select BLE Dongle Target"));
    QCOMPARE(cut.at(1).tabInFront, QStringLiteral("Bravo"));
    QCOMPARE(removedAtCut, 0);
    QCOMPARE(removed.count(), 2);
    QVERIFY(listedByItself);
    QVERIFY(lateRemoval);
    QCOMPARE(moreBoxes, 0);
    QCOMPARE(log->count(QStringLiteral("The port %1 was lost (%2): the dongle's connection is cut.").arg(name, reason)),
             1);
    QVERIFY(tab(window, "Alpha")->link()->isOpen());
    QVERIFY(rig.bravoWorksOnTheNewDongle());
}

void TestDongleTabs::portBoxOpenAtTheCutOffersTheNewDongle()
{
    // Bravo's own port box is up (its port connected) when the dongle resets.
    BravoPortComesBack rig;
    QVERIFY(rig.start());
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    ModalAnswerer::Seen cut;
    bool offered = false;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        BoxesOver over(dialog);
        if (!dialog || !rig.resetBravo()
            || !QTest::qWaitFor(
                [&over, dialog] { return !over.seen.isEmpty() && QApplication::activeModalWidget() == dialog; },
                30000)) {
            modal->close();
            return;
        }
        // The cut box came over it, and the box is left to choose again.
        cut = over.seen.first();
        // Refresh, as a user presses it, finds the new dongle under the name.
        offered = waitForList(dialog, {rig.name});
        connecting(rig.name)(modal);
    });
    bravo->on_toolButton_selectDongle_clicked();
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(cut.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.text, CutText);
    QVERIFY(offered);
    QVERIFY(rig.bravoWorksOnTheNewDongle());
}

void TestDongleTabs::removalToldAfterTheReconnectIsNoCut()
{
    // Bravo's dongle resets and Bravo is connected to the device that came back
    // under the name before the tab's word of the removal reaches its port box
    // through the event loop, as on a busy machine: that word is stale, not a cut.
    BravoPortComesBack rig;
    QVERIFY(rig.start());
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    ModalAnswerer answerer;
    answerer.answerWith(clickOk);
    answerer.answerWith(connecting(rig.name));
    QVERIFY(rig.resetBravo());
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(rig.bravoWorksOnTheNewDongle());

    ModalAnswerer late;
    late.answerWith([](QWidget *modal) { modal->close(); });
    emit bravo->sig_SerialPortRemoved(rig.name);
    QTest::qWait(500);
    QVERIFY2(late.seen().isEmpty(), qPrintable(late.seen().value(0).title));
    QVERIFY(bravo->link()->isOpen());
    QVERIFY(rig.bravoWorksOnTheNewDongle());
}

void TestDongleTabs::portBoxOpenAtTheCutOffersTheDongleThatCameBack_data()
{
    // How Bravo's dongle goes, between two polls of the port watcher: unplugged,
    // its port's name gone until another dongle takes it once the cut is told;
    // or reset, the name taken by the new device at once.
    QTest::addColumn<bool>("unplugged");
    // Whether the user presses Refresh before the watcher looks again.
    QTest::addColumn<bool>("refresh");
    // Whether a free dongle no tab holds is listed before Bravo's port: it is
    // not chosen in place of the tab's own.
    QTest::addColumn<bool>("spare");
    QTest::newRow("unplugged, by itself") << true << false << false;
    QTest::newRow("unplugged, Refresh") << true << true << false;
    QTest::newRow("reset, by itself") << false << false << false;
    QTest::newRow("reset, Refresh") << false << true << false;
    QTest::newRow("unplugged, by itself, a free dongle listed first") << true << false << true;
    QTest::newRow("reset, Refresh, a free dongle listed first") << false << true << true;
}

void TestDongleTabs::portBoxOpenAtTheCutOffersTheDongleThatCameBack()
{
    QFETCH(bool, unplugged);
    QFETCH(bool, refresh);
    QFETCH(bool, spare);
    // Bravo's own port box is up, its port connected, when its dongle goes.
    BravoPortComesBack rig;
    QVERIFY(rig.start(spare));
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    TabWindow::PollsHeld held(*rig.window);
    QVERIFY(held.isHolding());
    ModalAnswerer::Seen cut;
    bool offered = false;
    QString offeredPort;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        BoxesOver over(dialog);
        const bool gone = dialog && connectButton(dialog)->text() == QLatin1String("Disconnect")
            && (unplugged ? rig.unplugBravo() : rig.resetBravo());
        if (!gone
            || !QTest::qWaitFor(
                [&over, dialog] { return !over.seen.isEmpty() && QApplication::activeModalWidget() == dialog; },
                30000)) {
            modal->close();
            return;
        }
        // The cut box came over it, and the box is left to choose again.
        cut = over.seen.first();
        if (unplugged && !rig.plugBravoBack()) {
            modal->close();
            return;
        }
        if (refresh) {
            // Refresh, as a user presses it, lists the ports there are now.
            offered = waitForList(dialog, {rig.name});
        } else {
            // Nobody presses Refresh: the watcher's next poll tells the box.
            offered = held.release()
                && QTest::qWaitFor(
                    [dialog, &rig] {
                        return !dialog->isRefreshing() && dialog->foundDongles().contains(rig.name)
                            && PortBox::currentPort(dialog) == rig.name;
                    },
                    30000);
        }
        offeredPort = PortBox::currentPort(dialog);
        // Enter connects what is offered.
        QTest::keyClick(PortBox::tree(dialog), Qt::Key_Return);
        if (dialog->isVisible())
            closeBox(dialog);
    });
    clickPortBox(bravo);
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(cut.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.text, CutText);
    QVERIFY(offered);
    QCOMPARE(offeredPort, rig.name);
    QVERIFY(bravo->link()->isOpen());
    QCOMPARE(bravo->portName(), rig.name);

    // The watcher's next polls find under the name the device Bravo holds
    // now: no cut, no box.
    BoxesOver later(nullptr);
    QVERIFY(held.release(2));
    QTest::qWait(200);
    QCOMPARE(later.seen.size(), 0);
    QVERIFY(rig.bravoWorksOnTheNewDongle());
}

void TestDongleTabs::portBoxOpenAtTheCutLooksAgainAtTheLostName_data()
{
    // How long after Bravo's dongle went a device comes up under its name,
    // and whether it answers the probe. The port watcher polls no more
    // meanwhile: it tells nothing of a device whose node looks as the one
    // before did (a pseudo-terminal's number reused), and nobody presses Refresh.
    QTest::addColumn<int>("backAfterMs");
    QTest::addColumn<bool>("answers");
    QTest::newRow("dongle back after 0.1 s") << 100 << true;
    QTest::newRow("dongle back after 0.5 s") << 500 << true;
    QTest::newRow("silent device after 0.3 s") << 300 << false;
}

void TestDongleTabs::portBoxOpenAtTheCutLooksAgainAtTheLostName()
{
    QFETCH(int, backAfterMs);
    QFETCH(bool, answers);
    // Bravo's own port box is up, its port connected, when its dongle goes.
    BravoPortComesBack rig;
    QVERIFY(rig.start());
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    TabWindow::PollsHeld held(*rig.window);
    QVERIFY(held.isHolding());
    const QString lostNode = rig.first->portPath();
    ModalAnswerer::Seen cut;
    bool listed = false;
    QString offeredPort;
    int probesAtClose = -1;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        BoxesOver over(dialog);
        // The box's own probe is over: the list it makes at the cut is the last one.
        if (!dialog || connectButton(dialog)->text() != QLatin1String("Disconnect")
            || !QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000)) {
            modal->close();
            return;
        }
        // The dongle goes; its name stays, leading nowhere.
        rig.first->vanish();
        if (!QTest::qWaitFor(
                [&over, dialog] { return !over.seen.isEmpty() && QApplication::activeModalWidget() == dialog; },
                30000)) {
            modal->close();
            return;
        }
        cut = over.seen.first();
        QTest::qWait(backAfterMs);
        rig.second = std::make_unique<SimulatedDongle>();
        installLinkBehaviour(*rig.second);
        installAppBehaviour(*rig.second);
        rig.second->setSilent(!answers);
        // The new device may have the old one's node already.
        if (rig.second->portPath() != lostNode && !pointPortAt(rig.name, rig.second->portPath())) {
            modal->close();
            return;
        }
        if (answers) {
            listed = QTest::qWaitFor(
                [dialog, &rig] {
                    return !dialog->isRefreshing() && dialog->foundDongles().contains(rig.name)
                        && PortBox::currentPort(dialog) == rig.name;
                },
                15000);
            offeredPort = PortBox::currentPort(dialog);
            // Enter connects what is offered.
            QTest::keyClick(PortBox::tree(dialog), Qt::Key_Return);
        } else {
            // Asked again while it stays silent, and never offered.
            listed = QTest::qWaitFor([&rig] { return probesOf(*rig.second) >= 2; }, 15000)
                && !dialog->foundDongles().contains(rig.name);
            offeredPort = PortBox::currentPort(dialog);
        }
        if (dialog->isVisible())
            closeBox(dialog);
        probesAtClose = probesOf(*rig.second);
    });
    clickPortBox(bravo);
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(cut.title, QStringLiteral("Bravo: ERROR"));
    QCOMPARE(cut.text, CutText);
    QVERIFY(listed);
    if (answers) {
        QCOMPARE(offeredPort, rig.name);
        QVERIFY(rig.bravoWorksOnTheNewDongle());
        return;
    }
    QVERIFY(offeredPort != rig.name);
    QVERIFY(!bravo->link()->isOpen());
    // The box closed: the name is asked no more.
    QTest::qWait(3000);
    QCOMPARE(probesOf(*rig.second), probesAtClose);
}

void TestDongleTabs::portBoxAfterTheCutChoosesTheTabsOwnDongle_data()
{
    // Which box the user answers after Bravo's dongle was unplugged: the one
    // the cut brings (the dongle plugged back while it is up), or, that one
    // closed, the one opened again from the tool bar once the dongle is back.
    QTest::addColumn<bool>("openedAgain");
    QTest::newRow("the box the cut brings") << false;
    QTest::newRow("the box opened again") << true;
}

void TestDongleTabs::portBoxAfterTheCutChoosesTheTabsOwnDongle()
{
    QFETCH(bool, openedAgain);
    // Bravo's box is closed when its dongle is unplugged; a free dongle no tab
    // holds is listed before Bravo's port. The port watcher polls no more.
    BravoPortComesBack rig;
    QVERIFY(rig.start(true));
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    TabWindow::PollsHeld held(*rig.window);
    QVERIFY(held.isHolding());
    QString chosen = QStringLiteral("(not seen)");
    // Waits until Bravo's dongle is listed and chosen, then presses Enter.
    const auto enterOnTheChoice = [&rig, &chosen](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (dialog) {
            // Chosen by itself or not at all: what is chosen then is looked at below.
            (void)QTest::qWaitFor(
                [dialog, &rig] {
                    return !dialog->isRefreshing() && dialog->foundDongles().contains(rig.name)
                        && dialog->foundDongles().contains(rig.spare->portPath())
                        && PortBox::currentPort(dialog) == rig.name;
                },
                30000);
            chosen = PortBox::currentPort(dialog);
            QTest::keyClick(PortBox::tree(dialog), Qt::Key_Return);
        }
        if (modal->isVisible())
            modal->close();
    };
    ModalAnswerer answerer;
    answerer.answerWith(clickOk);
    answerer.answerWith([&](QWidget *modal) {
        // The user looks at the list it makes: the free dongle, not Bravo's.
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !waitForList(dialog, {rig.spare->portPath()}) || openedAgain || !rig.plugBravoBack()) {
            modal->close();
            return;
        }
        enterOnTheChoice(modal);
    });
    QVERIFY(rig.unplugBravo());
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    if (openedAgain) {
        QVERIFY(!bravo->link()->isOpen());
        QVERIFY(rig.plugBravoBack());
        ModalAnswerer again;
        again.answerWith(enterOnTheChoice);
        clickPortBox(bravo);
        QVERIFY2(again.waitUntilAnswered(), qPrintable(again.failures().join("; ")));
    }
    QCOMPARE(chosen, rig.name);
    QVERIFY(bravo->link()->isOpen());
    QCOMPARE(bravo->portName(), rig.name);
    QVERIFY(rig.bravoWorksOnTheNewDongle());
}

void TestDongleTabs::portBoxLeavesASilentDeviceUnderTheLostNameAlone()
{
    // Bravo's own port box is up, its port connected, when its dongle goes and
    // a device that never answers takes the name. Nobody presses Refresh, and
    // the port watcher polls no more.
    BravoPortComesBack rig;
    QVERIFY(rig.start());
    MainDongleWidget *bravo = rig.bravo();
    TabWindow::tabs(*rig.window)->setCurrentWidget(bravo);
    TabWindow::PollsHeld held(*rig.window);
    QVERIFY(held.isHolding());
    CSelectDongleDialog *box = bravo->selectDialog();
    QVERIFY(box);
    // Four probes, the last 7 s after the first: within the box's first 30 s
    // of the real pace. The test looks ten times as fast.
    const LostPortLook::Timings real = box->lostPortLook().timings();
    QCOMPARE(real.lookMs, 200);
    QCOMPARE(real.firstRetryMs, 1000);
    QCOMPARE(real.probes, 4);
    box->setLostPortTimings({real.lookMs / 10, real.firstRetryMs / 10, real.probes});
    // Waits until the look has asked the device under the name all it asks
    // by itself and looked at the name 50 more times; the probes it got.
    const auto askedAlone = [box](SimulatedDongle &device) {
        if (!QTest::qWaitFor([&] { return box->lostPortLook().resting() && !box->isRefreshing() && probesOf(device) > 0; },
                             30000))
            return -1;
        const int looks = box->lostPortLook().looks();
        if (!QTest::qWaitFor([&] { return box->lostPortLook().looks() >= looks + 50; }, 30000))
            return -1;
        return probesOf(device);
    };
    const QString lostNode = rig.first->portPath();
    int asked = -1;
    int askedLater = -1;
    int refreshed = -1;
    int nextAsked = -1;
    int nextAskedLater = -1;
    int silentAfterMove = -1;
    int silentBeforeMove = -1;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        BoxesOver over(dialog);
        if (!dialog || connectButton(dialog)->text() != QLatin1String("Disconnect")
            || !QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000)) {
            modal->close();
            return;
        }
        rig.first->vanish();
        if (!QTest::qWaitFor(
                [&over, dialog] { return !over.seen.isEmpty() && QApplication::activeModalWidget() == dialog; },
                30000)) {
            modal->close();
            return;
        }
        rig.second = std::make_unique<SimulatedDongle>();
        rig.second->setSilent(true);
        if (rig.second->portPath() != lostNode && !pointPortAt(rig.name, rig.second->portPath())) {
            modal->close();
            return;
        }
        asked = askedAlone(*rig.second);
        askedLater = askedAlone(*rig.second);
        // The user's Refresh asks it again.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh")), Qt::LeftButton);
        if (QTest::qWaitFor([&] { return !dialog->isRefreshing() && probesOf(*rig.second) > askedLater; }, 30000))
            refreshed = probesOf(*rig.second);
        // The name leads to another silent device: it is asked as the first was.
        SimulatedDongle next;
        next.setSilent(true);
        silentBeforeMove = probesOf(*rig.second);
        if (pointPortAt(rig.name, next.portPath())) {
            nextAsked = askedAlone(next);
            nextAskedLater = askedAlone(next);
        }
        silentAfterMove = probesOf(*rig.second);
        closeBox(dialog);
    });
    clickPortBox(bravo);
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY2(asked >= 1 && asked <= real.probes, qPrintable(QString::number(asked)));
    QCOMPARE(askedLater, asked);
    QCOMPARE(refreshed, askedLater + 1);
    QVERIFY2(nextAsked >= 1 && nextAsked <= real.probes, qPrintable(QString::number(nextAsked)));
    QCOMPARE(nextAskedLater, nextAsked);
    QCOMPARE(silentAfterMove, silentBeforeMove);
    QVERIFY(!bravo->link()->isOpen());
}

void TestDongleTabs::portBoxRepaintsOnlyItsBusyBar()
{
    // Alpha's box, on two free dongles, lists them again and again: while its
    // busy bar runs, the list and the labels are not painted again.
    Dongles dongles(2);
    writeConfig({"Alpha"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = tab(window, "Alpha");
    int laterFrames = -1;
    int othersMeanwhile = -1;
    int refreshes = 0;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (!dialog || !waitForList(dialog, dongles.paths(2))) {
            modal->close();
            return;
        }
        PortBox::tree(dialog)->setCurrentItem(itemOf(dialog, dongles.path(1)));
        PaintCounter paints(dialog);
        auto *refresh = dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh"));
        while (paints.laterFrames < 40 && refreshes < 200) {
            ++refreshes;
            QTest::mouseClick(refresh, Qt::LeftButton);
            if (!QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000))
                break;
        }
        laterFrames = paints.laterFrames;
        othersMeanwhile = paints.othersMeanwhile;
        closeBox(dialog);
    });
    alpha->on_toolButton_selectDongle_clicked();
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY2(laterFrames >= 40, qPrintable(QStringLiteral("%1 frames in %2 refreshes").arg(laterFrames).arg(refreshes)));
    QVERIFY2(othersMeanwhile == 0,
             qPrintable(QStringLiteral("%1 paints of the list and labels in %2 frames of the bar")
                            .arg(othersMeanwhile)
                            .arg(laterFrames)));
}

void TestDongleTabs::portBoxOpenedWhileConnectedListsAfresh()
{
    // Alpha and Bravo on a dongle each, Charlie on none.
    Dongles dongles(2);
    writeConfig({"Alpha", "Bravo", "Charlie"});
    MainWindow window;
    const QStringList unanswered = showAndConnect(window, dongles.paths(2), 1);
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join("; ")));
    MainDongleWidget *alpha = tab(window, "Alpha");
    MainDongleWidget *charlie = tab(window, "Charlie");
    QVERIFY(alpha->link()->isOpen());
    QVERIFY(tab(window, "Bravo")->link()->isOpen());
    // A dongle is plugged in after Alpha's box was last open; the watcher tells the box.
    const QString plugged = dongles.path(dongles.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(alpha->selectDialog()->availablePorts().contains(plugged), 30000);
    const QStringList ports{dongles.path(0), dongles.path(1), plugged};

    // What a box lists of the test's ports, and the tip of Bravo's port.
    struct Listed
    {
        QStringList labels;
        QString bravoTip;
    };
    const auto listedIn = [&ports, &dongles](CSelectDongleDialog *dialog) {
        Listed listed;
        for (const QString &port : ports) {
            QTreeWidgetItem *item = itemOf(dialog, port);
            listed.labels << (item ? item->text(0) : QString());
            if (item && port == dongles.path(1))
                listed.bravoTip = item->toolTip(0);
        }
        return listed;
    };

    // Alpha's box, opened with the tick while Alpha is connected, lists by
    // itself what there is now. A dongle that missed the probe's wait on a
    // loaded machine is asked again when the box is opened again.
    Listed alphas;
    bool disconnectOffered = false;
    for (int opened = 0; opened < 3; ++opened) {
        bool listed = false;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *modal) {
            auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            listed = QTest::qWaitFor(
                [dialog, &dongles, &plugged] {
                    return !dialog->isRefreshing() && dialog->unavailablePorts().contains(dongles.path(1))
                        && dialog->foundDongles().contains(plugged);
                },
                5000);
            alphas = listedIn(dialog);
            disconnectOffered = connectButton(dialog)->text() == QLatin1String("Disconnect")
                && connectButton(dialog)->isEnabled();
            closeBox(dialog);
        });
        clickPortBox(alpha);
        QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
        if (listed)
            break;
    }
    QVERIFY(alpha->link()->isOpen());
    QVERIFY(disconnectOffered);
    // Its own dongle as it was found, Bravo's port in use by Bravo, the new dongle.
    QCOMPARE(alphas.labels, (QStringList{"Simulated Dongle(" + dongles.path(0) + ")", "In use(" + dongles.path(1) + ")",
                                         "Simulated Dongle(" + plugged + ")"}));
    QVERIFY2(alphas.bravoTip.contains(QStringLiteral("in use by the dongle tab \"Bravo\"")), qPrintable(alphas.bravoTip));

    // Charlie's box, opened at the same moment, lists no port Alpha's did not.
    Listed charlies;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        if (dialog && waitForList(dialog, {plugged}, {dongles.path(0), dongles.path(1)}))
            charlies = listedIn(dialog);
        closeBox(modal);
    });
    TabWindow::tabs(window)->setCurrentWidget(charlie);
    clickPortBox(charlie);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(charlies.labels, (QStringList{"In use(" + dongles.path(0) + ")", "In use(" + dongles.path(1) + ")",
                                           "Simulated Dongle(" + plugged + ")"}));
    for (int i = 0; i < ports.size(); ++i)
        QVERIFY2(charlies.labels.at(i).isEmpty() || !alphas.labels.at(i).isEmpty(), qPrintable(ports.at(i)));
}

void TestDongleTabs::closingATabNamesIt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("Ok") << "buttonYes" << QStringList{"Alpha", "Charlie"};
    QTest::newRow("Cancel") << "buttonNo" << QStringList{"Alpha", "Bravo", "Charlie"};
    QTest::newRow("title bar's close") << "m_tbClose" << QStringList{"Alpha", "Bravo", "Charlie"};
}

void TestDongleTabs::closingATabNamesIt()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, left);
    writeConfig({"Alpha", "Bravo", "Charlie"});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Alpha"));

    // Alpha in front, the × on Bravo's tab is clicked.
    Answers asked;
    ModalAnswerer answerer;
    answerer.answerWith(noting(window, &asked, [answer](QWidget *modal) { clickNamed(modal, answer); }));
    QWidget *close = TabWindow::tabs(window)->tabBar()->tabButton(1, QTabBar::RightSide);
    QVERIFY(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(answerer.allAnswered());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).seen.title, QStringLiteral("Bravo: confirm delete"));
    QCOMPARE(asked.at(0).seen.text, QString::fromUtf8("confirm delete this dongle\xEF\xBC\x9F"));
    QCOMPARE(asked.at(0).tabInFront, QStringLiteral("Bravo"));

    // The tab the user was on comes back in front.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList tabs;
    for (int i = 0; i < TabWindow::tabs(window)->count(); ++i)
        tabs << TabWindow::tabs(window)->tabText(i);
    QCOMPARE(tabs, left);
    QCOMPARE(window.dongles().size(), left.size());
    QCOMPARE(TabWindow::tabInFront(window), QStringLiteral("Alpha"));
}

QTEST_MAIN(TestDongleTabs)
#include "tst_dongletabs.moc"
