/*
 * Drives one L2CAP credit-based channel's SDU page: sending typed bytes or a file, saving what is
 * received, and returning credits. createReceiveFile must come first: it sets the channel's CID,
 * connection index and peer MTU and opens the receive file. initChannel then bounds the credit
 * edits. Sending keeps at most one SDU on the wire, tracked by m_inFlight and the result watchdog.
 * A stopped transfer's SDU stays owed in m_owedSdu, and no new SDU goes out until its result, its
 * refusal or the owed watchdog ends that. Received SDUs and drops update the counters and the
 * file, and then creditsSpent decides on an automatic credit return.
 */
#include "csduwidget.h"
#include "ui_csduwidget.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cmsg.h"
#include "commandnames.h"
#include "datafolder.h"
#include "filechooser.h"
#include "keepearlierfile.h"
#include "logger.h"
#include "logmanager.h"
#include "numberfield.h"
#include "regularfile.h"
#include "savefilewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The margin of a text view's document around its lines.
constexpr int TextMargin = 4;

// Bytes 0x0A 0xFF give "0a:ff".
QString colonHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(':'));
}

} // namespace

CSduWidget::CSduWidget(CMsg *link, LogManager *logger, const QString *dongleName, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CSduWidget)
    , m_wire(link, logger, staticMetaObject.className())
    , m_resultWatchdog(link)
    , m_owedWatchdog(link)
{
    m_wire.setDongleName(dongleName);
    ui->setupUi(this);
    // Both credit edits take 0 to 255 and show 0 until initChannel narrows the threshold's range.
    ui->lineEditCreditThreshold->setIntType(QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("2"),
                                            QStringLiteral("0"));
    ui->lineEditCreditSetting->setIntType(QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("2"),
                                          QStringLiteral("0"));
    ui->textEditRX->setReadOnly(true);
    m_missing.setLabel(ui->labelMissing);
    // The byte editor starts with a sample value; this page starts empty.
    ui->textEditTX->clear();
    ui->textEditTX->setMaxBytes(MaxTypedBytes);
    ui->textEditTX->setFieldTitle(ui->labelTxTitle->text());
    showSendState(QString());
    // Two lines of each text at the least: the column's buttons stay in
    // sight on a window of 720 lines, and the texts take what room there is.
    for (QFrame *text : {static_cast<QFrame *>(ui->textEditTX), static_cast<QFrame *>(ui->textEditRX)}) {
        text->ensurePolished();
        text->setMinimumHeight(2 * text->fontMetrics().lineSpacing() + 2 * text->frameWidth() + 2 * TextMargin);
    }

    // Both watchdogs start with the same default wait. The owed one only ends the wait for the
    // stopped transfer's result, with a warning, and lets a waiting transfer go on.
    m_resultWatchdog.setInterval(DefaultResultTimeoutMs);
    connect(&m_resultWatchdog, &HeardTimer::timeout, this, &CSduWidget::onResultWatchdogTimeout);
    m_owedWatchdog.setInterval(DefaultResultTimeoutMs);
    connect(&m_owedWatchdog, &HeardTimer::timeout, this, [this] {
        owedResultEnded(QStringLiteral("no result came for the stopped transfer's SDU within %1 s")
                            .arg(m_owedWatchdog.interval() / 1000.0),
                        LogLevel::Warn);
    });
}

CSduWidget::~CSduWidget()
{
    // The received data stays on disk: a closed channel must not lose it.
    m_receiveFile.close();
    m_sendFile.close();
    delete ui;
}

// For example, connection 1 and key "64" give <data folder>/<dongle folder>/SDU_receive_data/1/64,
// in native separators.
QString CSduWidget::receiveFolderFor(const QString &dataFolder, const QString &dongleName, quint8 condix,
                                     const QString &key)
{
    return QDir::toNativeSeparators(dataFolder + QLatin1Char('/') + Platform::safeFolderName(dongleName)
                                    + QStringLiteral("/SDU_receive_data/") + QString::number(condix)
                                    + QLatin1Char('/') + key);
}

