/*
 * Shows and drives the GATT side of one connection: it discovers the peer's attributes into a
 * table indexed by handle, shows them as a category tree or flat list, reads, writes and
 * configures notifications, and answers pairing questions. Uplinks reach onRcvMsg through the
 * link's router, subscribed with this page's connection index, and the dispatcher calls the
 * handler registered for each command key. Discovery results go into m_attributeTable through
 * storeEntry, which keeps the lowest changed handle so that a zero-interval timer rebuilds the
 * flat model once per burst; the end of discovery resets both models. Operations of many requests
 * run as one batch: the controls are disabled, m_pendingCount counts the requests sent, each
 * answer takes one off, and the last answer, a refusal or the watchdog ends it. Pairing requests
 * open one modal dialog at a time and answer with a confirmation frame built by hand.
 */
#include "cgattwidget.h"
#include "ui_cgattwidget.h"

#include "attributeitemdelegate.h"
#include "attributetext.h"
#include "buttonhold.h"
#include "ccommand.h"
#include "cgattcmddlg.h"
#include "cmsg.h"
#include "cflatmessage.h"
#include "columnfitter.h"
#include "commandnames.h"
#include "csmdilog.h"
#include "cutil.h"
#include "dialogofakind.h"
#include "filechooser.h"
#include "gattexport.h"
#include "gattlistresult.h"
#include "gattrecordcodec.h"
#include "gatttablemodel.h"
#include "logger.h"
#include "logmanager.h"
#include "savefilewriter.h"
#include "treeexpansion.h"
#include "treemodel.h"
#include "widgetresources.h"

#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

// The values are the indexes of comboBox_mode's entries.
enum ViewMode { CategoryView = 0, SimpleView = 1 };

// The pairing questions of a page, whichever their type.
const char PairingKind[] = "Pairing request";

// The pairing confirmation, built by hand.
const char ConfirmName[] = "Sending Confirm Information";
// The layer and opcode feed both the logged downlink frame and sendFrame, so the log line shows
// the bytes that are sent.
const quint8 ConfirmLayer = 0x02;
const quint8 ConfirmOpcode = 0x07;

} // namespace

// m_batch calls onBatchWatchdogTimeout when its watchdog runs out.
CGattWidget::CGattWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                         const QString *dongleName, uint8_t condix, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CGattWidget)
    , m_condix(condix)
    , m_link(link)
    , m_logger(logger)
    , m_settings(settings)
    , m_handlerMap(this, m_wire)
    , m_wire(link, logger, staticMetaObject.className(), condix)
    , m_batch(link, DefaultBatchTimeoutMs, [this] { onBatchWatchdogTimeout(); })
{
    // The wire's dongleName() later names the tab that sig_showDongleTab brings forward.
    m_wire.setDongleName(dongleName);
    ui->setupUi(this);
    setSharedIcons({{ui->toolButton_dicoverAllAttr, ":/icons/discover.png"},
                    {ui->toolButton_enableNotifyAndIndicate, ":/icons/Notification.png"},
                    {ui->toolButton_disableNotifyAndIndicate, ":/icons/notificationDisable.png"},
                    {ui->toolButton_readAllChar, ":/icons/readCharacteristicAll.png"},
                    {ui->toolButton_exchangeMTU, ":/icons/exchangeMTU.png"},
                    {ui->toolButton_pair, ":/icons/pairing.png"},
                    {ui->toolButton_getLnk, ":/icons/resources/icons/getLink.png"},
                    {ui->toolButton_export, ":/icons/export.png"},
                    {ui->toolButton_clear, ":/icons/clear.png"},
                    {ui->toolButton_expandAll, ":/icons/expandAll.png"},
                    {ui->toolButton_collapseAll, ":/icons/callpseAll.png"}});
    // An attribute value is 512 bytes at most.
    ui->textEdit_value->setMaxBytes(MaxValueBytes);
    // The editor names its field with the same label text that on_pb_write passes to acceptTyped.
    ui->textEdit_value->setFieldTitle(ui->label_9->text());
    // Both models read the same attribute table through its address, which is why the destructor
    // deletes them before anything else.
    m_treeModel = new TreeModel(m_logger, &m_attributeTable, this);
    m_tableModel = new GattTableModel(m_logger, &m_attributeTable, this);
    // Looked up by name in CCommand's meta-object; a missing name gives index -1 and an invalid
    // enumerator.
    m_uuidEnum = CCommand::staticMetaObject.enumerator(CCommand::staticMetaObject.indexOfEnumerator("en_UUID"));
    m_propertiesEnum =
        CCommand::staticMetaObject.enumerator(CCommand::staticMetaObject.indexOfEnumerator("en_PROPERTYES"));

    ui->treeView->header()->setSectionResizeMode(QHeaderView::Interactive);
    ui->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are one line each; without this a reset of thousands of rows
    // measures every one of them.
    ui->treeView->setUniformRowHeights(true);
    // The delegate is parented to the view and dies with it.
    ui->treeView->setItemDelegate(new AttributeItemDelegate(ui->treeView));
    ui->treeView->setModel(m_treeModel);
    // Each setModel gives the view a new selection model, so the row-following connection is made
    // again after every model change.
    followCurrentRow();
    ui->treeView->expandAll();
    ui->toolButton_expandAll->setEnabled(true);
    ui->toolButton_collapseAll->setEnabled(true);
    setColumnWidths();

    // The console reads its command groups and builds its tree when its tab
    // is first shown, not for every connection that opens.
    m_cmdDlgHolder = new QWidget;
    // Without margins the console fills its tab.
    auto *holderLayout = new QVBoxLayout(m_cmdDlgHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // Index 1 puts the console's tab second.
    ui->gattTabWidget->insertTab(1, m_cmdDlgHolder, QStringLiteral("Send Commands"));
    // commandConsole builds the console only once, so later visits to the tab just return it.
    connect(ui->gattTabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (ui->gattTabWidget->widget(index) == m_cmdDlgHolder)
            commandConsole();
    });
    ui->toolButton_pair->setEnabled(true);

    // Without a link the page is never subscribed and receives nothing.
    if (m_link) {
        UplinkRouter &router = m_link->router();
        // GATT and security manager uplinks both go to onRcvMsg and so through the same
        // dispatcher.
        router.subscribe(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvGattMsg, this, &CGattWidget::onRcvMsg,
                         m_condix);
        router.subscribe(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvSmMsg, this, &CGattWidget::onRcvMsg,
                         m_condix);
        // Dropped GATT uplinks reach onDropped, which counts the lost notifications on
        // labelMissing.
        router.subscribeDrops(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvGattMsg, this,
                              &CGattWidget::onDropped, m_condix);
    }
    m_missing.setLabel(ui->labelMissing);
    registerHandlers();

    // A single-shot timer with interval 0 fires once control returns to the event loop, so results
    // handled in one pass yield a single rebuild.
    m_tableRebuild.setSingleShot(true);
    m_tableRebuild.setInterval(0);
    connect(&m_tableRebuild, &QTimer::timeout, this, &CGattWidget::rebuildTable);

}

