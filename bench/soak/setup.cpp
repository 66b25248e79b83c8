/*
 * Sets up each dongle tab by driving the widgets the way a user would. setUp adds a Tab, attaches
 * a line counter and delivery counters, and opens the tab's port. It then waits for the device
 * type and the log panes. A "Slave" tab stops there and only sets up advertising. Every other tab
 * starts a scan, has its simulated dongle connect a steady peer, then sets up GATT, an L2CAP
 * channel, a CIS and advertising, in that order. Each step waits, up to a timeout, for the
 * interface to show its result, and the first step that times out ends setUp with false. The
 * buttons and pages stored in the Tab here are what the later ticks click.
 */
#include "soak.h"

#include "advertisingpages.h"
#include "advrig.h"
#include "benchprobe.h"
#include "cadvbasewidget.h"
#include "cgattwidget.h"
#include "cl2capwidget.h"
#include "cconnectionwidget.h"
#include "framebuilder.h"
#include "l2caprig.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "simbehaviour_gatt.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_scan.h"
#include "slaveciswidget.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QTextEdit>
#include <QTreeView>

#include <cstdio>

namespace SoakBench {

bool Soak::setUp(int index)
{
    // The Tab is added before anything can fail, so a tab that fails setup still stays in m_tabs.
    // Each Tab is allocated on its own, so its address stays valid as m_tabs grows.
    m_tabs.push_back(std::make_unique<Tab>());
    Tab &tab = *m_tabs.back();
    tab.index = index;
    // With five dongles in the Mixed plan, only index 4 gets the Slave activity. With a single
    // dongle, no tab does.
    const bool lastOfSeveral = index == m_count - 1 && m_count > 1;
    if (m_plan == Plan::Slave || (m_plan == Plan::Mixed && lastOfSeveral))
        tab.activity = Activity::Slave;
    // The main window comes with its first tab, as the program starts.
    tab.widget = m_mainWindow ? m_mainWindow->firstDongleWidget()
                              : new MainDongleWidget(QStringLiteral("Soak%1").arg(index + 1));
    tab.drops = new DropLines;
    tab.widget->logManager()->addLogger(tab.drops);
    // The main window's first tab may already be initialized, so widgets are built only when they
    // are not.
    if (!tab.widget->isInitialized())
        tab.widget->initWidgets();
    // Only the bare tab widget needs the page added; the main window already holds it.
    if (!m_mainWindow)
        m_window.addTab(tab.widget, tab.widget->dongleName());
    dongleTabs()->setCurrentWidget(tab.widget);
    // Counted from the start: whatever the dongle streams is counted too.
    countDeliveries(tab);
    followConnections(tab);
    CMsg *link = tab.widget->link();
    // Any nonzero result from openPort counts as a failure.
    if (link->openPort(m_dongles.ports().at(index)) != 0) {
        std::fprintf(stderr, "%s did not open\n", qPrintable(m_dongles.ports().at(index)));
        return false;
    }
    tab.widget->onConnectionStatusChanged(true);
    if (!waitFor("the dongle's device type", [&] { return tab.widget->deviceType() == 1; }))
        return false;
    // The dongle log's pane is made when first looked at.
    showLog(tab, QStringLiteral("tab_dongleLog"));
    // findPanes is retried on each check until both panes exist.
    if (!waitFor("the dongle log's pane", [&] { return findPanes(tab); }))
        return false;
    showLog(tab, QStringLiteral("tab_toolLog"));
    if (tab.activity == Activity::Slave) {
        m_dongles.tell(QStringLiteral("still %1").arg(index));
        return setUpAdvertising(tab);
    }

    // Scanning.
    CConnectionWidget *scanning = tab.widget->connectionWidget();
    // The steady peer is connected only after scanning has been seen to start.
    scanning->findChild<QToolButton *>(QStringLiteral("buttonScan"))->click();
    if (!waitFor("the scan", [&] { return scanning->isScanning(); }))
        return false;

    // The peer that stays.
    m_dongles.tell(QStringLiteral("connect %1 %2").arg(index).arg(peerAddress(index, 0)));
    // The connection shows up as a CLayerWidget page. The first such page becomes the steady one.
    if (!waitFor("the steady connection", [&] { return !pagesOf<CLayerWidget>(tab.widget).isEmpty(); }))
        return false;
    tab.steady = pagesOf<CLayerWidget>(tab.widget).first();
    // The steps short-circuit, so a failed step skips all the steps after it.
    return setUpGatt(tab) && setUpChannel(tab) && setUpCis(tab) && setUpAdvertising(tab);
}

// Walks up from the page to the nearest QTabWidget ancestor and selects the page there. If the
// page or such an ancestor is missing, nothing changes.
void Soak::showLog(Tab &tab, const QString &name)
{
    QWidget *page = tab.widget->findChild<QWidget *>(name);
    for (QWidget *parent = page ? page->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
            tabs->setCurrentWidget(page);
            return;
        }
    }
}

// Panes are told apart by their title text, and a match can be filled in on a later call. The
// result is true only when both panes have been found.
bool Soak::findPanes(Tab &tab)
{
    for (CLogWidget *pane : tab.widget->findChildren<CLogWidget *>()) {
        if (pane->m_label_title->text() == QLatin1String("Tool Log"))
            tab.toolLog = pane;
        else if (pane->m_label_title->text() == QLatin1String("Dongle Log"))
            tab.dongleLog = pane;
    }
    return tab.toolLog && tab.dongleLog;
}

