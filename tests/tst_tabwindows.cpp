// The windows a dongle tab opens: each names its dongle, stays with its tab
// when another tab's request comes in front, and a question that warns
// against going on gives its harmless answer to Enter and Space.

#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cflatdialog.h"
#include "cdongletabwidget.h"
#include "cdownloadfirmware.h"
#include "cheartbeat.h"
#include "clayerwidget.h"
#include "cmsg.h"
#include "csetting.h"
#include "csettingdialog.h"
#include "dongletabrig.h"
#include "filechooser.h"
#include "framebuilder.h"
#include "firmwarefile.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "masterbigwidget.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "recordinglogger.h"
#include "simbehaviour_app.h"
#include "simbehaviour_bootloader.h"
#include "simbehaviour_iso.h"
#include "simbehaviour_link.h"
#include "simbehaviour_lists.h"
#include "simbehaviour_scan.h"
#include "screensize.h"
#include "simulateddongle.h"
#include "slavebigwidget.h"
#include "tabdesk.h"
#include "tabpages.h"
#include "tabwindow.h"
#include "windowclose.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

// The commands "Set All Static" sends.
const QStringList StaticCommands{"04@11", "01@41", "01@65", "01@45", "01@59", "01@5D",
                                 "01@61", "01@67", "01@6B", "01@6D", "05@03", "02@09"};

// Two tabs, Alpha and Bravo, each on its own simulated dongle and past its
// start-up, Alpha in front of a shown window.
class Scene
{
public:
    // The second tab's name may be another than Bravo's.
    explicit Scene(const QString &second = QStringLiteral("Bravo"))
    {
        for (int i = 0; i < 2; ++i) {
            auto dongle = std::make_unique<SimulatedDongle>();
            installLinkBehaviour(*dongle);
            installAppBehaviour(*dongle);
            IsoBehaviour::install(*dongle);
            lists.push_back(ListsBehaviour::install(*dongle));
            scans.emplace_back(std::make_unique<ScanBehaviour>(dongle.get()));
            loaders.emplace_back(std::make_unique<SimBootLoader>(*dongle));
            dongles.emplace_back(std::move(dongle));
        }
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.clear();
        settings.setValue(QStringLiteral("Alpha/TabWidgetNumber"), 0);
        settings.setValue(second + QStringLiteral("/TabWidgetNumber"), 1);
        settings.sync();
        window = std::make_unique<MainWindow>();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        alpha = TabWindow::tab(*window, QStringLiteral("Alpha"));
        bravo = TabWindow::tab(*window, second);
        started = alpha && bravo && openOnDongle(alpha, *dongles.at(0)) && openOnDongle(bravo, *dongles.at(1));
        if (alpha)
            TabWindow::tabs(*window)->setCurrentWidget(alpha);
        QApplication::setActiveWindow(window.get());
    }

    SimulatedDongle &dongleOf(MainDongleWidget *tab) { return *dongles.at(tab == alpha ? 0 : 1); }

    // Starts the tab's scan as a user does.
    bool scan(MainDongleWidget *tab)
    {
        auto *button = tab->connectionWidget()->findChild<QToolButton *>(QStringLiteral("buttonScan"));
        if (!button)
            return false;
        tab->pageTabWidget()->setCurrentIndex(0);
        TabWindow::tabs(*window)->setCurrentWidget(tab);
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([button] { return button->text() == QLatin1String("Stop Scan"); }, WaitMs)
            && tab->isBusy();
    }

    // A peer connects to the tab's dongle: its connection page, or null.
    CLayerWidget *connectPeer(MainDongleWidget *tab)
    {
        ListsBehaviour *peer = lists.at(tab == alpha ? 0 : 1);
        if (peer->peerConnects(FrameBuilder::fromHex("C1 C2 C3 C4 C5 C6"), 1) != 0)
            return nullptr;
        QTabWidget *pages = tab->pageTabWidget();
        if (!QTest::qWaitFor([pages] { return TabPages::first<CLayerWidget>(pages) != nullptr; }, WaitMs))
            return nullptr;
        return TabPages::first<CLayerWidget>(pages);
    }

