/*
 * Tests the order in which an UplinkRouter hands one uplink frame to the objects subscribed to a
 * layer signal. rankThenSubscription subscribes recording Subscriber objects out of rank order on
 * a LinkRig, has the simulated dongle send a frame and compares the names they appended.
 * everyPageAtItsRank builds a dongle tab's pages out of rank order and names, with describe, each
 * subscriber the router lists. The third test reads, through the log, which address the tab holds
 * as each page logs the same answer. The page registry is filled before the first test and emptied
 * after the last.
 */
#include "allpages.h"
#include "cconnectionwidget.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "getinfodlg.h"
#include "linewatcher.h"
#include "linkrig.h"
#include "logger.h"
#include "logmanager.h"
#include "pageregistry.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_lists.h"
#include "uplinkrouter.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Rank = UplinkRouter::Rank;

// Notes which subscriber a frame reached, in turn.
class Subscriber : public QObject
{
    Q_OBJECT

public:
    // The name becomes the object name that take appends to the shared list, which is not owned
    // here.
    Subscriber(const QString &name, QStringList *reached)
        : m_reached(reached)
    {
        setObjectName(name);
    }
    void take(const QByteArray &) { m_reached->append(objectName()); }

private:
    QStringList *m_reached;
};

// A page part by its class, and by its connection where it has one.
QString describe(QObject *subscriber)
{
    // Starts from the class name and walks up the parent chain to the first CLayerWidget, whose
    // condix it appends: a CGattWidget inside the page with condix 1 gives "CGattWidget of
    // connection 1". A subscriber with no such ancestor keeps the bare class name.
    QString text = QString::fromLatin1(subscriber->metaObject()->className());
    for (QObject *up = subscriber; up; up = up->parent()) {
        if (auto *page = qobject_cast<CLayerWidget *>(up))
            return text + QStringLiteral(" of connection %1").arg(page->condix());
    }
    return text;
}

} // namespace

// Who sees a frame first when several take its layer: the router delivers
// by rank, then in the order of subscription; a dongle tab puts each of its
// pages at its rank, whenever the page was made.
class TestDeliveryOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllPages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void rankThenSubscription_data();
    void rankThenSubscription();
    void everyPageAtItsRank_data();
    void everyPageAtItsRank();
    void theDongleTabTakesAnAnswerBeforeADialog();
};

void TestDeliveryOrder::rankThenSubscription_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("expected");
    // Read off this row, ranks run Heartbeat, DongleTab, ScanningPage, AdvertisingPage,
    // ConnectionPage, Dialog. Within ConnectionPage, connection 1 comes before connection 0 only
    // because it subscribed first.
    QTest::newRow("no connection index") << FrameBuilder::status(0x01, 0x84)
                                         << QStringList{"heartbeat", "tab",        "scanning", "advertising",
                                                        "connection 1", "connection 0", "dialog"};
    // The same ranks, but the page subscribed for connection 1 is skipped while those for any
    // connection still take the frame.
    QTest::newRow("connection 0") << FrameBuilder::fromHex("DD 01 4E 07 00 00 0A 1D 00 02 00 00")
                                  << QStringList{"heartbeat", "tab", "scanning", "advertising", "connection 0",
                                                 "dialog"};
    // Its own signal first, then the spare one.
    QTest::newRow("isochronous") << FrameBuilder::fromHex("DD 06 09 03 00 00 21 00")
                                 << QStringList{"LE Audio 1", "LE Audio 2", "tab, spare"};
}

