/*
 * Keeps the CIGs this page lists and, for each CIG, its CIS list, keyed by CIG ID string in
 * m_cisListsByCig. The CIS table shows a working copy of the displayed CIG's list, and writeBack
 * copies it into the map. So every step that reads the map, or switches the displayed CIG, writes
 * back first. Set CIG, Create CIS and Remove CIG requests wait in m_pending, keyed by CIG ID or,
 * for Create CIS, by CIS handle. The dispatcher hands each uplink to the handler of its prefix,
 * which marks CIGs as set (status 1), CISes as established, and opens or discards the ISO data
 * panel of each handle. Removals and disconnections the dongle refuses after taking one are
 * tracked in m_removalsTaken and m_disconnectsTaken.
 */
#include "ccigciswidget.h"

#include "ui_ccigciswidget.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cigparameterdialog.h"
#include "cisparameterdialog.h"
#include "cmsg.h"
#include "columnfitter.h"
#include "createcisdialog.h"
#include "cutil.h"
#include "isopanelarea.h"
#include "isouplink.h"
#include "logger.h"
#include "logmanager.h"
#include "manageciswidget.h"
#include "widgetresources.h"

#include <QHeaderView>

namespace {

// Shared by the panel area and on_manageCIS_changed, so a panel's title reads the same whichever
// of them sets it.
const QString CisTitlePrefix = QStringLiteral("CIS Connection Handle: ");

// Gives both tables the same look: whole rows, one at a time, left-aligned titles and a 25 top
// inset.
void setUpTable(TFlatScrollArea<QTableView> *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setTopInset(25);
    // Stretched to the width, but never below a title or a value.
    ColumnFitter::attach(view, {}, ColumnFitter::TitlesAndCells, ColumnFitter::StretchAll);
}

} // namespace

// Each prefix maps to one handler. The four result and event handlers get uplinks in the forms
// given here. The remaining four only relay the raw frame to the panels.
CCigCisWidget::CCigCisWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                             const QVector<quint8> *aclIndexes, const QString &dongleName, QWidget *parent)
    : CigCisPage(parent),
      m_dispatcher(this, m_wire,
                   {
                       // A result's status is judged once the page knows it answers its own request.
                       {"DD@06@02", UPLINK_HANDLER(CCigCisWidget::onSetCigResult), IsoUplink::resultForm()},
                       {"DD@06@03", UPLINK_HANDLER(CCigCisWidget::onCreateCisResult), IsoUplink::resultForm()},
                       {"DD@06@0B", UPLINK_HANDLER(CCigCisWidget::onDisconnectCisEvent),
                        PageWire::Form().noStatus()},
                       {"DD@06@04", UPLINK_HANDLER(CCigCisWidget::onRemoveCigResult), IsoUplink::resultForm()},
                       // The panels' results and data, handed to the panel of their handle.
                       {"DD@06@01", &CCigCisWidget::readIsoTxSyncProc},
                       {"DD@06@09", &CCigCisWidget::setupDataPathProc},
                       {"DD@06@0A", &CCigCisWidget::removeDataPathProc},
                       {"DD@06@0F", &CCigCisWidget::receiveIsoDataProc},
                   }),
      ui(new Ui::CCigCisWidget), m_aclIndexes(aclIndexes),
      m_wire(link, logger, staticMetaObject.className()), m_pending(m_wire)
{
    // Builds the form first, because every widget used below comes from ui.
    ui->setupUi(this);
    // Create CIS requests are keyed by CIS handle and every other command by CIG ID. So key 5
    // reads "CIS 5" for Create CIS and "CIG 5" for Remove CIG.
    m_pending.setSubject([](const QString &command, quint64 key) {
        return (command == QLatin1String("Create CIS") ? QStringLiteral("CIS %1") : QStringLiteral("CIG %1")).arg(key);
    });
    setSharedIcons({{ui->toolButton_AddCIG, ":/icons/add.png"},
                    {ui->toolButton_editCIG, ":/icons/edit.png"},
                    {ui->toolButton_removeCIG, ":/icons/remove.png"},
                    {ui->toolButton_setCIG, ":/icons/resources/icons/setdown1.png"},
                    {ui->toolButton_AddCIS, ":/icons/add.png"},
                    {ui->toolButton_editCIS, ":/icons/edit.png"},
                    {ui->toolButton_removeCIS, ":/icons/remove.png"},
                    {ui->toolButton_createCIS, ":/icons/connect.png"},
                    {ui->toolButton_disconnect, ":/icons/disconnect.png"}});
    // The three dialogs are children of the page, so they go with it.
    m_cigDialog = new cigParameterDialog(link, logger, this);
    m_cisDialog = new cisParameterDialog(link, logger, this);
    m_createDialog = new createCISDialog(link, logger, this);
    // The create dialog sends Create CIS itself and records it in this page's m_pending. That is
    // the table onCreateCisResult takes from.
    m_createDialog->setPendingResults(&m_pending);
    // A new CIG never takes the ID of one the page still holds.
    m_cigDialog->setIdInUse([this](const QString &id) {
        // Compares IDs as strings, so "05" is not in use beside "5", while rowOfCig would take
        // them as the same CIG.
        const QVector<cigParameter> &cigs = m_cigModel.records();
        return std::any_of(cigs.cbegin(), cigs.cend(), [&id](const cigParameter &cig) { return cig.cigId == id; });
    });
    // The models are set before the connects below, which need each view's selection model.
    ui->CIGtableView->setModel(&m_cigModel);
    ui->CIStableView->setModel(&m_cisModel);
    setUpTable(ui->CIGtableView);
    setUpTable(ui->CIStableView);

    // Unlike setUpTable's views, the panels both send and receive, one per CIS handle.
    m_panelArea.reset(new IsoPanelArea(this, ui->verticalLayout_manageCIS, ui->label_connection, CisTitlePrefix,
                                       IsoPanelArea::Sides::SendAndReceive, m_wire, link, logger, settings,
                                       dongleName));

    // Of the space the splitter shares out, the tables get 58 parts and the panel side 42.
    ui->splitter->setStretchFactor(0, 58);
    ui->splitter->setStretchFactor(1, 42);


    connect(m_cigDialog, &cigParameterDialog::sig_cigParaUpdate, this, &CCigCisWidget::on_getCigPara);
    connect(m_cisDialog, &cisParameterDialog::sig_cisParaUpdate, this, &CCigCisWidget::on_getCisPara);
    // A press in the CIG table shows that CIG's CIS list; the handler's name stands as it is.
    connect(ui->CIGtableView, &QAbstractItemView::pressed, this, &CCigCisWidget::on_CISTableView_changed);
    connect(ui->CIStableView, &QAbstractItemView::pressed, this, &CCigCisWidget::on_manageCIS_changed);
    // A row reached by the keyboard is current as much as a pressed one.
    connect(ui->CIGtableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Only a move to another CIG reloads its CIS list; the same row again, or no row,
                // just rules the buttons again.
                if (current.isValid() && current.row() != m_currentCigRow)
                    on_CISTableView_changed(current);
                else
                    updateButtons();
            });
    connect(ui->CIStableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    on_manageCIS_changed(current);
                else
                    updateButtons();
            });
    // Every change of rows or statuses rules the buttons again.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&m_cigModel),
                                      static_cast<QAbstractItemModel *>(&m_cisModel)}) {
        connect(model, &QAbstractItemModel::modelReset, this, &CCigCisWidget::updateButtons);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CCigCisWidget::updateButtons);
        connect(model, &QAbstractItemModel::rowsInserted, this, &CCigCisWidget::updateButtons);
        // dataChanged as well, since a set result or edit changes a status in place rather than
        // the row count.
        connect(model, &QAbstractItemModel::dataChanged, this, &CCigCisWidget::updateButtons);
    }
    // With no CIG yet, only Add CIG ends up enabled.
    updateButtons();
    // Without a link the page gets no uplinks and so no results.
    if (link) {
        link->router().subscribe(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                 &CCigCisWidget::onRcvMsg);
        link->router().subscribeDrops(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                      &CCigCisWidget::onDropped);
    }
}

