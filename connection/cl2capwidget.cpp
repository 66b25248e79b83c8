/*
 * Runs the L2CAP connection-oriented channel page of one connection. It sends Create COC and
 * Disconnect COC from the tool buttons, passes the dongle's uplink frames to handler methods, and
 * keeps credit counts for each channel. A channel's values first live in m_pendingChannels, keyed
 * by the decimal local CID as text, while m_pending awaits its creation result. creatingCOCProc
 * moves them into m_channels and builds the channel's tree model and CSduWidget page; closeChannel
 * removes all three. Credit counts are decimal strings in each ChannelInfo's local and remote
 * groups: handlers copy the info, change it, write it back into m_channels, then refresh the tree
 * only for the channel shown and signal the pages.
 */
#include "cl2capwidget.h"
#include "ui_cl2capwidget.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "ccreatecocreqdlg.h"
#include "cmsg.h"
#include "commandnames.h"
#include "csduwidget.h"
#include "cutil.h"
#include "cstandardmsgdlg.h"
#include "logger.h"
#include "logmanager.h"
#include "sdusender.h"
#include "widgetresources.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

// Key of the disabled SDU page and the empty tree model shown when there is no channel. The keys
// built here from unsigned numbers and digit matches never carry a minus sign, so this key cannot
// clash with a channel key.
const QString PlaceholderKey = QStringLiteral("-1");
// Row names of the detail tree, also used as the keys of the ChannelInfo value maps; the tree
// builders and credit handlers look values up by these same strings.
const QString KeyPsm = QStringLiteral("PSM");
const QString KeyMtu = QStringLiteral("MTU");
const QString KeyMps = QStringLiteral("MPS");
const QString KeyInitial = QStringLiteral("Initial Credits");
const QString KeyConsumed = QStringLiteral("Consumed Credits");
// "Received SDU", as UplinkHeader::idKey reads it.
constexpr quint32 ReceivedSduId = UplinkHeader::idKeyOf(UplinkHeader::ResultType, UplinkHeader::L2capLayer, 0x0A);
const QString KeyRemaining = QStringLiteral("Remaining Credits");
// Top rows of a channel's model: buildDetailTree appends the single PSM row first, then the Local
// and Remote groups, so updateCreditTree finds the groups at rows 1 and 2.
const int LocalRow = 1;
const int RemoteRow = 2;
// Child rows inside a group follow the localKeys order MTU, MPS, Initial, Consumed, Remaining, so
// Consumed is child 3 and Remaining is child 4.
const int ConsumedRow = 3;
const int RemainingRow = 4;
const int FirstColumnWidth = 300;

// Gives the list text and tree header of a channel; keyOfText recovers the key from its first run
// of digits, so key 5 gives "Channel [ID:5]" and back "5".
QString channelTitle(const QString &key)
{
    return QStringLiteral("Channel [ID:%1]").arg(key);
}

// Builds one read-only name and value pair for a tree row; the items belong to whatever model or
// item they are appended to.
QList<QStandardItem *> row(const QString &name, const QString &value)
{
    auto *nameItem = new QStandardItem(name);
    auto *valueItem = new QStandardItem(value);
    nameItem->setEditable(false);
    valueItem->setEditable(false);
    return {nameItem, valueItem};
}

} // namespace

// The handler table binds each uplink key to a member handler and the PageWire form of its status;
// the handlers that are given withFailures test uplink.succeeded() themselves.
CL2capWidget::CL2capWidget(CMsg *link, LogManager *logger, const QString *dongleName, quint8 condix,
                           QWidget *parent)
    : QWidget(parent)
    , m_handlers(this, m_wire,
                 {// A channel that does not open frees its local CID: the handler hears of it.
                  {"DD@04@02", UPLINK_HANDLER(CL2capWidget::creatingCOCProc),
                   PageWire::Form().status(QStringLiteral("op_status")).thenStatus(QStringLiteral("status"))
                       .withFailures()},
                  {"DD@04@04", UPLINK_HANDLER(CL2capWidget::sendingSDUProc), PageWire::Form().withFailures()},
                  {"DD@04@06", UPLINK_HANDLER(CL2capWidget::receivedCreatingCOCRequestProc),
                   PageWire::Form().noStatus()},
                  {"DD@04@0A", UPLINK_HANDLER(CL2capWidget::receivedSDUProc), PageWire::Form().noStatus()},
                  {"DD@04@0C", UPLINK_HANDLER(CL2capWidget::localCreditsManagementProc),
                   PageWire::Form().withFailures()},
                  {"DD@04@15", UPLINK_HANDLER(CL2capWidget::RemoteCreditsManagementProc),
                   PageWire::Form().noStatus()},
                  // A failed one answers the disconnection the dongle took: the handler hears of it.
                  {"DD@04@14", UPLINK_HANDLER(CL2capWidget::l2CAPCOCDisconnectProc),
                   PageWire::Form().withFailures()}})
    , m_wire(link, logger, staticMetaObject.className(), condix)
    , m_pending(m_wire)
    , ui(new Ui::CL2capWidget)
    , m_link(link)
    , m_logger(logger)
    , m_condix(condix)
    , m_requestTimeoutMs(CCreateCOCReqDlg::DefaultTimeoutMs)
{
    m_wire.setDongleName(dongleName);
    // The pending-results table names a CID "channel N" in its messages. When it gives up on a
    // creation, it calls creationGivenUp.
    m_pending.setSubject([](const QString &, quint64 cid) { return QStringLiteral("channel %1").arg(cid); });
    m_pending.setGivenUp([this](const QString &, quint64 cid) { creationGivenUp(QString::number(cid)); });
    ui->setupUi(this);
    setSharedIcons({{ui->toolButtonAdd, ":/icons/add.png"}, {ui->toolButtonRemove, ":/icons/remove.png"}});

    // Empty model owned by the tree view, stored under PlaceholderKey and shown whenever no
    // channel's model is.
    auto *empty = new QStandardItemModel(ui->treeView);
    m_models.insert(PlaceholderKey, empty);
    ui->treeView->setModel(empty);

    // Disabled page stored under PlaceholderKey; it fills the SDU area while the list is empty,
    // and showSduWidget falls back to it for any key without a page.
    auto *placeholder = new CSduWidget(m_link, m_logger, dongleName, this);
    placeholder->setPageWire(m_wire);
    m_sduWidgets.insert(PlaceholderKey, placeholder);
    ui->verticalLayoutSdu->addWidget(placeholder);
    placeholder->show();
    placeholder->setEnabled(false);
    // The channel page scrolls up and down only, so it keeps its own width in the split.
    placeholder->ensurePolished();
    ui->scrollAreaSdu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum width is the page's hint plus a vertical scroll bar, so the page fits without
    // horizontal scrolling.
    ui->scrollAreaSdu->setMinimumWidth(placeholder->minimumSizeHint().width()
                                       + ui->scrollAreaSdu->verticalScrollBar()->sizeHint().width());

    // m_fields is laid over the Create COC and Disconnect COC commands sent here and preset in the
    // Create COC dialog; it holds the connection index.
    m_fields.insert(QStringLiteral("condix"), int(m_condix));
    // Without a link the page hears no uplinks; with one it subscribes to L2CAP frames for
    // m_condix and to notices of frames dropped on that route.
    if (m_link) {
        m_link->router().subscribe(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvL2capMsg, this,
                                   &CL2capWidget::onRcvMsg, m_condix);
        m_link->router().subscribeDrops(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvL2capMsg, this,
                                        &CL2capWidget::onDropped, m_condix);
    }
}

