/*
 * Turns named commands into downlink frames and uplink frames into named fields, both through the
 * field layouts in the CCfgFileParse catalogue, and writes the log entries for both directions.
 * sendMsg resolves the command's layer and opcode with downlinkAddress, appends each field with
 * appendFieldValue, wraps the payload with downlinkFrame, logs the frame, checks its lengths and
 * only then passes it to the link. Uplink frames are keyed by getUpLinkId, which parseUpLinkCmd
 * and the logging helpers use to find a frame's layout and name. Status values become text through
 * the enums of CCommand's meta-object, which enumText indexes once.
 */
#include "ccommand.h"
#include "uplinkheader.h"

#include "ccfgfileparse.h"
#include "cmsg.h"
#include "commandnames.h"
#include "cutil.h"
#include "typedbytes.h"
#include "logger.h"
#include "logmanager.h"

#include <QHash>
#include <QMetaEnum>
#include <QVector>

#include <algorithm>

namespace {

// Catalogue offsets count from the byte after the type.
constexpr int FirstPayloadIndex = UplinkHeader::Size - 1;
// The payload length goes out in two bytes, low byte first, so a payload cannot be longer than
// this.
constexpr int MaxPayloadLength = 0xFFFF;

const QString CrLf = QStringLiteral("\r\n");

// Bytes as lowercase hex pairs joined by ':', the form the field part of a downlink log uses.
QString hexPairs(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(':'));
}

// Debug text naming the caller's function and source line, logged when an acknowledgement frame
// carries no readable status.
QString internalError(int line, const QString &function)
{
    return QStringLiteral("FILE:") + QStringLiteral(".\\ccommand") + QStringLiteral(" LINE:") + QString::number(line)
        + QStringLiteral(" FUNCTION:") + function + QStringLiteral(" Internal error.");
}

// What differs between the four status procedures: the log prefix, the function named in the
// error, the enum that names the status, the result heading, and whether a status of 0 is logged.
struct StatusProcedure
{
    const char *prefix;
    const char *function;
    const char *enumName;
    const char *head;
    bool logSuccess;
};

// Logs every frame raw at Debug first. A status of 0 is then logged at Info only when logSuccess
// is set; any other status is logged at Error with its enum name.
void statusProc(LogManager *logger, const QByteArray &frame, const StatusProcedure &procedure, int line)
{
    logger->log(QString::fromLatin1(procedure.prefix) + QString::fromLatin1(frame.toHex()), LogLevel::Debug);
    const std::optional<uchar> acknowledgement = UplinkHeader(frame).acknowledgement();
    if (!acknowledgement) {
        logger->log(internalError(line, QString::fromLatin1(procedure.function)), LogLevel::Debug);
        return;
    }
    const int status = *acknowledgement;
    if (status == 0 && !procedure.logSuccess)
        return;
    const QString name = CCommand::uplinkName(frame);
    logger->log(QString::fromLatin1(procedure.head) + name + QStringLiteral(" Result:")
                    + CCommand::enumText(procedure.enumName, status),
                status == 0 ? LogLevel::Info : LogLevel::Error);
}

} // namespace

// The catalogue gives a downlink ID as a hex layer and opcode joined by '@', so "10@20" yields
// layer 0x10 and opcode 0x20. An unknown name (an empty ID), text that is not hex, or a value
// above 0xFF fails, and on failure layer and opcode are left untouched.
CCommand::DownlinkAddress CCommand::downlinkAddress(const QString &name, quint8 *layer, quint8 *opcode)
{
    const QString id = CCfgFileParse::instance()->m_downlinkNameToIdMap.value(name);
    const QStringList parts = id.split(QLatin1Char('@'));
    bool ok = false;
    const uint layerValue = parts.value(0).toUInt(&ok, 16);
    if (id.isEmpty() || !ok || layerValue > 0xFF)
        return BadLayer;
    const uint opcodeValue = parts.size() > 1 ? parts.at(1).toUInt(&ok, 16) : 0;
    if (parts.size() < 2 || !ok || opcodeValue > 0xFF)
        return BadOpcode;
    *layer = quint8(layerValue);
    *opcode = quint8(opcodeValue);
    return AddressOk;
}

