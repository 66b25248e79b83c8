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
    // A result or event that fits nothing the page holds or waits for (a
    // repeat, a stray, one for something gone meanwhile) changes nothing:
    // "Dropped <name> (<subject>): <why>." at WARN names it.
    static void dropped(const PageWire &wire, const PageWire::Uplink &uplink, const QString &subject,
                        const QString &why);
    // The same for a result handed on parsed, with its catalogue name.
    static void dropped(const PageWire &wire, const QString &uplinkName, const QString &subject,
                        const QString &why);
    // Why a result owed to a request given up (its row went) is dropped.
    static QString abandonedRequest() { return QStringLiteral("its request was given up when its row went"); }

    // One row of two labels (title, value) per field the uplink form
    // description `component` describes, in key order. With `showEnums` an
    // "enum" field shows its value's description, else every value is decimal.
    // Returns the number of rows; a missing component is logged.
    static int addFieldRows(LogManager *logger, const QString &component, const QMap<QString, QByteArray> &fields,
                            bool showEnums, QGridLayout *grid, QWidget *labelParent);
};
