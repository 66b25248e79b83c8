#pragma once

#include "channelinfo.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "requestqueue.h"
#include "stopstaken.h"
#include "uplinkdispatcher.h"

#include "uplinkdrop.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class CMsg;
class CSduWidget;
class LogManager;
class QStandardItemModel;

namespace Ui {
class CL2capWidget;
}

// The L2CAP tab of one connection: its credit-based channels, the selected
// channel's details and credit counters, and one SDU page per channel. It
// hears the L2CAP results and events of its own connection and the
// acknowledgements of the commands it sent itself.
class CL2capWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CreditErrorStatus = 0x2A;

    CL2capWidget(CMsg *link, LogManager *logger, const QString *dongleName, quint8 condix,
                 QWidget *parent = nullptr);
    ~CL2capWidget() override;

    quint8 condix() const { return m_condix; }
    QStringList openChannels() const { return m_channels.keys(); }
    // Channels asked for (or accepted) whose creation result is awaited.
    QStringList pendingChannels() const;
    ChannelInfo channel(const QString &key) const { return m_channels.value(key); }
    CSduWidget *sduWidget(const QString &key) const { return m_sduWidgets.value(key); }
    // The SDU page the SDU area shows.
    CSduWidget *shownSduWidget() const;
    QString currentCid() const { return m_currentCid; }

    // How long a peer's channel request waits for the user before it is refused.
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }

    // The connection has ended: nothing more is sent for it, also by its
    // channels' pages and dialogs, and requests that wait are not asked.
    void endConnection();

    // Fills one setting group of the pending channel `key`: 0 PSM, 1 local, 2 remote.
    void addChannel(const QMap<QString, QString> &values, const QString &key, int mode);

signals:
    void readySendSDU(QString key);
    void receiveSDU(QString key, QString remaining, QString consumed, QByteArray data,
                    QMap<QString, QString> &fields);
    void consumedCreditChanged(QString key, uint consumed);
    void sig_showDongleTab(QString dongleName);
    void sig_creditErrorStop(QString key);
    // The dongle could not send the channel's SDU; `status` names why.
    void sig_buttonInit(QString key, QString status);
    void remoteCreditChanged(QString key);
    // A window that fell behind dropped `frames` SDUs of the channel: the
    // credits they took are counted as spent (remaining, consumed after them).
    void sduDropped(QString key, QString remaining, QString consumed, qint64 frames, qint64 bytes, qint64 credits);

public slots:
    void on_toolButtonAdd_clicked();
    void on_toolButtonRemove_clicked();
    void on_listWidget_currentRowChanged(int row);
    void onRcvMsg(QByteArray frame);
    void onDropped(const UplinkDrop &drop);
    void on_receiveCOCRequest(QString key, ChannelInfo &info, QMap<QString, QString> values);
    void on_addCocMsgSend();
    void on_sendCredit(QString key, QString credits);

private:
    // The acknowledgements of this page's commands for channel `key`.
    PageWire::Answer answerFor(const QString &key,
                               void (CL2capWidget::*acknowledged)(const QString &key,
                                                                  const PageWire::Acknowledgement &acknowledgement));
    void creatingCOCAckProc(const QString &key, const PageWire::Acknowledgement &acknowledgement);
    void cocDisconnectAckProc(const QString &key, const PageWire::Acknowledgement &acknowledgement);
    // Results and events of this connection, checked by their rows.
    void creatingCOCProc(const PageWire::Uplink &uplink);
    void receivedCreatingCOCRequestProc(const PageWire::Uplink &uplink);
    void askChannelRequest(QMap<QString, QString> values);
    void sendingSDUProc(const PageWire::Uplink &uplink);
    void receivedSDUProc(const PageWire::Uplink &uplink);
    void localCreditsManagementProc(const PageWire::Uplink &uplink);
    void RemoteCreditsManagementProc(const PageWire::Uplink &uplink);
    void l2CAPCOCDisconnectProc(const PageWire::Uplink &uplink);
    // The dongle refused to close the channel (by its acknowledgement or its
    // result) after a disconnection it took.
    void disconnectRefused(const QString &key);
    // The channel is closed: its row, SDU page and credit view go.
    void closeChannel(const QString &key);

    // The channel key of a frame for an open channel; empty (logged) otherwise.
    QString openKeyOf(const QMap<QString, QByteArray> &fields, const char *handler);
    // Tells a refusal of channel `key`'s command; true when it was refused or
    // unreadable (the wire told that).
    bool takeStatus(const QString &key, const PageWire::Acknowledgement &acknowledgement);
    bool isCidInUse(const QString &key) const;
    // The creation result of channel `key` is awaited.
    bool awaitsCreation(const QString &key) const;
    // A creation result for channel `key`: what it answers.
    PendingResults::Answer takeCreation(const QString &key);
    // A channel that will not open gives its local CID back.
    void freePendingChannel(const QString &key);
    // The creation of channel `key` was not confirmed in time; its values
    // stay for a late result, its CID is free.
    void creationGivenUp(const QString &key);
    // Values of channels no longer awaited, even late, go.
    void forgetStaleChannels();

    void buildDetailTree(const QString &key);
    void updateCreditTree(const QString &key);
    void refreshCreditTreeIfCurrent(const QString &key);
    void showSduWidget(const QString &key, int row);
    void showModel(const QString &key);
    void wireSduWidget(CSduWidget *page);
    static QString keyOfText(const QString &text);
    void log(const QString &text, int level) const { m_wire.log(text, level); }

    UplinkDispatcher<CL2capWidget> m_handlers;
    PageWire m_wire;
    // Channel creations asked for or accepted, by local CID, until their results come.
    PendingResults m_pending;
    Ui::CL2capWidget *ui;
    QMap<QString, QStandardItemModel *> m_models;
    QMap<QString, QVariant> m_fields;
    QMap<QString, ChannelInfo> m_channels;
    // By local CID: disconnections whose results have not come.
    StopsTaken<QString> m_disconnectsTaken;
    // The values of channels being created, by local CID, and of those whose
    // creation was given up lately (a late result opens them).
    QMap<QString, ChannelInfo> m_pendingChannels;
    QMap<QString, CSduWidget *> m_sduWidgets;
    QString m_currentCid;
    QMap<QString, QString> m_creditsSent;
    CMsg *m_link;
    LogManager *m_logger;
    quint8 m_condix;
    int m_requestTimeoutMs;
    // Requests of other peer CIDs that came while one was asked.
    RequestQueue<QMap<QString, QString>> m_channelRequests{QStringLiteral("COC connect request"),
                                                           QStringLiteral("peer CID")};
};
