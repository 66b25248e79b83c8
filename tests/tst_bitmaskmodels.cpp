/*
 * Tests two table models that lay out a list of named on/off flags: uplinkMsgTableModel puts two
 * flags in each row as name, icon, name, icon, and uplinkMsgHalfTableModel puts one flag in each
 * row as name, icon. Each test fills a model through setItems with flags cut from a bitmask, then
 * calls refresh, which the tests show is what resets the model for attached views. The cases cover
 * row and column counts, which role each cell answers, header titles, queries that must come back
 * empty, reset signals, and a run under QAbstractItemModelTester while the item count grows and
 * shrinks.
 */
#include "uplinkmsghalftablemodel.h"
#include "uplinkmsgtablemodel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {
using Items = QVector<QPair<QString, bool>>;

// Item i is named "bit i" and is set when bit i of mask is 1; for example, count 4 with mask 0x5
// gives bit 0 and bit 2 set and bit 1 and bit 3 clear. The counts used here stay at 37 or below,
// within the 64 bits of the mask.
Items makeItems(int count, quint64 mask)
{
    Items items;
    for (int i = 0; i < count; ++i)
        items.append({QStringLiteral("bit %1").arg(i), ((mask >> i) & 1) != 0});
    return items;
}

// A set flag's cell answers Qt::DecorationRole with something convertible to QIcon; a clear flag's
// cell gives an invalid QVariant, which this rejects.
bool hasIcon(const QVariant &value)
{
    return value.isValid() && value.canConvert<QIcon>();
}
}

class TestBitMaskModels : public QObject
{
    Q_OBJECT

private slots:
    void twoBitRows_data();
    void twoBitRows();
    void twoBitCells();
    void oneBitRows_data();
    void oneBitRows();
    void oneBitCells();
    void headersWithoutItems();
    void invalidQueriesAreEmpty();
    void setItemsNeedsRefreshForTheView();
    void refreshResetsOnce();
    void passModelTester();
};

void TestBitMaskModels::twoBitRows_data()
{
    // Rows of the two-flag model are the item count halved and rounded up: 17 items give 9 rows,
    // 37 give 19, and a single item still needs a row of its own.
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("two") << 2 << 1;
    QTest::newRow("peer features") << 17 << 9;
    QTest::newRow("channel map") << 37 << 19;
}

void TestBitMaskModels::twoBitRows()
{
    QFETCH(int, items);
    QFETCH(int, rows);
    uplinkMsgTableModel model(QStringLiteral("Features"));
    model.setItems(makeItems(items, 0));
    model.refresh();
    QCOMPARE(model.rowCount(), rows);
    // The column count stays 4 even with no items.
    QCOMPARE(model.columnCount(), 4);
}

void TestBitMaskModels::twoBitCells()
{
    uplinkMsgTableModel model(QStringLiteral("Features"));
    // bits 0, 3 and 16 set
    model.setItems(makeItems(17, 0x10009));
    model.refresh();

    // Item 2k goes to row k, column 0, and item 2k+1 to row k, column 2, each with its icon in the
    // column to its right. Bit 3 is item 3, so its icon is at row 1, column 3, while clear bits 1
    // and 2 leave (0, 3) and (1, 1) without any decoration.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("bit 0"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("bit 1"));
    QVERIFY(hasIcon(model.data(model.index(0, 1), Qt::DecorationRole)));
    QVERIFY(!model.data(model.index(0, 3), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(1, 1), Qt::DecorationRole).isValid());
    QVERIFY(hasIcon(model.data(model.index(1, 3), Qt::DecorationRole)));
    // One icon for every set bit, however often the cells are painted.
    QCOMPARE(model.data(model.index(0, 1), Qt::DecorationRole).value<QIcon>().cacheKey(),
             model.data(model.index(1, 3), Qt::DecorationRole).value<QIcon>().cacheKey());

    // The odd last item sits alone in the last row.
    QCOMPARE(model.data(model.index(8, 0)).toString(), QStringLiteral("bit 16"));
    // 16 is even, so bit 16 lands at row 16 / 2 = 8, column 0, and columns 2 and 3 of that row
    // have no item behind them.
    QVERIFY(hasIcon(model.data(model.index(8, 1), Qt::DecorationRole)));
    QVERIFY(!model.data(model.index(8, 2)).isValid());
    QVERIFY(!model.data(model.index(8, 3), Qt::DecorationRole).isValid());

    // Text is never in icon columns and icons never in text columns.
    QVERIFY(!model.data(model.index(0, 1)).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());

    // 129 is Qt::AlignLeft (0x01) combined with Qt::AlignVCenter (0x80); it is returned for every
    // column of the row, including the two empty cells of the odd last row.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(model.data(model.index(8, column), Qt::TextAlignmentRole).toInt(), 129);
    // Cells can be selected but not edited.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEnabled);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
}

void TestBitMaskModels::oneBitRows_data()
{
    QTest::addColumn<int>("items");
    QTest::newRow("empty") << 0;
    QTest::newRow("phy set") << 3;
    QTest::newRow("many") << 20;
}

