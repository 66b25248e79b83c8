// The dongle tab's cut: its open port gone (unplugged, or lost by the link),
// what ran on the dongle forgotten and every window of the tab closed before
// the cut is told.

#include "maindonglewidget.h"

#include "cselectdongledialog.h"
#include "dialogofakind.h"
#include "logger.h"
#include "logmanager.h"
#include "portlister.h"
#include "windowopener.h"

#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

void MainDongleWidget::serialPortRemoved(const QString &port)
{
    // The tab comes forward with its cut box only (sig_connectionCut), not
    // for a port it does not hold.
    if (m_operational && link()->isOpen() && Platform::isSamePort(link()->getPortName(), port))
        cutConnection();
    emit sig_SerialPortRemoved(port);
}

void MainDongleWidget::onPortLost(const QString &port, const QString &reason)
{
    // A download tells its own loss, and a dongle restarting with its new
    // firmware is waited for there.
    if (!m_operational || m_downloading || m_closingPort || !link()->isOpen())
        return;
    logLine(QStringLiteral("The port %1 was lost (%2): the dongle's connection is cut.").arg(port, reason),
            LogLevel::Error);
    serialPortRemoved(port);
    // A device already back under the name (a USB reset) was never seen to
    // go by the port watcher: its port box offers it as a new one.
    if (QFileInfo::exists(Platform::SerialPort::devicePath(port)))
        serialPortArrived(port);
}

void MainDongleWidget::cutConnection()
{
    if (!m_operational || m_going)
        return;
    CSelectDongleDialog *dialog = ensureSelectDialog();
    if (m_downloading) {
        // The download owns its port's going and coming: a dongle restarting
        // with its new firmware takes its port for a moment and is waited
        // for; one pulled out ends the download, which tells it.
        logLine(QStringLiteral("The port %1 went away during the firmware download.").arg(m_downloadPort),
                LogLevel::Info);
        dialog->closeCutPort();
        return;
    }
    // Told before the port closes, so that the box's list after the cut
    // counts as a look at it.
    dialog->lookForLostPort(link()->getPortName());
    dialog->closeCutPort();
    forgetDongleAndCloseWindows();
    // From the event loop: the dialogs closed above return from their own
    // loops first where they can, and the tab that removed the port hears
    // of it before any box. A question whether the tab is to close is
    // answered first: closed, the tab has nothing to tell.
    const QPointer<CSelectDongleDialog> box(dialog);
    tellUnlessClosed([box] {
        if (box)
            box->tellConnectionCut();
    });
}

void MainDongleWidget::tellUnlessClosed(const std::function<void()> &tell)
{
    if (m_going)
        return;
    if (QDialog *question = DialogOfAKind::find(this, CloseQuestionKind)) {
        // Once its exec() has returned and a Yes has closed the tab.
        connect(question, &QDialog::finished, this, [this, tell] {
            QTimer::singleShot(0, this, [this, tell] { tellUnlessClosed(tell); });
        });
        return;
    }
    QTimer::singleShot(0, this, [this, tell] {
        if (m_going)
            return;
        // A question asked meanwhile is answered first.
        if (DialogOfAKind::find(this, CloseQuestionKind))
            tellUnlessClosed(tell);
        else
            tell();
    });
}

void MainDongleWidget::forgetDongleAndCloseWindows()
{
    ++m_cuts;
    // Found before the pages forget: a box over another window is found
    // through the field it is about, which a page may delete as it forgets.
    const QList<QDialog *> found = WindowOpener::openDialogsOf(this);
    const QList<QPointer<QDialog>> windows(found.cbegin(), found.cend());
    forgetDongle(QStringLiteral("The dongle's port is gone"));
    closeDialogs(windows);
}

void MainDongleWidget::closeDialogs(const QList<QPointer<QDialog>> &dialogs)
{
    // The user is answering whether the tab is to close: the answer keeps
    // its meaning whatever became of the port.
    const QDialog *closeQuestion = DialogOfAKind::find(this, CloseQuestionKind);
    for (const QPointer<QDialog> &dialog : dialogs) {
        if (!dialog || !dialog->isVisible() || dialog == m_selectDialog || dialog == closeQuestion)
            continue;
        // A time-out must not answer for a dongle that is gone.
        for (QTimer *timer : dialog->findChildren<QTimer *>())
            timer->stop();
        logLine(QStringLiteral("The dongle's port is gone: \"%1\" closed.")
                    .arg(dialog->windowTitle().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                         : dialog->windowTitle()),
                LogLevel::Info);
        // done(), not reject(): a dialog answers the dongle in its reject().
        dialog->done(QDialog::Rejected);
    }
}

bool MainDongleWidget::refuseAfterCut(int cuts, const QString &what)
{
    if (cuts == m_cuts && link()->isOpen())
        return false;
    logLine(QStringLiteral("%1 not sent: the dongle's port was closed or cut meanwhile.").arg(what), LogLevel::Warn);
    return true;
}
