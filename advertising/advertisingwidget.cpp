#include "advertisingwidget.h"
#include "ui_advertisingwidget.h"

#include "advertisingtypes.h"
#include "buttonhold.h"
#include "caddadvertisingdialog.h"
#include "cadvextendwidget.h"
#include "cadvlegacywidget.h"
#include "cadvperiodicwidget.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cmsg.h"
#include "columnfitter.h"
#include "cutil.h"
#include "logger.h"
#include "logmanager.h"
#include "widgetresources.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>

namespace {

const char ROW_ERROR[] = "The row selected from the Device list is wrong.";
const char START_TEXT[] = "Start Advertising";
const char STOP_TEXT[] = "Stop Advertising";
const char START_COMMAND[] = "Legacy Advertising Start";
const char STOP_COMMAND[] = "Advertising Stop";
const char START_ACK[] = "BB@01@27";
const int MaxSets = 5;

// Each kind of set has its own parameter and data commands, so its own acknowledgements.
struct KindAcks
{
    QString parameters;
    QString data;
};

KindAcks acksOf(const QString &advType)
{
    if (advType == AdvertisingTypes::extended())
        return {QStringLiteral("BB@01@2B"), QStringLiteral("BB@01@2D")};
    if (advType == AdvertisingTypes::periodic())
        return {QStringLiteral("BB@01@31"), QStringLiteral("BB@01@33")};
    return {QStringLiteral("BB@01@23"), QStringLiteral("BB@01@25")};
}

// The name of an acknowledgement the start waits for, by its ID.
QString uplinkName(const QString &id)
{
    return CCommand::uplinkNameOfId(id);
}

} // namespace

advertisingWidget::advertisingWidget(CMsg *msg, LogManager *logger, QMap<QString, QVariant> *settings,
                                     QWidget *parent)
    : AdvertisingPage(parent)
    , m_wire(msg, logger, staticMetaObject.className())
    , m_pending(m_wire)
    , m_uplinkHandlers(this, m_wire)
    , ui(new Ui::advertising)
    , m_msg(msg)
    , m_logger(logger)
    , m_settings(settings)
{
    ui->setupUi(this);
    ui->m_Vsplitter->setStretchFactor(0, 4);
    ui->m_Vsplitter->setStretchFactor(1, 6);

    // A preview belongs to no set: what would be typed into it could never be sent.
    for (const QString &type : AdvertisingTypes::all()) {
        CAdvBaseWidget *preview = makeForm(type);
        preview->setEnabled(false);
        m_typeWidgets.insert(type, preview);
    }
    showAdvWidget(m_typeWidgets.value(AdvertisingTypes::legacy()));

    m_addAdvertisingDialog = new CAddAdvertisingDialog(logger, this);
    m_advListModel = new AdvListTableTableModel(logger, this);
    ui->tableView_advList->setModel(m_advListModel);
    ui->tableView_advList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView_advList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView_advList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ColumnFitter::attach(ui->tableView_advList, {}, ColumnFitter::TitlesAndCells, ColumnFitter::StretchAll);

    m_curAdvType = AdvertisingTypes::legacy();
    m_pending.setSubject(
        [](const QString &, quint64 advIndex) { return QStringLiteral("advertising set %1").arg(advIndex); });
    m_pending.setGivenUp([this](const QString &, quint64 advIndex) { startEventGivenUp(int(advIndex)); });

    connect(m_addAdvertisingDialog, &CAddAdvertisingDialog::addAdvertisingItem, this,
            &advertisingWidget::on_addAdvertisingItem);
    connect(m_addAdvertisingDialog, &CAddAdvertisingDialog::advTypeChanged, this,
            &advertisingWidget::on_adverTypeChanged);
    connect(this, &advertisingWidget::advTypeIndexChanged, m_addAdvertisingDialog,
            &CAddAdvertisingDialog::on_advTableClicked);
    connect(ui->tableView_advList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &advertisingWidget::onCurrentSetChanged);

    m_uplinkHandlers.add({
        // A failed start is told as the start's result, and to the start that waits for it.
        {"DD@01@28", UPLINK_HANDLER(advertisingWidget::advertisingStartProc),
         PageWire::Form().completeResult().withFailures()},
        // A failed stop is logged, and answers the one the dongle took.
        {"DD@01@2A", UPLINK_HANDLER(advertisingWidget::advertisingStopProc), PageWire::Form().withFailures()},
    });
    // The steps of a start take their own acknowledgements; these are the
    // ones that answer no step sent, logged whatever they say.
    for (const quint8 opcode : {0x23, 0x25, 0x27, 0x2B, 0x2D, 0x31, 0x33})
        m_wire.hearUnanswered(UplinkHeader::GapLayer, opcode,
                              PageWire::Answer(this, [this](const PageWire::Acknowledgement &acknowledgement) {
                                  unexpectedStepProc(acknowledgement);
                              }).withSuccess());
    if (m_msg)
        m_msg->router().subscribe(UplinkRouter::Rank::AdvertisingPage, &CMsg::sig_rcvGapMsg, this,
                                  &advertisingWidget::onRcvMsg);
}

