/*
 * The per-dongle tab: it owns the dongle's link core and settings, routes the dongle's uplink
 * frames through the router to the handlers in m_dispatcher, and hosts the dynamic pages
 * (connections, CIG, BIG and test pages) in m_tabs with a close button each. The constructor loads
 * the settings description and, only if that works, marks the tab operational, subscribes to the
 * link and builds the firmware downloader. initWidgets then builds the scanning page, logs and PSM
 * dialog once, and the advertising page waits until its tab is first shown. Opening a port sends a
 * reset, and the dongle's reset event clears every page and request and queries the device again.
 * The destructor stops what the tab started and closes the port before it deletes the pages.
 */
#include "maindonglewidget.h"
#include "ui_maindonglewidget.h"

#include "buttonhold.h"
#include "caboutdialog.h"
#include "ccommand.h"
#include "cconnectionwidget.h"
#include "cheartbeat.h"
#include "cflatmessage.h"
#include "clogwidget.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cselectdongledialog.h"
#include "csettingdialog.h"
#include "dongletitle.h"
#include "getinfodlg.h"
#include "lazypane.h"
#include "logmanager.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "resolveaddressdialog.h"
#include "textbrowserlogger.h"
#include "widgetresources.h"
#include "windowopener.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace {

// Returns a reference to one function-local static, so every tab reads the same path and
// setSettingsDescriptionPath changes it for all of them.
QString &settingsDescription()
{
    // The leading colon makes this a Qt resource path, built into the program, until
    // setSettingsDescriptionPath replaces it.
    static QString path = QStringLiteral(":/config/resources/conf/sample_config_5_0.xml");
    return path;
}

} // namespace

const QString MainDongleWidget::CloseQuestionKind = QStringLiteral("close the tab");

MainDongleWidget::MainDongleWidget(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_core(name)
    , ui(new Ui::MainDongleWidget)
    , m_dispatcher(this, m_wire)
    , m_wire(link(), logManager(), staticMetaObject.className())
    , m_configuration(m_wire, settingsMap())
    , m_name(name)
    , m_pending(m_wire)
{
    ui->setupUi(this);
    // The boxes of this tab's pages name the dongle.
    DongleTitle::setName(this, m_name);
    // Shown once the tab knows it has no port; an inactive tab never has one.
    ui->frame_noPort->hide();
    // Labels a pending request by its handle alone and ignores the first argument: handle 5 reads
    // "CIS 5".
    m_pending.setSubject([](const QString &, quint64 handle) { return QStringLiteral("CIS %1").arg(handle); });

    m_tabs.setTabWidget(ui->tabWidget, logManager(), &link()->router());
    connect(heartBeat(), &CHeartBeat::dead, this, &MainDongleWidget::on_deviceDead);
    connect(link(), &CMsg::sig_portLost, this, &MainDongleWidget::onPortLost);

    // The same path is read again by the settings dialog, so changing it between the two reads
    // gives the dialog a different description from the one the defaults came from.
    if (!m_core.loadDefaults(settingsDescription())) {
        // Without its settings the tab cannot configure a dongle: it stays
        // inert, and says so.
        logLine(QStringLiteral("MainDongleWidget::MainDongleWidget, the settings description %1 cannot be "
                               "loaded; dongle %2 stays inactive.")
                    .arg(settingsDescription(), m_name),
                LogLevel::Error);
        // The early return skips the final onConnectionStatusChanged(false), so the toolbar is
        // switched off here. The link subscriptions are skipped too, so no frame reaches this tab.
        setToolBarEnabled(false);
        ui->toolButton_selectDongle->setEnabled(false);
        return;
    }
    // Set only once the defaults are loaded. initWidgets, buildAdvertisingPage, onRcvMsg and the
    // toolbar all check it.
    m_operational = true;

    // Extra space is shared 7 to 3 between the splitter's first and second panes, so the first
    // pane gets 70 percent of it.
    ui->splitter->setStretchFactor(0, 7);
    ui->splitter->setStretchFactor(1, 3);
    ui->tabWidget->setCurrentIndex(0);

    UplinkRouter &router = link()->router();
    // The spare signal brings the profile layer and the CIS requests.
    for (const UplinkRouter::LayerSignal layer : {&CMsg::sig_rcvCommonMsg, &CMsg::sig_rcvL2capMsg, &CMsg::sig_rcvGapMsg,
                                                  &CMsg::sig_rcvSmMsg, &CMsg::sig_rcvRfuMsg})
        router.subscribe(UplinkRouter::Rank::DongleTab, layer, this, &MainDongleWidget::onRcvMsg);
    router.subscribe(UplinkRouter::Rank::DongleTab, &CMsg::sig_rcvDongleLog, this, &MainDongleWidget::onRcvDongleLog);
    // Frames the router drops on this signal come back as a count to onDongleLogDropped, which
    // leaves a marker in the dongle log.
    router.subscribeDrops(UplinkRouter::Rank::DongleTab, &CMsg::sig_rcvDongleLog, this,
                          &MainDongleWidget::onDongleLogDropped);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainDongleWidget::onTabWidgetCurrentChanged);

    registerHandlers();

    // Parented to this, so Qt deletes it with the tab. Its timer's timeout drives on_reConnect.
    m_reconnect = new FirmwareReconnect(link(), logManager(), this);
    connect(m_reconnect->timer(), &QTimer::timeout, this, &MainDongleWidget::on_reConnect);
    // openTestPage only emits these signals; the page is opened here, through onOpenLCP and
    // onOpenIDT.
    connect(this, &MainDongleWidget::sig_OpenLCP, this, &MainDongleWidget::onOpenLCP);
    connect(this, &MainDongleWidget::sig_OpenIDT, this, &MainDongleWidget::onOpenIDT);
    // Parented to the toolbar and hidden until a download runs.
    m_downloadProgress = new QProgressBar(ui->toolBar);
    m_downloadProgress->setObjectName(QStringLiteral("downloadProgress"));
    m_downloadProgress->setMaximumWidth(220);
    m_downloadProgress->hide();
    ui->horizontalLayout_8->addWidget(m_downloadProgress);
    // Null when no layer registers a downloader. setToolBarEnabled then keeps the download button
    // off, and none of these connections are made.
    m_downloader = PageRegistry::create<PageKind::FirmwareDownloader>(pageContext());
    if (m_downloader) {
        connect(m_downloader, &FirmwareLoader::sig_heartBeatRestart, this, &MainDongleWidget::on_downLoad_finished);
        connect(m_downloader, &FirmwareLoader::sig_downloadFailed, this, &MainDongleWidget::on_downLoad_failed);
        connect(m_downloader, &FirmwareLoader::sig_progress, this, &MainDongleWidget::onDownloadProgress);
    }
    // Starts the tab in its no-port state: the toolbar is off, the no-port frame is shown and the
    // heartbeat is stopped.
    onConnectionStatusChanged(false);
}

