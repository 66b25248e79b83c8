/*
 * Simulates the dongle side of LE credit-based channels for tests. The constructor registers one
 * responder per downlink command ID; each turns a command frame into its acknowledgement and
 * result frames, while the peer methods push uplink frames unasked. Open channels live in a map
 * keyed by connection index and local CID, and peer channel requests wait in a second map keyed by
 * connection index and peer CID until a reply command takes them. Credits are counted both ways: a
 * sent SDU spends the peer's credits, a peer SDU spends local credits, and grants add to them. The
 * object attaches itself to the dongle as a property, so install hands back the same instance on
 * repeated calls.
 */
#include "simbehaviour_l2cap.h"

#include "framebuilder.h"
#include "simulateddongle.h"

#include <QVariant>

namespace {

const char PropertyName[] = "vantoraL2capBehaviour";

quint16 le16(const QByteArray &frame, int offset)
{
    // Reads a little-endian 16-bit value. When the second byte lies past the end it returns 0, so
    // fields of a short frame read as zero instead of indexing out of range.
    if (offset + 1 >= frame.size())
        return 0;
    return quint16(quint8(frame.at(offset)) | (quint8(frame.at(offset + 1)) << 8));
}

quint8 byteAt(const QByteArray &frame, int offset)
{
    // A missing byte reads as 0, the same fallback le16 uses.
    return offset < frame.size() ? quint8(frame.at(offset)) : 0;
}

// Low byte first, so 0x0140 is appended as 40 01, the order le16 reads back.
void put16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

QByteArray result(quint8 opcode, const QByteArray &payload)
{
    // Every result built in this file shares type 0xDD and layer 0x04; only the opcode and payload
    // differ.
    return FrameBuilder::frame(0xDD, 0x04, opcode, payload);
}

} // namespace

L2capBehaviour::L2capBehaviour(SimulatedDongle &dongle)
    : QObject(&dongle)
    , m_dongle(&dongle)
{
    // Stores this object on the dongle so that of() can find it; install relies on that to avoid
    // registering the responders a second time.
    dongle.setProperty(PropertyName, QVariant::fromValue<QObject *>(this));
    // row wraps a member handler in a callable the dongle can store; the inner lambda captures
    // this, so each responder acts on this instance's state.
    auto row = [this](QList<QByteArray> (L2capBehaviour::*handler)(const QByteArray &)) {
        return [this, handler](const QByteArray &frame) { return (this->*handler)(frame); };
    };
    // Several command opcodes here are answered by the result opcode one above: 01 by 02, 03 by
    // 04, 0B by 0C, 13 by 14. The reply 07 is answered with the creating result 02.
    dongle.setResponder(QStringLiteral("04@01"), row(&L2capBehaviour::onCreate));
    dongle.setResponder(QStringLiteral("04@03"), row(&L2capBehaviour::onSendSdu));
    dongle.setResponder(QStringLiteral("04@07"), row(&L2capBehaviour::onRequestReply));
    dongle.setResponder(QStringLiteral("04@0B"), row(&L2capBehaviour::onLocalCredits));
    dongle.setResponder(QStringLiteral("04@0D"), row(&L2capBehaviour::onRegisterPsm));
    dongle.setResponder(QStringLiteral("04@0F"), row(&L2capBehaviour::onUnregisterPsm));
    dongle.setResponder(QStringLiteral("04@13"), row(&L2capBehaviour::onDisconnect));
}

L2capBehaviour::~L2capBehaviour() = default;

L2capBehaviour *L2capBehaviour::of(SimulatedDongle &dongle)
{
    // With no behaviour installed the property is unset, its value converts to a null QObject
    // pointer, and qobject_cast returns null.
    return qobject_cast<L2capBehaviour *>(dongle.property(PropertyName).value<QObject *>());
}

