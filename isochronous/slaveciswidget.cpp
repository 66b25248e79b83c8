/*
 * Peripheral page for one accepted CIS, identified by the cis_connection_handle in the request's
 * fields. It lists those fields and hosts one manageCISWidget panel for the stream inside a scroll
 * area. Dongle frames reach it through the router: each dispatched result or event goes to the
 * panel only when its handle is this stream's. Dropped receive-data frames for the handle are
 * counted on the panel. disConnectSlaveCIS is emitted for the dongle's disconnection event, and
 * also when a refused Disconnect CIS is judged to mean the stream has already ended.
 */
#include "slaveciswidget.h"

#include "ui_slaveciswidget.h"

#include "ccommand.h"
#include "cmsg.h"
#include "isopanelarea.h"
#include "isouplink.h"
#include "logger.h"
#include "manageciswidget.h"
#include "tflatscrollarea.h"

SlaveCISWidget::SlaveCISWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                               QMap<QString, QByteArray> fields, const QString &dongleName, QWidget *parent)
    : CisPeripheralPage(parent),
      m_dispatcher(this, m_wire,
                   {
                       // The panel judges a result's status.
                       {"DD@06@0B", UPLINK_HANDLER(SlaveCISWidget::disconnectCisProc), PageWire::Form().noStatus()},
                       {"DD@06@01", UPLINK_HANDLER(SlaveCISWidget::readIsoTxSyncProc), PageWire::Form().noStatus()},
                       {"DD@06@09", UPLINK_HANDLER(SlaveCISWidget::setupDataPathProc), PageWire::Form().noStatus()},
                       {"DD@06@0A", UPLINK_HANDLER(SlaveCISWidget::removeDataPathProc), PageWire::Form().noStatus()},
                       {"DD@06@0F", UPLINK_HANDLER(SlaveCISWidget::receiveIsoDataProc), PageWire::Form().noStatus()},
                   }),
      ui(new Ui::SlaveCISWidget), m_fields(fields), m_wire(link, logger, staticMetaObject.className()),
      m_settings(settings)
{
    ui->setupUi(this);
    IsoUplink::addFieldRows(logger, QStringLiteral("Accept CIS Slave Parameter"), m_fields, true, ui->gridLayout,
                            this);
    const quint64 handle = cisHandle();
    ui->label_connectHandle->setText(QStringLiteral("CIS Connection Handle: %1").arg(handle));
    m_panel = new manageCISWidget(link, logger, settings, QString::number(handle), dongleName, this);
    // The panel starts with the page's MaxSdu and an empty interval.
    m_panel->setParameters(QString::number(MaxSdu), QString());
    // The panel is taller than the page at the first window size: it scrolls
    // up and down rather than growing the window, and keeps its own width.
    auto *scroll = new TFlatScrollArea<QScrollArea>(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_panel);
    ui->layout_manageCIS->addWidget(scroll);
    m_panel->show();
    // The panel is polished first so that its minimum size hint reflects its style before that
    // hint sets the scroll area's width.
    m_panel->ensurePolished();
    // The scroll area is never narrower than the panel's minimum width, so it scrolls only up and
    // down.
    scroll->setMinimumWidth(m_panel->minimumSizeHint().width());
    // Its wide size hint would otherwise outweigh the fields in the page's split.
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The fields take seven parts of the split and the panel three.
    ui->splitter->setStretchFactor(0, 7);
    ui->splitter->setStretchFactor(1, 3);
    // With no link, the page gets neither frames nor drop reports.
    if (link) {
        link->router().subscribe(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                 &SlaveCISWidget::onRcvMsg);
        // Drop reports for the same signal arrive at onDropped, which picks out the ones for this
        // stream.
        link->router().subscribeDrops(UplinkRouter::Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg, this,
                                      &SlaveCISWidget::onDropped);
    }
}

SlaveCISWidget::~SlaveCISWidget()
{
    delete ui;
}

