#include "advertisingpages.h"
#include "advertisingwidget.h"
#include "advrig.h"
#include "cadvbasewidget.h"
#include "cadvlegacywidget.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "isochronouspages.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "recordinglogger.h"
#include "simbehaviour_adv.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"
#include "simulateddongle.h"
#include "slavebigwidget.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

// The advertising page inside a dongle tab: created through the page
// registry, reset with the dongle, counted as busy while a set advertises.

namespace {

const QString kHeartBeat = QStringLiteral("01@84");
constexpr int kAnswerWaitMs = 60000;
const QStringList kStaticCommands{"04@11", "01@41", "01@65", "01@45", "01@59", "01@5D",
                                  "01@61", "01@67", "01@6B", "01@6D", "05@03", "02@09"};

// A broadcaster BIG page that only remembers what the tab told it.
class RecordingBigPage : public BigBroadcasterPage
{
public:
    using BigBroadcasterPage::BigBroadcasterPage;
    void setAdvertisingSetText(const QString &text) override { setText = text; }
    bool canClose() const override { return closable; }
    QString setText;
    bool closable = false;
};

} // namespace

class TestAdvDongle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageOnSlaveTab();
    void resetEventEmptiesListAndSendsNothing();
    void settingsRefusedWhileAdvertising_data();
    void settingsRefusedWhileAdvertising();
    void resetInsideRefusalBox_data();
    void resetInsideRefusalBox();
    void createBigOpensBroadcasterTab();
    void createBigButtonOpensBroadcasterPage();
    void createBigWithoutBroadcasterPage();
    void aStartStepWithoutAnswerEnds_data();
    void aStartStepWithoutAnswerEnds();
    void eventsThatFitNoStartChangeNothing_data();
    void eventsThatFitNoStartChangeNothing();
    void aTakenStopWithoutItsEventEndsAtTheNextRefusal_data();
    void aTakenStopWithoutItsEventEndsAtTheNextRefusal();
    void aStopWhoseEventFailedLeavesTheSetAdvertising();
    void aStartEventAnswersAStartWhoseAcknowledgementWasLost();
    void aStartAnsweredAfterItsWaitShowsTheSetStarted_data();
    void aStartAnsweredAfterItsWaitShowsTheSetStarted();
    void aLateStepAnswerStillStarts();
    void aFailedResetLeavesTheStepWaiting();
    void cyclesShowOneIconPerStep();

private:
    void openDongle();
    advertisingWidget *page() const { return qobject_cast<advertisingWidget *>(m_widget->advertisingPage()); }
    // Adds a set and starts it; true once the page shows it advertising.
    bool startSet(const QString &type, int index, int row);
    QStringList sentIds() const;
    // Message lines of uplinks of that name so far.
    int messages(const QString &name) const;

    SimulatedDongle *m_dongle = nullptr;
    AdvertisingBehaviour *m_adv = nullptr;
    MainDongleWidget *m_widget = nullptr;
    RecordingLogger *m_log = nullptr;
};

void TestAdvDongle::initTestCase()
{
    // The broadcaster's tab is hosted as its layer says; each test chooses its page.
    registerIsochronousPages();
    PageRegistry::unregisterAll();
    registerAdvertisingPages();
}

void TestAdvDongle::cleanupTestCase()
{
    PageRegistry::unregisterAll();
}

void TestAdvDongle::init()
{
    m_dongle = new SimulatedDongle;
    QVERIFY(m_dongle->isValid());
    installLinkBehaviour(*m_dongle);
    installAppBehaviour(*m_dongle);
    m_adv = AdvertisingBehaviour::install(*m_dongle);
    m_widget = new MainDongleWidget(QStringLiteral("TestDongle"));
    QVERIFY(m_widget->isOperational());
    m_log = new RecordingLogger(QStringLiteral("recorder"), 0);
    m_widget->logManager()->addLogger(m_log);
    m_widget->initWidgets();
    m_widget->heartBeat()->setInterval(60000);
    m_widget->link()->setSendInterval(5);
    m_widget->resize(1400, 900);
    m_widget->show();
    m_widget->pageTabWidget()->setCurrentIndex(1);
}

