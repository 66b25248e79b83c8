/*
 * Names the catalogue fields of a droppable result frame; state frames and dongle log lines have
 * none.
 */
#include "uplinkkind.h"

UplinkKind::Fields UplinkKind::fieldsOf(UplinkFramer::Route route, const QByteArray &frame)
{
    if (of(route, frame) == State || route == UplinkFramer::DongleLogRoute)
        return Fields {nullptr, nullptr, nullptr};
    // A frame that is not State and not on the dongle log route has a row here, because of() only
    // gives another kind when resultRowOf finds one.
    return resultRowOf(frame)->fields;
}
