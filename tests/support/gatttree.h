#pragma once

#include <QModelIndex>

class QAbstractItemModel;

namespace GattTree {

// The row of the attribute `handle` anywhere in a GATT page's tree or table,
// found by the handle's text as the page writes it; invalid when not listed.
QModelIndex rowOfHandle(const QAbstractItemModel *model, quint16 handle, const QModelIndex &parent = {});

} // namespace GattTree
