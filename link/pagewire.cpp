/*
 * Carries a page's commands down the link and judges the frames that come back. PageWireForm and
 * PageWireAnswer are chained settings, each returning itself. send() and sendFrame() pass a
 * command through CCommand to the CMsg link, then expect() registers a handler with the link's
 * AcknowledgementMatcher. That handler, built by answering(), turns the frame into a
 * PageWireAcknowledgement, logs it through logAcknowledgement() and then calls the page's handler.
 * Uplink frames go through check(): parse, claim, connection index, message line, then
 * judgeStatus() and logFailure(). PageWireUplink can put off that judgement until succeeded() is
 * called, and parts copied from one wire share its ended flag.
 */
#include "pagewire.h"

#include "ccommand.h"
#include "cmsg.h"
#include "logger.h"
#include "logmanager.h"
#include "sendhold.h"

namespace {

// Gives a value only when the field exists and holds exactly one byte. A missing field and a
// two-byte field both give nullopt, which callers turn into Malformed.
std::optional<uchar> byteField(const QMap<QString, QByteArray> &fields, const QString &name)
{
    const auto it = fields.constFind(name);
    if (it == fields.cend() || it->size() != 1)
        return std::nullopt;
    return uchar(it->at(0));
}

} // namespace

// Each setter stores its value and returns *this so settings chain, e.g.
// Form().noStatus().anyConnection().
PageWireForm &PageWireForm::status(const QString &field)
{
    m_status = field;
    return *this;
}

PageWireForm &PageWireForm::noStatus()
{
    // An empty status name is skipped by judgeStatus(), so only m_secondStatus is judged here, if
    // it is set.
    m_status.clear();
    return *this;
}

PageWireForm &PageWireForm::thenStatus(const QString &field)
{
    m_secondStatus = field;
    return *this;
}

PageWireForm &PageWireForm::index(const QString &field)
{
    m_index = field;
    return *this;
}

PageWireForm &PageWireForm::anyConnection()
{
    m_anyConnection = true;
    return *this;
}

PageWireForm &PageWireForm::quietFailure()
{
    m_logFailure = false;
    return *this;
}

PageWireForm &PageWireForm::statusNames(const char *enumName)
{
    m_statusNames = enumName;
    return *this;
}

PageWireForm &PageWireForm::completeResult()
{
    m_completeResult = true;
    return *this;
}

PageWireForm &PageWireForm::unlogged()
{
    m_logMessage = false;
    return *this;
}

PageWireForm &PageWireForm::withFailures()
{
    m_withFailures = true;
    return *this;
}

PageWireForm &PageWireForm::deferStatus()
{
    // check() then returns Succeeded once the frame is logged, and PageWireUplink's constructor
    // leaves m_succeeded empty, so succeeded() judges it later.
    m_deferStatus = true;
    return *this;
}

PageWireForm &PageWireForm::line(int line)
{
    m_line = line;
    return *this;
}

PageWireAcknowledgement::PageWireAcknowledgement(quint16 commandId, const QByteArray &frame, bool attributed)
    : m_commandId(commandId)
{
    // Lost is decided before any header is read: an empty frame carries no status, and m_readable
    // stays false.
    if (frame.isEmpty()) {
        m_outcome = Lost;
        return;
    }
    // A status read from a frame of another size would be a guess.
    const std::optional<uchar> status = UplinkHeader(frame).acknowledgement();
    m_readable = status.has_value();
    m_status = status.value_or(0);
    // Unattributed wins over Unreadable and Refused, but m_readable and m_status are still kept so
    // saysAccepted() can read the frame. For example, an attributed frame with status 5 gives
    // Refused, and one with 0 gives Accepted.
    if (!attributed)
        m_outcome = Unattributed;
    else if (!status)
        m_outcome = Unreadable;
    else
        m_outcome = m_status == 0 ? Accepted : Refused;
}

QString PageWireAcknowledgement::statusText() const
{
    return CCommand::statusText("SDK_STATUS_RSP", m_status);
}

QString PageWireAcknowledgement::saidText() const
{
    // Checked first because a lost acknowledgement is also unreadable and would otherwise be
    // called "unreadable".
    if (m_outcome == Lost)
        return QStringLiteral("lost");
    if (!m_readable)
        return QStringLiteral("unreadable");
    return m_status == 0 ? QStringLiteral("accepted") : QStringLiteral("refused: ") + statusText();
}