L2capBehaviour *L2capBehaviour::install(SimulatedDongle &dongle)
{
    // Repeated installs return the first instance, so responders and channel state are never
    // duplicated.
    if (L2capBehaviour *existing = of(dongle))
        return existing;
    return new L2capBehaviour(dongle);
}

void installL2capBehaviour(SimulatedDongle &dongle)
{
    L2capBehaviour::install(dongle);
}

// Runs during static initialisation to register the installer under "l2cap"; the bool exists only
// so the call has somewhere to go.
static const bool registered = SimulatedDongle::registerBehaviour(QStringLiteral("l2cap"), installL2capBehaviour);

int L2capBehaviour::framesFor(int sduLength, int mps)
{
    // A non-positive MPS would divide by zero, so it is counted as zero frames.
    if (mps <= 0)
        return 0;
    // Integer ceiling of (length + 2) / mps, the 2 being the SDU length field of the first
    // K-frame. A 500-byte SDU at MPS 247 gives (502 + 246) / 247 = 3 frames; 245 bytes gives (247
    // + 246) / 247 = 1.
    return (sduLength + 2 + mps - 1) / mps;
}

void L2capBehaviour::send(const QByteArray &frame)
{
    // Frames from the peer side are dropped while the dongle is silent or already deleted.
    if (m_dongle && !m_dongle->isSilent())
        m_dongle->sendUplink(frame);
}

// --- frames ---

QByteArray L2capBehaviour::creatingResult(quint8 opStatus, quint8 status, quint16 psm, quint16 localCid,
                                          quint16 localCredits, quint16 peerCredits, quint16 peerMtu,
                                          quint16 peerMps, quint8 condix)
{
    // Layout: operation status, status, six little-endian 16-bit fields in the order of the
    // parameters, then the connection index.
    QByteArray payload;
    payload.append(char(opStatus));
    payload.append(char(status));
    put16(payload, psm);
    put16(payload, localCid);
    put16(payload, localCredits);
    put16(payload, peerCredits);
    put16(payload, peerMtu);
    put16(payload, peerMps);
    payload.append(char(condix));
    return result(0x02, payload);
}

QByteArray L2capBehaviour::sendingSduResult(quint16 localCid, quint16 credits, quint8 status, quint8 condix)
{
    QByteArray payload;
    put16(payload, localCid);
    put16(payload, credits);
    payload.append(char(status));
    payload.append(char(condix));
    return result(0x04, payload);
}

QByteArray L2capBehaviour::channelRequest(quint16 psm, quint16 peerCid, quint16 peerMtu, quint16 peerMps,
                                          quint8 condix)
{
    QByteArray payload;
    put16(payload, psm);
    put16(payload, peerCid);
    put16(payload, peerMtu);
    put16(payload, peerMps);
    payload.append(char(condix));
    return result(0x06, payload);
}

QByteArray L2capBehaviour::receivedSdu(quint16 localCid, quint16 credits, const QByteArray &data, quint8 condix)
{
    QByteArray payload;
    put16(payload, localCid);
    put16(payload, credits);
    // The length field is data.size() cut to 16 bits; it comes before the condix byte, and the
    // data itself comes last.
    put16(payload, quint16(data.size()));
    payload.append(char(condix));
    payload.append(data);
    return result(0x0A, payload);
}

QByteArray L2capBehaviour::localCreditsResult(quint8 status, quint16 localCid, quint8 condix)
{
    QByteArray payload;
    payload.append(char(status));
    put16(payload, localCid);
    payload.append(char(condix));
    return result(0x0C, payload);
}

QByteArray L2capBehaviour::disconnectResult(quint8 status, quint16 localCid, quint8 reason, quint8 condix)
{
    QByteArray payload;
    payload.append(char(status));
    put16(payload, localCid);
    payload.append(char(reason));
    payload.append(char(condix));
    return result(0x14, payload);
}

