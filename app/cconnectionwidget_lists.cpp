/*
 * Keeps the page's four controller lists (white, bond, periodic advertising, resolving) in one
 * table and in step with the dongle. The list-type combo picks which of m_lists' models the table
 * shows and which buttons act on it. Add, delete and clear clicks send commands. An accepted clear
 * empties the local model. Other changes are read back whole through sendListChange and
 * listChangeAnswered. Get-list uplinks reach takeListResult, which hands their payload to m_lists.
 * The privacy-mode update pairs m_lists.expectPrivacyMode, on sending, with privacyModeAnswered,
 * on the answer.
 */
#include "cconnectionwidget.h"
#include "cconnectionwidget_p.h"

#include <QPointer>

#include "adddevicedialog.h"
#include "addperiodicdevicedialog.h"
#include "buttonhold.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "commandnames.h"
#include "deviceperiodiclistmodel.h"
#include "logger.h"
#include "logmanager.h"
#include "scanpageform.h"
#include "windowopener.h"

using namespace ScanningPage;

namespace {

// Add clicks from the dialogs are refused once a list holds this many devices; for example, a
// white list of 10 entries shows the "full" message and opens no dialog.
constexpr int kWhiteListLimit = 10;
// The periodic list's limit is checked after its dialog is built but before it is shown, so a full
// list still never opens the dialog.
constexpr int kPeriodicListLimit = 4;

} // namespace

// ---------------------------------------------------------------------------
// The list shown

void CConnectionWidget::applyWhiteListLayout()
{
    showWhiteListView();
}

// The white list is the one list that both the discovery table's button and the dialog add to; all
// three list buttons stay enabled and the privacy button is hidden.
void CConnectionWidget::showWhiteListView()
{
    ui->tableView_deviceList->setModel(m_lists.whiteList());
    ui->deviceListAdd->setEnabled(true);
    ui->deviceListDelete->setEnabled(true);
    ui->deviceListClear->setEnabled(true);
    ui->devicePrivacyModeUpdate->hide();
    ui->tableView_deviceList->setColumnWidth(0, 400);
    ui->tableView_deviceList->setColumnWidth(1, 400);
}

// The pending privacy-mode request ends on any answer, so privacyModeAnswered runs before the
// check; only an accepted update is read back from the dongle.
void CConnectionWidget::updatePrivacyModeProc(const PageWire::Acknowledgement &acknowledgement)
{
    m_lists.privacyModeAnswered();
    if (acknowledgement.isAccepted())
        refreshDeviceList();
}

// Its row checks and logs it; the list changes with the acknowledgements.
void CConnectionWidget::operateWhitelistProc(const PageWire::Uplink &)
{
}

// ---------------------------------------------------------------------------
// Controller list handlers

void CConnectionWidget::sendListChange(ControllerLists::Change change, const QString &command,
                                       const QMap<QString, QVariant> &values)
{
    // The change is captured so that the answer knows which list to read back.
    PageWire::Answer answer(this, [this, change](const PageWire::Acknowledgement &acknowledgement) {
        listChangeAnswered(change, acknowledgement);
    });
    // The list read back says what a lost answer would have.
    answer.quietLoss();
    // Of all the changes, only a bond deletion is answered with its success as well.
    if (change == ControllerLists::DeleteBond)
        answer.withSuccess();
    m_wire.send(command, values, {}, answer);
}

// An acknowledgement names no device: an accepted change, or one whose answer
// was lost, is read back whole, so the list shows what the dongle holds.
void CConnectionWidget::listChangeAnswered(ControllerLists::Change change,
                                           const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.failed())
        return;
    // listOf maps the change to its list; for example, AddPeriodic gives PeriodicList, and so
    // CMD_GET_PERIODIC_ADV_LIST.
    sendCommand(QString::fromLatin1(getListCommand(ControllerLists::listOf(change))), nullptr, nullptr);
}

// ResolvingList, and any value outside the four cases, falls through to the RPA list command.
const char *CConnectionWidget::getListCommand(ControllerLists::List list)
{
    switch (list) {
    case ControllerLists::WhiteList:
        return CMD_GET_WHITELIST;
    case ControllerLists::BondList:
        return CMD_GETTING_BOND_LIST;
    case ControllerLists::PeriodicList:
        return CMD_GET_PERIODIC_ADV_LIST;
    case ControllerLists::ResolvingList:
        break;
    }
    return CMD_GET_RPA_LIST;
}

