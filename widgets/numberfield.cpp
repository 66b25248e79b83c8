/*
 * Holds one number field's rule as strings (type, bounds, byte length, step, decimals) and answers
 * every question about a text typed into it. Whole types compare parsed integers with the bounds.
 * Scaled types go through scaledValue(), which reads the decimal, checks the bounds and requires a
 * whole number of steps. shownText() and value() convert between the hexadecimal message value and
 * the shown text, one branch for each type.
 */
#include "numberfield.h"

#include "fieldvalue.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Unparsable hexadecimal gives 0, so a bad stored value shows as zero and does not fail.
quint64 hexNumber(const QString &text)
{
    bool parsed = false;
    const quint64 value = text.toULongLong(&parsed, 16);
    return parsed ? value : 0;
}

// How a number is written, range aside.
const QRegularExpression &wholePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A-?[0-9]+\\z"));
    return pattern;
}

const QRegularExpression &decimalPattern()
{
    // Takes "5", "5.", "5.25", ".5" and "-.5", but not "." or "-" alone.
    static const QRegularExpression pattern(QStringLiteral("\\A-?([0-9]+\\.?[0-9]*|\\.[0-9]+)\\z"));
    return pattern;
}

} // namespace

bool NumberField::isNumberType(const QString &type)
{
    return type == QLatin1String("int") || type == QLatin1String("int8") || type == QLatin1String("double")
           || type == QLatin1String("int16double");
}

NumberField::NumberField(const QString &type, const QString &min, const QString &max, const QString &length,
                         const QString &step, const QString &precision)
    : m_type(isNumberType(type) ? type : QString())
    , m_min(min)
    , m_max(max)
    , m_length(length)
    , m_step(step)
    , m_precision(precision)
{
}

bool NumberField::isValid() const
{
    return !m_type.isEmpty();
}

QString NumberField::type() const
{
    return m_type;
}

bool NumberField::isWholeType() const
{
    return m_type == QLatin1String("int") || m_type == QLatin1String("int8");
}

bool NumberField::goesBelowZero() const
{
    // An empty minimum means no lower bound; a minimum that does not parse reads as 0 and so does
    // not go below zero.
    return m_min.isEmpty() || m_min.toDouble() < 0.0;
}

