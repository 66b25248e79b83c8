#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LinePacer;
class QSocketNotifier;
class QTimer;

// A dongle on the master side of a pseudo-terminal, for tests and for trying
// the program by hand. The program opens portPath() like any serial port.
//
// Downlink bytes are cut into frames (0xAA frames with their 8-bit checksum,
// "QK" boot-loader frames with their 16-bit sum), recorded with their arrival
// time and answered from a table keyed by downlink ID:
//   "LL@OO"   layer and opcode as two upper-case hex digits each ("01@84");
//   "QK@CCCC" a boot-loader frame by its 16-bit command ("QK@0023").
// A row is a function from the received frame (checksum included) to the
// frames to send back; the dongle appends each answer's checksum (8-bit, or
// the 16-bit sum for a "QK" answer). Without a row the default responder
// answers: every 0xAA command gets "BB layer opcode 01 00 00", "Reset" gets
// that and the reset event, the port probe gets a probe reply; boot-loader
// frames get no answer.
//
// Later areas teach it their answers from their own simbehaviour_<area>.cpp:
//   void installScanBehaviour(SimulatedDongle &dongle) { dongle.setResponder(...); }
//   static const bool registered = SimulatedDongle::registerBehaviour("scan", installScanBehaviour);
// Tests call the install function they need; the standalone program installs
// every registered one.
class SimulatedDongle : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<QList<QByteArray>(const QByteArray &frame)>;
    using Installer = std::function<void(SimulatedDongle &dongle)>;

    struct ReceivedFrame
    {
        QByteArray bytes;  // as on the wire, checksum included
        QString id;        // "LL@OO" or "QK@CCCC"
        qint64 atMs = 0;   // arrival, milliseconds since the dongle was made
    };

    explicit SimulatedDongle(QObject *parent = nullptr);
    ~SimulatedDongle() override;

    bool isValid() const { return m_master >= 0 || m_vanished; }
    QString portPath() const { return m_portPath; }
    // For writers outside the event loop (benchmarks); -1 once vanished.
    int masterFd() const { return m_master; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // --- the answer table ---
    static QString downlinkId(const QByteArray &frame);
    void setResponder(const QString &id, Responder responder);
    void removeResponder(const QString &id);
    bool hasResponder(const QString &id) const { return m_responders.contains(id); }
    // The row of `id`, to put back after a test replaced it; empty without one.
    Responder responder(const QString &id) const { return m_responders.value(id.toUpper()); }
    // Answers frames without a row; replaces the built-in default.
    void setDefaultResponder(Responder responder);
    // The built-in default for a frame, for rows that add to it.
    static QList<QByteArray> defaultAnswer(const QByteArray &frame);
    // "BB layer opcode 01 00 status" for a received 0xAA frame (no checksum).
    static QByteArray acknowledgement(const QByteArray &frame, quint8 status = 0);
    // Answers are sent this long after the frame arrived (0: at once).
    void setResponseDelay(int ms) { m_responseDelayMs = ms; }
    // A silent dongle records frames but answers nothing by itself.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }

    // --- faults, per downlink ID, until cleared; they act on whatever the
    // row or the default responder answers ---
    // Which frames of the ID a fault takes: every one, only those whose byte
    // at catalogue index `index` (wire byte index + 1) is `value` (the
    // connection index of a command, say), and at most `count` of them.
    struct Which
    {
        int index = -1;
        quint8 value = 0;
        int count = -1; // -1: no limit
        static Which every() { return {}; }
        static Which byteAt(int index, quint8 value, int count = -1) { return {index, value, count}; }
        static Which first(int count) { return {-1, 0, count}; }
    };
    // The command is lost on the line: it is recorded as it came, but the
    // dongle never takes it, so nothing of it takes place and nothing answers it.
    void loseCommand(const QString &id, const Which &which = Which::every());
    // Answers only "BB layer opcode 01 00 status": the dongle refuses the
    // command, and its row is not asked (nothing of the command takes place).
    void refuse(const QString &id, quint8 status, const Which &which = Which::every());
    // Sends the acknowledgement and drops every result or event the command
    // would bring (a "QK" frame gets nothing at all).
    void withholdResult(const QString &id, const Which &which = Which::every());
    // The command takes place and its results come, but its acknowledgement
    // is lost on the way.
    void dropAcknowledgement(const QString &id, const Which &which = Which::every());
    // The dongle holds the acknowledgement back, and, answering in order,
    // everything it would answer after it, until releaseHeld().
    void holdAcknowledgement(const QString &id, const Which &which = Which::every());
    // The dongle is slow with this command alone: its acknowledgement, and
    // what it answers after it for the command, wait until releaseHeld()
    // while every other command (the heartbeat too) is answered at once.
    // Later commands of the same ID wait behind it, as the dongle answers one
    // ID in order.
    void holdAcknowledgementAside(const QString &id, const Which &which = Which::every());
    // The same, sent `ms` after the rest of the answer instead of on release.
    void delayAcknowledgement(const QString &id, int ms, const Which &which = Which::every());
    void releaseHeld();
    bool isHolding() const { return m_holding || !m_heldAside.isEmpty(); }
    // The dongle answers this command only when the test says so
    // (sendLateAnswers), as a dongle whose answer comes after the program has
    // given the command up: its acknowledgement and what it answers after it
    // are kept, while every other command, of its ID too, is answered at once.
    void answerLate(const QString &id, const Which &which = Which::every());
    // The dongle acknowledges this command at once but keeps the results and
    // events it brings, as answerLate keeps them.
    void answerResultsLate(const QString &id, const Which &which = Which::every());
    // Sends what answerLate kept, in the order it was kept, and forgets it.
    void sendLateAnswers();
    int lateAnswers() const { return m_late.size(); }
    // What answerLate kept, as bytes on the wire, and forgets it: for a test
    // that sends them itself with sendBlocking, while the window is stuck.
    QByteArray takeLateAnswers();
    // `ms` after a frame of `id` is answered, sends what `later` makes of that
    // frame: a peer lost in the middle of an exchange, a late second answer.
    void sendLater(const QString &id, int ms, Responder later);
    // The command's results and events come twice, as from a far side that
    // lost our answer and sent again: the copies right behind the first ones,
    // or, when `late`, kept until sendRepeats() (a repeat that comes after
    // the user has gone on).
    void repeatResults(const QString &id, bool late = false, const Which &which = Which::every());
    // Sends the copies that late repeats keep, and forgets them.
    void sendRepeats();
    int keptRepeats() const { return m_repeats.size(); }
    void clearFault(const QString &id);
    void clearFaults();

    // --- behaviours of later areas ---
    static bool registerBehaviour(const QString &name, Installer installer);
    static QStringList registeredBehaviours();
    void installRegisteredBehaviours();

    // --- the uplink ---
    // Appends the checksum ("QK" frames: the 16-bit sum) and sends.
    void sendUplink(const QByteArray &frameWithoutChecksum);
    void sendUplinks(const QList<QByteArray> &framesWithoutChecksum);
    // Sends bytes exactly as given: finished frames, garbage, pieces.
    void sendRaw(const QByteArray &bytes);
    void sendResetEvent();
    void sendDongleLog(const QByteArray &text, quint8 layer = 0);
    // A dongle that stops reading lets the pseudo-terminal fill up, so the
    // program's writes are taken only in part.
    void setReading(bool reading);
    bool isReading() const { return m_reading; }
    // Line rate: what the dongle reads and writes moves at 460800 baud 8N1
    // (46,080 bytes/s each way), as over a real serial line; a frame is
    // handled once its last byte has crossed. Off: as fast as the terminal.
    void setLineRate(bool on);
    bool isLineRate() const { return m_readPacer != nullptr; }
    // At line rate: what crosses the line while the terminal takes nothing
    // more (no program reads the port) is lost, as a serial adapter loses it,
    // instead of waiting. A dongle left streaming then holds no backlog.
    void setUnreadIsLost(bool lost) { m_unreadIsLost = lost; }
    qint64 lostBytes() const { return m_lostBytes; }
    // Closes the master: the device and its path are gone. Its number is
    // not given to another pseudo-terminal while this object lives.
    void vanish();
    // Vanishes once the program has read everything sent to it (a hang-up
    // throws away what it has not read yet), or after about waitMs.
    void vanishOnceRead(int waitMs = 2000);
    bool hasVanished() const { return m_vanished; }
    // Bytes handed to sendRaw/sendUplink that the pseudo-terminal has not taken yet.
    int pendingUplinkBytes() const { return m_out.size(); }
    // Bytes the terminal took that the program has not read off its port yet.
    int unreadByProgram() const;
    // Sends bytes exactly as given, waiting while the terminal is full
    // without running the event loop: a dongle that goes on sending while
    // the window is stuck; as fast as the terminal takes them, also at line
    // rate. False when the terminal took nothing for timeoutMs.
    bool sendBlocking(const QByteArray &bytes, int timeoutMs = 30000);
    // Bytes the pseudo-terminal took from the dongle, and the dongle read from it.
    qint64 uplinkBytesWritten() const { return m_bytesWritten; }
    qint64 downlinkBytesRead() const { return m_bytesRead; }

    // --- what arrived ---
    QList<ReceivedFrame> receivedFrames() const { return m_received; }
    QList<QByteArray> receivedBytes() const;
    // The frames of one downlink ID, in arrival order.
    QList<QByteArray> receivedBytesOf(const QString &id) const;
    QStringList receivedIds() const;
    int receivedCount() const { return m_received.size(); }
    void clearReceived();
    // Bytes that were not part of a good frame (garbage, bad checksums).
    QByteArray discardedBytes() const { return m_discarded; }
    int badChecksumCount() const { return m_badChecksums; }
    // Runs the event loop until `count` frames have arrived in total.
    bool waitForFrames(int count, int timeoutMs = 30000);

signals:
    void frameReceived(const QByteArray &frame);

private:
    void onReadable();
    void onWritable();
    void cutFrames();
    void handleFrame(const QByteArray &frame);
    // Sends, or keeps behind a held acknowledgement; `hold` starts holding.
    void answer(const QList<QByteArray> &frames, bool hold = false);
    // The answer to a frame of `id`: kept aside when `aside` says so or
    // answers of its ID are kept aside already, else as answer() does.
    void answerFrameOf(const QString &id, const QList<QByteArray> &frames, bool hold, bool aside, int asideMs);
    void releaseAside(const QString &id);
    void flushOut();
    void closeMaster();
    void closeAll();
    void vanishWhenRead(int waitMs);
    void pace();

    int m_master = -1;
    int m_slaveKeeper = -1;
    QString m_portPath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QElapsedTimer m_clock;
    QByteArray m_in;
    QByteArray m_out;
    QByteArray m_discarded;
    int m_badChecksums = 0;
    QList<ReceivedFrame> m_received;
    QHash<QString, Responder> m_responders;
    Responder m_defaultResponder;
    enum class AcknowledgementFate { Sent, Dropped, Held, HeldAside, Late };
    enum class Repeat { None, Now, Late };
    struct Fault
    {
        int refuseStatus = -1;
        bool lost = false;
        bool withhold = false;
        bool lateResults = false;
        AcknowledgementFate acknowledgement = AcknowledgementFate::Sent;
        int asideMs = -1; // HeldAside: sent this long after, or -1: on release
        int laterMs = -1;
        Responder later;
        Repeat repeat = Repeat::None;
        Which which;
        int taken = 0;
    };
    // The fault takes this frame (and counts it).
    static bool takes(Fault &fault, const QByteArray &frame);
    QHash<QString, Fault> m_faults;
    bool m_holding = false;
    QList<QByteArray> m_held;
    QList<QByteArray> m_repeats;
    // By downlink ID: answers kept aside while the others go.
    QHash<QString, QList<QByteArray>> m_heldAside;
    // Answers kept until the test sends them late.
    QList<QByteArray> m_late;
    int m_responseDelayMs = 0;
    bool m_silent = false;
    bool m_vanished = false;
    bool m_reading = true;
    bool m_unreadIsLost = false;
    qint64 m_lostBytes = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_bytesRead = 0;
    // Line-rate mode: bytes read but not yet across the line.
    QByteArray m_inFlight;
    std::unique_ptr<LinePacer> m_readPacer;
    std::unique_ptr<LinePacer> m_writePacer;
    QTimer *m_paceTimer = nullptr;
};