CCigCisWidget::~CCigCisWidget()
{
    delete ui;
}

// The page may close only while no CIG is set in the controller (status 1).
bool CCigCisWidget::canClose() const
{
    const QVector<cigParameter> &cigs = m_cigModel.records();
    return std::none_of(cigs.cbegin(), cigs.cend(), [](const cigParameter &cig) { return cig.status == 1; });
}

manageCISWidget *CCigCisWidget::panel(quint16 handle) const
{
    return m_panelArea->panel(handle);
}

manageCISWidget *CCigCisWidget::shownPanel() const
{
    return m_panelArea->shown();
}

void CCigCisWidget::log(const QString &text, int level)
{
    m_wire.log(text, level);
}

void CCigCisWidget::showError(const QString &text)
{
    // Also for what the dongle answers, which may come while another tab is in front.
    CFlatMessage::notify(this, QStringLiteral("ERROR"), text);
}


// The dispatcher picks the handler by the frame's prefix; a frame of no listed prefix reaches none
// of them.
void CCigCisWidget::onRcvMsg(QByteArray frame)
{
    m_dispatcher.dispatch(frame);
}

// ---------------------------------------------------------------------------
// Rows on display

bool CCigCisWidget::hasCurrentCig() const
{
    // Guards against a stale m_currentCigRow after rows were removed.
    return m_currentCigRow >= 0 && m_currentCigRow < m_cigModel.records().size();
}

int CCigCisWidget::currentCisRow() const
{
    // -1 when the view has no current row or its row is past the model's end.
    const QModelIndex index = ui->CIStableView->currentIndex();
    return index.isValid() && index.row() < m_cisModel.records().size() ? index.row() : -1;
}

bool CCigCisWidget::streamUp(const cisParameter &cis) const
{
    // An empty handle is never up and is not parsed. For example, "70000" is over 0xFFFF and so
    // never up, while "96" is up only while a panel for 96 exists.
    if (cis.cisHandle.isEmpty())
        return false;
    const uint handle = cis.cisHandle.toUInt();
    return handle != PlaceholderHandle && handle <= 0xFFFF && m_panelArea->panel(quint16(handle));
}

bool CCigCisWidget::anyStreamUp(const QVector<cisParameter> &list) const
{
    return std::any_of(list.cbegin(), list.cend(), [this](const cisParameter &cis) { return streamUp(cis); });
}

