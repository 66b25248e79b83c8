#include "advrig.h"
#include "allpages.h"
#include "buttonhold.h"
#include "cadvbasewidget.h"
#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "cidtwidget.h"
#include "cisdatatablemodel.h"
#include "cl2capwidget.h"
#include "clcpwidget.h"
#include "cmsg.h"
#include "cvalidatetextedit.h"
#include "devicestablemodel.h"
#include "filechooser.h"
#include "gatttree.h"
#include "l2caprig.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "simbehaviour_scan.h"
#include "treemodel.h"
#include "workingfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <optional>

// Every button that sends a command takes one click until the dongle answers.
// A walk over the buttons of every place (pages in a few states, their tabs,
// the tool bar, the page tabs' close buttons, the dialogs that stay open)
// clicks each one with the dongle silent; a button whose click sent a frame
// gets the second press of a double click, then a second click before any
// answer, and neither may send. Sending buttons are found by what they do,
// not listed: a new one whose slot lacks ButtonHold::Click fails here.
// Buttons that open a dialog (closed unanswered) or act locally send nothing
// and are passed.

namespace {

// Let frames leave until none has come for a while.
constexpr int kQuietMs = 200;

// A test page's Send starts a run answered at its own pace, one
// acknowledgement per packet: nothing holds it, and a second click stops the
// run. Only the second press of a double click must do nothing there.
bool startsAPacedRun(const QString &place, const QAbstractButton *button)
{
    return place.contains(QLatin1String("test page")) && button->objectName() == QLatin1String("btn_send");
}

// Closes every modal widget and popup that comes up but those it was told
// to leave, and says what it closed. Its own timer: a closer inside the
// answer of another does its work in the nested loops there.
class Closer : public QObject
{
public:
    explicit Closer(QObject *parent = nullptr) : QObject(parent)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &Closer::poll);
        m_timer.start();
    }
    void leave(QWidget *widget) { m_left.append(widget); }
    // What to do with a modal widget instead of closing it, once.
    std::function<void(QWidget *)> take;
    QStringList closed;

private:
    void poll()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            closed << QStringLiteral("popup %1").arg(QLatin1String(popup->metaObject()->className()));
            popup->close();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_left.contains(modal) || !modal->isVisible())
            return;
        if (take) {
            const auto action = std::move(take);
            take = nullptr;
            m_left.append(modal);
            action(modal);
            return;
        }
        const ModalAnswerer::Seen seen = ModalAnswerer::describe(modal);
        closed << QStringLiteral("%1 \"%2\": %3").arg(seen.className, seen.title, seen.text.left(80));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_timer;
    QList<QPointer<QWidget>> m_left;
};

