#pragma once

#include "pagewire.h"
#include "pendingresults.h"

#include <QMap>
#include <QString>
#include <QVariant>

// The dongle's side of its settings values, apart from any widget: the
// queries after a reset and the answers they store, and the configuration
// sent when the user applies the settings screen.
class DeviceConfiguration
{
public:
    DeviceConfiguration(const PageWire &wire, QMap<QString, QVariant> *settings);

    // The seven queries; the device type is unknown until answered.
    void sendQueries();
    void sendStaticConfiguration();
    void sendDynamicConfiguration();

    // -1 until "Device Type Get" is answered after a reset.
    int deviceType() const { return m_deviceType; }

    // The answers' parsed fields, or the frame of one read by hand. False
    // when the device type is missing.
    bool deviceTypeAnswer(const PageWire::Fields &fields);
    void addressAnswer(const PageWire::Fields &fields);
    void deviceNameAnswer(const QByteArray &frame);
    void appearanceAnswer(const PageWire::Fields &fields);
    void preferredParametersAnswer(const PageWire::Fields &fields);
    void profileAnswer(const QByteArray &frame);

private:
    void sendDeviceName(const QMap<QString, QVariant> &fields);

    PageWire m_wire;
    QMap<QString, QVariant> *m_settings;
    int m_deviceType = -1;
    // Other dialogs ask for the address too; only the reset's query is stored.
    PendingResults m_pending{m_wire};
};
