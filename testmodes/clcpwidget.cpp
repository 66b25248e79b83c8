/*
 * Configures the shared CTestModePage for the LCP radio test, adding a frequency, a CRC init and a
 * packet header to the usual page flow. The constructor hides the mode combo box, fills in the
 * command names and four table columns, hands the widgets to the base page and limits each input
 * box. The check overrides return the problems for starting, setting and sending. The field
 * overrides turn the boxes into named values, and starting the mode reuses the Set fields plus the
 * protocol mode, access address and CRC init.
 */
#include "clcpwidget.h"
#include "ui_clcpwidget.h"

#include "cmsg.h"
#include "commandnames.h"
#include "testmodeinput.h"

namespace {
// Frequency limits in MHz, used by both the number box and checkSetInput.
constexpr qint64 FrequencyMin = 2360; // MHz
constexpr qint64 FrequencyMax = 2520;
// Highest channel index, so indexes run from 0 to 39.
constexpr qint64 ChannelMax = 39;
} // namespace

CLCPwidget::CLCPwidget(CMsg *link, LogManager *logger, QWidget *parent)
    : CTestModePage(link, logger, parent)
    , ui(new Ui::CLCPwidget)
{
    ui->setupUi(this);
    // Never read: startModeFields always sends protocol mode 2.
    ui->comboBox_mode->hide();

    Texts texts;
    texts.mode = QStringLiteral("LCP");
    texts.layer = 0x09;
    texts.startMode = QString::fromLatin1(CMD_START_LCP_MODE);
    texts.stopMode = QString::fromLatin1(CMD_STOP_LCP_MODE);
    texts.setParameters = QString::fromLatin1(CMD_LCP_SET_PARAMETERS);
    texts.transmit = QString::fromLatin1(CMD_LCP_TRANSMIT_DATA);
    texts.startReceive = QString::fromLatin1(CMD_LCP_START_RECEIVE);
    texts.stopReceive = QString::fromLatin1(CMD_LCP_STOP_RECEIVE);
    texts.stopTransmit = QString::fromLatin1(CMD_LCP_STOP_TRANSMIT);
    texts.startButton = QStringLiteral("Start LCP Mode");
    texts.stopButton = QStringLiteral("Stop LCP Mode");
    texts.columns = QStringList{QStringLiteral("Timestamp"), QStringLiteral("Header(Hex)"), QStringLiteral("Length(Hex)"),
                                QStringLiteral("Payload(Hex)")};

    Controls controls;
    controls.start = ui->btn_startlcp;
    controls.set = ui->btn_set;
    controls.send = ui->btn_send;
    controls.startRx = ui->btn_startrx;
    controls.clearRx = ui->btn_clearrx;
    controls.tx = ui->groupBox_tx;
    controls.rx = ui->groupBox_rx;
    controls.txNum = ui->edit_txnum;
    controls.rxNum = ui->edit_rxnum;
    controls.rxMissing = ui->label_rxMissing;
    controls.repeatTime = ui->edit_repeattime;
    controls.repeatInterval = ui->edit_repeatinterval;
    controls.length = ui->edit_length;
    controls.payload = ui->edit_payload;
    controls.table = ui->tableWidget_rxinfo;
    // The address and CRC init are frozen while the mode runs; frequency, channel and power can
    // still change through Set.
    controls.lockedWhileRunning = {ui->edit_address, ui->edit_crc};

    using namespace TestModeInput;
    setPattern(ui->edit_address, QStringLiteral("[a-fA-F0-9]{8}"));
    // Six hex digits, a 24-bit value read by startModeFields.
    setPattern(ui->edit_crc, QStringLiteral("[a-fA-F0-9]{6}"));
    addNumberBox(ui->edit_frequency, ui->label_frequency, FrequencyMin, FrequencyMax);
    addNumberBox(ui->edit_channel, ui->label_channelindex, 0, ChannelMax);
    addNumberBox(ui->edit_txpower, ui->label_txpower, TxPowerMin, TxPowerMax);
    // Header and length each take two hex digits, one byte.
    setPattern(ui->edit_header, QStringLiteral("[0-9a-fA-F]{2}"));
    setPattern(ui->edit_length, QStringLiteral("[0-9a-fA-F]{2}"));
    addNumberBox(ui->edit_repeattime, ui->label_repattime, 1, MostU32);
    addNumberBox(ui->edit_repeatinterval, ui->label_repeatinterval, RepeatIntervalMin, MostU32);

    setUpPage(controls, texts);
    if (link) {
        // Received LCP messages and dropped ones both go to the base page at TestMode rank.
        link->router().subscribe(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvLCPMsg, this, &CTestModePage::onRcvMsg);
        link->router().subscribeDrops(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvLCPMsg, this, &CTestModePage::onDropped);
    }
}

CLCPwidget::~CLCPwidget()
{
    delete ui;
}

void CLCPwidget::on_btn_startlcp_clicked()
{
    toggleMode();
}

