/*
 * Reads an XML settings description into a tree of groups, each holding subgroups and categories
 * of setting entries, and indexes every registered entry by key as a group, child and entry place.
 * load clears both, then readGroup recurses through SettingGroup elements and hands each
 * SettingCategory's children to readSetting, which appends to the category last added. From the
 * tree, defaults() derives the values the settings dialog would hold after restoring its defaults,
 * including the scan-properties rule of adjustScanProperties. valueRefusal and shownRefusal judge
 * a stored value against one entry by converting it to the hexadecimal digits a command carries
 * and, for line edits, to the text the editor would show.
 */
#include "settingsdescription.h"

#include "cutil.h"
#include "devicesettingscodec.h"
#include "fieldvalue.h"
#include "logger.h"
#include "logmanager.h"
#include "typedbytes.h"

#include <QDomDocument>
#include <QFile>

#include <algorithm>

// Static libraries do not register their resources on their own.
static void initSettingsResource()
{
    // The macro registers the "settings" resource each time a description is loaded.
    Q_INIT_RESOURCE(settings);
}

namespace {

// A null log drops the text.
void debugLog(LogManager *log, const QString &text)
{
    if (log)
        log->log(text, LogLevel::Debug);
}

// The mask a check-box list holds after being given `mask`: the choices that
// share a bit with it.
uint checkedMask(const QList<uint> &choices, uint mask)
{
    // Example: choices {3, 4} with mask 1 give 3, since choice 3 shares bit 1; bits that no choice
    // holds are lost.
    uint value = 0;
    for (const uint choice : choices) {
        if (mask & choice)
            value |= choice;
    }
    return value;
}

// The scan properties list as the dialog keeps it: each value given to it
// comes back through the scan-properties rule.
class ScanProperties
{
public:
    // The choices are the bit values of the mask entry, in the order its map keeps them.
    explicit ScanProperties(const QList<uint> &choices) : m_choices(choices) {}

    // adjustScanProperties calls back into set with each adjusted mask, so set recurses and
    // `value` ends as the last mask written; the recursion stops once a mask needs no adjustment.
    void set(uint mask)
    {
        value = checkedMask(m_choices, mask);
        SettingsDescription::adjustScanProperties(int(value), &m_last,
                                                  [this](int adjusted) { set(uint(adjusted)); });
    }
    uint value = 0;

private:
    QList<uint> m_choices;
    // Holds the previous mask across calls so adjustScanProperties can tell a bit that was just
    // cleared from one that was just set.
    int m_last = SettingsDescription::InitialScanPropertiesMask;
};

// The bytes that hold `largest`.
int bytesFor(quint64 largest)
{
    // Example: 0x1FF needs 2 bytes, 0 still takes 1, and nothing goes past 8.
    int bytes = 1;
    while (bytes < 8 && (largest >> (8 * bytes)) != 0)
        ++bytes;
    return bytes;
}

// The value as the hexadecimal digits the command reads from it: a text of
// digits as it is, a number that is not negative in as many as it needs.
bool hexDigitsOf(const QVariant &value, QString *digits)
{
    // Booleans, doubles and other types give no digits and are refused.
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!TypedBytes::isDigits(text))
            return false;
        *digits = text;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A negative integer has no unsigned digits, so it is refused before falling through to
        // the unsigned case.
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
    // Numbers and text follow different rules: a number is sized by its digits, while text must
    // already have the field's width.
    if (!hexDigitsOf(value, digits))
        return false;
    if (value.userType() != QMetaType::QString) {
        // Example: 0x1FF has digits "1ff", which need 2 bytes, so it is refused for 1 byte and
        // becomes "01ff" for 2; a free-width field (0) takes no number.
        if (bytes == 0 || (digits->size() + 1) / 2 > bytes)
            return false;
        *digits = digits->rightJustified(2 * bytes, QLatin1Char('0'));
        return true;
    }
    // Example: for 2 bytes "123" passes since (3+1)/2 = 2, and "12345" fails; with 0 bytes any
    // even number of digits passes, the empty text included.
    return bytes == 0 ? digits->size() % 2 == 0 : (digits->size() + 1) / 2 == bytes;
}