MainDongleWidget::~MainDongleWidget()
{
    // What the tab started on the dongle is stopped while its link lives: closePort waits for the stop frames.
    const bool stoppingPages = !m_tabs.pagesWithClosingStep().isEmpty();
    // stopActivity is the left operand, so it runs whatever the page list holds.
    if (stopActivity() || stoppingPages)
        closePort();
    // Pages first: they use the link, the settings and the log manager.
    // Deleting a page moves the current tab; nothing may be built now.
    ui->tabWidget->disconnect(this);
    m_tabs.deleteAll();
    // The QPointers give null for anything already deleted or never built, and deleting null does
    // nothing.
    delete m_connectionWidget.data();
    delete m_advertisingPage.data();
    delete m_psmDialog.data();
    delete m_calibrationDialog.data();
    delete m_downloader;
    delete m_selectDialog;
    delete m_toolLog;
    delete m_dongleLog;
    // The Ui object only holds pointers to widgets that are children of this tab, so it can go
    // last.
    delete ui;
}

void MainDongleWidget::registerHandlers()
{
    using Form = PageWire::Form;
    // Handlers named by plain member pointer take the raw frame (resetEventProc,
    // deviceNameGetProc, profileGetProc). Those wrapped in UPLINK_HANDLER take a parsed
    // PageWire::Uplink, and the Form sets how that row's frame is read.
    m_dispatcher.add({
        {"CC@00@02", &MainDongleWidget::resetEventProc},
        {"DD@00@03", UPLINK_HANDLER(MainDongleWidget::deviceTypeGetProc), Form().noStatus()},
        {"DD@01@48", UPLINK_HANDLER(MainDongleWidget::bdAddressGetProc), Form().noStatus()},
        {"DD@01@5C", &MainDongleWidget::deviceNameGetProc},
        {"DD@01@60", UPLINK_HANDLER(MainDongleWidget::appearanceGetProc), Form().noStatus()},
        {"DD@01@64", UPLINK_HANDLER(MainDongleWidget::ppcpGetProc), Form().noStatus()},
        {"DD@01@6A", UPLINK_HANDLER(MainDongleWidget::channelMapSetProc)},
        {"DD@05@02", &MainDongleWidget::profileGetProc},
        {"DD@05@04", UPLINK_HANDLER(MainDongleWidget::profileSetProc)},
        {"DD@06@10", UPLINK_HANDLER(MainDongleWidget::cisRequestProc), Form().noStatus()},
        // Its pending handle is forgotten whatever its status.
        {"DD@06@03", UPLINK_HANDLER(MainDongleWidget::acceptCisProc),
         Form().completeResult().withFailures().claimedBy(this, &MainDongleWidget::awaitsCis)},
    });
}

