#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "deviceconfiguration.h"
#include "uplinkdrop.h"
#include "donglecore.h"
#include "firmwarereconnect.h"
#include "pagetabs.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "requestqueue.h"
#include "uplinkdispatcher.h"

class AdvertisingPage;
class CigCisPage;
class CisPeripheralPage;
class CConnectionWidget;
class CHeartBeat;
class CLogWidget;
class CMsg;
class ConnectionPage;
class CSelectDongleDialog;
class DynamicPage;
class FirmwareLoader;
class LogManager;
struct PageContext;
class PsmDialog;
class QDialog;
class QProgressBar;
class QSettings;
class QTabWidget;
class QTimer;
class QToolButton;
class TestModePage;

namespace Ui {
class MainDongleWidget;
}

// The page of one dongle tab: owns the dongle's log manager, link, heartbeat,
// settings values and pages, routes the dongle-wide uplinks to its handlers,
// runs the reset handshake and sends the configuration.
class MainDongleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainDongleWidget(const QString &name, QWidget *parent = nullptr);
    ~MainDongleWidget() override;

    QString dongleName() const { return m_name; }
    QString getDongleName() const { return m_name; }
    QString portName() const;
    QMap<QString, QVariant> *settingsMap() { return m_core.settings(); }
    bool isInitialized() const { return m_initialized; }
    bool isConnected() const { return m_connected; }
    // False when the settings description could not be loaded: the tab then
    // routes nothing and keeps its toolbar disabled.
    bool isOperational() const { return m_operational; }
    bool isBusy() const;
    // Device type answered to "Device Type Get"; -1 until known.
    int deviceType() const { return m_configuration.deviceType(); }

    CMsg *link() { return m_core.link(); }
    LogManager *logManager() { return m_core.logManager(); }
    CHeartBeat *heartBeat() { return m_core.heartBeat(); }
    CConnectionWidget *connectionWidget() const;
    // Built on first use when its tab was never shown.
    AdvertisingPage *advertisingPage();
    QTabWidget *pageTabWidget() const;
    CSelectDongleDialog *selectDialog() const { return m_selectDialog; }

    // Creates the fixed pages and the log panes, once.
    void initWidgets();

    // Reads one stored group of config.ini into the settings values; a point
    // is how an unsigned integer is stored and comes back as its x.
    void readSettingsGroup(QSettings &settings, const QString &group);

    void serialPortArrived(const QString &port);
    // Every tab hears of every removal; only its own open port is a cut.
    void serialPortRemoved(const QString &port);
    // Names the tab that holds a port (the window knows every tab), for the
    // port box's "In use" rows.
    void setTabHoldingPort(const std::function<QString(const QString &port)> &tabHoldingPort);
    // The link lost its open port (a hang-up, a failed read or write): a cut
    // as when the port is removed, whatever the port list says.
    void onPortLost(const QString &port, const QString &reason);
    // The open port is gone (unplugged, or lost by the link): the one place a
    // cut is handled. The port is closed first, so nothing that closes after
    // it can reach it; what ran on the dongle is forgotten; the tab's dialogs
    // and boxes close without their answers; then the cut is told in a box
    // (after a box of another tab) and the port box follows. The caller
    // knows the port was this tab's and is not cut twice. While a firmware
    // download runs or waits for the restarted dongle, the port is only
    // closed: the download tells its end. (maindonglewidget_cut.cpp, with
    // serialPortRemoved, onPortLost and refuseAfterCut.)
    void cutConnection();
    // Closes every page whose row has a closing step (the test modes stop);
    // what the steps send is queued on the link.
    void closePagesWithClosingStep();
    // Before the tab goes: asks the dongle to stop what this tab started
    // there (scan, periodic syncs, advertising sets) and closes the pages
    // whose row has a closing step (closePagesWithClosingStep). The commands
    // are queued on the link for closePort to send; true when any was queued.
    bool stopActivity();
    // Waits up to CloseWaitTicks send ticks, and one more for each command
    // stopActivity queued, for queued frames to leave; then closes.
    void closePort();
    static constexpr int CloseWaitTicks = 8;

    // The kind (DialogOfAKind, held on the tab) of the main window's question
    // whether this tab is to close: a cut of the tab leaves it open, and the
    // tab's own boxes (its cut, its download's end) wait for its answer.
    static const QString CloseQuestionKind;
    // The user closes the tab: from now on it tells nothing in a box, and a
    // download it runs ends with it, untold. Before stopActivity and closePort.
    void prepareToGo();

    // The seven queries that follow a successful reset.
    void queryDeviceInfo();

    // Where the settings description is read from; tests point it at a file
    // that cannot be loaded to see an inactive tab.
    static QString settingsDescriptionPath();
    static void setSettingsDescriptionPath(const QString &path);

    // Opens the tab of a CIS this dongle accepted as peripheral; the fields
    // are those of the result that established it.
    CisPeripheralPage *openSlaveCisPage(const QMap<QString, QByteArray> &fields);

    // Toolbar, firmware download and test pages.
    static constexpr int ReconnectIntervalMs = FirmwareReconnect::IntervalMs;
    static constexpr int ReconnectAttempts = FirmwareReconnect::Attempts;
    void setReconnectInterval(int ms);
    FirmwareLoader *firmwareLoader() const { return m_downloader; }
    bool isDownloading() const { return m_downloading; }
    // The download itself runs (not the wait for the restarted dongle after
    // it): stopped now, it leaves a partly written image on the dongle.
    bool isWritingFirmware() const;
    // The downloader's two outward signals (plain members: their names would
    // look like automatic connections to the form).
    void on_downLoad_finished();
    void on_downLoad_failed();

