/*
 * Runs the two-stage dongle download around BootLoaderEngine. startDownload loads the chip's boot
 * image and hands it to the engine, and the engine's stageFinished callback then loads the user's
 * file the same way. Frames go out through the link, and answers come back through
 * onRcvDownLoadMsg. After every call into the engine, armWatchdog copies the engine's deadline
 * onto the HeardTimer, or stops it while nothing is awaited. Failures before a stage's first frame
 * go through failStage; failures the engine reports go through stageFailed, which also records
 * whether the port was lost and whether the boot loader ever answered.
 */
#include "cdownloadfirmware.h"

#include "cmsg.h"
#include "firmwareimage.h"
#include "logger.h"
#include "logmanager.h"
#include "regularfile.h"
#include "uplinkbatch.h"

#include <QFile>
#include <QFileInfo>

// Q_INIT_RESOURCE must be used from the global namespace.
static void initFirmwareResources()
{
    Q_INIT_RESOURCE(firmware);
}

const QString cDownLoadFirmWare::BootImageChip0 =
    QStringLiteral(":/firmware/resources/firmware/uart_dfu_boot_fw_c1.bin");
const QString cDownLoadFirmWare::BootImageChip1 =
    QStringLiteral(":/firmware/resources/firmware/uart_dfu_boot_fw_c4.bin");

namespace {
// Log texts for a missing or unreadable file; the reason stored for the user comes from the file
// helper instead.
const char kNotExist[] = "download firmware not exsit";
const char kOpenFailed[] = "open download firmware failed";
// The name a user file's trailer must carry for checkFirmwareFile to accept it.
const char kUserFirmwareName[] = "ble_tool_fw";

enum class LoadResult { Loaded, Missing, Unreadable, TooLarge };

// Only regular files are read, and opening one never waits (a FIFO would).
LoadResult loadFile(const QString &path, QByteArray *bytes, QString *reason, qint64 tailOnly = -1)
{
    QFile file;
    switch (Platform::openRegularFile(file, path, reason)) {
    case Platform::RegularFileResult::Opened:
        break;
    case Platform::RegularFileResult::Missing:
        return LoadResult::Missing;
    case Platform::RegularFileResult::NotRegular:
    case Platform::RegularFileResult::Unreadable:
        return LoadResult::Unreadable;
    }
    // A tail load reads the last tailOnly bytes, or the whole file when it is shorter because the
    // seek position is clamped to 0. It skips the size limit, so checkFirmwareFile checks size
    // itself.
    if (tailOnly >= 0) {
        file.seek(qMax<qint64>(0, file.size() - tailOnly));
        *bytes = file.readAll();
        return LoadResult::Loaded;
    }
    // Checked before readAll, so an oversized file is never read into memory.
    if (file.size() > cDownLoadFirmWare::MaxImageSize) {
        *reason = QStringLiteral("it is larger than %1 bytes").arg(cDownLoadFirmWare::MaxImageSize);
        return LoadResult::TooLarge;
    }
    *bytes = file.readAll();
    return LoadResult::Loaded;
}
} // namespace

// The engine gets this object as its listener, and the watchdog is built on the link whose heard
// time onWatchdog reads back.
cDownLoadFirmWare::cDownLoadFirmWare(const QString &dongleName, CMsg *link, LogManager *logger, QObject *parent,
                                     int stepTimeoutMs)
    : FirmwareLoader(parent)
    , m_link(link)
    , m_logger(logger)
    , m_imagePath(BootImageChip0)
    , m_engine(this, stepTimeoutMs)
    , m_watchdog(link)
{
    Q_UNUSED(dongleName)
    initFirmwareResources();
    // Single-shot: each pause the engine asks for fires onPauseOver once.
    m_pause.setSingleShot(true);
    connect(&m_watchdog, &HeardTimer::timeout, this, &cDownLoadFirmWare::onWatchdog);
    connect(&m_pause, &QTimer::timeout, this, &cDownLoadFirmWare::onPauseOver);
    if (m_link) {
        m_link->router().subscribe(UplinkRouter::Rank::TestMode, &CMsg::sig_rcvDownLoadMsg, this,
                                   &cDownLoadFirmWare::onRcvDownLoadMsg);
        connect(m_link, &CMsg::sig_portLost, this, &cDownLoadFirmWare::onPortLost);
        // Closed under the download: the port went away (its removal was noticed first).
        connect(m_link, &CMsg::sig_portClosed, this, &cDownLoadFirmWare::onPortClosed);
    }
}

