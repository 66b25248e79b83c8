// The questions whether a dongle tab or the window is to close, while what
// they ask about changes under them: a download that ends, a dongle that is
// cut. The question stays, its words follow what is still true, its answer
// keeps its meaning, and a tab closed by it tells nothing afterwards.

#include "cdongletabwidget.h"
#include "cdownloadfirmware.h"
#include "cmsg.h"
#include "dongletabrig.h"
#include "filechooser.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_bootloader.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simulateddongle.h"
#include "tabdesk.h"
#include "tabwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSharedPointer>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

const QString WritingWords = QStringLiteral(
    "A firmware download to this dongle is running. Closing the tab stops it, and the dongle is left with a partly "
    "written image, which it may not start from until a download completes.\nClose the tab and stop the download?");
const QString StopsLine = QStringLiteral("The tab is closed during the firmware download: the download stops, and "
                                         "the dongle keeps a partly written image.");

// Alpha and Bravo, each on its own simulated dongle with a boot loader, past
// their start-up, in a shown window.
class Scene
{
public:
    Scene()
    {
        for (int i = 0; i < 2; ++i) {
            auto dongle = std::make_unique<SimulatedDongle>();
            installLinkBehaviour(*dongle);
            installAppBehaviour(*dongle);
            ListsBehaviour::install(*dongle);
            loaders.emplace_back(std::make_unique<SimBootLoader>(*dongle));
            dongles.emplace_back(std::move(dongle));
        }
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
        settings.setValue(QStringLiteral("Bravo/TabWidgetNumber"), 1);
        settings.sync();
        window = std::make_unique<MainWindow>();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        alpha = TabWindow::tab(*window, QStringLiteral("Alpha"));
        bravo = TabWindow::tab(*window, QStringLiteral("Bravo"));
        started = alpha && bravo && openOnDongle(alpha, *dongles.at(0)) && openOnDongle(bravo, *dongles.at(1));
        if (bravo)
            bravo->logManager()->addLogger(log.staticCast<Logger>());
        QApplication::setActiveWindow(window.get());
    }

    SimulatedDongle &bravoDongle() { return *dongles.at(1); }
    SimBootLoader &bravoLoader() { return *loaders.at(1); }

    // Bravo's download, held at its first frame: the boot loader keeps its
    // answers until released.
    bool startHeldDownload(const QString &firmware)
    {
        auto *downloader = qobject_cast<cDownLoadFirmWare *>(bravo->firmwareLoader());
        if (!downloader)
            return false;
        downloader->setStepTimeout(10 * WaitMs);
        // Seconds of writing once released, as a real download has.
        downloader->setPauses(1500, 20);
        bravoLoader().setLineRate(true);
        bravoLoader().setFault(SimBootLoader::Late);
        setFileChooser([firmware](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
            return firmware;
        });
        TabWindow::tabs(*window)->setCurrentWidget(bravo);
        auto *button = bravo->findChild<QAbstractButton *>(QStringLiteral("toolButton_download"));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([this] { return bravoLoader().framesSeen() >= 1; }, WaitMs)
            && bravo->isWritingFirmware();
    }

    // The boot loader answers again, what it kept first: the download runs to its end.
    void releaseDownload()
    {
        bravoLoader().setFault(SimBootLoader::NoFault);
        bravoDongle().sendRaw(bravoLoader().takeLateAnswers());
    }

    void clickCloseOfBravo()
    {
        QTabBar *bar = TabWindow::tabs(*window)->tabBar();
        auto *close = qobject_cast<QAbstractButton *>(
            bar->tabButton(TabWindow::tabs(*window)->indexOf(bravo), QTabBar::RightSide));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    }

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    std::vector<std::unique_ptr<SimBootLoader>> loaders;
    std::unique_ptr<MainWindow> window;
    // Kept here: it outlives a closed tab.
    QSharedPointer<RecordingLogger> log{new RecordingLogger(QStringLiteral("closing"), 0)};
    MainDongleWidget *alpha = nullptr;
    MainDongleWidget *bravo = nullptr;
    bool exposed = false;
    bool started = false;
};

// Notes and closes every modal window that comes after `question`, which it
// leaves to its own answer.
class BoxesAfter
{
public:
    // Made once `question` is up, so that it never takes it.
    explicit BoxesAfter(QWidget *question, int count = 3)
        : m_question(question)
    {
        for (int i = 0; i < count; ++i)
            m_answerer.answerWith([this](QWidget *modal) { answer(modal); });
    }

    QStringList titles() const { return m_titles; }

private:
    void answer(QWidget *modal)
    {
        if (modal == m_question) {
            m_answerer.answerWith([this](QWidget *next) { answer(next); });
            return;
        }
        m_titles << ModalAnswerer::describe(modal).title;
        if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")); ok && ok->isVisible())
            ok->click();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    ModalAnswerer m_answerer{WaitMs};
    QPointer<QWidget> m_question;
    QStringList m_titles;
};

} // namespace

