#pragma once

#include "uplinkframer.h"
#include "uplinkkind.h"

#include <QVector>

// What a window that fell behind lost of one owner's data: the frames of one
// uplink ID for one connection and one channel or handle, the bytes of their
// data and the credits they carried. The owning page counts them as if the
// frames had come (credits spent are spent) and says what is missing.
struct UplinkDrop
{
    static constexpr qint64 NoSubject = -1;
    static constexpr int NoConnection = -1;

    quint32 idKey = 0; // as UplinkHeader::idKey
    UplinkFramer::Route route = UplinkFramer::OtherRoute;
    UplinkKind::Kind kind = UplinkKind::State;
    int condix = NoConnection;
    // The local CID of a channel, the handle of an ISO stream or attribute.
    qint64 subject = NoSubject;
    qint64 frames = 0;
    qint64 bytes = 0;
    qint64 credits = 0;

    // One frame dropped, read by the catalogue (its data field, else its payload).
    static UplinkDrop of(UplinkFramer::Route route, const QByteArray &frame, UplinkKind::Kind kind);

    // Counted with an earlier drop of the same owner, else added.
    void addTo(QVector<UplinkDrop> &drops) const;

    bool sameOwner(const UplinkDrop &other) const
    {
        return idKey == other.idKey && route == other.route && condix == other.condix && subject == other.subject;
    }
};

// Drops of several owners, told together at one place among the frames.
using UplinkDrops = QVector<UplinkDrop>;