QByteArray L2capBehaviour::remoteCredits(quint16 localCid, quint16 credits, quint8 condix)
{
    QByteArray payload;
    put16(payload, localCid);
    put16(payload, credits);
    payload.append(char(condix));
    return result(0x15, payload);
}

// --- commands ---

void L2capBehaviour::addChannel(const Channel &channel)
{
    // insert replaces any channel with the same key; both callers check for that key first and
    // answer CidInUse instead.
    m_channels.insert(keyOf(channel.condix, channel.localCid), channel);
}

QList<QByteArray> L2capBehaviour::onCreate(const QByteArray &frame)
{
    // Payload fields start at byte 5: PSM, local CID, credits, MTU and MPS as 16-bit values, then
    // the condix byte at 15.
    const quint16 psm = le16(frame, 5);
    const quint16 cid = le16(frame, 7);
    const quint16 credits = le16(frame, 9);
    const quint16 mtu = le16(frame, 11);
    const quint16 mps = le16(frame, 13);
    const quint8 condix = byteAt(frame, 15);
    QList<QByteArray> answers{SimulatedDongle::acknowledgement(frame)};
    // A planned failure status wins; only when the plan succeeds can a CID already open on this
    // connection turn the result into CidInUse.
    quint8 status = m_plan.status;
    if (status == Success && m_channels.contains(keyOf(condix, cid)))
        status = CidInUse;
    if (status != Success) {
        answers.append(creatingResult(0, status, psm, cid, credits, 0, 0, 0, condix));
        return answers;
    }
    // The peer CID is made up as 0x40 plus the channel count before insertion: 0x40 for the first
    // channel, 0x41 for the second. Each channel gets its own copy of the grant table, so grants
    // are consumed per channel.
    addChannel(Channel{condix, cid, quint16(0x40 + m_channels.size()), psm, mtu, mps, credits, m_plan.peerMtu,
                       m_plan.peerMps, m_plan.peerCredits, {}, 0, m_grantsAfterSdus});
    answers.append(creatingResult(0, 0, psm, cid, credits, m_plan.peerCredits, m_plan.peerMtu, m_plan.peerMps,
                                  condix));
    return answers;
}

QList<QByteArray> L2capBehaviour::onSendSdu(const QByteArray &frame)
{
    // Counted before any check, so rejected commands are included too.
    ++m_sduCommands;
    const quint16 cid = le16(frame, 5);
    const quint16 length = le16(frame, 7);
    const quint8 condix = byteAt(frame, 9);
    // The data runs from byte 10 up to the trailing checksum byte: a 20-byte frame gives 9 bytes,
    // bytes 10 to 18.
    const QByteArray data = frame.mid(10, frame.size() - 11); // checksum last
    QList<QByteArray> answers{SimulatedDongle::acknowledgement(frame)};
    const auto found = m_channels.find(keyOf(condix, cid));
    // An unknown channel and a length field that disagrees with the bytes present both get
    // InvalidCid, before any planned status is consumed.
    if (found == m_channels.end() || length != data.size()) {
        answers.append(sendingSduResult(cid, 0, InvalidCid, condix));
        return answers;
    }
    // Planned statuses are consumed one per command that gets this far, in order; a planned
    // Success falls through to the credit check.
    if (!m_sduResults.isEmpty()) {
        const quint8 planned = m_sduResults.takeFirst();
        if (planned != Success) {
            answers.append(sendingSduResult(cid, 0, planned, condix));
            return answers;
        }
    }
    // With peer MPS 247 and 3 credits, a 500-byte SDU needs 3 frames and passes, leaving 0; the
    // next SDU gets CreditError and spends nothing.
    const int needed = framesFor(data.size(), found->peerMps);
    if (needed > found->peerCredits) {
        answers.append(sendingSduResult(cid, 0, CreditError, condix));
        return answers;
    }
    found->peerCredits -= needed;
    if (m_keepDelivered)
        found->delivered.append(data);
    ++found->sdusDelivered;
    // The credits field of the result reports the frames this SDU spent, not the credits left.
    answers.append(sendingSduResult(cid, quint16(needed), Success, condix));
    // One grant entry is taken per delivered SDU. A 0 entry uses up its turn without sending
    // Remote Credits, and an empty table grants nothing.
    const quint16 granted = found->grantsAfterSdus.isEmpty() ? 0 : found->grantsAfterSdus.takeFirst();
    if (granted > 0) {
        found->peerCredits += granted;
        answers.append(remoteCredits(cid, granted, condix));
    }
    return answers;
}

