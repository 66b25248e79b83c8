#pragma once

#include "pagewire.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class LogManager;
class QGridLayout;
class QWidget;

// Small pieces every isochronous page uses on an uplink frame.
class IsoUplink
{
public:
    // The field's unsigned little-endian value (CUtil::littleEndian).
    static quint64 number(const QMap<QString, QByteArray> &fields, const QString &key);
    // The dispatch row's form of a result of the page's commands: parsed and
    // logged, its status judged once the page has matched the result
    // (PageWire::Uplink::succeeded()), a failure logged as "[Complete Result] ...".
    static PageWire::Form resultForm() { return PageWire::Form().completeResult().deferStatus(); }
    // Why a result owed to a request given up (its row went) is dropped.
    static QString abandonedRequest() { return QStringLiteral("its request was given up when its row went"); }

    // One row of two labels (title, value) per field the uplink form
    // description `component` describes, in key order. With `showEnums` an
    // "enum" field shows its value's description, else every value is decimal.
    // Returns the number of rows; a missing component is logged.
    static int addFieldRows(LogManager *logger, const QString &component, const QMap<QString, QByteArray> &fields,
                            bool showEnums, QGridLayout *grid, QWidget *labelParent);
};
