/*
 * Builds a dongle tab on a simulated dongle and brings it past its start-up queries. Both
 * constructors go through build, which gives the dongle its link and app behaviours, makes the
 * tab, reads any stored group before the pages are built and hooks a recording logger in. start
 * then opens the port, reports the connection and waits; openOnDongle does the same for a tab made
 * elsewhere.
 */
#include "dongletabrig.h"

#include "answerwaitswitch.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "logmanager.h"
#include "simbehaviour_app.h"
#include "simbehaviour_link.h"

#include <QApplication>
#include <QtTest>

DongleTabRig::DongleTabRig(const QString &dongleName)
{
    build(dongleName, nullptr);
}

DongleTabRig::DongleTabRig(const QString &dongleName, QSettings &stored)
{
    build(dongleName, &stored);
}

void DongleTabRig::build(const QString &dongleName, QSettings *stored)
{
    dongle = new SimulatedDongle;
    installLinkBehaviour(*dongle);
    installAppBehaviour(*dongle);
    widget = new MainDongleWidget(dongleName);
    // Read before initWidgets, so the pages are built from the stored group.
    if (stored)
        widget->readSettingsGroup(*stored, dongleName);
    log = new RecordingLogger(QStringLiteral("recorder"), 0);
    widget->logManager()->addLogger(log);
    widget->initWidgets();
    // With a 60000 ms interval, heartbeats hardly come during a test.
    widget->heartBeat()->setInterval(60000);
    widget->link()->setSendInterval(2);
    // Answers that come are waited for as long as a loaded machine needs; a
    // test that wants one given up shortens the wait for it.
    widget->link()->setAnswerWait(AnswerWaitSwitch::GenerousWaitMs);
}

DongleTabRig::~DongleTabRig()
{
    // The tab goes first, while the dongle it is linked to still exists.
    delete widget;
    delete dongle;
}

bool DongleTabRig::start()
{
    // Any result of openPort other than 0 fails the start.
    if (widget->link()->openPort(dongle->portPath()) != 0)
        return false;
    widget->onConnectionStatusChanged(true);
    if (!waitForStartUpAnswers(widget))
        return false;
    // Start-up frames are cleared, so a test sees only the frames it caused.
    dongle->clearReceived();
    return true;
}

bool openOnDongle(MainDongleWidget *tab, SimulatedDongle &dongle)
{
    if (!tab->isInitialized())
        tab->initWidgets();
    tab->heartBeat()->setInterval(60000);
    tab->link()->setSendInterval(2);
    if (tab->link()->openPort(dongle.portPath()) != 0)
        return false;
    tab->onConnectionStatusChanged(true);
    return waitForStartUpAnswers(tab);
}

bool waitForStartUpAnswers(MainDongleWidget *tab)
{
    // Up to 60 s for the device type to read 1.
    if (!QTest::qWaitFor([tab] { return tab->deviceType() == 1; }, 60000))
        return false;
    // The other start-up queries are answered after the device type.
    CMsg *link = tab->link();
    // Done once no frame is queued and no acknowledgement is outstanding.
    return QTest::qWaitFor(
        [link] { return link->queuedFrames() == 0 && link->acknowledgements().waiting() == 0; }, 60000);
}

bool DongleTabRig::showActive()
{
    widget->resize(1200, 800);
    widget->show();
    QApplication::setActiveWindow(widget);
    return QTest::qWaitForWindowActive(widget);
}