QList<QByteArray> L2capBehaviour::onRequestReply(const QByteArray &frame)
{
    // Reply layout: accept flag at 5, then peer CID, local CID, credits, MTU and MPS, then condix
    // at 16.
    const bool accept = byteAt(frame, 5) != 0;
    const quint16 peerCid = le16(frame, 6);
    const quint16 cid = le16(frame, 8);
    const quint16 credits = le16(frame, 10);
    const quint16 mtu = le16(frame, 12);
    const quint16 mps = le16(frame, 14);
    const quint8 condix = byteAt(frame, 16);
    // The reply gets its own fixed acknowledgement frame, and gets it even when no request waits
    // under that peer CID.
    QList<QByteArray> answers{FrameBuilder::frame(0xBB, 0x07, 0x01, QByteArray(1, char(0)))};
    if (!m_requests.contains(keyOf(condix, peerCid)))
        return answers;
    // take removes the request whether the reply accepts or rejects, so a second reply for the
    // same peer CID gets only the acknowledgement.
    const Request request = m_requests.take(keyOf(condix, peerCid));
    if (!accept)
        return answers;
    // The request has already been taken, so a CidInUse answer ends it for good.
    if (m_channels.contains(keyOf(condix, cid))) {
        answers.append(creatingResult(0, CidInUse, request.psm, cid, credits, 0, 0, 0, condix));
        return answers;
    }
    addChannel(Channel{condix, cid, peerCid, request.psm, mtu, mps, credits, request.peerMtu, request.peerMps,
                       request.peerCredits, {}, 0, m_grantsAfterSdus});
    answers.append(creatingResult(0, 0, request.psm, cid, credits, request.peerCredits, request.peerMtu,
                                  request.peerMps, condix));
    return answers;
}

QList<QByteArray> L2capBehaviour::onLocalCredits(const QByteArray &frame)
{
    const quint16 cid = le16(frame, 5);
    const quint16 credits = le16(frame, 7);
    const quint8 condix = byteAt(frame, 9);
    QList<QByteArray> answers{SimulatedDongle::acknowledgement(frame)};
    const auto found = m_channels.find(keyOf(condix, cid));
    if (found == m_channels.end()) {
        answers.append(localCreditsResult(InvalidCid, cid, condix));
        return answers;
    }
    // localCredits is 64-bit, so repeated 16-bit grants add up without wrapping.
    found->localCredits += credits;
    answers.append(localCreditsResult(Success, cid, condix));
    return answers;
}

QList<QByteArray> L2capBehaviour::onRegisterPsm(const QByteArray &frame)
{
    // Only one byte at offset 5 is kept as the PSM; registering it twice leaves one entry in the
    // set.
    m_psms.insert(byteAt(frame, 5));
    return {SimulatedDongle::acknowledgement(frame)};
}

QList<QByteArray> L2capBehaviour::onUnregisterPsm(const QByteArray &frame)
{
    // QSet::remove reports whether the PSM was present, which picks the acknowledgement status.
    const bool known = m_psms.remove(byteAt(frame, 5));
    return {SimulatedDongle::acknowledgement(frame, known ? AckSuccess : AckItemNotFound)};
}

