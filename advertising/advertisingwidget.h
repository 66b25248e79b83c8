#pragma once

#include "advlisttabletablemodel.h"
#include "pageinterfaces.h"
#include "pagewire.h"
#include "pendingresults.h"
#include "stopstaken.h"
#include "uplinkdispatcher.h"

#include <QByteArray>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class CAddAdvertisingDialog;
class CAdvBaseWidget;
class CMsg;
class LogManager;

namespace Ui {
class advertising;
}

// The advertising page of one dongle: its advertising sets, the form of the
// chosen set, and the acknowledged start of a set (parameters, data, start).
class advertisingWidget : public AdvertisingPage
{
    Q_OBJECT

public:
    advertisingWidget(CMsg *msg, LogManager *logger, QMap<QString, QVariant> *settings, QWidget *parent = nullptr);
    ~advertisingWidget() override;

    bool isAdvertising() const override;
    void resetAdvList() override;
    void stopStartedSets() override;
    QVector<advListItem> &advList();

signals:
    void advTypeIndexChanged(QString advType);

public slots:
    void onRcvMsg(QByteArray rcvMsg) override;

private slots:
    void on_btnAddAdvList_clicked();
    void on_btnConnAdvBIG_clicked();
    void on_addAdvertisingItem(int advIndex, QString advType);
    void on_btnClearAdvList_clicked();
    void on_adverTypeChanged(QString advType);
    void on_btnDeleteAdvList_clicked();
    void on_btnStartAdv_clicked();

private:
    // The pane, the type and the buttons follow the table's current row,
    // whatever moved it: the mouse, the arrow keys or the page itself.
    void onCurrentSetChanged(const QModelIndex &current);
    // The accepted or refused acknowledgements of the start's steps.
    void paramSetProc(const PageWire::Acknowledgement &acknowledgement);
    void dataSetProc(const PageWire::Acknowledgement &acknowledgement);
    void startAckProc(const PageWire::Acknowledgement &acknowledgement);
    void advertisingStartProc(const PageWire::Uplink &uplink);
    void advertisingStopProc(const PageWire::Uplink &uplink);
    // An event that fits no set as the page holds it changes nothing; the log names it.
    void logDropped(const PageWire::Uplink &uplink, int advIndex, const QString &why);
    // The start event of the set did not come in time: the set may still start.
    void startEventGivenUp(int advIndex);
    // The acknowledgement of the set's stop, sent with its button.
    void stopAnswered(int advIndex, const PageWire::Acknowledgement &acknowledgement);
    // The dongle refused to stop the set after a stop it took: the set is not advertising.
    void stopRefused(int advIndex);

    void showAdvWidget(CAdvBaseWidget *widget);
    CAdvBaseWidget *makeForm(const QString &advType);
    void updateAddButton();
    void showStartButton(bool advertising);
    // The buttons for the table's current row.
    void refreshButtonsForCurrentRow();
    // Makes that row current and highlighted (the pane follows).
    void makeCurrent(int row);
    // The current row of the table, or -1 after logging the row error.
    int currentRow();
    bool sendIndexCommand(const QString &command, int advIndex, const PageWire::Answer &answer = PageWire::Answer());
    // Marks every row of that index advertising (1) or stopped (0).
    void setStatus(int advIndex, quint8 status);
    void setFailure(int advIndex, const QString &failure);

    // An acknowledgement of a start step that answers no step sent.
    void unexpectedStepProc(const PageWire::Acknowledgement &acknowledgement);
    // Where the acknowledgement `ackId` of a step of start `serial` goes.
    PageWire::Answer stepAnswer(quint64 serial, const QString &ackId);
    // The step just sent waits for its acknowledgement `ackId`, as long as
    // the link waits for an answer.
    void awaitStep(const QString &ackId);
    // The acknowledgement of a step of start `serial`.
    void stepAnswered(quint64 serial, const QString &ackId, const PageWire::Acknowledgement &acknowledgement);
    // The awaited step succeeded; else the start ends and the user is told.
    bool stepSucceeded(const PageWire::Acknowledgement &acknowledgement);
    void sendStart(int advIndex);
    void endStart();
    // The set's Status cell and a box tell that it did not start, and why.
    void reportStartFailure(int advIndex, const QString &reason, const QString &status);

    PageWire m_wire;
    // By set: stops the dongle took, or may have, whose stop event has not come.
    StopsTaken<int> m_stopsTaken;
    // Start commands sent, by set, until the set's start event comes.
    PendingResults m_pending;
    UplinkDispatcher<advertisingWidget> m_uplinkHandlers;
    QMap<uint, CAdvBaseWidget *> m_advWidgets;
    Ui::advertising *ui;
    CMsg *m_msg;
    LogManager *m_logger;
    QMap<QString, QVariant> *m_settings;
    AdvListTableTableModel *m_advListModel;
    CAddAdvertisingDialog *m_addAdvertisingDialog;
    QString m_curAdvType;
    QMap<QString, CAdvBaseWidget *> m_typeWidgets;
    // The start under way: one at a time, as the acknowledgements carry no
    // index; the user may move to another row while they are on their way.
    struct StartStep
    {
        int advIndex = -1; // -1: no start under way
        quint64 serial = 0; // tells a start's acknowledgements from an earlier one's
        QString awaitedAck; // uplink ID of the step's acknowledgement
        QString dataAck;    // that of the set's data step
    };
    StartStep m_start;
    quint64 m_startSerial = 0;
};
