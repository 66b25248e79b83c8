#include "portwatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/stat.h>
#include <time.h>

#include "serialport.h"

#ifdef VANTORA_HAVE_UDEV
#include <libudev.h>
#include <unistd.h>
#endif

namespace Platform {

struct PortWatcher::Udev
{
#ifdef VANTORA_HAVE_UDEV
    struct udev *context = nullptr;
    struct udev_monitor *monitor = nullptr;
#endif
};

PortWatcher::PortWatcher(QObject *parent) : PortWatcher(Mode::Automatic, 1000, parent) {}

PortWatcher::PortWatcher(Mode mode, int pollIntervalMs, QObject *parent) : QObject(parent)
{
    listPorts(&m_known, &m_identities);

    const bool udev = mode == Mode::Automatic && startUdev();
    // Ports named in VANTORA_EXTRA_PORTS (pseudo-terminals) raise no udev
    // events, so they are polled even when udev watches the rest.
    if (!udev || !qEnvironmentVariableIsEmpty("VANTORA_EXTRA_PORTS")) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(pollIntervalMs);
        connect(m_pollTimer, &QTimer::timeout, this, &PortWatcher::onPollTimeout);
        m_fingerprint = pollFingerprint();
        m_pollTimer->start();
    }
}

PortWatcher::~PortWatcher()
{
    delete m_notifier;
#ifdef VANTORA_HAVE_UDEV
    if (m_udev) {
        if (m_udev->monitor)
            udev_monitor_unref(m_udev->monitor);
        if (m_udev->context)
            udev_unref(m_udev->context);
    }
#endif
    delete m_udev;
}

bool PortWatcher::usesUdev() const
{
    return m_notifier != nullptr;
}

bool PortWatcher::startUdev()
{
#ifdef VANTORA_HAVE_UDEV
    // Without the udev daemon (containers) the monitor opens fine but never
    // hears of a device: libudev only passes on what the daemon rebroadcasts.
    if (::access("/run/udev/control", F_OK) != 0)
        return false;
    m_udev = new Udev;
    m_udev->context = udev_new();
    if (!m_udev->context)
        return false;
    m_udev->monitor = udev_monitor_new_from_netlink(m_udev->context, "udev");
    if (!m_udev->monitor)
        return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_udev->monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(m_udev->monitor) < 0)
        return false;
    const int fd = udev_monitor_get_fd(m_udev->monitor);
    if (fd < 0)
        return false;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &PortWatcher::onUdevReadable);
    return true;
#else
    return false;
#endif
}

void PortWatcher::onUdevReadable()
{
#ifdef VANTORA_HAVE_UDEV
    // Drain every pending event; the port list itself says what changed, in
    // the names the rest of the program uses.
    while (struct udev_device *device = udev_monitor_receive_device(m_udev->monitor))
        udev_device_unref(device);
#endif
    rescan();
}

void PortWatcher::listPorts(QStringList *names, QHash<QString, DeviceIdentity> *identities)
{
    names->clear();
    identities->clear();
    const QList<PortInfo> ports = availablePorts();
    for (const PortInfo &port : ports) {
        names->append(port.portName);
        identities->insert(port.portName, deviceIdentity(port.systemLocation));
    }
}

namespace {

// The device a path leads to, as plain numbers; all zero when there is none.
void appendLook(QByteArray *fingerprint, const char *path)
{
    quint64 look[4] = {};
    struct stat entry {};
    if (::lstat(path, &entry) == 0) {
        look[3] = quint64(entry.st_ino);
        struct stat node = entry;
        // Only a link needs a second look, at what it leads to.
        if (!S_ISLNK(entry.st_mode) || ::stat(path, &node) == 0) {
            look[0] = quint64(node.st_dev);
            look[1] = quint64(node.st_ino);
            look[2] = quint64(node.st_rdev);
        } else {
            look[3] = 0;
        }
    }
    fingerprint->append(reinterpret_cast<const char *>(look), int(sizeof look));
}

// A change this recent may be followed by another within the same tick of
// the file system's clock, which leaves the time as it was.
constexpr qint64 UnsettledNs = 50 * 1000 * 1000;

} // namespace

QByteArray PortWatcher::pollFingerprint()
{
    const QByteArray extra = qgetenv("VANTORA_EXTRA_PORTS");
    if (extra != m_extra) {
        m_extra = extra;
        m_extraPaths.clear();
        const QList<QByteArray> paths = extra.split(':');
        for (const QByteArray &path : paths)
            m_extraPaths.append(path.trimmed());
    }
    QByteArray fingerprint = extra;
    fingerprint += '\0';
    // Which device, not only whether one is there: one that went and came
    // back between two polls is another.
    for (const QByteArray &path : qAsConst(m_extraPaths))
        appendLook(&fingerprint, path.constData());
    if (!usesUdev()) {
        // Any node made, removed or renamed in /dev since the last poll, also
        // under a name that was there before: the folder's time and size
        // move with each, and no list of its names is needed.
        struct stat folder {};
        if (::stat("/dev", &folder) == 0) {
            const qint64 changed[3] = {qint64(folder.st_mtim.tv_sec), qint64(folder.st_mtim.tv_nsec),
                                       qint64(folder.st_size)};
            fingerprint.append(reinterpret_cast<const char *>(changed), int(sizeof changed));
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            const qint64 sinceNs = (qint64(now.tv_sec) - changed[0]) * 1000000000 + (now.tv_nsec - changed[1]);
            if (qAbs(sinceNs) < UnsettledNs) {
                // The next poll lists the ports again.
                const quint64 poll = ++m_unsettledPolls;
                fingerprint.append(reinterpret_cast<const char *>(&poll), int(sizeof poll));
            }
        }
    }
    return fingerprint;
}

void PortWatcher::onPollTimeout()
{
    QByteArray fingerprint = pollFingerprint();
    if (fingerprint == m_fingerprint)
        return;
    m_fingerprint = std::move(fingerprint);
    rescan();
}

void PortWatcher::rescan()
{
    QStringList now;
    QHash<QString, DeviceIdentity> identities;
    listPorts(&now, &identities);
    QStringList gone;
    for (const QString &name : qAsConst(m_known)) {
        if (!now.contains(name))
            gone << name;
    }
    QStringList added;
    for (const QString &name : qAsConst(now)) {
        if (!m_known.contains(name)) {
            added << name;
            continue;
        }
        DeviceIdentity &identity = identities[name];
        const DeviceIdentity before = m_identities.value(name);
        if (!identity.valid) {
            // Looked at while it changed: the next look judges it.
            identity = before;
            continue;
        }
        // Another device under the name went and came back since the last
        // look. Not when this program has that device open already: it saw
        // the change itself, and a removal now would cut a link that is fine.
        if (before.valid && identity != before
            && !SerialPort::isNodeOpen(quint64(identity.fileSystem), quint64(identity.node))) {
            gone << name;
            added << name;
        }
    }
    m_known = now;
    m_identities = identities;
    for (const QString &name : qAsConst(gone))
        emit removed(name);
    for (const QString &name : qAsConst(added))
        emit arrived(name);
}

} // namespace Platform