QString PageWireAcknowledgement::name() const
{
    // Three bytes: the acknowledgement type, then the command ID's high byte and its low byte. For
    // example, commandId 0x1234 gives type, 0x12, 0x34.
    const char id[] = {char(UplinkHeader::AcknowledgementType), char(m_commandId >> 8), char(m_commandId)};
    return CCommand::uplinkName(QByteArray(id, 3));
}

PageWireAnswer::PageWireAnswer(QObject *context, Handler handler)
    : m_context(context)
    , m_handler(std::move(handler))
{
}

PageWireAnswer &PageWireAnswer::withSuccess()
{
    m_withSuccess = true;
    return *this;
}

PageWireAnswer &PageWireAnswer::completeResult()
{
    m_completeResult = true;
    return *this;
}

PageWireAnswer &PageWireAnswer::named(const QString &what)
{
    m_what = what;
    return *this;
}

PageWireAnswer &PageWireAnswer::quietLoss()
{
    m_quietLoss = true;
    return *this;
}

PageWireAnswer &PageWireAnswer::paced()
{
    m_paced = true;
    return *this;
}

PageWireUplink::PageWireUplink(const PageWire &wire, const QByteArray &frame, const Fields &fields,
                               const PageWireForm &form, bool failed, int line, const char *function)
    : m_wire(wire)
    , m_frame(frame)
    , m_fields(fields)
    , m_form(form)
    , m_line(line)
    , m_function(function)
{
    // Without deferStatus, the row's own verdict is fixed now. The references kept must outlive
    // this object, which lives only for the handler's call.
    if (!form.m_deferStatus)
        m_succeeded = !failed;
}

std::optional<uchar> PageWireUplink::byte(const QString &key) const
{
    return byteField(m_fields, key);
}

QString PageWireUplink::name() const
{
    return CCommand::uplinkName(m_frame);
}

bool PageWireUplink::succeeded() const
{
    // The first call judges and caches the result, so a failure is logged at most once. Malformed
    // counts as not succeeded.
    if (!m_succeeded) {
        uchar failing = 0;
        const PageWire::Result result =
            m_wire.judgeStatus(m_fields, m_line, QString::fromLatin1(m_function), m_form, &failing);
        if (result == PageWire::Failed)
            m_wire.logFailure(name(), failing, m_form);
        m_succeeded = result == PageWire::Succeeded;
    }
    return *m_succeeded;
}

PageWire::PageWire(CMsg *link, LogManager *logger, const char *className)
    : m_link(link)
    , m_logger(logger)
    , m_className(QString::fromLatin1(className))
    , m_sourceFile(QStringLiteral(".\\") + m_className.toLower())
    , m_ended(std::make_shared<bool>(false))
{
}

PageWire::PageWire(CMsg *link, LogManager *logger, const char *className, quint8 condix)
    : PageWire(link, logger, className)
{
    m_condix = condix;
}

PageWire::PageWire(const PageWire &page, const char *className)
    : m_link(page.m_link)
    , m_logger(page.m_logger)
    , m_className(QString::fromLatin1(className))
    , m_sourceFile(QStringLiteral(".\\") + m_className.toLower())
    , m_condix(page.m_condix)
    , m_dongleName(page.m_dongleName)
    , m_ended(page.m_ended)
{
}

bool PageWire::send(const QString &name, const Values &fields, const Values &overrides, const Answer &answer) const
{
    if (refuseEnded(name))
        return false;
    quint8 layer = 0;
    quint8 opcode = 0;
    // Without a logger nothing is sent. The acknowledgement is awaited only when the catalogue
    // resolves the command's address; a sent command whose address does not resolve still returns
    // true, with no handler registered.
    if (m_logger && CCommand::sendMsg(m_link, m_logger, name, fields, overrides)) {
        if (CCommand::downlinkAddress(name, &layer, &opcode) == CCommand::AddressOk)
            expect(layer, opcode, name, answer);
        return true;
    }
    if (m_logger)
        CCommand::logSendFailed(m_logger, name);
    return false;
}

bool PageWire::sendFrame(const QString &name, quint8 layer, quint8 opcode, const QByteArray &payload,
                         const Answer &answer) const
{
    if (refuseEnded(name))
        return false;
    const QByteArray frame = CCommand::downlinkFrame(layer, opcode, payload);
    // Logged before sending, so a refused send shows its downlink line followed by the failure
    // line.
    if (m_logger)
        CCommand::downlinkToLog(m_logger, name, frame);
    // The link's sendMsg() reports success as 0.
    if (m_link && m_link->sendMsg(frame) == 0) {
        expect(layer, opcode, name, answer);
        return true;
    }
    if (m_logger)
        CCommand::logSendFailed(m_logger, name);
    return false;
}

