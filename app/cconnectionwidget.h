#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <cstdint>

#include "controllerlists.h"
#include "devicelistmodel.h"
#include "devicerpalistmodel.h"
#include "missingdata.h"
#include "discoverytable.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "stopstaken.h"
#include "uplinkdispatcher.h"
#include "uplinkdrop.h"

class CMsg;
class LogManager;
class ConnectionPage;
class CigCisPage;
struct PageContext;
class DevicesTableModel;
class DevicePeriodicListModel;
class LazyPane;
class SearchBox;
class QLabel;
class QPlainTextEdit;
class QTextBrowser;
class QTreeWidget;
struct ScanPageForm;

// One periodic advertising train the page is synchronised to (or asking for).
struct PeriodicSyncEntry
{
    quint16 syncHandle = 0;
    QPlainTextEdit *textArea = nullptr;
    // Its "sync established" has come: a repeat of it adds nothing.
    bool established = false;
    // The dongle took its start: it is making the sync, so a refused stop
    // leaves it as it is.
    bool startConfirmed = false;
};

// The scanning and connecting page of one dongle: discovery table, the
// controller's device lists and the received periodic advertising data.
class CConnectionWidget : public QWidget
{
    Q_OBJECT

public:
    CConnectionWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                      const QString &dongleName, QWidget *parent = nullptr);
    ~CConnectionWidget() override;

    void reset();
    // Asks the dongle to stop what this page started there: the scan (also
    // one asked for and not yet confirmed) and every periodic sync, made or
    // still being made. The commands are queued on the link; the page
    // itself is left as it is, for it is about to go.
    void stopScanAndSyncs();

    bool isAutoConnecting() const;
    bool hasConnection() const;
    bool isScanning() const;
    bool isSyncing() const;
    // A connection attempt is pending, automatic or to a row of the table.
    bool isConnecting() const;

    // The owner clears this when it closes the central CIG/CIS page.
    void setCigCisOpened(bool opened);
    bool isCigCisOpened() const;

    // The acknowledgement of a Disconnect of connection `condix`, sent here or by its page.
    void disconnectAnswered(uint8_t condix, const PageWire::Acknowledgement &acknowledgement);

    void refreshSettings();
    void applyWhiteListLayout();
    void showWhiteListView();
    void showAdvRawData(const QByteArray &advData, const QByteArray &scanRspData);
    void decodeAdvData(QTreeWidget *tree, const QByteArray &data);

    // Read-only views for the owner and for tests.
    const QVector<DeviceRecord> &devices() const { return m_discovery.rows(); }
    DevicesTableModel *devicesModel() const { return m_discovery.model(); }
    DeviceListModel *whiteListModel() const { return m_lists.whiteList(); }
    DeviceListModel *bondListModel() const { return m_lists.bondList(); }
    DevicePeriodicListModel *periodicListModel() const { return m_lists.periodicList(); }
    DeviceRpaListModel *rpaListModel() const { return m_lists.resolvingList(); }
    SearchBox *searchBox() const { return m_searchBox; }
    QList<uchar> periodicSyncIndexes() const { return m_periodicSyncs.keys(); }
    QPlainTextEdit *periodicTextArea(uchar syncIndex) const;
    quint16 periodicSyncHandle(uchar syncIndex) const;
    const QVector<uchar> &masterCondixList() const { return m_masterCondixList; }
    QSet<uchar> openCondixSet() const { return m_openCondix; }

signals:
    void connectSuccess(uint8_t role, QString addr, ConnectionPage *dialog);
    void disConnectRequest(uint8_t condix);
    void cigcisSuccess(CigCisPage *dailog);
    void sig_masterCondixChanged();
    void masterBIGSucceed(uint16_t syncValue);
    void toCIGCISWidget();

public slots:
    void on_buttonScan_clicked();
    void on_buttonConnect_clicked();
    void on_buttonSync_clicked();
    void on_buttonAddToWhiteList_clicked();
    void on_buttonAutoConnect_clicked();
    void on_buttonCIGCIS_clicked();
    void on_buttonMasterBIG_clicked();
    void on_buttonSearch_clicked();
    void on_deviceListType_currentIndexChanged(int index);
    void on_deviceListAdd_clicked();
    void on_deviceListDelete_clicked();
    void on_deviceListClear_clicked();
    void on_deviceListRefresh_clicked();
    void on_devicePrivacyModeUpdate_clicked();
    void onTableView_devicesClicked(const QModelIndex &index);
    void onRcvMsg(QByteArray rcvMsg);
    void on_openAutoConnect(bool autoConnect);
    void on_masterCondixChanged();
    void onPeriodicAdvDataClear();
    void onPeriodicAdvDataSave();
    void on_searchPrevious(SearchBox *sb);
    void on_searchNext(SearchBox *sb);

