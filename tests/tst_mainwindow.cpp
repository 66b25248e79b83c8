/*
 * Tests the dongle main window, its naming and delete-confirmation dialogs, and its tab widget's
 * look. Each test runs in a fresh working folder, which init builds and cleanup releases. It
 * writes config.ini there through the helpers below, builds a MainWindow, and answers every modal
 * dialog with a ModalAnswerer whose answers are registered before the call that opens the dialog.
 * It then checks the visible tabs, the window's dongles() list, and what reached config.ini or its
 * set-aside copies. Data-driven tests pair each X_data slot with the slot X that fetches its rows.
 */
#include "cconfigdonglenamedialog.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "filesizelimit.h"
#include "csetting.h"
#include "csettingdialog.h"
#include "cdongletabwidget.h"
#include "confirmdeletedialog.h"
#include "datafolder.h"
#include "freediskspace.h"
#include "logdiskguard.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "mytabstyle.h"
#include "recordinglogger.h"
#include "screensize.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "tabwindow.h"
#include "widgetresources.h"
#include "workingfolder.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Writes a config.ini in the current folder with one group per entry.
void writeConfig(const QList<QPair<QString, QVariantMap>> &groups)
{
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    // The relative path resolves against the test's working folder. Clearing first means groups
    // from any earlier write in the same test do not survive into the new file.
    settings.clear();
    for (const auto &group : groups) {
        settings.beginGroup(group.first);
        for (auto it = group.second.cbegin(); it != group.second.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    }
    // Flushes to disk now, so the MainWindow built next reads the complete file.
    settings.sync();
}

// Writes the bytes exactly as given, without QSettings escaping, so tests can plant malformed
// headers, NUL bytes and control characters. WriteOnly truncates any older file; if the open
// fails, nothing is written and the test's own checks report it.
void writeRawConfig(const QByteArray &content)
{
    QFile file(QStringLiteral("config.ini"));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Reads the file again on each call. The tests expect group names in sorted order, not in
// TabWidgetNumber order: configRoundTrip expects "Alpha" before "Beta" although Beta carries
// number 0.
QStringList storedGroups()
{
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    return settings.childGroups();
}

// The copies of config.ini kept aside, oldest name first.
QStringList setAsideCopies()
{
    // The pattern needs text between "config.ini." and ".bad". So a plain "config.ini.bad", like
    // the older copy in setAsideCopiesAreNeverReplaced, is not counted.
    return QDir().entryList({QStringLiteral("config.ini.*.bad")}, QDir::Files, QDir::Name);
}

// TabWidgetNumber is the only value here, and it is the one the window orders its tabs by, as
// tabsFollowStoredNumbers checks.
QVariantMap numbered(int number)
{
    return QVariantMap{{QStringLiteral("TabWidgetNumber"), number}};
}

QStringList tabTexts(MainWindow &window)
{
    // Labels in tab-bar index order. This is the order the tests compare against stored numbers
    // and additions.
    CDongleTabWidget *tabs = TabWindow::tabs(window);
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Accepts the naming dialog that `ask` brings up; the name it proposed, or
// nothing when no dialog came.
QString acceptNamingDialog(const std::function<void()> &ask)
{
    // The text is read before PB_Config is clicked, so it is the name the dialog proposed, not an
    // edited one.
    QString proposed;
    ModalAnswerer answerer;
    answerer.answerWith([&proposed](QWidget *modal) {
        proposed = modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->text();
        modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
    });
    // The answer must be registered before ask() runs, because the dialog blocks inside it. When
    // no modal came, allAnswered() is false and the result is an empty string.
    ask();
    return answerer.allAnswered() ? proposed : QString();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstRunProposesDongle1();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
    void firstRunNaming_data();
    void firstRunNaming();
    void typingReplacesTheProposedName_data();
    void typingReplacesTheProposedName();
    void laterRunAsksNoName();
    void tabsFollowStoredNumbers_data();
    void tabsFollowStoredNumbers();
    void configRoundTrip();
    void closedTabGroupIsDropped();
    void groupsPastTheFifthAreKept();
    void sixthTabRefused();
    void lastTabCloseRefusedBeforeTheQuestion();
    void cancelledCloseKeepsTab();
    void addTabProposesLowestFreeName();
    void unwritableConfigIsTold();
    void configWrittenOnChange();
    void configOnAFullDiskKeepsTheOldFile();
    void appliedSettingsAreOnDiskAtOnce();
    void badGroupsAreSkipped_data();
    void badGroupsAreSkipped();
    void unusableConfigIsSetAside_data();
    void unusableConfigIsSetAside();
    void setAsideCopiesAreNeverReplaced();
    void nearlyFullDiskIsToldOnce();
    void configIsNeverWrittenThroughALink_data();
    void configIsNeverWrittenThroughALink();
    void portNoticesReachEveryTab();
    void portsAreWatchedOnceTheWindowShows();
    void titleBarDoubleClickMaximises();

    void namingDialog_data();
    void namingDialog();
    void confirmDialogSignals_data();
    void confirmDialogSignals();
    void tabStyle_data();
    void tabStyle();

private:
    // Kept in an optional so that each test, and each data row, gets a new WorkingFolder made in
    // init and dropped in cleanup. Config files and copies therefore never carry over between
    // tests.
    std::optional<WorkingFolder> m_folder;
};

void TestMainWindow::init()
{
    // A failed check in init skips the test function, so no test runs outside its own folder.
    QVERIFY(m_folder.emplace().entered());
}

void TestMainWindow::cleanup()
{
    m_folder.reset();
}

void TestMainWindow::firstRunProposesDongle1()
{
    // No config.ini exists, so this is the first-run path. The expected 1280x720 size depends on
    // the screen set here.
    ScreenSize screen(ScreenSize::roomy());
    MainWindow window;
    QCOMPARE(tabTexts(window), QStringList{QStringLiteral("Dongle1")});
    // No dongle is listed until it has been named, although a tab and an initialized first widget
    // already exist.
    QVERIFY(window.dongles().isEmpty());
    QVERIFY(window.firstDongleWidget());
    QVERIFY(window.firstDongleWidget()->isInitialized());
    QCOMPARE(window.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    QCOMPARE(window.size(), QSize(1280, 720));

    // The naming dialog is made when it is asked, with the proposed name.
    QVERIFY(!window.nameDialog());
    // Accepting without editing keeps the proposed "Dongle1" as the tab's label.
    QCOMPARE(acceptNamingDialog([&window] { window.configureFirstDongle(); }), QStringLiteral("Dongle1"));
    QCOMPARE(tabTexts(window), QStringList{QStringLiteral("Dongle1")});
}

void TestMainWindow::firstRunNaming_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accepted") << "Lab A" << false << "Lab A";
    QTest::newRow("cancelled keeps the typed text") << "Bench" << true << "Bench";
    // When the typed text is empty or refused by the dialog, cancelling falls back to the proposed
    // "Dongle1". A valid typed text, as in the row above, is kept even on cancel.
    QTest::newRow("emptied and cancelled") << "" << true << "Dongle1";
    QTest::newRow("dot dot cancelled") << ".." << true << "Dongle1";
    QTest::newRow("slash cancelled") << "a/b" << true << "Dongle1";
    // 201 characters is one past the 200-character limit checked in namingDialog's "longest" row.
    QTest::newRow("too long cancelled") << QString(201, QLatin1Char('x')) << true << "Dongle1";
}

void TestMainWindow::firstRunNaming()
{
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(QString, expected);

    MainWindow window;
    ModalAnswerer answerer;
    // Row values are captured by copy, because the handler runs later inside the dialog's event
    // loop.
    answerer.answerWith([typed, cancel](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->setText(typed);
        const QString button = cancel ? QStringLiteral("PB_Cancle") : QStringLiteral("PB_Config");
        modal->findChild<QPushButton *>(button)->click();
    });
    window.configureFirstDongle();
    QVERIFY(answerer.allAnswered());
    // Whatever the outcome, exactly one tab and one listed dongle exist, and they carry the same
    // name.
    QCOMPARE(tabTexts(window), QStringList{expected});
    QCOMPARE(window.dongles().size(), 1);
    QCOMPARE(window.dongles().first().second, expected);
    QCOMPARE(window.firstDongleWidget()->dongleName(), expected);
    // Named: on disk at once.
    QCOMPARE(storedGroups(), QStringList{expected});
}

void TestMainWindow::typingReplacesTheProposedName_data()
{
    // Two askings in one window show that a dialog asked again still proposes a name and still
    // lets typing replace it.
    QTest::addColumn<bool>("addedTab");
    QTest::addColumn<int>("askings");
    QTest::newRow("first run") << false << 1;
    QTest::newRow("added tab") << true << 1;
    QTest::newRow("added tab, the dialog asked again") << true << 2;
}

// The proposed name is chosen as the dialog comes up: a name typed on the
// keys replaces it, each time the dialog asks.
void TestMainWindow::typingReplacesTheProposedName()
{
    QFETCH(bool, addedTab);
    QFETCH(int, askings);
    // With one stored group, the window starts with a "Stored" tab and names come through
    // on_addDongleTab; without it, they come through the first-run path.
    if (addedTab)
        writeConfig({{"Stored", numbered(0)}});
    MainWindow window;
    // Shown and exposed so that the dialog can take keyboard focus, which keyClicks needs.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList names;
    for (int asking = 0; asking < askings; ++asking) {
        // Each asking types a different name ("Delta0", "Delta1"), so the second is not refused as
        // taken.
        const QString typed = QStringLiteral("Delta%1").arg(asking);
        QString proposed;
        QString focused;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *modal) {
            auto *box = modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"));
            proposed = box->text();
            // Activating the modal lets focus land in the box. The wait gives up after 10000 ms
            // and records the object name of the widget holding focus, for the failure message.
            QApplication::setActiveWindow(modal);
            if (QTest::qWaitFor([box] { return box->hasFocus(); }, 10000))
                QTest::keyClicks(box, typed);
            else if (QApplication::focusWidget())
                focused = QApplication::focusWidget()->objectName();
            modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
        });
        if (addedTab)
            window.on_addDongleTab();
        else
            window.configureFirstDongle();
        QVERIFY(answerer.allAnswered());
        QVERIFY2(focused.isEmpty(), qPrintable(QStringLiteral("the focus was in ") + focused));
        QVERIFY(proposed.startsWith(QStringLiteral("Dongle")));
        names << typed;
    }
    // The "Stored" tab comes first, followed by the typed names in the order they were added.
    QCOMPARE(tabTexts(window), (addedTab ? QStringList{QStringLiteral("Stored")} : QStringList()) + names);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(window.dongles().at(addedTab ? i + 1 : i).second, names.at(i));
}

void TestMainWindow::laterRunAsksNoName()
{
    writeConfig({{"Stored", numbered(0)}});
    MainWindow window;
    // Should a naming dialog come up, this answer closes it and the test sees it.
    ModalAnswerer answerer(2000);
    // If a naming dialog came up, this answer would close it and allAnswered() would turn true.
    answerer.click(QStringLiteral("PB_Cancle"));
    window.configureFirstDongle();
    // The answer is still pending, so configureFirstDongle opened no dialog when a stored group
    // exists.
    QVERIFY(!answerer.allAnswered());
    QCOMPARE(tabTexts(window), QStringList{"Stored"});
    QCOMPARE(window.dongles().size(), 1);
}

void TestMainWindow::tabsFollowStoredNumbers_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("expected");
    // Alpha=2, Beta=0, Gamma=1 sort by number into Beta, Gamma, Alpha.
    QTest::newRow("2 0 1") << QStringList{"Alpha", "Beta", "Gamma"} << QList<int>{2, 0, 1}
                           << QStringList{"Beta", "Gamma", "Alpha"};
    QTest::newRow("in order") << QStringList{"A", "B"} << QList<int>{0, 1} << QStringList{"A", "B"};
    // Hand-edited numbers: out of range and repeated ones keep their relative order.
    QTest::newRow("out of range") << QStringList{"A", "B", "C"} << QList<int>{7, 0, 1}
                                  << QStringList{"B", "C", "A"};
    // Ties keep file order: C(0) first, then A(1) before B(1), since A comes earlier in the file.
    QTest::newRow("repeated") << QStringList{"A", "B", "C"} << QList<int>{1, 1, 0}
                              << QStringList{"C", "A", "B"};
    // A negative number goes after the valid ones, like 7 in "out of range": B(0) first, then
    // A(-3).
    QTest::newRow("negative last") << QStringList{"A", "B"} << QList<int>{-3, 0} << QStringList{"B", "A"};
}

