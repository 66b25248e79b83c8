/*
 * Decodes uplink reports by field offset and stores discovery-table rows compactly.
 * ReportLayout::of builds one layout per uplink ID from the catalogue, caches it, and registers it
 * under a number from 1 on, so a row can name its layout in two bytes. A layout precomputes field
 * offsets, length checks and a log-line template that writeFieldLine fills per frame. DeviceRecord
 * keeps each key in one of three places: the four named slots, a byte block placed by its layout,
 * or a map for the rest. ScanReportFields caches, per layout, the indexes of the fields the
 * scanning page reads.
 */
#include "devicerecord.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cutil.h"
#include "logger.h"
#include "logmanager.h"
#include "uplinkfield.h"

namespace {

const QString kDevice = QStringLiteral("device");
const QString kAdvData = QStringLiteral("adv_data");
const QString kResponseData = QStringLiteral("response_data");
const QString kConnected = QStringLiteral("connected");

// m_inBlock has one bit per field index, so only fields with an index below 32 get a place in the
// block.
constexpr int kBlockFields = 32;

} // namespace

namespace {

// Every layout built, by number - 1; they live as long as the program.
QVector<const ReportLayout *> &numberedLayouts()
{
    // Slot number - 1 holds layout number; entries are only appended, so numbers stay valid.
    static QVector<const ReportLayout *> layouts;
    return layouts;
}

} // namespace

const ReportLayout *ReportLayout::numbered(int number)
{
    // Number 0 means a record with no layout and gives null.
    return number > 0 ? numberedLayouts().at(number - 1) : nullptr;
}

const ReportLayout *ReportLayout::of(const QByteArray &frame)
{
    // The catalogue never changes once read; a layout is built once per ID.
    // Never destroyed: a log file's writer thread may write a line with one
    // as the program ends.
    static auto &layouts = *new QHash<quint32, std::shared_ptr<const ReportLayout>>;
    // Frames whose ID can't be read all share the one entry under the all-ones key.
    const quint32 id = UplinkField::idKey(frame).value_or(0xFFFFFFFFu);
    // Reports come in runs of one ID.
    static quint32 lastId = 0;
    static const ReportLayout *last = nullptr;
    // lastId starts at 0 with last null, so the first call always goes on to the hash.
    if (last && id == lastId)
        return last;
    const auto found = layouts.constFind(id);
    if (found != layouts.constEnd()) {
        lastId = id;
        last = found->get();
        return last;
    }

    auto layout = std::make_shared<ReportLayout>();
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    const QString uplinkId = CCommand::getUpLinkId(frame);
    layout->m_name = catalogue->m_uplinkIdToNameMap.value(uplinkId);
    const QVector<CmdFieldInfo> fields = catalogue->m_uplinkIdToFieldsMap.value(uplinkId);
    // The last field as the catalogue lists it, not the one with the largest index; check() tests
    // it first.
    if (!fields.isEmpty())
        layout->m_lastIndex = int(fields.last().index);
    // The QMap orders fields by key and keeps one per key: a repeated key's later entry replaces
    // the earlier.
    QMap<QString, Field> byKey;
    for (const CmdFieldInfo &info : fields) {
        Field field;
        field.key = info.key;
        // Frame bytes sit one past the catalogue index: index 0 with length 6 covers frame bytes 1
        // to 6.
        field.start = int(info.index) + 1;
        field.length = int(info.length);
        byKey.insert(info.key, field);
    }
    // Fixed fields are packed in key order: "addr" of 6 bytes gets offset 0 and "rssi" of 1 byte
    // offset 6, a block of 7.
    for (Field field : qAsConst(byKey)) {
        if (field.length > 0 && layout->m_fields.size() < kBlockFields) {
            field.blockOffset = layout->m_blockSize;
            layout->m_blockSize += field.length;
        }
        layout->m_fields.append(field);
    }
    // Every field the catalogue lists is checked, repeated keys too.
    layout->m_checks.reserve(fields.size());
    for (const CmdFieldInfo &info : fields) {
        if (info.length != 0)
            layout->m_checks.append(qint64(info.index) + 1 + qint64(info.length));
    }
    // Keys, separators and room for the hex of the fields of fixed length; a
    // field to the frame's end takes three characters a byte of the frame at most.
    int partStart = 0;
    // Each open field ends a part right after its "key->", so its hex is written there; digit
    // places count from the part's start. Example: field "a" of 2 bytes in the first part gives
    // "a->00:00  " with digits at places 3 and 6.
    for (int i = 0; i < layout->m_fields.size(); ++i) {
        const Field &field = layout->m_fields.at(i);
        QByteArray &text = layout->m_lineText;
        text += field.key.toUtf8() + "->";
        if (field.length == 0) {
            ++layout->m_openFields;
            layout->m_lineParts.append(LinePart{text.size(), layout->m_lineDigits.size(), i});
            partStart = text.size();
        }
        for (int byte = 0; byte < field.length; ++byte) {
            if (byte > 0)
                text += ':';
            layout->m_lineDigits.append(LineDigits{field.start + byte, text.size() - partStart});
            text += "00";
        }
        text += "  ";
    }
    // The last part carries the text after the last open field and has no hex of its own.
    layout->m_lineParts.append(LinePart{layout->m_lineText.size(), layout->m_lineDigits.size(), -1});
    // The longest end any check needs; a frame at least this long skips the checks in check().
    layout->m_needed = qint64(layout->m_lastIndex) + 1;
    for (const qint64 end : qAsConst(layout->m_checks))
        layout->m_needed = qMax(layout->m_needed, end);
    // Appended before the number is read, so the first layout gets number 1.
    numberedLayouts().append(layout.get());
    layout->m_number = numberedLayouts().size();
    layouts.insert(id, layout);
    lastId = id;
    last = layout.get();
    return last;
}

