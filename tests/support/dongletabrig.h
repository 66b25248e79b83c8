#pragma once

#include "maindonglewidget.h"
#include "recordinglogger.h"
#include "simulateddongle.h"
#include "tabpages.h"

#include <QTabWidget>

class QSettings;

// Once a tab's link was opened: waits for the dongle's device type and the
// answers of the other start-up queries, which come after it. A test that
// begins then has no start-up answer come in the middle of what it does.
bool waitForStartUpAnswers(MainDongleWidget *tab);

// A main window's tab on the simulated dongle: its pages built if they are not
// yet, its heartbeat slowed, its link opened and the start-up answers waited for.
bool openOnDongle(MainDongleWidget *tab, SimulatedDongle &dongle);

// A whole dongle tab on the simulated dongle, connected and past its start-up
// queries, with every log line recorded.
class DongleTabRig
{
public:
    explicit DongleTabRig(const QString &dongleName);
    // A tab restored as the main window restores it: its group of a
    // config.ini (the dongle's name) is read before the tab builds its pages.
    DongleTabRig(const QString &dongleName, QSettings &stored);
    ~DongleTabRig();
    DongleTabRig(const DongleTabRig &) = delete;
    DongleTabRig &operator=(const DongleTabRig &) = delete;

    // Opens the port and waits for the dongle's device type and its other
    // start-up answers; false when they never came.
    bool start();
    // Shows the tab as a window of its own and waits until it is the active
    // one, for tests that click and type as a user does.
    bool showActive();

    QTabWidget *tabs() const { return widget->pageTabWidget(); }
    template <typename Page>
    int countOf() const
    {
        return TabPages::all<Page>(tabs()).size();
    }

    SimulatedDongle *dongle = nullptr;
    MainDongleWidget *widget = nullptr;
    RecordingLogger *log = nullptr;

private:
    void build(const QString &dongleName, QSettings *stored);
};
