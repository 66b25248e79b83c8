/*
 * Runs the GAP tab of a connection page: a diagram of the link's parameters and one command form
 * for each GAP command group, built the first time the tab is shown. Uplinks for this page's
 * condix reach onRcvMsg through the link's router. The handler map dispatches them to procedures
 * that redraw the diagram, fill read replies into the form of the same name, or open the dialog
 * that answers a peer's request to update the connection parameters. An answer from that dialog
 * puts the diagram in state 1 and starts the HeardTimer; if the timer runs out while the state is
 * still 1, it moves to 2.
 */
#include "cgapcmdwidget.h"
#include "ui_cgapcmdwidget.h"

#include "ccommand.h"
#include "ccommanduiwidget.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cupdateconnparams.h"
#include "cutil.h"
#include "dialogofakind.h"
#include "heardtimer.h"
#include "logger.h"
#include "logmanager.h"

#include <QLayoutItem>

#include <algorithm>

namespace {

const char GapFather[] = "GAP";
const char UpdateRequestKind[] = "Update connection parameters request";

// Raw connection parameters in the units the diagram shows.
double intervalMs(quint64 raw)
{
    // Intervals come in units of 1.25 ms, so raw 24 gives 30 ms; only the low 16 bits count.
    return double(quint16(raw)) * 1.25;
}

quint16 timeoutMs(quint64 raw)
{
    // Timeouts come in units of 10 ms, capped at 0xFFFF: raw 100 gives 1000, and raw 7000, which
    // would give 70000, gives 65535.
    return quint16(std::min<quint64>(quint64(quint16(raw)) * 10, 0xFFFF));
}

} // namespace

