#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "portlister.h"
#include "portwatcher.h"
#include "serialport.h"
#include "simulateddongle.h"

#include <cstdio>

using Platform::PortWatcher;

class TestPortWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("VANTORA_EXTRA_PORTS"); }
    void cleanup() { qunsetenv("VANTORA_EXTRA_PORTS"); }

    void portArrivesAndLeaves_data();
    void portArrivesAndLeaves();
    void knownPortIsNotReportedAgain();
    void rescanWithoutChangeIsQuiet();
    void portReplacedBetweenLooks_data();
    void portReplacedBetweenLooks();
    void replacedPortOpenHereIsNotReported();
    void oneRuleForTheSameDevice_data();
    void oneRuleForTheSameDevice();
};

namespace {

// Two dongles, and a port name of the test's own that points at the first;
// or, not linked, a node of its own under that name (a file stands for it).
struct NamedPort
{
    explicit NamedPort(bool asLink = true) : linked(asLink)
    {
        if (folder.isValid() && (asLink ? QFile::link(first.portPath(), path) : makeNode(path)))
            qputenv("VANTORA_EXTRA_PORTS", path.toLocal8Bit());
    }
    // The second dongle, or another node, takes the name in one step: no
    // look of the watcher falls between its going and its coming back.
    bool replace()
    {
        if (!linked) {
            const QString fresh = path + QStringLiteral(".new");
            return makeNode(fresh)
                && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
        }
        return QFile::remove(path) && QFile::link(second.portPath(), path);
    }
    static bool makeNode(const QString &name)
    {
        QFile node(name);
        return node.open(QIODevice::WriteOnly);
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ttyVantoraTest"));
    SimulatedDongle first;
    SimulatedDongle second;
    const bool linked;
};

// What the watcher reports of `path`, in order.
QStringList *noteReports(PortWatcher &watcher, const QString &path)
{
    auto *told = new QStringList;
    QObject::connect(&watcher, &PortWatcher::removed, &watcher, [told, path](const QString &name) {
        if (name == path)
            *told << QStringLiteral("removed");
    });
    QObject::connect(&watcher, &PortWatcher::arrived, &watcher, [told, path](const QString &name) {
        if (name == path)
            *told << QStringLiteral("arrived");
    });
    QObject::connect(&watcher, &QObject::destroyed, [told] { delete told; });
    return told;
}

} // namespace

void TestPortWatcher::portArrivesAndLeaves_data()
{
    QTest::addColumn<int>("mode");
    // Whether VANTORA_EXTRA_PORTS is set before the watcher is made.
    QTest::addColumn<bool>("extraPortsAtStart");
    QTest::newRow("polling") << int(PortWatcher::Mode::Polling) << true;
    // With udev, the extra ports are still polled: pseudo-terminals raise no udev events.
    QTest::newRow("automatic") << int(PortWatcher::Mode::Automatic) << true;
    // Without the udev daemon no udev event ever comes: the watcher must poll
    // whatever the environment said at its start.
    QTest::newRow("automatic, no udev daemon") << int(PortWatcher::Mode::Automatic) << false;
}

void TestPortWatcher::portArrivesAndLeaves()
{
    QFETCH(int, mode);
    QFETCH(bool, extraPortsAtStart);
    if (!extraPortsAtStart && QFileInfo::exists(QStringLiteral("/run/udev/control")))
        QSKIP("the udev daemon runs here");
    // The variable is set before the watcher exists, so the automatic watcher polls too.
    if (extraPortsAtStart)
        qputenv("VANTORA_EXTRA_PORTS", "/nonexistent/vantora-port");
    PortWatcher watcher(PortWatcher::Mode(mode), 50);
    if (!extraPortsAtStart)
        QVERIFY(!watcher.usesUdev());
    QSignalSpy arrived(&watcher, &PortWatcher::arrived);
    QSignalSpy removed(&watcher, &PortWatcher::removed);

    auto *dongle = new SimulatedDongle;
    QVERIFY(dongle->isValid());
    // Pseudo-terminal numbers are reused at once by other processes (tests running in
    // parallel), so the port is watched under a name of its own that only this test removes.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ttyVantoraTest"));
    QVERIFY(QFile::link(dongle->portPath(), path));
    qputenv("VANTORA_EXTRA_PORTS", path.toLocal8Bit());

    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 30000);
    QCOMPARE(arrived.first().first().toString(), path);
    QVERIFY(watcher.knownPorts().contains(path));
    QCOMPARE(removed.count(), 0);

    QVERIFY(QFile::remove(path)); // the port goes away
    delete dongle;
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 30000);
    QCOMPARE(removed.first().first().toString(), path);
    QCOMPARE(arrived.count(), 1);
    QVERIFY(!watcher.knownPorts().contains(path));
}

void TestPortWatcher::knownPortIsNotReportedAgain()
{
    SimulatedDongle dongle;
    qputenv("VANTORA_EXTRA_PORTS", dongle.portPath().toLocal8Bit());
    PortWatcher watcher(PortWatcher::Mode::Polling, 20);
    QSignalSpy arrived(&watcher, &PortWatcher::arrived);
    QVERIFY(watcher.knownPorts().contains(dongle.portPath()));
    QTest::qWait(150);
    QCOMPARE(arrived.count(), 0);
}

void TestPortWatcher::rescanWithoutChangeIsQuiet()
{
    PortWatcher watcher(PortWatcher::Mode::Polling, 100000);
    QSignalSpy arrived(&watcher, &PortWatcher::arrived);
    QSignalSpy removed(&watcher, &PortWatcher::removed);
    const QStringList before = watcher.knownPorts();
    watcher.rescan();
    QCOMPARE(watcher.knownPorts(), before);
    QCOMPARE(arrived.count() + removed.count(), 0);
}