advertisingWidget::~advertisingWidget()
{
    delete ui;
}

CAdvBaseWidget *advertisingWidget::makeForm(const QString &advType)
{
    if (advType == AdvertisingTypes::extended())
        return new CAdvExtendWidget(m_msg, m_logger, m_settings, this);
    if (advType == AdvertisingTypes::periodic())
        return new CAdvPeriodicWidget(m_msg, m_logger, m_settings, this);
    return new CAdvLegacyWidget(m_msg, m_logger, m_settings, this);
}

bool advertisingWidget::isAdvertising() const
{
    for (const advListItem &item : m_advListModel->items()) {
        if (item.status == 1)
            return true;
    }
    return false;
}

void advertisingWidget::stopStartedSets()
{
    QList<int> indexes;
    for (const advListItem &item : m_advListModel->items()) {
        // Its start command is on its way, or was not answered in time: the
        // dongle may yet start it.
        if (item.status == 1 || m_pending.expects(QString::fromLatin1(START_COMMAND), quint64(item.advIndex)))
            indexes << item.advIndex;
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const int advIndex : qAsConst(indexes))
        sendIndexCommand(QString::fromLatin1(STOP_COMMAND), advIndex);
}

QVector<advListItem> &advertisingWidget::advList()
{
    return m_advListModel->items();
}

void advertisingWidget::onRcvMsg(QByteArray rcvMsg)
{
    m_uplinkHandlers.dispatch(rcvMsg);
}

void advertisingWidget::showAdvWidget(CAdvBaseWidget *widget)
{
    for (CAdvBaseWidget *form : qAsConst(m_advWidgets))
        form->hide();
    for (CAdvBaseWidget *form : qAsConst(m_typeWidgets))
        form->hide();
    if (QLayoutItem *item = ui->FrameRight->itemAt(0)) {
        if (QWidget *shown = item->widget()) {
            shown->hide();
            ui->FrameRight->removeWidget(shown);
        }
    }
    // Shown after it joins the pane: joining reparents it, which would hide it again.
    ui->FrameRight->addWidget(widget);
    widget->show();
}

void advertisingWidget::updateAddButton()
{
    ui->btnAddAdvList->setEnabled(m_advListModel->items().size() < MaxSets);
}

void advertisingWidget::showStartButton(bool advertising)
{
    const QString text = QString::fromLatin1(advertising ? STOP_TEXT : START_TEXT);
    ui->btnStartAdv->setText(text);
    ui->btnStartAdv->setToolTip(text);
    ui->btnStartAdv->setIcon(
        sharedIcon(advertising ? QStringLiteral(":/icons/stopAdv.png") : QStringLiteral(":/icons/startAdv.png")));
}

void advertisingWidget::on_btnAddAdvList_clicked()
{
    m_addAdvertisingDialog->fillFreeAdvIndexes(m_advListModel->items());
    emit advTypeIndexChanged(m_curAdvType);
    m_addAdvertisingDialog->exec();
    // The dialog previewed its types in the pane; it shows the current set again.
    const QModelIndex current = ui->tableView_advList->currentIndex();
    if (current.isValid())
        onCurrentSetChanged(current);
}

void advertisingWidget::on_adverTypeChanged(QString advType)
{
    if (CAdvBaseWidget *preview = m_typeWidgets.value(advType))
        showAdvWidget(preview);
}