CGapCmdWidget::CGapCmdWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                             const QString *dongleName, quint16 interval, quint16 latency, quint16 supervisionTimeout,
                             QString peerName, QString peerAddress, uint8_t condix, QWidget *parent)
    : QWidget(parent)
    , m_handlerMap(this, m_wire)
    , m_wire(link, logger, staticMetaObject.className(), condix)
    , ui(new Ui::CGapCmdWidget)
    , m_peerAddress(std::move(peerAddress))
    , m_peerName(std::move(peerName))
    , m_condix(condix)
    , m_link(link)
    , m_logger(logger)
    , m_settings(settings)
{
    m_wire.setDongleName(dongleName);
    ui->setupUi(this);

    DiagramWidget *diagram = ui->widgetDiagram;
    diagram->setPeerInfo(m_peerName);
    diagram->setPeerAddress(m_peerAddress);
    if (m_settings) {
        // The settings hold the name and address as hex text; both are converted for the diagram,
        // and only when settings are given.
        diagram->setDongleName(dongleNameFromSetting(m_settings->value(QStringLiteral("device_name")).toString()));
        diagram->setDongleAddress(addressFromSetting(m_settings->value(QStringLiteral("identity_addr")).toString()));
    }
    diagram->setState(0);
    // The constructor gets a single interval, so the diagram's minimum and maximum are the same.
    diagram->setConnIntervalMin(intervalMs(interval));
    diagram->setConnIntervalMax(intervalMs(interval));
    diagram->setConnLatency(latency);
    diagram->setSupervisionTimeout(timeoutMs(supervisionTimeout));

    m_timer = new HeardTimer(link, this);
    // The forms are built when the page is first shown (showEvent): most
    // connections never show this tab.

    if (m_link)
        m_link->router().subscribe(UplinkRouter::Rank::ConnectionPage, &CMsg::sig_rcvGapMsg, this,
                                   &CGapCmdWidget::onRcvMsg, m_condix);
    connect(m_timer, &HeardTimer::timeout, this, &CGapCmdWidget::on_timeout);
    using Form = PageWire::Form;
    // The updates name their connection in "index".
    const Form update = Form().index(QStringLiteral("index"));
    const Form read = Form().line(469);
    m_handlerMap.add({
        {"DD@01@38", UPLINK_HANDLER(CGapCmdWidget::updateConnectionParameterRequestProc), Form().line(285)},
        // The request has no status to check.
        {"DD@01@3C", UPLINK_HANDLER(CGapCmdWidget::updateRequestProc), Form().noStatus()},
        {"DD@01@44", UPLINK_HANDLER(CGapCmdWidget::dataLengthUpdateProc), Form(update).line(399)},
        {"DD@01@4C", UPLINK_HANDLER(CGapCmdWidget::phyUpdateProc), Form(update).line(435)},
        {"DD@01@4E", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
        {"DD@01@50", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
        {"DD@01@52", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
        {"DD@01@54", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
        {"DD@01@56", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
        {"DD@01@58", UPLINK_HANDLER(CGapCmdWidget::getCmdProc), read},
    });
}

CGapCmdWidget::~CGapCmdWidget()
{
    delete ui;
}

DiagramWidget *CGapCmdWidget::diagram() const
{
    return ui->widgetDiagram;
}

QList<QWidget *> CGapCmdWidget::commandForms()
{
    initCommandUi();
    QList<QWidget *> forms;
    for (int i = 0; i < ui->vLayoutCommand->count(); ++i) {
        // Layout items that hold no widget, such as spacers, are skipped.
        if (QLayoutItem *item = ui->vLayoutCommand->itemAt(i); item && item->widget())
            forms << item->widget();
    }
    return forms;
}

QString CGapCmdWidget::dongleNameFromSetting(const QString &setting)
{
    QString digits = setting;
    digits.remove(QStringLiteral("0x"));
    QString name;
    // Each byte, taken in the order CUtil::Reversed gives, becomes one character with a code from
    // 1 to 255.
    for (const char code : CUtil::hexBytes(digits, CUtil::Reversed)) {
        // A NUL would end the label early; leave it out.
        if (code != 0)
            name += QChar(uchar(code));
    }
    return name;
}

QString CGapCmdWidget::addressFromSetting(const QString &setting)
{
    QString address = CUtil::hexPairText(setting, CUtil::AsSent, ':');
    // A lone last character stays, as its own group.
    if (setting.size() % 2 != 0)
        address += (address.isEmpty() ? QString() : QStringLiteral(":")) + setting.right(1);
    return address;
}

void CGapCmdWidget::showEvent(QShowEvent *event)
{
    // The forms are built before the base class handles the event, so they exist when the widget
    // becomes visible.
    initCommandUi();
    QWidget::showEvent(event);
}

void CGapCmdWidget::initCommandUi()
{
    // The forms are built once, whether this is reached from showEvent or from commandForms.
    if (m_commandUiBuilt)
        return;
    m_commandUiBuilt = true;
    bool first = true;
    for (const CCommandUiWidget::GroupForm &description :
         CCommandUiWidget::groupForms(QLatin1String(GapFather), m_logger)) {
        auto *form = new CCommandUiWidget(m_link, m_logger, ui->widgetDiagram, description.name, m_timer,
                                          description.editable, m_condix, first, this);
        if (QLayout *layout = form->layout())
            layout->setContentsMargins(0, first ? 0 : 5, 0, 10);
        form->initUi(description.fields);
        form->setSender([this](const QString &name, const PageWire::Values &values,
                               const PageWire::Values &overrides) {
            // The power's acknowledgement is its result: logged whatever it says.
            const bool result = name == QLatin1String(CMD_RF_TX_POWER_SET);
            PageWire::Answer answer;
            if (result)
                answer.withSuccess();
            return m_wire.send(name, values, overrides, answer);
        });
        ui->vLayoutCommand->addWidget(form);
        // Built while the page is being shown: shown at once, not on the
        // layout's next turn.
        form->show();
        first = false;
    }
}

void CGapCmdWidget::onRcvMsg(QByteArray frame)
{
    m_handlerMap.dispatch(frame);
}

// The logged frame shows the new lengths; its row checks and logs it.
void CGapCmdWidget::dataLengthUpdateProc(const PageWire::Uplink &)
{
}

void CGapCmdWidget::phyUpdateProc(const PageWire::Uplink &)
{
}

void CGapCmdWidget::getCmdProc(const PageWire::Uplink &uplink)
{
    // Forms and uplinks share their names in the catalogue; that pairs them.
    const QString name = uplink.name();
    for (int i = 0; i < ui->vLayoutCommand->count(); ++i) {
        // A missing item within count() is reported as an internal error and ends the search.
        QLayoutItem *item = ui->vLayoutCommand->itemAt(i);
        if (!item) {
            m_wire.internalError(492, __func__);
            return;
        }
        auto *form = qobject_cast<CCommandUiWidget *>(item->widget());
        // Every form that carries the uplink's name gets the fields, so forms sharing a name are
        // all filled.
        if (form && form->getCmdName() == name)
            form->setFieldValueInGlayout(uplink.fields());
    }
}

void CGapCmdWidget::updateConnectionParameterRequestProc(const PageWire::Uplink &uplink)
{
    const PageWire::Fields &fields = uplink.fields();
    DiagramWidget *diagram = ui->widgetDiagram;
    diagram->setState(0);
    // The request carries one interval, shown as both the minimum and the maximum; the latency is
    // shown raw and the timeout in milliseconds.
    const double interval = intervalMs(CUtil::littleEndian(fields.value(QStringLiteral("interval"))));
    diagram->setConnIntervalMin(interval);
    diagram->setConnIntervalMax(interval);
    diagram->setConnLatency(quint16(CUtil::littleEndian(fields.value(QStringLiteral("slave_latency")))));
    diagram->setSupervisionTimeout(timeoutMs(CUtil::littleEndian(fields.value(QStringLiteral("sup_timeout")))));
}

void CGapCmdWidget::updateRequestProc(const PageWire::Uplink &uplink)
{
    const PageWire::Fields &fields = uplink.fields();
    QMap<QString, QVariant> values;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // Each field is read as a little-endian number. The intervals become milliseconds, so raw
        // 6 gives 7.5. sup_timeout is multiplied by 10 as a uint, so raw 3200 gives 32000. Every
        // other field stays raw.
        const quint64 raw = CUtil::littleEndian(it.value());
        if (it.key() == QLatin1String("interval_min") || it.key() == QLatin1String("interval_max"))
            values.insert(it.key(), intervalMs(raw));
        else if (it.key() == QLatin1String("sup_timeout"))
            values.insert(it.key(), uint(quint16(raw)) * 10);
        else
            values.insert(it.key(), raw);
    }

    // One request is asked at a time, and the reply names only the
    // connection: one that comes meanwhile is the same question.
    if (DialogOfAKind::dropWhilePending(
            this, QLatin1String(UpdateRequestKind),
            QStringLiteral("%1 for connection %2").arg(QLatin1String(UpdateRequestKind)).arg(m_condix), m_logger))
        return;

    // The dongle's tab is asked to come forward before the modal dialog opens.
    emit sig_showDongleTab(m_wire.dongleName());

    // The dialog deletes itself when it closes; nothing of this page is
    // touched after exec(), since a disconnection there may delete the page.
    auto *dialog = new CUpdateConnParams(m_link, m_logger, QString::number(m_condix),
                                         m_peerAddress, values, this);
    dialog->setPageWire(m_wire);
    // Holding the dialog under this kind is what makes dropWhilePending drop a later request while
    // the dialog is open.
    DialogOfAKind::hold(this, QLatin1String(UpdateRequestKind), dialog);
    connect(dialog, &CUpdateConnParams::receiveUpdateRequest, this, &CGapCmdWidget::on_receiveUpdateRequest);
    // exec runs a nested event loop until the dialog closes, and nothing follows it.
    dialog->exec();
}

void CGapCmdWidget::on_receiveUpdateRequest()
{
    // The dialog's answer sets state 1 and starts the timer; on_timeout then moves the diagram to
    // 2 only if it is still in state 1.
    ui->widgetDiagram->setState(1);
    m_timer->start(RenegotiationTimeoutMs);
}

void CGapCmdWidget::on_timeout()
{
    // A state that has changed in the meantime, such as the 0 a new parameter request sets, is
    // left as it is.
    if (ui->widgetDiagram->getState() == 1)
        ui->widgetDiagram->setState(2);
}
