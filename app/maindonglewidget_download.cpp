// The dongle tab's firmware download: the image chosen and written, then the
// dongle found again under its port (FirmwareReconnect) and the tab given back.

#include "maindonglewidget.h"
#include "ui_maindonglewidget.h"

#include "cflatmessage.h"
#include "cselectdongledialog.h"
#include "filechooser.h"
#include "logger.h"
#include "logmanager.h"
#include "pageinterfaces.h"

#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

void MainDongleWidget::setReconnectInterval(int ms)
{
    if (m_reconnect)
        m_reconnect->timer()->setInterval(ms);
}

void MainDongleWidget::setDownloadWidgetsEnabled(bool enabled)
{
    const QList<QWidget *> widgets{ui->toolButton_selectDongle, ui->toolButton_configureSettings,
                                   ui->toolButton_registerPSM,   ui->toolButton_about,
                                   ui->toolButton_getInfo,       ui->toolButton_reset,
                                   ui->toolButton_RfCalibraion,  ui->toolButton_address,
                                   ui->tabWidget,                ui->tabWidget_log,
                                   ui->toolButton_download};
    for (QWidget *widget : widgets)
        widget->setEnabled(enabled);
    setHostedButtonsEnabled(enabled);
}

void MainDongleWidget::on_toolButton_download_clicked()
{
    // deviceType() stays -1 until "Device Type Get" answers, so a dongle whose type is unknown is
    // refused here just as one of type 2 would be; only types 0 and 1 go on.
    if (deviceType() != 0 && deviceType() != 1) {
        logLine(QStringLiteral("this firmware do not support downloading."), LogLevel::Error);
        return;
    }
    // With no downloader, or with a download already running or waiting for the restarted dongle,
    // the click does nothing.
    if (!m_downloader || m_downloading)
        return;
    // The file chooser is modal, and the tab can be deleted or cut while it is up. `alive` sees
    // the deletion, and `cuts` is compared with m_cuts afterwards by refuseAfterCut.
    const QPointer<MainDongleWidget> alive(this);
    const int cuts = m_cuts;
    const QString path = chooseOpenFileName(this, QString(), QString(), QStringLiteral("*.*"));
    if (!alive || path.isEmpty())
        return;
    // The dongle the file was chosen for went while the chooser was up.
    if (refuseAfterCut(cuts, QStringLiteral("Download Firmware"))) {
        CFlatMessage::information(this, QStringLiteral("Download Firmware"),
                                  QStringLiteral("The dongle's connection was cut while the file was chosen: "
                                                 "nothing was sent to it.\nOpen its port with \"Select BLE Dongle "
                                                 "Target\", then download again."));
        return;
    }
    // Any nonzero result refuses the file. The downloader's failureReason then goes both to the
    // log and to the box.
    if (m_downloader->checkFirmwareFile(path) != 0) {
        logLine(QStringLiteral("selected firmware wrong!"), LogLevel::Error);
        const QString reason = m_downloader->failureReason();
        logLine(reason, LogLevel::Error);
        CFlatMessage::information(this, QStringLiteral("Download Firmware"),
                                  QStringLiteral("This file cannot be downloaded to the dongle.\n%1").arg(reason));
        return;
    }
    // Stand-ins keep the build free of the maker's images; they must never
    // reach a real dongle by accident.
    if (m_downloader->usesStandInBootImage() && !qEnvironmentVariableIsSet("VANTORA_ACCEPT_STANDIN_BOOT_IMAGE")) {
        const int answer = CFlatMessage::question(
            this, QStringLiteral("Download Firmware"),
            QStringLiteral("This program carries a stand-in boot image, not firmware: the dongle cannot start from "
                           "it. Download anyway?"),
            QMessageBox::No);
        // The box closes with a cut, which the cut's own box tells.
        if (!alive || refuseAfterCut(cuts, QStringLiteral("Download Firmware")))
            return;
        // The box defaults to No, so only an explicit Yes continues.
        if (answer != QMessageBox::Yes) {
            logLine(QStringLiteral("Download cancelled: the boot image is a stand-in."), LogLevel::Info);
            return;
        }
    }
    // m_downloading is set before anything else. From here on, onPortLost ignores a lost port and
    // cutConnection only closes the port, since the download owns the port's going and coming.
    m_downloading = true;
    m_downloadPort = link()->getPortName();
    // Now, while the box still knows what answered there: the restarting
    // dongle may take its port, and that knowledge, with it.
    m_reconnect->remember(m_downloadPort, m_selectDialog);
    // The whole toolbar, the page tabs and the log panes stay disabled until finishReconnect gives
    // the tab back after a reopened port.
    setDownloadWidgetsEnabled(false);
    // The heartbeat stays off for the whole download. finishReconnect starts it again only when
    // the port was reopened.
    heartBeat()->stop();
    // The chip type passed here is always 0 or 1, as checked above.
    m_downloader->setChipType(deviceType());
    m_downloader->startDownload(path);
}

