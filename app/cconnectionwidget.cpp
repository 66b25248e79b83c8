/*
 * Runs the scanning and connection page: device discovery, connecting, device lists and periodic
 * syncs for one dongle. The constructor builds the form and panes, subscribes to uplink signals,
 * and fills a dispatch table that routes each uplink frame name to its handler. onRcvMsg hands
 * each received frame to that table. reset returns every flag, pending request, button and sync
 * view to the idle state. The other helpers here send commands through m_wire, check stored
 * settings before a command, and answer state questions from other pages.
 */
#include "cconnectionwidget.h"
#include "cconnectionwidget_p.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>

#include "advdatadecoder.h"
#include "buttonhold.h"
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cmsg.h"
#include "columnfitter.h"
#include "devicestablemodel.h"
#include "lazypane.h"
#include "logger.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "pageregistry.h"
#include "searchbox.h"
#include "settingchecks.h"
#include "scanpageform.h"
#include "widgetresources.h"

// The page's concerns live in cconnectionwidget_scan.cpp, _connect.cpp,
// _sync.cpp and _lists.cpp; construction, reset and dispatch stay here.

using namespace ScanningPage;

// m_dispatcher and m_pending take m_wire, so the class must declare m_wire before them for it to
// be built first. m_dongleName keeps the address of the caller's string, which must therefore
// outlive the page.
CConnectionWidget::CConnectionWidget(CMsg *link, LogManager *logger,
                                     QMap<QString, QVariant> *settings,
                                     const QString &dongleName, QWidget *parent)
    : QWidget(parent),
      ui(new ScanPageForm()),
      m_discovery(logger),
      m_lists(logger),
      m_link(link),
      m_logger(logger),
      m_dongleSettings(settings),
      m_dongleName(&dongleName),
      m_wire(link, logger, staticMetaObject.className()),
      m_dispatcher(this, m_wire),
      m_pending(m_wire)
{
    // Sets up only the page's own form; the periodic pane's form is set up into its own widget in
    // buildDevicePanes.
    ui->Ui_ConnectionWidget::setupUi(this);
    // Requests that the pending tracker gives up on are reported through resultGivenUp.
    m_pending.setGivenUp([this](const QString &command, quint64 key) { resultGivenUp(command, key); });
    buildDevicePanes();

    // A nonzero connection type in the dongle's settings starts the page in automatic connect
    // mode.
    if (m_dongleSettings && m_dongleSettings->value(QStringLiteral("5_0_conn_type")).toUInt() != 0)
        on_openAutoConnect(true);

    if (m_link) {
        // The device model is told when each uplink pass starts and ends.
        connect(m_link, &CMsg::sig_uplinkPassStarted, devicesModel(), &DevicesTableModel::beginPass);
        connect(m_link, &CMsg::sig_uplinkPassFinished, devicesModel(), &DevicesTableModel::endPass);
        UplinkRouter &router = m_link->router();
        // Common and GAP frames both go to onRcvMsg; only dropped GAP frames go to onDropped.
        router.subscribe(UplinkRouter::Rank::ScanningPage, &CMsg::sig_rcvCommonMsg, this, &CConnectionWidget::onRcvMsg);
        router.subscribe(UplinkRouter::Rank::ScanningPage, &CMsg::sig_rcvGapMsg, this, &CConnectionWidget::onRcvMsg);
        router.subscribeDrops(UplinkRouter::Rank::ScanningPage, &CMsg::sig_rcvGapMsg, this,
                              &CConnectionWidget::onDropped);
    }
    m_missingReports.setLabel(ui->labelMissing);

    QTableView *devicesView = ui->tableView_devices;
    devicesView->setModel(devicesModel());
    devicesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    devicesView->setSelectionMode(QAbstractItemView::SingleSelection);
    devicesView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Starting widths of the six device columns.
    ColumnFitter::attach(devicesView, {150, 100, 70, 70, 220, 100}, ColumnFitter::TitlesOnly, ColumnFitter::StretchLast);
    ui->tableView_devices->setTopInset(25);

    QTableView *listView = ui->tableView_deviceList;
    listView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->tableView_deviceList->setTopInset(25);

    ui->devicePrivacyModeUpdate->hide();
    {
        // Choosing the first list at construction must not ask the dongle yet.
        const QSignalBlocker blocker(ui->deviceListType);
        ui->deviceListType->setCurrentIndex(0);
    }
    applyWhiteListLayout();

    connect(devicesView, &QAbstractItemView::pressed, this,
            &CConnectionWidget::onTableView_devicesClicked);
    // A row reached with the keys is the chosen row as much as a clicked one:
    // the buttons and the data panes follow it.
    connect(devicesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    onTableView_devicesClicked(current);
            });
    // Connect turns into Cancel once the dongle has answered it.
    connect(ButtonHold::of(ui->buttonConnect), &ButtonHold::sig_released, this, [this] {
        // On release, a current row whose connected byte is 1 is handled again as if clicked, so
        // its buttons follow the new state.
        const QModelIndex current = ui->tableView_devices->currentIndex();
        // The row bound guards against a current index left over from an emptied list.
        if (current.isValid() && current.row() < devices().size()
            && devices().at(current.row()).value(QStringLiteral("connected")) == QByteArray(1, char(1)))
            onTableView_devicesClicked(current);
    });
    connect(this, &CConnectionWidget::sig_masterCondixChanged, this,
            &CConnectionWidget::on_masterCondixChanged);
    ui->m_tbSave->hide();
    connect(ui->m_tbClear, &QToolButton::clicked, this, &CConnectionWidget::onPeriodicAdvDataClear);
    connect(ui->m_tbSave, &QToolButton::clicked, this, &CConnectionWidget::onPeriodicAdvDataSave);

    // The default entry's text area is shown before any sync exists; isSyncing counts this lone
    // entry as not syncing.
    PeriodicSyncEntry entry;
    entry.textArea = createPeriodicTextArea();
    m_periodicSyncs.insert(kDefaultSyncIndex, entry);
    ui->verticalLayout_periodicAdv->addWidget(entry.textArea);

    m_adTypeNames = AdvDataDecoder::typeNames();

    // A row's line is the one this page's internal-error line names for a malformed frame of it.
    using Form = PageWire::Form;
    // Options given with Form decide how each reply's status is treated. Rows without a Form rely
    // on the dispatcher's defaults.
    m_dispatcher.add({
        {"DD@01@F0", UPLINK_HANDLER(CConnectionWidget::startScanResultProc), Form().line(1560).withFailures()},
        // Reports are read by their place in the frame, not parsed.
        {"DD@01@02", &CConnectionWidget::startScanProc},
        // A failed stop or Disconnect is logged, and answers the one the dongle took.
        {"DD@01@04", UPLINK_HANDLER(CConnectionWidget::stopScanProc), Form().line(1590).withFailures()},
        {"DD@01@08", UPLINK_HANDLER(CConnectionWidget::disconnectProc), Form().line(2017).withFailures()},
        {"DD@01@0A", UPLINK_HANDLER(CConnectionWidget::operateWhitelistProc), Form().line(2169)},
        {"DD@01@0E", UPLINK_HANDLER(CConnectionWidget::getWhitelistProc), Form().noStatus()},
        {"DD@01@14", UPLINK_HANDLER(CConnectionWidget::getBondlistProc), Form().noStatus()},
        {"DD@01@18", UPLINK_HANDLER(CConnectionWidget::OperateBondlistProc), Form().line(2265)},
        {"DD@01@1C", UPLINK_HANDLER(CConnectionWidget::getPeriodicAdvlistProc), Form().noStatus()},
        {"DD@01@7F", UPLINK_HANDLER(CConnectionWidget::getRpalistProc), Form().noStatus()},
        // A failed start is told once its sync is known to be the page's.
        {"DD@01@20", UPLINK_HANDLER(CConnectionWidget::createSyncStartProc),
         Form().line(2482).deferStatus()},
        // A refused stop leaves the sync as it was and is not logged.
        {"DD@01@23", UPLINK_HANDLER(CConnectionWidget::createSyncStopProc),
         Form().line(2612).quietFailure().withFailures()},
        {"DD@01@82", UPLINK_HANDLER(CConnectionWidget::syncPassiveStopProc), Form().noStatus()},
        {"DD@01@06", UPLINK_HANDLER(CConnectionWidget::connectProc), Form().line(1822).withFailures()},
        {"DD@01@80", UPLINK_HANDLER(CConnectionWidget::autoConnectTimeoutProc), Form().noStatus()},
        {"DD@01@4A", UPLINK_HANDLER(CConnectionWidget::cancelConnectProc), Form().line(2726).withFailures()},
    });

    // Copies the dongle's settings into m_settings last, after every pane exists.
    refreshSettings();
}

