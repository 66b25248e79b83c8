#include "cselectdongledialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHideEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include "cflatmessage.h"
#include "cmsg.h"
#include "focusrules.h"
#include "logger.h"
#include "logmanager.h"
#include "plaintext.h"
#include "portholder.h"
#include "portlister.h"
#include "serialport.h"
#include "ui_cselectdongledialog.h"

namespace {

const QString RootText = QStringLiteral("Supported Targets");
const QString Connect = QStringLiteral("Connect");
const QString Disconnect = QStringLiteral("Disconnect");
const QString Title = QStringLiteral("Select BLE Dongle Target");
constexpr int FirstRefreshDelayMs = 2000;
// How often a cut waiting for another box to close looks again.
constexpr int CutRetryMs = 100;
// A port just created may still be settling (its rights, a hub's next port).
constexpr int ArrivalProbeDelayMs = 300;
// How often a port another program holds is looked at for its letting go,
// as the port watcher polls: only that port and the processes that held it.
constexpr int HeldLookMs = 1000;

// What the tree shows in place of a product for a port that could not be asked.
QString unavailableLabel(const UnavailablePort &port)
{
    return port.refusal == Platform::SerialPort::NoPermission ? QStringLiteral("No permission")
                                                              : QStringLiteral("In use");
}

QString unavailableDetails(const UnavailablePort &port, const QString &tab)
{
    QString advice;
    switch (port.refusal) {
    case Platform::SerialPort::InUseHere:
        advice = tab.isEmpty() ? QStringLiteral("Disconnect it in that dongle's tab, then press Refresh.")
                               : QStringLiteral("Disconnect it in the tab \"%1\", then press Refresh.").arg(tab);
        break;
    case Platform::SerialPort::NoPermission: {
        const QString group = QFileInfo(Platform::SerialPort::devicePath(port.portName)).group();
        advice = group.isEmpty()
                     ? QStringLiteral("This user may not open it; press Refresh once access is granted.")
                     : QStringLiteral("This user may not open it (the port belongs to the group \"%1\"); "
                                      "press Refresh once access is granted.")
                           .arg(group);
        break;
    }
    case Platform::SerialPort::InUseElsewhere:
    case Platform::SerialPort::NotRefused:
        advice = QStringLiteral("It cannot be connected until that program lets it go; then press Refresh.");
        break;
    }
    return CSelectDongleDialog::unavailableLine(port, tab) + QLatin1Char('\n') + advice;
}

} // namespace

// One line for the log and the first line of the details. `tab` names the
// dongle tab holding a port of this program, when it is known.
QString CSelectDongleDialog::unavailableLine(const UnavailablePort &port, const QString &tab)
{
    switch (port.refusal) {
    case Platform::SerialPort::InUseHere:
        if (!tab.isEmpty())
            return QStringLiteral("%1 is in use by the dongle tab \"%2\" of this program.").arg(port.portName, tab);
        return QStringLiteral("%1 is in use by another dongle of this program.").arg(port.portName);
    case Platform::SerialPort::NoPermission:
        return QStringLiteral("%1 cannot be opened: no permission.").arg(port.portName);
    case Platform::SerialPort::InUseElsewhere:
    case Platform::SerialPort::NotRefused:
        break;
    }
    if (port.holder.isEmpty())
        return QStringLiteral("%1 is in use by another program.").arg(port.portName);
    return QStringLiteral("%1 is in use by another program: %2.").arg(port.portName, port.holder);
}