void TestAdvDongle::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
    delete m_dongle;
    m_dongle = nullptr;
}

QStringList TestAdvDongle::sentIds() const
{
    QStringList ids = m_dongle->receivedIds();
    ids.removeAll(kHeartBeat);
    return ids;
}

void TestAdvDongle::openDongle()
{
    QCOMPARE(m_widget->link()->openPort(m_dongle->portPath()), 0);
    m_widget->onConnectionStatusChanged(true);
    QVERIFY(waitForStartUpAnswers(m_widget));
    // Every answer that comes is waited for as long as a loaded machine needs;
    // a test shortens the wait only for the one it wants given up.
    m_widget->link()->setAnswerWait(kAnswerWaitMs);
    m_dongle->clearReceived();
    m_widget->pageTabWidget()->setCurrentIndex(1);
}

bool TestAdvDongle::startSet(const QString &type, int index, int row)
{
    AdvPageDriver::startSet(page(), type, index, row);
    return LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), row); }, kAnswerWaitMs);
}

void TestAdvDongle::pageOnSlaveTab()
{
    QVERIFY(page());
    QCOMPARE(m_widget->pageTabWidget()->tabText(1), QStringLiteral("Slave"));
    QVERIFY(m_widget->pageTabWidget()->widget(1)->isAncestorOf(page()));
}

void TestAdvDongle::resetEventEmptiesListAndSendsNothing()
{
    openDongle();
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 2, 0));
    QVERIFY(startSet(QStringLiteral("Extended Advertising"), 0, 1));
    QVERIFY(m_widget->isBusy());
    m_dongle->clearReceived();
    m_dongle->sendResetEvent();
    QTRY_COMPARE_WITH_TIMEOUT(AdvPageDriver::table(page())->model()->rowCount(), 0, kAnswerWaitMs);
    QVERIFY(!page()->isAdvertising());
    QVERIFY(!m_widget->isBusy());
    QTest::qWait(100);
    // The tab asks its questions again after a reset; the page sends nothing.
    for (const QString &id : sentIds())
        QVERIFY2(!id.startsWith(QLatin1String("01@2")) && !id.startsWith(QLatin1String("01@3")), qPrintable(id));
    m_widget->pageTabWidget()->setCurrentIndex(1);
    QVERIFY(qobject_cast<CAdvLegacyWidget *>(AdvPageDriver::shownForm(page())));
}

void TestAdvDongle::settingsRefusedWhileAdvertising_data()
{
    QTest::addColumn<bool>("advertising");
    QTest::newRow("a set advertises") << true;
    QTest::newRow("its set stopped") << false;
}

void TestAdvDongle::settingsRefusedWhileAdvertising()
{
    QFETCH(bool, advertising);

    openDongle();
    QVERIFY(startSet(QStringLiteral("Periodic Advertising"), 1, 0));
    if (!advertising) {
        page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"))->click();
        QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
    }
    QCOMPARE(m_widget->isBusy(), advertising);
    m_dongle->clearReceived();

    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *dialog) {
        // Pressed once this answer has returned: the refusal is a modal box of its own.
        QTimer::singleShot(0, dialog->findChild<QPushButton *>(QStringLiteral("pb_setAll")), &QPushButton::click);
    });
    if (advertising) {
        answerer.click(QStringLiteral("m_pbOk"));
        answerer.click(ModalAnswerer::Reject);
    }
    m_widget->on_toolButton_configureSettings_clicked();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(answerer.failures().isEmpty());
    if (advertising) {
        QCOMPARE(answerer.seen().size(), 3);
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("TestDongle: error"));
        QCOMPARE(answerer.seen().at(1).text, QStringLiteral("cannot set params when air action is on"));
        QTest::qWait(100);
        for (const QString &id : kStaticCommands)
            QVERIFY2(!sentIds().contains(id), qPrintable(id));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sentIds().contains(kStaticCommands.first()), kAnswerWaitMs);
    }
}