QString MainDongleWidget::settingsDescriptionPath()
{
    return settingsDescription();
}

// Only later reads see the new path: a tab already built keeps the defaults it loaded.
void MainDongleWidget::setSettingsDescriptionPath(const QString &path)
{
    settingsDescription() = path;
}

// Built fresh for each page. dongleName points at m_name, so a later on_configDongleName rename is
// seen by the pages, which the destructor deletes before this tab.
PageContext MainDongleWidget::pageContext()
{
    PageContext context;
    context.link = link();
    context.logger = logManager();
    context.settings = settingsMap();
    context.dongleName = &m_name;
    context.parent = this;
    return context;
}

QString MainDongleWidget::portName() const
{
    return m_core.link()->getPortName();
}

CConnectionWidget *MainDongleWidget::connectionWidget() const
{
    return m_connectionWidget.data();
}

AdvertisingPage *MainDongleWidget::advertisingPage()
{
    buildAdvertisingPage();
    return m_advertisingPage.data();
}

// Builds the page lazily and once. It does nothing before initWidgets, in an inert tab, or when no
// layer registers the advertising maker, in which case the member stays null.
void MainDongleWidget::buildAdvertisingPage()
{
    if (m_advertisingPage || !m_initialized || !m_operational)
        return;
    m_advertisingPage = PageRegistry::create<PageKind::Advertising>(pageContext());
    if (!m_advertisingPage)
        return;
    ui->horizontalLayout->addWidget(m_advertisingPage);
    // At once, not on the layout's next turn: the tab is being shown now.
    m_advertisingPage->show();
    connect(m_advertisingPage, &AdvertisingPage::sig_slaveBIGSucceed, this, &MainDongleWidget::on_slaveBIGSucceed);
}

QTabWidget *MainDongleWidget::pageTabWidget() const
{
    return ui->tabWidget;
}

// True while the scanning page scans, auto-connects, syncs or holds a connection, or while the
// advertising page advertises. The settings dialog asks this through setBusyQuery.
bool MainDongleWidget::isBusy() const
{
    if (m_connectionWidget
        && (m_connectionWidget->isAutoConnecting() || m_connectionWidget->isScanning()
            || m_connectionWidget->hasConnection() || m_connectionWidget->isSyncing()))
        return true;
    return m_advertisingPage && m_advertisingPage->isAdvertising();
}

void MainDongleWidget::logLine(const QString &text, int level)
{
    logManager()->log(text, level);
}

void MainDongleWidget::initWidgets()
{
    // The flag is set before the operational check, so an inert tab also counts as initialised and
    // never builds widgets later.
    if (m_initialized)
        return;
    m_initialized = true;
    if (!m_operational)
        return;

    // Built inside the panes that hold them: moving a built form into
    // another parent restyles every widget in it.
    m_connectionWidget = new CConnectionWidget(link(), logManager(), settingsMap(), m_name, ui->tabMaster);
    // The advertising page is built when its tab is first shown (start-up
    // shows the scanning page only).
    m_psmDialog = PageRegistry::create<PageKind::PsmDialog>(pageContext());
    m_toolLog = new CLogWidget(link(), logManager(), 0, ui->tab_toolLog);

    ui->splitter->setStretchFactor(0, 7);
    ui->splitter->setStretchFactor(1, 3);
    ui->tabWidget->setCurrentIndex(0);
    // Reapplies the toolbar now that m_psmDialog exists: setToolBarEnabled only enables the PSM
    // button when the dialog is present.
    onConnectionStatusChanged(m_connected);

    ui->verticalLayout_2->addWidget(m_connectionWidget);

    connect(m_connectionWidget, &CConnectionWidget::connectSuccess, this, &MainDongleWidget::on_connectSuccess);
    connect(m_connectionWidget, &CConnectionWidget::disConnectRequest, this, &MainDongleWidget::on_disConnectRequest);
    connect(m_connectionWidget, &CConnectionWidget::disConnectRequest, this, &MainDongleWidget::onConnectionEnded);
    connect(m_connectionWidget, &CConnectionWidget::cigcisSuccess, this, &MainDongleWidget::on_cigcisSuccess);
    connect(m_connectionWidget, &CConnectionWidget::toCIGCISWidget, this, &MainDongleWidget::on_toCIGCISWidget);
    connect(m_connectionWidget, &CConnectionWidget::masterBIGSucceed, this, &MainDongleWidget::on_masterBIGSucceed);

    m_toolLog->setTitle(QStringLiteral("Tool Log"));
    // Selecting the new logger sends the tool's log lines to the Tool Log pane.
    logManager()->addLogger(new TextBrowserLogger(QStringLiteral("main_logger"), m_toolLog->getTextBrowser()));
    logManager()->selectLogger(QStringLiteral("main_logger"));
    // The dongle log's pane is made when its tab is first shown; its logger
    // keeps what the pane would have shown until then.
    QPointer<TextBrowserLogger> dongleLogger = new TextBrowserLogger(
        QStringLiteral("dongle_text_browser_logger"), nullptr, QStringLiteral("dongle_log.txt"));
    logManager()->addDongleLogger(dongleLogger);
    // Runs when the dongle log tab is first shown. Until then m_dongleLog stays null, which the
    // destructor's delete accepts.
    LazyPane::attach(ui->tab_dongleLog, [this, dongleLogger](QWidget *pane) {
        m_dongleLog = new CLogWidget(link(), logManager(), 1, pane);
        m_dongleLog->setTitle(QStringLiteral("Dongle Log"));
        ui->verticalLayout_3->addWidget(m_dongleLog);
        if (dongleLogger)
            dongleLogger->attachBrowser(m_dongleLog->getTextBrowser());
    });

    ui->verticalLayout->addWidget(m_toolLog);
}

