#include "sendhold.h"

#include <QThread>

#include <utility>

namespace {
std::shared_ptr<SendHold> &openHold()
{
    static std::shared_ptr<SendHold> hold;
    return hold;
}

// The event loop the open hold was opened in.
int &openLevel()
{
    static int level = 0;
    return level;
}

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}
} // namespace

SendHold::SendHold(Ended ended)
    : m_onEnded(std::move(ended))
{
}

std::shared_ptr<SendHold> SendHold::current()
{
    return openHold();
}

std::shared_ptr<SendHold::Ticket> SendHold::take(const QString &command)
{
    const std::shared_ptr<SendHold> hold = openHold();
    // A box or dialog the slot runs lets everything else go on meanwhile (a
    // reset's queries, another page's commands): what is sent in its event
    // loop is not the click's.
    if (!hold || hold->m_ended || loopLevel() != openLevel())
        return nullptr;
    return std::make_shared<Ticket>(hold, command);
}

void SendHold::settle()
{
    if (m_ended || m_open > 0 || !m_waitingFor.isEmpty())
        return;
    m_ended = true;
    // The owner may go with the hold it is told of.
    const Ended ended = std::move(m_onEnded);
    m_onEnded = nullptr;
    if (ended)
        ended();
}

SendHold::Ticket::Ticket(std::shared_ptr<SendHold> hold, const QString &command)
    : m_hold(std::move(hold))
    , m_command(command)
{
    if (m_hold)
        m_hold->m_waitingFor.append(m_command);
}

SendHold::Ticket::~Ticket()
{
    giveBack();
}

void SendHold::Ticket::giveBack()
{
    if (!m_hold)
        return;
    const std::shared_ptr<SendHold> hold = std::move(m_hold);
    m_hold.reset();
    hold->m_waitingFor.removeOne(m_command);
    hold->settle();
}

SendHold::Scope::Scope(std::shared_ptr<SendHold> hold)
    : m_hold(std::move(hold))
    , m_previous(openHold())
    , m_previousLevel(openLevel())
{
    // A null scope closes the open hold for a while: what an unrelated
    // acknowledgement's handler sends is not the click's.
    openHold() = m_hold;
    openLevel() = loopLevel();
    if (m_hold)
        ++m_hold->m_open;
}

SendHold::Scope::~Scope()
{
    openHold() = m_previous;
    openLevel() = m_previousLevel;
    if (!m_hold)
        return;
    --m_hold->m_open;
    m_hold->settle();
}