CSelectDongleDialog::CSelectDongleDialog(CMsg *msg, LogManager *logManager, QWidget *parent)
    : CFlatDialog(Title, parent, 0, 0, false),
      ui(new Ui::SelectDongleDLG),
      m_msg(msg),
      m_logManager(logManager)
{
    ui->setupUi(m_content);
    ui->treeWidget_device->setHeaderLabel(QStringLiteral("device"));
    ui->progressBar->setRange(0, 0);
    ui->progressBar->hide();

    // The owner lives in a later layer; it is recognised by its class name.
    if (parent && parent->inherits("MainDongleWidget")) {
        connect(parent, SIGNAL(sig_SerialPortArrived(QString)), this, SLOT(on_SerialPortArrived(QString)),
                Qt::QueuedConnection);
        connect(parent, SIGNAL(sig_SerialPortRemoved(QString)), this, SLOT(onOwnerPortRemoved(QString)),
                Qt::QueuedConnection);
    }
    connect(ui->treeWidget_device, &QTreeWidget::itemSelectionChanged, this,
            &CSelectDongleDialog::on_DeviceTreeSelectionChanged);
    connect(ui->treeWidget_device, &QTreeWidget::currentItemChanged, this,
            &CSelectDongleDialog::onCurrentItemChanged);
    connect(ui->pb_Refresh, &QPushButton::clicked, this, &CSelectDongleDialog::on_pb_Refresh_clicked);
    connect(ui->PB_Connect, &QPushButton::clicked, this, &CSelectDongleDialog::on_PB_Connect_clicked);
    connect(ui->PB_Close, &QPushButton::clicked, this, &CSelectDongleDialog::on_PB_Close_clicked);
    // Enter on a listed port connects it: the list passes the key on to the
    // dialog, which presses Connect. Enter on a focused Refresh or Close
    // presses that button (FocusRules). Connected, Enter closes the box: the
    // button reads Disconnect then, which takes a click or Space of its own.
    ui->PB_Connect->setDefault(true);
    ui->PB_Connect->setAutoDefault(false);
    ui->pb_Refresh->setAutoDefault(false);
    ui->PB_Close->setAutoDefault(false);

    m_firstRefresh = new QTimer(this);
    m_firstRefresh->setSingleShot(true);
    m_firstRefresh->setInterval(FirstRefreshDelayMs);
    connect(m_firstRefresh, &QTimer::timeout, this, &CSelectDongleDialog::on_pb_Refresh_clicked);
    m_arrivalProbe = new QTimer(this);
    m_arrivalProbe->setSingleShot(true);
    m_arrivalProbe->setInterval(ArrivalProbeDelayMs);
    connect(m_arrivalProbe, &QTimer::timeout, this, &CSelectDongleDialog::probeArrivals);
    connect(&m_lostLook, &LostPortLook::sig_probeDue, this, &CSelectDongleDialog::onLostPortDue);
    m_heldLook = new QTimer(this);
    m_heldLook->setInterval(HeldLookMs);
    connect(m_heldLook, &QTimer::timeout, this, &CSelectDongleDialog::lookAtHeldPorts);
    fillPortList();
}

CSelectDongleDialog::~CSelectDongleDialog()
{
    // The list's last signals, as its items go, find no box to choose in.
    ui->treeWidget_device->disconnect(this);
    if (m_firstListing) {
        m_firstListing->wait();
        delete m_firstListing;
    }
    delete m_refreshThread; // waits for a probe still running
    delete ui;
}

void CSelectDongleDialog::fillPortList()
{
    m_rootItem = new QTreeWidgetItem(ui->treeWidget_device, QStringList(RootText));
    m_rootItem->setExpanded(true);
    // Listing the ports takes the window's time: a thread lists them.
    m_firstListing = QThread::create([this] {
        const QList<QString> ports = Platform::availablePortNames();
        const QVector<QString> listed(ports.cbegin(), ports.cend());
        QMetaObject::invokeMethod(this, [this, listed] { takeFirstListing(listed); }, Qt::QueuedConnection);
    });
    m_firstListing->start();
    m_firstRefresh->start();
    updateConnectButton();
}

void CSelectDongleDialog::takeFirstListing(const QVector<QString> &listed)
{
    if (!m_firstListing)
        return;
    m_firstListing->wait();
    delete m_firstListing;
    m_firstListing = nullptr;
    const QVector<QString> gone = m_goneBeforeListed;
    m_goneBeforeListed.clear();
    // A list of every port made since is newer.
    if (m_listedWhole)
        return;
    QVector<QString> ports;
    for (const QString &port : listed) {
        if (!gone.contains(port))
            ports.append(port);
    }
    // Those that arrived meanwhile stay.
    for (const QString &port : qAsConst(m_availablePorts)) {
        if (!ports.contains(port))
            ports.append(port);
    }
    m_availablePorts = ports;
}