const cisParameter *CCigCisWidget::cisOfHandle(const QString &handle) const
{
    // Searches every CIG's list, not only the displayed one. The handle is compared as a string,
    // so callers pass QString::number's form. The pointer points into the map and holds only until
    // the map changes, which is why callers write back before the lookup, not after.
    for (const QVector<cisParameter> &list : qAsConst(m_cisListsByCig)) {
        for (const cisParameter &cis : list) {
            if (cis.cisHandle == handle)
                return &cis;
        }
    }
    return nullptr;
}

int CCigCisWidget::rowOfCig(const QString &cigId) const
{
    // Compares IDs as numbers: "07" finds the row of "7". Any IDs that do not parse become 0 and
    // match one another.
    const QVector<cigParameter> &cigs = m_cigModel.records();
    for (int row = 0; row < cigs.size(); ++row) {
        if (cigs.at(row).cigId.toULongLong() == cigId.toULongLong())
            return row;
    }
    return -1;
}

void CCigCisWidget::updateButtons()
{
    // Every enabled state comes from the current CIG row, the current CIS row and whether streams
    // are up, never from what was enabled before.
    const cigParameter *cig = hasCurrentCig() ? &m_cigModel.records().at(m_currentCigRow) : nullptr;
    const bool cigSet = cig && cig->status == 1;
    const int cisRow = currentCisRow();
    const cisParameter *cis = cisRow >= 0 ? &m_cisModel.records().at(cisRow) : nullptr;
    const bool cisUp = cis && streamUp(*cis);
    ui->toolButton_AddCIG->setEnabled(true);
    // The controller keeps the parameters it accepted.
    ui->toolButton_editCIG->setEnabled(cig && !cigSet);
    ui->toolButton_removeCIG->setEnabled(cigSet);
    // Set is allowed again on a set CIG, but not while any CIS of the displayed list has a stream,
    // since a set assigns new handles.
    ui->toolButton_setCIG->setEnabled(cig && !anyStreamUp(m_cisModel.records()));
    ui->toolButton_AddCIS->setEnabled(cig);
    ui->toolButton_createCIS->setEnabled(cigSet);
    // A CIS with a handle is the controller's: an edit would drop its handle and stream.
    ui->toolButton_editCIS->setEnabled(cig && cis && cis->cisHandle.isEmpty() && !cisUp);
    ui->toolButton_removeCIS->setEnabled(cig && cis && !cisUp);
    ui->toolButton_disconnect->setEnabled(cig && cisUp);
}

// m_cisModel edits are lost on the next display switch unless copied here. A null ID means no CIG
// is displayed and nothing is stored.
void CCigCisWidget::writeBack()
{
    if (!m_displayedCigId.isNull())
        m_cisListsByCig.insert(m_displayedCigId, m_cisModel.records());
}

void CCigCisWidget::reloadDisplayedCis()
{
    // setRecords resets the view, so the current CIS row is put back when the reloaded list still
    // has it.
    const int row = currentCisRow();
    m_cisModel.setRecords(m_displayedCigId.isNull() ? QVector<cisParameter>()
                                                     : m_cisListsByCig.value(m_displayedCigId));
    if (row >= 0 && row < m_cisModel.rowCount())
        ui->CIStableView->setCurrentIndex(m_cisModel.index(row, 0));
}

void CCigCisWidget::selectCigRow(int row)
{
    if (row >= 0 && row < m_cigModel.rowCount())
        ui->CIGtableView->setCurrentIndex(m_cigModel.index(row, 0));
}

// The caller checks the row and writes back first; the CIS table then shows a copy of the map's
// list.
void CCigCisWidget::showCig(int row)
{
    m_currentCigRow = row;
    m_displayedCigId = m_cigModel.records().at(row).cigId;
    m_cisModel.setRecords(m_cisListsByCig.value(m_displayedCigId));
    selectCigRow(row);
}

// ---------------------------------------------------------------------------
// Adding, editing and removing rows

void CCigCisWidget::on_toolButton_AddCIG_clicked()
{
    // The dialog's result comes back through sig_cigParaUpdate to on_getCigPara, which reads
    // m_editMode to tell add from edit.
    m_cigDialog->m_editMode = false;
    m_cigDialog->exec();
}

void CCigCisWidget::on_toolButton_editCIG_clicked()
{
    if (!hasCurrentCig())
        return;
    const cigParameter cig = m_cigModel.records().at(m_currentCigRow);
    // The controller keeps the parameters it accepted; an edit would drop the set state.
    if (cig.status == 1) {
        showError(QStringLiteral("The CIG is set in the controller. Remove it before editing it."));
        return;
    }
    // Kept by ID rather than row, since results may move or remove rows while the dialog is open.
    m_editCigId = cig.cigId;
    m_cigDialog->m_editMode = true;
    m_cigDialog->setParameter(cig);
    m_cigDialog->exec();
}

void CCigCisWidget::on_toolButton_AddCIS_clicked()
{
    m_cisDialog->m_editMode = false;
    m_cisDialog->exec();
}