void MainDongleWidget::setToolBarEnabled(bool enabled)
{
    // Buttons whose pages no layer registered stay off.
    ui->toolButton_configureSettings->setEnabled(enabled);
    // Each of these conditions also switches the button off when enabled is true but the page or
    // dialog behind it is absent.
    ui->toolButton_registerPSM->setEnabled(enabled && m_psmDialog);
    ui->toolButton_about->setEnabled(enabled);
    ui->toolButton_getInfo->setEnabled(enabled);
    ui->toolButton_reset->setEnabled(enabled);
    // The calibration dialog is built on its first click, so the registry's maker is checked
    // instead of the member.
    ui->toolButton_RfCalibraion->setEnabled(enabled && PageRegistry::has(PageKind::CalibrationDialog));
    ui->toolButton_address->setEnabled(enabled);
    ui->toolButton_download->setEnabled(enabled && m_downloader);
    setHostedButtonsEnabled(enabled);
    ui->tabWidget->setEnabled(enabled);
    ui->tabWidget_log->setEnabled(enabled);
}

void MainDongleWidget::setHostedButtonsEnabled(bool enabled)
{
    // A button no row names stays as the form has it: off.
    for (const HostedKind &row : PageTabs::rows()) {
        // A row with no button name is skipped; a name that matches no toolbar button is ignored.
        if (row.toolButton().isEmpty())
            continue;
        if (auto *button = ui->toolBar->findChild<QToolButton *>(row.toolButton()))
            button->setEnabled(enabled && PageRegistry::has(row.kind()));
    }
}

void MainDongleWidget::onConnectionStatusChanged(bool connected)
{
    m_connected = connected;
    // A tab without a port says so on its page, and offers its port box there.
    ui->frame_noPort->setVisible(m_operational && !connected);
    if (!m_operational) {
        setToolBarEnabled(false);
        return;
    }
    setToolBarEnabled(connected);
    // The reset's answer comes back as resetEventProc, which clears the pages and queries the
    // device.
    if (connected) {
        heartBeat()->start();
        m_wire.send(QString::fromLatin1(CMD_RESET));
        return;
    }
    heartBeat()->stop();
    // With the port gone, pages that survive a reset go back to their start without sending
    // (false). Pages that close on reset stay open here.
    for (DynamicPage *page : m_tabs.pages()) {
        if (!page->closesOnReset())
            page->resetPage(false);
    }
}

void MainDongleWidget::on_toolButton_selectDongle_clicked()
{
    // Builds the select dialog on first use.
    if (m_operational)
        ensureSelectDialog()->exec();
}

void MainDongleWidget::on_pushButton_selectPort_clicked()
{
    on_toolButton_selectDongle_clicked();
}

void MainDongleWidget::on_configDongleName(QString name)
{
    m_name = name;
    DongleTitle::setName(this, name);
    // Named at the first start after its log folder was made: the folder takes the name.
    logManager()->renameFolder(name);
    emit updateDongleName(this, name);
}

void MainDongleWidget::serialPortArrived(const QString &port)
{
    emit sig_SerialPortArrived(port);
}

void MainDongleWidget::setTabHoldingPort(const std::function<QString(const QString &port)> &tabHoldingPort)
{
    m_tabHoldingPort = tabHoldingPort;
    if (m_selectDialog)
        m_selectDialog->setTabHoldingPort(tabHoldingPort);
}

void MainDongleWidget::closePagesWithClosingStep()
{
    // A snapshot taken first, because closePage removes each page from m_tabs.
    const QList<DynamicPage *> pages = m_tabs.pagesWithClosingStep();
    for (DynamicPage *page : pages)
        closePage(page);
    // The tab only moves to the first page when something was closed.
    if (!pages.isEmpty())
        ui->tabWidget->setCurrentIndex(0);
}

