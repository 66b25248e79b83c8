// The port box worked with the keys as a user works it: offscreen, and in an
// X display with a window manager, whose focus is what counts there, and
// without one. Enter on a focused button presses that button; no key
// disconnects the dongle (Disconnect takes a click or Space of its own, and
// the Tool Log says which dongle went).

#include "clogwidget.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cselectdongledialog.h"
#include "dongletabrig.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "portbox.h"
#include "programstartup.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "workingfolder.h"
#include "xserverinput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

bool underX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A user's key, to the window that has the keys: through the X server where
// there is one, else to the focus widget as the keyboard gives it.
bool press(const QString &xName, int key)
{
    if (underX())
        return XServerInput::key(xName);
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    return true;
}

// A user's click on `button`.
bool click(QWidget *button)
{
    if (underX())
        return XServerInput::click(XServerInput::shownPoint(button, button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QString toolLogText(MainDongleWidget *tab)
{
    return tab->findChild<QWidget *>(QStringLiteral("tab_toolLog"))
        ->findChild<CLogWidget *>()
        ->getTextBrowser()
        ->toPlainText();
}

// Alpha connected, through its port box, to the first of two simulated
// dongles; the main window shown and active, as it is when the user goes
// back to it.
class ConnectedTab
{
public:
    ConnectedTab()
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
        settings.sync();
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            dongles.push_back(std::make_unique<SimulatedDongle>());
            installLinkBehaviour(*dongles.back());
            installAppBehaviour(*dongles.back());
            paths << dongles.back()->portPath();
        }
        qputenv("VANTORA_EXTRA_PORTS", paths.join(QLatin1Char(':')).toLocal8Bit());
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        alpha = TabWindow::tab(*window, QStringLiteral("Alpha"));
        ModalAnswerer answerer;
        answerer.answerWith([this](QWidget *modal) {
            auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
            if (dialog && PortBox::choose(dialog, dongles.front()->portPath()))
                PortBox::connectButton(dialog)->click();
            else
                modal->close();
        });
        window->askForPorts();
        if (!answerer.allAnswered() || !alpha || !alpha->link()->isOpen() || !waitForStartUpAnswers(alpha))
            return;
        window->activateWindow();
        started = QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }, WaitMs);
    }
    ~ConnectedTab() { qunsetenv("VANTORA_EXTRA_PORTS"); }

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    std::unique_ptr<MainWindow> window;
    MainDongleWidget *alpha = nullptr;
    bool started = false;
};

} // namespace

class TestPortBoxKeys : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        if (underX()) {
            const QString unusable = XServerInput::whyNotUsable();
            if (!unusable.isEmpty())
                QSKIP(qPrintable(unusable));
            qInfo("%s", XServerInput::windowManagerRunning() ? "With a window manager" : "Without a window manager");
        }
        ProgramStartup::prepare(*qApp);
    }

    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void init() { QVERIFY(m_folder.emplace().entered()); }

    void cleanup() { m_folder.reset(); }

    void connectedBoxLeftWithKeys_data();
    void connectedBoxLeftWithKeys();
    void freeBoxAnswersTheFocusedButton_data();
    void freeBoxAnswersTheFocusedButton();
};

void TestPortBoxKeys::connectedBoxLeftWithKeys_data()
{
    // The keys as the X server names them and as Qt does; the control that
    // has the keys before the last of them (empty: the box itself); whether
    // Disconnect is clicked instead.
    QTest::addColumn<QStringList>("xKeys");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("clickDisconnect");
    QTest::newRow("Enter") << QStringList{"Return"} << QList<int>{Qt::Key_Return} << QString() << false;
    QTest::newRow("key pad Enter") << QStringList{"KP_Enter"} << QList<int>{Qt::Key_Enter} << QString() << false;
    // Enter on Disconnect does nothing: the Tab after it still walks the open box.
    QTest::newRow("Tab to Disconnect, Enter, Tab")
        << QStringList{"Tab", "Return", "Tab"} << QList<int>{Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab} << "PB_Connect"
        << false;
    QTest::newRow("Tab to Disconnect, key pad Enter, Tab")
        << QStringList{"Tab", "KP_Enter", "Tab"} << QList<int>{Qt::Key_Tab, Qt::Key_Enter, Qt::Key_Tab} << "PB_Connect"
        << false;
    QTest::newRow("Tab to Close, key pad Enter")
        << QStringList{"Tab", "Tab", "KP_Enter"} << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter} << "PB_Close"
        << false;
    QTest::newRow("Tab to Close, Space") << QStringList{"Tab", "Tab", "space"}
                                         << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << "PB_Close" << false;
    QTest::newRow("Tab to Close, Enter") << QStringList{"Tab", "Tab", "Return"}
                                         << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << "PB_Close" << false;
    QTest::newRow("Escape") << QStringList{"Escape"} << QList<int>{Qt::Key_Escape} << QString() << false;
    QTest::newRow("Disconnect clicked") << QStringList() << QList<int>() << QString() << true;
}