void CSelectDongleDialog::showEvent(QShowEvent *event)
{
    CFlatDialog::showEvent(event);
    // The keys go to the list, not to a close button that happens to come
    // first: Enter there connects, Space does nothing harmful.
    if (ui->treeWidget_device->isEnabled())
        ui->treeWidget_device->setFocus();
    else
        setFocus();
    // Shown again, it lists the ports as they are now, with its own port
    // connected too: other tabs may have opened or closed theirs since the
    // last probe, ports may have come and gone. The first probe of a new
    // dialog comes by its timer; a probe of every port that runs is fresh.
    const bool connected = m_msg && m_msg->isOpen();
    m_lostLook.resume();
    m_heldLook->start();
    if ((m_firstRefresh->isActive() && !connected) || (m_refreshThread && m_probingWholeList))
        return;
    relistPorts();
}

void CSelectDongleDialog::hideEvent(QHideEvent *event)
{
    // Closed, the box asks no port until it is shown again.
    if (!event->spontaneous()) {
        m_lostLook.pause();
        m_heldLook->stop();
    }
    CFlatDialog::hideEvent(event);
}

void CSelectDongleDialog::relistPorts()
{
    if (m_refreshThread) {
        m_relistWaiting = true;
        return;
    }
    probeEveryPort();
}

QString CSelectDongleDialog::ownPort() const
{
    if (!m_msg || !m_msg->isOpen())
        return QString();
    for (const QString &port : m_availablePorts) {
        if (Platform::isSamePort(port, m_msg->getPortName()))
            return port;
    }
    return m_msg->getPortName();
}

void CSelectDongleDialog::probeEveryPort()
{
    // Every port is asked now, those that just arrived too, and the first
    // probe would only ask them again.
    m_relistWaiting = false;
    m_listedWhole = true;
    m_firstRefresh->stop();
    m_arrived.clear();
    m_arrivalProbe->stop();
    m_goneWhileListing.clear();

    // The link's own port is never probed: it stays what it was found to
    // be, or is shown held by this tab.
    m_keptOwnPort = ownPort();
    const auto ownFound = m_foundDongles.constFind(m_keptOwnPort);
    m_keptOwnKnown = !m_keptOwnPort.isEmpty() && ownFound != m_foundDongles.constEnd();
    m_keptOwnInfo = m_keptOwnKnown ? *ownFound : DongleProbeInfo();
    m_foundDongles.clear();
    m_unavailablePorts.clear();
    keepOwnPort(m_keptOwnPort);
    startProbe(QVector<QString>(), true);
}

void CSelectDongleDialog::keepOwnPort(const QString &own)
{
    if (own.isEmpty() || !m_availablePorts.contains(own))
        return;
    if (m_keptOwnKnown)
        m_foundDongles.insert(own, m_keptOwnInfo);
    else
        m_unavailablePorts.insert(own, UnavailablePort{own, Platform::SerialPort::InUseHere, QString(), QString()});
}

void CSelectDongleDialog::takeListedPorts(const QVector<QString> &listed)
{
    // The ports there are now, not those notices told of: a port that went
    // and came back between two looks of the port watcher is one of them.
    QVector<QString> ports;
    for (const QString &port : listed) {
        if (!m_goneWhileListing.contains(port) || m_availablePorts.contains(port))
            ports.append(port);
    }
    const QVector<QString> arrived = m_arrived;
    for (const QString &port : arrived) {
        if (!m_availablePorts.contains(port))
            continue;
        if (!ports.contains(port)) {
            // It came after the list was made: it is asked after this probe.
            ports.append(port);
        } else if (!m_goneWhileListing.contains(port)) {
            // The list saw it, and the probe asked it.
            m_arrived.removeAll(port);
        }
    }
    m_goneWhileListing.clear();
    m_availablePorts = ports;

    // The link's port stays as it was while the link holds the port it held
    // when the probe began; a port opened or closed meanwhile is what the
    // probe found of it.
    m_foundDongles.remove(m_keptOwnPort);
    m_unavailablePorts.remove(m_keptOwnPort);
    QVector<QString> probed = ports;
    const QString own = ownPort();
    if (!own.isEmpty() && own == m_keptOwnPort) {
        probed.removeAll(own);
        keepOwnPort(own);
    }
    m_keptOwnPort.clear();
    m_portsWithoutDongle = probed;
}

void CSelectDongleDialog::probeArrivals()
{
    // The running probe's end comes back here.
    if (m_refreshThread)
        return;
    QVector<QString> ports;
    for (const QString &port : qAsConst(m_arrived)) {
        if (m_availablePorts.contains(port) && !ports.contains(port))
            ports.append(port);
    }
    m_arrived.clear();
    if (!ports.isEmpty() && followsPorts())
        startProbe(ports, false);
}

