/*
 * Keeps one registry, shared by all pages, of dialogs keyed by page address and kind, holding
 * guarded pointers that turn null once a dialog is deleted. hold records a dialog and removes its
 * entry when the dialog is destroyed. find reports a dialog only while it is visible, and
 * dropWhilePending builds on find to log and drop repeats. refuseAtPace queues a refusal only
 * while the link's queue holds fewer frames than one second of sending.
 */
#include "dialogofakind.h"

#include "cmsg.h"
#include "logger.h"
#include "logmanager.h"

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QPointer>

namespace {
using Key = QPair<const QObject *, QString>;

// A function-local static, so the hash is built on its first use.
QHash<Key, QPointer<QDialog>> &openDialogs()
{
    static QHash<Key, QPointer<QDialog>> dialogs;
    return dialogs;
}
} // namespace

QDialog *DialogOfAKind::find(const QObject *page, const QString &kind)
{
    const auto it = openDialogs().constFind(qMakePair(page, kind));
    if (it == openDialogs().constEnd())
        return nullptr;
    // A dialog that was answered waits hidden for its deletion.
    QDialog *dialog = it.value().data();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void DialogOfAKind::hold(const QObject *page, const QString &kind, QDialog *dialog)
{
    const Key key = qMakePair(page, kind);
    openDialogs().insert(key, dialog);
    // A page's address may come again for a new page; the entry goes with its dialog.
    QObject::connect(dialog, &QObject::destroyed, [key] {
        auto &dialogs = openDialogs();
        const auto it = dialogs.find(key);
        // Only a null entry is erased, so a newer dialog held under the same key in the meantime
        // stays.
        if (it != dialogs.end() && it.value().isNull())
            dialogs.erase(it);
    });
}

bool DialogOfAKind::dropWhilePending(const QObject *page, const QString &kind, const QString &request,
                                     LogManager *logger)
{
    if (!find(page, kind))
        return false;
    dropRepeat(request, logger);
    return true;
}

void DialogOfAKind::dropRepeat(const QString &request, LogManager *logger)
{
    if (logger)
        logger->log(QStringLiteral("%1 came again while it waits for an answer: the repeat is dropped.").arg(request),
                    LogLevel::Info);
}

void DialogOfAKind::refuseAtPace(const QString &kind, const QString &why, CMsg *link, LogManager *logger,
                                 const std::function<void()> &refuse)
{
    // E.g. a sendInterval of 20 gives 50 frames a second, and an interval of 0 or below counts as
    // 1, giving 1000. No link gives 0.
    const int lineFramesPerSecond = link ? 1000 / qMax(1, link->sendInterval()) : 0;
    // With 50 frames a second, 50 or more queued frames leave no room.
    const bool room = link && link->isOpen() && link->queuedFrames() < lineFramesPerSecond;
    if (room)
        refuse();
    if (logger)
        logger->log(room ? QStringLiteral("%1 refused: %2.").arg(kind, why)
                         : QStringLiteral("%1 left unanswered: %2 and the link has no room for a refusal.")
                               .arg(kind, why),
                    LogLevel::Warn);
}
