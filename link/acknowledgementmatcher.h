#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class LogManager;

// Which command each acknowledgement of one link answers. An acknowledgement
// ("BB layer opcode" and a status) names the command but neither the
// connection nor the page that sent it, and nothing promises that the dongle
// answers its commands in the order they left: a slow command's answer may
// come after the heartbeat's. So every command queued on the link that the
// uplink catalogue gives an acknowledgement waits here, and an
// acknowledgement answers the oldest waiting command of its own ID that has
// left (within one ID the order is all there is to go by). An answer to
// another command says nothing about this one: a command is given up only
// when it has waited for its answer the answer wait (10 s unless set) since it
// left the link, and the log says which. The wait is on the dongle's clock:
// it has run out once the dongle is heard up to its end (CMsg::heardUpToMs),
// so an answer that came in time and still waits to be delivered (a window
// that fell behind) is taken as the answer, never as a late one.
//
// A page that claims a command it has queued gets that command's
// acknowledgement alone, or an empty frame when it was given up; no other page
// hears of it. A command answered at its own pace (once per test packet)
// waits nowhere: its acknowledgements go to whoever listens for its ID, as do
// those that answer no waiting command (one given up, then answered late).
// Acknowledgements nobody claimed or listens for go out on the link's layer
// signals as before.
//
// A give-up is a doubt, not a fact: the answer may still come, and it would
// look like the answer of the next command of its ID. So a given-up command
// is remembered by its ID for a while (LateAnswerMs after the latest give-up
// of the ID); while one is, an acknowledgement of that ID is handed to the
// oldest waiting command as unattributed, never as its answer, and one that
// finds no command waiting is told as a late answer that could not be
// attributed. Each acknowledgement that comes while commands are in doubt may
// be the late one: the first that finds no command waiting ends a doubt.
// The doubts of an ID are one count, so however many commands of one ID are
// given up (a stream of data to a silent dongle), they never crowd out
// another ID's doubt, and the memory is one record per command ID.
//
// Fed by its link (CMsg): the frames it queues with their numbers, the moment
// they leave, the acknowledgements it reads with the number of frames that
// have left, and the time, so that it gives up what has waited too long.
class AcknowledgementMatcher
{
public:
    // What an acknowledgement handed to a command is to it.
    enum class Match {
        Answer,       // its answer
        Unattributed, // its answer, or the late one of a command of its ID given up before
        GivenUp       // none came within the answer wait: the frame is empty
    };
    // The acknowledgement as the link hands it on, or an empty frame when it was lost.
    using Handler = std::function<void(const QByteArray &acknowledgement, Match match)>;

    // Beyond this many commands that left unanswered, the oldest are no longer waited for.
    static constexpr int MaxWaiting = 1024;
    // How long a command that has left waits for its acknowledgement.
    static constexpr int DefaultAnswerWaitMs = 10000;
    // How long after a give-up its answer is still thought possible: longer
    // than the heartbeat lets a silent dongle live.
    static constexpr int LateAnswerMs = 30000;

    explicit AcknowledgementMatcher(LogManager *logger, int answerWaitMs = DefaultAnswerWaitMs);

    // For the commands whose wait has not ended yet too; the link's
    // setAnswerWait sets it and looks again when to give up.
    void setAnswerWait(int ms) { m_answerWaitMs = qMax(1, ms); }
    int answerWait() const { return m_answerWaitMs; }

