#pragma once

#include "attributeinfo.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QVector>

class LogManager;

// The peer's attributes as a flat list, one row per attribute in handle
// order, optionally with a row for each characteristic's value built from its
// declaration. Rebuilt from the page's attribute table; never writes it.
class GattTableModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    GattTableModel(LogManager *logger, const QVector<AttributeInfo> *attributeTable, QObject *parent = nullptr);
    ~GattTableModel() override;

    void setupModelData(bool withValueRows);
    // The same rows as setupModelData, for a table whose entries below
    // changedFrom are as they were at the last rebuild: the rows those gave
    // stay, and views hear of rows added at the end and rows changed in
    // place; of a reset only where rows would move or leave. A discovery
    // adds results in bursts, and each burst then costs what it adds rather
    // than a copy of the whole list.
    void updateModelData(bool withValueRows, int changedFrom);
    void clear();
    int updateValue(quint16 handle, const QByteArray &value);
    int getAttribute(const QModelIndex &index, AttributeInfo &out) const;
    QVector<AttributeInfo> attributes() const { return m_rows; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // What a row shows: the table entry at index, or the value row built
    // from the characteristic declaration at index.
    struct Origin
    {
        int index = 0;
        bool built = false;
    };

    bool isRow(const QModelIndex &index) const;
    // The origins of the rows the table gives from entry `from` on; false
    // when a declaration gave no value row (logged), which ends the rows.
    bool walk(int from, bool withValueRows, QVector<Origin> *origins);
    const AttributeInfo *builtRow(int declaration);
    AttributeInfo rowOf(const Origin &origin) const;
    void resetTo(int keep, const QVector<Origin> &origins);

    LogManager *m_logger;
    const QVector<AttributeInfo> *m_attributeTable;
    QVector<AttributeInfo> m_rows;
    QVector<Origin> m_origins;
    // Of the last rebuild: its kind, how much of the table it read, and
    // whether a faulty declaration ended it early.
    bool m_withValueRows = true;
    int m_tableSize = 0;
    bool m_stopped = false;
    // Rows updateValue changed since: a rebuild copies them again.
    QVector<int> m_updatedRows;
    // Value rows built from declarations, by the declaration's index, so a
    // list that goes from placeholders back to value rows does not build
    // them again.
    QMap<int, AttributeInfo> m_builtRows;
};