void MainDongleWidget::onDownloadProgress(int stage, quint32 sent, quint32 total)
{
    // QProgressBar takes int, so a total above INT_MAX is clamped. The value never passes the
    // total. For example, stage 2 with 300 of 1200 sent shows "2 of 2: 25%".
    m_downloadProgress->setRange(0, int(qMin<quint32>(total, INT_MAX)));
    m_downloadProgress->setValue(int(qMin(sent, total)));
    m_downloadProgress->setFormat(QStringLiteral("%1 of 2: %p%").arg(stage));
    m_downloadProgress->show();
}

void MainDongleWidget::on_downLoad_finished()
{
    // Once the reconnect timer runs, isWritingFirmware turns false while m_downloading stays true,
    // so closing the tab now leaves no partly written image.
    m_reconnect->start();
    emit sig_firmwareWritingEnded(true);
}

void MainDongleWidget::on_reConnect()
{
    // This is called on each reconnect tick. Waiting keeps the timer going; any other step ends
    // the wait in finishReconnect.
    const FirmwareReconnect::Step step = m_reconnect->step(ensureSelectDialog());
    if (step != FirmwareReconnect::Step::Waiting)
        finishReconnect(step);
}

bool MainDongleWidget::isWritingFirmware() const
{
    // This is true only from startDownload until on_downLoad_finished starts the reconnect timer.
    return m_downloading && !m_reconnect->timer()->isActive();
}

void MainDongleWidget::finishReconnect(FirmwareReconnect::Step step)
{
    // The timer is stopped and m_downloading cleared before anything is told. A port lost from now
    // on counts as an ordinary cut again.
    m_reconnect->stop();
    m_downloading = false;
    m_downloadProgress->hide();
    if (step == FirmwareReconnect::Step::Reopened) {
        heartBeat()->start();
        setDownloadWidgetsEnabled(true);
        setToolBarEnabled(true);
        return;
    }
    const QString port = m_reconnect->port();
    const QStringList candidates = m_reconnect->candidates();
    QString what;
    QString then = QStringLiteral("Attach it again if it was unplugged, then open its port with \"Select BLE Dongle "
                                  "Target\".");
    // Each step chooses its own log line and message. The Choose step counts as "answers again"
    // only when this dongle's own port is among the candidates.
    if (step == FirmwareReconnect::Step::NoDongle) {
        logLine(QStringLiteral("%1 does not answer as a dongle after the download: nothing was sent to it.").arg(port),
                LogLevel::Error);
        what = QStringLiteral("The firmware download finished, but what is on %1 now does not answer as a dongle: "
                              "nothing was sent to it.")
                   .arg(port);
    } else if (step == FirmwareReconnect::Step::Held) {
        const QString held = CSelectDongleDialog::unavailableLine(m_reconnect->held());
        logLine(QStringLiteral("The dongle's port cannot be opened after the download: %1 Nothing was sent to it.")
                    .arg(held),
                LogLevel::Error);
        what = QStringLiteral("The firmware download finished, but the dongle's port cannot be opened: %1 Nothing "
                              "was sent to it.")
                   .arg(held);
        then = QStringLiteral("Once the port is free, open it with \"Select BLE Dongle Target\".");
    } else if (step == FirmwareReconnect::Step::Choose && candidates.contains(port)) {
        logLine(QStringLiteral("A dongle answers on %1 again after the download.").arg(port), LogLevel::Info);
        what = QStringLiteral("The firmware download finished, and a dongle answers on %1 again.").arg(port);
    } else {
        logLine(QStringLiteral("The dongle did not come back on %1 after the download; open its port with \"Select "
                               "BLE Dongle Target\".")
                    .arg(port),
                LogLevel::Error);
        what = QStringLiteral("The firmware download finished, but the dongle did not come back on %1.").arg(port);
    }
    // Candidates are other ports where a dongle of the same kind answers. None is opened
    // automatically, and the hint here replaces the one chosen above.
    if (!candidates.isEmpty()) {
        const QString ports = candidates.join(QStringLiteral(", "));
        const bool one = candidates.size() == 1;
        logLine((one ? QStringLiteral("A dongle of its kind answers on %1, and nothing tells whether it is this one: "
                                      "it is not opened.")
                     : QStringLiteral("Dongles of its kind answer on %1, and nothing tells which is this one: none is "
                                      "opened."))
                    .arg(ports),
                LogLevel::Warn);
        then = (one ? QStringLiteral("A dongle of its kind answers on %1, and nothing tells whether it is this one: "
                                     "choose it in \"Select BLE Dongle Target\" if it is.")
                    : QStringLiteral("Dongles of its kind answer on %1, and nothing tells which of them it is: choose "
                                     "it in \"Select BLE Dongle Target\"."))
                   .arg(ports);
    }
    // The dongle stayed away: the tab is left as by a cut, which the box below tells.
    forgetDongleAndCloseWindows();
    // Only the select-dongle button stays usable, as after a cut.
    setToolBarEnabled(false);
    ui->toolButton_selectDongle->setEnabled(true);
    // `what`, `then` and `choose` are captured by value because the box runs later from the event
    // loop, maybe after a close question has been answered.
    const bool choose = !candidates.isEmpty();
    tellUnlessClosed([this, what, then, choose] {
        emit showThisDongleTab(m_name);
        const QPointer<MainDongleWidget> alive(this);
        CFlatMessage::information(this, QStringLiteral("Download Firmware"),
                                  what + QLatin1Char('\n') + then);
        // The user chooses among them, as after a cut.
        if (alive && choose && !link()->isOpen() && !ensureSelectDialog()->isVisible()) {
            ensureSelectDialog()->leaveChoiceToUser();
            ensureSelectDialog()->exec();
        }
    });
}

