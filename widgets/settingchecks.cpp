#include "settingchecks.h"

#include "cflatmessage.h"
#include "clineeditsetting.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "devicesettingscodec.h"
#include "fieldvalue.h"
#include "inputrefusal.h"
#include "logger.h"
#include "logmanager.h"
#include "rangefields.h"
#include "settingsdescription.h"

#include <QWidget>

#include <algorithm>
#include <map>

namespace SettingChecks {

const QVector<PhyFields> &connectPhyFields()
{
    static const QVector<PhyFields> fields = {
        {1,
         {QStringLiteral("5_0_conn_scan_interval_1m"), QStringLiteral("5_0_conn_scan_window_1m"),
          QStringLiteral("5_0_conn_interval_min_1m"), QStringLiteral("5_0_conn_interval_max_1m"),
          QStringLiteral("5_0_conn_latency_1m"), QStringLiteral("5_0_conn_supervision_timeout_1m"),
          QStringLiteral("5_0_conn_ce_1m")}},
        {2,
         {QStringLiteral("5_0_conn_interval_min_2m"), QStringLiteral("5_0_conn_interval_max_2m"),
          QStringLiteral("5_0_conn_latency_2m"), QStringLiteral("5_0_conn_supervision_timeout_2m"),
          QStringLiteral("5_0_conn_ce_2m")}},
        {4,
         {QStringLiteral("5_0_conn_scan_interval_coded"), QStringLiteral("5_0_conn_scan_window_coded"),
          QStringLiteral("5_0_conn_interval_min_coded"), QStringLiteral("5_0_conn_interval_max_coded"),
          QStringLiteral("5_0_conn_latency_coded"), QStringLiteral("5_0_conn_supervision_timeout_coded"),
          QStringLiteral("5_0_conn_ce_coded")}},
    };
    return fields;
}

const QVector<PhyFields> &scanPhyFields()
{
    // Passive or active, a PHY is scanned.
    static const QVector<PhyFields> fields = {
        {1 | 4, {QStringLiteral("5_0_scan_interval_1m"), QStringLiteral("5_0_scan_window_1m")}},
        {2 | 8, {QStringLiteral("5_0_scan_interval_coded"), QStringLiteral("5_0_scan_window_coded")}},
    };
    return fields;
}

bool inUse(const QString &key, const Value &value)
{
    const QVector<QPair<QString, const QVector<PhyFields> *>> owners = {
        {QStringLiteral("5_0_conn_properties"), &connectPhyFields()},
        {QStringLiteral("5_0_scan_properties"), &scanPhyFields()},
    };
    for (const auto &owner : owners) {
        for (const PhyFields &phy : *owner.second) {
            if (phy.keys.contains(key))
                return (wireNumber(value(owner.first)) & phy.bits) != 0;
        }
    }
    return true;
}

quint64 wireNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().toULongLong(nullptr, 16);
    case QMetaType::QByteArray:
        return CUtil::littleEndian(value.toByteArray());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return quint64(value.toLongLong());
    default:
        return value.toULongLong();
    }
}

QString invertedRange(const QStringList &keys, const Value &value)
{
    for (const QString &lower : keys) {
        const QString upper = RangeFields::upperOf(lower);
        if (upper.isEmpty() || !keys.contains(upper) || !inUse(lower, value) || !inUse(upper, value))
            continue;
        if (wireNumber(value(lower)) > wireNumber(value(upper)))
            return lower;
    }
    return QString();
}