// The bytes a line edit's value takes by its type; -1 for a type the
// screen gives no editor rules.
int lineEditBytes(const SettingsDescription::LineEditTexts &texts)
{
    // Text that is not a number gives a length of 0.
    const int length = texts.length.toInt();
    if (texts.type == QLatin1String("int") || texts.type == QLatin1String("double")
        || texts.type == QLatin1String("int16double"))
        return length;
    if (texts.type == QLatin1String("addr"))
        return 6;
    // Pairs joined by colons: a length of 17 gives (17+1)/3 = 6 bytes.
    if (texts.type == QLatin1String("littleEnd"))
        return (length + 1) / 3;
    // "0x" and two digits a byte.
    if (texts.type == QLatin1String("hex"))
        return length > 2 ? (length - 2) / 2 : 0;
    if (texts.type == QLatin1String("string"))
        return 0;
    // int8 and unknown types get -1, which valueRefusal and shownRefusal treat as nothing to
    // check.
    return -1;
}

// Decimal numbers joined by commas, used in refusal texts.
QString numberList(const QList<quint64> &numbers)
{
    QStringList texts;
    for (const quint64 number : numbers)
        texts << QString::number(number);
    return texts.join(QStringLiteral(", "));
}

// What the field of a line edit takes, told of a stored value.
QString lineEditExpected(const SettingsDescription::LineEditTexts &texts, const QString &shown)
{
    // A name goes with its length in one byte.
    if (texts.type == QLatin1String("string"))
        return QStringLiteral("a text of at most %1 bytes in UTF-8").arg(DeviceSettingsCodec::MaxDeviceNameBytes);
    // The screen fills up what is typed short; a stored value has all its bytes.
    const int bytes = lineEditBytes(texts);
    // A single-byte little-endian field falls through to the number or type wording below.
    if (texts.type == QLatin1String("littleEnd") && bytes > 1)
        return QStringLiteral("%1 bytes in hexadecimal, two digits a byte").arg(bytes);
    // An invalid NumberField means the type has no number editor, so the generic wording of the
    // type is used.
    const NumberField number = SettingsDescription::numberField(texts);
    if (number.isValid())
        return number.expectedInput(shown);
    return FieldValue::expectedOfType(texts.type, texts.length);
}

// Whether the editor of a line edit could send the text as it stands.
bool lineEditAccepts(const SettingsDescription::LineEditTexts &texts, const QString &shown)
{
    // Number types go to the number editor's own check before any type name is compared.
    const NumberField number = SettingsDescription::numberField(texts);
    if (number.isValid())
        return number.isAcceptable(shown);
    if (texts.type == QLatin1String("hex"))
        return FieldValue::isHexNumber(shown, texts.length);
    const TypedBytes typed = TypedBytes::read(shown);
    // An address must be exactly six whole bytes.
    if (texts.type == QLatin1String("addr"))
        return typed.isWhole() && typed.bytes().size() == 6;
    if (texts.type == QLatin1String("littleEnd")) {
        const int wanted = (texts.length.toInt() + 1) / 3;
        // A little-endian field takes fewer bytes than its width, since the editor pads them; a
        // width of 0 takes any count.
        return typed.isWhole() && (wanted == 0 || typed.bytes().size() <= wanted);
    }
    return true;
}

// The value (hexadecimal digits) the editor of a line edit gives for a text
// it shows, made canonical first as the editor makes it.
QString lineEditValue(const SettingsDescription::LineEditTexts &texts, const QString &shown)
{
    // The text is normalized first, as the editor does before giving its value.
    const NumberField number = SettingsDescription::numberField(texts);
    if (number.isValid())
        return number.value(number.normalized(shown));
    if (texts.type == QLatin1String("hex"))
        return FieldValue::hexCanonical(shown, texts.length).remove(QStringLiteral("0x"));
    if (texts.type == QLatin1String("addr") || texts.type == QLatin1String("littleEnd")) {
        const TypedBytes typed = TypedBytes::read(shown);
        // A text that is not whole byte pairs gives no value, which never matches a stored value
        // in shownRefusal.
        if (!typed.isWhole())
            return QString();
        QStringList pairs = typed.pairs();
        if (texts.type == QLatin1String("littleEnd")) {
            // A fixed-width field is filled with zero bytes after what was typed.
            const int wanted = (texts.length.toInt() + 1) / 3;
            // Padding happens only when the editor would accept the text; example: width 8 (3
            // bytes) and "01:02" become [01, 02, 00].
            if (lineEditAccepts(texts, shown)) {
                while (pairs.size() < wanted)
                    pairs << QStringLiteral("00");
            }
            // Reversed after padding, so the example gives "000201", with the padded byte as the
            // most significant.
            std::reverse(pairs.begin(), pairs.end());
        }
        return pairs.join(QString());
    }
    if (texts.type == QLatin1String("string"))
        return FieldValue::stringHex(shown);
    return QString();
}

} // namespace

