/*
 * Runs the dialog that answers a peer's request for a credit-based channel on one connection. The
 * constructor shows the peer's values from the request map, sets the ranges of this side's edits
 * and starts the time-out. Accepting checks every edit and whether the local CID is already in
 * use, then sends the acceptance through the page's wire and emits the channel's settings for the
 * page to show. Reject, the close button, Escape and the time-out all lead to refuse, which sends
 * the refusal built here by hand. m_answered makes sure only one reply is ever sent.
 */
#include "ccreatecocreqdlg.h"
#include "ui_ccreatecocreqdlg.h"

#include "ccommand.h"
#include "cflatmessage.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cutil.h"
#include "logger.h"
#include "logmanager.h"
#include "unaskedwindow.h"

namespace {
// The refusal is built by hand: the acceptance's command with accept 0 and the
// connection index last.
const char RefusalName[] = "Reject Create COC Request";
// Layer and opcode of the hand-built refusal, shared by the frame that is sent and by
// refusalFrame.
const quint8 RefusalLayer = 0x04;
const quint8 RefusalOpcode = 0x07;
}

CCreateCOCReqDlg::CCreateCOCReqDlg(CMsg *link, LogManager *logger, QMap<QString, QString> &request,
                                   QString condix, QWidget *parent, int timeoutMs)
    : CFlatDialog(QStringLiteral("COC Connect Request"), parent, 0, 0, false)
    , ui(new Ui::CCreateCOCReqDlg)
    , m_condix(condix)
    , m_wire(link, logger, staticMetaObject.className(), quint8(condix.toUInt()))
    , m_timer(this)
{
    // The time-out starts counting when the dialog is constructed; when it fires, the request is
    // refused.
    m_timer.start(timeoutMs);
    ui->setupUi(m_content);
    setAttribute(Qt::WA_DeleteOnClose);

    ui->labelPeerCID->setText(request.value(QStringLiteral("peer_cid")));
    ui->labelPeerMPS->setText(request.value(QStringLiteral("peer_mps")));
    ui->labelPeerMTU->setText(request.value(QStringLiteral("peer_mtu")));
    ui->labelLocalPSM->setText(request.value(QStringLiteral("le_psm")));
    // The peer's values come from the link, so they are shown as plain text and never read as rich
    // text.
    for (QLabel *label : {ui->labelPeerCID, ui->labelPeerMPS, ui->labelPeerMTU, ui->labelLocalPSM})
        label->setTextFormat(Qt::PlainText);

    const QString length = QStringLiteral("2");
    // Each of this side's values goes out in two bytes; the local CID is limited to 64 through
    // 127, and the MTU and MPS to 23 through 2048.
    ui->lineEditLocalCID->setIntType(QStringLiteral("64"), QStringLiteral("127"), length, QString());
    ui->lineEditLocalCredits->setIntType(QStringLiteral("0"), QStringLiteral("65535"), length, QStringLiteral("255"));
    ui->lineEdiLocaltMTU->setIntType(QStringLiteral("23"), QStringLiteral("2048"), length, QString());
    ui->lineEditLocalMPS->setIntType(QStringLiteral("23"), QStringLiteral("2048"), length, QString());

    connect(ui->pushButtonReject, &QPushButton::clicked, this, &CCreateCOCReqDlg::on_pushButtonReject_clicked);
    connect(ui->pushButtonAccept, &QPushButton::clicked, this, &CCreateCOCReqDlg::on_pushButtonAccept_clicked);
    connect(&m_timer, &QTimer::timeout, this, &CCreateCOCReqDlg::on_timeOut);
    // The fields are filled in to accept: Enter in one of them accepts with
    // what they hold. Reject, the first button, would end the request; it
    // takes Enter only when it has the focus itself.
    ui->pushButtonAccept->setDefault(true);
    // The peer asks while the user may be typing elsewhere.
    UnaskedWindow::guard(this);
}

CCreateCOCReqDlg::~CCreateCOCReqDlg()
{
    delete ui;
}

quint16 CCreateCOCReqDlg::editValue(CValidateLineEdit *edit) const
{
    // The edit's text is parsed as hexadecimal, so 40 reads as 64; text that does not parse gives
    // 0.
    return quint16(edit->getValue().toUInt(nullptr, 16));
}

