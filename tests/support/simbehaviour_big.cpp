/*
 * Simulates the controller's broadcast isochronous group commands on a SimulatedDongle. install
 * registers one responder per command ID, and each responder runs a handler whose answer list
 * passes through the ResultReplay before the dongle sends it. Handlers answer with an
 * acknowledgement, then a result frame from the static frame helpers, and keep the created and
 * synchronised BIGs in two maps keyed by BIG ID. Both kinds of group draw BIS handles from one
 * shared counter. syncLost and bigEnded play events the controller starts by itself: they update
 * the maps and push the matching result uplink.
 */
#include "simbehaviour_big.h"

#include "framebuilder.h"
#include "simulateddongle.h"

namespace {

constexpr quint8 Layer = 0x06;
constexpr quint8 Result = 0xDD;
// The refusal of an end for a BIG the controller does not hold.
constexpr quint8 UnknownBig = 0x09;

// Reads one byte, or 0 past the end, so a short payload reads as BIG ID 0 and a count of 0 instead
// of failing.
quint8 u8(const QByteArray &bytes, int offset)
{
    return offset < bytes.size() ? quint8(bytes.at(offset)) : 0;
}

// Little-endian: 2000 is appended as D0 07 00 00.
void appendU32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Two bytes per handle, low byte first: 0x0110 becomes 10 01.
QByteArray handleBytes(const QVector<quint16> &handles)
{
    QByteArray bytes;
    for (quint16 handle : handles) {
        bytes.append(char(handle & 0xFF));
        bytes.append(char(handle >> 8));
    }
    return bytes;
}

} // namespace

// Parenting to the dongle makes the dongle own and delete the behaviour; the object name set here
// is what of() looks up.
BigBehaviour::BigBehaviour(SimulatedDongle &dongle) : QObject(&dongle), m_dongle(&dongle), m_replay(dongle)
{
    setObjectName(QStringLiteral("BigBehaviour"));
}

BigBehaviour::~BigBehaviour() = default;

BigBehaviour *BigBehaviour::of(SimulatedDongle &dongle)
{
    return dongle.findChild<BigBehaviour *>(QStringLiteral("BigBehaviour"), Qt::FindDirectChildrenOnly);
}

// Returns the behaviour already on the dongle if there is one, so installing twice registers no
// second set of responders.
BigBehaviour *BigBehaviour::install(SimulatedDongle &dongle)
{
    if (BigBehaviour *existing = of(dongle))
        return existing;
    auto *behaviour = new BigBehaviour(dongle);
    struct Row
    {
        const char *id;
        Handler handler;
    };
    static const Row rows[] = {
        {"06@07", &BigBehaviour::onCreateBig},
        {"06@08", &BigBehaviour::onTerminateBig},
        {"06@09", &BigBehaviour::onCreateSync},
        {"06@0A", &BigBehaviour::onTerminateSync},
    };
    // The responders stay on the dongle if the behaviour is deleted; the guard then makes them
    // answer with an empty list instead of calling into a dead object.
    QPointer<BigBehaviour> guard(behaviour);
    for (const Row &row : rows) {
        const Handler handler = row.handler;
        const QString id = QString::fromLatin1(row.id);
        dongle.setResponder(id, [guard, handler, id](const QByteArray &frame) {
            // Each handler's answers pass through the replay under the command's ID, so results
            // can be held back or repeated per command.
            return guard ? guard->m_replay.pass(id, (guard.data()->*handler)(frame)) : QList<QByteArray>();
        });
    }
    return behaviour;
}

void installBigBehaviour(SimulatedDongle &dongle)
{
    BigBehaviour::install(dongle);
}

// Registration runs at static initialisation and makes the behaviour available under the name
// "big".
static const bool registered = SimulatedDongle::registerBehaviour(QStringLiteral("big"), installBigBehaviour);

// ---- frames ----

QByteArray BigBehaviour::createBigResult(quint8 status, quint8 bigId, const QVector<quint16> &handles)
{
    // Payload: status, BIG ID, two little-endian u32 values, one count byte, then two bytes per
    // handle; status 0, ID 1 and handles 0x10, 0x11 give 00 01 D0 07 00 00 E0 2E 00 00 02 10 00 11
    // 00.
    QByteArray payload;
    payload.append(char(status));
    payload.append(char(bigId));
    appendU32(payload, 2000); // BIG sync delay
    appendU32(payload, 12000); // transport latency
    payload.append(char(handles.size()));
    return FrameBuilder::frame(Result, Layer, 0x05, payload + handleBytes(handles));
}

QByteArray BigBehaviour::terminateBigResult(quint8 reason, quint8 bigId)
{
    return FrameBuilder::frame(Result, Layer, 0x06, QByteArray(1, char(reason)) + char(bigId));
}

QByteArray BigBehaviour::createSyncResult(quint8 status, quint8 bigId, quint8 count, const QByteArray &handleBytes)
{
    QByteArray payload;
    payload.append(char(status));
    payload.append(char(bigId));
    appendU32(payload, 12000); // transport latency
    payload.append(char(count));
    return FrameBuilder::frame(Result, Layer, 0x07, payload + handleBytes);
}

