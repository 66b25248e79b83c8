/*
 * Keeps a table of BIGs and, for each BIG ID, a list of BISes the user builds with two parameter
 * dialogs. For the current BIG it sends create and terminate sync requests. m_syncList runs in
 * step with the BIG rows, one entry per row, holding the sync handle and a copy of the BIG
 * parameters. Uplink frames reach m_dispatcher, which picks a handler by the frame's key. The sync
 * results find their row and mark or end the BIG. Pressing a row shows that row's BIS list or ISO
 * panel and recomputes which buttons work.
 */
#include "masterbigwidget.h"

#include "ui_masterbigwidget.h"

#include "bigparameterdialog.h"
#include "bisparameterdialog.h"
#include "buttonhold.h"
#include "cmsg.h"
#include "cutil.h"
#include "widgetresources.h"

// The two sync results use IsoUplink::resultForm, so their status is judged only once the handler
// has matched the result, through uplink.succeeded(). The other four keys use the dispatcher's
// default form.
MasterBIGWidget::MasterBIGWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                                 const QString &dongleName, QWidget *parent)
    : BigPage(link, logger, staticMetaObject.className(), parent),
      m_dispatcher(this, m_wire,
                   {
                       {"DD@06@07", UPLINK_HANDLER(MasterBIGWidget::onBigCreateSyncComplete), IsoUplink::resultForm()},
                       {"DD@06@12", UPLINK_HANDLER(MasterBIGWidget::onBigTerminateSyncComplete),
                        IsoUplink::resultForm()},
                       {"DD@06@01", &MasterBIGWidget::readIsoTxSyncProc},
                       {"DD@06@09", &MasterBIGWidget::setupDataPathProc},
                       {"DD@06@0A", &MasterBIGWidget::removeDataPathProc},
                       {"DD@06@0F", &MasterBIGWidget::receiveIsoDataProc},
                   }),
      ui(new Ui::MasterBIGWidget)
{
    ui->setupUi(this);
    setSharedIcons({{ui->toolButton_addBIG, ":/icons/add.png"},
                    {ui->toolButton_editBIG, ":/icons/edit.png"},
                    {ui->toolButton_removeBIG, ":/icons/remove.png"},
                    {ui->toolButton_terminateBIG, ":/icons/resources/icons/Terminate_BIG_Sync.png"},
                    {ui->toolButton_createBIG, ":/icons/resources/icons/BIG_Sync4.png"},
                    {ui->toolButton_addBIS, ":/icons/add.png"},
                    {ui->toolButton_editBIS, ":/icons/edit.png"},
                    {ui->toolButton_removeBIS, ":/icons/remove.png"}});
    // Both dialogs are made once and reused for adding and editing; m_editMode, set before each
    // exec, tells the slots which of the two the result is.
    bigDialog = new bigParameterDialog(logger, this);
    bisDialog = new bisParameterDialog(logger, this);
    // Results find their BIG by its ID.
    bigDialog->setIdInUse([this](const QString &id) { return bigIdInUse(id); });
    setUpTables(ui->tableView_BIG, ui->tableView_BIS, ui->verticalLayout_manageWidget, ui->label_bisName, true,
                settings, dongleName);

    ui->splitter->setStretchFactor(0, 58);
    ui->splitter->setStretchFactor(1, 42);

    // A dialog that is accepted reports its parameters through these signals, so all row changes
    // happen in the two slots, not in the buttons.
    connect(bigDialog, &bigParameterDialog::sig_bigParaUpdate, this, &MasterBIGWidget::on_rcvBIGPara);
    connect(bisDialog, &bisParameterDialog::sig_bisParaUpdate, this, &MasterBIGWidget::on_rcvBISPara);
    connect(ui->tableView_BIG, &QAbstractItemView::pressed, this, &MasterBIGWidget::on_BIGTableView_changed);
    connect(ui->tableView_BIS, &QAbstractItemView::pressed, this, &MasterBIGWidget::on_BISTableView_changed);
    // Without a link the page subscribes to nothing and gets no frames or drop notices.
    if (link) {
        link->router().subscribe(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                 &MasterBIGWidget::onRcvMsg);
        link->router().subscribeDrops(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                      &MasterBIGWidget::onDropped);
    }
    // Sets the buttons once before any row has been pressed.
    updateButtons();
}