CGattWidget::~CGattWidget()
{
    // The models point into the attribute table: they go first.
    delete m_treeModel;
    // Deleted before ui, while the attribute table they point into still exists.
    delete m_tableModel;
    delete ui;
}

CGattCmdDlg *CGattWidget::commandConsole()
{
    // Built on first use; the holder widget owns it.
    if (!m_cmdDlg) {
        m_cmdDlg = new CGattCmdDlg(m_link, m_logger, m_condix, m_cmdDlgHolder);
        // Its sends share this page's wire, its connection and its end.
        m_cmdDlg->setPageWire(m_wire);
        m_cmdDlgHolder->layout()->addWidget(m_cmdDlg);
        // With its tab at once, not on the layout's next turn.
        m_cmdDlg->show();
        // Discoveries started from the console switch this page to the flat list.
        connect(m_cmdDlg, &CGattCmdDlg::sig_sendDicoverCmd, this, &CGattWidget::onSendDicoverCmd);
    }
    return m_cmdDlg;
}

void CGattWidget::registerHandlers()
{
    using Form = PageWire::Form;
    // Event forms report no status; write forms leave it to WriteProc, which calls
    // uplink.succeeded() after counting the answer.
    const Form event = Form().noStatus();
    // A write's status is told after the batch has counted its answer.
    const Form write = Form().deferStatus();
    // Entries wrapped in UPLINK_HANDLER take a parsed Uplink; bare member pointers take the raw
    // frame and parse it themselves, as the list, read and security request handlers do.
    m_handlerMap.add({
        {"DD@03@30", UPLINK_HANDLER(CGattWidget::discoverAllServiceProc), event},
        {"DD@03@31", UPLINK_HANDLER(CGattWidget::discoverAllIncludeProc), event},
        {"DD@03@32", UPLINK_HANDLER(CGattWidget::discoverAllCharacteristicProc), event},
        {"DD@03@33", UPLINK_HANDLER(CGattWidget::discoverAllDescriptorProc), event},
        {"DD@03@34", UPLINK_HANDLER(CGattWidget::discoverAllEndProc), event},
        {"DD@03@01", UPLINK_HANDLER(CGattWidget::ExchangeGATTMTUProc)},
        // Lists are cut by the wire's checkList.
        {"DD@03@03", &CGattWidget::discoverServiceProc},
        {"DD@03@05", &CGattWidget::discoverServiceProc},
        {"DD@03@07", &CGattWidget::relationshipDiscoveryProc},
        {"DD@03@09", &CGattWidget::discoverCharacteristicProc},
        {"DD@03@0B", &CGattWidget::discoverCharacteristicProc},
        {"DD@03@0D", &CGattWidget::descriptorDiscoveryProc},
        {"DD@03@0F", &CGattWidget::readProc},
        {"DD@03@11", &CGattWidget::readProc},
        {"DD@03@13", &CGattWidget::readProc},
        {"DD@03@15", &CGattWidget::readProc},
        {"DD@03@21", &CGattWidget::readProc},
        {"DD@03@23", &CGattWidget::readProc},
        {"DD@03@17", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@19", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@1B", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@1D", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@1F", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@25", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@27", UPLINK_HANDLER(CGattWidget::WriteProc), write},
        {"DD@03@28", UPLINK_HANDLER(CGattWidget::notificationProc), event},
        {"DD@02@04", UPLINK_HANDLER(CGattWidget::startingPairProc),
         Form().status(QStringLiteral("result")).statusNames("en_PAIR_RESULT").withFailures()},
        // Read by hand: its connection index is looked at before it is logged.
        {"DD@02@06", &CGattWidget::securityRequestProc},
        {"DD@02@0A", UPLINK_HANDLER(CGattWidget::getLnkProc), event},
    });
}

void CGattWidget::onRcvMsg(const QByteArray &frame)
{
    m_handlerMap.dispatch(frame);
}

void CGattWidget::setIsCurrentTab(bool current)
{
    m_isCurrentTab = current;
}

void CGattWidget::setBatchControlsEnabled(bool enabled)
{
    // Disabling the tab widget also locks the command console while a batch runs.
    ui->gattTabWidget->setEnabled(enabled);
    ui->toolButton_dicoverAllAttr->setEnabled(enabled);
    ui->toolButton_enableNotifyAndIndicate->setEnabled(enabled);
    ui->toolButton_disableNotifyAndIndicate->setEnabled(enabled);
    ui->toolButton_readAllChar->setEnabled(enabled);
}