// Each frame kind is recognised by the first three bytes of a frame encoded by the simulators' own
// builders. Every dongle log line is counted, whatever its content.
void Soak::countDeliveries(Tab &tab)
{
    const QByteArray report = ScanBehaviour::advertisingReport(SimAdvertiser()).left(3);
    const QByteArray notification = GattBehaviour::notificationEvent(0, 1, "x", false).left(3);
    const QByteArray iso = IsoBehaviour::receiveIsoData(CisHandle, 0, 0, 0, "x").left(3);
    Tab *counted = &tab;
    CMsg *link = tab.widget->link();
    QObject::connect(link, &CMsg::sig_rcvGapMsg, [counted, report](const QByteArray &frame) {
        if (frame.startsWith(report))
            ++counted->delivered[Reports];
    });
    QObject::connect(link, &CMsg::sig_rcvGattMsg, [counted, notification](const QByteArray &frame) {
        if (frame.startsWith(notification))
            ++counted->delivered[Notifications];
    });
    QObject::connect(link, &CMsg::sig_rcvBIGCIGMsg, [counted, iso](const QByteArray &frame) {
        if (frame.startsWith(iso))
            ++counted->delivered[IsoData];
    });
    QObject::connect(link, &CMsg::sig_rcvDongleLog, [counted](const QByteArray &) {
        ++counted->delivered[DongleLines];
    });
}

// The peer's attributes found, and one that can be written shown.
bool Soak::setUpGatt(Tab &tab)
{
    CGattWidget *gatt = tab.steady->gattWidget();
    gatt->findChild<QToolButton *>(QStringLiteral("toolButton_dicoverAllAttr"))->click();
    auto *tree = gatt->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *write = gatt->findChild<QPushButton *>(QStringLiteral("pb_write"));
    // A depth-first walk: each row is pressed in turn, and the walk stops at the first press that
    // enables the write button. A std::function is used so the lambda can call itself.
    const std::function<bool(const QModelIndex &)> pressWritable = [&](const QModelIndex &parent) {
        QAbstractItemModel *model = tree->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            emit tree->pressed(index);
            if (write->isEnabled() || pressWritable(index))
                return true;
        }
        return false;
    };
    // The whole walk is repeated on every check, until the tree holds an attribute that can be
    // written.
    if (!waitFor("a writable attribute", [&] { return pressWritable(QModelIndex()); }))
        return false;
    // The value to write is NotifiedBytes identical bytes, given as hex text.
    gatt->findChild<QTextEdit *>(QStringLiteral("textEdit_value"))
        ->setPlainText(QString::fromLatin1(QByteArray(NotifiedBytes, '\x5A').toHex()));
    tab.write = write;
    return true;
}

bool Soak::setUpChannel(Tab &tab)
{
    auto *channels = tab.steady->findChild<CL2capWidget *>();
    // The answerer is set up before the add click, because that click opens the dialog it fills
    // in.
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *dialog) {
        L2capRig::setFormField(dialog, QStringLiteral("LE PSM"), QStringLiteral("128"));
        L2capRig::setFormField(dialog, QStringLiteral("Local CID"), QString::number(ChannelCid));
        L2capRig::setFormField(dialog, QStringLiteral("MTU"), QStringLiteral("512"));
        L2capRig::setFormField(dialog, QStringLiteral("MPS"), QStringLiteral("247"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    channels->on_toolButtonAdd_clicked();
    const QString key = QString::number(ChannelCid);
    if (!answerer.waitUntilAnswered()
        || !waitFor("the L2CAP channel", [&] { return channels->openChannels().contains(key); }))
        return false;
    tab.sdu = channels->sduWidget(key);
    // Byte i holds i, wrapping through char, so the SDU counts 0, 1, 2 and so on.
    QByteArray sdu(SduBytes, '\0');
    for (int i = 0; i < SduBytes; ++i)
        sdu[i] = char(i);
    tab.sdu->findChild<QTextEdit *>(QStringLiteral("textEditTX"))->setPlainText(QString::fromLatin1(sdu.toHex()));
    tab.sendSdu = tab.sdu->findChild<QPushButton *>(QStringLiteral("pushButtonSend"));
    return true;
}

bool Soak::setUpCis(Tab &tab)
{
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("pushButton_accept"));
    // The simulated dongle is told the tab index, the steady page's condix and the CIS handle. The
    // answerer accepts the request dialog this raises.
    m_dongles.tell(QStringLiteral("cis %1 %2 %3").arg(tab.index).arg(tab.steady->condix()).arg(CisHandle));
    if (!answerer.waitUntilAnswered()
        || !waitFor("the CIS page", [&] { return !pagesOf<SlaveCISWidget>(tab.widget).isEmpty(); }))
        return false;
    tab.cis = pagesOf<SlaveCISWidget>(tab.widget).first();
    return true;
}

bool Soak::setUpAdvertising(Tab &tab)
{
    QWidget *page = tab.widget->advertisingPage();
    QTabWidget *pages = tab.widget->pageTabWidget();
    // Selects the tab that holds the advertising page. If its parent is not one of the tabs, index
    // 1 is selected instead.
    pages->setCurrentIndex(pages->indexOf(page->parentWidget()) >= 0 ? pages->indexOf(page->parentWidget()) : 1);
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_AdvType"))
            ->setCurrentText(QStringLiteral("Legacy Advertising"));
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_AdvIndex"))->setCurrentText(QStringLiteral("0"));
        dialog->findChild<QPushButton *>(QStringLiteral("PB_AddAdv"))->click();
    });
    page->findChild<QToolButton *>(QStringLiteral("btnAddAdvList"))->click();
    if (!answerer.waitUntilAnswered())
        return false;
    AdvForms::apply(AdvPageDriver::shownForm(page), {QStringLiteral("adv:Complete Local Name=soak")});
    AdvPageDriver::press(page, 0);
    tab.advertise = page->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    tab.advertiseText = tab.advertise->text();
    // The first page is selected again once advertising is set up.
    pages->setCurrentIndex(0);
    return true;
}

} // namespace SoakBench
