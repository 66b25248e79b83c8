#include "columnfitter.h"
#include "tflatscrollarea.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace {

// Counts the cells a view asks its delegate to measure.
class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        rows.insert(index.row());
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
    mutable QSet<int> rows;
};

// Counts a widget's paints and notes what `look` says at the first.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    std::function<void()> atFirstPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ++paints == 1 && atFirstPaint)
            atFirstPaint();
        return QObject::eventFilter(watched, event);
    }
};

using Row = QStringList;

Row row(const QString &a, const QString &b, const QString &c)
{
    return {a, b, c};
}

// Three columns of texts that change as the GATT models' do: rows added at
// the end, cells changed, rows removed, or everything anew in a reset.
class TextTable : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return QVariant();
        return m_rows.at(index.row()).at(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return QStringList{QStringLiteral("Handle"), QStringLiteral("UUID"), QStringLiteral("Value")}.value(section);
    }

    void appendRow(const Row &cells)
    {
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
        m_rows.append(cells);
        endInsertRows();
    }
    void setText(int row, int column, const QString &text)
    {
        m_rows[row][column] = text;
        emit dataChanged(index(row, 0), index(row, 2));
    }
    void removeRow(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    void reset(const QVector<Row> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    QVector<Row> m_rows;
};

// A flat list in a tree view, as the GATT page shows its flat list.
struct FitRig
{
    explicit FitRig(bool shown = true, int precision = 1000)
    {
        // As the GATT page's view: only one row's height is asked of the delegate.
        view.setUniformRowHeights(true);
        view.setItemDelegate(delegate);
        view.setModel(&model);
        view.header()->setResizeContentsPrecision(precision);
        view.resize(600, 300);
        if (shown) {
            view.show();
            exposed = QTest::qWaitForWindowExposed(&view);
        }
        fitter = ColumnFitter::attach(&view, {40, 40, 40}, ColumnFitter::TitlesAndCells, ColumnFitter::StretchLast);
        QCoreApplication::processEvents();
    }

    QVector<int> widths() const
    {
        QVector<int> all;
        for (int column = 0; column < model.columnCount(); ++column)
            all << view.columnWidth(column);
        return all;
    }

    // The widths a fit that measures every cell anew gives now.
    QVector<int> measuredAnew()
    {
        fitter->refit();
        return widths();
    }

    TextTable model;
    // The GATT page's view: its overlay scroll bars never take room.
    TFlatScrollArea<QTreeView> view;
    CountingDelegate *delegate = new CountingDelegate(&view);
    ColumnFitter *fitter = nullptr;
    bool exposed = false;
};

} // namespace

class TestColumnFitter : public QObject
{
    Q_OBJECT

private slots:
    // Rows added in bursts, some wider than all before, some narrower: after
    // each burst the columns are as a fit measuring every cell makes them.
    // Only the new rows are measured while the view's own measure takes
    // every row; past that, the rows around those in sight are, as before.
    void addedRowsFitAsEveryCellMeasured_data()
    {
        QTest::addColumn<int>("precision");
        QTest::newRow("every row measured") << 1000;
        QTest::newRow("rows around those in sight") << 8;
    }

    void addedRowsFitAsEveryCellMeasured()
    {
        QFETCH(int, precision);
        FitRig rig(true, precision);
        QVERIFY(rig.exposed);
        // The view asks for one row's height once it has rows.
        rig.model.appendRow(row(QStringLiteral("0X0000"), QStringLiteral("0X2800"), QStringLiteral("00:18")));
        QCoreApplication::processEvents();
        const QStringList texts{QStringLiteral("0X0001"), QStringLiteral("A much longer value than any"),
                                QStringLiteral("x"), QStringLiteral("Client Characteristic Configuration"),
                                QStringLiteral("12:34")};
        int added = 0;
        for (int burst = 0; burst < 4; ++burst) {
            rig.delegate->measured = 0;
            rig.delegate->rows.clear();
            const int before = rig.model.rowCount();
            for (int i = 0; i < 2; ++i, ++added) {
                rig.model.appendRow(row(texts.at(added % texts.size()), texts.at((added + 1) % texts.size()),
                                        texts.at((added * 3) % texts.size()).repeated(burst + 1)));
            }
            QCoreApplication::processEvents();
            // Besides the new rows, the view itself asks for the first row's
            // height, the height of every row.
            QSet<int> newRows{0};
            for (int added = before; added < rig.model.rowCount(); ++added)
                newRows.insert(added);
            if (rig.model.rowCount() < precision)
                QVERIFY(newRows.contains(rig.delegate->rows));
            else
                QVERIFY(rig.delegate->rows.size() >= precision);
            const QVector<int> fitted = rig.widths();
            QCOMPARE(fitted, rig.measuredAnew());
        }
    }