bool NumberField::readWhole(const QString &text, qint64 *value)
{
    if (!wholePattern().match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

bool NumberField::readDecimal(const QString &text, double *value)
{
    if (!decimalPattern().match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    // A digit string too long for a double would otherwise read as infinity.
    return ok && std::isfinite(*value);
}

double NumberField::flooredQuotient(double value, double step)
{
    const double quotient = value / step;
    // A description without a usable step gives no number of units; never
    // hand infinity or NaN to an integer conversion.
    if (!std::isfinite(quotient))
        return 0.0;
    // 0.3 / 0.1 gives 2.9999999999999996, whose distance from 3 is far below 3e-9, so the result
    // is 3; 0.35 / 0.1 lies about 0.5 from its nearest whole number and floors to 3.
    const double nearest = std::round(quotient);
    // A few units in the last place: far below any step the descriptions use,
    // well above the error of one division.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(quotient));
    if (std::fabs(quotient - nearest) <= tolerance)
        return nearest;
    return std::floor(quotient);
}

bool NumberField::scaledValue(const QString &text, double *value) const
{
    double typed = 0.0;
    if (!readDecimal(text, &typed))
        return false;
    if ((!m_min.isEmpty() && typed < m_min.toDouble()) || (!m_max.isEmpty() && typed > m_max.toDouble()))
        return false;
    // Without a usable step no value can be sent for what is shown.
    const double step = m_step.toDouble();
    if (!(step > 0.0) || !std::isfinite(step))
        return false;
    // With step 0.5, typing 1.25 gives a quotient of 2.5, floored to 2, so whole is 1.0 and the
    // text is refused; 1.5 gives exactly 3 steps and is taken.
    const double whole = flooredQuotient(typed, step) * step;
    // Typed decimals are far coarser than this; a value between two steps is not.
    if (std::fabs(whole - typed) > 1e-9 * std::max(1.0, std::fabs(typed)))
        return false;
    *value = whole;
    return true;
}

bool NumberField::isAcceptable(const QString &text) const
{
    if (isWholeType()) {
        qint64 value = 0;
        // A bound that does not parse reads as 0 here.
        return readWhole(text, &value) && (m_min.isEmpty() || value >= m_min.toLongLong())
               && (m_max.isEmpty() || value <= m_max.toLongLong());
    }
    double value = 0.0;
    // Whole types were handled above, so this checks validity only for the other types.
    return isValid() && scaledValue(text, &value);
}

bool NumberField::isNumber(const QString &text) const
{
    // A leading "-" is refused here when the range cannot go below zero, even though the pattern
    // would allow it.
    if (!isValid() || (text.startsWith(QLatin1Char('-')) && !goesBelowZero()))
        return false;
    return (isWholeType() ? wholePattern() : decimalPattern()).match(text).hasMatch();
}

QString NumberField::expectedInput(const QString &text) const
{
    if (!isValid())
        return QString();
    const auto range = [](const QString &kind, const QString &min, const QString &max) {
        if (!min.isEmpty() && !max.isEmpty())
            return QStringLiteral("%1 from %2 to %3").arg(kind, min, max);
        if (!min.isEmpty())
            return QStringLiteral("%1 of at least %2").arg(kind, min);
        if (!max.isEmpty())
            return QStringLiteral("%1 of at most %2").arg(kind, max);
        return kind;
    };
    QString expected;
    if (isWholeType()) {
        expected = range(QStringLiteral("a whole number"), m_min, m_max);
    } else {
        // Bounds as the field shows its numbers.
        const auto shown = [this](const QString &bound) {
            // For example, a minimum of "0.5" with precision "2" is shown as "0.50".
            return bound.isEmpty() ? bound : QString::number(bound.toDouble(), 'f', m_precision.toInt());
        };
        expected = range(QStringLiteral("a number"), shown(m_min), shown(m_max));
        if (m_step.toDouble() > 0.0)
            expected += QStringLiteral(" in steps of ") + m_step;
    }
    // A mark typed where the user meant something else is named: "20,5"
    // refused as "a whole number from 0 to 255" alone reads like a riddle.
    QString marks = QStringLiteral(",+");
    // For example, "20,5" in a whole field from 0 to 255 checks the marks ",+-." and gives "a
    // whole number from 0 to 255, written without ","".
    if (!goesBelowZero())
        marks += QLatin1Char('-');
    if (isWholeType())
        marks += QLatin1Char('.');
    QStringList present;
    for (const QChar mark : qAsConst(marks)) {
        if (text.contains(mark))
            present << QStringLiteral("\"%1\"").arg(mark);
    }
    if (!present.isEmpty())
        expected += QStringLiteral(", written without ") + present.join(QStringLiteral(" or "));
    return expected;
}

QString NumberField::shownText(const QString &hexValue) const
{
    if (m_type == QLatin1String("int")) {
        bool ok = false;
        // A value that does not parse shows as 0.
        const uint number = hexValue.toUInt(&ok, 16);
        return QString::number(ok ? number : 0u);
    }
    if (m_type == QLatin1String("int8")) {
        // The low byte is read as signed: "ff" shows as -1 and "80" as -128.
        const qint8 byte = static_cast<qint8>(static_cast<quint8>(hexNumber(hexValue) & 0xff));
        return QString::number(byte);
    }
    if (m_type == QLatin1String("double")) {
        // The raw value counts unsigned steps: "0a" with step 0.5 and precision 1 shows as "5.0".
        const double shown = static_cast<double>(hexNumber(hexValue)) * m_step.toDouble();
        return QString::number(shown, 'f', m_precision.toInt());
    }
    if (m_type == QLatin1String("int16double")) {
        bool ok = false;
        const ushort raw = hexValue.toUShort(&ok, 16);
        // The 16 bits are read as signed: "fff6" is -10, which with step 0.1 and precision 1 shows
        // as "-1.0".
        const qint16 number = static_cast<qint16>(ok ? raw : 0);
        return QString::number(number * m_step.toDouble(), 'f', m_precision.toInt());
    }
    return QString();
}

QString NumberField::normalized(const QString &text) const
{
    double value = 0.0;
    // The shown form of a scaled text is snapped to its step and carries the field's decimals:
    // "1.5" with precision 2 becomes "1.50".
    if (isWholeType() || !isValid() || !scaledValue(text, &value))
        return text;
    return QString::number(value, 'f', m_precision.toInt());
}

QString NumberField::value(const QString &text) const
{
    if (m_type == QLatin1String("int")) {
        const qint64 number = text.toLongLong();
        quint64 bits = static_cast<quint64>(number);
        // A negative number is written as the two's complement of the field's width.
        const uint length = m_length.toUInt();
        // Only a width under 8 bytes needs the mask: for a length of 2, -1 keeps just 0xffff; a
        // 64-bit value already holds its own two's complement.
        if (number < 0 && length > 0 && length < 8)
            bits &= (quint64(1) << (8 * length)) - 1;
        return FieldValue::paddedHex(bits, m_length);
    }
    if (m_type == QLatin1String("int8")) {
        // Always two hexadecimal digits of the low byte: "-1" gives "ff" and "10" gives "0a".
        const quint8 low = static_cast<quint8>(text.toLongLong() & 0xff);
        return QString::number(low, 16).rightJustified(2, QLatin1Char('0'));
    }
    if (m_type == QLatin1String("double"))
        return FieldValue::unsignedStepsHex(text, m_step, m_length);
    if (m_type == QLatin1String("int16double"))
        return FieldValue::signed16StepsHex(text, m_step, m_length);
    return QString();
}
