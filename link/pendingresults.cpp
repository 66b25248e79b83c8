/*
 * Tracks, per command and key, the dongle results a page still waits for, and decides what each
 * arriving result answers. send wraps the page's acknowledgement handler so that acknowledged()
 * starts each request's deadline, drops it on refusal or gives it up on loss; await starts a
 * deadline at once. schedule keeps the one HeardTimer at the earliest deadline, and expire gives
 * up every request whose deadline the dongle's clock has passed, moving it to a time-limited
 * given-up list. take consumes an owed request first, then a given-up count, so a late result is
 * still classified rather than lost.
 */
#include "pendingresults.h"

#include "logger.h"
#include "uplinkbatch.h"

#include <algorithm>

PendingResults::PendingResults(const PageWire &wire)
    : m_wire(wire)
    , m_timer(wire.link())
{
    // The timer is also the connection's context, so the timeout stops reaching expire once this
    // object and its timer are destroyed.
    QObject::connect(&m_timer, &HeardTimer::timeout, &m_timer, [this] { expire(); });
}

bool PendingResults::send(const PageWire &wire, const QString &command, const QList<quint64> &keys,
                          const PageWire::Values &fields, const PageWire::Answer &answer)
{
    // Only stored in m_lastRequest after the wire accepts the command, so a failed send uses up no
    // number.
    const quint64 request = m_lastRequest + 1;
    // Handed to this object's timer, so the wait hears its answer however
    // long the part that sent it lives; the page's handler only while its
    // own context does.
    const QPointer<HeardTimer> alive(&m_timer);
    const QPointer<QObject> pageContext = answer.m_context;
    const PageWire::Answer::Handler pageHandler = answer.m_handler;
    PageWire::Answer waiting(&m_timer, [this, alive, request, pageContext,
                                        pageHandler](const PageWire::Acknowledgement &acknowledgement) {
        // The handler outlives nothing it touches: if this object has gone, alive is null and only
        // the page's handler may still run.
        if (alive)
            acknowledged(request, acknowledgement);
        if (pageHandler && pageContext)
            pageHandler(acknowledgement);
    });
    waiting.m_what = answer.m_what;
    waiting.m_withSuccess = answer.m_withSuccess;
    waiting.m_completeResult = answer.m_completeResult;
    // The link's line says it; the give-up is this object's to tell the page.
    waiting.m_quietLoss = true;
    if (!wire.send(command, fields, {}, waiting))
        return false;
    m_lastRequest = request;
    // Acknowledged commands get -1 and wait for acknowledged() to start their deadline; others
    // start now, e.g. clock 10000 ms with a 2000 ms wait gives due 12000.
    const qint64 due = wire.acknowledges(command) ? -1 : uplinkClockMs() + m_wire.answerWait();
    // Every key shares one request number, so a single acknowledgement settles all of them; with
    // no keys nothing is awaited, yet true is still returned.
    for (quint64 key : keys)
        m_owed.push_back(Owed{command, key, request, due, false});
    // Entries still at -1 do not affect the timer, so scheduling is needed only for a real
    // deadline.
    if (due >= 0)
        schedule();
    return true;
}

void PendingResults::await(const QString &command, quint64 key)
{
    // Numbered from the same counter as send, so request numbers never collide between the two.
    m_owed.push_back(Owed{command, key, ++m_lastRequest, uplinkClockMs() + m_wire.answerWait(), false});
    schedule();
}

void PendingResults::acknowledged(quint64 request, const PageWire::Acknowledgement &acknowledgement)
{
    if (acknowledgement.isLost()) {
        // A loss gives up without the warning line, but the give-up is still remembered and
        // m_givenUp is still told.
        giveUp([request](const Owed &owed) { return owed.request == request; }, false);
        return;
    }
    if (acknowledgement.failed()) {
        // A refused command brings no result.
        m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(),
                                    [request](const Owed &owed) { return owed.request == request; }),
                     m_owed.end());
        schedule();
        return;
    }
    // Accepted, or not known to be refused: the result decides.
    const qint64 due = uplinkClockMs() + m_wire.answerWait();
    for (Owed &owed : m_owed) {
        if (owed.request == request)
            owed.dueMs = due;
    }
    schedule();
}