// A clear is not read back: an accepted one empties the local model directly, and a refused one
// leaves it as it was.
void CConnectionWidget::clearWhitelistProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.isAccepted())
        m_lists.clear(ControllerLists::WhiteList);
}

void CConnectionWidget::clearBondlistProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.isAccepted())
        m_lists.clear(ControllerLists::BondList);
}

void CConnectionWidget::clearPeriodicAdvlistProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.isAccepted())
        m_lists.clear(ControllerLists::PeriodicList);
}

// The payload comes after the uplink's header; when m_lists cannot take it, the list keeps its
// rows and only the given text is logged.
void CConnectionWidget::takeListResult(const PageWire::Uplink &uplink, const QString &failureText,
                                       ControllerLists::List list)
{
    if (!m_lists.take(list, UplinkHeader(uplink.frame()).payload()))
        m_logger->log(failureText, LogLevel::Error);
}

void CConnectionWidget::getWhitelistProc(const PageWire::Uplink &uplink)
{
    takeListResult(uplink, QStringLiteral("Get white list response is wrong."), ControllerLists::WhiteList);
}

void CConnectionWidget::getBondlistProc(const PageWire::Uplink &uplink)
{
    takeListResult(uplink, QStringLiteral("Get bond list response is wrong."), ControllerLists::BondList);
}

void CConnectionWidget::getPeriodicAdvlistProc(const PageWire::Uplink &uplink)
{
    takeListResult(uplink, QStringLiteral("Get periodic advertising list response is wrong."),
                   ControllerLists::PeriodicList);
}

void CConnectionWidget::getRpalistProc(const PageWire::Uplink &uplink)
{
    takeListResult(uplink, QStringLiteral("Get Rpa list response is wrong."), ControllerLists::ResolvingList);
}

// Its row checks and logs it; the list changes with the acknowledgements.
void CConnectionWidget::OperateBondlistProc(const PageWire::Uplink &)
{
}

// Adds the row chosen in the discovery table without opening a dialog; a held button or a missing
// row sends nothing.
void CConnectionWidget::on_buttonAddToWhiteList_clicked()
{
    const ButtonHold::Click click(ui->buttonAddToWhiteList);
    if (click.held())
        return;
    const int row = currentDeviceRow();
    if (row < 0) {
        m_logger->log(QStringLiteral("The row selected from the Discovery Devices table is wrong."), LogLevel::Error);
        return;
    }
    DeviceListEntry entry;
    // addr and addr_type are copied from the discovery row's fields as they are, and the dongle
    // gets them under the same keys.
    entry.addr = devices().at(row).value(QStringLiteral("addr"));
    entry.addrType = devices().at(row).value(QStringLiteral("addr_type"));
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("addr"), entry.addr);
    values.insert(QStringLiteral("addr_type"), entry.addrType);
    sendListChange(ControllerLists::AddWhite, QString::fromLatin1(CMD_ADD_WHITELIST), values);
}

// ---------------------------------------------------------------------------
// User actions: controller lists

void CConnectionWidget::on_deviceListType_currentIndexChanged(int index)
{
    // Each index sets the model, the buttons and the column widths: three columns for the periodic
    // list, five for the resolving list.
    QTableView *view = ui->tableView_deviceList;
    switch (index) {
    case 0:
        applyWhiteListLayout();
        break;
    case 1:
        view->setModel(m_lists.bondList());
        // Bond entries are only read, deleted or cleared here, so Add is disabled.
        ui->deviceListAdd->setEnabled(false);
        ui->deviceListDelete->setEnabled(true);
        ui->deviceListClear->setEnabled(true);
        ui->devicePrivacyModeUpdate->hide();
        view->setColumnWidth(0, 400);
        view->setColumnWidth(1, 400);
        break;
    case 2:
        view->setModel(m_lists.periodicList());
        ui->deviceListAdd->setEnabled(true);
        ui->deviceListDelete->setEnabled(true);
        ui->deviceListClear->setEnabled(true);
        ui->devicePrivacyModeUpdate->hide();
        view->setColumnWidth(0, 270);
        view->setColumnWidth(1, 270);
        view->setColumnWidth(2, 260);
        break;
    case 3:
        view->setModel(m_lists.resolvingList());
        // The resolving list takes no add, delete or clear; its one action is the privacy-mode
        // update.
        ui->deviceListAdd->setEnabled(false);
        ui->deviceListDelete->setEnabled(false);
        ui->deviceListClear->setEnabled(false);
        ui->devicePrivacyModeUpdate->show();
        view->setColumnWidth(0, 120);
        view->setColumnWidth(1, 120);
        view->setColumnWidth(2, 120);
        view->setColumnWidth(3, 250);
        view->setColumnWidth(4, 250);
        break;
    default:
        break;
    }
    // Every switch, including an index outside 0..3, asks for a read; refreshDeviceList logs and
    // skips the bad index.
    refreshDeviceList();
}

