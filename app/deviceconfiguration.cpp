/*
 * Reads and writes a dongle's device settings through a PageWire, keeping the values in a settings
 * map the caller owns. sendQueries asks for the current values, and the answer handlers turn each
 * reply into text or numbers stored in that map. sendStaticConfiguration and
 * sendDynamicConfiguration send set commands built from the same map. Only the address query is
 * tracked in a pending-results table, so addressAnswer stores just the answer to a query that was
 * sent. sendQueries clears that table first.
 */
#include "deviceconfiguration.h"

#include "ccfgfileparse.h"
#include "ccommand.h"
#include "commandnames.h"
#include "cutil.h"
#include "devicesettingscodec.h"
#include "logger.h"
#include "profilerecordcodec.h"

#include <QStringList>

DeviceConfiguration::DeviceConfiguration(const PageWire &wire, QMap<QString, QVariant> *settings)
    : m_wire(wire)
    , m_settings(settings)
{
}

void DeviceConfiguration::sendQueries()
{
    // -1 marks the type as unknown until deviceTypeAnswer stores one.
    m_deviceType = -1;
    // The dongle reset: nothing asked before will be answered.
    m_pending.clear();
    m_wire.send(QString::fromLatin1(CMD_DEVICE_TYPE_GET));
    // Tracked under key 0 so that addressAnswer can match its reply to this request.
    m_pending.send(m_wire, QString::fromLatin1(CMD_DEVICE_BD_ADDRESS_GET), {0}, {});
    for (const char *name : {CMD_DEVICE_NAME_GET, CMD_APPEARANCE_GET, CMD_PERIPHERAL_PREFERRED_CONNECTION_PARAMETERS_GET,
                             CMD_GET_PROFILE_ID, CMD_GET_WHITELIST})
        m_wire.send(QString::fromLatin1(name));
}

void DeviceConfiguration::sendStaticConfiguration()
{
    // A copy: the profile list put in below changes only what is sent, not the stored settings.
    QMap<QString, QVariant> fields = *m_settings;
    // A setting's acknowledgement is its result: logged whatever it says.
    for (const char *name : {CMD_L2CAP_PARAMETERS_SETTINGS, CMD_DATA_LENGTH_SET, CMD_PRIVACY_SET,
                             CMD_IDENTITY_ADDRESS_SET})
        m_wire.send(QString::fromLatin1(name), fields, {}, PageWire::Answer().withSuccess());
    sendDeviceName(fields);
    for (const char *name : {CMD_APPEARANCE_SET, CMD_PERIPHERAL_PREFERRED_CONNECTION_PARAMETERS_SET, CMD_LOCAL_IRK_SET,
                             CMD_PREFERRED_PHY_SET, CMD_RF_PATH_COMPENSATION_SET})
        m_wire.send(QString::fromLatin1(name), fields, {}, PageWire::Answer().withSuccess());
    bool truncated = false;
    // The stored profile records are replaced, in the copy only, by the enabled IDs; truncated is
    // set when the stored list ends partway through a record.
    fields.insert(QStringLiteral("profile"),
                  ProfileRecordCodec::enabledIds(fields.value(QStringLiteral("profile")).toByteArray(), &truncated));
    if (truncated)
        m_wire.log(QStringLiteral("MainDongleWidget::on_staticConfigSet, the stored profile list ends in a truncated "
                                  "record; only the records before it are sent."),
                   LogLevel::Error);
    m_wire.send(QString::fromLatin1(CMD_SET_PROFILE_ID), fields);
    m_wire.send(QString::fromLatin1(CMD_SET_SECURITY_PAIR_ENABLE), fields, {}, PageWire::Answer().withSuccess());
}

void DeviceConfiguration::sendDynamicConfiguration()
{
    m_wire.send(QString::fromLatin1(CMD_SET_SECURITY_PARAMETER), *m_settings, {}, PageWire::Answer().withSuccess());
}