void TestMainWindow::tabsFollowStoredNumbers()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, expected);
    QList<QPair<QString, QVariantMap>> groups;
    // Groups are written in names order, which decides how ties and out-of-range numbers are
    // ordered.
    for (int i = 0; i < names.size(); ++i)
        groups.append({names.at(i), numbered(numbers.at(i))});
    writeConfig(groups);

    MainWindow window;
    QCOMPARE(tabTexts(window), expected);
    QStringList listed;
    for (const auto &entry : window.dongles())
        listed << entry.second;
    // dongles() follows the same order as the tabs.
    QCOMPARE(listed, expected);
    QCOMPARE(window.firstDongleWidget()->dongleName(), expected.first());
    QVERIFY(window.firstDongleWidget()->isInitialized());
    // With a usable config, no naming dialog is even built.
    QVERIFY(!window.nameDialog());
}

void TestMainWindow::configRoundTrip()
{
    QVariantMap beta = numbered(0);
    // Written as a QPoint; the window reads it back as an unsigned int, taking 5 from x.
    beta.insert(QStringLiteral("scan_interval"), QPoint(5, 0));
    beta.insert(QStringLiteral("device_name"), QStringLiteral("4241"));
    writeConfig({{QStringLiteral("Alpha"), numbered(1)}, {QStringLiteral("Beta"), beta}});

    {
        MainWindow window;
        QCOMPARE(tabTexts(window), (QStringList{"Beta", "Alpha"}));
        MainDongleWidget *first = window.firstDongleWidget();
        QMap<QString, QVariant> *values = first->settingsMap();
        QCOMPARE(values->value(QStringLiteral("scan_interval")).userType(), int(QMetaType::UInt));
        QCOMPARE(values->value(QStringLiteral("scan_interval")).toUInt(), 5u);
        QCOMPARE(values->value(QStringLiteral("device_name")).toString(), QStringLiteral("4241"));
        // The largest 32-bit unsigned value. On disk it appears as @Point(-1 0), the same 32 bits
        // read as a signed x, and it loads back as UInt 4294967295.
        values->insert(QStringLiteral("big"), QVariant(uint(4294967295u)));
        values->insert(QStringLiteral("profile"), QByteArray("\x00\x03\x01\x41\x42", 5));
    }

    QSettings stored(QStringLiteral("config.ini"), QSettings::IniFormat);
    // Both groups keep their numbers: Beta 0 and Alpha 1.
    QCOMPARE(stored.childGroups(), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(stored.value(QStringLiteral("Beta/TabWidgetNumber")).toInt(), 0);
    QCOMPARE(stored.value(QStringLiteral("Alpha/TabWidgetNumber")).toInt(), 1);
    QCOMPARE(stored.value(QStringLiteral("Beta/big")).toPoint(), QPoint(-1, 0));
    QCOMPARE(stored.value(QStringLiteral("Beta/scan_interval")).toPoint(), QPoint(5, 0));
    QFile raw(QStringLiteral("config.ini"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains("big=@Point(-1 0)"));

    // A second window reads what the first wrote, including the added values, with their types.
    MainWindow again;
    QCOMPARE(tabTexts(again), (QStringList{"Beta", "Alpha"}));
    const QVariant big = again.firstDongleWidget()->settingsMap()->value(QStringLiteral("big"));
    QCOMPARE(big.userType(), int(QMetaType::UInt));
    QCOMPARE(big.toUInt(), 4294967295u);
    QCOMPARE(again.firstDongleWidget()->settingsMap()->value(QStringLiteral("profile")).toByteArray(),
             QByteArray("\x00\x03\x01\x41\x42", 5));
}

void TestMainWindow::closedTabGroupIsDropped()
{
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}, {"C", numbered(2)}});
    {
        MainWindow window;
        ModalAnswerer answerer;
        // The answer confirms deleting the tab at index 1, "B".
        answerer.click(QStringLiteral("buttonYes"));
        window.on_deleteDongleTab(1);
        QVERIFY(answerer.allAnswered());
        QCOMPARE(tabTexts(window), (QStringList{"A", "C"}));
        QCOMPARE(window.dongles().size(), 2);
    }
    QSettings stored(QStringLiteral("config.ini"), QSettings::IniFormat);
    // The closed tab's group is gone and the rest are renumbered without a gap: C drops from 2 to
    // 1.
    QCOMPARE(stored.childGroups(), (QStringList{"A", "C"}));
    QCOMPARE(stored.value(QStringLiteral("A/TabWidgetNumber")).toInt(), 0);
    QCOMPARE(stored.value(QStringLiteral("C/TabWidgetNumber")).toInt(), 1);
}

