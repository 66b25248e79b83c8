/*
 * Tests DevicesTableModel and DevicesTableView, driving the model the way a discovery page would:
 * rows are added and re-reported, passes are run, room is made under a row limit, and a row is
 * highlighted. Each test gets a fresh model that works on the external vector m_rows, logs through
 * a LogManager into a RecordingLogger, and is watched by a QAbstractItemModelTester that turns any
 * inconsistent model signal into a failure. Inside beginPass/endPass the model holds back
 * rowsInserted and dataChanged and announces them later, at the display rate, or at once on
 * announceNow. The tests read m_rows, spied signals, recorded log lines and recorded paint regions
 * to check what each step changed.
 */
#include "devicestablemodel.h"
#include "devicestableview.h"
#include "logmanager.h"
#include "recordinglogger.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Record = DevicesTableModel::Record;

// A distinct address for each number.
QByteArray numberedAddress(int number)
{
    // Six zero bytes, with the number's four bytes written low byte first. For example, 258
    // (0x102) gives 02 01 00 00 00 00, so numbers up to 2^32-1 never share an address.
    QByteArray addr(6, '\0');
    for (int i = 0; i < 4; ++i)
        addr[i] = char((number >> (8 * i)) & 0xFF);
    return addr;
}

// Fills every column key with raw bytes as a report would carry them, so each cell has something
// to show. addrHex is hex text: twelve digits make the six address bytes. The fixed RSSI byte 0xC4
// shows as -60 (196 - 256).
Record device(const QByteArray &addrHex, quint8 type = 0)
{
    Record record;
    record.insert(QStringLiteral("device"), QByteArrayLiteral("Peer Device"));
    record.insert(QStringLiteral("addr"), QByteArray::fromHex(addrHex));
    record.insert(QStringLiteral("addr_type"), QByteArray(1, char(type)));
    record.insert(QStringLiteral("rssi"), QByteArray(1, char(0xC4)));
    record.insert(QStringLiteral("adv_type"), QByteArray(1, char(0x03)));
    record.insert(QStringLiteral("phy_prim"), QByteArray(1, char(1)));
    record.insert(QStringLiteral("phy_second"), QByteArray(1, char(0x0C)));
    record.insert(QStringLiteral("adv_classification"), QByteArray(1, char(1)));
    record.insert(QStringLiteral("connected"), QByteArray(1, char(0)));
    return record;
}

// A device of its own for each number.
Record numberedDevice(int number)
{
    // Keeps every field device() sets and gives the row the numbered address, so rows of a big
    // table differ only by address.
    Record record = device("000000000000");
    record.insert(QStringLiteral("addr"), numberedAddress(number));
    return record;
}

// The region of every paint event of a widget.
class PaintRecorder : public QObject
{
public:
    // One region per paint event, in the order they came; tests clear it once the view's first
    // paints have settled.
    QVector<QRegion> regions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the view's viewport, so only the table body's paints are counted.
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        // The base filter returns false, so the paint still reaches the viewport and the view
        // draws as usual.
        return QObject::eventFilter(watched, event);
    }
};

// Linear search over the model's column descriptions. It gives -1 when no column has the key,
// which is why cellText checks that the index it builds is valid.
int columnOf(const DevicesTableModel &model, const QString &key)
{
    for (int i = 0; i < model.columns().size(); ++i) {
        if (model.columns().at(i).key == key)
            return i;
    }
    return -1;
}

} // namespace

// Each private slot runs between init() and cleanup(); a slot with a _data partner runs once for
// each row that partner adds.
class TestDevicesTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void columnsFromFormDescription();
    void cellText_data();
    void cellText();
    void missingKeyGivesEmptyCell();
    void connectedIcon_data();
    void connectedIcon();
    void rowsThroughTheModel();
    void passGathersRowsAndChanges();
    void passesAnnounceAtDisplayRate();
    void makeRoomRemovesRowsSeenLongestAgo_data();
    void makeRoomRemovesRowsSeenLongestAgo();
    void overflowIsLoggedOncePerEpisode();
    void roomMadeInAPassIsPaintedWithTheNextAnnouncement();
    void viewRepaintsOnlyChangedRowsInSight_data();
    void viewRepaintsOnlyChangedRowsInSight();
    void updateOutOfRange_data();
    void updateOutOfRange();
    void highlight();
    void alignmentAndHeaders();