void CSduWidget::createReceiveFile(quint8 condix, const QString &key, quint16 peerMtu)
{
    m_condix = condix;
    m_localCid = key;
    m_sender.setPeerMtu(peerMtu);
    // Each file read takes the bytes of 1000 SDUs: an SDU length of 250 gives chunks of 250000
    // bytes.
    m_fileChunkSize = quint32(m_sender.sduLength()) * 1000;

    m_receiveFolder = receiveFolderFor(Platform::dataFolder(), m_wire.dongleName(), condix,
                                       key);
    // A folder that cannot be made shows up as the open failure below.
    QDir().mkpath(m_receiveFolder);
    const QString path = QDir::toNativeSeparators(m_receiveFolder + QStringLiteral("/data.txt"));
    m_missing.setDataFile(path);
    QString error;
    if (openReceiveFile(path, &error) != 0)
        receiveFileFailed(QStringLiteral("There is wrong in create received SDU data file."),
                          QStringLiteral("Received SDU data of channel %1 cannot be written to %2: %3")
                              .arg(m_localCid, path, error));
}

// Returns 0 once the file is open, which also ends m_receiveFileEnded so writing starts again.
// Returns -1 for an empty path or a failed open.
int CSduWidget::openReceiveFile(const QString &path, QString *error)
{
    if (path.isEmpty())
        return -1;
    m_receiveFile.close();
    // What an earlier channel or run received is never cut away: a file that
    // cannot be moved aside is written on at its end.
    const bool kept = keepReceivedData(path);
    // Unbuffered, so a full disk fails the write of the SDU it cuts short.
    if (!Platform::openForWriting(m_receiveFile, path,
                                  QIODevice::WriteOnly | QIODevice::Unbuffered
                                      | (kept ? QIODevice::Truncate : QIODevice::Append),
                                  error))
        return -1;
    m_receiveFileEnded = false;
    return 0;
}

// After this, writeReceived drops every SDU until a reopen succeeds; the user is told once, in the
// log and in a notice.
void CSduWidget::receiveFileFailed(const QString &logLine, const QString &text)
{
    m_receiveFile.close();
    m_receiveFileEnded = true;
    log(logLine, LogLevel::Error);
    CFlatMessage::notify(this, QStringLiteral("ERROR"), text);
}

void CSduWidget::writeReceived(const QByteArray &data)
{
    if (m_receiveFileEnded || !m_receiveFile.isOpen())
        return;
    qint64 written = 0;
    const bool ok = SaveFileWriter::write(m_receiveFile, data, &written);
    // Bytes of a write that was cut short still count, so the label shows what the file holds.
    m_savedBytes += quint64(written);
    showSavedBytes();
    if (ok)
        return;
    // Every later SDU would fail alike: the file ends here, said once.
    const QString text = QStringLiteral("Received SDU data of channel %1 are no longer written to %2: %3")
                             .arg(m_localCid, QDir::toNativeSeparators(m_receiveFile.fileName()),
                                  m_receiveFile.errorString());
    receiveFileFailed(text, text);
}

void CSduWidget::showSavedBytes()
{
    ui->labelSaved->setText(QString::number(m_savedBytes));
}

// True when the earlier file was moved aside, so the caller may truncate. An empty target logs no
// kept-as line.
bool CSduWidget::keepReceivedData(const QString &path)
{
    QString error;
    QString target;
    if (!keepEarlierFile(path, &error, &target)) {
        log(QStringLiteral("Channel %1: %2 could not be moved aside; new data is added at its end.")
                .arg(m_localCid, QDir::toNativeSeparators(path)),
            LogLevel::Error);
        return false;
    }
    // What the earlier data lacks goes with it.
    m_missing.dataKeptAs(target);
    if (!target.isEmpty())
        log(QStringLiteral("Channel %1: the data received before is kept in %2.")
                .arg(m_localCid, QDir::toNativeSeparators(target)),
            LogLevel::Info);
    return true;
}

