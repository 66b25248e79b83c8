/*
 * Builds and runs the one top-level window, which holds one tab per dongle. Start-up restores the
 * tabs from config.ini, or creates one unnamed tab on a first run, and fills only the front tab's
 * page; other pages are filled the first time they come in front. Once the window has been drawn,
 * a port watcher starts and passes each port that comes or goes to every tab. `m_dongles` pairs
 * each tab's widget with its name, in tab order; adding, renaming and closing tabs change it, and
 * after each change config.ini is rewritten from it. Quitting or closing a tab while firmware is
 * being written first asks the user, in a box whose words follow the download.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "ccfgfileparse.h"
#include "cconfigdonglenamedialog.h"
#include "cflatmessage.h"
#include "cmsg.h"
#include "confirmdeletedialog.h"
#include "dialogofakind.h"
#include "logdiskguard.h"
#include "logger.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "portlister.h"
#include "portwatcher.h"
#include "serialport.h"
#include "tabreturn.h"
#include "terminationwatcher.h"
#include "titledrag.h"
#include "widgetresources.h"
#include "windowopener.h"
#include "windowplacekeeper.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <algorithm>
#include <thread>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_configFile(QStringLiteral("config.ini"))
    , m_menu(new QMenu(this))
    , m_editAction(new QAction(tr("edit"), this))
{
    // The catalogue is read beside the building of the window: the first
    // tab's scanning page needs it only once its own form is built.
    std::thread catalogue([mainThread = QThread::currentThread()] {
        // `instance()` runs on the worker thread, so a catalogue created there belongs to a thread
        // that ends at `join()`; it is handed to the main thread so its events and slots run
        // there. One that already belongs to another thread is left where it is.
        CCfgFileParse *parsed = CCfgFileParse::instance();
        if (parsed->thread() == QThread::currentThread())
            parsed->moveToThread(mainThread);
    });
    initWidgetResources();
    setWindowFlags(Qt::FramelessWindowHint);
    // Maximising is done by hand because the window is frameless; `m_normalGeometry` is the size
    // it returns to.
    m_maximised = false;
    m_normalGeometry = geometry();

    ui->setupUi(this);
    // The filter catches double-clicks on the title bar; `eventFilter` turns them into maximise or
    // restore.
    ui->titleBar->installEventFilter(this);
    new TitleDrag(this, ui->titleBar);
    connect(ui->m_btnMin, &QToolButton::clicked, this, &MainWindow::on_btnMin_clicked);
    connect(ui->m_btnMax, &QToolButton::clicked, this, &MainWindow::on_btnMax_clicked);
    connect(ui->m_btnClose, &QToolButton::clicked, this, &MainWindow::on_btnExit_clicked);
    connect(ui->m_tabDongleWidget, &CDongleTabWidget::addDongleTab, this, &MainWindow::on_addDongleTab);
    connect(ui->m_tabDongleWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::on_deleteDongleTab);
    connect(ui->m_tabDongleWidget, &QTabWidget::currentChanged, this, &MainWindow::on_currentChanged);
    m_tabReturn = new TabReturn(ui->m_tabDongleWidget);
    QTabBar *bar = ui->m_tabDongleWidget->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QTabBar::customContextMenuRequested, this, &MainWindow::on_tabBarRightClick);
    // One box for the program; each dongle's log says it in a line of its own.
    connect(LogDiskGuard::instance(), &LogDiskGuard::sig_spaceLow, this, [this](qint64 freeBytes) {
        CFlatMessage::notify(this, tr("Disk space"), LogDiskGuard::lowText(freeBytes));
    });

    // At most `MaxDongles` groups are read.
    restoreTabs(m_configFile.load(MaxDongles));
    if (m_dongles.isEmpty()) {
        // First run (or nothing usable stored): one tab named once the user confirms.
        m_firstRun = true;
        const QString name = nextDongleName();
        // This widget is not added to `m_dongles` here; it joins it in `on_updateDongleName`, once
        // its name is confirmed. Until then `nextDongleName()` and the last-tab check in
        // `on_deleteDongleTab` do not count it.
        m_firstDongle = createDongle(name);
        connect(m_firstDongle, &MainDongleWidget::updateDongleName, this, &MainWindow::on_updateDongleName);
        ui->m_tabDongleWidget->addTab(m_firstDongle, name);
    }
    // `m_firstDongle` is set on both paths above, so the report always has a log to go to.
    if (!configReport().isEmpty())
        m_firstDongle->logManager()->log(configReport(), LogLevel::Error);

    ui->m_tabDongleWidget->setCurrentWidget(m_firstDongle);
    // Pages are filled lazily; `on_currentChanged` fills the others.
    if (!m_firstDongle->isInitialized())
        m_firstDongle->initWidgets();
    fitIntoScreen();
    // A `std::thread` that is still joinable when destroyed calls `std::terminate`, so the
    // constructor waits here. It also ensures the catalogue exists before the window is used.
    catalogue.join();
}

void MainWindow::fitIntoScreen()
{
    QScreen *screen = this->screen();
    if (!screen)
        return;
    // The window draws its own title bar: off the screen, its buttons could not be reached.
    const QRect available = screen->availableGeometry();
    // Shrinking first keeps the bounds below in order (lowest ≤ highest). Example: available area
    // 0,0 1920×1040, window 2000×900 at x=100. The window becomes 1920×900, and x is bounded to
    // [0, 1920−1920] = 0.
    resize(size().boundedTo(available.size()));
    QRect placed = geometry();
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() + 1 - placed.width()));
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() + 1 - placed.height()));
    move(placed.topLeft());
}

void MainWindow::startPortWatcher()
{
    // Runs at most once; later exposes and calls do nothing.
    if (m_portWatcher)
        return;
    m_portWatcher = new Platform::PortWatcher(this);
    connect(m_portWatcher, &Platform::PortWatcher::arrived, this, &MainWindow::onSerialPortArrived);
    connect(m_portWatcher, &Platform::PortWatcher::removed, this, &MainWindow::onSerialPortRemoved);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    WindowPlaceKeeper::keep(this);
    // Listing the ports takes a good part of the start-up: it waits until
    // the window has been drawn once.
    if (!m_portWatcher && windowHandle())
        windowHandle()->installEventFilter(this);
}

void MainWindow::showConfigReport()
{
    if (!configReport().isEmpty())
        CFlatMessage::information(this, tr("config.ini"), configReport());
}

void MainWindow::restoreTabs(const QStringList &groups)
{
    // Tabs, `m_dongles` and their order follow the order of the groups in the file. The first
    // group becomes `m_firstDongle`.
    for (const QString &name : groups) {
        MainDongleWidget *widget = createDongle(name);
        widget->readSettingsGroup(m_configFile.settings(), name);
        ui->m_tabDongleWidget->addTab(widget, name);
        if (!m_firstDongle)
            m_firstDongle = widget;
        m_dongles.append(qMakePair(widget, name));
    }
}

MainDongleWidget *MainWindow::createDongle(const QString &name)
{
    // Each dongle can ask the window which other tab holds a port. It asks through this callback
    // rather than through a pointer to the window.
    auto *widget = new MainDongleWidget(name, ui->m_tabDongleWidget->pageParent());
    connect(widget, &MainDongleWidget::showThisDongleTab, this, &MainWindow::on_showThisDongleTab);
    connect(widget, &MainDongleWidget::sig_settingsChanged, this, &MainWindow::onDongleSettingsChanged);
    widget->setTabHoldingPort([this](const QString &port) { return tabHoldingPort(port); });
    return widget;
}

QString MainWindow::tabHoldingPort(const QString &port) const
{
    // Nothing to name while the window goes.
    if (!ui)
        return QString();
    for (int i = 0; i < ui->m_tabDongleWidget->count(); ++i) {
        auto *dongle = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(i));
        // Only tabs whose link is open count. Ports are compared with `Platform::isSamePort`, not
        // as plain strings.
        if (dongle && dongle->link()->isOpen() && Platform::isSamePort(dongle->link()->getPortName(), port))
            return dongle->dongleName();
    }
    return QString();
}

MainWindow::~MainWindow()
{
    // Every dongle's stop commands are queued first, so the links send them side by side.
    QList<QPointer<MainDongleWidget>> tabs;
    // `QPointer`s are used because a dongle may be destroyed while another one stops.
    for (int i = 0; i < ui->m_tabDongleWidget->count(); ++i) {
        if (auto *dongle = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(i)))
            tabs << dongle;
    }
    for (const QPointer<MainDongleWidget> &dongle : qAsConst(tabs))
        dongle->stopActivity();
    for (const QPointer<MainDongleWidget> &dongle : qAsConst(tabs)) {
        if (dongle)
            dongle->closePort();
    }
    // `ui` is nulled so the callbacks and the event filter that check it stop using the form.
    // `m_closing` keeps `saveConfig` from showing a box while the window goes.
    delete ui;
    ui = nullptr;
    m_closing = true;
    saveConfig();
}

bool MainWindow::saveConfig()
{
    QVector<ConfigFile::Group> groups;
    for (const auto &entry : qAsConst(m_dongles))
        groups.append(qMakePair(entry.first->dongleName(), *entry.first->settingsMap()));
    QString text;
    // On failure, `text` holds the reason. It goes to every dongle's log, or to `qCritical` when
    // there is no dongle.
    if (m_configFile.save(groups, &text)) {
        m_saveFailureShown = false;
        return true;
    }
    for (const auto &entry : qAsConst(m_dongles))
        entry.first->logManager()->log(text, LogLevel::Error);
    if (m_dongles.isEmpty())
        qCritical().noquote() << text;
    // No box while the window goes.
    if (m_closing)
        return false;
    // One box for a row of failures; a later success arms it again.
    if (!m_saveFailureShown) {
        // `m_saveFailureShown` stays set until a save succeeds, so a row of failed saves shows a
        // single box.
        m_saveFailureShown = true;
        CFlatMessage::information(this, tr("error"),
                                  text + QLatin1Char('\n')
                                      + tr("The settings of this session are lost when the program ends unless "
                                           "the file can be written by then.\nMake it writable or free disk "
                                           "space: it is written again at the next change and when the program "
                                           "ends."));
    }
    return false;
}

void MainWindow::configureFirstDongle()
{
    if (!m_firstRun)
        return;
    const QString proposed = nextDongleName();
    if (!m_nameDialog) {
        // The dialog is built once and keeps `m_dongles` for its checks. The proposed name is set
        // only when it is created.
        m_nameDialog = new CConfigDongleNameDialog(&m_dongles, this);
        m_nameDialog->setName(proposed);
    }
    m_nameDialog->exec();
    QString name = m_nameDialog->getName();
    // The text is taken however the dialog ended; one that cannot name a
    // dongle falls back to the proposed name.
    if (!CConfigDongleNameDialog::isUsableName(name))
        name = proposed;
    // Clearing `m_firstRun` makes later calls do nothing.
    m_firstDongle->on_configDongleName(name);
    m_firstRun = false;
}

void MainWindow::askForPorts()
{
    QList<QPointer<MainDongleWidget>> tabs;
    // The list is taken first: each port box runs its own event loop, in which tabs may close or
    // the program may be asked to end.
    for (int i = 0; i < ui->m_tabDongleWidget->count(); ++i) {
        if (auto *dongle = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(i)))
            tabs << dongle;
    }
    for (const QPointer<MainDongleWidget> &dongle : qAsConst(tabs)) {
        if (m_terminating || !ui)
            return;
        // Skipped: tabs already destroyed, tabs not operational, and tabs whose link is already
        // open.
        if (!dongle || !dongle->isOperational() || dongle->link()->isOpen())
            continue;
        // The box names the dongle, and its tab is the one in front.
        ui->m_tabDongleWidget->setCurrentWidget(dongle);
        dongle->on_toolButton_selectDongle_clicked();
    }
    if (!m_terminating && ui && !tabs.isEmpty() && tabs.first())
        ui->m_tabDongleWidget->setCurrentWidget(tabs.first());
}

QString MainWindow::nextDongleName() const
{
    // Example: with Dongle1 and Dongle3 taken, Dongle2 is returned. The loop ends because
    // `m_dongles` is finite, so some number is free.
    for (int number = 1;; ++number) {
        const QString name = QStringLiteral("Dongle%1").arg(number);
        const bool taken = std::any_of(m_dongles.cbegin(), m_dongles.cend(),
                                       [&name](const QPair<MainDongleWidget *, QString> &entry) {
                                           return entry.second == name;
                                       });
        if (!taken)
            return name;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // The filter is removed at once, so only the first expose starts the watcher.
        windowHandle()->removeEventFilter(this);
        // After this expose has drawn the window.
        QTimer::singleShot(0, this, &MainWindow::startPortWatcher);
    }
    if (ui && watched == ui->titleBar && event->type() == QEvent::MouseButtonDblClick) {
        on_btnMax_clicked();
        // The double-click is consumed, so the title bar does not see it too.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::on_btnMin_clicked()
{
    showMinimized();
}

void MainWindow::on_btnMax_clicked()
{
    if (m_maximised) {
        setGeometry(m_normalGeometry);
        ui->m_btnMax->setIcon(sharedIcon(QStringLiteral(":/icons/max.png")));
        ui->m_btnMax->setAccessibleName(QStringLiteral("Maximize"));
        ui->m_btnMax->setToolTip(QStringLiteral("Maximize"));
    } else {
        // The current geometry is kept first, so restore brings back this exact size and place.
        // The primary screen's available area is used.
        m_normalGeometry = geometry();
        // The available area keeps the task bar visible.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        ui->m_btnMax->setIcon(sharedIcon(QStringLiteral(":/icons/restore.png")));
        ui->m_btnMax->setAccessibleName(QStringLiteral("Restore"));
        ui->m_btnMax->setToolTip(QStringLiteral("Restore"));
    }
    // The flag flips only after the geometry and the button have both changed.
    m_maximised = !m_maximised;
}

void MainWindow::on_btnExit_clicked()
{
    // When termination was requested, the question is skipped and the program exits even during a
    // download.
    if (!m_terminating && !quitMayGoOn())
        return;
    // This only ends the event loop; the window is torn down afterwards, in its destructor.
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window manager's close (Alt+F4, its title bar) quits as the exit
    // button does, and asks as it does.
    if (!m_terminating && !quitMayGoOn()) {
        // An ignored close event leaves the window open.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::quitMayGoOn()
{
    QList<QPointer<MainDongleWidget>> writing;
    for (int i = 0; i < ui->m_tabDongleWidget->count(); ++i) {
        auto *dongle = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(i));
        if (dongle && dongle->isWritingFirmware())
            writing << dongle;
    }
    if (writing.isEmpty())
        return true;
    ui->m_tabDongleWidget->setCurrentWidget(writing.first());
    // What is true when the words are read: a download may end while the user reads them.
    const auto words = [this, writing] {
        QStringList running;
        QStringList ended;
        for (const QPointer<MainDongleWidget> &dongle : writing) {
            if (dongle)
                (dongle->isWritingFirmware() ? running : ended) << dongle->dongleName();
        }
        if (!running.isEmpty())
            return tr("A firmware download is running on %1. Quitting stops it, and the dongle is left with a partly "
                      "written image, which it may not start from until a download completes.\nQuit and stop the "
                      "download?")
                .arg(running.join(QStringLiteral(", ")));
        return tr("The firmware download on %1 is no longer running: quitting stops no download now.\nQuit?")
            .arg(ended.join(QStringLiteral(", ")));
    };
    const QString kind = QStringLiteral("quit");
    QList<QMetaObject::Connection> follow;
    for (const QPointer<MainDongleWidget> &dongle : qAsConst(writing)) {
        // While the box is open, each download that ends rewords the open box, which is found by
        // its kind.
        follow << connect(dongle, &MainDongleWidget::sig_firmwareWritingEnded, this, [this, kind, words] {
            if (auto *question = qobject_cast<CFlatMessage *>(DialogOfAKind::find(this, kind)))
                question->retell(words());
        });
    }
    // `ask` runs a nested event loop in which the window itself may be destroyed. Then `alive` is
    // null, and the answer counts as a no.
    const QPointer<MainWindow> alive(this);
    // `QMessageBox::No` is the default answer, so Enter keeps the download going.
    const int answer = CFlatMessage::ask(this, tr("Quit"), words(), kind, QMessageBox::No);
    // The connections are dropped so that a download ending later cannot retell a box that is
    // gone.
    for (const QMetaObject::Connection &connection : qAsConst(follow))
        disconnect(connection);
    return alive && answer == QMessageBox::Yes;
}

void MainWindow::onTerminationRequested(int signalNumber)
{
    const QString text = QStringLiteral("Closing: %1 received.")
                             .arg(Platform::TerminationWatcher::signalName(signalNumber));
    for (int i = 0; i < ui->m_tabDongleWidget->count(); ++i) {
        if (auto *dongle = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(i)))
            dongle->logManager()->log(text, LogLevel::Info);
    }
    // Set before `on_btnExit_clicked`, so the download question is skipped and `askForPorts`
    // stops.
    m_terminating = true;
    on_btnExit_clicked();
}

void MainWindow::on_addDongleTab()
{
    // The limit counts the tabs themselves, including a first-run tab not yet in `m_dongles`.
    if (ui->m_tabDongleWidget->count() >= MaxDongles) {
        CFlatMessage::information(this, tr("error"), tr("widget numbers should < 5"));
        return;
    }
    // Built when first asked for: start-up does not need it.
    if (!m_addDialog)
        m_addDialog = new CConfigDongleNameDialog(&m_dongles, this);
    // A fresh proposal is made on every use, because names change between uses.
    m_addDialog->setName(nextDongleName());
    if (m_addDialog->exec() != QDialog::Accepted)
        return;
    const QString name = m_addDialog->getName();
    if (!CConfigDongleNameDialog::isUsableName(name))
        return;
    MainDongleWidget *widget = createDongle(name);
    ui->m_tabDongleWidget->addTab(widget, name);
    // Connected before `on_configDongleName`, so any name update that call sends is heard.
    // `on_updateDongleName` is what puts the pair into `m_dongles`.
    connect(widget, &MainDongleWidget::updateDongleName, this, &MainWindow::on_updateDongleName);
    widget->on_configDongleName(name);
    ui->m_tabDongleWidget->setCurrentWidget(widget);
}

void MainWindow::on_deleteDongleTab(int index)
{
    // Refused before the question, not silently after it.
    if (m_dongles.size() <= 1) {
        // About the tab the user tried to close: the box names it.
        CFlatMessage::information(this, tr("error"),
                                  tr("The last dongle tab cannot be closed. Add another dongle tab first if this "
                                     "one is to go."),
                                  ui->m_tabDongleWidget->widget(index));
        return;
    }
    // This index can go stale while a box waits, so it is looked up again from the widget before
    // closing.
    m_tabIndex = index;
    // "this dongle" is the one on screen: the tab asked about is in front,
    // and the box names it as every box of a tab does.
    const QPointer<QWidget> before = ui->m_tabDongleWidget->currentWidget();
    QWidget *asked = ui->m_tabDongleWidget->widget(index);
    ui->m_tabDongleWidget->setCurrentIndex(index);
    auto *dongle = qobject_cast<MainDongleWidget *>(asked);
    if (dongle && dongle->isWritingFirmware()) {
        const QPointer<MainDongleWidget> alive(dongle);
        // During the question, the dongle or window may go or other tabs may close, so each of
        // these is checked again. `m_dongles.size() > 1` keeps the last tab.
        if (closeWhileDownloadingAllowed(dongle) && alive && ui && m_dongles.size() > 1) {
            m_tabIndex = ui->m_tabDongleWidget->indexOf(dongle);
            on_ConfirmDeleteDongleTab();
        }
        if (ui && before && ui->m_tabDongleWidget->indexOf(before) >= 0)
            ui->m_tabDongleWidget->setCurrentWidget(before);
        return;
    }
    // The dialog lives on the stack for the duration of `exec()` only.
    confirmdeletedialog dialog(this);
    // The question is the asked tab's window, named after it: a request of
    // another tab answered meanwhile brings this tab back in front with it.
    if (asked)
        WindowOpener::mark(&dialog, asked);
    // The question outlives a cut of the tab, whose box waits for the answer.
    DialogOfAKind::hold(asked, MainDongleWidget::CloseQuestionKind, &dialog);
    const QPointer<QWidget> closing(asked);
    // `closing` is a `QPointer`: if the tab is gone by the time the answer comes, nothing is
    // closed.
    connect(&dialog, &confirmdeletedialog::confirmDelete, this, [this, closing] {
        if (!ui || !closing)
            return;
        m_tabIndex = ui->m_tabDongleWidget->indexOf(closing);
        on_ConfirmDeleteDongleTab();
    });
    connect(&dialog, &confirmdeletedialog::cancelDelete, this, &MainWindow::on_CancelDeleteDongleTab);
    dialog.exec();
    // Kept or closed, the tab the user was on comes back.
    if (ui && before && ui->m_tabDongleWidget->indexOf(before) >= 0)
        ui->m_tabDongleWidget->setCurrentWidget(before);
}

bool MainWindow::closeWhileDownloadingAllowed(MainDongleWidget *dongle)
{
    // `download` starts at `Writing` and changes only through the signal below. The words and the
    // closing log line are chosen from it.
    enum class Download { Writing, Finished, Stopped };
    Download download = Download::Writing;
    const auto words = [&download] {
        switch (download) {
        case Download::Finished:
            return tr("The firmware download to this dongle has finished.\nClose the tab?");
        case Download::Stopped:
            return tr("The firmware download to this dongle has stopped.\nClose the tab?");
        case Download::Writing:
            break;
        }
        return tr("A firmware download to this dongle is running. Closing the tab stops it, and the dongle is left "
                  "with a partly written image, which it may not start from until a download completes.\nClose the "
                  "tab and stop the download?");
    };
    const QMetaObject::Connection follow =
        connect(dongle, &MainDongleWidget::sig_firmwareWritingEnded, this, [&download, &words, dongle](bool finished) {
            download = finished ? Download::Finished : Download::Stopped;
            auto *question =
                qobject_cast<CFlatMessage *>(DialogOfAKind::find(dongle, MainDongleWidget::CloseQuestionKind));
            if (question)
                question->retell(words());
        });
    const QPointer<MainDongleWidget> alive(dongle);
    // The tab's own box, named after it; a cut leaves it open.
    const int answer =
        CFlatMessage::ask(dongle, tr("confirm delete"), words(), MainDongleWidget::CloseQuestionKind, QMessageBox::No);
    disconnect(follow);
    if (!alive || answer != QMessageBox::Yes)
        return false;
    // Said as it happened: a download that ended while the question waited is not stopped by the close.
    if (dongle->isWritingFirmware())
        dongle->logManager()->log(tr("The tab is closed during the firmware download: the download stops, and the "
                                     "dongle keeps a partly written image."),
                                  LogLevel::Warn);
    else if (download == Download::Finished)
        dongle->logManager()->log(tr("The tab is closed after its firmware download had finished."), LogLevel::Info);
    else
        dongle->logManager()->log(tr("The tab is closed after its firmware download had stopped."), LogLevel::Info);
    return true;
}

void MainWindow::on_ConfirmDeleteDongleTab()
{
    // The last tab is never closed, whichever path leads here.
    if (m_dongles.size() <= 1)
        return;
    auto *widget = qobject_cast<MainDongleWidget *>(ui->m_tabDongleWidget->widget(m_tabIndex));
    if (!widget)
        return;
    const QPointer<MainDongleWidget> alive(widget);
    // These calls may end in the widget's deletion, so `alive` is checked before it is used again.
    widget->prepareToGo();
    widget->stopActivity();
    widget->closePort();
    if (!alive)
        return;
    ui->m_tabDongleWidget->removeTab(ui->m_tabDongleWidget->indexOf(widget));
    // The pair is removed from `m_dongles` as well as from the tab widget, because saving and name
    // lookups go by `m_dongles`.
    m_dongles.erase(std::remove_if(m_dongles.begin(), m_dongles.end(),
                                   [widget](const QPair<MainDongleWidget *, QString> &entry) {
                                       return entry.first == widget;
                                   }),
                    m_dongles.end());
    if (m_firstDongle == widget)
        m_firstDongle = m_dongles.isEmpty() ? nullptr : m_dongles.first().first;
    // We are inside the confirmation dialog's signal; the widget goes once
    // control is back in the event loop.
    widget->hide();
    // Deleting later, not now, lets the dialog's signal return before the widget goes.
    widget->deleteLater();
    // The closed dongle's group is no longer written to config.ini.
    saveConfig();
}

void MainWindow::on_CancelDeleteDongleTab()
{
}

void MainWindow::on_showThisDongleTab(QString name)
{
    // Tabs are matched by name; every match is brought in front through `m_tabReturn`.
    for (const auto &entry : qAsConst(m_dongles)) {
        if (entry.second == name)
            m_tabReturn->bringInFront(entry.first);
    }
}

void MainWindow::on_updateDongleName(MainDongleWidget *widget, QString name)
{
    const bool known = std::any_of(m_dongles.cbegin(), m_dongles.cend(),
                                   [widget](const QPair<MainDongleWidget *, QString> &entry) {
                                       return entry.first == widget;
                                   });
    if (!known)
        m_dongles.append(qMakePair(widget, name));
    for (auto &entry : m_dongles) {
        if (entry.first == widget) {
            entry.second = name;
            // The tab text is kept equal to the name in `m_dongles`, because `on_currentChanged`
            // matches tabs by their text.
            ui->m_tabDongleWidget->setTabText(ui->m_tabDongleWidget->indexOf(widget), name);
        }
    }
    // Written at once: a crash or a kill later loses nothing the user did.
    saveConfig();
}

void MainWindow::on_currentChanged(int index)
{
    // The page is found by its tab text, then filled on first showing.
    const QString text = ui->m_tabDongleWidget->tabText(index);
    for (const auto &entry : qAsConst(m_dongles)) {
        if (entry.second == text && !entry.first->isInitialized())
            entry.first->initWidgets();
    }
}

void MainWindow::on_tabBarRightClick(QPoint pos)
{
    Q_UNUSED(pos)
    // The menu has no entries; an empty popup would only flash.
    if (!m_menu->actions().isEmpty())
        m_menu->popup(QCursor::pos());
}

void MainWindow::on_m_tabDongleWidget_tabBarClicked(int index)
{
    // This slot's name follows the `connectSlotsByName` pattern for the form's
    // `m_tabDongleWidget`, which is how `setupUi` connects it.
    m_tabIndex = index;
}

void MainWindow::onSerialPortArrived(const QString &port)
{
    // A copy is iterated, so a handler that adds or closes a tab cannot change the list being
    // walked.
    const auto dongles = m_dongles;
    for (const auto &entry : dongles)
        entry.first->serialPortArrived(port);
}

void MainWindow::onDongleSettingsChanged()
{
    // Rewrites the whole file, with every tab's current settings.
    saveConfig();
}

void MainWindow::onSerialPortRemoved(const QString &port)
{
    // A copy is iterated here too, for the same reason as on arrival.
    const auto dongles = m_dongles;
    for (const auto &entry : dongles)
        entry.first->serialPortRemoved(port);
}
