/*
 * Pairs each acknowledgement with the command it answers. queued() records command frames whose ID
 * has an acknowledgement in the uplink catalogue. left() stamps when they leave. take() hands an
 * acknowledgement to the oldest departed command of its ID, or else to a listener, and expire()
 * gives up commands whose wait has run out. Pages attach handlers through claimNewest(), or drop
 * entries through releaseNewest(). Given-up IDs become doubts that mark later answers of that ID
 * as unattributed until LateAnswerMs has passed. Handlers run only after the state they could
 * disturb has been settled.
 */
#include "acknowledgementmatcher.h"

#include "ccfgfileparse.h"
#include "ccommand.h"
#include "logger.h"
#include "logmanager.h"
#include "uplinkheader.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// At most this many distinct command names go into one give-up warning.
constexpr int NamesTold = 5;

// Builds the catalogue key of an ID: the fixed prefix, then layer and opcode as two uppercase hex
// digits each, so 0x0A1F gives "BB@0A@1F".
QString idText(quint16 id)
{
    return QStringLiteral("BB@%1@%2")
        .arg(id >> 8, 2, 16, QLatin1Char('0'))
        .arg(id & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

// A wait below 1 ms is raised to 1, so expire() and nextExpiryMs() never work with a zero or
// negative wait.
AcknowledgementMatcher::AcknowledgementMatcher(LogManager *logger, int answerWaitMs)
    : m_logger(logger)
    , m_answerWaitMs(qMax(1, answerWaitMs))
{
}

// Asks the catalogue only once per ID and caches the answer, true or false, for every later frame
// of that ID.
bool AcknowledgementMatcher::hasAcknowledgement(quint16 id)
{
    auto known = m_acknowledged.constFind(id);
    if (known == m_acknowledged.constEnd())
        known = m_acknowledged.insert(id, CCfgFileParse::instance()->m_uplinkIdToNameMap.contains(idText(id)));
    return *known;
}

QString AcknowledgementMatcher::nameOf(quint16 id)
{
    // Falls back to the key itself when the catalogue has no name, so a log line never shows an
    // empty name.
    const QString name = CCfgFileParse::instance()->m_uplinkIdToNameMap.value(idText(id));
    return name.isEmpty() ? idText(id) : name;
}

void AcknowledgementMatcher::queued(quint64 number, const QByteArray &frame, quint64 lastLeft)
{
    const UplinkHeader header(frame);
    // Frames that are not commands, or whose ID has no acknowledgement in the catalogue, are not
    // tracked at all.
    if (!header.hasType(UplinkHeader::CommandType) || !hasAcknowledgement(header.commandId()))
        return;
    m_entries.push_back(Entry{header.commandId(), number, false, {}, {}, -1});
    // A dongle that answers nothing must not make the list grow for ever.
    int forgotten = 0;
    // Only entries that have already left may be dropped. The loop stops at the first entry still
    // queued, so the list can stay above MaxWaiting while its front has not left.
    while (int(m_entries.size()) > MaxWaiting && m_entries.front().number <= lastLeft) {
        // Its answer may still come, claimed or not: a doubt like any give-up.
        m_crowdedOut.push_back(std::move(m_entries.front()));
        m_entries.pop_front();
        ++forgotten;
    }
    // The warning is given once per overflow spell; take() clears the flag as soon as an answer is
    // matched again.
    if (forgotten > 0 && !m_overflowTold) {
        m_overflowTold = true;
        log(QStringLiteral("The dongle has left more than %1 commands unanswered; the oldest are no longer waited for.")
                .arg(MaxWaiting),
            LogLevel::Warn);
    }
}

void AcknowledgementMatcher::left(quint64 lastLeft, qint64 nowMs)
{
    // Entries are in sending order, so the walk stops at the first one past lastLeft. A stamp once
    // set is kept, so a repeated call does not restart a wait.
    for (Entry &entry : m_entries) {
        if (entry.number > lastLeft)
            break;
        if (entry.leftAtMs < 0)
            entry.leftAtMs = nowMs;
    }
}

bool AcknowledgementMatcher::take(const QByteArray &acknowledgement, quint64 lastLeft, qint64 nowMs)
{
    const UplinkHeader header(acknowledgement);
    if (!header.hasType(UplinkHeader::AcknowledgementType))
        return false;
    const quint16 id = header.commandId();
    // Expired doubts are dropped first, so an answer that arrives after LateAnswerMs is no longer
    // treated as late.
    forgetOldDoubts(nowMs);
    // Only a command that has left can have been answered; the commands of
    // other IDs before it may still be answered after it.
    auto answered = m_entries.begin();
    while (answered != m_entries.end() && answered->number <= lastLeft && answered->id != id)
        ++answered;
    // No departed entry of this ID matches. The acknowledgement may be the late answer to a
    // given-up command, which ends one doubt and is logged, and then it goes to a listener if
    // there is one.
    if (answered == m_entries.end() || answered->number > lastLeft) {
        if (endDoubt(id))
            logLate(id, acknowledgement);
        return handToListener(id, acknowledgement);
    }
    m_overflowTold = false;
    // While a doubt of the ID lasts, even a match counts only as Unattributed; the doubt itself is
    // not ended here.
    const Match match = m_doubts.contains(id) ? Match::Unattributed : Match::Answer;
    // The entry is moved out and erased before its handler runs, so a re-entrant take() inside the
    // handler cannot find it again.
    const Entry entry = std::move(*answered);
    m_entries.erase(answered);
    // For an unclaimed entry, returning false lets the link emit the acknowledgement on its layer
    // signals.
    if (!entry.claimed)
        return false;
    ++m_handed;
    // The handler may run a modal box, in which more acknowledgements come
    // and the link may go: nothing of this object is touched after it.
    if (entry.context && entry.handler)
        entry.handler(acknowledgement, match);
    return true;
}

void AcknowledgementMatcher::expire(qint64 heardMs)
{
    std::deque<Entry> givenUp;
    // Crowded-out entries are handed on first, ahead of the timed-out ones, and m_crowdedOut is
    // emptied in the same step.
    givenUp.swap(m_crowdedOut);
    std::deque<Entry> timedOut;
    // The entries that have left come first, in the order they left.
    while (!m_entries.empty() && m_entries.front().leftAtMs >= 0
           && heardMs - m_entries.front().leftAtMs >= m_answerWaitMs) {
        // With a 10000 ms wait, an entry that left at 5000 is given up once heardMs reaches 15000.
        // The loop stops at the first entry that is not yet due or has not left.
        timedOut.push_back(std::move(m_entries.front()));
        m_entries.pop_front();
    }
    // Only timed-out entries are logged here; the crowded-out ones were already announced by the
    // overflow warning in queued().
    if (!timedOut.empty())
        logGivenUp(timedOut);
    for (Entry &entry : timedOut)
        givenUp.push_back(std::move(entry));
    // Every doubt is recorded before any handler runs, because a handler may destroy this object.
    for (const Entry &entry : givenUp)
        doubt(entry.id, heardMs);

    // As in take(): nothing of this object is touched after the first handler.
    for (const Entry &entry : givenUp) {
        // Unclaimed entries are dropped silently, and a handler whose context has been destroyed
        // is skipped.
        if (entry.claimed && entry.context && entry.handler)
            entry.handler(QByteArray(), Match::GivenUp);
    }
}

qint64 AcknowledgementMatcher::nextExpiryMs() const
{
    // Crowded-out entries are due at once, hence 0.
    if (!m_crowdedOut.empty())
        return 0;
    if (m_entries.empty() || m_entries.front().leftAtMs < 0)
        return -1;
    // Only the front is checked, since departed entries come first in the order they left. A front
    // that left at 5000 with a 10000 ms wait gives 15000.
    return m_entries.front().leftAtMs + m_answerWaitMs;
}

void AcknowledgementMatcher::forgetAll()
{
    // Listeners, the catalogue cache and the handed count are kept; pending handlers are dropped
    // without being called.
    m_entries.clear();
    m_crowdedOut.clear();
    m_doubts.clear();
    m_overflowTold = false;
}

void AcknowledgementMatcher::doubt(quint16 id, qint64 nowMs)
{
    // The first give-up of an ID creates its record. Each further give-up adds one to the count
    // and moves the end of the whole ID's doubt to nowMs plus LateAnswerMs.
    Doubt &doubt = m_doubts[id];
    ++doubt.count;
    doubt.untilMs = nowMs + LateAnswerMs;
}

bool AcknowledgementMatcher::endDoubt(quint16 id)
{
    const auto found = m_doubts.find(id);
    if (found == m_doubts.end())
        return false;
    // The record is removed only when its count reaches zero.
    if (--found->count == 0)
        m_doubts.erase(found);
    return true;
}

void AcknowledgementMatcher::forgetOldDoubts(qint64 nowMs)
{
    // Drops whole records, whatever their count, once untilMs has passed.
    for (auto it = m_doubts.begin(); it != m_doubts.end();)
        it = it->untilMs <= nowMs ? m_doubts.erase(it) : std::next(it);
}

int AcknowledgementMatcher::inDoubt() const
{
    int count = 0;
    for (const Doubt &doubt : m_doubts)
        count += doubt.count;
    return count;
}

int AcknowledgementMatcher::inDoubt(quint16 commandId) const
{
    // An ID without a record reads as a default Doubt, whose count is 0.
    return m_doubts.value(commandId).count;
}

AcknowledgementMatcher::Entry *AcknowledgementMatcher::newestUnclaimed(quint16 id)
{
    // Only the newest entry of the ID is examined. If it is already claimed the result is null,
    // even when older unclaimed entries exist. Entries still queued count as well.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->id == id)
            return it->claimed ? nullptr : &*it;
    }
    return nullptr;
}

bool AcknowledgementMatcher::claimNewest(quint16 commandId, QObject *context, Handler handler)
{
    Entry *entry = newestUnclaimed(commandId);
    if (!entry)
        return false;
    entry->claimed = true;
    entry->context = context;
    entry->handler = std::move(handler);
    return true;
}

bool AcknowledgementMatcher::releaseNewest(quint16 commandId)
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->id != commandId)
            continue;
        if (it->claimed)
            return false;
        // std::next(it).base() is the forward iterator to the element that it points to.
        m_entries.erase(std::next(it).base());
        return true;
    }
    return false;
}