void TestAdvDongle::resetInsideRefusalBox_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("logLine");
    // The form's own check, the form's data check after the parameters were
    // acknowledged, and the dongle's refusal of a step.
    QTest::newRow("form check") << QStringList{} << QString()
                                << QStringLiteral("Legacy Advertising Parameters Setting Error");
    QTest::newRow("data is wrong") << QStringList{"adv:Custom AD type=4646"} << QString()
                                   << QStringLiteral("Advertising data is wrong.");
    QTest::newRow("dongle refuses") << QStringList{"adv:Complete Local Name=abc"} << QStringLiteral("01@23")
                                    << QStringLiteral("[SDK Result] Uplink Command Name:Legacy Advertising Parameter "
                                                      "Set Result:SDK ERR DISALLOWED");
}

void TestAdvDongle::resetInsideRefusalBox()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, refused);
    QFETCH(QString, logLine);

    openDongle();
    if (!refused.isEmpty())
        m_dongle->refuse(refused, AdvertisingBehaviour::AckDisallowed);
    AdvPageDriver::addSet(page(), QStringLiteral("Legacy Advertising"), 0);
    QPointer<CAdvBaseWidget> form = AdvPageDriver::shownForm(page());
    AdvForms::apply(form, settings);
    QTableView *table = AdvPageDriver::table(page());

    // The dongle resets while the box is open: the set and its form go.
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *box) {
        QPointer<QWidget> open(box);
        m_dongle->sendResetEvent();
        QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 0 && !form; }, kAnswerWaitMs));
        if (open)
            open->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    });
    AdvPageDriver::press(page(), 0);
    page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"))->click();
    QVERIFY(answerer.waitUntilAnswered(kAnswerWaitMs));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join(' ')));
    QVERIFY(!form);
    QVERIFY(m_log->lines().contains(qMakePair(logLine, 4)));
    QVERIFY(!page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"))->isEnabled());
    m_widget->pageTabWidget()->setCurrentIndex(1);
    QVERIFY(!AdvPageDriver::shownForm(page())->isEnabled());

    // The page goes on as after any reset.
    m_dongle->clearFaults();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->deviceType(), 1, kAnswerWaitMs);
    QVERIFY(startSet(QStringLiteral("Extended Advertising"), 1, 0));
}

void TestAdvDongle::createBigOpensBroadcasterTab()
{
    QList<QPointer<RecordingBigPage>> made;
    PageRegistry::registerMaker<PageKind::BigBroadcaster>(
        [&made](const PageContext &context, const BigBroadcasterArgs &) -> BigBroadcasterPage * {
            auto *big = new RecordingBigPage(context.parent);
            made << big;
            return big;
        });
    openDongle();
    QVERIFY(startSet(QStringLiteral("Periodic Advertising"), 3, 0));
    AdvPageDriver::press(page(), 0);
    auto *createBig = page()->findChild<QToolButton *>(QStringLiteral("btnConnAdvBIG"));
    QVERIFY(createBig->isEnabled());
    createBig->click();

    QTabWidget *tabs = m_widget->pageTabWidget();
    QCOMPARE(made.size(), 1);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QStringLiteral("BIG  "));
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(made.first()->setText, QStringLiteral("3"));

    // A second request reuses the tab.
    tabs->setCurrentIndex(1);
    emit page()->sig_slaveBIGSucceed(4);
    QCOMPARE(made.size(), 1);
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(made.first()->setText, QStringLiteral("4"));

    auto *close = qobject_cast<QToolButton *>(tabs->tabBar()->tabButton(2, QTabBar::RightSide));
    QVERIFY(close);
    QCOMPARE(close->toolTip(), QStringLiteral("Close"));
    {
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        close->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.seen().first().text, QStringLiteral("Please terminate BIG before close the BIG and BIS table."));
    }
    QCOMPARE(tabs->count(), 3);
    made.first()->closable = true;
    close->click();
    QCOMPARE(tabs->count(), 2);
    QTRY_VERIFY(made.first().isNull());
    PageRegistry::registerMaker<PageKind::BigBroadcaster>({});
}

