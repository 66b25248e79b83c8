/*
 * Finds a handle's row by a depth-first walk that compares column 0 case-insensitively with
 * AttributeText::handleText. A parent is checked before its children, and the first match in row
 * order wins.
 */
#include "gatttree.h"

#include "attributetext.h"

#include <QAbstractItemModel>

namespace GattTree {

QModelIndex rowOfHandle(const QAbstractItemModel *model, quint16 handle, const QModelIndex &parent)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString().compare(AttributeText::handleText(handle), Qt::CaseInsensitive) == 0)
            return index;
        const QModelIndex inner = rowOfHandle(model, handle, index);
        if (inner.isValid())
            return inner;
    }
    return {};
}

} // namespace GattTree
