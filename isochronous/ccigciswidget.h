#pragma once

#include "cigdatatablemodel.h"
#include "cisdatatablemodel.h"
#include "isopanelarea.h"
#include "pagewire.h"
#include "pageinterfaces.h"
#include "pendingresults.h"
#include "stopstaken.h"
#include "uplinkdispatcher.h"

#include <QByteArray>
#include <QMap>
#include <QModelIndex>
#include <QVector>

#include <memory>

class CMsg;
class LogManager;
class cigParameterDialog;
class cisParameterDialog;
class createCISDialog;
class manageCISWidget;

namespace Ui {
class CCigCisWidget;
}

// "Master CIG and CIS": the central side's groups and their streams. CIGs
// and CISes are configured in dialogs, sent to the controller, the streams
// created on ACL connections, and each established stream gets its ISO data
// panel.
class CCigCisWidget : public CigCisPage
{
    Q_OBJECT

public:
    static constexpr quint16 PlaceholderHandle = IsoPanelArea::PlaceholderHandle;

    CCigCisWidget(CMsg *link, LogManager *logger, QMap<QString, QVariant> *settings,
                  const QVector<quint8> *aclIndexes, const QString &dongleName, QWidget *parent = nullptr);
    ~CCigCisWidget() override;

    // False while the controller holds a CIG of this page.
    bool canClose() const override;

    // For the dongle tab and tests.
    CigDataTableModel *cigModel() { return &m_cigModel; }
    CisDataTableModel *cisModel() { return &m_cisModel; }
    QVector<cisParameter> cisList(const QString &cigId) const { return m_cisListsByCig.value(cigId); }
    manageCISWidget *panel(quint16 handle) const;
    manageCISWidget *shownPanel() const;

    // A CIG row, a CIS row pressed (connected by hand: their names match no child).
    void on_CISTableView_changed(const QModelIndex &index);
    void on_manageCIS_changed(const QModelIndex &index);

public slots:
    void on_getCigPara(cigParameter record);
    void on_getCisPara(cisParameter record);
    void onRcvMsg(QByteArray frame);
    void on_toolButton_AddCIG_clicked();
    void on_toolButton_AddCIS_clicked();
    void on_toolButton_setCIG_clicked();
    void on_toolButton_createCIS_clicked();
    void on_toolButton_disconnect_clicked();
    void on_toolButton_editCIG_clicked();
    void on_toolButton_editCIS_clicked();
    void on_toolButton_removeCIG_clicked();
    void on_toolButton_removeCIS_clicked();

private:
    void onSetCigResult(const PageWire::Uplink &uplink);
    void onCreateCisResult(const PageWire::Uplink &uplink);
    void onDisconnectCisEvent(const PageWire::Uplink &uplink);
    void disconnectAnswered(const QString &handle, const PageWire::Acknowledgement &acknowledgement);
    // The controller no longer runs the stream on `handle`: the CIS shows it down, its panel goes.
    void streamEnded(const QString &handle);
    void onRemoveCigResult(const PageWire::Uplink &uplink);
    // The dongle refused to remove the CIG (by its acknowledgement or its
    // result) after a removal it took.
    void removeCigRefused(const QString &cigId);
    // The controller no longer holds the CIG of `row`: its row and streams go.
    void removeCigRow(int row);
    void readIsoTxSyncProc(const QByteArray &frame);
    void setupDataPathProc(const QByteArray &frame);
    void removeDataPathProc(const QByteArray &frame);
    void receiveIsoDataProc(const QByteArray &frame);
    void onDropped(const UplinkDrop &drop);

    // A result still owed to a create request of the stream is not taken for a later row of its handle.
    void abandonStream(const cisParameter &cis);
    // Decides every button of the page from the current rows and the streams.
    void updateButtons();
    bool hasCurrentCig() const;
    // True while the controller runs a stream on the CIS's handle (it has a panel).
    bool streamUp(const cisParameter &cis) const;
    bool anyStreamUp(const QVector<cisParameter> &list) const;
    // A CIS of any CIG with the stream handle `handle`; null when none has it.
    // Whether its stream is up depends on the handle alone.
    const cisParameter *cisOfHandle(const QString &handle) const;
    int rowOfCig(const QString &cigId) const;
    // The CIG a set or remove result is for: the ID it carries, else the one the command was sent for.
    QString resultCigId(const QMap<QString, QByteArray> &fields, const QString &sentId) const;
    // The row of the CIG a set or remove result names when it answers this
    // page's request for it; else -1 and nothing changes: the box `wrongIdBox`
    // tells a CIG no row has while a request waits (the dongle answered it
    // wrongly, logged as `wrongIdLine` too), a line anything else (a
    // repeat, a stray, a CIG gone meanwhile).
    int requestedCigRow(const PageWire::Uplink &uplink, const QString &command, const QString &cigId,
                        const QString &wrongIdBox, const QString &wrongIdLine = QString());
    int currentCisRow() const;
    // The displayed CIS list goes back under the ID of the CIG it came from.
    void writeBack();
    void showCig(int row);
    void reloadDisplayedCis();
    void selectCigRow(int row);
    void showDefaultManageCis();
    void buildCigFields(const cigParameter &cig, QMap<QString, QVariant> *fields) const;
    QByteArray buildCisRecords(const QVector<cisParameter> &list) const;
    void showError(const QString &text);
    void log(const QString &text, int level);

    UplinkDispatcher<CCigCisWidget> m_dispatcher;
    Ui::CCigCisWidget *ui;
    cigParameterDialog *m_cigDialog = nullptr;
    cisParameterDialog *m_cisDialog = nullptr;
    createCISDialog *m_createDialog = nullptr;
    CigDataTableModel m_cigModel;
    int m_currentCigRow = -1;
    // The CIG whose list the CIS table shows; its rows go back under this ID.
    QString m_displayedCigId;
    int m_editCisRow = -1;
    QString m_editCisCigId;
    QString m_editCigId;
    QString m_setCigSentId;
    QString m_removeCigSentId;
    CisDataTableModel m_cisModel;
    QMap<QString, QVector<cisParameter>> m_cisListsByCig;
    std::unique_ptr<IsoPanelArea> m_panelArea;
    const QVector<quint8> *m_aclIndexes = nullptr;
    PageWire m_wire;
    // Set and remove requests by CIG ID, create requests by stream handle, until their results come.
    PendingResults m_pending;
    // By stream handle: disconnections whose events have not come.
    StopsTaken<QString> m_disconnectsTaken;
    // By CIG ID: removals whose results have not come.
    StopsTaken<QString> m_removalsTaken;
};
