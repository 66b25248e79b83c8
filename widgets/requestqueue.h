#pragma once

#include "dialogofakind.h"
#include "logger.h"
#include "logmanager.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class CMsg;

// Requests of one kind that distinct peers or streams may make at once (a
// channel per peer CID, a CIS per handle). While the dialog of one waits for
// the user, the others wait their turn in a short line, and the page asks
// them one after another, each in a dialog of its own. A repeat of a request
// asked or waiting is the same question: it is logged and dropped, so the
// user's answer is its only answer. Only a request beyond the bound is
// refused, at the pace DialogOfAKind::refuseAtPace keeps.
//
//     if (!m_requests.admit(key, request, link, logger, refuseIt))
//         return;                                // it waits, was dropped or refused
//     while (m_requests.next(&key, &request))
//         ask(key, request);                     // m_requests.asking(dialog); dialog->exec()
template <typename Request>
class RequestQueue
{
public:
    static constexpr int DefaultBound = 8;

    // `keyName` names the key in log lines ("CIS handle", "peer CID").
    RequestQueue(const QString &kind, const QString &keyName, int bound = DefaultBound)
        : m_kind(kind), m_keyName(keyName), m_bound(bound)
    {
    }

    // Takes a request by its key. True when the caller is to ask now (no
    // dialog of the kind is open): it then runs next() until the line is
    // empty. False when the request waits its turn, was a repeat or was refused.
    bool admit(const QString &key, const Request &request, CMsg *link, LogManager *logger,
               const std::function<void()> &refuse)
    {
        const bool asking = isAsking();
        if ((asking && key == m_askedKey) || isWaiting(key)) {
            DialogOfAKind::dropRepeat(QStringLiteral("%1 for %2 %3").arg(m_kind, m_keyName, key), logger);
            return false;
        }
        if (m_waiting.size() >= m_bound) {
            DialogOfAKind::refuseAtPace(m_kind, QStringLiteral("%1 others already wait for an answer").arg(m_bound),
                                        link, logger, refuse);
            return false;
        }
        m_waiting.append(Waiting{key, request});
        if (!asking)
            return true;
        if (logger)
            logger->log(QStringLiteral("%1 waits until the one before is answered.").arg(m_kind), LogLevel::Info);
        return false;
    }

    // The oldest waiting request, now the one asked; false when none waits.
    bool next(QString *key, Request *request)
    {
        if (m_waiting.isEmpty())
            return false;
        Waiting first = m_waiting.takeFirst();
        m_askedKey = first.key;
        m_askedRequest = first.request;
        m_asked.clear();
        *key = first.key;
        *request = first.request;
        return true;
    }

    // The dialog that asks the request next() gave; a repeat of it is dropped while it is shown.
    void asking(QDialog *dialog) { m_asked = dialog; }

    // Drops the requests `belongs` picks (what they came over has ended):
    // the waiting ones are forgotten, and the dialog of the one asked closes
    // without an answer. Returns how many were dropped.
    int drop(const std::function<bool(const Request &)> &belongs)
    {
        int dropped = 0;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (belongs(it->request)) {
                it = m_waiting.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        if (isAsking() && belongs(m_askedRequest)) {
            ++dropped;
            // A time-out must not answer before the dialog is gone; done()
            // closes it without the answer its reject() may give.
            for (QTimer *timer : m_asked->findChildren<QTimer *>())
                timer->stop();
            m_asked->done(QDialog::Rejected);
        }
        return dropped;
    }

    // Forgets the waiting requests (the dongle or the connection they came
    // over has gone); returns how many there were.
    int clear()
    {
        const int dropped = m_waiting.size();
        m_waiting.clear();
        return dropped;
    }

    int waiting() const { return m_waiting.size(); }

private:
    struct Waiting
    {
        QString key;
        Request request;
    };

    bool isAsking() const { return m_asked && m_asked->isVisible(); }

    bool isWaiting(const QString &key) const
    {
        for (const Waiting &waiting : m_waiting) {
            if (waiting.key == key)
                return true;
        }
        return false;
    }

    QString m_kind;
    QString m_keyName;
    int m_bound;
    QList<Waiting> m_waiting;
    QString m_askedKey;
    Request m_askedRequest{};
    QPointer<QDialog> m_asked;
};