    // Clicks the button `name` inside `scope`, with the tab in front.
    void click(MainDongleWidget *tab, QWidget *scope, const char *name)
    {
        TabWindow::tabs(*window)->setCurrentWidget(tab);
        auto *button = scope ? scope->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
        QVERIFY2(button, name);
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Presses a button of the tab's toolbar, with the tab in front.
    void press(MainDongleWidget *tab, const char *name)
    {
        TabWindow::tabs(*window)->setCurrentWidget(tab);
        auto *button = tab->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::vector<std::unique_ptr<SimulatedDongle>> dongles;
    std::vector<ListsBehaviour *> lists;
    std::vector<std::unique_ptr<ScanBehaviour>> scans;
    std::vector<std::unique_ptr<SimBootLoader>> loaders;
    std::unique_ptr<MainWindow> window;
    MainDongleWidget *alpha = nullptr;
    MainDongleWidget *bravo = nullptr;
    bool exposed = false;
    bool started = false;
};

// A dialog as it was seen while open: its title bar's text and its own title.
struct DialogSeen
{
    QString drawn;
    // What the title bar showed of it in the width it had.
    QString shown;
    QString title;
    QRect frame;
    // Both titles once the dialog was given another title while open.
    QString drawnRetitled;
    QString titleRetitled;
};

// Runs `open`, which shows a flat dialog (modal or not), notes how the dialog
// looked and closes it. With `ownTitle`, the dialog is the one whose title
// ends in it (a box over a dialog `open` showed first).
DialogSeen dialogOpenedBy(const std::function<void()> &open, const QString &ownTitle = QString())
{
    QList<QPointer<QWidget>> before;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            before << widget;
    }
    DialogSeen seen;
    bool found = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<CFlatDialog *>(widget);
            if (!dialog || !dialog->isVisible() || before.contains(widget)
                || !dialog->windowTitle().endsWith(ownTitle))
                continue;
            seen.drawn = dialog->m_lbTitle->text();
            seen.shown = dialog->m_lbTitle->shownText(dialog->m_lbTitle->contentsRect().width());
            seen.title = dialog->windowTitle();
            seen.frame = dialog->frameGeometry();
            dialog->setTitle(QStringLiteral("Retitled"));
            seen.drawnRetitled = dialog->m_lbTitle->text();
            seen.titleRetitled = dialog->windowTitle();
            found = true;
            look.stop();
            dialog->reject();
            return;
        }
    });
    look.start();
    open();
    (void)QTest::qWaitFor([&found] { return found; }, WaitMs);
    return seen;
}

using DialogOpener = std::function<void(Scene &, MainDongleWidget *)>;

// The answer a user gives with one key: to the widget with the focus, as the
// keyboard does; the focus must be inside the box.
bool pressKey(QWidget *box, Qt::Key key)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != box)
        return false;
    QTest::keyClick(focus, key);
    return true;
}

} // namespace

Q_DECLARE_METATYPE(DialogOpener)

class TestTabWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void settingsStaysWithItsTab_data();
    void settingsStaysWithItsTab();
    void settingsBoxesNameTheDongle();
    void firmwareBoxesNameTheDongle();
    void formDialogsNameTheDongle_data();
    void formDialogsNameTheDongle();
    void longDongleNameKeepsDialogsOnScreen();
    void warningGivesItsSafeAnswerToAKey_data();
    void warningGivesItsSafeAnswerToAKey();
    void closingDuringADownloadAsks_data();
    void closingDuringADownloadAsks();

private:
    TabDesk m_desk;
};

void TestTabWindows::initTestCase()
{
    QVERIFY(m_desk.setUp());
}

void TestTabWindows::cleanupTestCase()
{
    m_desk.tearDown();
}

void TestTabWindows::init()
{
    QVERIFY(m_desk.enterFolder());
}

void TestTabWindows::cleanup()
{
    qunsetenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE");
    m_desk.leaveFolder();
}

