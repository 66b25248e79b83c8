/*
 * Holds stored settings values to the same rules the settings screen applies before they are sent
 * as a command. acceptStored runs three checks in order and stops at the first refusal: each key's
 * value against its cached SettingsDescription entry (via valueRefusal, with inUse deciding
 * whether ranges apply), then inverted lower/upper ranges through invertedRange and RangeFields,
 * then the scan rules of scanRefusal when the command carries the scan duration. inUse reads the
 * connection and scan property masks against the PHY field tables. wireNumber turns every value
 * into the number compared throughout.
 */
#include "settingchecks.h"

#include "cflatmessage.h"
#include "cutil.h"
#include "inputrefusal.h"
#include "logger.h"
#include "logmanager.h"
#include "rangefields.h"
#include "settingsdescription.h"

#include <QWidget>

#include <algorithm>
#include <map>

namespace SettingChecks {

// The tables are built once, on the first call, so the returned reference stays valid; the 2M
// entry lists no scan interval or window keys.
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

// Each scan PHY is keyed by two bits, so either one of its bits set in the scan properties marks
// its fields used.
const QVector<PhyFields> &scanPhyFields()
{
    // Passive or active, a PHY is scanned.
    static const QVector<PhyFields> fields = {
        {1 | 4, {QStringLiteral("5_0_scan_interval_1m"), QStringLiteral("5_0_scan_window_1m")}},
        {2 | 8, {QStringLiteral("5_0_scan_interval_coded"), QStringLiteral("5_0_scan_window_coded")}},
    };
    return fields;
}

// Example: "5_0_conn_latency_2m" with "5_0_conn_properties" at 5 (1|4) gives 5 & 2 = 0, so the
// field is not in use.
bool inUse(const QString &key, const Value &value)
{
    // Rebuilt on each call; the pointers point at the function-local static tables, which outlive
    // it.
    const QVector<QPair<QString, const QVector<PhyFields> *>> owners = {
        {QStringLiteral("5_0_conn_properties"), &connectPhyFields()},
        {QStringLiteral("5_0_scan_properties"), &scanPhyFields()},
    };
    for (const auto &owner : owners) {
        for (const PhyFields &phy : *owner.second) {
            // The first table that lists the key decides; no key appears in both tables.
            if (phy.keys.contains(key))
                return (wireNumber(value(owner.first)) & phy.bits) != 0;
        }
    }
    // A key in neither table belongs to no PHY and always counts as used.
    return true;
}

quint64 wireNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        // Text that is not hexadecimal yields 0.
        return value.toString().toULongLong(nullptr, 16);
    case QMetaType::QByteArray:
        return CUtil::littleEndian(value.toByteArray());
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A negative integer wraps to a large unsigned number rather than being refused.
        return quint64(value.toLongLong());
    default:
        return value.toULongLong();
    }
}

// Ranges are tried in the order of `keys`, so the first inverted one found is reported; a lower
// key whose upper end is absent from `keys` is never checked.
QString invertedRange(const QStringList &keys, const Value &value)
{
    for (const QString &lower : keys) {
        const QString upper = RangeFields::upperOf(lower);
        if (upper.isEmpty() || !keys.contains(upper) || !inUse(lower, value) || !inUse(upper, value))
            continue;
        // Example: an interval minimum of 0x30 with a maximum of 0x20 returns the minimum's key.
        if (wireNumber(value(lower)) > wireNumber(value(upper)))
            return lower;
    }
    return QString();
}

