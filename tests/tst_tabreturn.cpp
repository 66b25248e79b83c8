// Peers of several dongles ask at once, while a tab's window is open: the tab
// in front is always the one whose window takes the keys. A question still
// waiting comes back in front before the window that was open, and that
// window's tab comes back only once no question waits. Three tabs on their
// own simulated dongles, answered with the keys as a user does: offscreen,
// and in an X display with a window manager, whose focus is what counts
// there, and without one.

#include "cdongletabwidget.h"
#include "clayerwidget.h"
#include "mainwindow.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "unaskedwindow.h"
#include "dongletabrig.h"
#include "pageregistry.h"
#include "programstartup.h"
#include "simbehaviour_app.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simulateddongle.h"
#include "tabpages.h"
#include "tabwindow.h"
#include "workingfolder.h"
#include "xserverinput.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int WaitMs = 30000;
// How long a step waits for the state it needs; past it the step failed.
constexpr int StepWaitMs = 15000;

const QStringList Names{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")};
const QString SettingsTitle = QStringLiteral("Alpha: Settings");

bool underX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A peer's request to one tab's dongle.
struct Request
{
    QString tab;
    QString kind; // "update", "channel" or "cis"

    QString title() const
    {
        if (kind == QLatin1String("update"))
            return tab + QStringLiteral(": Update Connection Parameters");
        if (kind == QLatin1String("channel"))
            return tab + QStringLiteral(": COC Connect Request");
        return tab + QStringLiteral(": CIS Connection Request");
    }
    // What the dongle gets when the question is refused; empty when nothing is sent.
    QString refusalId() const
    {
        if (kind == QLatin1String("update"))
            return QStringLiteral("01@39");
        if (kind == QLatin1String("channel"))
            return QStringLiteral("04@07");
        return QString();
    }
};

// The shown dialog titled `title`; null when there is none.
QWidget *shownDialog(const QString &title)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(window) && window->isVisible() && ModalAnswerer::describe(window).title == title)
            return window;
    }
    return nullptr;
}

QString titleOf(const QWidget *window)
{
    if (!window)
        return QStringLiteral("none");
    const QString title = ModalAnswerer::describe(const_cast<QWidget *>(window)).title;
    return title.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : title;
}

// Three tabs, each on its own simulated dongle past its start-up and with a
// peer connected; Alpha in front of the shown window.
class ThreeTabs
{
public:
    ThreeTabs()
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        for (int i = 0; i < Names.size(); ++i)
            settings.setValue(Names.at(i) + QStringLiteral("/TabWidgetNumber"), i);
        settings.sync();
        for (int i = 0; i < Names.size(); ++i) {
            auto dongle = std::make_unique<SimulatedDongle>();
            installLinkBehaviour(*dongle);
            installAppBehaviour(*dongle);
            lists.push_back(ListsBehaviour::install(*dongle));
            channels.push_back(L2capBehaviour::install(*dongle));
            streams.push_back(IsoBehaviour::install(*dongle));
            dongles.push_back(std::move(dongle));
        }
        window = std::make_unique<MainWindow>();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        started = true;
        for (int i = 0; i < Names.size() && started; ++i) {
            MainDongleWidget *tab = TabWindow::tab(*window, Names.at(i));
            started = tab && openOnDongle(tab, *dongles.at(i)) && connectPeer(i, tab);
            tabs.push_back(tab);
        }
        if (!started)
            return;
        TabWindow::tabs(*window)->setCurrentWidget(tabs.at(0));
        window->activateWindow();
        active = QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }, WaitMs);
    }

    int indexOf(const QString &tab) const { return Names.indexOf(tab); }

    // The peer of the request's tab asks.
    void ask(const Request &request)
    {
        const int i = indexOf(request.tab);
        if (request.kind == QLatin1String("update"))
            QVERIFY(lists.at(i)->peerAsksForParameters(condixes.at(i)));
        else if (request.kind == QLatin1String("channel"))
            channels.at(i)->peerRequestsChannel(condixes.at(i), 0x80, 0x40, 512, 247);
        else
            streams.at(i)->requestCis(condixes.at(i), quint16(0x20 + i), 2, 3);
    }

    // What a user sees: the tab in front and the window that takes the keys.
    QString seen() const
    {
        return QStringLiteral("%1 in front, %2 takes the keys")
            .arg(TabWindow::tabInFront(*window), titleOf(QApplication::activeWindow()));
    }

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    std::vector<ListsBehaviour *> lists;
    std::vector<L2capBehaviour *> channels;
    std::vector<IsoBehaviour *> streams;
    std::vector<quint8> condixes;
    std::unique_ptr<MainWindow> window;
    std::vector<MainDongleWidget *> tabs;
    bool exposed = false;
    bool started = false;
    bool active = false;

