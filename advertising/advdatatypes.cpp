/*
 * Builds advertising data structures from the catalogue's "advertising_data" records. structureOf
 * finds a row's record by title and turns the value text into a body according to the record's
 * type. It then puts a length byte and the record's AD type byte in front of the body. A title or
 * type it cannot place gives an empty array.
 */
#include "advdatatypes.h"

#include "ccfgfileparse.h"
#include "cvalidatelineedit.h"
#include "typedbytes.h"

#include <algorithm>

#include <QStringList>

namespace AdvDataTypes {

const QVector<AdvDataTypeInfo> &all()
{
    // Read on the first call only; every later call returns this same list.
    static const QVector<AdvDataTypeInfo> records =
        CCfgFileParse::instance()->m_advDataMap.value(QStringLiteral("advertising_data"));
    return records;
}

const AdvDataTypeInfo *first(const QString &title)
{
    // On duplicate titles the earliest record wins. The pointer points into the static list, so it
    // stays valid.
    for (const AdvDataTypeInfo &record : all()) {
        if (record.title == title)
            return &record;
    }
    return nullptr;
}

QByteArray pairsToBytes(const QString &digits)
{
    return TypedBytes::read(digits).bytes();
}

namespace {

// Each UUID of a list goes out least significant byte first.
QByteArray uuidListBytes(const QString &value, int size)
{
    QByteArray bytes;
    const TypedBytes list = TypedBytes::read(value, size);
    for (QByteArray uuid : list.items()) {
        std::reverse(uuid.begin(), uuid.end());
        bytes += uuid;
    }
    return bytes;
}

} // namespace

QByteArray structureOf(const QString &title, const QString &value)
{
    const AdvDataTypeInfo *record = first(title);
    if (!record)
        return QByteArray();
    QByteArray body;
    if (record->type == QLatin1String("string")) {
        body = value.toLatin1();
    } else if (record->type == QLatin1String("littleEnd")) {
        // The custom type's row already holds whole structures.
        if (record->value.isEmpty())
            return pairsToBytes(value);
        body = pairsToBytes(value);
    } else if (CValidateLineEdit::uuidBytes(record->type) != 0) {
        // A nonzero byte count marks the type as a UUID list of that size.
        body = uuidListBytes(value, CValidateLineEdit::uuidBytes(record->type));
    } else {
        return QByteArray();
    }
    QByteArray structure;
    // The length counts the type byte plus the body: a 3-byte body gives 4.
    structure.append(char(1 + body.size()));
    // The record's value is read as hexadecimal, so "09" gives the type byte 0x09.
    structure.append(char(record->value.toUInt(nullptr, 16)));
    return structure + body;
}

QString nameTooLongText()
{
    return QStringLiteral("The name cannot be longer than 254 bytes.");
}

} // namespace AdvDataTypes