// The path of a button below the place's root, by object names, or class
// where a widget has none (generated forms), with its rank among siblings of
// the same name where there are several (the forms of one list).
QString pathOf(const QWidget *widget, const QWidget *root)
{
    QStringList parts;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        const auto nameOf = [](const QObject *object) -> QString {
            return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                  : object->objectName();
        };
        QString part = nameOf(w);
        if (const QWidget *parent = w->parentWidget()) {
            int rank = 0;
            int alike = 0;
            for (const QObject *sibling : parent->children()) {
                if (!sibling->isWidgetType() || nameOf(sibling) != part)
                    continue;
                if (sibling == w)
                    rank = alike;
                ++alike;
            }
            if (alike > 1)
                part += QStringLiteral("#%1").arg(rank);
        }
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

// What the user reads on the button, or in its tip where it shows an icon.
QString shownName(const QAbstractButton *button)
{
    if (!button->text().isEmpty() && button->text() != QLatin1String("..."))
        return button->text();
    return button->toolTip();
}

// Clicks every button of a place once. A click may turn other buttons off
// (a discovery under way, a set deleted); those are tried in a new round, on
// the place brought up afresh, before anything else is clicked there.
class Walker
{
public:
    explicit Walker(const QString &place) : m_place(place) {}

    void beginRound(SimulatedDongle &dongle, CMsg *link, QWidget *root)
    {
        m_dongle = &dongle;
        m_link = link;
        m_clicked = false;
        m_deferred = false;
        m_progress = false;
        setRoot(root);
    }
    // Paths are taken below `root`; what it shows now is what can be clicked
    // before anything is.
    void setRoot(QWidget *root)
    {
        m_root = root;
        m_shownAtStart.clear();
        if (!root)
            return;
        for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                m_shownAtStart.insert(pathOf(button, root));
        }
    }
    // Another round may try buttons this one could not.
    bool needsAnotherRound() const { return m_deferred && m_progress; }

    // Clicks every button in `root` that can be clicked, on every page of its
    // tab widgets; false once the root is gone or hidden.
    bool walk(QWidget *root)
    {
        QPointer<QWidget> alive(root);
        const auto up = [&] { return alive && alive->isVisible(); };
        const QList<QAbstractButton *> found = root->findChildren<QAbstractButton *>();
        const QList<QPointer<QAbstractButton>> buttons(found.cbegin(), found.cend());
        for (const QPointer<QAbstractButton> &button : buttons) {
            if (!up())
                return lost();
            if (!button)
                continue;
            if (button->isVisible())
                tryButton(button);
            else if (m_clicked && m_shownAtStart.contains(pathOf(button, m_root)))
                m_deferred = true;
        }
        // The tab widgets of this level; the pages walk their own.
        for (QTabWidget *tabs : root->findChildren<QTabWidget *>()) {
            bool nested = false;
            for (QWidget *w = tabs->parentWidget(); w && w != root; w = w->parentWidget())
                nested = nested || qobject_cast<QTabWidget *>(w);
            if (nested || !tabs->isVisible())
                continue;
            QPointer<QTabWidget> guarded(tabs);
            for (int page = 0; guarded && page < guarded->count(); ++page) {
                if (!guarded->isTabEnabled(page))
                    continue;
                guarded->setCurrentIndex(page);
                QTest::qWait(20);
                if (!guarded || !up() || !walk(guarded->widget(page)))
                    return up() ? false : lost();
            }
        }
        return up() || lost();
    }

    // Walks the modal dialog `open` brings up, made ready by `prepare`; it is
    // closed after the walk unless one of its buttons closed it.
    void walkModal(const std::function<void()> &open, const std::function<void(QWidget *)> &prepare)
    {
        bool shown = false;
        Closer outer;
        outer.take = [&](QWidget *modal) {
            shown = true;
            Closer inner;
            inner.leave(modal);
            if (prepare)
                prepare(modal);
            setRoot(modal);
            QPointer<QWidget> alive(modal);
            walk(modal);
            m_closed << inner.closed;
            if (alive && alive->isVisible()) {
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        };
        open();
        const bool done = QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 30000);
        m_closed << outer.closed;
        if (!done)
            m_faults << QStringLiteral("%1: the dialog did not come up and go").arg(m_place);
    }

    const QStringList &sending() const { return m_sending; }
    const QStringList &faults() const { return m_faults; }
    const QStringList &closed() const { return m_closed; }
    void noteClosed(const QStringList &closed) { m_closed << closed; }
    // Buttons seen but never clickable, with why.
    QStringList untried() const
    {
        QStringList list;
        for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
            if (!m_visited.contains(it.key()))
                list << QStringLiteral("%1 (%2)").arg(it.key(), it.value());
        }
        return list;
    }

