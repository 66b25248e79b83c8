/*
 * Simulates a controller's advertising sets: install() attaches one behaviour per dongle and
 * registers a responder for each parameter, data, start and stop command ID, which runs the
 * matching handler and passes its answers through ResultReplay. Handlers check payloads against
 * the per-kind layout table, keep set state by index in m_sets, and acknowledge with a status that
 * a queued override replaces once. Start and stop also return events built here; a frame of ID
 * 00@01 clears every set.
 */
#include "simbehaviour_adv.h"

#include "framebuilder.h"
#include "simulateddongle.h"

#include <QPointer>

namespace {

const quint8 GapLayer = 0x01;
const int HeaderSize = 5;

// Where the set index and data blocks sit in each kind's commands; the table below has one row per
// kind.
struct KindLayout
{
    const char *parameterId;
    const char *dataId;
    AdvertisingBehaviour::Kind kind;
    int parameterSize; // payload bytes of the parameter command
    int indexOffset;   // of the set index in that payload
    int lengthBytes;   // of each data block's length in the data command
    int blocks;        // data blocks after the index
};

const KindLayout Layouts[] = {
    {"01@23", "01@25", AdvertisingBehaviour::Legacy, 21, 19, 1, 2},
    {"01@2B", "01@2D", AdvertisingBehaviour::Extended, 30, 28, 2, 2},
    {"01@31", "01@33", AdvertisingBehaviour::Periodic, 34, 32, 2, 3},
};

// Null for any other ID; the handlers that call it are registered only for IDs in the table.
const KindLayout *layoutFor(const QString &id)
{
    for (const KindLayout &layout : Layouts) {
        if (id == QLatin1String(layout.parameterId) || id == QLatin1String(layout.dataId))
            return &layout;
    }
    return nullptr;
}

// The payload of a received frame; empty when its length field disagrees.
QByteArray payloadOf(const QByteArray &frame)
{
    // A frame is a 5-byte header, the payload and one more byte; bytes 3 and 4 give the payload
    // length, low byte first, so 02 00 needs an 8-byte frame with the payload at bytes 5 and 6.
    if (frame.size() < HeaderSize + 1)
        return QByteArray();
    const int length = quint8(frame.at(3)) | (quint8(frame.at(4)) << 8);
    if (frame.size() != HeaderSize + length + 1)
        return QByteArray();
    return frame.mid(HeaderSize, length);
}

} // namespace

AdvertisingBehaviour::AdvertisingBehaviour(SimulatedDongle &dongle)
    : QObject(&dongle), m_replay(dongle)
{
    // of() finds the behaviour by this name among the dongle's direct children; the dongle as
    // parent ends it with the dongle.
    setObjectName(QStringLiteral("AdvertisingBehaviour"));
    connect(&dongle, &SimulatedDongle::frameReceived, this, &AdvertisingBehaviour::onFrameReceived);
}

AdvertisingBehaviour::~AdvertisingBehaviour() = default;

AdvertisingBehaviour *AdvertisingBehaviour::of(SimulatedDongle &dongle)
{
    return dongle.findChild<AdvertisingBehaviour *>(QStringLiteral("AdvertisingBehaviour"),
                                                    Qt::FindDirectChildrenOnly);
}

