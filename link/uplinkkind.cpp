#include "uplinkkind.h"

UplinkKind::Kind UplinkKind::of(UplinkFramer::Route route, const QByteArray &frame)
{
    // A boot-loader frame answers the downloader step by step.
    if (route == UplinkFramer::DownLoadRoute)
        return State;
    const UplinkHeader header(frame);
    if (!header.hasId())
        return State;
    for (const Row &row : Droppable) {
        if (row.type == header.type() && (row.layer == AnyLayer || row.layer == header.layer())
            && (row.opcode == AnyOpcode || row.opcode == int(header.idKey() & 0xFF)))
            return row.kind;
    }
    return State;
}