private:
    bool lost()
    {
        m_deferred = true;
        return false;
    }

    QStringList sentSince(int mark) const { return m_dongle->receivedIds().mid(mark); }
    int mark() const { return m_dongle->receivedIds().size(); }

    // Until the link has nothing left to send and no frame has left for a
    // while; the dongle answers nothing. A busy machine may leave a frame
    // queued for longer than the quiet moment.
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        int count = mark();
        QElapsedTimer quiet;
        quiet.start();
        const auto queued = [this] { return m_link && m_link->queuedFrames() > 0; };
        while ((quiet.elapsed() < kQuietMs || queued()) && clock.elapsed() < 5000) {
            QTest::qWait(20);
            if (mark() != count) {
                count = mark();
                quiet.restart();
            }
        }
    }

    static void click(const QPointer<QAbstractButton> &button)
    {
        QTest::mousePress(button, Qt::LeftButton);
        if (button)
            QTest::mouseRelease(button, Qt::LeftButton);
    }

    void tryButton(const QPointer<QAbstractButton> &button)
    {
        const QString path = pathOf(button, m_root);
        if (m_visited.contains(path))
            return;
        if (!button->isEnabled()) {
            m_seen.insert(path, QStringLiteral("off"));
            // Off before anything was clicked: off in this place. Off after
            // a click: the next round reaches it first.
            if (m_clicked)
                m_deferred = true;
            return;
        }
        m_visited.insert(path);
        m_progress = true;
        m_clicked = true;
        const QString name = QStringLiteral("%1 \"%2\"").arg(path, shownName(button));

        int before = mark();
        click(button);
        settle();
        const QStringList first = sentSince(before);
        if (first.isEmpty())
            return;
        m_sending << QStringLiteral("%1 sent %2").arg(name, first.join(QLatin1Char(' ')));
        // A dialog that sends once by closing, or a page its click ended.
        if (!button || !button->isVisible() || !button->isEnabled())
            return;

        // The rest of a double click: its second press comes as a double-click event.
        before = mark();
        QTest::mouseDClick(button, Qt::LeftButton);
        if (button)
            QTest::mouseRelease(button, Qt::LeftButton);
        settle();
        if (!sentSince(before).isEmpty())
            m_faults << QStringLiteral("%1: %2 sent %3 again on the second press of a double click")
                            .arg(m_place, name, sentSince(before).join(QLatin1Char(' ')));

        if (!button || !button->isVisible() || !button->isEnabled() || startsAPacedRun(m_place, button))
            return;
        // Two clicks the window system did not take for a double click.
        before = mark();
        click(button);
        settle();
        if (!sentSince(before).isEmpty())
            m_faults << QStringLiteral("%1: %2 sent %3 on a second click before the dongle answered")
                            .arg(m_place, name, sentSince(before).join(QLatin1Char(' ')));
    }

    QString m_place;
    SimulatedDongle *m_dongle = nullptr;
    QPointer<CMsg> m_link;
    QPointer<QWidget> m_root;
    QSet<QString> m_shownAtStart;
    bool m_clicked = false;
    bool m_deferred = false;
    bool m_progress = false;
    QSet<QString> m_visited;
    QMap<QString, QString> m_seen;
    QStringList m_sending;
    QStringList m_faults;
    QStringList m_closed;
};

// --- the places, brought to where most of their buttons can be clicked ---

struct Scene : ActiveProgramScene
{
    // The page tab widget shows `page`.
    void show(QWidget *page)
    {
        if (page)
            tab->pageTabWidget()->setCurrentWidget(page);
    }
};