// Counts the frames queued by the stop requests and closing steps. If lastQueuedFrame is 40 before
// and 43 after, then 3 is added to m_stopFrames and true is returned, so closePort waits for them.
// The closing steps run even with the port closed.
bool MainDongleWidget::stopActivity()
{
    const quint64 before = link()->lastQueuedFrame();
    // Through a closed port nothing can be asked of the dongle.
    if (link()->isOpen()) {
        if (m_connectionWidget)
            m_connectionWidget->stopScanAndSyncs();
        if (m_advertisingPage)
            m_advertisingPage->stopStartedSets();
    }
    closePagesWithClosingStep();
    const int queued = int(link()->lastQueuedFrame() - before);
    m_stopFrames += queued;
    return queued > 0;
}

void MainDongleWidget::prepareToGo()
{
    // Stopping the heartbeat keeps it from reporting a dead dongle for a tab that is going.
    m_going = true;
    heartBeat()->stop();
    if (!m_downloading)
        return;
    // Its end is the tab's closing, which the user chose: no box of the
    // download speaks for a tab that is gone.
    if (m_downloader)
        m_downloader->disconnect(this);
    // Only reached during a download: its reconnect timer stops and the download flag is cleared.
    m_reconnect->stop();
    m_downloading = false;
}

void MainDongleWidget::closePort()
{
    m_closingPort = true;
    // Waits CloseWaitTicks plus one tick per counted stop frame: 3 stop frames give CloseWaitTicks
    // + 3. m_closingPort is true only during this call.
    m_core.closePort(CloseWaitTicks + m_stopFrames);
    m_closingPort = false;
    // Reset so the next close waits only for frames counted after it.
    m_stopFrames = 0;
}

void MainDongleWidget::on_toolButton_reset_clicked()
{
    // A click the guard reports as held sends nothing.
    const ButtonHold::Click click(ui->toolButton_reset);
    if (click.held())
        return;
    m_wire.send(QString::fromLatin1(CMD_RESET));
}

void MainDongleWidget::on_toolButton_configureSettings_clicked()
{
    if (!m_operational)
        return;
    CSettingDialog dialog(logManager(), settingsMap(), this, parentWidget());
    dialog.setBusyQuery([this] { return isBusy(); });
    connect(&dialog, &CSettingDialog::staticSettingsUpdated, this, &MainDongleWidget::on_staticConfigSet);
    connect(&dialog, &CSettingDialog::dynamicSettingsUpdated, this, &MainDongleWidget::on_DynamicConfigApply);
    if (m_connectionWidget)
        connect(&dialog, &CSettingDialog::sig_openAutomaticConnect, m_connectionWidget.data(),
                &CConnectionWidget::on_openAutoConnect);
    connect(&dialog, &CSettingDialog::sig_isPairEnable, this, &MainDongleWidget::on_isPairEnable);
    if (dialog.loadSettingFile(settingsDescription())) {
        dialog.loadSettingsMap();
        // The settings are copied before exec, so sig_settingsChanged is emitted only when the
        // dialog changed them.
        const QMap<QString, QVariant> before = *settingsMap();
        // exec runs a nested event loop in which the tab may be deleted. The QPointer then reads
        // null and nothing more touches this.
        QPointer<MainDongleWidget> self(this);
        dialog.exec();
        if (self && *settingsMap() != before)
            emit sig_settingsChanged();
    }
}

void MainDongleWidget::on_toolButton_registerPSM_clicked()
{
    if (m_psmDialog)
        m_psmDialog->exec();
}

void MainDongleWidget::on_toolButton_about_clicked()
{
    // Built without a parent; WindowOpener::mark ties it to this tab instead.
    CAboutDialog dialog(nullptr);
    WindowOpener::mark(&dialog, this);
    dialog.exec();
}

void MainDongleWidget::onRcvMsg(QByteArray frame)
{
    if (m_operational)
        m_dispatcher.dispatch(frame);
}

void MainDongleWidget::onRcvDongleLog(QByteArray frame)
{
    // Only the payload is logged; an empty payload is dropped.
    const QByteArray text = UplinkHeader(frame).payload();
    if (!text.isEmpty())
        logManager()->dongleLog(QString::fromUtf8(text));
}

// The dongle's log file shows the gap where its lines are missing.
void MainDongleWidget::onDongleLogDropped(const UplinkDrop &drop)
{
    logManager()->dongleLog(QStringLiteral("[%1 dongle log lines (%2 bytes) are missing here: the program fell behind "
                                           "the dongle and dropped them.]")
                                .arg(drop.frames)
                                .arg(drop.bytes));
}

