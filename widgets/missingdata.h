#pragma once

#include <QPointer>
#include <QString>

class QLabel;

// What a page lost of its data when the window fell behind the dongle and
// the reader dropped frames: counted, shown where the page shows its data,
// and, for a page that writes its data to a file, told in a file beside it
// ("missing.txt"), since that file holds raw bytes only.
class MissingData
{
public:
    static constexpr const char *FileName = "missing.txt";

    // `unit` names the frames in the plural ("SDUs", "packets").
    explicit MissingData(const QString &unit);

    // Shows the count here; hidden while nothing is missing.
    void setLabel(QLabel *label);
    // The data file the missing lines are about; empty: none.
    void setDataFile(const QString &path);
    // The data file was moved aside to `keptAs` before it starts anew; the
    // note goes with it, under the same time. Empty `keptAs`: the file held
    // nothing and stays, and a note left from before is moved aside alone,
    // since it speaks of data that is no longer there.
    void dataKeptAs(const QString &keptAs);

    // `frames` frames of `bytes` data bytes were dropped where the data
    // file was `atByte` bytes long.
    void add(qint64 frames, qint64 bytes, qint64 atByte = -1);
    // What the page shows of the data was emptied: the count starts again.
    // The note beside the data file stays as long as that file does.
    void clear();

    qint64 frames() const { return m_frames; }
    qint64 bytes() const { return m_bytes; }
    // "Missing: 5 SDUs, 1000 bytes (the program fell behind the dongle)".
    QString text() const;
    // The file beside the data file, or empty.
    QString notePath() const;
    // A line telling the latest drop, for the page's log.
    static QString describe(const QString &unit, qint64 frames, qint64 bytes);

private:
    void show();

    QString m_unit;
    QPointer<QLabel> m_label;
    QString m_dataFile;
    qint64 m_frames = 0;
    qint64 m_bytes = 0;
};
