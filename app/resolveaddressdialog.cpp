/*
 * Asks the dongle for a resolvable private address from the peer identity address the user types,
 * either the local one or the peer's, depending on which button was clicked. Each click sends one
 * read command carrying the operation, the address type and the address. Answers arrive through
 * the router at dialog rank: onRcvMsg passes every frame to the handler table, which calls
 * getRPAAdress only for the one uplink it lists. The op_type byte echoed in that answer picks
 * which field shows the result.
 */
#include "resolveaddressdialog.h"
#include "cutil.h"
#include "ui_resolveaddressdialog.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "cmsg.h"
#include "commandnames.h"

ResolveAddressDialog::ResolveAddressDialog(CMsg *link, LogManager *logger, QWidget *parent)
    : CFlatDialog(QStringLiteral("resolve address"), parent, 0, 0, false)
    , ui(new Ui::ResolveAddressDialog)
    , m_link(link)
    , m_logger(logger)
    , m_handlers(this, m_wire,
                 {{"DD@01@86", UPLINK_HANDLER(ResolveAddressDialog::getRPAAdress), PageWire::Form().line(69)}})
    , m_wire(link, logger, staticMetaObject.className())
{
    ui->setupUi(m_content);
    connect(ui->buttonLocal, &QPushButton::clicked, this, &ResolveAddressDialog::on_buttonLocal_clicked);
    connect(ui->buttonPeer, &QPushButton::clicked, this, &ResolveAddressDialog::on_buttonPeer_clicked);
    ui->lineEditPeerIdentityAddress->setFieldTitle(ui->labelRPAAddress->text());
    ui->lineEditPeerIdentityAddress->setAddrType(QStringLiteral("17"), QStringLiteral("00:00:00:00:00:00"),
                                                 QStringLiteral("[0-9a-fA-F:]*"));
    // With no link the dialog subscribes to nothing, so no answer can ever fill its fields.
    if (m_link)
        m_link->router().subscribe(UplinkRouter::Rank::Dialog, &CMsg::sig_rcvGapMsg, this,
                                   &ResolveAddressDialog::onRcvMsg);
}

ResolveAddressDialog::~ResolveAddressDialog()
{
    delete ui;
}

void ResolveAddressDialog::on_buttonLocal_clicked()
{
    const ButtonHold::Click click(ui->buttonLocal);
    // A click that reports itself held sends no request.
    if (click.held())
        return;
    requestAddress(CCommand::LOCAL_RPA);
}

void ResolveAddressDialog::on_buttonPeer_clicked()
{
    const ButtonHold::Click click(ui->buttonPeer);
    if (click.held())
        return;
    requestAddress(CCommand::PEER_RPA);
}

void ResolveAddressDialog::requestAddress(int operation)
{
    // Nothing is sent unless the typed identity address is accepted; the label text names the
    // field in what the user is told.
    if (!ui->lineEditPeerIdentityAddress->acceptTyped(ui->labelRPAAddress->text()))
        return;
    // Any address type other than the text "public" is sent as random.
    const int addressType = ui->comboBoxAddressType->currentText() == QLatin1String("public") ? CCommand::PUBLIC
                                                                                              : CCommand::RANDOM;
    const QMap<QString, QVariant> fields{{QStringLiteral("op_type"), operation},
                                         {QStringLiteral("peer_addr_type"), addressType},
                                         {QStringLiteral("peer_addr"), ui->lineEditPeerIdentityAddress->getValue()}};
    m_wire.send(QString::fromLatin1(CMD_RESOLVABLE_ADDRESS_READ), fields);
}

void ResolveAddressDialog::onRcvMsg(QByteArray frame)
{
    m_handlers.dispatch(frame);
}

void ResolveAddressDialog::getRPAAdress(const PageWire::Uplink &uplink)
{
    const QByteArray address = uplink.value(QStringLiteral("rpa_addr"));
    // The address bytes are reversed before they are shown as colon-separated hex.
    const QString text = CUtil::colonHex(address, CUtil::Reversed);
    const QByteArray operation = uplink.value(QStringLiteral("op_type"));
    // An op_type that is missing or not exactly one byte leaves both fields unchanged.
    if (operation.size() != 1)
        return;
    // An op_type byte that is neither local nor peer is ignored.
    if (operation.at(0) == CCommand::LOCAL_RPA)
        ui->lineEditLocalAddress->setText(text);
    else if (operation.at(0) == CCommand::PEER_RPA)
        ui->lineEditPeerAddress->setText(text);
}