void MainDongleWidget::resetEventProc(const QByteArray &frame)
{
    // The reset's result comes as this event, in an acknowledgement's shape:
    // logged whatever it says. No request waits for it, and its status is
    // its first byte whatever its length.
    CCommand::lastCompleteProc(logManager(), frame);
    // A frame with no payload byte is reported as an internal error and changes nothing.
    const std::optional<uchar> status = UplinkHeader(frame).firstPayloadByte();
    if (!status) {
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    // A failed reset leaves every page and request as they are.
    if (*status != 0)
        return;

    forgetDongle(QStringLiteral("The dongle has reset"));
    // During a download the heartbeat stays stopped; the downloader's restart signal handles it.
    if (!m_downloading)
        heartBeat()->start();
    queryDeviceInfo();
}

void MainDongleWidget::forgetDongle(const QString &why)
{
    // Its connections and groups are gone: their pages go; pages that
    // survive a reset go back to their start.
    for (DynamicPage *page : m_tabs.pages()) {
        if (page->closesOnReset())
            closePage(page);
        else
            page->resetPage(link()->isOpen());
    }
    ui->tabWidget->setCurrentIndex(0);
    // Requests the dongle made before can no longer be answered.
    const int dropped = m_cisRequests.clear();
    if (dropped > 0)
        logLine(QStringLiteral("%1: %2 waiting CIS request(s) dropped.").arg(why).arg(dropped), LogLevel::Info);
    m_pending.clear();
    // Open answer boxes for those requests are rejected. A QPointer reads null for a box that has
    // already closed.
    for (const QPointer<QDialog> &dialog : qAsConst(m_cisRequestDialogs)) {
        if (dialog)
            dialog->reject();
    }
    m_cisRequestDialogs.clear();

    if (m_connectionWidget) {
        m_connectionWidget->setCigCisOpened(false);
        m_connectionWidget->reset();
    }
    if (m_advertisingPage)
        m_advertisingPage->resetAdvList();
    if (m_psmDialog)
        m_psmDialog->clearPsmList();
}

void MainDongleWidget::queryDeviceInfo()
{
    m_configuration.sendQueries();
}

void MainDongleWidget::deviceTypeGetProc(const PageWire::Uplink &uplink)
{
    // A false answer means the fields could not be read, and it is reported as an internal error
    // with this line and function.
    if (!m_configuration.deviceTypeAnswer(uplink.fields()))
        m_wire.internalError(__LINE__, __func__);
}

void MainDongleWidget::bdAddressGetProc(const PageWire::Uplink &uplink)
{
    m_configuration.addressAnswer(uplink.fields());
}

void MainDongleWidget::deviceNameGetProc(const QByteArray &frame)
{
    m_configuration.deviceNameAnswer(frame);
}

void MainDongleWidget::appearanceGetProc(const PageWire::Uplink &uplink)
{
    m_configuration.appearanceAnswer(uplink.fields());
}

void MainDongleWidget::ppcpGetProc(const PageWire::Uplink &uplink)
{
    m_configuration.preferredParametersAnswer(uplink.fields());
}

void MainDongleWidget::profileGetProc(const QByteArray &frame)
{
    m_configuration.profileAnswer(frame);
}

void MainDongleWidget::on_cigcisSuccess(CigCisPage *page)
{
    if (page)
        openPage(PageKind::CigCisCentral, page);
}

void MainDongleWidget::on_toCIGCISWidget()
{
    if (DynamicPage *page = m_tabs.first(PageKind::CigCisCentral))
        ui->tabWidget->setCurrentWidget(page);
}

void MainDongleWidget::onCloseTabButtonClicked()
{
    // The close button that sent the click identifies its page. A sender with no page, or a page
    // with no row, is logged as a failure.
    DynamicPage *page = m_tabs.pageWithCloseButton(sender());
    const HostedKind *row = m_tabs.hostedOf(page);
    if (!row) {
        logLine(QStringLiteral("Close tab failed."), LogLevel::Error);
        return;
    }
    if (row->askClose()) {
        // The page's end is asked of the dongle: the close button sends.
        const ButtonHold::Click click(qobject_cast<QAbstractButton *>(sender()));
        if (click.held())
            return;
        row->askClose()(page);
        return;
    }
    // The refusal is checked only when its text is set, so a kind with no refusal closes even when
    // canClose is false.
    if (!row->refusal().isEmpty() && !page->canClose()) {
        CFlatMessage::information(this, QStringLiteral("ERROR"), row->refusal());
        return;
    }
    closePage(page);
}

// Their rows check and log the results of the settings; nothing else follows.
void MainDongleWidget::channelMapSetProc(const PageWire::Uplink &)
{
}

void MainDongleWidget::profileSetProc(const PageWire::Uplink &)
{
}

void MainDongleWidget::on_staticConfigSet()
{
    m_configuration.sendStaticConfiguration();
}

void MainDongleWidget::on_DynamicConfigApply()
{
    m_configuration.sendDynamicConfiguration();
}

void MainDongleWidget::on_isPairEnable(bool enabled)
{
    emit sig_pairEnable(enabled);
}

void MainDongleWidget::on_deviceDead()
{
    emit showThisDongleTab(m_name);
    CFlatMessage::notify(this, QStringLiteral("Firmware Error"),
                         QStringLiteral("Some Error happened on Firmware!\r\nPlease Press Reset Button on the Dongle."));
    logLine(QStringLiteral("Firmware Error"), LogLevel::Error);
}

// Built without a parent: setTabButton reparents it to the tab bar.
QToolButton *MainDongleWidget::createCloseButton(const QString &toolTip)
{
    auto *button = new QToolButton;
    button->setIcon(sharedIcon(QStringLiteral(":/icons/Close.png")));
    button->setToolTip(toolTip);
    button->setStyleSheet(QStringLiteral("QToolButton{background-color:none;border: none;}"
                                         "QToolButton:hover{background-color:#ceebff; border: none;}"
                                         "QToolButton:focus{border: 1px dotted #0b6fa4;}"));
    return button;
}

QToolButton *MainDongleWidget::openPage(PageKind kind, DynamicPage *page, const QString &title, bool central)
{
    // No row means the kind's layer is absent, and null is returned.
    const HostedKind *row = PageTabs::hosted(kind);
    if (!row) {
        // Only a kind whose layer is missing has no row, and then no maker either.
        Q_ASSERT(!page);
        return nullptr;
    }
    // isNull, not isEmpty: an empty but non-null title is kept as given.
    const int index = m_tabs.insert(page, *row, title.isNull() ? row->title() : title, central);
    // A negative index means the tab could not be placed; the row's failure line is logged and no
    // button is made.
    if (index < 0) {
        logLine(row->failure(), LogLevel::Error);
        return nullptr;
    }
    QToolButton *button = createCloseButton(row->closeTip());
    ui->tabWidget->tabBar()->setTabButton(index, QTabBar::RightSide, button);
    connect(button, &QToolButton::clicked, this, &MainDongleWidget::onCloseTabButtonClicked);
    connect(page, &DynamicPage::sig_showDongleTab, this, &MainDongleWidget::showThisDongleTab);
    return button;
}

void MainDongleWidget::closePage(DynamicPage *page)
{
    // The closing step runs while the page is still in m_tabs, before it is removed.
    m_tabs.runClosingStep(page);
    // The scanning page opens a second central CIG page only once this one is gone.
    if (qobject_cast<CigCisPage *>(page) && m_connectionWidget)
        m_connectionWidget->setCigCisOpened(false);
    // The scanning page is shown, not the test tab's neighbour.
    if (qobject_cast<TestModePage *>(page))
        ui->tabWidget->setCurrentIndex(0);
    m_tabs.remove(page);
}

void MainDongleWidget::on_connectSuccess(uint8_t role, QString addr, ConnectionPage *page)
{
    if (!page)
        return;
    // The kind's title followed by the peer address. Role 0 makes it a central page placed before
    // the Slave tab.
    const QString title = PageTabs::hosted(PageKind::Connection)->title() + addr;
    // A null return means no tab was made, so the page gets none of the connections below.
    if (!openPage(PageKind::Connection, page, title, role == 0))
        return;
    connect(this, &MainDongleWidget::sig_pairEnable, page, &ConnectionPage::on_pairEnable);
    connect(page, &ConnectionPage::disconnectAnswered, m_connectionWidget, &CConnectionWidget::disconnectAnswered);
}

void MainDongleWidget::on_disConnectRequest(uint8_t condix)
{
    // No page is left for a connection that is gone, not even a second one.
    for (DynamicPage *each : m_tabs.pages()) {
        auto *page = qobject_cast<ConnectionPage *>(each);
        if (!page || page->condix() != condix)
            continue;
        const uint8_t role = page->role();
        closePage(page);
        logLine(QStringLiteral("delete widget"), LogLevel::Debug);
        // A central page returns to the first tab. A peripheral page returns to the Slave tab, and
        // qMax turns a missing Slave index of -1 into 0.
        if (role == 0)
            ui->tabWidget->setCurrentIndex(0);
        else
            ui->tabWidget->setCurrentIndex(qMax(0, m_tabs.slaveIndex()));
    }
}

void MainDongleWidget::on_masterBIGSucceed(uint16_t syncValue)
{
    // An open receiver page is reused with the new sync value instead of a second one being built.
    if (BigReceiverPage *page = m_tabs.first<PageKind::BigReceiver>()) {
        page->setSyncValue(syncValue);
        ui->tabWidget->setCurrentWidget(page);
        return;
    }
    BigReceiverArgs args;
    args.syncValue = syncValue;
    BigReceiverPage *page = PageRegistry::create<PageKind::BigReceiver>(pageContext(), args);
    // A page that was not built gets no sync value. openPage then reaches Q_ASSERT(!page) only
    // when the kind has no row.
    if (page)
        page->setSyncValue(syncValue);
    openPage(PageKind::BigReceiver, page);
}

void MainDongleWidget::on_slaveBIGSucceed(uint8_t advIndex)
{
    const QString text = QString::number(advIndex);
    if (BigBroadcasterPage *page = m_tabs.first<PageKind::BigBroadcaster>()) {
        page->setAdvertisingSetText(text);
        ui->tabWidget->setCurrentWidget(page);
        return;
    }
    BigBroadcasterArgs args;
    args.advIndex = advIndex;
    BigBroadcasterPage *page = PageRegistry::create<PageKind::BigBroadcaster>(pageContext(), args);
    if (page)
        page->setAdvertisingSetText(text);
    openPage(PageKind::BigBroadcaster, page);
}

void MainDongleWidget::onTabWidgetCurrentChanged(int index)
{
    // The advertising page is first built when the Slave tab is first shown.
    if (ui->tabWidget->widget(index) == ui->tabSlave)
        buildAdvertisingPage();
    // Each hosted page is told whether it is now the current tab; other widgets are skipped.
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        if (auto *page = qobject_cast<DynamicPage *>(ui->tabWidget->widget(i)))
            page->setIsCurrentTab(i == index);
    }
}

