/*
 * Configures the shared CTestModePage for the IDT radio test. The constructor fills in the command
 * names and table columns, hands over the page's widgets and limits each input box; after that,
 * the base class drives starting, setting, sending and receiving. The base calls the overrides
 * back: the check functions return the problems to show for each action, the field functions turn
 * the boxes into named values for each command, and rxRowTexts turns a received packet's fields
 * into a table row.
 */
#include "cidtwidget.h"
#include "ui_cidtwidget.h"

#include "cmsg.h"
#include "commandnames.h"
#include "testmodeinput.h"

namespace {
// Highest channel number, used by both the number box and checkSetInput.
constexpr qint64 ChannelMax = 159;
} // namespace

CIDTwidget::CIDTwidget(CMsg *link, LogManager *logger, QWidget *parent)
    : CTestModePage(link, logger, parent)
    , ui(new Ui::CIDTwidget)
{
    ui->setupUi(this);

    Texts texts;
    texts.mode = QStringLiteral("IDT");
    texts.layer = 0x0A;
    texts.startMode = QString::fromLatin1(CMD_START_IDT_MODE);
    texts.stopMode = QString::fromLatin1(CMD_STOP_IDT_MODE);
    texts.setParameters = QString::fromLatin1(CMD_IDT_SET_PARAMETERS);
    texts.transmit = QString::fromLatin1(CMD_IDT_TRANSMIT_DATA);
    texts.startReceive = QString::fromLatin1(CMD_IDT_START_RECEIVE);
    texts.stopReceive = QString::fromLatin1(CMD_IDT_STOP_RECEIVE);
    texts.stopTransmit = QString::fromLatin1(CMD_IDT_STOP_TRANSMIT);
    texts.startButton = QStringLiteral("Start IDT Mode");
    texts.stopButton = QStringLiteral("Stop IDT Mode");
    texts.columns = QStringList{QStringLiteral("Timestamp"), QStringLiteral("Length(Hex)"), QStringLiteral("Data(Hex)")};

    Controls controls;
    controls.start = ui->btn_startidt;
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
    controls.payload = ui->edit_data;
    controls.table = ui->tableWidget_rxinfo;
    // Only the access address is frozen while the mode runs; channel and power stay editable for
    // Set.
    controls.lockedWhileRunning = {ui->edit_address};

    using namespace TestModeInput;
    // Eight hex digits, read as a 32-bit value in startModeFields.
    setPattern(ui->edit_address, QStringLiteral("[a-fA-F0-9]{8}"));
    addNumberBox(ui->edit_channel, ui->label_channelNum, 0, ChannelMax);
    addNumberBox(ui->edit_txpower, ui->label_txpower, TxPowerMin, TxPowerMax);
    // Two hex digits; checkTxInput further limits the value to FB.
    setPattern(ui->edit_length, QStringLiteral("[a-fA-F0-9]{2}"));
    addNumberBox(ui->edit_repeattime, ui->label_repattime, 1, MostU32);
    addNumberBox(ui->edit_repeatinterval, ui->label_repeatinterval, RepeatIntervalMin, MostU32);

    setUpPage(controls, texts);
    if (link) {
        // Received IDT messages and dropped ones both go to the base page at TestMode rank.
        link->router().subscribe(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvIDTMsg, this, &CTestModePage::onRcvMsg);
        link->router().subscribeDrops(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvIDTMsg, this, &CTestModePage::onDropped);
    }
}

CIDTwidget::~CIDTwidget()
{
    delete ui;
}

void CIDTwidget::on_btn_startidt_clicked()
{
    toggleMode();
}

CTestModePage::Refusal CIDTwidget::checkSetInput() const
{
    Refusal refusal;
    // Empty fields are reported on their own. Range checks run only once every field is filled, so
    // a box never gets both messages.
    if (ui->edit_channel->text().isEmpty())
        refusal.add(ui->edit_channel, QStringLiteral("channel num is empty \n"));
    if (ui->edit_txpower->text().isEmpty())
        refusal.add(ui->edit_txpower, QStringLiteral("tx power is empty \n"));
    if (!refusal.isEmpty())
        return refusal;
    if (!isWholeIn(ui->edit_channel->text(), 0, ChannelMax))
        refusal.add(ui->edit_channel, QStringLiteral("channel num is out of range (0~159) \n"));
    checkTxPowerRange(refusal, ui->edit_txpower);
    return refusal;
}