bool CSelectDongleDialog::followsPorts() const
{
    // Hidden, the dialog lists every port anew when shown; its first probe
    // asks every port anyway.
    return isVisible() && !m_firstRefresh->isActive() && !(m_msg && m_msg->isOpen());
}

void CSelectDongleDialog::on_pb_Refresh_clicked()
{
    if (m_msg && m_msg->isOpen()) {
        log(QStringLiteral("CSelectDongleDialog::on_pb_Refresh_pressed: the serial port has been opened."),
            LogLevel::Debug);
        return;
    }
    if (m_refreshThread) {
        // A probe is running: keep the lists it will fill.
        logInternalError(__LINE__, "CSelectDongleDialog::on_pb_Refresh_clicked");
        return;
    }
    probeEveryPort();
}

void CSelectDongleDialog::startProbe(const QVector<QString> &ports, bool wholeList)
{
    m_probing = ports;
    m_probingWholeList = wholeList;
    m_probeAsksLost = !m_lostLook.port().isEmpty() && (wholeList || ports.contains(m_lostLook.port()));
    if (m_probeAsksLost)
        m_lostLook.asked();
    m_refreshThread = new RefreshDongleThread(this);
    if (wholeList)
        m_refreshThread->listEveryPort(m_msg && m_msg->isOpen()
                                           ? Platform::SerialPort::devicePath(m_msg->getPortName())
                                           : QString());
    else
        m_refreshThread->setPortList(ports);
    connect(m_refreshThread, &QThread::finished, this, &CSelectDongleDialog::on_refreshFinish);
    m_refreshThread->start(QThread::InheritPriority);

    QWidget *focused = focusWidget();
    if (wholeList) {
        // Keys typed while the probe runs must not land on Close, the one
        // button left on: the dialog holds the focus until the list is back.
        if (focused == ui->treeWidget_device || focused == ui->pb_Refresh || focused == ui->PB_Connect)
            setFocus();
        ui->treeWidget_device->setEnabled(false);
    } else if (focused == ui->pb_Refresh) {
        // Only new ports are asked: the list stays usable and keeps the keys.
        ui->treeWidget_device->setFocus();
    }
    ui->pb_Refresh->setEnabled(false);
    ui->progressBar->show();
    updateConnectButton();
}

void CSelectDongleDialog::on_refreshFinish()
{
    if (!m_refreshThread) {
        logInternalError(__LINE__, "CSelectDongleDialog::on_refreshFinish");
        return;
    }
    const QVector<DongleProbeResult> results = m_refreshThread->getResults();
    const QVector<UnavailablePort> unavailable = m_refreshThread->getUnavailablePorts();
    const QVector<QString> listed = m_refreshThread->listedPorts();
    delete m_refreshThread;
    m_refreshThread = nullptr;
    const bool wholeList = m_probingWholeList;
    const QVector<QString> probed = m_probing;
    m_probing.clear();
    m_probingWholeList = false;
    const bool askedLost = m_probeAsksLost;
    m_probeAsksLost = false;

    if (wholeList) {
        takeListedPorts(listed);
    } else {
        // What the ports were before is replaced by what they answered now.
        for (const QString &port : probed) {
            m_foundDongles.remove(port);
            m_unavailablePorts.remove(port);
            if (m_availablePorts.contains(port) && !m_portsWithoutDongle.contains(port))
                m_portsWithoutDongle.append(port);
        }
    }
    // A port that left while the probe ran is not listed again; one that
    // came back meanwhile is asked again, and its old answer is not taken.
    const bool asksArrivals = followsPorts();
    const auto stillThere = [this, asksArrivals](const QString &port) {
        return m_availablePorts.contains(port) && !(asksArrivals && m_arrived.contains(port));
    };
    for (const DongleProbeResult &result : results) {
        if (!stillThere(result.portName))
            continue;
        m_portsWithoutDongle.removeAll(result.portName);
        m_foundDongles.insert(result.portName, result.info);
    }
    for (const UnavailablePort &port : unavailable) {
        if (stillThere(port.portName))
            m_unavailablePorts.insert(port.portName, port);
    }
    if (askedLost && m_foundDongles.contains(m_lostLook.port()))
        m_lostLook.answered();

    ui->progressBar->hide();
    // The link may have been opened while the probe ran.
    const bool connected = m_msg && m_msg->isOpen();
    if (connected) {
        showConnected();
    } else {
        ui->pb_Refresh->setEnabled(true);
        ui->treeWidget_device->setEnabled(true);
    }

    rebuildTree();
    if (wholeList && connected) {
        // The list only shows, the keys stay with the dialog, not with Close.
        setFocus();
    } else if (wholeList) {
        // Also with nothing listed: the keys go back to the list, not to Close.
        ui->treeWidget_device->setFocus();
    }
    on_DeviceTreeSelectionChanged();

    if (m_relistWaiting)
        relistPorts();
    else if (!m_arrived.isEmpty() && !m_arrivalProbe->isActive())
        probeArrivals();
}

