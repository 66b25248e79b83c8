#pragma once

#include <QString>
#include <QtGlobal>

// The rule of a box of decimal numbers ("int", "int8", "double",
// "int16double"), without a widget: which text it can send, what it says it
// takes, how a value is shown in it and what it sends for a text. The box's
// editor and the checks of stored settings both ask it.
//
// A number is written in digits, with a "-" in front where the field goes
// below zero and, where it takes fractions, one point before the decimals.
// Nothing else is read as part of a number: a comma, a "+" or a blank is
// never dropped or taken for a point, it makes the text one the field cannot
// send.
class NumberField
{
public:
    static bool isNumberType(const QString &type);

    NumberField() = default;
    NumberField(const QString &type, const QString &min, const QString &max, const QString &length,
                const QString &step = QString(), const QString &precision = QString());

    // False for a field of any other type, which holds no number rule.
    bool isValid() const;
    QString type() const;

    // A number within the range (a scaled number in whole steps).
    bool isAcceptable(const QString &text) const;
    // Written as the field writes a number (digits; a leading "-" only where
    // the range goes below zero; one point only where it takes fractions),
    // whatever its range: what is left to refuse is the range.
    bool isNumber(const QString &text) const;
    // What the field takes; for a text that holds marks the field never
    // takes ("," or "+"; "-" where it does not go below zero, "." where it
    // takes no fractions), those are named.
    QString expectedInput(const QString &text = QString()) const;
    // The text the field shows for its message value (hexadecimal digits).
    QString shownText(const QString &hexValue) const;
    // A scaled number as the field shows it (its count of decimals); any
    // other text as it is.
    QString normalized(const QString &text) const;
    // The message value of an acceptable text: hexadecimal digits, most
    // significant first, in the field's bytes.
    QString value(const QString &text) const;

    // Digits, with a leading "-" only.
    static bool readWhole(const QString &text, qint64 *value);
    // Digits with at most one point among them, with a leading "-" only.
    static bool readDecimal(const QString &text, double *value);

    // floor(value / step) that keeps exact multiples exact: 0.3 / 0.1 is
    // 2.9999999999999996 in double precision and must still give 3. A step
    // that is zero or no number gives 0.
    static double flooredQuotient(double value, double step);

private:
    bool isWholeType() const;
    bool goesBelowZero() const;
    // The number a scaled text stands for, in whole steps; false when it is
    // no number, out of range or between two steps.
    bool scaledValue(const QString &text, double *value) const;

    QString m_type;
    QString m_min;
    QString m_max;
    QString m_length;
    QString m_step;
    QString m_precision;
};