void chooseRow(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QWidget *scanningPage(Scene &scene)
{
    CConnectionWidget *scanning = scene.tab->connectionWidget();
    SimAdvertiser device;
    device.addr = QByteArray::fromHex("112233445566");
    // Connectable, with a periodic train to synchronise to.
    device.advType = 0x13;
    device.periodicInterval = 80;
    scene.dongle.sendUplink(ScanBehaviour::advertisingReport(device));
    if (!QTest::qWaitFor([scanning] { return scanning->devices().size() == 1; }, 30000))
        scene.failures << QStringLiteral("no device listed");
    chooseRow(scanning->findChild<QTableView *>(QStringLiteral("tableView_devices")),
              scanning->devicesModel()->index(0, 0));
    return scanning;
}

QWidget *scanningPageScanning(Scene &scene)
{
    CConnectionWidget *scanning = scene.tab->connectionWidget();
    auto *scan = scanning->findChild<QToolButton *>(QStringLiteral("buttonScan"));
    QTest::mouseClick(scan, Qt::LeftButton);
    if (!QTest::qWaitFor([scan] { return scan->text() == QLatin1String("Stop Scan") && !scan->isDown(); }, 30000))
        scene.failures << QStringLiteral("the scan did not start");
    return scanningPage(scene);
}

QWidget *scanningPageSynchronised(Scene &scene)
{
    auto *scanning = static_cast<CConnectionWidget *>(scanningPageScanning(scene));
    auto *peers = scanning->findChild<QComboBox *>(QStringLiteral("comboBox_peerAddr"));
    scene.click(scanning, "buttonSync");
    if (!QTest::qWaitFor([peers] { return peers->count() > 0; }, 30000))
        scene.failures << QStringLiteral("no periodic sync established");
    return scanning;
}

// The device is on the white list, and the list is shown with it chosen.
QWidget *scanningPageWithAList(Scene &scene)
{
    auto *scanning = static_cast<CConnectionWidget *>(scanningPage(scene));
    scene.click(scanning, "buttonAddToWhiteList");
    auto *list = scanning->findChild<QTableView *>(QStringLiteral("tableView_deviceList"));
    QTest::qWait(500);
    scene.click(scanning, "deviceListRefresh");
    if (!QTest::qWaitFor([list] { return list->model() && list->model()->rowCount() > 0; }, 30000))
        scene.failures << QStringLiteral("the white list stayed empty");
    else
        chooseRow(list, list->model()->index(0, 0));
    return scanning;
}

// Connecting to whatever the white list holds, as the settings' connection type asks.
QWidget *scanningPageAutomatic(Scene &scene)
{
    auto *scanning = static_cast<CConnectionWidget *>(scanningPage(scene));
    scanning->on_openAutoConnect(true);
    return scanning;
}

// A connection with its attributes discovered, the device name chosen, and
// one channel open.
QWidget *connectionPage(Scene &scene)
{
    ConnectionPage *connection = scene.openConnection();
    if (!connection)
        return nullptr;
    scene.show(connection);
    CGattWidget *gatt = scene.discoverAttributes(connection);
    const QModelIndex name = gatt ? GattTree::rowOfHandle(gatt->treeModel(), 0x0003) : QModelIndex();
    if (name.isValid())
        chooseRow(gatt->findChild<QTreeView *>(QStringLiteral("treeView")), name);
    auto *l2cap = connection->findChild<CL2capWidget *>();
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *dialog) {
        L2capRig::setFormField(dialog, QStringLiteral("LE PSM"), QStringLiteral("128"));
        L2capRig::setFormField(dialog, QStringLiteral("Local CID"), QStringLiteral("64"));
        L2capRig::setFormField(dialog, QStringLiteral("Local Credits"), QStringLiteral("10"));
        L2capRig::setFormField(dialog, QStringLiteral("MTU"), QStringLiteral("100"));
        L2capRig::setFormField(dialog, QStringLiteral("MPS"), QStringLiteral("64"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    scene.click(l2cap, "toolButtonAdd");
    answerer.waitUntilAnswered();
    if (!l2cap || !QTest::qWaitFor([l2cap] { return l2cap->openChannels().contains(QStringLiteral("64")); }, 30000))
        scene.failures << QStringLiteral("no channel open");
    for (auto *data : connection->findChildren<CValidateTextEdit *>(QStringLiteral("textEditTX")))
        data->setPlainText(QStringLiteral("01 02 03"));
    // The command console with a command chosen.
    auto *tabs = gatt ? gatt->findChild<QTabWidget *>(QStringLiteral("gattTabWidget")) : nullptr;
    if (tabs) {
        tabs->setCurrentIndex(1);
        auto *commands = gatt->findChild<QTreeView *>(QStringLiteral("treeViewMsg"));
        commands->expandAll();
        const QModelIndex discover = commands->model()->match(commands->model()->index(0, 0), Qt::DisplayRole,
                                                              QStringLiteral("Discover All Primary Services"), 1,
                                                              Qt::MatchRecursive).value(0);
        if (discover.isValid())
            chooseRow(commands, discover);
        else
            scene.failures << QStringLiteral("no command in the console");
        tabs->setCurrentIndex(0);
    }
    return connection;
}

QWidget *advertisingPage(Scene &scene)
{
    scene.openAdvertisingSet(QStringLiteral("Legacy Advertising"));
    QWidget *page = scene.tab->advertisingPage();
    AdvForms::apply(AdvPageDriver::shownForm(page), {QStringLiteral("adv:Complete Local Name=abc")});
    AdvPageDriver::press(page, 0);
    return page;
}

// Two sets advertising: the first is chosen.
QWidget *advertisingPageAdvertising(Scene &scene)
{
    QWidget *page = scene.tab->advertisingPage();
    scene.tab->pageTabWidget()->setCurrentIndex(1);
    for (int set = 0; set < 2; ++set) {
        AdvPageDriver::startSet(page, QStringLiteral("Legacy Advertising"), set, set);
        if (!QTest::qWaitFor([page, set] { return AdvPageDriver::rowAdvertising(page, set); }, 30000))
            scene.failures << QStringLiteral("set %1 did not start").arg(set);
    }
    AdvPageDriver::press(page, 0);
    return page;
}

// The central CIS page with one stream up: its ISO panel is shown.
QWidget *cisPage(Scene &scene)
{
    // Its CIS goes over this connection.
    scene.openConnection();
    CCigCisWidget *cis = scene.openCentralCis();
    if (!cis)
        return nullptr;
    scene.show(cis);
    auto *cisView = cis->findChild<QTableView *>(QStringLiteral("CIStableView"));
    chooseRow(cisView, cis->cisModel()->index(0, 0));
    cis->cisModel()->setData(cis->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    scene.clickAndAnswer(cis, "toolButton_createCIS", QStringLiteral("pushButton_ok"));
    if (!QTest::qWaitFor([cis] { return cis->panel(0x0EFF) != nullptr; }, 30000))
        scene.failures << QStringLiteral("no stream up");
    for (auto *data : cis->findChildren<CValidateTextEdit *>(QStringLiteral("textEdit_sendData")))
        data->setPlainText(QStringLiteral("01 02 03"));
    return cis;
}

// A CIG of one CIS listed, not yet set in the dongle.
QWidget *cisPageNotSet(Scene &scene)
{
    scene.openConnection();
    scene.tab->connectionWidget()->on_buttonCIGCIS_clicked();
    auto *cis = scene.page<CCigCisWidget>();
    scene.clickAndAnswer(cis, "toolButton_AddCIG", QStringLiteral("pushButton_ok"));
    scene.clickAndAnswer(cis, "toolButton_AddCIS", QStringLiteral("pushButton_ok"));
    scene.show(cis);
    return cis;
}

// Presses Create on a BIG page and waits until the dongle took it (Terminate
// comes on), then fills its Send Data boxes; `failure` when it did not.
QWidget *createBig(Scene &scene, QWidget *big, const QString &failure)
{
    auto *terminate = big ? big->findChild<QToolButton *>(QStringLiteral("toolButton_terminateBIG")) : nullptr;
    scene.click(big, "toolButton_createBIG");
    if (!terminate || !QTest::qWaitFor([terminate] { return terminate->isEnabled(); }, 30000))
        scene.failures << failure;
    for (auto *data : big->findChildren<CValidateTextEdit *>(QStringLiteral("textEdit_sendData")))
        data->setPlainText(QStringLiteral("01 02 03"));
    return big;
}

QWidget *bigReceiverPage(Scene &scene)
{
    QWidget *big = scene.openBigReceiver();
    scene.show(big);
    return big;
}

QWidget *bigReceiverPageSynchronised(Scene &scene)
{
    return createBig(scene, bigReceiverPage(scene), QStringLiteral("the BIG was not synchronised"));
}

QWidget *bigBroadcasterPage(Scene &scene)
{
    QWidget *big = scene.openBigBroadcaster();
    scene.show(big);
    if (auto *view = big ? big->findChild<QTableView *>(QStringLiteral("tableView_BIG")) : nullptr)
        chooseRow(view, view->model()->index(0, 0));
    return big;
}

QWidget *bigBroadcasterPageCreated(Scene &scene)
{
    return createBig(scene, bigBroadcasterPage(scene), QStringLiteral("the BIG was not created"));
}

template <typename Page>
QWidget *testModePage(Scene &scene, const char *button)
{
    scene.click(scene.tab, button);
    Page *page = scene.page<Page>();
    scene.show(page);
    return page;
}

// The test mode runs, the dongle having taken it.
template <typename Page>
QWidget *testModePageRunning(Scene &scene, const char *button, const char *start)
{
    QWidget *page = testModePage<Page>(scene, button);
    auto *startButton = page ? page->findChild<QPushButton *>(QLatin1String(start)) : nullptr;
    const int before = scene.dongle.receivedIds().size();
    scene.click(page, start);
    if (!startButton
        || !QTest::qWaitFor([&] { return scene.dongle.receivedIds().size() > before
                                         && !ButtonHold::isHeld(startButton); }, 30000))
        scene.failures << QStringLiteral("the mode did not start");
    return page;
}

QWidget *toolBar(Scene &scene)
{
    auto *reset = scene.tab->findChild<QToolButton *>(QStringLiteral("toolButton_reset"));
    return reset ? reset->parentWidget() : nullptr;
}

// Connection, CIS and BIG pages open: their tabs' close buttons.
QWidget *pageTabs(Scene &scene)
{
    scene.openConnection();
    scene.openCentralCis();
    scene.openBigReceiver();
    scene.openBigBroadcaster();
    return scene.tab->pageTabWidget()->tabBar();
}

} // namespace

using Place = std::function<QWidget *(Scene &scene)>;
using Prepare = std::function<void(QWidget *dialog)>;
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Prepare)

class TestSendingButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerAllPages();
        QVERIFY(m_folder.emplace().entered());
        // A file to send is a few bytes; nothing is saved.
        QFile data(m_folder->filePath(QStringLiteral("data.bin")));
        QVERIFY(data.open(QIODevice::WriteOnly) && data.write("\x01\x02\x03") == 3);
        data.close();
        setFileChooser([path = data.fileName()](FileChooserMode mode, QWidget *, const QString &, const QString &,
                                                const QString &) {
            return mode == FileChooserMode::Open ? path : QString();
        });
    }
    void cleanupTestCase()
    {
        setFileChooser(nullptr);
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    void everyPageButtonSendsOnce_data();
    void everyPageButtonSendsOnce();
    void everyDialogButtonSendsOnce_data();
    void everyDialogButtonSendsOnce();

private:
    std::optional<WorkingFolder> m_folder;
};

namespace {
// Everything that is sent from here on waits for an answer that does not come.
void silence(Scene &scene)
{
    scene.tab->link()->setAnswerWait(600000);
    // What the place sent on its way up is answered first, however long a
    // busy machine keeps it queued.
    if (!QTest::qWaitFor([&scene] { return scene.tab->link()->queuedFrames() == 0; }, 30000))
        scene.failures << QStringLiteral("the link's queue did not empty");
    QTest::qWait(300);
    scene.dongle.setSilent(true);
}

// The buttons found sending, always; what else the walk met when it failed.
void report(const Walker &walker, const QString &place, bool failed)
{
    qInfo().noquote() << place << "- buttons that send:\n  " + walker.sending().join(QStringLiteral("\n  "));
    if (!failed)
        return;
    qInfo().noquote() << place << "- never clickable:\n  " + walker.untried().join(QStringLiteral("\n  "));
    qInfo().noquote() << place << "- closed on the way:\n  " + walker.closed().join(QStringLiteral("\n  "));
}

// Brings the place up as often as a round asks, and walks it.
void walkPlace(Walker &walker, const std::function<void(Scene &scene, Walker &walker)> &visit, QStringList *failures)
{
    for (int round = 0; round < 16; ++round) {
        Scene scene;
        if (!scene.started || !scene.active) {
            *failures << QStringLiteral("the window did not start");
            return;
        }
        visit(scene, walker);
        *failures << scene.failures;
        if (!failures->isEmpty() || !walker.needsAnotherRound())
            return;
    }
}
} // namespace

void TestSendingButtons::everyPageButtonSendsOnce_data()
{
    QTest::addColumn<Place>("place");
    QTest::newRow("scanning page") << Place(scanningPage);
    QTest::newRow("scanning page, scanning") << Place(scanningPageScanning);
    QTest::newRow("scanning page, synchronised") << Place(scanningPageSynchronised);
    QTest::newRow("scanning page, white list shown") << Place(scanningPageWithAList);
    QTest::newRow("scanning page, automatic connection") << Place(scanningPageAutomatic);
    QTest::newRow("connection page") << Place(connectionPage);
    QTest::newRow("advertising page") << Place(advertisingPage);
    QTest::newRow("advertising page, two sets advertising") << Place(advertisingPageAdvertising);
    QTest::newRow("central CIS page, CIG not set") << Place(cisPageNotSet);
    QTest::newRow("central CIS page, one stream up") << Place(cisPage);
    QTest::newRow("BIG receiver page") << Place(bigReceiverPage);
    QTest::newRow("BIG receiver page, synchronised") << Place(bigReceiverPageSynchronised);
    QTest::newRow("BIG broadcaster page") << Place(bigBroadcasterPage);
    QTest::newRow("BIG broadcaster page, created") << Place(bigBroadcasterPageCreated);
    QTest::newRow("LCP test page") << Place([](Scene &scene) {
        return testModePage<CLCPwidget>(scene, "toolButton_lcp");
    });
    QTest::newRow("IDT test page") << Place([](Scene &scene) {
        return testModePage<CIDTwidget>(scene, "toolButton_idt");
    });
    QTest::newRow("LCP test page, running") << Place([](Scene &scene) {
        return testModePageRunning<CLCPwidget>(scene, "toolButton_lcp", "btn_startlcp");
    });
    QTest::newRow("IDT test page, running") << Place([](Scene &scene) {
        return testModePageRunning<CIDTwidget>(scene, "toolButton_idt", "btn_startidt");
    });
    QTest::newRow("tool bar") << Place(toolBar);
    QTest::newRow("page tabs") << Place(pageTabs);
}

void TestSendingButtons::everyPageButtonSendsOnce()
{
    QFETCH(Place, place);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    Walker walker(name);
    QStringList failures;
    walkPlace(
        walker,
        [&](Scene &scene, Walker &walker) {
            QWidget *root = place(scene);
            if (!root) {
                scene.failures << QStringLiteral("the place did not come up");
                return;
            }
            silence(scene);
            walker.beginRound(scene.dongle, scene.tab->link(), root);
            Closer closer;
            walker.walk(root);
            walker.noteClosed(closer.closed);
        },
        &failures);
    report(walker, name, !failures.isEmpty() || walker.sending().isEmpty() || !walker.faults().isEmpty());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(!walker.sending().isEmpty(), "the walk found no button that sends");
    QVERIFY2(walker.faults().isEmpty(), qPrintable(walker.faults().join(QLatin1Char('\n'))));
}

void TestSendingButtons::everyDialogButtonSendsOnce_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<Prepare>("prepare");
    QTest::newRow("Register PSM") << "toolButton_registerPSM" << Prepare([](QWidget *dialog) {
        L2capRig::setFormField(dialog, QStringLiteral("LS PSM"), QStringLiteral("128"));
    });
    QTest::newRow("RPA address") << "toolButton_address" << Prepare();
    QTest::newRow("Get Info") << "toolButton_getInfo" << Prepare();
    QTest::newRow("RF calibration") << "toolButton_RfCalibraion" << Prepare([](QWidget *dialog) {
        if (auto *value = dialog->findChild<QLineEdit *>(QStringLiteral("le_rfValue")))
            value->setText(QStringLiteral("0x10"));
    });
}

void TestSendingButtons::everyDialogButtonSendsOnce()
{
    QFETCH(QString, opener);
    QFETCH(Prepare, prepare);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    Walker walker(name);
    QStringList failures;
    walkPlace(
        walker,
        [&](Scene &scene, Walker &walker) {
            silence(scene);
            walker.beginRound(scene.dongle, scene.tab->link(), nullptr);
            walker.walkModal(
                [&] {
                    if (auto *button = scene.tab->findChild<QToolButton *>(opener))
                        QTest::mouseClick(button, Qt::LeftButton);
                    else
                        scene.failures << QStringLiteral("no button %1").arg(opener);
                },
                prepare);
        },
        &failures);
    report(walker, name, !failures.isEmpty() || walker.sending().isEmpty() || !walker.faults().isEmpty());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(!walker.sending().isEmpty(), "the walk found no button that sends");
    QVERIFY2(walker.faults().isEmpty(), qPrintable(walker.faults().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestSendingButtons)
#include "tst_sendingbuttons.moc"
