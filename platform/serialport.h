#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

struct termios;

namespace Platform {

class OpenDevices;

// One serial device, opened exclusively and set up the way every dongle
// expects it: raw, 460800 baud, 8 data bits, no parity, 1 stop bit. A device
// another process has open is left alone; the line gets its earlier settings
// back on close.
//
// Reading and writing may happen on two different threads (the reader thread
// reads, the GUI thread writes); open() and close() only while neither runs.
class SerialPort
{
public:
    enum OpenResult {
        Opened,
        OpenFailed,       // missing, not accessible, or held by someone else
        GetStateFailed,   // not a terminal device
        SetStateFailed,   // the device refused the line settings
        AlreadyOpen
    };

    // Why open() failed, where the user can do something about it.
    enum Refusal {
        NotRefused,
        InUseElsewhere, // another program holds it: has it open, exclusive mode, a lock, or busy
        InUseHere,      // another port object of this program has it open
        NoPermission    // this user may not open the device
    };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // A name without "/" is a device under /dev ("ttyUSB0" -> "/dev/ttyUSB0").
    static QString devicePath(const QString &name);
    // Whether a port object of this process has the node (file system,
    // inode) open: a device that came back under a name is another node.
    static bool isNodeOpen(quint64 fileSystem, quint64 node);
    // Whether the name leads to the very node this port holds open: a removal
    // of the name told after the port was opened on what came back is stale.
    bool holdsNodeAt(const QString &name) const;

    // `seen`, when given, is what a look at every process found a moment ago
    // (one look for many ports); else open() looks itself.
    OpenResult open(const QString &name, const OpenDevices *seen = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    QString path() const { return m_path; }
    // The operating system's reason for the last failure of open or write,
    // and of read (kept apart: the two run on different threads).
    QString errorString() const { return m_error; }
    QString readErrorString() const { return m_readError; }
    Refusal refusal() const { return m_refusal; }
    // For InUseElsewhere: the program its lock file names, or those that have
    // it open ("minicom (process 1234)"); empty when none can be seen. When
    // the kernel's exclusive mode or a flock refused it, open() looks for
    // those that have it open only when no `seen` was given.
    QString holder() const { return m_holder; }
    // The processes holder() names, so that a later look asks only them.
    QVector<qint64> holderPids() const { return m_holderPids; }

    // Throws away whatever waits in either direction, including a pending write.
    void purge();

    // Bytes waiting in the driver, without waiting (-1 when closed).
    qint64 bytesAvailable() const;
    // Waits up to timeoutMs for input, then reads what is there (at most size
    // bytes). Returns the count read, 0 when nothing came, -1 on a failure
    // (the device vanished or hung up); readErrorString() then tells why.
    qint64 read(char *buffer, qint64 size, int timeoutMs);
    // The same, and also returns 0 as soon as wakeUp becomes readable (a
    // descriptor of WakeUp); timeoutMs -1 waits for bytes or the wake-up alone.
    qint64 read(char *buffer, qint64 size, int timeoutMs, int wakeUp);
    // Reads what is there without asking poll first (the caller knows bytes
    // are likely): 0 when nothing is there or the device hung up (the next
    // read() tells which), -1 on a failure.
    qint64 readAvailable(char *buffer, qint64 size);

    // Starts writing one frame without blocking. What the driver does not take
    // at once stays here, unchanged, until continueWrite() has sent it all; no
    // next frame may start before. True when the frame went out or waits;
    // false on a failure (the rest of that frame is dropped).
    bool write(const QByteArray &frame);
    bool continueWrite();
    bool isWritePending() const { return m_writeOffset < m_writing.size(); }
    qint64 pendingWriteBytes() const { return m_writing.size() - m_writeOffset; }

private:
    bool writeSome();
    void fail(const char *what);
    OpenResult refuse(Refusal refusal, const QString &reason);

    int m_fd = -1;
    QString m_claimed; // the device's real path while this object holds it
    QPair<quint64, quint64> m_node; // its file system and inode, while held
    QString m_path;
    QString m_error;
    QString m_readError;
    Refusal m_refusal = NotRefused;
    QString m_holder;
    QVector<qint64> m_holderPids;
    QByteArray m_writing;
    int m_writeOffset = 0;
    std::unique_ptr<termios> m_savedLine; // the line's settings before open(), given back by close()
};

} // namespace Platform