void advertisingWidget::on_addAdvertisingItem(int advIndex, QString advType)
{
    m_curAdvType = advType;
    m_advListModel->addItem(advListItem{advIndex, advType, 0});
    CAdvBaseWidget *form = makeForm(advType);
    // A stale form under the same index would otherwise leak and stay shown.
    if (CAdvBaseWidget *old = m_advWidgets.value(uint(advIndex)))
        delete old;
    m_advWidgets.insert(uint(advIndex), form);
    // The new set is the one on screen; the model reset left no current row,
    // which the window would otherwise fill with row 0 when it gets the focus back.
    makeCurrent(m_advListModel->items().size() - 1);
    updateAddButton();
}

void advertisingWidget::onCurrentSetChanged(const QModelIndex &current)
{
    if (current.isValid() && current.row() < m_advListModel->items().size()) {
        const advListItem item = m_advListModel->items().at(current.row());
        m_curAdvType = item.advType;
        if (CAdvBaseWidget *form = m_advWidgets.value(uint(item.advIndex)))
            showAdvWidget(form);
    }
    refreshButtonsForCurrentRow();
}

void advertisingWidget::makeCurrent(int row)
{
    ui->tableView_advList->setCurrentIndex(m_advListModel->index(row, 0));
}

void advertisingWidget::refreshButtonsForCurrentRow()
{
    const int row = ui->tableView_advList->currentIndex().row();
    if (row < 0 || row >= m_advListModel->items().size()) {
        ui->btnStartAdv->setEnabled(false);
        showStartButton(false);
        ui->btnConnAdvBIG->setEnabled(false);
        return;
    }
    const advListItem &item = m_advListModel->items().at(row);
    const bool advertising = item.status == 1;
    // A second start would take the first one's acknowledgements.
    ui->btnStartAdv->setEnabled(advertising || m_start.advIndex < 0);
    showStartButton(advertising);
    ui->btnConnAdvBIG->setEnabled(advertising && item.advType == AdvertisingTypes::periodic());
}

int advertisingWidget::currentRow()
{
    const QModelIndex current = ui->tableView_advList->currentIndex();
    if (!current.isValid() || current.row() >= m_advListModel->items().size()) {
        m_logger->log(QString::fromLatin1(ROW_ERROR), LogLevel::Error);
        return -1;
    }
    return current.row();
}

bool advertisingWidget::sendIndexCommand(const QString &command, int advIndex, const PageWire::Answer &answer)
{
    return m_wire.send(command, {{QStringLiteral("advIndex"), CUtil::valueToArray(0, quint64(advIndex), 1)}}, {},
                       answer);
}

void advertisingWidget::on_btnStartAdv_clicked()
{
    const ButtonHold::Click click(ui->btnStartAdv);
    if (click.held())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const advListItem item = m_advListModel->items().at(row);
    const QByteArray advIndex = CUtil::valueToArray(0, quint64(item.advIndex), 1);
    if (ui->btnStartAdv->text() == QLatin1String(START_TEXT)) {
        if (m_start.advIndex >= 0)
            return;
        CAdvBaseWidget *form = m_advWidgets.value(uint(item.advIndex));
        if (!form) {
            m_wire.internalError(__LINE__, __func__);
            return;
        }
        setFailure(item.advIndex, QString());
        const KindAcks acks = acksOf(item.advType);
        const quint64 serial = m_startSerial + 1;
        QPointer<advertisingWidget> self(this);
        // A refusal box runs the event loop, where a reset may take the set.
        if (!form->setAdvParameter(advIndex, stepAnswer(serial, acks.parameters)) || !self)
            return;
        m_start.advIndex = item.advIndex;
        m_start.serial = ++m_startSerial;
        m_start.dataAck = acks.data;
        awaitStep(acks.parameters);
        refreshButtonsForCurrentRow();
    } else if (ui->btnStartAdv->text() == QLatin1String(STOP_TEXT)) {
        const int stopped = item.advIndex;
        sendIndexCommand(QString::fromLatin1(STOP_COMMAND), stopped,
                         PageWire::Answer(this, [this, stopped](const PageWire::Acknowledgement &acknowledgement) {
                             stopAnswered(stopped, acknowledgement);
                         }));
    }
}

void advertisingWidget::stopAnswered(int advIndex, const PageWire::Acknowledgement &acknowledgement)
{
    m_stopsTaken.acknowledged(advIndex, acknowledgement);
    // A set the dongle runs, and no stop since that it may have carried
    // out: a refusal leaves it advertising.
    if (m_stopsTaken.refusalSaysEnded(advIndex, acknowledgement))
        stopRefused(advIndex);
}

