#include "cconnectionwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "configfile.h"
#include "devicestablemodel.h"
#include "dongletabrig.h"
#include "modalanswerer.h"
#include "simbehaviour_scan.h"

#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Settings as a config.ini gives them reach the dongle without the settings
// screen's checks: Scan, Connect and Auto Connect refuse what the screen
// would refuse, in the screen's words, and send nothing; the stored file and
// the values stay as they are.
namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStoredSettings : public QObject
{
    Q_OBJECT

private slots:
    void refusedWhereTheyAreUsed_data();
    void refusedWhereTheyAreUsed();
};

void TestStoredSettings::refusedWhereTheyAreUsed_data()
{
    QTest::addColumn<QString>("group");   // of tests/data/config/stored_settings.ini
    QTest::addColumn<QString>("button");  // clicked on the scanning page
    QTest::addColumn<QString>("command"); // the downlink it would send
    QTest::addColumn<QString>("title");   // of the box; none: the command goes out
    QTest::addColumn<QString>("text");

    const QString scan = QStringLiteral("01@3D");
    const QString connect = QStringLiteral("01@3F");
    QTest::newRow("scan window above its interval")
        << "WindowAboveInterval" << "buttonScan" << scan << "error"
        << "Scan Window_1m(ms): \"30.000\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10.000\").";
    // As on the settings screen: fields of a PHY that is not scanned are not held to their range.
    QTest::newRow("coded window above its interval, coded PHY not scanned")
        << "CodedWindowUnused" << "buttonScan" << scan << "" << "";
    QTest::newRow("connection interval minimum above its maximum")
        << "MinAboveMax" << "buttonConnect" << connect << "error"
        << "Connection Interval Minimum_1m(ms): \"20.00\" cannot be sent; enter no more than Connection Interval "
           "Maximum_1m(ms) (\"10.00\").";
    QTest::newRow("automatic connection, scan window above its interval")
        << "AutoWindowAboveInterval" << "buttonAutoConnect" << connect << "error"
        << "Scan Window_1m(ms): \"30.000\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10.000\").";
    QTest::newRow("scan period not above its duration")
        << "PeriodNotAboveDuration" << "buttonScan" << scan << "Scan Parameters Setting Error"
        << "Scan Parameter's Period should greater than Duration.";
}

void TestStoredSettings::refusedWhereTheyAreUsed()
{
    QFETCH(QString, group);
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("config.ini"));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/config/stored_settings.ini"), path));
    const QByteArray stored = contentOf(path);
    // Read as the main window reads it at start-up.
    ConfigFile config(path);
    QVERIFY(config.load(5).contains(group));
    QCOMPARE(config.report(), QString());

    DongleTabRig rig(group, config.settings());
    // What the group gave, before the dongle's answers fill in its identity.
    QMap<QString, QVariant> values;
    config.settings().beginGroup(group);
    for (const QString &key : config.settings().childKeys())
        values.insert(key, rig.widget->settingsMap()->value(key));
    config.settings().endGroup();
    QVERIFY(values.size() >= 3);
    QVERIFY(rig.start());
    // Nothing else of the tab queues frames meanwhile.
    rig.widget->heartBeat()->stop();
    QVERIFY(rig.showActive());
    CConnectionWidget *page = rig.widget->connectionWidget();

    if (button == QLatin1String("buttonConnect")) {
        // A connectable device is reported and chosen with the mouse.
        SimAdvertiser device;
        device.addr = QByteArray::fromHex("112233445566");
        rig.dongle->sendUplink(ScanBehaviour::advertisingReport(device));
        QTRY_COMPARE(page->devicesModel()->rowCount(), 1);
        auto *table = page->findChild<QTableView *>(QStringLiteral("tableView_devices"));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(page->devicesModel()->index(0, 0)).center());
    }
    auto *clicked = page->findChild<QToolButton *>(button);
    QVERIFY(clicked);
    QTRY_VERIFY(clicked->isEnabled());

    ModalAnswerer answerer;
    if (!title.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    const quint64 queuedBefore = rig.widget->link()->lastQueuedFrame();
    QTest::mouseClick(clicked, Qt::LeftButton);

    if (title.isEmpty()) {
        QTRY_COMPARE(rig.dongle->receivedBytesOf(command).size(), 1);
        QVERIFY(answerer.seen().isEmpty());
        return;
    }
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().constFirst().title, title);
    QCOMPARE(answerer.seen().constFirst().text, text);
    const QString name = command == QLatin1String("01@3D") ? QStringLiteral("5_0_Start Scan")
                                                            : QStringLiteral("5_0_Connect");
    QCOMPARE(rig.log->countStartingWith(name + QStringLiteral(" not sent: ")), 1);
    // Nothing was queued for the wire, and what was queued before has left without it.
    QCOMPARE(rig.widget->link()->lastQueuedFrame(), queuedBefore);
    QVERIFY(rig.widget->link()->waitUntilSent(100));
    QVERIFY(rig.dongle->receivedBytesOf(command).isEmpty());
    // The values and the file stay as they were stored.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(rig.widget->settingsMap()->value(it.key()), it.value());
    QCOMPARE(contentOf(path), stored);
}

QTEST_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