void MainDongleWidget::readSettingsGroup(QSettings &settings, const QString &group)
{
    m_core.readSettingsGroup(settings, group);
}

// --- toolbar and test pages ---

CSelectDongleDialog *MainDongleWidget::ensureSelectDialog()
{
    if (!m_selectDialog) {
        m_selectDialog = new CSelectDongleDialog(link(), logManager(), this);
        m_selectDialog->setTabHoldingPort(m_tabHoldingPort);
        connect(m_selectDialog, &CSelectDongleDialog::sig_connectionStatusChanged, this,
                &MainDongleWidget::onConnectionStatusChanged);
        connect(m_selectDialog, &CSelectDongleDialog::sig_connectionCut, this,
                [this] { emit showThisDongleTab(m_name); });
    }
    return m_selectDialog;
}

void MainDongleWidget::on_toolButton_getInfo_clicked()
{
    GetInfoDlg dialog(link(), logManager(), this);
    dialog.initForms();
    dialog.exec();
}

void MainDongleWidget::on_toolButton_RfCalibraion_clicked()
{
    if (!m_calibrationDialog)
        m_calibrationDialog = PageRegistry::create<PageKind::CalibrationDialog>(pageContext());
    if (m_calibrationDialog)
        m_calibrationDialog->exec();
}

