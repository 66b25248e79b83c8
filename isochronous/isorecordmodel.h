/*
 * Provides a flat table model template for the isochronous parameter tables. It holds a vector of
 * records, one per row in insertion order, under a fixed list of column titles. Subclasses supply
 * the cell data and use the protected helpers for index checks, alignment and the status icon.
 * Each change to the list resets the model, so views reload everything; after editing records() in
 * place, the caller must call refresh().
 */
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <QVector>

#include "widgetresources.h"

// What the isochronous parameter tables share: one record per row, in
// insertion order, under fixed column titles. The page edits the list in
// place and then calls refresh(); each table says how a cell looks.
template <typename Record>
class IsoRecordModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A valid parent has no rows, which keeps the model a flat table with no children.
        return parent.isValid() ? 0 : m_records.size();
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_titles.size();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        // Only horizontal display-role headers in range give a title; vertical headers fall back
        // to the view's default.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_titles.size())
            return QVariant();
        return m_titles.at(section);
    }

    QVector<Record> &records() { return m_records; }
    const QVector<Record> &records() const { return m_records; }

    // A reset with nothing between begin and end makes attached views reread every row after the
    // records were edited in place.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

    void removeRecord(int row)
    {
        // A row outside the list is ignored, so removing a stale index does nothing.
        if (row < 0 || row >= m_records.size())
            return;
        beginResetModel();
        m_records.remove(row);
        endResetModel();
    }

    void clear()
    {
        beginResetModel();
        m_records.clear();
        endResetModel();
    }

    void setRecords(const QVector<Record> &records)
    {
        beginResetModel();
        m_records = records;
        endResetModel();
    }

protected:
    // The constructor is protected, so the model can only be used through a subclass that supplies
    // data().
    IsoRecordModel(const QStringList &titles, QObject *parent) : QAbstractTableModel(parent), m_titles(titles) {}

    bool isCell(const QModelIndex &index) const
    {
        // A negative row or column only comes with an invalid index, so checking isValid first
        // rules it out.
        return index.isValid() && index.row() < m_records.size() && index.column() < m_titles.size();
    }

    static QVariant alignment() { return int(Qt::AlignLeft | Qt::AlignVCenter); }
    static QVariant statusIcon(quint8 status)
    {
        // Only status 1 shows the icon; every other value shows no icon.
        return status == 1 ? QVariant(sharedIcon(QStringLiteral(":/icons/status.png"))) : QVariant();
    }

    QVector<Record> m_records;

private:
    QStringList m_titles;
};