void CGattWidget::setColumnWidths()
{
    // Widened to the longest UUID or value on show.
    if (!m_columnFitter)
        m_columnFitter = ColumnFitter::attach(ui->treeView, {120, 120, 160, 300, 120}, ColumnFitter::TitlesAndCells,
                                              ColumnFitter::StretchLast);
    else
        m_columnFitter->refit();
}

void CGattWidget::scheduleTableRebuild(bool withValueRows)
{
    // The last result of a burst decides, as it would rebuilding each time.
    m_rebuildWithValueRows = withValueRows;
    // A running timer is not restarted, only the flag changes: results with true, true, false in
    // one pass give one rebuild without value rows.
    if (!m_tableRebuild.isActive())
        m_tableRebuild.start();
}

void CGattWidget::rebuildTable()
{
    m_tableRebuild.stop();
    // Passes the lowest handle changed since the last rebuild, for example 5 after entries at
    // handles 0x10 and 0x05; INT_MAX afterwards means nothing has changed.
    m_tableModel->updateModelData(m_rebuildWithValueRows, m_tableChangedFrom);
    m_tableChangedFrom = std::numeric_limits<int>::max();
}

void CGattWidget::on_toolButton_expandAll_clicked()
{
    ui->treeView->expandAll();
}

void CGattWidget::on_toolButton_collapseAll_clicked()
{
    ui->treeView->collapseAll();
}

void CGattWidget::on_comboBox_mode_currentIndexChanged(int index)
{
    // Switching views resets the view's model; only the tree is expanded.
    if (index == CategoryView) {
        ui->treeView->setModel(m_treeModel);
        followCurrentRow();
        ui->treeView->expandAll();
        ui->toolButton_expandAll->setEnabled(true);
    } else if (index == SimpleView) {
        ui->treeView->setModel(m_tableModel);
        followCurrentRow();
        ui->toolButton_expandAll->setEnabled(false);
    }
    // Collapsing only means anything in the category tree.
    ui->toolButton_collapseAll->setEnabled(index == CategoryView);
    setColumnWidths();
}

void CGattWidget::onSendDicoverCmd()
{
    // The console's discoveries fill only the flat list.
    ui->comboBox_mode->setCurrentIndex(SimpleView);
    // The mode stays locked until Discover All enables it again.
    ui->comboBox_mode->setEnabled(false);
    ui->toolButton_enableNotifyAndIndicate->setEnabled(false);
    ui->toolButton_disableNotifyAndIndicate->setEnabled(false);
}

void CGattWidget::on_pairEnable(bool enable)
{
    ui->toolButton_pair->setEnabled(enable);
}

bool CGattWidget::readHandle(const QByteArray &bytes, quint16 *handle)
{
    quint64 value = 0;
    // Anything other than exactly two bytes, or a failing conversion, is logged and rejected.
    if (bytes.size() != 2 || CUtil::arrayToValue(0, bytes, &value) != 0) {
        m_logger->log(QStringLiteral("GATT receive msg is wrong."), LogLevel::Error);
        return false;
    }
    *handle = quint16(value);
    return true;
}

void CGattWidget::storeEntry(const AttributeInfo &entry)
{
    // Keeps the lowest handle touched since the last rebuild for rebuildTable.
    m_tableChangedFrom = qMin(m_tableChangedFrom, int(entry.handle));
    // The table is indexed directly by handle: handle 0x20 on an empty table makes 33 entries, the
    // ones before it left default.
    if (m_attributeTable.size() <= entry.handle)
        m_attributeTable.resize(entry.handle + 1);
    // A handle stored again overwrites its earlier entry.
    m_attributeTable[entry.handle] = entry;
}

void CGattWidget::storeCharacteristic(const AttributeInfo &declaration)
{
    storeEntry(declaration);
    // The value's placeholder follows its declaration; there is no handle
    // after 0xFFFF to hold one.
    if (declaration.handle == 0xFFFF)
        return;
    // The placeholder at the next handle gives the declaration a value row until that value is
    // stored.
    AttributeInfo placeholder;
    placeholder.valid = 1;
    placeholder.handle = declaration.handle + 1;
    storeEntry(placeholder);
}

void CGattWidget::storeDiscoveredDeclaration(const PageWire::Uplink &uplink, const QString &handleKey, quint16 type,
                                             const QStringList &valueKeys)
{
    // Heard before the handle is checked, so even a malformed result keeps the watchdog from
    // running out.
    m_batch.heard();
    quint16 handle = 0;
    if (!readHandle(uplink.value(handleKey), &handle))
        return;
    GattRecordCodec::Declaration declaration;
    declaration.handle = handle;
    declaration.type = type;
    for (const QString &key : valueKeys)
        declaration.value += uplink.value(key);
    // A characteristic declaration also reserves its value's row.
    if (type == 0x2803)
        storeCharacteristic(GattRecordCodec::entry(declaration));
    else
        storeEntry(GattRecordCodec::entry(declaration));
    // Descriptor results rebuild without value rows; the declarations here rebuild with them.
    scheduleTableRebuild(true);
}

void CGattWidget::discoverAllServiceProc(const PageWire::Uplink &uplink)
{
    // The start handle is both the entry's handle and the first part of its value.
    storeDiscoveredDeclaration(uplink, QStringLiteral("start_handle"), 0x2800,
                               {QStringLiteral("start_handle"), QStringLiteral("end_handle"),
                                QStringLiteral("service_UUID")});
}

void CGattWidget::discoverAllIncludeProc(const PageWire::Uplink &uplink)
{
    // An include is stored under attr_hdl, while its value starts with the included service's
    // start handle.
    storeDiscoveredDeclaration(uplink, QStringLiteral("attr_hdl"), 0x2802,
                               {QStringLiteral("start_handle"), QStringLiteral("end_handle"),
                                QStringLiteral("service_UUID")});
}