bool SettingsDescription::Group::hasSubgroups() const
{
    for (const GroupChild &child : children) {
        // A subgroup index of 0 or more marks a group child; -1 marks a category.
        if (child.subgroup >= 0)
            return true;
    }
    return false;
}

// Returns true once the XML parses, even if some groups fail to read; the file is read only after
// the resource is registered.
bool SettingsDescription::load(const QString &path, LogManager *log)
{
    initSettingsResource();
    // Cleared before opening, so a file that fails to open or parse leaves the description empty.
    m_groups.clear();
    m_registered.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    file.close();

    // A failing top-level group does not stop the next one.
    const QDomNodeList groups = document.documentElement().childNodes();
    // readGroup's result is ignored here; entries read before a failure in a group stay in the
    // tree.
    for (int i = 0; i < groups.count(); ++i) {
        if (groups.at(i).isElement())
            readGroup(groups.at(i).toElement(), -1, log);
    }
    return true;
}

// Groups are stored flat in document pre-order, each one knowing its parent's index; a failing
// child stops the rest of its parent.
bool SettingsDescription::readGroup(const QDomElement &element, int parent, LogManager *log)
{
    if (element.tagName() != QLatin1String("SettingGroup"))
        return false;
    // The index is taken before the append, so it is this group's place in m_groups.
    const int index = m_groups.size();
    m_groups.append(Group{element.attribute(QStringLiteral("title")), parent, {}});

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("SettingGroup")) {
            // The child's index is the current size, which is exactly the index the recursive
            // readGroup assigns to it.
            m_groups[index].children.append(GroupChild{m_groups.size(), {}});
            if (!readGroup(child, index, log))
                return false;
        } else if (child.tagName() == QLatin1String("SettingCategory")) {
            m_groups[index].children.append(GroupChild{-1, {child.attribute(QStringLiteral("title")), {}}});
            const QDomNodeList settings = child.childNodes();
            for (int i = 0; i < settings.count(); ++i) {
                // Settings are appended to the category just added, which is the last child while
                // this loop runs; the first setting that fails stops the whole group.
                if (!readSetting(settings.at(i), index, log))
                    return false;
            }
        }
    }
    return true;
}

