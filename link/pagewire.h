#pragma once

#include "acknowledgementmatcher.h"
#include "gattlistresult.h"
#include "uplinkheader.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class CMsg;
class LogManager;
class PageWire;
template <typename Owner>
class UplinkDispatcher;

// What check() expects of a frame, and what a dispatch row hands its handler.
class PageWireForm
{
public:
    using Fields = QMap<QString, QByteArray>;

    PageWireForm() = default;
    // The status field; "status" unless set.
    PageWireForm &status(const QString &field);
    // The frame has no status: check() succeeds once it is parsed and ours.
    PageWireForm &noStatus();
    // A second status, judged once the first is 0 (a channel's creation:
    // the operation's status, then the peer's).
    PageWireForm &thenStatus(const QString &field);
    // The field holding the connection index; "condix" unless set. Only a
    // connection page's wire looks at it.
    PageWireForm &index(const QString &field);
    // The frame carries no connection index (it names no connection).
    PageWireForm &anyConnection();
    // A failing status is the caller's to tell.
    PageWireForm &quietFailure();
    // The enumeration of CCommand that names a failing status in its line;
    // STATUS_RSP unless set (a pairing result has codes of its own).
    PageWireForm &statusNames(const char *enumName);
    // A failing status is logged as "[Complete Result] Uplink Command Name:..."
    // (results of a page's own command) instead of the status line.
    PageWireForm &completeResult();
    // Parsed and judged, but without its message line (a received data packet).
    PageWireForm &unlogged();
    // The frame is the page's own only when `claims` says so of its parsed
    // fields (a result the page waits for); another is dropped with nothing
    // logged but a failed parse.
    template <typename Owner>
    PageWireForm &claimedBy(const Owner *owner, bool (Owner::*claims)(const Fields &fields) const)
    {
        m_claim = [owner, claims](const Fields &fields) { return (owner->*claims)(fields); };
        return *this;
    }

    // --- a dispatch row ---
    // The handler hears of a failing status too (logged unless quiet), not
    // only of a success.
    PageWireForm &withFailures();
    // The status waits for the handler: judged, and a failure logged, when it
    // asks PageWireUplink::succeeded(), once it knows the frame answers
    // something of its own. It hears of every parsed frame of its own.
    PageWireForm &deferStatus();
    // The line the row's internal-error lines name; the row's own unless set.
    PageWireForm &line(int line);

private:
    friend class PageWire;
    friend class PageWireUplink;
    template <typename Owner>
    friend class UplinkDispatcher;

    QString m_status = QStringLiteral("status");
    QString m_secondStatus;
    QString m_index = QStringLiteral("condix");
    bool m_anyConnection = false;
    bool m_logFailure = true;
    bool m_completeResult = false;
    bool m_logMessage = true;
    bool m_withFailures = false;
    bool m_deferStatus = false;
    int m_line = -1;
    const char *m_statusNames = "STATUS_RSP";
    std::function<bool(const Fields &)> m_claim;
};

// What came of a command's acknowledgement: lost (none came within the link's
// answer wait), unreadable (not one status byte), refused with its status,
// accepted, or unattributed: it came while a command of its ID given up before
// may still be answered, so it may be that one's late answer (its status is
// what the frame says, not a verdict on this command). The wire has logged it
// before a page hears of it.
class PageWireAcknowledgement
{
public:
    enum Outcome { Lost, Unreadable, Refused, Accepted, Unattributed };

    // The acknowledgement of the command `commandId` (layer and opcode, as
    // AcknowledgementMatcher::commandId), as the link hands it on: an empty
    // frame when it was lost; `attributed` false when it may answer another
    // command of its ID.
    PageWireAcknowledgement(quint16 commandId, const QByteArray &frame, bool attributed = true);

    Outcome outcome() const { return m_outcome; }
    bool isAccepted() const { return m_outcome == Accepted; }
    bool isLost() const { return m_outcome == Lost; }
    bool isUnattributed() const { return m_outcome == Unattributed; }
    // Nothing is known of the command: its answer did not come in time, or
    // what came cannot be told from another's. The dongle's results and
    // events say what became of it.
    bool inDoubt() const { return m_outcome == Lost || m_outcome == Unattributed; }
    // It came and does not accept the command: refused or unreadable.
    bool failed() const { return m_outcome == Refused || m_outcome == Unreadable; }
    // Its frame says accepted: an acceptance, or an unattributed one that
    // accepts whichever command it answers.
    bool saysAccepted() const
    {
        return m_readable && m_status == 0 && (m_outcome == Accepted || m_outcome == Unattributed);
    }
    // The status of a refusal, or of the frame of an unattributed one; 0 otherwise.
    uchar status() const { return m_status; }
    // The refusal's status by its SDK_STATUS_RSP name, or "status 0x2A".
    QString statusText() const;
    // What the frame says: "accepted", "refused: <status>", "unreadable" ("lost" when none came).
    QString saidText() const;
    // The acknowledgement's catalogue name, lost or not.
    QString name() const;

private:
    quint16 m_commandId;
    Outcome m_outcome;
    uchar m_status = 0;
    bool m_readable = false;
};