bool CSelectDongleDialog::isFreeDongle(const QString &port) const
{
    return !port.isEmpty() && m_foundDongles.contains(port) && !m_unavailablePorts.contains(port);
}

void CSelectDongleDialog::applyChoice()
{
    // A port in the list a running probe makes is known only at its end.
    const bool unknownYet = m_refreshThread && m_probingWholeList && m_availablePorts.contains(m_chosen);
    if (!isFreeDongle(m_chosen) && !unknownYet)
        m_chosen.clear();
    // The tab's own port, and never another: Enter connects only what the user picked.
    if (m_chosen.isEmpty() && isFreeDongle(m_lostLook.port()))
        m_chosen = m_lostLook.port();
    QTreeWidgetItem *chosen = m_rootItem;
    for (int i = 0; i < m_rootItem->childCount(); ++i) {
        if (isFreeDongle(m_chosen) && m_rootItem->child(i)->data(0, PortNameRole).toString() == m_chosen)
            chosen = m_rootItem->child(i);
    }
    // A box where nothing was ever chosen is left as it is.
    QTreeWidget *tree = ui->treeWidget_device;
    if (chosen == m_rootItem && !tree->currentItem())
        return;
    const QScopedValueRollback<bool> choosing(m_choosing, true);
    tree->setCurrentItem(chosen);
}

void CSelectDongleDialog::onCurrentItemChanged()
{
    if (!m_choosing)
        m_chosen = currentPortName();
}

void CSelectDongleDialog::leaveChoiceToUser()
{
    m_chosen.clear();
    applyChoice();
}

QString CSelectDongleDialog::tabHolding(const UnavailablePort &port) const
{
    if (port.refusal != Platform::SerialPort::InUseHere || !m_tabHoldingPort)
        return QString();
    return m_tabHoldingPort(port.portName);
}

void CSelectDongleDialog::rebuildTree()
{
    QTreeWidget *tree = ui->treeWidget_device;
    {
        const QScopedValueRollback<bool> choosing(m_choosing, true);
        qDeleteAll(m_rootItem->takeChildren());
    }
    for (auto it = m_foundDongles.constBegin(); it != m_foundDongles.constEnd(); ++it) {
        auto *item = new QTreeWidgetItem(m_rootItem,
                                         QStringList(it.value().product + QLatin1Char('(') + it.key() + QLatin1Char(')')));
        // The item text is for the eye; the port is read from here.
        item->setData(0, PortNameRole, it.key());
    }
    // Listed after the dongles and greyed: they may hide one, but cannot be picked now.
    const QBrush greyed = tree->palette().brush(QPalette::Disabled, QPalette::Text);
    for (const UnavailablePort &port : qAsConst(m_unavailablePorts)) {
        auto *item = new QTreeWidgetItem(m_rootItem,
                                         QStringList(unavailableLabel(port) + QLatin1Char('(') + port.portName + QLatin1Char(')')));
        item->setData(0, PortNameRole, port.portName);
        item->setForeground(0, greyed);
        item->setToolTip(0, PlainText::toolTip(unavailableLine(port, tabHolding(port))));
    }
    m_rootItem->setExpanded(true);
    applyChoice();
    updateConnectButton();
}

QString CSelectDongleDialog::currentPortName() const
{
    const QTreeWidgetItem *item = ui->treeWidget_device->currentItem();
    return item ? item->data(0, PortNameRole).toString() : QString();
}

