/*
 * Tests the two-stage firmware download. The boot loader engine sends a start frame, then
 * 1024-byte flash frames, an end frame and a reset-and-run frame, and waits for a matching answer
 * to each. The downloader runs that engine first on the chip's boot image and then on the user's
 * file. Engine cases drive BootLoaderEngine directly through RecordingListener, feeding hand-made
 * answers at explicit millisecond times, so no timers or ports take part. Link cases put a
 * SimBootLoader behind a LinkRig's simulated dongle and watch the downloader's download-failed and
 * heartbeat-restart signals. Files under test are built with FirmwareFile and written into one
 * temporary directory held by the test object.
 */
#include "bootloaderengine.h"
#include "cdownloadfirmware.h"
#include "firmwarefile.h"
#include "firmwareimage.h"
#include "framebuilder.h"
#include "linkrig.h"
#include "simbehaviour_bootloader.h"
#include "uplinkbatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Log texts the engine and downloader emit on failure and on each finished stage. The tests count
// exact matches in the recorded logs, so these must equal the emitted text character for
// character.
const QString kFailed = QStringLiteral("download firmware failed.");
const QString kSuccess = QStringLiteral("Program firmware success!");
// Long enough for a loaded machine, short enough that the silent cases stay quick.
constexpr int kShortStepMs = 1500;
// Upper bound for every signal wait. Step timeouts of 10 * kWaitMs make sure that only a real
// answer or a port loss, never the watchdog, ends those steps.
constexpr int kWaitMs = 30000;

// Returns an empty array when the path cannot be opened, so a missing image shows up as a size
// mismatch in the comparisons rather than as a crash.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the engine against answers given by hand.
struct RecordingListener : BootLoaderEngine::Listener
{
    void sendBootFrame(const QByteArray &frame) override { frames << frame; }
    void engineLog(const QString &text, int level) override { logs << qMakePair(text, level); }
    void pauseFor(int ms) override { pauses << ms; }
    void flashProgress(quint32 sent, quint32 total) override { progress << qMakePair(sent, total); }
    void stageFinished() override { ++finished; }
    void stageFailed(const QString &reason) override
    {
        ++failed;
        reasons << reason;
    }
    // Defaults to true, so every frame counts as already gone onto the wire and the engine matches
    // answers at once. answersMatchTheirFrame clears it to hold answers back until the script says
    // "left".
    bool lastFrameLeft() const override { return frameLeft; }

    // Command of the last frame sent, read little-endian from bytes 2 and 3 just after the "QK"
    // magic. It needs at least one recorded frame, which startStage supplies with its start frame.
    quint16 lastCommand() const { return qFromLittleEndian<quint16>(frames.last().constData() + 2); }
    // Counts only lines whose text equals the given text, so a line with extra words does not
    // count.
    int logCount(const QString &text) const
    {
        int count = 0;
        for (const auto &line : logs)
            count += line.first == text;
        return count;
    }

    // Everything the engine reported, kept in order, so tests can check the last frame, the last
    // (text, level) log pair or the whole list of pauses.
    QList<QByteArray> frames;
    QList<QPair<QString, int>> logs;
    QList<int> pauses;
    QList<QPair<quint32, quint32>> progress;
    int finished = 0;
    int failed = 0;
    QStringList reasons;
    bool frameLeft = true;
};

// Answers every frame with success until the stage is over.
void runStage(BootLoaderEngine &engine, RecordingListener &listener, const QByteArray &image)
{
    QVERIFY(engine.startStage(image, 0));
    // The guard bounds the loop to 10000 passes, so a stage that never finishes fails the QCOMPARE
    // below instead of hanging. Each pass either resumes a pause or answers the last frame.
    for (int guard = 0; guard < 10000 && listener.finished == 0; ++guard) {
        // During a pause nothing new goes out, so answering would only repeat the previous answer.
        // Resuming at time 0 lets the engine send the frame that follows the pause.
        if (engine.state() == BootLoaderEngine::Paused) {
            engine.resume(0);
            continue;
        }
        // Answers with status 1 to whatever command went out last; the engine takes that as
        // success for the frame it awaits.
        engine.feed(SimBootLoader::answer(listener.lastCommand(), 1), 0);
    }
    QCOMPARE(listener.finished, 1);
}

} // namespace

// Each engine test builds its own listener and engine. Each link test builds its own LinkRig under
// a name no other test uses.
class TestFirmwareDownload : public QObject
{
    Q_OBJECT

private slots:
    void standInImages_data();
    void standInImages();
    void resetAndRunFrameOfChip0();
    void answerAcceptance_data();
    void answerAcceptance();
    void trailerPlacement_data();
    void trailerPlacement();
    void fileCheck_data();
    void fileCheck();
    void bootImageStageFrames();
    void engineWaitsAndTimesOut();
    void answersMatchTheirFrame_data();
    void answersMatchTheirFrame();
    void pauseIgnoresLateAnswers();

    void twoStageDownloadOverTheLink();
    void silentLoaderFailsAfterFiveSeconds();
    void faultyLoaderFails_data();
    void faultyLoaderFails();
    void lostPortEndsTheStage_data();
    void lostPortEndsTheStage();
    void unusableUserFileFailsSecondStage_data();
    void unusableUserFileFailsSecondStage();
    void chipTypeSelectsBootImage();

private:
    // Holds the files written by the file-check and link tests. Rows reuse file names, so each row
    // overwrites the previous file. QTemporaryDir removes the directory and its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

void TestFirmwareDownload::standInImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("checksum");
    // Expected sizes and trailer checksums of the two embedded boot images. Chip 0's 119648 bytes
    // give 117 flash frames and chip 1's 38272 give 38, counts that the frame tests below rely on.
    QTest::newRow("chip 0") << cDownLoadFirmWare::BootImageChip0 << 119648 << quint32(0x00BB65B5);
    QTest::newRow("chip 1") << cDownLoadFirmWare::BootImageChip1 << 38272 << quint32(0x003B54A6);
}