private:
    // Made fresh for every test; the model is constructed with it and logs through it.
    LogManager *m_logs = nullptr;
    // Counts and lists the lines logged through m_logs, with their levels, so tests can check what
    // was warned and how often.
    RecordingLogger *m_recorder = nullptr;
    // The storage the model works on through setItems. Tests read it directly to see which rows
    // the model keeps, including rows not yet announced.
    QVector<Record> m_rows;
    DevicesTableModel *m_model = nullptr;
    // Fails the running test as soon as the model emits signals that do not match its row counts.
    QAbstractItemModelTester *m_tester = nullptr;
};

// The rows are cleared before the model is given them, and the tester is made last, so it starts
// on an empty model that is already wired to its storage.
void TestDevicesTable::init()
{
    m_logs = new LogManager(QStringLiteral("devicestable-test"));
    m_recorder = new RecordingLogger;
    m_logs->addLogger(m_recorder);
    m_rows.clear();
    m_model = new DevicesTableModel(m_logs);
    m_model->setItems(&m_rows);
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The tester goes first because it watches the model; the model goes before the LogManager it logs
// through.
void TestDevicesTable::cleanup()
{
    delete m_tester;
    delete m_model;
    delete m_logs;
}

void TestDevicesTable::columnsFromFormDescription()
{
    // The same nine keys device() fills, in the order the model must give its columns.
    const QStringList keys{"device", "addr", "addr_type", "rssi", "adv_type",
                           "phy_prim", "phy_second", "adv_classification", "connected"};
    QCOMPARE(m_model->columnCount(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(m_model->columns().at(i).key, keys.at(i));
    QCOMPARE(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Device"));
    QCOMPARE(m_model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("RSSI(dBm)"));
}

void TestDevicesTable::cellText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("shown");

    // The six address bytes are shown in reverse order, separated by colons.
    QTest::newRow("address reversed") << "addr" << QByteArray::fromHex("112233445566")
                                      << QVariant(QStringLiteral("66:55:44:33:22:11"));
    // An address that is not six bytes long shows nothing at all (an invalid variant) and is
    // logged, which cellText checks.
    QTest::newRow("address of five bytes") << "addr" << QByteArray::fromHex("1122334455") << QVariant();
    QTest::newRow("address type random") << "addr_type" << QByteArray(1, char(1)) << QVariant("Random");
    QTest::newRow("address type static identity") << "addr_type" << QByteArray(1, char(3))
                                                  << QVariant("Static(identity)");
    // A byte that matches no name gives an empty string, not an invalid variant.
    QTest::newRow("enum byte 0x80 matches nothing") << "addr_type" << QByteArray(1, char(0x80))
                                                    << QVariant(QString());
    // RSSI is read as a signed byte: 0xC4 is 196 - 256 = -60, and 0xFF is -1.
    QTest::newRow("rssi 0xC4") << "rssi" << QByteArray(1, char(0xC4)) << QVariant(-60);
    QTest::newRow("rssi 0x00") << "rssi" << QByteArray(1, char(0)) << QVariant(0);
    QTest::newRow("rssi 0xFF") << "rssi" << QByteArray(1, char(0xFF)) << QVariant(-1);
    QTest::newRow("adv type 0") << "adv_type" << QByteArray(1, char(0)) << QVariant(QString());
    // 0x03 sets the two lowest bits and shows two names; 0x1F sets five bits and shows five,
    // joined by " | ". 0 shows an empty string.
    QTest::newRow("adv type 0x03") << "adv_type" << QByteArray(1, char(3))
                                   << QVariant("Report Is Complete | Connectable");
    QTest::newRow("adv type 0x1F") << "adv_type" << QByteArray(1, char(0x1F))
                                   << QVariant("Report Is Complete | Connectable | Scannable | Directed | Syncable");
    QTest::newRow("legacy secondary phy") << "phy_second" << QByteArray(1, char(0x0C)) << QVariant("N/A");
    QTest::newRow("periodic classification") << "adv_classification" << QByteArray(1, char(4))
                                             << QVariant("Periodic");
    // Seven bytes with a zero in the middle: the name shown stops at the first zero byte.
    QTest::newRow("name up to a zero") << "device" << QByteArray("Tag\0xyz", 7) << QVariant("Tag");
    QTest::newRow("connected has no text") << "connected" << QByteArray(1, char(2)) << QVariant();
}

void TestDevicesTable::cellText()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, shown);
    // A complete record, with only the field under test replaced.
    Record record = device("010203040506");
    record.insert(key, bytes);
    // Outside a pass the row is announced at once, so row 0 can be read right away.
    m_model->addItem(record);
    const QModelIndex index = m_model->index(0, columnOf(*m_model, key));
    QVERIFY(index.isValid());
    QCOMPARE(m_model->data(index, Qt::DisplayRole), shown);
    // The tooltip repeats the display text exactly, including the empty and invalid cases.
    QCOMPARE(m_model->data(index, Qt::ToolTipRole), shown);
    // The count is at least one rather than exactly one, because the cell is read for both roles
    // and the tester may read it too.
    if (key == QLatin1String("addr") && bytes.size() != 6)
        QVERIFY(m_recorder->count(QStringLiteral("Bluetooth Address's format is wrong.")) >= 1);
}

void TestDevicesTable::missingKeyGivesEmptyCell()
{
    Record record = device("010203040506");
    // With no rssi key the cell has no text and no decoration, yet it keeps the left, vertically
    // centred alignment.
    record.remove(QStringLiteral("rssi"));
    // An empty connected value gives no icon and exactly one log line about the field.
    record.insert(QStringLiteral("connected"), QByteArray());
    m_model->addItem(record);
    const QModelIndex rssi = m_model->index(0, columnOf(*m_model, QStringLiteral("rssi")));
    QVERIFY(!m_model->data(rssi, Qt::DisplayRole).isValid());
    QVERIFY(!m_model->data(rssi, Qt::DecorationRole).isValid());
    QCOMPARE(m_model->data(rssi, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));

    const QModelIndex connected = m_model->index(0, columnOf(*m_model, QStringLiteral("connected")));
    QVERIFY(!m_model->data(connected, Qt::DecorationRole).isValid());
    QCOMPARE(m_recorder->count(QStringLiteral("DevicesTableModel::data: connected field is wrong.")), 1);
}

void TestDevicesTable::connectedIcon_data()
{
    QTest::addColumn<int>("connected");
    QTest::addColumn<bool>("icon");
    QTest::newRow("not connected") << 0 << false;
    QTest::newRow("connecting") << 1 << false;
    // Only state 2 draws an icon; no state shows text in the cell.
    QTest::newRow("connected") << 2 << true;
}

void TestDevicesTable::connectedIcon()
{
    QFETCH(int, connected);
    QFETCH(bool, icon);
    Record record = device("010203040506");
    record.insert(QStringLiteral("connected"), QByteArray(1, char(connected)));
    m_model->addItem(record);
    const QModelIndex index = m_model->index(0, columnOf(*m_model, QStringLiteral("connected")));
    QCOMPARE(m_model->data(index, Qt::DecorationRole).canConvert<QIcon>(), icon);
    QVERIFY(!m_model->data(index, Qt::DisplayRole).isValid());
}

void TestDevicesTable::rowsThroughTheModel()
{
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);

    m_model->addItem(device("010203040506"));
    // Same address, different address type: the model adds it as a second row instead of merging
    // it with the first.
    m_model->addItem(device("010203040506", 1));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(m_rows.size(), 2);
    QCOMPARE(m_model->rowCount(), 2);

    Record renamed = device("010203040506", 1);
    renamed.insert(QStringLiteral("device"), QByteArrayLiteral("Sensor"));
    m_model->updateItem(1, renamed);
    QCOMPARE(changed.count(), 1);
    // An update covers the whole row, from column 0 to the last column, in one dataChanged.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, m_model->columnCount() - 1));
    QCOMPARE(m_model->data(m_model->index(1, 0)).toString(), QStringLiteral("Sensor"));
    // Vertical headers count from 1: row 1 is headed "2".
    QCOMPARE(m_model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));

    // clear() resets the model and empties the shared vector as well.
    m_model->clear();
    QCOMPARE(reset.count(), 1);
    QVERIFY(m_rows.isEmpty());
    QCOMPARE(m_model->rowCount(), 0);
}

