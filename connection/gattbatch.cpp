/*
 * Tracks one running GATT batch: its kind, a serial number changed at each begin and finish, and a
 * watchdog restarted on every request and answer.
 */
#include "gattbatch.h"

GattBatch::GattBatch(CMsg *link, int timeoutMs, std::function<void()> onSilence)
    : m_watchdog(link)
{
    m_watchdog.setInterval(timeoutMs);
    // The running check keeps a time-out that comes after finish from calling onSilence.
    QObject::connect(&m_watchdog, &HeardTimer::timeout, &m_watchdog, [this, onSilence = std::move(onSilence)] {
        if (isRunning())
            onSilence();
    });
}

void GattBatch::begin(Kind kind)
{
    m_kind = kind;
    ++m_serial;
    m_watchdog.start();
}

void GattBatch::continueAs(Kind kind)
{
    m_kind = kind;
}

void GattBatch::finish()
{
    m_kind = None;
    ++m_serial;
    m_watchdog.stop();
}

void GattBatch::requestSent(const QString &command)
{
    m_command = command;
    heard();
}

void GattBatch::heard()
{
    if (isRunning())
        m_watchdog.start();
}