quint64 SlaveCISWidget::cisHandle() const
{
    return IsoUplink::number(m_fields, QStringLiteral("cis_connection_handle"));
}

void SlaveCISWidget::onRcvMsg(QByteArray frame)
{
    m_dispatcher.dispatch(frame);
}

void SlaveCISWidget::onSlaveDisconnect()
{
    m_wire.send(QStringLiteral("Disconnect CIS"),
                {{QStringLiteral("cis_conncet_handle"), QVariant::fromValue(cisHandle())}}, {},
                PageWire::Answer(this, [this](const PageWire::Acknowledgement &acknowledgement) {
                    // The acknowledgement is first recorded against the handle, so that
                    // refusalSaysEnded can judge it.
                    m_disconnectsTaken.acknowledged(cisHandle(), acknowledgement);
                    // No disconnection since that the dongle may have carried
                    // out: a refusal leaves the stream up.
                    if (!m_disconnectsTaken.refusalSaysEnded(cisHandle(), acknowledgement))
                        return;
                    // The event of the disconnection it took was lost: the
                    // page, left open, would stay until a reset.
                    m_wire.log(QStringLiteral("The dongle refused Disconnect CIS of CIS %1 and has no such stream: "
                                              "the CIS is taken as disconnected.")
                                   .arg(cisHandle()),
                               LogLevel::Warn);
                    // This is the same signal the disconnection event emits, so both paths end the
                    // stream in one way.
                    emit disConnectSlaveCIS(cisHandle());
                }));
}

void SlaveCISWidget::disconnectCisProc(const PageWire::Uplink &uplink)
{
    const quint64 handle = IsoUplink::number(uplink.fields(), QStringLiteral("cis_connection_handle"));
    // Every page subscribed to this signal gets every frame, so disconnections of other CISes are
    // ignored.
    if (handle != cisHandle())
        return;
    // The disconnection is recorded before the signal, so a later refusal of Disconnect CIS can be
    // judged against it.
    m_disconnectsTaken.ended(handle);
    emit disConnectSlaveCIS(handle);
}

bool SlaveCISWidget::resultForThisStream(const PageWire::Uplink &uplink) const
{
    // Results name the stream by "connection_handle", unlike the disconnection event, which uses
    // "cis_connection_handle".
    return IsoUplink::number(uplink.fields(), QStringLiteral("connection_handle")) == cisHandle();
}

void SlaveCISWidget::relayResult(const PageWire::Uplink &uplink,
                                 void (manageCISWidget::*entry)(QMap<QString, QByteArray> fields, QString name))
{
    // The member function pointer picks which panel entry gets the fields and the frame's name.
    if (resultForThisStream(uplink))
        (m_panel->*entry)(uplink.fields(), uplink.name());
}

void SlaveCISWidget::readIsoTxSyncProc(const PageWire::Uplink &uplink)
{
    relayResult(uplink, &manageCISWidget::onReadIsoTxSyncResult);
}

void SlaveCISWidget::setupDataPathProc(const PageWire::Uplink &uplink)
{
    relayResult(uplink, &manageCISWidget::onSetupDataPathResult);
}

void SlaveCISWidget::removeDataPathProc(const PageWire::Uplink &uplink)
{
    relayResult(uplink, &manageCISWidget::onRemoveDataPathResult);
}

void SlaveCISWidget::onDropped(const UplinkDrop &drop)
{
    // A negative subject names no stream and is checked before the cast, so -1 can never match a
    // handle after conversion to unsigned.
    if (drop.idKey == IsoPanelArea::ReceiveIsoDataId && drop.subject >= 0 && quint64(drop.subject) == cisHandle())
        m_panel->onReceiveIsoDataDropped(drop.frames, drop.bytes);
}

void SlaveCISWidget::receiveIsoDataProc(const PageWire::Uplink &uplink)
{
    if (resultForThisStream(uplink))
        m_panel->onReceiveIsoData(uplink.fields());
}