ReportLayout::Check ReportLayout::check(LogManager *logger, const QByteArray &frame) const
{
    // The catalogue lists no fields for this ID.
    if (m_lastIndex < 0)
        return Check::NoFields;
    if (frame.size() >= m_needed)
        return Check::Fields;
    // Too short for the last listed field fails before the per-field ends are tested.
    if (qint64(frame.size()) < qint64(m_lastIndex) + 1) {
        logger->log(QStringLiteral("Parse uplink Command:") + m_name + QStringLiteral(" failed,the msg length is wrong."),
                    LogLevel::Error);
        return Check::Failed;
    }
    for (const qint64 end : m_checks) {
        if (end > frame.size()) {
            logger->log(QStringLiteral("Parse uplink Command:") + m_name
                            + QStringLiteral(" failed,the file up_link_command.xml is wrong."),
                        LogLevel::Error);
            return Check::Failed;
        }
    }
    return Check::Fields;
}

int ReportLayout::indexOf(const QString &key) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).key == key)
            return i;
    }
    return -1;
}

QByteArray ReportLayout::value(const QByteArray &frame, int field) const
{
    if (field < 0)
        return QByteArray();
    const Field &f = m_fields.at(field);
    if (f.length != 0)
        return CUtil::sharedBytes(frame.constData() + f.start, f.length);
    // A field running to the frame's end is empty when the frame stops before its start.
    return f.start < frame.size() ? frame.mid(f.start) : QByteArray();
}

QByteArray ReportLayout::raw(const QByteArray &frame, int field) const
{
    const View bytes = view(frame, field);
    // Empty views give an empty array rather than one pointing into the frame.
    return bytes.size > 0 ? QByteArray::fromRawData(bytes.data, bytes.size) : QByteArray();
}

void ReportLayout::appendFieldLine(QByteArray &line, const QByteArray &frame) const
{
    // Room for the longest the line can be, written in place, cut to what it took.
    const int start = line.size();
    // fieldLineBytes is an upper bound (three characters per frame byte for each open field); the
    // second resize cuts to what was written.
    line.resize(start + fieldLineBytes(frame));
    const char *end = writeFieldLine(line.data() + start, frame);
    line.resize(int(end - line.constData()));
}

namespace {
constexpr char RawTitle[] = "Raw Data: ";
constexpr char FieldTitle[] = "\r\nField Data: ";
} // namespace

int ReportLayout::reportLineBytes(const QByteArray &frame) const
{
    // Exact: an open field of n bytes takes 3n - 1 characters, as "aa:bb:cc:dd" is 11 for 4 bytes;
    // qMax keeps an empty one at 0.
    int bytes = int(sizeof RawTitle - 1) + 2 * frame.size() + int(sizeof FieldTitle - 1) + m_lineText.size();
    for (const LinePart &part : m_lineParts) {
        if (part.openField >= 0)
            bytes += qMax(0, 3 * view(frame, part.openField).size - 1);
    }
    return bytes;
}

