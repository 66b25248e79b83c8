#pragma once

#include <QMap>
#include <QPair>
#include <QString>

class CValidateLineEdit;
class QWidget;

// Two fields that bound one range: a minimum and its maximum, a start handle
// and its end handle, a scan window and the interval it lies in. The dongle
// refuses a range whose lower end is above its upper end, so every generated
// form and the settings screen refuse it first, where it is typed. Pairs are
// told by their keys, the same in every form.
namespace RangeFields {

// The key of the field that bounds `key` from above ("interval_max" for
// "interval_min"); empty when `key` is the lower end of no range.
QString upperOf(const QString &key);

// Tells, as a typed value is refused (InputRefusal), that the lower end is
// above the upper end; the lower end's field gets the focus back. Returns
// false, for "return RangeFields::refuse(...)".
bool refuse(QWidget *lowerField, const QString &lowerTitle, const QString &lowerText, const QString &upperTitle,
            const QString &upperText);

// The typed fields of one form by key, each with its title: refuses the
// first range whose lower end is above its upper end, as refuse() does.
using TypedFields = QMap<QString, QPair<QString, CValidateLineEdit *>>;
bool acceptTyped(const TypedFields &typed);

} // namespace RangeFields
