#include "advrig.h"
#include "cadvbasewidget.h"
#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "ccomboboxsetting.h"
#include "ccomboboxwithcheckbox.h"
#include "ccomboboxwithcheckboxsetting.h"
#include "cflatdialog.h"
#include "cgattcmddlg.h"
#include "cgattwidget.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "clineeditsetting.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "l2caprig.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "slavebigwidget.h"
#include "treemodel.h"
#include "widgetprobe.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

// The wheel and the keys act where the user looks, with the program set up as
// it starts (its style sheet and its application-wide filters).
namespace {

// The scroll area a widget lies in.
QAbstractScrollArea *scrollAreaOf(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            return area;
    }
    return nullptr;
}

// Brings the box into view in its scroll area, turns the wheel once over it
// in the direction its scroll bar can still go, and tells whether the bar
// moved. The box has to keep its choice and stay without the focus.
void turnOver(QComboBox *box, bool mustScroll)
{
    QAbstractScrollArea *area = scrollAreaOf(box);
    QVERIFY(area);
    QScrollBar *bar = area->verticalScrollBar();
    if (mustScroll)
        QVERIFY2(bar->maximum() > 0, "the panel has nothing to scroll");
    if (auto *scroll = qobject_cast<QScrollArea *>(area))
        scroll->ensureWidgetVisible(box);
    QVERIFY(box->isVisible());
    const QRect shown(box->mapTo(area->viewport(), QPoint()), box->size());
    QVERIFY2(area->viewport()->rect().contains(shown.center()), "the box is not under the pointer");
    // A slow machine may still be laying the window out: the box is under the pointer once it is.
    QWidget *window = box->window();
    const auto boxUnderPointer = [box, window] {
        QWidget *under = window->childAt(box->mapTo(window, box->rect().center()));
        return under == box || box->isAncestorOf(under);
    };
    QTRY_VERIFY2(boxUnderPointer(), "another widget lies over the box");

    const int choice = box->currentIndex();
    const int before = bar->value();
    // Down moves the bar to higher values.
    const int notches = before < bar->maximum() ? -1 : 1;
    WidgetProbe::turnWheel(box, notches);
    QCoreApplication::processEvents();
    QCOMPARE(box->currentIndex(), choice);
    QVERIFY(!box->hasFocus());
    if (bar->maximum() > 0)
        QVERIFY2(bar->value() != before, "the panel did not scroll");
}

QImage looks(QWidget *widget)
{
    return widget->grab().toImage();
}

// Opens a page of the scene and makes it the shown one.
using Opener = std::function<void(ProgramScene &)>;

bool titleBarButton(const QWidget *widget)
{
    static const QStringList names{QStringLiteral("m_btnMin"), QStringLiteral("m_btnMax"),
                                   QStringLiteral("m_btnClose"), QStringLiteral("m_tbClose")};
    return widget && names.contains(widget->objectName());
}

QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 \"%2\" in \"%3\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
             widget->parentWidget() ? widget->parentWidget()->objectName() : QString());
}

// The first control of `scope` a user can tab to.
QWidget *firstStopIn(QWidget *scope)
{
    const auto children = scope->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
            return child;
    }
    return nullptr;
}

// Once round the Tab chain (Shift+Tab backwards) from the focused control:
// the stops in the order reached, and those a press left the focus in.
struct TabRound
{
    QVector<QWidget *> stops;
    QStringList kept;
    QStringList titleBar;
};

TabRound walkRound(bool backwards)
{
    TabRound round;
    for (int press = 0; press < 600; ++press) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused) {
            round.kept << QStringLiteral("the focus went nowhere");
            break;
        }
        if (titleBarButton(focused))
            round.titleBar << focused->objectName();
        if (round.stops.contains(focused))
            break;
        round.stops << focused;
        QTest::keyClick(focused, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (QApplication::focusWidget() == focused) {
            round.kept << describe(focused);
            break;
        }
    }
    return round;
}

// What a user opens before walking: the place's first control to start from,
// or null to start from the first control of the shown page. A place that is
// a modal dialog is walked while it is up: `dialog` opens it, `inDialog`
// prepares it and returns where to start.
struct Place
{
    std::function<QWidget *(ProgramScene &)> open;
    std::function<void(ProgramScene &)> dialog;
    std::function<QWidget *(QWidget *)> inDialog;
};