void CCigCisWidget::on_toolButton_editCIS_clicked()
{
    const int row = currentCisRow();
    if (row < 0 || !hasCurrentCig())
        return;
    const cisParameter &cis = m_cisModel.records().at(row);
    if (!cis.cisHandle.isEmpty() || streamUp(cis))
        return;
    // The row and its CIG are both kept, so on_getCisPara can tell whether the displayed list is
    // still the one edited.
    m_editCisRow = row;
    m_editCisCigId = m_displayedCigId;
    m_cisDialog->m_editMode = true;
    m_cisDialog->setParameter(m_cisModel.records().at(row));
    m_cisDialog->exec();
}

void CCigCisWidget::on_getCigPara(cigParameter record)
{
    // The edit path checks again that the CIG is still there and not set; the add path needs no
    // such check.
    if (m_cigDialog->m_editMode) {
        // Results may have set or removed the CIG while the dialog was open.
        const int row = rowOfCig(m_editCigId);
        if (row < 0 || m_cigModel.records().at(row).status == 1) {
            showError(QStringLiteral("The CIG was not changed: it has been set or removed meanwhile."));
            return;
        }
        // The checks above found status 0, so the CIG stays unset under its new parameters.
        m_cigModel.records()[row] = record;
        m_cigModel.refresh();
        // refresh may reset the view's current row; the displayed CIG is selected again.
        selectCigRow(m_currentCigRow);
        return;
    }
    // The displayed list is saved before on_CISTableView_changed switches to the new row.
    writeBack();
    m_cigModel.records().append(record);
    m_cigModel.refresh();
    // The new CIG becomes current, so the CISes added next go under it.
    const int row = m_cigModel.rowCount() - 1;
    // The new CIG is always the last row, so it is shown with the empty CIS list the map gives an
    // unknown ID.
    on_CISTableView_changed(m_cigModel.index(row, 0));
    showDefaultManageCis();
}

void CCigCisWidget::on_getCisPara(cisParameter record)
{
    if (!hasCurrentCig()) {
        showError(QStringLiteral("The CIS was not kept: no CIG is selected."));
        return;
    }
    // A new CIS joins the displayed list, which is the current CIG's.
    if (!m_cisDialog->m_editMode) {
        m_cisModel.records().append(record);
        m_cisModel.refresh();
        showDefaultManageCis();
    } else {
        // The row may have gone or been given a handle while the dialog was open.
        const QVector<cisParameter> &shown = m_cisModel.records();
        // The edit is dropped if the display moved to another CIG, the row left the list, or it
        // got a handle or a stream meanwhile.
        if (m_editCisCigId != m_displayedCigId || m_editCisRow < 0 || m_editCisRow >= shown.size()
            || !shown.at(m_editCisRow).cisHandle.isEmpty() || streamUp(shown.at(m_editCisRow))) {
            showError(QStringLiteral("The CIS was not changed: its CIG has been set or changed meanwhile."));
            return;
        }
        const int row = m_editCisRow;
        m_cisModel.records()[row] = record;
        m_cisModel.refresh();
        ui->CIStableView->setCurrentIndex(m_cisModel.index(row, 0));
    }
    // Both paths change only m_cisModel; this puts the result into the map.
    writeBack();
}

void CCigCisWidget::on_toolButton_removeCIS_clicked()
{
    const int row = currentCisRow();
    // Only a CIS neither established nor streaming may go.
    if (row < 0 || !hasCurrentCig() || m_cisModel.records().at(row).status == 1
        || streamUp(m_cisModel.records().at(row)))
        return;
    // A Create CIS result still owed for its handle is then not taken for a later CIS that gets
    // the same handle.
    abandonStream(m_cisModel.records().at(row));
    m_cisModel.removeRecord(row);
    writeBack();
}

void CCigCisWidget::abandonStream(const cisParameter &cis)
{
    // A CIS without a handle was never sent for creation, so nothing waits for it.
    if (!cis.cisHandle.isEmpty())
        m_pending.abandon(QStringLiteral("Create CIS"), cis.cisHandle.toULongLong());
}

// ---------------------------------------------------------------------------
// Commands and their results

void CCigCisWidget::buildCigFields(const cigParameter &cig, QMap<QString, QVariant> *fields) const
{
    // Each text field becomes a number by toUInt; text that does not parse is sent as 0.
    fields->insert(QStringLiteral("cig_id"), cig.cigId.toUInt());
    fields->insert(QStringLiteral("sdu_interval_m2s"), cig.sduIntervalM2S.toUInt());
    fields->insert(QStringLiteral("sdu_interval_s2m"), cig.sduIntervalS2M.toUInt());
    fields->insert(QStringLiteral("transport_latency_m2s"), cig.transportLatencyM2S.toUInt());
    fields->insert(QStringLiteral("transport_latency_s2m"), cig.transportLatencyS2M.toUInt());
    fields->insert(QStringLiteral("sca"), cig.sca.toUInt());
    fields->insert(QStringLiteral("packing"), cig.packing.toUInt());
    fields->insert(QStringLiteral("framing"), cig.framing.toUInt());
}

