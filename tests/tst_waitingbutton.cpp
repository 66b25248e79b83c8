#include "advertisingpages.h"
#include "advrig.h"
#include "buttonhold.h"
#include "cadvbasewidget.h"
#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "cmsg.h"
#include "connectionpages.h"
#include "devicestablemodel.h"
#include "gatttree.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "treemodel.h"
#include "widgetresources.h"
#include "workingfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <optional>

// A button whose command waits for the dongle's answer longer than a double
// click's interval shows it, the same way on every page: greyed, with a tip
// naming the command, its focus and enabled state left as they are; the
// moment the answer comes it is itself again. A quick answer changes nothing.

// Brings the window to where the button can be clicked and returns it.
using Reach = std::function<QAbstractButton *(ProgramScene &scene)>;
Q_DECLARE_METATYPE(Reach)

namespace {

QAbstractButton *scanButton(ProgramScene &scene)
{
    return scene.tab->connectionWidget()->findChild<QToolButton *>(QStringLiteral("buttonScan"));
}

QAbstractButton *connectButton(ProgramScene &scene)
{
    // The attempt stays under way: no connection page takes the focus.
    ListsBehaviour::install(scene.dongle)
        ->setConnectPlan({ListsBehaviour::AckSuccess, -1, ListsBehaviour::EventSuccess, 0});
    CConnectionWidget *scanning = scene.tab->connectionWidget();
    SimAdvertiser device;
    device.addr = QByteArray::fromHex("112233445566");
    device.advType = 0x03;
    scene.dongle.sendUplink(ScanBehaviour::advertisingReport(device));
    if (!QTest::qWaitFor([scanning] { return scanning->devices().size() == 1; }, 30000))
        return nullptr;
    auto *view = scanning->findChild<QTableView *>(QStringLiteral("tableView_devices"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(scanning->devicesModel()->index(0, 0)).center());
    return scanning->findChild<QToolButton *>(QStringLiteral("buttonConnect"));
}

// Read Value of the peer's Device Name, once its attributes are discovered.
QAbstractButton *readValueButton(ProgramScene &scene)
{
    CGattWidget *gatt = scene.discoverAttributes(scene.openConnection());
    if (!gatt)
        return nullptr;
    auto *tree = gatt->findChild<QTreeView *>(QStringLiteral("treeView"));
    const QModelIndex name = GattTree::rowOfHandle(gatt->treeModel(), 0x0003);
    if (!name.isValid())
        return nullptr;
    tree->scrollTo(name);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(name).center());
    auto *read = gatt->findChild<QPushButton *>(QStringLiteral("pb_read"));
    return read && read->isEnabled() ? read : nullptr;
}

QAbstractButton *resetButton(ProgramScene &scene)
{
    return scene.tab->findChild<QToolButton *>(QStringLiteral("toolButton_reset"));
}

// Start of a legacy set with a name; the page itself turns the button off
// while the set's start goes on.
QAbstractButton *advertisingStartButton(ProgramScene &scene)
{
    scene.openAdvertisingSet(QStringLiteral("Legacy Advertising"));
    QWidget *page = scene.tab->advertisingPage();
    AdvForms::apply(AdvPageDriver::shownForm(page), {QStringLiteral("adv:Complete Local Name=abc")});
    AdvPageDriver::press(page, 0);
    return page->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
}

// The tip shown while the pointer rests on the button; empty when none is.
QString tipOver(QAbstractButton *button)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("(a tip that does not go)");
    const QPoint centre = button->rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(button, &hover);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

// How light the button looks, 0 (black) to 255 (white), over all its pixels.
double lightness(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return image.isNull() ? 0 : sum / (image.width() * image.height());
}

QWidget *washOf(QAbstractButton *button)
{
    return button->findChild<QWidget *>(QStringLiteral("buttonWaiting"));
}

// Gives the keys to the button where Tab reaches it, as a user who tabbed to
// it has them; the widget that has the keys.
QWidget *tabTo(QAbstractButton *button)
{
    if (button->focusPolicy() & Qt::TabFocus)
        button->setFocus(Qt::TabFocusReason);
    return QApplication::focusWidget();
}

// Once its hold ends, the button is itself again: no wash, enabled, and the
// keys where they were (`focus`). A failure is the running test's.
void checkLookEnds(QAbstractButton *button, QWidget *focus)
{
    QVERIFY(QTest::qWaitFor([&] { return !ButtonHold::showsWaiting(button); }, 30000));
    QVERIFY(!ButtonHold::isHeld(button));
    QVERIFY(!washOf(button));
    QVERIFY(button->isEnabled());
    QCOMPARE(QApplication::focusWidget(), focus);
}

// Counts every change the waiting look would make: a child widget over the
// button, or a tip that is not the button's own.
struct LookWatch : QObject
{
    explicit LookWatch(QAbstractButton *watched) : button(watched) { button->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == button && event->type() == QEvent::ChildAdded
            && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++changes;
        return false;
    }
    QAbstractButton *button;
    int changes = 0;
};

struct Scene : ActiveProgramScene
{
    // Frames of `id` the dongle received since the last mark().
    int sent(const QString &id) const { return dongle.receivedIds().mid(marked).count(id); }
    void mark() { marked = dongle.receivedIds().size(); }
    int marked = 0;
};

} // namespace

class TestWaitingButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qApp->setStyleSheet(flatStyleSheet());
        registerConnectionPages();
        registerAdvertisingPages();
        m_interval = QApplication::doubleClickInterval();
        QVERIFY(m_folder.emplace().entered());
    }
    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }
    void cleanup() { QApplication::setDoubleClickInterval(m_interval); }

    void showsThatItWaitsUntilTheAnswer_data();
    void showsThatItWaitsUntilTheAnswer();
    void aRefusedOrLostAnswerEndsTheLook_data();
    void aRefusedOrLostAnswerEndsTheLook();
    void anAnswerWithinTheIntervalChangesNothing_data();
    void anAnswerWithinTheIntervalChangesNothing();

private:
    int m_interval = 400;
    std::optional<WorkingFolder> m_folder;
};

namespace {
void addButtonRows()
{
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("pageDisablesIt");
    QTest::newRow("Start Scan, a tool button with text")
        << Reach(scanButton) << "01@3D" << "Waiting for the dongle to answer Start Scan" << false;
    QTest::newRow("Connect") << Reach(connectButton) << "01@3F" << "Waiting for the dongle to answer Connect"
                             << false;
    QTest::newRow("Read Value, a push button")
        << Reach(readValueButton) << "03@0E" << "Waiting for the dongle to answer Read Characteristic Value" << false;
    QTest::newRow("Reset, an icon on the tool bar")
        << Reach(resetButton) << "00@01" << "Waiting for the dongle to answer Reset" << false;
    // The enable step, the last of a start: the page keeps its button off meanwhile.
    QTest::newRow("advertising Start, turned off by its page")
        << Reach(advertisingStartButton) << "01@27" << "Waiting for the dongle to answer Legacy Advertising Start"
        << true;
}
} // namespace

void TestWaitingButton::showsThatItWaitsUntilTheAnswer_data()
{
    addButtonRows();
}