signals:
    void sig_OpenLCP(QString title, TestModePage *page);
    void sig_OpenIDT(QString title, TestModePage *page);
    void sig_SerialPortArrived(QString port);
    void sig_SerialPortRemoved(QString port);
    void sig_pairEnable(bool enabled);
    void showThisDongleTab(QString dongleName);
    void updateDongleName(MainDongleWidget *widget, QString name);
    // The settings screen changed this dongle's settings values.
    void sig_settingsChanged();
    // The firmware download no longer writes the dongle's image: `finished`
    // when it ended as it should (nothing left partly written), else it stopped.
    void sig_firmwareWritingEnded(bool finished);

public slots:
    void on_toolButton_selectDongle_clicked();
    // The page's own offer of the port box while no port is open.
    void on_pushButton_selectPort_clicked();
    void on_configDongleName(QString name);
    void onTabWidgetCurrentChanged(int index);
    void onConnectionStatusChanged(bool connected);
    void on_toolButton_configureSettings_clicked();
    void on_toolButton_registerPSM_clicked();
    void on_toolButton_about_clicked();
    void on_toolButton_reset_clicked();
    void on_connectSuccess(uint8_t role, QString addr, ConnectionPage *page);
    void on_disConnectRequest(uint8_t condix);
    void onConnectionEnded(uint8_t condix);
    void on_masterBIGSucceed(uint16_t syncValue);
    void on_slaveBIGSucceed(uint8_t advIndex);
    void on_staticConfigSet();
    void on_DynamicConfigApply();
    void onRcvMsg(QByteArray frame);
    void onRcvDongleLog(QByteArray frame);
    void onDongleLogDropped(const UplinkDrop &drop);
    void on_isPairEnable(bool enabled);
    void on_deviceDead();
    void on_cigcisSuccess(CigCisPage *page);
    void on_toCIGCISWidget();
    void on_slaveCISDisconnect(uint64_t handle);
    void onCloseTabButtonClicked();

    void on_toolButton_getInfo_clicked();
    void on_toolButton_RfCalibraion_clicked();
    void on_toolButton_address_clicked();
    void on_toolButton_download_clicked();
    void on_toolButton_lcp_clicked();
    void on_toolButton_idt_clicked();
    void onOpenLCP(QString title, TestModePage *page);
    void onOpenIDT(QString title, TestModePage *page);
    void onCloseLCP();
    void onCloseIDT();
    void on_reConnect();
    void onDownloadProgress(int stage, quint32 sent, quint32 total);