// Where the acknowledgement of a command a page sends goes. Unless the page
// asks for it, its wire logs it: a failing status, and for a page of one
// connection a line that names the connection. No other page hears of it.
class PageWireAnswer
{
public:
    using Handler = std::function<void(const PageWireAcknowledgement &acknowledgement)>;

    PageWireAnswer() = default;
    // Logged, then handed to `handler` alone as long as `context` lives: a
    // loss or an unreadable acknowledgement with a line of its own.
    PageWireAnswer(QObject *context, Handler handler);
    // Logged with its success too: the command's result is its acknowledgement.
    PageWireAnswer &withSuccess();
    // Logged as a complete result ("[Complete Result] ...") instead of an
    // SDK result.
    PageWireAnswer &completeResult();
    // The lines of a lost or unreadable acknowledgement name `what`; the
    // command's name unless set.
    PageWireAnswer &named(const QString &what);
    // A loss is the page's to tell, or the link's line says enough.
    PageWireAnswer &quietLoss();
    // The command is answered at its own pace (one acknowledgement per test
    // packet), not in its turn among the others: every acknowledgement of its
    // ID that answers no waiting command is this answer's.
    PageWireAnswer &paced();

private:
    friend class PageWire;
    friend class PendingResults;
    QPointer<QObject> m_context;
    Handler m_handler;
    QString m_what;
    bool m_withSuccess = false;
    bool m_completeResult = false;
    bool m_quietLoss = false;
    bool m_paced = false;
};

// A frame its dispatch row's form has checked: parsed, this page's own and
// logged, its status judged as the form says. Lives for its handler's call.
class PageWireUplink
{
public:
    using Fields = QMap<QString, QByteArray>;

    const QByteArray &frame() const { return m_frame; }
    const Fields &fields() const { return m_fields; }
    QByteArray value(const QString &key) const { return m_fields.value(key); }
    // A one-byte field; nothing when missing or not one byte.
    std::optional<uchar> byte(const QString &key) const;
    // The catalogue name of the frame's ID.
    QString name() const;
    // The status is 0. A failure the handler hears of (withFailures) was
    // logged already; a status left to the handler (deferStatus) is judged
    // on the first call: a failure logged, a status that is not one byte
    // told as the row's internal error, and neither is a success.
    bool succeeded() const;

private:
    friend class PageWire;
    template <typename Owner>
    friend class UplinkDispatcher;

    PageWireUplink(const PageWire &wire, const QByteArray &frame, const Fields &fields, const PageWireForm &form,
                   bool failed, int line, const char *function);

    const PageWire &m_wire;
    const QByteArray &m_frame;
    const Fields &m_fields;
    const PageWireForm &m_form;
    int m_line;
    const char *m_function;
    mutable std::optional<bool> m_succeeded;
};

// A page's side of the wire: sending a command and reading its answer, in one
// form for every page. Built from what the page already holds: the link, its
// logger, its class (its internal-error lines name it and its source file)
// and, for a page of one connection, the connection index.
class PageWire
{
public:
    using Fields = QMap<QString, QByteArray>;
    using Values = QMap<QString, QVariant>;

    using Form = PageWireForm;
    using Answer = PageWireAnswer;
    using Acknowledgement = PageWireAcknowledgement;
    using Uplink = PageWireUplink;

    enum Result {
        Unparsed,   // the catalogue rejected the frame; it logged why
        NotOurs,    // another connection's frame, or one not claimed; nothing logged
        Malformed,  // a status or index field is not one byte; internal error logged
        Failed,     // status not 0
        Succeeded   // status 0, or parsed and ours when the form has no status
    };

    // A page of the whole dongle, of the class `className` (its
    // staticMetaObject's): its internal-error lines name the source file
    // ".\<class in lower case>".
    PageWire(CMsg *link, LogManager *logger, const char *className);
    // A page of one connection: frames of other connections are not its own.
    PageWire(CMsg *link, LogManager *logger, const char *className, quint8 condix);
    // A part of the same page (a sub-page, a dialog): same link, logger,
    // connection and ended state, its own class for internal errors.
    PageWire(const PageWire &page, const char *className);

