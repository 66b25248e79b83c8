/*
 * Gathers the serial ports the system lists plus extra device paths from VANTORA_EXTRA_PORTS,
 * keeping one entry per absolute path. Device identity comes from stat numbers rather than names.
 * Port names are compared by the path they resolve to, and serial numbers, when both are known,
 * decide sameness on their own.
 */
#include "portlister.h"

#include "serialport.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <sys/stat.h>

namespace Platform {

QList<PortInfo> availablePorts()
{
    QList<PortInfo> ports;
    QSet<QString> locations;
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : system) {
        PortInfo port;
        port.portName = info.portName();
        port.systemLocation = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        // Keyed by absolute path so that an extra path naming a device already listed is skipped
        // below.
        locations.insert(QFileInfo(port.systemLocation).absoluteFilePath());
        ports.append(port);
    }

    const QString extra = qEnvironmentVariable("VANTORA_EXTRA_PORTS");
    const QStringList paths = extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &raw : paths) {
        const QString path = raw.trimmed();
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (locations.contains(absolute))
            continue;
        locations.insert(absolute);
        PortInfo port;
        // An extra port has no short name: the link opens its absolute path.
        port.portName = absolute;
        port.systemLocation = absolute;
        ports.append(port);
    }
    return ports;
}

QList<QString> availablePortNames()
{
    QList<QString> names;
    const QList<PortInfo> ports = availablePorts();
    for (const PortInfo &port : ports)
        names.append(port.portName);
    return names;
}

QString serialNumberOf(const QString &portName)
{
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : system) {
        if (isSamePort(info.systemLocation(), portName))
            return info.serialNumber();
    }
    return QString();
}

DeviceIdentity deviceIdentity(const QString &path)
{
    DeviceIdentity identity;
    const QByteArray local = QFile::encodeName(path);
    struct stat node {};
    struct stat entry {};
    // Both looks must succeed; if either fails, the identity stays invalid, which callers read as
    // gone.
    if (::stat(local.constData(), &node) != 0 || ::lstat(local.constData(), &entry) != 0)
        return identity;
    // No times: the node's change time moves when udev sets its rights, the
    // device stays the same.
    identity.fileSystem = node.st_dev;
    identity.node = node.st_ino;
    identity.device = node.st_rdev;
    // The lstat inode changes when a link is re-pointed, even if the device it reaches stays the
    // same.
    identity.link = entry.st_ino;
    identity.valid = true;
    return identity;
}

QString portDevice(const QString &portName)
{
    const QFileInfo info(SerialPort::devicePath(portName));
    const QString real = info.canonicalFilePath();
    // A canonical path is empty when the path leads nowhere; the absolute path then still lets two
    // names for a missing device compare equal.
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

bool isSamePort(const QString &portA, const QString &portB)
{
    // Equal strings match without touching the file system.
    return portA == portB || portDevice(portA) == portDevice(portB);
}

Sameness sameDevice(const QString &portA, const QString &serialA, const QString &portB, const QString &serialB)
{
    // Two known serials decide alone: "ttyUSB0" with serials A and B is Other even though the path
    // is the same.
    if (!serialA.isEmpty() && !serialB.isEmpty())
        return serialA == serialB ? Sameness::Same : Sameness::Other;
    // Names alone can give Same or Unknown, never Other.
    return isSamePort(portA, portB) ? Sameness::Same : Sameness::Unknown;
}

} // namespace Platform