void CConnectionWidget::on_deviceListRefresh_clicked()
{
    const ButtonHold::Click click(ui->deviceListRefresh);
    if (click.held())
        return;
    refreshDeviceList();
}

void CConnectionWidget::refreshDeviceList()
{
    const int type = ui->deviceListType->currentIndex();
    // The combo index is cast straight to ControllerLists::List below, so the combo's rows must
    // keep the enum's order.
    if (type < 0 || type > 3) {
        m_logger->log(QStringLiteral("device list type is wrong"), LogLevel::Debug);
        return;
    }
    sendCommand(QString::fromLatin1(getListCommand(ControllerLists::List(type))), nullptr, nullptr);
}

void CConnectionWidget::on_deviceListClear_clicked()
{
    const ButtonHold::Click click(ui->deviceListClear);
    if (click.held())
        return;
    // These three tables are indexed by list type 0..2; type 3 returns before they are read, so
    // they never need a fourth entry.
    static const char *const commands[] = {CMD_CLEAR_WHITELIST, CMD_CLEAR_BOND_LIST,
                                           CMD_CLEAR_PERIODIC_ADV_LIST};
    static const Acknowledged answers[] = {&CConnectionWidget::clearWhitelistProc,
                                           &CConnectionWidget::clearBondlistProc,
                                           &CConnectionWidget::clearPeriodicAdvlistProc};
    // The bond list's clearing is logged with its success.
    static const bool withSuccess[] = {false, true, false};
    const int type = ui->deviceListType->currentIndex();
    if (type == 3)
        return;
    if (type < 0 || type > 3) {
        m_logger->log(QStringLiteral("device list type is wrong"), LogLevel::Debug);
        return;
    }
    // answerTo binds the matching clear handler, which empties the local list only if the dongle
    // accepts.
    PageWire::Answer answer = answerTo(answers[type]);
    if (withSuccess[type])
        answer.withSuccess();
    sendCommand(QString::fromLatin1(commands[type]), nullptr, nullptr, answer);
}

void CConnectionWidget::on_deviceListAdd_clicked()
{
    const ButtonHold::Click click(ui->deviceListAdd);
    if (click.held())
        return;
    const int type = ui->deviceListType->currentIndex();
    // exec() runs a nested event loop, and the widget can be deleted while the dialog is open; the
    // guard stops the code from touching a destroyed this after it closes.
    QPointer<CConnectionWidget> self(this);
    if (type == 0) {
        // deviceCount is the local model's count, so the check trusts the last read-back; a stale
        // list can allow or refuse one add too many.
        if (m_lists.whiteList()->deviceCount() >= kWhiteListLimit) {
            const QString text = QStringLiteral("Can not add white list because white list is full.");
            m_logger->log(text, LogLevel::Error);
            CFlatMessage::information(this, QStringLiteral("error"), text);
            return;
        }
        AddDeviceDialog dialog(m_logger, nullptr);
        WindowOpener::mark(&dialog, this);
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        const DeviceListEntry entry = dialog.getDevice();
        QMap<QString, QVariant> values;
        values.insert(QStringLiteral("addr"), entry.addr);
        values.insert(QStringLiteral("addr_type"), entry.addrType);
        sendListChange(ControllerLists::AddWhite, QString::fromLatin1(CMD_ADD_WHITELIST), values);
        return;
    }
    if (type == 2) {
        AddPeriodicDeviceDialog dialog(m_logger, nullptr);
        WindowOpener::mark(&dialog, this);
        if (m_lists.periodicList()->deviceCount() >= kPeriodicListLimit) {
            const QString text =
                QStringLiteral("Can not add periodic advertising list because periodic advertising list is full.");
            m_logger->log(text, LogLevel::Error);
            CFlatMessage::information(this, QStringLiteral("error"), text);
            return;
        }
        // A rejected dialog, or a widget destroyed during exec(), sends nothing.
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        const DeviceListEntry entry = dialog.getDevice();
        QMap<QString, QVariant> values;
        values.insert(QStringLiteral("addr"), entry.addr);
        values.insert(QStringLiteral("addr_type"), entry.addrType);
        // Periodic entries carry adv_sid as well, so the dongle can tell apart two sets from one
        // address.
        values.insert(QStringLiteral("adv_sid"), entry.advSid);
        sendListChange(ControllerLists::AddPeriodic, QString::fromLatin1(CMD_ADD_PERIODIC_ADV_LIST), values);
        return;
    }
    // The resolving list takes no add. The bond list (type 1) and any out-of-range index fall
    // through to the debug log.
    if (type == 3)
        return;
    m_logger->log(QStringLiteral("device list type is wrong"), LogLevel::Debug);
}

