/*
 * Runs the shared part of a radio test page: it checks what was typed, sends start, stop, set,
 * transmit and receive commands through m_wire, and shows acknowledged transmit counts and
 * received packets. setUpPage must run first, since it stores the controls and texts every other
 * method reads and connects the page's signals to its own slots. Buttons emit signals whose slots
 * call onSendMsg, which binds each command to an acknowledgement handler such as txAckProc,
 * modeAckProc, rxAckProc or stopTransmitAnswered. The flags m_isModeRunning, m_isTxRunning and
 * m_isRxRunning, the run counters and the watchdog m_txTimer are shared by the button handlers,
 * the acknowledgement handlers and resetDialog. Subclasses supply the input checks and the fields
 * of each command.
 */
#include "ctestmodepage.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cmsg.h"
#include "columnfitter.h"
#include "cutil.h"
#include "inputrefusal.h"
#include "numbervalidator.h"
#include "typedbytes.h"
#include "logger.h"
#include "logmanager.h"
#include "testmodeinput.h"
#include "textfit.h"
#include "uplinkbatch.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

// RunningLook marks a button whose action is under way, NormalLook an idle one, and
// UnavailableLook a group that is switched off.
const char CTestModePage::RunningLook[] = "background-color:rgb(24,158,222);color:rgb(255,255,255)";
const char CTestModePage::NormalLook[] = "background-color:rgb(220,220,220);color:rgb(0,0,0)";
const char CTestModePage::UnavailableLook[] = "background-color:rgb(228,228,228);color:rgb(180,180,180)";
const char CTestModePage::PressedLook[] =
    "QPushButton:pressed{background-color:rgb(24,158,222); color:rgb(255,255,255) }";

