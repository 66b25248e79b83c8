#pragma once

#include "uplinkframer.h"
#include "uplinkheader.h"

#include <QByteArray>

#include <array>

// A result's layer and opcode as one number, as UplinkKind's table keys them.
constexpr quint16 uplinkResultId(quint8 layer, quint8 opcode)
{
    return quint16(layer << 8 | opcode);
}

// What an uplink frame is to a window that falls behind the dongle: data it
// may lose, or a change of state it must not. Reports, notifications and
// received bytes only add to what a page shows; a frame of any other ID
// (a connection or disconnection event, a result, an acknowledgement, a
// peer's request, a boot-loader answer) changes what the program holds, and
// dropping it leaves a tab open for a connection the dongle has ended or a
// command waiting for an answer that came. Received data carries state too
// (the credits of an SDU): what is dropped is told to its page (UplinkDrop).
class UplinkKind
{
public:
    enum Kind {
        State,
        Report,
        Notification,
        ReceivedData,
        DongleLog,
        KindCount
    };
    using Counts = std::array<qint64, KindCount>;

    // Called for every frame the reader cuts: the few results that are data
    // are looked up, everything else is told by its route and first byte.
    static Kind of(UplinkFramer::Route route, const QByteArray &frame)
    {
        if (route == UplinkFramer::DongleLogRoute)
            return DongleLog;
        // A boot-loader frame answers the downloader step by step.
        if (route == UplinkFramer::DownLoadRoute || frame.size() < 3
            || quint8(frame.constData()[0]) != UplinkHeader::ResultType)
            return State;
        const Row *row = resultRowOf(frame);
        return row ? row->kind : State;
    }
    static bool isDroppable(Kind kind) { return kind != State; }

    // The catalogue's keys that tell whose a frame of data is and what it
    // carries; null where the frame has no such field. Aggregate without
    // initializers, as the table below is built inside the class.
    struct Fields
    {
        const char *subject; // the channel or handle within its connection
        const char *data;    // the data, to the frame's end; null: the whole payload
        const char *credits; // credits the peer spent on it
    };
    static Fields fieldsOf(UplinkFramer::Route route, const QByteArray &frame);

private:
    struct Row
    {
        quint16 layerAndOpcode;
        Kind kind;
        Fields fields;
    };
    // The row of a result frame (type 0xDD, three bytes at least), or null.
    static const Row *resultRowOf(const QByteArray &frame)
    {
        const quint16 id = uplinkResultId(quint8(frame.constData()[1]), quint8(frame.constData()[2]));
        for (const Row &row : DroppableResults) {
            if (row.layerAndOpcode == id)
                return &row;
        }
        return nullptr;
    }

    // The results that may be dropped, by the uplink catalogue's IDs (type
    // 0xDD); every other frame is kept. The dongle's own log text (type
    // 0xFF, its own route) changes nothing the program holds, and a dongle
    // that logs every packet sends it at the rate of the data it logs, so it
    // is dropped with the data.
    static constexpr Row DroppableResults[] = {
        // "Start Extended Scan" report, periodic reports of a sync among them.
        {uplinkResultId(UplinkHeader::GapLayer, 0x02), Report, {nullptr, "adv_data_response_data", nullptr}},
        // The report form of "LE Periodic Advertising Create Sync Start": address, RSSI, data.
        {uplinkResultId(UplinkHeader::GapLayer, 0x21), Report, {nullptr, "adv_data_response_data", nullptr}},
        // "Notification and Indication".
        {uplinkResultId(UplinkHeader::GattLayer, 0x28), Notification, {"handle", "value", nullptr}},
        // "Received SDU": the credits it took are the peer's to get back.
        {uplinkResultId(UplinkHeader::L2capLayer, 0x0A), ReceivedData, {"local_cid", "data", "credits"}},
        // "Receive ISO Data".
        {uplinkResultId(UplinkHeader::IsochronousLayer, 0x0F), ReceivedData, {"connection_handle", "data", nullptr}},
        // "LCP Start Receive" and "IDT Start Receive": one received test packet each.
        {uplinkResultId(UplinkHeader::LcpLayer, 0x05), ReceivedData, {nullptr, "contain", nullptr}},
        {uplinkResultId(UplinkHeader::IdtLayer, 0x05), ReceivedData, {nullptr, "contain", nullptr}},
    };
};