std::optional<Refusal> scanRefusal(const Value &value)
{
    const QString scanTitle = QString::fromLatin1(ScanErrorTitle);
    const quint64 duration = wireNumber(value(QStringLiteral("5_0_scan_duration"))) * 10;
    // 1.28 s in whole milliseconds, without the rounding of a floating-point product.
    const quint64 period = wireNumber(value(QStringLiteral("5_0_scan_period"))) * 1280;
    if (duration != 0 && period != 0 && period <= duration)
        return Refusal {scanTitle, QStringLiteral("Scan Parameter's Period should greater than Duration."), scanTitle};

    if (wireNumber(value(QStringLiteral("5_0_scan_duplicate_filter_policy"))) == 2 && (duration == 0 || period == 0))
        return Refusal {scanTitle,
                        QStringLiteral("This Duplicate Filter policy need both Duration and Period are not Zero"),
                        scanTitle};

    const quint64 scanType = wireNumber(value(QStringLiteral("5_0_scan_type")));
    if ((scanType == 0 || scanType == 1) && duration != 0 && duration < 10240)
        return Refusal {scanTitle,
                        QStringLiteral("When Scan Type is General discovery or Limited discovery, the "
                                       "Duration should be 0 or bigger than 10240ms"),
                        scanTitle};

    if (wireNumber(value(QStringLiteral("5_0_scan_own_addr_type"))) == 1
        && wireNumber(value(QStringLiteral("privacy_config"))) == 0
        && (wireNumber(value(QStringLiteral("5_0_scan_properties"))) & 16) != 0)
        return Refusal {scanTitle,
                        QStringLiteral("When Own Address Type is Generated resolvable private random "
                                       "address and the Privacy Config is\r\nDisabled,the Scan properties "
                                       "of Accept directed advertising packets if the used RPA and "
                                       "target\r\naddress cannot be solved by the controller can not "
                                       "choosed."),
                        scanTitle};
    return std::nullopt;
}

namespace {

// What config.ini gave, short enough for a box.
QString storedText(const QVariant &value)
{
    const QString text = value.userType() == QMetaType::QStringList
        ? value.toStringList().join(QStringLiteral(", "))
        : value.toString();
    constexpr int MostShown = 32;
    if (text.size() <= MostShown)
        return text;
    return QStringLiteral("%1... (%2 characters)").arg(text.left(MostShown)).arg(text.size());
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The bytes that hold `largest`.
int bytesFor(quint64 largest)
{
    int bytes = 1;
    while (bytes < 8 && (largest >> (8 * bytes)) != 0)
        ++bytes;
    return bytes;
}

// The value as the hexadecimal digits the command reads from it: a text of
// digits as it is, a number that is not negative in as many as it needs.
bool hexDigitsOf(const QVariant &value, QString *digits)
{
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!std::all_of(text.cbegin(), text.cend(), isHexDigit))
            return false;
        *digits = text;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (value.toLongLong() < 0)
            return false;
        Q_FALLTHROUGH();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        *digits = QString::number(value.toULongLong(), 16);
        return true;
    default:
        return false;
    }
}

// The value's digits when the command carries them as exactly `bytes`
// bytes (for 0: any whole number of bytes, none included). It reads text
// as it stands and cuts a number to its field, so anything else would
// leave wrong or not at all.
bool asHexDigits(const QVariant &value, int bytes, QString *digits)
{
    if (!hexDigitsOf(value, digits))
        return false;
    if (value.userType() != QMetaType::QString) {
        if (bytes == 0 || (digits->size() + 1) / 2 > bytes)
            return false;
        *digits = digits->rightJustified(2 * bytes, QLatin1Char('0'));
        return true;
    }
    return bytes == 0 ? digits->size() % 2 == 0 : (digits->size() + 1) / 2 == bytes;
}

// The bytes a line edit's value takes by its type; -1 for a type the
// screen gives no editor rules.
int lineEditBytes(const SettingsDescription::LineEditTexts &texts)
{
    const int length = texts.length.toInt();
    if (texts.type == QLatin1String("int") || texts.type == QLatin1String("double")
        || texts.type == QLatin1String("int16double"))
        return length;
    if (texts.type == QLatin1String("addr"))
        return 6;
    if (texts.type == QLatin1String("littleEnd"))
        return (length + 1) / 3;
    // "0x" and two digits a byte.
    if (texts.type == QLatin1String("hex"))
        return length > 2 ? (length - 2) / 2 : 0;
    if (texts.type == QLatin1String("string"))
        return 0;
    return -1;
}