// For example, a least of 3 with 10 initial credits bounds the threshold to 3..10 and shows 3. The
// automatic setting then gets 3..10 and shows 10, and the manual setting gets 3 up to the consumed
// count.
void CSduWidget::initChannel(uint mtu, uint mps, uint initialCredits)
{
    const quint32 least = CreditReturn::minimumCredits(mtu, mps);
    if (least == 0) {
        log(QStringLiteral("Channel %1 has a local MPS of 0; its credit limits stay as they are.").arg(m_localCid),
            LogLevel::Error);
        return;
    }
    m_minCredits = QString::number(least);
    m_maxCredits = QString::number(qMax<quint32>(initialCredits, least));
    ui->lineEditCreditThreshold->setIntType(m_minCredits, m_maxCredits, QStringLiteral("2"), m_minCredits);
    if (ui->radioButtonMan->isChecked())
        limitCreditSetting(m_minCredits, m_consumedCredits, m_minCredits);
    else
        limitCreditSetting(m_minCredits, m_maxCredits, m_maxCredits);
}

void CSduWidget::limitCreditSetting(const QString &min, const QString &max, const QString &shown)
{
    ui->lineEditCreditSetting->setIntType(min, max, QStringLiteral("2"), shown);
}

quint32 CSduWidget::editValue(CValidateLineEdit *edit) const
{
    // The edit's value is read in base 16.
    return edit->getValue().toUInt(nullptr, 16);
}

void CSduWidget::setSendButtonsEnabled(bool enabled)
{
    ui->pushButtonSend->setEnabled(enabled);
    ui->pushButtonSendFile->setEnabled(enabled);
}

// Returns false only when the wire refused the send. In that case neither m_sdusSent nor
// m_inFlight moves and no watchdog starts. The number captured in the answer lets sduAcknowledged
// tell the SDU in flight from one owed by a stopped transfer.
bool CSduWidget::sendHead()
{
    const QByteArray sdu = m_sender.head();
    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("local_cid"), m_localCid.toInt());
    fields.insert(QStringLiteral("data_len"), sdu.size());
    fields.insert(QStringLiteral("condix"), int(m_condix));
    fields.insert(QStringLiteral("data"), sdu);
    const quint64 number = m_sdusSent + 1;
    PageWire::Answer answer(this, [this, number](const PageWire::Acknowledgement &acknowledgement) {
        sduAcknowledged(number, acknowledgement);
    });
    answer.named(QStringLiteral("an SDU of channel %1").arg(m_localCid));
    if (!m_wire.send(QLatin1String(CMD_SEND_SDU), fields, {}, answer))
        return false;
    m_sdusSent = number;
    m_inFlight = number;
    emit sig_sendSDUData();
    m_resultWatchdog.start();
    return true;
}

// Nothing goes out while an SDU is owed; owedResultEnded calls this again when that wait ends.
void CSduWidget::sendHeadWhenFree()
{
    if (m_owedSdu != 0) {
        log(QStringLiteral("Channel %1: the next SDU waits for the result of the stopped transfer's SDU.")
                .arg(m_localCid),
            LogLevel::Info);
        return;
    }
    if (!sendHead())
        abandonTransfer(QStringLiteral("the link refused the SDU"));
}

QString CSduWidget::refusal(const PageWire::Acknowledgement &acknowledgement) const
{
    if (acknowledgement.outcome() == PageWire::Acknowledgement::Unreadable)
        return QStringLiteral("the answer to %1 on connection %2 was unreadable")
            .arg(acknowledgement.name())
            .arg(m_condix);
    return QStringLiteral("the dongle refused %1 on connection %2 (%3)")
        .arg(acknowledgement.name())
        .arg(m_condix)
        .arg(acknowledgement.statusText());
}