bool CCommand::sendMsg(CMsg *link, LogManager *logger, const QString &name, const QMap<QString, QVariant> &fieldsValue,
                       const QMap<QString, QVariant> &overrideValue)
{
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    // The same ID is looked up again, this time as the key of the field layout.
    const QString id = catalogue->m_downlinkNameToIdMap.value(name);
    quint8 layer = 0;
    quint8 opcode = 0;
    switch (downlinkAddress(name, &layer, &opcode)) {
    case AddressOk:
        break;
    case BadLayer:
        logger->log(QStringLiteral("CCommand::sendMsg: convert layerId failed."), LogLevel::Debug);
        return false;
    case BadOpcode:
        logger->log(QStringLiteral("CCommand::sendMsg: convert opcode failed."), LogLevel::Debug);
        return false;
    }

    const QVector<CmdFieldInfo> fields = catalogue->m_downlinkIdToFieldsMap.value(id);
    QByteArray payload;
    // Where each field's bytes went: the log names what the frame carries,
    // the bytes of a field that runs to the end included.
    QVector<int> ends;
    ends.reserve(fields.size());
    // Each field must start at its catalogue position and, unless it runs to
    // the end, fill exactly its length; a text of the wrong size would shift
    // every later field.
    bool aligned = true;
    // An override value takes precedence over fieldsValue. A field found in neither map fails the
    // whole command before anything is sent.
    for (const CmdFieldInfo &field : fields) {
        const int start = payload.size();
        bool appended = false;
        if (overrideValue.contains(field.key)) {
            appended = appendFieldValue(logger, overrideValue, field, payload);
        } else if (fieldsValue.contains(field.key)) {
            appended = appendFieldValue(logger, fieldsValue, field, payload);
        } else {
            logger->log(QStringLiteral("Send msg:") + name + QStringLiteral(" assemble failed."), LogLevel::Error);
            return false;
        }
        if (!appended) {
            logger->log(QStringLiteral("Send msg:") + name + QStringLiteral(" assemble failed, can't append field value."),
                        LogLevel::Error);
            return false;
        }
        // A field must start at payload offset index minus FirstPayloadIndex. A field of length 2
        // must have added exactly two bytes. A misfit only clears aligned here; the command still
        // gets logged and then fails. The comparison is done in 64 bits so that large catalogue
        // values cannot overflow.
        if (qint64(start) != qint64(field.index) - FirstPayloadIndex
            || (field.length != 0 && qint64(payload.size() - start) != qint64(field.length)))
            aligned = false;
        ends.append(payload.size());
    }

    const QByteArray frame = downlinkFrame(layer, opcode, payload);

    QString fieldData;
    int offset = 0;
    // Each slice runs from the previous field's end to this field's end, so the fields appear in
    // catalogue order with exactly the bytes they added.
    for (int i = 0; i < fields.size(); ++i) {
        fieldData += fields.at(i).key + QStringLiteral("->") + hexPairs(payload.mid(offset, ends.at(i) - offset))
            + QStringLiteral("  ");
        offset = ends.at(i);
    }
    // The frame is logged before the length check, so a misassembled command still shows up in the
    // log.
    downlinkToLog(logger, name, frame, fieldData);

    bool lengthOk = aligned && payload.size() <= MaxPayloadLength;
    // When the last field has a fixed length, the frame must end with it. Catalogue indices skip
    // the type byte, hence the +1: a last field at index 4 of length 2 needs a 7-byte frame.
    if (!fields.isEmpty() && fields.last().length != 0)
        lengthOk = lengthOk && qint64(fields.last().index) + fields.last().length + 1 == frame.size();
    if (!lengthOk) {
        logger->log(QStringLiteral("Send msg:") + name + QStringLiteral(" assemble failed, the msg lenth is wrong"),
                    LogLevel::Error);
        return false;
    }

    // Without a link the frame is still built and logged, but the result is false.
    if (link == nullptr)
        return false;
    // The link reports success as 0.
    return link->sendMsg(frame) == 0;
}