void TestAdvDongle::createBigButtonOpensBroadcasterPage()
{
    PageRegistry::registerMaker<PageKind::BigBroadcaster>(
        [](const PageContext &context, const BigBroadcasterArgs &) -> BigBroadcasterPage * {
            return new SlaveBIGWidget(context.link, context.logger, context.settings, QStringLiteral("TestDongle"),
                                      context.parent);
        });
    const auto unregister = qScopeGuard([] { PageRegistry::registerMaker<PageKind::BigBroadcaster>({}); });
    openDongle();
    QVERIFY(startSet(QStringLiteral("Extended Advertising"), 0, 0));
    QVERIFY(startSet(QStringLiteral("Periodic Advertising"), 2, 1));
    auto *createBig = page()->findChild<QToolButton *>(QStringLiteral("btnConnAdvBIG"));
    // The user sees the button on the page; it opens the page for the advertising periodic set.
    QVERIFY(createBig->isVisible());
    QVERIFY(createBig->isEnabled());
    QTest::mouseClick(createBig, Qt::LeftButton);

    QTabWidget *tabs = m_widget->pageTabWidget();
    auto *big = qobject_cast<SlaveBIGWidget *>(tabs->currentWidget());
    QVERIFY(big);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("BIG  "));
    QCOMPARE(big->advIndex, QStringLiteral("2"));

    // A set that does not advertise periodically gives no way in.
    tabs->setCurrentIndex(1);
    QTest::keyClick(AdvPageDriver::table(page()), Qt::Key_Up);
    QVERIFY(!createBig->isEnabled());
}

void TestAdvDongle::createBigWithoutBroadcasterPage()
{
    emit page()->sig_slaveBIGSucceed(1);
    QCOMPARE(m_widget->pageTabWidget()->count(), 2);
    QVERIFY(m_log->lines().contains(qMakePair(QStringLiteral("Create BIG and BIS tab failed. "), 4)));
}

void TestAdvDongle::aStartStepWithoutAnswerEnds_data()
{
    QTest::addColumn<QString>("fault");     // of the first "Legacy Advertising Parameter Set" acknowledgement
    QTest::addColumn<int>("heartBeatMs");   // the heartbeat's answers follow the lost one
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("startsAgain");

    QTest::newRow("never answered")
        << "drop" << 60000 << "the dongle did not answer Legacy Advertising Parameter Set within 1.5 s" << false;
    // The heartbeat's answers say nothing about the step's: it waits its time.
    QTest::newRow("lost while later commands are answered")
        << "drop" << 100 << "the dongle did not answer Legacy Advertising Parameter Set within 1.5 s" << true;
    QTest::newRow("answered after the time-out")
        << "hold" << 60000 << "the dongle did not answer Legacy Advertising Parameter Set within 1.5 s" << true;
}