// An acknowledgement for any other number, from an SDU whose wait already ended, changes nothing.
void CSduWidget::sduAcknowledged(quint64 sdu, const PageWire::Acknowledgement &acknowledgement)
{
    // Lost: its result may still come, and the watchdogs bound the wait.
    if (!acknowledgement.failed())
        return;
    // Refused: no result will come for it.
    if (sdu == m_owedSdu) {
        owedResultEnded(refusal(acknowledgement), LogLevel::Info);
    } else if (sdu == m_inFlight) {
        m_inFlight = 0;
        abandonTransfer(refusal(acknowledgement));
    }
}

// Results name only the channel, so while an SDU is owed the next result is taken as its own. It
// is dropped, and true tells the caller to do nothing more with it.
bool CSduWidget::takeOwedResult()
{
    if (m_owedSdu == 0)
        return false;
    owedResultEnded(QStringLiteral("the result of the stopped transfer's SDU came and is dropped"), LogLevel::Info);
    return true;
}

void CSduWidget::owedResultEnded(const QString &why, int level)
{
    m_owedWatchdog.stop();
    m_owedSdu = 0;
    log(QStringLiteral("Channel %1: %2.").arg(m_localCid, why), level);
    // The transfer goes on only if it is still sending, has nothing in flight and is not waiting
    // for the peer's credits.
    if (isSending() && m_inFlight == 0 && !isHeldForCredit())
        sendHeadWhenFree();
}

void CSduWidget::showSendState(const QString &text)
{
    ui->labelSendState->setText(text);
    ui->labelSendState->setVisible(!text.isEmpty());
}

void CSduWidget::abandonTransfer(const QString &why, int level)
{
    m_resultWatchdog.stop();
    // An SDU still in flight becomes the owed one unless one is already owed, in which case it is
    // simply forgotten. Callers that know no result will come clear m_inFlight first, so no owed
    // wait starts for it.
    if (m_inFlight != 0 && m_owedSdu == 0) {
        m_owedSdu = m_inFlight;
        m_owedWatchdog.start();
    }
    m_inFlight = 0;
    m_sender.clear();
    m_sendFile.close();
    setSendButtonsEnabled(true);
    log(QStringLiteral("Channel %1: SDU transfer stopped, %2.").arg(m_localCid, why), level);
    showSendState(QStringLiteral("SDU transfer stopped: %1.").arg(why));
}

void CSduWidget::onResultWatchdogTimeout()
{
    // A transfer held for credit waits without a limit, and an idle page has nothing to stop.
    if (!isSending() || isHeldForCredit())
        return;
    abandonTransfer(QStringLiteral("no \"Sending SDU\" result came within %1 s").arg(m_resultWatchdog.interval() / 1000.0),
                    LogLevel::Warn);
}

void CSduWidget::sendSduData(const QByteArray &data, bool fromFile)
{
    // When enqueue takes nothing, nothing happens at all.
    if (m_sender.enqueue(data) == 0)
        return;
    showSendState(QString());
    sendHeadWhenFree();
    // A send that failed at once has already stopped the transfer, so the buttons stay enabled.
    if (!isSending())
        return;
    setSendButtonsEnabled(false);
    if (!fromFile)
        ui->textEditTX->setPlainText(colonHex(data));
}

QByteArray CSduWidget::readChunk()
{
    // Once the file is used up, readChunk closes it and later calls give empty chunks, which ends
    // a file transfer.
    if (!m_sendFile.isOpen())
        return QByteArray();
    const QByteArray chunk = m_sendFile.read(m_fileChunkSize);
    if (chunk.isEmpty())
        m_sendFile.close();
    return chunk;
}

void CSduWidget::on_pushButtonSend_clicked()
{
    const ButtonHold::Click click(ui->pushButtonSend);
    if (click.held())
        return;
    if (ui->textEditTX->toPlainText().isEmpty())
        return;
    // Both checks come before the typed bytes are accepted, so a channel without a usable peer MTU
    // sends nothing.
    if (!m_sender.canCut()) {
        log(QStringLiteral("Channel %1 has no usable peer MTU; nothing is sent.").arg(m_localCid), LogLevel::Error);
        return;
    }
    if (!ui->textEditTX->acceptTyped(ui->labelTxTitle->text()))
        return;
    sendSduData(ui->textEditTX->bytes(), false);
}