void CGattWidget::discoverAllCharacteristicProc(const PageWire::Uplink &uplink)
{
    storeDiscoveredDeclaration(uplink, QStringLiteral("handle"), 0x2803,
                               {QStringLiteral("properties"), QStringLiteral("value_handle"),
                                QStringLiteral("char_UUID")});
}

void CGattWidget::discoverAllDescriptorProc(const PageWire::Uplink &uplink)
{
    m_batch.heard();
    quint16 handle = 0;
    if (!readHandle(uplink.value(QStringLiteral("handle")), &handle))
        return;
    GattRecordCodec::Declaration descriptor;
    descriptor.handle = handle;
    descriptor.uuid = uplink.value(QStringLiteral("descriptor_UUID"));
    storeEntry(GattRecordCodec::entry(descriptor));
    scheduleTableRebuild(false);
}

// Only this connection's end ends this page's batch: another connection's
// discovery says nothing about ours, and its row leaves it out.
void CGattWidget::discoverAllEndProc(const PageWire::Uplink &)
{
    // Heard before the batch ends, so the end itself counts as news of the batch.
    m_batch.heard();
    finishBatch();
    // The tree is built anew from the whole table.
    m_treeModel->setupModelData();
    // The end shows the whole list anew, as one reset, with its value rows.
    m_tableRebuild.stop();
    // Stopping the pending rebuild first keeps a queued partial rebuild from running after this
    // full one.
    m_tableModel->setupModelData(true);
    m_tableChangedFrom = std::numeric_limits<int>::max();
    // Expanded so the freshly built tree shows every attribute.
    ui->treeView->expandAll();
}

// ---------------------------------------------------------------------------
// Commands

QMap<QString, QVariant> CGattWidget::connectionFields() const
{
    // Every command of this page carries its connection index.
    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("condix"), int(m_condix));
    return fields;
}

void CGattWidget::beginBatch(Batch kind)
{
    setBatchControlsEnabled(false);
    // Reset before anything is sent, so only this batch's requests are counted.
    m_pendingCount = 0;
    m_batch.begin(kind);
}

void CGattWidget::endBatchIfEmpty(const QString &why)
{
    // Ends the batch only if no request was counted: Read All on a list with no readable
    // characteristic sends nothing and ends at once.
    if (m_pendingCount > 0)
        return;
    finishBatch();
    m_wire.log(QStringLiteral("CGattWidget: ") + why, LogLevel::Info);
}

bool CGattWidget::sendBatchRequest(const char *command, const QMap<QString, QVariant> &fields)
{
    // The serial is captured so an acknowledgement arriving after a newer batch began is ignored.
    const quint64 batch = m_batch.serial();
    const QString name = QLatin1String(command);
    // A request the wire did not send is neither recorded nor counted by the caller.
    if (!m_wire.send(name, fields, {},
                     PageWire::Answer(this, [this, batch, name](const PageWire::Acknowledgement &acknowledgement) {
                         takeBatchAcknowledgement(batch, name, acknowledgement);
                     })))
        return false;
    // The recorded name is the one the watchdog message reports.
    m_batch.requestSent(name);
    return true;
}

void CGattWidget::takeBatchAcknowledgement(quint64 batch, const QString &command,
                                           const PageWire::Acknowledgement &acknowledgement)
{
    // Lost: its results may still come, and the batch's watchdog bounds the wait.
    if (acknowledgement.isLost() || batch != m_batch.serial() || !m_batch.isRunning())
        return;
    m_batch.heard();
    // A refusal of any request ends the whole batch with an error line.
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
        abandonBatch(QStringLiteral("connection %1: the dongle refused %2 (%3); the batch ends.")
                         .arg(m_condix)
                         .arg(command, acknowledgement.statusText()),
                     LogLevel::Error);
    // The wire has told an unreadable one; the batch ends as on a refusal.
    else if (acknowledgement.outcome() == PageWire::Acknowledgement::Unreadable)
        finishBatch();
}

void CGattWidget::finishBatch()
{
    // Controls come back only after the batch state has been finished.
    m_batch.finish();
    setBatchControlsEnabled(true);
}

void CGattWidget::abandonBatch(const QString &why, int level)
{
    finishBatch();
    m_wire.log(QStringLiteral("CGattWidget: ") + why, level);
}

void CGattWidget::onBatchWatchdogTimeout()
{
    // The timeout is shown in seconds: a 5000 ms timeout reads as 5.
    abandonBatch(QStringLiteral("nothing heard of %1 for %2 s; the batch ends.")
                     .arg(m_batch.command())
                     .arg(m_batch.timeoutMs() / 1000.0),
                 LogLevel::Warn);
}

bool CGattWidget::takeBatchAnswer(Batch kind)
{
    // Answers of another kind of batch, or with nothing pending, are not counted; true only for
    // the answer that brings the count to zero, the third of three reads for example.
    if (m_batch.kind() != kind || m_pendingCount <= 0)
        return false;
    --m_pendingCount;
    return m_pendingCount == 0;
}

void CGattWidget::on_toolButton_dicoverAllAttr_clicked()
{
    const ButtonHold::Click click(ui->toolButton_dicoverAllAttr);
    if (click.held())
        return;
    // Controls are disabled before the table is cleared and come back when the discovery's end
    // arrives.
    beginBatch(Batch::Discovery);
    clearAttributes();
    // Enabled again after console discoveries locked it.
    ui->comboBox_mode->setEnabled(true);
    // Only the end of this discovery gives the controls back.
    if (!sendBatchRequest(CMD_DISCOVER_ALL_ATTRIBUTES, connectionFields()))
        endBatchIfEmpty(QStringLiteral("discovery not sent, nothing to wait for."));
}

void CGattWidget::on_toolButton_exchangeMTU_clicked()
{
    const ButtonHold::Click click(ui->toolButton_exchangeMTU);
    if (click.held())
        return;
    // A single request outside any batch; its answer only shows a message.
    m_wire.send(QLatin1String(CMD_EXCHANGE_GATT_MTU), connectionFields());
}

