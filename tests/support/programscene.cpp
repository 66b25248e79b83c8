/*
 * Builds the whole main window on a simulated dongle that answers for every feature, connects its
 * first dongle tab, and offers steps that bring up pages by clicking their buttons and answering
 * the dialogs they open. Each step adds what went wrong to `failures` rather than stopping, so one
 * scene can go through many steps. checkModal hands a dialog to `inspect` and keeps the findings
 * in modalFindings. ActiveProgramScene adds scanning and makes the window the active one.
 */
#include "programscene.h"

#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "masterbigwidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_big.h"
#include "simbehaviour_gatt.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_l2cap.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "slavebigwidget.h"
#include "textcutfinder.h"
#include "treemodel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QTableView>
#include <QtTest>

ProgramScene::ProgramScene(const QSize &screen)
    : screenSize(screen),
      inspect(TextCutFinder::cutsIn)
{
    // Every behaviour is installed before the tab opens the port below.
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);
    installListsBehaviour(dongle);
    installAdvertisingBehaviour(dongle);
    installL2capBehaviour(dongle);
    installBigBehaviour(dongle);
    GattBehaviour::install(dongle);
    // The highest handle a CIS can get.
    IsoBehaviour::install(dongle)->setFirstHandle(0x0EFF);
    window = std::make_unique<MainWindow>();
    window->show();
    exposed = QTest::qWaitForWindowExposed(window.get());
    tab = window->firstDongleWidget();
    // initWidgets runs only when the tab has not set up its widgets yet.
    if (!tab->isInitialized())
        tab->initWidgets();
    tab->heartBeat()->setInterval(60000);
    tab->link()->setSendInterval(2);
    started = tab->link()->openPort(dongle.portPath()) == 0;
    tab->onConnectionStatusChanged(true);
    // No wait when the port did not open; otherwise the tab has up to 30 s to report device type
    // 1.
    started = started && QTest::qWaitFor([this] { return tab->deviceType() == 1; }, 30000);
}

void ProgramScene::click(QWidget *scope, const char *button)
{
    // A null scope is recorded as a missing button, as a button not found by object name among its
    // descendants is.
    auto *found = scope ? scope->findChild<QAbstractButton *>(QLatin1String(button)) : nullptr;
    if (found)
        found->click();
    else
        failures << QStringLiteral("no button %1").arg(QLatin1String(button));
}

void ProgramScene::clickAndAnswer(QWidget *scope, const char *button, const QString &answer)
{
    // The answer is queued before the click because the dialog runs modal inside it.
    ModalAnswerer answerer;
    answerer.click(answer);
    click(scope, button);
    if (!answerer.waitUntilAnswered())
        failures << QStringLiteral("no dialog after %1").arg(QLatin1String(button));
    // The answerer's own failures, such as a missing button or a time-out, join the scene's.
    failures << answerer.failures();
}

QWidget *ProgramScene::checkModal(const std::function<void()> &open)
{
    ModalAnswerer answerer;
    // The action closes the modal itself, as answerWith requires: reject for a QDialog, close for
    // any other widget.
    answerer.answerWith([this](QWidget *modal) {
        if (!QTest::qWaitForWindowExposed(modal))
            failures << QStringLiteral("the dialog was never shown");
        modalFindings = inspect(modal);
        modalChecked = true;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    open();
    answerer.waitUntilAnswered();
    return nullptr;
}

ConnectionPage *ProgramScene::openConnection()
{
    // A connection event from the dongle; the scene then waits up to 30 s for a ConnectionPage to
    // appear.
    dongle.sendUplink(ListsBehaviour::connectionEvent(0, 0, QByteArray::fromHex("c1c2c3c4c5c6"), 0, 0));
    if (!QTest::qWaitFor([this] { return page<ConnectionPage>() != nullptr; }, 30000))
        failures << QStringLiteral("no connection page");
    return page<ConnectionPage>();
}

CGattWidget *ProgramScene::discoverAttributes(QWidget *connection)
{
    auto *gatt = connection ? connection->findChild<CGattWidget *>() : nullptr;
    // With no GATT widget the click records "no button", and the check below adds "no attributes
    // discovered".
    click(gatt, "toolButton_dicoverAllAttr");
    // More than two rows in the tree model count as discovered.
    if (!gatt || !QTest::qWaitFor([gatt] { return gatt->treeModel()->rowCount() > 2; }, 30000)) {
        failures << QStringLiteral("no attributes discovered");
        return nullptr;
    }
    click(gatt, "toolButton_expandAll");
    return gatt;
}

CCigCisWidget *ProgramScene::openCentralCis()
{
    // Adds a CIG, then a CIS, answering each dialog with pushButton_ok, and sets the CIG; value(0)
    // gives an empty record when the list is empty, so no record counts as not set.
    tab->connectionWidget()->on_buttonCIGCIS_clicked();
    auto *cis = page<CCigCisWidget>();
    clickAndAnswer(cis, "toolButton_AddCIG", QStringLiteral("pushButton_ok"));
    clickAndAnswer(cis, "toolButton_AddCIS", QStringLiteral("pushButton_ok"));
    click(cis, "toolButton_setCIG");
    if (!cis || !QTest::qWaitFor([cis] { return !cis->cisModel()->records().value(0).cisHandle.isEmpty(); }, 30000))
        failures << QStringLiteral("the CIG was not set");
    return cis;
}

QWidget *ProgramScene::openBigReceiver()
{
    tab->on_masterBIGSucceed(3);
    auto *big = page<MasterBIGWidget>();
    clickAndAnswer(big, "toolButton_addBIG", QStringLiteral("pushButton_ok"));
    // The first BIG is made current in the view and passed to the page's change handler before a
    // BIS is added to it.
    if (big && big->bigModel()->rowCount() > 0) {
        big->findChild<QTableView *>(QStringLiteral("tableView_BIG"))->setCurrentIndex(big->bigModel()->index(0, 0));
        big->on_BIGTableView_changed(big->bigModel()->index(0, 0));
    }
    clickAndAnswer(big, "toolButton_addBIS", QStringLiteral("pushButton_ok"));
    return big;
}

QWidget *ProgramScene::openBigBroadcaster()
{
    tab->on_slaveBIGSucceed(1);
    auto *big = page<SlaveBIGWidget>();
    clickAndAnswer(big, "toolButton_addBIG", QStringLiteral("pushButton_ok"));
    return big;
}

QWidget *ProgramScene::openAdvertisingSet(const QString &type)
{
    QWidget *advertising = tab->advertisingPage();
    ModalAnswerer answerer;
    // The action picks the type when the combo is there and presses PB_AddAdv.
    answerer.answerWith([this, type](QWidget *modal) {
        auto *types = modal->findChild<QComboBox *>(QStringLiteral("comboBox_AdvType"));
        if (types)
            types->setCurrentText(type);
        click(modal, "PB_AddAdv");
    });
    click(advertising, "btnAddAdvList");
    answerer.waitUntilAnswered();
    // Shows the second page tab and returns the whole window, not the advertising page.
    tab->pageTabWidget()->setCurrentIndex(1);
    return window.get();
}

ActiveProgramScene::ActiveProgramScene()
{
    // Installed after the base constructor has already opened the port; `active` tells whether the
    // window became active.
    installScanBehaviour(dongle);
    window->activateWindow();
    active = QTest::qWaitForWindowActive(window.get());
}