void CSduWidget::on_pushButtonSendFile_clicked()
{
    const ButtonHold::Click click(ui->pushButtonSendFile);
    if (click.held())
        return;
    if (!m_sender.canCut()) {
        log(QStringLiteral("Channel %1 has no usable peer MTU; nothing is sent.").arg(m_localCid), LogLevel::Error);
        return;
    }
    const QString start = m_sendFilePath.isEmpty() ? Platform::dataFolder() : m_sendFilePath;
    // The file dialog runs an event loop in which the channel may close.
    const QPointer<CSduWidget> alive(this);
    const QString path = chooseOpenFileName(this, QString(), start, QStringLiteral("*.*"));
    if (!alive || path.isEmpty())
        return;
    m_sendFile.close();
    m_sendFile.setFileName(path);
    m_sendFilePath = path;
    if (!m_sendFile.open(QIODevice::ReadOnly)) {
        CFlatMessage::information(this, QStringLiteral("ERROR"), QStringLiteral("can't open file ") + path);
        return;
    }
    // The file is not read yet when this is checked: its size alone is refused above MaxFileSize.
    if (m_sendFile.size() > MaxFileSize) {
        m_sendFile.close();
        CFlatMessage::information(this, QStringLiteral("ERROR"),
                                  QStringLiteral("This file is too large for sdu data sending."));
        return;
    }
    const QByteArray chunk = readChunk();
    // An empty file sends nothing; the path field keeps its earlier text.
    if (chunk.isEmpty())
        return;
    sendSduData(chunk, true);
    ui->lineEdit_filePath->setText(path);
}

// Takes the "Sending SDU" result of this channel's SDU on the wire.
void CSduWidget::on_readySendSDU(QString localId)
{
    if (localId != m_localCid) {
        log(QLatin1String(staticMetaObject.className()) + QStringLiteral("::") + QLatin1String(__func__)
                + QStringLiteral(" is not equal in localId"),
            LogLevel::Debug);
        return;
    }
    if (takeOwedResult())
        return;
    m_inFlight = 0;
    m_resultWatchdog.stop();
    // A negative length means nothing was queued, so this result had no SDU to finish.
    const int length = m_sender.headSent();
    if (length < 0) {
        log(QStringLiteral(" send finish"), LogLevel::Debug);
        return;
    }
    m_sentBytes += quint64(length);
    ui->label_sendLength->setText(QString::number(m_sentBytes));

    // With the queue empty, the next chunk of the file is sent. With no chunk left, the transfer
    // is finished and the buttons come back.
    if (m_sender.isEmpty()) {
        const QByteArray chunk = readChunk();
        if (!chunk.isEmpty()) {
            sendSduData(chunk, true);
            return;
        }
        setSendButtonsEnabled(true);
        CFlatMessage::notify(this, QStringLiteral("Info"),
                             QStringLiteral("Send SDU data finished."));
        return;
    }
    if (!sendHead())
        abandonTransfer(QStringLiteral("the link refused the SDU"));
}

// The dongle's failure for the SDU in flight stops the transfer without an owed wait, since
// m_inFlight is cleared first.
void CSduWidget::on_buttonInit(QString localID, QString status)
{
    if (localID != m_localCid || takeOwedResult())
        return;
    m_inFlight = 0;
    abandonTransfer(QStringLiteral("the dongle could not send the SDU (%1)").arg(status));
}

void CSduWidget::on_creditErrorCheck(QString localID)
{
    if (localID != m_localCid || takeOwedResult())
        return;
    // The result came; now the peer's credits are awaited, for as long as it
    // takes: the user is told, and Clear ends the wait.
    m_inFlight = 0;
    m_resultWatchdog.stop();
    m_sender.holdForCredit();
    log(QStringLiteral("Channel %1: the peer has granted no credits for the SDU; it waits until the peer grants "
                       "some.")
            .arg(m_localCid),
        LogLevel::Warn);
    showSendState(QStringLiteral("The peer has granted no credits: the SDU waits and is sent when the peer grants "
                                 "some. Clear stops the transfer."));
}