QList<QByteArray> L2capBehaviour::onDisconnect(const QByteArray &frame)
{
    const quint16 cid = le16(frame, 5);
    const quint8 condix = byteAt(frame, 7);
    // Fates are drawn only for open channels. ResultFails and RefusedBusy return before removal,
    // so the channel stays open; an unknown CID skips the fates and gets InvalidCid below.
    if (m_channels.contains(keyOf(condix, cid))) {
        switch (m_stopFates.next(QStringLiteral("04@13"))) {
        case StopFates::ResultFails:
            return {SimulatedDongle::acknowledgement(frame),
                    disconnectResult(StopFates::FailedStatus, cid, 0, condix)};
        case StopFates::RefusedBusy:
            return {SimulatedDongle::acknowledgement(frame, StopFates::BusyStatus)};
        case StopFates::CarriedOut:
            break;
        }
    }
    QList<QByteArray> answers{SimulatedDongle::acknowledgement(frame)};
    if (!m_channels.remove(keyOf(condix, cid))) {
        answers.append(disconnectResult(InvalidCid, cid, 0, condix));
        return answers;
    }
    // A disconnection asked for by this side reports ReasonLocalHost.
    answers.append(disconnectResult(Success, cid, ReasonLocalHost, condix));
    return answers;
}

// --- the peer ---

void L2capBehaviour::peerRequestsChannel(quint8 condix, quint16 psm, quint16 peerCid, quint16 peerMtu,
                                         quint16 peerMps, quint16 peerCredits)
{
    peerRequestsChannels(condix, {Request{psm, peerCid, peerMtu, peerMps, peerCredits}});
}

void L2capBehaviour::peerRequestsChannels(quint8 condix, const QList<Request> &requests)
{
    QList<QByteArray> frames;
    for (const Request &request : requests) {
        // Requests are stored before anything is sent, so a quick reply can find them; a repeated
        // peer CID overwrites the earlier request.
        m_requests.insert(keyOf(condix, request.peerCid), request);
        frames << channelRequest(request.psm, request.peerCid, request.peerMtu, request.peerMps, condix);
    }
    // All requests leave in one sendUplinks call; while the dongle is silent they are still stored
    // but nothing is sent.
    if (m_dongle && !m_dongle->isSilent())
        m_dongle->sendUplinks(frames);
}

bool L2capBehaviour::peerAsksAgain(quint8 condix, quint16 peerCid)
{
    const auto found = m_requests.constFind(keyOf(condix, peerCid));
    // Also false while the dongle is silent, so a true result means the frame was sent.
    if (found == m_requests.constEnd() || !m_dongle || m_dongle->isSilent())
        return false;
    m_dongle->sendUplink(channelRequest(found->psm, found->peerCid, found->peerMtu, found->peerMps, condix));
    return true;
}

bool L2capBehaviour::peerSendsSdu(quint8 condix, quint16 localCid, const QByteArray &data)
{
    const auto found = m_channels.find(keyOf(condix, localCid));
    if (found == m_channels.end())
        return false;
    // A peer SDU counts frames at the local MPS and spends local credits; a refusal leaves the
    // credits untouched and sends nothing.
    const int needed = framesFor(data.size(), found->localMps);
    if (needed > found->localCredits)
        return false;
    found->localCredits -= needed;
    send(receivedSdu(localCid, quint16(needed), data, condix));
    return true;
}

bool L2capBehaviour::peerGrantsCredits(quint8 condix, quint16 localCid, quint16 credits)
{
    const auto found = m_channels.find(keyOf(condix, localCid));
    if (found == m_channels.end())
        return false;
    // The credits are added even when send drops the frame because the dongle is silent.
    found->peerCredits += credits;
    send(remoteCredits(localCid, credits, condix));
    return true;
}

bool L2capBehaviour::peerDisconnects(quint8 condix, quint16 localCid, quint8 reason)
{
    // An unknown channel sends nothing and returns false.
    if (!m_channels.remove(keyOf(condix, localCid)))
        return false;
    send(disconnectResult(Success, localCid, reason, condix));
    return true;
}