void TestDeliveryOrder::rankThenSubscription()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, expected);
    LinkRig rig(QStringLiteral("DeliveryOrder"));
    QVERIFY(rig.openAndSync());
    // Declared before subscribers, so it is destroyed after them and no Subscriber is left
    // pointing at a dead list.
    QStringList reached;
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    // The vector owns each subscriber until the test ends. condix defaults to AnyConnection, so
    // only the connection pages filter by index.
    const auto subscribe = [&](const QString &name, Rank rank, UplinkRouter::LayerSignal layer,
                               int condix = UplinkRouter::AnyConnection) {
        subscribers.push_back(std::make_unique<Subscriber>(name, &reached));
        rig.link.router().subscribe(rank, layer, subscribers.back().get(), &Subscriber::take, condix);
    };
    // Out of their ranks' order, as pages come and go.
    subscribe("dialog", Rank::Dialog, &CMsg::sig_rcvGapMsg);
    subscribe("connection 1", Rank::ConnectionPage, &CMsg::sig_rcvGapMsg, 1);
    subscribe("tab, spare", Rank::DongleTab, &CMsg::sig_rcvRfuMsg);
    subscribe("LE Audio 1", Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg);
    subscribe("scanning", Rank::ScanningPage, &CMsg::sig_rcvGapMsg);
    subscribe("connection 0", Rank::ConnectionPage, &CMsg::sig_rcvGapMsg, 0);
    subscribe("LE Audio 2", Rank::LeAudioPage, &CMsg::sig_rcvBIGCIGMsg);
    subscribe("tab", Rank::DongleTab, &CMsg::sig_rcvGapMsg);
    subscribe("advertising", Rank::AdvertisingPage, &CMsg::sig_rcvGapMsg);
    subscribe("heartbeat", Rank::Heartbeat, &CMsg::sig_rcvGapMsg);

    rig.dongle.sendUplink(frame);
    // QTRY_COMPARE polls until as many deliveries as expected have come. The 20 ms wait then lets
    // any surplus delivery arrive, so one too many fails the comparison.
    QTRY_COMPARE(reached.size(), expected.size());
    QTest::qWait(20);
    QCOMPARE(reached, expected);
}

void TestDeliveryOrder::everyPageAtItsRank_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QStringList>("expected");
    const QString tab = QStringLiteral("MainDongleWidget");
    QTest::newRow("common") << "sig_rcvCommonMsg" << QStringList{tab, "CConnectionWidget"};
    QTest::newRow("GAP") << "sig_rcvGapMsg"
                         << QStringList{"CHeartBeat",
                                        tab,
                                        "CConnectionWidget",
                                        "advertisingWidget",
                                        "CGapCmdWidget of connection 0",
                                        "CGapCmdWidget of connection 1",
                                        "GetInfoDlg"};
    QTest::newRow("security manager") << "sig_rcvSmMsg"
                                      << QStringList{tab, "CGattWidget of connection 0",
                                                     "CGattWidget of connection 1"};
    QTest::newRow("GATT") << "sig_rcvGattMsg"
                          << QStringList{"CGattWidget of connection 0", "CGattWidget of connection 1"};
    QTest::newRow("L2CAP") << "sig_rcvL2capMsg"
                           << QStringList{tab, "CL2capWidget of connection 0", "CL2capWidget of connection 1"};
    QTest::newRow("BIG and CIG") << "sig_rcvBIGCIGMsg" << QStringList{"CCigCisWidget", "MasterBIGWidget"};
    QTest::newRow("spare") << "sig_rcvRfuMsg" << QStringList{tab};
    QTest::newRow("LCP") << "sig_rcvLCPMsg" << QStringList{"CLCPwidget"};
    QTest::newRow("boot loader") << "sig_rcvDownLoadMsg" << QStringList{"cDownLoadFirmWare"};
    QTest::newRow("dongle log") << "sig_rcvDongleLog" << QStringList{tab};
}

