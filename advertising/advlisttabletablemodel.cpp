/*
 * Presents advertising sets as a three-column table on top of ControllerListModel. cell supplies
 * the index and type text, and puts a failure message in the status column when status is not 1.
 * data adds a status icon to that column when status is 1. updateItem replaces one row in place
 * and signals that the whole row changed.
 */
#include "advlisttabletablemodel.h"

#include "logmanager.h"
#include "widgetresources.h"

#include <QIcon>

AdvListTableTableModel::AdvListTableTableModel(LogManager *logger, QObject *parent)
    : ControllerListModel(logger,
                          {QStringLiteral("Adv Index"), QStringLiteral("Advertising Type"), QStringLiteral("Status")},
                          parent)
{
}

AdvListTableTableModel::~AdvListTableTableModel() = default;

QVariant AdvListTableTableModel::data(const QModelIndex &index, int role) const
{
    // Every role except decoration is answered by the base class, so only the icon logic lives
    // here.
    if (role != Qt::DecorationRole)
        return ControllerListModel::data(index, role);
    // The row bound check stops a stale index from reading past the current list.
    if (!index.isValid() || index.row() >= m_devices.size())
        return QVariant();
    // Only column 2 with status 1 gets an icon; all other cells have no decoration.
    if (index.column() == 2 && m_devices.at(index.row()).status == 1)
        return sharedIcon(QStringLiteral(":/icons/status.png"));
    return QVariant();
}

QVariant AdvListTableTableModel::cell(const advListItem &item, int column) const
{
    if (column == 0)
        return item.advIndex;
    if (column == 1)
        return item.advType;
    // A failure text shows only when status is not 1 and the text is non-empty; otherwise the
    // status cell is empty.
    if (item.status != 1 && !item.failure.isEmpty())
        return item.failure;
    return QVariant();
}

void AdvListTableTableModel::updateItem(int row, const advListItem &item)
{
    // An out-of-range row is logged as an error and ignored, so the list never grows here.
    if (row < 0 || row >= m_devices.size()) {
        ListModelText::log(m_logger, QStringLiteral("Update item failed."), LogLevel::Error);
        return;
    }
    m_devices[row] = item;
    // The signal covers column 0 to the last column, so views repaint every cell of the row.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