void PendingResults::giveUp(const std::function<bool(const Owed &)> &which, bool ranOut)
{
    const qint64 now = uplinkClockMs();
    // Expired records are dropped first, so a stale record is never extended by this give-up.
    forgetOldGivenUp(now);
    QList<Owed> givenUp;
    for (auto owed = m_owed.begin(); owed != m_owed.end();) {
        if (!which(*owed)) {
            ++owed;
            continue;
        }
        // Copied before erasing, since erase invalidates the entry; erase returns the next one to
        // test.
        givenUp << *owed;
        rememberGivenUp(*owed, now);
        owed = m_owed.erase(owed);
    }
    schedule();

    const QString seconds = QString::number(m_wire.answerWait() / 1000.0);
    const QPointer<HeardTimer> alive(&m_timer);
    // Told after the state is settled: a page may run a box, in which it or
    // this object may go.
    for (const Owed &owed : qAsConst(givenUp)) {
        // Requests the page abandoned are recorded but never reported: the page already knows.
        if (owed.abandoned)
            continue;
        if (ranOut) {
            const QString subject = m_subject ? m_subject(owed.command, owed.key) : QString();
            const QString what = subject.isEmpty() ? owed.command : QStringLiteral("%1 (%2)").arg(owed.command, subject);
            m_wire.log(QStringLiteral("The dongle did not answer %1 within %2 s; its result is no longer waited for.")
                           .arg(what, seconds),
                       LogLevel::Warn);
        }
        if (m_givenUp)
            m_givenUp(owed.command, owed.key);
        // m_givenUp may destroy this object; stop before touching any member again.
        if (!alive)
            return;
    }
}

void PendingResults::expire()
{
    // A request due later than what the dongle is heard up to may have its
    // result among the frames still on their way.
    const qint64 heard = m_timer.heardUpToMs();
    // Entries still awaiting acknowledgement (-1) are never expired, and the deadline is compared
    // to the dongle's heard clock: due 12000 with heard 11900 stays owed.
    giveUp([heard](const Owed &owed) { return owed.dueMs >= 0 && owed.dueMs <= heard; }, true);
}

void PendingResults::schedule()
{
    qint64 due = -1;
    for (const Owed &owed : m_owed) {
        // Picks the smallest non-negative deadline; with none the timer is stopped.
        if (owed.dueMs >= 0 && (due < 0 || owed.dueMs < due))
            due = owed.dueMs;
    }
    if (due < 0) {
        m_timer.stop();
        return;
    }
    m_timer.startAt(due);
}

void PendingResults::forgetOldGivenUp(qint64 nowMs)
{
    // Records are appended in give-up order with the same LateAnswerMs offset, so the first
    // unexpired front ends the loop.
    while (!m_givenUpOwed.empty() && m_givenUpOwed.front().untilMs <= nowMs)
        m_givenUpOwed.pop_front();
}

std::deque<PendingResults::GivenUpOwed>::iterator PendingResults::givenUpOf(const QString &command, quint64 key)
{
    return std::find_if(m_givenUpOwed.begin(), m_givenUpOwed.end(),
                        [&](const GivenUpOwed &one) { return one.key == key && one.command == command; });
}