// A pass of reports: the new rows come as one insertion, the changed rows
// as one change per run of adjacent rows, and nothing is announced before
// the pass ends (the tester checks the model stays consistent meanwhile).
// The rows added just before announced at once, so this pass waits for the
// display interval.
void TestDevicesTable::passGathersRowsAndChanges()
{
    // QByteArray::number gives decimal "10" to "15", which are then read as the last hex byte, so
    // the addresses end 0x10 to 0x15.
    for (int i = 0; i < 6; ++i)
        m_model->addItem(device(QByteArray("0102030405") + QByteArray::number(10 + i)));
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);

    // From here until endPass, the model emits nothing for additions or updates.
    m_model->beginPass();
    for (int i = 0; i < 3; ++i)
        m_model->addItem(device(QByteArray("0a0b0c0d0e") + QByteArray::number(10 + i)));
    Record renamed = device("010203040510");
    renamed.insert(QStringLiteral("device"), QByteArrayLiteral("Sensor"));
    // Row 0 twice, rows 0 and 1 next to each other, rows 4 and 5 next to each other, and row 7,
    // which is new in this pass. The expected result is one change for 0-1 and one for 4-5, with
    // row 7 folded into the insertion.
    for (const int row : {4, 0, 1, 0, 5, 7})
        m_model->updateItem(row, renamed);
    // Rows added in a pass are not counted until they are announced, so row count and signals stay
    // consistent for the tester.
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(inserted.count() + changed.count(), 0);
    m_model->endPass();

    // QTRY waits, because the six rows announced just before put this pass inside the display
    // interval.
    QTRY_COMPARE(m_model->rowCount(), 9);
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries (parent, first, last): the three new rows are announced as 6 to 8.
    QCOMPARE(inserted.at(0).at(1).toInt(), 6);
    QCOMPARE(inserted.at(0).at(2).toInt(), 8);
    const int lastColumn = m_model->columnCount() - 1;
    // Row 7 was new in this pass: its insertion shows its latest record.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, lastColumn));
    QCOMPARE(changed.at(1).at(0).toModelIndex(), m_model->index(4, 0));
    QCOMPARE(changed.at(1).at(1).toModelIndex(), m_model->index(5, lastColumn));
    QCOMPARE(m_model->data(m_model->index(7, 0)).toString(), QStringLiteral("Sensor"));

    // Outside a pass every call is announced at once, as before.
    m_model->addItem(device("0f0f0f0f0f0f"));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(m_model->rowCount(), 10);
}

