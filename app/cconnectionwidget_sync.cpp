#include "cconnectionwidget.h"
#include "cconnectionwidget_p.h"

#include <QPlainTextEdit>
#include <QPointer>

#include "buttonhold.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "commandnames.h"
#include "cutil.h"
#include "scanpagewidgets.h"
#include "logger.h"
#include "logmanager.h"
#include "scanpageform.h"
#include "widgetresources.h"

using namespace ScanningPage;

QPlainTextEdit *CConnectionWidget::createPeriodicTextArea()
{
    auto *area = new FlatPlainTextEdit(this);
    area->setReadOnly(true);
    area->setMaximumBlockCount(1000);
    return area;
}

QPlainTextEdit *CConnectionWidget::periodicTextArea(uchar syncIndex) const
{
    return m_periodicSyncs.value(syncIndex).textArea;
}

quint16 CConnectionWidget::periodicSyncHandle(uchar syncIndex) const
{
    return m_periodicSyncs.value(syncIndex).syncHandle;
}

// Drops a sync's text area, its registry entry and its combo item.
void CConnectionWidget::removePeriodicSync(uchar syncIndex)
{
    // A stop result still owed is not taken for a later sync of this index.
    m_pending.abandon(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP), syncIndex);
    m_syncStopsTaken.ended(syncIndex);
    const PeriodicSyncEntry entry = m_periodicSyncs.take(syncIndex);
    delete entry.textArea;
    for (int i = 0; i < ui->comboBox_peerAddr->count(); ++i) {
        if (ui->comboBox_peerAddr->itemData(i, Qt::UserRole).toUInt() == syncIndex) {
            ui->comboBox_peerAddr->removeItem(i);
            break;
        }
    }
}

void CConnectionWidget::syncPassiveStopProc(const PageWire::Uplink &uplink)
{
    const QByteArray index = uplink.value(QStringLiteral("index"));
    if (index.size() != 1) {
        m_wire.internalError(2680, __func__);
        return;
    }
    const uchar syncIndex = uchar(index.at(0));
    if (syncIndex == kDefaultSyncIndex || !m_periodicSyncs.value(syncIndex).textArea) {
        m_wire.internalError(2695, __func__);
        return;
    }
    // Only a train the page is synchronised to can be lost; a sync still
    // being made (the sync button reads "Cancel Sync") ends by its own result.
    if (!m_periodicSyncs.value(syncIndex).established) {
        ignore(uplink.frame(), QStringLiteral("periodic sync %1 is not established").arg(syncIndex));
        return;
    }
    removePeriodicSync(syncIndex);
}

// ---------------------------------------------------------------------------
// Periodic sync handlers

void CConnectionWidget::createSyncStartSDKProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.isAccepted() && m_periodicSyncs.contains(m_pendingSyncIndex))
        m_periodicSyncs[m_pendingSyncIndex].startConfirmed = true;
    if (!acknowledgement.failed())
        return;
    ui->buttonSync->setToolTip(kStartSync);
    ui->buttonSync->setIcon(sharedIcon(QStringLiteral(":/icons/sync.png")));
    onTableView_devicesClicked(ui->tableView_devices->currentIndex());
    if (m_pendingSyncIndex == kDefaultSyncIndex || !m_periodicSyncs.value(m_pendingSyncIndex).textArea) {
        m_wire.internalError(2447, __func__);
        return;
    }
    removePeriodicSync(m_pendingSyncIndex);
}

