/*
 * Broadcaster page for broadcast isochronous groups. BIGs are defined in SlaveBIGParaDialog and
 * kept as rows of the BIG model, with a list of BIS rows for each BIG ID. They are sent as "Create
 * BIG" or "Terminate BIG" through BigPage helpers. Dongle frames come through the router
 * subscription to onRcvMsg, and the dispatcher hands each to a handler by its DD name. The create
 * result hands out data panels for the BISes; the terminate result or event ends the row.
 * updateButtons ties the toolbar to the current row's state.
 */
#include "slavebigwidget.h"

#include "ui_slavebigwidget.h"

#include "buttonhold.h"
#include "cmsg.h"
#include "manageciswidget.h"
#include "slavebigparadialog.h"
#include "widgetresources.h"

SlaveBIGWidget::SlaveBIGWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                               const QString &dongleName, QWidget *parent)
    : BigPage(link, logger, staticMetaObject.className(), parent), ui(new Ui::SlaveBIGWidget),
      m_dispatcher(this, m_wire,
                   {
                       {"DD@06@05", UPLINK_HANDLER(SlaveBIGWidget::onCreateBigComplete), IsoUplink::resultForm()},
                       // Its "reason" is not examined: the BIG has gone whatever the reason.
                       {"DD@06@06", UPLINK_HANDLER(SlaveBIGWidget::onTerminateBigComplete),
                        PageWire::Form().noStatus()},
                       {"DD@06@01", &SlaveBIGWidget::readIsoTxSyncProc},
                       {"DD@06@09", &SlaveBIGWidget::setupDataPathProc},
                       {"DD@06@0A", &SlaveBIGWidget::removeDataPathProc},
                   })
{
    ui->setupUi(this);
    setSharedIcons({{ui->toolButton_addBIG, ":/icons/add.png"},
                    {ui->toolButton_editBIG, ":/icons/edit.png"},
                    {ui->toolButton_removeBIG, ":/icons/remove.png"},
                    {ui->toolButton_terminateBIG, ":/icons/resources/icons/Terminate_BIG1.png"},
                    {ui->toolButton_createBIG, ":/icons/resources/icons/open_BIG.png"}});
    // Parented to the page, so Qt deletes the dialog with it; it is made once and reused for adds
    // and edits.
    paraDialog = new SlaveBIGParaDialog(logger, this);
    // Results find their BIG by its ID.
    paraDialog->setIdInUse([this](const QString &id) { return bigIdInUse(id); });
    setUpTables(ui->tableView_BIG, ui->tableView_BIS, ui->verticalLayout_manageBIS, ui->label_bisName, false,
                settings, dongleName);

    ui->splitter->setStretchFactor(0, 58);
    ui->splitter->setStretchFactor(1, 42);

    connect(paraDialog, &SlaveBIGParaDialog::sig_bigParaUpdate, this, &SlaveBIGWidget::on_rcvBIGPara);
    connect(ui->tableView_BIG, &QAbstractItemView::pressed, this, &SlaveBIGWidget::on_BIGTableView_changed);
    connect(ui->tableView_BIS, &QAbstractItemView::pressed, this, &SlaveBIGWidget::on_BISTableView_changed);
    // With no link the page gets no frames, but rows can still be defined.
    if (link)
        link->router().subscribe(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                 &SlaveBIGWidget::onRcvMsg);
    // No row is current yet, so only Add can be enabled.
    updateButtons();
}

SlaveBIGWidget::~SlaveBIGWidget()
{
    delete ui;
}

void SlaveBIGWidget::onRcvMsg(QByteArray frame)
{
    m_dispatcher.dispatch(frame);
}

// ---------------------------------------------------------------------------
// BIG rows

void SlaveBIGWidget::on_toolButton_addBIG_clicked()
{
    // Clearing edit mode makes on_rcvBIGPara append a new row instead of looking one up.
    paraDialog->m_editMode = false;
    paraDialog->exec();
}