AdvertisingBehaviour *AdvertisingBehaviour::install(SimulatedDongle &dongle)
{
    // A second install returns the first behaviour, so its responders are not registered twice.
    if (AdvertisingBehaviour *existing = of(dongle))
        return existing;
    auto *behaviour = new AdvertisingBehaviour(dongle);
    struct Row
    {
        const char *id;
        Handler handler;
    };
    static const Row rows[] = {
        {"01@23", &AdvertisingBehaviour::onParameters}, {"01@2B", &AdvertisingBehaviour::onParameters},
        {"01@31", &AdvertisingBehaviour::onParameters}, {"01@25", &AdvertisingBehaviour::onData},
        {"01@2D", &AdvertisingBehaviour::onData},       {"01@33", &AdvertisingBehaviour::onData},
        {"01@27", &AdvertisingBehaviour::onStart},      {"01@29", &AdvertisingBehaviour::onStop},
    };
    // Through the guard, a responder the dongle still holds answers with an empty list once the
    // behaviour is deleted.
    QPointer<AdvertisingBehaviour> guard(behaviour);
    for (const Row &row : rows) {
        const Handler handler = row.handler;
        const QString id = QString::fromLatin1(row.id);
        dongle.setResponder(id, [guard, handler, id](const QByteArray &frame) {
            return guard ? guard->m_replay.pass(id, (guard.data()->*handler)(frame)) : QList<QByteArray>();
        });
    }
    return behaviour;
}

void installAdvertisingBehaviour(SimulatedDongle &dongle)
{
    AdvertisingBehaviour::install(dongle);
}

static const bool registered =
    SimulatedDongle::registerBehaviour(QStringLiteral("advertising"), installAdvertisingBehaviour);

int AdvertisingBehaviour::advertisingCount() const
{
    int count = 0;
    for (const Set &set : m_sets)
        count += set.advertising ? 1 : 0;
    return count;
}

QByteArray AdvertisingBehaviour::startEvent(quint8 status, quint8 index)
{
    return FrameBuilder::frame(0xDD, GapLayer, 0x28, QByteArray(1, char(status)) + char(index));
}

QByteArray AdvertisingBehaviour::stopEvent(quint8 status, quint8 reason, quint8 index)
{
    QByteArray payload;
    payload.append(char(status));
    payload.append(char(reason));
    payload.append(char(index));
    return FrameBuilder::frame(0xDD, GapLayer, 0x2A, payload);
}

bool AdvertisingBehaviour::overridden(const QByteArray &frame) const
{
    return m_ackOverrides.contains(SimulatedDongle::downlinkId(frame));
}

// The override is taken, so it affects only the next acknowledgement of its ID.
QByteArray AdvertisingBehaviour::ack(const QByteArray &frame, quint8 status)
{
    const QString id = SimulatedDongle::downlinkId(frame);
    if (m_ackOverrides.contains(id))
        status = m_ackOverrides.take(id);
    return SimulatedDongle::acknowledgement(frame, status);
}

QList<QByteArray> AdvertisingBehaviour::onParameters(const QByteArray &frame)
{
    const KindLayout *layout = layoutFor(SimulatedDongle::downlinkId(frame));
    const QByteArray payload = payloadOf(frame);
    // An overridden command skips every check and changes no state; ack() swaps in the queued
    // status.
    if (overridden(frame))
        return {ack(frame, AckSuccess)};
    if (payload.size() != layout->parameterSize)
        return {ack(frame, AckInvalidParam)};
    const int index = quint8(payload.at(layout->indexOffset));
    // With the default limit of 5, index 5 is refused; an Extended payload must be 30 bytes with
    // its index at byte 28.
    if (index >= m_maxSets)
        return {ack(frame, AckInvalidAdvIndex)};
    Set &set = m_sets[index];
    if (set.advertising)
        return {ack(frame, AckDisallowed)};
    // Changing a set's kind, or giving it its first parameters, drops the data it held, as data is
    // accepted only for the set's own kind.
    if (set.kind != layout->kind || set.parameters.isEmpty()) {
        set.data.clear();
        set.hasData = false;
    }
    set.kind = layout->kind;
    set.parameters = payload;
    return {ack(frame, AckSuccess)};
}

