/*
 * Reads uplink frame fields, held as byte arrays by field name, as little-endian numbers and lays
 * them out as label rows. addFieldRows looks up the form description of a component in the
 * configuration catalogue. It then adds a title and value label pair to a grid for each field that
 * form describes.
 */
#include "isouplink.h"

#include "ccfgfileparse.h"
#include "cutil.h"
#include "logger.h"
#include "logmanager.h"
#include "pagewire.h"

#include <QGridLayout>
#include <QLabel>

quint64 IsoUplink::number(const QMap<QString, QByteArray> &fields, const QString &key)
{
    return CUtil::littleEndian(fields.value(key));
}

int IsoUplink::addFieldRows(LogManager *logger, const QString &component, const QMap<QString, QByteArray> &fields,
                            bool showEnums, QGridLayout *grid, QWidget *labelParent)
{
    UiComponentFields form;
    // An unknown component adds nothing to the grid and returns 0 rows.
    if (CUtil::findNameToUiElement(CCfgFileParse::instance()->m_uplinkNameToUiVec, component, &form) != 0) {
        if (logger)
            logger->log(QStringLiteral("find element from m_uplinkNameToUiVec failed."), LogLevel::Debug);
        return 0;
    }
    int row = 0;
    for (auto entry = fields.cbegin(); entry != fields.cend(); ++entry) {
        // The outer loop walks the fields in key order, so rows come in that order. A key the form
        // describes twice gives two rows, and a field the form does not describe gives none.
        for (const UiFieldInfo &field : qAsConst(form.fields)) {
            if (field.key != entry.key())
                continue;
            QString value;
            // An enum value is its first byte read as signed and widened, so byte 0xFF looks up
            // key 0xFFFFFFFFFFFFFFFF; any other type shown with enums gets an empty value label.
            if (!showEnums || field.type == QLatin1String("lineEdit"))
                value = QString::number(CUtil::littleEndian(entry.value()));
            else if (field.type == QLatin1String("enum") && !entry.value().isEmpty())
                value = field.valueDescMap.value(quint64(qint64(qint8(entry.value().at(0)))));
            auto *title = new QLabel(field.title, labelParent);
            auto *shown = new QLabel(value, labelParent);
            title->setTextFormat(Qt::PlainText);
            shown->setTextFormat(Qt::PlainText);
            grid->addWidget(title, row, 0);
            grid->addWidget(shown, row, 1);
            ++row;
        }
    }
    return row;
}
