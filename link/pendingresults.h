#pragma once

#include "heardtimer.h"
#include "pagewire.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

// The results a page waits for, in one place for every page. A result or
// event of the dongle ("DD") carries no request number, only what it names (a
// BIG, a stream handle, an advertising set, a channel), so a page keeps its
// requests per command and per what they name: a key.
//
// A request waits as long as the link waits for an acknowledgement
// (CMsg::setAnswerWait): from when its command is accepted (or its
// acknowledgement could not be attributed), or from when it is sent for a
// command the dongle does not acknowledge, and on the dongle's clock as the
// link's wait is (HeardTimer): a result that came in time and still waits to
// be delivered is its answer. A refusal ends it: no result comes.
// A lost acknowledgement gives it up, as does a wait that runs out (then a
// line says the dongle did not answer in time). A give-up is a doubt, not a
// fact: the result may still come, and for a while (LateAnswerMs after the
// latest give-up of its command and key) it is taken as the late answer of
// the request, for what it says. The give-ups of one command and key are one
// count, so a crowd of them never crowds out another's; past MaxGivenUpKeys
// keys of one command, that command's oldest are forgotten. A result that
// answers no request (a repeat, a stray, one for something gone meanwhile) is
// the page's to drop.
class PendingResults
{
public:
    // What a result is to the page.
    enum class Answer {
        Request,   // the answer to a request the page still waits on
        Late,      // the answer to a request given up: what it names is as it says
        Abandoned, // owed to a request the page gave up itself (its row went): consumed,
                   // never taken for a later one
        None       // answers no request: a repeat or a stray
    };
    // How long after a give-up its result is still taken as its answer.
    static constexpr int LateAnswerMs = AcknowledgementMatcher::LateAnswerMs;
    // Keys of one command whose given-up requests are remembered.
    static constexpr int MaxGivenUpKeys = 64;

    // A request of `command` for `key` was given up.
    using GivenUp = std::function<void(const QString &command, quint64 key)>;
    // What a key names in the give-up line ("BIG 3"); the line names no key
    // when this gives an empty text.
    using Subject = std::function<QString(const QString &command, quint64 key)>;

    // The page's wire: its link's answer wait and its log.
    explicit PendingResults(const PageWire &wire);
    PendingResults(const PendingResults &) = delete;
    PendingResults &operator=(const PendingResults &) = delete;

    void setSubject(Subject subject) { m_subject = std::move(subject); }
    // Told after the give-up (and its line, when the wait ran out).
    void setGivenUp(GivenUp givenUp) { m_givenUp = std::move(givenUp); }

    // Sends `command` through `wire` (the page's, or a dialog's of the same
    // link), then awaits one result for each key; false, and nothing
    // awaited, when the command did not leave. Its acknowledgement is logged
    // as the wire logs it, then handed to `answer`'s handler, if any, as long
    // as the handler's context lives; a loss is not logged by the wire (the
    // link's line says it).
    bool send(const PageWire &wire, const QString &command, const QList<quint64> &keys,
              const PageWire::Values &fields, const PageWire::Answer &answer = PageWire::Answer());
    // A request another part sent (a dialog's answer to the peer): its result
    // is awaited from now.
    void await(const QString &command, quint64 key);

    // A result of `command` for `key` came: what it answers, which is then answered.
    Answer take(const QString &command, quint64 key);
    // Some request of `command` still awaits its result.
    bool awaits(const QString &command) const;
    bool awaits(const QString &command, quint64 key) const;
    // A result of `command` for `key` would be taken: a request awaits it or
    // was given up lately.
    bool expects(const QString &command, quint64 key) const;
    // The requests of `command` for `key` are given up by the page (what they
    // named has gone); the results they still owe are consumed when they come.
    void abandon(const QString &command, quint64 key);
    // What the requests of `command` for `key` asked for has ended otherwise
    // (an event named it gone): their results are awaited no more.
    void forget(const QString &command, quint64 key);
    // Nothing sent so far will be answered (the dongle reset).
    void clear();

private:
    // One request's result still to come.
    struct Owed
    {
        QString command;
        quint64 key = 0;
        quint64 request = 0;
        qint64 dueMs = -1; // -1: its acknowledgement has not come yet
        bool abandoned = false;
    };
    // The given-up requests of one command and key whose results may still come.
    struct GivenUpOwed
    {
        QString command;
        quint64 key = 0;
        qint64 untilMs = 0; // LateAnswerMs after the latest give-up
        int late = 0;
        int abandoned = 0;
    };

    void acknowledged(quint64 request, const PageWire::Acknowledgement &acknowledgement);
    // Moves the requests that match to the given-up ones; told as `ran out` says.
    void giveUp(const std::function<bool(const Owed &)> &which, bool ranOut);
    void expire();
    void schedule();
    void forgetOldGivenUp(qint64 nowMs);
    void rememberGivenUp(const Owed &owed, qint64 nowMs);
    std::deque<GivenUpOwed>::iterator givenUpOf(const QString &command, quint64 key);

    PageWire m_wire;
    Subject m_subject;
    GivenUp m_givenUp;
    // In the order the requests were sent.
    std::deque<Owed> m_owed;
    // The one given up last at the back.
    std::deque<GivenUpOwed> m_givenUpOwed;
    quint64 m_lastRequest = 0;
    // Also what the wait's answers are handed to: they come while this lives.
    HeardTimer m_timer;
};
