#include "cconnectionwidget.h"
#include "cconnectionwidget_p.h"

#include <QPointer>

#include "buttonhold.h"
#include "ccommand.h"
#include "commandnames.h"
#include "cutil.h"
#include "devicestablemodel.h"
#include "logger.h"
#include "logmanager.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "scanpageform.h"
#include "widgetresources.h"

using namespace ScanningPage;

void CConnectionWidget::resetAutoConnectButton()
{
    ui->buttonAutoConnect->setText(kAutoConnect);
    ui->buttonAutoConnect->setToolTip(kAutoConnect);
    ui->buttonAutoConnect->setIcon(sharedIcon(QStringLiteral(":/icons/autoConnect.png")));
}

// A connection attempt ended without a connection.
void CConnectionWidget::connectStateReset()
{
    if (m_autoConnect) {
        // Only the automatic attempt is undone; an automatic connection that
        // is already up keeps its "Disconnect".
        if (ui->buttonAutoConnect->text() == kCancelAutoConnect)
            resetAutoConnectButton();
        return;
    }

    // Only a row that is connecting goes back, the device being connected first.
    const QByteArray connecting(1, char(1));
    int row = -1;
    if (!m_connectingDevice.isEmpty()) {
        for (int i = 0; i < devices().size(); ++i) {
            const auto &device = devices().at(i);
            if (device.value(QStringLiteral("connected")) == connecting
                && CUtil::cmpArray(device.value(QStringLiteral("addr")),
                                   m_connectingDevice.value(QStringLiteral("addr"))) == 0
                && CUtil::cmpArray(device.value(QStringLiteral("addr_type")),
                                   m_connectingDevice.value(QStringLiteral("addr_type"))) == 0) {
                row = i;
                break;
            }
        }
    }
    if (row < 0) {
        const int current = currentDeviceRow();
        if (current >= 0 && devices().at(current).value(QStringLiteral("connected")) == connecting)
            row = current;
    }
    if (row < 0)
        return;

    DeviceRecord device = devices().at(row);
    device.insert(QStringLiteral("connected"), QByteArray(1, char(0)));
    devicesModel()->updateItem(row, device);
    m_connectingDevice.clear();
    onTableView_devicesClicked(ui->tableView_devices->currentIndex());
}

// ---------------------------------------------------------------------------
// Connection handlers

void CConnectionWidget::connectStatusProc(const PageWire::Acknowledgement &acknowledgement, quint64 attempt)
{
    // The answer of an attempt that has ended says nothing of a later one.
    if (attempt != m_connectAttempt)
        return;
    if (acknowledgement.isAccepted())
        m_connectConfirmed = true;
    // Lost: the connection's result still ends the attempt.
    else if (acknowledgement.failed())
        connectStateReset();
}

bool CConnectionWidget::sendConnect(QMap<QString, QVariant> *overrides)
{
    const quint64 attempt = ++m_connectAttempt;
    m_connectConfirmed = false;
    m_cancelsTaken.clear();
    // A Cancel still owed to an attempt that ended otherwise says nothing of
    // this one, nor may it take the result of this one's Cancel.
    m_pending.forget(QString::fromLatin1(CMD_CANCEL_CONNECT), 0);
    return sendCommand(QString::fromLatin1(CMD_5_0_CONNECT), &m_settings, overrides,
                       PageWire::Answer(this, [this, attempt](const PageWire::Acknowledgement &acknowledgement) {
                           connectStatusProc(acknowledgement, attempt);
                       }));
}

