#pragma once

#include "logger.h"

#include <QByteArray>
#include <QFile>
#include <QTimer>

#include <memory>

class LaterLineText;

// Buffered log file: lines gather in memory and reach the file once at least
// 2048 bytes gathered (lines logged within a batch of uplink frames: once a
// batch ends with at least 64 KiB), on clear, on flushBuffer, when the logger
// dies, and at the latest a moment after the first line still unwritten, so
// the lines that explain a hang are on disk without a write per line. The writing itself happens on a background thread; flushBuffer,
// clear, a new file name and the destructor wait until the file holds every
// line logged before.
//
// A file that would grow past the roll-over size continues in a numbered
// file beside it ("UI_log.txt", "UI_log-2.txt", ...); nothing is deleted. A
// numbered name something else holds (a link, a folder) is passed over.
// While the disk is nearly full the file takes no DEBUG and INFO lines
// (LogDiskGuard).
class FileLogger : public Logger
{
    Q_OBJECT

public:
    explicit FileLogger(const QString &name);
    ~FileLogger() override;

    void log(const QString &text, int level) override;
    // The same for a text already made as UTF-8 bytes.
    void logUtf8(const QByteArray &text, int level);
    // Whether a line of this level goes into the file now.
    bool takes(int level) const;
    // A line written in place, for a text logged for every frame: the time
    // and tag go first, then room for at most maxTextBytes of text; returns
    // where the text goes; endLine() takes where it ends. Nothing else is
    // logged in between. On the logger's own thread.
    char *beginLine(int maxTextBytes, int level);
    void endLine(const char *end);
    // A line logged for every frame whose text `text` writes on the writer
    // thread from a copy of the bytes, textBytes long: the file and its
    // parts are as with the text given now. On the logger's own thread.
    void appendLater(int level, const LaterLineText *text, const char *bytes, int size, int textBytes);
    void clear() override;
    virtual void flushBuffer();
    virtual void setFileName(const QString &fileName);
    virtual QString fileName() const;
    // The file the lines go to now: the file name, or a numbered file after it.
    QString currentFileName() const { return m_partFileName; }

    // The file line for a text at a level: time, tag, text, CR LF.
    static QString formatLine(const QString &text, int level);

    static constexpr int DefaultFlushDelayMs = 1000;
    void setFlushDelay(int ms) { m_flushTimer.setInterval(ms); }
    static constexpr qint64 DefaultRollOverBytes = 256LL * 1024 * 1024;
    void setRollOverBytes(qint64 bytes) { m_rollOverBytes = qMax<qint64>(1, bytes); }
    // While a batch lasts, a full buffer waits for its end.
    void setBatching(bool batching);

signals:
    // Once per file and failure: the file cannot be opened or written.
    void sig_writeFailed(QString fileName, QString reason);
    // A numbered file cannot be opened and its name is taken: the log goes
    // on in the next one.
    void sig_partPassedOver(QString fileName, QString reason, QString nextFileName);
    void sig_append(QString msg);
    void sig_clear();

public slots:
    void fileAppend(QString outMsg);
    void fileClear();

private:
    friend class LogManager;
    // logUtf8 on the logger's own thread.
    void appendUtf8(const QByteArray &text, int level);
    // Time and tag, then the text's bytes, then CR LF.
    void appendLine(const char *text, int size, int level);
    // Before a line of that many bytes: a file it would take past the
    // roll-over size gives way to the next numbered file.
    void makeRoomFor(qint64 lineBytes);
    // Whether a line of that many bytes after what the file and the buffer
    // hold up to filled takes the file past its roll-over size.
    bool rollsOver(qint64 filled, qint64 lineBytes) const;
    // False with the reason when the file cannot be opened for writing.
    bool openPart(const QString &path, QString *reason);
    // The numbered file after the current one, passing over taken names.
    void openNextPart();
    // Hands the buffer over once it is large enough, else within the flush delay.
    void bufferGrew();
    // Hands the buffer to the writer thread without waiting; `busy` while
    // lines keep coming.
    void handOver(bool busy = true);

    std::shared_ptr<QFile> m_file;
    QString m_fileName;
    QString m_partFileName;
    int m_part = 1;
    // What the current file holds, with what was handed over for it.
    qint64 m_fileBytes = 0;
    qint64 m_rollOverBytes = DefaultRollOverBytes;
    // The lines not handed over yet are the first m_filled bytes of
    // m_buffer, whose size is its room; a line is written at m_bufferData +
    // m_filled without asking the array for its size or its data.
    QByteArray m_buffer;
    char *m_bufferData = nullptr;
    int m_filled = 0;
    int m_room = 0;
    // Where `bytes` more go after the lines, the buffer grown if need be.
    char *roomFor(int bytes)
    {
        if (m_room - m_filled < bytes)
            growBuffer(m_filled + bytes);
        return m_bufferData + m_filled;
    }
    void growBuffer(int bytes);
    // The buffer, unshared and empty of lines, sized to all its room and at least `room`.
    void takeRoom(int room);
    // The buffer handed over last, taken again once the writer is done with it.
    QByteArray m_spareBuffer;
    // Of the lines whose text is written later, in the buffer's order: where
    // each goes, its time, level and text, and a copy of its bytes. Handed
    // over with the buffer; the one handed over last is taken again.
    QByteArray m_laterLines;
    QByteArray m_spareLaterLines;
    static void fillLaterLines(char *buffer, const QByteArray &later);
    // Of the line begun in place: where its text starts in the buffer.
    int m_lineTextStart = 0;
    bool m_batching = false;
    bool m_failureReported = false;
    void reportFailure(const QString &reason);
    QTimer m_flushTimer;
    quint64 m_lastTicket = 0;
};
