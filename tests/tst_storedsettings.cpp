/*
 * Runs a whole dongle tab against the simulated dongle, starting from a config.ini written by
 * hand. Each data row stores some keys in the Dongle1 group. The test loads the file as at
 * start-up, records the values the tab took, starts the tab, and clicks a scanning-page button or
 * a settings-screen set button. It then expects either that the command reaches the dongle once,
 * or exactly one box with the row's title and text. In the second case nothing new may be queued,
 * and the tab's values and the file's bytes must stay unchanged. ModalAnswerer handles each box
 * and dialog the click opens.
 */
#include "cconnectionwidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "configfile.h"
#include "devicestablemodel.h"
#include "dongletabrig.h"
#include "modalanswerer.h"
#include "simbehaviour_scan.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Settings as a hand-edited config.ini gives them reach the dongle without
// the settings screen having shown them: wherever they are sent (Scan,
// Connect, Auto Connect, Sync, the settings screen's set buttons for pages
// never opened) a value the screen would refuse, or one that cannot be sent
// as its field, is refused in the screen's words and nothing is sent; the
// stored file and the values stay as they are.
namespace {

// The group written to the file; also the prefix of each expected box title, as in "Dongle1:
// ERROR".
const char DongleName[] = "Dongle1";

// An unreadable file gives an empty array. It can never equal the stored file, which always holds
// at least the group header.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For "skip=zz" it writes "[Dongle1]\nskip=zz\nTabWidgetNumber=0\n". Returns false when the file
// cannot be opened or fewer UTF-8 bytes are written than the text holds.
bool writeConfig(const QString &path, const QString &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[%1]\n%2\nTabWidgetNumber=0\n").arg(QLatin1String(DongleName), lines);
    return file.write(text.toUtf8()) == text.toUtf8().size();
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
    // An empty title marks a row whose command must go out with no box; the text is then empty
    // too.
    QTest::addColumn<QString>("stored");  // lines of the dongle's group in config.ini
    QTest::addColumn<QString>("button");  // on the scanning page, or a set button of the settings screen
    QTest::addColumn<QString>("command"); // the downlink it would send
    QTest::addColumn<QString>("title");   // of the box; none: the command goes out
    QTest::addColumn<QString>("text");

    // Downlink IDs in the dongle's "XX@YY" form, matched against what the simulated dongle
    // received.
    const QString scan = QStringLiteral("01@3D");
    const QString connect = QStringLiteral("01@3F");
    const QString sync = QStringLiteral("01@1F");
    const QString dataLength = QStringLiteral("01@41");
    const QString privacy = QStringLiteral("01@65");
    const QString irk = QStringLiteral("01@67");
    const QString security = QStringLiteral("02@01");
    // Prefix for the Auto Connect rows. It ends in a newline, so the row's own keys start on a
    // fresh line.
    const QString automatic = QStringLiteral("5_0_conn_type=@Point(1 0)\n");
    // Syncs with the periodic advertiser list: Sync is enabled once a scan is asked for.
    const QString listSync = QStringLiteral("type=@Point(1 0)\n");
    // Range texts shared by several rows. Stored scan values count steps of 0.625: 0x10 is 16 ×
    // 0.625 = 10.000 ms and 0x0004 gives the least, 2.500.
    const QString scanInterval = QStringLiteral("a number from 2.500 to 40959.375 in steps of 0.625.");
    const QString connectionInterval = QStringLiteral("a number from 7.50 to 4000.00 in steps of 1.25.");
    const QString skip = QStringLiteral("a whole number from 0 to 499.");
    const QString syncTimeout = QStringLiteral("a number from 100 to 163840 in steps of 10.");

    // Ranges the screen refuses as a whole.
    QTest::newRow("scan window above its interval")
        << "5_0_scan_interval_1m=0010\n5_0_scan_window_1m=0030" << "buttonScan" << scan << "Dongle1: ERROR"
        << "Scan Window_1m(ms): \"30.000\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10.000\").";
    // As on the settings screen: fields of a PHY that is not scanned are not held to their range.
    QTest::newRow("coded window above its interval, coded PHY not scanned")
        << "5_0_scan_properties=@Point(5 0)\n5_0_scan_interval_coded=0010\n5_0_scan_window_coded=0030"
        << "buttonScan" << scan << "" << "";
    QTest::newRow("coded interval below its range, coded PHY not scanned")
        << "5_0_scan_properties=@Point(5 0)\n5_0_scan_interval_coded=0001\n5_0_scan_window_coded=0001"
        << "buttonScan" << scan << "" << "";
    // Connection intervals count steps of 1.25: 0x08 shows as "10.00" and 0x10 as "20.00".
    QTest::newRow("connection interval minimum above its maximum")
        << "5_0_conn_interval_max_1m=0008\n5_0_conn_interval_min_1m=0010" << "buttonConnect" << connect << "Dongle1: ERROR"
        << "Connection Interval Minimum_1m(ms): \"20.00\" cannot be sent; enter no more than Connection Interval "
           "Maximum_1m(ms) (\"10.00\").";
    QTest::newRow("automatic connection, scan window above its interval")
        << automatic + "5_0_conn_scan_interval_1m=0010\n5_0_conn_scan_window_1m=0030" << "buttonAutoConnect"
        << connect << "Dongle1: ERROR"
        << "Scan Window_1m(ms): \"30.000\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10.000\").";
    // This check has its own title and wording, unlike the range errors.
    QTest::newRow("scan period not above its duration")
        << "5_0_scan_duration=0400\n5_0_scan_period=0001" << "buttonScan" << scan
        << "Dongle1: Scan Parameters Setting Error"
        << "Scan Parameter's Period should greater than Duration.";

    // One value outside its own field's range.
    QTest::newRow("scan interval and window below their range")
        << "5_0_scan_interval_1m=0001\n5_0_scan_window_1m=0001" << "buttonScan" << scan << "Dongle1: ERROR"
        << "Scan Interval_1m(ms): \"0.625\" cannot be sent; enter " + scanInterval;
    QTest::newRow("scan interval at the least of its range")
        << "5_0_scan_interval_1m=0004\n5_0_scan_window_1m=0004" << "buttonScan" << scan << "" << "";
    // Supervision timeout counts steps of 10: 0x0001 shows as "10", below the least of 100.
    QTest::newRow("supervision timeout below its range")
        << "5_0_conn_supervision_timeout_1m=0001" << "buttonConnect" << connect << "Dongle1: ERROR"
        << "Supervision Timeout_1m(ms): \"10\" cannot be sent; enter a number from 100 to 32000 in steps of 10.";
    // 0x01f4 is 500, one past the largest latency, 499.
    QTest::newRow("automatic connection, latency above its range")
        << automatic + "5_0_conn_latency_1m=01f4" << "buttonAutoConnect" << connect << "Dongle1: ERROR"
        << "Connection Latency_1m: \"500\" cannot be sent; enter a whole number from 0 to 499.";
    QTest::newRow("own address type none of its choices")
        << "5_0_conn_own_addr_type=@Point(7 0)" << "buttonConnect" << connect << "Dongle1: ERROR"
        << "Own Bluetooth Address Type: \"7\" cannot be sent; enter one of 0, 1, 2.";
    // 1 through 32 sum to 63 at most, so 64 sets a bit outside the field.
    QTest::newRow("scan properties beyond their bits")
        << "5_0_scan_properties=@Point(64 0)" << "buttonScan" << scan << "Dongle1: ERROR"
        << "Properties: \"64\" cannot be sent; enter a sum of some of 1, 2, 4, 8, 16, 32.";
    QTest::newRow("sync timeout below its range")
        << listSync + "sync_timeout=0001" << "buttonSync" << sync << "Dongle1: ERROR"
        << "Synchronization timeout(ms): \"10\" cannot be sent; enter " + syncTimeout;

    // Values that cannot be sent as their fields at all.
    QTest::newRow("scan interval of 17 bits")
        << "5_0_scan_interval_1m=1ffff" << "buttonScan" << scan << "Dongle1: ERROR"
        << "Scan Interval_1m(ms): \"1ffff\" cannot be sent; enter " + scanInterval;
    // Quotes longer than 32 characters are cut to their first 32 and followed by the count of
    // characters.
    QTest::newRow("scan window of 5,000 characters")
        << "5_0_scan_window_1m=" + QString(5000, QLatin1Char('1')) << "buttonScan" << scan << "Dongle1: ERROR"
        << "Scan Window_1m(ms): \"" + QString(32, QLatin1Char('1')) + "... (5000 characters)\" cannot be sent; enter "
               + scanInterval;
    QTest::newRow("connection interval of 17 bits")
        << "5_0_conn_interval_min_1m=10000" << "buttonConnect" << connect << "Dongle1: ERROR"
        << "Connection Interval Minimum_1m(ms): \"10000\" cannot be sent; enter " + connectionInterval;
    QTest::newRow("connection interval of 5,000 characters")
        << "5_0_conn_interval_max_1m=" + QString(5000, QLatin1Char('0')) << "buttonConnect" << connect << "Dongle1: ERROR"
        << "Connection Interval Maximum_1m(ms): \"" + QString(32, QLatin1Char('0'))
               + "... (5000 characters)\" cannot be sent; enter " + connectionInterval;
    QTest::newRow("automatic connection, interval of 17 bits")
        << automatic + "5_0_conn_interval_min_1m=10000" << "buttonAutoConnect" << connect << "Dongle1: ERROR"
        << "Connection Interval Minimum_1m(ms): \"10000\" cannot be sent; enter " + connectionInterval;
    QTest::newRow("automatic connection, timeout of 5,000 characters")
        << automatic + "5_0_conn_timeout=" + QString(5000, QLatin1Char('f')) << "buttonAutoConnect" << connect
        << "Dongle1: ERROR"
        << "Conn Timeout(ms): \"" + QString(32, QLatin1Char('f'))
               + "... (5000 characters)\" cannot be sent; enter a number from 0 to 655350 in steps of 10.";
    QTest::newRow("skip not hexadecimal")
        << listSync + "skip=zz" << "buttonSync" << sync << "Dongle1: ERROR" << "Skip: \"zz\" cannot be sent; enter " + skip;
    QTest::newRow("skip empty") << listSync + "skip=" << "buttonSync" << sync << "Dongle1: ERROR"
                                << "Skip: \"\" cannot be sent; enter " + skip;
    QTest::newRow("skip -1") << listSync + "skip=-1" << "buttonSync" << sync << "Dongle1: ERROR"
                             << "Skip: \"-1\" cannot be sent; enter " + skip;
    // Twenty characters are within the 32 kept, so the quote is given whole.
    QTest::newRow("sync timeout of 80 bits")
        << listSync + "sync_timeout=" + QString(20, QLatin1Char('f')) << "buttonSync" << sync << "Dongle1: ERROR"
        << "Synchronization timeout(ms): \"" + QString(20, QLatin1Char('f')) + "\" cannot be sent; enter "
               + syncTimeout;
    // Four hex digits as the screen stores them pass: 0x0001 skips 1, and 0x01f4 is 500 × 10 =
    // 5000 ms.
    QTest::newRow("sync values as the screen stores them")
        << listSync + "skip=0001\nsync_timeout=01f4" << "buttonSync" << sync << "" << "";

    // Pages of the settings screen never opened: what they hold was stored.
    QTest::newRow("set all static, data length below its range")
        << "sugg_max_tx_octet=0001" << "btn_apply" << dataLength << "Dongle1: ERROR"
        << "Suggested Maximum TX octets: \"1\" cannot be sent; enter a whole number from 27 to 251.";
    QTest::newRow("set all static, data length at the least of its range")
        << "sugg_max_tx_octet=001b" << "btn_apply" << dataLength << "" << "";
    QTest::newRow("set all static, privacy none of its choices")
        << "privacy_config=@Point(5 0)" << "btn_apply" << privacy << "Dongle1: ERROR"
        << "Privacy Config: \"5\" cannot be sent; enter one of 0, 1.";
    QTest::newRow("set all static, irk short of its bytes")
        << "key=0102" << "btn_apply" << irk << "Dongle1: ERROR"
        << "Local Irk: \"0102\" cannot be sent; enter 16 bytes in hexadecimal, two digits a byte.";
    QTest::newRow("set all, key size below its range")
        << "encryption_key_size=03" << "pb_setAll" << security << "Dongle1: ERROR"
        << "Encryption Key Size: \"3\" cannot be sent; enter a whole number from 7 to 16.";
    // 0x10 is 16, within range, yet two bytes are refused for a one-byte field, so the stored text
    // is quoted raw.
    QTest::newRow("set all, key size of two bytes")
        << "encryption_key_size=0010" << "pb_setAll" << security << "Dongle1: ERROR"
        << "Encryption Key Size: \"0010\" cannot be sent; enter a whole number from 7 to 16.";
}

void TestStoredSettings::refusedWhereTheyAreUsed()
{
    QFETCH(QString, stored);
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // The file's bytes are kept before anything reads it, so the final comparison catches any
    // rewrite.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("config.ini"));
    QVERIFY(writeConfig(path, stored));
    const QByteArray file = contentOf(path);
    // Read as the main window reads it at start-up.
    const QString group = QString::fromLatin1(DongleName);
    ConfigFile config(path);
    // The group must be loaded, and an empty report means loading found nothing to complain about.
    QVERIFY(config.load(5).contains(group));
    QCOMPARE(config.report(), QString());

    DongleTabRig rig(group, config.settings());
    // What the group gave, before the dongle's answers fill in its identity.
    QMap<QString, QVariant> values;
    config.settings().beginGroup(group);
    for (const QString &key : config.settings().childKeys())
        values.insert(key, rig.widget->settingsMap()->value(key));
    config.settings().endGroup();
    // At least the row's key and TabWidgetNumber, so a smaller map would mean the group was not
    // read.
    QVERIFY(values.size() >= 2);
    QVERIFY(rig.start());
    // Nothing else of the tab queues frames meanwhile.
    rig.widget->heartBeat()->stop();
    QVERIFY(rig.showActive());
    CConnectionWidget *page = rig.widget->connectionWidget();

    // Connect needs a chosen device: one advertising report from a fixed address, a wait for its
    // row, then a click on its first cell.
    if (button == QLatin1String("buttonConnect")) {
        // A connectable device is reported and chosen with the mouse.
        SimAdvertiser device;
        device.addr = QByteArray::fromHex("112233445566");
        rig.dongle->sendUplink(ScanBehaviour::advertisingReport(device));
        QTRY_COMPARE(page->devicesModel()->rowCount(), 1);
        auto *table = page->findChild<QTableView *>(QStringLiteral("tableView_devices"));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(page->devicesModel()->index(0, 0)).center());
    } else if (button == QLatin1String("buttonSync")) {
        // Clicking Scan lets the command go out once; waiting for 01@3D to arrive once keeps it
        // from being confused with what the test checks next.
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("buttonScan")), Qt::LeftButton);
        QTRY_COMPARE(rig.dongle->receivedBytesOf(QStringLiteral("01@3D")).size(), 1);
    }

    ModalAnswerer answerer;
    QList<ModalAnswerer::Seen> boxes;
    // Found on the scanning page, or else taken to be a set button of the settings screen, which
    // is reached through the configure button.
    QWidget *clicked = page->findChild<QToolButton *>(button);
    if (!clicked) {
        // A set button of the settings screen, opened from the tab.
        clicked = rig.widget->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings"));
        // A dialog without the set button is rejected. With no box expected, the set button is
        // clicked and the dialog left as it is; otherwise the box is answered with OK and
        // recorded, then the dialog rejected.
        answerer.answerWith([&](QWidget *dialog) {
            auto *set = dialog->findChild<QPushButton *>(button);
            if (!set)
                return qobject_cast<QDialog *>(dialog)->reject();
            if (title.isEmpty())
                return set->click();
            boxes << ModalAnswerer::clickAnsweringBox(set, QStringLiteral("m_pbOk"));
            qobject_cast<QDialog *>(dialog)->reject();
        });
    } else if (!title.isEmpty()) {
        // A scanning-page button expected to raise a box has its OK clicked by the answerer.
        answerer.click(QStringLiteral("m_pbOk"));
    }
    QVERIFY(clicked);
    // Buttons such as Connect and Sync become enabled only after the steps above, so the click
    // waits for that.
    QTRY_VERIFY(clicked->isEnabled());
    // The last queued frame before the click; an unchanged value afterwards means the refusal
    // queued nothing.
    const quint64 queuedBefore = rig.widget->link()->lastQueuedFrame();
    QTest::mouseClick(clicked, Qt::LeftButton);
    if (!answerer.allAnswered())
        QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(answerer.failures().isEmpty());

    // Success rows need the command once and no box, either from the settings screen or, for page
    // buttons, through the answerer.
    if (title.isEmpty()) {
        QTRY_COMPARE(rig.dongle->receivedBytesOf(command).size(), 1);
        QVERIFY(boxes.isEmpty());
        if (clicked->parent() == page)
            QVERIFY(answerer.seen().isEmpty());
        return;
    }
    // On the scanning-page path the box came through the answerer, and the log must name the
    // command as not sent exactly once. Auto Connect also sends 01@3F, so it logs "5_0_Connect".
    if (boxes.isEmpty()) {
        QCOMPARE(answerer.seen().size(), 1);
        boxes = answerer.seen();
        const QString name = command == QLatin1String("01@3D")   ? QStringLiteral("5_0_Start Scan")
                             : command == QLatin1String("01@3F") ? QStringLiteral("5_0_Connect")
                                                                  : QStringLiteral("LE Periodic Advertising Create "
                                                                                   "Sync Start");
        QCOMPARE(rig.log->countStartingWith(name + QStringLiteral(" not sent: ")), 1);
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.constFirst().title, title);
    QCOMPARE(boxes.constFirst().text, text);
    // Nothing was queued for the wire, and what was queued before has left without it.
    QCOMPARE(rig.widget->link()->lastQueuedFrame(), queuedBefore);
    // Earlier frames must have left, so the command's absence below means it was never sent, not
    // merely that it is still queued.
    QVERIFY(rig.widget->link()->waitUntilSent(100));
    QVERIFY(rig.dongle->receivedBytesOf(command).isEmpty());
    // The values and the file stay as they were stored.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(rig.widget->settingsMap()->value(it.key()), it.value());
    // Comparing bytes catches any rewrite of the file, even one with the same values.
    QCOMPARE(contentOf(path), file);
}

// QTEST_MAIN creates a QApplication, which the tab's widgets and dialogs need.
QTEST_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
