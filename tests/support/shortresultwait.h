#pragma once

#include "logger.h"

#include <QPointer>
#include <QString>

class CMsg;
class LogManager;

// For a test that wants a command's result given up, not its acknowledgement:
// the link waits for every answer as long as a loaded machine needs, and the
// moment a page takes the acknowledgement of the command it watches, the
// link's wait is cut to `shortMs`, so the result the page now awaits (from
// that moment, with the link's wait) is given up soon. It watches the status
// line every acknowledgement handed to a page is logged with, which comes
// before the page starts to wait for the result.
//
//     auto *cut = ShortResultWait::install(&link, &logs, 0x06, 0x07, 500);
class ShortResultWait : public Logger
{
    Q_OBJECT

public:
    // Registered with `logs`, which owns it; the link's wait is made generous.
    static ShortResultWait *install(CMsg *link, LogManager *logs, quint8 layer, quint8 opcode, int shortMs);

    void log(const QString &text, int level) override;
    void clear() override {}
    // The acknowledgement came and the wait was cut.
    bool hasCut() const { return m_cut; }

    // Long enough for any answer on a loaded machine.
    static constexpr int GenerousWaitMs = 60000;

private:
    ShortResultWait(CMsg *link, quint8 layer, quint8 opcode, int shortMs);

    QPointer<CMsg> m_link;
    QString m_frameHead;
    int m_shortMs;
    bool m_cut = false;
};