char *ReportLayout::writeText(char *out, const char *bytes, int size) const
{
    out = std::copy_n(RawTitle, sizeof RawTitle - 1, out);
    out = CUtil::writeHex(out, bytes, size);
    out = std::copy_n(FieldTitle, sizeof FieldTitle - 1, out);
    return writeFieldLine(out, bytes, size);
}

char *ReportLayout::writeFieldLine(char *out, const char *bytes, int size) const
{
    // Written for every report a scan logs: each part's text in one copy,
    // then its two digits for each byte of a fixed field.
    const char *text = m_lineText.constData();
    const LineDigits *digits = m_lineDigits.constData();
    int textStart = 0;
    // The digits pointer runs on across parts, each part using the entries up to its digitsEnd;
    // fixed bytes are read from the frame without a size test, so it expects a frame check()
    // passed.
    for (const LinePart &part : m_lineParts) {
        const int partBytes = part.textEnd - textStart;
        std::memcpy(out, text + textStart, size_t(partBytes));
        for (const LineDigits *end = m_lineDigits.constData() + part.digitsEnd; digits != end; ++digits)
            std::memcpy(out + digits->place, HexPairs.pairs + 2 * uchar(bytes[digits->frameByte]), 2);
        out += partBytes;
        textStart = part.textEnd;
        if (part.openField >= 0) {
            const View open = view(bytes, size, part.openField);
            out = CUtil::writeHex(out, open.data, open.size, ':');
        }
    }
    return out;
}

ScanReportFields ScanReportFields::of(const ReportLayout *layout)
{
    // Layouts are never destroyed, so their addresses stay valid as keys; an index is -1 where the
    // layout lacks that key.
    static QHash<const ReportLayout *, ScanReportFields> known;
    static const ReportLayout *last = nullptr;
    static ScanReportFields lastFields;
    if (layout == last)
        return lastFields;
    auto found = known.find(layout);
    if (found == known.end()) {
        ScanReportFields fields;
        fields.classification = layout->indexOf(QStringLiteral("adv_classification"));
        fields.syncIndex = layout->indexOf(QStringLiteral("per_sync_idx"));
        fields.addr = layout->indexOf(QStringLiteral("addr"));
        fields.addrType = layout->indexOf(QStringLiteral("addr_type"));
        fields.interval = layout->indexOf(QStringLiteral("period_adv_intv"));
        fields.advType = layout->indexOf(QStringLiteral("adv_type"));
        fields.adData = layout->indexOf(QStringLiteral("adv_data_response_data"));
        found = known.insert(layout, fields);
    }
    last = layout;
    lastFields = *found;
    return lastFields;
}

// ---------------------------------------------------------------------------

int DeviceRecord::slotOf(const QString &key)
{
    // The enum order fixes both the bit in m_inSlot and the index in m_slots; Connected is last
    // and kept in m_connected instead.
    if (key == kDevice)
        return Device;
    if (key == kAdvData)
        return AdvData;
    if (key == kResponseData)
        return ResponseData;
    if (key == kConnected)
        return Connected;
    return -1;
}

int DeviceRecord::blockFieldOf(const QString &key) const
{
    if (!m_layout)
        return -1;
    const ReportLayout *known = layout();
    const int field = known->indexOf(key);
    // A layout field that got no block offset is kept in the map instead.
    return field >= 0 && known->fields().at(field).blockOffset >= 0 ? field : -1;
}

void DeviceRecord::writeBlock(int field, const char *data)
{
    const ReportLayout::Field &f = layout()->fields().at(field);
    std::memcpy(m_block.data() + f.blockOffset, data, size_t(f.length));
    // field is below 32, as only such fields get a block offset.
    m_inBlock |= 1u << field;
}

DeviceRecord DeviceRecord::fromReport(const ReportLayout *layout, const QByteArray &frame, int skip)
{
    DeviceRecord record;
    record.m_layout = quint16(layout->number());
    record.m_block = QByteArray(layout->blockSize(), '\0');
    // -1 as skipToo skips nothing more.
    record.mergeReport(layout, frame, skip, -1);
    return record;
}

void DeviceRecord::mergeReport(const ReportLayout *layout, const QByteArray &frame, int skip, int skipToo)
{
    const QVector<ReportLayout::Field> &fields = layout->fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (i == skip || i == skipToo)
            continue;
        const ReportLayout::Field &f = fields.at(i);
        // Block writes only fit the record's own layout; another layout's fields go through insert
        // by key.
        if (layout->number() == m_layout && f.blockOffset >= 0) {
            if (!m_other.isEmpty())
                m_other.remove(f.key);
            writeBlock(i, frame.constData() + f.start);
        } else {
            insert(f.key, layout->value(frame, i));
        }
    }
}