    // A cell that becomes narrower, or a row that leaves, makes room again
    // at the next fit, as measuring every cell would.
    void narrowerCellsGiveRoomBack()
    {
        FitRig rig;
        QVERIFY(rig.exposed);
        rig.model.appendRow(row(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")));
        rig.model.appendRow(
            row(QStringLiteral("A very wide handle text"), QStringLiteral("2"), QStringLiteral("3")));
        QCoreApplication::processEvents();
        const int wide = rig.view.columnWidth(0);
        rig.model.setText(1, 0, QStringLiteral("4"));
        QCoreApplication::processEvents();
        QVERIFY(rig.view.columnWidth(0) < wide);
        QCOMPARE(rig.widths(), rig.measuredAnew());

        rig.model.appendRow(row(QStringLiteral("Another very wide text"), QStringLiteral("2"), QStringLiteral("3")));
        QCoreApplication::processEvents();
        const int wideAgain = rig.view.columnWidth(0);
        rig.model.removeRow(2);
        rig.model.appendRow(row(QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")));
        QCoreApplication::processEvents();
        QVERIFY(rig.view.columnWidth(0) < wideAgain);
        QCOMPARE(rig.widths(), rig.measuredAnew());
    }

    // A view that is not shown measures nothing; it is fitted when it shows,
    // before it paints, as every cell measured would fit it.
    void aHiddenViewFitsWhenItShows()
    {
        FitRig rig(false);
        rig.delegate->measured = 0;
        for (int i = 0; i < 20; ++i)
            rig.model.appendRow(row(QStringLiteral("Row %1 of a hidden view").arg(i), QStringLiteral("2"),
                                    QStringLiteral("3")));
        QCoreApplication::processEvents();
        QCOMPARE(rig.delegate->measured, 0);

        PaintCounter paints;
        QVector<int> widthsAtFirstPaint;
        paints.atFirstPaint = [&] { widthsAtFirstPaint = rig.widths(); };
        rig.view.viewport()->installEventFilter(&paints);
        rig.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.view));
        QTRY_VERIFY(paints.paints > 0);
        QVERIFY(rig.delegate->measured > 0);
        QCOMPARE(widthsAtFirstPaint, rig.measuredAnew());
    }

    // Columns widened by new rows are shown in one paint, not in the paint
    // of the rows and another of the new widths.
    void widerColumnsPaintOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("rows added") << false;
        QTest::newRow("model reset") << true;
    }

    void widerColumnsPaintOnce()
    {
        QFETCH(bool, reset);
        FitRig rig;
        QVERIFY(rig.exposed);
        rig.model.appendRow(row(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")));
        PaintCounter paints;
        rig.view.viewport()->installEventFilter(&paints);
        QTest::qWait(50);
        paints.paints = 0;
        QVector<Row> rows;
        for (int i = 0; i < 10; ++i)
            rows << row(QStringLiteral("A handle wider than before %1").arg(i), QStringLiteral("UUID"),
                        QStringLiteral("A value wider than the view's room for it, %1").arg(i));
        if (reset) {
            rig.model.reset(rows);
            // As the page's tree, shown fully expanded after each rebuild.
            rig.view.expandAll();
        } else {
            for (const Row &cells : qAsConst(rows))
                rig.model.appendRow(cells);
        }
        // The program's own event loop, not the test's processing of events.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(paints.paints, 1);
        QCOMPARE(rig.widths(), rig.measuredAnew());
    }
};

QTEST_MAIN(TestColumnFitter)
#include "tst_columnfitter.moc"