void PendingResults::rememberGivenUp(const Owed &owed, qint64 nowMs)
{
    GivenUpOwed record{owed.command, owed.key, nowMs + LateAnswerMs, 0, 0};
    const auto known = givenUpOf(owed.command, owed.key);
    if (known != m_givenUpOwed.end()) {
        // An existing record keeps its counts but gets a new expiry and moves to the back.
        record = *known;
        record.untilMs = nowMs + LateAnswerMs;
        m_givenUpOwed.erase(known);
    }
    ++(owed.abandoned ? record.abandoned : record.late);
    // Kept in the order of the latest give-up, so the oldest expire first.
    m_givenUpOwed.push_back(record);
    const auto sameCommand = [&owed](const GivenUpOwed &one) { return one.command == owed.command; };
    // Beyond MaxGivenUpKeys records of this command, the frontmost one (given up longest ago) is
    // dropped, e.g. the 65th key evicts the oldest.
    if (std::count_if(m_givenUpOwed.cbegin(), m_givenUpOwed.cend(), sameCommand) > MaxGivenUpKeys)
        m_givenUpOwed.erase(std::find_if(m_givenUpOwed.begin(), m_givenUpOwed.end(), sameCommand));
}

PendingResults::Answer PendingResults::take(const QString &command, quint64 key)
{
    // First match in send order, so the oldest request of a command and key is answered first.
    const auto owed = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed &one) {
        return one.key == key && one.command == command;
    });
    if (owed != m_owed.end()) {
        const bool abandoned = owed->abandoned;
        m_owed.erase(owed);
        schedule();
        return abandoned ? Answer::Abandoned : Answer::Request;
    }
    forgetOldGivenUp(uplinkClockMs());
    const auto givenUp = givenUpOf(command, key);
    if (givenUp == m_givenUpOwed.end())
        return Answer::None;
    // A result owed to something gone is never acted on, so those go first.
    const bool abandoned = givenUp->abandoned > 0;
    // With abandoned 1 and late 2, takes return Abandoned, Late, Late, and the record is then
    // erased.
    --(abandoned ? givenUp->abandoned : givenUp->late);
    if (givenUp->abandoned == 0 && givenUp->late == 0)
        m_givenUpOwed.erase(givenUp);
    return abandoned ? Answer::Abandoned : Answer::Late;
}

bool PendingResults::awaits(const QString &command) const
{
    return std::any_of(m_owed.cbegin(), m_owed.cend(),
                       [&](const Owed &owed) { return !owed.abandoned && owed.command == command; });
}

bool PendingResults::awaits(const QString &command, quint64 key) const
{
    return std::any_of(m_owed.cbegin(), m_owed.cend(), [&](const Owed &owed) {
        return !owed.abandoned && owed.key == key && owed.command == command;
    });
}

bool PendingResults::expects(const QString &command, quint64 key) const
{
    const qint64 now = uplinkClockMs();
    // Abandoned counts are left out: take would consume their result, but the page is not meant to
    // act on it.
    return awaits(command, key)
           || std::any_of(m_givenUpOwed.cbegin(), m_givenUpOwed.cend(), [&](const GivenUpOwed &owed) {
                  return owed.late > 0 && owed.untilMs > now && owed.key == key && owed.command == command;
              });
}

void PendingResults::abandon(const QString &command, quint64 key)
{
    for (Owed &owed : m_owed) {
        if (owed.key == key && owed.command == command)
            owed.abandoned = true;
    }
    for (GivenUpOwed &owed : m_givenUpOwed) {
        if (owed.key == key && owed.command == command) {
            // Late counts become abandoned, so results still coming for this key are consumed
            // without being acted on.
            owed.abandoned += owed.late;
            owed.late = 0;
        }
    }
}

void PendingResults::forget(const QString &command, quint64 key)
{
    // Generic so one test serves both Owed and GivenUpOwed.
    const auto matches = [&](const auto &owed) { return owed.key == key && owed.command == command; };
    m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(), matches), m_owed.end());
    m_givenUpOwed.erase(std::remove_if(m_givenUpOwed.begin(), m_givenUpOwed.end(), matches), m_givenUpOwed.end());
    schedule();
}

void PendingResults::clear()
{
    m_owed.clear();
    m_givenUpOwed.clear();
    // Nothing is owed any more, so the timer is stopped directly instead of via schedule.
    m_timer.stop();
}