void SlaveBIGWidget::on_toolButton_editBIG_clicked()
{
    // A created BIG keeps the parameters the controller created it with.
    const int row = currentListedBigRow();
    // With no listed row current, the dialog is not opened.
    if (row < 0)
        return;
    paraDialog->m_editMode = true;
    paraDialog->setParameter(m_bigModel.records().at(row));
    paraDialog->exec();
}

void SlaveBIGWidget::on_rcvBIGPara(slaveBigPara para)
{
    // advIndex is written through setAdvertisingSetText; while it is empty, the BIG is dropped
    // with only a debug log.
    if (advIndex.isEmpty()) {
        log(QStringLiteral("Please set slave BIG Widget adv Index before set BIG."), LogLevel::Debug);
        return;
    }
    para.advIndex = advIndex;
    // The edited row is the one of the dialog's ID: rows may have moved while it was open.
    const int row = paraDialog->m_editMode ? BigFields::rowOf(m_bigModel.records(), para.bigId.toULongLong()) : -1;
    // Status 1 is the state Terminate requires, so a BIG created while the dialog was open is left
    // unchanged.
    if (paraDialog->m_editMode && (row < 0 || m_bigModel.records().at(row).status == 1)) {
        CFlatMessage::information(this, QStringLiteral("ERROR"),
                                  QStringLiteral("The BIG was not changed: it has been created or removed meanwhile."));
        return;
    }
    // The BIS list is rebuilt from numBis, with IDs counted from zero: numBis 3 gives BIS IDs 0, 1
    // and 2. On an edit this replaces the earlier list and its handles.
    QVector<bisParameter> list(int(BigFields::number(para.numBis)));
    for (int i = 0; i < list.size(); ++i)
        list[i].bisId = QString::number(i);
    // The BIS table shows the new list at once, and the map keeps it under the BIG ID for when
    // that row is pressed again.
    m_bisModel.setRecords(list);
    m_bisListsByBig.insert(para.bigId, list);
    if (row < 0) {
        // A new BIG goes at the end, and the ISO area returns to its default panel since no BIS
        // has a handle yet.
        m_bigModel.records().append(para);
        m_bigModel.refresh();
        showDefaultIsoPanel();
    } else {
        m_bigModel.records()[row] = para;
        m_bigModel.refresh();
    }
    // The new or edited BIG is current, with the BIS rows just made.
    followRow(row < 0 ? m_bigModel.rowCount() - 1 : row);
}

void SlaveBIGWidget::on_toolButton_removeBIG_clicked()
{
    // removeCurrentBig is given "Create BIG", the command this page sends for a listed row.
    removeCurrentBig(QStringLiteral("Create BIG"));
}

QMap<QString, QVariant> SlaveBIGWidget::createBigFieldMap(const slaveBigPara &record) const
{
    // Every field is converted from the row's text by BigFields::number, except the broadcast
    // code, which goes through codeField.
    return {
        {QStringLiteral("big_id"), BigFields::number(record.bigId)},
        {QStringLiteral("adv_index"), BigFields::number(record.advIndex)},
        {QStringLiteral("number_bis"), BigFields::number(record.numBis)},
        {QStringLiteral("sdu_interval"), BigFields::number(record.sduInterval)},
        {QStringLiteral("max_sdu"), BigFields::number(record.maxSdu)},
        {QStringLiteral("transport_latency"), BigFields::number(record.transportLatency)},
        {QStringLiteral("rtn"), BigFields::number(record.rtn)},
        {QStringLiteral("phy"), BigFields::number(record.phy)},
        {QStringLiteral("packing"), BigFields::number(record.packing)},
        {QStringLiteral("framing"), BigFields::number(record.framing)},
        {QStringLiteral("encryption"), BigFields::number(record.encryption)},
        {QStringLiteral("broadcastcode"), BigFields::codeField(record.broadcastCode)},
    };
}