namespace {
// What a refusal without the dialog's edits carries.
constexpr quint16 RefusalCid = 64;
constexpr quint16 RefusalCredits = 255;
constexpr quint16 RefusalMtu = 23;
constexpr quint16 RefusalMps = 23;

// accept 0, peer CID, local CID, credits, MTU, MPS, connection index
QByteArray refusalOf(quint16 peerCid, quint16 localCid, quint16 credits, quint16 mtu, quint16 mps, uint condix)
{
    // The first byte is accept, set to 0, followed by five two-byte fields and a one-byte
    // connection index: 12 bytes in all.
    QByteArray payload(1, '\0');
    payload += CUtil::valueToArray(0, peerCid, 2);
    payload += CUtil::valueToArray(0, localCid, 2);
    payload += CUtil::valueToArray(0, credits, 2);
    payload += CUtil::valueToArray(0, mtu, 2);
    payload += CUtil::valueToArray(0, mps, 2);
    payload += CUtil::valueToArray(0, condix, 1);
    return payload;
}
} // namespace

QByteArray CCreateCOCReqDlg::refusalPayload()
{
    // A refusal sets up no channel: an edit holding what could not be sent
    // (a refusal may come from the time-out, with nobody to tell) gives the
    // value a refusal without the dialog carries.
    const auto value = [this](CValidateLineEdit *edit, quint16 fallback) {
        // An edit whose text isAcceptable turns down falls back to the fixed refusal value, so a
        // time-out over half-typed edits still sends a complete refusal.
        return edit->isAcceptable() ? editValue(edit) : fallback;
    };
    // The peer CID is read back from its label as decimal text, unlike the edits, which hold hex.
    return refusalOf(quint16(ui->labelPeerCID->text().toUInt()), value(ui->lineEditLocalCID, RefusalCid),
                     value(ui->lineEditLocalCredits, RefusalCredits), value(ui->lineEdiLocaltMTU, RefusalMtu),
                     value(ui->lineEditLocalMPS, RefusalMps), m_condix.toUInt());
}

QByteArray CCreateCOCReqDlg::refusalFrame()
{
    return CCommand::downlinkFrame(RefusalLayer, RefusalOpcode, refusalPayload());
}

void CCreateCOCReqDlg::sendRefusal(const PageWire &wire, quint16 peerCid, quint8 condix)
{
    // No dialog is involved here, so every setting is the fixed refusal value, the same frame
    // refuse sends when none of the edits is acceptable.
    wire.sendFrame(QLatin1String(RefusalName), RefusalLayer, RefusalOpcode,
                   refusalOf(peerCid, RefusalCid, RefusalCredits, RefusalMtu, RefusalMps, condix),
                   PageWire::Answer().withSuccess());
}

void CCreateCOCReqDlg::refuse()
{
    // Whichever path comes second, such as a second click, Escape or the time-out, sends nothing
    // more.
    if (m_answered)
        return;
    m_answered = true;
    // Stopping the timer keeps it from firing a later reject on a dialog that has already been
    // answered.
    m_timer.stop();
    m_wire.sendFrame(QLatin1String(RefusalName), RefusalLayer, RefusalOpcode, refusalPayload(),
                     PageWire::Answer().withSuccess());
}

void CCreateCOCReqDlg::on_pushButtonReject_clicked()
{
    refuse();
    // This calls the QDialog base rather than this class's reject override, which leads back here
    // and would recurse; closing also deletes the dialog.
    QDialog::reject();
}

void CCreateCOCReqDlg::on_closeClicked()
{
    on_pushButtonReject_clicked();
}

void CCreateCOCReqDlg::on_timeOut()
{
    on_pushButtonReject_clicked();
}

void CCreateCOCReqDlg::reject()
{
    // Escape arrives here, and the close button and the time-out take the same path, so each of
    // them refuses before the dialog closes.
    on_pushButtonReject_clicked();
}