void advertisingWidget::stopRefused(int advIndex)
{
    const QVector<advListItem> &items = m_advListModel->items();
    if (std::none_of(items.cbegin(), items.cend(), [advIndex](const advListItem &item) {
            return item.advIndex == advIndex && item.status == 1;
        }))
        return;
    // The stop event of the stop it took was lost; the set would stay
    // locked as advertising until a reset.
    m_logger->log(QStringLiteral("The dongle refused Advertising Stop of advertising set %1 and has no such set "
                                 "advertising: the set is taken as stopped.")
                      .arg(advIndex),
                  LogLevel::Warn);
    setStatus(advIndex, 0);
}

void advertisingWidget::unexpectedStepProc(const PageWire::Acknowledgement &acknowledgement)
{
    QString line = QStringLiteral("Unexpected acknowledgement: ") + acknowledgement.name();
    if (m_start.advIndex >= 0)
        line += QStringLiteral(" (advertising set %1 waits for %2).")
                    .arg(m_start.advIndex)
                    .arg(uplinkName(m_start.awaitedAck));
    else
        line += QStringLiteral(" (no advertising set is being started).");
    m_logger->log(line, LogLevel::Warn);
}

PageWire::Answer advertisingWidget::stepAnswer(quint64 serial, const QString &ackId)
{
    PageWire::Answer answer(this, [this, serial, ackId](const PageWire::Acknowledgement &acknowledgement) {
        stepAnswered(serial, ackId, acknowledgement);
    });
    // A lost step is told in the start's failure box.
    answer.quietLoss();
    // A setting's acknowledgement is its result; the start's own is told by its event.
    if (ackId != QLatin1String(START_ACK))
        answer.withSuccess();
    return answer;
}

void advertisingWidget::awaitStep(const QString &ackId)
{
    m_start.awaitedAck = ackId;
}

void advertisingWidget::stepAnswered(quint64 serial, const QString &ackId,
                                     const PageWire::Acknowledgement &acknowledgement)
{
    if (serial != m_start.serial || m_start.advIndex < 0) {
        // The start it belongs to is over; the set stays as the user was told.
        if (!acknowledgement.isLost())
            m_logger->log(QStringLiteral("Unexpected acknowledgement: %1 (the advertising start it answers has ended).")
                              .arg(acknowledgement.name()),
                          LogLevel::Warn);
        return;
    }
    if (acknowledgement.isLost()) {
        // The link waited its time for the answer, counted from when the step left.
        const int advIndex = m_start.advIndex;
        endStart();
        const double seconds = m_msg->answerWait() / 1000.0;
        const QString step = uplinkName(ackId);
        if (ackId == QLatin1String(START_ACK)) {
            // The start command left: the set's start event tells whether it started.
            setFailure(advIndex, QStringLiteral("No answer"));
            CFlatMessage::information(this, QStringLiteral("ERROR"),
                                      QStringLiteral("Advertising set %1: the dongle did not answer %2 within %3 s; "
                                                     "the set may still start.")
                                          .arg(advIndex)
                                          .arg(step)
                                          .arg(seconds));
            return;
        }
        reportStartFailure(advIndex, QStringLiteral("the dongle did not answer %1 within %2 s").arg(step).arg(seconds),
                           QStringLiteral("no answer"));
        return;
    }
    if (acknowledgement.isUnattributed() && ackId == QLatin1String(START_ACK)) {
        // The set's start event tells whether it started.
        endStart();
        return;
    }
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Unreadable) {
        const int advIndex = m_start.advIndex;
        endStart();
        reportStartFailure(advIndex, QStringLiteral("the answer to %1 was unreadable").arg(uplinkName(ackId)),
                           QStringLiteral("no answer"));
        return;
    }
    if (ackId == QLatin1String(START_ACK))
        startAckProc(acknowledgement);
    else if (ackId == m_start.dataAck)
        dataSetProc(acknowledgement);
    else
        paramSetProc(acknowledgement);
}

bool advertisingWidget::stepSucceeded(const PageWire::Acknowledgement &acknowledgement)
{
    // An acceptance that may be a step given up before accepts the set's
    // settings either way; the start event tells whether the set started.
    if (acknowledgement.saysAccepted())
        return true;
    const int advIndex = m_start.advIndex;
    endStart();
    if (acknowledgement.isUnattributed())
        reportStartFailure(advIndex,
                           QStringLiteral("the answer to %1 could not be attributed").arg(acknowledgement.name()),
                           acknowledgement.statusText());
    else
        reportStartFailure(advIndex, QStringLiteral("the dongle refused ") + acknowledgement.name(),
                           acknowledgement.statusText());
    return false;
}