void TestFirmwareDownload::standInImages()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(quint32, checksum);
    // The downloader's constructor makes the embedded images available.
    cDownLoadFirmWare downloader(QString(), nullptr, nullptr);
    const QByteArray image = resourceBytes(path);
    QCOMPARE(image.size(), size);
    // The last 48 bytes are the trailer: the "QK" magic, a 16-bit field of 1, then 32-bit
    // little-endian words read by FirmwareImage::readU32.
    const QByteArray trailer = image.right(48);
    QCOMPARE(trailer.left(2), QByteArray("QK"));
    QCOMPARE(qFromLittleEndian<quint16>(trailer.constData() + 2), quint16(1));
    // Offset 4 holds the number of bytes before the trailer: 119648 - 48 = 119600 for chip 0.
    QCOMPARE(FirmwareImage::readU32(trailer, 4), quint32(size - 48));
    QCOMPARE(FirmwareImage::readU32(trailer, 8), checksum);
    // Offsets 12 and 16 hold the same value, 0x01042000, which is the address bootImageStageFrames
    // sees the first flash frame written to.
    QCOMPARE(FirmwareImage::readU32(trailer, 12), quint32(0x01042000));
    QCOMPARE(FirmwareImage::readU32(trailer, 16), quint32(0x01042000));
    QCOMPARE(FirmwareImage::readU32(trailer, 20), quint32(3));
    QCOMPARE(FirmwareImage::readU32(trailer, 24), quint32(0x744));
    // Bytes 28 to 39 hold a 12-character name with no terminator, and eight zero bytes follow it
    // to the end.
    QCOMPARE(trailer.mid(28, 12), QByteArray("uart_dfu_boo"));
    QCOMPARE(trailer.mid(40), QByteArray(8, '\0'));

    // The trailer checks above run for every build; the body checks below run only when
    // usesStandInBootImages() returns true.
    if (!cDownLoadFirmWare::usesStandInBootImages())
        QSKIP("built with the real boot images");
    // A stand-in says what it is, is printable text and keeps the trailer's sum true.
    const QByteArray body = image.left(size - 48);
    // The trailer's checksum is the plain byte sum of everything before the trailer, as
    // FirmwareImage::byteSum computes it. Every byte must also lie in the printable range 0x20 to
    // 0x7E.
    QCOMPARE(FirmwareImage::byteSum(body), checksum);
    QVERIFY(body.contains("stand-in_boot_image:not_firmware"));
    for (const char byte : body)
        QVERIFY2(quint8(byte) >= 0x20 && quint8(byte) <= 0x7E, "stand-in filler is printable text");
}

void TestFirmwareDownload::resetAndRunFrameOfChip0()
{
    cDownLoadFirmWare downloader(QString(), nullptr, nullptr);
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    runStage(engine, listener, resourceBytes(cDownLoadFirmWare::BootImageChip0));
    // The reset-and-run frame is the last frame of the stage. Its command, right after the magic,
    // is 0x02 little-endian, the same command faultyLoaderFails names reset-and-run.
    const QByteArray expected =
        QByteArray("QK") + FrameBuilder::fromHex("02 00 18 00 30 D3 01 00 B5 65 BB 00 00 20 04 01 00 20 04 01 "
                                                 "03 00 00 00 44 07 00 00 8B 03");
    // Compared as hex text, so a failure prints both frames byte by byte.
    QCOMPARE(FrameBuilder::toHex(listener.frames.last()), FrameBuilder::toHex(expected));
}

void TestFirmwareDownload::answerAcceptance_data()
{
    QTest::addColumn<QByteArray>("answer");
    // accepted, dropped (the step waits on), refused or unreadable (the stage fails)
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("why");     // of an unreadable answer
    // A valid answer to start command 0x23: length 1, status 1, then a 16-bit sum of the command,
    // length and payload bytes, 0x23 + 0x01 + 0x01 = 0x25. The status-0 row keeps its sum right
    // (0x24) and is refused. The wrong-sum row has status 1 with sum 0x24, so it is unreadable.
    const QByteArray good = QByteArray("QK") + FrameBuilder::fromHex("23 00 01 00 01 25 00");
    QTest::newRow("success") << good << "accepted" << QString();
    QTest::newRow("status 0") << QByteArray("QK") + FrameBuilder::fromHex("23 00 01 00 00 24 00") << "refused"
                              << QString();
    QTest::newRow("wrong sum") << QByteArray("QK") + FrameBuilder::fromHex("23 00 01 00 01 24 00") << "unreadable"
                               << "its sum is wrong";
    // A well-formed success for another command, or an answer without the "QK" magic, is dropped.
    // The engine keeps waiting on the start step and sends nothing more.
    QTest::newRow("other command") << SimBootLoader::answer(0x24, 1) << "dropped" << QString();
    QTest::newRow("wrong magic") << QByteArray("QJ") + good.mid(2) << "dropped" << QString();
    QTest::newRow("empty payload") << FrameBuilder::bootFrame(0x23) << "unreadable" << "it has no status";
    // A 2000-byte payload is the largest answer accepted. A 2001-byte payload is unreadable, and
    // the reason names the length.
    QTest::newRow("payload over 2000") << FrameBuilder::bootFrame(0x23, QByteArray(2001, '\1')) << "unreadable"
                                       << "its length 2001 is more than 2000";
    QTest::newRow("payload of 2000") << FrameBuilder::bootFrame(0x23, QByteArray(2000, '\1')) << "accepted"
                                     << QString();
    // The good answer is 9 bytes. Cutting it to 8, or adding one byte to make 10, leaves the
    // declared length 1 at odds with the byte count.
    QTest::newRow("truncated") << good.left(8) << "unreadable" << "its length 1 does not match its 8 bytes";
    QTest::newRow("trailing byte") << good + char(0) << "unreadable" << "its length 1 does not match its 10 bytes";
    // Only the magic and the command are present, with no length field, so the answer is cut short
    // before any length check.
    QTest::newRow("header only") << QByteArray("QK") + FrameBuilder::fromHex("23 00") << "unreadable"
                                 << "it is cut short";
}

