#include "uplinkkind.h"

const UplinkKind::Row *UplinkKind::resultRowOf(const QByteArray &frame)
{
    const quint16 id = uplinkResultId(quint8(frame.constData()[1]), quint8(frame.constData()[2]));
    for (const Row &row : DroppableResults) {
        if (row.layerAndOpcode == id)
            return &row;
    }
    return nullptr;
}

UplinkKind::Fields UplinkKind::fieldsOf(UplinkFramer::Route route, const QByteArray &frame)
{
    if (of(route, frame) == State || route == UplinkFramer::DongleLogRoute)
        return Fields {nullptr, nullptr, nullptr};
    return resultRowOf(frame)->fields;
}