void TestTabWindows::settingsStaysWithItsTab_data()
{
    // Which tab scans while Alpha's Settings is open; "Set All Static" acts
    // for Alpha whichever tab is in front when it is pressed.
    QTest::addColumn<QString>("scanning");
    QTest::addColumn<bool>("bravoInFront");
    // The peer's request to Bravo's dongle, as its frame (the CIS request
    // needs no connection; the others come over connection 0), and its box.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("requestTitle");
    const QByteArray cis = IsoBehaviour::cisRequest(1, 0x20, 2, 3);
    const QString cisTitle = QStringLiteral("Bravo: CIS Connection Request");
    QTest::newRow("CIS request, Alpha scans") << QStringLiteral("Alpha") << false << cis << cisTitle;
    QTest::newRow("CIS request, Bravo scans") << QStringLiteral("Bravo") << false << cis << cisTitle;
    QTest::newRow("CIS request, Alpha scans, Bravo in front") << QStringLiteral("Alpha") << true << cis << cisTitle;
    QTest::newRow("CIS request, Bravo scans, Bravo in front") << QStringLiteral("Bravo") << true << cis << cisTitle;
    // interval 24 to 40, latency 0, timeout 500
    QTest::newRow("parameter update, Alpha scans")
        << QStringLiteral("Alpha") << false << FrameBuilder::frame(0xDD, 0x01, 0x3C, QByteArray::fromHex("180028000000f40100"))
        << QStringLiteral("Bravo: Update Connection Parameters");
    // PSM 128, peer CID 64, MTU 512, MPS 247
    QTest::newRow("channel request, Bravo scans")
        << QStringLiteral("Bravo") << true << FrameBuilder::frame(0xDD, 0x04, 0x06, QByteArray::fromHex("800040000002f70000"))
        << QStringLiteral("Bravo: COC Connect Request");
    QTest::newRow("encryption request, Alpha scans")
        << QStringLiteral("Alpha") << true << FrameBuilder::frame(0xDD, 0x02, 0x06, QByteArray::fromHex("0000"))
        << QStringLiteral("Bravo: Make Pair");
}

// Alpha's Settings is open when a peer asks Bravo's dongle for a CIS: Bravo
// comes in front with the question, and once it is answered Alpha comes back
// in front with its Settings, whose "Set All Static" is Alpha's.
void TestTabWindows::settingsStaysWithItsTab()
{
    QFETCH(QString, scanning);
    QFETCH(bool, bravoInFront);
    QFETCH(QByteArray, request);
    QFETCH(QString, requestTitle);
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    if (!requestTitle.endsWith(QLatin1String("CIS Connection Request")))
        QVERIFY(scene.connectPeer(scene.bravo));
    MainDongleWidget *scanner = scanning == QLatin1String("Alpha") ? scene.alpha : scene.bravo;
    QVERIFY(scene.scan(scanner));
    TabWindow::tabs(*scene.window)->setCurrentWidget(scene.alpha);
    scene.dongles.at(0)->clearReceived();
    scene.dongles.at(1)->clearReceived();

    ModalAnswerer::Seen settingsSeen;
    ModalAnswerer::Seen asked;
    QString inFrontAsked;
    QString inFrontAnswered;
    bool settingsActive = false;
    bool settingsOpenAfter = false;
    ModalAnswerer::Seen refusal;
    bool refused = false;
    ModalAnswerer answerer(2 * WaitMs);
    answerer.answerWith([&](QWidget *settings) {
        settingsSeen = ModalAnswerer::describe(settings);
        // The request's box runs its own exec() inside this answer: a
        // second answerer answers it there, and passes over the Settings.
        ModalAnswerer inner;
        std::function<void(QWidget *)> answerRequest = [&](QWidget *box) {
            if (box == settings) {
                inner.answerWith(answerRequest);
                return;
            }
            asked = ModalAnswerer::describe(box);
            inFrontAsked = TabWindow::tabInFront(*scene.window);
            // Refused, as the user may: the box's own refusing button.
            for (const char *name : {"pushButton_reject", "pushButtonReject", "m_pbNo"}) {
                auto *reject = box->findChild<QPushButton *>(QLatin1String(name));
                if (reject && reject->isVisible()) {
                    QTest::mouseClick(reject, Qt::LeftButton);
                    break;
                }
            }
            if (box->isVisible())
                qobject_cast<QDialog *>(box)->reject();
        };
        inner.answerWith(answerRequest);
        scene.dongles.at(1)->sendUplink(request);
        if (!inner.waitUntilAnswered()) {
            qobject_cast<QDialog *>(settings)->reject();
            return;
        }
        // Looked at once the box is gone and its exec() returned.
        (void)QTest::qWaitFor([&] { return TabWindow::tabInFront(*scene.window) == QLatin1String("Alpha"); }, 2000);
        inFrontAnswered = TabWindow::tabInFront(*scene.window);
        settingsOpenAfter = settings->isVisible() && QApplication::activeModalWidget() == settings;
        settingsActive = QTest::qWaitFor([settings] { return QApplication::activeWindow() == settings; }, 2000);
        if (bravoInFront)
            TabWindow::tabs(*scene.window)->setCurrentWidget(scene.bravo);
        auto *apply = settings->findChild<QPushButton *>(QStringLiteral("btn_apply"));
        if (scanning == QLatin1String("Alpha")) {
            refusal = ModalAnswerer::clickAnsweringBox(apply, QStringLiteral("m_pbOk"));
            refused = true;
            qobject_cast<QDialog *>(settings)->reject();
        } else if (apply) {
            QTest::mouseClick(apply, Qt::LeftButton);
        }
        if (settings->isVisible())
            qobject_cast<QDialog *>(settings)->reject();
    });
    scene.press(scene.alpha, "toolButton_configureSettings");
    QVERIFY2(answerer.waitUntilAnswered(2 * WaitMs), qPrintable(answerer.failures().join("; ")));

    QCOMPARE(asked.title, requestTitle);
    QCOMPARE(inFrontAsked, QStringLiteral("Bravo"));
    QCOMPARE(inFrontAnswered, QStringLiteral("Alpha"));
    QVERIFY(settingsOpenAfter);
    QVERIFY(settingsActive);
    QCOMPARE(settingsSeen.title, QStringLiteral("Alpha: Settings"));
    if (refused) {
        QCOMPARE(refusal.title, QStringLiteral("Alpha: error"));
        QCOMPARE(refusal.text, QStringLiteral("cannot set params when air action is on"));
    }
    // Whatever was sent went to Alpha's dongle, and only when Alpha was free.
    QTest::qWait(300);
    const QStringList toAlpha = scene.dongles.at(0)->receivedIds();
    const QStringList toBravo = scene.dongles.at(1)->receivedIds();
    for (const QString &id : StaticCommands) {
        QVERIFY2(!toBravo.contains(id), qPrintable(id));
        QCOMPARE(toAlpha.contains(id), !refused);
    }
}