void TestFirmwareDownload::answerAcceptance()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QString, why);
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    // A 100-byte body in short form is 148 bytes, so the stage has a single flash frame.
    QVERIFY(engine.startStage(FirmwareFile::shortForm(FirmwareFile::body(100)), 0));
    engine.feed(answer, 10);
    const bool fails = outcome == QLatin1String("refused") || outcome == QLatin1String("unreadable");
    // An accepted start answer moves the engine to the flash step and sends flash frame 1, two
    // frames in all. A dropped answer leaves the start step waiting with one frame. A failure
    // leaves no current step.
    const quint16 step = outcome == QLatin1String("accepted") ? BootLoaderEngine::CmdFlash
                         : outcome == QLatin1String("dropped") ? BootLoaderEngine::CmdStart
                                                               : BootLoaderEngine::NoCommand;
    QCOMPARE(engine.currentStep(), step);
    QCOMPARE(listener.frames.size(), outcome == QLatin1String("accepted") ? 2 : 1);
    QCOMPARE(listener.failed, fails ? 1 : 0);
    // Told at once, by what was wrong, not by the watchdog later.
    if (outcome == QLatin1String("unreadable"))
        QCOMPARE(listener.reasons, QStringList{QStringLiteral("The answer of the boot loader to the start frame was "
                                                              "unreadable: %1.")
                                                   .arg(why)});
}

void TestFirmwareDownload::trailerPlacement_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("trailerDistance"); // 0: none
    QTest::addColumn<QString>("error");
    const QByteArray body = FirmwareFile::body(3000);
    const quint32 longLoad = 0x01200000;
    const quint32 shortLoad = 0x01300000;
    // The short form ends with its 48-byte trailer, so the trailer starts 48 bytes from the end.
    QTest::newRow("short form") << FirmwareFile::shortForm(body, "a", shortLoad) << 48 << QString();
    // In the long form the trailer starts 904 bytes from the end, so 856 bytes follow it.
    QTest::newRow("long form") << FirmwareFile::longForm(body, "a", longLoad) << 904 << QString();
    // Both magics, with the marker: the long form, for address and copy alike.
    QByteArray both = FirmwareFile::longForm(body, "long", longLoad);
    // Overwriting the final 48 bytes of a long-form file with a short-form trailer gives a file
    // with both magics. Because the long form's marker is present, the long form wins.
    both.replace(both.size() - 48, 48, FirmwareFile::trailer(body, shortLoad, "short"));
    QTest::newRow("both magics, marker") << both << 904 << QString();
    // Both magics, no marker: the short form, for address and copy alike.
    QByteArray noMarker = FirmwareFile::longForm(body, "long", longLoad, false);
    // Here the short trailer's sum and length cover the bytes actually before it. Without the
    // marker, the short form is then the one taken.
    noMarker.replace(noMarker.size() - 48, 48,
                     FirmwareFile::trailer(noMarker.left(noMarker.size() - 48), shortLoad, "short"));
    QTest::newRow("both magics, no marker") << noMarker << 48 << QString();
    // Long magic, no marker and no short trailer at the end: neither form applies, so the stage
    // refuses with the format error and sends nothing.
    QTest::newRow("long magic without marker") << FirmwareFile::longForm(body, "a", longLoad, false) << 0
                                               << QStringLiteral("Invalid firmware format!");
    QTest::newRow("no magic") << body << 0 << QStringLiteral("cannot find parttern in firmware file");
    QTest::newRow("shorter than a trailer") << QByteArray("QK") << 0
                                            << QStringLiteral("cannot find parttern in firmware file");
    QTest::newRow("short file, short form") << FirmwareFile::shortForm(FirmwareFile::body(10)) << 48 << QString();
    // The trailer's own length must be the bytes before it.
    QByteArray huge = FirmwareFile::shortForm(body, "a", shortLoad);
    // The trailer's length word sits at its offset 4, which is 44 bytes from the end of the file.
    // Setting it to 0xFFFFFFFF gives a length of 4294967295, which cannot fit the 3000 bytes
    // before the trailer.
    huge.replace(huge.size() - 44, 4, QByteArray(4, '\xFF'));
    QTest::newRow("length 0xFFFFFFFF") << huge << 0
                                       << QStringLiteral("firmware image length 4294967295 does not fit the file "
                                                         "(3000 bytes before its trailer)");
    QByteArray longer = FirmwareFile::longForm(body, "a", longLoad);
    // Five prepended bytes make 3005 bytes before the trailer while the trailer still claims 3000.
    // The length must match exactly, so the file is rejected.
    longer.prepend("extra");
    QTest::newRow("long form, 5 bytes more") << longer << 0
                                             << QStringLiteral("firmware image length 3000 does not fit the file "
                                                               "(3005 bytes before its trailer)");
}

