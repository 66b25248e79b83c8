#include "rangefields.h"

#include "cvalidatelineedit.h"
#include "inputrefusal.h"

#include <QRegularExpression>

namespace RangeFields {

QString upperOf(const QString &key)
{
    // "min" as a word of the key: "interval_min", "5_0_conn_interval_min_1m".
    static const QRegularExpression minimum(QStringLiteral("(^|_)min(_|$)"));
    QString upper = key;
    if (upper.contains(minimum))
        return upper.replace(minimum, QStringLiteral("\\1max\\2"));
    if (upper.contains(QLatin1String("start_handle")))
        return upper.replace(QLatin1String("start_handle"), QLatin1String("end_handle"));
    if (upper.contains(QLatin1String("scan_window")))
        return upper.replace(QLatin1String("scan_window"), QLatin1String("scan_interval"));
    return QString();
}

bool refuse(QWidget *lowerField, const QString &lowerTitle, const QString &lowerText, const QString &upperTitle,
            const QString &upperText)
{
    // Labels may end in a colon or in blanks that line the fields up.
    QString upper = upperTitle.trimmed();
    if (upper.endsWith(QLatin1Char(':')))
        upper.chop(1);
    return InputRefusal::tell(lowerField, lowerTitle, lowerText,
                              QStringLiteral("no more than %1 (\"%2\")").arg(upper, upperText));
}

bool acceptTyped(const TypedFields &typed)
{
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        const QPair<QString, CValidateLineEdit *> upper = typed.value(upperOf(it.key()));
        if (!upper.second)
            continue;
        CValidateLineEdit *lower = it.value().second;
        // As typed: reading a value shows it in the field's own format.
        const QString lowerText = lower->text();
        const QString upperText = upper.second->text();
        if (lower->getValue().toULongLong(nullptr, 16) > upper.second->getValue().toULongLong(nullptr, 16))
            return refuse(lower, it.value().first, lowerText, upper.first, upperText);
    }
    return true;
}

} // namespace RangeFields