private:
    void registerHandlers();
    PageContext pageContext();
    void logLine(const QString &text, int level);
    void setToolBarEnabled(bool enabled);
    // The toolbar buttons the hosting rows name: on only while their kind has a maker.
    void setHostedButtonsEnabled(bool enabled);
    QToolButton *createCloseButton(const QString &toolTip);
    // Puts a page in its tab by its kind's row (title: the row's unless
    // given), makes it current and gives it its close button; logs the
    // row's failure when it cannot.
    QToolButton *openPage(PageKind kind, DynamicPage *page, const QString &title = QString(), bool central = true);
    // Runs the kind's closing step and the tab's own (the scanning page's
    // CIG mark, the current tab), takes the tab out and deletes the page
    // once its own code has returned; its open dialogs are closed first.
    void closePage(DynamicPage *page);
    // The dongle reset or is gone: the pages of its connections and groups
    // go, the others go back to their start, its requests are dropped.
    void forgetDongle(const QString &why);
    // What a cut does to the tab once its port is closed: what ran on the
    // dongle is forgotten and every dialog and box of the tab but the port
    // box closes, without the answers they give on their way out.
    void forgetDongleAndCloseWindows();
    void closeDialogs(const QList<QPointer<QDialog>> &dialogs);
    // Runs `tell` (a box of the tab) from the event loop once no question
    // whether the tab is to close waits, and only while the tab stays.
    void tellUnlessClosed(const std::function<void()> &tell);
    // After a modal call: true, having said so, when the port was cut or
    // closed since `cuts` was read; nothing may then be sent.
    bool refuseAfterCut(int cuts, const QString &what);
    void buildAdvertisingPage();
    CSelectDongleDialog *ensureSelectDialog();
    void setDownloadWidgetsEnabled(bool enabled);
    void finishReconnect(FirmwareReconnect::Step step);
    template <PageKind Kind>
    void openTestPage(void (MainDongleWidget::*announce)(QString, TestModePage *));
    void closeTestPage(PageKind kind);

    void resetEventProc(const QByteArray &frame);
    void deviceTypeGetProc(const PageWire::Uplink &uplink);
    void bdAddressGetProc(const PageWire::Uplink &uplink);
    void deviceNameGetProc(const QByteArray &frame);
    void appearanceGetProc(const PageWire::Uplink &uplink);
    void ppcpGetProc(const PageWire::Uplink &uplink);
    void profileGetProc(const QByteArray &frame);
    void channelMapSetProc(const PageWire::Uplink &uplink);
    void profileSetProc(const PageWire::Uplink &uplink);
    // A peer's CIS requests (maindonglewidget_cis.cpp, with onConnectionEnded,
    // openSlaveCisPage and on_slaveCISDisconnect).
    void cisRequestProc(const PageWire::Uplink &uplink);
    void askCisRequest(const QMap<QString, QByteArray> &fields);
    // A "CIS Established" the peripheral side waits for (it answers the
    // central side's "Create CIS" too).
    bool awaitsCis(const PageWire::Fields &fields) const;
    void acceptCisProc(const PageWire::Uplink &uplink);

    // First, so that it goes last: pages and panes use its link and logs.
    DongleCore m_core;
    Ui::MainDongleWidget *ui;
    UplinkDispatcher<MainDongleWidget> m_dispatcher;
    PageWire m_wire;
    DeviceConfiguration m_configuration;
    CSelectDongleDialog *m_selectDialog = nullptr;
    std::function<QString(const QString &port)> m_tabHoldingPort;
    QPointer<CConnectionWidget> m_connectionWidget;
    QPointer<AdvertisingPage> m_advertisingPage;
    QPointer<PsmDialog> m_psmDialog;
    PageTabs m_tabs;
    CLogWidget *m_toolLog = nullptr;
    CLogWidget *m_dongleLog = nullptr;
    QString m_name;
    bool m_connected = false;
    bool m_initialized = false;
    bool m_operational = false;
    bool m_downloading = false;
    // The user closed the tab (prepareToGo): no box of it comes any more.
    bool m_going = false;
    // The port a download runs on; a lost port is closed before the failure is told.
    QString m_downloadPort;
    // Cuts so far: a call that ran a modal dialog sees whether one came meanwhile.
    int m_cuts = 0;
    // Stop commands stopActivity queued that closePort still waits for.
    int m_stopFrames = 0;
    // closePort is waiting for the last frames: a port lost now is no cut.
    bool m_closingPort = false;
    // CIS handles a peer asked for and the user accepted, until their
    // results come: only those open a peripheral page, once each.
    PendingResults m_pending;
    QList<QPointer<QDialog>> m_cisRequestDialogs;
    // Requests of other streams that came while one was asked.
    RequestQueue<QMap<QString, QByteArray>> m_cisRequests{QStringLiteral("CIS request"), QStringLiteral("CIS handle")};
    // ACL connections that have ended: a CIS request over one is not asked
    // until a connection of that index opens again.
    QSet<quint8> m_endedConnections;

    // Toolbar, firmware download and test pages.
    FirmwareLoader *m_downloader = nullptr;
    QPointer<QDialog> m_calibrationDialog;
    FirmwareReconnect *m_reconnect = nullptr;
    QProgressBar *m_downloadProgress = nullptr;
};