void advertisingWidget::sendStart(int advIndex)
{
    // Without the command no acknowledgement comes.
    const QString startAck = QString::fromLatin1(START_ACK);
    if (!m_pending.send(m_wire, QString::fromLatin1(START_COMMAND), {quint64(advIndex)},
                        {{QStringLiteral("advIndex"), CUtil::valueToArray(0, quint64(advIndex), 1)}},
                        stepAnswer(m_start.serial, startAck))) {
        endStart();
        return;
    }
    awaitStep(startAck);
}

void advertisingWidget::endStart()
{
    m_start = StartStep();
    refreshButtonsForCurrentRow();
}

void advertisingWidget::reportStartFailure(int advIndex, const QString &reason, const QString &status)
{
    setFailure(advIndex, QStringLiteral("Not started: ") + status);
    CFlatMessage::information(
        this, QStringLiteral("ERROR"),
        QStringLiteral("Advertising set %1 did not start: %2 (%3).").arg(advIndex).arg(reason, status));
}

void advertisingWidget::paramSetProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (!stepSucceeded(acknowledgement))
        return;
    const int advIndex = m_start.advIndex;
    CAdvBaseWidget *form = m_advWidgets.value(uint(advIndex));
    if (!form) {
        endStart();
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    auto *legacy = qobject_cast<CAdvLegacyWidget *>(form);
    if (legacy && legacy->isDirectedAdv()) {
        sendStart(advIndex);
        return;
    }
    const quint64 serial = m_start.serial;
    QPointer<advertisingWidget> self(this);
    // The form's refusal box runs the event loop, where a reset may end this start.
    const bool sent =
        form->setAdvData(CUtil::valueToArray(0, quint64(advIndex), 1), stepAnswer(serial, m_start.dataAck));
    if (!self || m_start.serial != serial)
        return;
    if (sent)
        awaitStep(m_start.dataAck);
    else
        endStart();
}

void advertisingWidget::dataSetProc(const PageWire::Acknowledgement &acknowledgement)
{
    if (!stepSucceeded(acknowledgement))
        return;
    sendStart(m_start.advIndex);
}

void advertisingWidget::startAckProc(const PageWire::Acknowledgement &acknowledgement)
{
    // Accepted: the set's start event is awaited.
    if (stepSucceeded(acknowledgement))
        endStart();
}

void advertisingWidget::startEventGivenUp(int advIndex)
{
    const QVector<advListItem> &items = m_advListModel->items();
    const bool started = std::any_of(items.cbegin(), items.cend(), [advIndex](const advListItem &item) {
        return item.advIndex == advIndex && item.status == 1;
    });
    if (!started)
        setFailure(advIndex, QStringLiteral("No answer"));
}

void advertisingWidget::setStatus(int advIndex, quint8 status)
{
    // Its events now say what the set does.
    m_stopsTaken.ended(advIndex);
    QVector<advListItem> &items = m_advListModel->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row).advIndex != advIndex)
            continue;
        advListItem item = items.at(row);
        item.status = status;
        if (status == 1)
            item.failure.clear();
        m_advListModel->updateItem(row, item);
        refreshButtonsForCurrentRow();
    }
    // A running set's form stays locked so its fields cannot change under it.
    if (CAdvBaseWidget *form = m_advWidgets.value(uint(advIndex)))
        form->setEnabled(status == 0);
}

void advertisingWidget::setFailure(int advIndex, const QString &failure)
{
    QVector<advListItem> &items = m_advListModel->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row).advIndex != advIndex || items.at(row).failure == failure)
            continue;
        advListItem item = items.at(row);
        item.failure = failure;
        m_advListModel->updateItem(row, item);
    }
}