// Types `edit` as the field of `entry` and returns what the field takes.
QString setUpAsField(const SettingsDescription::Entry &entry, CValidateLineEdit *edit)
{
    const SettingsDescription::LineEditTexts &texts = entry.lineEdit;
    const CLineEditSetting field(entry.key, entry.title, texts.type, texts.minValue, texts.maxValue,
                                 texts.defaultValue, texts.length, texts.singleStep, texts.precision,
                                 texts.description, nullptr);
    field.setUpEdit(edit);
    // A name goes with its length in one byte.
    if (texts.type == QLatin1String("string"))
        return QStringLiteral("a text of at most %1 bytes in UTF-8").arg(DeviceSettingsCodec::MaxDeviceNameBytes);
    // The screen fills up what is typed short; a stored value has all its bytes.
    const int bytes = lineEditBytes(texts);
    if (texts.type == QLatin1String("littleEnd") && bytes > 1)
        return QStringLiteral("%1 bytes in hexadecimal, two digits a byte").arg(bytes);
    return edit->expectedInput();
}

std::optional<ValueRefusal> lineEditRefusal(const SettingsDescription::Entry &entry, const QVariant &value,
                                            bool inUse)
{
    const SettingsDescription::LineEditTexts &texts = entry.lineEdit;
    const int bytes = lineEditBytes(texts);
    if (bytes < 0)
        return std::nullopt;
    CValidateLineEdit edit;
    const QString expected = setUpAsField(entry, &edit);
    QString digits;
    if (!asHexDigits(value, bytes, &digits)
        || (bytes == 0 && texts.type == QLatin1String("string")
            && digits.size() / 2 > DeviceSettingsCodec::MaxDeviceNameBytes))
        return ValueRefusal {entry.title, storedText(value), expected};
    edit.setValue(digits);
    if (inUse && !edit.isAcceptable())
        return ValueRefusal {entry.title, edit.text(), expected};
    return std::nullopt;
}

QString numberList(const QList<quint64> &numbers)
{
    QStringList texts;
    for (const quint64 number : numbers)
        texts << QString::number(number);
    return texts.join(QStringLiteral(", "));
}

// A setting's title and its value as the settings screen shows them; the
// key and the bare value where the description does not know the key.
QPair<QString, QString> asShown(const SettingsDescription &description, const QString &key, const QVariant &value)
{
    const QString digits = QString::number(wireNumber(value), 16);
    const SettingsDescription::Entry *entry = description.entry(key);
    if (!entry || entry->kind != SettingsDescription::Kind::LineEdit)
        return qMakePair(key, digits);
    const SettingsDescription::LineEditTexts &texts = entry->lineEdit;
    const CLineEditSetting field(entry->key, entry->title, texts.type, texts.minValue, texts.maxValue,
                                 texts.defaultValue, texts.length, texts.singleStep, texts.precision,
                                 texts.description, nullptr);
    return qMakePair(entry->title, field.shownText(digits));
}

} // namespace

const SettingsDescription &description(const QString &path)
{
    // Node-based: what is handed out stays where it is.
    static std::map<QString, SettingsDescription> loaded;
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        SettingsDescription read;
        // Without its description no setting is held to it, and keys name the settings.
        read.load(path, nullptr);
        found = loaded.emplace(path, read).first;
    }
    return found->second;
}