void CGattWidget::on_toolButton_clear_clicked()
{
    // The batch asked about attributes that are gone now.
    if (m_batch.isRunning())
        abandonBatch(m_batch.command() + QStringLiteral(" stopped by Clear."), LogLevel::Info);
    // Abandoned first, so the batch's controls are back before the table empties.
    clearAttributes();
}

void CGattWidget::clearAttributes()
{
    m_tableRebuild.stop();
    m_tableChangedFrom = std::numeric_limits<int>::max();
    // The table is emptied before the models are cleared, which read it through its address.
    m_attributeTable.resize(0);
    m_tableModel->clear();
    m_treeModel->clear();
    // The values it spoke of are gone.
    m_missing.clear();
    // Nothing is left to configure or read; the buttons come back when a batch finishes.
    ui->toolButton_enableNotifyAndIndicate->setEnabled(false);
    ui->toolButton_disableNotifyAndIndicate->setEnabled(false);
    ui->toolButton_readAllChar->setEnabled(false);
}

void CGattWidget::on_toolButton_enableNotifyAndIndicate_clicked()
{
    const ButtonHold::Click click(ui->toolButton_enableNotifyAndIndicate);
    if (click.held())
        return;
    writeConfigurations(true);
}

void CGattWidget::on_toolButton_disableNotifyAndIndicate_clicked()
{
    const ButtonHold::Click click(ui->toolButton_disableNotifyAndIndicate);
    if (click.held())
        return;
    writeConfigurations(false);
}

void CGattWidget::writeConfigurations(bool enable)
{
    // The writes are counted by the call below; if none was sent, the batch ends at once.
    beginBatch(Batch::Writes);
    on_toolButton_enableNotifications_pressed(enable, false);
    endBatchIfEmpty(QStringLiteral("no configuration descriptor was written."));
}

int CGattWidget::on_toolButton_enableNotifications_pressed(bool enable, bool readBack)
{
    // The running batch goes on under the new kind, so the read-back after the writes stays in the
    // same batch.
    m_pendingCount = 0;
    m_batch.continueAs(readBack ? Batch::Reads : Batch::Writes);
    // A null item or a declaration without children stops the walk with -1; requests already sent
    // stay counted.
    const QVector<TreeItem *> items = m_treeModel->items();
    for (TreeItem *item : items) {
        if (!item) {
            m_logger->log(QStringLiteral("CGattWidget::on_toolButton_enableNotifications_pressed: treeItem is null."),
                          LogLevel::Debug);
            return -1;
        }
        // Only characteristic declarations are looked at.
        if (!AttributeText::isUuid16(item->data().uuid, 0x2803))
            continue;
        if (item->childCount() == 0) {
            m_logger->log(QStringLiteral("CGattWidget::on_toolButton_enableNotifications_pressed: the child of "
                                         "Characteristic Declaration is empty."),
                          LogLevel::Debug);
            return -1;
        }
        // Child 0 is taken as the value entry whose properties decide.
        const uint8_t properties = item->child(0)->data().properties;
        const bool notify = properties & CCommand::Notify;
        const bool indicate = properties & CCommand::Indicate;
        if (!notify && !indicate)
            continue;
        // Every child, child 0 included, is checked for the configuration descriptor (UUID
        // 0x2902).
        for (int i = 0; i < item->childCount(); ++i) {
            const AttributeInfo &descriptor = item->child(i)->data();
            if (!AttributeText::isUuid16(descriptor.uuid, 0x2902))
                continue;
            // Enabling with both properties writes 1 + 2 = 3, notify alone 1, indicate alone 2;
            // disabling always writes 0, as two bytes.
            const int configuration = enable ? (notify ? 1 : 0) + (indicate ? 2 : 0) : 0;
            QMap<QString, QVariant> fields = connectionFields();
            fields.insert(QStringLiteral("value"), CUtil::valueToArray(0, quint64(configuration), 2));
            fields.insert(QStringLiteral("attrible_handle"), CUtil::valueToArray(0, descriptor.handle, 2));
            // The read-back reads the same descriptors that were written.
            const char *command = readBack ? CMD_READ_CHARACTERISTIC_DESCRIPTOR : CMD_WRITE_CHARACTERISTIC_DESCRIPTOR;
            if (sendBatchRequest(command, fields))
                ++m_pendingCount;
        }
    }
    return 0;
}

void CGattWidget::on_toolButton_readAllChar_clicked()
{
    const ButtonHold::Click click(ui->toolButton_readAllChar);
    if (click.held())
        return;
    beginBatch(Batch::Reads);
    // Read from the flat list, where a value row follows its declaration.
    const QVector<AttributeInfo> rows = m_tableModel->attributes();
    for (int i = 0; i < rows.size(); ++i) {
        if (!AttributeText::isUuid16(rows.at(i).uuid, 0x2803))
            continue;
        // A declaration as the last row has no value row after it; the loop stops there.
        if (i == rows.size() - 1) {
            m_logger->log(QStringLiteral("CGattWidget::on_toolButton_readAllChar_pressed: attribute handle is wrong."),
                          LogLevel::Debug);
            break;
        }
        // The row after a declaration is its value, the placeholder storeCharacteristic made or
        // the stored value.
        const AttributeInfo &value = rows.at(i + 1);
        if (!(value.properties & CCommand::Read))
            continue;
        QMap<QString, QVariant> fields = connectionFields();
        fields.insert(QStringLiteral("attrible_handle"), CUtil::valueToArray(0, value.handle, 2));
        // Each long read starts at offset 0.
        fields.insert(QStringLiteral("offset"), CUtil::valueToArray(0, 0, 2));
        // Only a queued read will be answered.
        if (sendBatchRequest(CMD_READ_LONG_CHARACTERISTIC_VALUE, fields))
            ++m_pendingCount;
    }
    // Ends the batch if no read was sent.
    endBatchIfEmpty(QStringLiteral("no characteristic value was read."));
}