void CSelectDongleDialog::updateConnectButton()
{
    // Connecting needs a dongle item and a list that is not being made;
    // disconnecting needs neither: the link's own port is never probed.
    const bool offersConnect = ui->PB_Connect->text() == Connect;
    if (offersConnect && m_refreshThread && m_probingWholeList) {
        ui->PB_Connect->setEnabled(false);
        return;
    }
    const QString port = currentPortName();
    ui->PB_Connect->setEnabled(!offersConnect || (!port.isEmpty() && !m_unavailablePorts.contains(port)));
}

void CSelectDongleDialog::on_DeviceTreeSelectionChanged()
{
    QTreeWidgetItem *item = ui->treeWidget_device->currentItem();
    updateConnectButton();
    if (!item) {
        log(QStringLiteral("CSelectDongleDialog::on_DeviceTreeSelectionChanged(),get port name failed."),
            LogLevel::Debug);
        return;
    }
    const QString port = currentPortName();
    DongleProbeInfo info = m_foundDongles.value(port, DongleProbeInfo());
    const auto unavailable = m_unavailablePorts.constFind(port);
    if (unavailable != m_unavailablePorts.constEnd()) {
        // The port's name stands where a dongle's would; what a dongle tells stays unknown.
        info.dongleName = port;
        info.description = unavailableDetails(*unavailable, tabHolding(*unavailable));
    }
    // Whatever answered the probe wrote these texts.
    PlainText::show(ui->LB_Dongle_name, info.dongleName);
    PlainText::show(ui->LB_Manufacture, info.manufacturer);
    PlainText::show(ui->LB_Product, info.product);
    PlainText::show(ui->LB_FirmwareVer, info.firmwareVersion);
    PlainText::show(ui->LB_HardwareVer, info.hardwareVersion);
    ui->TB_Decs->setPlainText(info.description);
    PlainText::show(ui->LB_SDKVer, info.sdkVersion);
}

void CSelectDongleDialog::on_PB_Connect_clicked()
{
    const QString text = ui->PB_Connect->text();
    if (text == Connect) {
        if (!m_msg) {
            log(QStringLiteral("open port failed."), LogLevel::Error);
            return;
        }
        if (m_msg->isOpen()) {
            log(QStringLiteral("Another serial port has been connected."), LogLevel::Error);
            return;
        }
        const QString port = currentPortName();
        if (port.isEmpty()) {
            log(QStringLiteral("Get selected serial port name failed."), LogLevel::Error);
            return;
        }
        const auto unavailable = m_unavailablePorts.constFind(port);
        if (unavailable != m_unavailablePorts.constEnd()) {
            log(unavailableLine(*unavailable, tabHolding(*unavailable)) + QStringLiteral(" (") + unavailable->reason
                    + QLatin1Char(')'),
                LogLevel::Error);
            log(QStringLiteral("open port failed."), LogLevel::Error);
            return;
        }
        // The open waits in an event loop: the box may go meanwhile.
        QPointer<CSelectDongleDialog> self(this);
        const int opened = m_msg->openPort(port);
        if (!self)
            return;
        if (opened != 0) {
            showOpenFailure(port);
            return;
        }
        showConnected();
        emit sig_connectionStatusChanged(true);
        close();
    } else if (text == Disconnect) {
        if (!m_msg || !m_msg->isOpen()) {
            log(QStringLiteral("The serial port has already been disconnected."), LogLevel::Error);
            return;
        }
        const QString port = m_msg->getPortName();
        const QString product = m_foundDongles.value(ownPort()).product;
        m_msg->closePort();
        log(product.isEmpty() ? QStringLiteral("Disconnected %1 as the user asked.").arg(port)
                              : QStringLiteral("Disconnected %1 on %2 as the user asked.").arg(product, port),
            LogLevel::Info);
        showDisconnected();
        emit sig_connectionStatusChanged(false);
        close();
    } else {
        close();
    }
}