CConnectionWidget::~CConnectionWidget()
{
    delete ui;
}

// Creates the three data tabs. Advertising and scan response are built by LazyPane only when first
// needed. The periodic pane is set up at once, because construction and reset use its combo, stop
// button and layout.
void CConnectionWidget::buildDevicePanes()
{
    QTabWidget *tabs = ui->tabWidget_device;
    auto *stack = tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // New pages are parented to the tab widget's internal stack when one exists, otherwise to the
    // tab widget.
    QWidget *holder = stack ? static_cast<QWidget *>(stack) : tabs;
    // Named as their forms name them.
    auto *advertising = new QWidget(holder);
    advertising->setObjectName(QStringLiteral("tab"));
    m_advertisingPane = LazyPane::attach(advertising, [this](QWidget *pane) { buildAdvertisingPane(pane); });
    tabs->addTab(advertising, tr("Advertising Data"));
    auto *scanResponse = new QWidget(holder);
    scanResponse->setObjectName(QStringLiteral("tab_2"));
    m_scanResponsePane = LazyPane::attach(scanResponse, [this](QWidget *pane) { buildScanResponsePane(pane); });
    tabs->addTab(scanResponse, tr("Scan Response Data"));
    auto *periodic = new QWidget(holder);
    ui->Ui_PeriodicSyncPane::setupUi(periodic);
    tabs->addTab(periodic, tr("Periodic Adv Data"));
    // Index 2 is the periodic tab, so it is the one shown first.
    tabs->setCurrentIndex(2);
    // Connected by name while the panes were part of the page's form.
    connect(ui->comboBox_peerAddr, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CConnectionWidget::on_comboBox_peerAddr_currentIndexChanged);
    connect(ui->m_tbStopSync, &QToolButton::clicked, this, &CConnectionWidget::on_m_tbStopSync_clicked);
}