void CSduWidget::on_remoteCreditChanged(QString localId)
{
    if (localId != m_localCid || !m_sender.isHeldForCredit())
        return;
    // When resuming fails, the SDU is not sent and the page shows the same state as before.
    if (!m_sender.resumeAfterCredit()) {
        log(QStringLiteral("send file is wrong"), LogLevel::Debug);
        return;
    }
    showSendState(QString());
    if (!sendHead())
        abandonTransfer(QStringLiteral("the link refused the SDU"));
}

// Adds this frame's data_length and credits fields to the counters. Received credits wrap at 16
// bits: 65535 plus 2 shows 1.
void CSduWidget::on_receiveSDU(QString localId, QString remainCredits, QString consumedCredits, QByteArray rxData,
                               QMap<QString, QString> &fieldsStr)
{
    if (localId != m_localCid)
        return;
    m_receivedBytes += fieldsStr.value(QStringLiteral("data_length")).toUInt();
    ui->labelDataLength->setText(QString::number(m_receivedBytes));
    m_receivedCredits = quint16(m_receivedCredits + fieldsStr.value(QStringLiteral("credits")).toUInt());
    ui->labelCredits->setText(QString::number(m_receivedCredits));
    log(m_localCid + QStringLiteral(" receive a package use credits ") + consumedCredits
            + QStringLiteral(" remain credits") + remainCredits,
        LogLevel::Debug);

    m_receiveTail.append(rxData);
    // The view keeps only the last ReceiveViewBytes bytes, while the file gets every SDU.
    if (m_receiveTail.size() > ReceiveViewBytes)
        m_receiveTail.remove(0, m_receiveTail.size() - ReceiveViewBytes);
    ui->textEditRX->setPlainText(colonHex(m_receiveTail));

    writeReceived(rxData);
    creditsSpent(remainCredits, consumedCredits);
}

void CSduWidget::on_sduDropped(QString localId, QString remainCredits, QString consumedCredits, qint64 frames,
                               qint64 bytes, qint64 credits)
{
    if (localId != m_localCid)
        return;
    m_receivedCredits = quint16(m_receivedCredits + credits);
    ui->labelCredits->setText(QString::number(m_receivedCredits));
    // The drop is placed at the file's current size, or at 0 when no file is open, so the missing
    // list says where the gap lies.
    const qint64 atByte = m_receiveFile.isOpen() ? m_receiveFile.size() : 0;
    log(QStringLiteral("Channel %1: %2 were dropped when the program fell behind the dongle; %3 lacks them after "
                       "byte %4. Their %5 credits are counted as spent.")
            .arg(m_localCid, MissingData::describe(QStringLiteral("received SDUs"), frames, bytes),
                 QDir::toNativeSeparators(m_receiveFile.fileName()))
            .arg(atByte)
            .arg(credits),
        LogLevel::Warn);
    m_missing.add(frames, bytes, atByte);
    creditsSpent(remainCredits, consumedCredits);
}

// Both received and dropped SDUs end here with the counts that follow them.
void CSduWidget::creditsSpent(const QString &remainCredits, const QString &consumedCredits)
{
    m_consumedCredits = consumedCredits;
    if (ui->radioButtonMan->isChecked()) {
        // Manual mode only caps the setting at the consumed count and keeps what is typed; nothing
        // is sent.
        limitCreditSetting(QStringLiteral("0"), m_consumedCredits, ui->lineEditCreditSetting->text());
        return;
    }
    if (!creditEditsUsable())
        return;
    const qint64 threshold = editValue(ui->lineEditCreditThreshold);
    // The return is marked sent only when the wire took it, so a refused send leaves it due at the
    // next SDU.
    if (m_creditReturn.isDue(remainCredits.toLongLong(), threshold) && sendCredits())
        m_creditReturn.sent();
}