class TestCloseQuestion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void closingTheTabDuringADownload_data();
    void closingTheTabDuringADownload();
    void quitQuestionFollowsTheDownload_data();
    void quitQuestionFollowsTheDownload();
    void cutUnderTheCloseQuestion_data();
    void cutUnderTheCloseQuestion();

private:
    TabDesk m_desk;
};

void TestCloseQuestion::initTestCase()
{
    QVERIFY(m_desk.setUp());
}

void TestCloseQuestion::cleanupTestCase()
{
    m_desk.tearDown();
}

void TestCloseQuestion::init()
{
    QVERIFY(m_desk.enterFolder());
    qputenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE", "1");
}

void TestCloseQuestion::cleanup()
{
    qunsetenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE");
    m_desk.leaveFolder();
}

void TestCloseQuestion::closingTheTabDuringADownload_data()
{
    // What becomes of the download while "Bravo: confirm delete" waits.
    QTest::addColumn<QString>("meanwhile"); // "": nothing; "finished"; "pulled": the dongle is pulled out
    QTest::addColumn<QString>("words");     // of the question when Yes is clicked
    QTest::addColumn<QString>("logged");    // Bravo's last line on Yes
    QTest::newRow("Yes while it writes") << QString() << WritingWords << StopsLine;
    QTest::newRow("finished, then Yes")
        << QStringLiteral("finished")
        << QStringLiteral("The firmware download to this dongle has finished.\nClose the tab?")
        << QStringLiteral("The tab is closed after its firmware download had finished.");
    QTest::newRow("dongle pulled out, then Yes")
        << QStringLiteral("pulled")
        << QStringLiteral("The firmware download to this dongle has stopped.\nClose the tab?")
        << QStringLiteral("The tab is closed after its firmware download had stopped.");
}