// ---------------------------------------------------------------------------
// Shared steps

PageWire::Answer CConnectionWidget::answerTo(Acknowledged acknowledged)
{
    // The answer carries this page as its context and calls the given member with the
    // acknowledgement.
    return PageWire::Answer(this, [this, acknowledged](const PageWire::Acknowledgement &acknowledgement) {
        (this->*acknowledged)(acknowledgement);
    });
}

bool CConnectionWidget::sendCommand(const QString &name, QMap<QString, QVariant> *values,
                                    QMap<QString, QVariant> *overrides, const PageWire::Answer &answer)
{
    // A null map is sent as an empty set of values.
    return m_wire.send(name, values ? *values : PageWire::Values(), overrides ? *overrides : PageWire::Values(),
                       answer);
}

bool CConnectionWidget::acceptSettings(const QString &name, const QMap<QString, QVariant> &overrides,
                                       QWidget *button)
{
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    QStringList keys;
    // An unknown command name gives an empty id and so an empty key list.
    const QString id = catalogue->m_downlinkNameToIdMap.value(name);
    for (const CmdFieldInfo &field : catalogue->m_downlinkIdToFieldsMap.value(id))
        keys << field.key;
    // Overrides replace stored values of the same key; for example, an override of a stored key is
    // the value checked.
    QMap<QString, QVariant> values = m_settings;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        values.insert(it.key(), it.value());
    return SettingChecks::acceptStored(button, name, keys, values, MainDongleWidget::settingsDescriptionPath(),
                                       m_logger);
}

void CConnectionWidget::ignore(const QByteArray &frame, const QString &why)
{
    // The frame is reported as dropped under its uplink name, with the given reason.
    m_wire.dropped(CCommand::uplinkName(frame), QString(), why);
}

PageContext CConnectionWidget::pageContext()
{
    PageContext context;
    context.link = m_link;
    context.logger = m_logger;
    context.settings = m_dongleSettings;
    context.dongleName = m_dongleName;
    context.parent = this;
    return context;
}

int CConnectionWidget::currentDeviceRow() const
{
    const QModelIndex index = ui->tableView_devices->currentIndex();
    // Returns -1 for no current row, or for a row past the end of the device list.
    if (!index.isValid() || index.row() >= devices().size())
        return -1;
    return index.row();
}

// ---------------------------------------------------------------------------
// State queries and settings

bool CConnectionWidget::isAutoConnecting() const
{
    // Automatic connecting is read from the button, which shows kCancelAutoConnect while it runs.
    return ui->buttonAutoConnect->text() == kCancelAutoConnect;
}

bool CConnectionWidget::hasConnection() const
{
    return !m_openCondix.isEmpty();
}