void TestMainWindow::groupsPastTheFifthAreKept()
{
    // A hand-edited file with seven groups: five tabs, and nothing of the
    // other two is lost when the file is written again.
    QList<QPair<QString, QVariantMap>> groups;
    // Numbers 0 to 6 with distinct scan_interval values, so every group can be checked after the
    // rewrite.
    for (int i = 0; i < 7; ++i) {
        QVariantMap values = numbered(i);
        values.insert(QStringLiteral("scan_interval"), QPoint(10 + i, 0));
        groups.append({QStringLiteral("D%1").arg(i), values});
    }
    writeConfig(groups);
    {
        MainWindow window;
        QCOMPARE(tabTexts(window), (QStringList{"D0", "D1", "D2", "D3", "D4"}));
        // Told where the user looks, not only on the error output.
        const QString report = window.configReport();
        // The report names the groups beyond the fifth as kept, and does not call them skipped.
        QVERIFY2(report.contains(QStringLiteral("\"D5\", \"D6\" are kept in the file but not shown"))
                     && !report.contains(QStringLiteral("skipped")),
                 qPrintable(report));
    }
    QSettings stored(QStringLiteral("config.ini"), QSettings::IniFormat);
    // All seven groups, with their numbers and values, are still present after the window rewrote
    // the file.
    QCOMPARE(stored.childGroups().size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QString group = QStringLiteral("D%1/").arg(i);
        QCOMPARE(stored.value(group + QStringLiteral("TabWidgetNumber")).toInt(), i);
        QCOMPARE(stored.value(group + QStringLiteral("scan_interval")).toPoint(), QPoint(10 + i, 0));
    }
}

void TestMainWindow::sixthTabRefused()
{
    // Five stored groups fill the window to its tab limit.
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}, {"C", numbered(2)}, {"D", numbered(3)}, {"E", numbered(4)}});
    MainWindow window;
    QCOMPARE(TabWindow::tabs(window)->count(), 5);
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("Ok"));
    QSignalSpy added(TabWindow::tabs(window), &CDongleTabWidget::addDongleTab);
    // The add button still emits addDongleTab once. The refusal then shows an error box, answered
    // with "Ok", and no sixth tab or dongle appears.
    TabWindow::tabs(window)->addButton()->click();
    QCOMPARE(added.count(), 1);
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("error"));
    QCOMPARE(answerer.seen().first().text, QStringLiteral("widget numbers should < 5"));
    QCOMPARE(TabWindow::tabs(window)->count(), 5);
    QCOMPARE(window.dongles().size(), 5);
}

void TestMainWindow::lastTabCloseRefusedBeforeTheQuestion()
{
    writeConfig({{"Only", numbered(0)}});
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // The tab's own close button, as the user closes it.
    QTabBar *bar = TabWindow::tabs(window)->tabBar();
    // The close button on the tab's right side is clicked directly, as a user would.
    auto *close = qobject_cast<QAbstractButton *>(bar->tabButton(0, QTabBar::RightSide));
    QVERIFY(close);
    close->click();
    QVERIFY(answerer.allAnswered());
    // Refused in a box of its own; the confirmation never comes up.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().className, QStringLiteral("CFlatMessage"));
    // It is about the tab the user tried to close, and names it.
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Only: error"));
    QVERIFY(answerer.seen().first().text.contains(QStringLiteral("last dongle tab cannot be closed")));
    // Runs any pending deleteLater requests, so a tab queued for deletion would be gone before the
    // count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tabTexts(window), QStringList{"Only"});
    QCOMPARE(window.dongles().size(), 1);
}

