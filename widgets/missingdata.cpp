/*
 * Counts the frames and bytes a page dropped, shows that count in an optional label, and appends
 * one line per drop to a note file kept in the data file's folder. When the data file is moved
 * aside, dataKeptAs() moves the note along under the same suffix. setDataFile() must come before
 * add() for the note to be written; setLabel() can come at any time and shows the current count at
 * once.
 */
#include "missingdata.h"

#include "keepearlierfile.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

MissingData::MissingData(const QString &unit)
    : m_unit(unit)
{
}

void MissingData::setLabel(QLabel *label)
{
    m_label = label;
    if (m_label)
        m_label->setTextFormat(Qt::PlainText);
    show();
}

void MissingData::setDataFile(const QString &path)
{
    m_dataFile = path;
}

void MissingData::dataKeptAs(const QString &keptAs)
{
    const QString note = notePath();
    // With no data file or no note written yet, there is nothing to move.
    if (note.isEmpty() || !QFileInfo::exists(note))
        return;
    if (!keptAs.isEmpty()) {
        // "data-<time>.txt" is told by "missing-<time>.txt" beside it.
        const QString dataStem = QFileInfo(m_dataFile).completeBaseName();
        const QString keptStem = QFileInfo(keptAs).completeBaseName();
        // For example, a data file "data.txt" kept as "data-7.txt" gives the suffix "-7", so
        // "missing.txt" becomes "missing-7.txt" beside it.
        if (keptStem.startsWith(dataStem)) {
            const QFileInfo noteInfo(note);
            const QString target = noteInfo.dir().filePath(noteInfo.completeBaseName() + keptStem.mid(dataStem.size())
                                                           + QLatin1Char('.') + noteInfo.suffix());
            QString why;
            // A name already taken is never replaced; the rename is skipped or fails, and the note
            // falls through to keepEarlierFile.
            if (!Platform::nameTaken(target) && Platform::renameWithoutReplacing(note, target, &why))
                return;
        }
    }
    // Else under its own time; one that cannot be moved at all is added to,
    // its lines naming the byte they came after.
    keepEarlierFile(note);
}

QString MissingData::describe(const QString &unit, qint64 frames, qint64 bytes)
{
    return QStringLiteral("%1 %2, %3 bytes").arg(frames).arg(unit).arg(bytes);
}

QString MissingData::text() const
{
    return QStringLiteral("Missing: %1 (the program fell behind the dongle)").arg(describe(m_unit, m_frames, m_bytes));
}

QString MissingData::notePath() const
{
    // With no data file, add() only counts and shows, and writes no note.
    if (m_dataFile.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QFileInfo(m_dataFile).absolutePath() + QLatin1Char('/')
                                    + QLatin1String(FileName));
}

void MissingData::add(qint64 frames, qint64 bytes, qint64 atByte)
{
    m_frames += frames;
    m_bytes += bytes;
    show();
    const QString path = notePath();
    if (path.isEmpty())
        return;
    QFile note(path);
    // Best effort: the page's log line says the same when this cannot be written.
    if (!note.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // A negative atByte, the default, leaves the position out of the line.
    const QString where = atByte >= 0 ? QStringLiteral(" after byte %1 of %2").arg(atByte).arg(QFileInfo(m_dataFile).fileName())
                                      : QString();
    note.write(QStringLiteral("%1 missing%2: the program fell behind the dongle and dropped them.\n")
                   .arg(describe(m_unit, frames, bytes), where)
                   .toUtf8());
}

void MissingData::clear()
{
    m_frames = 0;
    m_bytes = 0;
    show();
}

void MissingData::show()
{
    if (!m_label)
        return;
    // At zero the label is hidden and emptied, so clear() removes it from view.
    m_label->setVisible(m_frames > 0);
    m_label->setText(m_frames > 0 ? text() : QString());
}
