#include "columnfitter.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>
#include <QTreeView>

#include <limits>

namespace {

QHeaderView *headerOf(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

constexpr int Uncounted = -1;

} // namespace

ColumnFitter *ColumnFitter::attach(QAbstractItemView *view, const QVector<int> &widths, Cells cells, Stretch stretch)
{
    QHeaderView *header = headerOf(view);
    if (!header)
        return nullptr;
    auto *fitter = new ColumnFitter(view, header, widths, cells, stretch);
    fitter->refit();
    return fitter;
}

ColumnFitter::ColumnFitter(QAbstractItemView *view, QHeaderView *header, const QVector<int> &widths, Cells cells,
                           Stretch stretch)
    : QObject(view), m_view(view), m_header(header), m_widths(widths), m_cells(cells), m_stretch(stretch)
{
    // The fitter sets every width itself; a stretched last section would undo it.
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_view->viewport()->installEventFilter(this);
    m_header->installEventFilter(this);
    if (auto *tree = qobject_cast<QTreeView *>(view)) {
        connect(tree, &QTreeView::expanded, this, &ColumnFitter::cellsChanged);
        connect(tree, &QTreeView::collapsed, this, &ColumnFitter::cellsChanged);
    }
}

void ColumnFitter::watchModel()
{
    QAbstractItemModel *model = m_view->model();
    if (!model || model == m_watchedModel)
        return;
    if (m_watchedModel)
        disconnect(m_watchedModel, nullptr, this, nullptr);
    m_watchedModel = model;
    m_stale.fill(true);
    m_rowBound = Uncounted;
    connect(model, &QAbstractItemModel::headerDataChanged, this, &ColumnFitter::cellsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::cellsChanged);
    connect(model, &QAbstractItemModel::columnsInserted, this, &ColumnFitter::cellsChanged);
    if (m_cells == TitlesAndCells) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::rowsAdded);
        connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::columnsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::cellsChanged);
        // Not fitted for (the columns keep their room), but the next fit
        // measures every cell again.
        const auto remeasure = [this] { m_stale.fill(true); };
        connect(model, &QAbstractItemModel::rowsRemoved, this, remeasure);
        connect(model, &QAbstractItemModel::rowsMoved, this, remeasure);
        connect(model, &QAbstractItemModel::columnsRemoved, this, remeasure);
        connect(model, &QAbstractItemModel::columnsMoved, this, remeasure);
    }
}

void ColumnFitter::scheduleFit()
{
    // Models change in bursts; one layout after the burst is enough. Posted
    // at normal priority, it comes before the view's repaint, which Qt posts
    // at low priority: the view paints once, with its final widths.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            watchModel();
            // Nobody sees a hidden view's widths: it is fitted when it shows.
            if (m_cells == TitlesAndCells && !m_view->isVisible())
                return;
            measure(false);
            layOut();
        },
        Qt::QueuedConnection);
}

void ColumnFitter::cellsChanged()
{
    m_stale.fill(true);
    m_rowBound = Uncounted;
    scheduleFit();
}

void ColumnFitter::columnsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent() != bottomRight.parent()) {
        cellsChanged();
        return;
    }
    for (int column = qMax(0, topLeft.column()); column <= bottomRight.column() && column < m_stale.size(); ++column)
        m_stale[column] = true;
    scheduleFit();
}