// Settings and each of its boxes name the dongle whose tab opened them.
void TestTabWindows::settingsBoxesNameTheDongle()
{
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    TabWindow::tabs(*scene.window)->setCurrentWidget(scene.bravo);

    ModalAnswerer::Seen settingsSeen;
    ModalAnswerer::Seen refusal;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *settings) {
        settingsSeen = ModalAnswerer::describe(settings);
        auto *dialog = qobject_cast<CSettingDialog *>(settings);
        CSetting *identity = dialog ? dialog->setting(QStringLiteral("identity_addr")) : nullptr;
        if (identity) {
            identity->setValue(QStringLiteral("000000000000"));
            refusal = ModalAnswerer::clickAnsweringBox(settings->findChild<QPushButton *>(QStringLiteral("btn_apply")),
                                                       QStringLiteral("m_pbOk"));
        }
        qobject_cast<QDialog *>(settings)->reject();
    });
    scene.press(scene.bravo, "toolButton_configureSettings");
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(settingsSeen.title, QStringLiteral("Bravo: Settings"));
    QCOMPARE(refusal.title, QStringLiteral("Bravo: Identity Address Setting Error"));
    QCOMPARE(refusal.text, QStringLiteral("Identity Address: 00:00:00:00:00:00 is invalid."));
}