void TestMainWindow::cancelledCloseKeepsTab()
{
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}});
    MainWindow window;
    ModalAnswerer answerer;
    // Answers are used in order: the first delete request gets buttonNo, and the second gets the
    // title bar's close button.
    answerer.click(QStringLiteral("buttonNo"));
    answerer.click(ModalAnswerer::CloseButton);
    window.on_deleteDongleTab(1);
    window.on_deleteDongleTab(1);
    QVERIFY(answerer.allAnswered());
    // Neither a refusal nor closing the dialog removes the tab.
    QCOMPARE(tabTexts(window), (QStringList{"A", "B"}));
}

void TestMainWindow::addTabProposesLowestFreeName()
{
    writeConfig({{"Dongle1", numbered(0)}, {"Dongle3", numbered(1)}});
    MainWindow window;
    // With Dongle1 and Dongle3 taken, the lowest free number is 2.
    QCOMPARE(window.nextDongleName(), QStringLiteral("Dongle2"));

    QCOMPARE(acceptNamingDialog([&window] { window.on_addDongleTab(); }), QStringLiteral("Dongle2"));
    // The new tab is added last, not in name order, and becomes the current tab.
    QCOMPARE(tabTexts(window), (QStringList{"Dongle1", "Dongle3", "Dongle2"}));
    QCOMPARE(TabWindow::tabs(window)->currentIndex(), 2);
    QCOMPARE(window.dongles().last().second, QStringLiteral("Dongle2"));
    // Shown for the first time, so its pages were built.
    QVERIFY(window.dongles().last().first->isInitialized());

    // Cancelled: nothing is added. The dialog is reused, so a fresh answerer.
    ModalAnswerer second;
    // Cancelling the reused dialog adds nothing, so three tabs remain.
    second.click(QStringLiteral("PB_Cancle"));
    window.on_addDongleTab();
    QVERIFY(second.allAnswered());
    QCOMPARE(TabWindow::tabs(window)->count(), 3);
}

void TestMainWindow::unwritableConfigIsTold()
{
    writeConfig({{"A", numbered(0)}});
    MainWindow window;
    auto *recorder = new RecordingLogger;
    window.firstDongleWidget()->logManager()->addLogger(recorder);
    // The file's place is taken by a folder, so the new file cannot replace it.
    QVERIFY(QFile::remove(QStringLiteral("config.ini")));
    // A folder now occupies the file's path, so every save fails until it is removed.
    QVERIFY(QDir().mkdir(QStringLiteral("config.ini")));
    const auto addTab = [&window](const QString &name) {
        // Each call queues two answers: the naming dialog, then an "m_pbOk" for an error box if
        // one appears. It returns every modal that was seen, so callers can tell whether a box
        // came.
        ModalAnswerer adding;
        adding.answerWith([name](QWidget *modal) {
            modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->setText(name);
            modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
        });
        adding.click(QStringLiteral("m_pbOk"));
        window.on_addDongleTab();
        adding.waitUntilAnswered();
        return adding.seen();
    };

    // The first failure is told where the user looks: what failed and what to do.
    QList<ModalAnswerer::Seen> seen = addTab(QStringLiteral("B"));
    // Two modals: the naming dialog, then the error box.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).title, QStringLiteral("error"));
    const QString text = seen.at(1).text;
    QVERIFY2(text.contains(QDir::current().absoluteFilePath(QStringLiteral("config.ini")))
                 && text.contains(QStringLiteral("lost when the program ends"))
                 && text.contains(QStringLiteral("Make it writable")),
             qPrintable(text));
    QVERIFY(QFileInfo(QStringLiteral("config.ini")).isDir());
    // And in the log, at ERROR.
    int logged = 0;
    for (const auto &line : recorder->lines()) {
        // Exactly one log line reports the failure, at Error level. The box text begins with that
        // line.
        if (line.first.startsWith(QStringLiteral("The settings could not be saved"))) {
            ++logged;
            QCOMPARE(line.second, LogLevel::Error);
            QVERIFY(text.startsWith(line.first));
        }
    }
    QCOMPARE(logged, 1);

    // While it keeps failing, no box per change.
    QCOMPARE(addTab(QStringLiteral("C")).size(), 1);

    // Once it can be written again, it is, and a later failure is told again.
    QVERIFY(QDir().rmdir(QStringLiteral("config.ini")));
    // Once the folder is removed, saving succeeds and writes every dongle, including C, which was
    // added while saving failed.
    QVERIFY(window.saveConfig());
    QCOMPARE(storedGroups(), (QStringList{"A", "B", "C"}));
    QVERIFY(QFile::remove(QStringLiteral("config.ini")));
    QVERIFY(QDir().mkdir(QStringLiteral("config.ini")));
    // A failure after a success is reported again with a box.
    QCOMPARE(addTab(QStringLiteral("D")).size(), 2);
    QVERIFY(QDir().rmdir(QStringLiteral("config.ini")));
}

// However many dongles log, one box says that the log files keep no DEBUG
// and INFO lines and how much is free; each dongle's log says it once.
void TestMainWindow::nearlyFullDiskIsToldOnce()
{
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}});
    MainWindow window;
    QList<RecordingLogger *> recorders;
    // One recorder per dongle widget, so each dongle's log can be checked separately.
    for (MainDongleWidget *dongle : window.findChildren<MainDongleWidget *>()) {
        recorders << new RecordingLogger;
        dongle->logManager()->addLogger(recorders.last());
    }
    QCOMPARE(recorders.size(), 2);
    const qint64 mebibyte = FreeDiskSpace::MiB;
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // The check below expects the box to name 700 MiB, the amount given here, even though free
    // space is set to 600 MiB afterwards.
    FreeDiskSpace disk(700 * mebibyte);
    disk.set(600 * mebibyte);
    QVERIFY(answerer.waitUntilAnswered());
    // With two dongles logging, only one box appears.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Disk space"));
    const QString text = answerer.seen().first().text;
    QVERIFY2(text.contains(QStringLiteral("700 MiB free")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(Platform::dataFolder())), qPrintable(text));
    for (RecordingLogger *recorder : qAsConst(recorders)) {
        // Each dongle's log holds the box text exactly once, at Warn.
        QCOMPARE(recorder->count(text), 1);
        QCOMPARE(recorder->lines().at(recorder->texts().indexOf(text)).second, LogLevel::Warn);
    }

    // Room again: a line in each log, no box.
    disk.set(2048 * mebibyte);
    // When free space returns, no modal appears within 300 ms, and each log gets the
    // back-to-normal line once.
    QVERIFY(!ModalAnswerer::waitForModal(300));
    for (RecordingLogger *recorder : qAsConst(recorders))
        QCOMPARE(recorder->count(LogDiskGuard::backText(2048 * mebibyte)), 1);
}

void TestMainWindow::configWrittenOnChange()
{
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}});
    MainWindow window;
    const auto stored = [] {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        return settings.childGroups();
    };

    ModalAnswerer adding;
    adding.answerWith([](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->setText(QStringLiteral("C"));
        modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
    });
    window.on_addDongleTab();
    QVERIFY(adding.allAnswered());
    // On disk while the window lives: a kill now loses nothing.
    QCOMPARE(stored(), (QStringList{"A", "B", "C"}));

    ModalAnswerer closing;
    closing.click(QStringLiteral("buttonYes"));
    window.on_deleteDongleTab(0);
    QVERIFY(closing.allAnswered());
    // Closing tab A removes its group from disk at once.
    QCOMPARE(stored(), (QStringList{"B", "C"}));
}