cDownLoadFirmWare::~cDownLoadFirmWare() = default;

bool cDownLoadFirmWare::usesStandInBootImages()
{
#ifdef VANTORA_STANDIN_BOOT_IMAGES
    return true;
#else
    return false;
#endif
}

void cDownLoadFirmWare::log(const QString &text, int level) const
{
    if (m_logger)
        m_logger->log(text, level);
}

// Reads only the file's last LongFormDistance bytes for the trailer. Any refusal stores "path:
// reason." as the failure reason and returns -1.
int cDownLoadFirmWare::checkFirmwareFile(const QString &path)
{
    const auto refuse = [this, &path](const QString &reason) {
        setFailureReason(QStringLiteral("%1: %2.").arg(path, reason));
        return -1;
    };
    QByteArray tail;
    QString reason;
    switch (loadFile(path, &tail, &reason, FirmwareImage::LongFormDistance)) {
    case LoadResult::Missing:
        log(QString::fromLatin1(kNotExist), LogLevel::Error);
        return refuse(reason);
    case LoadResult::Unreadable:
        log(QString::fromLatin1(kOpenFailed), LogLevel::Error);
        return refuse(reason);
    case LoadResult::Loaded:
    case LoadResult::TooLarge:
        break;
    }
    // The tail load never reports TooLarge, so the size comes from the file's info here and is
    // passed to trailer() along with the tail.
    const qint64 size = QFileInfo(path).size();
    if (size > MaxImageSize)
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(MaxImageSize));
    // The name is read from the trailer the download itself will use.
    const QByteArray trailer = FirmwareImage::trailer(tail, size, &reason);
    if (trailer.isEmpty())
        return refuse(reason);
    if (FirmwareImage::name(trailer) != kUserFirmwareName)
        return refuse(QStringLiteral("it is not firmware for this dongle (its name is not \"%1\")")
                          .arg(QString::fromLatin1(kUserFirmwareName)));
    return 0;
}

// Any other type leaves the current boot image as it is.
void cDownLoadFirmWare::setChipType(int type)
{
    if (type == 0)
        m_imagePath = BootImageChip0;
    else if (type == 1)
        m_imagePath = BootImageChip1;
}

// The port name is saved now because the link forgets it once closed, and onPortClosed still needs
// it. The flags are reset so an earlier run's loss or answers do not colour this run's failure
// report.
void cDownLoadFirmWare::startDownload(const QString &userPath)
{
    m_userPath = userPath;
    m_portLost = false;
    m_bootLoaderHeard = false;
    m_port = m_link ? m_link->getPortName() : QString();
    m_stage = BootStage;
    startStage(m_imagePath);
}

// Returns -1 after failStage when the file cannot be loaded or the engine finds no usable trailer;
// nothing was sent then. On success the start frame is out and the watchdog is armed for its
// answer.
int cDownLoadFirmWare::startStage(const QString &path)
{
    QByteArray image;
    QString reason;
    switch (loadFile(path, &image, &reason)) {
    case LoadResult::Missing:
        log(QString::fromLatin1(kNotExist), LogLevel::Error);
        failStage(reason);
        return -1;
    case LoadResult::Unreadable:
        log(QString::fromLatin1(kOpenFailed), LogLevel::Error);
        failStage(reason);
        return -1;
    case LoadResult::TooLarge:
        log(QStringLiteral("download firmware is larger than %1 bytes").arg(MaxImageSize), LogLevel::Error);
        failStage(reason);
        return -1;
    case LoadResult::Loaded:
        break;
    }
    if (!m_engine.startStage(image, uplinkClockMs(), &reason)) {
        log(reason, LogLevel::Error);
        failStage(reason);
        return -1;
    }
    armWatchdog();
    return 0;
}

void cDownLoadFirmWare::failStage(const QString &reason)
{
    m_watchdog.stop();
    m_pause.stop();
    // Names the image of the stage that failed: the boot image resource or the user's file.
    setFailureReason(QStringLiteral("%1: %2.").arg(m_stage == BootStage ? m_imagePath : m_userPath, reason));
    // Nothing reached the dongle before the boot stage; once the boot image
    // runs, the dongle is in its boot loader and the download has failed.
    if (m_stage == BootStage)
        emit sig_heartBeatRestart();
    else
        emit sig_downloadFailed();
}