namespace {
// The static timer starts on the first call, so every reading counts from one shared origin and
// the readings can be compared with each other.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

// m_clock reads monotonicMs, so m_lastTick and the time-out check in isTxTimeOut measure against
// the same clock.
CTestModePage::CTestModePage(CMsg *link, LogManager *logger, QWidget *parent)
    : TestModePage(parent)
    , m_msg(link)
    , m_logger(logger)
    , m_msgMap(this, m_wire)
    , m_wire(link, logger, staticMetaObject.className())
    , m_clock(&monotonicMs)
{
}

CTestModePage::~CTestModePage() = default;

// Connecting a second time would make each emission run its slot twice, so this is called once per
// page.
void CTestModePage::setUpPage(const Controls &controls, const Texts &texts)
{
    m_ui = controls;
    m_texts = texts;
    m_rxMissing.setLabel(m_ui.rxMissing);
    for (QPushButton *button : {m_ui.set, m_ui.send, m_ui.clearRx})
        button->setStyleSheet(QString::fromLatin1(PressedLook));
    // The counts keep room for seven digits from the start: a count that
    // grew the box would push the table aside while packets arrive.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        TextFit::keepWhole(edit, edit == m_ui.rxNum || edit == m_ui.txNum ? QStringLiteral("0000000") : QString());
    // initRxTable reads m_texts.columns, so it must come after m_texts is stored.
    initRxTable();
    initMsgMap();

    // Sender and receiver are the same object on one thread, so each emit runs its slot at once,
    // before the emitting line returns.
    connect(this, &CTestModePage::sig_send_msg, this, &CTestModePage::onSendMsg);
    connect(this, &CTestModePage::sig_send_cmd, this, &CTestModePage::onSendCmd);
    connect(this, &CTestModePage::sig_receive_data_display, this, &CTestModePage::onRcvDataDisplay);
    connect(this, &CTestModePage::sig_start_mode, this, &CTestModePage::onStartMode);
    connect(this, &CTestModePage::sig_stop_mode, this, &CTestModePage::onStopMode);
    connect(this, &CTestModePage::sig_stop_tx, this, &CTestModePage::onStopTX);
    connect(this, &CTestModePage::sig_stop_rx, this, &CTestModePage::onStopRX);
    connect(this, &CTestModePage::sig_start_tx, this, &CTestModePage::onStartTX);
    connect(this, &CTestModePage::sig_start_rx, this, &CTestModePage::onStartRX);
    connect(this, &CTestModePage::sig_tx_progress, this, &CTestModePage::onTxProgress);
    connect(&m_txTimer, &QTimer::timeout, this, &CTestModePage::onTxTimeOut);

    // Both groups stay off until a mode is started.
    setRxGroupEnabled(false);
    setTxGroupEnabled(false);
}

// The box is recorded with its title and field so acceptNumbers can name it later. The validator
// shows the expected input while the user types.
void CTestModePage::addNumberBox(QLineEdit *edit, const QLabel *title, qint64 min, qint64 max)
{
    const NumberField field = TestModeInput::wholeNumber(min, max);
    NumberValidator::install(edit, [edit, field] { return field.expectedInput(edit->text()); });
    m_numberBoxes.append({edit, title, field});
}

void CTestModePage::initRxTable()
{
    QTableWidget *table = m_ui.table;
    table->setColumnCount(m_texts.columns.size());
    table->setHorizontalHeaderLabels(m_texts.columns);
    QFont font = table->horizontalHeader()->font();
    font.setPointSize(12);
    // In Qt's font weight scale, 75 is bold.
    font.setWeight(75);
    table->horizontalHeader()->setFont(font);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The first column, the time, gets 100 and each middle column 70. The last column gets no
    // width because it stretches. With five titles the widths are {100, 70, 70, 70}.
    QVector<int> widths{100};
    for (int column = 1; column + 1 < m_texts.columns.size(); ++column)
        widths << 70;
    // The page gives the table the room its titles need rather than scroll
    // a title out of sight.
    ColumnFitter::attach(table, widths, ColumnFitter::TitlesOnly, ColumnFitter::StretchLast)->holdViewWidth();
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only column 0 gets items here. addRxRow creates the items for every column as packets
    // arrive.
    table->setRowCount(RxRows);
    for (int row = 0; row < RxRows; ++row) {
        auto *item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
    }
}

void CTestModePage::initMsgMap()
{
    // The layer becomes two uppercase hex digits: layer 5 gives "05" and the key "DD@05@05", and
    // layer 26 gives "1A".
    const QString layer = QStringLiteral("%1").arg(m_texts.layer, 2, 16, QLatin1Char('0')).toUpper();
    // A received packet is parsed, not logged: they come at the rate of the radio.
    m_msgMap.add(QStringLiteral("DD@%1@05").arg(layer), UPLINK_HANDLER(CTestModePage::receiveDataProc),
                 PageWire::Form().noStatus().unlogged());
}

void CTestModePage::log(const QString &text, int level) const
{
    m_wire.log(text, level);
}

// --- conversions and checks shared by both pages ---

quint32 CTestModePage::toU32(const QString &text, int base)
{
    // Text that fails to parse, including empty text, reads as 0. For example "12x" in base 10
    // gives 0, and "ff" in base 16 gives 255.
    bool ok = false;
    const quint32 value = text.toUInt(&ok, base);
    return ok ? value : 0;
}

bool CTestModePage::isHexText(const QString &text)
{
    return TypedBytes::isDigits(text);
}

QByteArray CTestModePage::payloadBytes(const QString &text, int length)
{
    // Cutting to 2*length digits keeps the result at no more than length bytes. With an odd digit
    // count there are at most length-1 pairs plus the one trailing byte.
    const QString digits = text.left(2 * length);
    QByteArray bytes = CUtil::hexPairBytes(digits);
    // "abc" has always gone out as ab 0c.
    if (digits.size() % 2 != 0)
        bytes += CUtil::hexBytes(digits.right(1));
    // Short input is padded with zero bytes up to length. For example "abc" with length 3 gives ab
    // 0c 00.
    return bytes + QByteArray(qMax(0, length - bytes.size()), '\0');
}

qint8 CTestModePage::txPowerByte(const QString &text)
{
    // Only the low eight bits are kept and read as signed. "-20" gives 0xEC, which reads back as
    // -20. "200" gives 0xC8, which reads as -56. A non-number gives 0.
    return qint8(quint8(text.toInt() & 0xFF));
}

bool CTestModePage::isWholeIn(const QString &text, qint64 min, qint64 max)
{
    return TestModeInput::wholeNumber(min, max).isAcceptable(text);
}

void CTestModePage::checkTxPowerRange(Refusal &refusal, QLineEdit *box)
{
    if (!isWholeIn(box->text(), TestModeInput::TxPowerMin, TestModeInput::TxPowerMax))
        refusal.add(box, QStringLiteral("tx power is out of range (-20~7) \n"));
}

QString CTestModePage::hexText(const QByteArray &bytes)
{
    return CUtil::hexText(bytes).toUpper();
}

// The box of the first line added is kept as the one to focus. Later lines only add text, and each
// line carries its own newline.
void CTestModePage::Refusal::add(QLineEdit *box, const QString &line)
{
    if (m_text.isEmpty())
        m_box = box;
    m_text += line;
}

CTestModePage::Refusal &CTestModePage::Refusal::operator+=(const Refusal &more)
{
    // Merging follows the same rule as add: the focus box comes from whichever refusal had text
    // first.
    if (m_text.isEmpty())
        m_box = more.m_box;
    m_text += more.m_text;
    return *this;
}

// The method returns true when something was refused, so callers write "|| showInputError(...)" to
// stop.
bool CTestModePage::showInputError(const Refusal &refusal)
{
    if (refusal.isEmpty())
        return false;
    // The message box is modal and runs an event loop, so the edit may be deleted before it
    // closes. The QPointer turns null if that happens.
    const QPointer<QLineEdit> box = refusal.box();
    CFlatMessage::information(this, QStringLiteral("ERROR"), refusal.text());
    // As every refusal does, the box the first line is about is handed back.
    if (box && box->isEnabled()) {
        box->activateWindow();
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
    }
    return true;
}

// "+5" or "2402.5" read as a number out of range would be told the range it
// is in; the number rule names what the box does not take instead.
bool CTestModePage::acceptNumbers(bool transmitGroup)
{
    // When transmitGroup is true only boxes inside the transmit group are checked, and when false
    // only the others. Empty text passes here and is left to the subclass checks.
    for (const NumberBox &box : qAsConst(m_numberBoxes)) {
        if (m_ui.tx->isAncestorOf(box.edit) != transmitGroup)
            continue;
        const QString text = box.edit->text();
        if (text.isEmpty() || box.field.isNumber(text))
            continue;
        // The scan ends at the first box whose text is not a number at all, returning what
        // InputRefusal::tell returns.
        return InputRefusal::tell(box.edit, box.title->text(), text, box.field.expectedInput(text));
    }
    return true;
}

// --- looks ---

void CTestModePage::setButtonState(QPushButton *button, bool on, const QString &textOn, const QString &textOff)
{
    // The text and the look change together, so a button's text always matches its colour.
    button->setText(on ? textOn : textOff);
    button->setStyleSheet(QString::fromLatin1(on ? RunningLook : NormalLook));
}

void CTestModePage::setRxGroupEnabled(bool enabled)
{
    m_ui.rx->setEnabled(enabled);
    m_ui.startRx->setStyleSheet(QString::fromLatin1(enabled ? NormalLook : UnavailableLook));
}

void CTestModePage::setTxGroupEnabled(bool enabled)
{
    m_ui.tx->setEnabled(enabled);
    m_ui.send->setStyleSheet(QString::fromLatin1(enabled ? NormalLook : UnavailableLook));
}

void CTestModePage::setLockedEditsEnabled(bool enabled)
{
    // These edits hold values the running mode depends on, so they are off while it runs.
    for (QLineEdit *edit : qAsConst(m_ui.lockedWhileRunning))
        edit->setEnabled(enabled);
}

// --- mode ---

void CTestModePage::toggleMode()
{
    const ButtonHold::Click click(m_ui.start);
    // A click that ButtonHold reports as held is ignored.
    if (click.held())
        return;
    // Input is checked only when starting a mode; stopping always goes through.
    if (!m_isModeRunning && (!acceptNumbers(false) || showInputError(checkModeInput())))
        return;
    m_isModeRunning = !m_isModeRunning;
    setButtonState(m_ui.start, m_isModeRunning, m_texts.stopButton, m_texts.startButton);
    if (m_isModeRunning) {
        emit sig_start_mode();
    } else {
        // The transmit and receive flags and labels are cleared here, because onStopMode sends the
        // stop commands for both whether or not they were running.
        m_txTimer.stop();
        if (m_isTxRunning) {
            m_isTxRunning = false;
            m_ui.send->setText(QStringLiteral("Send"));
        }
        if (m_isRxRunning) {
            m_isRxRunning = false;
            m_ui.startRx->setText(QStringLiteral("Start Rx"));
        }
        emit sig_stop_mode();
    }
    setLockedEditsEnabled(!m_isModeRunning);
    setRxGroupEnabled(m_isModeRunning);
    setTxGroupEnabled(m_isModeRunning);
}

// Unlike toggleMode, this leaves the buttons, the groups and the transmit and receive flags as
// they are.
void CTestModePage::stopMode()
{
    if (!m_isModeRunning)
        return;
    emit sig_stop_mode();
    m_isModeRunning = false;
}

void CTestModePage::resetDialog(bool enableStart)
{
    // A reset dongle answers nothing it was sent before.
    m_stopsUnanswered = 0;
    // Both counters are zeroed even when no mode runs, so an answer to an earlier stop cannot
    // count later acknowledgements.
    m_acknowledgementsInDoubt = 0;
    if (m_isModeRunning) {
        m_isModeRunning = false;
        m_isTxRunning = false;
        m_isRxRunning = false;
        m_txTimer.stop();
        m_ui.start->setText(m_texts.startButton);
        m_ui.send->setText(QStringLiteral("Send"));
        m_ui.startRx->setText(QStringLiteral("Start Rx"));
        setLockedEditsEnabled(true);
        setRxGroupEnabled(false);
        setTxGroupEnabled(false);
    }
    // The start button's look follows enableStart in every case, not only after a running mode was
    // reset.
    m_ui.start->setStyleSheet(QString::fromLatin1(enableStart ? NormalLook : UnavailableLook));
}

void CTestModePage::onStartMode()
{
    QMap<QString, QVariant> fields = startModeFields();
    emit sig_send_msg(m_texts.startMode, fields);
}

void CTestModePage::onStopMode()
{
    emit sig_stop_tx();
    emit sig_stop_rx();
    emit sig_send_cmd(m_texts.stopMode);
}

// The set button checks only boxes outside the transmit group, plus the subclass's own set checks.
void CTestModePage::on_btn_set_clicked()
{
    const ButtonHold::Click click(m_ui.set);
    if (click.held())
        return;
    if (!acceptNumbers(false) || showInputError(checkSetInput()))
        return;
    QMap<QString, QVariant> fields = setParameterFields();
    emit sig_send_msg(m_texts.setParameters, fields);
}

void CTestModePage::onSendMsg(const QString &name, QMap<QString, QVariant> &fields)
{
    // The lambda binds this page and a member handler into an Answer, so the wire calls that
    // handler with the command's acknowledgement.
    const auto answer = [this](void (CTestModePage::*handler)(const PageWire::Acknowledgement &)) {
        return PageWire::Answer(this, [this, handler](const PageWire::Acknowledgement &acknowledgement) {
            (this->*handler)(acknowledgement);
        });
    };
    // A run is acknowledged once per packet, at its own pace, not in its turn among the other commands.
    if (name == m_texts.transmit) {
        m_wire.send(name, fields, {}, answer(&CTestModePage::txAckProc).paced());
        return;
    }
    if (name == m_texts.stopTransmit) {
        // A stop is counted as unanswered only when send reports it went out, so a stop never sent
        // does not hold acknowledgements in doubt.
        if (m_wire.send(name, fields, {}, answer(&CTestModePage::stopTransmitAnswered)))
            ++m_stopsUnanswered;
        return;
    }
    // The start mode command is answered in modeAckProc and start receive in rxAckProc. Any other
    // command goes out with the wire's default answer.
    if (name == m_texts.startMode)
        m_wire.send(name, fields, {}, answer(&CTestModePage::modeAckProc));
    else if (name == m_texts.startReceive)
        m_wire.send(name, fields, {}, answer(&CTestModePage::rxAckProc));
    else
        m_wire.send(name, fields);
}

void CTestModePage::onSendCmd(const QString &name)
{
    // A command without fields goes through the same routing as one with fields.
    QMap<QString, QVariant> fields;
    onSendMsg(name, fields);
}

// --- transmit run ---

void CTestModePage::on_btn_send_clicked()
{
    const ButtonHold::Click click(m_ui.send);
    if (click.held())
        return;
    if (!m_isTxRunning) {
        // Starting checks the transmit group's boxes and the subclass transmit checks. Stopping
        // never checks.
        if (!acceptNumbers(true) || showInputError(checkTxInput()))
            return;
        m_isTxRunning = true;
        setButtonState(m_ui.send, true, QStringLiteral("Stop Tx"), QStringLiteral("Send"));
        // Receiving is turned off for the length of a run, just as receiving turns transmitting
        // off.
        setRxGroupEnabled(false);
        m_txCount = 0;
        // Zeroing the doubt counter here means only acknowledgements after this start can be
        // counted for the new run.
        m_acknowledgementsInDoubt = 0;
        m_ui.txNum->setText(QStringLiteral("0"));
        emit sig_start_tx();
        return;
    }
    m_isTxRunning = false;
    setButtonState(m_ui.send, false, QStringLiteral("Stop Tx"), QStringLiteral("Send"));
    setRxGroupEnabled(true);
    // The watchdog stops before the stop command goes out, so a time-out box cannot open for a run
    // the user ended.
    m_txTimer.stop();
    emit sig_stop_tx();
}

void CTestModePage::onStartTX()
{
    // The repeat count and the interval are read as decimal, and the length as hex masked to
    // 0..255. For example length "1A" gives 26 and "1FF" gives 255.
    m_repeatTime = toU32(m_ui.repeatTime->text(), 10);
    const quint64 interval = toU32(m_ui.repeatInterval->text(), 10);
    const int length = int(toU32(m_ui.length->text(), 16) & 0xFF);
    // Length decides what goes out; typed bytes beyond it are left out with a word.
    const int typedBytes = (m_ui.payload->text().size() + 1) / 2;
    if (typedBytes > length)
        log(QStringLiteral("The payload typed has %1 bytes and Length is %2: only the first %3 are sent.")
                .arg(typedBytes)
                .arg(hexText(QByteArray(1, char(length))))
                .arg(length),
            LogLevel::Warn);
    QMap<QString, QVariant> fields = transmitFields(payloadBytes(m_ui.payload->text(), length));
    m_txTimer.stop();
    m_txTimer.setInterval(m_watchdogTickMs);
    m_txTimer.start();
    // Setting m_lastTick at the start gives the first packet the full wait, counted from now.
    m_lastTick = quint64(m_clock());
    // Twice the interval in 64 bits: no overflow for intervals of 2^31 ms and more.
    m_waitMs = interval < MinimumWaitMs ? MinimumWaitMs : 2 * interval;
    emit sig_send_msg(m_texts.transmit, fields);
}

void CTestModePage::onStopTX()
{
    emit sig_send_cmd(m_texts.stopTransmit);
}

void CTestModePage::onTxProgress(uint32_t count, bool ok)
{
    m_ui.txNum->setText(QString::number(count));
    // A good count equal to the repeat count ends the run. With a repeat count of 0 no count
    // matches, so only a stop, a refusal or a time-out ends the run here.
    if (count == m_repeatTime && ok) {
        finishRun();
        return;
    }
    if (!ok) {
        emit sig_stop_tx();
        finishRun();
    }
}

// This clears the run's state and restores the buttons without sending a stop command.
void CTestModePage::finishRun()
{
    m_txTimer.stop();
    m_repeatTime = 0;
    m_txCount = 0;
    m_isTxRunning = false;
    setButtonState(m_ui.send, false, QStringLiteral("Stop Tx"), QStringLiteral("Send"));
    setRxGroupEnabled(true);
}

bool CTestModePage::isTxTimeOut()
{
    // The silence is judged up to what the dongle is heard up to: when the
    // window fell behind, acknowledgements that came in time may still wait
    // to be delivered.
    const qint64 linkNow = uplinkClockMs();
    // For example, linkNow 10000 and heard up to 9400 gives behind 600. A clock of 5000 then gives
    // heard 4400. With m_lastTick 3000 and m_waitMs 1000, the 1400 ms gap is a time-out. A null
    // m_msg means nothing is behind.
    const qint64 behind = m_msg ? qMax<qint64>(0, linkNow - m_msg->heardUpToMs(linkNow)) : 0;
    const qint64 heard = m_clock() - behind;
    // When heard is at or before m_lastTick, an acknowledgement was recorded later than the heard
    // time, so there is no time-out.
    if (heard <= qint64(m_lastTick) || quint64(heard) - m_lastTick <= m_waitMs)
        return false;
    log(QStringLiteral("time out %1,last:%2,wait:%3").arg(heard).arg(m_lastTick).arg(m_waitMs), LogLevel::Debug);
    return true;
}

// The timer fires every m_watchdogTickMs, and each tick only checks whether the wait has passed.
void CTestModePage::onTxTimeOut()
{
    if (!isTxTimeOut())
        return;
    // Stopping the timer before the modal box keeps later ticks from opening further boxes while
    // it is open.
    m_txTimer.stop();
    // A run that has ended, or that has counted all its packets, gives no time-out message.
    if (!m_isTxRunning || m_txCount >= m_repeatTime)
        return;
    log(QStringLiteral("%1 send data time out send cnt:%2,repeat:%3").arg(m_texts.mode).arg(m_txCount).arg(m_repeatTime),
        LogLevel::Debug);
    const QPointer<CTestModePage> self(this);
    CFlatMessage::information(this, QStringLiteral("ERROR"),
                              QStringLiteral("%1 mode: it's time out when transmitting.").arg(m_texts.mode));
    // The page may be gone, or the run ended by its last acknowledgement, while the box was open.
    if (!self || !m_isTxRunning)
        return;
    emit sig_stop_tx();
    m_repeatTime = 0;
    m_isTxRunning = false;
    setButtonState(m_ui.send, false, QStringLiteral("Stop Tx"), QStringLiteral("Send"));
    setRxGroupEnabled(true);
}

// --- reception ---

void CTestModePage::on_btn_startrx_clicked()
{
    // Receiving takes no input checks. It turns transmitting off while it runs.
    const ButtonHold::Click click(m_ui.startRx);
    if (click.held())
        return;
    m_isRxRunning = !m_isRxRunning;
    setButtonState(m_ui.startRx, m_isRxRunning, QStringLiteral("Stop Rx"), QStringLiteral("Start Rx"));
    setTxGroupEnabled(!m_isRxRunning);
    if (m_isRxRunning)
        emit sig_start_rx();
    else
        emit sig_stop_rx();
}

void CTestModePage::onStartRX()
{
    m_rxCount = 0;
    m_rxMissing.clear();
    m_ui.rxNum->setText(QStringLiteral("0"));
    // The count, the missing count and the table are cleared before start receive is sent, so the
    // new reception's packets start in an empty table.
    m_ui.table->clearContents();
    emit sig_send_cmd(m_texts.startReceive);
}

void CTestModePage::onStopRX()
{
    emit sig_send_cmd(m_texts.stopReceive);
}

void CTestModePage::onRcvDataDisplay(QDateTime time, QMap<QString, QByteArray> fields)
{
    // Packets that arrive while reception is off are neither counted nor shown.
    if (!m_isRxRunning)
        return;
    ++m_rxCount;
    // A row is the arrival time followed by the subclass's texts for the packet's fields.
    addRxRow(QStringList{time.toString(QStringLiteral("hh:mm:ss.zzz"))} + rxRowTexts(fields), m_rxCount);
}

void CTestModePage::addRxRow(const QStringList &values, quint32 count)
{
    QTableWidget *table = m_ui.table;
    m_ui.rxNum->setText(QString::number(count));
    // The table keeps its ten rows: older items move up instead of being copied.
    if (count > quint32(RxRows)) {
        for (int row = 1; row < RxRows; ++row) {
            for (int column = 0; column < table->columnCount(); ++column)
                table->setItem(row - 1, column, table->takeItem(row, column));
        }
    }
    // With RxRows 10, counts 1 to 9 go to rows 0 to 8 and count 10 to row 9. From count 11 on,
    // rows 1..9 first move up and row 9 takes the new packet. setItem deletes the item that was in
    // the target cell.
    const int row = count < quint32(RxRows) ? int(count) - 1 : RxRows - 1;
    for (int column = 0; column < table->columnCount(); ++column)
        table->setItem(row, column, new QTableWidgetItem(values.value(column)));
}

void CTestModePage::on_btn_clearrx_clicked()
{
    // Clearing loses what was counted: only a deliberate Yes clears.
    if (CFlatMessage::question(this, QStringLiteral("Clear Rx"),
                               QStringLiteral("Are sure to clear Rx data"), QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_rxCount = 0;
    m_rxMissing.clear();
    m_ui.rxNum->setText(QStringLiteral("0"));
    m_ui.table->clearContents();
}

// Received packets the reader dropped are not in the Rx count; the page says
// how many are missing beside it.
void CTestModePage::onDropped(const UplinkDrop &drop)
{
    if (drop.kind != UplinkKind::ReceivedData || !m_isRxRunning)
        return;
    m_rxMissing.add(drop.frames, drop.bytes);
}

void CTestModePage::on_tableWidget_rxinfo_customContextMenuRequested(const QPoint &pos)
{
    // The menu opens at the cursor, not at pos.
    Q_UNUSED(pos)
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"), this, &CTestModePage::onCopyRxData);
    menu.addSeparator();
    menu.exec(QCursor::pos());
}

void CTestModePage::onCopyRxData()
{
    // The clipboard is always set: with no selection it gets empty text. Otherwise it gets a
    // tab-separated title line followed by one line per selected row, with empty cells as empty
    // strings.
    QString text;
    const QList<QTableWidgetSelectionRange> ranges = m_ui.table->selectedRanges();
    if (!ranges.isEmpty()) {
        for (const QString &title : qAsConst(m_texts.columns))
            text += title + QLatin1Char('\t');
        text += QLatin1Char('\n');
        for (const QTableWidgetSelectionRange &range : ranges) {
            for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
                QStringList cells;
                for (int column = 0; column < m_ui.table->columnCount(); ++column) {
                    const QTableWidgetItem *item = m_ui.table->item(row, column);
                    cells << (item ? item->text() : QString());
                }
                text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
            }
        }
    }
    QApplication::clipboard()->setText(text);
}

// --- uplinks ---

void CTestModePage::onRcvMsg(QByteArray frame)
{
    m_msgMap.dispatch(frame);
}

void CTestModePage::showRefusal(const QString &what, const PageWire::Acknowledgement &acknowledgement)
{
    // An unreadable answer carries no status to name, so it gets a message of its own.
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Unreadable) {
        CFlatMessage::information(this, QStringLiteral("ERROR"),
                                  QStringLiteral("%1 mode: the answer to %2 was unreadable.")
                                      .arg(m_texts.mode, acknowledgement.name()));
        return;
    }
    // Any other refusal shows the status named from the "SDK_STATUS_RSP" table.
    const QString name = CCommand::statusText("SDK_STATUS_RSP", acknowledgement.status());
    CFlatMessage::information(this, QStringLiteral("ERROR"),
                              QStringLiteral("%1 mode: the dongle refused to %2 (%3).").arg(m_texts.mode, what, name));
}

void CTestModePage::modeAckProc(const PageWire::Acknowledgement &acknowledgement)
{
    // Only a failure counts, and only while the mode still shows as running; once the user has
    // stopped it, a late refusal is ignored.
    if (!m_isModeRunning || !acknowledgement.failed())
        return;
    // The dongle is not in the mode: the page says so instead of showing it running.
    resetDialog(true);
    showRefusal(QStringLiteral("start the mode"), acknowledgement);
}

void CTestModePage::txAckProc(const PageWire::Acknowledgement &acknowledgement)
{
    // Lost acknowledgements are left to the watchdog.
    if (!m_isTxRunning || acknowledgement.isLost())
        return;
    // Until the stop is answered, the dongle may still be answering the
    // stopped run's packets; the stop's answer, or its loss, tells which run
    // these are. The dongle is transmitting either way.
    if (m_stopsUnanswered > 0) {
        // Good acknowledgements while a stop is unanswered are held in doubt. They still refresh
        // m_lastTick so the watchdog does not fire. Refusals in that window are dropped.
        if (!acknowledgement.failed()) {
            ++m_acknowledgementsInDoubt;
            m_lastTick = quint64(m_clock());
        }
        return;
    }
    if (acknowledgement.failed()) {
        // A refused run ends now, not when the watchdog gives up on it.
        emit sig_tx_progress(m_txCount, false);
        showRefusal(QStringLiteral("transmit"), acknowledgement);
        return;
    }
    ++m_txCount;
    m_lastTick = quint64(m_clock());
    emit sig_tx_progress(m_txCount, true);
}

void CTestModePage::stopTransmitAnswered(const PageWire::Acknowledgement &acknowledgement)
{
    // The count is kept at zero or above, because resetDialog may have zeroed it before this
    // answer came.
    m_stopsUnanswered = qMax(0, m_stopsUnanswered - 1);
    if (!acknowledgement.isLost()) {
        // The dongle answers in order: what came before the stop's answer was the stopped run's.
        for (; m_acknowledgementsInDoubt > 0; --m_acknowledgementsInDoubt)
            log(QStringLiteral("%1 mode: an acknowledgement of the stopped run is not counted.").arg(m_texts.mode),
                LogLevel::Debug);
        return;
    }
    // Only the answer to the last outstanding stop settles the doubt. With nothing in doubt there
    // is nothing to settle.
    if (m_stopsUnanswered > 0 || m_acknowledgementsInDoubt == 0)
        return;
    // Without the stop's answer nothing tells the stopped run's acknowledgements
    // from the new run's; the new run is the one under way, so they count for it
    // rather than leave an acknowledged run to end as a time-out.
    log(QStringLiteral("%1 mode: no answer came to %2; the %3 transmit acknowledgement(s) since cannot be told "
                       "from the stopped run's and are counted for the run under way.")
            .arg(m_texts.mode, m_texts.stopTransmit)
            .arg(m_acknowledgementsInDoubt),
        LogLevel::Warn);
    // The loop stops once the run ends. For example, with repeat 3, count 1 and 4 in doubt, the
    // counts become 2 and then 3, finishRun clears m_isTxRunning, and the rest is dropped.
    for (; m_acknowledgementsInDoubt > 0 && m_isTxRunning; --m_acknowledgementsInDoubt) {
        ++m_txCount;
        m_lastTick = quint64(m_clock());
        emit sig_tx_progress(m_txCount, true);
    }
    m_acknowledgementsInDoubt = 0;
}

void CTestModePage::rxAckProc(const PageWire::Acknowledgement &acknowledgement)
{
    // A failed start of receive turns the receive button back off and gives transmitting back.
    if (!m_isRxRunning || !acknowledgement.failed())
        return;
    m_isRxRunning = false;
    setButtonState(m_ui.startRx, false, QStringLiteral("Stop Rx"), QStringLiteral("Start Rx"));
    setTxGroupEnabled(true);
    showRefusal(QStringLiteral("receive"), acknowledgement);
}

void CTestModePage::receiveDataProc(const PageWire::Uplink &uplink)
{
    // The time is taken when the packet arrives, not when its row is drawn.
    const QDateTime now = QDateTime::currentDateTime();
    if (uplink.fields().isEmpty()) {
        log(QStringLiteral("%1 receive is empty").arg(m_texts.mode), LogLevel::Debug);
        return;
    }
    emit sig_receive_data_display(now, uplink.fields());
}