void CConnectionWidget::connectProc(const PageWire::Uplink &uplink)
{
    if (!uplink.succeeded()) {
        connectStateReset();
        return;
    }
    const QMap<QString, QByteArray> &fields = uplink.fields();
    const QByteArray addr = fields.value(QStringLiteral("addr"));
    if (addr.isEmpty()) {
        m_logger->log(QStringLiteral("Parse connect response failed."), LogLevel::Debug);
        return;
    }
    const QByteArray connected = fields.value(QStringLiteral("connected"));
    if (connected.isEmpty() || connected.at(0) != 1) {
        m_logger->log(QStringLiteral("Connect failed."), LogLevel::Error);
        // The attempt is over either way; a row must not stay connecting.
        connectStateReset();
        return;
    }
    const QByteArray condixBytes = fields.value(QStringLiteral("condix"));
    const QByteArray roleBytes = fields.value(QStringLiteral("role"));
    if (condixBytes.isEmpty() || roleBytes.isEmpty()) {
        m_wire.internalError(1840, __func__);
        return;
    }
    const uchar condix = uchar(condixBytes.at(0));
    const uint8_t role = uint8_t(roleBytes.at(0));
    // One page per connection: a repeat of its event is the same connection.
    if (m_openCondix.contains(condix)) {
        ignore(uplink.frame(), QStringLiteral("connection %1 is open already").arg(condix));
        return;
    }
    m_openCondix.insert(condix);
    // A new connection on the index: no earlier Disconnect speaks for it.
    m_disconnectsTaken.ended(condix);
    const QString text = CUtil::colonHex(addr, CUtil::Reversed);

    if (role == 0) {
        m_masterCondixList.append(condix);
        emit sig_masterCondixChanged();
    }

    // Only the attempt started by Auto Connect is the automatic connection,
    // and only a connection this dongle made as central answers it: a peer
    // that connects meanwhile is a connection like any other.
    const bool automatic = m_autoConnect && ui->buttonAutoConnect->text() == kCancelAutoConnect && role == 0;

    QString peerName = QStringLiteral("Peer Device");
    if (!automatic && role == 0) {
        const int row = currentDeviceRow();
        if (row >= 0) {
            const QByteArray device = devices().at(row).value(QStringLiteral("device"));
            if (!device.isEmpty())
                peerName = QString::fromUtf8(device);
        }
    }

    ConnectionPageArgs args;
    args.role = role;
    args.interval = quint16(CUtil::littleEndian(fields.value(QStringLiteral("con_interval"))));
    args.latency = quint16(CUtil::littleEndian(fields.value(QStringLiteral("con_latency"))));
    args.supervisionTimeout = quint16(CUtil::littleEndian(fields.value(QStringLiteral("sup_to"))));
    args.peerName = peerName;
    args.peerAddress = text;
    args.condix = condix;

    QPointer<CConnectionWidget> self(this);
    ConnectionPage *page = PageRegistry::create<PageKind::Connection>(pageContext(), args);
    emit connectSuccess(role, text, page);
    if (!self)
        return;

    if (automatic) {
        m_autoCondix = QByteArray(1, char(condix));
        ui->buttonAutoConnect->setText(kDisconnect);
        ui->buttonAutoConnect->setToolTip(kDisconnect);
        ui->buttonAutoConnect->setIcon(sharedIcon(QStringLiteral(":/icons/disAutoConnect.png")));
        return;
    }
    if (role == 1)
        return;

    for (int i = 0; i < devices().size(); ++i) {
        const auto &device = devices().at(i);
        if (CUtil::cmpArray(device.value(QStringLiteral("addr")),
                            m_connectingDevice.value(QStringLiteral("addr"))) == 0
            && CUtil::cmpArray(device.value(QStringLiteral("addr_type")),
                               m_connectingDevice.value(QStringLiteral("addr_type"))) == 0) {
            DeviceRecord record = device;
            record.insert(QStringLiteral("connected"), QByteArray(1, char(2)));
            record.insert(QStringLiteral("condix"), condixBytes.left(1));
            devicesModel()->updateItem(i, record);
            m_connectingDevice.clear();
            onTableView_devicesClicked(ui->tableView_devices->currentIndex());
            break;
        }
    }
}

void CConnectionWidget::autoConnectTimeoutProc(const PageWire::Uplink &uplink)
{
    if (!isConnecting()) {
        ignore(uplink.frame(), QStringLiteral("no connection attempt is pending"));
        return;
    }
    if (m_autoConnect) {
        if (ui->buttonAutoConnect->text() == kCancelAutoConnect)
            resetAutoConnectButton();
        return;
    }
    connectStateReset();
    ui->buttonScan->setEnabled(true);
    ui->tableView_devices->setEnabled(true);
}

void CConnectionWidget::cancelConnectProc(const PageWire::Uplink &uplink)
{
    // A late repeat must not cancel the attempt the user started since.
    const PendingResults::Answer taken = m_pending.take(QString::fromLatin1(CMD_CANCEL_CONNECT), 0);
    if (taken != PendingResults::Answer::Request && taken != PendingResults::Answer::Late) {
        ignore(uplink.frame(), QStringLiteral("no Cancel Connect is pending"));
        return;
    }
    if (uplink.succeeded()) {
        m_cancelsTaken.ended(0);
        connectStateReset();
        return;
    }
    // The dongle took the Cancel and could not carry it out: a refusal of
    // its own.
    m_cancelsTaken.failed(0);
    cancelRefused(m_cancelsTaken.anotherStopOwed(0));
}

void CConnectionWidget::sendCancelConnect()
{
    const quint64 attempt = m_connectAttempt;
    m_pending.send(m_wire, QString::fromLatin1(CMD_CANCEL_CONNECT), {0}, {},
                   PageWire::Answer(this, [this, attempt](const PageWire::Acknowledgement &acknowledgement) {
                       cancelConnectStatusProc(acknowledgement, attempt);
                   }));
}