void DeviceConfiguration::sendDeviceName(const QMap<QString, QVariant> &fields)
{
    // Built by hand: the catalogue gives only its ID.
    const QString command = QString::fromLatin1(CMD_DEVICE_NAME_SET);
    QString why;
    const QByteArray payload =
        DeviceSettingsCodec::deviceNameSetPayload(fields.value(QStringLiteral("device_name")).toString(), &why);
    // An empty payload means the codec rejected the name, and why holds the reason.
    if (payload.isEmpty()) {
        // Sending a corrupted name would rename the dongle to garbage.
        m_wire.log(QStringLiteral("Downlink Command: ") + command + QStringLiteral(" not sent: ") + why
                       + QLatin1Char('.'),
                   LogLevel::Error);
        return;
    }
    // Sent as a ready-made frame, not as fields filled in from the settings map.
    m_wire.sendFrame(command, payload, PageWire::Answer().withSuccess());
}

bool DeviceConfiguration::deviceTypeAnswer(const PageWire::Fields &fields)
{
    const QByteArray type = fields.value(QStringLiteral("type"));
    if (type.isEmpty())
        return false;
    // The first byte is read as signed, so bytes 0x80 to 0xFF give negative types; any later bytes
    // are ignored.
    m_deviceType = int(qint8(type.at(0)));
    return true;
}

void DeviceConfiguration::addressAnswer(const PageWire::Fields &fields)
{
    // Only an answer to a query sent, on time or late, is stored; any other outcome leaves the
    // settings as they were.
    const PendingResults::Answer taken = m_pending.take(QString::fromLatin1(CMD_DEVICE_BD_ADDRESS_GET), 0);
    if (taken != PendingResults::Answer::Request && taken != PendingResults::Answer::Late)
        return;
    const QByteArray address = fields.value(QStringLiteral("identity_addr"));
    // Stored as hex text in reversed byte order.
    m_settings->insert(QStringLiteral("identity_addr"), CUtil::hexText(address, CUtil::Reversed));
    const QByteArray type = fields.value(QStringLiteral("identity_addr_type"));
    // The type is stored only when it is exactly one byte long; otherwise the earlier value stays.
    if (type.size() == 1)
        m_settings->insert(QStringLiteral("identity_addr_type"), int(qint8(type.at(0))));
}

void DeviceConfiguration::deviceNameAnswer(const QByteArray &frame)
{
    m_wire.logFrame(frame);
    // Read from the raw frame payload rather than from parsed fields.
    const QByteArray payload = UplinkHeader(frame).payload();
    const QString command = QString::fromLatin1(CMD_DEVICE_NAME_GET);
    // The two texts tell an empty answer from one whose length byte is wrong.
    if (payload.isEmpty()) {
        m_wire.log(QStringLiteral("Uplink Command: ") + command + QStringLiteral(" is wrong."), LogLevel::Error);
        return;
    }
    QByteArray name;
    if (!DeviceSettingsCodec::nameFromAnswer(payload, &name)) {
        m_wire.log(QStringLiteral("uplink msg: ") + command + QStringLiteral(" is wrong."), LogLevel::Error);
        return;
    }
    // Converted by storedDeviceName before it is stored.
    m_settings->insert(QStringLiteral("device_name"), DeviceSettingsCodec::storedDeviceName(name));
}

void DeviceConfiguration::appearanceAnswer(const PageWire::Fields &fields)
{
    // Stored as hex text with no padding: bytes 0x40 0x03 read little-endian give 0x0340, stored
    // as "340".
    m_settings->insert(QStringLiteral("appearance"),
                       QString::number(CUtil::littleEndian(fields.value(QStringLiteral("appearance"))), 16));
}

void DeviceConfiguration::preferredParametersAnswer(const PageWire::Fields &fields)
{
    // Every field is stored under its own key as hex padded to four digits: bytes 0x18 0x00 give
    // 0x0018, stored as "0018". Longer values are not cut.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        m_settings->insert(it.key(),
                           QString::number(CUtil::littleEndian(it.value()), 16).rightJustified(4, QLatin1Char('0')));
}

void DeviceConfiguration::profileAnswer(const QByteArray &frame)
{
    m_wire.logFrame(frame);
    int truncatedAt = -1;
    // truncatedAt is set to the byte offset of a cut-off record; only the records before it are
    // kept.
    const QByteArray profiles = ProfileRecordCodec::storedFromAnswer(UplinkHeader(frame).payload(), &truncatedAt);
    if (truncatedAt >= 0)
        m_wire.log(QStringLiteral("MainDongleWidget::profileGetProc, the profile record at byte %1 is truncated; "
                                  "the records after it are dropped.")
                       .arg(truncatedAt),
                   LogLevel::Error);
    m_settings->insert(QStringLiteral("profile"), profiles);
}