bool CSduWidget::creditEditsUsable()
{
    // The threshold is checked before the setting, and only the first unusable edit is reported.
    for (CValidateLineEdit *edit : {ui->lineEditCreditThreshold, ui->lineEditCreditSetting}) {
        if (edit->isAcceptable())
            continue;
        const QLabel *label = edit == ui->lineEditCreditThreshold ? ui->labelCreditThreshold : ui->label_3;
        const QString why = QStringLiteral("Credits are not returned automatically while %1 holds \"%2\"; enter %3.")
                                .arg(label->text().trimmed(), edit->text(), edit->expectedInput());
        // A warning is logged once for each new text. Clearing it when both edits are usable lets
        // the same warning log again later.
        if (why != m_creditEditWarning)
            log(why, LogLevel::Warn);
        m_creditEditWarning = why;
        return false;
    }
    m_creditEditWarning.clear();
    return true;
}

bool CSduWidget::sendCredits()
{
    const quint32 setting = editValue(ui->lineEditCreditSetting);
    const quint32 consumed = m_consumedCredits.toUInt();
    // The credits come from the setting and the consumed count together; the debug lines below log
    // which of the two was the smaller.
    const quint32 credits = CreditReturn::creditsToReturn(setting, consumed);
    if (setting > consumed)
        log(QStringLiteral("consumed value is") + QString::number(consumed), LogLevel::Debug);
    else
        log(QStringLiteral("set value is") + QString::number(setting), LogLevel::Debug);
    log(QStringLiteral("sending credits value is") + QString::number(credits), LogLevel::Debug);

    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("local_cid"), m_localCid.toInt());
    fields.insert(QStringLiteral("credits"), int(credits));
    fields.insert(QStringLiteral("condix"), int(m_condix));
    PageWire::Answer answer(
        this, [this](const PageWire::Acknowledgement &acknowledgement) { creditsAcknowledged(acknowledgement); });
    answer.named(QStringLiteral("a credit return of channel %1").arg(m_localCid));
    if (!m_wire.send(QLatin1String(CMD_LOCAL_CREDITS_MANAGEMENT), fields, {}, answer))
        return false;
    // The signal goes out only for a credit return the wire accepted.
    emit sig_sendCredit(m_localCid, QString::number(credits));
    log(m_localCid + QStringLiteral(" send credits ") + QString::number(credits), LogLevel::Debug);
    return true;
}

void CSduWidget::creditsAcknowledged(const PageWire::Acknowledgement &acknowledgement)
{
    if (!acknowledgement.failed())
        return;
    // This acts as if a result had come with the unchanged consumed count: resultArrived runs, so
    // an automatic return can be due again.
    log(QStringLiteral("Channel %1: %2.").arg(m_localCid, refusal(acknowledgement)), LogLevel::Error);
    // No result will come: credits may be returned again.
    on_consumedCreditChanged(m_localCid, m_consumedCredits.toUInt());
}

void CSduWidget::on_pushButtonSendCredit_clicked()
{
    const ButtonHold::Click click(ui->pushButtonSendCredit);
    if (click.held())
        return;
    if (ui->lineEditCreditSetting->acceptTyped(ui->label_3->text()))
        sendCredits();
}

void CSduWidget::on_consumedCreditChanged(QString localID, uint consumedCredits)
{
    if (localID != m_localCid)
        return;
    // Each consumed count from the dongle answers the last credit return, so the next one may go
    // out.
    m_creditReturn.resultArrived();
    m_consumedCredits = QString::number(consumedCredits);
    if (ui->radioButtonMan->isChecked()) {
        // A text that is no number ("1,0") stays as typed, to be refused when sent.
        qint64 typed = 0;
        const QString text = ui->lineEditCreditSetting->text();
        // A whole number is capped at the consumed count: 8 typed with 5 consumed shows 5.
        const QString shown = NumberField::readWhole(text, &typed)
                                  ? QString::number(qMin(editValue(ui->lineEditCreditSetting), consumedCredits))
                                  : text;
        limitCreditSetting(QStringLiteral("0"), m_consumedCredits, shown);
    }
}

