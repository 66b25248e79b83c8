#include "typedbytes.h"

#include "cutil.h"

#include <algorithm>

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
    // whole bytes, and at least one when a separator stands after it. The
    // end of the text after a colon closes no byte ("01:02:").
    const auto closeGroup = [&](int end, bool bySeparator) {
        const bool emptyAfterColon = !bySeparator && groupBegin > 0 && text.at(groupBegin - 1) == QLatin1Char(':');
        if (groupDigits % 2 != 0 || (groupDigits == 0 && (bySeparator || groupBegin > 0) && !emptyAfterColon))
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

QStringList TypedBytes::pairs() const
{
    QStringList all;
    for (const QString &digits : m_itemDigits)
        all += CUtil::hexPairs(digits);
    return all;
}

QString TypedBytes::pairText(char separator) const
{
    QStringList items;
    items.reserve(m_itemDigits.size());
    for (const QString &digits : m_itemDigits)
        items << CUtil::hexPairText(digits, CUtil::AsSent, separator);
    return items.join(QLatin1Char(','));
}

bool TypedBytes::isDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), isDigit);
}

QString TypedBytes::fromPaste(const QString &text, int itemSize)
{
    QString out;
    out.reserve(text.size());
    // What parts the next digit from the last one written: nothing, a colon
    // or (in a list) a comma, which outranks a colon.
    QChar parting;
    const auto part = [&parting](QChar separator) {
        if (parting != QLatin1Char(','))
            parting = separator;
    };
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (isDigit(c)) {
            // "0x" before a number, not a "0" that ends one ("10x").
            if (c == QLatin1Char('0') && i + 2 < size && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))
                && isDigit(text.at(i + 2)) && (i == 0 || !isDigit(text.at(i - 1)))) {
                part(QLatin1Char(':'));
                ++i;
                continue;
            }
            if (!parting.isNull()) {
                out += parting;
                parting = QChar();
            }
            out += c;
        } else if (itemSize > 0 && c == QLatin1Char(',')) {
            parting = c;
        } else {
            part(QLatin1Char(':'));
        }
    }
    if (!parting.isNull())
        out += parting;
    return out;
}

int TypedBytes::faultsAwayFrom(int cursor) const
{
    return int(std::count_if(m_faults.cbegin(), m_faults.cend(),
                             [cursor](const Span &fault) { return !fault.beingTypedAt(cursor); }));
}