void ColumnFitter::rowsAdded(const QModelIndex &parent, int first, int last)
{
    if (m_rowBound != Uncounted)
        m_rowBound += last - first + 1;
    // Rows added at the top level of a shown tree are measured alone, as the
    // tree's own measure of a column would measure them, where it takes
    // every row; elsewhere the columns are measured again when next fitted.
    auto *tree = qobject_cast<QTreeView *>(m_view);
    if (!tree || !tree->isVisible() || parent != tree->rootIndex() || !measuresEveryRow()) {
        cellsChanged();
        return;
    }
    QAbstractItemModel *model = tree->model();
    int treeColumn = tree->treePosition();
    if (treeColumn < 0)
        treeColumn = m_header->logicalIndex(0);
    const int indentation = tree->rootIsDecorated() ? tree->indentation() : 0;
    for (int column = 0; column < m_cellWidths.size(); ++column) {
        if (m_header->isSectionHidden(column))
            m_stale[column] = true;
        if (m_stale.at(column))
            continue;
        int widest = m_cellWidths.at(column);
        for (int row = first; row <= last; ++row) {
            if (tree->isRowHidden(row, parent) || tree->isFirstColumnSpanned(row, parent))
                continue;
            const QModelIndex index = model->index(row, column, parent);
            // An open editor's own width counts as well: the tree measures that.
            if (tree->isPersistentEditorOpen(index)) {
                cellsChanged();
                return;
            }
            const int width = tree->sizeHintForIndex(index).width();
            widest = qMax(widest, width + (column == treeColumn ? indentation : 0));
        }
        m_cellWidths[column] = widest;
    }
    scheduleFit();
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        fitWhenShown();
        break;
    case QEvent::Resize:
        // Where the view measures only the rows around those in sight, which
        // rows those are follows its size.
        if (m_cells == TitlesAndCells && !measuresEveryRow())
            m_stale.fill(true);
        scheduleFit();
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
        if (watched == m_header)
            cellsChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ColumnFitter::fitWhenShown()
{
    watchModel();
    if (m_cells == TitlesAndCells && !measuresEveryRow())
        m_stale.fill(true);
    measure(false);
    layOut();
}

bool ColumnFitter::measuresEveryRow() const
{
    const int precision = m_header->resizeContentsPrecision();
    if (precision < 0)
        return true;
    if (m_rowBound == Uncounted)
        const_cast<ColumnFitter *>(this)->countRows();
    // With as many rows as it takes, a window around the rows in sight may
    // leave one out.
    return m_rowBound < precision;
}

void ColumnFitter::countRows()
{
    m_rowBound = std::numeric_limits<int>::max();
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    const int precision = m_header->resizeContentsPrecision();
    if (qobject_cast<QTableView *>(m_view)) {
        m_rowBound = model->rowCount(m_view->rootIndex());
        return;
    }
    auto *tree = qobject_cast<QTreeView *>(m_view);
    if (!tree)
        return;
    // The rows of the tree that are laid out: those of the root and of every
    // expanded row, counted until there are as many as the view measures.
    int rows = 0;
    QVector<QModelIndex> parents{tree->rootIndex()};
    while (!parents.isEmpty() && rows < precision) {
        const QModelIndex parent = parents.takeLast();
        const int count = model->rowCount(parent);
        rows += count;
        for (int row = 0; row < count && rows < precision; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (tree->isExpanded(index))
                parents.append(index);
        }
    }
    m_rowBound = rows;
}

void ColumnFitter::holdViewWidth()
{
    m_holdWidth = true;
    scheduleFit();
}

void ColumnFitter::refit()
{
    watchModel();
    measure(true);
    layOut();
}

void ColumnFitter::measure(bool allColumns)
{
    QAbstractItemModel *model = m_view->model();
    if (!model || m_cells != TitlesAndCells)
        return;
    const int columns = model->columnCount();
    const int known = m_stale.size();
    m_cellWidths.resize(columns);
    m_stale.resize(columns);
    for (int column = known; column < columns; ++column)
        m_stale[column] = true;
    for (int column = 0; column < columns; ++column) {
        // A hidden column is measured once it shows.
        if ((!allColumns && !m_stale.at(column)) || m_header->isSectionHidden(column))
            continue;
        m_stale[column] = false;
        m_cellWidths[column] = m_view->sizeHintForColumn(column);
    }
}

void ColumnFitter::layOut()
{
    QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    m_header->ensurePolished();
    const int columns = model->columnCount();
    QVector<int> needs(columns, 0);
    int total = 0;
    int shown = 0;
    for (int column = 0; column < columns; ++column) {
        if (m_header->isSectionHidden(column))
            continue;
        int need = qMax(m_widths.value(column, 0), m_header->sectionSizeHint(column));
        if (m_cells == TitlesAndCells)
            need = qMax(need, m_cellWidths.value(column, 0));
        needs[column] = need;
        total += need;
        ++shown;
    }
    if (m_holdWidth) {
        // The view's headers, frame and scroll bar besides the columns.
        const int wanted = total + m_view->width() - m_view->viewport()->width();
        if (m_view->minimumWidth() != wanted)
            m_view->setMinimumWidth(wanted);
    }
    const int spare = qMax(0, m_view->viewport()->width() - total);
    int last = -1;
    for (int column = 0; column < columns; ++column)
        last = m_header->isSectionHidden(column) ? last : column;
    // A tree repaints its resized columns on a timer of its own, after the
    // paint that is already due: laid out here before that paint, the
    // columns and what they show change in it alone.
    auto *tree = qobject_cast<QTreeView *>(m_view);
    QRect resized;
    {
        const QSignalBlocker quiet(tree ? m_header : nullptr);
        for (int column = 0, given = 0; column < columns; ++column) {
            if (m_header->isSectionHidden(column))
                continue;
            int width = needs.at(column);
            if (m_stretch == StretchAll) {
                // The last column takes what integer division leaves over.
                ++given;
                width += given == shown ? spare - (spare / shown) * (shown - 1) : spare / shown;
            } else if (m_stretch == StretchLast && column == last) {
                width += spare;
            }
            if (m_header->sectionSize(column) == width)
                continue;
            m_header->resizeSection(column, width);
            if (!tree)
                continue;
            const QWidget *viewport = m_view->viewport();
            const int x = m_header->sectionViewportPosition(column);
            resized |= m_view->isRightToLeft() ? QRect(0, 0, x + width, viewport->height())
                                                : QRect(x, 0, viewport->width() - x, viewport->height());
        }
    }
    if (tree && !resized.isNull()) {
        // What the tree does when it hears of the columns' new sizes.
        QMetaObject::invokeMethod(tree, "updateGeometries");
        tree->viewport()->update(resized.normalized());
    }
}