// Only ui is owned by plain pointer; the models and SDU pages have Qt parents and are deleted with
// them.
CL2capWidget::~CL2capWidget()
{
    delete ui;
}

// showSduWidget removes the shown page before adding another, so the first CSduWidget found in the
// layout is the one shown; an empty layout gives null.
CSduWidget *CL2capWidget::shownSduWidget() const
{
    for (int i = 0; i < ui->verticalLayoutSdu->count(); ++i) {
        if (auto *page = qobject_cast<CSduWidget *>(ui->verticalLayoutSdu->itemAt(i)->widget()))
            return page;
    }
    return nullptr;
}

// Returns the first run of digits, e.g. "12" from "Channel [ID:12]"; text with no digits gives an
// empty string.
QString CL2capWidget::keyOfText(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return digits.match(text).captured(0);
}

// A CID is in use when it is open or m_pending still awaits one of its creation results; values
// left in m_pendingChannels alone do not count.
bool CL2capWidget::isCidInUse(const QString &key) const
{
    return m_channels.contains(key) || awaitsCreation(key);
}

// Lists pending keys whose creation result m_pending still awaits, skipping values kept for CIDs
// it no longer awaits.
QStringList CL2capWidget::pendingChannels() const
{
    QStringList keys;
    for (auto it = m_pendingChannels.cbegin(); it != m_pendingChannels.cend(); ++it) {
        if (awaitsCreation(it.key()))
            keys << it.key();
    }
    return keys;
}

// A creation result can be awaited under either command: Create COC sent from here, or an accepted
// request from the peer. A non-numeric key turns into CID 0 under toULongLong.
bool CL2capWidget::awaitsCreation(const QString &key) const
{
    const quint64 cid = key.toULongLong();
    return m_pending.awaits(QLatin1String(CMD_CREATE_COC), cid)
           || m_pending.awaits(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), cid);
}

// Takes the Create COC answer first and only falls back to the accept answer when there is none,
// so a CID awaited under both gives up only its Create COC entry here.
PendingResults::Answer CL2capWidget::takeCreation(const QString &key)
{
    const quint64 cid = key.toULongLong();
    const PendingResults::Answer asked = m_pending.take(QLatin1String(CMD_CREATE_COC), cid);
    return asked != PendingResults::Answer::None ? asked
                                                 : m_pending.take(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), cid);
}

// Drops pending values whose CID m_pending no longer expects under either command. Callers
// register the new CID's wait first, so its own entry survives the sweep.
void CL2capWidget::forgetStaleChannels()
{
    for (auto it = m_pendingChannels.begin(); it != m_pendingChannels.end();) {
        const quint64 cid = it.key().toULongLong();
        if (m_pending.expects(QLatin1String(CMD_CREATE_COC), cid)
            || m_pending.expects(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), cid))
            ++it;
        else
            it = m_pendingChannels.erase(it);
    }
}

// --- dispatch and statuses ---

void CL2capWidget::onRcvMsg(QByteArray frame)
{
    // Hands the raw frame to the handler table, which calls the method bound to its key.
    m_handlers.dispatch(frame);
}

// Wraps a member acknowledgement handler and a channel key into a PageWire answer tied to this
// page and named after the channel for messages. The key is captured by value, so it outlives the
// caller's string.
PageWire::Answer CL2capWidget::answerFor(
    const QString &key,
    void (CL2capWidget::*acknowledged)(const QString &key, const PageWire::Acknowledgement &acknowledgement))
{
    return PageWire::Answer(this,
                            [this, key, acknowledged](const PageWire::Acknowledgement &acknowledgement) {
                                (this->*acknowledged)(key, acknowledgement);
                            })
        .named(QStringLiteral("a command of channel %1").arg(key));
}