void CGattWidget::on_toolButton_export_clicked()
{
    // An empty path means the dialog was cancelled.
    const QString path = chooseSaveFileName(this, tr("save File..."), QStringLiteral("GATT Attribute.csv"), QString());
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    QString why;
    if (!SaveFileWriter::open(file, &why)) {
        m_logger->log(QStringLiteral("Open file failed."), LogLevel::Error);
        showExportFailure(path, why);
        return;
    }
    // A failed write or commit leaves any earlier file as it was, as the message says.
    if (!SaveFileWriter::write(file, GattExport::csv(m_tableModel->attributes())) || !file.commit()) {
        m_logger->log(QStringLiteral("Write file failed: %1 (%2)").arg(path, file.errorString()), LogLevel::Error);
        showExportFailure(path, file.errorString());
    }
}

void CGattWidget::showExportFailure(const QString &path, const QString &reason)
{
    CFlatMessage::information(this, QStringLiteral("error"),
                              tr("The attributes could not be exported to %1: %2.\nA file that was there is left "
                                 "as it was. Choose a folder that exists and can be written, and export again.")
                                  .arg(QDir::toNativeSeparators(path), reason));
}

void CGattWidget::on_treeView_pressed(const QModelIndex &index)
{
    if (!index.isValid()) {
        m_logger->log(QStringLiteral("CGattWidget::on_treeView_pressed: index is not valid."), LogLevel::Debug);
        return;
    }
    AttributeInfo record;
    int result = 0;
    // The attribute comes from whichever model the view shows.
    if (ui->comboBox_mode->currentIndex() == CategoryView)
        result = m_treeModel->getAttribute(index, record);
    else if (ui->comboBox_mode->currentIndex() == SimpleView)
        result = m_tableModel->getAttribute(index, record);
    else
        m_logger->log(QStringLiteral("CGattWidget::on_treeView_pressed."), LogLevel::Debug);
    if (result != 0) {
        m_logger->log(QStringLiteral("CGattWidget::on_treeView_pressed: getAttribute failed."), LogLevel::Debug);
        return;
    }
    showAttribute(record);
}

void CGattWidget::followCurrentRow()
{
    // A row reached with the arrow keys is the row the detail and its
    // buttons act on, as much as a pressed one. Each model has its own
    // selection model.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Older selection models stay connected; the model check ignores their signals.
                if (current.isValid() && current.model() == ui->treeView->model())
                    on_treeView_pressed(current);
            });
}

void CGattWidget::showAttribute(const AttributeInfo &record)
{
    ui->label_handle->setText(AttributeText::handleText(record.handle));
    ui->label_UUID->setText(AttributeText::uuidText(record.uuid));
    ui->label_UUIDDescription->setText(record.uuidDescription);
    ui->label_property->setText(AttributeText::propertyNames(record.properties, QStringLiteral(" , ")));
    // The value is shown as hex digits.
    ui->textEdit_value->setPlainText(QString::fromLatin1(record.value.toHex()));
    // Read and Write follow the shown attribute's properties.
    ui->pb_read->setEnabled(record.properties & CCommand::Read);
    ui->pb_write->setEnabled(record.properties & CCommand::Write);
}

bool CGattWidget::shownAttributeFields(QMap<QString, QVariant> *fields)
{
    // The shown handle is the target; it stays empty until a row has been shown.
    const QString handle = ui->label_handle->text();
    if (handle.isEmpty()) {
        m_logger->log(QStringLiteral("Handle is empty."), LogLevel::Error);
        return false;
    }
    *fields = connectionFields();
    // The first two characters of the handle text are dropped and the rest sent.
    fields->insert(QStringLiteral("attrible_handle"), handle.mid(2));
    return true;
}

void CGattWidget::on_pb_read_clicked()
{
    const ButtonHold::Click click(ui->pb_read);
    if (click.held())
        return;
    QMap<QString, QVariant> fields;
    if (shownAttributeFields(&fields))
        m_wire.send(QLatin1String(CMD_READ_CHARACTERISTIC_VALUE), fields);
}

void CGattWidget::on_pb_write_clicked()
{
    const ButtonHold::Click click(ui->pb_write);
    if (click.held())
        return;
    QMap<QString, QVariant> fields;
    // The typed value must pass the editor's check, capped at MaxValueBytes.
    if (!shownAttributeFields(&fields) || !ui->textEdit_value->acceptTyped(ui->label_9->text()))
        return;
    fields.insert(QStringLiteral("value"), ui->textEdit_value->getByteArray());
    m_wire.send(QLatin1String(CMD_WRITE_CHARACTERISTIC_VALUE), fields);
}

// ---------------------------------------------------------------------------
// List results

void CGattWidget::storeListRecords(const QByteArray &frame, int kind)
{
    // The int handed in is turned back into the codec's list kind.
    const auto listKind = GattRecordCodec::ListKind(kind);
    QList<QByteArray> records;
    // Any result other than Succeeded stores nothing.
    if (m_wire.checkList(frame, GattRecordCodec::layout(listKind), &records) != PageWire::Succeeded)
        return;
    for (const QByteArray &record : records) {
        // The cut list holds whole records only.
        const AttributeInfo entry = GattRecordCodec::entry(GattRecordCodec::declaration(record, listKind));
        if (listKind == GattRecordCodec::CharacteristicList)
            storeCharacteristic(entry);
        else
            storeEntry(entry);
    }
    // Descriptor lists rebuild without value rows, other lists with them.
    scheduleTableRebuild(listKind != GattRecordCodec::DescriptorList);
}