QByteArray BigBehaviour::createSyncResult(quint8 status, quint8 bigId, const QVector<quint16> &handles)
{
    // The count byte comes from the list, so here it always agrees with the handles given.
    return createSyncResult(status, bigId, quint8(handles.size()), handleBytes(handles));
}

QByteArray BigBehaviour::terminateSyncResult(quint8 status, quint8 bigId)
{
    return FrameBuilder::frame(Result, Layer, 0x12, QByteArray(1, char(status)) + char(bigId));
}

// ---- the air ----

void BigBehaviour::syncLost(quint8 bigId)
{
    // Forgotten before the uplink goes out, so synchronised() no longer lists the BIG; with the
    // dongle gone, no frame is sent.
    m_synchronised.remove(bigId);
    if (m_dongle)
        m_dongle->sendUplink(terminateSyncResult(0, bigId));
}

void BigBehaviour::bigEnded(quint8 bigId, quint8 reason)
{
    m_created.remove(bigId);
    if (m_dongle)
        m_dongle->sendUplink(terminateBigResult(reason, bigId));
}

// ---- commands ----

QVector<quint16> BigBehaviour::nextHandles(int count)
{
    // Handles are not reused while the behaviour lives: with first handle 0x10, a count of 3 gives
    // 0x10, 0x11, 0x12, and the next group starts at 0x13.
    QVector<quint16> handles;
    for (int i = 0; i < count; ++i)
        handles << m_nextHandle++;
    return handles;
}

QList<QByteArray> BigBehaviour::onCreateBig(const QByteArray &frame)
{
    const QList<QByteArray> ack = {SimulatedDongle::acknowledgement(frame, m_ackStatus)};
    // A refused acknowledgement ends the command: no result and no state change.
    if (m_ackStatus != 0)
        return ack;
    const QByteArray payload = FrameBuilder::payloadOf(frame);
    Group group;
    group.id = u8(payload, 0);
    // A failing result carries no handles, records nothing and draws nothing from the handle
    // counter.
    if (m_resultStatus != 0)
        return ack + QList<QByteArray>{createBigResult(m_resultStatus, group.id, {})};
    // The BIS count is payload byte 2; creating an ID already held replaces its group, with new
    // handles.
    group.handles = nextHandles(u8(payload, 2));
    m_created.insert(group.id, group);
    return ack + QList<QByteArray>{createBigResult(0, group.id, group.handles)};
}

QList<QByteArray> BigBehaviour::onTerminateBig(const QByteArray &frame)
{
    const QList<QByteArray> ack = {SimulatedDongle::acknowledgement(frame, m_ackStatus)};
    const quint8 bigId = u8(FrameBuilder::payloadOf(frame), 0);
    if (m_ackStatus != 0)
        return ack;
    // An unknown BIG gets only the refusing acknowledgement, in place of the normal one, and no
    // result.
    if (!m_created.contains(bigId))
        return {SimulatedDongle::acknowledgement(frame, UnknownBig)};
    m_created.remove(bigId);
    return ack + QList<QByteArray>{terminateBigResult(0x16, bigId)};
}

QList<QByteArray> BigBehaviour::onCreateSync(const QByteArray &frame)
{
    const QList<QByteArray> ack = {SimulatedDongle::acknowledgement(frame, m_ackStatus)};
    if (m_ackStatus != 0)
        return ack;
    const QByteArray payload = FrameBuilder::payloadOf(frame);
    Group group;
    group.id = u8(payload, 0);
    // Here the BIS count is payload byte 3.
    const int count = u8(payload, 3);
    if (m_resultStatus != 0)
        return ack + QList<QByteArray>{createSyncResult(m_resultStatus, group.id, {})};
    group.handles = nextHandles(count);
    m_synchronised.insert(group.id, group);
    return ack + QList<QByteArray>{createSyncResult(0, group.id, group.handles)};
}

QList<QByteArray> BigBehaviour::onTerminateSync(const QByteArray &frame)
{
    const QList<QByteArray> ack = {SimulatedDongle::acknowledgement(frame, m_ackStatus)};
    if (m_ackStatus != 0)
        return ack;
    const quint8 bigId = u8(FrameBuilder::payloadOf(frame), 0);
    // Checked before a stop fate is drawn, so only terminations of held BIGs use up a fate.
    if (!m_synchronised.contains(bigId))
        return {SimulatedDongle::acknowledgement(frame, UnknownBig)};
    switch (m_stopFates.next(QStringLiteral("06@0A"))) {
    case StopFates::ResultFails:
        // A failed result leaves the BIG in the synchronised map.
        return ack + QList<QByteArray>{terminateSyncResult(StopFates::FailedStatus, bigId)};
    case StopFates::RefusedBusy:
        // The busy refusal replaces the acknowledgement, and no result follows.
        return {SimulatedDongle::acknowledgement(frame, StopFates::BusyStatus)};
    case StopFates::CarriedOut:
        break;
    }
    // A nonzero result status is reported, but the BIG stays synchronised.
    if (m_resultStatus == 0)
        m_synchronised.remove(bigId);
    return ack + QList<QByteArray>{terminateSyncResult(m_resultStatus, bigId)};
}