// Logs a refusal as an error and returns whether the acknowledgement failed; creatingCOCAckProc
// frees the pending channel on true, and cocDisconnectAckProc uses it only for the log.
bool CL2capWidget::takeStatus(const QString &key, const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
        log(QStringLiteral("Connection %1: the dongle refused %2 of channel %3 (%4).")
                .arg(m_condix)
                .arg(acknowledgement.name(), key, acknowledgement.statusText()),
            LogLevel::Error);
    return acknowledgement.failed();
}

// Does nothing for an open channel or a key with no pending values. Otherwise it drops the values
// and both creation waits, so the local CID passes isCidInUse again.
void CL2capWidget::freePendingChannel(const QString &key)
{
    if (m_channels.contains(key) || !m_pendingChannels.remove(key))
        return;
    // Refused, failed or closed: no creation result of it is to come.
    m_pending.forget(QLatin1String(CMD_CREATE_COC), key.toULongLong());
    m_pending.forget(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), key.toULongLong());
    log(QStringLiteral("Channel %1 was not created; local CID %1 is free again.").arg(key), LogLevel::Info);
}

// Only logs: the pending values stay, so a creation result that comes late can still open the
// channel through creatingCOCProc.
void CL2capWidget::creationGivenUp(const QString &key)
{
    if (m_channels.contains(key) || !m_pendingChannels.contains(key))
        return;
    log(QStringLiteral("Channel %1 was not confirmed in time; local CID %1 is free again.").arg(key), LogLevel::Info);
}

void CL2capWidget::creatingCOCAckProc(const QString &key, const PageWire::Acknowledgement &acknowledgement)
{
    // Refused: no creation result will come for it.
    if (takeStatus(key, acknowledgement))
        freePendingChannel(key);
}

// acknowledged records the answer first; refusalSaysEnded then decides, from that record, whether
// the refusal means the channel is gone.
void CL2capWidget::cocDisconnectAckProc(const QString &key, const PageWire::Acknowledgement &acknowledgement)
{
    takeStatus(key, acknowledgement);
    m_disconnectsTaken.acknowledged(key, acknowledgement);
    // An open channel, and no disconnection since that the dongle may have
    // carried out: a refusal leaves it open.
    if (m_disconnectsTaken.refusalSaysEnded(key, acknowledgement))
        disconnectRefused(key);
}

// Closes only a listed open channel. It is reached both from a refused disconnect acknowledgement
// and from a failed disconnect result.
void CL2capWidget::disconnectRefused(const QString &key)
{
    if (!m_channels.contains(key))
        return;
    // The result of the disconnection it took was lost; the channel, left
    // listed, would hold its local CID until the connection ends.
    log(QStringLiteral("Connection %1: the dongle refused L2CAP COC Disconnect of channel %2 and has no such channel: "
                       "the channel is taken as closed.")
            .arg(m_condix)
            .arg(key),
        LogLevel::Warn);
    closeChannel(key);
}

// Keeps the credit count a page last sent for the channel, as text, and overwrites any earlier
// one; localCreditsManagementProc reads it when the result comes.
void CL2capWidget::on_sendCredit(QString key, QString credits)
{
    m_creditsSent.insert(key, credits);
}

// --- user commands ---

void CL2capWidget::on_toolButtonAdd_clicked()
{
    // A click that the guard reports as held opens no dialog.
    const ButtonHold::Click click(ui->toolButtonAdd);
    if (click.held())
        return;
    // The dialog is parented to this page and runs modally. Its OK signal reaches
    // on_addCocMsgSend, which finds the dialog through sender().
    auto *dialog = new CStandardMsgDlg(m_logger, QStringLiteral("Create COC"), QString::fromLatin1(CMD_CREATE_COC),
                                       this);
    dialog->setMinimumHeight(300);
    dialog->setFieldValueMap(m_fields);
    dialog->buildForm();
    connect(dialog, &CStandardMsgDlg::sig_standardOKClicked, this, &CL2capWidget::on_addCocMsgSend);
    dialog->exec();
}

void CL2capWidget::on_addCocMsgSend()
{
    auto *dialog = qobject_cast<CStandardMsgDlg *>(sender());
    if (!dialog)
        return;
    // Dialog values are hex text; each is parsed base 16 and kept as decimal text. For example,
    // local_cid "0040" becomes "64", the channel key; text that does not parse gives "0".
    const QMap<QString, QVariant> values = dialog->getFieldValues();
    QMap<QString, QString> decimal;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        decimal.insert(it.key(), QString::number(it.value().toString().toULongLong(nullptr, 16)));
    const QString key = decimal.value(QStringLiteral("local_cid"));
    // Sending is refused when the CID is open or awaiting a creation result.
    if (isCidInUse(key)) {
        log(QStringLiteral("Local CID %1 is already in use on this connection; Create COC is not sent.").arg(key),
            LogLevel::Error);
        return;
    }

    // The command gets the raw dialog values with m_fields laid over them, so this page's condix
    // replaces any dialog value of that name.
    QMap<QString, QVariant> fields = values;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        fields.insert(it.key(), it.value());
    // Pending values are stored only when send succeeds, so a failed send leaves the CID free.
    if (!m_pending.send(m_wire, QLatin1String(CMD_CREATE_COC), {key.toULongLong()}, fields,
                        answerFor(key, &CL2capWidget::creatingCOCAckProc)))
        return;
    forgetStaleChannels();
    // The values of an earlier channel of this CID given up are not this one's.
    m_pendingChannels.remove(key);
    // Mode 0 stores the peer PSM and mode 1 the local MTU, MPS and credits. The remote group is
    // filled later by creatingCOCProc with mode 2.
    addChannel(decimal, key, 0);
    addChannel(decimal, key, 1);
}

