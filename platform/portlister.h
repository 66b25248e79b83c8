#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace Platform {

// One serial port as the probe and the selection dialog need it.
struct PortInfo
{
    QString portName;       // what the link opens: "ttyUSB0", or a full device path
    QString systemLocation; // the device path, "/dev/ttyUSB0"
    QString description;    // the driver's description of the device
    QString manufacturer;
    QString serialNumber;   // the USB device's own, empty where it has none
};

// The serial ports of the machine plus the device paths listed, colon-separated,
// in VANTORA_EXTRA_PORTS (so a pseudo-terminal can stand for a dongle). An extra
// path that does not exist is left out; one the system lists already comes once.
QList<PortInfo> availablePorts();

// The port names of availablePorts(), in the same order.
QList<QString> availablePortNames();

// The serial number of the USB device behind a port, as the system lists it
// now; empty where it has none or the port is not listed.
QString serialNumberOf(const QString &portName);

// Which device a port's path stands for now. A device that comes back under
// the same name (a USB reset, a link pointed at another device) is another
// node, or another device number, or another link: a name alone cannot tell.
struct DeviceIdentity
{
    dev_t fileSystem = 0; // of the node the path leads to
    ino_t node = 0;
    dev_t device = 0; // the device number of a character device
    ino_t link = 0;   // the path's own entry, a link's when it is one
    bool valid = false;

    bool operator==(const DeviceIdentity &other) const
    {
        return valid == other.valid && fileSystem == other.fileSystem && node == other.node
            && device == other.device && link == other.link;
    }
    bool operator!=(const DeviceIdentity &other) const { return !(*this == other); }
};

// Invalid when the path cannot be looked at (gone).
DeviceIdentity deviceIdentity(const QString &path);

// The one rule for "the same device" under two port names. "ttyUSB0",
// "/dev/ttyUSB0" and a link to it lead to one device; two USB serial numbers
// that differ are two devices, whatever the names; under two names only equal
// serial numbers show one device. Without serial numbers two names are Unknown:
// what a dongle reports of itself is the same for its whole kind.
enum class Sameness { Same, Other, Unknown };
Sameness sameDevice(const QString &portA, const QString &serialA, const QString &portB, const QString &serialB);
// By the names alone: whether both lead to one device path now.
bool isSamePort(const QString &portA, const QString &portB);
// The path a port name leads to, links followed while they lead somewhere.
QString portDevice(const QString &portName);

} // namespace Platform