// Two legacy sets; set 0 starts and the dongle loses or holds the answer to
// its first step. The start ends when the link gives the step up: its Status
// cell, one box and the link's line say so, and Start is usable again on both
// rows. An answer that comes after that changes nothing.
void TestAdvDongle::aStartStepWithoutAnswerEnds()
{
    QFETCH(QString, fault);
    QFETCH(int, heartBeatMs);
    QFETCH(QString, reason);
    QFETCH(bool, startsAgain);

    openDongle();
    for (int index : {0, 1}) {
        AdvPageDriver::addSet(page(), QStringLiteral("Legacy Advertising"), index);
        AdvForms::apply(AdvPageDriver::shownForm(page()), {QStringLiteral("adv:Complete Local Name=abc")});
    }
    const SimulatedDongle::Which first = SimulatedDongle::Which::first(1);
    if (fault == QLatin1String("drop"))
        m_dongle->dropAcknowledgement(QStringLiteral("01@23"), first);
    else
        m_dongle->holdAcknowledgement(QStringLiteral("01@23"), first);
    m_widget->heartBeat()->setInterval(heartBeatMs);
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    AdvPageDriver::press(page(), 0);
    start->click();
    QVERIFY(!start->isEnabled());
    // The step without an answer has left: it alone is given up soon.
    QVERIFY(LinkRig::waitUntil([&] { return m_dongle->receivedBytesOf(QStringLiteral("01@23")).size() == 1; }));
    m_widget->link()->setAnswerWait(1500);
    QVERIFY(answerer.waitUntilAnswered());
    m_widget->link()->setAnswerWait(kAnswerWaitMs);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("TestDongle: ERROR"));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("Advertising set 0 did not start: %1 (no answer).").arg(reason));
    QAbstractItemModel *sets = AdvPageDriver::table(page())->model();
    QCOMPARE(sets->index(0, 2).data().toString(), QStringLiteral("Not started: no answer"));
    QVERIFY(start->isEnabled());
    AdvPageDriver::press(page(), 1);
    QVERIFY(start->isEnabled());
    QCOMPARE(m_log->count(QStringLiteral("No acknowledgement came for Legacy Advertising Parameter Set within 1.5 s of "
                                         "sending it; it is taken as lost.")),
             1);

    if (m_dongle->isHolding()) {
        // The answer comes late: nothing goes on from it.
        m_dongle->releaseHeld();
        QTest::qWait(300);
        QVERIFY(!sentIds().contains(QStringLiteral("01@25")));
        QCOMPARE(sets->index(0, 2).data().toString(), QStringLiteral("Not started: no answer"));
        QVERIFY(!QApplication::activeModalWidget());
    }
    if (startsAgain) {
        AdvPageDriver::press(page(), 0);
        start->click();
        QVERIFY(LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), 0); }, kAnswerWaitMs));
    }
}

int TestAdvDongle::messages(const QString &name) const
{
    return m_log->countStartingWith(QStringLiteral("Uplink Command Name: ") + name + QStringLiteral("\r\n"));
}

void TestAdvDongle::eventsThatFitNoStartChangeNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("start event repeated after the stop")
        << "01@27" << "Advertising Start" << "Dropped Advertising Start (advertising set 0): it is not being started.";
    QTest::newRow("stop event repeated") << "01@29" << "Advertising Stop"
                                         << "Dropped Advertising Stop (advertising set 0): it is not advertising.";
}

// A set started and stopped with its button; the dongle then repeats an
// event of it. The set stays stopped as the user saw it, the log names the
// event and no box opens.
void TestAdvDongle::eventsThatFitNoStartChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, dropped);

    openDongle();
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 0, 0));
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    const int before = messages(name);
    m_adv->replay().repeatLast(command);
    QVERIFY(LinkRig::waitUntil([&] { return messages(name) > before; }, kAnswerWaitMs));
    QTest::qWait(50);
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(!page()->isAdvertising());
    QVERIFY(!AdvPageDriver::rowAdvertising(page(), 0));
    QCOMPARE(start->text(), QStringLiteral("Start Advertising"));
    QVERIFY(AdvPageDriver::shownForm(page())->isEnabled());
    QCOMPARE(m_log->count(dropped), 1);
}

void TestAdvDongle::aTakenStopWithoutItsEventEndsAtTheNextRefusal_data()
{
    QTest::addColumn<bool>("firstTaken");
    QTest::newRow("first stop taken, its event lost") << true;
    QTest::newRow("first stop refused") << false;
}