void CL2capWidget::on_toolButtonRemove_clicked()
{
    const ButtonHold::Click click(ui->toolButtonRemove);
    if (click.held())
        return;
    // Disconnect is sent for the selected list row, with the key taken from the digits of its
    // title.
    QListWidgetItem *item = ui->listWidget->currentItem();
    if (!item) {
        log(QStringLiteral("The row selected is wrong."), LogLevel::Error);
        return;
    }
    const QString key = keyOfText(item->text());
    // The key is cut to 16 bits for the local_cid field.
    const quint16 cid = quint16(key.toUInt());
    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("local_cid"), int(cid));
    // Nothing is closed here. The channel closes on a successful disconnect result in
    // l2CAPCOCDisconnectProc, or through disconnectRefused.
    m_wire.send(QLatin1String(CMD_DISCONNECT_COC), fields, m_fields,
                answerFor(key, &CL2capWidget::cocDisconnectAckProc));
}

// The first call for a key creates its pending entry with the fixed key lists; each call then
// fills one group by mode, and any other mode changes nothing.
void CL2capWidget::addChannel(const QMap<QString, QString> &values, const QString &key, int mode)
{
    if (!m_pendingChannels.contains(key)) {
        ChannelInfo info;
        info.psmKeys = {KeyPsm};
        info.localKeys = {KeyMtu, KeyMps, KeyInitial, KeyConsumed, KeyRemaining};
        info.remoteKeys = info.localKeys;
        m_pendingChannels.insert(key, info);
    }
    ChannelInfo &info = m_pendingChannels[key];
    auto fillGroup = [&values](QMap<QString, QString> &group, const QString &mtuKey, const QString &mpsKey,
                               const QString &creditsKey) {
        const QString mtu = values.value(mtuKey);
        const QString mps = values.value(mpsKey);
        group.insert(KeyMtu, mtu);
        group.insert(KeyMps, mps);
        // Initial credits come from CreditReturn::initialCredits over the credit, MTU and MPS
        // fields. A missing field reads as 0, and the result becomes both the initial and the
        // remaining count while consumed starts at 0.
        const quint32 initial = CreditReturn::initialCredits(values.value(creditsKey).toUInt(), mtu.toUInt(),
                                                             mps.toUInt());
        group.insert(KeyInitial, QString::number(initial));
        group.insert(KeyConsumed, QStringLiteral("0"));
        group.insert(KeyRemaining, QString::number(initial));
    };
    switch (mode) {
    case 0:
        info.psmValues.insert(KeyPsm, values.value(QStringLiteral("peer_psm")));
        break;
    case 1:
        fillGroup(info.localValues, QStringLiteral("mtu"), QStringLiteral("mps"), QStringLiteral("local_credits"));
        break;
    case 2:
        fillGroup(info.remoteValues, QStringLiteral("peer_mtu"), QStringLiteral("peer_mps"),
                  QStringLiteral("peer_credits"));
        break;
    default:
        break;
    }
}

// --- list, tree and SDU area ---

void CL2capWidget::on_listWidget_currentRowChanged(int row)
{
    // A row of -1 still reads item 0, so m_currentCid can name the first channel while the
    // placeholder model is shown.
    showSduWidget(QString(), row);
    QListWidgetItem *item = ui->listWidget->item(row < 0 ? 0 : row);
    m_currentCid = item ? keyOfText(item->text()) : QString();
    if (row >= 0 && m_models.contains(m_currentCid)) {
        // Credit cells are refreshed before the model is shown, because refreshCreditTreeIfCurrent
        // skips channels that are not shown when their counts change.
        updateCreditTree(m_currentCid);
        ui->treeView->setModel(m_models.value(m_currentCid));
    } else {
        ui->treeView->setModel(m_models.value(PlaceholderKey));
    }
    // The column width and expansion are set again after every model swap.
    ui->treeView->setColumnWidth(0, FirstColumnWidth);
    ui->treeView->expandAll();
}

// Chooses the page as follows: the disabled placeholder when the list is empty; the page of key
// when row is -1 and key is given; otherwise the page of the row, with a negative row meaning row
// 0. Any lookup that finds no page falls back to the placeholder.
void CL2capWidget::showSduWidget(const QString &key, int row)
{
    if (QWidget *current = shownSduWidget()) {
        ui->verticalLayoutSdu->removeWidget(current);
        current->hide();
    }
    CSduWidget *page = nullptr;
    if (ui->listWidget->count() == 0) {
        page = m_sduWidgets.value(PlaceholderKey);
        page->setEnabled(false);
    } else if (row == -1 && !key.isEmpty()) {
        page = m_sduWidgets.value(key);
    } else {
        QListWidgetItem *item = ui->listWidget->item(row < 0 ? 0 : row);
        page = item ? m_sduWidgets.value(keyOfText(item->text())) : nullptr;
    }
    if (!page)
        page = m_sduWidgets.value(PlaceholderKey);
    ui->verticalLayoutSdu->addWidget(page);
    page->show();
}

// Shows key's model, or the placeholder model for a key without one.
void CL2capWidget::showModel(const QString &key)
{
    ui->treeView->setModel(m_models.value(key, m_models.value(PlaceholderKey)));
    ui->treeView->setColumnWidth(0, FirstColumnWidth);
    ui->treeView->expandAll();
}