QByteArray CCigCisWidget::buildCisRecords(const QVector<cisParameter> &list) const
{
    // One record per CIS in list order, each with the same seven fields. The widths passed to
    // valueToArray are 1, 2, 2, 1, 1, 1 and 1.
    QByteArray records;
    for (const cisParameter &cis : list) {
        records += CUtil::valueToArray(0, cis.cisId.toUInt(), 1);
        records += CUtil::valueToArray(0, cis.maxSduM2S.toUInt(), 2);
        records += CUtil::valueToArray(0, cis.maxSduS2M.toUInt(), 2);
        records += CUtil::valueToArray(0, cis.phyM2S.toUInt(), 1);
        records += CUtil::valueToArray(0, cis.phyS2M.toUInt(), 1);
        records += CUtil::valueToArray(0, cis.rtnM2S.toUInt(), 1);
        records += CUtil::valueToArray(0, cis.rtnS2M.toUInt(), 1);
    }
    return records;
}

void CCigCisWidget::on_toolButton_setCIG_clicked()
{
    // A click that the hold reports as held does nothing further.
    const ButtonHold::Click click(ui->toolButton_setCIG);
    if (click.held())
        return;
    if (!hasCurrentCig())
        return;
    // The sent list must include edits still only in the CIS table.
    writeBack();
    const cigParameter &cig = m_cigModel.records().at(m_currentCigRow);
    QMap<QString, QVariant> fields;
    buildCigFields(cig, &fields);
    // Copied, so later edits to the map do not change what was sent.
    const QVector<cisParameter> list = m_cisListsByCig.value(cig.cigId);
    fields.insert(QStringLiteral("cis_count"), uint(list.size()));
    fields.insert(QStringLiteral("cis"), buildCisRecords(list));
    // Fallback ID for a result that carries no cig_id.
    m_setCigSentId = cig.cigId;
    m_pending.send(m_wire, QStringLiteral("CIG Parameter Set"), {cig.cigId.toULongLong()}, fields);
}

QString CCigCisWidget::resultCigId(const QMap<QString, QByteArray> &fields, const QString &sentId) const
{
    const QString key = QStringLiteral("cig_id");
    // No cig_id gives sentId as it was; a cig_id of 3 gives "3", so a typed "03" comes back as
    // "3", which rowOfCig still matches.
    return fields.value(key).isEmpty() ? sentId : QString::number(IsoUplink::number(fields, key));
}

int CCigCisWidget::requestedCigRow(const PageWire::Uplink &uplink, const QString &command, const QString &cigId,
                                   const QString &wrongIdBox, const QString &wrongIdLine)
{
    // Taking the entry consumes it, so a repeat of the same result is not taken as an answer.
    const PendingResults::Answer taken = m_pending.take(command, cigId.toULongLong());
    const bool answers = taken == PendingResults::Answer::Request || taken == PendingResults::Answer::Late;
    const int row = rowOfCig(cigId);
    if (answers && row >= 0)
        return row;
    // The CIG was removed while its request was waiting.
    if (taken == PendingResults::Answer::Abandoned) {
        m_wire.dropped(uplink, QStringLiteral("CIG %1").arg(cigId), IsoUplink::abandonedRequest());
        return -1;
    }
    // A request of this command waits, but the result names no listed CIG: the dongle answered
    // with the wrong ID.
    if (!answers && row < 0 && m_pending.awaits(command)) {
        showError(wrongIdBox);
        if (!wrongIdLine.isEmpty())
            log(wrongIdLine, LogLevel::Error);
        return -1;
    }
    // Anything else, a repeat or a stray, is logged as dropped with why.
    m_wire.dropped(uplink, QStringLiteral("CIG %1").arg(cigId),
                   row < 0 ? QStringLiteral("no such CIG is listed")
                           : QStringLiteral("no request of it waits for its result"));
    return -1;
}

void CCigCisWidget::onSetCigResult(const PageWire::Uplink &uplink)
{
    const QMap<QString, QByteArray> &fields = uplink.fields();
    // The user may have pressed another CIG before the answer: the result names its own.
    const int cigRow = requestedCigRow(uplink, QStringLiteral("CIG Parameter Set"),
                                       resultCigId(fields, m_setCigSentId),
                                       QStringLiteral("The returned cig ID is wrong in set CIG command."),
                                       QStringLiteral("CIG ID sended is not equal to the response CIG ID."));
    if (cigRow < 0)
        return;
    // A copy, because refresh and writeBack below may move the records it would point into.
    const cigParameter cig = m_cigModel.records().at(cigRow);
    writeBack();
    QVector<cisParameter> list = m_cisListsByCig.value(cig.cigId);
    // The streams up run on the handles the CIG has: they stay.
    if (anyStreamUp(list)) {
        // A failed result here is left silent; only a success that could not apply is logged as
        // dropped.
        if (uplink.succeeded())
            m_wire.dropped(uplink, QStringLiteral("CIG %1").arg(cig.cigId),
                           QStringLiteral("a CIS of it is established"));
        return;
    }
    // The count is checked before the status, so even a failed result with the wrong count shows
    // the error.
    const quint64 count = IsoUplink::number(fields, QStringLiteral("cis_count"));
    if (count != quint64(list.size())) {
        showError(QStringLiteral("The returned cis count is wrong in set CIG command."));
        log(QStringLiteral("CIS Count sended is not equal to the response CIS Count."), LogLevel::Error);
        return;
    }
    // A failed set leaves the CIG and its handles as they were.
    if (!uplink.succeeded())
        return;
    // Set again: no earlier removal speaks for it.
    m_removalsTaken.ended(cig.cigId);
    // A row reset by a nested dialog may have moved the current row; find the CIG again.
    for (cigParameter &held : m_cigModel.records()) {
        if (held.cigId == cig.cigId)
            held.status = 1;
    }
    m_cigModel.refresh();
    // Handles are given in list order. With 3 CISes and 2 handles, the third keeps whatever handle
    // it had.
    const QVector<quint64> handles = CUtil::littleEndianList(fields.value(QStringLiteral("cis_handle")), 2);
    for (int i = 0; i < list.size() && i < handles.size(); ++i)
        list[i].cisHandle = QString::number(handles.at(i));
    // Stored back, then reloaded, so the displayed list shows the new handles if it is this CIG's.
    m_cisListsByCig.insert(cig.cigId, list);
    reloadDisplayedCis();
    // refresh cleared the view's current row; the displayed CIG takes it again.
    selectCigRow(m_currentCigRow);
    updateButtons();
}

