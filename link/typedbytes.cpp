#include "typedbytes.h"

#include <algorithm>

namespace {

int digitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

TypedBytes TypedBytes::read(const QString &text, int itemSize)
{
    TypedBytes result;
    if (text.isEmpty())
        return result;
    const QChar itemSeparator = itemSize > 0 ? QLatin1Char(',') : QChar();
    int groupBegin = 0;
    int groupDigits = 0;
    int itemBegin = 0;
    int high = -1;
    QByteArray item;
    QString itemDigits;

    // A group ends at a separator or at the end of the text: it must hold
    // whole bytes, and at least one when a separator stands before or after it.
    const auto closeGroup = [&](int end, bool bySeparator) {
        if (groupDigits % 2 != 0 || (groupDigits == 0 && (bySeparator || groupBegin > 0)))
            result.m_faults.append({groupBegin, end});
        // Half a byte never pairs with a digit beyond a separator.
        high = -1;
        groupDigits = 0;
        groupBegin = end + 1;
    };
    const auto closeItem = [&](int end) {
        if (itemSize > 0 && item.size() != itemSize)
            result.m_faults.append({itemBegin, end});
        result.m_items.append(item);
        result.m_itemDigits.append(itemDigits);
        item.clear();
        itemDigits.clear();
        itemBegin = end + 1;
    };

    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int digit = digitValue(c);
        if (digit >= 0) {
            ++groupDigits;
            itemDigits += c;
            if (high < 0) {
                high = digit;
            } else {
                item.append(char(high << 4 | digit));
                high = -1;
            }
        } else if (c == QLatin1Char(':')) {
            closeGroup(i, true);
        } else if (!itemSeparator.isNull() && c == itemSeparator) {
            closeGroup(i, true);
            closeItem(i);
        } else {
            result.m_otherCharacter = true;
            result.m_faults.append({-1, -1});
        }
    }
    closeGroup(text.size(), false);
    closeItem(text.size());
    for (const QByteArray &bytes : qAsConst(result.m_items))
        result.m_bytes += bytes;
    return result;
}

int TypedBytes::digitCount() const
{
    int count = 0;
    for (const QString &digits : m_itemDigits)
        count += digits.size();
    return count;
}

namespace {

QStringList pairsOf(const QString &digits)
{
    QStringList pairs;
    pairs.reserve(digits.size() / 2);
    for (int i = 0; i + 1 < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    return pairs;
}

} // namespace

QStringList TypedBytes::pairs() const
{
    QStringList all;
    for (const QString &digits : m_itemDigits)
        all += pairsOf(digits);
    return all;
}

QString TypedBytes::pairText(char separator) const
{
    QStringList items;
    items.reserve(m_itemDigits.size());
    for (const QString &digits : m_itemDigits) {
        const QStringList pairs = pairsOf(digits);
        items << (separator ? pairs.join(QLatin1Char(separator)) : pairs.join(QString()));
    }
    return items.join(QLatin1Char(','));
}

int TypedBytes::faultsAwayFrom(int cursor) const
{
    return int(std::count_if(m_faults.cbegin(), m_faults.cend(),
                             [cursor](const Span &fault) { return !fault.beingTypedAt(cursor); }));
}