// The rules are tried in a fixed order and the first one broken is returned, so a value that
// breaks several is reported only once.
std::optional<Refusal> scanRefusal(const Value &value)
{
    const QString scanTitle = QString::fromLatin1(ScanErrorTitle);
    // Scaled by ten so it compares in milliseconds against the period below and the 10240 ms bound
    // of the scan-type rule.
    const quint64 duration = wireNumber(value(QStringLiteral("5_0_scan_duration"))) * 10;
    // 1.28 s in whole milliseconds, without the rounding of a floating-point product.
    const quint64 period = wireNumber(value(QStringLiteral("5_0_scan_period"))) * 1280;
    // A zero duration or period skips the rule; example: duration 100 gives 1000 ms and period 1
    // gives 1280 ms, which passes.
    if (duration != 0 && period != 0 && period <= duration)
        return Refusal {scanTitle, QStringLiteral("Scan Parameter's Period should greater than Duration."), scanTitle};

    // Duplicate filter policy 2 needs both values non-zero, the case the first rule skipped.
    if (wireNumber(value(QStringLiteral("5_0_scan_duplicate_filter_policy"))) == 2 && (duration == 0 || period == 0))
        return Refusal {scanTitle,
                        QStringLiteral("This Duplicate Filter policy need both Duration and Period are not Zero"),
                        scanTitle};

    const quint64 scanType = wireNumber(value(QStringLiteral("5_0_scan_type")));
    // Example: scan type 0 with duration 100 (1000 ms) is refused; a duration of 0 passes.
    if ((scanType == 0 || scanType == 1) && duration != 0 && duration < 10240)
        return Refusal {scanTitle,
                        QStringLiteral("When Scan Type is General discovery or Limited discovery, the "
                                       "Duration should be 0 or bigger than 10240ms"),
                        scanTitle};

    // Refused only when all three hold: own address type 1, privacy config 0 and bit 16 set in the
    // scan properties.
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

// A setting's title and its value as the settings screen shows them; the
// key and the bare value where the description does not know the key.
QPair<QString, QString> asShown(const SettingsDescription &description, const QString &key, const QVariant &value)
{
    // The digits are unpadded lowercase hexadecimal of the wire number, so a line edit gets them
    // without its field's width.
    const QString digits = QString::number(wireNumber(value), 16);
    const SettingsDescription::Entry *entry = description.entry(key);
    // Anything but a line edit has no shown form, so its key and bare digits stand in the message.
    if (!entry || entry->kind != SettingsDescription::Kind::LineEdit)
        return qMakePair(key, digits);
    return qMakePair(entry->title, SettingsDescription::shownText(entry->lineEdit, digits));
}

} // namespace

// Keyed by path, so each file is parsed once for the life of the program.
const SettingsDescription &description(const QString &path)
{
    // Node-based: what is handed out stays where it is.
    static std::map<QString, SettingsDescription> loaded;
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        SettingsDescription read;
        // Without its description no setting is held to it, and keys name the settings.
        read.load(path, nullptr);
        // The description is copied into the map; a path that fails to load is cached empty and is
        // never read again, so its entries are all null.
        found = loaded.emplace(path, read).first;
    }
    return found->second;
}

std::optional<ValueRefusal> valueRefusal(const SettingsDescription::Entry &entry, const QVariant &value, bool inUse)
{
    return SettingsDescription::valueRefusal(entry, value, inUse);
}

std::optional<ValueRefusal> shownRefusal(const SettingsDescription::Entry &entry, const QVariant &value)
{
    return SettingsDescription::shownRefusal(entry, value);
}

bool acceptStored(QWidget *field, const QString &command, const QStringList &keys,
                  const QMap<QString, QVariant> &values, const QString &descriptionPath, LogManager *log)
{
    // A key missing from `values` yields an invalid QVariant, which wireNumber turns into 0.
    const Value value = [&values](const QString &key) { return values.value(key); };
    const SettingsDescription &described = description(descriptionPath);
    for (const QString &key : keys) {
        const SettingsDescription::Entry *entry = described.entry(key);
        // Keys without a registered entry or without a stored value are skipped, not refused.
        if (!entry || !values.contains(key))
            continue;
        // Whether the key's PHY is switched on decides whether its range applies.
        const std::optional<ValueRefusal> refusal = valueRefusal(*entry, values.value(key), inUse(key, value));
        if (!refusal)
            continue;
        if (log)
            log->log(QStringLiteral("%1 not sent: the stored setting %2 (%3=%4) cannot be sent; enter %5.")
                         .arg(command, refusal->title, key, SettingsDescription::storedText(values.value(key)), refusal->expected),
                     LogLevel::Error);
        // The first refused key ends the check; later keys and the range and scan rules are not
        // examined.
        return InputRefusal::tell(field, refusal->title, refusal->shown, refusal->expected);
    }
    // Run only after every value fits its field, so both ends compared are numbers the command
    // could carry.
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
    // The scan duration key marks a command that carries the scan parameters; others pass here.
    if (!keys.contains(QStringLiteral("5_0_scan_duration")))
        return true;
    const std::optional<Refusal> refusal = scanRefusal(value);
    if (!refusal)
        return true;
    if (log)
        log->log(QStringLiteral("%1 not sent: %2").arg(command, refusal->text), LogLevel::Error);
    // With no field there is no parent window either; the refusal is always reported as false
    // whatever the message returns.
    CFlatMessage::information(field ? field->window() : nullptr, refusal->title, refusal->text,
                              field);
    return false;
}

} // namespace SettingChecks