    // --- the link ---
    void queued(quint64 number, const QByteArray &frame, quint64 lastLeft);
    // The frames up to `lastLeft` have left by `nowMs`: the wait of the
    // commands among them starts.
    void left(quint64 lastLeft, qint64 nowMs);
    // Hands an acknowledgement, come at `nowMs`, to the command it answers;
    // true when a page claimed that command, so nobody else may hear of it.
    bool take(const QByteArray &acknowledgement, quint64 lastLeft, qint64 nowMs);
    // Gives up the commands whose wait has ended by `heardMs` (the dongle is
    // heard up to then: whatever it sent before has been taken), and those
    // no longer waited for beyond MaxWaiting: logged, and the pages that
    // claimed them get an empty frame.
    void expire(qint64 heardMs);
    // When expire() has something to do, on the clock of `nowMs` (0: at
    // once); -1: never unless more commands leave.
    qint64 nextExpiryMs() const;
    // Nothing queued so far will be answered (the port closed, the dongle reset).
    void forgetAll();

    // --- pages ---
    // A command's ID: its layer and opcode, as its acknowledgement repeats them.
    static constexpr quint16 commandId(quint8 layer, quint8 opcode) { return quint16(layer << 8 | opcode); }
    // The newest unclaimed command of `commandId` still waiting gets
    // `handler` for its acknowledgement, called as long as `context` lives.
    // False when no such command waits.
    bool claimNewest(quint16 commandId, QObject *context, Handler handler);
    // The newest unclaimed command of `commandId` is answered at its own pace
    // (one acknowledgement per test packet), not in its turn: it does not wait
    // here. False when no such command waits.
    bool releaseNewest(quint16 commandId);
    // Acknowledgements of `commandId` that answer no waiting command go to
    // `handler` from now on, as long as `context` lives; a later listener of
    // the ID takes its place.
    void listen(quint16 commandId, QObject *context, Handler handler);
    // The uplink catalogue gives the command `commandId` an acknowledgement,
    // so a command of it queued here waits for one.
    bool acknowledges(quint16 commandId) { return hasAcknowledgement(commandId); }
    // Commands still waiting for their acknowledgement.
    int waiting() const { return int(m_entries.size()); }
    // Given-up commands whose answer may still come.
    int inDoubt() const;
    // Of them, those of `commandId`.
    int inDoubt(quint16 commandId) const;
    // Acknowledgements handed to the requests that claimed them so far.
    quint64 handedToRequests() const { return m_handed; }

private:
    struct Entry
    {
        quint16 id = 0;
        quint64 number = 0;
        bool claimed = false;
        QPointer<QObject> context;
        Handler handler;
        qint64 leftAtMs = -1; // -1: still queued, so not waiting yet
    };

    struct Listener
    {
        QPointer<QObject> context;
        Handler handler;
    };

    // The given-up commands of one ID whose answers may still come.
    struct Doubt
    {
        int count = 0;
        qint64 untilMs = 0; // LateAnswerMs after the latest give-up
    };

    bool hasAcknowledgement(quint16 id);
    static QString nameOf(quint16 id);
    Entry *newestUnclaimed(quint16 id);
    // An acknowledgement that answers no waiting command, to the listener of its ID.
    bool handToListener(quint16 id, const QByteArray &acknowledgement);
    void logGivenUp(const std::deque<Entry> &givenUp) const;
    void logLate(quint16 id, const QByteArray &acknowledgement) const;
    void doubt(quint16 id, qint64 nowMs);
    // One doubt of `id`, if any, is taken as answered. True when there was one.
    bool endDoubt(quint16 id);
    void forgetOldDoubts(qint64 nowMs);
    void log(const QString &text, int level) const;

    LogManager *m_logger;
    // In sending order; those that have left come first, oldest first.
    std::deque<Entry> m_entries;
    // Commands no longer waited for beyond MaxWaiting, for expire() to doubt
    // and tell their pages outside the send that crowded them out.
    std::deque<Entry> m_crowdedOut;
    // By command ID.
    QHash<quint16, Doubt> m_doubts;
    int m_answerWaitMs = DefaultAnswerWaitMs;
    // By layer and opcode: whether the catalogue knows the command's acknowledgement.
    QHash<quint16, bool> m_acknowledged;
    QHash<quint16, Listener> m_listeners;
    bool m_overflowTold = false;
    quint64 m_handed = 0;
};
