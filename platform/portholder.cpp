#include "portholder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Platform {

namespace {

// Where the programs that use lock files put them; Qt takes the first of these
// it may write to, so a user without rights on /var/lock leaves them in /tmp.
const char *const LockFolders[] = {"/var/lock",      "/run/lock",       "/var/lock/lockdev", "/var/spool/locks",
                                   "/var/spool/uucp", "/etc/locks",     "/tmp",              "/var/tmp"};

bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.read(256)).trimmed();
}

// The pid a lock file names: ASCII (QLockFile and the FHS layout) or, in the
// oldest layout, the binary int of exactly four bytes. QLockFile adds the
// program's name on the next line: a pid taken over by another program after
// a crash is then no holder.
qint64 pidInLockFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(512);
    // A binary pid's last byte is zero (pids stay below 2^22): no text lock
    // file holds one, while its first byte may well read as a digit.
    const bool text = std::all_of(head.cbegin(), head.cend(),
                                  [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '\n'; });
    if (head.size() == 4 && !text) {
        int binary = 0;
        std::memcpy(&binary, head.constData(), sizeof binary);
        return binary;
    }
    const QList<QByteArray> lines = head.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).simplified().split(' ').value(0).toLongLong(&ok);
    if (!ok)
        return 0;
    const QString named = QString::fromLocal8Bit(lines.value(1).trimmed());
    const QString running = programOf(pid);
    // The kernel keeps 15 bytes of a command name.
    if (!named.isEmpty() && !running.isEmpty() && !named.startsWith(running) && !running.startsWith(named))
        return 0;
    return pid;
}

// "/dev/ttyUSB0" -> "ttyUSB0", "/dev/pts/3" -> "pts_3": the name after "LCK..".
QString lockName(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// "/dev/pts/7" -> 7; -1 for any other device.
int pseudoTerminalIndex(const QString &canonicalPath)
{
    const QLatin1String folder("/dev/pts/");
    if (!canonicalPath.startsWith(folder))
        return -1;
    bool ok = false;
    const int index = canonicalPath.mid(folder.size()).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

bool endsWith(const char *text, size_t length, const char *end)
{
    const size_t endLength = std::strlen(end);
    return length >= endLength && std::memcmp(text + length - endLength, end, endLength) == 0;
}

// A descriptor whose target may be a device node: a path with a "dev" folder
// in it, "/dev/ttyUSB0" or, through a chroot's bind-mounted /dev,
// "/srv/root/dev/ttyUSB0". Only those are looked at further, so no look goes
// to the file system of any other open file (a dead network share hangs it).
bool mayBeDeviceNode(const char *target, size_t length)
{
    return length >= 5 && target[0] == '/' && ::memmem(target, length, "/dev/", 5) != nullptr;
}

bool isPseudoTerminalMaster(const char *openedPath, size_t length)
{
    return endsWith(openedPath, length, "/dev/ptmx") || endsWith(openedPath, length, "/dev/pts/ptmx");
}

// The pseudo-terminal a master descriptor belongs to, from its fdinfo; -1 when unknown.
int masterIndex(const QByteArray &fdInfoPath)
{
    QFile info(QString::fromLocal8Bit(fdInfoPath));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = info.read(4096).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("tty-index:"))
            continue;
        bool ok = false;
        const int index = line.mid(10).trimmed().toInt(&ok);
        return ok ? index : -1;
    }
    return -1;
}

// Whether the tty drivers' table names the device number: one line per
// driver, its major and a minor or a range of minors in the third and fourth
// columns.
bool inTtyDrivers(quint64 major, quint64 minor, const QByteArray &table)
{
    const QList<QByteArray> lines = table.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || fields.at(2).toULongLong() != major)
            continue;
        const QList<QByteArray> range = fields.at(3).split('-');
        bool ok = false;
        const quint64 first = range.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const quint64 last = range.size() > 1 ? range.at(1).toULongLong(&ok) : first;
        if (ok && minor >= first && minor <= last)
            return true;
    }
    return false;
}

} // namespace

bool isTerminalDevice(const QString &devicePath)
{
    struct stat device {};
    if (::stat(QFile::encodeName(devicePath).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return false;
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    // Without the table, any character device may be one.
    if (!drivers.open(QIODevice::ReadOnly))
        return true;
    return inTtyDrivers(major(device.st_rdev), minor(device.st_rdev), drivers.readAll());
}

QString PortHolder::describe() const
{
    if (program.isEmpty())
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("%1 (process %2)").arg(program).arg(pid);
}

QStringList PortHolder::lockFilePaths(const QString &devicePath)
{
    QStringList names{lockName(devicePath)};
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    if (!canonical.isEmpty() && !names.contains(lockName(canonical)))
        names.append(lockName(canonical));

    QStringList folders;
    for (const char *folder : LockFolders)
        folders.append(QString::fromLatin1(folder));
    folders.append(QStandardPaths::writableLocation(QStandardPaths::TempLocation));

    QStringList paths;
    QSet<QString> seenFolders;
    for (const QString &folder : qAsConst(folders)) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seenFolders.contains(real))
            continue;
        seenFolders.insert(real);
        for (const QString &name : qAsConst(names))
            paths.append(real + QStringLiteral("/LCK..") + name);
    }
    return paths;
}