MasterBIGWidget::~MasterBIGWidget()
{
    delete ui;
}

void MasterBIGWidget::onRcvMsg(QByteArray frame)
{
    m_dispatcher.dispatch(frame);
}

void MasterBIGWidget::bigRowRemoved(int row)
{
    // Keeps m_syncList index-aligned with the BIG rows, which createBIG and the edit path rely on
    // when they use one row number for both.
    m_syncList.remove(row);
}

// ---------------------------------------------------------------------------
// BIG rows

void MasterBIGWidget::on_toolButton_addBIG_clicked()
{
    // Add mode makes on_rcvBIGPara append a new row rather than replace one.
    bigDialog->m_editMode = false;
    bigDialog->exec();
}

void MasterBIGWidget::on_toolButton_editBIG_clicked()
{
    // A synchronised BIG keeps the parameters the controller synchronised with.
    const int row = currentListedBigRow();
    // A negative row means no BIG row that may still be changed is current.
    if (row < 0)
        return;
    bigDialog->m_editMode = true;
    bigDialog->setParameter(m_bigModel.records().at(row));
    bigDialog->exec();
}

void MasterBIGWidget::on_rcvBIGPara(bigParameter para)
{
    // Edit mode looks the row up again by BIG ID rather than trusting the selection.
    if (bigDialog->m_editMode) {
        // The edited row is the one of the dialog's ID: rows may have moved while it was open.
        const int row = BigFields::rowOf(m_bigModel.records(), para.bigId.toULongLong());
        // Status 1 marks a synchronised BIG, whose parameters are no longer the user's to change.
        if (row < 0 || m_bigModel.records().at(row).status == 1) {
            CFlatMessage::information(this, QStringLiteral("ERROR"),
                                      QStringLiteral("The BIG was not changed: it has been synchronised or removed "
                                                     "meanwhile."));
            return;
        }
        m_bigModel.records()[row] = para;
        m_bigModel.refresh();
        // The copy in m_syncList is replaced too, so a later create sync uses the edited values.
        m_syncList[row].big = para;
        followRow(row);
        return;
    }
    // Appended to both lists in the same order, so the new BIG gets the same index in each.
    m_syncList.append({syncHandle, para});
    m_bigModel.records().append(para);
    m_bigModel.refresh();
    // A new BIG has no BISes yet, so the BIS table is emptied before it becomes current.
    m_bisModel.setRecords({});
    showDefaultIsoPanel();
    // The new BIG is current, so the BISes added next go under it.
    followRow(m_bigModel.rowCount() - 1);
}

void MasterBIGWidget::on_toolButton_removeBIG_clicked()
{
    removeCurrentBig(QStringLiteral("BIG Create Sync"));
}

QMap<QString, QVariant> MasterBIGWidget::createSyncFieldMap(const bigParameter &record) const
{
    return {
        {QStringLiteral("big_id"), BigFields::number(record.bigId)},
        {QStringLiteral("big_sync_timeout"), BigFields::number(record.bigSyncTimeout)},
        {QStringLiteral("encryption"), BigFields::number(record.encryption)},
        {QStringLiteral("mse"), BigFields::number(record.mse)},
        {QStringLiteral("broadcastcode"), BigFields::codeField(record.broadcastCode)},
    };
}

QByteArray MasterBIGWidget::bisIndexBytes(const QVector<bisParameter> &list)
{
    QByteArray bytes;
    // One byte per BIS, its ID cut to the low eight bits, in list order; an empty list gives an
    // empty array.
    for (const bisParameter &bis : list)
        bytes += CUtil::valueToArray(0, BigFields::number(bis.bisId) & 0xFF, 1);
    return bytes;
}

