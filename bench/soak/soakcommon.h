// What both sides of the soak run share: the rates, sizes and the kinds of
// streamed frames, and how a peer's address is made.
#pragma once

#include "cmsg.h"

#include <QString>

namespace SoakBench {

constexpr double LineBytesPerSecond = 46080.0; // 460800 baud, 8N1
constexpr double SendTicksPerSecond = 1000.0 / CMsg::DefaultSendIntervalMs;
constexpr quint16 ChannelCid = 64;
constexpr quint16 CisHandle = 0x60;
constexpr int SduBytes = 200;
constexpr int NotifiedBytes = 20;
constexpr int IsoSduBytes = 100;
constexpr int Devices = 200;
// Dongle log lines: 50 a second fill the dongle's pane well within the first minute.
constexpr int DongleLineMs = 20;
constexpr double GoalMbPer10Minutes = 1.0;
// A console left advertising for a working day: over the second hour, once
// its tool log is long full.
constexpr double FlatMiBPer10Minutes = 0.1;

// What the dongles stream, each kind counted apart.
enum Kind { Reports, Notifications, IsoData, DongleLines, KindCount };
inline const char *const KindNames[KindCount] = {"advertising reports", "notifications", "ISO data", "dongle log lines"};

// Dongle n, peer k: an address of its own.
QString peerAddress(int dongle, int peer);

} // namespace SoakBench