void AcknowledgementMatcher::listen(quint16 commandId, QObject *context, Handler handler)
{
    // insert replaces any earlier listener of the same ID.
    m_listeners.insert(commandId, Listener{context, std::move(handler)});
}

bool AcknowledgementMatcher::handToListener(quint16 id, const QByteArray &acknowledgement)
{
    const auto it = m_listeners.constFind(id);
    // A listener whose context has been destroyed is removed on first use, and the acknowledgement
    // is reported as not handed.
    if (it == m_listeners.constEnd() || !it->context) {
        if (it != m_listeners.constEnd())
            m_listeners.erase(it);
        return false;
    }
    // A copy: the handler may run a modal box in which the listener changes.
    const Listener listener = *it;
    ++m_handed;
    listener.handler(acknowledgement, Match::Answer);
    return true;
}

void AcknowledgementMatcher::logGivenUp(const std::deque<Entry> &givenUp) const
{
    QStringList names;
    for (const Entry &entry : givenUp) {
        const QString name = nameOf(entry.id);
        // Names are deduplicated and capped at NamesTold, while the warning still counts every
        // given-up entry.
        if (!names.contains(name) && names.size() < NamesTold)
            names << name;
    }
    // A wait of 10000 ms reads as "10".
    const QString seconds = QString::number(m_answerWaitMs / 1000.0);
    if (givenUp.size() == 1) {
        log(QStringLiteral("No acknowledgement came for %1 within %2 s of sending it; it is taken as lost.")
                .arg(names.first(), seconds),
            LogLevel::Warn);
        return;
    }
    log(QStringLiteral("No acknowledgement came for %1 commands (%2) within %3 s of sending them; they are taken as "
                       "lost.")
            .arg(givenUp.size())
            .arg(names.join(QStringLiteral(", ")), seconds),
        LogLevel::Warn);
}

void AcknowledgementMatcher::logLate(quint16 id, const QByteArray &acknowledgement) const
{
    const std::optional<uchar> status = UplinkHeader(acknowledgement).acknowledgement();
    // No readable status gives "unreadable", 0 gives "accepted", and any other value gives its SDK
    // status name, or the hex fallback from statusText.
    const QString said = !status    ? QStringLiteral("unreadable")
                         : *status == 0 ? QStringLiteral("accepted")
                                        : QStringLiteral("refused: ") + CCommand::statusText("SDK_STATUS_RSP", *status);
    const QString name = nameOf(id);
    log(QStringLiteral("A late acknowledgement of %1 (%2) could not be attributed: it came when no %1 was waiting, "
                       "after one was given up.")
            .arg(name, said),
        LogLevel::Warn);
}

void AcknowledgementMatcher::log(const QString &text, int level) const
{
    // A null logger silences every message.
    if (m_logger)
        m_logger->log(text, level);
}
