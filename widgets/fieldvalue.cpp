/*
 * Turns a typed field's text into the hexadecimal digits of its message value, picked by the
 * editor type in ofType, and keeps the text of "hex" fields in a shown and a canonical form.
 * Integer types are padded to two digits per byte. The scaled types first divide by their step
 * through NumberField::flooredQuotient. hexShown, hexCanonical, isHexNumber and expectedOfType
 * read a "hex" length as counting the "0x" prefix, with 0 meaning any length.
 */
#include "fieldvalue.h"

#include "cutil.h"
#include "numberfield.h"

#include <QByteArray>
#include <QRegularExpression>

namespace FieldValue {

QString paddedHex(quint64 number, const QString &byteLength)
{
    // For example, 255 with byteLength "2" gives "ff", padded to "00ff". rightJustified is not
    // told to truncate, so a wider number keeps all its digits, and a byteLength that is not a
    // number pads nothing.
    return QString::number(number, 16).rightJustified(2 * int(byteLength.toUInt()), QLatin1Char('0'));
}

QString stringHex(const QString &text)
{
    // UTF-8 is the local 8-bit encoding here; the editor decodes with the same codec.
    return CUtil::hexText(text.toUtf8(), CUtil::Reversed);
}

QString unsignedStepsHex(const QString &text, const QString &step, const QString &byteLength)
{
    const double quotient = NumberField::flooredQuotient(text.toDouble(), step.toDouble());
    // A zero or negative quotient gives 0, so a negative double is never cast to an unsigned type.
    const quint64 units = quotient <= 0 ? 0 : static_cast<quint64>(quotient);
    return paddedHex(units, byteLength);
}

QString signed16StepsHex(const QString &text, const QString &step, const QString &byteLength)
{
    const double quotient = NumberField::flooredQuotient(text.toDouble(), step.toDouble());
    const qint64 wide = static_cast<qint64>(quotient);
    // Going through qint32 keeps the low bits of a negative number: text "-1" with step "1" gives
    // -1, then 0xffffffff, then 0xffff, shown as "ffff" for two bytes.
    const quint16 low = static_cast<quint16>(static_cast<quint32>(static_cast<qint32>(wide)));
    return paddedHex(low, byteLength);
}

QString ofType(const QString &type, const QString &text, const QString &byteLength, const QString &step)
{
    if (type == QLatin1String("int"))
        return paddedHex(text.toULongLong(), byteLength);
    // Drops the first two characters as the "0x" prefix, without checking them.
    if (type == QLatin1String("hex"))
        return text.mid(2);
    if (type == QLatin1String("addr") || type == QLatin1String("littleEnd")) {
        QString digits = text;
        // "11:22:33" gives "112233"; remove works on the copy, not on text.
        return digits.remove(QLatin1Char(':'));
    }
    if (type == QLatin1String("string"))
        return stringHex(text);
    if (type == QLatin1String("double"))
        return unsignedStepsHex(text, step, byteLength);
    if (type == QLatin1String("int16double"))
        return signed16StepsHex(text, step, byteLength);
    return QString();
}

QString hexShown(const QString &digits, const QString &length)
{
    const int width = length.toInt();
    // The digits fill width minus the "0x": digits "a" with length "6" give "0x000a".
    return QStringLiteral("0x") + (width == 0 ? digits : digits.rightJustified(width - 2, QLatin1Char('0')));
}

QString hexCanonical(const QString &text, const QString &length)
{
    QString hex = text;
    if (!hex.startsWith(QLatin1String("0x")))
        hex.prepend(QStringLiteral("0x"));
    const int width = length.toInt();
    if (width == 0) {
        if (hex == QLatin1String("0x"))
            hex = QStringLiteral("0x00");
        else if (hex.size() % 2 != 0)
            hex.insert(2, QLatin1Char('0'));
    } else {
        // Zeros go in after "0x" until the size reaches width; longer text is left as it is.
        while (hex.size() < width)
            hex.insert(2, QLatin1Char('0'));
    }
    return hex;
}

bool isHexNumber(const QString &text, const QString &length)
{
    static const QRegularExpression hex(QStringLiteral("\\A(0x)?[0-9a-fA-F]*\\z"));
    const int width = length.toInt();
    // The size is checked on the canonical form, so a missing prefix still counts: "ab" with
    // length "4" becomes "0xab", which fits.
    return hex.match(text).hasMatch() && (width == 0 || hexCanonical(text, length).size() <= width);
}

QString expectedOfType(const QString &type, const QString &length)
{
    if (type == QLatin1String("hex")) {
        const int digits = length.toInt() - 2;
        return digits > 0 ? QStringLiteral("\"0x\" and at most %1 hexadecimal digits").arg(digits)
                          : QStringLiteral("\"0x\" and hexadecimal digits");
    }
    if (type == QLatin1String("addr"))
        return QStringLiteral("six bytes in hexadecimal, as 11:22:33:44:55:66");
    if (type == QLatin1String("littleEnd")) {
        // A length in characters counts colons, so n bytes take 3n-1 characters and (length+1)/3
        // gives the bytes: 17 gives 6.
        const int wanted = (length.toInt() + 1) / 3;
        if (wanted == 0)
            return QStringLiteral("whole bytes in hexadecimal, two digits a byte");
        return wanted == 1 ? QStringLiteral("one byte in hexadecimal, two digits")
                           : QStringLiteral("at most %1 bytes in hexadecimal, two digits a byte").arg(wanted);
    }
    return QString();
}

} // namespace FieldValue