void MasterBIGWidget::on_toolButton_createBIG_clicked()
{
    const ButtonHold::Click click(ui->toolButton_createBIG);
    if (click.held())
        return;
    const int row = currentListedBigRow();
    if (row < 0)
        return;
    const bigParameter &record = m_bigModel.records().at(row);
    QMap<QString, QVariant> fields = createSyncFieldMap(record);
    // The sync handle comes from the m_syncList entry at the same index as the BIG row.
    fields.insert(QStringLiteral("sync_handle"), uint(m_syncList.at(row).syncHandle));
    // num_bis and bis are both taken from this one list, so the count always matches the number of
    // index bytes.
    const QVector<bisParameter> list = m_bisListsByBig[record.bigId];
    fields.insert(QStringLiteral("num_bis"), uint(list.size()));
    fields.insert(QStringLiteral("bis"), bisIndexBytes(list));
    sendForBig(QStringLiteral("BIG Create Sync"), row, fields);
}

void MasterBIGWidget::on_toolButton_terminateBIG_clicked()
{
    const ButtonHold::Click click(ui->toolButton_terminateBIG);
    if (click.held())
        return;
    // Only a synchronised BIG has a sync to end.
    const int row = currentBigRow();
    // Uses currentBigRow, not the listed row, because a held BIG is exactly the one to end.
    if (row < 0 || m_bigModel.records().at(row).status != 1)
        return;
    // The end request carries only the BIG ID.
    sendEndForBig(QStringLiteral("Big Terminate Sync"), row,
                  {{QStringLiteral("big_id"), BigFields::number(m_bigModel.records().at(row).bigId)}});
}

// ---------------------------------------------------------------------------
// BIS rows

void MasterBIGWidget::on_toolButton_addBIS_clicked()
{
    bisDialog->m_editMode = false;
    bisDialog->exec();
}

void MasterBIGWidget::on_toolButton_editBIS_clicked()
{
    const int row = currentBisRow();
    if (row < 0)
        return;
    bisDialog->m_editMode = true;
    bisDialog->setParameter(m_bisModel.records().at(row));
    bisDialog->exec();
}

void MasterBIGWidget::on_rcvBISPara(bisParameter para)
{
    // The BIG may have been synchronised while the dialog was open: its BIS list is fixed then.
    const int bigRow = currentListedBigRow();
    const int row = currentBisRow();
    // The BIS is refused when no BIG that takes BISes is current, or when an edit's row has gone
    // or has gained a handle meanwhile.
    if (bigRow < 0 || (bisDialog->m_editMode && (row < 0 || !m_bisModel.records().at(row).bisHandle.isEmpty()))) {
        CFlatMessage::information(this, QStringLiteral("ERROR"),
                                  QStringLiteral("The BIS was not kept: no BIG that takes BISes is selected."));
        return;
    }
    if (bisDialog->m_editMode) {
        m_bisModel.records()[row] = para;
        m_bisModel.refresh();
        selectBisRow(row);
    } else {
        m_bisModel.records().append(para);
        m_bisModel.refresh();
        showDefaultIsoPanel();
    }
    // The whole table is stored under the BIG's ID, replacing the earlier list; this stored list
    // is what a create sync sends.
    m_bisListsByBig.insert(m_bigModel.records().at(bigRow).bigId, m_bisModel.records());
    updateButtons();
}

void MasterBIGWidget::on_toolButton_removeBIS_clicked()
{
    const int row = currentBisRow();
    // Only a BIS without a handle, under a BIG still listed, can be removed.
    if (row < 0 || currentListedBigRow() < 0 || !m_bisModel.records().at(row).bisHandle.isEmpty())
        return;
    m_bisModel.removeRecord(row);
    const int bigRow = currentBigRow();
    if (bigRow >= 0)
        m_bisListsByBig.insert(m_bigModel.records().at(bigRow).bigId, m_bisModel.records());
}

// ---------------------------------------------------------------------------
// Results