void TestFirmwareDownload::trailerPlacement()
{
    QFETCH(QByteArray, file);
    QFETCH(int, trailerDistance);
    QFETCH(QString, error);
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    QString why;
    QCOMPARE(engine.startStage(file, 0, &why), trailerDistance != 0);
    QCOMPARE(why, error);
    if (!trailerDistance) {
        QVERIFY(listener.frames.isEmpty());
        return;
    }
    // The trailer is the 48 bytes starting trailerDistance bytes from the end. The engine must
    // keep an exact copy and take its load address from it.
    const QByteArray trailer = file.mid(file.size() - trailerDistance, 48);
    QCOMPARE(engine.trailerCopy(), trailer);
    QCOMPARE(engine.loadAddress(), FirmwareImage::loadAddress(trailer));
    // The start frame's payload begins at offset 6, after the magic, command and length. It starts
    // with a zero byte followed by the trailer's first 40 bytes.
    QCOMPARE(listener.frames.first().mid(6, 41), QByteArray(1, '\0') + trailer.left(40));
}

void TestFirmwareDownload::fileCheck_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    const QByteArray body = FirmwareFile::body(2000);
    // checkFirmwareFile returns 0 only when the trailer's name reads "ble_tool_fw" followed by a
    // zero byte, compared case-sensitively. Eleven characters plus the zero fill the 12-byte name
    // field.
    QTest::newRow("name and zero") << FirmwareFile::shortForm(body, "ble_tool_fw") << 0;
    QTest::newRow("twelve characters") << FirmwareFile::shortForm(body, "ble_tool_fwX") << -1;
    QTest::newRow("capitals") << FirmwareFile::shortForm(body, "BLE_TOOL_FW") << -1;
    QTest::newRow("other name") << FirmwareFile::shortForm(body, "uart_dfu_boo") << -1;
    QTest::newRow("long form") << FirmwareFile::longForm(body, "ble_tool_fw") << 0;
    // The name is read where the download takes its trailer from.
    QByteArray mixed = FirmwareFile::longForm(body, "other");
    // The long form's own trailer names "other", and only the final 48 bytes name "ble_tool_fw".
    // The check reads the long form's trailer, so it fails.
    mixed.replace(mixed.size() - 48, 48, FirmwareFile::trailer(body, 0, "ble_tool_fw"));
    QTest::newRow("name only in the trailer not used") << mixed << -1;
    QTest::newRow("long magic without marker") << FirmwareFile::longForm(body, "ble_tool_fw", 0, false) << -1;
    // One prepended byte breaks the rule that the trailer's length equals the number of bytes
    // before it.
    QTest::newRow("length beyond the file") << FirmwareFile::shortForm(body).prepend('x') << -1;
    // 47 bytes cannot hold a 48-byte trailer. The empty file in the next row also returns -1.
    QTest::newRow("shorter than a trailer") << QByteArray(47, 'x') << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestFirmwareDownload::fileCheck()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    // Written to disk because checkFirmwareFile takes a path.
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("check.bin"), file);
    QVERIFY(!path.isEmpty());
    cDownLoadFirmWare downloader(QString(), nullptr, nullptr);
    QCOMPARE(downloader.checkFirmwareFile(path), result);
}

void TestFirmwareDownload::bootImageStageFrames()
{
    cDownLoadFirmWare downloader(QString(), nullptr, nullptr);
    const QByteArray image = resourceBytes(cDownLoadFirmWare::BootImageChip0);
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    runStage(engine, listener, image);

    // start, 117 flash frames (116 full, one of 864), end, reset-and-run
    QCOMPARE(listener.frames.size(), 120);
    // Flash frame i carries image bytes from 1024*i on. 116 * 1024 = 118784, which leaves 119648 -
    // 118784 = 864 bytes for the last frame, so the trailer is flashed along with the rest.
    for (int i = 0; i < 117; ++i) {
        const QByteArray frame = listener.frames.at(1 + i);
        const int count = i < 116 ? 1024 : 864;
        QCOMPARE(qFromLittleEndian<quint16>(frame.constData() + 2), quint16(0x24));
        // Each flash frame is 8 bytes of framing plus 7 payload bytes before the data. The address
        // sits at offset 7 and the data starts at offset 13.
        QCOMPARE(frame.size(), 8 + 7 + count);
        // Addresses climb by 1024 from 0x01042000; for example, the last frame goes to 0x01042000
        // + 118784.
        QCOMPARE(FirmwareImage::readU32(frame, 7), quint32(0x01042000 + 1024 * i));
        QCOMPARE(frame.mid(13, count), image.mid(1024 * i, count));
    }
    const QByteArray end = listener.frames.at(118);
    // The end frame is command 0x25 with length 5. The 32-bit word at offset 7 is the byte sum of
    // the whole image, trailer included.
    QCOMPARE(end.mid(2, 5), FrameBuilder::fromHex("25 00 05 00 00"));
    QCOMPARE(FirmwareImage::readU32(end, 7), FirmwareImage::byteSum(image));
    // Progress ends at the full file size, so the sent count includes the trailer's bytes.
    QCOMPARE(listener.progress.last(), qMakePair(quint32(119648), quint32(119648)));
    // Two pauses per stage, in order: 500 ms after the end answer, then 2000 ms after
    // reset-and-run. These are the values an engine built without pause settings uses.
    QCOMPARE(listener.pauses, (QList<int>{500, 2000}));
    // Once per stage, after the end answer.
    QCOMPARE(listener.logCount(kSuccess), 1);
    // One log line per flash frame.
    QCOMPARE(listener.logCount(QStringLiteral("firmwareProgramFlash")), 117);
    QCOMPARE(listener.failed, 0);
    // After reset-and-run's pause the engine is Idle again, ready for another stage.
    QCOMPARE(engine.state(), BootLoaderEngine::Idle);
}