void MainDongleWidget::on_downLoad_failed()
{
    // Clearing these first means a port lost while the failure is told is handled as an ordinary
    // cut.
    m_downloading = false;
    m_downloadProgress->hide();
    const QString port = m_downloadPort;
    CSelectDongleDialog *dialog = ensureSelectDialog();
    // The port the download ran on is closed first, then the box's port list is refreshed to show
    // what remains.
    dialog->disconnectPort(link()->getPortName());
    dialog->on_pb_Refresh_clicked();
    // The dongle left what it ran for its boot loader, or its port went: the
    // tab is left as by a cut, which the download's box tells.
    forgetDongleAndCloseWindows();
    setToolBarEnabled(false);
    ui->toolButton_selectDongle->setEnabled(true);
    // Told from the event loop, not inside the downloader's answer handling.
    const QString reason = m_downloader ? m_downloader->failureReason() : QString();
    const bool lostPort = m_downloader && m_downloader->failedOnLostPort();
    const bool nothingWritten = m_downloader && m_downloader->failedBeforeBootLoader();
    // The signal reports a stop with false, before any box is shown.
    emit sig_firmwareWritingEnded(false);
    tellUnlessClosed([this, reason, lostPort, nothingWritten, port] {
        emit showThisDongleTab(m_name);
        const QString what =
            lostPort ? QStringLiteral("The firmware download stopped: the port %1 was lost.\n%2\n").arg(port, reason)
                     : QStringLiteral("The firmware download failed.\n%1\n").arg(reason);
        // If the boot loader never answered, the image on the dongle was not touched. Otherwise
        // the box warns that it may be partly written.
        const QString state =
            nothingWritten ? QStringLiteral("The boot loader never answered, so nothing was written to the dongle: ")
                           : QStringLiteral("The dongle may hold a partly written image: ");
        const QString again = lostPort ? QStringLiteral("attach it again, open its port with \"Select BLE Dongle "
                                                        "Target\" and download again.")
                                       : QStringLiteral("open its port again with \"Select BLE Dongle Target\" and "
                                                        "download again.");
        CFlatMessage::information(this, QStringLiteral("Download Firmware"),
                                  what + state + again);
    });
}