// Passes come faster than anyone reads: the first is shown at once, the
// ones within the display interval after it wait and are then shown
// together, as one insertion and one change per run.
void TestDevicesTable::passesAnnounceAtDisplayRate()
{
    // Long enough that a loaded machine makes the ten passes below within it.
    m_model->setDisplayIntervalMs(2000);
    // Added outside a pass, so announced at once; this starts the display interval.
    m_model->addItem(device("010203040510"));
    m_model->addItem(device("010203040511"));
    // At least the interval since those were shown.
    QTest::qWait(2100);
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);

    m_model->beginPass();
    m_model->addItem(device("0a0b0c0d0e00"));
    // The first pass after a quiet interval is announced as soon as it ends.
    m_model->endPass();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_model->rowCount(), 3);

    Record renamed = device("010203040511");
    renamed.insert(QStringLiteral("device"), QByteArrayLiteral("Sensor"));
    // Ten passes within the 2000 ms interval, each adding a row and re-reporting row 1 or row 0 in
    // turn. processEvents gives any announcement timer a chance to fire early, and none may.
    for (int i = 1; i <= 10; ++i) {
        m_model->beginPass();
        m_model->addItem(device(QByteArray("0a0b0c0d0e") + QByteArray::number(10 + i)));
        m_model->updateItem(i % 2, renamed);
        m_model->endPass();
        QCoreApplication::processEvents();
    }
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_model->hasPendingChanges());

    // All ten waiting passes come out together: one insertion of rows 3 to 12, and one change over
    // rows 0 and 1.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->hasPendingChanges(), 30000);
    QCOMPARE(m_model->rowCount(), 13);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);
    QCOMPARE(inserted.at(1).at(2).toInt(), 12);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(1, m_model->columnCount() - 1));

    // Whoever needs the rows now (a search) need not wait.
    m_model->beginPass();
    m_model->addItem(device("0f0f0f0f0f0f"));
    m_model->endPass();
    QVERIFY(m_model->hasPendingChanges());
    // Flushes the waiting pass without waiting for the interval.
    m_model->announceNow();
    QCOMPARE(m_model->rowCount(), 14);
    QCOMPARE(inserted.count(), 3);
}

