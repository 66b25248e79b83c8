#include "numbervalidator.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>

NumberValidator::NumberValidator(QObject *parent, Digits digits)
    : QValidator(parent)
    , m_digits(digits)
{
}

void NumberValidator::setDigits(Digits digits)
{
    m_digits = digits;
}

bool NumberValidator::takes(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || u == '-' || u == '+' || u == '.' || u == ',';
}

QValidator::State NumberValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (m_digits == Digits::Decimal)
        return std::all_of(input.cbegin(), input.cend(), takes) ? Acceptable : Invalid;
    // "0x" in front, as the box shows it, then what a number is written with.
    static const QRegularExpression hexadecimal(QStringLiteral("\\A(0(x[0-9a-fA-F+\\-.,]*)?)?\\z"));
    return hexadecimal.match(input).hasMatch() ? Acceptable : Invalid;
}

void NumberValidator::install(QLineEdit *edit, const std::function<QString()> &expected)
{
    edit->setValidator(new NumberValidator(edit));
    tellRefusals(edit, expected);
}

void NumberValidator::tellRefusals(QLineEdit *edit, const std::function<QString()> &expected)
{
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, expected] {
        if (!qobject_cast<const NumberValidator *>(edit->validator()))
            return;
        const QString takes = expected();
        // Under the box, where the user looks while typing; the tip goes when the pointer or a key moves on.
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           takes.isEmpty() ? QStringLiteral("Only digits are taken here.")
                                           : QStringLiteral("Not taken; enter %1.").arg(takes),
                           edit);
    });
}
