#pragma once

#include <QObject>
#include <QVector>

class QAbstractItemView;
class QHeaderView;
class QModelIndex;

// Keeps a view's columns at least as wide as their titles and, when asked,
// as the cells on show, so that neither is cut. Each column starts at its
// given width where that is more; room left over in the view goes to every
// column evenly or to the last one, as a stretched header would give it. The
// view scrolls where the columns need more than it has.
//
// Cells are measured once per change: rows added are measured alone where
// the view's own measure takes every row, and a view that is not shown is
// fitted when it shows, before it paints.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    enum Cells { TitlesOnly, TitlesAndCells };
    enum Stretch { NoStretch, StretchAll, StretchLast };

    static ColumnFitter *attach(QAbstractItemView *view, const QVector<int> &widths, Cells cells = TitlesOnly,
                                Stretch stretch = NoStretch);

    // Lays the columns out again (after a model was set or swapped), every
    // cell on show measured anew.
    void refit();
    // The view asks its layout for the room its columns need, so that a
    // page short of width takes it from its other parts rather than scroll
    // a column out of sight.
    void holdViewWidth();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ColumnFitter(QAbstractItemView *view, QHeaderView *header, const QVector<int> &widths, Cells cells,
                 Stretch stretch);
    void watchModel();
    // After the current burst of changes, before the view paints: the
    // columns laid out again, the cells of the columns marked measured anew.
    void scheduleFit();
    void cellsChanged();
    void columnsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void rowsAdded(const QModelIndex &parent, int first, int last);
    void fitWhenShown();
    // Whether the view's measure of a column takes every row it shows, so
    // the widest cell does not depend on the rows in sight.
    bool measuresEveryRow() const;
    void countRows();
    void measure(bool allColumns);
    void layOut();

    QAbstractItemView *m_view;
    QHeaderView *m_header;
    QVector<int> m_widths;
    Cells m_cells;
    Stretch m_stretch;
    bool m_pending = false;
    QObject *m_watchedModel = nullptr;
    // The widest cell of each column as last measured, and the columns whose
    // cells changed since.
    QVector<int> m_cellWidths;
    QVector<bool> m_stale;
    // At least as many rows as the view shows (rows added are counted,
    // rows gone are not until the next count).
    int m_rowBound = 0;
    bool m_holdWidth = false;
};
