#pragma once

#include "maindonglewidget.h"
#include "mainwindow.h"
#include "screensize.h"
#include "simulateddongle.h"
#include "tabpages.h"

#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <memory>

class CCigCisWidget;
class CGattWidget;
class ConnectionPage;
class QWidget;

// The program as a user first meets it: the main window at its first size
// (on a screen of `screen`, by default one with room for it) with the style
// sheet, its first dongle on the simulated dongle, past its start-up queries.
// Helpers open the pages as a user does.
struct ProgramScene
{
    explicit ProgramScene(const QSize &screen = ScreenSize::roomy());

    template <typename Page>
    Page *page() const
    {
        return TabPages::first<Page>(tab->pageTabWidget());
    }

    void click(QWidget *scope, const char *button);
    // Clicks `button` in `scope`, which opens a modal dialog, and answers that
    // dialog with `answer` (a button of it).
    void clickAndAnswer(QWidget *scope, const char *button, const QString &answer);
    // Runs `open`, which shows a modal dialog, looks at that dialog while it
    // is up (`inspect`) and closes it; returns null, since the dialog is gone.
    QWidget *checkModal(const std::function<void()> &open);

    // The dongle reports a connection it made as central; the scanning page
    // opens its page.
    ConnectionPage *openConnection();
    // The GATT page of `connection` with every attribute discovered and the
    // tree expanded, as Discover All Attributes and Expand All bring them;
    // null, and a failure, when the attributes did not come.
    CGattWidget *discoverAttributes(QWidget *connection);
    // The central CIS page with one CIG of one CIS, set in the controller.
    CCigCisWidget *openCentralCis();
    // The BIG receiver page with one BIG of one BIS.
    QWidget *openBigReceiver();
    QWidget *openBigBroadcaster();
    // A new set of this type ("Legacy Advertising" ...) through the advertising
    // page's add button, with the advertising page shown.
    QWidget *openAdvertisingSet(const QString &type);

    // Before the window, which opens within it, and gone after it.
    ScreenSize screenSize;
    SimulatedDongle dongle;
    std::unique_ptr<MainWindow> window;
    MainDongleWidget *tab = nullptr;
    bool exposed = false;
    bool started = false;
    QStringList failures;
    // What is looked at in a modal dialog while it is up.
    std::function<QStringList(QWidget *)> inspect;
    QStringList modalFindings;
    bool modalChecked = false;
};

// The scene as a user who clicks through its pages has it: the window active,
// and the dongle also answering scans.
struct ActiveProgramScene : ProgramScene
{
    ActiveProgramScene();

    bool active = false;
};