private:
    bool connectPeer(int i, MainDongleWidget *tab)
    {
        const int condix = lists.at(i)->peerConnects(QByteArray::fromHex("C1C2C3C4C5") + char(0xC0 + i), 1);
        if (condix < 0)
            return false;
        condixes.push_back(quint8(condix));
        QTabWidget *pages = tab->pageTabWidget();
        return QTest::qWaitFor([pages] { return TabPages::first<CLayerWidget>(pages) != nullptr; }, WaitMs);
    }
};

// A user's key, to the window that has the keys: through the X server where
// there is one, else to the focus widget as the keyboard gives it.
bool press(const QString &xName, Qt::Key key)
{
    if (underX())
        return XServerInput::key(xName);
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return false;
    QTest::keyClick(target, key);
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

// The steps of a scenario: each waits for the state it needs, then acts. They
// are looked at from a timer, so they go on inside whichever question's loop
// is innermost, as the user's input does; each act runs from a timer of its
// own, so that a modal window it opens does not stop the next steps.
class Script : public QObject
{
public:
    void add(const QString &awaited, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back({awaited, std::move(ready), std::move(act)});
    }

    // False, with the step that did not come and what was seen instead in
    // failure(), when a step's state did not come in time; every modal window
    // is closed then, so that the scene can go.
    bool run(const std::function<QString()> &seen)
    {
        m_seen = seen;
        m_clock.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, this, [this] { step(); });
        poll.start();
        const bool ended = QTest::qWaitFor([this] { return m_next >= int(m_steps.size()) || !m_failure.isEmpty(); },
                                           int(m_steps.size()) * StepWaitMs + WaitMs);
        poll.stop();
        // Unwound only once every modal loop has returned.
        (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, WaitMs);
        if (!ended && m_failure.isEmpty())
            m_failure = QStringLiteral("the steps did not end");
        return m_failure.isEmpty();
    }

    QString failure() const { return m_failure; }

private:
    struct Step
    {
        QString awaited;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void step()
    {
        if (!m_failure.isEmpty()) {
            closeModals();
            return;
        }
        if (m_acting || m_next >= int(m_steps.size()))
            return;
        const Step &current = m_steps.at(size_t(m_next));
        if (!current.ready()) {
            if (m_clock.elapsed() > StepWaitMs) {
                m_failure = QStringLiteral("step %1: awaited %2; seen: %3")
                                .arg(m_next + 1)
                                .arg(current.awaited, m_seen());
                closeModals();
            }
            return;
        }
        ++m_next;
        m_clock.restart();
        if (!current.act)
            return;
        m_acting = true;
        QTimer::singleShot(0, this, [this, act = current.act] {
            m_acting = false;
            act();
        });
    }

    static void closeModals()
    {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
    }

    std::vector<Step> m_steps;
    int m_next = 0;
    bool m_acting = false;
    QElapsedTimer m_clock;
    QString m_failure;
    std::function<QString()> m_seen;
};

const QString SettingsOpen = QStringLiteral("Alpha's Settings");
const QString ClosingOpen = QStringLiteral("closing Charlie");

// A window a user opened before the peers ask: its tab, its title, what
// opens it and the button that closes it without changing anything.
struct OpenWindow
{
    QString tab;
    QString title;
    QWidget *opener = nullptr;
    QString closeButton;
};

OpenWindow openWindow(const QString &open, ThreeTabs &scene)
{
    if (open == SettingsOpen)
        return {Names.at(0), SettingsTitle,
                scene.tabs.at(0)->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings")),
                QStringLiteral("btn_cancel")};
    if (open == ClosingOpen)
        return {Names.at(2), QStringLiteral("Charlie: confirm delete"),
                TabWindow::tabs(*scene.window)->tabBar()->tabButton(2, QTabBar::RightSide), QStringLiteral("buttonNo")};
    return {};
}

} // namespace