void TestBitMaskModels::oneBitRows()
{
    QFETCH(int, items);
    uplinkMsgHalfTableModel model(QStringLiteral("LE PHY"));
    model.setItems(makeItems(items, 0));
    model.refresh();
    QCOMPARE(model.rowCount(), items);
    QCOMPARE(model.columnCount(), 2);
}

void TestBitMaskModels::oneBitCells()
{
    uplinkMsgHalfTableModel model(QStringLiteral("LE PHY for data transmission"));
    // Mask 0x2 sets only item 1, so only row 1 has an icon in column 1.
    model.setItems(makeItems(3, 0x2));
    model.refresh();
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("bit 1"));
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    QVERIFY(hasIcon(model.data(model.index(1, 1), Qt::DecorationRole)));
    QVERIFY(!model.data(model.index(2, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(1, 1)).isValid());
    // Same alignment, 129, as the two-flag model.
    QCOMPARE(model.data(model.index(2, 0), Qt::TextAlignmentRole).toInt(), 129);
    // title returns the string given to the constructor unchanged.
    QCOMPARE(model.title(), QStringLiteral("LE PHY for data transmission"));
}

void TestBitMaskModels::headersWithoutItems()
{
    // Headers come from the title alone, so they are there before setItems or refresh is ever
    // called; the horizontal columns alternate between the title and "Enable".
    uplinkMsgTableModel full(QStringLiteral("Channel Map"));
    QCOMPARE(full.rowCount(), 0);
    QCOMPARE(full.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Channel Map"));
    QCOMPARE(full.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Enable"));
    QCOMPARE(full.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Channel Map"));
    QCOMPARE(full.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Enable"));
    // Columns past the last, vertical headers and roles other than display give an invalid
    // QVariant.
    QVERIFY(!full.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!full.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!full.headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());

    uplinkMsgHalfTableModel half(QStringLiteral("PHY"));
    QCOMPARE(half.rowCount(), 0);
    QCOMPARE(half.headerData(0, Qt::Horizontal).toString(), QStringLiteral("PHY"));
    QCOMPARE(half.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Enable"));
    QVERIFY(!half.headerData(2, Qt::Horizontal).isValid());
}

void TestBitMaskModels::invalidQueriesAreEmpty()
{
    uplinkMsgTableModel full(QStringLiteral("F"));
    full.setItems(makeItems(4, 0xF));
    full.refresh();
    // An invalid index, an unhandled role such as ToolTipRole, and a row past the end (4 items
    // make 2 rows, and row 5 is asked) must all come back empty.
    QVERIFY(!full.data(QModelIndex()).isValid());
    QVERIFY(!full.data(full.index(0, 0), Qt::ToolTipRole).isValid());
    QVERIFY(!full.data(full.index(5, 0)).isValid());

    uplinkMsgHalfTableModel half(QStringLiteral("H"));
    half.setItems(makeItems(2, 0x3));
    half.refresh();
    QVERIFY(!half.data(QModelIndex()).isValid());
    // Only the display role carries the name, so EditRole is empty too.
    QVERIFY(!half.data(half.index(0, 0), Qt::EditRole).isValid());
}

void TestBitMaskModels::setItemsNeedsRefreshForTheView()
{
    // 4 items make 2 rows for the view.
    uplinkMsgTableModel model(QStringLiteral("Features"));
    model.setItems(makeItems(4, 0));
    model.refresh();
    QTableView view;
    view.setModel(&model);
    QCOMPARE(view.model()->rowCount(), 2);

    // setItems by itself emits no modelReset, so the view keeps its old 2 rows; only refresh
    // resets it, after which 8 items give the view 4 rows.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setItems(makeItems(8, 0xFF));
    QCOMPARE(reset.count(), 0);
    model.refresh();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(view.verticalHeader()->count(), 4);
}

void TestBitMaskModels::refreshResetsOnce()
{
    uplinkMsgHalfTableModel model(QStringLiteral("PHY"));
    // One refresh emits exactly one modelAboutToBeReset and one modelReset.
    QSignalSpy about(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setItems(makeItems(3, 0x5));
    model.refresh();
    QCOMPARE(about.count(), 1);
    QCOMPARE(reset.count(), 1);
}

void TestBitMaskModels::passModelTester()
{
    uplinkMsgTableModel full(QStringLiteral("Features"));
    // The tester checks the model's consistency on every change signal it emits while items are
    // replaced.
    QAbstractItemModelTester fullTester(&full, QAbstractItemModelTester::FailureReportingMode::QtTest);
    uplinkMsgHalfTableModel half(QStringLiteral("PHY"));
    QAbstractItemModelTester halfTester(&half, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The counts rise and fall, pass through odd counts and back to zero, and both masks set
    // alternating bits, so set and clear flags mix in every pass.
    for (int count : {0, 1, 17, 2, 37, 0}) {
        full.setItems(makeItems(count, 0x155555555ULL));
        full.refresh();
        half.setItems(makeItems(count, 0xAAAAAAAAULL));
        half.refresh();
    }
}

// QTEST_MAIN provides the main function that runs each private slot of TestBitMaskModels.
QTEST_MAIN(TestBitMaskModels)
#include "tst_bitmaskmodels.moc"
