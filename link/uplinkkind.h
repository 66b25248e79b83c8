#pragma once

#include "uplinkframer.h"

#include <QByteArray>

#include <array>

// What an uplink frame is to a window that falls behind the dongle: data it
// may lose, or a change of state it must not. Reports, notifications and
// received bytes only add to what a page shows; a frame of any other ID
// (a connection or disconnection event, a result, an acknowledgement, a
// peer's request, a boot-loader answer) changes what the program holds, and
// dropping it leaves a tab open for a connection the dongle has ended or a
// command waiting for an answer that came.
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

    static Kind of(UplinkFramer::Route route, const QByteArray &frame);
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
    static constexpr int AnyLayer = -1;
    static constexpr int AnyOpcode = -1;
    struct Row
    {
        quint8 type;
        int layer;
        int opcode;
        Kind kind;
        Fields fields;
    };
    static const Row *rowOf(UplinkFramer::Route route, const QByteArray &frame);
    // The frames that may be dropped, by the uplink catalogue's IDs; every
    // other frame is kept. The dongle's own log text changes nothing the
    // program holds, and a dongle that logs every packet sends it at the
    // rate of the data it logs, so it is dropped with the data.
    static constexpr Row Droppable[] = {
        // "Start Extended Scan" report, periodic reports of a sync among them.
        {UplinkHeader::ResultType, UplinkHeader::GapLayer, 0x02, Report, {nullptr, "adv_data_response_data", nullptr}},
        // The report form of "LE Periodic Advertising Create Sync Start": address, RSSI, data.
        {UplinkHeader::ResultType, UplinkHeader::GapLayer, 0x21, Report, {nullptr, "adv_data_response_data", nullptr}},
        // "Notification and Indication".
        {UplinkHeader::ResultType, UplinkHeader::GattLayer, 0x28, Notification, {"handle", "value", nullptr}},
        // "Received SDU": the credits it took are the peer's to get back.
        {UplinkHeader::ResultType, UplinkHeader::L2capLayer, 0x0A, ReceivedData, {"local_cid", "data", "credits"}},
        // "Receive ISO Data".
        {UplinkHeader::ResultType, UplinkHeader::IsochronousLayer, 0x0F, ReceivedData, {"connection_handle", "data", nullptr}},
        // "LCP Start Receive" and "IDT Start Receive": one received test packet each.
        {UplinkHeader::ResultType, UplinkHeader::LcpLayer, 0x05, ReceivedData, {nullptr, "contain", nullptr}},
        {UplinkHeader::ResultType, UplinkHeader::IdtLayer, 0x05, ReceivedData, {nullptr, "contain", nullptr}},
        {UplinkHeader::DongleLogType, AnyLayer, AnyOpcode, DongleLog, {nullptr, nullptr, nullptr}},
    };
};