bool CCommand::appendFieldValue(LogManager *logger, const QMap<QString, QVariant> &fieldsValue,
                                const CmdFieldInfo &field, QByteArray &payload)
{
    if (!fieldsValue.contains(field.key)) {
        logger->log(QStringLiteral("CCommand::appendFieldValue: the fieldsValue does not contain the key."),
                    LogLevel::Debug);
        return false;
    }
    const QVariant value = fieldsValue.value(field.key);
    const int length = int(field.length);
    switch (value.userType()) {
    case QMetaType::Bool:
        payload.append(CUtil::valueToArray(0, value.toBool() ? 1 : 0, length));
        return true;
    case QMetaType::Int:
        // An Int is sign-extended to 64 bits first, so -1 reaches valueToArray as all ones,
        // together with the field's length.
        payload.append(CUtil::valueToArray(0, quint64(qint64(value.toInt())), length));
        return true;
    case QMetaType::UInt:
        payload.append(CUtil::valueToArray(0, value.toUInt(), length));
        return true;
    case QMetaType::LongLong:
        payload.append(CUtil::valueToArray(0, quint64(value.toLongLong()), length));
        return true;
    case QMetaType::ULongLong:
        payload.append(CUtil::valueToArray(0, value.toULongLong(), length));
        return true;
    case QMetaType::QString: {
        const QString text = value.toString();
        // The text must pass TypedBytes::isDigits; otherwise the field fails, and with it the
        // whole command.
        if (!TypedBytes::isDigits(text)) {
            logger->log(QStringLiteral("CCommand::appendFieldValue: convert QString to value failed."),
                        LogLevel::Debug);
            return false;
        }
        // Most significant digit first in the text, least significant byte first on the wire; an odd
        // count reads with a leading zero.
        payload.append(CUtil::hexBytes(text, CUtil::Reversed));
        return true;
    }
    case QMetaType::QByteArray:
        // A field length of 0 takes the bytes whole; otherwise fitArray fits them to the catalogue
        // length.
        payload.append(length != 0 ? CUtil::fitArray(value.toByteArray(), length) : value.toByteArray());
        return true;
    // Any other QVariant type, such as a double or a list, is refused.
    default:
        logger->log(QStringLiteral("CCommand::appendFieldValue: the type of the QVariant is wrong."), LogLevel::Debug);
        return false;
    }
}

void CCommand::downlinkToLog(LogManager *logger, const QString &name, const QByteArray &frame,
                             const QString &fieldData)
{
    // The heartbeat command is logged at Debug; every other command is logged at Info.
    logger->log(QStringLiteral("Downlink Command Name: ") + name + CrLf + QStringLiteral("Raw Data: ")
                    + QString::fromLatin1(frame.toHex()) + CrLf + QStringLiteral("Field Data: ") + fieldData,
                name == QLatin1String(CMD_HEART_BEAT_DETECT) ? LogLevel::Debug : LogLevel::Info);
}

void CCommand::logSendFailed(LogManager *logger, const QString &name)
{
    // The whole text is lowercased, the command name included.
    logger->log((QStringLiteral("send ") + name + QStringLiteral(" message failed")).toLower(), LogLevel::Error);
}

bool CCommand::isInvalidUpLinkMsg(LogManager *logger, const QByteArray &frame)
{
    // An incomplete header is logged at Info together with its raw bytes and gives false; a
    // complete header gives whatever isWellFormed() reports.
    if (!UplinkHeader(frame).isComplete()) {
        logger->log(QStringLiteral("uplink-msg: 0x%1").arg(QString::fromLatin1(frame.toHex())), LogLevel::Info);
        logger->log(QStringLiteral("the length of msg is too short"), LogLevel::Info);
        return false;
    }
    return UplinkHeader(frame).isWellFormed();
}

QString CCommand::getUpLinkId(const QByteArray &frame)
{
    // Fewer than three bytes give an empty ID, which matches no catalogue entry.
    if (frame.size() < 3)
        return QString();
    static const char digits[] = "0123456789ABCDEF";
    // The string is eight characters pre-filled with '@', and the loop writes hex pairs at
    // positions 0, 3 and 6. So bytes 10 20 30 give "10@20@30", in uppercase.
    QString id(8, QLatin1Char('@'));
    QChar *text = id.data();
    for (int i = 0; i < 3; ++i) {
        const uchar byte = uchar(frame.at(i));
        text[3 * i] = QLatin1Char(digits[byte >> 4]);
        text[3 * i + 1] = QLatin1Char(digits[byte & 0x0F]);
    }
    return id;
}

QString CCommand::uplinkName(const QByteArray &frame)
{
    return uplinkNameOfId(getUpLinkId(frame));
}

QString CCommand::uplinkNameOfId(const QString &id)
{
    // Empty when the catalogue does not know the ID.
    return CCfgFileParse::instance()->m_uplinkIdToNameMap.value(id);
}