QList<QByteArray> AdvertisingBehaviour::onData(const QByteArray &frame)
{
    const KindLayout *layout = layoutFor(SimulatedDongle::downlinkId(frame));
    const QByteArray payload = payloadOf(frame);
    if (overridden(frame))
        return {ack(frame, AckSuccess)};
    if (payload.isEmpty())
        return {ack(frame, AckInvalidDataLength)};
    const int index = quint8(payload.at(0));
    // Data needs accepted parameters of the same kind first, and a set that is advertising refuses
    // it.
    if (!m_sets.contains(index) || m_sets.value(index).kind != layout->kind || m_sets.value(index).advertising)
        return {ack(frame, AckDisallowed)};
    QList<QByteArray> blocks;
    int at = 1;
    // Blocks follow the index, each a length then its bytes; Legacy lengths take one byte, the
    // others two, low byte first. A Legacy payload 03, 02, a, b, 00 gives blocks ab and empty and
    // ends exactly at its size.
    for (int block = 0; block < layout->blocks; ++block) {
        if (at + layout->lengthBytes > payload.size())
            return {ack(frame, AckInvalidDataLength)};
        int length = quint8(payload.at(at));
        if (layout->lengthBytes == 2)
            length |= quint8(payload.at(at + 1)) << 8;
        at += layout->lengthBytes;
        if (at + length > payload.size())
            return {ack(frame, AckInvalidDataLength)};
        blocks << payload.mid(at, length);
        at += length;
    }
    if (at != payload.size())
        return {ack(frame, AckInvalidDataLength)};
    Set &set = m_sets[index];
    set.data = blocks;
    set.hasData = true;
    return {ack(frame, AckSuccess)};
}

int AdvertisingBehaviour::indexCommand(const QByteArray &frame, QList<QByteArray> *refusal)
{
    const QByteArray payload = payloadOf(frame);
    // An override also counts as a refusal, so the start or stop does nothing beyond its
    // acknowledgement.
    if (overridden(frame))
        *refusal = {ack(frame, AckSuccess)};
    else if (payload.size() != 1)
        *refusal = {ack(frame, AckInvalidParam)};
    return refusal->isEmpty() ? quint8(payload.at(0)) : -1;
}

QList<QByteArray> AdvertisingBehaviour::onStart(const QByteArray &frame)
{
    QList<QByteArray> refusal;
    const int index = indexCommand(frame, &refusal);
    if (index < 0)
        return refusal;
    // A set exists once its parameters were accepted; data is not needed to start.
    if (!m_sets.contains(index) || m_sets.value(index).advertising)
        return {ack(frame, AckDisallowed)};
    // A queued start status is used once: the event carries it and the set stays stopped.
    if (m_startEventStatus != 0) {
        const quint8 status = m_startEventStatus;
        m_startEventStatus = 0;
        return {ack(frame, AckSuccess), startEvent(status, quint8(index))};
    }
    m_sets[index].advertising = true;
    return {ack(frame, AckSuccess), startEvent(0, quint8(index))};
}

QList<QByteArray> AdvertisingBehaviour::onStop(const QByteArray &frame)
{
    QList<QByteArray> refusal;
    const int index = indexCommand(frame, &refusal);
    if (index < 0)
        return refusal;
    // An index with no set reads as not advertising and is refused.
    if (!m_sets.value(index).advertising)
        return {ack(frame, AckDisallowed)};
    // StopFates picks this stop's outcome: a failed result is acknowledged but leaves the set
    // advertising, and a busy refusal sends no event.
    switch (m_stopFates.next(QStringLiteral("01@29"))) {
    case StopFates::ResultFails:
        return {ack(frame, AckSuccess), stopEvent(StopFates::FailedStatus, 0, quint8(index))};
    case StopFates::RefusedBusy:
        return {ack(frame, StopFates::BusyStatus)};
    case StopFates::CarriedOut:
        break;
    }
    m_sets[index].advertising = false;
    // Reason 0: stopped by the host.
    return {ack(frame, AckSuccess), stopEvent(0, 0, quint8(index))};
}

void AdvertisingBehaviour::onFrameReceived(const QByteArray &frame)
{
    // Sees every received frame; on ID 00@01 all sets are forgotten, their advertising state
    // included.
    if (SimulatedDongle::downlinkId(frame) == QLatin1String("00@01"))
        m_sets.clear();
}