void CConnectionWidget::cancelConnectStatusProc(const PageWire::Acknowledgement &acknowledgement, quint64 attempt)
{
    if (attempt != m_connectAttempt)
        return;
    m_cancelsTaken.acknowledged(0, acknowledgement);
    // A refused cancel brings no result: its wait has ended already.
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
        cancelRefused(m_cancelsTaken.refusalSaysEnded(0, acknowledgement));
}

void CConnectionWidget::cancelRefused(bool takenCancelOwed)
{
    if (!isConnecting())
        return;
    // An attempt the dongle took, and no Cancel since that it may have
    // carried out: a refusal leaves it under way.
    if (m_connectConfirmed && !takenCancelOwed)
        return;
    // Either the dongle never said it took the attempt, or it has cancelled
    // it already: when it now says there is none to cancel, the page must not
    // wait for a result that will not come.
    endAttemptWithoutResult(QStringLiteral("The dongle refused Cancel Connect and has no connection attempt under "
                                           "way: the attempt is taken as ended."));
}

void CConnectionWidget::endAttemptWithoutResult(const QString &why)
{
    m_logger->log(why, LogLevel::Warn);
    // The Cancel's result is lost: waited for, it would take the result of
    // the next attempt's Cancel.
    m_pending.forget(QString::fromLatin1(CMD_CANCEL_CONNECT), 0);
    if (m_autoConnect) {
        if (isAutoConnecting())
            resetAutoConnectButton();
        return;
    }
    connectStateReset();
    ui->buttonScan->setEnabled(true);
    ui->tableView_devices->setEnabled(true);
}

void CConnectionWidget::resultGivenUp(const QString &command, quint64 key)
{
    if (command == QLatin1String(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP)) {
        syncStopGivenUp(uchar(key));
        return;
    }
    if (command != QLatin1String(CMD_CANCEL_CONNECT))
        return;
    // The Cancel may have ended the attempt, and no answer will say so: a
    // page that waits on for it stays locked until a reset. Another Cancel
    // still waited for may yet say it. Its mark stays, for a late result to answer.
    if (!isConnecting() || m_pending.awaits(command))
        return;
    endAttemptWithoutResult(
        QStringLiteral("Cancel Connect brought no result: the connection attempt is taken as ended."));
}

void CConnectionWidget::disconnectProc(const PageWire::Uplink &uplink)
{
    const QByteArray condixBytes = uplink.value(QStringLiteral("condix"));
    if (condixBytes.isEmpty()) {
        m_wire.internalError(2025, __func__);
        return;
    }
    const uchar condix = uchar(condixBytes.at(0));
    if (!m_openCondix.contains(condix)) {
        ignore(uplink.frame(), QStringLiteral("connection %1 is not open").arg(condix));
        return;
    }
    // The dongle took the Disconnect and could not carry it out (its line
    // says why): the connection stays up, its page and Disconnect with it,
    // unless another Disconnect it took may have ended it.
    if (!uplink.succeeded()) {
        m_disconnectsTaken.failed(condix);
        if (m_disconnectsTaken.anotherStopOwed(condix))
            disconnectRefused(condix);
        return;
    }
    endConnection(condix);
}

void CConnectionWidget::endConnection(uchar condix)
{
    m_disconnectsTaken.ended(condix);
    const QByteArray condixBytes(1, char(condix));
    const int master = m_masterCondixList.indexOf(condix);
    if (master >= 0) {
        m_masterCondixList.remove(master);
        emit sig_masterCondixChanged();
    }
    QPointer<CConnectionWidget> self(this);
    emit disConnectRequest(condix);
    if (!self)
        return;
    m_openCondix.remove(condix);

    if (m_autoConnect && m_autoCondix.size() == 1 && uchar(m_autoCondix.at(0)) == condix
        && ui->buttonAutoConnect->text() == kDisconnect) {
        resetAutoConnectButton();
        m_autoCondix.clear();
        return;
    }
    for (int i = 0; i < devices().size(); ++i) {
        const auto &device = devices().at(i);
        if (device.contains(QStringLiteral("condix"))
            && CUtil::cmpArray(device.value(QStringLiteral("condix")), condixBytes.left(1)) == 0) {
            DeviceRecord record = device;
            record.insert(QStringLiteral("connected"), QByteArray(1, char(0)));
            record.remove(QStringLiteral("condix"));
            devicesModel()->updateItem(i, record);
            onTableView_devicesClicked(ui->tableView_devices->currentIndex());
            break;
        }
    }
}

void CConnectionWidget::sendDisconnect(const QByteArray &condix)
{
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("condix"), condix);
    const uchar index = condix.isEmpty() ? 0 : uchar(condix.at(0));
    sendCommand(QString::fromLatin1(CMD_DISCONNECT), &values, nullptr,
                PageWire::Answer(this, [this, index](const PageWire::Acknowledgement &acknowledgement) {
                    disconnectAnswered(index, acknowledgement);
                }));
}