void TestMainWindow::configOnAFullDiskKeepsTheOldFile()
{
    writeConfig({{"A", numbered(0)}});
    MainWindow window;
    // Saving once first gives the window's own full file, whose size is compared with the limit
    // below.
    QVERIFY(window.saveConfig());
    QFile stored(QStringLiteral("config.ini"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    // The settings of one dongle already take more than the room left.
    QVERIFY(before.size() > 1024);

    // Limits file writes to 1024 bytes, which is below the size of the file just written, so the
    // next save cannot fit.
    auto limit = std::make_unique<FileSizeLimit>(1024);
    QVERIFY(limit->isSet());
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("LE_dongleName"))->setText(QStringLiteral("B"));
        modal->findChild<QPushButton *>(QStringLiteral("PB_Config"))->click();
    });
    QString told;
    // The second answer handles the error box. It lifts the limit first, so the test's own reads
    // and later writes are not cut short. Resetting again below does nothing when it was already
    // reset here.
    answerer.answerWith([&](QWidget *box) {
        limit.reset();
        told = ModalAnswerer::describe(box).text;
        box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    });
    window.on_addDongleTab();
    limit.reset();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(told.contains(QStringLiteral("could not be saved")), qPrintable(told));
    // The earlier file is whole, and no scratch file is left beside it.
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The failed save left the earlier bytes untouched.
    QCOMPARE(stored.readAll(), before);
    stored.close();
    // No temporary or partial file with a "config.ini" prefix remains next to it.
    QCOMPARE(QDir().entryList({QStringLiteral("config.ini*")}, QDir::Files), QStringList{"config.ini"});

    // With room again, the next write has both dongles.
    QVERIFY(window.saveConfig());
    // The dongle added during the failed save is still held and is written once there is room.
    QCOMPARE(storedGroups(), (QStringList{"A", "B"}));
}

void TestMainWindow::appliedSettingsAreOnDiskAtOnce()
{
    writeConfig({{"A", numbered(0)}});
    SimulatedDongle dongle;
    installLinkBehaviour(dongle);
    installAppBehaviour(dongle);
    MainWindow window;
    MainDongleWidget *tab = window.firstDongleWidget();
    // Sets the heartbeat and link timings before the port opens. openPort returns 0 on success.
    tab->heartBeat()->setInterval(60000);
    tab->link()->setSendInterval(2);
    QCOMPARE(tab->link()->openPort(dongle.portPath()), 0);
    tab->onConnectionStatusChanged(true);
    // The handshake is driven by calling onConnectionStatusChanged directly. The wait lasts up to
    // 30000 ms for deviceType() to become 1.
    QVERIFY(QTest::qWaitFor([tab] { return tab->deviceType() == 1; }, 30000));

    // Set All in the settings screen, with one value changed.
    QVariant applied;
    ModalAnswerer answerer;
    answerer.answerWith([&applied](QWidget *modal) {
        auto *dialog = qobject_cast<CSettingDialog *>(modal);
        // A failed QVERIFY here returns only from the handler, but the failure is still recorded
        // against the test.
        QVERIFY(dialog);
        CSetting *mtu = dialog->setting(QStringLiteral("max_mtu"));
        QVERIFY(mtu);
        mtu->setValue(QStringLiteral("100"));
        // Read back after setValue, so applied holds the value in the form the setting keeps it,
        // which may differ from the string given.
        applied = mtu->value();
        dialog->findChild<QPushButton *>(QStringLiteral("pb_setAll"))->click();
    });
    tab->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings"))->click();
    QVERIFY(answerer.allAnswered());
    QVERIFY(applied.isValid());
    QCOMPARE(tab->settingsMap()->value(QStringLiteral("max_mtu")), applied);

    // On disk while the window lives: a kill now loses nothing.
    QSettings stored(QStringLiteral("config.ini"), QSettings::IniFormat);
    QVariant onDisk = stored.value(QStringLiteral("A/max_mtu"));
    // The window may store this unsigned value as a QPoint, as configRoundTrip shows. In that case
    // x is turned back into a uint before comparing.
    if (onDisk.userType() == QMetaType::QPoint)
        onDisk = QVariant(uint(onDisk.toPoint().x()));
    QCOMPARE(onDisk, applied);
    QCOMPARE(stored.value(QStringLiteral("A/TabWidgetNumber")).toInt(), 0);
    tab->link()->closePort();
}

void TestMainWindow::badGroupsAreSkipped_data()
{
    QTest::addColumn<QByteArray>("bad");       // groups between the two good ones
    QTest::addColumn<QStringList>("named");    // how the report names what was skipped
    const QByteArray number("TabWidgetNumber=1\n");
    // Each row's bytes go between the groups Good1 and Good2, or before them when the row holds no
    // group header.
    QTest::newRow("path separator") << "[lab/1]\n" + number << QStringList{"\"lab/1\" (it holds \"/\""};
    // QSettings reads a backslash in a group name as "/", so the report names this group as
    // "lab/2".
    QTest::newRow("backslash") << "[lab\\2]\n" + number << QStringList{"\"lab/2\" (it holds \"/\""};
    // The report shortens the 10,000-character name to 40 characters followed by an ellipsis,
    // which keeps the whole report under 1000 characters.
    QTest::newRow("10,000 characters") << "[" + QByteArray(10000, 'x') + "]\n" + number
                                       << QStringList{"\"" + QString(40, QLatin1Char('x')) + QChar(0x2026)
                                                      + "\" (it is longer than 200 bytes)"};
    QTest::newRow("markup") << "[<img src=x>]\n" + number << QStringList{"\"<img src=x>\" (it holds \"<\""};
    // This name holds both "<" and "/", so only the quoted name is checked, not which reason is
    // given.
    QTest::newRow("markup with a slash") << "[<b>bold</b>]\n" + number << QStringList{"\"<b>bold</b>\""};
    // The control character appears escaped in the report, not raw.
    QTest::newRow("control character") << "[bell\x07ring]\n" + number
                                       << QStringList{"\"bell\\x07ring\" (it holds a control character)"};
    QTest::newRow("values outside any dongle") << QByteArray("junk=1\n") << QStringList{"outside any dongle (\"junk\")"};
    QTest::newRow("a line that cannot be parsed") << QByteArray("[broken\n") << QStringList{"cannot be parsed"};
    QTest::newRow("a line without \"=\"") << QByteArray("no equals sign here\n") << QStringList{"cannot be parsed"};
    // Several broken lines and a bracket-only header: both the parse failure and the group read as
    // "[[" must be named.
    QTest::newRow("lines that cannot be parsed and a group of brackets")
        << QByteArray("[Atk1\n=\n[[[]]]\nkey==x\n")
        << QStringList{"cannot be parsed", "\"[[\" (it holds \"[\" or \"]\")"};
    QTest::newRow("all of them")
        << "[lab/1]\n" + number + "[" + QByteArray(10000, 'x') + "]\n" + number + "[<img src=x>]\n" + number
               + "[bell\x07ring]\n" + number
        << QStringList{"\"lab/1\"", "xxxx", "\"<img src=x>\"", "\"bell\\x07ring\""};
}