void TestWaitingButton::showsThatItWaitsUntilTheAnswer()
{
    QFETCH(Reach, reach);
    QFETCH(QString, command);
    QFETCH(QString, tip);
    QFETCH(bool, pageDisablesIt);
    Scene scene;
    QVERIFY(scene.started && scene.active);
    QAbstractButton *button = reach(scene);
    QVERIFY(button && button->isEnabled());
    QVERIFY(scene.failures.isEmpty());
    QWidget *focus = tabTo(button);
    const QString ownTip = button->toolTip();
    const double ownLightness = lightness(button);

    // Held past every wait of this test: a loss would end the look.
    scene.tab->link()->setAnswerWait(120000);
    scene.dongle.holdAcknowledgementAside(command);
    QElapsedTimer sinceClick;
    sinceClick.start();
    scene.mark();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return scene.sent(command) == 1; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return ButtonHold::showsWaiting(button); }, 10000));
    QVERIFY(sinceClick.elapsed() >= QApplication::doubleClickInterval());

    // Greyed over its whole face, and still where the keys go.
    QWidget *wash = washOf(button);
    QVERIFY(wash && wash->isVisible());
    QCOMPARE(wash->geometry(), button->rect());
    QVERIFY2(lightness(button) > ownLightness + 10,
             qPrintable(QStringLiteral("%1 -> %2").arg(ownLightness).arg(lightness(button))));
    QCOMPARE(button->isEnabled(), !pageDisablesIt);
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(tipOver(button), tip);
    // The page's own tip is untouched: pages read it as their state.
    QCOMPARE(button->toolTip(), ownTip);
    // The look takes nothing the hold does not: a click still does nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(scene.sent(command), 1);

    scene.dongle.releaseHeld();
    checkLookEnds(button, focus);
    if (QTest::currentTestFailed())
        return;
    // Whatever the answer made of its tip (Stop Scan, Cancel) is what it shows.
    QCOMPARE(tipOver(button), button->toolTip());
    QVERIFY(scene.failures.isEmpty());
}

void TestWaitingButton::aRefusedOrLostAnswerEndsTheLook_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Start Scan refused") << Reach(scanButton) << "01@3D" << true;
    QTest::newRow("Start Scan lost") << Reach(scanButton) << "01@3D" << false;
    QTest::newRow("Read Value refused") << Reach(readValueButton) << "03@0E" << true;
    QTest::newRow("Read Value lost") << Reach(readValueButton) << "03@0E" << false;
}

void TestWaitingButton::aRefusedOrLostAnswerEndsTheLook()
{
    QFETCH(Reach, reach);
    QFETCH(QString, command);
    QFETCH(bool, refused);
    Scene scene;
    QVERIFY(scene.started && scene.active);
    QAbstractButton *button = reach(scene);
    QVERIFY(button && button->isEnabled());
    QWidget *focus = tabTo(button);
    const QString ownTip = button->toolTip();
    // Long enough to see the look first.
    scene.tab->link()->setAnswerWait(QApplication::doubleClickInterval() + 1500);
    if (refused) {
        scene.dongle.refuse(command, 0x0C);
        scene.dongle.holdAcknowledgementAside(command);
    } else {
        scene.dongle.loseCommand(command);
    }

    scene.mark();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return ButtonHold::showsWaiting(button); }, 10000));
    if (refused)
        scene.dongle.releaseHeld();
    checkLookEnds(button, focus);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(button->toolTip(), ownTip);
    QCOMPARE(tipOver(button), ownTip);
    QCOMPARE(scene.sent(command), 1);
}

void TestWaitingButton::anAnswerWithinTheIntervalChangesNothing_data()
{
    addButtonRows();
}

void TestWaitingButton::anAnswerWithinTheIntervalChangesNothing()
{
    QFETCH(Reach, reach);
    QFETCH(QString, command);
    Scene scene;
    QVERIFY(scene.started && scene.active);
    QAbstractButton *button = reach(scene);
    QVERIFY(button && button->isEnabled());
    // A moment as long as a slow machine may take to answer at once.
    QApplication::setDoubleClickInterval(4000);
    LookWatch watch(button);

    QElapsedTimer sinceClick;
    sinceClick.start();
    scene.mark();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return scene.sent(command) == 1 && !ButtonHold::isHeld(button); }, 30000));
    QVERIFY2(sinceClick.elapsed() < 4000, "the answer came too late for this test");
    // Past the moment too: nothing shows late.
    QTest::qWait(int(qMax<qint64>(0, 4300 - sinceClick.elapsed())));
    QCOMPARE(watch.changes, 0);
    QVERIFY(!ButtonHold::showsWaiting(button));
    QCOMPARE(tipOver(button), button->toolTip());
}

QTEST_MAIN(TestWaitingButton)
#include "tst_waitingbutton.moc"