// Rebuilds the model from m_channels: the PSM rows, then a Local Setting and a Remote Setting
// group, each with children in key-list order. updateCreditTree later edits this layout in place.
// A key without a model does nothing.
void CL2capWidget::buildDetailTree(const QString &key)
{
    QStandardItemModel *model = m_models.value(key);
    if (!model)
        return;
    model->clear();
    model->setHorizontalHeaderLabels({channelTitle(key) + QStringLiteral(" Details:"), QString()});
    // A copy of the channel values; a key not in m_channels gives empty key lists, so only the
    // header and two empty groups are built.
    const ChannelInfo info = m_channels.value(key);
    for (const QString &name : info.psmKeys)
        model->appendRow(row(name, info.psmValues.value(name)));
    auto appendGroup = [model](const QString &title, const QVector<QString> &keys,
                               const QMap<QString, QString> &values) {
        QList<QStandardItem *> group = row(title, QString());
        for (const QString &name : keys)
            group.first()->appendRow(row(name, values.value(name)));
        model->appendRow(group);
    };
    appendGroup(QStringLiteral("Local Setting"), info.localKeys, info.localValues);
    appendGroup(QStringLiteral("Remote Setting"), info.remoteKeys, info.remoteValues);
    showModel(key);
}

// Writes only the consumed and remaining cells. A missing group or cell logs an error and stops;
// local is tried first, so a bad local group leaves the remote one untouched and nothing is logged
// at debug level.
void CL2capWidget::updateCreditTree(const QString &key)
{
    QStandardItemModel *model = m_models.value(key);
    if (!model)
        return;
    model->setHorizontalHeaderLabels({channelTitle(key) + QStringLiteral(" Details:"), QString()});
    const ChannelInfo info = m_channels.value(key);
    auto updateGroup = [this, model](int groupRow, const QMap<QString, QString> &values) {
        QStandardItem *group = model->item(groupRow);
        if (!group || group->rowCount() == 0) {
            log(QStringLiteral("The credit tree is wrong."), LogLevel::Error);
            return false;
        }
        QStandardItem *consumed = group->child(ConsumedRow, 1);
        if (!consumed) {
            log(QStringLiteral("The credit tree in consumed credit is wrong."), LogLevel::Error);
            return false;
        }
        consumed->setText(values.value(KeyConsumed));
        QStandardItem *remaining = group->child(RemainingRow, 1);
        if (!remaining) {
            log(QStringLiteral("The credit tree in remained credit is wrong."), LogLevel::Error);
            return false;
        }
        remaining->setText(values.value(KeyRemaining));
        return true;
    };
    if (!updateGroup(LocalRow, info.localValues) || !updateGroup(RemoteRow, info.remoteValues))
        return;
    log(QStringLiteral("local channel ") + key + QStringLiteral(" consumed credit ")
            + info.localValues.value(KeyConsumed) + QStringLiteral(" remain credit ")
            + info.localValues.value(KeyRemaining),
        LogLevel::Debug);
    log(QStringLiteral("remote channel ") + key + QStringLiteral(" consumed credit ")
            + info.remoteValues.value(KeyConsumed) + QStringLiteral(" remain credit ")
            + info.remoteValues.value(KeyRemaining),
        LogLevel::Debug);
}

// Credit handlers change m_channels for any channel but repaint only the one shown; other channels
// are refreshed when they are selected.
void CL2capWidget::refreshCreditTreeIfCurrent(const QString &key)
{
    if (key == m_currentCid)
        updateCreditTree(key);
}

// These signals go to every connected page with the channel key as an argument. closeChannel
// disconnects a page before deleting it.
void CL2capWidget::wireSduWidget(CSduWidget *page)
{
    connect(this, &CL2capWidget::readySendSDU, page, &CSduWidget::on_readySendSDU);
    connect(this, &CL2capWidget::receiveSDU, page, &CSduWidget::on_receiveSDU);
    connect(this, &CL2capWidget::sduDropped, page, &CSduWidget::on_sduDropped);
    connect(page, &CSduWidget::sig_sendCredit, this, &CL2capWidget::on_sendCredit);
    connect(this, &CL2capWidget::consumedCreditChanged, page, &CSduWidget::on_consumedCreditChanged);
    connect(this, &CL2capWidget::remoteCreditChanged, page, &CSduWidget::on_remoteCreditChanged);
    connect(this, &CL2capWidget::sig_creditErrorStop, page, &CSduWidget::on_creditErrorCheck);
    connect(this, &CL2capWidget::sig_buttonInit, page, &CSduWidget::on_buttonInit);
}

// --- results and events ---

QString CL2capWidget::openKeyOf(const QMap<QString, QByteArray> &fields, const char *handler)
{
    // Reads local_cid as a little-endian number and turns it into a decimal key. It returns the
    // key only for an open channel; otherwise it logs and returns empty, which the handlers take
    // as the signal to ignore the frame.
    const QString key = QString::number(CUtil::littleEndian(fields.value(QStringLiteral("local_cid"))));
    if (m_channels.contains(key))
        return key;
    log(QStringLiteral("CL2capWidget::%1: channel %2 is not open on this connection; the frame is ignored.")
            .arg(QLatin1String(handler), key),
        LogLevel::Error);
    return QString();
}