void TestMainWindow::badGroupsAreSkipped()
{
    QFETCH(QByteArray, bad);
    QFETCH(QStringList, named);
    // Good1 carries a value as well as its number, so the test can check that values in kept
    // groups survive the skipping.
    const QByteArray first("[Good1]\nTabWidgetNumber=0\nscan_interval=@Point(5 0)\n");
    const QByteArray second("[Good2]\nTabWidgetNumber=2\n");
    // Values outside any group come before the first group.
    const bool outside = !bad.startsWith('[');
    writeRawConfig(outside ? bad + first + second : first + bad + second);
    {
        MainWindow window;
        QCOMPARE(tabTexts(window), (QStringList{"Good1", "Good2"}));
        QCOMPARE(window.firstDongleWidget()->settingsMap()->value(QStringLiteral("scan_interval")).toUInt(), 5u);
        // What is skipped is not written back: the file as it was is kept first.
        QCOMPARE(setAsideCopies().size(), 1);
        QFile aside(window.configSetAside());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), outside ? bad + first + second : first + bad + second);

        // One message names everything that was left out, and the copy.
        const QString report = window.configReport();
        // The report gives the copy's path and names each skipped item, but never the good groups.
        QVERIFY2(report.contains(QStringLiteral("kept as ") + window.configSetAside()), qPrintable(report));
        for (const QString &name : named)
            QVERIFY2(report.contains(name), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("Good")), qPrintable(report));
        QVERIFY(report.size() < 1000);
        window.show();
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        // Showing the report opens one box whose text equals configReport().
        window.showConfigReport();
        QVERIFY(answerer.allAnswered());
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().text, report);
    }
    // After the window is gone, the file holds only the good groups; the skipped ones are not
    // written back.
    QCOMPARE(storedGroups(), (QStringList{"Good1", "Good2"}));
}

void TestMainWindow::unusableConfigIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QByteArray binary;
    // Fills 512 bytes from a fixed formula; the report is expected to call the file not text.
    for (int i = 0; i < 512; ++i)
        binary.append(char((i * 131 + 7) % 256));
    QTest::newRow("binary") << binary << "not text";
    // The explicit length of 31 keeps the embedded NUL and the bytes after it, which a plain
    // string literal would stop at.
    QTest::newRow("text with a NUL") << QByteArray("[A]\nTabWidgetNumber=0\nname=a\0b\n", 31) << "not text";
    // The only group is not a valid dongle name, so nothing in the file can be used.
    QTest::newRow("only a group that is no dongle name") << QByteArray("[..]\nTabWidgetNumber=0\n")
                                                         << "\"..\" (it is \".\" or \"..\")";
    QTest::newRow("only values outside any dongle") << QByteArray("junk=1\n") << "outside any dongle";
    QTest::newRow("nothing that can be parsed") << QByteArray("[broken\n") << "cannot be parsed";
    // This content is expected to be reported as unparseable, not as "not text".
    QTest::newRow("20,000 bytes of 0x1C") << QByteArray(20000, '\x1c') << "cannot be parsed";
}

void TestMainWindow::unusableConfigIsSetAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    writeRawConfig(content);
    MainWindow window;
    // An unusable file leads to the first-run state, a single "Dongle1" tab, and config.ini is
    // moved away.
    QCOMPARE(tabTexts(window), QStringList{"Dongle1"});
    QVERIFY(!QFile::exists(QStringLiteral("config.ini")));
    // Kept under a name with the time in it.
    QCOMPARE(setAsideCopies().size(), 1);
    QCOMPARE(QDir().absoluteFilePath(window.configSetAside()), QDir().absoluteFilePath(setAsideCopies().first()));
    // The copy's name is config.ini followed by a date and time to the second, then .bad.
    QVERIFY2(QRegularExpression(QStringLiteral("^config\\.ini\\.\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.bad$"))
                 .match(setAsideCopies().first())
                 .hasMatch(),
             qPrintable(setAsideCopies().first()));
    QFile aside(window.configSetAside());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), content);

    const QString report = window.configReport();
    QVERIFY2(report.contains(reason) && report.contains(window.configSetAside()), qPrintable(report));
    window.show();
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    window.showConfigReport();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().first().text, report);
}

void TestMainWindow::setAsideCopiesAreNeverReplaced()
{
    // An older copy under the plain "config.ini.bad" name, which must survive untouched.
    writeRawConfig("an older copy, named as it used to be");
    QVERIFY(QFile::rename(QStringLiteral("config.ini"), QStringLiteral("config.ini.bad")));
    // Three bad files in a row, within the same second or not.
    for (int i = 0; i < 3; ++i) {
        // Each run writes an unusable file with its own "run=" line, so the three copies can be
        // told apart.
        writeRawConfig(QByteArray("[..]\nTabWidgetNumber=0\nrun=") + QByteArray::number(i) + "\n");
        MainWindow window;
        QVERIFY(!window.configSetAside().isEmpty());
    }
    const QStringList copies = setAsideCopies();
    QCOMPARE(copies.size(), 3);
    QStringList runs;
    for (const QString &copy : copies) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Keeps the text from "run=" to the end. The runs are sorted afterwards because copies
        // made within one second need not sort by name in creation order.
        runs << QString::fromLatin1(content.mid(content.indexOf("run=")).trimmed());
    }
    runs.sort();
    QCOMPARE(runs, (QStringList{"run=0", "run=1", "run=2"}));
    // The older copy was neither replaced nor counted among the new ones.
    QFile older(QStringLiteral("config.ini.bad"));
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("an older copy, named as it used to be"));
}

void TestMainWindow::configIsNeverWrittenThroughALink_data()
{
    // Links planted by someone who can write into the program's folder: at
    // config.ini, or at the names its copy would take.
    QTest::addColumn<bool>("atConfig");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("tabs");
    // "A" is usable and ".." is not, so the file is only partly used and gets copied aside.
    const QByteArray partly("[A]\nTabWidgetNumber=0\n[..]\nTabWidgetNumber=1\n");
    QTest::newRow("config.ini") << true << partly << QStringList{"A"};
    QTest::newRow("the name of the copy of a file partly used") << false << partly << QStringList{"A"};
    QTest::newRow("the name an unusable file is moved to")
        << false << QByteArray("[..]\nTabWidgetNumber=0\n") << QStringList{"Dongle1"};
}

