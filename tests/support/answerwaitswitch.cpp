/*
 * Builds one-shot log listeners that change a link's answer wait. Each listener is registered with
 * a log manager and tests every logged line against its trigger. On the first match it sets the
 * link's wait once and ignores every later line. The two ready-made setups order their steps so
 * that the generous wait and the short wait each cover the span the header describes.
 */
#include "answerwaitswitch.h"

#include "cmsg.h"
#include "logmanager.h"

#include <QRegularExpression>

AnswerWaitSwitch::AnswerWaitSwitch(CMsg *link, Trigger when, int waitMs)
    : Logger(QStringLiteral("answer wait switch %1").arg(quintptr(this), 0, 16), LogLevel::Dongle, TypeDummy)
    , m_link(link)
    , m_when(std::move(when))
    , m_waitMs(waitMs)
{
}

AnswerWaitSwitch *AnswerWaitSwitch::install(CMsg *link, LogManager *logs, Trigger when, int waitMs)
{
    auto *sw = new AnswerWaitSwitch(link, std::move(when), waitMs);
    logs->addLogger(sw);
    return sw;
}

AnswerWaitSwitch *AnswerWaitSwitch::shortResultWait(CMsg *link, LogManager *logs, quint8 layer, quint8 opcode,
                                                    int shortMs)
{
    // The generous wait is set before installing, so every answer up to the acknowledgement is
    // waited for long.
    link->setAnswerWait(GenerousWaitMs);
    return install(link, logs, acknowledgementOf(layer, opcode), shortMs);
}

AnswerWaitSwitch *AnswerWaitSwitch::shortUntilGivenUp(CMsg *link, LogManager *logs, int shortMs)
{
    // The link's line comes before the pages hear of the give-up.
    AnswerWaitSwitch *sw =
        install(link, logs, lineStartingWith(QStringLiteral("No acknowledgement came for ")), GenerousWaitMs);
    // The short wait starts only once the switch is listening, so the give-up line that restores
    // the generous wait cannot go unheard.
    link->setAnswerWait(shortMs);
    return sw;
}

AnswerWaitSwitch::Trigger AnswerWaitSwitch::acknowledgementOf(quint8 layer, quint8 opcode)
{
    // "[SDKProc] bb0607010000", "[lastCompleteProc] ...", as CCommand logs it.
    const QRegularExpression statusLine(
        QStringLiteral("^\\[(last)?(SDK|complete|Complete)Proc\\] bb%1%2")
            .arg(layer, 2, 16, QLatin1Char('0'))
            .arg(opcode, 2, 16, QLatin1Char('0')));
    return [statusLine](const QString &line) { return statusLine.match(line).hasMatch(); };
}

AnswerWaitSwitch::Trigger AnswerWaitSwitch::lineStartingWith(const QString &head)
{
    return [head](const QString &line) { return line.startsWith(head); };
}

void AnswerWaitSwitch::log(const QString &text, int)
{
    // A link that has since been destroyed leaves the QPointer null, and the switch then changes
    // nothing.
    if (m_switched || !m_link || !m_when(text))
        return;
    m_switched = true;
    m_link->setAnswerWait(m_waitMs);
}
