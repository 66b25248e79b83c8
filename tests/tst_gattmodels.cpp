/*
 * Tests the tree and flat GATT models against attribute tables built by the fixture helpers, where
 * each table slot is indexed by its handle. Each test builds a ModelRig. The rig wires a model to
 * a LogManager with a recording logger, runs the model under QAbstractItemModelTester and shows it
 * in a QTreeView. The test then rebuilds the model and reads cells through row paths. The tests
 * cover cell text and roles, tree shape, what faulty tables leave and log, reset and change
 * signalling, value updates, and burst-by-burst flat-list updates compared against a full rebuild
 * of the same table.
 */
#include "gattfixture.h"
#include "gatttablemodel.h"
#include "logmanager.h"
#include "recordinglogger.h"
#include "treemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <limits>
#include <memory>

using namespace GattFixture;

// Needed so QTest::addColumn and QFETCH can carry whole attribute tables as data-driven test
// columns.
Q_DECLARE_METATYPE(QVector<AttributeInfo>)

namespace {

using Path = QList<int>;

// A model of either kind on a table, under the model tester and shown in a
// view, as the page shows it.
struct ModelRig
{
    // The rig keeps its own copy of the attributes in table, and the model is built on that copy,
    // so tests can edit rig.table between rebuilds. The model is empty until rebuild is called.
    explicit ModelRig(bool tree, const QVector<AttributeInfo> &attributes = basicTable())
        : table(attributes)
    {
        // The recorder is handed to logs here; the rig never deletes it itself, and keeps the raw
        // pointer only to read the lines it recorded.
        logs.addLogger(recorder);
        if (tree)
            treeModel = std::make_unique<TreeModel>(&logs, &table);
        else
            tableModel = std::make_unique<GattTableModel>(&logs, &table);
        // Created after the model and attached for the rig's whole life, so every later rebuild,
        // clear or update is checked against the item-model rules. Failures are reported as QtTest
        // failures.
        tester = std::make_unique<QAbstractItemModelTester>(model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A visible view makes the model serve real data and parent queries during resets, not
        // only the ones the test itself makes.
        view.setModel(model());
        view.resize(800, 400);
        view.show();
    }

    QAbstractItemModel *model() const
    {
        // The cast gives both arms of the conditional a common type; only one of the two pointers
        // is ever set.
        return treeModel ? static_cast<QAbstractItemModel *>(treeModel.get()) : tableModel.get();
    }

    void rebuild(bool withValueRows = true)
    {
        // Only the flat model takes the value-row choice; the tree model's rebuild takes no
        // argument.
        if (treeModel)
            treeModel->setupModelData();
        else
            tableModel->setupModelData(withValueRows);
        // Expanding every branch makes the view ask for all children, so stale or dangling child
        // indexes would show up under the tester.
        view.expandAll();
    }

    // Example: at({0, 1, 0}, 3) takes row 0 at the top, then row 1 under it, then column 3 of row
    // 0 under that. Parent steps always use column 0, because children hang only under column-0
    // indexes. An empty path gives the invalid root index.
    QModelIndex at(const Path &path, int column = 0) const
    {
        QModelIndex index;
        for (int i = 0; i < path.size(); ++i)
            index = model()->index(path.at(i), i + 1 == path.size() ? column : 0, index);
        return index;
    }

    QString text(const Path &path, int column) const { return at(path, column).data().toString(); }

    // The tree as indented "handle uuid" lines, one per item.
    QStringList outline(const QModelIndex &parent = QModelIndex(), int depth = 0) const
    {
        QStringList lines;
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            const QModelIndex index = model()->index(row, 0, parent);
            lines << QString(depth * 2, QLatin1Char(' ')) + index.data().toString() + QLatin1Char(' ')
                    + index.sibling(row, 1).data().toString();
            lines << outline(index, depth + 1);
        }
        return lines;
    }

    // True only if a line with exactly this text and this level was recorded.
    bool logged(const QString &text, int level) const
    {
        return recorder->lines().contains(qMakePair(text, level));
    }

    // Declaration order matters: members are destroyed in reverse, so the view and the tester go
    // first, then the models, and only then the table and logs the models hold pointers to.
    LogManager logs{QStringLiteral("gattmodels")};
    RecordingLogger *recorder = new RecordingLogger;
    QVector<AttributeInfo> table;
    std::unique_ptr<TreeModel> treeModel;
    std::unique_ptr<GattTableModel> tableModel;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QTreeView view;
};

} // namespace