void TestDeliveryOrder::everyPageAtItsRank()
{
    QFETCH(QString, layer);
    QFETCH(QStringList, expected);
    DongleTabRig rig(QStringLiteral("DeliveryTab"));
    installListsBehaviour(*rig.dongle);
    IsoBehaviour::install(*rig.dongle);
    QVERIFY(rig.start());
    // Pages made in another order than their ranks: the connections before
    // the advertising page, the test page before the dialog and the BIG page.
    for (const char *addr : {"C1 C2 C3 C4 C5 C6", "B1 B2 B3 B4 B5 B6"}) {
        // Each connecting peer adds one CLayerWidget; waiting for that before the next peer keeps
        // the two pages made one after the other.
        const int before = rig.countOf<CLayerWidget>();
        ListsBehaviour::of(*rig.dongle)->peerConnects(FrameBuilder::fromHex(addr), 1);
        QTRY_COMPARE(rig.countOf<CLayerWidget>(), before + 1);
    }
    // These pages are made after both connections, whatever their ranks. The dialog lives to the
    // end of the test, so it is still listed when the router is read.
    rig.widget->connectionWidget()->on_buttonCIGCIS_clicked();
    rig.widget->on_toolButton_lcp_clicked();
    QVERIFY(rig.widget->advertisingPage());
    GetInfoDlg dialog(rig.widget->link(), rig.widget->logManager(), rig.widget);
    rig.widget->on_masterBIGSucceed(1);

    // The data rows name the signal as text; this table turns the name into the CMsg signal the
    // router lists subscribers by.
    const QHash<QString, UplinkRouter::LayerSignal> signalsByName{
        {"sig_rcvCommonMsg", &CMsg::sig_rcvCommonMsg},     {"sig_rcvGapMsg", &CMsg::sig_rcvGapMsg},
        {"sig_rcvSmMsg", &CMsg::sig_rcvSmMsg},             {"sig_rcvGattMsg", &CMsg::sig_rcvGattMsg},
        {"sig_rcvL2capMsg", &CMsg::sig_rcvL2capMsg},       {"sig_rcvBIGCIGMsg", &CMsg::sig_rcvBIGCIGMsg},
        {"sig_rcvRfuMsg", &CMsg::sig_rcvRfuMsg},           {"sig_rcvLCPMsg", &CMsg::sig_rcvLCPMsg},
        {"sig_rcvDownLoadMsg", &CMsg::sig_rcvDownLoadMsg}, {"sig_rcvDongleLog", &CMsg::sig_rcvDongleLog},
    };
    QStringList subscribers;
    // In the GAP row the connection pages, made first, are still listed after the advertising
    // page.
    for (QObject *subscriber : rig.widget->link()->router().subscribers(signalsByName.value(layer)))
        subscribers << describe(subscriber);
    QCOMPARE(subscribers, expected);
}

// The one answer both take: the dongle tab keeps the address before the
// dialog shows it.
void TestDeliveryOrder::theDongleTabTakesAnAnswerBeforeADialog()
{
    // The address the tab holds as each page logs the answer it takes.
    QStringList heldAtLine;
    // Marker value that tells a read made before the answer arrived from one made after.
    const QString unknown = QStringLiteral("not asked yet");
    DongleTabRig rig(QStringLiteral("DeliveryAnswer"));
    QVERIFY(rig.start());
    GetInfoDlg dialog(rig.widget->link(), rig.widget->logManager(), rig.widget);
    dialog.initForms();
    QMap<QString, QVariant> *settings = rig.widget->settingsMap();
    // Overwrites whatever address start left, so each logged line records either the marker or the
    // address the tab stored.
    settings->insert(QStringLiteral("identity_addr"), unknown);
    // Acts only on lines starting with the answer's header. It reads the map through the pointer,
    // so it sees the tab's current value at that moment.
    rig.widget->logManager()->addLogger(new LineWatcher([&heldAtLine, settings](const QString &text) {
        if (text.startsWith(QStringLiteral("Uplink Command Name: Device BD_Address Get\r\n")))
            heldAtLine << settings->value(QStringLiteral("identity_addr")).toString();
    }));

    // A reset makes the tab ask for the address again.
    rig.dongle->sendResetEvent();
    // The first line is logged while the marker still stands, the second after the tab replaced
    // it. The later wait checks that no third line follows.
    QTRY_COMPARE(heldAtLine.size(), 2);
    QTest::qWait(50);
    QCOMPARE(heldAtLine.size(), 2);
    QCOMPARE(heldAtLine.at(0), unknown);
    QVERIFY(heldAtLine.at(1) != unknown);
}

QTEST_MAIN(TestDeliveryOrder)
#include "tst_deliveryorder.moc"