bool SettingsDescription::readSetting(const QDomNode &node, int group, LogManager *log)
{
    // Text and comment nodes between settings are skipped without failing.
    if (!node.isElement())
        return true;
    const QDomElement element = node.toElement();
    const QString tag = element.tagName();
    Entry entry;
    entry.key = element.attribute(QStringLiteral("key"));
    entry.title = element.attribute(QStringLiteral("title"));

    if (tag == QLatin1String("LineEditSetting")) {
        entry.kind = Kind::LineEdit;
        LineEditTexts &texts = entry.lineEdit;
        texts.type = element.attribute(QStringLiteral("type"));
        texts.minValue = element.attribute(QStringLiteral("minValue"));
        texts.maxValue = element.attribute(QStringLiteral("maxValue"));
        texts.defaultValue = element.attribute(QStringLiteral("defaultValue"));
        texts.length = element.attribute(QStringLiteral("length"));
        texts.singleStep = element.attribute(QStringLiteral("singleStep"));
        texts.precision = element.attribute(QStringLiteral("precision"));
        texts.description = element.attribute(QStringLiteral("description"));
        // The line edit's default is derived from its type, width and step rather than taken as
        // raw text.
        entry.defaultValue = FieldValue::ofType(texts.type, texts.defaultValue, texts.length, texts.singleStep);
    } else if (tag == QLatin1String("ComboBoxSetting")) {
        entry.kind = Kind::Choice;
        QStringList texts;
        QList<QVariant> values;
        for (QDomElement list = element.firstChildElement(QStringLiteral("UserTexts")); !list.isNull();
             list = list.nextSiblingElement(QStringLiteral("UserTexts"))) {
            for (QDomElement text = list.firstChildElement(QStringLiteral("UserText")); !text.isNull();
                 text = text.nextSiblingElement(QStringLiteral("UserText")))
                texts << text.text();
        }
        for (QDomElement list = element.firstChildElement(QStringLiteral("UserValues")); !list.isNull();
             list = list.nextSiblingElement(QStringLiteral("UserValues"))) {
            for (QDomElement value = list.firstChildElement(QStringLiteral("UserValue")); !value.isNull();
                 value = value.nextSiblingElement(QStringLiteral("UserValue")))
                // Unsigned, never int: the command sender reads text as hexadecimal.
                values << QVariant(value.text().toUInt());
        }
        // Texts and values are paired by position, so their counts must match and neither may be
        // empty.
        if (texts.size() != values.size() || texts.isEmpty()) {
            debugLog(log, QStringLiteral("Invalid Configuare XML! ") + tag);
            entry.registered = false;
        } else {
            entry.choiceTexts = texts;
            entry.choiceValues = values;
            if (element.hasAttribute(QStringLiteral("defaultValue"))) {
                const QVariant wanted(element.attribute(QStringLiteral("defaultValue")).toUInt());
                // A default that is not among the values falls back to the first value; without
                // the attribute, the entry's own default stays.
                entry.defaultValue = values.contains(wanted) ? wanted : values.first();
            }
        }
    } else if (tag == QLatin1String("ComboBoxWithCheckBoxSetting")) {
        entry.kind = Kind::BitMask;
        // Every child element is taken as one bit, keyed by its value attribute; text that is not
        // a number gives bit 0.
        for (QDomElement bit = element.firstChildElement(); !bit.isNull(); bit = bit.nextSiblingElement())
            entry.bits.insert(bit.attribute(QStringLiteral("value")).toUInt(),
                              bit.attribute(QStringLiteral("valueDesc")));
        entry.defaultValue = QVariant(element.attribute(QStringLiteral("defaultValue")).toUInt());
    } else if (tag == QLatin1String("CheckBoxSetting")) {
        entry.kind = Kind::CheckBox;
        if (element.hasAttribute(QStringLiteral("defaultValue"))) {
            const QString text = element.attribute(QStringLiteral("defaultValue"));
            // Only the exact texts "true" and "false" count; anything else leaves the entry
            // unregistered.
            if (text == QLatin1String("true")) {
                entry.defaultValue = true;
            } else if (text == QLatin1String("false")) {
                entry.defaultValue = false;
            } else {
                debugLog(log, QStringLiteral("Invalid bool string: ") + text);
                entry.registered = false;
            }
        }
    } else if (tag == QLatin1String("ProfileTableSetting")) {
        entry.kind = Kind::ProfileTable;
        entry.defaultValue = QByteArray();
    } else {
        // An unknown tag fails without adding an entry, which stops the enclosing group.
        return false;
    }

    // The entry goes into the last child, the category readGroup appended just before reading its
    // settings.
    QVector<GroupChild> &children = m_groups[group].children;
    QVector<Entry> &entries = children.last().category.entries;
    entries.append(entry);
    // An unregistered entry is still kept in the tree but cannot be found by key, and its false
    // return stops the group.
    if (entry.registered)
        m_registered.insert(entry.key, Place{group, children.size() - 1, entries.size() - 1});
    return entry.registered;
}

const QVector<SettingsDescription::Group> &SettingsDescription::groups() const
{
    return m_groups;
}

// In pre-order the first leaf found is the first page the dialog shows; -1 when every group has
// subgroups or there are none.
int SettingsDescription::firstLeafGroup() const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (!m_groups.at(i).hasSubgroups())
            return i;
    }
    return -1;
}

// The pointer points into m_groups, so it is valid until the next load.
const SettingsDescription::Entry *SettingsDescription::entry(const QString &key) const
{
    const auto found = m_registered.constFind(key);
    if (found == m_registered.constEnd())
        return nullptr;
    const Place &place = found.value();
    return &m_groups.at(place.group).children.at(place.child).category.entries.at(place.entry);
}