class TestTabReturn : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;
    bool m_managed = false;

private slots:
    void initTestCase()
    {
        if (underX()) {
            const QString unusable = XServerInput::whyNotUsable();
            if (!unusable.isEmpty())
                QSKIP(qPrintable(unusable));
            m_managed = XServerInput::windowManagerRunning();
            qInfo("%s", m_managed ? "With a window manager" : "Without a window manager");
        }
        ProgramStartup::prepare(*qApp);
    }

    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void init() { QVERIFY(m_folder.emplace().entered()); }

    void cleanup() { m_folder.reset(); }

    void questionsTakeTheirTabInFrontInTurn_data();
    void questionsTakeTheirTabInFrontInTurn();
};

void TestTabReturn::questionsTakeTheirTabInFrontInTurn_data()
{
    // The window open before the peers ask (none, Alpha's Settings, or the
    // question whether Charlie's tab is to close); the first and the second
    // request; whether the second is answered first (as the keys go), or the
    // first question goes first, its peer gone; the tab in front at the end.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("firstTab");
    QTest::addColumn<QString>("firstKind");
    QTest::addColumn<QString>("secondTab");
    QTest::addColumn<QString>("secondKind");
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<QString>("finalTab");
    const QString alpha = Names.at(0);
    const QString bravo = Names.at(1);
    const QString charlie = Names.at(2);
    const QString update = QStringLiteral("update");
    const QString channel = QStringLiteral("channel");
    const QString cis = QStringLiteral("cis");
    QTest::newRow("update then channel, answered in reverse order")
        << SettingsOpen << bravo << update << charlie << channel << false << alpha;
    QTest::newRow("update then channel, answered in order")
        << SettingsOpen << bravo << update << charlie << channel << true << alpha;
    QTest::newRow("Alpha's own peer asks while Bravo's question waits")
        << SettingsOpen << bravo << update << alpha << channel << false << alpha;
    QTest::newRow("Alpha's own peer asks, Bravo's question goes first")
        << SettingsOpen << bravo << update << alpha << channel << true << alpha;
    QTest::newRow("two CIS requests, answered in reverse order")
        << SettingsOpen << bravo << cis << charlie << cis << false << alpha;
    QTest::newRow("channel then update, no window open")
        << QString() << bravo << channel << charlie << update << false << bravo;
    // Kept: the tab the user was on comes back.
    QTest::newRow("closing Charlie asked, then Bravo's and Alpha's peers ask")
        << ClosingOpen << bravo << update << alpha << cis << false << alpha;
}