// Bravo downloads firmware when its tab's close button is clicked and the
// question answered Yes: the tab closes, and no box speaks for it after; the
// question said, when Yes was clicked, what was true then, and the log says
// what the close did.
void TestCloseQuestion::closingTheTabDuringADownload()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, words);
    QFETCH(QString, logged);
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    QVERIFY(scene.startHeldDownload(m_desk.firmware()));

    std::unique_ptr<BoxesAfter> after;
    ModalAnswerer::Seen asked;
    QString seenOnYes;
    bool writingAtYes = false;
    bool stayed = false;
    ModalAnswerer answerer(WaitMs);
    answerer.answerWith([&](QWidget *question) {
        after = std::make_unique<BoxesAfter>(question);
        asked = ModalAnswerer::describe(question);
        const QPointer<QWidget> open(question);
        if (meanwhile == QLatin1String("pulled"))
            scene.bravoDongle().vanish();
        else
            scene.releaseDownload();
        if (meanwhile.isEmpty()) {
            // Writing at the line's pace: frames are on their way when Yes comes.
            const int seen = scene.bravoLoader().framesSeen();
            (void)QTest::qWaitFor([&] { return scene.bravoLoader().framesSeen() >= seen + 3; }, WaitMs);
            writingAtYes = scene.bravo->isWritingFirmware();
        } else {
            (void)QTest::qWaitFor([&] { return !scene.bravo->isWritingFirmware(); }, WaitMs);
        }
        stayed = open && open->isVisible();
        if (!stayed)
            return;
        seenOnYes = ModalAnswerer::describe(question).text;
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("m_pbYes")), Qt::LeftButton);
    });
    const QPointer<MainDongleWidget> bravo(scene.bravo);
    // The click comes from the program's running event loop, as a user's does,
    // which runs until the tab has gone.
    QEventLoop running;
    connect(scene.bravo, &QObject::destroyed, &running, &QEventLoop::quit);
    QTimer::singleShot(0, &running, [&scene] { scene.clickCloseOfBravo(); });
    QTimer::singleShot(WaitMs, &running, &QEventLoop::quit);
    running.exec();
    QVERIFY2(answerer.waitUntilAnswered(WaitMs), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(asked.title, QStringLiteral("Bravo: confirm delete"));
    QCOMPARE(asked.text, WritingWords);
    QVERIFY2(stayed, "the question went before it was answered");
    QCOMPARE(seenOnYes, words);
    QCOMPARE(writingAtYes, meanwhile.isEmpty());

    // A box of the tab would keep it from its deletion while it is up.
    QTRY_VERIFY_WITH_TIMEOUT(!bravo, WaitMs);
    QCOMPARE(after ? after->titles() : QStringList(), QStringList());
    QCOMPARE(TabWindow::tabs(*scene.window)->count(), 1);
    QCOMPARE(scene.log->count(logged), 1);
    if (logged != StopsLine)
        QCOMPARE(scene.log->count(StopsLine), 0);
    QVERIFY(scene.alpha->link()->isOpen());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestCloseQuestion::quitQuestionFollowsTheDownload_data()
{
    QTest::addColumn<QString>("meanwhile"); // "finished", or "pulled": the dongle is pulled out
    QTest::addColumn<QStringList>("boxes"); // that come over the question meanwhile
    QTest::newRow("finished") << QStringLiteral("finished") << QStringList();
    QTest::newRow("dongle pulled out") << QStringLiteral("pulled")
                                       << QStringList{QStringLiteral("Bravo: Download Firmware")};
}

// The window's close is clicked while Bravo downloads; the download ends
// while "Quit" waits: its words no longer say that a download runs, and No
// keeps the window.
void TestCloseQuestion::quitQuestionFollowsTheDownload()
{
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, boxes);
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    QVERIFY(scene.startHeldDownload(m_desk.firmware()));

    std::unique_ptr<BoxesAfter> after;
    QString before;
    QString then;
    ModalAnswerer answerer(WaitMs);
    answerer.answerWith([&](QWidget *question) {
        after = std::make_unique<BoxesAfter>(question);
        before = ModalAnswerer::describe(question).text;
        if (meanwhile == QLatin1String("finished"))
            scene.releaseDownload();
        else
            scene.bravoDongle().vanish();
        // What came over the question is answered first.
        (void)QTest::qWaitFor(
            [&] {
                return !scene.bravo->isWritingFirmware() && after->titles().size() == boxes.size()
                    && QApplication::activeModalWidget() == question;
            },
            WaitMs);
        then = ModalAnswerer::describe(question).text;
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("m_pbNo")), Qt::LeftButton);
    });
    auto *close = scene.window->findChild<QAbstractButton *>(QStringLiteral("m_btnClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY2(answerer.waitUntilAnswered(WaitMs), qPrintable(answerer.failures().join("; ")));
    QVERIFY2(before.startsWith(QStringLiteral("A firmware download is running on Bravo.")), qPrintable(before));
    QCOMPARE(then, QStringLiteral("The firmware download on Bravo is no longer running: quitting stops no download "
                                  "now.\nQuit?"));
    QCOMPARE(after ? after->titles() : QStringList(), boxes);
    QVERIFY(scene.window->isVisible());
    QCOMPARE(TabWindow::tabs(*scene.window)->count(), 2);
}

void TestCloseQuestion::cutUnderTheCloseQuestion_data()
{
    QTest::addColumn<QString>("answer");   // the button clicked once the cut has come
    QTest::addColumn<QStringList>("boxes"); // that come after the answer
    QTest::newRow("Yes") << QStringLiteral("buttonYes") << QStringList();
    QTest::newRow("No") << QStringLiteral("buttonNo")
                        << QStringList{QStringLiteral("Bravo: ERROR"),
                                       QStringLiteral("Bravo: Select BLE Dongle Target")};
}

// "Bravo: confirm delete" is up when Bravo's dongle is pulled out, half a
// second later: the question stays and its answer does what it says. Yes
// closes the tab, which tells no cut; No keeps it, and the cut is told then.
void TestCloseQuestion::cutUnderTheCloseQuestion()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, boxes);
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);

    std::unique_ptr<BoxesAfter> after;
    ModalAnswerer::Seen asked;
    bool stayed = false;
    ModalAnswerer answerer(WaitMs);
    answerer.answerWith([&](QWidget *question) {
        after = std::make_unique<BoxesAfter>(question);
        asked = ModalAnswerer::describe(question);
        const QPointer<QWidget> open(question);
        // As a user who reads it first.
        QTest::qWait(500);
        scene.bravoDongle().vanish();
        (void)QTest::qWaitFor([&] { return !scene.bravo->link()->isOpen(); }, WaitMs);
        stayed = open && open->isVisible() && QApplication::activeModalWidget() == open;
        if (open && open->isVisible())
            QTest::mouseClick(question->findChild<QPushButton *>(answer), Qt::LeftButton);
    });
    const QPointer<MainDongleWidget> bravo(scene.bravo);
    scene.clickCloseOfBravo();
    QVERIFY2(answerer.waitUntilAnswered(WaitMs), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(asked.title, QStringLiteral("Bravo: confirm delete"));
    QVERIFY2(stayed, "the cut closed the question or came over it");

    if (answer == QLatin1String("buttonYes")) {
        QTRY_VERIFY_WITH_TIMEOUT(!bravo, WaitMs);
        QCOMPARE(TabWindow::tabs(*scene.window)->count(), 1);
        QCOMPARE(after ? after->titles() : QStringList(), boxes);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(after ? after->titles() : QStringList(), boxes, WaitMs);
        QVERIFY(bravo);
        QCOMPARE(TabWindow::tabs(*scene.window)->count(), 2);
        QVERIFY(!bravo->link()->isOpen());
    }
    QVERIFY(scene.alpha->link()->isOpen());
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestCloseQuestion)
#include "tst_closequestion.moc"
