#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The commands one user action sends, followed to their acknowledgements. A
// hold is open while a click's slot runs (SendHold::Scope); every command a
// page's wire sends meanwhile that waits for an acknowledgement is the hold's,
// and so is every command sent by the handler of such an acknowledgement (a
// step that follows the last); not what is sent in an event loop the slot
// runs (a box, a dialog), where anything else may send too. The hold ends once none of them waits any
// more: acknowledged, refused, lost, or forgotten with the link (a reset, the
// port gone). A click that sent nothing ends it as the slot returns.
class SendHold
{
public:
    using Ended = std::function<void()>;

    // One command of the hold, waiting for its acknowledgement; given back
    // once, when the acknowledgement has been handled or the command is no
    // longer waited for (the matcher dropped its handler).
    class Ticket
    {
    public:
        Ticket(std::shared_ptr<SendHold> hold, const QString &command);
        ~Ticket();
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        void giveBack();
        const std::shared_ptr<SendHold> &hold() const { return m_hold; }

    private:
        std::shared_ptr<SendHold> m_hold;
        QString m_command;
    };

    // While it lives, commands sent are `hold`'s (nobody's when null); the
    // hold open before it is open again after it.
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<SendHold> hold);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<SendHold> m_hold;
        std::shared_ptr<SendHold> m_previous;
        int m_previousLevel;
    };

    // `ended` runs once, when the hold ends.
    explicit SendHold(Ended ended);

    // The hold open now, if any (GUI thread).
    static std::shared_ptr<SendHold> current();
    // The command `command` (its catalogue name) of the open hold, if one is
    // open, waits for its acknowledgement.
    static std::shared_ptr<Ticket> take(const QString &command);

    // Commands of the hold still waiting for their acknowledgement.
    int waiting() const { return int(m_waitingFor.size()); }
    // Their names, in the order they were sent.
    const QStringList &waitingFor() const { return m_waitingFor; }
    bool ended() const { return m_ended; }

private:
    void settle();

    Ended m_onEnded;
    QStringList m_waitingFor;
    int m_open = 0;
    bool m_ended = false;
};
