/*
 * Converts between numbers, byte arrays and hexadecimal text for message fields, plus a few small
 * helpers (array compare, string reversal, lookup by name, a random number). The hex readers first
 * keep only what TypedBytes::isDigit accepts, then hand the digits to QByteArray::fromHex.
 * sharedBytes keeps two static tables so that common short fields share one copy.
 */
#include "cutil.h"

#include "typedbytes.h"

#include <QVector>

#include <QTime>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

bool CUtil::s_seeded = false;

// Example: bytes 01 02 give 0x0201 with endian 0 and 0x0102 with endian 1. More than 8 bytes or a
// null value returns -1 and leaves *value untouched; a bad endian returns -1 after *value has been
// zeroed.
int CUtil::arrayToValue(int endian, const QByteArray &array, quint64 *value)
{
    if (array.size() > 8 || value == nullptr)
        return -1;
    *value = 0;
    if (endian != 0 && endian != 1)
        return -1;
    const int size = array.size();
    quint64 result = 0;
    for (int i = 0; i < size; ++i) {
        const int position = endian == 0 ? i : size - 1 - i;
        result |= quint64(quint8(array.at(position))) << (8 * i);
    }
    *value = result;
    return 0;
}

// Bytes past the eighth stay zero, so 0x0102 at length 3 with endian 1 gives 00 01 02. Value bits
// beyond length bytes are dropped.
QByteArray CUtil::valueToArray(int endian, quint64 value, int length)
{
    if ((endian != 0 && endian != 1) || length <= 0)
        return QByteArray();
    QByteArray array(length, '\0');
    for (int i = 0; i < length && i < 8; ++i) {
        const int position = endian == 0 ? i : length - 1 - i;
        array[position] = char(value & 0xFF);
        value >>= 8;
    }
    return array;
}

// Cuts the array to length or pads it with zero bytes; a length of zero or less gives an empty
// array.
QByteArray CUtil::fitArray(const QByteArray &array, int length)
{
    if (length <= 0)
        return QByteArray();
    QByteArray fitted = array.left(length);
    if (fitted.size() < length)
        fitted.append(QByteArray(length - fitted.size(), '\0'));
    return fitted;
}

quint16 CUtil::byteAraryToShort(const QByteArray &array, int endian)
{
    // Only endian 0 is read; any other selector, or fewer than two bytes, gives 0.
    if (array.size() < 2 || endian != 0)
        return 0;
    return quint16(quint8(array.at(0)) | (quint8(array.at(1)) << 8));
}

// Reports equality only: 0 for the same size and bytes, -1 otherwise, with no ordering.
int CUtil::cmpArray(const QByteArray &first, const QByteArray &second)
{
    if (first.size() != second.size())
        return -1;
    for (int i = 0; i < first.size(); ++i) {
        if (first.at(i) != second.at(i))
            return -1;
    }
    return 0;
}

QString CUtil::reverseString(const QString &text, int unit)
{
    // A unit that does not divide the length returns the function's name as the text instead of a
    // result.
    if (unit < 1 || text.size() % unit != 0)
        return QStringLiteral("CUtil::reverseString");
    if (unit == 1) {
        QString reversed;
        reversed.reserve(text.size());
        for (int i = text.size() - 1; i >= 0; --i)
            reversed += text.at(i);
        return reversed;
    }
    QString result;
    result.reserve(text.size());
    // Reverses each block of unit characters in place: "a1b2c3" with unit 2 gives "1a2b3c".
    for (int start = 0; start < text.size(); start += unit) {
        for (int i = start + unit - 1; i >= start; --i)
            result += text.at(i);
    }
    return result;
}

int CUtil::findNameToUiElement(const QVector<UiComponentFields> &components, const QString &name,
                               UiComponentFields *component)
{
    // The first component with the name wins; component may be null when only presence is wanted.
    for (const UiComponentFields &candidate : components) {
        if (candidate.name == name) {
            if (component != nullptr)
                *component = candidate;
            return 0;
        }
    }
    return -1;
}

int CUtil::random(int lower, int upper)
{
    static std::minstd_rand generator;
    if (lower > upper)
        return -1;
    if (lower == upper)
        return lower;
    // Seeded once, on the first call with lower below upper, from the seconds since midnight plus
    // one.
    if (!s_seeded) {
        generator.seed(std::minstd_rand::result_type(QTime(0, 0).secsTo(QTime::currentTime())) + 1);
        s_seeded = true;
    }
    const qint64 span = qint64(upper) - qint64(lower);
    // The modulo keeps the result between lower and upper - 1.
    return int(qint64(lower) + qint64(generator() % quint64(span)));
}