public:
    // Not slots: the form would look for their widgets by name, and the
    // panes holding them are built after it.
    void on_comboBox_peerAddr_currentIndexChanged(int index);
    void on_m_tbStopSync_clicked();

private:
    // The list shown, asked of the dongle again.
    void refreshDeviceList();
    void startScanResultProc(const PageWire::Uplink &uplink);
    void startScanProc(const QByteArray &frame);
    void onDropped(const UplinkDrop &drop);
    void stopScanProc(const PageWire::Uplink &uplink);
    void sendStopScan();
    void stopScanStatusProc(const PageWire::Acknowledgement &acknowledgement);
    // The dongle refused Stop Scan after one it took: no scan runs.
    void scanStopRefused();
    // The scan is over: "Start Scan" again.
    void showScanStopped();
    void disconnectProc(const PageWire::Uplink &uplink);
    // The dongle no longer holds connection `condix`: its page and row go.
    void endConnection(uchar condix);
    void sendDisconnect(const QByteArray &condix);
    // The dongle refused a Disconnect after one it took: the connection is over.
    void disconnectRefused(uchar condix);
    void operateWhitelistProc(const PageWire::Uplink &uplink);
    void getWhitelistProc(const PageWire::Uplink &uplink);
    void clearWhitelistProc(const PageWire::Acknowledgement &acknowledgement);
    void getBondlistProc(const PageWire::Uplink &uplink);
    void clearBondlistProc(const PageWire::Acknowledgement &acknowledgement);
    void OperateBondlistProc(const PageWire::Uplink &uplink);
    void getPeriodicAdvlistProc(const PageWire::Uplink &uplink);
    void clearPeriodicAdvlistProc(const PageWire::Acknowledgement &acknowledgement);
    void getRpalistProc(const PageWire::Uplink &uplink);
    void updatePrivacyModeProc(const PageWire::Acknowledgement &acknowledgement);
    void createSyncStartSDKProc(const PageWire::Acknowledgement &acknowledgement);
    void createSyncStartProc(const PageWire::Uplink &uplink);
    void createSyncStopProc(const PageWire::Uplink &uplink);
    void syncPassiveStopProc(const PageWire::Uplink &uplink);
    void connectStatusProc(const PageWire::Acknowledgement &acknowledgement, quint64 attempt);
    void connectProc(const PageWire::Uplink &uplink);
    void autoConnectTimeoutProc(const PageWire::Uplink &uplink);
    void cancelConnectProc(const PageWire::Uplink &uplink);

    // Shared steps of the handlers.
    using Acknowledged = void (CConnectionWidget::*)(const PageWire::Acknowledgement &acknowledgement);
    // The command's acknowledgement, logged by the wire, goes to `acknowledged`.
    PageWire::Answer answerTo(Acknowledged acknowledged);
    bool sendCommand(const QString &name, QMap<QString, QVariant> *values, QMap<QString, QVariant> *overrides,
                     const PageWire::Answer &answer = PageWire::Answer());
    // The settings as config.ini gave them reach the dongle without the
    // settings screen: what it would refuse is refused here before `name`
    // is sent, in a box over `button`.
    bool acceptSettings(const QString &name, const QMap<QString, QVariant> &overrides, QWidget *button);
    PageContext pageContext();
    void connectStateReset();
    void resetAutoConnectButton();
    // A result or event that answers nothing pending, or names something
    // gone or already set up: logged, and nothing changes.
    void ignore(const QByteArray &frame, const QString &why);
    // Sends "5_0_Connect" for a new attempt, its acknowledgement going to connectStatusProc.
    bool sendConnect(QMap<QString, QVariant> *overrides);
    void sendCancelConnect();
    void cancelConnectStatusProc(const PageWire::Acknowledgement &acknowledgement, quint64 attempt);
    // The dongle refused a Cancel Connect, by its acknowledgement or its
    // result; `takenCancelOwed`: a Cancel it took before may have ended the attempt.
    void cancelRefused(bool takenCancelOwed);
    // The page stops waiting for the attempt's end: the user may scan and connect again.
    void endAttemptWithoutResult(const QString &why);
    // A request's result was given up.
    void resultGivenUp(const QString &command, quint64 key);
    // One command both cancels a sync being made and ends one made.
    void sendSyncStop(uchar syncIndex);
    // The dongle refused to stop the sync, by its acknowledgement or its
    // result; `takenStopOwed`: a stop it took before may have ended the sync.
    void syncStopRefused(uchar syncIndex, bool takenStopOwed);
    void syncStopGivenUp(uchar syncIndex);
    // The sync being made is over: Start Sync, Scan and the table come back.
    void endSyncBeingMade();
    int currentDeviceRow() const;
    QPlainTextEdit *createPeriodicTextArea();
    void buildDevicePanes();
    void removePeriodicSync(uchar syncIndex);
    // Sends a change of one device of a list; its answer reads the list back.
    void sendListChange(ControllerLists::Change change, const QString &command, const QMap<QString, QVariant> &values);
    void listChangeAnswered(ControllerLists::Change change, const PageWire::Acknowledgement &acknowledgement);
    static const char *getListCommand(ControllerLists::List list);
    void addDevice(const DeviceRecord &record);
    void takeListResult(const PageWire::Uplink &uplink, const QString &failureText, ControllerLists::List list);
    void search(SearchBox *sb, bool forward);
    void buildAdvertisingPane(QWidget *pane);
    void buildScanResponsePane(QWidget *pane);
    void fillAdvertisingPane();
    void fillScanResponsePane();
    void fillDataPane(const QByteArray &data, QLabel *label, QTextBrowser *raw, QTreeWidget *tree, bool decoded);

    QSet<uchar> m_openCondix;
    // By connection: Disconnects whose events have not come.
    StopsTaken<uchar> m_disconnectsTaken;
    bool m_isScanning = false;
    // Stop Scans the dongle took whose "stopped" result has not come (one key: the scan).
    StopsTaken<int> m_stopScansTaken;
    QMap<QString, QByteArray> m_connectingDevice;
    // The latest connection attempt, and whether the dongle took its
    // "5_0_Connect". Until it did (no answer yet, or none within the wait)
    // the attempt is a doubt, which a refused cancel ends.
    quint64 m_connectAttempt = 0;
    bool m_connectConfirmed = false;
    // Cancel Connects of this attempt the dongle took whose results have not
    // come, given up ones too (one key: the attempt).
    StopsTaken<int> m_cancelsTaken;
    // By sync index: stops of a sync, made or being made, whose results have not come.
    StopsTaken<uchar> m_syncStopsTaken;
    int m_periodicSyncType = 0;
    ScanPageForm *ui = nullptr;
    DiscoveryTable m_discovery;
    ControllerLists m_lists;
    QMap<QString, QVariant> m_settings;
    QMap<uchar, QString> m_adTypeNames;
    bool m_autoConnect = false;
    QByteArray m_autoCondix;
    QVector<uchar> m_masterCondixList;
    bool m_cigCisOpened = false;
    CMsg *m_link = nullptr;
    LogManager *m_logger = nullptr;
    QMap<QString, QVariant> *m_dongleSettings = nullptr;
    const QString *m_dongleName = nullptr;
    QMap<uchar, PeriodicSyncEntry> m_periodicSyncs;
    uchar m_pendingSyncIndex = 0;
    SearchBox *m_searchBox = nullptr;
    // The advertising and scan response panes are made when first shown;
    // until then the chosen device's data waits here.
    LazyPane *m_advertisingPane = nullptr;
    LazyPane *m_scanResponsePane = nullptr;
    struct ChosenData
    {
        QByteArray advertising;
        QByteArray scanResponse;
        bool chosen = false;
        // A reset empties the decoded advertising data only.
        bool advertisingDecoded = true;
    } m_chosenData;
    PageWire m_wire;
    UplinkDispatcher<CConnectionWidget> m_dispatcher;
    // Start Scan, Cancel Connect and sync stops sent, until their results come.
    PendingResults m_pending;
    MissingData m_missingReports {QStringLiteral("advertising reports")};
};