// The firmware boxes name the dongle: a file that cannot be downloaded, and
// the question about the stand-in boot image.
void TestTabWindows::firmwareBoxesNameTheDongle()
{
    if (!cDownLoadFirmWare::usesStandInBootImages())
        QSKIP("built with the real boot images: no question is asked");
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    const QString wrong = FirmwareFile::write(m_desk.filesPath(), QStringLiteral("wrong.bin"),
                                              FirmwareFile::shortForm(FirmwareFile::body(100), "other_fw"));
    QString chosen = wrong;
    setFileChooser([&chosen](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        return chosen;
    });
    ModalAnswerer answerer;
    answerer.click(QStringLiteral("m_pbOk"));
    scene.press(scene.bravo, "toolButton_download");
    QVERIFY(answerer.waitUntilAnswered());
    chosen = m_desk.firmware();
    answerer.click(QStringLiteral("m_pbNo"));
    scene.press(scene.bravo, "toolButton_download");
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Bravo: Download Firmware"));
    QVERIFY(answerer.seen().at(0).text.startsWith(QStringLiteral("This file cannot be downloaded to the dongle.")));
    QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Bravo: Download Firmware"));
    QVERIFY(!scene.bravo->isDownloading());
}

namespace {

// A name as long as the name box takes.
const QString LongName = QStringLiteral("Bench dongle under the window, second shelf from the left, row 9");

} // namespace

void TestTabWindows::formDialogsNameTheDongle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DialogOpener>("open");
    QTest::addColumn<QString>("title");
    // Wide enough for the long name and its title whole.
    QTest::addColumn<bool>("roomy");
    struct Form
    {
        QString row;
        DialogOpener open;
        QString title;
        bool roomy;
    };
    QVector<Form> forms;
    const QVector<QPair<const char *, QString>> toolbar{
        {"toolButton_about", QStringLiteral("About")},
        {"toolButton_getInfo", QStringLiteral("Get Info")},
        {"toolButton_RfCalibraion", QStringLiteral("RF Calibration")},
        {"toolButton_address", QStringLiteral("resolve address")},
        {"toolButton_registerPSM", QStringLiteral("Register PSM")},
        {"toolButton_selectDongle", QStringLiteral("Select BLE Dongle Target")},
    };
    for (const auto &button : toolbar) {
        const QByteArray name = button.first;
        forms.append({QString::fromLatin1(name), DialogOpener([name](Scene &scene, MainDongleWidget *tab) {
                          scene.click(tab, tab, name.constData());
                      }),
                      button.second, false});
    }
    forms.append({QStringLiteral("Settings"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      scene.click(tab, tab, "toolButton_configureSettings");
                  }),
                  QStringLiteral("Settings"), true});
    forms.append({QStringLiteral("log switch"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      scene.click(tab, tab, "m_tbLevel");
                  }),
                  QStringLiteral("log switch"), false});
    forms.append({QStringLiteral("search"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      scene.click(tab, tab->connectionWidget(), "buttonSearch");
                  }),
                  QStringLiteral("search"), false});
    for (const int list : {0, 2}) {
        forms.append({QStringLiteral("add device, list %1").arg(list),
                      DialogOpener([list](Scene &scene, MainDongleWidget *tab) {
                          auto *type = tab->connectionWidget()->findChild<QComboBox *>(QStringLiteral("deviceListType"));
                          QVERIFY(type);
                          type->setCurrentIndex(list);
                          scene.click(tab, tab->connectionWidget(), "deviceListAdd");
                      }),
                      QStringLiteral("Add Device"), false});
    }
    // A typed value's refusal, over the dialog whose field it is about.
    forms.append({QStringLiteral("refusal"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      ModalAnswerer answerer;
                      answerer.answerWith([](QWidget *dialog) {
                          auto *address = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_addr"));
                          auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_ok"));
                          if (address && ok) {
                              address->setText(QStringLiteral("11"));
                              QTest::mouseClick(ok, Qt::LeftButton);
                          }
                          qobject_cast<QDialog *>(dialog)->reject();
                      });
                      scene.click(tab, tab->connectionWidget(), "deviceListAdd");
                      QVERIFY(answerer.waitUntilAnswered());
                  }),
                  QStringLiteral("ERROR"), false});
    forms.append({QStringLiteral("new advertising set"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      scene.click(tab, tab->advertisingPage(), "btnAddAdvList");
                  }),
                  QStringLiteral("Create New Advertising"), false});
    forms.append({QStringLiteral("channel"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      CLayerWidget *connection = scene.connectPeer(tab);
                      QVERIFY(connection);
                      scene.click(tab, connection, "toolButtonAdd");
                  }),
                  QStringLiteral("Create COC"), false});
    forms.append({QStringLiteral("CIG parameters"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      tab->connectionWidget()->on_buttonCIGCIS_clicked();
                      scene.click(tab, TabPages::first<CCigCisWidget>(tab->pageTabWidget()), "toolButton_AddCIG");
                  }),
                  QStringLiteral("Configure CIG Parameter"), false});
    forms.append({QStringLiteral("BIG parameters of the receiver"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      tab->on_masterBIGSucceed(3);
                      scene.click(tab, TabPages::first<MasterBIGWidget>(tab->pageTabWidget()), "toolButton_addBIG");
                  }),
                  QStringLiteral("Configure BIG Sync Parameters"), false});
    forms.append({QStringLiteral("BIG parameters of the broadcaster"), DialogOpener([](Scene &scene, MainDongleWidget *tab) {
                      tab->on_slaveBIGSucceed(1);
                      scene.click(tab, TabPages::first<SlaveBIGWidget>(tab->pageTabWidget()), "toolButton_addBIG");
                  }),
                  QStringLiteral("Configure BIG Sync Parameters"), false});
    // Names like the first word of a title, a name as long as may be, and
    // an ordinary one.
    const QVector<QPair<QString, QString>> names{{QStringLiteral("RF"), QStringLiteral("RF")},
                                                 {QStringLiteral("Register"), QStringLiteral("Register")},
                                                 {QStringLiteral("long name"), LongName},
                                                 {QStringLiteral("Bravo"), QStringLiteral("Bravo")}};
    for (const Form &form : forms) {
        for (const auto &name : names)
            QTest::newRow(qPrintable(form.row + QStringLiteral(", ") + name.first))
                << name.second << form.open << form.title << form.roomy;
    }
}