void CConnectionWidget::on_deviceListDelete_clicked()
{
    const ButtonHold::Click click(ui->deviceListDelete);
    if (click.held())
        return;
    const QString wrongRow = QStringLiteral("The row selected from the Device list is wrong.");
    // The selection's row is checked twice: here for validity, and below against the entries of
    // the list in use.
    const QModelIndex index = ui->tableView_deviceList->currentIndex();
    if (!index.isValid()) {
        m_logger->log(wrongRow, LogLevel::Error);
        return;
    }
    const int type = ui->deviceListType->currentIndex();
    // The resolving list's rows are not deleted here; it returns before the range check, as in the
    // clear handler.
    if (type == 3)
        return;
    if (type < 0 || type > 3) {
        m_logger->log(QStringLiteral("device list type is wrong"), LogLevel::Debug);
        return;
    }
    // A reference into the model's own vector, read at once and copied into entry before anything
    // can change it.
    const QVector<DeviceListEntry> &entries = type == 0 ? m_lists.whiteList()->devices()
        : type == 1                                      ? m_lists.bondList()->devices()
                                                         : m_lists.periodicList()->devices();
    // The table's row can outrun the vector if the model changed under the selection; such a row
    // sends nothing.
    if (index.row() >= entries.size()) {
        m_logger->log(wrongRow, LogLevel::Error);
        return;
    }
    const DeviceListEntry entry = entries.at(index.row());
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("addr"), entry.addr);
    values.insert(QStringLiteral("addr_type"), entry.addrType);
    QString command;
    ControllerLists::Change kind;
    // Each list has its own delete command and change kind, which decide what is read back after
    // the answer.
    if (type == 0) {
        command = QString::fromLatin1(CMD_DELETE_WHITELIST);
        kind = ControllerLists::DeleteWhite;
    } else if (type == 1) {
        command = QString::fromLatin1(CMD_DELETING_BOND_LIST);
        kind = ControllerLists::DeleteBond;
    } else {
        command = QString::fromLatin1(CMD_DELETE_PERIODIC_ADV_LIST);
        values.insert(QStringLiteral("adv_sid"), entry.advSid);
        kind = ControllerLists::DeletePeriodic;
    }
    sendListChange(kind, command, values);
}

void CConnectionWidget::on_devicePrivacyModeUpdate_clicked()
{
    const ButtonHold::Click click(ui->devicePrivacyModeUpdate);
    if (click.held())
        return;
    const QString wrongRow = QStringLiteral("The row selected from the Device list is wrong.");
    const QModelIndex index = ui->tableView_deviceList->currentIndex();
    if (!index.isValid()) {
        m_logger->log(wrongRow, LogLevel::Error);
        return;
    }
    // The button is shown only for the resolving list, but the type is still checked, since the
    // selection may belong to another model.
    if (ui->deviceListType->currentIndex() != 3) {
        m_logger->log(QStringLiteral("device list type is wrong"), LogLevel::Debug);
        return;
    }
    if (index.row() >= m_lists.resolvingList()->devices().size()) {
        m_logger->log(wrongRow, LogLevel::Error);
        return;
    }
    const DeviceRpaEntry entry = m_lists.resolvingList()->devices().at(index.row());
    // The mode is flipped: a first byte of 0 sends 1, while any other byte, or an empty field,
    // sends 0. For example, {0x00} gives 1 and {0x01} gives 0.
    const bool network = !entry.privacyMode.isEmpty() && entry.privacyMode.at(0) == 0;
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("peer_addr"), entry.peerAddr);
    values.insert(QStringLiteral("peer_addr_type"), entry.peerAddrType);
    values.insert(QStringLiteral("privacy_mode"), network ? 1 : 0);
    // The expectation is recorded only if the command went out, so updatePrivacyModeProc's
    // privacyModeAnswered always has a request to close.
    if (sendCommand(QString::fromLatin1(CMD_UPDATE_PRIVACY_MODE), &values, nullptr,
                    answerTo(&CConnectionWidget::updatePrivacyModeProc).withSuccess()))
        m_lists.expectPrivacyMode(entry);
}