void TestDevicesTable::makeRoomRemovesRowsSeenLongestAgo_data()
{
    // Per case: the row limit, the rows reported again after filling, the highlighted row (-1 for
    // none), the rows the predicate holds ({-1} holds all of them), the rows expected to go, and
    // whether removal comes as a model reset.
    QTest::addColumn<int>("limit");
    QTest::addColumn<QVector<int>>("seenAgain");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<QVector<int>>("kept");
    QTest::addColumn<QVector<int>>("removed");
    QTest::addColumn<bool>("reset");

    // The cases expect one row in a hundred of the limit to go: 2 at 200, 20 at 2000. With no new
    // reports, rows 0 and 1 are the oldest.
    QTest::newRow("oldest first") << 200 << QVector<int>{} << -1 << QVector<int>{} << QVector<int>{0, 1} << false;
    QTest::newRow("a new report keeps a row") << 200 << QVector<int>{0, 2} << -1 << QVector<int>{}
                                              << QVector<int>{1, 3} << false;
    QTest::newRow("highlighted and held rows stay")
        << 200 << QVector<int>{} << 0 << QVector<int>{1, 2} << QVector<int>{3, 4} << false;
    // Rows 2 and 3 go, so highlighted row 10 must move up to row 8.
    QTest::newRow("highlight moves up") << 200 << QVector<int>{0, 1} << 10 << QVector<int>{} << QVector<int>{2, 3}
                                        << false;
    QVector<int> odd;
    QVector<int> even;
    for (int row = 0; row < 40; row += 2) {
        even.append(row);
        odd.append(row + 1);
    }
    // Twenty removals at odd-even spacing cannot be one contiguous range, so the case expects a
    // single reset instead.
    QTest::newRow("scattered rows in one reset") << 2000 << odd << 100 << QVector<int>{} << even << true;
    QTest::newRow("nothing can go") << 200 << QVector<int>{} << 0 << QVector<int>{-1} << QVector<int>{} << false;
}