void CSelectDongleDialog::showOpenFailure(const QString &port)
{
    const Platform::SerialPort &refused = m_msg->port();
    // The open named the holders it could see, off the window's thread.
    UnavailablePort unavailable{port, refused.refusal(), refused.holder(), refused.errorString(),
                                refused.holderPids()};
    QString line;
    QString text;
    if (unavailable.refusal != Platform::SerialPort::NotRefused) {
        line = unavailableLine(unavailable, tabHolding(unavailable));
        text = unavailableDetails(unavailable, tabHolding(unavailable));
        // Listed as what it is now, so that it is not offered again.
        m_foundDongles.remove(port);
        m_unavailablePorts.insert(port, unavailable);
    } else if (!QFileInfo::exists(Platform::SerialPort::devicePath(port))) {
        line = QStringLiteral("%1 cannot be opened: it is gone.").arg(port);
        text = line + QStringLiteral("\nAttach the dongle again, then press Refresh.");
        m_availablePorts.removeAll(port);
        m_portsWithoutDongle.removeAll(port);
        m_foundDongles.remove(port);
    } else {
        line = QStringLiteral("%1 cannot be opened: %2.").arg(port, unavailable.reason);
        text = line;
    }
    log(line + QStringLiteral(" (") + unavailable.reason + QLatin1Char(')'), LogLevel::Error);
    log(QStringLiteral("open port failed."), LogLevel::Error);
    rebuildTree();
    on_DeviceTreeSelectionChanged();
    CFlatMessage::information(this, QStringLiteral("ERROR"), text);
}

void CSelectDongleDialog::on_PB_Close_clicked()
{
    close();
}

void CSelectDongleDialog::connectPort(const QString &portName)
{
    // The open waits in an event loop: the box may go meanwhile.
    QPointer<CSelectDongleDialog> self(this);
    const int opened = m_msg ? m_msg->openPort(portName) : -1;
    if (!self)
        return;
    if (opened != 0) {
        // Nobody chose this port in the box: the log is where the reason shows.
        if (m_msg && m_msg->port().refusal() != Platform::SerialPort::NotRefused) {
            const Platform::SerialPort &refused = m_msg->port();
            const UnavailablePort port{portName, refused.refusal(), refused.holder(), refused.errorString()};
            log(unavailableLine(port, tabHolding(port)) + QStringLiteral(" (") + port.reason + QLatin1Char(')'),
                LogLevel::Error);
        }
        log(QStringLiteral("open port failed."), LogLevel::Error);
        return;
    }
    showConnected();
    emit sig_connectionStatusChanged(true);
}

void CSelectDongleDialog::disconnectPort(const QString &portName)
{
    Q_UNUSED(portName)
    if (m_msg)
        m_msg->closePort();
    showDisconnected();
    emit sig_connectionStatusChanged(false);
}

void CSelectDongleDialog::on_SerialPortArrived(const QString &portName)
{
    if (m_availablePorts.contains(portName)) {
        log(QStringLiteral("CSelectDongleDialog::on_SerialPortArrived, port is repeated."), LogLevel::Debug);
        return;
    }
    m_availablePorts.append(portName);
    m_portsWithoutDongle.append(portName);
    m_goneBeforeListed.removeAll(portName);
    rebuildTree();
    m_arrived.append(portName);
    m_arrivalProbe->start();
}

void CSelectDongleDialog::on_SerialPortRemoved(const QString &portName)
{
    m_availablePorts.removeAll(portName);
    m_portsWithoutDongle.removeAll(portName);
    m_foundDongles.remove(portName);
    m_unavailablePorts.remove(portName);
    m_arrived.removeAll(portName);
    if (m_firstListing && !m_goneBeforeListed.contains(portName))
        m_goneBeforeListed.append(portName);
    if (m_refreshThread && m_probingWholeList && !m_goneWhileListing.contains(portName))
        m_goneWhileListing.append(portName);
    // No other port is chosen in its place: Enter would connect one the user did not pick.
    rebuildTree();

    if (!m_msg || !m_msg->isOpen() || !Platform::isSamePort(m_msg->getPortName(), portName))
        return;

    closeCutPort();
    tellConnectionCut();
}

void CSelectDongleDialog::onOwnerPortRemoved(const QString &portName)
{
    // By the time the word comes round, the port may be open again on the
    // device that came back under the name (a reset): that is no cut.
    if (m_msg && m_msg->isOpen() && m_msg->port().holdsNodeAt(portName))
        return;
    on_SerialPortRemoved(portName);
}

void CSelectDongleDialog::closeCutPort()
{
    disconnectPort();
    // On screen, it lists what is left to choose from before it is asked to.
    if (isVisible())
        relistPorts();
}

void CSelectDongleDialog::lookForLostPort(const QString &port)
{
    // The choice was the port now lost; the tab's own port takes its place.
    m_chosen.clear();
    m_lostLook.lookFor(port);
    if (isVisible())
        m_lostLook.resume();
}

