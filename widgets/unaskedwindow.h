#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

class QWidget;

// A window the program shows by itself (a peer's request, a pairing question,
// a box a dongle's report or a cut brings) comes up while the user may be
// typing or clicking for the window behind it. For a moment after it shows it
// takes no key (press, release, shortcut, Enter, Escape), no press of its
// buttons and no close from the window manager, so its answer comes only from
// what the user gives it once it is seen; a key held down from before goes on
// being refused until it is let go. Its buttons look not yet ready meanwhile,
// the focus stays where the window put it. Afterwards it works as any window.
class UnaskedWindow : public QObject
{
    Q_OBJECT

public:
    // A user typing on reacts to a window that pops up after about a quarter
    // to half a second and stops a key or two later; one who reads the window
    // takes longer than this before answering it.
    static constexpr int DefaultGuardMs = 750;
    // The moment of windows guarded from now on without a length of their own.
    static void setGuardMs(int guardMs);
    static int guardMs();

    // Every show of `window` is guarded: it never answers the user's own key
    // or click. A length below zero is guardMs().
    static void guard(QWidget *window, int guardMs = -1);
    // A show of `window` is guarded unless it comes while the program handles
    // the user's own key or click (a refusal of what was just typed); one that
    // a timer, a frame of the dongle or a queued call brings is guarded.
    static void guardUnlessAsked(QWidget *window, int guardMs = -1);
    // The window shows and takes no input yet.
    static bool isGuarding(const QWidget *window);
    // The event being handled now is the user's key or click.
    static bool handlingUserInput();

    ~UnaskedWindow() override;

signals:
    void sig_ready();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UnaskedWindow(QWidget *window, int guardMs, bool always);
    static UnaskedWindow *of(const QWidget *window);
    void begin();
    void end();
    void stopWatching();
    void coverButtons();
    void uncoverButtons();
    bool refusesKey(QEvent *event);

    QWidget *m_window;
    QTimer m_timer;
    bool m_always;
    bool m_guarding = false;
    bool m_watchingAll = false;
    // Keys first pressed while the guard held, until they are let go.
    QSet<int> m_heldKeys;
    QVector<QPointer<QWidget>> m_covers;
};