void CConnectionWidget::createSyncStartProc(const PageWire::Uplink &uplink)
{
    const QMap<QString, QByteArray> &fields = uplink.fields();
    const QByteArray index = fields.value(QStringLiteral("index"));
    if (index.size() != 1) {
        m_wire.internalError(2492, __func__);
        return;
    }
    const uchar syncIndex = uchar(index.at(0));

    // A result for a sync the page never asked for adds nothing, and one for
    // a sync made already is a repeat: one item per sync index.
    if (syncIndex == kDefaultSyncIndex || !m_periodicSyncs.value(syncIndex).textArea) {
        m_wire.internalError(2506, __func__);
        return;
    }
    if (m_periodicSyncs.value(syncIndex).established) {
        ignore(uplink.frame(), QStringLiteral("periodic sync %1 is established already").arg(syncIndex));
        return;
    }
    ui->buttonSync->setToolTip(kStartSync);
    ui->buttonSync->setIcon(sharedIcon(QStringLiteral(":/icons/sync.png")));
    onTableView_devicesClicked(ui->tableView_devices->currentIndex());
    // Judged here: its failure is told once the sync is known to be ours.
    if (!uplink.succeeded()) {
        removePeriodicSync(syncIndex);
        return;
    }
    PeriodicSyncEntry &entry = m_periodicSyncs[syncIndex];
    entry.syncHandle = quint16(CUtil::littleEndian(fields.value(QStringLiteral("sync_handle"))) & 0xFFFF);
    // Before the box below: a repeat read while it is open is a repeat.
    entry.established = true;

    ui->buttonMasterBIG->setEnabled(true);
    ui->tabWidget_device->setCurrentIndex(2);
    const QByteArray addrType = fields.value(QStringLiteral("addr_type"));
    if (addrType.size() != 1) {
        m_wire.internalError(2553, __func__);
        return;
    }
    QString text;
    if (addrType.at(0) == 0)
        text = QStringLiteral("public ");
    else if (addrType.at(0) == 1)
        text = QStringLiteral("random ");
    text += CUtil::colonHex(fields.value(QStringLiteral("peer_addr")), CUtil::Reversed);
    ui->comboBox_peerAddr->addItem(text, int(syncIndex));
    ui->comboBox_peerAddr->setCurrentText(text);

    // The sync may succeed while another dongle's tab is in front.
    CFlatMessage::notify(this, QStringLiteral("Info"), QStringLiteral("synchronize succeeded."));
}

void CConnectionWidget::createSyncStopProc(const PageWire::Uplink &uplink)
{
    const QByteArray index = uplink.value(QStringLiteral("index"));
    if (index.size() != 1) {
        m_wire.internalError(2622, __func__);
        return;
    }
    const uchar syncIndex = uchar(index.at(0));
    if (syncIndex == kDefaultSyncIndex || !m_periodicSyncs.value(syncIndex).textArea) {
        if (uplink.succeeded())
            m_wire.internalError(2642, __func__);
        return;
    }
    // A late repeat must not remove a new sync that took the same index; the
    // result of a stop not answered in time still ends its sync.
    const PendingResults::Answer taken =
        m_pending.take(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP), syncIndex);
    if (taken != PendingResults::Answer::Request && taken != PendingResults::Answer::Late) {
        ignore(uplink.frame(), QStringLiteral("no stop is pending for periodic sync %1").arg(syncIndex));
        return;
    }
    if (!uplink.succeeded()) {
        // The dongle took the stop and could not carry it out: a refusal of its own.
        m_syncStopsTaken.failed(syncIndex);
        syncStopRefused(syncIndex, m_syncStopsTaken.anotherStopOwed(syncIndex));
        return;
    }
    // Only the end of the sync being made gives the page back; ending one
    // made leaves a sync under way as it is.
    if (!m_periodicSyncs.value(syncIndex).established)
        endSyncBeingMade();
    removePeriodicSync(syncIndex);
}

void CConnectionWidget::endSyncBeingMade()
{
    ui->buttonSync->setToolTip(kStartSync);
    ui->buttonSync->setIcon(sharedIcon(QStringLiteral(":/icons/sync.png")));
    ui->buttonScan->setEnabled(true);
    ui->tableView_devices->setEnabled(true);
    onTableView_devicesClicked(ui->tableView_devices->currentIndex());
}