bool PageWire::sendFrame(const QString &name, const QByteArray &payload, const Answer &answer) const
{
    quint8 layer = 0;
    quint8 opcode = 0;
    // A name with no catalogue address is logged as a failed send, and nothing goes out.
    if (CCommand::downlinkAddress(name, &layer, &opcode) == CCommand::AddressOk)
        return sendFrame(name, layer, opcode, payload, answer);
    if (m_logger)
        CCommand::logSendFailed(m_logger, name);
    return false;
}

void PageWire::expect(quint8 layer, quint8 opcode, const QString &name, const Answer &answer) const
{
    if (!m_link)
        return;
    AcknowledgementMatcher &matcher = m_link->acknowledgements();
    const quint16 id = AcknowledgementMatcher::commandId(layer, opcode);
    // The link lives as long as its logger: an acknowledgement nobody acts on
    // is logged even after the page went.
    QObject *context = answer.m_handler ? answer.m_context.data() : m_link;
    AcknowledgementMatcher::Handler handler = answering(id, name, answer);
    // A command sent by a click holds its button until it is answered; what
    // the answer's handler sends in turn belongs to the same click. A paced
    // command is not waited for in its turn, so it holds nothing.
    if (!answer.m_paced) {
        // The hold is taken when the command is sent, not when it is answered. The scope closes
        // before giveBack(), so commands the handler sends run under the hold while it is still
        // taken.
        handler = [handler = std::move(handler), ticket = SendHold::take(name)](const QByteArray &frame,
                                                                                AcknowledgementMatcher::Match match) {
            {
                const SendHold::Scope scope(ticket ? ticket->hold() : nullptr);
                handler(frame, match);
            }
            if (ticket)
                ticket->giveBack();
        };
    }
    // A paced answer first releases the newest waiting command of the ID, then listens for every
    // acknowledgement of it that answers no waiting command. Otherwise the handler claims the
    // newest command waiting for this ID.
    if (answer.m_paced) {
        matcher.releaseNewest(id);
        matcher.listen(id, context, std::move(handler));
    } else {
        matcher.claimNewest(id, context, std::move(handler));
    }
}

void PageWire::hearUnanswered(quint8 layer, quint8 opcode, const Answer &answer) const
{
    if (!m_link)
        return;
    const quint16 id = AcknowledgementMatcher::commandId(layer, opcode);
    // The name is empty, so the lines fall back to answer.m_what or the acknowledgement's
    // catalogue name.
    m_link->acknowledgements().listen(id, answer.m_context, answering(id, QString(), answer));
}

AcknowledgementMatcher::Handler PageWire::answering(quint16 commandId, const QString &name,
                                                    const Answer &answer) const
{
    // What the lines need is copied: an acknowledgement nobody acts on is
    // handed over after its page went.
    return [logger = m_logger, condix = m_condix, commandId, name,
            answer](const QByteArray &frame, AcknowledgementMatcher::Match match) {
        // Attributed unless the matcher reports Unattributed.
        const PageWireAcknowledgement acknowledgement(commandId, frame,
                                                      match != AcknowledgementMatcher::Match::Unattributed);
        if (logger)
            logAcknowledgement(logger, condix, name, answer, acknowledgement, frame);
        if (answer.m_handler)
            answer.m_handler(acknowledgement);
    };
}