// deadline() is -1 outside Awaiting, during a pause or after the stage ended, so the watchdog
// stops instead of firing on a stale time.
void cDownLoadFirmWare::armWatchdog()
{
    const qint64 deadline = m_engine.deadline();
    if (deadline < 0) {
        m_watchdog.stop();
        return;
    }
    m_watchdog.startAt(deadline);
}

void cDownLoadFirmWare::onRcvDownLoadMsg(QByteArray frame)
{
    // Only answers that arrive during a download count toward m_bootLoaderHeard, which stageFailed
    // reports.
    if (isRunning())
        m_bootLoaderHeard = true;
    m_engine.feed(frame, uplinkClockMs());
    // feed may move on to the next frame, start a pause or end the stage, so the watchdog follows
    // the engine's new deadline.
    armWatchdog();
}

void cDownLoadFirmWare::onPortLost(const QString &port, const QString &reason)
{
    if (!isRunning())
        return;
    // The new firmware runs: a dongle on USB restarts with its port, and the
    // tab waits for it to come back.
    if (m_stage == UserStage && m_engine.isRestarting()) {
        log(QStringLiteral("The port %1 went away as the dongle restarted (%2).").arg(port, reason), LogLevel::Info);
        return;
    }
    // Both timers stop before linkLost, so neither reaches the engine after the stage has failed.
    // linkLost reports through stageFailed, which reads m_portLost.
    m_portLost = true;
    m_watchdog.stop();
    m_pause.stop();
    m_engine.linkLost(QStringLiteral("The port %1 was lost (%2)").arg(port, reason));
}

void cDownLoadFirmWare::onPortClosed()
{
    // Uses m_port, saved by startDownload, since the link no longer knows the name once closed.
    onPortLost(m_port, QStringLiteral("it was closed"));
}

void cDownLoadFirmWare::onWatchdog()
{
    // The engine gets the time the link has been heard up to, not the wall clock, so a step fails
    // only once the link is heard past its deadline. If it has not been, armWatchdog restarts the
    // timer for the same deadline.
    m_engine.checkTime(m_watchdog.heardUpToMs());
    armWatchdog();
}

void cDownLoadFirmWare::onPauseOver()
{
    // Arms the watchdog for the frame the pause led to, or leaves it stopped when the stage ended.
    m_engine.resume(uplinkClockMs());
    armWatchdog();
}

void cDownLoadFirmWare::sendBootFrame(const QByteArray &frame)
{
    // Without a link the frame is dropped, and lastFrameLeft then reports true.
    if (!m_link)
        return;
    m_link->sendRawMsg(frame);
    // Remembered so lastFrameLeft can ask the link whether this very frame has left yet.
    m_lastFrame = m_link->lastQueuedFrame();
}

bool cDownLoadFirmWare::lastFrameLeft() const
{
    return !m_link || m_link->hasLeft(m_lastFrame);
}

void cDownLoadFirmWare::engineLog(const QString &text, int level)
{
    log(text, level);
}

void cDownLoadFirmWare::pauseFor(int ms)
{
    // Nothing is awaited during a pause; isRunning stays true while m_pause is active.
    m_watchdog.stop();
    m_pause.start(ms);
}

void cDownLoadFirmWare::flashProgress(quint32 sent, quint32 total)
{
    // Stage 1 is the boot image, stage 2 the user file.
    emit sig_progress(m_stage == BootStage ? 1 : 2, sent, total);
}

void cDownLoadFirmWare::stageFinished()
{
    // The boot image now runs, so the user file is loaded and started at once. A load or trailer
    // failure there goes through failStage, which reports a failed download for this stage.
    if (m_stage == BootStage) {
        m_stage = UserStage;
        startStage(m_userPath);
        return;
    }
    // After success the chip 0 boot image is chosen again, so a later chip 1 download needs
    // setChipType first.
    m_imagePath = BootImageChip0;
    emit sig_heartBeatRestart();
}

void cDownLoadFirmWare::stageFailed(const QString &reason)
{
    m_watchdog.stop();
    m_pause.stop();
    // The last two arguments tell whether the port was lost and whether the boot loader never
    // answered.
    setFailureReason(QStringLiteral("stage %1 of 2 (%2): %3")
                         .arg(m_stage == BootStage ? 1 : 2)
                         .arg(m_stage == BootStage ? QStringLiteral("boot image") : m_userPath, reason),
                     m_portLost, !m_bootLoaderHeard);
    // Unlike failStage, an engine failure in either stage ends as a failed download.
    emit sig_downloadFailed();
}
