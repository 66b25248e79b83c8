#pragma once

#include "ccustomtableview.h"

// The discovery table's view. Reports change rows many times a second; a
// change repaints only the changed rows that can be seen, where the stock
// view would repaint the whole viewport for every change of several rows.
// Rows that leave a full table during a pass are painted away with the
// model's next batched announcement, not in a paint of their own.
class DevicesTableView : public CCustomTableView
{
    Q_OBJECT

public:
    explicit DevicesTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;

private:
    // Rows left: the viewport is painted again with the next layout.
    bool m_showWithLayout = false;
};
