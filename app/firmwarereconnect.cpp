#include "firmwarereconnect.h"

#include "cmsg.h"
#include "cselectdongledialog.h"
#include "logger.h"
#include "logmanager.h"
#include "portlister.h"
#include "serialport.h"

#include <QFileInfo>
#include <QVector>

namespace {

// "ttyUSB0", "/dev/ttyUSB0" and the path of an extra port are compared as one.
QString deviceOf(const QString &port)
{
    return QFileInfo(Platform::SerialPort::devicePath(port)).absoluteFilePath();
}

} // namespace

FirmwareReconnect::FirmwareReconnect(CMsg *link, LogManager *logger, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_logger(logger)
{
    m_timer.setInterval(IntervalMs);
}

FirmwareReconnect::~FirmwareReconnect()
{
    delete m_probe; // waits for a probe still running
}

void FirmwareReconnect::remember(const QString &port, const CSelectDongleDialog *dialog)
{
    m_port = port;
    m_identity = Identity();
    m_identity.serialNumber = Platform::serialNumberOf(port);
    const QMap<QString, DongleProbeInfo> found = dialog ? dialog->foundDongles() : QMap<QString, DongleProbeInfo>();
    const QString device = deviceOf(port);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (deviceOf(it.key()) == device) {
            m_identity.reported = true;
            m_identity.report = it.value();
        }
    }
    if (!m_identity.reported && m_reopened.contains(device)) {
        m_identity.reported = true;
        m_identity.report = m_reopened.value(device);
    }
}

void FirmwareReconnect::start()
{
    m_stage = 0;
    m_attempts = 0;
    m_heard.clear();
    m_unavailable.clear();
    m_candidates.clear();
    m_timer.start();
}

void FirmwareReconnect::stop()
{
    m_timer.stop();
    m_stage = 0;
}

void FirmwareReconnect::startProbe()
{
    if (m_probe) {
        if (!m_probe->isFinished())
            return;
        delete m_probe;
    }
    // Listing the ports takes the window's time too: the probe lists them on
    // its thread. The download's own port is asked wherever it was opened from.
    m_probe = new RefreshDongleThread(this);
    m_probe->listEveryPort(QString());
    m_probe->alsoAsk(m_port);
    m_probe->start(QThread::InheritPriority);
}

FirmwareReconnect::Choice FirmwareReconnect::choose(const QString &port, const Identity &identity,
                                                    const QMap<QString, DongleProbeInfo> &heard,
                                                    const QHash<QString, QString> &serials)
{
    const QString device = deviceOf(port);
    const QString &serial = identity.serialNumber;
    const auto serialOf = [&serials](const QString &name) { return serials.value(deviceOf(name)); };
    // Two USB serial numbers that differ are two devices, whatever they report.
    const auto otherDevice = [&](const QString &name) {
        return !serial.isEmpty() && !serialOf(name).isEmpty() && serialOf(name) != serial;
    };
    Choice choice;
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        if (deviceOf(it.key()) == device && !otherDevice(it.key())) {
            choice.port = it.key();
            return choice;
        }
    }
    QStringList bySerial;
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        if (deviceOf(it.key()) == device || otherDevice(it.key()))
            continue;
        if (!serial.isEmpty() && serialOf(it.key()) == serial)
            bySerial << it.key();
        // A dongle of another name is another dongle.
        else if (!identity.reported || it.value().dongleName == identity.report.dongleName)
            choice.candidates << it.key();
    }
    if (bySerial.size() == 1) {
        choice.port = bySerial.first();
        choice.candidates.clear();
    } else {
        choice.candidates = bySerial + choice.candidates;
    }
    return choice;
}

FirmwareReconnect::Step FirmwareReconnect::step(CSelectDongleDialog *dialog)
{
    // A tick while the reopen below waits for its open: that one goes on.
    if (m_stepping)
        return Step::Waiting;
    m_stepping = true;
    QPointer<FirmwareReconnect> self(this);
    const Step step = takeStep(dialog);
    if (self)
        m_stepping = false;
    return step;
}

FirmwareReconnect::Step FirmwareReconnect::takeStep(CSelectDongleDialog *dialog)
{
    if (m_stage == 0) {
        dialog->disconnectPort(m_port);
        startProbe();
        m_stage = 1;
        return Step::Waiting;
    }
    // It ends by itself within a few hundred milliseconds.
    if (m_probe && !m_probe->isFinished())
        return Step::Waiting;

    m_heard.clear();
    m_unavailable.clear();
    bool asked = false;
    QHash<QString, QString> serials;
    if (m_probe) {
        for (const Platform::PortInfo &info : m_probe->listedPortInfo())
            serials.insert(deviceOf(info.portName), info.serialNumber);
        const QVector<QString> askedPorts = m_probe->askedPorts();
        for (const DongleProbeResult &result : m_probe->getResults())
            m_heard.insert(result.portName, result.info);
        const QString device = deviceOf(m_port);
        for (const UnavailablePort &port : m_probe->getUnavailablePorts()) {
            m_unavailable << deviceOf(port.portName);
            // Its own port taken meanwhile: the user should know by whom.
            if (deviceOf(port.portName) == device)
                m_logger->log(CSelectDongleDialog::unavailableLine(port) + QStringLiteral(" (") + port.reason
                                  + QLatin1Char(')'),
                              LogLevel::Warn);
        }
        for (const QString &port : askedPorts)
            asked = asked || deviceOf(port) == device;
    }

    const Choice choice = choose(m_port, m_identity, m_heard, serials);
    const QString &port = choice.port;
    m_candidates = choice.candidates;
    if (!port.isEmpty() && !m_link->isOpen()) {
        // The open waits in an event loop, where the tab may go.
        QPointer<FirmwareReconnect> self(this);
        dialog->connectPort(port);
        if (!self)
            return Step::Waiting;
    }
    if (m_link->isOpen()) {
        if (!port.isEmpty())
            m_reopened.insert(deviceOf(port), m_heard.value(port));
        if (deviceOf(m_link->getPortName()) != deviceOf(m_port))
            m_logger->log(QStringLiteral("%1 came back on %2 after the firmware download.")
                              .arg(m_heard.value(port).dongleName, m_link->getPortName()),
                          LogLevel::Info);
        return Step::Reopened;
    }
    // Opened, asked and silent or speaking otherwise: no dongle is there now,
    // and nothing but the probe went to it.
    const QString device = deviceOf(m_port);
    if (port.isEmpty() && asked && QFileInfo::exists(device) && !m_unavailable.contains(device)) {
        bool heard = false;
        for (auto it = m_heard.cbegin(); it != m_heard.cend(); ++it)
            heard = heard || deviceOf(it.key()) == device;
        if (!heard)
            return Step::NoDongle;
    }
    // Dongles it cannot tell from its own answer: waiting longer tells no more.
    if (port.isEmpty() && !m_candidates.isEmpty())
        return Step::Choose;

    ++m_attempts;
    m_logger->log(QStringLiteral("Waiting for the dongle to come back on %1 after the firmware download (attempt %2 "
                                 "of %3).")
                      .arg(m_port)
                      .arg(m_attempts)
                      .arg(Attempts),
                  LogLevel::Warn);
    if (m_attempts >= Attempts)
        return Step::GaveUp;
    startProbe();
    return Step::Waiting;
}