// The user stops an advertising set. When the dongle takes the stop but its
// stop event never comes, the dongle refuses the next stop, as the set is
// not advertising: the page shows it stopped, says so, and lets the user
// start it again. A refusal without a stop taken before leaves the set
// advertising, as the dongle still runs it.
void TestAdvDongle::aTakenStopWithoutItsEventEndsAtTheNextRefusal()
{
    QFETCH(bool, firstTaken);
    const QString stopped = QStringLiteral(
        "The dongle refused Advertising Stop of advertising set 0 and has no such set advertising: the set is taken "
        "as stopped.");

    openDongle();
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 0, 0));
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));
    if (firstTaken)
        m_dongle->withholdResult(QStringLiteral("01@29"));
    else
        m_dongle->refuse(QStringLiteral("01@29"), 0x0C);
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return sentIds().count(QStringLiteral("01@29")) == 1; }));
    QVERIFY(LinkRig::waitUntil([&] { return m_widget->link()->acknowledgements().waiting() == 0; }, kAnswerWaitMs));
    // Nothing has said the set stopped.
    QVERIFY(page()->isAdvertising());
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));

    if (!firstTaken) {
        QCOMPARE(m_log->count(stopped), 0);
        m_dongle->clearFaults();
        start->click();
        QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
        return;
    }
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return m_log->count(stopped) == 1; }, kAnswerWaitMs));
    QCOMPARE(sentIds().count(QStringLiteral("01@29")), 2);
    QVERIFY(!page()->isAdvertising());
    QVERIFY(!AdvPageDriver::rowAdvertising(page(), 0));
    QCOMPARE(start->text(), QStringLiteral("Start Advertising"));
    QVERIFY(AdvPageDriver::shownForm(page())->isEnabled());

    // The set starts and stops again.
    m_dongle->clearFaults();
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), 0); }, kAnswerWaitMs));
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
    QCOMPARE(m_log->count(stopped), 1);
}

// The dongle takes the user's stop, then its stop event fails: the set
// advertises on. The page shows it advertising with its stop; the next stop,
// refused as busy, is not read as "the set is not advertising", and a stop
// after that stops it.
void TestAdvDongle::aStopWhoseEventFailedLeavesTheSetAdvertising()
{
    const QString stop = QStringLiteral("01@29");
    openDongle();
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 0, 0));
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));
    m_adv->stopFates().set(stop, StopFates::failsThenBusy());
    const auto advertisingShown = [&] {
        return page()->isAdvertising() && AdvPageDriver::rowAdvertising(page(), 0)
            && start->text() == QLatin1String("Stop Advertising") && start->isEnabled()
            && !AdvPageDriver::shownForm(page())->isEnabled();
    };
    const auto takenAsStopped = [&] { return m_log->texts().filter(QStringLiteral("The dongle refused")).size(); };
    const QString failureLine = QStringLiteral("Uplink Command Name:Advertising Stop Result:");

    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return m_log->texts().filter(failureLine).size() == 1; }, kAnswerWaitMs));
    QCOMPARE(sentIds().count(stop), 1);
    QVERIFY(m_adv->isAdvertising(0));
    QVERIFY(advertisingShown());

    // Refused as busy: the failed event answered the stop the dongle took.
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return m_log->texts().filter(failureLine).size() == 2; }, kAnswerWaitMs));
    QCOMPARE(sentIds().count(stop), 2);
    QVERIFY(m_adv->isAdvertising(0));
    QVERIFY(advertisingShown());
    QCOMPARE(takenAsStopped(), 0);

    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
    QCOMPARE(sentIds().count(stop), 3);
    QVERIFY(!m_adv->isAdvertising(0));
    QCOMPARE(start->text(), QStringLiteral("Start Advertising"));
    QCOMPARE(takenAsStopped(), 0);
}