    // --- downlink ---
    // The catalogue's command `name`; overrides win over fields. A command the
    // catalogue cannot assemble or the link refuses is logged as
    // "send <name> message failed". False when nothing left. Its
    // acknowledgement goes where `answer` says.
    bool send(const QString &name, const Values &fields = Values(), const Values &overrides = Values(),
              const Answer &answer = Answer()) const;
    // A frame built by hand: the header over `payload`, logged in the
    // downlink form under `name`.
    bool sendFrame(const QString &name, quint8 layer, quint8 opcode, const QByteArray &payload,
                   const Answer &answer = Answer()) const;
    // The same for a command the catalogue names without its fields: the
    // header from its ID.
    bool sendFrame(const QString &name, const QByteArray &payload, const Answer &answer = Answer()) const;
    // Acknowledgements of the command `layer`/`opcode` that answer no command
    // waiting for one go to `answer`, logged as it says.
    void hearUnanswered(quint8 layer, quint8 opcode, const Answer &answer) const;

    // How long the link waits for an answer (CMsg::setAnswerWait): a
    // command's acknowledgement, and a result once the command is acknowledged.
    int answerWait() const;
    // The link, for a wait on the dongle's clock (HeardTimer); may be null.
    CMsg *link() const { return m_link; }
    // The link expects an acknowledgement for the catalogue's command `name`.
    bool acknowledges(const QString &name) const;

    // A result or event that answers nothing the page waits for, or names
    // something gone or already set up, changes nothing: one WARN line
    // "Dropped <name> (<subject>): <why>." names it ("Dropped <name>: <why>."
    // without a subject).
    void dropped(const QString &uplinkName, const QString &subject, const QString &why) const;
    void dropped(const Uplink &uplink, const QString &subject, const QString &why) const
    {
        dropped(uplink.name(), subject, why);
    }

    // The connection has ended: nothing more is sent for it, and an attempt is
    // logged. Shared with every part made from this wire.
    void endConnection();
    bool connectionEnded() const;

    // --- uplink ---
    // Internal-error lines name `function` as __func__ gives it (the wire's
    // class goes in front) or as "Class::function" (a dispatch row's handler).

    // Parses the frame, tells whether it is this page's, logs it, then checks
    // the status. Another connection's frame is neither logged nor checked.
    // A dispatch row does this for its handler.
    Result check(const QByteArray &frame, int line, const QString &function, Fields *fields = nullptr,
                 const Form &form = Form()) const;
    // The status half of check(), for a part handed the parsed fields and
    // the uplink's name instead of the frame (an ISO panel, whose page parsed
    // the result for it): judged in the part's own name.
    Result checkNamedStatus(const QString &uplinkName, const Fields &fields, int line, const QString &function,
                            const Form &form = Form()) const;
    // A list result (GATT discoveries and reads), logged, its connection
    // checked, then its status and records. A list too short to name its
    // connection is told as a format error by every page and is NotOurs;
    // otherwise another connection's list is NotOurs, nothing logged. The
    // records are set on Succeeded only.
    Result checkList(const QByteArray &frame, GattListResult::Layout layout, QList<QByteArray> *records) const;
    // The message line without its fields, for a frame the page reads by hand.
    void logFrame(const QByteArray &frame) const;

    // "FILE:<source> LINE:<line> FUNCTION:<function> Internal error." at DEBUG.
    void internalError(int line, const QString &function) const;
    void log(const QString &text, int level) const;

    // The dongle's name, read where the tab keeps it (it follows a rename).
    void setDongleName(const QString *name) { m_dongleName = name; }
    QString dongleName() const { return m_dongleName ? *m_dongleName : QString(); }

    quint8 condix() const { return m_condix.value_or(0); }

private:
    friend class PageWireUplink;
    template <typename Owner>
    friend class UplinkDispatcher;

    bool refuseEnded(const QString &name) const;
    // The queued command's acknowledgement goes where `answer` says.
    void expect(quint8 layer, quint8 opcode, const QString &name, const Answer &answer) const;
    // The matcher's handler of an acknowledgement of the command `name`:
    // logged, then handed on.
    AcknowledgementMatcher::Handler answering(quint16 commandId, const QString &name, const Answer &answer) const;
    static void logAcknowledgement(LogManager *logger, std::optional<quint8> condix, const QString &name,
                                   const Answer &answer, const Acknowledgement &acknowledgement,
                                   const QByteArray &frame);
    // The form's status fields: success, the first failing status or, when
    // one is not one byte, the internal-error line and Malformed.
    Result judgeStatus(const Fields &fields, int line, const QString &function, const Form &form,
                       uchar *failing) const;
    // "Uplink Command Name:<name> Result:<status>", or the complete result's
    // line, at ERROR.
    void logFailure(const QString &uplinkName, uchar status, const Form &form) const;
    QString qualified(const QString &function) const;

    CMsg *m_link;
    LogManager *m_logger;
    QString m_className;
    // As the internal-error lines name it, e.g. ".\\cconnectionwidget".
    QString m_sourceFile;
    std::optional<quint8> m_condix;
    const QString *m_dongleName = nullptr;
    std::shared_ptr<bool> m_ended;
};