void TestMainWindow::configIsNeverWrittenThroughALink()
{
    QFETCH(bool, atConfig);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, tabs);
    QTemporaryDir outside;
    // The link target lies outside the working folder, so anything written through a link would
    // land there.
    const QString theirs = outside.filePath(QStringLiteral("theirs.ini"));
    QStringList planted;
    if (atConfig) {
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        planted << QStringLiteral("config.ini");
    } else {
        // The copy's name holds the time: one link for each second the window may take to come.
        writeRawConfig(content);
        const QDateTime now = QDateTime::currentDateTime();
        // Links at the copy names for five consecutive seconds starting now, covering whenever the
        // window gets round to copying.
        for (int second = 0; second < 5; ++second)
            planted << QStringLiteral("config.ini.%1.bad")
                           .arg(now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    }
    for (const QString &name : qAsConst(planted))
        QVERIFY(QFile::link(theirs, name));
    {
        MainWindow window;
        window.show();
        QCOMPARE(tabTexts(window), tabs);
        if (atConfig) {
            ModalAnswerer answerer;
            answerer.click(QStringLiteral("m_pbOk"));
            // Saving through a link at config.ini is refused with a box that says it is a symbolic
            // link.
            QVERIFY(!window.saveConfig());
            QVERIFY(answerer.allAnswered());
            QVERIFY2(answerer.seen().first().text.contains(QStringLiteral("(it is a symbolic link")),
                     qPrintable(answerer.seen().first().text));
        } else {
            // Kept under the next free name, beside the links.
            QVERIFY2(window.configSetAside().endsWith(QStringLiteral("-2.bad")), qPrintable(window.configSetAside()));
            QFile aside(window.configSetAside());
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), content);
        }
    }
    // Every link still points at the same target.
    for (const QString &name : qAsConst(planted))
        QCOMPARE(QFileInfo(name).symLinkTarget(), theirs);
    QFile file(theirs);
    if (atConfig) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    } else {
        // When the links were at the copy names, nothing was written through them, so the target
        // was never created.
        QVERIFY(!file.exists());
    }
}

void TestMainWindow::portNoticesReachEveryTab()
{
    writeConfig({{"A", numbered(0)}, {"B", numbered(1)}});
    MainWindow window;
    QStringList heard;
    for (const auto &entry : window.dongles()) {
        const QString name = entry.second;
        connect(entry.first, &MainDongleWidget::sig_SerialPortArrived, this,
                [&heard, name](const QString &port) { heard << name + QLatin1String(" arrived ") + port; });
        connect(entry.first, &MainDongleWidget::sig_SerialPortRemoved, this,
                [&heard, name](const QString &port) { heard << name + QLatin1String(" removed ") + port; });
    }
    // With tab A current, the checks below show that the notices do not change the current tab.
    TabWindow::tabs(window)->setCurrentIndex(0);
    window.onSerialPortArrived(QStringLiteral("ttyACM3"));
    window.onSerialPortRemoved(QStringLiteral("ttyACM3"));
    // Each tab hears each notice in tab order, and the arrival comes before the removal.
    QCOMPARE(heard, (QStringList{"A arrived ttyACM3", "B arrived ttyACM3", "A removed ttyACM3",
                                 "B removed ttyACM3"}));
    // A port no tab holds went away: no tab comes forward.
    QCOMPARE(TabWindow::tabs(window)->currentIndex(), 0);
}

void TestMainWindow::portsAreWatchedOnceTheWindowShows()
{
    // A port there before the start is not news; one that comes after the
    // window is up is, and so is its leaving.
    SimulatedDongle present;
    auto *later = new SimulatedDongle;
    QVERIFY(present.isValid() && later->isValid());
    QTemporaryDir links;
    const QString laterPath = links.filePath(QStringLiteral("ttyVantoraLater"));
    // The present dongle's port is listed before the window exists, so it counts as already there.
    qputenv("VANTORA_EXTRA_PORTS", present.portPath().toLocal8Bit());
    writeConfig({{"A", numbered(0)}});
    MainWindow window;
    QStringList heard;
    MainDongleWidget *dongle = window.dongles().first().first;
    connect(dongle, &MainDongleWidget::sig_SerialPortArrived, this,
            [&heard](const QString &port) { heard << QLatin1String("arrived ") + port; });
    connect(dongle, &MainDongleWidget::sig_SerialPortRemoved, this,
            [&heard](const QString &port) { heard << QLatin1String("removed ") + port; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets events queued by showing the window run before the port list changes.
    QTest::qWait(50);

    QVERIFY(QFile::link(later->portPath(), laterPath));
    // The list is colon-separated. Adding the link's path makes it a new port, which must be
    // reported exactly once, within 30000 ms.
    qputenv("VANTORA_EXTRA_PORTS", (present.portPath() + QLatin1Char(':') + laterPath).toLocal8Bit());
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QLatin1String("arrived ") + laterPath}, 30000);
    QVERIFY(QFile::remove(laterPath));
    delete later;
    // Removing the link and the simulated dongle must yield one "removed" notice for that path.
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 30000);
    QCOMPARE(heard.last(), QLatin1String("removed ") + laterPath);
    qunsetenv("VANTORA_EXTRA_PORTS");
}

void TestMainWindow::opensWithinTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1024 x 600") << QSize(1024, 600) << QSize(1024, 600);
    QTest::newRow("1280 x 720") << QSize(1280, 720) << QSize(1280, 720);
    // The screen has room for 1280x720, so that size is used. In the other rows, where the screen
    // is smaller in either direction, the window matches it.
    QTest::newRow("1600 x 900") << QSize(1600, 900) << QSize(1280, 720);
    QTest::newRow("1280 x 600") << QSize(1280, 600) << QSize(1280, 600);
}

// The first size where the screen has room for it, else the screen's
// available area; the title bar's buttons in sight either way, the pages
// scrolling where the window is smaller than they are.
void TestMainWindow::opensWithinTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, expected);
    ScreenSize size(screen);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(window.size(), expected);
    // The whole frame, not only the client area, fits in the available area.
    QVERIFY(available.contains(window.frameGeometry()));
    for (const char *name : {"m_btnMin", "m_btnMax", "m_btnClose"}) {
        auto *button = window.findChild<QToolButton *>(QLatin1String(name));
        QVERIFY(button);
        QVERIFY2(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())), name);
        // No part of each button is covered or cut off.
        QVERIFY2((QRegion(button->rect()) - button->visibleRegion()).isEmpty(), name);
    }
}

