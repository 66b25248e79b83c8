#pragma once

#include "logger.h"

#include <QPointer>
#include <QString>

#include <functional>

class CMsg;
class LogManager;

// Sets a link's answer wait the moment a line is logged, once, from inside
// the call that logs it. A test that wants one answer given up waits for
// every other answer as long as a loaded machine needs, and has the wait cut
// short exactly while that one alone is waited for:
//
//   - a result, not its acknowledgement: cut when a page takes the
//     acknowledgement (its status line comes before the page starts to wait
//     for the result, with the link's wait as it is then);
//   - a command whose give-up sends others: made generous again by the
//     give-up's line, before the pages hear of it.
class AnswerWaitSwitch : public Logger
{
    Q_OBJECT

public:
    // Long enough for any answer on a loaded machine.
    static constexpr int GenerousWaitMs = 60000;

    using Trigger = std::function<bool(const QString &line)>;

    // Registered with `logs`, which owns it.
    static AnswerWaitSwitch *install(CMsg *link, LogManager *logs, Trigger when, int waitMs);
    // The link waits generously, and `shortMs` once a page has taken the
    // acknowledgement of the command `layer`/`opcode`.
    static AnswerWaitSwitch *shortResultWait(CMsg *link, LogManager *logs, quint8 layer, quint8 opcode, int shortMs);

    // The link waits `shortMs` from now until the first command is given up,
    // then generously again: for a test whose one command without an answer
    // is out, the others answered.
    static AnswerWaitSwitch *shortUntilGivenUp(CMsg *link, LogManager *logs, int shortMs);

    // The status line every acknowledgement handed to a page is logged with.
    static Trigger acknowledgementOf(quint8 layer, quint8 opcode);
    static Trigger lineStartingWith(const QString &head);

    void log(const QString &text, int level) override;
    void clear() override {}
    bool hasSwitched() const { return m_switched; }

private:
    AnswerWaitSwitch(CMsg *link, Trigger when, int waitMs);

    QPointer<CMsg> m_link;
    Trigger m_when;
    int m_waitMs;
    bool m_switched = false;
};