CTestModePage::Refusal CLCPwidget::checkSetInput() const
{
    Refusal refusal;
    // Empty fields are reported alone; range checks run only once all three are filled.
    if (ui->edit_frequency->text().isEmpty())
        refusal.add(ui->edit_frequency, QStringLiteral("frequency is empty \n"));
    if (ui->edit_channel->text().isEmpty())
        refusal.add(ui->edit_channel, QStringLiteral("channel index is empty \n"));
    if (ui->edit_txpower->text().isEmpty())
        refusal.add(ui->edit_txpower, QStringLiteral("tx power is empty \n"));
    if (!refusal.isEmpty())
        return refusal;
    // For example, 2450 passes, while 2359 and 2521 are refused.
    if (!isWholeIn(ui->edit_frequency->text(), FrequencyMin, FrequencyMax))
        refusal.add(ui->edit_frequency, QStringLiteral("frequency is out of range (2360~2520) \n"));
    if (!isWholeIn(ui->edit_channel->text(), 0, ChannelMax))
        refusal.add(ui->edit_channel, QStringLiteral("channel index is out of range (0~39) \n"));
    checkTxPowerRange(refusal, ui->edit_txpower);
    return refusal;
}

CTestModePage::Refusal CLCPwidget::checkModeInput() const
{
    Refusal refusal;
    if (ui->edit_address->text().isEmpty())
        refusal.add(ui->edit_address, QStringLiteral("access address is empty \n"));
    if (ui->edit_crc->text().isEmpty())
        refusal.add(ui->edit_crc, QStringLiteral("crc init is empty \n"));
    // The Set fields go out with the start command, so they are checked here too.
    refusal += checkSetInput();
    return refusal;
}

CTestModePage::Refusal CLCPwidget::checkTxInput() const
{
    Refusal refusal;
    // The header is only checked for being empty; its pattern already limits it to two hex digits.
    if (ui->edit_header->text().isEmpty())
        refusal.add(ui->edit_header, QStringLiteral("Header is empty \n"));
    // The length is masked to a byte: "FD" (253) passes and "FE" (254) is refused. The value sent
    // is the payload's own size instead.
    if (ui->edit_length->text().isEmpty())
        refusal.add(ui->edit_length, QStringLiteral("Length is empty \n"));
    else if ((toU32(ui->edit_length->text(), 16) & 0xFF) > 0xFD)
        refusal.add(ui->edit_length, QStringLiteral("length is out of range (00~FD) \n"));
    if (ui->edit_payload->text().isEmpty())
        refusal.add(ui->edit_payload, QStringLiteral("Payload is empty \n"));
    else if (!isHexText(ui->edit_payload->text()))
        refusal.add(ui->edit_payload, QStringLiteral("Payload is out range (0~9,a~f,A~F) \n"));
    // Repeat time must be at least 1 and fit in 32 bits.
    if (ui->edit_repeattime->text().isEmpty())
        refusal.add(ui->edit_repeattime, QStringLiteral("Repeat time is empty \n"));
    else if (!isWholeIn(ui->edit_repeattime->text(), 1, TestModeInput::MostU32))
        refusal.add(ui->edit_repeattime, QStringLiteral("repeat time is out of range (1~2^32-1) \n"));
    if (ui->edit_repeatinterval->text().isEmpty())
        refusal.add(ui->edit_repeatinterval, QStringLiteral("Repeat interval is empty \n"));
    else if (!isWholeIn(ui->edit_repeatinterval->text(), RepeatIntervalMin, TestModeInput::MostU32))
        refusal.add(ui->edit_repeatinterval, QStringLiteral("repeat interval is out of range (10~2^32-1) \n"));
    return refusal;
}

QMap<QString, QVariant> CLCPwidget::startModeFields() const
{
    // Starts from the Set fields, so a mode start also sends frequency, channel and power; the
    // inserts add the rest under their own keys.
    QMap<QString, QVariant> fields = setParameterFields();
    fields.insert(QStringLiteral("Protocol Mode"), 2);
    fields.insert(QStringLiteral("Access Address"), toU32(ui->edit_address->text(), 16));
    // CRC init is read as hex, at most FFFFFF from its six digits.
    fields.insert(QStringLiteral("Crc Init"), toU32(ui->edit_crc->text(), 16));
    return fields;
}

QMap<QString, QVariant> CLCPwidget::setParameterFields() const
{
    // Frequency goes as typed, the channel index is masked to a byte, and power is converted by
    // txPowerByte.
    return {{QStringLiteral("Frequency"), toU32(ui->edit_frequency->text(), 10)},
            {QStringLiteral("Channel Index"), toU32(ui->edit_channel->text(), 10) & 0xFF},
            {QStringLiteral("Tx Power"), int(txPowerByte(ui->edit_txpower->text()))}};
}

QMap<QString, QVariant> CLCPwidget::transmitFields(const QByteArray &payload) const
{
    return {{QStringLiteral("Repeat Time"), toU32(ui->edit_repeattime->text(), 10)},
            {QStringLiteral("Repeat Interval"), toU32(ui->edit_repeatinterval->text(), 10)},
            {QStringLiteral("Header"), toU32(ui->edit_header->text(), 16) & 0xFF},
            {QStringLiteral("Length"), quint32(payload.size())},
            {QStringLiteral("Payload"), payload}};
}

QStringList CLCPwidget::rxRowTexts(const QMap<QString, QByteArray> &fields) const
{
    // Three cells, in the order of the columns that follow Timestamp, each field shown as hex.
    return {hexText(fields.value(QStringLiteral("Header"))), hexText(fields.value(QStringLiteral("Length"))),
            hexText(fields.value(QStringLiteral("contain")))};
}