bool CConnectionWidget::isScanning() const
{
    return m_isScanning;
}

bool CConnectionWidget::isSyncing() const
{
    // Idle means exactly the default entry; any other entry, or an empty map, counts as syncing.
    return !(m_periodicSyncs.size() == 1 && m_periodicSyncs.contains(kDefaultSyncIndex));
}

bool CConnectionWidget::isConnecting() const
{
    if (isAutoConnecting())
        return true;
    const QByteArray connecting(1, char(1));
    for (const auto &device : devices()) {
        // A connected byte of 1 marks a device whose connection is under way.
        if (device.value(QStringLiteral("connected")) == connecting)
            return true;
    }
    return false;
}

void CConnectionWidget::setCigCisOpened(bool opened)
{
    m_cigCisOpened = opened;
}

bool CConnectionWidget::isCigCisOpened() const
{
    return m_cigCisOpened;
}

void CConnectionWidget::refreshSettings()
{
    if (!m_dongleSettings)
        return;
    // Merges: keys missing from the dongle's settings keep their earlier value in m_settings.
    for (auto it = m_dongleSettings->cbegin(); it != m_dongleSettings->cend(); ++it)
        m_settings.insert(it.key(), it.value());
}

// ---------------------------------------------------------------------------
// Reset

void CConnectionWidget::reset()
{
    m_isScanning = false;
    m_stopScansTaken.clear();
    m_cancelsTaken.clear();
    m_syncStopsTaken.clear();
    m_pending.clear();
    m_openCondix.clear();
    m_disconnectsTaken.clear();
    m_masterCondixList.clear();
    m_cigCisOpened = false;
    m_connectingDevice.clear();
    m_autoCondix.clear();

    m_discovery.clear();
    m_missingReports.clear();
    m_chosenData.advertisingDecoded = false;
    // The tree exists only once the lazy pane is built, so it is cleared only then.
    if (m_advertisingPane->isBuilt())
        ui->treeWidget_advertising->clear();

    ui->buttonScan->setText(kStartScan);
    ui->buttonScan->setToolTip(kStartScan);
    ui->buttonScan->setIcon(sharedIcon(QStringLiteral(":/icons/scan.png")));
    ui->buttonConnect->setText(kConnect);
    ui->buttonConnect->setToolTip(kConnect);
    ui->buttonConnect->setIcon(sharedIcon(QStringLiteral(":/icons/connect.png")));
    ui->buttonSync->setToolTip(kStartSync);
    ui->buttonSync->setIcon(sharedIcon(QStringLiteral(":/icons/sync.png")));
    resetAutoConnectButton();

    ui->buttonScan->setEnabled(true);
    ui->tableView_devices->setEnabled(true);
    ui->buttonAddToWhiteList->setEnabled(false);
    ui->buttonConnect->setEnabled(false);
    ui->buttonCIGCIS->setEnabled(false);
    ui->buttonSync->setEnabled(false);
    ui->buttonAutoConnect->setEnabled(false);

    // Every view goes, even after an entry without one, so that no pointer to
    // a deleted view survives in the registry.
    bool missingView = false;
    for (auto it = m_periodicSyncs.begin(); it != m_periodicSyncs.end(); ++it) {
        if (!it.value().textArea)
            missingView = true;
        delete it.value().textArea;
    }
    if (missingView)
        m_wire.internalError(2780, __func__);
    m_periodicSyncs.clear();
    {
        // Blocked so that emptying the combo does not run its index-changed handler against an
        // empty sync map.
        const QSignalBlocker blocker(ui->comboBox_peerAddr);
        ui->comboBox_peerAddr->clear();
    }
    m_lists.forgetPending();

    // Puts back the default entry, which isSyncing and the empty periodic pane rely on.
    PeriodicSyncEntry entry;
    entry.textArea = createPeriodicTextArea();
    m_periodicSyncs.insert(kDefaultSyncIndex, entry);
    ui->verticalLayout_periodicAdv->addWidget(entry.textArea);

    // Same rule as in the constructor: the stored connection type decides automatic connect mode.
    const bool automatic = m_dongleSettings
        && m_dongleSettings->value(QStringLiteral("5_0_conn_type")).toUInt() != 0;
    on_openAutoConnect(automatic);
}

// ---------------------------------------------------------------------------
// Dispatch

void CConnectionWidget::onRcvMsg(QByteArray rcvMsg)
{
    m_dispatcher.dispatch(rcvMsg);
}

