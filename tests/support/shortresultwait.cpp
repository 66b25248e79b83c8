/*
 * A logger that, on the first status line whose frame text starts with the watched head, cuts the
 * link's answer wait once, from the generous value install() sets to the short one.
 */
#include "shortresultwait.h"

#include "cmsg.h"
#include "logmanager.h"

#include <QRegularExpression>

// The head is bb followed by layer and opcode as two lowercase hex digits each: layer 0x06 and
// opcode 0x07 give bb0607.
ShortResultWait::ShortResultWait(CMsg *link, quint8 layer, quint8 opcode, int shortMs)
    : Logger(QStringLiteral("short result wait %1%2").arg(layer).arg(opcode), LogLevel::Dongle, TypeDummy)
    , m_link(link)
    , m_frameHead(QStringLiteral("bb%1%2")
                      .arg(layer, 2, 16, QLatin1Char('0'))
                      .arg(opcode, 2, 16, QLatin1Char('0')))
    , m_shortMs(shortMs)
{
}

ShortResultWait *ShortResultWait::install(CMsg *link, LogManager *logs, quint8 layer, quint8 opcode, int shortMs)
{
    auto *cut = new ShortResultWait(link, layer, opcode, shortMs);
    link->setAnswerWait(GenerousWaitMs);
    logs->addLogger(cut);
    return cut;
}

void ShortResultWait::log(const QString &text, int)
{
    // "[SDKProc] bb0607010000", "[lastCompleteProc] ...": an acknowledgement handed to a page.
    static const QRegularExpression statusLine(QStringLiteral("^\\[(last)?(SDK|complete|Complete)Proc\\] (\\w+)$"));
    // Once cut, or with the link gone, lines are ignored.
    if (m_cut || !m_link)
        return;
    const QRegularExpressionMatch match = statusLine.match(text);
    if (!match.hasMatch() || !match.captured(3).startsWith(m_frameHead))
        return;
    m_cut = true;
    m_link->setAnswerWait(m_shortMs);
}