void CConnectionWidget::disconnectAnswered(uint8_t condix, const PageWire::Acknowledgement &acknowledgement)
{
    m_disconnectsTaken.acknowledged(condix, acknowledgement);
    // A connection the dongle holds, and no Disconnect since that it may
    // have carried out: a refusal leaves it up.
    if (m_disconnectsTaken.refusalSaysEnded(condix, acknowledgement))
        disconnectRefused(condix);
}

void CConnectionWidget::disconnectRefused(uchar condix)
{
    if (!m_openCondix.contains(condix))
        return;
    // The event of the Disconnect it took was lost; the connection's page
    // would stay open until a reset.
    m_logger->log(QStringLiteral("The dongle refused Disconnect of connection %1 and has no such connection: the "
                                 "connection is taken as ended.")
                      .arg(condix),
                  LogLevel::Warn);
    endConnection(condix);
}

// ---------------------------------------------------------------------------
// User actions: connecting

void CConnectionWidget::on_buttonConnect_clicked()
{
    const ButtonHold::Click click(ui->buttonConnect);
    if (click.held())
        return;
    refreshSettings();
    const int row = currentDeviceRow();
    if (row < 0) {
        m_logger->log(QStringLiteral("The row selected from the Discovery Devices table is wrong."), LogLevel::Error);
        return;
    }
    DeviceRecord device = devices().at(row);
    const QString state = ui->buttonConnect->text();
    if (state == kConnect) {
        QMap<QString, QVariant> overrides;
        const QMap<QString, QByteArray> fields = device.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            overrides.insert(it.key(), it.value());
        if (!acceptSettings(QString::fromLatin1(CMD_5_0_CONNECT), overrides, ui->buttonConnect))
            return;
        // A frame that never left starts no connection.
        if (!sendConnect(&overrides))
            return;
        device.insert(QStringLiteral("connected"), QByteArray(1, char(1)));
        devicesModel()->updateItem(row, device);
        m_connectingDevice.clear();
        m_connectingDevice.insert(QStringLiteral("addr"), device.value(QStringLiteral("addr")));
        m_connectingDevice.insert(QStringLiteral("addr_type"), device.value(QStringLiteral("addr_type")));
        onTableView_devicesClicked(ui->tableView_devices->currentIndex());
    } else if (state == kCancel) {
        sendCancelConnect();
    } else if (state == kDisconnect) {
        sendDisconnect(device.value(QStringLiteral("condix")));
    }
}

void CConnectionWidget::on_openAutoConnect(bool autoConnect)
{
    m_autoConnect = autoConnect;
    if (autoConnect) {
        ui->buttonConnect->setEnabled(false);
        ui->buttonAutoConnect->setEnabled(true);
        return;
    }
    const QModelIndex index = ui->tableView_devices->currentIndex();
    if (index.isValid())
        onTableView_devicesClicked(index);
    ui->buttonAutoConnect->setEnabled(false);
}

void CConnectionWidget::on_buttonAutoConnect_clicked()
{
    const ButtonHold::Click click(ui->buttonAutoConnect);
    if (click.held())
        return;
    refreshSettings();
    const QString state = ui->buttonAutoConnect->text();
    if (state == kAutoConnect) {
        QMap<QString, QVariant> overrides;
        overrides.insert(QStringLiteral("addr"), QByteArray(6, char(0)));
        overrides.insert(QStringLiteral("addr_type"), QByteArray(1, char(0)));
        if (!acceptSettings(QString::fromLatin1(CMD_5_0_CONNECT), overrides, ui->buttonAutoConnect))
            return;
        if (!sendConnect(&overrides))
            return;
        ui->buttonAutoConnect->setText(kCancelAutoConnect);
        ui->buttonAutoConnect->setToolTip(kCancel);
        ui->buttonAutoConnect->setIcon(sharedIcon(QStringLiteral(":/icons/cancelAutoConnect.png")));
    } else if (state == kCancelAutoConnect) {
        sendCancelConnect();
    } else if (state == kDisconnect) {
        sendDisconnect(m_autoCondix);
    }
}

void CConnectionWidget::on_buttonCIGCIS_clicked()
{
    if (m_cigCisOpened) {
        emit toCIGCISWidget();
        return;
    }
    CigCisArgs args;
    args.aclIndexes = &m_masterCondixList;
    CigCisPage *page = PageRegistry::create<PageKind::CigCisCentral>(pageContext(), args);
    if (!page)
        return;
    m_cigCisOpened = true;
    emit cigcisSuccess(page);
}

void CConnectionWidget::on_masterCondixChanged()
{
    ui->buttonCIGCIS->setEnabled(!m_masterCondixList.isEmpty());
}
