#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "settingsdescription.h"

#include <functional>
#include <optional>

class LogManager;
class QWidget;

// What the dongle would refuse in a dongle's settings values, judged the
// same way wherever they leave from: the settings screen before it writes
// them, and the pages that send them as config.ini gave them, which the
// screen never saw.
namespace SettingChecks {

// A setting's value by key.
using Value = std::function<QVariant(const QString &key)>;

// The fields of one PHY, used while any of `bits` is set in the properties
// that own them.
struct PhyFields
{
    uint bits;
    QStringList keys;
};
const QVector<PhyFields> &connectPhyFields(); // by "5_0_conn_properties"
const QVector<PhyFields> &scanPhyFields();    // by "5_0_scan_properties"

// Whether the field of `key` is used: the connection's and the scan's
// properties switch their PHYs' fields on and off.
bool inUse(const QString &key, const Value &value);

// The number a value leaves as (CCommand::appendFieldValue): integers as
// they are, text as hexadecimal digits, bytes least significant first.
quint64 wireNumber(const QVariant &value);

// The lower end of the first range among `keys` whose two ends are used
// and whose lower end is above its upper end (RangeFields::upperOf); empty
// when there is none.
QString invertedRange(const QStringList &keys, const Value &value);

// The scan's own rules: duration and period, the duplicate filter, the
// discovery scan types, the private address and the directed reports.
constexpr char ScanErrorTitle[] = "Scan Parameters Setting Error";
struct Refusal
{
    QString title;
    QString text;
    QString logText;
};
std::optional<Refusal> scanRefusal(const Value &value);

// The description at `path`, read once.
const SettingsDescription &description(const QString &path);

// Why one setting's value cannot be sent, told as the settings screen tells
// a typed value: the field's title, the value as the field shows it (the
// stored text where the field cannot show it) and what the field takes.
using ValueRefusal = SettingsDescription::ValueRefusal;

// Asks the setting's description (SettingsDescription::valueRefusal):
// whether `value` is one the settings screen could have given the setting
// of `entry`, in the form its command carries it: a line edit's value is
// hexadecimal digits in the field's bytes, within the field's range; a
// choice is one of its values; a mask holds only its bits. A field that is
// not used (`inUse` false) is still sent, so it must fit its bytes, but it
// is not held to its range.
std::optional<ValueRefusal> valueRefusal(const SettingsDescription::Entry &entry, const QVariant &value,
                                         bool inUse);

// Asks the setting's description: whether a line edit of the settings
// screen shows `value` in full. The
// screen writes back what its editor shows, so a value it cannot show (not
// hexadecimal, or cut to the editor's length) would change unseen; the
// refusal shows the value as stored.
std::optional<ValueRefusal> shownRefusal(const SettingsDescription::Entry &entry, const QVariant &value);

// Whether the settings values can be sent as the fields `keys` of
// `command`. Each value is held to its setting's description (at
// `descriptionPath`) as valueRefusal() holds it; then a range the settings
// screen would refuse is refused the same way in its words, with the
// settings' titles and values as the screen shows them, and `field` gets
// the focus back; a command that carries the scan's parameters is held to
// the scan's rules too. Nothing is changed in the values; the refusal is
// logged.
bool acceptStored(QWidget *field, const QString &command, const QStringList &keys,
                  const QMap<QString, QVariant> &values, const QString &descriptionPath, LogManager *log);

} // namespace SettingChecks
