/*
 * Watches the name of a lost port on a timer: each look reads the identity of the device node
 * under the name, starts the probe count again when that identity changes, and emits sig_probeDue
 * once a probe is due. The prober reports back through asked() and answered(). lookFor() sets the
 * name, and resume() starts the timer only while a name is set and nothing has answered.
 */
#include "lostportlook.h"

#include "serialport.h"

LostPortLook::LostPortLook(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(m_timings.lookMs);
    connect(&m_timer, &QTimer::timeout, this, &LostPortLook::look);
}

void LostPortLook::setTimings(const Timings &timings)
{
    m_timings = timings;
    m_timer.setInterval(timings.lookMs);
}

void LostPortLook::lookFor(const QString &port)
{
    m_port = port;
    m_seen = Platform::deviceIdentity(Platform::SerialPort::devicePath(port));
    m_asked = 0;
    m_lastAsked.invalidate();
    m_answered = false;
}

void LostPortLook::forget()
{
    m_port.clear();
    m_timer.stop();
}

void LostPortLook::resume()
{
    if (!m_port.isEmpty() && !m_answered)
        m_timer.start();
}

void LostPortLook::pause()
{
    m_timer.stop();
}

void LostPortLook::asked()
{
    // A name that leads nowhere was not asked.
    if (m_port.isEmpty() || !Platform::deviceIdentity(Platform::SerialPort::devicePath(m_port)).valid)
        return;
    ++m_asked;
    m_lastAsked.start();
}

void LostPortLook::answered()
{
    m_answered = true;
    m_timer.stop();
}

bool LostPortLook::resting() const
{
    return m_port.isEmpty() || m_answered || m_asked >= m_timings.probes;
}

void LostPortLook::look()
{
    ++m_looks;
    const Platform::DeviceIdentity seen = Platform::deviceIdentity(Platform::SerialPort::devicePath(m_port));
    if (seen != m_seen) {
        // Another device, or none: what the one before was asked counts no more.
        m_seen = seen;
        m_asked = 0;
        m_lastAsked.invalidate();
    }
    if (!seen.valid || resting())
        return;
    // The wait doubles with each probe: with firstRetryMs 1000, the second probe comes 1000 ms
    // after the first, the third 2000 ms after the second and the fourth 4000 ms after the third.
    // m_asked is at least 1 whenever m_lastAsked is valid, so the shift is never negative.
    if (m_lastAsked.isValid() && m_lastAsked.elapsed() < qint64(m_timings.firstRetryMs) << (m_asked - 1))
        return;
    emit sig_probeDue(m_port);
}