void CL2capWidget::creatingCOCProc(const PageWire::Uplink &uplink)
{
    // Fields arrive as decimal text; local_cid is the key, built the same way as on the dialog
    // path.
    const QMap<QString, QString> values = CCommand::fieldsToDecimal(uplink.fields());
    const QString key = values.value(QStringLiteral("local_cid"));
    // The result of a creation not confirmed in time still opens its channel.
    const PendingResults::Answer taken = takeCreation(key);
    // The answer was taken above, so a failed result ends the wait and then frees the pending
    // values.
    if (!uplink.succeeded()) {
        freePendingChannel(key);
        return;
    }
    if (m_channels.contains(key)) {
        log(QStringLiteral("Channel %1 is already open; its creation result is ignored.").arg(key), LogLevel::Error);
        return;
    }
    // A result opens a channel only when it answered an awaited creation, on time or late, and the
    // pending values still exist. For example, once a refusal has freed the values, the result is
    // ignored.
    if ((taken != PendingResults::Answer::Request && taken != PendingResults::Answer::Late)
        || !m_pendingChannels.contains(key)) {
        log(QStringLiteral("Channel %1 was neither requested nor accepted; its creation result is ignored.").arg(key),
            LogLevel::Error);
        return;
    }
    // A peer MTU or MPS of 0, or an MTU above SduSender::MaxSduLength, is only logged; the channel
    // still opens.
    const quint32 peerMtu = values.value(QStringLiteral("peer_mtu")).toUInt();
    const quint32 peerMps = values.value(QStringLiteral("peer_mps")).toUInt();
    if (peerMtu == 0 || peerMps == 0)
        log(QStringLiteral("Channel %1: the peer's MTU %2 or MPS %3 is 0; no SDU can be sent on it.")
                .arg(key)
                .arg(peerMtu)
                .arg(peerMps),
            LogLevel::Error);
    else if (peerMtu > quint32(SduSender::MaxSduLength))
        log(QStringLiteral("Channel %1: the peer's MTU %2 is more than a frame holds; SDUs are cut at %3 bytes.")
                .arg(key)
                .arg(peerMtu)
                .arg(SduSender::MaxSduLength),
            LogLevel::Error);

    // Mode 0 sets the PSM again from the result, and mode 2 fills the remote group from peer_mtu,
    // peer_mps and peer_credits. The local group stays as it was set when the channel was asked
    // for or accepted.
    addChannel(values, key, 0);
    addChannel(values, key, 2);
    const ChannelInfo info = m_pendingChannels.value(key);
    // A new channel on the CID: no earlier disconnection speaks for it.
    m_disconnectsTaken.ended(key);
    // From here the channel is open: its values move to m_channels and it gets its own model. The
    // pending entry is removed only after the page is wired.
    m_channels.insert(key, info);
    m_models.insert(key, new QStandardItemModel(ui->treeView));

    auto *page = new CSduWidget(m_link, m_logger, nullptr, this);
    page->setPageWire(m_wire);
    page->hide();
    // The receive file gets the peer MTU capped to 16 bits; for example, 70000 becomes 65535.
    page->createReceiveFile(m_condix, key, quint16(qMin<quint32>(peerMtu, 0xFFFF)));
    // The page starts from the local MTU, MPS and initial credits.
    page->initChannel(info.localValues.value(KeyMtu).toUInt(), info.localValues.value(KeyMps).toUInt(),
                      info.localValues.value(KeyInitial).toUInt());
    wireSduWidget(page);
    m_sduWidgets.insert(key, page);
    m_pendingChannels.remove(key);

    // The list item, page and tree are ready before the selection moves to the new last row.
    ui->listWidget->addItem(channelTitle(key));
    showSduWidget(key, -1);
    buildDetailTree(key);
    const int last = ui->listWidget->count() - 1;
    {
        // The selection slot runs once, below, as the handler asks for it.
        const QSignalBlocker blocker(ui->listWidget);
        ui->listWidget->setCurrentRow(last);
    }
    on_listWidget_currentRowChanged(last);
}

void CL2capWidget::receivedCreatingCOCRequestProc(const PageWire::Uplink &uplink)
{
    QMap<QString, QString> values = CCommand::fieldsToDecimal(uplink.fields());
    // A peer may open several channels back to back: each is asked in turn.
    if (!m_channelRequests.admit(values.value(QStringLiteral("peer_cid")), values, m_link, m_logger, [&] {
            CCreateCOCReqDlg::sendRefusal(m_wire, quint16(values.value(QStringLiteral("peer_cid")).toUInt()),
                                          quint8(values.value(QStringLiteral("condix")).toUInt()));
        }))
        return;
    // The QPointer turns null if this page is deleted during a dialog's nested event loop.
    QPointer<CL2capWidget> self(this);
    QString peerCid;
    // next hands out the queued requests one by one, and each is asked with a modal dialog before
    // the next.
    while (m_channelRequests.next(&peerCid, &values)) {
        askChannelRequest(values);
        // The connection may have ended, and this page gone, while the dialog ran.
        if (!self || m_wire.connectionEnded())
            return;
    }
}

// Brings the dongle's tab forward, then asks with a modal dialog; an accepted request reaches
// on_receiveCOCRequest.
void CL2capWidget::askChannelRequest(QMap<QString, QString> values)
{
    emit sig_showDongleTab(m_wire.dongleName());
    auto *dialog = new CCreateCOCReqDlg(m_link, m_logger, values, values.value(QStringLiteral("condix")),
                                        this, m_requestTimeoutMs);
    dialog->setPageWire(m_wire);
    m_channelRequests.asking(dialog);
    // A local CID this page already uses is refused before anything is sent.
    QPointer<CL2capWidget> self(this);
    // The check holds a QPointer, so once the page is gone every CID reads as not in use.
    dialog->setCidInUse([self](const QString &key) { return self && self->isCidInUse(key); });
    connect(dialog, &CCreateCOCReqDlg::receiveCOCRequest, this, &CL2capWidget::on_receiveCOCRequest);
    dialog->exec();
}

// Ends the wire and drops queued channel requests, logging how many. Open channels and pending
// values are left as they are.
void CL2capWidget::endConnection()
{
    m_wire.endConnection();
    const int dropped = m_channelRequests.clear();
    if (dropped > 0)
        log(QStringLiteral("Connection %1 has ended: %2 waiting channel request(s) dropped.")
                .arg(m_condix)
                .arg(dropped),
            LogLevel::Info);
}

// The wait is recorded before forgetStaleChannels, so this CID survives the sweep. The dialog's
// info then replaces any earlier values, and addChannel keeps its key lists because the entry now
// exists.
void CL2capWidget::on_receiveCOCRequest(QString key, ChannelInfo &info, QMap<QString, QString> values)
{
    m_pending.await(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), key.toULongLong());
    forgetStaleChannels();
    m_pendingChannels.insert(key, info);
    addChannel(values, key, 0);
    addChannel(values, key, 1);
}