void PageWire::logAcknowledgement(LogManager *logger, std::optional<quint8> condix, const QString &name,
                                  const Answer &answer, const Acknowledgement &acknowledgement,
                                  const QByteArray &frame)
{
    // A page that acts on it hears of a loss or an unreadable answer in a line
    // of its own, naming the command.
    const bool acted = bool(answer.m_handler);
    const auto tell = [&](const char *what) {
        // The command is named by answer.m_what, then the sent name, then the acknowledgement's
        // name. Without a connection the line is capitalised: "The acknowledgement of X was lost."
        // With one it reads "Connection 2: the acknowledgement of X was lost."
        const QString command = !answer.m_what.isEmpty() ? answer.m_what
                                : !name.isEmpty()        ? name
                                                         : acknowledgement.name();
        const QString line = QStringLiteral("the acknowledgement of %1 was %2.").arg(command, QLatin1String(what));
        logger->log(condix ? QStringLiteral("Connection %1: ").arg(*condix) + line
                           : line.left(1).toUpper() + line.mid(1),
                    LogLevel::Warn);
    };
    if (acknowledgement.isLost()) {
        // Otherwise the link's line says it.
        if (acted && !answer.m_quietLoss)
            tell("lost");
        return;
    }
    if (acknowledgement.isUnattributed()) {
        // Not logged as this command's status: it may not be.
        const QString command = !answer.m_what.isEmpty() ? answer.m_what
                                : !name.isEmpty()        ? name
                                                         : acknowledgement.name();
        const QString line = QStringLiteral("the acknowledgement of %1 (%2) could not be attributed: it may answer an "
                                            "earlier %3 that was given up.")
                                 .arg(command, acknowledgement.saidText(), acknowledgement.name());
        logger->log(condix ? QStringLiteral("Connection %1: ").arg(*condix) + line
                           : line.left(1).toUpper() + line.mid(1),
                    LogLevel::Warn);
        return;
    }
    // One of four CCommand procedures, chosen by completeResult and withSuccess.
    if (answer.m_completeResult)
        (answer.m_withSuccess ? CCommand::lastCompleteProc : CCommand::completeProc)(logger, frame);
    else
        (answer.m_withSuccess ? CCommand::lastSDKProc : CCommand::SDKProc)(logger, frame);
    if (acted) {
        // With a handler, only an unreadable answer gets a line here; a refusal is the handler's
        // to tell. Without one, a refusal on a connection page is logged at ERROR.
        if (acknowledgement.outcome() == Acknowledgement::Unreadable)
            tell("unreadable");
    } else if (condix && acknowledgement.outcome() == Acknowledgement::Refused) {
        logger->log(QStringLiteral("Connection %1: the dongle refused %2 (%3).")
                        .arg(*condix)
                        .arg(acknowledgement.name(), acknowledgement.statusText()),
                    LogLevel::Error);
    }
}

int PageWire::answerWait() const
{
    // With no link, the matcher's default wait.
    return m_link ? m_link->answerWait() : AcknowledgementMatcher::DefaultAnswerWaitMs;
}

bool PageWire::acknowledges(const QString &name) const
{
    quint8 layer = 0;
    quint8 opcode = 0;
    return m_link && CCommand::downlinkAddress(name, &layer, &opcode) == CCommand::AddressOk
           && m_link->acknowledgements().acknowledges(AcknowledgementMatcher::commandId(layer, opcode));
}

void PageWire::dropped(const QString &uplinkName, const QString &subject, const QString &why) const
{
    // For example, "Dropped X (handle 3): gone." Without a subject it reads "Dropped X: gone."
    const QString what = subject.isEmpty() ? uplinkName : QStringLiteral("%1 (%2)").arg(uplinkName, subject);
    log(QStringLiteral("Dropped %1: %2.").arg(what, why), LogLevel::Warn);
}

void PageWire::endConnection()
{
    *m_ended = true;
}

bool PageWire::connectionEnded() const
{
    return *m_ended;
}

bool PageWire::refuseEnded(const QString &name) const
{
    if (!*m_ended)
        return false;
    // condix() is 0 on a page of the whole dongle.
    log(QStringLiteral("%1 not sent: connection %2 has ended.").arg(name).arg(condix()), LogLevel::Warn);
    return true;
}

PageWire::Result PageWire::check(const QByteArray &frame, int line, const QString &function, Fields *fields,
                                 const Form &form) const
{
    Fields local;
    // A caller that wants no fields gets a local map.
    Fields *parsed = fields ? fields : &local;
    if (!m_logger || CCommand::parseUpLinkCmd(m_logger, frame, *parsed) != 0)
        return Unparsed;
    // A frame its claim rejects returns before anything is logged.
    if (form.m_claim && !form.m_claim(*parsed))
        return NotOurs;
    // The index is compared only on a connection page, and only when the form does not mark the
    // frame as naming no connection.
    if (m_condix && !form.m_anyConnection) {
        const std::optional<uchar> index = byteField(*parsed, form.m_index);
        if (!index) {
            // The message line comes first, so the internal-error line follows the frame it
            // belongs to.
            if (form.m_logMessage)
                CCommand::uplinkMsgToLog(m_logger, frame, *parsed);
            internalError(line, function);
            return Malformed;
        }
        if (*index != *m_condix)
            return NotOurs;
    }
    if (form.m_logMessage)
        CCommand::uplinkMsgToLog(m_logger, frame, *parsed);
    // The status is still unjudged; PageWireUplink::succeeded() judges it later.
    if (form.m_deferStatus)
        return Succeeded;
    uchar failing = 0;
    const Result result = judgeStatus(*parsed, line, function, form, &failing);
    if (result == Failed)
        logFailure(CCommand::uplinkName(frame), failing, form);
    return result;
}