std::optional<ValueRefusal> valueRefusal(const SettingsDescription::Entry &entry, const QVariant &value, bool inUse)
{
    using Kind = SettingsDescription::Kind;
    QString digits;
    switch (entry.kind) {
    case Kind::LineEdit:
        return lineEditRefusal(entry, value, inUse);
    case Kind::Choice: {
        QList<quint64> choices;
        for (const QVariant &choice : entry.choiceValues)
            choices << choice.toULongLong();
        if (choices.isEmpty())
            return std::nullopt;
        const quint64 largest = *std::max_element(choices.cbegin(), choices.cend());
        if (asHexDigits(value, bytesFor(largest), &digits) && choices.contains(digits.toULongLong(nullptr, 16)))
            return std::nullopt;
        return ValueRefusal {entry.title, storedText(value), QStringLiteral("one of ") + numberList(choices)};
    }
    case Kind::BitMask: {
        quint64 all = 0;
        QList<quint64> bits;
        for (auto it = entry.bits.cbegin(); it != entry.bits.cend(); ++it) {
            all |= it.key();
            bits << it.key();
        }
        if (bits.isEmpty())
            return std::nullopt;
        if (asHexDigits(value, bytesFor(all), &digits) && (digits.toULongLong(nullptr, 16) & ~all) == 0)
            return std::nullopt;
        return ValueRefusal {entry.title, storedText(value), QStringLiteral("a sum of some of ") + numberList(bits)};
    }
    case Kind::CheckBox:
    case Kind::ProfileTable:
        break;
    }
    return std::nullopt;
}

std::optional<ValueRefusal> shownRefusal(const SettingsDescription::Entry &entry, const QVariant &value)
{
    if (entry.kind != SettingsDescription::Kind::LineEdit || lineEditBytes(entry.lineEdit) < 0)
        return std::nullopt;
    CValidateLineEdit edit;
    const QString expected = setUpAsField(entry, &edit);
    // Leading zeros are only the width the editor gives a value.
    const auto significant = [](QString digits) {
        int zeros = 0;
        while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return digits.mid(zeros).toLower();
    };
    QString digits;
    if (hexDigitsOf(value, &digits)) {
        edit.setValue(digits);
        if (significant(edit.getValue()) == significant(digits))
            return std::nullopt;
    }
    return ValueRefusal {entry.title, storedText(value), expected};
}

bool acceptStored(QWidget *field, const QString &command, const QStringList &keys,
                  const QMap<QString, QVariant> &values, const QString &descriptionPath, LogManager *log)
{
    const Value value = [&values](const QString &key) { return values.value(key); };
    const SettingsDescription &described = description(descriptionPath);
    for (const QString &key : keys) {
        const SettingsDescription::Entry *entry = described.entry(key);
        if (!entry || !values.contains(key))
            continue;
        const std::optional<ValueRefusal> refusal = valueRefusal(*entry, values.value(key), inUse(key, value));
        if (!refusal)
            continue;
        if (log)
            log->log(QStringLiteral("%1 not sent: the stored setting %2 (%3=%4) cannot be sent; enter %5.")
                         .arg(command, refusal->title, key, storedText(values.value(key)), refusal->expected),
                     LogLevel::Error);
        return InputRefusal::tell(field, refusal->title, refusal->shown, refusal->expected);
    }
    const QString lower = invertedRange(keys, value);
    if (!lower.isEmpty()) {
        const QString upper = RangeFields::upperOf(lower);
        const QPair<QString, QString> low = asShown(described, lower, values.value(lower));
        const QPair<QString, QString> high = asShown(described, upper, values.value(upper));
        if (log)
            log->log(QStringLiteral("%1 not sent: the stored setting %2 (\"%3\") is above %4 (\"%5\").")
                         .arg(command, low.first, low.second, high.first, high.second),
                     LogLevel::Error);
        return RangeFields::refuse(field, low.first, low.second, high.first, high.second);
    }
    if (!keys.contains(QStringLiteral("5_0_scan_duration")))
        return true;
    const std::optional<Refusal> refusal = scanRefusal(value);
    if (!refusal)
        return true;
    if (log)
        log->log(QStringLiteral("%1 not sent: %2").arg(command, refusal->text), LogLevel::Error);
    CFlatMessage::information(field ? field->window() : nullptr, refusal->title, refusal->text);
    return false;
}

} // namespace SettingChecks
