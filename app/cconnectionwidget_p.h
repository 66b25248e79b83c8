#pragma once

#include <QString>

// Texts and values the scanning page's source files share. The button texts
// are also the page's states.
namespace ScanningPage {

constexpr uchar kDefaultSyncIndex = 0xFF;

// Bits of a discovery row's "adv_type" that the page acts on.
constexpr uchar kConnectableBit = 0x02;
constexpr uchar kSyncableBit = 0x10;

inline const QString kStartScan = QStringLiteral("Start Scan");
inline const QString kStopScan = QStringLiteral("Stop Scan");
inline const QString kConnect = QStringLiteral("Connect");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kDisconnect = QStringLiteral("Disconnect");
inline const QString kAutoConnect = QStringLiteral("Auto Connect");
inline const QString kCancelAutoConnect = QStringLiteral("Cancel Auto Connect");
inline const QString kStartSync = QStringLiteral("Start Sync");
inline const QString kCancelSync = QStringLiteral("Cancel Sync");

} // namespace ScanningPage