void CCreateCOCReqDlg::on_pushButtonAccept_clicked()
{
    if (m_answered)
        return;
    // A refusal box leaves the dialog for the value to be put right; its
    // time-out may end it meanwhile, so nothing of it is read after a box.
    const std::pair<QLabel *, CValidateLineEdit *> edits[] = {{ui->label_11, ui->lineEditLocalCID},
                                                             {ui->label_14, ui->lineEditLocalCredits},
                                                             {ui->label_12, ui->lineEdiLocaltMTU},
                                                             {ui->label_13, ui->lineEditLocalMPS}};
    for (const auto &edit : edits) {
        // The first edit that fails acceptTyped ends the attempt with nothing sent and m_answered
        // still false, so the user can try again or the time-out can refuse.
        if (!edit.second->acceptTyped(edit.first->text()))
            return;
    }
    const quint16 localCid = editValue(ui->lineEditLocalCID);
    const QString key = QString::number(localCid);
    // If no callback has been set, every local CID is treated as free.
    if (m_cidInUse && m_cidInUse(key)) {
        const QString why = QStringLiteral("Local CID %1 is already in use on this connection; choose another.").arg(key);
        m_wire.log(why, LogLevel::Error);
        // The dialog stays for another CID; its time-out may end it meanwhile.
        CFlatMessage::information(this, QStringLiteral("ERROR"), why);
        return;
    }
    // The dialog is marked answered before sending, so a failed send is not followed by a refusal
    // from Reject or the time-out.
    m_answered = true;
    m_timer.stop();

    const quint16 credits = editValue(ui->lineEditLocalCredits);
    const quint16 mtu = editValue(ui->lineEdiLocaltMTU);
    const quint16 mps = editValue(ui->lineEditLocalMPS);
    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("accept"), QStringLiteral("1"));
    // The map keeps numbers for the wire; the text map built from it gives the page the same
    // values as decimal strings.
    fields.insert(QStringLiteral("condix"), int(m_condix.toUInt()));
    fields.insert(QStringLiteral("peer_cid"), int(ui->labelPeerCID->text().toUInt()));
    fields.insert(QStringLiteral("local_cid"), int(localCid));
    fields.insert(QStringLiteral("local_credits"), int(credits));
    fields.insert(QStringLiteral("mtu"), int(mtu));
    fields.insert(QStringLiteral("mps"), int(mps));
    fields.insert(QStringLiteral("local_psm"), int(ui->labelLocalPSM->text().toUInt()));
    QMap<QString, QString> text;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        text.insert(it.key(), it.value().toString());

    // A failed send closes the dialog without emitting the channel, so no page shows a channel the
    // peer was never told about.
    if (!m_wire.send(QLatin1String(CMD_ACCEPT_CREATE_COC_REQUEST), fields)) {
        QDialog::reject();
        return;
    }
    ChannelInfo channel;
    channel.psmKeys = {QStringLiteral("PSM")};
    channel.psmValues.insert(QStringLiteral("PSM"), text.value(QStringLiteral("local_psm")));
    channel.localKeys = {QStringLiteral("MTU"), QStringLiteral("MPS"), QStringLiteral("Initial Credits"),
                         QStringLiteral("Consumed Credits"), QStringLiteral("Remaining Credits")};
    channel.remoteKeys = channel.localKeys;
    channel.localValues = {{QStringLiteral("MTU"), text.value(QStringLiteral("mtu"))},
                           {QStringLiteral("MPS"), text.value(QStringLiteral("mps"))},
                           {QStringLiteral("Initial Credits"), text.value(QStringLiteral("local_credits"))},
                           {QStringLiteral("Consumed Credits"), QStringLiteral("0")},
                           {QStringLiteral("Remaining Credits"), text.value(QStringLiteral("local_credits"))}};
    // The request does not carry the peer's credits, so its three credit rows show a placeholder.
    const QString unknown = QStringLiteral("xxx");
    channel.remoteValues = {{QStringLiteral("MTU"), ui->labelPeerMTU->text()},
                            {QStringLiteral("MPS"), ui->labelPeerMPS->text()},
                            {QStringLiteral("Initial Credits"), unknown},
                            {QStringLiteral("Consumed Credits"), unknown},
                            {QStringLiteral("Remaining Credits"), unknown}};
    // The channel is keyed by the local CID in decimal, the same key the in-use check tested.
    emit receiveCOCRequest(key, channel, text);
    accept();
}