void CCigCisWidget::on_toolButton_createCIS_clicked()
{
    const ButtonHold::Click click(ui->toolButton_createCIS);
    if (click.held())
        return;
    // Checked states set in the table reach the map before the list is read.
    writeBack();
    QVector<cisParameter> checked;
    bool upChecked = false;
    // Only the displayed CIG's CISes are looked at.
    for (const cisParameter &cis : m_cisModel.records()) {
        if (cis.checkState != Qt::Checked)
            continue;
        // A stream already established is not created twice.
        if (cis.status == 1)
            upChecked = true;
        else
            checked << cis;
    }
    if (checked.isEmpty()) {
        showError(upChecked ? QStringLiteral("Every CIS chosen is already established.")
                            : QStringLiteral("Please check having selected Item."));
        return;
    }
    // A missing pointer counts as no ACL connection.
    const QVector<quint8> acl = m_aclIndexes ? *m_aclIndexes : QVector<quint8>();
    if (acl.isEmpty()) {
        showError(QStringLiteral("There is no ACL connection to create the CIS on."));
        return;
    }
    for (const cisParameter &cis : qAsConst(checked)) {
        // Handles come only from a successful CIG set, so one unhandled CIS stops the whole
        // create.
        if (cis.cisHandle.isEmpty()) {
            showError(QStringLiteral("The CIS has no connection handle. Please set the CIG parameter first."));
            return;
        }
    }
    // The dialog sends the requests; their results come to onCreateCisResult.
    m_createDialog->setCisList(checked, acl);
    m_createDialog->exec();
}

void CCigCisWidget::onCreateCisResult(const PageWire::Uplink &uplink)
{
    // Create results are keyed by the handle they name, as the dialog's requests are.
    const quint64 number = IsoUplink::number(uplink.fields(), QStringLiteral("cis_connection_handle"));
    const PendingResults::Answer taken = m_pending.take(QStringLiteral("Create CIS"), number);
    const bool answers = taken == PendingResults::Answer::Request || taken == PendingResults::Answer::Late;
    // The pending entry is taken even for a failed result, so it is no longer awaited; nothing
    // else changes.
    if (!uplink.succeeded())
        return;
    const QString handle = QString::number(number);
    if (taken == PendingResults::Answer::Abandoned) {
        m_wire.dropped(uplink, QStringLiteral("CIS %1").arg(handle), IsoUplink::abandonedRequest());
        return;
    }
    // cisOfHandle reads the map, which must hold the displayed list's latest state.
    writeBack();
    const cisParameter *listed = cisOfHandle(handle);
    const bool held = listed != nullptr;
    const bool up = held && streamUp(*listed);
    // A stream of the peripheral side is none of this page's business.
    if (!held && !answers)
        return;
    const QString subject = QStringLiteral("CIS %1").arg(handle);
    if (!held) {
        m_wire.dropped(uplink, subject, QStringLiteral("no CIS of this page has it"));
        return;
    }
    // A stream up keeps its panel and what was typed into it.
    if (up) {
        m_wire.dropped(uplink, subject, QStringLiteral("it is established already"));
        return;
    }
    if (!answers) {
        m_wire.dropped(uplink, subject, QStringLiteral("no request of it waits for its result"));
        return;
    }
    // A new stream on the handle: no earlier disconnection speaks for it.
    m_disconnectsTaken.ended(handle);
    // Reads the CIG records only, for the SDU interval each stream's panel gets.
    const QVector<cigParameter> &cigs = m_cigModel.records();
    // The stream may belong to a CIG that is not on display.
    for (auto list = m_cisListsByCig.begin(); list != m_cisListsByCig.end(); ++list) {
        // The CIG whose ID is the list's key. When no row has it, the panel gets an empty
        // interval.
        auto cig = std::find_if(cigs.cbegin(), cigs.cend(),
                                [&list](const cigParameter &c) { return c.cigId == list.key(); });
        // Every CIS of this handle in any list is marked established, and its panel is set up from
        // its own max SDU.
        for (cisParameter &cis : list.value()) {
            if (cis.cisHandle != handle)
                continue;
            cis.status = 1;
            manageCISWidget *panel = m_panelArea->panelFor(quint16(number));
            panel->disableInterval();
            panel->setParameters(cis.maxSduM2S, cig != cigs.cend() ? cig->sduIntervalM2S : QString());
        }
    }
    // The displayed list is reloaded, since the map may have changed a CIS it shows.
    reloadDisplayedCis();
}