void CSelectDongleDialog::onLostPortDue(const QString &port)
{
    // A probe that runs or is about to asks every port, or its end looks
    // again; the first probe asks every port anyway.
    if (!followsPorts() || m_refreshThread || m_relistWaiting
        || (m_arrivalProbe->isActive() && m_arrived.contains(port)))
        return;
    if (!m_availablePorts.contains(port)) {
        m_availablePorts.append(port);
        if (!m_portsWithoutDongle.contains(port))
            m_portsWithoutDongle.append(port);
        rebuildTree();
    }
    startProbe({port}, false);
}

void CSelectDongleDialog::lookAtHeldPorts()
{
    // A probe running or about to run looks at them itself.
    if (!followsPorts() || m_refreshThread || m_relistWaiting)
        return;
    QVector<QString> letGo;
    for (const UnavailablePort &port : qAsConst(m_unavailablePorts)) {
        if (port.refusal == Platform::SerialPort::InUseElsewhere
            && !Platform::PortHolder::isHeldStill(Platform::SerialPort::devicePath(port.portName), port.holderPids))
            letGo.append(port.portName);
    }
    // Let go, it is asked as a port that arrived.
    for (const QString &port : qAsConst(letGo)) {
        m_unavailablePorts.remove(port);
        if (!m_portsWithoutDongle.contains(port))
            m_portsWithoutDongle.append(port);
        if (!m_arrived.contains(port))
            m_arrived.append(port);
    }
    if (letGo.isEmpty())
        return;
    rebuildTree();
    m_arrivalProbe->start();
}

void CSelectDongleDialog::tellConnectionCut()
{
    // The tab telling its cut keeps the turn from its cut box to the end of
    // its port box, the moment between the two included, when no box is up.
    static QPointer<CSelectDongleDialog> telling;
    // Several dongles cut at once: one box after the other, each over its own tab.
    QWidget *modal = QApplication::activeModalWidget();
    // A box nobody can answer (greyed with the cut tab) is not waited for.
    if ((telling && telling != this) || (modal && modal != this && modal->isEnabled())) {
        QTimer::singleShot(CutRetryMs, this, &CSelectDongleDialog::tellConnectionCut);
        return;
    }
    const QPointer<CSelectDongleDialog> before = telling;
    telling = this;
    const auto giveTurnBack = qScopeGuard([before] { telling = before; });
    emit sig_connectionCut();
    QPointer<CSelectDongleDialog> self(this);
    CFlatMessage::information(this, QStringLiteral("ERROR"),
                              QStringLiteral("The dongle hardware connection has been cut,\r\nPlease check it."));
    if (!self)
        return; // the owner went away while the box was up
    // A port was chosen while the box waited its turn: nothing more to ask.
    if (m_msg && m_msg->isOpen())
        return;
    if (isVisible()) {
        // Already on screen (perhaps running modally): bring it forward instead of nesting a second loop.
        raise();
        activateWindow();
        return;
    }
    exec();
}

void CSelectDongleDialog::showConnected()
{
    m_lostLook.forget();
    ui->PB_Connect->setText(Disconnect);
    FocusRules::keepEnterOff(ui->PB_Connect);
    ui->PB_Close->setDefault(true);
    ui->treeWidget_device->setEnabled(false);
    ui->pb_Refresh->setEnabled(false);
    updateConnectButton();
}

void CSelectDongleDialog::showDisconnected()
{
    ui->PB_Connect->setText(Connect);
    FocusRules::keepEnterOff(ui->PB_Connect, false);
    ui->PB_Connect->setDefault(true);
    if (!m_refreshThread || !m_probingWholeList)
        ui->treeWidget_device->setEnabled(true);
    if (!m_refreshThread)
        ui->pb_Refresh->setEnabled(true);
    updateConnectButton();
}

void CSelectDongleDialog::log(const QString &text, int level)
{
    if (m_logManager)
        m_logManager->log(text, level);
}

void CSelectDongleDialog::logInternalError(int line, const char *function)
{
    log(QStringLiteral("FILE:cselectdongledlg LINE:%1 FUNCTION:%2 Internal error.")
            .arg(line)
            .arg(QString::fromLatin1(function)),
        LogLevel::Debug);
}