void CGattWidget::discoverServiceProc(const QByteArray &frame)
{
    storeListRecords(frame, GattRecordCodec::ServiceList);
}

void CGattWidget::relationshipDiscoveryProc(const QByteArray &frame)
{
    storeListRecords(frame, GattRecordCodec::IncludeList);
}

void CGattWidget::discoverCharacteristicProc(const QByteArray &frame)
{
    storeListRecords(frame, GattRecordCodec::CharacteristicList);
}

void CGattWidget::descriptorDiscoveryProc(const QByteArray &frame)
{
    storeListRecords(frame, GattRecordCodec::DescriptorList);
}

// ---------------------------------------------------------------------------
// Operation results

void CGattWidget::ExchangeGATTMTUProc(const PageWire::Uplink &)
{
    // The handler is reached for the acknowledged exchange only.
    CFlatMessage::notify(this, QStringLiteral("ATTENTION"),
                         QStringLiteral("Exchange MTU success"));
}

void CGattWidget::readProc(const QByteArray &frame)
{
    QList<QByteArray> records;
    const PageWire::Result result = m_wire.checkList(frame, GattListResult::Reads, &records);
    // A frame of another connection neither feeds the watchdog nor counts as an answer.
    if (result == PageWire::NotOurs)
        return;
    m_batch.heard();
    // Every answer of this connection ends one read, whatever it says.
    if (takeBatchAnswer(Batch::Reads))
        finishBatch();
    // A failed answer was counted above but stores no values.
    if (result != PageWire::Succeeded)
        return;
    for (const QByteArray &record : records) {
        const GattRecordCodec::ReadValue read = GattRecordCodec::readValue(record);
        // Both models take the value, so either view shows it.
        m_treeModel->updateValue(read.handle, read.value);
        m_tableModel->updateValue(read.handle, read.value);
        // The detail pane follows only when it shows the same handle, compared as formatted text.
        if (ui->label_handle->text() == AttributeText::handleText(read.handle))
            ui->textEdit_value->setPlainText(QString::fromLatin1(read.value.toHex()));
    }
    // Expanded again so the updated values stay visible.
    if (!records.isEmpty())
        TreeExpansion::expandAll(ui->treeView);
}

void CGattWidget::WriteProc(const PageWire::Uplink &uplink)
{
    m_batch.heard();
    // The last write of the batch reads every configuration back.
    if (takeBatchAnswer(Batch::Writes)) {
        on_toolButton_enableNotifications_pressed(true, true);
        endBatchIfEmpty(QStringLiteral("no configuration descriptor to read back."));
    }
    // The batch counts every answer; the status is told after it.
    uplink.succeeded();
}

void CGattWidget::notificationProc(const PageWire::Uplink &uplink)
{
    quint16 handle = 0;
    // A notification with a malformed handle changes nothing.
    if (!readHandle(uplink.value(QStringLiteral("handle")), &handle))
        return;
    const QByteArray value = uplink.value(QStringLiteral("value"));
    m_treeModel->updateValue(handle, value);
    m_tableModel->updateValue(handle, value);
    // Expanded again so the notified value stays visible.
    TreeExpansion::expandAll(ui->treeView);
}

// A value shown may be older than the dongle's last notification of it.
void CGattWidget::onDropped(const UplinkDrop &drop)
{
    // Only lost notifications can leave a shown value stale.
    if (drop.kind != UplinkKind::Notification)
        return;
    // The missing label sums the dropped frames and bytes.
    m_missing.add(drop.frames, drop.bytes);
}

// ---------------------------------------------------------------------------
// Pairing

void CGattWidget::on_toolButton_pair_clicked()
{
    const ButtonHold::Click click(ui->toolButton_pair);
    if (click.held())
        return;
    // Starts pairing; its result comes back to startingPairProc.
    m_wire.send(QLatin1String(CMD_STARTING_PAIR), connectionFields());
}

void CGattWidget::on_toolButton_getLnk_clicked()
{
    const ButtonHold::Click click(ui->toolButton_getLnk);
    if (click.held())
        return;
    m_wire.send(QLatin1String(CMD_GATT_GET_LNK), connectionFields());
}

void CGattWidget::on_cmsdialogPair(QString value, uint8_t response)
{
    bool ok = false;
    // Parsed in base 10; text that is not a number leaves 0, and every dialog's answer overwrites
    // both members.
    const quint64 number = value.toULongLong(&ok, 10);
    m_pairValue = ok ? number : 0;
    m_pairResponse = response;
}

bool CGattWidget::sendConfirmation(const QByteArray &payload)
{
    // The security manager's own line for the frame, beside the downlink line.
    if (!m_wire.connectionEnded())
        m_wire.log(QStringLiteral("Sending Confirm Information\r\nRaw data: ")
                       + QString::fromLatin1(CCommand::downlinkFrame(ConfirmLayer, ConfirmOpcode, payload).toHex()),
                   LogLevel::Info);
    // Its acknowledgement is the pairing step's result: logged whatever it says.
    return m_wire.sendFrame(QLatin1String(ConfirmName), ConfirmLayer, ConfirmOpcode, payload,
                            PageWire::Answer().withSuccess());
}

void CGattWidget::sendPairConfirm(const QByteArray &payload)
{
    // The pairing stays pending when the frame could not be sent.
    if (sendConfirmation(payload))
        m_pairPending = false;
}