int CCommand::parseUpLinkCmd(LogManager *logger, const QByteArray &frame, QMap<QString, QByteArray> &fields)
{
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    const QString id = getUpLinkId(frame);
    const QString name = catalogue->m_uplinkIdToNameMap.value(id);
    const QVector<CmdFieldInfo> layout = catalogue->m_uplinkIdToFieldsMap.value(id);
    // An unknown ID, or an ID without fields, succeeds and leaves fields unchanged.
    if (layout.isEmpty())
        return 0;
    // Uplink indices also skip the type byte, so the frame must reach at least the byte at the
    // last field's index plus one.
    if (qint64(frame.size()) < qint64(layout.last().index) + 1) {
        logger->log(QStringLiteral("Parse uplink Command:") + name + QStringLiteral(" failed,the msg length is wrong."),
                    LogLevel::Error);
        return -1;
    }
    for (const CmdFieldInfo &field : layout) {
        const qint64 start = qint64(field.index) + 1;
        if (field.length != 0) {
            // A fixed-length field that runs past the frame means the catalogue layout does not
            // fit the frame. Fields parsed before it stay in the map.
            if (start + field.length > frame.size()) {
                logger->log(QStringLiteral("Parse uplink Command:") + name
                                + QStringLiteral(" failed,the file up_link_command.xml is wrong."),
                            LogLevel::Error);
                return -1;
            }
            // Shared where it can be: a table keeps thousands of reports.
            fields[field.key] = CUtil::sharedBytes(frame.constData() + start, int(field.length));
        } else {
            // A zero-length field takes every remaining byte, or an empty array when the frame
            // ends where the field starts.
            fields[field.key] = start < frame.size() ? frame.mid(int(start)) : QByteArray();
        }
    }
    return 0;
}

void CCommand::uplinkMsgToLog(LogManager *logger, const QByteArray &frame, const QMap<QString, QByteArray> &fields)
{
    const QString name = uplinkName(frame);
    // Written into one string sized beforehand: every uplink frame a page
    // takes logs this entry.
    int size = 48 + name.size() + frame.size() * 2;
    // The estimate allows 48 characters for the fixed labels and two per frame byte. Each field
    // adds its key, three characters per byte for the hex with ':' separators, and four for "->"
    // and the trailing spaces.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        size += it.key().size() + it.value().size() * 3 + 4;
    QString entry;
    entry.reserve(size);
    entry += QLatin1String("Uplink Command Name: ");
    entry += name;
    entry += CrLf;
    entry += QLatin1String("Raw Data: ");
    CUtil::appendHex(entry, frame);
    entry += CrLf;
    entry += QLatin1String("Field Data: ");
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        entry += it.key();
        entry += QLatin1String("->");
        CUtil::appendHex(entry, it.value(), ':');
        entry += QLatin1String("  ");
    }
    logger->log(entry, LogLevel::Info);
}

void CCommand::uplinkRawMsgToLog(LogManager *logger, const QByteArray &frame)
{
    const QString name = uplinkName(frame);
    logger->log(QStringLiteral("Uplink Command Name: ") + name + CrLf + QStringLiteral("Raw Data: ")
                    + QString::fromLatin1(frame.toHex()),
                LogLevel::Info);
}

// Names the status from SDK_STATUS_RSP; a status of 0 stays silent.
void CCommand::SDKProc(LogManager *logger, const QByteArray &frame)
{
    statusProc(logger, frame,
               {"[SDKProc] ", "CCommand::SDKProc", "SDK_STATUS_RSP", "[SDK Result] Uplink Command Name:", false},
               __LINE__);
}

// Like SDKProc, but a status of 0 is logged too, at Info.
void CCommand::lastSDKProc(LogManager *logger, const QByteArray &frame)
{
    statusProc(logger, frame,
               {"[lastSDKProc] ", "CCommand::lastSDKProc", "SDK_STATUS_RSP", "[SDK Result] Uplink Command Name:", true},
               __LINE__);
}

// Names the status from STATUS_RSP; a status of 0 stays silent.
void CCommand::completeProc(LogManager *logger, const QByteArray &frame)
{
    statusProc(logger, frame,
               {"[completeProc] ", "CCommand::completeProc", "STATUS_RSP", "[Complete Result] Uplink Command Name:",
                false},
               __LINE__);
}