void TestFirmwareDownload::engineWaitsAndTimesOut()
{
    RecordingListener listener;
    // The second argument is the step timeout, 5000 ms per answer.
    BootLoaderEngine engine(&listener, 5000);
    // A 3000-byte body in short form is 3048 bytes, which makes three flash frames of 1024, 1024
    // and 1000 bytes. The deadline is the start time plus the timeout, 1000 + 5000.
    QVERIFY(engine.startStage(FirmwareFile::shortForm(FirmwareFile::body(3000)), 1000));
    QCOMPARE(engine.deadline(), qint64(6000));
    engine.feed(SimBootLoader::answer(0x23, 1), 1100);
    engine.feed(SimBootLoader::answer(0x24, 1), 1200);
    QCOMPARE(listener.frames.size(), 3);
    // Each accepted answer restarts the deadline from its own time, so the flash answer at 1200
    // moves it to 6200. Frames so far are start, flash 1 and flash 2.
    QCOMPARE(engine.deadline(), qint64(6200));
    // A late start answer is ignored, the step keeps waiting.
    engine.feed(SimBootLoader::answer(0x23, 1), 3000);
    QCOMPARE(listener.frames.size(), 3);
    // Level 1 marks the debug line for an ignored answer, which names the frame still awaited.
    QCOMPARE(listener.logs.last(),
             qMakePair(QStringLiteral("Boot loader answer to command 0x23 ignored while waiting for the answer to "
                                      "flash frame 2 of 3."),
                       1));
    // The deadline is inclusive: time 6199 passes quietly, and 6200 fails the stage.
    engine.checkTime(6199);
    QCOMPARE(listener.failed, 0);
    engine.checkTime(6200);
    QCOMPARE(listener.failed, 1);
    // A failure logs kFailed at level 4 and reports its reason once. The engine returns to Idle
    // with bytesSent cleared, and it ignores later answers and clock checks.
    QCOMPARE(listener.logs.last(), qMakePair(kFailed, 4));
    QCOMPARE(listener.reasons, QStringList{"The boot loader did not answer flash frame 2 of 3 within 5000 ms."});
    QCOMPARE(engine.state(), BootLoaderEngine::Idle);
    QCOMPARE(engine.bytesSent(), quint32(0));
    // Once failed, nothing more happens.
    engine.feed(SimBootLoader::answer(0x24, 1), 6300);
    engine.checkTime(20000);
    QCOMPARE(listener.frames.size(), 3);
    QCOMPARE(listener.failed, 1);
}

void TestFirmwareDownload::answersMatchTheirFrame_data()
{
    QTest::addColumn<QStringList>("script"); // "left" marks the last frame sent as gone; else "CC SS" answers
    QTest::addColumn<int>("framesSent");
    QTest::addColumn<QString>("failure");    // empty: the stage goes on
    QTest::addColumn<int>("ignored");        // DEBUG lines for ignored answers
    // Three flash frames: start, flash 1..3, end, reset-and-run.
    QTest::newRow("repeated answer before the next frame left")
        << QStringList{"left", "23 01", "left", "24 01", "24 01", "left", "24 01"} << 4 << QString() << 1;
    // After the start answer, flash 1 goes out. A second start answer is for another command, so
    // it is ignored with one debug line, and flash 1's answer then sends flash 2.
    QTest::newRow("repeated start answer") << QStringList{"left", "23 01", "23 01", "left", "24 01"} << 3 << QString()
                                           << 1;
    // A status other than 1 for the awaited frame fails the stage at once, and the success that
    // follows changes nothing.
    QTest::newRow("refused flash frame")
        << QStringList{"left", "23 01", "left", "24 01", "left", "24 00", "24 01"} << 3
        << "The boot loader refused flash frame 2 of 3 (status 0)." << 0;
    // The repeated 24 01 arrives before flash 2 has left and is ignored. The later status 2 is
    // then read as flash 2's refusal.
    QTest::newRow("refusal after a repeated answer")
        << QStringList{"left", "23 01", "left", "24 01", "24 01", "left", "24 02"} << 3
        << "The boot loader refused flash frame 2 of 3 (status 2)." << 1;
    // A refusal for a command other than the awaited one still fails the stage, with its own
    // wording, whereas a success for another command would only be ignored.
    QTest::newRow("late refusal of another frame")
        << QStringList{"left", "23 01", "left", "23 00"} << 2
        << "The boot loader refused a frame of command 0x23 (status 0) while waiting for the answer to flash frame "
           "1 of 3."
        << 0;
    // All three flash frames and the end frame go out, five frames in all. After the end answer
    // the engine pauses, and a refusal arriving during that pause still fails it.
    QTest::newRow("refusal during the pause")
        << QStringList{"left", "23 01", "left", "24 01", "left", "24 01", "left", "24 01", "left", "25 01", "25 00"}
        << 5 << "The boot loader refused a frame of command 0x25 (status 0) during the pause after the end frame."
        << 0;
}