void CConnectionWidget::syncStopRefused(uchar syncIndex, bool takenStopOwed)
{
    const auto entry = m_periodicSyncs.constFind(syncIndex);
    if (entry == m_periodicSyncs.constEnd() || syncIndex == kDefaultSyncIndex)
        return;
    const bool beingMade = !entry->established;
    if (beingMade && (syncIndex != m_pendingSyncIndex || ui->buttonSync->toolTip() != kCancelSync))
        return;
    // A sync made, or one the dongle said it is making, goes on, unless a
    // stop it took may have ended it already.
    if ((entry->established || entry->startConfirmed) && !takenStopOwed)
        return;
    // The dongle now has no such sync to stop: no result will come for it.
    m_logger->log(QStringLiteral("The dongle refused to stop periodic sync %1 and has no such sync: the sync is "
                                 "taken as ended.")
                      .arg(syncIndex),
                  LogLevel::Warn);
    // The taken stop's result is lost: waited for, it would take the result
    // of a stop of the next sync of this index.
    m_pending.forget(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP), syncIndex);
    if (beingMade)
        endSyncBeingMade();
    removePeriodicSync(syncIndex);
}

void CConnectionWidget::syncStopGivenUp(uchar syncIndex)
{
    const auto entry = m_periodicSyncs.constFind(syncIndex);
    if (entry == m_periodicSyncs.constEnd() || syncIndex == kDefaultSyncIndex)
        return;
    // A sync made keeps its item, and the user the stop: its reports would
    // have nowhere to go; the stop's mark stays, for a late result to answer.
    // One being made locks Scan and the table, so the page stops waiting,
    // unless another stop may still say how it ended.
    if (entry->established || m_pending.awaits(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP),
                                               syncIndex))
        return;
    if (syncIndex != m_pendingSyncIndex || ui->buttonSync->toolTip() != kCancelSync)
        return;
    m_logger->log(QStringLiteral("The stop of periodic sync %1 brought no result: the sync is taken as ended.")
                      .arg(syncIndex),
                  LogLevel::Warn);
    endSyncBeingMade();
    removePeriodicSync(syncIndex);
}

void CConnectionWidget::sendSyncStop(uchar syncIndex)
{
    // The answer is the sync's whose view is this: a later sync may take its index.
    const QPointer<QPlainTextEdit> view = m_periodicSyncs.value(syncIndex).textArea;
    const PageWire::Answer answer(this, [this, syncIndex, view](const PageWire::Acknowledgement &acknowledgement) {
        const auto entry = m_periodicSyncs.constFind(syncIndex);
        if (!view || entry == m_periodicSyncs.constEnd() || entry->textArea != view)
            return;
        m_syncStopsTaken.acknowledged(syncIndex, acknowledgement);
        if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
            syncStopRefused(syncIndex, m_syncStopsTaken.refusalSaysEnded(syncIndex, acknowledgement));
    });
    m_pending.send(m_wire, QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_STOP), {syncIndex},
                   {{QStringLiteral("index"), int(syncIndex)}}, answer);
}

// ---------------------------------------------------------------------------
// User actions: periodic sync