// Every form a tab opens names the tab's dongle in front of its own title,
// whichever tab is in front, on its title bar and as its window's own title
// alike, and keeps the name when its title changes while it is open. A name
// like the title's first word is still put in front; a long one is cut short
// on the title bar, never the title, and shown whole where the dialog is wide.
void TestTabWindows::formDialogsNameTheDongle()
{
    QFETCH(QString, name);
    QFETCH(DialogOpener, open);
    QFETCH(QString, title);
    QFETCH(bool, roomy);
    Scene scene(name);
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    const DialogSeen seen = dialogOpenedBy([&] { open(scene, scene.bravo); }, title);
    QCOMPARE(seen.drawn, name + QStringLiteral(": ") + title);
    QCOMPARE(seen.title, seen.drawn);
    QVERIFY2(seen.shown.endsWith(QStringLiteral(": ") + title), qPrintable(seen.shown));
    QVERIFY2(seen.shown.startsWith(name.left(1)), qPrintable(seen.shown));
    if (roomy || name.size() < 10)
        QCOMPARE(seen.shown, seen.drawn);
    QCOMPARE(seen.drawnRetitled, name + QStringLiteral(": Retitled"));
    QCOMPARE(seen.titleRetitled, seen.drawnRetitled);
}

// A dongle named with as many characters as a name may have: the dialogs its
// tab opens name it and stay within a small screen.
void TestTabWindows::longDongleNameKeepsDialogsOnScreen()
{
    ScreenSize screen(QSize(1024, 600));
    const QString name(200, QLatin1Char('W'));
    Scene scene(name);
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char *button : {"toolButton_about", "toolButton_getInfo", "toolButton_address"}) {
        const DialogSeen seen = dialogOpenedBy([&] { scene.click(scene.bravo, scene.bravo, button); });
        QVERIFY2(seen.drawn.startsWith(name + QStringLiteral(": ")), button);
        QCOMPARE(seen.title, seen.drawn);
        QVERIFY2(area.contains(seen.frame), qPrintable(QStringLiteral("%1: %2 x %3 at %4, %5").arg(QLatin1String(button))
                                                          .arg(seen.frame.width()).arg(seen.frame.height())
                                                          .arg(seen.frame.x()).arg(seen.frame.y())));
    }
}