void advertisingWidget::advertisingStartProc(const PageWire::Uplink &uplink)
{
    const std::optional<uchar> index = uplink.byte(QStringLiteral("advIndex"));
    // An event for a set whose start was not answered in time still tells
    // what became of it.
    const PendingResults::Answer taken =
        index ? m_pending.take(QString::fromLatin1(START_COMMAND), *index) : PendingResults::Answer::None;
    const bool answers = taken == PendingResults::Answer::Request || taken == PendingResults::Answer::Late;
    // The start under way whose acknowledgement has not come: the event answers it.
    const bool underWay = index && m_start.advIndex == *index && m_start.awaitedAck == QLatin1String(START_ACK);
    if (!uplink.succeeded()) {
        const uchar status = *uplink.byte(QStringLiteral("status"));
        // Told once, for the start the page asked for; any other such event is only logged.
        if (answers) {
            if (underWay)
                endStart();
            reportStartFailure(*index, uplink.name() + QStringLiteral(" failed"),
                               CCommand::statusText("STATUS_RSP", status));
        }
        return;
    }
    if (!index)
        return;
    // A repeat or a stray must not show a stopped set advertising again.
    if (!answers) {
        logDropped(uplink, *index, QStringLiteral("it is not being started"));
        return;
    }
    if (underWay)
        endStart();
    setStatus(*index, 1);
}

void advertisingWidget::logDropped(const PageWire::Uplink &uplink, int advIndex, const QString &why)
{
    m_wire.dropped(uplink, QStringLiteral("advertising set %1").arg(advIndex), why);
}

void advertisingWidget::advertisingStopProc(const PageWire::Uplink &uplink)
{
    const std::optional<uchar> index = uplink.byte(QStringLiteral("advIndex"));
    if (!index)
        return;
    const QVector<advListItem> &items = m_advListModel->items();
    const bool advertising = std::any_of(items.cbegin(), items.cend(), [&index](const advListItem &item) {
        return item.advIndex == *index && item.status == 1;
    });
    // The repeat of a stop already shown, or a set the page never saw start.
    if (!advertising) {
        logDropped(uplink, *index, QStringLiteral("it is not advertising"));
        return;
    }
    // The dongle took the stop and could not carry it out (its line says
    // why): the set advertises on, and its button still stops it, unless
    // another stop it took may have stopped it.
    if (!uplink.succeeded()) {
        m_stopsTaken.failed(*index);
        if (m_stopsTaken.anotherStopOwed(*index))
            stopRefused(*index);
        return;
    }
    setStatus(*index, 0);
}

void advertisingWidget::on_btnDeleteAdvList_clicked()
{
    const ButtonHold::Click click(ui->btnDeleteAdvList);
    if (click.held())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const advListItem item = m_advListModel->items().at(row);
    if (item.status == 1) {
        sendIndexCommand(QString::fromLatin1(STOP_COMMAND), item.advIndex);
        showStartButton(false);
    }
    // A later set under the same index is another set: its acknowledgements do not continue this start.
    if (item.advIndex == m_start.advIndex)
        m_start = StartStep();
    m_pending.abandon(QString::fromLatin1(START_COMMAND), quint64(item.advIndex));
    m_stopsTaken.ended(item.advIndex);
    if (m_advListModel->removeItem(item) != 0) {
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    CAdvBaseWidget *form = m_advWidgets.take(uint(item.advIndex));
    if (!form) {
        m_wire.internalError(__LINE__, __func__);
        return;
    }
    delete form;
    if (m_advListModel->items().isEmpty())
        resetAdvList();
    else
        makeCurrent(qMin(row, m_advListModel->items().size() - 1));
    updateAddButton();
}

void advertisingWidget::on_btnClearAdvList_clicked()
{
    const ButtonHold::Click click(ui->btnClearAdvList);
    if (click.held())
        return;
    const QVector<advListItem> items = m_advListModel->items();
    for (const advListItem &item : items) {
        if (item.status == 1)
            sendIndexCommand(QString::fromLatin1(STOP_COMMAND), item.advIndex);
    }
    resetAdvList();
}

void advertisingWidget::resetAdvList()
{
    m_advListModel->clearItems();
    ui->btnAddAdvList->setEnabled(true);
    ui->btnStartAdv->setEnabled(false);
    showStartButton(false);
    qDeleteAll(m_advWidgets);
    m_advWidgets.clear();
    m_start = StartStep();
    m_pending.clear();
    m_stopsTaken.clear();
    m_curAdvType = AdvertisingTypes::legacy();
    showAdvWidget(m_typeWidgets.value(AdvertisingTypes::legacy()));
}

void advertisingWidget::on_btnConnAdvBIG_clicked()
{
    const QModelIndex current = ui->tableView_advList->currentIndex();
    if (!current.isValid() || current.row() >= m_advListModel->items().size())
        return;
    emit sig_slaveBIGSucceed(uint8_t(m_advListModel->items().at(current.row()).advIndex));
}