// Manual mode allows 0 up to the consumed count, starts at 0, enables Send Credit and disables the
// threshold. Automatic mode returns to the limits set by initChannel.
void CSduWidget::on_radioButtonMan_toggled(bool checked)
{
    if (checked)
        limitCreditSetting(QStringLiteral("0"), m_consumedCredits, QStringLiteral("0"));
    else
        limitCreditSetting(m_minCredits, m_maxCredits, m_maxCredits);
    ui->pushButtonSendCredit->setEnabled(checked);
    ui->labelCreditThreshold->setEnabled(!checked);
    ui->lineEditCreditThreshold->setEnabled(!checked);
}

void CSduWidget::on_pushButtonClear_clicked()
{
    // The only way back from a transfer the dongle or the peer left waiting;
    // the counter keeps what was sent of it.
    if (isSending()) {
        // While sending, Clear keeps the sent-bytes counter and only drops the queue and the
        // texts.
        abandonTransfer(QStringLiteral("Clear was pressed after %1 bytes were sent").arg(m_sentBytes), LogLevel::Info);
        ui->textEditTX->clear();
        ui->lineEdit_filePath->clear();
        return;
    }
    showSendState(QString());
    ui->textEditTX->clear();
    // With no transfer running, Clear also resets the sent-bytes counter.
    m_sentBytes = 0;
    ui->label_sendLength->setText(QStringLiteral("0"));
    ui->lineEdit_filePath->clear();
}

void CSduWidget::on_pushButtonRXClear_clicked()
{
    ui->textEditRX->clear();
    m_receiveTail.clear();
    m_receivedBytes = 0;
    m_receivedCredits = 0;
    ui->labelCredits->setText(QStringLiteral("0"));
    ui->labelDataLength->setText(QStringLiteral("0"));
    m_savedBytes = 0;
    showSavedBytes();
    m_missing.clear();
    // The file starts again, also after it failed; what it held is kept beside it.
    const QString path = m_receiveFile.fileName();
    // A page whose receive file was never named has nothing to reopen.
    if (path.isEmpty())
        return;
    QString error;
    if (openReceiveFile(path, &error) != 0)
        receiveFileFailed(QStringLiteral("There is wrong in create received SDU data file."),
                          QStringLiteral("Received SDU data of channel %1 cannot be written to %2: %3")
                              .arg(m_localCid, path, error));
}

void CSduWidget::on_pushButtonSave_clicked()
{
    // The file dialog runs an event loop in which the channel may close.
    const QPointer<CSduWidget> alive(this);
    const QString target = chooseSaveFileName(this, tr("save File..."), QStringLiteral("save.bin"), QString());
    if (!alive || target.isEmpty())
        return;
    QString error;
    // The source is the receive file's name even after that file failed, so the copy holds what
    // was written before the failure.
    if (!copyFileToPath(m_receiveFile.fileName(), target, &error)) {
        log(QStringLiteral("save fail!"), LogLevel::Debug);
        CFlatMessage::information(this, QStringLiteral("ERROR"),
                                  tr("The received data could not be saved as %1: %2.\nA file that was there is "
                                     "left as it was.")
                                      .arg(QDir::toNativeSeparators(target), error));
    }
}

bool CSduWidget::copyFileToPath(const QString &source, const QString &target, QString *error)
{
    QString from = source;
    QString to = target;
    // Both paths use forward slashes for the comparison, so one file spelled two ways counts as
    // saved without a copy.
    from.replace(QLatin1Char('\\'), QLatin1Char('/'));
    to.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (from == to)
        return true;
    // An empty source means no receive file was ever named, so the copy is refused with a reason.
    if (from.isEmpty()) {
        if (error)
            *error = tr("no channel has received data");
        return false;
    }
    // Through a QSaveFile: a copy that fails leaves the old target whole.
    return SaveFileWriter::copy(from, to, error);
}