// Every registered entry gets a value; mask entries are always reduced to their bits, while check
// boxes and choices are adjusted only on the first page.
QMap<QString, QVariant> SettingsDescription::defaults() const
{
    // Only the first page has editors when the dialog restores its defaults,
    // and an editor shows what it can of the value it is given.
    const int firstPage = firstLeafGroup();
    QMap<QString, QVariant> values;
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it) {
        const Place &place = it.value();
        const Entry &entry = m_groups.at(place.group).children.at(place.child).category.entries.at(place.entry);
        // Entries on later pages keep their raw defaults, since no editor exists for them yet.
        const bool shown = place.group == firstPage;
        QVariant value = entry.defaultValue;
        if (entry.kind == Kind::BitMask) {
            // The list of check boxes is built with the setting, page or no page.
            if (it.key() == QLatin1String("5_0_scan_properties")) {
                ScanProperties scan(entry.bits.keys());
                // The scan properties go through the same callback chain as in the dialog,
                // starting from the initial mask.
                scan.set(value.toUInt());
                value = scan.value;
            } else {
                value = checkedMask(entry.bits.keys(), value.toUInt());
            }
        } else if (shown && entry.kind == Kind::CheckBox) {
            // Example: the string "no" becomes true, since only "false" turns a check box off.
            value = isChecked(value);
        } else if (shown && entry.kind == Kind::Choice && !entry.choiceValues.contains(value)) {
            // A combo box that finds no item for its value stays on the first.
            value = entry.choiceValues.first();
        }
        values.insert(it.key(), value);
    }
    return values;
}

// Values already in `values` under other keys are kept; the ones that match a described key are
// overwritten.
bool SettingsDescription::readDefaults(const QString &path, LogManager *log, QMap<QString, QVariant> *values)
{
    SettingsDescription description;
    if (!description.load(path, log))
        return false;
    if (description.firstLeafGroup() < 0)
        debugLog(log, QStringLiteral(
                          "CSettingDialog::showFirstSettingGroup: can't find the first leaf setting group."));
    // A missing leaf page is only logged; defaults are still computed, with no entry counted as on
    // the first page.
    const QMap<QString, QVariant> defaults = description.defaults();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        values->insert(it.key(), it.value());
    return true;
}