// A window is open (Alpha's Settings); Bravo's peer asks, then another tab's
// peer: each question comes in front with its tab and takes the keys. Once
// one is answered, the other, still waiting, is in front with its tab and
// takes the keys; once both are answered, the open window's tab comes back
// with it.
void TestTabReturn::questionsTakeTheirTabInFrontInTurn()
{
    QFETCH(QString, open);
    QFETCH(QString, firstTab);
    QFETCH(QString, firstKind);
    QFETCH(QString, secondTab);
    QFETCH(QString, secondKind);
    QFETCH(bool, inOrder);
    QFETCH(QString, finalTab);
    const Request first{firstTab, firstKind};
    const Request second{secondTab, secondKind};

    ThreeTabs scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    QVERIFY(scene.active);
    for (const auto &dongle : scene.dongles)
        dongle->clearReceived();

    // The window of `title` is shown, its tab in front, and it takes the keys
    // (a peer's question once its first moment is over).
    const auto withKeys = [&scene](const QString &tab, const QString &title) {
        return [&scene, tab, title] {
            QWidget *window = shownDialog(title);
            return window && TabWindow::tabInFront(*scene.window) == tab && QApplication::activeWindow() == window
                   && !UnaskedWindow::isGuarding(window);
        };
    };
    const auto answer = [] { QVERIFY(press(QStringLiteral("Escape"), Qt::Key_Escape)); };

    Script script;
    const OpenWindow window = openWindow(open, scene);
    if (window.opener) {
        script.add(QStringLiteral("the window active"), [] { return true; },
                   [opener = window.opener] { QVERIFY(click(opener)); });
        script.add(window.title, withKeys(window.tab, window.title), [&] { scene.ask(first); });
    } else {
        script.add(QStringLiteral("the window active"), [] { return true; }, [&] { scene.ask(first); });
    }
    script.add(first.title(), withKeys(first.tab, first.title()), [&] { scene.ask(second); });
    const Request later = inOrder ? second : first;
    if (inOrder) {
        // The first question goes while the second takes the keys: its peer leaves.
        script.add(second.title(), withKeys(second.tab, second.title()), [&] {
            const int i = scene.indexOf(first.tab);
            QVERIFY(scene.lists.at(i)->peerDisconnects(scene.condixes.at(i)));
        });
    } else {
        script.add(second.title(), withKeys(second.tab, second.title()), answer);
    }
    script.add(later.title() + QStringLiteral(", the other gone"),
               [&, ready = withKeys(later.tab, later.title())] {
                   return !shownDialog((inOrder ? first : second).title()) && ready();
               },
               answer);
    if (window.opener) {
        // Neither closes on Escape: a button of its own.
        script.add(window.title + QStringLiteral(" back, both questions gone"),
                   [&, ready = withKeys(window.tab, window.title)] {
                       return !shownDialog(first.title()) && !shownDialog(second.title()) && ready();
                   },
                   [&window] {
                       QWidget *shown = shownDialog(window.title);
                       auto *button = shown ? shown->findChild<QWidget *>(window.closeButton) : nullptr;
                       QVERIFY(button);
                       QVERIFY(click(button));
                   });
    }
    // A window manager gives the keys back to the main window; offscreen,
    // and in an X display without one, nothing does.
    script.add(finalTab + QStringLiteral(" in front, no window left"), [&] {
        return !QApplication::activeModalWidget() && TabWindow::tabInFront(*scene.window) == finalTab
               && (!m_managed || QApplication::activeWindow() == scene.window.get());
    }, {});
    QVERIFY2(script.run([&scene] { return scene.seen(); }), qPrintable(script.failure()));
    QCOMPARE(TabWindow::tabs(*scene.window)->count(), Names.size());

    // Each answer went to the dongle whose peer asked, and to no other; the
    // question whose peer left is answered by nobody. Looked at once every
    // answer has come, so that one gone astray has come too.
    const QList<Request> answered = inOrder ? QList<Request>{second} : QList<Request>{first, second};
    QList<QStringList> expected;
    for (const QString &name : Names) {
        QStringList ids;
        for (const Request &request : answered) {
            if (request.tab == name && !request.refusalId().isEmpty())
                ids << request.refusalId();
        }
        ids.sort();
        expected << ids;
    }
    const auto refusals = [&scene] {
        QList<QStringList> all;
        for (const auto &dongle : scene.dongles) {
            QStringList ids;
            for (const QString &id : dongle->receivedIds()) {
                if (id == QLatin1String("01@39") || id == QLatin1String("04@07"))
                    ids << id;
            }
            ids.sort();
            all << ids;
        }
        return all;
    };
    QTRY_COMPARE_WITH_TIMEOUT(refusals(), expected, WaitMs);
}

QTEST_MAIN(TestTabReturn)
#include "tst_tabreturn.moc"