void TestTabWindows::warningGivesItsSafeAnswerToAKey_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("key");
    for (const QString &question : {QStringLiteral("stand-in firmware"), QStringLiteral("close tab")}) {
        QTest::newRow(qPrintable(question + QStringLiteral(", Enter"))) << question << int(Qt::Key_Return);
        QTest::newRow(qPrintable(question + QStringLiteral(", keypad Enter"))) << question << int(Qt::Key_Enter);
        QTest::newRow(qPrintable(question + QStringLiteral(", Space"))) << question << int(Qt::Key_Space);
    }
}

// A question that warns against going on opens with the focus on the answer
// that changes nothing: a key pressed at once downloads nothing and closes
// no tab.
void TestTabWindows::warningGivesItsSafeAnswerToAKey()
{
    QFETCH(QString, question);
    QFETCH(int, key);
    const bool firmware = question == QLatin1String("stand-in firmware");
    if (firmware && !cDownLoadFirmWare::usesStandInBootImages())
        QSKIP("built with the real boot images: no question is asked");
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    auto *log = new RecordingLogger(QStringLiteral("recorder"), 0);
    scene.alpha->logManager()->addLogger(log);
    const QString firmwareFile = m_desk.firmware();
    setFileChooser([firmwareFile](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        return firmwareFile;
    });
    scene.dongles.at(0)->clearReceived();

    ModalAnswerer::Seen seen;
    QString focused;
    bool pressed = false;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *box) {
        seen = ModalAnswerer::describe(box);
        (void)QTest::qWaitFor(
            [box] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == box; }, 2000);
        if (QWidget *focus = QApplication::focusWidget())
            focused = focus->objectName();
        pressed = pressKey(box, Qt::Key(key));
        // A box the key left open is closed, so that the test goes on.
        if (box->isVisible())
            qobject_cast<QDialog *>(box)->reject();
    });
    if (firmware) {
        scene.press(scene.alpha, "toolButton_download");
    } else {
        QTabBar *bar = TabWindow::tabs(*scene.window)->tabBar();
        auto *close = qobject_cast<QAbstractButton *>(bar->tabButton(0, QTabBar::RightSide));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    }
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY2(pressed, qPrintable(focused));
    QTest::qWait(300);
    if (firmware) {
        QCOMPARE(seen.text, QStringLiteral("This program carries a stand-in boot image, not firmware: the dongle "
                                           "cannot start from it. Download anyway?"));
        QVERIFY(!scene.alpha->isDownloading());
        QCOMPARE(scene.dongles.at(0)->receivedIds().filter(QStringLiteral("QK@")), QStringList());
        QCOMPARE(log->count(QStringLiteral("Download cancelled: the boot image is a stand-in.")), 1);
        QVERIFY(scene.alpha->heartBeat()->isRunning());
        QCOMPARE(focused, QStringLiteral("m_pbNo"));
        QCOMPARE(seen.title, QStringLiteral("Alpha: Download Firmware"));
    } else {
        QCOMPARE(TabWindow::tabs(*scene.window)->count(), 2);
        QVERIFY(TabWindow::tab(*scene.window, QStringLiteral("Alpha")));
        QVERIFY(scene.alpha->link()->isOpen());
        QCOMPARE(focused, QStringLiteral("buttonNo"));
        QCOMPARE(seen.title, QStringLiteral("Alpha: confirm delete"));
    }
}

void TestTabWindows::closingDuringADownloadAsks_data()
{
    // The × of Bravo's tab or of the window, or the window manager's close (Alt+F4).
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("key");         // the answer, a key to the focus; 0: a click on Yes
    QTest::newRow("tab, Enter") << "tab" << int(Qt::Key_Return);
    QTest::newRow("tab, keypad Enter") << "tab" << int(Qt::Key_Enter);
    QTest::newRow("tab, Yes") << "tab" << 0;
    QTest::newRow("window, Enter") << "window" << int(Qt::Key_Return);
    QTest::newRow("window, keypad Enter") << "window" << int(Qt::Key_Enter);
    QTest::newRow("window manager, Enter") << "window manager" << int(Qt::Key_Return);
    QTest::newRow("window manager, Yes") << "window manager" << 0;
}

