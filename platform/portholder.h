#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Platform {

// Another process that holds a serial device, as far as this user can see.
struct PortHolder
{
    qint64 pid = 0;
    QString program;  // its command name, empty when it cannot be read
    QString lockFile; // the lock file that names it, if that is how it was found

    bool isValid() const { return pid > 0; }
    // "minicom (process 1234)", or "process 1234" when the name is hidden.
    QString describe() const;

    // The live process named by a lock file of the device: the UUCP-style
    // "LCK..<name>" that QSerialPort, minicom and others leave. A lock file
    // whose process is gone, or that names this process, is no holder.
    static PortHolder fromLockFile(const QString &devicePath);
    // The other processes with the device open, in pid order: one look at
    // every process, OpenDevices::scan(), for one device.
    static QList<PortHolder> fromOpenFiles(const QString &devicePath);
    // Holders described and comma-separated; empty for none.
    static QString describe(const QList<PortHolder> &holders);
    // fromOpenFiles() described.
    static QString describeOpeners(const QString &devicePath);

    // The lock files fromLockFile() reads for a device, in the order it reads them.
    static QStringList lockFilePaths(const QString &devicePath);

    // Whether a device found in use is held still, cheaply enough to ask
    // again and again: its lock file, the open files of the processes that
    // held it (`pids`) alone, and a claim (exclusive mode, flock) tried by an
    // open that is closed at once and reaches no byte of the line.
    static bool isHeldStill(const QString &devicePath, const QVector<qint64> &pids);
};

// Whether the path leads to a terminal device (a serial line, a
// pseudo-terminal), as the kernel's table of tty drivers tells; other
// devices are no port whoever has them open.
bool isTerminalDevice(const QString &devicePath);

// The character devices other processes have open, as one look at /proc saw
// them: a terminal program claims nothing, and this is the only way to see it.
// Only processes this user may inspect are seen (all of them for root), so an
// empty answer proves nothing; which of several set the kernel's exclusive
// mode cannot be told.
class OpenDevices
{
public:
    // Every process but this one.
    static OpenDevices scan();
    // Those with the device open, in pid order. The process at a
    // pseudo-terminal's other end (its master) is the device, not a holder.
    QList<PortHolder> holdersOf(const QString &devicePath) const;
    // Only the processes `pids` (those gone or closed to this user are not seen).
    static OpenDevices scanOnly(const QVector<qint64> &pids);

private:
    struct Process
    {
        qint64 pid = 0;
        QSet<quint64> devices;    // device numbers of the character devices it has open
        QSet<int> masters;        // the pseudo-terminals whose master it holds
    };
    // False when the process is gone or closed to this user.
    static bool look(qint64 pid, Process *process);
    void finish();
    QVector<Process> m_processes;
};

} // namespace Platform