// The acknowledgement of the start command is lost, but the set's start
// event comes: it answers the start, which then ends without a box that would
// say the set did not start.
void TestAdvDongle::aStartEventAnswersAStartWhoseAcknowledgementWasLost()
{
    openDongle();
    m_dongle->dropAcknowledgement(QStringLiteral("01@27"), SimulatedDongle::Which::first(1));
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 0, 0));
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    // The set has started; now the lost acknowledgement is given up.
    m_widget->link()->setAnswerWait(1000);
    QVERIFY(LinkRig::waitUntil([&] {
        return m_log->count(QStringLiteral("No acknowledgement came for Legacy Advertising Start within 1 s of sending "
                                           "it; it is taken as lost.")) == 1;
    }));
    m_widget->link()->setAnswerWait(kAnswerWaitMs);
    QTest::qWait(50);
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(AdvPageDriver::rowAdvertising(page(), 0));
    QVERIFY(AdvPageDriver::table(page())->model()->index(0, 2).data().toString().isEmpty());
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
}

void TestAdvDongle::aStartAnsweredAfterItsWaitShowsTheSetStarted_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("legacy set") << "Legacy Advertising";
    QTest::newRow("extended set") << "Extended Advertising";
    QTest::newRow("periodic set") << "Periodic Advertising";
}

// The dongle answers a set's start command, and sends its start event, only
// after the link has given the command up. The give-up tells that the dongle
// did not answer in time, not that the set did not start; the event that
// names the set then shows it advertising.
void TestAdvDongle::aStartAnsweredAfterItsWaitShowsTheSetStarted()
{
    QFETCH(QString, type);

    openDongle();
    m_dongle->answerLate(QStringLiteral("01@27"), SimulatedDongle::Which::first(1));
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QAbstractItemModel *sets = AdvPageDriver::table(page())->model();

    AdvPageDriver::addSet(page(), type, 0);
    QStringList data{QStringLiteral("adv:Complete Local Name=abc")};
    if (type == QLatin1String("Periodic Advertising"))
        data << QStringLiteral("periodic=01");
    AdvForms::apply(AdvPageDriver::shownForm(page()), data);
    AdvPageDriver::press(page(), 0);

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    start->click();
    // The start command, whose answer the dongle keeps, has left: it alone is given up soon.
    QVERIFY(LinkRig::waitUntil([&] { return m_dongle->lateAnswers() == 2; }));
    m_widget->link()->setAnswerWait(1000);
    QVERIFY(answerer.waitUntilAnswered());
    m_widget->link()->setAnswerWait(kAnswerWaitMs);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("Advertising set 0: the dongle did not answer Legacy Advertising Start within 1 s; the set "
                            "may still start."));
    QCOMPARE(sets->index(0, 2).data().toString(), QStringLiteral("No answer"));
    QVERIFY(!AdvPageDriver::rowAdvertising(page(), 0));
    QCOMPARE(m_dongle->lateAnswers(), 2);

    m_dongle->sendLateAnswers();
    QVERIFY(LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), 0); }, kAnswerWaitMs));
    QVERIFY(sets->index(0, 2).data().toString().isEmpty());
    QCOMPARE(start->text(), QStringLiteral("Stop Advertising"));
    QVERIFY(page()->isAdvertising());
    QCOMPARE(m_log->count(QStringLiteral("Dropped Advertising Start (advertising set 0): it is not being started.")), 0);
    QCOMPARE(answerer.seen().size(), 1);

    // The set stops as any started set does.
    start->click();
    QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
}

