#pragma once

#include <QStyledItemDelegate>

// Draws the cells of the GATT views as a plain styled delegate does. Their
// size depends only on their text (the models give no font, icon, check or
// alignment), and fitting the columns to their cells measures a thousand
// rows, most of them repeating a UUID, a description or a property, and
// every fit after a discovery or a notification measures the same texts
// again: each text is laid out once while the views' font and style stay.
// The sizes are shared by the GATT views of every page, so a page that opens
// for another connection does not lay out again the handles, UUIDs and names
// the others showed.
class AttributeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