// Every test builds its own rig or model, so no state carries over between test functions or data
// rows.
class TestGattModels : public QObject
{
    Q_OBJECT

private slots:
    // Each row names one cell by path, column and role of the tree built from the basic table, and
    // the exact QVariant expected. An invalid QVariant means the model returns nothing for that
    // role.
    void treeCells_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        const int display = Qt::DisplayRole;
        const int tip = Qt::ToolTipRole;
        // Handles and uuids are shown in uppercase hex with an "0X" prefix, padded to four digits
        // for 16-bit values.
        QTest::newRow("service handle") << Path{0} << 0 << display << QVariant(QStringLiteral("0X0001"));
        QTest::newRow("service uuid") << Path{0} << 1 << display << QVariant(QStringLiteral("0X2800"));
        QTest::newRow("service description") << Path{0} << 2 << display
                                             << QVariant(QStringLiteral("Primary Service Declaration"));
        // A service shows its value bytes as colon-separated hex; for uuid16(0x1800) these are the
        // two uuid bytes, low byte first.
        QTest::newRow("service value is its uuid") << Path{0} << 3 << display << QVariant(QStringLiteral("00:18"));
        QTest::newRow("service has no properties") << Path{0} << 4 << display << QVariant(QString());
        // A cell with no properties has an empty display string but no tool tip at all.
        QTest::newRow("no properties, no tool tip") << Path{0} << 4 << tip << QVariant();
        QTest::newRow("service background") << Path{0} << 0 << int(Qt::BackgroundRole)
                                            << QVariant(QColor(QStringLiteral("#e4e4e4")));
        // A characteristic declaration sits at the second level with its raw value bytes shown.
        // Its first child is the value row.
        QTest::newRow("declaration value") << Path{0, 0} << 3 << display
                                           << QVariant(QStringLiteral("0A:03:00:00:2A"));
        QTest::newRow("declaration background") << Path{0, 1} << 2 << int(Qt::BackgroundRole)
                                                << QVariant(QColor(QStringLiteral("#f7f7f7")));
        QTest::newRow("value row handle") << Path{0, 0, 0} << 0 << display << QVariant(QStringLiteral("0X0003"));
        QTest::newRow("value row uuid") << Path{0, 0, 0} << 1 << display << QVariant(QStringLiteral("0X2A00"));
        QTest::newRow("value row description") << Path{0, 0, 0} << 2 << display
                                               << QVariant(QStringLiteral("Device Name"));
        QTest::newRow("value row tool tip repeats") << Path{0, 0, 0} << 2 << tip
                                                    << QVariant(QStringLiteral("Device Name"));
        QTest::newRow("value row has no value") << Path{0, 0, 0} << 3 << display << QVariant(QString());
        // Properties show as lowercase hex. The tool tip names the set bits by the Bluetooth
        // property flags: 0x1a is 0x02 Read, 0x08 Write and 0x10 Notify.
        QTest::newRow("properties") << Path{0, 1, 0} << 4 << display << QVariant(QStringLiteral("0x1a"));
        QTest::newRow("properties tool tip") << Path{0, 1, 0} << 4 << tip
                                             << QVariant(QStringLiteral("Read | Write | Notify"));
        // Only the service and declaration rows have a background; value and descriptor rows
        // return none.
        QTest::newRow("value row, no background") << Path{0, 1, 0} << 0 << int(Qt::BackgroundRole) << QVariant();
        // Of a value row, only the value column has a foreground colour; black here, because
        // nothing has been updated since the rebuild.
        QTest::newRow("value colour") << Path{0, 1, 0} << 3 << int(Qt::ForegroundRole)
                                      << QVariant(QColor(Qt::black));
        QTest::newRow("colour only on the value") << Path{0, 1, 0} << 2 << int(Qt::ForegroundRole) << QVariant();
        // Descriptors follow the value row under the same declaration, so the first descriptor is
        // child 1.
        QTest::newRow("descriptor") << Path{0, 1, 1} << 2 << display
                                    << QVariant(QStringLiteral("Client Characteristic Configuration"));
        QTest::newRow("second descriptor") << Path{0, 1, 2} << 1 << display << QVariant(QStringLiteral("0X2901"));
        // An include shows its value: the start and end handles, then the included service's uuid,
        // each little-endian.
        QTest::newRow("include") << Path{1, 0} << 3 << display << QVariant(QStringLiteral("01:00:07:00:00:18"));
        // A 128-bit uuid is printed in full with the same prefix and has no description.
        QTest::newRow("128-bit uuid") << Path{1, 1, 0} << 1 << display
                                      << QVariant(QStringLiteral("0X7A736C655E575049423B342D261F1811"));
        QTest::newRow("128-bit uuid, no description") << Path{1, 1, 0} << 2 << display << QVariant(QString());
        // 0x30 holds the 0x10 Notify and 0x20 Indicate bits, listed in that order.
        QTest::newRow("indicate and notify") << Path{1, 1, 0} << 4 << tip
                                             << QVariant(QStringLiteral("Notify | Indicate"));
        QTest::newRow("edit role") << Path{0} << 0 << int(Qt::EditRole) << QVariant();
        // Column 5 is past the five columns; the model returns nothing rather than failing.
        QTest::newRow("past the columns") << Path{0} << 5 << display << QVariant();
    }

    void treeCells()
    {
        QFETCH(Path, path);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        ModelRig rig(true);
        // The rig starts empty; without the rebuild every path would resolve to an invalid index.
        rig.rebuild();
        QCOMPARE(rig.at(path, column).data(role), expected);
    }

    void treeShape()
    {
        ModelRig rig(true);
        // Construction alone adds no rows; only setupModelData fills the tree.
        QCOMPARE(rig.model()->rowCount(), 0);
        rig.rebuild();
        // The service that ends at 0xFFFF ends at the table's last handle.
        const QStringList expected{
            QStringLiteral("0X0001 0X2800"),         QStringLiteral("  0X0002 0X2803"),
            QStringLiteral("    0X0003 0X2A00"),     QStringLiteral("  0X0004 0X2803"),
            QStringLiteral("    0X0005 0X2A01"),     QStringLiteral("    0X0006 0X2902"),
            QStringLiteral("    0X0007 0X2901"),     QStringLiteral("0X0008 0X2800"),
            QStringLiteral("  0X0009 0X2802"),       QStringLiteral("  0X000A 0X2803"),
            QStringLiteral("    0X000B 0X7A736C655E575049423B342D261F1811"),
            QStringLiteral("    0X000C 0X2902"),
        };
        QCOMPARE(rig.outline(), expected);
        // items() counts every node, one for each of the twelve outline lines.
        QCOMPARE(rig.treeModel->items().size(), 12);
        // A correct table logs nothing at any level.
        QVERIFY(rig.recorder->lines().isEmpty());

        const QAbstractItemModel *model = rig.model();
        // Columns 0 to 4 all have non-empty horizontal headers.
        for (int section = 0; section < 5; ++section)
            QVERIFY(!model->headerData(section, Qt::Horizontal).toString().isEmpty());
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("UUID Description"));
        // No header is given past the last column or for the vertical orientation.
        QCOMPARE(model->headerData(5, Qt::Horizontal), QVariant());
        QCOMPARE(model->headerData(0, Qt::Vertical), QVariant());
        // Rows can be selected but not edited; the root index has no flags.
        QCOMPARE(model->flags(rig.at({0, 1})), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    }

    // Tables the peer got wrong: what is left in the tree and what is logged.
    void treeOfFaultyTables_data()
    {
        QTest::addColumn<QVector<AttributeInfo>>("attributes");
        QTest::addColumn<QStringList>("outline");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<int>("logLevel");

        QVector<AttributeInfo> table = basicTable();
        // The second service now claims to end at 0x20, beyond the table's last handle 0x0C. The
        // tree is built as if it ended there, and the fault is logged at level 3.
        store(table, service(8, 0x0020, uuid16(0x180F)));
        QTest::newRow("end past the last handle")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0006 0X2902"),
                           QStringLiteral("    0X0007 0X2901"), QStringLiteral("0X0008 0X2800"),
                           QStringLiteral("  0X0009 0X2802"), QStringLiteral("  0X000A 0X2803"),
                           QStringLiteral("    0X000B 0X7A736C655E575049423B342D261F1811"),
                           QStringLiteral("    0X000C 0X2902")}
            << QStringLiteral("The service end handle is not correct") << 3;

        table = basicTable();
        // The declaration at handle 10 names 0x30 as its value handle instead of 11. The build
        // stops there, leaving 10 without children and dropping 11 and 12, and logs at level 4.
        store(table, declaration(10, 0x30, 0x30, uuid16(0x2A19)));
        QTest::newRow("value handle is not the next handle")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0006 0X2902"),
                           QStringLiteral("    0X0007 0X2901"), QStringLiteral("0X0008 0X2800"),
                           QStringLiteral("  0X0009 0X2802"), QStringLiteral("  0X000A 0X2803")}
            << QStringLiteral("GATT tree model data is wrong.") << 4;

        table = basicTable();
        // An include placed after a characteristic is not refused: it shows as another child of
        // that characteristic, where descriptors go, and nothing is logged.
        store(table, include(6, 1, 7, uuid16(0x1800)));
        QTest::newRow("include after a characteristic")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0006 0X2802"),
                           QStringLiteral("    0X0007 0X2901"), QStringLiteral("0X0008 0X2800"),
                           QStringLiteral("  0X0009 0X2802"), QStringLiteral("  0X000A 0X2803"),
                           QStringLiteral("    0X000B 0X7A736C655E575049423B342D261F1811"),
                           QStringLiteral("    0X000C 0X2902")}
            << QString() << 0;

        table = basicTable();
        // A default record in slot 6 still takes its place in the tree, with handle and uuid zero,
        // and is not logged.
        table[6] = AttributeInfo();
        QTest::newRow("unreported handle among descriptors")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0000 0X0000"),
                           QStringLiteral("    0X0007 0X2901"),
                           QStringLiteral("0X0008 0X2800"), QStringLiteral("  0X0009 0X2802"),
                           QStringLiteral("  0X000A 0X2803"),
                           QStringLiteral("    0X000B 0X7A736C655E575049423B342D261F1811"),
                           QStringLiteral("    0X000C 0X2902")}
            << QString() << 0;

        table = basicTable();
        // A two-byte service value is too short for start, end and uuid. The build stops before
        // handle 8, so the second service and all below it are missing.
        table[8].value = QByteArray::fromHex("0800");
        QTest::newRow("service value too short")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0006 0X2902"),
                           QStringLiteral("    0X0007 0X2901")}
            << QStringLiteral("GATT tree model data is wrong.") << 4;

        table = basicTable();
        // Here the start handle 9 disagrees with the service's own handle 8, which stops the build
        // at the same point as a short value.
        table[8].value = le16(9) + le16(12) + uuid16(0x180F);
        QTest::newRow("start is not the service's handle")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("  0X0002 0X2803"),
                           QStringLiteral("    0X0003 0X2A00"), QStringLiteral("  0X0004 0X2803"),
                           QStringLiteral("    0X0005 0X2A01"), QStringLiteral("    0X0006 0X2902"),
                           QStringLiteral("    0X0007 0X2901")}
            << QStringLiteral("GATT tree model data is wrong.") << 4;

        table = basicTable();
        // The end handle 0 is below the start 1, so the first service gets no children. Handles 2
        // to 7 are left out, the build resumes at the next service, and nothing is logged.
        store(table, service(1, 0, uuid16(0x1800)));
        QTest::newRow("end below the start")
            << table
            << QStringList{QStringLiteral("0X0001 0X2800"), QStringLiteral("0X0008 0X2800"),
                           QStringLiteral("  0X0009 0X2802"), QStringLiteral("  0X000A 0X2803"),
                           QStringLiteral("    0X000B 0X7A736C655E575049423B342D261F1811"),
                           QStringLiteral("    0X000C 0X2902")}
            << QString() << 0;
    }

    void treeOfFaultyTables()
    {
        QFETCH(QVector<AttributeInfo>, attributes);
        QFETCH(QStringList, outline);
        QFETCH(QString, logText);
        QFETCH(int, logLevel);
        // Each row builds its own rig over its own table, so the faults of one row cannot reach
        // another.
        ModelRig rig(true, attributes);
        rig.rebuild();
        QCOMPARE(rig.outline(), outline);
        if (logText.isEmpty())
            QVERIFY(rig.recorder->lines().isEmpty());
        else
            QVERIFY2(rig.logged(logText, logLevel), qPrintable(rig.recorder->texts().join(QLatin1Char('\n'))));
    }

    // A database that reaches the last handle must not wrap round for ever.
    void treeReachesTheLastHandle()
    {
        // Builds a table whose one service runs from 0xFFF0 to the highest handle 0xFFFF, so any
        // 16-bit handle counter in the models would wrap to 0 after the last attribute.
        QVector<AttributeInfo> table;
        store(table, service(0xFFF0, 0xFFFF, uuid16(0x180F)));
        quint16 handle = 0xFFF1;
        // Five characteristics, each a declaration and its value: declarations at 0xFFF1, 0xFFF3,
        // 0xFFF5, 0xFFF7 and 0xFFF9, values one handle above each.
        for (int i = 0; i < 5; ++i) {
            store(table, declaration(handle, 0x02, handle + 1, uuid16(0x2A19)));
            store(table, placeholder(handle + 1));
            handle += 2;
        }
        // The sixth characteristic takes 0xFFFB and 0xFFFC, and its three descriptors fill 0xFFFD
        // to 0xFFFF.
        store(table, declaration(0xFFFB, 0x12, 0xFFFC, uuid16(0x2A19)));
        store(table, placeholder(0xFFFC));
        store(table, descriptor(0xFFFD, 0x2902));
        store(table, descriptor(0xFFFE, 0x2901));
        store(table, descriptor(0xFFFF, 0x2904));
        // One slot per handle from 0 to 0xFFFF, so the last attribute sits in the table's last
        // slot.
        QCOMPARE(table.size(), 0x10000);

        ModelRig rig(true, table);
        rig.rebuild();
        QCOMPARE(rig.model()->rowCount(), 1);
        // Six declarations under the service. Path {0, 5, 3} is the third descriptor of the last
        // one, after its value row, so it must hold handle 0xFFFF.
        QCOMPARE(rig.model()->rowCount(rig.at({0})), 6);
        QCOMPARE(rig.text({0, 5, 3}, 0), QStringLiteral("0XFFFF"));
        QVERIFY(rig.recorder->lines().isEmpty());

        ModelRig flat(false, table);
        flat.rebuild();
        // The flat list has one row per handle from 0xFFF0 to 0xFFFF, sixteen in all, and its last
        // row is 0xFFFF.
        QCOMPARE(flat.model()->rowCount(), 16);
        QCOMPARE(flat.text({15}, 0), QStringLiteral("0XFFFF"));
    }

    // Views hear of a reset before anything they show is freed, and of its
    // end only once the model is whole again, also when a rebuild stops early.
    void resetsFrameTheWholeChange_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<bool>("clearInstead");
        QTest::addColumn<bool>("faulty");
        QTest::newRow("tree rebuild") << true << false << false;
        QTest::newRow("tree rebuild that stops") << true << false << true;
        QTest::newRow("tree clear") << true << true << false;
        QTest::newRow("table rebuild") << false << false << false;
        QTest::newRow("table rebuild that stops") << false << false << true;
        QTest::newRow("table clear") << false << true << false;
    }

    void resetsFrameTheWholeChange()
    {
        QFETCH(bool, tree);
        QFETCH(bool, clearInstead);
        QFETCH(bool, faulty);
        ModelRig rig(tree);
        rig.rebuild();
        // The cell for handle 5 is row 4 of the flat list, because rows start at handle 1, and
        // path {0, 1, 0} of the tree. A persistent index follows it across the reset.
        const QPersistentModelIndex shown = rig.at(tree ? Path{0, 1, 0} : Path{4}, 0);
        QCOMPARE(shown.data().toString(), QStringLiteral("0X0005"));

        if (faulty)
            rig.table[4].value.truncate(2); // declaration too short for its value handle
        QStringList seenAtBegin;
        int rowsAtEnd = -1;
        connect(rig.model(), &QAbstractItemModel::modelAboutToBeReset, this,
                [&] { seenAtBegin << shown.data().toString(); });
        // The row count seen inside modelReset must equal the final one, so the end of the reset
        // may only be signalled once the model is complete.
        connect(rig.model(), &QAbstractItemModel::modelReset, this, [&] { rowsAtEnd = rig.model()->rowCount(); });
        QSignalSpy begins(rig.model(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy ends(rig.model(), &QAbstractItemModel::modelReset);

        if (clearInstead) {
            if (tree)
                rig.treeModel->clear();
            else
                rig.tableModel->clear();
        } else {
            rig.rebuild();
        }
        // Exactly one begin and one end, also when the rebuild stops early or the model is
        // cleared.
        QCOMPARE(begins.count(), 1);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(seenAtBegin, QStringList{QStringLiteral("0X0005")});
        QCOMPARE(rowsAtEnd, rig.model()->rowCount());
        if (clearInstead)
            QCOMPARE(rowsAtEnd, 0);
        if (faulty) {
            QVERIFY(rig.logged(tree ? QStringLiteral("GATT tree model data is wrong.")
                                    : QStringLiteral("Gatt table model data is wrong."),
                               4));
            // After stopping at the short declaration, the tree keeps only the first service and
            // the flat list keeps four rows; the stop is logged at level 4.
            QCOMPARE(rowsAtEnd, tree ? 1 : 4);
        }
    }

    void tableRows_data()
    {
        // With value rows off, a characteristic's value handle is shown as a placeholder with uuid
        // 0X0000, as the second row set shows.
        QTest::addColumn<bool>("withValueRows");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("with value rows")
            << true
            << QStringList{QStringLiteral("0X0001 0X2800 00:18"), QStringLiteral("0X0002 0X2803 0A:03:00:00:2A"),
                           QStringLiteral("0X0003 0X2A00 "),      QStringLiteral("0X0004 0X2803 1A:05:00:01:2A"),
                           QStringLiteral("0X0005 0X2A01 "),      QStringLiteral("0X0006 0X2902 "),
                           QStringLiteral("0X0007 0X2901 "),      QStringLiteral("0X0008 0X2800 0F:18"),
                           QStringLiteral("0X0009 0X2802 01:00:07:00:00:18"),
                           QStringLiteral("0X000A 0X2803 30:0B:00:11:18:1F:26:2D:34:3B:42:49:50:57:5E:65:6C:73:7A"),
                           QStringLiteral("0X000B 0X7A736C655E575049423B342D261F1811"),
                           QStringLiteral("0X000C 0X2902 ")};
        QTest::newRow("placeholders instead")
            << false
            << QStringList{QStringLiteral("0X0001 0X2800 00:18"), QStringLiteral("0X0002 0X2803 0A:03:00:00:2A"),
                           QStringLiteral("0X0003 0X0000 "),      QStringLiteral("0X0004 0X2803 1A:05:00:01:2A"),
                           QStringLiteral("0X0005 0X0000 "),      QStringLiteral("0X0006 0X2902 "),
                           QStringLiteral("0X0007 0X2901 "),      QStringLiteral("0X0008 0X2800 0F:18"),
                           QStringLiteral("0X0009 0X2802 01:00:07:00:00:18"),
                           QStringLiteral("0X000A 0X2803 30:0B:00:11:18:1F:26:2D:34:3B:42:49:50:57:5E:65:6C:73:7A"),
                           QStringLiteral("0X000B 0X0000 "),      QStringLiteral("0X000C 0X2902 ")};
    }

    void tableRows()
    {
        QFETCH(bool, withValueRows);
        QFETCH(QStringList, rows);
        ModelRig rig(false);
        rig.rebuild(withValueRows);
        QStringList shown;
        for (int row = 0; row < rig.model()->rowCount(); ++row) {
            QString line = rig.text({row}, 0) + QLatin1Char(' ') + rig.text({row}, 1);
            const QString value = rig.text({row}, 3);
            // Only 16-bit uuids, six characters such as "0X2A00", get the value appended. The
            // 128-bit row is compared by handle and uuid alone, which is why its expected lines
            // have no trailing space.
            if (rig.text({row}, 1).size() <= 6)
                line += QLatin1Char(' ') + value;
            shown << line;
        }
        QCOMPARE(shown, rows);
        // attributes() holds one record per shown row.
        QCOMPARE(rig.tableModel->attributes().size(), rows.size());
        // The flat list shades by row kind: a service row is white here, while the tree gives it
        // #e4e4e4. A declaration row is #f7f7f7 in both models.
        QCOMPARE(rig.at({0}).data(Qt::BackgroundRole), QVariant(QColor(Qt::white)));
        QCOMPARE(rig.at({1}).data(Qt::BackgroundRole), QVariant(QColor(QStringLiteral("#f7f7f7"))));
        // Row 4 is the value of handle 5. Its properties appear only when value rows are on; a
        // placeholder shows none.
        QCOMPARE(rig.text({4}, 4), withValueRows ? QStringLiteral("0x1a") : QString());
        // The flat list has no children: under a row there are no rows, no columns and no valid
        // child index, and every row's parent is the root.
        QCOMPARE(rig.model()->rowCount(rig.at({0})), 0);
        QCOMPARE(rig.model()->columnCount(rig.at({0})), 0);
        QVERIFY(!rig.model()->index(0, 0, rig.at({0})).isValid());
        QVERIFY(!rig.model()->parent(rig.at({3})).isValid());
    }

    void valueUpdates_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<Path>("path");
        QTest::newRow("tree") << true << Path{0, 1, 0};
        QTest::newRow("table") << false << Path{4};
    }

    // Runs the same update steps on the tree and the flat list, with the path to the value row of
    // handle 5 in each.
    void valueUpdates()
    {
        QFETCH(bool, tree);
        QFETCH(Path, path);
        ModelRig rig(tree);
        rig.rebuild();
        QSignalSpy changed(rig.model(), &QAbstractItemModel::dataChanged);
        auto update = [&](quint16 handle, const QByteArray &value) {
            return tree ? rig.treeModel->updateValue(handle, value) : rig.tableModel->updateValue(handle, value);
        };

        // An update for a handle not in the model returns -1 and changes nothing, so no
        // dataChanged is sent.
        QCOMPARE(update(0x0030, QByteArray::fromHex("01")), -1);
        QCOMPARE(changed.count(), 0);

        // A known handle returns 0 and sends one dataChanged. The new bytes are shown in
        // colon-separated hex, and the value cell turns #189ede.
        QCOMPARE(update(5, QByteArray::fromHex("0aff01")), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.text(path, 3), QStringLiteral("0A:FF:01"));
        QCOMPARE(rig.at(path, 3).data(Qt::ForegroundRole), QVariant(QColor(QStringLiteral("#189ede"))));
        // The signal spans the whole row, from column 0 to column 4, not just the value cell.
        const QModelIndex first = changed.first().at(0).value<QModelIndex>();
        const QModelIndex last = changed.first().at(1).value<QModelIndex>();
        QCOMPARE(first, rig.at(path, 0));
        QCOMPARE(last, rig.at(path, 4));
        // The table of the page is the models' source, never their target.
        QVERIFY(rig.table.at(5).value.isEmpty());

        // getAttribute returns 0 for an index of its own model, from any column, and fills the
        // record with the stored handle, the updated value and the properties.
        AttributeInfo record;
        QCOMPARE(tree ? rig.treeModel->getAttribute(rig.at(path, 2), record)
                      : rig.tableModel->getAttribute(rig.at(path, 2), record),
                 0);
        QCOMPARE(record.handle, quint16(5));
        QCOMPARE(record.value, QByteArray::fromHex("0aff01"));
        QCOMPARE(record.properties, quint8(0x1A));

        // A rebuild copies the table again, colour included.
        rig.rebuild();
        QCOMPARE(rig.text(path, 3), QString());
        QCOMPARE(rig.at(path, 3).data(Qt::ForegroundRole), QVariant(QColor(Qt::black)));
    }

    // A flat list kept up to date burst by burst, as the page keeps it while
    // a discovery goes on, shows after every burst what a rebuild of the
    // whole table shows; views hear of rows added at the end as insertions,
    // of value rows and placeholders taking each other's place as changes,
    // and of a reset only where rows move.
    void tableFollowsBursts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("announced"); // per burst: what views heard
        QTest::newRow("in handle order")
            << QStringLiteral("in order")
            << QStringList{QStringLiteral("reset"), QStringLiteral("insert"), QStringLiteral("change insert"),
                           QStringLiteral("change insert"), QStringLiteral("insert")};
        QTest::newRow("a value reported as a descriptor")
            << QStringLiteral("value as descriptor")
            << QStringList{QStringLiteral("reset"), QStringLiteral("change"), QStringLiteral("change insert")};
        QTest::newRow("a handle below those shown")
            << QStringLiteral("out of order") << QStringList{QStringLiteral("reset"), QStringLiteral("reset")};
        QTest::newRow("values set between bursts")
            << QStringLiteral("updated values")
            << QStringList{QStringLiteral("reset"), QStringLiteral("change insert")};
        QTest::newRow("a faulty declaration")
            << QStringLiteral("faulty") << QStringList{QStringLiteral("reset"), QStringLiteral("insert"),
                                                       QStringLiteral("reset")};
    }

    void tableFollowsBursts()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, announced);
        struct Burst
        {
            QVector<AttributeInfo> stored;
            bool withValueRows;
        };
        QVector<Burst> bursts;
        if (scenario == QLatin1String("in order")) {
            // Built in handle order from an empty table. The first burst turns the empty model
            // into rows, heard as a reset. The third burst turns value rows into placeholders,
            // which views hear as changes, while the descriptors are appended.
            bursts = {{{service(1, 7, uuid16(0x1800)), declaration(2, 0x0A, 3, uuid16(0x2A00)), placeholder(3)}, true},
                      {{declaration(4, 0x1A, 5, uuid16(0x2A01)), placeholder(5)}, true},
                      {{descriptor(6, 0x2902), descriptor(7, 0x2901)}, false},
                      {{service(8, 0xFFFF, uuid16(0x180F)), include(9, 1, 7, uuid16(0x1800))}, true},
                      {{declaration(10, 0x30, 11, uuid128(0x10)), placeholder(11)}, true}};
        } else if (scenario == QLatin1String("value as descriptor")) {
            // Handle 3 is first stored as a placeholder, then replaced by a descriptor record with
            // the value's uuid. Views hear this as a change to the row already shown, not as a
            // move.
            AttributeInfo reportedValue = descriptor(3, 0x2A00);
            bursts = {{{service(1, 6, uuid16(0x1800)), declaration(2, 0x0A, 3, uuid16(0x2A00)), placeholder(3),
                        descriptor(4, 0x2902)},
                       false},
                      {{reportedValue}, false},
                      {{descriptor(5, 0x2901), declaration(6, 0x02, 7, uuid16(0x2A01)), placeholder(7)}, true}};
        } else if (scenario == QLatin1String("out of order")) {
            // The second burst stores handles 1 to 3, below the rows already shown from 8 on, so
            // existing rows must move and a reset is expected.
            bursts = {{{service(8, 0xFFFF, uuid16(0x180F)), declaration(9, 0x02, 10, uuid16(0x2A19)),
                        placeholder(10)},
                       true},
                      {{service(1, 3, uuid16(0x1800)), declaration(2, 0x02, 3, uuid16(0x2A00)), placeholder(3)},
                       true}};
        } else if (scenario == QLatin1String("updated values")) {
            bursts = {{{service(1, 7, uuid16(0x1800)), declaration(2, 0x0A, 3, uuid16(0x2A00)), placeholder(3)}, true},
                      {{declaration(4, 0x1A, 5, uuid16(0x2A01)), placeholder(5)}, true}};
        } else {
            // The second burst brings a declaration cut to two bytes, which has no value handle.
            // The third burst, stored after it, is heard as a reset.
            AttributeInfo faulty = declaration(4, 0x1A, 5, uuid16(0x2A01));
            faulty.value.truncate(2);
            bursts = {{{service(1, 7, uuid16(0x1800)), declaration(2, 0x0A, 3, uuid16(0x2A00)), placeholder(3)}, true},
                      {{faulty, placeholder(5)}, true},
                      {{descriptor(6, 0x2902)}, true}};
        }

        // Built by hand rather than with ModelRig, so the model starts on an empty table that the
        // loop fills one burst at a time.
        LogManager logs{QStringLiteral("gattmodels")};
        auto *recorder = new RecordingLogger;
        logs.addLogger(recorder);
        QVector<AttributeInfo> table;
        GattTableModel model(&logs, &table);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTreeView view;
        view.setModel(&model);
        view.resize(800, 400);
        view.show();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // One string per row of every column's display text plus the value column's foreground
        // colour name, so differences in colour count as well as text.
        const auto rowsOf = [](const QAbstractItemModel &shown) {
            QStringList rows;
            for (int row = 0; row < shown.rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < shown.columnCount(); ++column)
                    cells << shown.index(row, column).data().toString();
                cells << shown.index(row, 3).data(Qt::ForegroundRole).value<QColor>().name();
                rows << cells.join(QLatin1Char('|'));
            }
            return rows;
        };

        for (int i = 0; i < bursts.size(); ++i) {
            // Starts at the largest int so the first stored handle always becomes the minimum. The
            // update is told the lowest handle the burst touched.
            int changedFrom = std::numeric_limits<int>::max();
            for (const AttributeInfo &record : qAsConst(bursts.at(i).stored)) {
                store(table, record);
                changedFrom = qMin(changedFrom, int(record.handle));
            }
            // Changes handle 3 in the model only; rig-less tables are not written by updateValue.
            // The following update must therefore restore the table's value there.
            if (scenario == QLatin1String("updated values") && i == 1)
                QCOMPARE(model.updateValue(3, QByteArray::fromHex("0aff")), 0);
            // The spies are cleared after the value update, so only signals from updateModelData
            // are compared.
            resets.clear();
            inserts.clear();
            changes.clear();
            const QString wrong = QStringLiteral("Gatt table model data is wrong.");
            // The recorder counts lines across the whole test, so the update's own lines are taken
            // as a difference.
            const int linesBefore = recorder->count(wrong);
            model.updateModelData(bursts.at(i).withValueRows, changedFrom);
            const int linesOfUpdate = recorder->count(wrong) - linesBefore;

            // The reference model is rebuilt from scratch on a copy, so it cannot disturb the
            // table the updated model reads. It logs into the same recorder.
            QVector<AttributeInfo> copy = table;
            GattTableModel rebuilt(&logs, &copy);
            rebuilt.setupModelData(bursts.at(i).withValueRows);
            QCOMPARE(rowsOf(model), rowsOf(rebuilt));
            QCOMPARE(model.attributes().size(), rebuilt.attributes().size());
            // A faulty declaration is told as a rebuild tells it.
            QCOMPARE(linesOfUpdate, recorder->count(wrong) - linesBefore - linesOfUpdate);
            // Only the faulty scenario logs, once in each burst from the faulty declaration on,
            // because the declaration stays in the table.
            QCOMPARE(linesOfUpdate, scenario == QLatin1String("faulty") && i > 0 ? 1 : 0);

            QStringList heard;
            if (!resets.isEmpty())
                heard << QStringLiteral("reset");
            if (!changes.isEmpty())
                heard << QStringLiteral("change");
            if (!inserts.isEmpty())
                heard << QStringLiteral("insert");
            QCOMPARE(heard.join(QLatin1Char(' ')), announced.value(i));
            // Rows appended at the end are announced as insertions, never together with a reset.
            if (!inserts.isEmpty())
                QCOMPARE(resets.count(), 0);
        }
    }

    // Checks that getAttribute refuses an index it cannot resolve in its own model.
    void getAttributeRefusesForeignIndexes()
    {
        ModelRig tree(true);
        ModelRig table(false);
        tree.rebuild();
        table.rebuild();
        AttributeInfo record;
        record.handle = 77;
        // The root index and an index from the other kind of model both return -1.
        QCOMPARE(tree.treeModel->getAttribute(QModelIndex(), record), -1);
        QCOMPARE(table.tableModel->getAttribute(QModelIndex(), record), -1);
        QCOMPARE(tree.treeModel->getAttribute(table.at({1}), record), -1);
        QCOMPARE(table.tableModel->getAttribute(tree.at({1}), record), -1);
        // A refused call leaves the record as it was.
        QCOMPARE(record.handle, quint16(77));
    }
};

// Creates the application object the shown views need and runs every private slot as a test.
QTEST_MAIN(TestGattModels)
#include "tst_gattmodels.moc"