void MasterBIGWidget::onBigCreateSyncComplete(const PageWire::Uplink &uplink)
{
    // A negative row means the result matched no request; requestedRow has already reported why.
    const int row = requestedRow(uplink, QStringLiteral("BIG Create Sync"),
                                 QStringLiteral("The returned big ID is wrong in BIG Create Sync command."));
    if (row < 0)
        return;
    // A failed create leaves the BIG listed and unsynchronised.
    if (!uplink.succeeded())
        return;
    bool taken = false;
    takeCreateResult(uplink, row, QStringLiteral("The returned BIS count is wrong in BIG Create Sync command."),
                     &taken);
    // Only the m_syncList copy is marked here, and only when takeCreateResult accepted the result.
    if (taken)
        m_syncList[row].big.status = 1;
}

// The result of "Big Terminate Sync", and the event of a sync the controller lost.
void MasterBIGWidget::onBigTerminateSyncComplete(const PageWire::Uplink &uplink)
{
    // The same handler serves the terminate result and the lost-sync event, so endedRow decides
    // which row ended.
    const int row = endedRow(uplink, QStringLiteral("Big Terminate Sync"), QString(),
                             QStringLiteral("The returned big ID is wrong in Big Terminate Sync command."));
    if (row < 0)
        return;
    // The dongle took the end and could not carry it out (its line says
    // why): the BIG stays synchronised, unless another end it took may have
    // ended it.
    if (!uplink.succeeded()) {
        const quint64 id = IsoUplink::number(uplink.fields(), QStringLiteral("big_id"));
        // The failure is noted against the BIG ID before asking whether another end taken by the
        // dongle is still owed.
        m_endsTaken.failed(id);
        if (m_endsTaken.anotherStopOwed(id))
            endRefused(QStringLiteral("Big Terminate Sync"), id);
        return;
    }
    // A successful end hands the row to endBig with the log line.
    endBig(row, QStringLiteral("BIG Terminate Sync succeed."));
}

// ---------------------------------------------------------------------------
// Rows pressed

void MasterBIGWidget::updateButtons()
{
    const RowState state = currentRowState();
    const bool listed = state == RowState::Listed;
    const int bigRow = currentBigRow();
    // Create sync needs a stored BIS list for the current BIG, not only a listed row.
    const bool hasList = bigRow >= 0 && m_bisListsByBig.contains(m_bigModel.records().at(bigRow).bigId);
    const int bisRow = currentBisRow();
    // Only BISes without a handle are the user's to change.
    const bool bisOwn = listed && bisRow >= 0 && m_bisModel.records().at(bisRow).bisHandle.isEmpty();
    ui->toolButton_addBIG->setEnabled(true);
    ui->toolButton_editBIG->setEnabled(listed);
    ui->toolButton_removeBIG->setEnabled(listed);
    ui->toolButton_createBIG->setEnabled(listed && hasList);
    // Terminate is offered only for a BIG in the Held state.
    ui->toolButton_terminateBIG->setEnabled(state == RowState::Held);
    ui->toolButton_addBIS->setEnabled(listed);
    ui->toolButton_editBIS->setEnabled(bisOwn);
    ui->toolButton_removeBIS->setEnabled(bisOwn);
}

void MasterBIGWidget::on_BIGTableView_changed(const QModelIndex &index)
{
    bool listed = false;
    bool hasList = false;
    // The two outputs are not used here; updateButtons works the same state out again.
    showBigRow(index, __func__, &listed, &hasList);
    updateButtons();
}

void MasterBIGWidget::on_BISTableView_changed(const QModelIndex &index)
{
    // With no current BIG, or a press outside the BIS rows, only the buttons are refreshed.
    if (currentBigRow() < 0 || !index.isValid() || index.row() >= m_bisModel.rowCount()) {
        updateButtons();
        return;
    }
    const bisParameter &bis = m_bisModel.records().at(index.row());
    // A BIS without a handle has no ISO panel of its own, so the default panel is shown.
    if (bis.bisHandle.isEmpty())
        showDefaultIsoPanel();
    else
        m_panels->showHandle(bis.bisHandle);
    updateButtons();
}
