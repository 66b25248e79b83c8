#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

class CMsg;

// A single-shot timer for a wait on the dongle: it times out once its time
// has come and the dongle is heard up to it (CMsg::heardUpToMs). A window
// that fell behind (a busy machine, a long paint, a modal box) may hold an
// answer that came in time with the reader, not yet delivered; the wait then
// goes on until everything that came before its end is delivered, so a
// give-up only ever follows from what the dongle sent. Without a link it is
// a plain single-shot timer.
class HeardTimer : public QObject
{
    Q_OBJECT

public:
    explicit HeardTimer(CMsg *link, QObject *parent = nullptr);

    // Like QTimer's: a running timer starts again from now with the new interval.
    void setInterval(int ms);
    int interval() const { return m_intervalMs; }
    // Times out `interval()` from now; again from now when running.
    void start();
    void start(int ms);
    // Times out at `dueMs` on uplinkClockMs(); at once when it has passed.
    void startAt(qint64 dueMs);
    void stop();
    bool isActive() const { return m_dueMs >= 0; }

    // The link's heardUpToMs(), or now without a link: what a wait that has
    // timed out may take as given up.
    qint64 heardUpToMs() const;

signals:
    void timeout();

private:
    static constexpr int HeldRecheckMs = 50;

    void check();
    void release();

    QPointer<CMsg> m_link;
    QTimer m_timer;
    qint64 m_dueMs = -1;
    int m_intervalMs = 0;
    // While its time has come and the link still delivers what came before.
    QMetaObject::Connection m_heldForDelivery;
};