QWidget *shown(QWidget *scope, const QString &name)
{
    const auto found = scope ? scope->findChildren<QWidget *>(name) : QList<QWidget *>();
    for (QWidget *widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The box a walk starts from; a failure of the scene when it is not there.
QWidget *box(ProgramScene &scene, QWidget *found, const char *what)
{
    if (!found)
        scene.failures << QStringLiteral("no %1 shown").arg(QLatin1String(what));
    return found;
}

// The connection page with its GATT attributes discovered and "Device Name"
// clicked: its value in "Attribute Detail".
QWidget *gattDeviceName(ProgramScene &scene)
{
    ConnectionPage *connection = scene.openConnection();
    auto *gatt = connection ? connection->findChild<CGattWidget *>() : nullptr;
    if (!gatt)
        return nullptr;
    scene.click(gatt, "toolButton_dicoverAllAttr");
    auto *view = gatt->findChild<QTreeView *>(QStringLiteral("treeView"));
    QModelIndex name;
    const bool discovered = QTest::qWaitFor(
        [&] {
            const QModelIndexList found = gatt->treeModel()->match(gatt->treeModel()->index(0, 0), Qt::DisplayRole,
                                                                   QStringLiteral("0X0003"), 1,
                                                                   Qt::MatchExactly | Qt::MatchRecursive);
            name = found.value(0);
            return name.isValid();
        },
        30000);
    if (!discovered) {
        scene.failures << QStringLiteral("no Device Name discovered");
        return nullptr;
    }
    view->scrollTo(name);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(name).center());
    auto *value = gatt->findChild<CValidateTextEdit *>(QStringLiteral("textEdit_value"));
    if (!value || !QTest::qWaitFor([value] { return value->isVisible() && value->isEnabled(); }, 30000))
        scene.failures << QStringLiteral("the value of Device Name cannot be typed");
    return value;
}

QWidget *connectionSideTab(ProgramScene &scene, int index)
{
    ConnectionPage *connection = scene.openConnection();
    auto *layers = qobject_cast<CLayerWidget *>(connection);
    if (!layers) {
        scene.failures << QStringLiteral("no connection page with side tabs");
        return nullptr;
    }
    layers->tabWidget()->setCurrentIndex(index);
    return firstStopIn(layers->tabWidget()->currentWidget());
}

void pressRow(QTableView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

// Once a stream of the page is up, its first row pressed: the ISO panel's
// "Send Data" box.
QWidget *sendDataOfTheFirstStream(ProgramScene &scene, QWidget *page, const char *table)
{
    auto *view = page ? page->findChild<QTableView *>(QLatin1String(table)) : nullptr;
    // A panel beside the one shown while no stream is chosen.
    if (!view || !QTest::qWaitFor([page] { return page->findChildren<manageCISWidget *>().size() > 1; }, 30000)) {
        scene.failures << QStringLiteral("no stream came up");
        return nullptr;
    }
    pressRow(view, 0);
    QWidget *box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = shown(page, QStringLiteral("textEdit_sendData"))) && box->isEnabled(); }, 30000))
        scene.failures << QStringLiteral("no Send Data box to type in");
    return box;
}

// The settings screen at the page of a setting; its editor.
QWidget *settingPage(QWidget *modal, const QString &key)
{
    auto *dialog = qobject_cast<CSettingDialog *>(modal);
    CSetting *setting = dialog ? dialog->setting(key) : nullptr;
    CSetting *group = setting;
    while (group && !qobject_cast<CSettingGroup *>(group))
        group = group->parentSetting();
    if (!group)
        return nullptr;
    const QList<QTreeWidgetItem *> items = dialog->form()->catalogTreeWidget->findItems(
        qobject_cast<CSettingGroup *>(group)->title(), Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty())
        return nullptr;
    dialog->form()->catalogTreeWidget->setCurrentItem(items.first());
    QTest::qWait(20);
    auto *edit = qobject_cast<CLineEditSetting *>(setting);
    return edit ? edit->lineEdit() : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Place)

class TestWheelAndKeys : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_before;
    LogManager *m_log = nullptr;

