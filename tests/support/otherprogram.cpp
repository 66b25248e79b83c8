/*
 * Starts the portholder helper in the chosen mode and reads its first line to learn whether it
 * holds the device; for a pseudo-terminal that line also names the port. release closes the
 * helper's standard input so it lets go and exits, while kill ends it at once.
 */
#include "otherprogram.h"

namespace {
const char *modeName(OtherProgram::Hold hold)
{
    switch (hold) {
    case OtherProgram::Plain:
        return "plain";
    case OtherProgram::Exclusive:
        return "exclusive";
    case OtherProgram::Flock:
        return "flock";
    case OtherProgram::QtSerialPort:
        return "qt";
    case OtherProgram::LockFileOnly:
        return "lockfile";
    case OtherProgram::PseudoTerminal:
        return "pty";
    }
    return "";
}
} // namespace

OtherProgram::OtherProgram(Hold hold, const QString &devicePath)
    : m_devicePath(devicePath)
{
    m_process.setProgram(QStringLiteral(VANTORA_PORTHOLDER));
    QStringList arguments{QString::fromLatin1(modeName(hold))};
    // The helper takes "pty" with no path and every other mode with exactly one.
    if (hold != PseudoTerminal)
        arguments << devicePath;
    m_process.setArguments(arguments);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_failure = m_process.errorString();
        return;
    }
    // Waits until a whole line is there or the helper has ended, up to 10 s per wait.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(10000);
    const QByteArray said = m_process.readLine().trimmed();
    m_holding = said == "held" || said.startsWith("held ");
    if (hold == PseudoTerminal && m_holding)
        m_devicePath = QString::fromLocal8Bit(said.mid(5));
    if (!m_holding)
        m_failure = QString::fromLocal8Bit(m_process.readAllStandardError());
}

OtherProgram::~OtherProgram()
{
    // A helper already released or killed is not waited for again.
    if (m_process.state() != QProcess::NotRunning)
        release();
}

bool OtherProgram::release()
{
    m_process.closeWriteChannel();
    const bool ended = m_process.waitForFinished(10000);
    m_holding = false;
    // True only for a normal exit with code 0.
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool OtherProgram::kill()
{
    m_process.kill();
    // Reaped here: a zombie would still count as a live holder of its lock file.
    const bool ended = m_process.waitForFinished(10000);
    m_holding = false;
    return ended;
}