void TestFirmwareDownload::answersMatchTheirFrame()
{
    QFETCH(QStringList, script);
    QFETCH(int, framesSent);
    QFETCH(QString, failure);
    QFETCH(int, ignored);
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    // Frames start out as not yet on the wire. An answer that comes before the next "left" is
    // ignored rather than taken as the answer to the newest frame.
    listener.frameLeft = false;
    QVERIFY(engine.startStage(FirmwareFile::shortForm(FirmwareFile::body(3000)), 0));
    for (const QString &step : script) {
        // "left" only sets the flag; it neither sends nor answers anything.
        if (step == QLatin1String("left")) {
            listener.frameLeft = true;
            continue;
        }
        const QByteArray bytes = FrameBuilder::fromHex(step);
        const int sentBefore = listener.frames.size();
        // Every answer is fed at time 0, because these rows check matching, not timing.
        engine.feed(SimBootLoader::answer(quint8(bytes.at(0)), quint8(bytes.at(1))), 0);
        // A newly sent frame does not count as gone until the script says "left" again.
        if (listener.frames.size() != sentBefore)
            listener.frameLeft = false;
    }
    QCOMPARE(listener.frames.size(), framesSent);
    QCOMPARE(listener.failed, failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) {
        QCOMPARE(listener.reasons, QStringList{failure});
        QCOMPARE(listener.logCount(failure), 1);
        QCOMPARE(listener.logCount(kFailed), 1);
        QCOMPARE(engine.state(), BootLoaderEngine::Idle);
    }
    int debugLines = 0;
    for (const auto &line : listener.logs)
        debugLines += line.first.startsWith(QStringLiteral("Boot loader answer to command")) && line.second == 1;
    QCOMPARE(debugLines, ignored);
}

void TestFirmwareDownload::pauseIgnoresLateAnswers()
{
    RecordingListener listener;
    BootLoaderEngine engine(&listener);
    // A 10-byte body gives a single flash frame, so the start, flash and end answers bring the
    // engine to the pause after the end frame.
    QVERIFY(engine.startStage(FirmwareFile::shortForm(FirmwareFile::body(10)), 0));
    engine.feed(SimBootLoader::answer(0x23, 1), 0);
    engine.feed(SimBootLoader::answer(0x24, 1), 0);
    engine.feed(SimBootLoader::answer(0x25, 1), 0);
    QCOMPARE(engine.state(), BootLoaderEngine::Paused);
    const int sent = listener.frames.size();
    // A repeated end answer during the pause must not start reset-and-run twice.
    engine.feed(SimBootLoader::answer(0x25, 1), 10);
    // No deadline runs during a pause: even time 100000 does not fail the stage.
    engine.checkTime(100000);
    QCOMPARE(listener.frames.size(), sent);
    QCOMPARE(listener.failed, 0);
    // Resuming sends reset-and-run once. The second resume, at 700, sends nothing more.
    engine.resume(600);
    QCOMPARE(listener.frames.size(), sent + 1);
    QCOMPARE(engine.currentStep(), quint16(BootLoaderEngine::CmdResetRun));
    engine.resume(700);
    QCOMPARE(listener.frames.size(), sent + 1);
}

void TestFirmwareDownload::twoStageDownloadOverTheLink()
{
    LinkRig rig(QStringLiteral("FirmwareDownload"), 1);
    SimBootLoader loader(rig.dongle);
    QVERIFY(rig.openAndSync());
    const QByteArray userFile = FirmwareFile::longForm(FirmwareFile::body(5000, 3), "ble_tool_fw", 0x01050000);
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("user.bin"), userFile);

    cDownLoadFirmWare downloader(QStringLiteral("dongle"), &rig.link, &rig.logs);
    // Short pauses, 50 ms after the end frame and 100 ms after reset-and-run, keep the two stages
    // quick.
    downloader.setPauses(50, 100);
    // Every answer comes: waited for as long as a loaded machine needs.
    downloader.setStepTimeout(10 * kWaitMs);
    // The heartbeat-restart signal marks a finished download; no download-failed signal may come.
    QSignalSpy finished(&downloader, &cDownLoadFirmWare::sig_heartBeatRestart);
    QSignalSpy failed(&downloader, &cDownLoadFirmWare::sig_downloadFailed);
    QCOMPARE(downloader.checkFirmwareFile(path), 0);
    // Chip type 1 picks BootImageChip1 for the first stage.
    downloader.setChipType(1);
    downloader.startDownload(path);
    QVERIFY(downloader.isRunning());
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(failed.count(), 0);
    // The short wait after the signal lets a second, stray finish signal show up in the count.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);

    QCOMPARE(loader.errors(), QStringList());
    const QList<SimBootLoader::Stage> stages = loader.stages();
    QCOMPARE(stages.size(), 2);
    const QByteArray bootImage = resourceBytes(cDownLoadFirmWare::BootImageChip1);
    QCOMPARE(stages.at(0).flashed, bootImage);
    QCOMPARE(stages.at(0).flashFrames, 38);
    QCOMPARE(stages.at(0).addresses.first(), quint32(0x01042000));
    QVERIFY(stages.at(0).endSumMatches);
    QVERIFY(stages.at(0).ran);
    // Stage 2 flashes the user's file whole, long-form extras and trailer included. Its first
    // address is the load address given to longForm, 0x01050000.
    QCOMPARE(stages.at(1).flashed, userFile);
    QCOMPARE(stages.at(1).flashFrames, (userFile.size() + 1023) / 1024);
    QCOMPARE(stages.at(1).addresses.first(), quint32(0x01050000));
    QVERIFY(stages.at(1).endSumMatches);
    QVERIFY(stages.at(1).ran);
    // Each stage sends three frames besides its flash frames: start, end and reset-and-run.
    QCOMPARE(loader.framesSeen(), 3 + 38 + 3 + stages.at(1).flashFrames);
    QCOMPARE(rig.recorder->count(kSuccess), 2);
    QCOMPARE(rig.recorder->count(kFailed), 0);
    // After the run, currentImagePath() reads chip 0's image again, although chip type 1 was set
    // for this download.
    QCOMPARE(downloader.currentImagePath(), cDownLoadFirmWare::BootImageChip0);
    QVERIFY(!downloader.isRunning());
}

