#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Bytes typed in hexadecimal: digit pairs, the pairs apart by colons or not
// ("01:02:0a" or "01020a"). Every box that takes bytes, and whatever sends
// what such a box holds, reads its text here, so that a typed byte goes out
// as it was typed or not at all: nothing is paired across a colon, padded
// or skipped. A colon after the last byte is no byte and no fault.
//
// A list of items of a fixed size (UUIDs) has its items apart by commas.
class TypedBytes
{
public:
    // itemSize 0: one run of bytes; else a list of items of that many bytes.
    static TypedBytes read(const QString &text, int itemSize = 0);

    // The value of a hexadecimal digit, -1 for any other character.
    static int digitValue(QChar c)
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
    static bool isDigit(QChar c) { return digitValue(c) >= 0; }
    static bool isDigits(const QString &text);

    // A pasted or dropped text as a box of bytes reads it: blanks, line
    // breaks and colons part bytes, a run of them as one colon; a "0x" before
    // a number is dropped; any other character is dropped, and parts the
    // digits on either side as a blank does, so that no two digits the text
    // had apart are paired. One colon stands for separators at either end.
    // With items (itemSize > 0) commas part the items. Linear in the length.
    static QString fromPaste(const QString &text, int itemSize = 0);

    // Whole bytes and nothing else (items of their size): the text can be sent.
    bool isWhole() const { return m_faults.isEmpty(); }
    // A character that is neither a digit nor a separator.
    bool hasOtherCharacter() const { return m_otherCharacter; }
    // Every byte of whole pairs, in the order typed.
    QByteArray bytes() const { return m_bytes; }
    // The bytes of each item, in the order typed; one item without a size.
    QVector<QByteArray> items() const { return m_items; }
    int digitCount() const;
    // The digit pairs as typed (case kept), items one after the other.
    QStringList pairs() const;
    // The typed digit pairs as typed (case kept), joined by separator; items
    // joined by commas. Meant for whole text.
    QString pairText(char separator = ':') const;

    // Places where the text is not whole: a group that holds half a byte or
    // nothing (a colon after half a byte, two colons in a row), an item of
    // another size, another character.
    int faultCount() const { return m_faults.size(); }
    // The faults but those in the group or item the cursor stands in: what
    // is typed there may still become whole.
    int faultsAwayFrom(int cursor) const;

private:
    // The characters of a fault; another character is never still being typed.
    struct Span
    {
        int begin;
        int end;
        bool beingTypedAt(int cursor) const { return begin >= 0 && begin <= cursor && cursor <= end; }
    };

    QByteArray m_bytes;
    QVector<QByteArray> m_items;
    QStringList m_itemDigits; // the digits of each item as typed
    QVector<Span> m_faults;
    bool m_otherCharacter = false;
};