QByteArray DeviceRecord::value(const QString &key) const
{
    const int slot = slotOf(key);
    // Lookup order is the connected byte, the other slots, the block, then the map.
    if (slot == Connected && (m_inSlot & (1u << Connected)))
        return CUtil::sharedBytes(&m_connected, 1);
    if (slot >= 0 && slot < Connected && (m_inSlot & (1u << slot)))
        return m_slots[slot];
    const int field = blockFieldOf(key);
    if (field >= 0 && (m_inBlock & (1u << field))) {
        const ReportLayout::Field &f = layout()->fields().at(field);
        return CUtil::sharedBytes(m_block.constData() + f.blockOffset, f.length);
    }
    return m_other.value(key);
}

bool DeviceRecord::holds(const QString &key, const QByteArray &bytes) const
{
    const int field = blockFieldOf(key);
    if (field >= 0 && (m_inBlock & (1u << field))) {
        const ReportLayout::Field &f = layout()->fields().at(field);
        // Compares in place, so no array is built for the block's bytes.
        return bytes.size() == f.length
            && std::memcmp(m_block.constData() + f.blockOffset, bytes.constData(), size_t(f.length)) == 0;
    }
    return contains(key) && value(key) == bytes;
}

bool DeviceRecord::contains(const QString &key) const
{
    const int slot = slotOf(key);
    if (slot >= 0 && (m_inSlot & (1u << slot)))
        return true;
    const int field = blockFieldOf(key);
    if (field >= 0 && (m_inBlock & (1u << field)))
        return true;
    return m_other.contains(key);
}

void DeviceRecord::insert(const QString &key, const QByteArray &bytes)
{
    const int slot = slotOf(key);
    const int field = slot < 0 ? blockFieldOf(key) : -1;
    // Connected takes exactly one byte, and the block only a value of the field's length; anything
    // else, such as a 5-byte "addr" where the layout says 6, goes to the map after remove() clears
    // the slot or block bit.
    if (slot == Connected && bytes.size() == 1) {
        m_connected = bytes.at(0);
        m_inSlot |= 1u << Connected;
    } else if (slot >= 0 && slot < Connected) {
        m_slots[slot] = bytes;
        m_inSlot |= 1u << slot;
    } else if (field >= 0 && bytes.size() == layout()->fields().at(field).length) {
        writeBlock(field, bytes.constData());
    } else {
        remove(key);
        m_other.insert(key, bytes);
        return;
    }
    // Skips the map lookup in the common case of an empty map.
    if (!m_other.isEmpty())
        m_other.remove(key);
}

void DeviceRecord::remove(const QString &key)
{
    const int slot = slotOf(key);
    if (slot >= 0) {
        m_inSlot &= ~(1u << slot);
        if (slot < Connected)
            m_slots[slot] = QByteArray();
    }
    // Clears every place, since a key rejected by the slot or block ends up in the map.
    const int field = blockFieldOf(key);
    if (field >= 0)
        m_inBlock &= ~(1u << field);
    m_other.remove(key);
}

int DeviceRecord::size() const
{
    int count = m_other.size();
    // Counts set bits: bits &= bits - 1 clears the lowest one each turn.
    for (quint32 bits = m_inBlock; bits; bits &= bits - 1)
        ++count;
    for (quint32 bits = m_inSlot; bits; bits &= bits - 1)
        ++count;
    return count;
}

QMap<QString, QByteArray> DeviceRecord::toMap() const
{
    QMap<QString, QByteArray> map = m_other;
    // In enum order, so slotKeys[slot] names each slot.
    static const QString *const slotKeys[SlotCount] = {&kDevice, &kAdvData, &kResponseData, &kConnected};
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (m_inSlot & (1u << slot))
            map.insert(*slotKeys[slot], value(*slotKeys[slot]));
    }
    if (const ReportLayout *known = layout()) {
        for (int field = 0; field < known->fields().size(); ++field) {
            if (m_inBlock & (1u << field))
                map.insert(known->fields().at(field).key, value(known->fields().at(field).key));
        }
    }
    return map;
}

DeviceRecord DeviceRecord::fromMap(const QMap<QString, QByteArray> &map)
{
    // The new record has no layout, so every key but the four slot keys lands in the map; equality
    // compares toMap() results, so such a record still equals one built from a report.
    DeviceRecord record;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}
