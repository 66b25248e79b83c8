#include "uplinkkind.h"

const UplinkKind::Row *UplinkKind::rowOf(UplinkFramer::Route route, const QByteArray &frame)
{
    // A boot-loader frame answers the downloader step by step.
    if (route == UplinkFramer::DownLoadRoute)
        return nullptr;
    const UplinkHeader header(frame);
    if (!header.hasId())
        return nullptr;
    const quint8 type = header.type();
    // Acknowledgements and events, the most of what is kept, need no look.
    if (type != UplinkHeader::ResultType && type != UplinkHeader::DongleLogType)
        return nullptr;
    const int layer = header.layer();
    const int opcode = int(header.idKey() & 0xFF);
    for (const Row &row : Droppable) {
        if (row.type == type && (row.layer == AnyLayer || row.layer == layer)
            && (row.opcode == AnyOpcode || row.opcode == opcode))
            return &row;
    }
    return nullptr;
}

UplinkKind::Kind UplinkKind::of(UplinkFramer::Route route, const QByteArray &frame)
{
    const Row *row = rowOf(route, frame);
    return row ? row->kind : State;
}

UplinkKind::Fields UplinkKind::fieldsOf(UplinkFramer::Route route, const QByteArray &frame)
{
    const Row *row = rowOf(route, frame);
    return row ? row->fields : Fields {nullptr, nullptr, nullptr};
}
