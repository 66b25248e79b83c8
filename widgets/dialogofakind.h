#pragma once

#include <QString>

#include <functional>

class CMsg;
class LogManager;
class QDialog;
class QObject;

// The dialogs a page has open, at most one of each kind. A dongle that repeats
// a notice or a request faster than anyone can answer meets the open one
// instead of stacking a window per frame.
class DialogOfAKind
{
public:
    // The page's shown dialog of this kind, or null. The page may be null.
    static QDialog *find(const QObject *page, const QString &kind);
    // Remembers the dialog as the page's one of its kind until it is destroyed.
    static void hold(const QObject *page, const QString &kind, QDialog *dialog);

    // For a request of the kind that needs the user's answer, one at a time
    // per page, and whose answer names only what the page stands for (its
    // connection): while the page's dialog of this kind waits, any request of
    // the kind is the same question again. It is logged as a repeat of
    // `request` and dropped, so the user's answer is the only one; true is
    // returned.
    static bool dropWhilePending(const QObject *page, const QString &kind, const QString &request,
                                 LogManager *logger);
    // Logs a request dropped as the same question as one asked or waiting:
    // "<request> came again while it waits for an answer: the repeat is dropped."
    static void dropRepeat(const QString &request, LogManager *logger);
    // Refuses a request of the kind for the reason `why` (refuse() queues the
    // refusal): "<kind> refused: <why>.". Refusals keep to the line's pace:
    // while a second's worth of frames waits to be sent, the request is left
    // unanswered, so a flood cannot pile frames up in front of the heartbeat:
    // "<kind> left unanswered: <why> and the link has no room for a refusal."
    static void refuseAtPace(const QString &kind, const QString &why, CMsg *link, LogManager *logger,
                             const std::function<void()> &refuse);
};
