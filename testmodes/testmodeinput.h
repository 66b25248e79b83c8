#pragma once

#include "numberfield.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QString>

// Input rules of the test pages' line edits: a whole-text pattern as validator.
namespace TestModeInput {

// dBm.
constexpr qint64 TxPowerMin = -20;
constexpr qint64 TxPowerMax = 7;
constexpr qint64 MostU32 = 0xFFFFFFFF;

// A whole number from `min` to `max`, by the rule of every number box.
inline NumberField wholeNumber(qint64 min, qint64 max)
{
    return NumberField(QStringLiteral("int"), QString::number(min), QString::number(max), QString());
}

inline void setPattern(QLineEdit *edit, const QString &pattern)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

} // namespace TestModeInput