bool CGattWidget::runPairDialog(const QString &title, const QString &caption, const QString &number,
                                bool editable, QString *value, uint8_t *response)
{
    // Parented to this page and run modally below.
    auto *dialog = new csmdilog(title, this);
    connect(dialog, &csmdilog::cmsdialogPair, this, &CGattWidget::on_cmsdialogPair);
    // The answer of this dialog, not of whichever request answered last.
    auto answer = std::make_shared<std::optional<std::pair<QString, uint8_t>>>();
    connect(dialog, &csmdilog::cmsdialogPair, dialog,
            [answer](const QString &text, uint8_t flag) { *answer = std::make_pair(text, flag); });
    dialog->setLabelText(caption);
    if (!number.isNull())
        dialog->setNumberText(number);
    dialog->setNumberEnabled(editable);
    // Kept so that a failed pairing result can close it.
    m_pairDialog = dialog;
    m_pairPending = true;
    // Registered under the pairing kind, which dropWhilePending looks at.
    DialogOfAKind::hold(this, QLatin1String(PairingKind), dialog);

    // The page may be deleted while the modal dialog runs.
    const QPointer<CGattWidget> self(this);
    dialog->exec();
    // The connection may have gone, and this page with it, while the dialog ran.
    if (!self || !m_pairPending || !answer->has_value())
        return false;
    *value = (*answer)->first;
    *response = (*answer)->second;
    return true;
}

void CGattWidget::securityRequestProc(const QByteArray &frame)
{
    const GattRecordCodec::SecurityRequest request = GattRecordCodec::securityRequest(UplinkHeader(frame).payload());
    // Requests without a connection index, or for another connection, are ignored before being
    // logged.
    if (!request.hasCondix || request.condix != m_condix)
        return;
    m_wire.logFrame(frame);
    if (request.error != GattRecordCodec::NoError) {
        // An unreadable request is reported with the line and function that met it.
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    const quint8 type = request.type;

    // One pairing question at a time, and the confirmation names only the
    // connection: one that comes meanwhile is the same question.
    if (type == GattRecordCodec::Encryption || type == GattRecordCodec::Passkey
        || type == GattRecordCodec::NumericComparison) {
        // A question that arrives while another is still pending is logged and dropped.
        if (DialogOfAKind::dropWhilePending(
                this, QLatin1String(PairingKind),
                QStringLiteral("%1 for connection %2").arg(QLatin1String(PairingKind)).arg(m_condix), m_logger))
            return;
    }

    QString value;
    uint8_t response = 0;
    if (type == GattRecordCodec::NumericComparison) {
        // The number is shown padded to six digits, 4711 as "004711", and cannot be edited.
        if (!runPairDialog(QStringLiteral("Number Comparison"), QStringLiteral("Number Comparison"),
                           QStringLiteral("%1").arg(request.number, 6, 10, QLatin1Char('0')), false, &value,
                           &response))
            return;
        // The confirmation is sent only when m_pairConfirm is 1.
        if (m_pairConfirm == 1)
            sendPairConfirm(GattRecordCodec::confirmation(type, response, m_condix));
        return;
    }
    if (type == GattRecordCodec::Passkey) {
        bool answered = false;
        if (request.role == GattRecordCodec::DisplayPasskey) {
            // bounded(1000000u) gives 0 to 999999, shown padded to six digits, 42 as "000042".
            const quint32 passkey = QRandomGenerator::system()->bounded(1000000u);
            answered = runPairDialog(QStringLiteral("Generate Passkey"), QStringLiteral("Generate Passkey"),
                                     QStringLiteral("%1").arg(passkey, 6, 10, QLatin1Char('0')), false, &value,
                                     &response);
        } else if (request.role == GattRecordCodec::EnterPasskey) {
            // The number field is left empty and editable for the passkey to be typed.
            answered = runPairDialog(QStringLiteral("Input Passkey"), QStringLiteral("Input Passkey"), QString(),
                                     true, &value, &response);
        } else {
            // Nothing this page knows how to answer.
            m_wire.internalError(__LINE__, __func__);
            return;
        }
        if (!answered || m_pairConfirm != 1)
            return;
        bool ok = false;
        // Text that is not a number sends passkey 0.
        const quint64 passkey = value.toULongLong(&ok, 10);
        sendPairConfirm(GattRecordCodec::passkeyConfirmation(response, quint32(ok ? passkey : 0), m_condix));
        return;
    }
    if (type == GattRecordCodec::Encryption) {
        // The dongle's tab is brought forward before the question is asked.
        emit sig_showDongleTab(m_wire.dongleName());
        const QPointer<CGattWidget> self(this);
        const int answer = CFlatMessage::ask(this, QStringLiteral("Make Pair"),
                                             QStringLiteral("Receive encryption request from the peer device"),
                                             QLatin1String(PairingKind));
        // Cancel sends nothing; Yes confirms with 1 and No with 0.
        if (!self || answer == QMessageBox::Cancel)
            return;
        sendPairConfirm(GattRecordCodec::confirmation(type, answer == QMessageBox::Yes ? 1 : 0, m_condix));
    }
}

void CGattWidget::startingPairProc(const PageWire::Uplink &uplink)
{
    const QString title = QStringLiteral("Pair Result");
    // succeeded() reads the "result" field the registered form names.
    if (uplink.succeeded()) {
        emit sig_showDongleTab(m_wire.dongleName());
        CFlatMessage::notify(this, title, QStringLiteral("Pair succeeded."));
        return;
    }
    // Nothing is confirmed for a pairing that has failed.
    m_pairPending = false;
    // Closing ends the dialog's exec in runPairDialog, which then returns false because the
    // pairing is no longer pending.
    if (m_pairDialog)
        m_pairDialog->close();
    m_pairDialog = nullptr;
    CFlatMessage::notify(this, title,
                         QStringLiteral("Pair failed. Result: ")
                             + CCommand::enumText("en_PAIR_RESULT", *uplink.byte(QStringLiteral("result"))));
}

void CGattWidget::getLnkProc(const PageWire::Uplink &uplink)
{
    const QByteArray key = uplink.value(QStringLiteral("ltk"));
    // Only a key of exactly 16 bytes is shown.
    if (key.size() != 16) {
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    CFlatMessage::notify(this, QStringLiteral("Link Value"),
                         QStringLiteral("Link value number: ") + AttributeText::valueText(key));
}
