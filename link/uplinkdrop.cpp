/*
 * Turns one dropped uplink frame into a counted drop and merges drops of one owner. of() starts
 * from the header (ID, payload size); for routes other than the dongle log it then reads the
 * connection, subject, data size and credits from catalogue fields. addTo() adds a drop into an
 * earlier one whose sameOwner() matches, so a list keeps one entry per owner.
 */
#include "uplinkdrop.h"

#include "uplinkfield.h"
#include "uplinkheader.h"

UplinkDrop UplinkDrop::of(UplinkFramer::Route route, const QByteArray &frame, UplinkKind::Kind kind)
{
    UplinkDrop drop;
    drop.route = route;
    drop.kind = kind;
    drop.frames = 1;
    const UplinkHeader header(frame);
    if (header.hasId())
        drop.idKey = header.idKey();
    // The payload alone, floored at 0 for a frame shorter than a header; a data field found
    // further down replaces it.
    drop.bytes = qMax(0, frame.size() - UplinkHeader::Size);
    // Dongle log frames are counted only by ID and size; no catalogue field is read.
    if (route == UplinkFramer::DongleLogRoute)
        return drop;
    const UplinkKind::Fields fields = UplinkKind::fieldsOf(route, frame);
    if (const auto condix = UplinkField::number(frame, QStringLiteral("condix")))
        drop.condix = int(*condix);
    if (fields.subject) {
        if (const auto subject = UplinkField::number(frame, QLatin1String(fields.subject)))
            drop.subject = qint64(*subject);
    }
    if (fields.data) {
        if (const auto bytes = UplinkField::tailSize(frame, QLatin1String(fields.data)))
            drop.bytes = *bytes;
    }
    // A periodic report belongs to its sync, shown apart from the scan's table.
    if (kind == UplinkKind::Report && UplinkField::number(frame, QStringLiteral("adv_classification")) == 4u) {
        if (const auto sync = UplinkField::number(frame, QStringLiteral("per_sync_idx")))
            drop.subject = qint64(*sync);
    }
    if (fields.credits) {
        if (const auto credits = UplinkField::number(frame, QLatin1String(fields.credits)))
            drop.credits = qint64(*credits);
    }
    return drop;
}

void UplinkDrop::addTo(UplinkDrops &drops) const
{
    // Linear search: a list holds only the owners dropped at one place among the frames.
    for (UplinkDrop &each : drops) {
        if (each.sameOwner(*this)) {
            each.frames += frames;
            each.bytes += bytes;
            each.credits += credits;
            return;
        }
    }
    drops.append(*this);
}