// A full table drops the rows whose last report is oldest; the highlighted
// row and the rows the page holds on to stay, and the highlight follows its
// row. The tester checks every step for consistency.
void TestDevicesTable::makeRoomRemovesRowsSeenLongestAgo()
{
    QFETCH(int, limit);
    QFETCH(QVector<int>, seenAgain);
    QFETCH(int, highlighted);
    QFETCH(QVector<int>, kept);
    QFETCH(QVector<int>, removed);
    QFETCH(bool, reset);

    m_model->setRowLimit(limit);
    QCOMPARE(m_model->rowLimit(), limit);
    // An empty table has nothing to remove, even with no predicate.
    QVERIFY(m_model->makeRoom(nullptr).isEmpty());
    // In one pass, so the tester checks one insertion rather than thousands.
    m_model->beginPass();
    for (int i = 0; i < limit; ++i)
        m_model->addItem(numberedDevice(i));
    // The rows are announced before being reported again, so the later reports make those rows
    // newer than the rest.
    m_model->announceNow();
    for (const int row : seenAgain)
        m_model->updateItem(row, m_rows.at(row));
    m_model->endPass();
    m_model->announceNow();
    if (highlighted >= 0)
        m_model->setCurrentIndex(m_model->index(highlighted, 1));
    // Snapshot kept to check that the survivors keep their data and their order.
    const QVector<Record> before = m_rows;

    QSignalSpy removals(m_model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
    // {-1} is the case table's marker for a predicate that holds every row.
    const bool holdAll = kept == QVector<int>{-1};
    const QVector<int> gone = m_model->makeRoom([&](int row) { return holdAll || kept.contains(row); });

    QCOMPARE(gone, removed);
    QCOMPARE(m_rows.size(), limit - removed.size());
    QCOMPARE(m_model->rowCount(), m_rows.size());
    QCOMPARE(resets.count(), reset ? 1 : 0);
    if (!reset && !removed.isEmpty())
        QVERIFY(removals.count() >= 1);
    // The survivors must be the rows before the removal with the removed rows skipped, still in
    // their original order.
    int next = 0;
    for (int row = 0; row < before.size(); ++row) {
        if (removed.contains(row))
            continue;
        QCOMPARE(m_rows.at(next++).value(QStringLiteral("addr")), before.at(row).value(QStringLiteral("addr")));
    }
    if (highlighted >= 0) {
        const QModelIndex current = m_model->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(current.column(), 1);
        QCOMPARE(m_rows.at(current.row()).value(QStringLiteral("addr")),
                 before.at(highlighted).value(QStringLiteral("addr")));
        // The highlight has followed its row and is still painted green.
        QCOMPARE(m_model->data(current, Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0, 255));
    }
}

// One warning when the table starts to overflow, not one per new device.
void TestDevicesTable::overflowIsLoggedOncePerEpisode()
{
    // Each iteration makes room before adding. Once full, makeRoom drops 3 rows, which lets three
    // more be added: calls at i = 300, 303 and so on up to 318 remove rows 0 to 20, so address 21
    // ends up first.
    m_model->setRowLimit(300);
    QElapsedTimer overflowing;
    m_model->beginPass();
    for (int i = 0; i < 320; ++i) {
        // Times only the overflowing part of the loop, which the allowance for repeated warnings
        // below is based on.
        if (i == 300)
            overflowing.start();
        m_model->makeRoom(nullptr);
        m_model->addItem(numberedDevice(i));
    }
    const qint64 overflowMs = overflowing.elapsed();
    m_model->endPass();
    m_model->announceNow();
    QVERIFY(m_rows.size() <= 300);
    QCOMPARE(m_rows.first().value(QStringLiteral("addr")), numberedAddress(21));
    const QString line = QStringLiteral("The discovery table keeps at most 300 devices: 3 seen longest ago left it.");
    QCOMPARE(m_recorder->count(line), 1);
    QCOMPARE(m_recorder->lines().constFirst().first, line);
    // The episode is told again after every ten seconds it goes on: a machine
    // slow enough (full sanitizer stacks) to take that long over the twenty
    // evictions sees one more line for each ten seconds, and no other.
    const int lines = m_recorder->lines().size();
    // Integer division: under ten seconds of overflow allows one line, from ten seconds it allows
    // two, and so on.
    QVERIFY2(lines <= 1 + overflowMs / 10000,
             qPrintable(QStringLiteral("%1 lines in %2 ms of overflow").arg(lines).arg(overflowMs)));
    for (const auto &logged : m_recorder->lines()) {
        QVERIFY(logged.first.startsWith(QLatin1String("The discovery table keeps at most 300 devices: ")));
        QCOMPARE(logged.second, int(LogLevel::Warn));
    }
}

// A full table makes room several times within a pass: the view hears of
// every row at once, as the model tester checks, but paints nothing of it
// until the pass's announcement, then once, and shows the rows the table has.
void TestDevicesTable::roomMadeInAPassIsPaintedWithTheNextAnnouncement()
{
    // Fills the table to its limit and announces it before the view exists, so the view starts
    // with the full table.
    const int limit = 200;
    m_model->setRowLimit(limit);
    m_model->beginPass();
    for (int i = 0; i < limit; ++i)
        m_model->addItem(numberedDevice(i));
    m_model->endPass();
    m_model->announceNow();
    DevicesTableView view;
    view.setModel(m_model);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintRecorder paints;
    view.viewport()->installEventFilter(&paints);
    // Lets the first paints finish before recording starts.
    QTest::qWait(60);
    paints.regions.clear();

    m_model->beginPass();
    int rooms = 0;
    for (int i = limit; i < limit + 10; ++i) {
        // At 200 rows, room is made by removing 2. The table is then full again only every other
        // addition, which gives 5 rooms and 10 rows removed over the ten additions.
        rooms += m_model->makeRoom(nullptr).isEmpty() ? 0 : 1;
        m_model->addItem(numberedDevice(i));
        // Runs the event loop, so any paint caused by a removal or addition inside the pass would
        // be recorded.
        QTest::qWait(5);
    }
    QCOMPARE(rooms, 5);
    QVERIFY(paints.regions.isEmpty());
    m_model->endPass();
    QTRY_VERIFY(!m_model->hasPendingChanges());
    QTest::qWait(60);
    // The whole pass, removals included, reaches the screen in a single paint.
    QCOMPARE(paints.regions.size(), 1);
    QCOMPARE(m_model->rowCount(), m_rows.size());
    // The oldest left, two at a time: the first row shown is the 11th device.
    const int addr = columnOf(*m_model, QStringLiteral("addr"));
    // The view reads the same text for the first row as the model reports for it.
    QCOMPARE(view.model()->index(0, addr).data().toString(),
             m_model->cellText(0, addr));
    QCOMPARE(m_rows.first().value(QStringLiteral("addr")), numberedAddress(10));
    QCOMPARE(m_rows.last().value(QStringLiteral("addr")), numberedAddress(limit + 9));

    // A new row outside a pass is painted at once, as before.
    paints.regions.clear();
    // Outside a pass, both the removal and the addition are announced at once and painted without
    // waiting.
    m_model->makeRoom(nullptr);
    m_model->addItem(numberedDevice(limit + 10));
    QTRY_VERIFY(!paints.regions.isEmpty());
}

void TestDevicesTable::viewRepaintsOnlyChangedRowsInSight_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // -1 means the change must cause no paint; -2 means painting must reach the last row in sight.
    QTest::addColumn<int>("firstPainted"); // -1: no paint
    QTest::addColumn<int>("lastPainted");

    QTest::newRow("one row in sight") << 2 << 2 << 2 << 2;
    QTest::newRow("one row out of sight") << 150 << 150 << -1 << -1;
    QTest::newRow("run out of sight") << 100 << 180 << -1 << -1;
    QTest::newRow("run into sight") << 3 << 150 << 3 << -2; // -2: the last row in sight
}