// The dongle answers a start step only after it has answered two heartbeats
// sent after the step: the step is not lost for that, and the set starts.
void TestAdvDongle::aLateStepAnswerStillStarts()
{
    openDongle();
    AdvPageDriver::addSet(page(), QStringLiteral("Legacy Advertising"), 0);
    AdvForms::apply(AdvPageDriver::shownForm(page()), {QStringLiteral("adv:Complete Local Name=abc")});
    m_dongle->holdAcknowledgementAside(QStringLiteral("01@23"), SimulatedDongle::Which::first(1));
    m_widget->heartBeat()->setInterval(50);
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    AdvPageDriver::press(page(), 0);
    start->click();
    const auto beatsAfterTheStep = [this] {
        int beats = -1;
        for (const SimulatedDongle::ReceivedFrame &frame : m_dongle->receivedFrames()) {
            if (frame.id == QLatin1String("01@23") && beats < 0)
                beats = 0;
            else if (frame.id == kHeartBeat && beats >= 0)
                ++beats;
        }
        return beats;
    };
    QVERIFY(LinkRig::waitUntil([&] { return beatsAfterTheStep() >= 2; }));
    QVERIFY(!AdvPageDriver::rowAdvertising(page(), 0));
    m_dongle->releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), 0); }, kAnswerWaitMs));
    QTest::qWait(100);
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(AdvPageDriver::table(page())->model()->index(0, 2).data().toString(), QString());
    QCOMPARE(m_log->texts().filter(QStringLiteral("Unexpected acknowledgement")), QStringList());
    QCOMPARE(m_log->texts().filter(QStringLiteral("lost")), QStringList());
}

// A reset event that says the reset failed: the dongle still holds what it
// was sent, so the step waiting for its answer gets it and the set starts.
void TestAdvDongle::aFailedResetLeavesTheStepWaiting()
{
    openDongle();
    AdvPageDriver::addSet(page(), QStringLiteral("Legacy Advertising"), 0);
    AdvForms::apply(AdvPageDriver::shownForm(page()), {QStringLiteral("adv:Complete Local Name=abc")});
    m_dongle->holdAcknowledgementAside(QStringLiteral("01@23"), SimulatedDongle::Which::first(1));
    QToolButton *start = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));

    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    AdvPageDriver::press(page(), 0);
    start->click();
    QTRY_COMPARE(m_dongle->receivedBytesOf(QStringLiteral("01@23")).size(), 1);
    m_dongle->sendUplink(FrameBuilder::frame(0xCC, 0x00, 0x02, QByteArray(1, '\x05')));
    QTRY_VERIFY(!m_log->texts().filter(QStringLiteral("Reset")).isEmpty());
    QTest::qWait(100);
    m_dongle->releaseHeld();
    QVERIFY(LinkRig::waitUntil([&] { return AdvPageDriver::rowAdvertising(page(), 0); }, kAnswerWaitMs));
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(m_log->texts().filter(QStringLiteral("Unexpected acknowledgement")), QStringList());
}

// Started and stopped over and over, the set's button shows the same two
// icons: a cycle leaves no icon, and so no pixmaps in Qt's cache, behind.
void TestAdvDongle::cyclesShowOneIconPerStep()
{
    openDongle();
    QVERIFY(startSet(QStringLiteral("Legacy Advertising"), 0, 0));
    auto *button = page()->findChild<QToolButton *>(QStringLiteral("btnStartAdv"));
    QList<qint64> stopIcons;
    QList<qint64> startIcons;
    for (int cycle = 0; cycle < 2; ++cycle) {
        if (cycle > 0) {
            button->click();
            QVERIFY(LinkRig::waitUntil([&] { return page()->isAdvertising(); }, kAnswerWaitMs));
        }
        stopIcons << button->icon().cacheKey();
        button->click();
        QVERIFY(LinkRig::waitUntil([&] { return !page()->isAdvertising(); }, kAnswerWaitMs));
        startIcons << button->icon().cacheKey();
    }
    QVERIFY(stopIcons.first() != startIcons.first());
    QCOMPARE(stopIcons.last(), stopIcons.first());
    QCOMPARE(startIcons.last(), startIcons.first());
}

QTEST_MAIN(TestAdvDongle)
#include "tst_advdongle.moc"
