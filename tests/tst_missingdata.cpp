/*
 * Checks that a missing-data note follows its data file when keepEarlierFile moves the data aside.
 * The test writes data.txt and missing.txt with fixed modification times, lets keepEarlierFile
 * rename the data, then passes the new name to MissingData::dataKeptAs and compares the folder's
 * sorted listing. A second test drives a label and the note through add and clear. It shows that
 * clear hides and empties the count while the note file keeps its lines, and that a later add
 * appends to the note.
 */
#include "keepearlierfile.h"
#include "missingdata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The data's modification time; the expected names spell it as the suffix a kept-aside file and
// its note take.
const QDateTime DataTime(QDate(2026, 12, 10), QTime(10, 42, 7));
// The note's own time, which names the note when the data stays in place or when the data's name
// for the note is taken.
const QDateTime NoteTime(QDate(2026, 12, 10), QTime(11, 5, 0));

// Writes content, then sets the modification time so the kept names are predictable. Returns false
// if open, a short write, flush or setting the time fails. Flushing first means closing the file
// writes nothing after the time is set.
bool writeFile(const QString &path, const QByteArray &content, const QDateTime &time)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return false;
    return file.setFileTime(time, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

// The note beside a data file always speaks of the data beside it.
class TestMissingData : public QObject
{
    Q_OBJECT

private slots:
    void theNoteGoesWithItsData_data();
    void theNoteGoesWithItsData();
    void clearEmptiesTheCountAndKeepsTheNote();
};

void TestMissingData::theNoteGoesWithItsData_data()
{
    QTest::addColumn<QByteArray>("data");     // what data.txt holds
    QTest::addColumn<bool>("targetTaken");    // the note's name under the data's time is taken
    QTest::addColumn<QStringList>("expected"); // the folder's files afterwards

    QTest::newRow("data moved aside: the note under its time")
        << QByteArray("abc") << false
        << QStringList{"data-2026-12-10_10-42-07.txt", "missing-2026-12-10_10-42-07.txt"};
    // Empty data: the expected listing keeps data.txt under its own name, and the note alone is
    // renamed with NoteTime.
    QTest::newRow("data that held nothing stays; the note goes aside alone")
        << QByteArray() << false << QStringList{"data.txt", "missing-2026-12-10_11-05-00.txt"};
    QTest::newRow("the note's name taken: under its own time, nothing lost")
        << QByteArray("abc") << true
        << QStringList{"data-2026-12-10_10-42-07.txt", "missing-2026-12-10_10-42-07.txt",
                       "missing-2026-12-10_11-05-00.txt"};
}

void TestMissingData::theNoteGoesWithItsData()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, targetTaken);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataPath = dir.filePath(QStringLiteral("data.txt"));
    const QByteArray note("3 SDUs, 30 bytes missing after byte 3 of data.txt\n");
    QVERIFY(writeFile(dataPath, data, DataTime));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("missing.txt")), note, NoteTime));
    // Occupies the name the note would get under DataTime, so the note must take its own time and
    // leave the "other" file untouched.
    if (targetTaken)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("missing-2026-12-10_10-42-07.txt")), "other", DataTime));

    MissingData missing(QStringLiteral("SDUs"));
    missing.setDataFile(dataPath);
    QString keptAs;
    // keepEarlierFile reports the data's new name through keptAs. dataKeptAs is called with that
    // name after setDataFile, so MissingData moves the note that belongs to this data.
    QVERIFY(keepEarlierFile(dataPath, nullptr, &keptAs));
    missing.dataKeptAs(keptAs);

    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    // With the target taken, the note is the third expected name, under NoteTime; otherwise it is
    // the second entry of the name-sorted list.
    const QString movedNote = targetTaken ? QStringLiteral("missing-2026-12-10_11-05-00.txt") : expected.at(1);
    QCOMPARE(readFile(dir.filePath(movedNote)), note);
}

void TestMissingData::clearEmptiesTheCountAndKeepsTheNote()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLabel label;
    MissingData missing(QStringLiteral("SDUs"));
    missing.setLabel(&label);
    missing.setDataFile(dir.filePath(QStringLiteral("data.txt")));
    // The label shows running totals; the third argument is the byte offset the note line names,
    // as the later add(1, 5, 7) line shows.
    missing.add(2, 20, 0);
    QCOMPARE(label.text(), QStringLiteral("Missing: 2 SDUs, 20 bytes (the program fell behind the dongle)"));
    // The note as written by the first add, kept to prove that clear leaves the file as it was.
    const QByteArray note = readFile(missing.notePath());

    // Only the count and the label are reset; the note file is not touched.
    missing.clear();
    QVERIFY(label.isHidden());
    QCOMPARE(label.text(), QString());
    QCOMPARE(readFile(missing.notePath()), note);
    // The count starts again; the note goes on where the file does.
    missing.add(1, 5, 7);
    QCOMPARE(label.text(), QStringLiteral("Missing: 1 SDUs, 5 bytes (the program fell behind the dongle)"));
    QCOMPARE(readFile(missing.notePath()),
             note + "1 SDUs, 5 bytes missing after byte 7 of data.txt: the program fell behind the dongle and dropped "
                    "them.\n");
}

QTEST_MAIN(TestMissingData)
#include "tst_missingdata.moc"