CTestModePage::Refusal CIDTwidget::checkModeInput() const
{
    Refusal refusal;
    if (ui->edit_address->text().isEmpty())
        refusal.add(ui->edit_address, QStringLiteral("access address is empty \n"));
    // Starting the mode sends the channel too, so the Set checks are added here.
    refusal += checkSetInput();
    return refusal;
}

CTestModePage::Refusal CIDTwidget::checkTxInput() const
{
    Refusal refusal;
    // The length is masked to a byte: "FB" (251) passes and "FC" (252) is refused. It is only
    // checked, because transmitFields sends the payload's real size.
    if (ui->edit_length->text().isEmpty())
        refusal.add(ui->edit_length, QStringLiteral("Length is empty \n"));
    else if ((toU32(ui->edit_length->text(), 16) & 0xFF) > 0xFB)
        refusal.add(ui->edit_length, QStringLiteral("Length is out of range (00~FB) \n"));
    if (ui->edit_data->text().isEmpty())
        refusal.add(ui->edit_data, QStringLiteral("Data is empty \n"));
    else if (!isHexText(ui->edit_data->text()))
        refusal.add(ui->edit_data, QStringLiteral("Data is out range (0~9,a~f,A~F) \n"));
    // Repeat time must be at least 1 and fit in 32 bits.
    if (ui->edit_repeattime->text().isEmpty())
        refusal.add(ui->edit_repeattime, QStringLiteral("Repeat time is empty \n"));
    else if (!isWholeIn(ui->edit_repeattime->text(), 1, TestModeInput::MostU32))
        refusal.add(ui->edit_repeattime, QStringLiteral("Repeat time is out of range (1~2^32-1) \n"));
    // The lower bound is RepeatIntervalMin, the same one the number box uses.
    if (ui->edit_repeatinterval->text().isEmpty())
        refusal.add(ui->edit_repeatinterval, QStringLiteral("Repeat interval is empty \n"));
    else if (!isWholeIn(ui->edit_repeatinterval->text(), RepeatIntervalMin, TestModeInput::MostU32))
        refusal.add(ui->edit_repeatinterval, QStringLiteral("Repeat interval is out of range (10~2^32-1) \n"));
    return refusal;
}

QMap<QString, QVariant> CIDTwidget::startModeFields() const
{
    // The address is read as hex. The channel is masked to one byte, and every accepted value up
    // to 159 fits.
    return {{QStringLiteral("Access Address"), toU32(ui->edit_address->text(), 16)},
            {QStringLiteral("Channel Num"), toU32(ui->edit_channel->text(), 10) & 0xFF}};
}

QMap<QString, QVariant> CIDTwidget::setParameterFields() const
{
    // Tx power is converted by txPowerByte and stored as an int.
    return {{QStringLiteral("Channel Num"), toU32(ui->edit_channel->text(), 10) & 0xFF},
            {QStringLiteral("Tx Power"), int(txPowerByte(ui->edit_txpower->text()))}};
}

QMap<QString, QVariant> CIDTwidget::transmitFields(const QByteArray &payload) const
{
    // Length is the byte count of the payload passed in, not the typed Length box.
    return {{QStringLiteral("Repeat Time"), toU32(ui->edit_repeattime->text(), 10)},
            {QStringLiteral("Repeat Interval"), toU32(ui->edit_repeatinterval->text(), 10)},
            {QStringLiteral("Length"), quint32(payload.size())},
            {QStringLiteral("Payload"), payload}};
}

QStringList CIDTwidget::rxRowTexts(const QMap<QString, QByteArray> &fields) const
{
    // Two cells, in the order of the columns that follow Timestamp: the Length and contain fields
    // as hex.
    return {hexText(fields.value(QStringLiteral("Length"))), hexText(fields.value(QStringLiteral("contain")))};
}