void TestFirmwareDownload::silentLoaderFailsAfterFiveSeconds()
{
    LinkRig rig(QStringLiteral("FirmwareSilent"), 1);
    SimBootLoader loader(rig.dongle);
    loader.setFault(SimBootLoader::Silence);
    QVERIFY(rig.openAndSync());
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("silent.bin"),
                                             FirmwareFile::shortForm(FirmwareFile::body(100)));
    cDownLoadFirmWare downloader(QStringLiteral("dongle"), &rig.link, &rig.logs);
    QSignalSpy failed(&downloader, &cDownLoadFirmWare::sig_downloadFailed);
    QSignalSpy finished(&downloader, &cDownLoadFirmWare::sig_heartBeatRestart);
    // Read on the program's own clock: a clock of the test's, started a
    // fraction of a millisecond apart, may read 4999.
    const qint64 started = uplinkClockMs();
    downloader.startDownload(path);
    QVERIFY(downloader.isRunning());
    QVERIFY(failed.wait(kWaitMs));
    const qint64 waited = uplinkClockMs() - started;
    // Measured from before startDownload, the failure must not come before 5000 ms.
    QVERIFY2(waited >= 5000, qPrintable(QStringLiteral("the step waits its full 5 s, not %1 ms").arg(waited)));
    QCOMPARE(rig.recorder->count(kFailed), 1);
    QCOMPARE(finished.count(), 0);
    // Only the start frame was sent: with no answer to it, nothing followed.
    QCOMPARE(loader.framesSeen(), 1);
}

void TestFirmwareDownload::faultyLoaderFails_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("framesSeen");
    // The boot stage of chip 1 has 38 flash frames.
    QTest::newRow("bad status on start") << int(SimBootLoader::BadStatus) << 0x23 << 1;
    // A wrong sum on the first flash answer fails the stage after the start frame and one flash
    // frame, 2 frames.
    QTest::newRow("wrong sum on flash") << int(SimBootLoader::WrongSum) << 0x24 << 2;
    // A refused end frame comes after the start frame, 38 flash frames and the end frame itself,
    // 40 frames.
    QTest::newRow("bad status on end") << int(SimBootLoader::BadStatus) << 0x25 << 40;
    // Silence on reset-and-run lets all 41 frames out before that step times out.
    QTest::newRow("silent on reset-and-run") << int(SimBootLoader::Silence) << 0x02 << 41;
}

void TestFirmwareDownload::faultyLoaderFails()
{
    QFETCH(int, fault);
    QFETCH(int, command);
    QFETCH(int, framesSeen);
    LinkRig rig(QStringLiteral("FirmwareFault"), 1);
    SimBootLoader loader(rig.dongle);
    loader.setFault(SimBootLoader::Fault(fault), quint16(command));
    QVERIFY(rig.openAndSync());
    // Every answer that comes is waited for as long as a loaded machine
    // needs; only the step the boot loader keeps silent on waits briefly: the
    // wait is cut once the frame before it (the end frame) is on the wire.
    cDownLoadFirmWare downloader(QStringLiteral("dongle"), &rig.link, &rig.logs, nullptr, 10 * kWaitMs);
    // Only the Silence row uses command 0x02. When the end frame reaches the dongle, seen as id
    // "QK@0025", the step timeout drops to 1500 ms, so the silent reset-and-run step fails well
    // within kWaitMs.
    if (fault == SimBootLoader::Silence) {
        QCOMPARE(command, 0x02);
        connect(&rig.dongle, &SimulatedDongle::frameReceived, &downloader, [&downloader](const QByteArray &frame) {
            if (SimulatedDongle::downlinkId(frame) == QLatin1String("QK@0025"))
                downloader.setStepTimeout(kShortStepMs);
        });
    }
    downloader.setPauses(10, 10);
    QSignalSpy failed(&downloader, &cDownLoadFirmWare::sig_downloadFailed);
    QSignalSpy finished(&downloader, &cDownLoadFirmWare::sig_heartBeatRestart);
    downloader.setChipType(1);
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("fault.bin"),
                                             FirmwareFile::shortForm(FirmwareFile::body(100)));
    downloader.startDownload(path);
    QVERIFY(downloader.isRunning());
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rig.recorder->count(kFailed), 1);
    QCOMPARE(loader.framesSeen(), framesSeen);
    QVERIFY(!downloader.isRunning());
}

void TestFirmwareDownload::lostPortEndsTheStage_data()
{
    QTest::addColumn<int>("command");    // the dongle vanishes once it has answered this frame
    QTest::addColumn<int>("occurrence"); // of the frame over the whole download
    QTest::addColumn<QString>("reason"); // a pattern; empty: the download ends as it should
    // The boot stage of chip 1 has 38 flash frames.
    // The dongle vanishes a moment after its answer, as the frames go on; a
    // read or the next frame's write notices it first.
    QTest::newRow("boot image, flash frame 2")
        << 0x24 << 2
        << "stage 1 of 2 \\(boot image\\): The port %1 was lost \\((read|write): [^)]+\\) while waiting for the "
           "answer to flash frame \\d+ of 38\\.";
    QTest::newRow("user file, end frame")
        << 0x25 << 2
        << "stage 2 of 2 \\(%2\\): The port %1 was lost \\((read|write): [^)]+\\) during the pause after the end "
           "frame\\.";
    // The new firmware restarts the dongle, which takes its port with it.
    QTest::newRow("after the last reset-and-run") << 0x02 << 2 << QString();
}