void MainDongleWidget::on_toolButton_address_clicked()
{
    ResolveAddressDialog dialog(link(), logManager(), this);
    dialog.exec();
}

// At most one page of a kind is open: a second click while one is open does nothing. The title is
// left-aligned and padded to 10 characters ("Test" becomes "Test" followed by six spaces) and sent
// through announce to the matching onOpen slot.
template <PageKind Kind>
void MainDongleWidget::openTestPage(void (MainDongleWidget::*announce)(QString, TestModePage *))
{
    if (m_tabs.first(Kind))
        return;
    TestModePage *page = PageRegistry::create<Kind>(pageContext());
    const HostedKind *row = PageTabs::hosted(Kind);
    Q_ASSERT(row || !page);
    if (page && row)
        emit(this->*announce)(QString::asprintf("%-10s", qPrintable(row->title())), page);
}

void MainDongleWidget::on_toolButton_lcp_clicked()
{
    openTestPage<PageKind::LcpTest>(&MainDongleWidget::sig_OpenLCP);
}

void MainDongleWidget::on_toolButton_idt_clicked()
{
    openTestPage<PageKind::IdtTest>(&MainDongleWidget::sig_OpenIDT);
}

void MainDongleWidget::onOpenLCP(QString title, TestModePage *page)
{
    openPage(PageKind::LcpTest, page, title);
}

void MainDongleWidget::onOpenIDT(QString title, TestModePage *page)
{
    openPage(PageKind::IdtTest, page, title);
}

// Returns to the first tab even when no page of the kind was open.
void MainDongleWidget::closeTestPage(PageKind kind)
{
    if (DynamicPage *page = m_tabs.first(kind))
        closePage(page);
    ui->tabWidget->setCurrentIndex(0);
}

void MainDongleWidget::onCloseLCP()
{
    closeTestPage(PageKind::LcpTest);
}

void MainDongleWidget::onCloseIDT()
{
    closeTestPage(PageKind::IdtTest);
}