// The tick opens the box of the connected tab; once it has listed the ports,
// the user leaves it with the keys, or clicks Disconnect.
void TestPortBoxKeys::connectedBoxLeftWithKeys()
{
    QFETCH(QStringList, xKeys);
    QFETCH(QList<int>, keys);
    QFETCH(QString, focused);
    QFETCH(bool, clickDisconnect);
    ConnectedTab scene;
    QVERIFY(scene.started);
    MainDongleWidget *alpha = scene.alpha;
    const QString port = alpha->portName();
    const QString disconnectLine = QStringLiteral("Disconnected Simulated Dongle on %1 as the user asked.").arg(port);

    bool ready = false;
    bool pressed = true;
    bool closed = false;
    bool stayedOpen = false;
    QString focusBeforeLast;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        ready = dialog
            && QTest::qWaitFor(
                [dialog] {
                    return QApplication::activeWindow() == dialog && !dialog->isRefreshing()
                        && PortBox::connectButton(dialog)->text() == QLatin1String("Disconnect");
                },
                WaitMs);
        if (!ready) {
            modal->close();
            return;
        }
        if (clickDisconnect)
            pressed = click(PortBox::connectButton(dialog));
        for (int i = 0; i < keys.size() && pressed; ++i) {
            if (i == keys.size() - 1) {
                QWidget *focus = QApplication::focusWidget();
                focusBeforeLast = !focus || focus == dialog ? QString() : focus->objectName();
            }
            pressed = press(xKeys.at(i), keys.at(i));
        }
        if (!keys.isEmpty() && keys.last() == Qt::Key_Tab) {
            // The box stayed open and took the Tab after the Enter: it is closed by hand.
            stayedOpen = QTest::qWaitFor(
                [dialog] {
                    QWidget *focus = QApplication::focusWidget();
                    return dialog->isVisible() && focus && focus->objectName() == QLatin1String("PB_Close");
                },
                WaitMs);
        }
        closed = QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, stayedOpen ? 0 : 5000);
        if (dialog->isVisible())
            dialog->findChild<QPushButton *>(QStringLiteral("PB_Close"))->click();
    });
    QVERIFY(click(alpha->findChild<QToolButton *>(QStringLiteral("toolButton_selectDongle"))));
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(ready);
    QVERIFY(pressed);
    QCOMPARE(focusBeforeLast, focused);
    QCOMPARE(stayedOpen, !keys.isEmpty() && keys.last() == Qt::Key_Tab);
    QCOMPARE(closed, !stayedOpen);
    if (!clickDisconnect) {
        // The dongle stays connected, its tool bar on.
        QVERIFY(alpha->link()->isOpen());
        QCOMPARE(alpha->portName(), port);
        QVERIFY(alpha->findChild<QToolButton *>(QStringLiteral("toolButton_reset"))->isEnabled());
        QTest::qWait(100);
        QVERIFY(!toolLogText(alpha).contains(disconnectLine));
        return;
    }
    QVERIFY(!alpha->link()->isOpen());
    QTRY_VERIFY2_WITH_TIMEOUT(toolLogText(alpha).contains(disconnectLine), qPrintable(toolLogText(alpha)), 5000);
}