void TestFirmwareDownload::lostPortEndsTheStage()
{
    QFETCH(int, command);
    QFETCH(int, occurrence);
    QFETCH(QString, reason);
    LinkRig rig(QStringLiteral("FirmwarePortLost"), 1);
    SimBootLoader loader(rig.dongle);
    // The simulated dongle disappears after answering the given occurrence of that command,
    // counted over both stages.
    loader.vanishAfter(quint16(command), occurrence);
    QVERIFY(rig.openAndSync());
    const QString port = rig.dongle.portPath();
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("lost.bin"),
                                             FirmwareFile::shortForm(FirmwareFile::body(3000)));
    // No watchdog can end the stage within the wait.
    cDownLoadFirmWare downloader(QStringLiteral("dongle"), &rig.link, &rig.logs, nullptr, 10 * kWaitMs);
    // The boot image's pauses are short. The user's file's are long enough for
    // a loaded machine to notice the loss within them: a loss after its end
    // frame ends that pause; the last restart's pause runs its time.
    downloader.setPauses(500, 2000);
    // Counts start frames across the download; the second one opens the user file's stage.
    int starts = 0;
    connect(&rig.dongle, &SimulatedDongle::frameReceived, &downloader,
            [&downloader, &starts, command](const QByteArray &frame) {
                // For the end-frame row, the pause after the end frame becomes 300 s, so only the
                // port loss can end it in time. Other rows keep 500 ms there. In every row the
                // pause after reset-and-run grows to 5000 ms.
                if (SimulatedDongle::downlinkId(frame) == QLatin1String("QK@0023") && ++starts == 2)
                    downloader.setPauses(command == 0x25 ? 10 * kWaitMs : 500, 5000);
            });
    downloader.setChipType(1);
    QSignalSpy failed(&downloader, &cDownLoadFirmWare::sig_downloadFailed);
    QSignalSpy finished(&downloader, &cDownLoadFirmWare::sig_heartBeatRestart);
    downloader.startDownload(path);
    // An empty reason marks the normal-end row. Losing the port after the last reset-and-run
    // counts as the dongle restarting: it is logged once and is not a failure.
    if (reason.isEmpty()) {
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(rig.recorder->count(kFailed), 0);
        QCOMPARE(rig.recorder->texts().filter(QStringLiteral("went away as the dongle restarted")).size(), 1);
        return;
    }
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(finished.count(), 0);
    QVERIFY(downloader.failedOnLostPort());
    // The pattern's %1 and %2 are filled with the escaped port and file path, and the whole
    // failure reason must match it.
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(reason.arg(QRegularExpression::escape(port), QRegularExpression::escape(path))));
    QVERIFY2(expected.match(downloader.failureReason()).hasMatch(), qPrintable(downloader.failureReason()));
    QCOMPARE(rig.recorder->count(kFailed), 1);
    QVERIFY(!downloader.isRunning());
}

void TestFirmwareDownload::unusableUserFileFailsSecondStage_data()
{
    QTest::addColumn<QByteArray>("replacement"); // empty: the file is removed
    QTest::addColumn<QString>("log");
    QTest::newRow("removed") << QByteArray() << QStringLiteral("download firmware not exsit");
    QTest::newRow("trailer gone") << FirmwareFile::body(3000)
                                  << QStringLiteral("cannot find parttern in firmware file");
}

void TestFirmwareDownload::unusableUserFileFailsSecondStage()
{
    QFETCH(QByteArray, replacement);
    QFETCH(QString, log);
    LinkRig rig(QStringLiteral("FirmwareUserGone"), 1);
    SimBootLoader loader(rig.dongle);
    QVERIFY(rig.openAndSync());
    const QString path = FirmwareFile::write(m_dir.path(), QStringLiteral("gone.bin"),
                                             FirmwareFile::shortForm(FirmwareFile::body(100)));
    // The fifth argument sets a 300 s step timeout, so the watchdog does not end the second stage
    // before the file problem does.
    cDownLoadFirmWare downloader(QStringLiteral("dongle"), &rig.link, &rig.logs, nullptr, 10 * kWaitMs);
    downloader.setPauses(10, 10);
    downloader.setChipType(1);
    QSignalSpy failed(&downloader, &cDownLoadFirmWare::sig_downloadFailed);
    QSignalSpy finished(&downloader, &cDownLoadFirmWare::sig_heartBeatRestart);
    downloader.startDownload(path);
    QVERIFY(downloader.isRunning());
    // The file changes while the boot image goes out.
    if (replacement.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        QCOMPARE(FirmwareFile::write(m_dir.path(), QStringLiteral("gone.bin"), replacement), path);
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rig.recorder->count(log), 1);
    // Only the boot image's stage reached the loader; the second stage failed on the file.
    QCOMPARE(loader.stages().size(), 1);
}

void TestFirmwareDownload::chipTypeSelectsBootImage()
{
    cDownLoadFirmWare downloader(QString(), nullptr, nullptr);
    QCOMPARE(downloader.currentImagePath(), cDownLoadFirmWare::BootImageChip0);
    downloader.setChipType(1);
    QCOMPARE(downloader.currentImagePath(), cDownLoadFirmWare::BootImageChip1);
    // Values other than 0 and 1 leave the previous choice in place, so chip 1's image stays
    // selected until 0 is set.
    downloader.setChipType(2);
    downloader.setChipType(-1);
    QCOMPARE(downloader.currentImagePath(), cDownLoadFirmWare::BootImageChip1);
    downloader.setChipType(0);
    QCOMPARE(downloader.currentImagePath(), cDownLoadFirmWare::BootImageChip0);
}

QTEST_MAIN(TestFirmwareDownload)
#include "tst_firmwaredownload.moc"