// On failure, CreditErrorStatus stops the page for a credit error, and any other status resets its
// buttons with the status text; a missing status byte reads as 0.
void CL2capWidget::sendingSDUProc(const PageWire::Uplink &uplink)
{
    const PageWire::Fields &fields = uplink.fields();
    const QString key = openKeyOf(fields, __func__);
    if (key.isEmpty())
        return;
    if (!uplink.succeeded()) {
        const int status = uplink.byte(QStringLiteral("status")).value_or(0);
        if (status == CreditErrorStatus)
            emit sig_creditErrorStop(key);
        else
            emit sig_buttonInit(key, CCommand::statusText("STATUS_RSP", status));
        return;
    }
    // Success spends remote credits: remaining 10, consumed 0 and credits 3 give remaining 7 and
    // consumed 3. A result that would bring remaining below 0 is logged, and the counts and pages
    // are left as they were.
    const qint64 used = qint64(CUtil::littleEndian(fields.value(QStringLiteral("credits"))));
    ChannelInfo info = m_channels.value(key);
    const qint64 consumed = info.remoteValues.value(KeyConsumed).toLongLong() + used;
    const qint64 remaining = info.remoteValues.value(KeyRemaining).toLongLong() - used;
    if (remaining < 0) {
        log(QStringLiteral("The remote dongle remain credit is ") + QString::number(remaining)
                + QStringLiteral(" last consumed is ") + QString::number(used),
            LogLevel::Error);
        return;
    }
    info.remoteValues.insert(KeyConsumed, QString::number(consumed));
    info.remoteValues.insert(KeyRemaining, QString::number(remaining));
    m_channels.insert(key, info);
    refreshCreditTreeIfCurrent(key);
    emit readySendSDU(key);
}

void CL2capWidget::receivedSDUProc(const PageWire::Uplink &uplink)
{
    const PageWire::Fields &fields = uplink.fields();
    const QString key = openKeyOf(fields, __func__);
    if (key.isEmpty())
        return;
    // Local credits are spent with no check, so remaining can fall below 0 and is passed on as
    // computed.
    const qint64 used = qint64(CUtil::littleEndian(fields.value(QStringLiteral("credits"))));
    ChannelInfo info = m_channels.value(key);
    const QString consumed = QString::number(info.localValues.value(KeyConsumed).toLongLong() + used);
    const QString remaining = QString::number(info.localValues.value(KeyRemaining).toLongLong() - used);
    info.localValues.insert(KeyConsumed, consumed);
    info.localValues.insert(KeyRemaining, remaining);
    m_channels.insert(key, info);

    // The data field is dropped from the decimal copy and sent as the raw bytes of the frame.
    QMap<QString, QString> values = CCommand::fieldsToDecimal(fields);
    values.remove(QStringLiteral("data"));
    emit receiveSDU(key, remaining, consumed, fields.value(QStringLiteral("data")), values);
    log(key + QStringLiteral(" receive sdu proc consumed credits ") + consumed + QStringLiteral(" remain credits ")
            + remaining,
        LogLevel::Debug);
    refreshCreditTreeIfCurrent(key);
}

// Dropped SDUs took their credits all the same: the peer holds that many
// fewer, so they are counted as if the SDUs had come, or the channel stalls.
void CL2capWidget::onDropped(const UplinkDrop &drop)
{
    // Only drops of received-SDU frames count here; the drop's subject is the local CID.
    if (drop.idKey != ReceivedSduId)
        return;
    const QString key = QString::number(drop.subject);
    if (!m_channels.contains(key)) {
        log(QStringLiteral("%1 received SDUs (%2 bytes) of channel %3, not open on this connection, were dropped when "
                           "the program fell behind the dongle.")
                .arg(drop.frames)
                .arg(drop.bytes)
                .arg(key),
            LogLevel::Warn);
        return;
    }
    // Dropped credits are counted as spent on the local side; for example, remaining 8 with 2
    // dropped gives 6.
    ChannelInfo info = m_channels.value(key);
    const QString consumed = QString::number(info.localValues.value(KeyConsumed).toLongLong() + drop.credits);
    const QString remaining = QString::number(info.localValues.value(KeyRemaining).toLongLong() - drop.credits);
    info.localValues.insert(KeyConsumed, consumed);
    info.localValues.insert(KeyRemaining, remaining);
    m_channels.insert(key, info);
    emit sduDropped(key, remaining, consumed, drop.frames, drop.bytes, drop.credits);
    refreshCreditTreeIfCurrent(key);
}

