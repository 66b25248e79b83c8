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

// "ttyUSB0", "/dev/ttyUSB0" and a link to it are compared as one.
QString deviceOf(const QString &port)
{
    return Platform::portDevice(port);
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
    m_identity.node = Platform::deviceIdentity(Platform::SerialPort::devicePath(port));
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
    m_held = UnavailablePort();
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
                                                    const QHash<QString, QString> &serials, bool nodeKept)
{
    const auto sameness = [&](const QString &name) {
        return Platform::sameDevice(port, identity.serialNumber, name, serials.value(deviceOf(name)));
    };
    // A dongle of another name is another dongle.
    const auto ofItsKind = [&identity](const DongleProbeInfo &info) {
        return !identity.reported || info.dongleName == identity.report.dongleName;
    };
    Choice choice;
    QString underItsName;
    QStringList bySerial;
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        if (Platform::isSamePort(port, it.key())) {
            if (sameness(it.key()) == Platform::Sameness::Same)
                underItsName = it.key();
            continue;
        }
        switch (sameness(it.key())) {
        case Platform::Sameness::Same:
            bySerial << it.key();
            break;
        case Platform::Sameness::Unknown:
            if (ofItsKind(it.value()))
                choice.candidates << it.key();
            break;
        case Platform::Sameness::Other:
            break;
        }
    }
    if (!underItsName.isEmpty()) {
        // Its serial number, or its node unchanged, shows it; else the name
        // came back on a node of its own and is one of its kind among others.
        const bool bySerialNumber = !identity.serialNumber.isEmpty()
                                    && serials.value(deviceOf(underItsName)) == identity.serialNumber;
        if (bySerialNumber || nodeKept || (choice.candidates.isEmpty() && bySerial.isEmpty())) {
            choice.port = underItsName;
            choice.candidates.clear();
            return choice;
        }
        choice.candidates.prepend(underItsName);
    }
    if (bySerial.size() == 1 && underItsName.isEmpty()) {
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
    m_held = UnavailablePort();
    const QString device = deviceOf(m_port);
    if (m_probe) {
        m_serials.clear();
        for (const Platform::PortInfo &info : m_probe->listedPortInfo())
            m_serials.insert(deviceOf(info.portName), info.serialNumber);
        m_asked = m_probe->askedPorts();
        for (const DongleProbeResult &result : m_probe->getResults())
            m_heard.insert(result.portName, result.info);
        for (const UnavailablePort &port : m_probe->getUnavailablePorts()) {
            m_unavailable << deviceOf(port.portName);
            // Its own port taken meanwhile: the user should know by whom.
            if (deviceOf(port.portName) == device) {
                m_held = port;
                m_logger->log(CSelectDongleDialog::unavailableLine(port) + QStringLiteral(" (") + port.reason
                                  + QLatin1Char(')'),
                              LogLevel::Warn);
            }
        }
    }
    const bool nodeKept = m_identity.node.valid
                          && Platform::deviceIdentity(Platform::SerialPort::devicePath(m_port)) == m_identity.node;
    const Choice choice = choose(m_port, m_identity, m_heard, m_serials, nodeKept);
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
        m_candidates.clear();
        if (!port.isEmpty())
            m_reopened.insert(deviceOf(port), m_heard.value(port));
        if (deviceOf(m_link->getPortName()) != device)
            m_logger->log(QStringLiteral("%1 came back on %2 after the firmware download.")
                              .arg(m_heard.value(port).dongleName, m_link->getPortName()),
                          LogLevel::Info);
        return Step::Reopened;
    }
    // A dongle answers under its name, and others of its kind elsewhere:
    // waiting longer tells no more.
    for (const QString &candidate : qAsConst(m_candidates)) {
        if (deviceOf(candidate) == device)
            return Step::Choose;
    }

    // A dongle slow to start is waited for: until the attempts are used its
    // port gets nothing but the probe.
    ++m_attempts;
    m_logger->log(QStringLiteral("Waiting for the dongle to come back on %1 after the firmware download (attempt %2 "
                                 "of %3).")
                      .arg(m_port)
                      .arg(m_attempts)
                      .arg(Attempts),
                  LogLevel::Warn);
    if (m_attempts >= Attempts)
        return endOfAttempts();
    startProbe();
    return Step::Waiting;
}

FirmwareReconnect::Step FirmwareReconnect::endOfAttempts() const
{
    if (!m_held.portName.isEmpty())
        return Step::Held;
    // Opened, asked and silent or speaking otherwise every time: no dongle is
    // there, and nothing but the probe went to it.
    const QString device = deviceOf(m_port);
    bool asked = false;
    for (const QString &port : m_asked)
        asked = asked || deviceOf(port) == device;
    bool heard = false;
    for (auto it = m_heard.cbegin(); it != m_heard.cend(); ++it)
        heard = heard || deviceOf(it.key()) == device;
    if (asked && !heard && QFileInfo::exists(device) && !m_unavailable.contains(device))
        return Step::NoDongle;
    return m_candidates.isEmpty() ? Step::GaveUp : Step::Choose;
}