void TestMainWindow::titleBarDoubleClickMaximises()
{
    writeConfig({{"A", numbered(0)}});
    MainWindow window;
    // Sets a known normal geometry, so the restore can be compared exactly.
    window.setGeometry(10, 10, 400, 300);
    const QRect normal = window.geometry();
    QWidget *titleBar = window.findChild<QWidget *>(QStringLiteral("titleBar"));
    QVERIFY(titleBar);
    // Resting the mouse on a title bar button says what it does, as it is now.
    const auto tipOf = [&window](const char *button) {
        auto *found = window.findChild<QToolButton *>(QLatin1String(button));
        // A missing button yields a text naming it, so the comparison reports which button is
        // absent instead of dereferencing a null pointer.
        return found ? found->toolTip() : QStringLiteral("no button %1").arg(QLatin1String(button));
    };
    QCOMPARE(tipOf("m_btnMin"), QStringLiteral("Minimize"));
    QCOMPARE(tipOf("m_btnClose"), QStringLiteral("Close"));
    QCOMPARE(tipOf("m_btnMax"), QStringLiteral("Maximize"));
    QTest::mouseDClick(titleBar, Qt::LeftButton);
    // Double-clicking the title bar fills the primary screen's available area, and the max
    // button's tip changes to "Restore".
    QCOMPARE(window.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(tipOf("m_btnMax"), QStringLiteral("Restore"));
    QTest::mouseDClick(titleBar, Qt::LeftButton);
    // A second double-click restores exactly the geometry from before.
    QCOMPARE(window.geometry(), normal);
    QCOMPARE(tipOf("m_btnMax"), QStringLiteral("Maximize"));
    // The max button does the same as the double-click.
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("m_btnMax")), Qt::LeftButton);
    QCOMPARE(tipOf("m_btnMax"), QStringLiteral("Restore"));
}

void TestMainWindow::namingDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("warned");
    QTest::newRow("new name") << "Dongle2" << true << false;
    // Names are compared case-sensitively: "dongle1" does not clash with the existing "Dongle1".
    QTest::newRow("differs in case only") << "dongle1" << true << false;
    QTest::newRow("taken") << "Dongle1" << false << true;
    // An empty name is refused without showing the warning.
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("dot") << "." << false << true;
    QTest::newRow("dot dot") << ".." << false << true;
    QTest::newRow("slash") << "lab/1" << false << true;
    QTest::newRow("backslash") << "lab\\1" << false << true;
    QTest::newRow("control character") << "lab\t1" << false << true;
    QTest::newRow("markup") << "<b>lab" << false << true;
    // A group's header in config.ini.
    QTest::newRow("brackets") << "[lab]" << false << true;
    QTest::newRow("dots inside") << "v1.2" << true << false;
    // A leading blank is kept, so the name is distinct from "Dongle1".
    QTest::newRow("blank kept as typed") << " Dongle1" << true << false;
    // The name ends up in a log folder name after a time stamp.
    QTest::newRow("longest") << QString(200, QLatin1Char('a')) << true << false;
    QTest::newRow("too long") << QString(201, QLatin1Char('a')) << false << true;
    // 101 characters, but 202 bytes in UTF-8, since each takes two bytes. The limit counts bytes,
    // so this is refused although "longest" has 200 characters.
    QTest::newRow("too long in UTF-8") << QString(101, QChar(0x00e9)) << false << true;
}

void TestMainWindow::namingDialog()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(bool, warned);

    // A single existing entry named "Dongle1", with no widget, is what the "taken" row collides
    // with.
    CConfigDongleNameDialog::TabList tabs{{nullptr, QStringLiteral("Dongle1")}};
    CConfigDongleNameDialog dialog(&tabs);
    auto *warning = dialog.findChild<QLabel *>(QStringLiteral("tooltip"));
    QVERIFY(warning);
    QVERIFY(warning->isHidden());
    QSignalSpy shown(&dialog, &CConfigDongleNameDialog::showDongleTab);
    dialog.setName(name);
    QCOMPARE(dialog.getName(), name);
    dialog.show();
    // Calling the slot directly emits showDongleTab once, whether or not the name is accepted.
    dialog.on_PB_Config_clicked();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    // An accepted name closes the dialog; a refused one leaves it open.
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(!warning->isHidden(), warned);
    if (name == QLatin1String("Dongle1"))
        QCOMPARE(warning->text(), QStringLiteral("already exist this dongle name"));
}

void TestMainWindow::confirmDialogSignals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<int>("cancelled");
    QTest::newRow("ok") << "buttonYes" << 1 << 0;
    QTest::newRow("cancel") << "buttonNo" << 0 << 1;
    // Closing from the title bar emits neither signal.
    QTest::newRow("title bar close") << ModalAnswerer::CloseButton << 0 << 0;
}

void TestMainWindow::confirmDialogSignals()
{
    QFETCH(QString, button);
    QFETCH(int, confirmed);
    QFETCH(int, cancelled);
    confirmdeletedialog dialog;
    QSignalSpy yes(&dialog, &confirmdeletedialog::confirmDelete);
    QSignalSpy no(&dialog, &confirmdeletedialog::cancelDelete);
    ModalAnswerer answerer;
    answerer.click(button);
    dialog.exec();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().first().title, QStringLiteral("confirm delete"));
    QCOMPARE(yes.count(), confirmed);
    QCOMPARE(no.count(), cancelled);
    // The dialog is hidden after every kind of answer.
    QVERIFY(!dialog.isVisible());
}

void TestMainWindow::tabStyle_data()
{
    QTest::addColumn<bool>("withStyleSheet");
    QTest::newRow("plain") << false;
    // the sheet the program loads must leave the dongle tabs to their style
    QTest::newRow("program's style sheet") << true;
}

void TestMainWindow::tabStyle()
{
    QFETCH(bool, withStyleSheet);
    if (withStyleSheet)
        qApp->setStyleSheet(flatStyleSheet());
    // Clears the application style sheet even when a check fails early, so later tests run without
    // it.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    CDongleTabWidget tabs;
    // Uses this object name so that sheet rules selecting widgets by name reach this widget.
    tabs.setObjectName(QStringLiteral("m_tabDongleWidget"));
    tabs.addTab(new QWidget, QStringLiteral("One"));
    tabs.addTab(new QWidget, QStringLiteral("Two"));
    tabs.setCurrentIndex(0);
    tabs.resize(400, 200);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // Each tab is a fixed 100x28, with or without the sheet.
    QCOMPARE(tabs.tabBar()->tabRect(0).size(), QSize(100, 28));
    QCOMPARE(tabs.tabBar()->tabRect(1).size(), QSize(100, 28));
    QCOMPARE(tabs.addButton()->toolTip(), QStringLiteral("Add a New BLE Dongle"));
    QVERIFY(!tabs.tabBar()->isMovable());

    const QImage image = tabs.tabBar()->grab().toImage();
    // Right half of each tab, away from the slanted edge and the text.
    const QRect selected = tabs.tabBar()->tabRect(0);
    const QRect other = tabs.tabBar()->tabRect(1);
    // Pixels are sampled 4 px in from each tab's top-right corner. The current tab has a fixed
    // blue fill and the other tab is white.
    QCOMPARE(image.pixelColor(selected.right() - 4, selected.top() + 4), QColor(QStringLiteral("#189ede")));
    QCOMPARE(image.pixelColor(other.right() - 4, other.top() + 4), QColor(Qt::white));

    // The add button follows the last tab after painting.
    tabs.repaint();
    // After painting, the add button sits 10 px to the right of the tab bar's end.
    QCOMPARE(tabs.addButton()->x(), tabs.tabBar()->width() + 10);
}

// Builds the application object and runs every private slot above as a test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