void CConnectionWidget::on_buttonSync_clicked()
{
    const ButtonHold::Click click(ui->buttonSync);
    if (click.held())
        return;
    if (ui->buttonSync->toolTip() == kStartSync) {
        refreshSettings();
        QMap<QString, QVariant> overrides;
        if (m_periodicSyncType == 0) {
            const int row = currentDeviceRow();
            if (row < 0) {
                m_logger->log(QStringLiteral("The row selected from the Discovery Devices table is wrong."), LogLevel::Error);
                return;
            }
            const QMap<QString, QByteArray> device = devices().at(row).toMap();
            for (auto it = device.cbegin(); it != device.cend(); ++it)
                overrides.insert(it.key(), it.value());
        } else {
            overrides.insert(QStringLiteral("addr"), 0);
            overrides.insert(QStringLiteral("addr_type"), 0);
            overrides.insert(QStringLiteral("adv_sid"), 0);
        }
        int syncIndex = 0;
        while (syncIndex < kDefaultSyncIndex && m_periodicSyncs.contains(uchar(syncIndex)))
            ++syncIndex;
        if (syncIndex >= kDefaultSyncIndex) {
            m_logger->log(QStringLiteral("The sync index of periodic advertising is wrong."), LogLevel::Error);
            return;
        }
        overrides.insert(QStringLiteral("index"), syncIndex);
        if (!acceptSettings(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_START), overrides,
                            ui->buttonSync))
            return;
        if (!sendCommand(QString::fromLatin1(CMD_LE_PERIODIC_ADVERTISING_CREATE_SYNC_START), &m_settings,
                         &overrides, answerTo(&CConnectionWidget::createSyncStartSDKProc)))
            return;
        m_pendingSyncIndex = uchar(syncIndex);
        ui->buttonSync->setToolTip(kCancelSync);
        ui->buttonSync->setIcon(sharedIcon(QStringLiteral(":/icons/cancelSync.png")));
        ui->buttonScan->setEnabled(false);
        ui->buttonConnect->setEnabled(false);
        ui->buttonAddToWhiteList->setEnabled(false);
        ui->tableView_devices->setEnabled(false);
        PeriodicSyncEntry entry;
        entry.textArea = createPeriodicTextArea();
        entry.textArea->hide();
        m_periodicSyncs.insert(m_pendingSyncIndex, entry);
        // A new sync on the index: no earlier stop speaks for it.
        m_syncStopsTaken.ended(m_pendingSyncIndex);
        return;
    }
    if (ui->buttonSync->toolTip() == kCancelSync)
        sendSyncStop(m_pendingSyncIndex);
}

void CConnectionWidget::on_comboBox_peerAddr_currentIndexChanged(int index)
{
    while (ui->verticalLayout_periodicAdv->count() > 0)
        delete ui->verticalLayout_periodicAdv->takeAt(0);
    for (const PeriodicSyncEntry &entry : qAsConst(m_periodicSyncs)) {
        if (entry.textArea)
            entry.textArea->hide();
    }
    uchar syncIndex = kDefaultSyncIndex;
    int line = 1365;
    if (ui->comboBox_peerAddr->count() > 0) {
        syncIndex = uchar(ui->comboBox_peerAddr->itemData(index, Qt::UserRole).toUInt());
        line = 1352;
    }
    QPlainTextEdit *area = m_periodicSyncs.value(syncIndex).textArea;
    if (!area) {
        m_wire.internalError(line, __func__);
        return;
    }
    ui->verticalLayout_periodicAdv->addWidget(area);
    area->show();
}

void CConnectionWidget::onPeriodicAdvDataClear()
{
    if (ui->comboBox_peerAddr->count() == 0)
        return;
    const uchar syncIndex = uchar(ui->comboBox_peerAddr->currentData(Qt::UserRole).toUInt());
    QPlainTextEdit *area = m_periodicSyncs.value(syncIndex).textArea;
    if (!area) {
        m_logger->log(QStringLiteral("The sync index of periodic advertising is wrong."), LogLevel::Error);
        return;
    }
    area->clear();
}

void CConnectionWidget::on_m_tbStopSync_clicked()
{
    const ButtonHold::Click click(ui->m_tbStopSync);
    if (click.held())
        return;
    if (ui->comboBox_peerAddr->count() == 0)
        return;
    sendSyncStop(uchar(ui->comboBox_peerAddr->currentData(Qt::UserRole).toUInt()));
}

void CConnectionWidget::onPeriodicAdvDataSave()
{
}

void CConnectionWidget::on_buttonMasterBIG_clicked()
{
    if (ui->comboBox_peerAddr->count() == 0)
        return;
    const uchar syncIndex = uchar(ui->comboBox_peerAddr->currentData(Qt::UserRole).toUInt());
    emit masterBIGSucceed(m_periodicSyncs.value(syncIndex).syncHandle);
}
