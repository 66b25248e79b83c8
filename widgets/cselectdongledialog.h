#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

#include "cflatdialog.h"
#include "lostportlook.h"
#include "portlister.h"
#include "refreshdonglethread.h"

class CMsg;
class LogManager;
class QHideEvent;
class QShowEvent;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class SelectDongleDLG;
}

// Lists the serial ports with a dongle behind them, opens and closes the
// dongle's port, and follows ports as they arrive and leave.
class CSelectDongleDialog : public CFlatDialog
{
    Q_OBJECT

public:
    // The item data role that carries a dongle item's port name.
    static constexpr int PortNameRole = Qt::UserRole;
    // One line for the log and the first line of a port's details. `tab`
    // names the dongle tab holding a port of this program, when it is known.
    static QString unavailableLine(const UnavailablePort &port, const QString &tab = QString());
    // The name of the dongle tab of this program that holds a port, empty
    // when none does; the owner knows the other tabs, the dialog does not.
    using TabHoldingPort = std::function<QString(const QString &portName)>;

    CSelectDongleDialog(CMsg *msg, LogManager *logManager, QWidget *parent = nullptr);
    ~CSelectDongleDialog() override;

    void connectPort(const QString &portName);
    void disconnectPort(const QString &portName = QString());
    // The open port is gone: closed and shown so; a box on screen lists the
    // ports that are left, without Refresh.
    void closeCutPort();
    // The tab lost its dongle on `port`: until a port is connected, a dongle
    // answering there is chosen when the user has chosen none, and while the
    // box is shown the name is looked at again (LostPortLook).
    void lookForLostPort(const QString &port);
    void setTabHoldingPort(const TabHoldingPort &tabHoldingPort) { m_tabHoldingPort = tabHoldingPort; }
    // The choice made before is forgotten: the owner cannot tell which dongle
    // is its own, so Enter takes only what the user chooses now.
    void leaveChoiceToUser();
    void setLostPortTimings(const LostPortLook::Timings &timings) { m_lostLook.setTimings(timings); }
    const LostPortLook &lostPortLook() const { return m_lostLook; }

    Ui::SelectDongleDLG *form() const { return ui; }
    QVector<QString> availablePorts() const { return m_availablePorts; }
    QVector<QString> portsWithoutDongle() const { return m_portsWithoutDongle; }
    QMap<QString, DongleProbeInfo> foundDongles() const { return m_foundDongles; }
    // Ports the last refresh could not ask: held by another program, or closed to this user.
    QMap<QString, UnavailablePort> unavailablePorts() const { return m_unavailablePorts; }
    bool isRefreshing() const { return m_refreshThread != nullptr; }
    // The box just made lists the ports on a thread; availablePorts() is
    // empty of them until it is done.
    bool isListingPorts() const { return m_firstListing != nullptr; }

signals:
    void sig_connectionStatusChanged(bool connectionStatus);
    // The open port went away; comes right before the box that says so, so
    // the owner can bring its tab forward.
    void sig_connectionCut();

public slots:
    void on_pb_Refresh_clicked();
    void on_refreshFinish();
    void on_DeviceTreeSelectionChanged();
    void on_PB_Connect_clicked();
    void on_PB_Close_clicked();
    void on_SerialPortArrived(const QString &portName);
    void on_SerialPortRemoved(const QString &portName);
    // The tab's word of a removal, through the event loop.
    void onOwnerPortRemoved(const QString &portName);
    // The box about a cut connection, then the dialog itself; waits while
    // another box that can be answered is up, so that every box comes over
    // its own tab.
    void tellConnectionCut();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fillPortList();
    // The ports the box's own listing found, with what came and went meanwhile.
    void takeFirstListing(const QVector<QString> &listed);
    // Takes the port list afresh and probes all of it; after a running probe
    // when one runs.
    void relistPorts();
    // Lists every port there is now and probes them all but the link's own,
    // both on the probe's thread.
    void probeEveryPort();
    // The list the probe of every port made, with what came and went while
    // it ran.
    void takeListedPorts(const QVector<QString> &listed);
    // Lists the link's own port, when listed, as it was found before.
    void keepOwnPort(const QString &own);
    // The look at the lost port's name found a device there due a probe.
    void onLostPortDue(const QString &port);
    // Ports found in use by another program that it let go since are asked
    // as arrivals are; a Refresh is not needed.
    void lookAtHeldPorts();
    // The port the link holds, by the name the port list gives it (the
    // link's own name when the list has none); empty when it holds none.
    QString ownPort() const;
    // Probes the ports that arrived while the dialog is up, unless a probe
    // runs: its end starts what waits.
    void probeArrivals();
    void startProbe(const QVector<QString> &ports, bool wholeList);
    // Shown, free of its own port and past its first probe: only then is a
    // port that arrives probed by itself; otherwise a later refresh asks it.
    bool followsPorts() const;
    // One rule wherever the list changes: the port chosen stays while it is
    // a free dongle; else the tab's lost port where a dongle answers there;
    // else none (the root), and Connect waits for the user's pick.
    void applyChoice();
    bool isFreeDongle(const QString &port) const;
    // The user chose an item (a click, the keys).
    void onCurrentItemChanged();
    // Says in a box why the port could not be opened, and marks it in the list.
    void showOpenFailure(const QString &port);
    // Lists what is known now, and chooses by applyChoice().
    void rebuildTree();
    QString tabHolding(const UnavailablePort &port) const;
    QString currentPortName() const;
    void updateConnectButton();
    void showConnected();
    void showDisconnected();
    void log(const QString &text, int level);
    void logInternalError(int line, const char *function);

    Ui::SelectDongleDLG *ui;
    QVector<QString> m_availablePorts;
    QVector<QString> m_portsWithoutDongle;
    QMap<QString, DongleProbeInfo> m_foundDongles;
    QMap<QString, UnavailablePort> m_unavailablePorts;
    QTreeWidgetItem *m_rootItem = nullptr;
    CMsg *m_msg;
    LogManager *m_logManager;
    QPointer<RefreshDongleThread> m_refreshThread;
    // What the running probe asks, and whether it lists every port anew.
    QVector<QString> m_probing;
    bool m_probingWholeList = false;
    QTimer *m_firstRefresh = nullptr;
    // Arrivals wait a moment, so that a hub's ports come in one probe.
    QTimer *m_arrivalProbe = nullptr;
    QVector<QString> m_arrived;
    // Ports that went while the probe of every port ran, back or not.
    QVector<QString> m_goneWhileListing;
    // The link's own port when the probe of every port started, and what it
    // was found to be; kept, not probed.
    QString m_keptOwnPort;
    DongleProbeInfo m_keptOwnInfo;
    bool m_keptOwnKnown = false;
    bool m_relistWaiting = false;
    // The port the user chose; kept while a probe of every port may still
    // find it, dropped once it is not a free dongle.
    QString m_chosen;
    // The box itself sets the current item: no choice of the user's.
    bool m_choosing = false;
    LostPortLook m_lostLook;
    QTimer *m_heldLook = nullptr;
    QThread *m_firstListing = nullptr;
    QVector<QString> m_goneBeforeListed;
    bool m_listedWhole = false;
    // The running probe asks the lost port, and began after it was lost.
    bool m_probeAsksLost = false;
    TabHoldingPort m_tabHoldingPort;
};