void CCigCisWidget::on_toolButton_disconnect_clicked()
{
    const ButtonHold::Click click(ui->toolButton_disconnect);
    if (click.held())
        return;
    const int row = currentCisRow();
    if (row < 0)
        return;
    // The button is enabled only for a streaming CIS, so the handle is known here.
    const QString handle = m_cisModel.records().at(row).cisHandle;
    // Not kept in m_pending: the end comes as a disconnect event matched by handle. The field name
    // stands as the command defines it.
    m_wire.send(QStringLiteral("Disconnect CIS"), {{QStringLiteral("cis_conncet_handle"), handle.toUInt()}}, {},
                PageWire::Answer(this, [this, handle](const PageWire::Acknowledgement &acknowledgement) {
                    disconnectAnswered(handle, acknowledgement);
                }));
}

void CCigCisWidget::disconnectAnswered(const QString &handle, const PageWire::Acknowledgement &acknowledgement)
{
    // Recorded first, so refusalSaysEnded judges this refusal against the disconnections taken
    // before.
    m_disconnectsTaken.acknowledged(handle, acknowledgement);
    // A stream the controller runs, and no disconnection since that it may
    // have carried out: a refusal leaves it up.
    if (!m_disconnectsTaken.refusalSaysEnded(handle, acknowledgement))
        return;
    // Needed before cisOfHandle, which reads the map.
    writeBack();
    const cisParameter *listed = cisOfHandle(handle);
    if (!listed || !streamUp(*listed))
        return;
    // The event of the disconnection it took was lost; the stream, left up,
    // would keep its CIG from being removed until a reset.
    log(QStringLiteral("The dongle refused Disconnect CIS of CIS %1 and has no such stream: the CIS is taken as "
                       "disconnected.")
            .arg(handle),
        LogLevel::Warn);
    // Same path as a real disconnect event, except the warning replaces the success line.
    streamEnded(handle);
}

void CCigCisWidget::onDisconnectCisEvent(const PageWire::Uplink &uplink)
{
    // Events carry the handle as a number; the lookup needs its string form.
    const quint64 number = IsoUplink::number(uplink.fields(), QStringLiteral("cis_connection_handle"));
    const QString handle = QString::number(number);
    writeBack();
    const cisParameter *listed = cisOfHandle(handle);
    // A stream of another page on this dongle is none of this page's business.
    if (!listed)
        return;
    // The repeat of a disconnection already shown, or a stream never created.
    if (!streamUp(*listed)) {
        m_wire.dropped(uplink, QStringLiteral("CIS %1").arg(handle),
                       QStringLiteral("it is not established"));
        return;
    }
    // Logged only after the panel and statuses have changed.
    streamEnded(handle);
    log(QStringLiteral("Disconnect CIS succeed."), LogLevel::Info);
}

// A CIS keeps its handle after its stream ends, so a new Create CIS can reuse it. Only status and
// panel change. The panel is discarded under the same bounds that streamUp checks.
void CCigCisWidget::streamEnded(const QString &handle)
{
    m_disconnectsTaken.ended(handle);
    for (QVector<cisParameter> &list : m_cisListsByCig) {
        for (cisParameter &cis : list) {
            if (cis.cisHandle == handle)
                cis.status = 0;
        }
    }
    const quint64 number = handle.toULongLong();
    if (number != PlaceholderHandle && number <= 0xFFFF)
        m_panelArea->discard(quint16(number));
    reloadDisplayedCis();
}

void CCigCisWidget::on_toolButton_removeCIG_clicked()
{
    const ButtonHold::Click click(ui->toolButton_removeCIG);
    if (click.held())
        return;
    if (!hasCurrentCig())
        return;
    writeBack();
    // Copied, since writeBack above and removals below may change the records.
    const QString cigId = m_cigModel.records().at(m_currentCigRow).cigId;
    // The streams themselves say whether one is up, not a cell of the table.
    if (anyStreamUp(m_cisListsByCig.value(cigId))) {
        showError(QStringLiteral("Please check you have disconnected CIS Before remove CIG."));
        return;
    }
    // Fallback ID for a remove result that carries no cig_id.
    m_removeCigSentId = cigId;
    m_pending.send(m_wire, QStringLiteral("Remove CIG"), {cigId.toULongLong()},
                   {{QStringLiteral("cig_id"), cigId.toUInt()}},
                   PageWire::Answer(this, [this, cigId](const PageWire::Acknowledgement &acknowledgement) {
                       // Recorded before the refusal is judged, as in disconnectAnswered.
                       m_removalsTaken.acknowledged(cigId, acknowledgement);
                       // A CIG the controller holds, and no removal since that it
                       // may have carried out: a refusal leaves it set.
                       if (m_removalsTaken.refusalSaysEnded(cigId, acknowledgement))
                           removeCigRefused(cigId);
                   }));
}