PortHolder PortHolder::fromLockFile(const QString &devicePath)
{
    const qint64 self = ::getpid();
    const QStringList paths = lockFilePaths(devicePath);
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        const qint64 pid = pidInLockFile(path);
        if (pid == self || !isAlive(pid))
            continue;
        PortHolder holder;
        holder.pid = pid;
        holder.program = programOf(pid);
        holder.lockFile = path;
        return holder;
    }
    return PortHolder();
}

QList<PortHolder> PortHolder::fromOpenFiles(const QString &devicePath)
{
    return OpenDevices::scan().holdersOf(devicePath);
}

bool OpenDevices::look(qint64 pid, Process *opener)
{
    const QByteArray folder = QByteArray("/proc/") + QByteArray::number(pid);
    const QByteArray fdFolder = folder + "/fd";
    DIR *fds = ::opendir(fdFolder.constData());
    if (!fds)
        return false; // gone, or not ours to look at
    opener->pid = pid;
    while (const dirent *fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.')
            continue;
        const QByteArray link = fdFolder + '/' + fd->d_name;
        // The link's text alone: reading it never reaches the target's file system.
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        // Sockets, pipes and files are passed over by their names.
        if (length <= 0 || !mayBeDeviceNode(target, size_t(length)))
            continue;
        target[length] = '\0';
        if (isPseudoTerminalMaster(target, size_t(length))) {
            const int index = masterIndex(folder + "/fdinfo/" + fd->d_name);
            if (index >= 0)
                opener->masters.insert(index);
            continue;
        }
        // The device number, not the name: a link, another node of the
        // device or a node in another mount of /dev lead to the same one.
        struct stat node {};
        if (::stat(link.constData(), &node) == 0 && S_ISCHR(node.st_mode))
            opener->devices.insert(quint64(node.st_rdev));
    }
    ::closedir(fds);
    return true;
}

void OpenDevices::finish()
{
    std::sort(m_processes.begin(), m_processes.end(),
              [](const Process &a, const Process &b) { return a.pid < b.pid; });
}

OpenDevices OpenDevices::scan()
{
    OpenDevices seen;
    const qint64 self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return seen;
    while (const dirent *process = ::readdir(proc)) {
        char *end = nullptr;
        const qint64 pid = std::strtoll(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        Process opener;
        if (look(pid, &opener) && !opener.devices.isEmpty())
            seen.m_processes.append(opener);
    }
    ::closedir(proc);
    seen.finish();
    return seen;
}

OpenDevices OpenDevices::scanOnly(const QVector<qint64> &pids)
{
    OpenDevices seen;
    const qint64 self = ::getpid();
    for (const qint64 pid : pids) {
        Process opener;
        if (pid > 0 && pid != self && look(pid, &opener) && !opener.devices.isEmpty())
            seen.m_processes.append(opener);
    }
    seen.finish();
    return seen;
}

bool PortHolder::isHeldStill(const QString &devicePath, const QVector<qint64> &pids)
{
    if (fromLockFile(devicePath).isValid())
        return true;
    if (!pids.isEmpty() && !OpenDevices::scanOnly(pids).holdersOf(devicePath).isEmpty())
        return true;
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
#ifdef TIOCGEXCL
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        exclusive = 0;
#endif
    const bool claimed = exclusive != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // lets the flock go with it
    return claimed;
}

QList<PortHolder> OpenDevices::holdersOf(const QString &devicePath) const
{
    QList<PortHolder> holders;
    struct stat device {};
    if (::stat(QFile::encodeName(devicePath).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;
    const int pseudoTerminal = pseudoTerminalIndex(QFileInfo(devicePath).canonicalFilePath());
    for (const Process &process : m_processes) {
        // Who holds a pseudo-terminal's master is the device behind the port
        // (a simulated dongle, a program bridging a line), not another user
        // of it; such a program often keeps the port open too, so that its
        // end never hangs up.
        if (!process.devices.contains(quint64(device.st_rdev))
            || (pseudoTerminal >= 0 && process.masters.contains(pseudoTerminal)))
            continue;
        PortHolder holder;
        holder.pid = process.pid;
        holder.program = programOf(process.pid);
        holders.append(holder);
    }
    return holders;
}

QString PortHolder::describe(const QList<PortHolder> &holders)
{
    QStringList names;
    for (const PortHolder &holder : holders)
        names.append(holder.describe());
    return names.join(QStringLiteral(", "));
}

QString PortHolder::describeOpeners(const QString &devicePath)
{
    return describe(fromOpenFiles(devicePath));
}

} // namespace Platform