private slots:
    void initTestCase()
    {
        ProgramStartup::prepare(*qApp);
        QVERIFY(!qApp->styleSheet().isEmpty());
        m_log = new LogManager(QStringLiteral("wheel-and-keys"));
        // The main window reads and writes config.ini in the working folder.
        QVERIFY(m_folder.isValid());
        m_before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(m_before);
        PageRegistry::unregisterAll();
        delete m_log;
    }

    // The "Slave" parameters panel scrolls under the wheel, also where one of
    // its choices passes under the resting pointer; the choice keeps its value,
    // turn after turn, and Start would send what the user chose.
    void wheelOverAParameterChoiceScrollsThePanel_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("smallest");
        QTest::newRow("legacy set, scan request indication, first size")
            << "Legacy Advertising" << "cmb_sacanreq" << false;
        QTest::newRow("legacy set, scan request indication, smallest window")
            << "Legacy Advertising" << "cmb_sacanreq" << true;
        QTest::newRow("legacy set, advertising mode, smallest window")
            << "Legacy Advertising" << "cmb_advmode" << true;
        QTest::newRow("extended set, primary PHY, smallest window")
            << "Extended Advertising" << "cmb_eprimphy" << true;
        QTest::newRow("periodic set, own address type, smallest window")
            << "Periodic Advertising" << "cmb_powntype" << true;
    }

    void wheelOverAParameterChoiceScrollsThePanel()
    {
        QFETCH(QString, type);
        QFETCH(QString, box);
        QFETCH(bool, smallest);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        scene.openAdvertisingSet(type);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        if (smallest)
            scene.window->resize(scene.window->minimumSizeHint().expandedTo(scene.window->minimumSize()));
        QTest::qWait(50);
        auto *page = static_cast<QWidget *>(scene.tab->advertisingPage());
        AdvPageDriver::press(page, 0);
        CAdvBaseWidget *form = AdvPageDriver::shownForm(page);
        QVERIFY(form);
        auto *choice = form->findChild<QComboBox *>(box);
        QVERIFY(choice);
        for (int turn = 0; turn < 3; ++turn) {
            turnOver(choice, smallest);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The settings screen alike: a choice the user has not clicked into keeps
    // its value under the wheel; once clicked into, the wheel is its own.
    void wheelOverASettingChoiceLeavesIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("identity address type") << "identity_addr_type";
        QTest::newRow("scan type") << "5_0_scan_type";
        QTest::newRow("scan properties, a mask of check boxes") << "5_0_scan_properties";
    }

    void wheelOverASettingChoiceLeavesIt()
    {
        QFETCH(QString, key);
        QMap<QString, QVariant> settings;
        CSettingDialog dialog(m_log, &settings, nullptr);
        QVERIFY(dialog.loadSettingFile(MainDongleWidget::settingsDescriptionPath()));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        CSetting *setting = dialog.setting(key);
        QVERIFY(setting);
        CSetting *group = setting;
        while (group && !qobject_cast<CSettingGroup *>(group))
            group = group->parentSetting();
        QVERIFY(group);
        const QList<QTreeWidgetItem *> items = dialog.form()->catalogTreeWidget->findItems(
            qobject_cast<CSettingGroup *>(group)->title(), Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        dialog.form()->catalogTreeWidget->setCurrentItem(items.first());
        QTest::qWait(20);

        QComboBox *choice = nullptr;
        if (auto *combo = qobject_cast<CComboBoxSetting *>(setting))
            choice = combo->comboBox();
        else if (auto *mask = qobject_cast<CComboBoxWithCheckBoxSetting *>(setting))
            choice = mask->comboBox();
        QVERIFY(choice);
        QVERIFY(choice->isVisible());
        const QString text = choice->currentText();
        const int index = choice->currentIndex();
        for (int notches : {-1, -1, 1, 1}) {
            WidgetProbe::turnWheel(choice, notches);
            QCOMPARE(choice->currentIndex(), index);
            QCOMPARE(choice->currentText(), text);
            QVERIFY(!choice->hasFocus());
        }
        // Tabbed or clicked into, the box is the user's to turn.
        if (qobject_cast<CComboBoxSetting *>(setting) && choice->count() > 1) {
            choice->setFocus(Qt::TabFocusReason);
            QVERIFY(choice->hasFocus());
            WidgetProbe::turnWheel(choice, index + 1 < choice->count() ? -1 : 1);
            QVERIFY(choice->currentIndex() != index);
        }
    }

    // Tab walks the page's controls and never the window's own title bar
    // buttons, and every control it reaches looks different with the focus.
    void everyTabStopShowsAMark_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("scanning page") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(0);
        });
        QTest::newRow("advertising page") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(1);
        });
        QTest::newRow("connection page") << Opener([](ProgramScene &scene) { scene.openConnection(); });
        QTest::newRow("central CIS page") << Opener([](ProgramScene &scene) { scene.openCentralCis(); });
        QTest::newRow("BIG receiver page") << Opener([](ProgramScene &scene) { scene.openBigReceiver(); });
        QTest::newRow("LCP test page") << Opener([](ProgramScene &scene) { scene.tab->on_toolButton_lcp_clicked(); });
    }

    void everyTabStopShowsAMark()
    {
        QFETCH(Opener, open);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QApplication::setActiveWindow(scene.window.get());
        QVERIFY(QTest::qWaitForWindowActive(scene.window.get()));
        // From the page's first control on, as a user who clicked into it.
        QWidget *first = firstStopIn(scene.tab->pageTabWidget()->currentWidget());
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());

        const TabRound round = walkRound(false);
        QVERIFY2(round.titleBar.isEmpty(), qPrintable(round.titleBar.join(QStringLiteral(", "))));
        QVERIFY2(round.kept.isEmpty(), qPrintable(QStringLiteral("Tab kept the focus: ") + round.kept.join(QStringLiteral(", "))));
        const QVector<QWidget *> &stops = round.stops;
        QVERIFY(stops.size() > 3);

        QStringList unmarked;
        for (QWidget *stop : qAsConst(stops)) {
            QWidget *other = stop == stops.first() ? stops.last() : stops.first();
            stop->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(stop->hasFocus());
            const QImage focused = looks(stop);
            other->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(!stop->hasFocus());
            if (looks(stop) == focused)
                unmarked << QStringLiteral("%1 \"%2\" in \"%3\"")
                                .arg(QLatin1String(stop->metaObject()->className()), stop->objectName(),
                                     stop->parentWidget()->objectName());
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no focus mark: ") + unmarked.join(QStringLiteral(", "))));
    }

    // Tab and Shift+Tab go once round every place's chain, and no stop keeps
    // the focus: a box that takes no Tab character lets it move on.
    void tabMovesOnFromEveryStop_data()
    {
        QTest::addColumn<Place>("place");
        const auto page = [](std::function<QWidget *(ProgramScene &)> open) { return Place{open, {}, {}}; };
        const auto dialog = [](std::function<void(ProgramScene &)> open,
                               std::function<QWidget *(QWidget *)> inDialog = {}) {
            return Place{{}, open, inDialog};
        };
        const auto advertisingSet = [](const QString &type, const char *peerAddress) {
            return [type, peerAddress](ProgramScene &scene) -> QWidget * {
                scene.openAdvertisingSet(type);
                QWidget *advertising = scene.tab->advertisingPage();
                AdvPageDriver::press(advertising, 0);
                return box(scene, shown(AdvPageDriver::shownForm(advertising), QLatin1String(peerAddress)), peerAddress);
            };
        };
        QTest::newRow("scanning page") << page([](ProgramScene &scene) -> QWidget * {
            scene.tab->pageTabWidget()->setCurrentIndex(0);
            return nullptr;
        });
        QTest::newRow("advertising page, legacy set")
            << page(advertisingSet(QStringLiteral("Legacy Advertising"), "le_peeraddr"));
        QTest::newRow("advertising page, extended set")
            << page(advertisingSet(QStringLiteral("Extended Advertising"), "le_epeeraddr"));
        QTest::newRow("advertising page, periodic set")
            << page(advertisingSet(QStringLiteral("Periodic Advertising"), "le_periodicadvdatda"));
        QTest::newRow("connection page, GATT, Device Name") << page(gattDeviceName);
        QTest::newRow("connection page, GATT console, a write") << page([](ProgramScene &scene) -> QWidget * {
            ConnectionPage *connection = scene.openConnection();
            auto *gatt = connection ? connection->findChild<CGattWidget *>() : nullptr;
            if (!gatt)
                return nullptr;
            gatt->findChild<QTabWidget *>(QStringLiteral("gattTabWidget"))->setCurrentIndex(1);
            CGattCmdDlg *console = gatt->commandConsole();
            auto *tree = console->findChild<QTreeView *>(QStringLiteral("treeViewMsg"));
            // The command, not a group of its name.
            QModelIndex write;
            const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("Write Characteristic Value"), -1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            for (const QModelIndex &index : found) {
                if (index.parent().isValid())
                    write = index;
            }
            if (!write.isValid())
                return nullptr;
            tree->expand(write.parent());
            tree->scrollTo(write);
            QTest::qWait(20);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(write).center());
            QTest::qWait(20);
            const auto values = console->findChildren<CValidateTextEdit *>();
            for (CValidateTextEdit *value : values) {
                if (value->isVisible())
                    return value;
            }
            return box(scene, nullptr, "Value box of the write");
        });
        QTest::newRow("connection page, GAP") << page([](ProgramScene &scene) { return connectionSideTab(scene, 1); });
        QTest::newRow("connection page, L2CAP channel") << page([](ProgramScene &scene) -> QWidget * {
            connectionSideTab(scene, 2);
            auto *l2cap = scene.page<ConnectionPage>()->findChild<CL2capWidget *>();
            ModalAnswerer answerer;
            answerer.answerWith([](QWidget *modal) {
                L2capRig::setFormField(modal, QStringLiteral("LE PSM"), QStringLiteral("128"));
                L2capRig::setFormField(modal, QStringLiteral("Local CID"), QStringLiteral("64"));
                modal->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
            });
            l2cap->on_toolButtonAdd_clicked();
            if (!QTest::qWaitFor([l2cap] { return l2cap->openChannels().contains(QStringLiteral("64")); }, 30000))
                scene.failures << QStringLiteral("no channel opened");
            QTest::qWait(50);
            return box(scene, shown(l2cap, QStringLiteral("textEditTX")), "Transmit Data box");
        });
        QTest::newRow("central CIS page and its ISO panel") << page([](ProgramScene &scene) -> QWidget * {
            // A CIS is made on a connection.
            scene.openConnection();
            CCigCisWidget *cis = scene.openCentralCis();
            if (!cis)
                return nullptr;
            cis->cisModel()->setData(cis->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            scene.clickAndAnswer(cis, "toolButton_createCIS", QStringLiteral("pushButton_ok"));
            return sendDataOfTheFirstStream(scene, cis, "CIStableView");
        });
        QTest::newRow("BIG receiver page") << page([](ProgramScene &scene) -> QWidget * {
            scene.openBigReceiver();
            return nullptr;
        });
        QTest::newRow("BIG broadcaster page and its ISO panel") << page([](ProgramScene &scene) -> QWidget * {
            QWidget *big = scene.openBigBroadcaster();
            if (!big)
                return nullptr;
            pressRow(big->findChild<QTableView *>(QStringLiteral("tableView_BIG")), 0);
            scene.click(big, "toolButton_createBIG");
            return sendDataOfTheFirstStream(scene, big, "tableView_BIS");
        });
        QTest::newRow("LCP test page") << page([](ProgramScene &scene) -> QWidget * {
            scene.tab->on_toolButton_lcp_clicked();
            return nullptr;
        });
        QTest::newRow("IDT test page") << page([](ProgramScene &scene) -> QWidget * {
            scene.tab->on_toolButton_idt_clicked();
            return nullptr;
        });
        QTest::newRow("settings, Identity Address") << dialog(
            [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_configureSettings"); },
            [](QWidget *modal) { return settingPage(modal, QStringLiteral("identity_addr")); });
        QTest::newRow("settings, Local Irk") << dialog(
            [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_configureSettings"); },
            [](QWidget *modal) { return settingPage(modal, QStringLiteral("key")); });
        QTest::newRow("Create COC") << dialog([](ProgramScene &scene) {
            connectionSideTab(scene, 2);
            scene.page<ConnectionPage>()->findChild<CL2capWidget *>()->on_toolButtonAdd_clicked();
        });
        QTest::newRow("Register PSM") << dialog([](ProgramScene &scene) { scene.click(scene.tab, "toolButton_registerPSM"); });
        QTest::newRow("Get RPA Address") << dialog([](ProgramScene &scene) { scene.click(scene.tab, "toolButton_address"); },
                                                   [](QWidget *modal) { return shown(modal, QStringLiteral("lineEditPeerIdentityAddress")); });
        for (const int listType : {0, 2}) {
            QTest::addRow("Add Device, list %d", listType) << dialog(
                [listType](ProgramScene &scene) {
                    scene.tab->pageTabWidget()->setCurrentIndex(0);
                    auto *type = scene.tab->connectionWidget()->findChild<QComboBox *>(QStringLiteral("deviceListType"));
                    type->setCurrentIndex(listType);
                    scene.click(scene.tab->connectionWidget(), "deviceListAdd");
                },
                [](QWidget *modal) { return shown(modal, QStringLiteral("lineEdit_addr")); });
        }
        QTest::newRow("BIG parameters, BroadcastCode") << dialog(
            [](ProgramScene &scene) {
                scene.tab->on_slaveBIGSucceed(1);
                scene.click(scene.page<SlaveBIGWidget>(), "toolButton_addBIG");
            },
            [](QWidget *modal) -> QWidget * {
                const auto edits = modal->findChildren<CValidateLineEdit *>();
                for (CValidateLineEdit *edit : edits) {
                    if (edit->getSubType() == QLatin1String("littleEnd"))
                        return edit;
                }
                return nullptr;
            });
    }

    void tabMovesOnFromEveryStop()
    {
        QFETCH(Place, place);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QApplication::setActiveWindow(scene.window.get());
        QVERIFY(QTest::qWaitForWindowActive(scene.window.get()));

        // Walks both ways from `start`, or from the first control of `scope`.
        struct Walked
        {
            int stops[2] = {0, 0};
            QStringList kept;
            bool started = false;
        } walked;
        const auto walk = [&walked](QWidget *scope, QWidget *start) {
            for (const bool backwards : {false, true}) {
                QWidget *first = start ? start : firstStopIn(scope);
                if (!first)
                    return;
                QApplication::setActiveWindow(first->window());
                first->setFocus(Qt::TabFocusReason);
                if (!QTest::qWaitFor([first] { return first->hasFocus(); }, 30000))
                    return;
                walked.started = true;
                const TabRound round = walkRound(backwards);
                walked.stops[backwards] = round.stops.size();
                for (const QString &kept : round.kept)
                    walked.kept << (backwards ? QStringLiteral("Shift+Tab: ") : QStringLiteral("Tab: ")) + kept;
            }
        };

        if (place.open) {
            QWidget *start = place.open(scene);
            QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
            walk(scene.tab->pageTabWidget()->currentWidget(), start);
        } else {
            ModalAnswerer answerer;
            answerer.answerWith([&](QWidget *modal) {
                if (!QTest::qWaitForWindowExposed(modal))
                    scene.failures << QStringLiteral("the dialog was never shown");
                QWidget *start = place.inDialog ? place.inDialog(modal) : nullptr;
                if (place.inDialog && !start)
                    scene.failures << QStringLiteral("the box to start from is not in the dialog");
                walk(modal, start);
                if (auto *shownDialog = qobject_cast<QDialog *>(modal))
                    shownDialog->reject();
            });
            place.dialog(scene);
            QVERIFY(answerer.waitUntilAnswered());
            QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        }
        QVERIFY2(walked.started, "no control to start from");
        QVERIFY2(walked.kept.isEmpty(), qPrintable(QStringLiteral("kept the focus: ") + walked.kept.join(QStringLiteral(", "))));
        QVERIFY(walked.stops[0] > 1);
        QVERIFY(walked.stops[1] > 1);
    }

    // A Space meant for the page never reaches the window's own buttons, and
    // neither does the focus in any flat dialog.
    void titleBarButtonsTakeNoFocus()
    {
        ProgramScene scene;
        QVERIFY(scene.exposed);
        for (const char *name : {"m_btnMin", "m_btnMax", "m_btnClose"}) {
            auto *button = WidgetProbe::child<QToolButton>(scene.window.get(), name);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
        CFlatDialog dialog(QStringLiteral("Title"));
        QCOMPARE(WidgetProbe::child<QToolButton>(&dialog, "m_tbClose")->focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestWheelAndKeys)
#include "tst_wheelandkeys.moc"
