#include "numbervalidator.h"

#include <QLineEdit>
#include <QToolTip>

#include <algorithm>

NumberValidator::NumberValidator(QObject *parent) : QValidator(parent) {}

bool NumberValidator::takes(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || u == '-' || u == '+' || u == '.' || u == ',';
}

QValidator::State NumberValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    return std::all_of(input.cbegin(), input.cend(), takes) ? Acceptable : Invalid;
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