void TestPortWatcher::portReplacedBetweenLooks_data()
{
    QTest::addColumn<int>("mode");
    // Whether the watcher's own poll looks, or a call of rescan().
    QTest::addColumn<bool>("polled");
    // Whether the name is a link to the device, or the node itself.
    QTest::addColumn<bool>("linked");
    QTest::newRow("polling, its next poll") << int(PortWatcher::Mode::Polling) << true << true;
    QTest::newRow("automatic, its next poll") << int(PortWatcher::Mode::Automatic) << true << true;
    QTest::newRow("rescan") << int(PortWatcher::Mode::Polling) << false << true;
    QTest::newRow("polling, no link, its next poll") << int(PortWatcher::Mode::Polling) << true << false;
}

void TestPortWatcher::portReplacedBetweenLooks()
{
    QFETCH(int, mode);
    QFETCH(bool, polled);
    QFETCH(bool, linked);
    NamedPort port(linked);
    PortWatcher watcher(PortWatcher::Mode(mode), polled ? 50 : 100000);
    QVERIFY(watcher.knownPorts().contains(port.path));
    QStringList *told = noteReports(watcher, port.path);

    // The name stays, the device behind it is another: it went and came back.
    QVERIFY(port.replace());
    if (polled)
        QTRY_COMPARE_WITH_TIMEOUT(told->size(), 2, 30000);
    else
        watcher.rescan();
    QCOMPARE(*told, (QStringList{"removed", "arrived"}));
    QVERIFY(watcher.knownPorts().contains(port.path));

    // Told once.
    if (polled)
        QTest::qWait(200);
    watcher.rescan();
    QCOMPARE(told->size(), 2);
}

void TestPortWatcher::replacedPortOpenHereIsNotReported()
{
    // The program noticed the change itself and opened the new device
    // before the watcher looked: a removal now would cut that link.
    NamedPort port;
    PortWatcher watcher(PortWatcher::Mode::Polling, 100000);
    QStringList *told = noteReports(watcher, port.path);
    QVERIFY(port.replace());
    Platform::SerialPort link;
    QCOMPARE(link.open(port.path), Platform::SerialPort::Opened);
    watcher.rescan();
    QCOMPARE(*told, QStringList());
    // Closed, the device under the name is still the one last seen.
    link.close();
    watcher.rescan();
    QCOMPARE(*told, QStringList());
}

void TestPortWatcher::oneRuleForTheSameDevice_data()
{
    // Names: "first", "second" (the dongles' pseudo-terminals), "link" (the
    // test's name pointing at the first), "bare" and "bare path" (a port name
    // without and with "/dev/"),
    // "gone" (a name that leads nowhere), "gone again" (the same name).
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("serialA");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("serialB");
    QTest::addColumn<int>("sameness"); // Platform::Sameness
    const int same = int(Platform::Sameness::Same);
    const int other = int(Platform::Sameness::Other);
    const int unknown = int(Platform::Sameness::Unknown);
    QTest::newRow("one name") << "first" << QString() << "first" << QString() << same;
    QTest::newRow("without /dev/") << "bare" << QString() << "bare path" << QString() << same;
    QTest::newRow("a link to it") << "link" << QString() << "first" << QString() << same;
    QTest::newRow("two devices") << "first" << QString() << "second" << QString() << unknown;
    QTest::newRow("a link to another") << "link" << QString() << "second" << QString() << unknown;
    QTest::newRow("a name that leads nowhere") << "gone" << QString() << "gone again" << QString() << same;
    QTest::newRow("one name, serials differ") << "first" << "A" << "first" << "B" << other;
    QTest::newRow("one name, one serial known") << "first" << "A" << "first" << QString() << same;
    QTest::newRow("two devices, one serial") << "first" << "A" << "second" << "A" << same;
    QTest::newRow("two devices, serials differ") << "first" << "A" << "second" << "B" << other;
    QTest::newRow("two devices, one serial known") << "first" << "A" << "second" << QString() << unknown;
}

// Whether two port names are one device is decided by one rule, which the
// cut, the port box, the probe and the reconnect after a download share.
void TestPortWatcher::oneRuleForTheSameDevice()
{
    QFETCH(QString, a);
    QFETCH(QString, serialA);
    QFETCH(QString, b);
    QFETCH(QString, serialB);
    QFETCH(int, sameness);
    NamedPort named;
    QVERIFY(QFileInfo(named.path).isSymLink());
    const QString first = named.first.portPath();
    QVERIFY(first.startsWith(QStringLiteral("/dev/")));
    const QHash<QString, QString> names{{"first", first},
                                        {"second", named.second.portPath()},
                                        {"link", named.path},
                                        {"bare", QStringLiteral("ttyVantoraTest")},
                                        {"bare path", QStringLiteral("/dev/ttyVantoraTest")},
                                        {"gone", named.folder.filePath(QStringLiteral("gone"))},
                                        {"gone again", named.folder.filePath(QStringLiteral("./gone"))}};
    const QString nameA = names.value(a);
    const QString nameB = names.value(b);
    QCOMPARE(int(Platform::sameDevice(nameA, serialA, nameB, serialB)), sameness);
    QCOMPARE(int(Platform::sameDevice(nameB, serialB, nameA, serialA)), sameness);
    if (serialA.isEmpty() && serialB.isEmpty())
        QCOMPARE(Platform::isSamePort(nameA, nameB), sameness == int(Platform::Sameness::Same));
}

QTEST_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