void CL2capWidget::localCreditsManagementProc(const PageWire::Uplink &uplink)
{
    const QString key = openKeyOf(uplink.fields(), __func__);
    if (key.isEmpty())
        return;
    ChannelInfo info = m_channels.value(key);
    const qint64 consumed = info.localValues.value(KeyConsumed).toLongLong();
    // On failure the counts stay as they are, and the pages get the current consumed count,
    // floored at 0.
    if (!uplink.succeeded()) {
        // The page waits for this result before it returns credits again.
        emit consumedCreditChanged(key, uint(qMax<qint64>(0, consumed)));
        return;
    }
    // The credits returned are the page's last sent value for the key, or 0 if there is none.
    // Consumed 5, remaining 3, initial 8 and 5 returned give consumed 0 and remaining 8; remaining
    // is capped at initial and consumed floored at 0.
    const qint64 returned = m_creditsSent.value(key).toUInt();
    const qint64 initial = info.localValues.value(KeyInitial).toLongLong();
    const qint64 remaining = info.localValues.value(KeyRemaining).toLongLong();
    const qint64 newConsumed = qMax<qint64>(0, consumed - returned);
    const qint64 newRemaining = qMin(remaining + returned, initial);
    log(key + QStringLiteral(" consumed credits is ") + QString::number(consumed) + QStringLiteral(" release credits ")
            + QString::number(returned),
        LogLevel::Debug);
    log(key + QStringLiteral(" remain credits ") + QString::number(remaining), LogLevel::Debug);
    log(key + QStringLiteral(" send credits,release credits ") + QString::number(returned)
            + QStringLiteral("remain credits  ") + QString::number(newRemaining),
        LogLevel::Debug);
    info.localValues.insert(KeyConsumed, QString::number(newConsumed));
    info.localValues.insert(KeyRemaining, QString::number(newRemaining));
    m_channels.insert(key, info);
    log(key + QStringLiteral(" local credits manage consumed credits ") + QString::number(newConsumed)
            + QStringLiteral(" remain credits ") + QString::number(newRemaining),
        LogLevel::Debug);
    refreshCreditTreeIfCurrent(key);
    emit consumedCreditChanged(key, uint(newConsumed));
}

void CL2capWidget::RemoteCreditsManagementProc(const PageWire::Uplink &uplink)
{
    const QString key = openKeyOf(uplink.fields(), __func__);
    if (key.isEmpty())
        return;
    // Granted credits undo remote spending: consumed 4, remaining 2 and 3 granted give consumed 1
    // and remaining 5. Consumed stops at 0, and remaining has no cap.
    const qint64 granted = qint64(CUtil::littleEndian(uplink.value(QStringLiteral("credits"))));
    ChannelInfo info = m_channels.value(key);
    const qint64 consumed = qMax<qint64>(0, info.remoteValues.value(KeyConsumed).toLongLong() - granted);
    // A peer may grant more than it did when the channel opened (one that
    // granted none at first, then some): they are all the dongle's to spend.
    const qint64 remaining = info.remoteValues.value(KeyRemaining).toLongLong() + granted;
    info.remoteValues.insert(KeyConsumed, QString::number(consumed));
    info.remoteValues.insert(KeyRemaining, QString::number(remaining));
    log(key + QStringLiteral(" send credits,release credits ") + QString::number(granted)
            + QStringLiteral("remain credits  ") + QString::number(remaining),
        LogLevel::Debug);
    log(QStringLiteral("remote remain credits is ") + QString::number(remaining), LogLevel::Debug);
    log(QStringLiteral("release credit is") + QString::number(granted), LogLevel::Debug);
    m_channels.insert(key, info);
    log(key + QStringLiteral(" remote credits manage consumed credits ") + QString::number(consumed)
            + QStringLiteral(" remain credits ") + QString::number(remaining),
        LogLevel::Debug);
    refreshCreditTreeIfCurrent(key);
    emit remoteCreditChanged(key);
}

void CL2capWidget::l2CAPCOCDisconnectProc(const PageWire::Uplink &uplink)
{
    // The key is read without openKeyOf, because a success can also answer a channel that was
    // never opened here.
    const QString key = QString::number(CUtil::littleEndian(uplink.value(QStringLiteral("local_cid"))));
    if (!uplink.succeeded()) {
        // The dongle took the disconnection and could not carry it out (its
        // line says why): the channel stays open, unless another one it took
        // may have closed it.
        m_disconnectsTaken.failed(key);
        // failed records the result first; anotherStopOwed then decides from that record whether
        // the channel is taken as closed.
        if (m_disconnectsTaken.anotherStopOwed(key))
            disconnectRefused(key);
        return;
    }
    // A CID with no list item is not open here, so only its pending values, if any, are freed.
    if (ui->listWidget->findItems(channelTitle(key), Qt::MatchExactly).isEmpty()) {
        // Closed before it was ever opened here.
        freePendingChannel(key);
        return;
    }
    closeChannel(key);
}

void CL2capWidget::closeChannel(const QString &key)
{
    // The disconnect record is cleared even when no item is listed. After that, the item, values,
    // page and model go, and the selection moves to row 0 or to the placeholder.
    m_disconnectsTaken.ended(key);
    const QList<QListWidgetItem *> items = ui->listWidget->findItems(channelTitle(key), Qt::MatchExactly);
    if (items.isEmpty())
        return;

    {
        // The selection is settled below, once the channel is gone.
        const QSignalBlocker blocker(ui->listWidget);
        delete ui->listWidget->takeItem(ui->listWidget->row(items.first()));
    }
    m_channels.remove(key);
    if (CSduWidget *page = m_sduWidgets.take(key)) {
        // The page is cut off from all of this page's signals, so broadcasts to other channels no
        // longer reach it.
        disconnect(this, nullptr, page, nullptr);
        ui->verticalLayoutSdu->removeWidget(page);
        page->hide();
        // Later, as it may be the one whose modal box is open.
        page->deleteLater();
    }
    // Deleted once the view shows another model.
    QStandardItemModel *gone = m_models.take(key);

    // Row 0 becomes current with signals blocked, so the credit tree and model are set by hand
    // here.
    if (ui->listWidget->count() > 0) {
        m_currentCid = keyOfText(ui->listWidget->item(0)->text());
        {
            const QSignalBlocker blocker(ui->listWidget);
            ui->listWidget->setCurrentRow(0);
        }
        updateCreditTree(m_currentCid);
        showModel(m_currentCid);
    } else {
        m_currentCid.clear();
        showModel(PlaceholderKey);
    }
    delete gone;
    // With row -1 and no key, this shows row 0's page, or the placeholder when the list is empty.
    showSduWidget(QString(), -1);
}