// With thousands of devices most changes are out of sight: they cost no
// paint, and a run of rows repaints only its part that can be seen.
void TestDevicesTable::viewRepaintsOnlyChangedRowsInSight()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstPainted);
    QFETCH(int, lastPainted);

    m_model->beginPass();
    for (int i = 0; i < 200; ++i)
        m_model->addItem(numberedDevice(i));
    m_model->endPass();
    m_model->announceNow();
    DevicesTableView view;
    view.setModel(m_model);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The row at the viewport's bottom edge; the case rows rely on it lying between 3 and 100.
    const int lastInSight = view.rowAt(view.viewport()->rect().bottom());
    QVERIFY(lastInSight > 3 && lastInSight < 100);
    PaintRecorder paints;
    view.viewport()->installEventFilter(&paints);
    QTest::qWait(50);
    paints.regions.clear();

    m_model->beginPass();
    // Re-reporting rows with their own records is enough to mark them as changed.
    for (int row = first; row <= last; ++row)
        m_model->updateItem(row, m_rows.at(row));
    m_model->endPass();
    m_model->announceNow();
    QTest::qWait(50);

    if (firstPainted < 0) {
        QVERIFY(paints.regions.isEmpty());
        return;
    }
    if (lastPainted == -2)
        lastPainted = lastInSight;
    QVERIFY(!paints.regions.isEmpty());
    // Several paint events may come; their union must span exactly the changed rows that can be
    // seen.
    QRegion painted;
    for (const QRegion &region : qAsConst(paints.regions))
        painted += region;
    const QRect bounds = painted.boundingRect();
    QCOMPARE(bounds.top(), view.rowViewportPosition(firstPainted));
    // The bottom edge is clipped to the viewport when the run goes past it.
    QCOMPARE(bounds.bottom(), qMin(view.viewport()->rect().bottom(),
                                   view.rowViewportPosition(lastPainted) + view.rowHeight(lastPainted) - 1));
}