void CCigCisWidget::removeCigRefused(const QString &cigId)
{
    // Looked up again by ID; a CIG already gone or no longer set needs nothing.
    const int row = rowOfCig(cigId);
    if (row < 0 || m_cigModel.records().at(row).status != 1)
        return;
    // The result of the removal it took was lost; the CIG, left set, would
    // keep the page from closing until a reset.
    m_pending.forget(QStringLiteral("Remove CIG"), cigId.toULongLong());
    log(QStringLiteral("The dongle refused Remove CIG of CIG %1 and holds no such CIG: the CIG is taken as removed.")
            .arg(cigId),
        LogLevel::Warn);
    // Removing the row also abandons its requests, so a late result is dropped, not applied.
    removeCigRow(row);
}

void CCigCisWidget::onRemoveCigResult(const PageWire::Uplink &uplink)
{
    // Without a line argument, a wrong ID shows the box only.
    const int row = requestedCigRow(uplink, QStringLiteral("Remove CIG"),
                                    resultCigId(uplink.fields(), m_removeCigSentId),
                                    QStringLiteral("The returned cig ID is wrong in remove CIG command."));
    if (row < 0)
        return;
    const QString cigId = m_cigModel.records().at(row).cigId;
    // The dongle took the removal and could not carry it out (its line says
    // why): the CIG stays set, unless another removal it took may have removed it.
    if (!uplink.succeeded()) {
        // Recorded so that a later refusal is not taken as proof of this removal.
        m_removalsTaken.failed(cigId);
        if (m_removalsTaken.anotherStopOwed(cigId))
            removeCigRefused(cigId);
        return;
    }
    // Success: the CIG leaves the controller and the page.
    removeCigRow(row);
    log(QStringLiteral("Remove CIG succeed."), LogLevel::Info);
}

// Requests still owed for the CIG's set and its CISes' creates are abandoned before the lists go.
// Otherwise their late results could be taken for a later CIG of the same ID.
void CCigCisWidget::removeCigRow(int row)
{
    writeBack();
    const QString cigId = m_cigModel.records().at(row).cigId;
    m_removalsTaken.ended(cigId);
    const bool displayed = row == m_currentCigRow;
    m_pending.abandon(QStringLiteral("CIG Parameter Set"), cigId.toULongLong());
    for (const cisParameter &cis : m_cisListsByCig.value(cigId))
        abandonStream(cis);
    m_cisListsByCig.remove(cigId);
    m_cigModel.removeRecord(row);
    // The last CIG went: nothing is displayed and the CIS table empties.
    if (m_cigModel.rowCount() == 0) {
        m_cigModel.clear();
        m_currentCigRow = -1;
        m_displayedCigId = QString();
        m_cisModel.clear();
    } else if (displayed || m_currentCigRow < 0) {
        showCig(0);
    } else {
        // Another CIG was on display: it stays so.
        if (row < m_currentCigRow)
            --m_currentCigRow;
        selectCigRow(m_currentCigRow);
    }
    updateButtons();
}

// ---------------------------------------------------------------------------
// ISO data panels

void CCigCisWidget::readIsoTxSyncProc(const QByteArray &frame)
{
    // Each relay hands the frame to the panel area, which finds the panel of its handle.
    m_panelArea->relayTxSync(frame);
}

void CCigCisWidget::setupDataPathProc(const QByteArray &frame)
{
    m_panelArea->relaySetupDataPath(frame);
}

void CCigCisWidget::removeDataPathProc(const QByteArray &frame)
{
    m_panelArea->relayRemoveDataPath(frame);
}

void CCigCisWidget::receiveIsoDataProc(const QByteArray &frame)
{
    m_panelArea->relayReceivedData(frame);
}

void CCigCisWidget::onDropped(const UplinkDrop &drop)
{
    m_panelArea->relayDropped(drop);
}

void CCigCisWidget::showDefaultManageCis()
{
    // The buttons depend on the CIS row that the panel switch leaves current.
    m_panelArea->showDefault();
    updateButtons();
}

void CCigCisWidget::on_CISTableView_changed(const QModelIndex &index)
{
    // An index from before a reset may point past the rows.
    if (!index.isValid() || index.row() >= m_cigModel.rowCount()) {
        log(QStringLiteral("CCigcisWidget::on_CISTableView_changed:Clicked index is not valid."), LogLevel::Debug);
        return;
    }
    // Edits of the CIG shown so far are saved before another replaces them.
    writeBack();
    showCig(index.row());
    updateButtons();
}

void CCigCisWidget::on_manageCIS_changed(const QModelIndex &index)
{
    // With no valid CIS row, only the buttons change; the shown panel stays.
    if (!hasCurrentCig() || !index.isValid() || index.row() >= m_cisModel.rowCount()) {
        updateButtons();
        return;
    }
    const cisParameter &cis = m_cisModel.records().at(index.row());
    // Only a streaming CIS has a panel of its own.
    manageCISWidget *panel = streamUp(cis) ? m_panelArea->panel(quint16(cis.cisHandle.toUInt())) : nullptr;
    if (panel) {
        m_panelArea->show(panel);
        ui->label_connection->setText(CisTitlePrefix + cis.cisHandle);
    } else {
        // A CIS without a stream shows the placeholder, so no other CIS's panel stays in view.
        m_panelArea->showPlaceholder();
    }
    updateButtons();
}