void TestPortBoxKeys::freeBoxAnswersTheFocusedButton_data()
{
    // The keys as the X server names them and as Qt does; the control that
    // has the keys before the last of them; what the box does then.
    QTest::addColumn<QStringList>("xKeys");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("outcome");
    const QList<int> toClose{Qt::Key_Tab, Qt::Key_Tab};
    const QList<int> toRefresh{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab};
    QTest::newRow("Enter in the list") << QStringList{"Return"} << QList<int>{Qt::Key_Return} << "treeWidget_device"
                                       << "connects";
    QTest::newRow("key pad Enter in the list")
        << QStringList{"KP_Enter"} << QList<int>{Qt::Key_Enter} << "treeWidget_device" << "connects";
    QTest::newRow("Tab to Connect, Enter") << QStringList{"Tab", "Return"} << QList<int>{Qt::Key_Tab, Qt::Key_Return}
                                           << "PB_Connect" << "connects";
    QTest::newRow("Tab to Close, Enter") << QStringList{"Tab", "Tab", "Return"} << (toClose + QList<int>{Qt::Key_Return})
                                         << "PB_Close" << "closes";
    QTest::newRow("Tab to Close, key pad Enter") << QStringList{"Tab", "Tab", "KP_Enter"}
                                                 << (toClose + QList<int>{Qt::Key_Enter}) << "PB_Close" << "closes";
    QTest::newRow("Tab to Close, Space") << QStringList{"Tab", "Tab", "space"} << (toClose + QList<int>{Qt::Key_Space})
                                         << "PB_Close" << "closes";
    QTest::newRow("Tab to Refresh, Enter") << QStringList{"Tab", "Tab", "Tab", "Return"}
                                           << (toRefresh + QList<int>{Qt::Key_Return}) << "pb_Refresh" << "refreshes";
    QTest::newRow("Tab to Refresh, key pad Enter") << QStringList{"Tab", "Tab", "Tab", "KP_Enter"}
                                                   << (toRefresh + QList<int>{Qt::Key_Enter}) << "pb_Refresh"
                                                   << "refreshes";
    QTest::newRow("Escape") << QStringList{"Escape"} << QList<int>{Qt::Key_Escape} << "treeWidget_device" << "closes";
}

// The box a tab with no port asks with at start, a dongle chosen in it: the
// key the user gives the focused control does what that control is for.
void TestPortBoxKeys::freeBoxAnswersTheFocusedButton()
{
    QFETCH(QStringList, xKeys);
    QFETCH(QList<int>, keys);
    QFETCH(QString, focused);
    QFETCH(QString, outcome);
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    settings.clear();
    settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
    settings.sync();
    SimulatedDongle dongle;
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);
    qputenv("VANTORA_EXTRA_PORTS", dongle.portPath().toLocal8Bit());
    const auto unset = qScopeGuard([] { qunsetenv("VANTORA_EXTRA_PORTS"); });
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainDongleWidget *alpha = TabWindow::tab(window, QStringLiteral("Alpha"));
    QVERIFY(alpha);

    bool ready = false;
    bool pressed = true;
    bool refreshed = false;
    bool closed = false;
    QString focusBeforeLast;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSelectDongleDialog *>(modal);
        ready = dialog && PortBox::choose(dialog, dongle.portPath())
            && QTest::qWaitFor(
                [dialog] { return QApplication::activeWindow() == dialog && !dialog->isRefreshing(); }, WaitMs);
        if (ready) {
            PortBox::tree(dialog)->setFocus(Qt::OtherFocusReason);
            ready = QTest::qWaitFor([dialog] { return QApplication::focusWidget() == PortBox::tree(dialog); }, WaitMs);
        }
        if (!ready) {
            modal->close();
            return;
        }
        for (int i = 0; i < keys.size() && pressed; ++i) {
            if (i == keys.size() - 1) {
                QWidget *focus = QApplication::focusWidget();
                focusBeforeLast = focus ? focus->objectName() : QString();
            }
            pressed = press(xKeys.at(i), keys.at(i));
        }
        if (outcome == QLatin1String("refreshes")) {
            // The box stays and asks the ports again, its dongle still chosen.
            auto *refresh = dialog->findChild<QPushButton *>(QStringLiteral("pb_Refresh"));
            refreshed = QTest::qWaitFor([dialog, refresh] { return dialog->isRefreshing() || !refresh->isEnabled(); },
                                        WaitMs)
                && dialog->isVisible();
            dialog->findChild<QPushButton *>(QStringLiteral("PB_Close"))->click();
        }
        closed = QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, WaitMs);
        if (dialog->isVisible())
            dialog->findChild<QPushButton *>(QStringLiteral("PB_Close"))->click();
    });
    window.askForPorts();
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(ready);
    QVERIFY(pressed);
    QCOMPARE(focusBeforeLast, focused);
    QVERIFY(closed);
    if (outcome == QLatin1String("connects")) {
        QVERIFY(alpha->link()->isOpen());
        QVERIFY(waitForStartUpAnswers(alpha));
        return;
    }
    QCOMPARE(refreshed, outcome == QLatin1String("refreshes"));
    // Nothing was connected: the dongle was asked by the probe alone, never reset.
    QVERIFY(!alpha->link()->isOpen());
    QVERIFY(dongle.receivedBytesOf(QString::fromLatin1(CMD_RESET)).isEmpty());
}

QTEST_MAIN(TestPortBoxKeys)
#include "tst_portboxkeys.moc"