void TestDevicesTable::updateOutOfRange_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("-1") << -1;
    // One row exists, so 1 is equal to the row count, just past the end.
    QTest::newRow("row count") << 1;
}

void TestDevicesTable::updateOutOfRange()
{
    QFETCH(int, row);
    m_model->addItem(device("010203040506"));
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_model->updateItem(row, device("0a0b0c0d0e0f"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_rows.size(), 1);
    QCOMPARE(m_rows.at(0).value(QStringLiteral("addr")), QByteArray::fromHex("010203040506"));
    // Nothing is changed or signalled; the bad update is logged exactly once.
    QCOMPARE(m_recorder->count(QStringLiteral("Update item failed.")), 1);
    QCOMPARE(m_recorder->lines().constLast().second, 4);
}

void TestDevicesTable::highlight()
{
    m_model->addItem(device("010203040506"));
    m_model->addItem(device("0a0b0c0d0e0f"));
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    const QModelIndex cell = m_model->index(1, 2);
    // Highlights a single cell: the other cells of the same row keep no background.
    m_model->setCurrentIndex(cell);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model->data(cell, Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0, 255));
    QVERIFY(!m_model->data(m_model->index(1, 1), Qt::BackgroundRole).isValid());

    // An invalid index clears the highlight.
    m_model->setCurrentIndex(QModelIndex());
    QVERIFY(!m_model->data(cell, Qt::BackgroundRole).isValid());
}

void TestDevicesTable::alignmentAndHeaders()
{
    m_model->addItem(device("010203040506"));
    // 0x81 is Qt::AlignLeft (0x01) with Qt::AlignVCenter (0x80).
    QCOMPARE(m_model->data(m_model->index(0, 0), Qt::TextAlignmentRole).toInt(), 0x81);
    QVERIFY(!m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!m_model->data(QModelIndex()).isValid());
    // setData reports success but leaves the shown text as the record has it.
    QVERIFY(m_model->setData(m_model->index(0, 0), QStringLiteral("x")));
    QCOMPARE(m_model->data(m_model->index(0, 0)).toString(), QStringLiteral("Peer Device"));
}

QTEST_MAIN(TestDevicesTable)
#include "tst_devicestable.moc"