QString CUtil::hexText(const QByteArray &bytes, ByteOrder order, char separator)
{
    QByteArray ordered = bytes;
    if (order == Reversed)
        std::reverse(ordered.begin(), ordered.end());
    return QString::fromLatin1(separator ? ordered.toHex(separator) : ordered.toHex());
}

QString CUtil::colonHex(const QByteArray &bytes, ByteOrder order)
{
    return hexText(bytes, order, ':');
}

void CUtil::appendHex(QString &text, const QByteArray &bytes, char separator)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.isEmpty())
        return;
    const int pairs = bytes.size();
    const int start = text.size();
    // Two digits per byte plus one separator between pairs: three bytes with ':' grow the text by
    // 8 characters.
    text.resize(start + pairs * 2 + (separator ? pairs - 1 : 0));
    QChar *out = text.data() + start;
    for (int i = 0; i < pairs; ++i) {
        if (separator && i > 0)
            *out++ = QLatin1Char(separator);
        const uchar byte = uchar(bytes.at(i));
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0F]);
    }
}

void CUtil::appendHex(QByteArray &text, const char *data, int size, char separator)
{
    if (size <= 0)
        return;
    const int start = text.size();
    text.resize(start + size * 2 + (separator ? size - 1 : 0));
    writeHex(text.data() + start, data, size, separator);
}

quint64 CUtil::littleEndian(const QByteArray &bytes)
{
    quint64 value = 0;
    return arrayToValue(0, bytes, &value) == 0 ? value : 0;
}

QByteArray CUtil::sharedBytes(const char *data, int size)
{
    // Built once on the first call; a returned copy shares the table entry's data.
    static const QVector<QByteArray> singles = [] {
        QVector<QByteArray> all;
        all.reserve(256);
        for (int i = 0; i < 256; ++i)
            all.append(QByteArray(1, char(i)));
        return all;
    }();
    static const QVector<QByteArray> zeros = [] {
        QVector<QByteArray> all;
        for (int size = 0; size <= 8; ++size)
            all.append(QByteArray(size, '\0'));
        return all;
    }();
    if (size == 1)
        return singles.at(uchar(data[0]));
    // A one-byte field matches the singles table first, even when it is zero; size 0 returns the
    // empty entry.
    if (size >= 0 && size <= 8 && std::all_of(data, data + size, [](char c) { return c == 0; }))
        return zeros.at(size);
    return QByteArray(data, size);
}

QVector<quint64> CUtil::littleEndianList(const QByteArray &bytes, int width)
{
    QVector<quint64> numbers;
    if (width < 1 || width > 8)
        return numbers;
    numbers.reserve(bytes.size() / width);
    // Five bytes at width 2 give two numbers; the fifth byte is left out.
    for (int at = 0; at + width <= bytes.size(); at += width)
        numbers << littleEndian(bytes.mid(at, width));
    return numbers;
}

namespace {

QString hexDigitsOnly(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (TypedBytes::isDigit(c))
            digits += c;
    }
    return digits;
}

// Taken by value, so reversing never touches the caller's bytes.
QByteArray inOrder(QByteArray bytes, CUtil::ByteOrder order)
{
    if (order == CUtil::Reversed)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

QByteArray CUtil::hexBytes(const QString &text, ByteOrder order)
{
    return inOrder(QByteArray::fromHex(hexDigitsOnly(text).toLatin1()), order);
}

QByteArray CUtil::hexPairBytes(const QString &text, ByteOrder order)
{
    QString digits = hexDigitsOnly(text);
    // The odd last digit goes before fromHex sees it, so "abc" reads as the single byte ab.
    if (digits.size() % 2 != 0)
        digits.chop(1);
    return inOrder(QByteArray::fromHex(digits.toLatin1()), order);
}

QStringList CUtil::hexPairs(const QString &digits, ByteOrder order)
{
    QStringList pairs;
    pairs.reserve(digits.size() / 2);
    // Digits are not filtered here: "0a1b2" gives "0a" and "1b", or "1b" then "0a" when Reversed,
    // which swaps whole pairs, never the digits inside one.
    for (int i = 0; i + 1 < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    if (order == Reversed)
        std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

QString CUtil::hexPairText(const QString &digits, ByteOrder order, char separator)
{
    const QStringList pairs = hexPairs(digits, order);
    return separator ? pairs.join(QLatin1Char(separator)) : pairs.join(QString());
}