// Like completeProc, but a status of 0 is logged too, at Info.
void CCommand::lastCompleteProc(LogManager *logger, const QByteArray &frame)
{
    statusProc(logger, frame,
               {"[lastCompleteProc] ", "CCommand::lastCompleteProc", "STATUS_RSP",
                "[Complete Result] Uplink Command Name:", true},
               __LINE__);
}

// Logged at Error whatever the status, with statusNames naming the enum to look the status up in.
void CCommand::statusRspToLog(LogManager *logger, const QByteArray &frame, int status, const char *statusNames)
{
    const QString name = uplinkName(frame);
    logger->log(QStringLiteral("Uplink Command Name:") + name + QStringLiteral(" Result:")
                    + enumText(statusNames, status),
                LogLevel::Error);
}

QMap<QString, QString> CCommand::fieldsToDecimal(const QMap<QString, QByteArray> &fields)
{
    QMap<QString, QString> decimal;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        quint64 value = 0;
        // Wider than 8 bytes cannot be a number; such a key reads as empty.
        if (CUtil::arrayToValue(0, it.value(), &value) == 0)
            decimal.insert(it.key(), QString::number(value));
        else
            decimal.insert(it.key(), QString());
    }
    return decimal;
}

QString CCommand::uuidBytesToString(const QByteArray &uuid)
{
    // Trailing zero bytes are dropped, and the rest is printed most significant byte first, padded
    // to four digits. So 34 12 followed by zeros gives "0x1234", and all zeros give "0x0000".
    int end = uuid.size();
    while (end > 0 && uuid.at(end - 1) == 0)
        --end;
    QString digits = CUtil::hexText(uuid.left(end), CUtil::Reversed);
    if (digits.size() < 4)
        digits = QString(4 - digits.size(), QLatin1Char('0')) + digits;
    return QStringLiteral("0x") + digits;
}

QByteArray CCommand::downlinkFrame(quint8 layer, quint8 opcode, const QByteArray &payload)
{
    // The header is the type byte, layer, opcode, then the payload length low byte first. Only the
    // low 16 bits of the size are written; sendMsg refuses larger payloads after this.
    QByteArray frame;
    frame.reserve(UplinkHeader::Size + payload.size());
    frame.append(char(UplinkHeader::CommandType));
    frame.append(char(layer));
    frame.append(char(opcode));
    frame.append(char(payload.size() & 0xFF));
    frame.append(char((payload.size() >> 8) & 0xFF));
    frame.append(payload);
    return frame;
}

QByteArray CCommand::uuid16ToArray(int uuid16)
{
    // A 16-bit value in two bytes followed by 14 zero bytes, 16 bytes in all.
    return CUtil::valueToArray(0, quint64(quint16(uuid16)), 2) + QByteArray(14, '\0');
}

int CCommand::isUuid16(const QByteArray &uuid, int uuid16)
{
    // Passes on cmpArray's result for uuid against the 16-byte form of uuid16.
    return CUtil::cmpArray(uuid, uuid16ToArray(uuid16));
}

QString CCommand::enumText(const char *enumName, int value)
{
    // Called per attribute and per logged frame: each enum's texts are built
    // once, read-only afterwards, so any thread may look them up.
    static const QVector<QHash<int, QString>> texts = [] {
        const QMetaObject &meta = CCommand::staticMetaObject;
        QVector<QHash<int, QString>> all(meta.enumeratorCount());
        // There is one hash per enumerator, in the meta-object's own enumerator order, so the
        // index from indexOfEnumerator selects it directly. Underscores in keys become spaces.
        for (int e = 0; e < all.size(); ++e) {
            const QMetaEnum named = meta.enumerator(e);
            // The first key of a value wins, as QMetaEnum::valueToKey finds it.
            for (int i = named.keyCount() - 1; i >= 0; --i)
                all[e].insert(named.value(i), QString::fromLatin1(named.key(i)).replace(QLatin1Char('_'), QLatin1Char(' ')));
        }
        return all;
    }();
    const int index = CCommand::staticMetaObject.indexOfEnumerator(enumName);
    // An enum name that CCommand does not declare gives an empty text, and so does a value without
    // a key.
    if (index < 0 || index >= texts.size())
        return QString();
    return texts.at(index).value(value);
}

QString CCommand::statusText(const char *enumName, int status)
{
    const QString name = enumText(enumName, status);
    if (!name.isEmpty())
        return name;
    // Unnamed statuses fall back to at least two uppercase hex digits, so 5 gives "status 0x05".
    return QStringLiteral("status 0x") + QString::number(status, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}