void SlaveBIGWidget::on_toolButton_createBIG_clicked()
{
    const ButtonHold::Click click(ui->toolButton_createBIG);
    if (click.held())
        return;
    const int row = currentListedBigRow();
    // Only a listed row is sent; with none current, the click does nothing.
    if (row >= 0)
        sendForBig(QStringLiteral("Create BIG"), row, createBigFieldMap(m_bigModel.records().at(row)));
}

void SlaveBIGWidget::on_toolButton_terminateBIG_clicked()
{
    const ButtonHold::Click click(ui->toolButton_terminateBIG);
    if (click.held())
        return;
    // Only a created BIG can be terminated.
    const int row = currentBigRow();
    if (row < 0 || m_bigModel.records().at(row).status != 1)
        return;
    sendEndForBig(QStringLiteral("Terminate BIG"), row,
                  {{QStringLiteral("big_id"), BigFields::number(m_bigModel.records().at(row).bigId) & 0xFF}});
}

// ---------------------------------------------------------------------------
// Results

void SlaveBIGWidget::onCreateBigComplete(const PageWire::Uplink &uplink)
{
    // A negative row means the result is not taken for any row; the message is what gets reported
    // for a wrong BIG ID.
    const int row = requestedRow(uplink, QStringLiteral("Create BIG"),
                                 QStringLiteral("The returned big ID is wrong in Create BIG command."));
    if (row < 0)
        return;
    // A failed result has already been matched to its row above, but it changes nothing here.
    if (!uplink.succeeded())
        return;
    // The SDU values are read from the row's record before the panels are handed out.
    const slaveBigPara record = m_bigModel.records().at(row);
    bool taken = false;
    const QList<manageCISWidget *> panels = takeCreateResult(
        uplink, row, QStringLiteral("The returned BIS count is wrong in Create BIG command."), &taken);
    for (manageCISWidget *panel : panels) {
        // Repeats go at the BIG's SDU interval.
        panel->disableInterval();
        panel->setParameters(record.maxSdu, record.sduInterval);
    }
}

// The result of "Terminate BIG", and the event of a BIG the controller ended.
void SlaveBIGWidget::onTerminateBigComplete(const PageWire::Uplink &uplink)
{
    // endedRow takes both the answer to this page's request and an unasked event; either way the
    // row is ended.
    const int row = endedRow(uplink, QStringLiteral("Terminate BIG"),
                             QStringLiteral("The returned big ID is wrong in Terminate BIG command."),
                             QStringLiteral("BIG ID sended is not equal to the response BIG ID."));
    if (row >= 0)
        endBig(row, QStringLiteral("Terminate BIG succeed."));
}

// ---------------------------------------------------------------------------
// Rows pressed

void SlaveBIGWidget::updateButtons()
{
    const RowState state = currentRowState();
    // Add never depends on the current row; Terminate only applies to a held, created BIG.
    ui->toolButton_addBIG->setEnabled(true);
    ui->toolButton_editBIG->setEnabled(state == RowState::Listed);
    ui->toolButton_removeBIG->setEnabled(state == RowState::Listed);
    ui->toolButton_createBIG->setEnabled(state == RowState::Listed);
    ui->toolButton_terminateBIG->setEnabled(state == RowState::Held);
}

void SlaveBIGWidget::on_BIGTableView_changed(const QModelIndex &index)
{
    bool defined = false;
    bool hasList = false;
    // The defined and hasList flags are filled by showBigRow but not used here.
    showBigRow(index, __func__, &defined, &hasList);
    updateButtons();
}

void SlaveBIGWidget::on_BISTableView_changed(const QModelIndex &index)
{
    // The index may come from a BIS list that has since been replaced, so its row is checked
    // against the current model.
    if (currentBigRow() < 0 || !index.isValid() || index.row() >= m_bisModel.rowCount())
        return;
    const QString handle = m_bisModel.records().at(index.row()).bisHandle;
    // A BIS the controller has not given a handle to has no panel, so the default one is shown.
    if (handle.isEmpty())
        showDefaultIsoPanel();
    else
        m_panels->showHandle(handle);
}