PageWire::Result PageWire::checkNamedStatus(const QString &uplinkName, const Fields &fields, int line,
                                            const QString &function, const Form &form) const
{
    uchar failing = 0;
    // Same judgement as check(), but the failure line names uplinkName, since no frame is at hand.
    const Result result = judgeStatus(fields, line, function, form, &failing);
    if (result == Failed)
        logFailure(uplinkName, failing, form);
    return result;
}

PageWire::Result PageWire::judgeStatus(const Fields &fields, int line, const QString &function, const Form &form,
                                       uchar *failing) const
{
    // The first status is judged before the second, and the first nonzero one stops the loop. For
    // example, status 0 and a second status of 0x0C give Failed with failing set to 12. A field
    // that is not one byte gives Malformed at once.
    for (const QString &field : {form.m_status, form.m_secondStatus}) {
        if (field.isEmpty())
            continue;
        const std::optional<uchar> status = byteField(fields, field);
        if (!status) {
            internalError(line, function);
            return Malformed;
        }
        if (*status != 0) {
            *failing = *status;
            return Failed;
        }
    }
    return Succeeded;
}

void PageWire::logFailure(const QString &uplinkName, uchar status, const Form &form) const
{
    if (!m_logger || !form.m_logFailure)
        return;
    // The head depends on completeResult; the status is named through the form's enumeration.
    const QString head = form.m_completeResult ? QStringLiteral("[Complete Result] Uplink Command Name:")
                                               : QStringLiteral("Uplink Command Name:");
    // A status the enumeration has no name for is named by its number, never left out.
    m_logger->log(head + uplinkName + QStringLiteral(" Result:") + CCommand::statusText(form.m_statusNames, status),
                  LogLevel::Error);
}

void PageWire::logFrame(const QByteArray &frame) const
{
    if (m_logger)
        CCommand::uplinkRawMsgToLog(m_logger, frame);
}

PageWire::Result PageWire::checkList(const QByteArray &frame, GattListResult::Layout layout,
                                     QList<QByteArray> *records) const
{
    logFrame(frame);
    const GattListResult list = GattListResult::cut(UplinkHeader(frame).payload(), layout);
    // A list belongs to this page only when it carries a connection index equal to condix(); a
    // page of the whole dongle compares against 0.
    const bool ours = list.hasCondix && list.condix == condix();
    const auto formatError = [&] {
        log(QStringLiteral("Uplink Command Name:") + CCommand::uplinkName(frame) + QStringLiteral(" Format error."),
            LogLevel::Error);
    };
    // Too short is told by every page. It is Malformed only when the index could still be read and
    // matches; otherwise it is NotOurs.
    if (list.error == GattListResult::TooShort) {
        formatError();
        return ours ? Malformed : NotOurs;
    }
    if (!ours)
        return NotOurs;
    // A failing status comes before any other format error and is named with the default form:
    // STATUS_RSP, not a complete result.
    if (list.status != 0) {
        logFailure(CCommand::uplinkName(frame), list.status, Form());
        return Failed;
    }
    if (list.error != GattListResult::NoError) {
        formatError();
        return Malformed;
    }
    // Records are handed back only on success.
    if (records)
        *records = list.records;
    return Succeeded;
}

void PageWire::log(const QString &text, int level) const
{
    if (m_logger)
        m_logger->log(text, level);
}

QString PageWire::qualified(const QString &function) const
{
    // For example, "onFrame" becomes "CConnectionWidget::onFrame", while a name already holding
    // "::" is kept as it is.
    return function.contains(QLatin1String("::")) ? function : m_className + QStringLiteral("::") + function;
}

void PageWire::internalError(int line, const QString &function) const
{
    // Logged at DEBUG.
    log(QStringLiteral("FILE:") + m_sourceFile + QStringLiteral(" LINE:") + QString::number(line)
            + QStringLiteral(" FUNCTION:") + qualified(function) + QStringLiteral(" Internal error."),
        LogLevel::Debug);
}