// Bravo downloads firmware when its tab or the window is closed, by the
// program's own buttons or by the window manager: the question
// names the download and the partly written image it leaves, and Enter lets
// the download go on to its end.
void TestTabWindows::closingDuringADownloadAsks()
{
    QFETCH(QString, closing);
    QFETCH(int, key);
    qputenv("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE", "1");
    const QString firmwareFile = m_desk.firmware();
    setFileChooser([firmwareFile](FileChooserMode, QWidget *, const QString &, const QString &, const QString &) {
        return firmwareFile;
    });
    Scene scene;
    QVERIFY(scene.exposed);
    QVERIFY(scene.started);
    SimBootLoader &loader = *scene.loaders.at(1);
    loader.setLineRate(true);
    auto *downloader = qobject_cast<cDownLoadFirmWare *>(scene.bravo->firmwareLoader());
    QVERIFY(downloader);
    // Seconds of writing, as a real download has.
    downloader->setPauses(1500, 20);
    scene.press(scene.bravo, "toolButton_download");
    QTRY_VERIFY_WITH_TIMEOUT(loader.framesSeen() >= 3, WaitMs);
    QVERIFY(scene.bravo->isWritingFirmware());

    ModalAnswerer::Seen seen;
    QString focused;
    bool pressed = false;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *box) {
        seen = ModalAnswerer::describe(box);
        (void)QTest::qWaitFor(
            [box] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == box; }, 2000);
        if (QWidget *focus = QApplication::focusWidget())
            focused = focus->objectName();
        if (key) {
            pressed = pressKey(box, Qt::Key(key));
        } else if (auto *yes = box->findChild<QPushButton *>(QStringLiteral("m_pbYes"))) {
            QTest::mouseClick(yes, Qt::LeftButton);
            pressed = true;
        }
        if (box->isVisible())
            qobject_cast<QDialog *>(box)->reject();
    });
    const QPointer<MainDongleWidget> bravo(scene.bravo);
    bool closed = false;
    if (closing == QLatin1String("window manager")) {
        closed = closeAsTheWindowManager(scene.window.get());
    } else if (closing == QLatin1String("tab")) {
        QTabBar *bar = TabWindow::tabs(*scene.window)->tabBar();
        auto *close = qobject_cast<QAbstractButton *>(
            bar->tabButton(TabWindow::tabs(*scene.window)->indexOf(scene.bravo), QTabBar::RightSide));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    } else {
        auto *close = scene.window->findChild<QAbstractButton *>(QStringLiteral("m_btnClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    }
    QVERIFY2(answerer.waitUntilAnswered(WaitMs), qPrintable(answerer.failures().join("; ")));
    QCOMPARE(seen.title,
             closing == QLatin1String("tab") ? QStringLiteral("Bravo: confirm delete") : QStringLiteral("Quit"));
    QVERIFY2(seen.text.contains(QStringLiteral("firmware download"))
                 && seen.text.contains(QStringLiteral("partly written image")),
             qPrintable(seen.text));
    if (closing != QLatin1String("tab"))
        QVERIFY2(seen.text.contains(QStringLiteral("Bravo")), qPrintable(seen.text));
    QVERIFY2(pressed, qPrintable(focused));
    QCOMPARE(focused, QStringLiteral("m_pbNo"));

    QCOMPARE(closed, !key && closing == QLatin1String("window manager"));
    if (closed) {
        QVERIFY(!scene.window->isVisible());
        return;
    }
    if (!key) {
        // Closed as asked: the tab and its download are gone, the other tab stays.
        QTRY_VERIFY_WITH_TIMEOUT(!bravo, WaitMs);
        QCOMPARE(TabWindow::tabs(*scene.window)->count(), 1);
        const int frames = loader.framesSeen();
        QTest::qWait(500);
        QCOMPARE(loader.framesSeen(), frames);
        QVERIFY(scene.alpha->link()->isOpen());
        return;
    }
    // The download went on to its end, and the dongle is open again.
    QVERIFY(scene.window->isVisible());
    QCOMPARE(TabWindow::tabs(*scene.window)->count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(bravo && !bravo->isDownloading(), WaitMs);
    QCOMPARE(loader.errors(), QStringList());
    QCOMPARE(loader.stages().size(), 2);
    QVERIFY(loader.stages().at(1).ran);
    QTRY_VERIFY_WITH_TIMEOUT(bravo->link()->isOpen(), WaitMs);
}

QTEST_MAIN(TestTabWindows)
#include "tst_tabwindows.moc"