// An invalid QVariant, the numbers 0 and 1, or texts such as "0" all count as checked; only false
// or the text "false", in any case and with outer spaces, do not.
bool SettingsDescription::isChecked(const QVariant &value)
{
    if (value.type() == QVariant::Bool)
        return value.toBool();
    if (value.type() == QVariant::String) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

// Pairs each scan bit with its active bit (1 with 4, 2 with 8) and writes each changed mask
// through `write`, which may call back in and change `*lastMask`.
int SettingsDescription::adjustScanProperties(int mask, int *lastMask, const std::function<void(int)> &write)
{
    const auto adjust = [&](int scanBit, int activeBit) {
        const int pair = scanBit | activeBit;
        // When the active bit is on without its scan bit and the scan bit was on before, the scan
        // bit was cleared, so the active bit goes too; example: last 5, mask 4 gives 0. The mask
        // also keeps only its low six bits.
        if ((*lastMask & scanBit) && (mask & pair) == activeBit) {
            mask &= ~pair & 0x3F;
            *lastMask = mask;
            write(mask);
        }
        // When the active bit was off before and is now on without its scan bit, it was just
        // checked, so the scan bit is added; example: last 0, mask 4 gives 5.
        if (!(*lastMask & activeBit) && (mask & pair) == activeBit) {
            mask |= scanBit;
            *lastMask = mask;
            write(mask);
        }
    };
    adjust(1, 4);
    adjust(2, 8);
    *lastMask = mask;
    return mask;
}

// Without a number editor, int8 values are not checked by number rules.
NumberField SettingsDescription::numberField(const LineEditTexts &texts)
{
    // The settings screen has no editor of single signed bytes.
    if (texts.type == QLatin1String("int8"))
        return NumberField();
    return NumberField(texts.type, texts.minValue, texts.maxValue, texts.length, texts.singleStep, texts.precision);
}

QString SettingsDescription::shownText(const LineEditTexts &texts, const QString &digits)
{
    const NumberField number = numberField(texts);
    if (number.isValid())
        return number.shownText(digits);
    const int length = texts.length.toInt();
    // The editor keeps no more characters than its length.
    if (texts.type == QLatin1String("hex"))
        return FieldValue::hexShown(digits, texts.length).left(length == 0 ? FieldValue::FreeHexLength : length);
    if (texts.type == QLatin1String("addr"))
        return CUtil::hexPairText(digits, CUtil::AsSent, ':');
    if (texts.type == QLatin1String("littleEnd"))
        return CUtil::hexPairText(digits, CUtil::Reversed, ':');
    // The name's byte pairs are reversed before decoding, then cut to the field's length in
    // characters.
    if (texts.type == QLatin1String("string"))
        return QString::fromUtf8(CUtil::hexPairBytes(digits, CUtil::Reversed)).left(length);
    // Types without an editor show nothing.
    return QString();
}

// String lists are joined by commas before any cutting.
QString SettingsDescription::storedText(const QVariant &value)
{
    const QString text = value.userType() == QMetaType::QStringList
        ? value.toStringList().join(QStringLiteral(", "))
        : value.toString();
    constexpr int MostShown = 32;
    if (text.size() <= MostShown)
        return text;
    // Example: a 40-character text shows its first 32 characters followed by "... (40
    // characters)".
    return QStringLiteral("%1... (%2 characters)").arg(text.left(MostShown)).arg(text.size());
}

// Returns nothing when the value could be sent as it is; check boxes, profile tables and line
// edits whose type has no byte width are never refused.
std::optional<SettingsDescription::ValueRefusal> SettingsDescription::valueRefusal(const Entry &entry,
                                                                                   const QVariant &value, bool inUse)
{
    QString digits;
    switch (entry.kind) {
    case Kind::LineEdit: {
        const LineEditTexts &texts = entry.lineEdit;
        const int bytes = lineEditBytes(texts);
        if (bytes < 0)
            return std::nullopt;
        // A name is also held to the most bytes the device takes; its byte count is half its digit
        // count.
        if (!asHexDigits(value, bytes, &digits)
            || (bytes == 0 && texts.type == QLatin1String("string")
                && digits.size() / 2 > DeviceSettingsCodec::MaxDeviceNameBytes))
            return ValueRefusal {entry.title, storedText(value), lineEditExpected(texts, QString())};
        const QString shown = shownText(texts, digits);
        // Only a field in use must show text its editor accepts, so a field that is switched off
        // needs only to fit its bytes.
        if (inUse && !lineEditAccepts(texts, shown))
            return ValueRefusal {entry.title, shown, lineEditExpected(texts, QString())};
        return std::nullopt;
    }
    case Kind::Choice: {
        QList<quint64> choices;
        for (const QVariant &choice : entry.choiceValues)
            choices << choice.toULongLong();
        if (choices.isEmpty())
            return std::nullopt;
        const quint64 largest = *std::max_element(choices.cbegin(), choices.cend());
        // The value must fit the width of the largest choice; example: choices {0, 1, 2} refuse 3,
        // and the number 256 is refused because it needs 2 bytes.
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
        // Example: bits {1, 2, 16} give 19 in all, so 4 is refused and 17 passes.
        if (asHexDigits(value, bytesFor(all), &digits) && (digits.toULongLong(nullptr, 16) & ~all) == 0)
            return std::nullopt;
        return ValueRefusal {entry.title, storedText(value), QStringLiteral("a sum of some of ") + numberList(bits)};
    }
    // These kinds carry no value that is checked here.
    case Kind::CheckBox:
    case Kind::ProfileTable:
        break;
    }
    return std::nullopt;
}

std::optional<SettingsDescription::ValueRefusal> SettingsDescription::shownRefusal(const Entry &entry,
                                                                                   const QVariant &value)
{
    // Only line edits with a known byte width are checked; everything else shows in full.
    if (entry.kind != Kind::LineEdit || lineEditBytes(entry.lineEdit) < 0)
        return std::nullopt;
    const LineEditTexts &texts = entry.lineEdit;
    // Leading zeros are only the width the editor gives a value.
    const auto significant = [](QString digits) {
        int zeros = 0;
        while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return digits.mid(zeros).toLower();
    };
    QString digits;
    // A value that gives no hexadecimal digits cannot be shown and is refused outright.
    if (hexDigitsOf(value, &digits)) {
        const QString shown = shownText(texts, digits);
        // The value is shown, then read back as the editor would give it; any difference means the
        // screen would write back something else.
        if (significant(lineEditValue(texts, shown)) == significant(digits))
            return std::nullopt;
    }
    // The refusal shows the stored form, since the shown text differs from what is stored.
    return ValueRefusal {entry.title, storedText(value), lineEditExpected(texts, QString())};
}
