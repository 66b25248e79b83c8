#pragma once

#include "modalanswerer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class CDongleTabWidget;
class MainDongleWidget;
class MainWindow;
class QWidget;

// The main window's dongle tabs as a user meets them, and the boxes a tab
// shows when its dongle's port is cut.
namespace TabWindow {

// The text of the box that tells that a dongle's port went (the port box
// shows it, over its tab).
extern const QString CutText;

CDongleTabWidget *tabs(MainWindow &window);
QString tabInFront(MainWindow &window);
// The tab of the dongle named `name`; null when there is none.
MainDongleWidget *tab(MainWindow &window, const QString &name);

// What an answer to a modal widget saw, and which tab was in front.
struct Answered
{
    ModalAnswerer::Seen seen;
    QString tabInFront;
};
using Answers = QList<Answered>;

// An answer that notes what it saw in `answers`, then runs `then` on the widget.
std::function<void(QWidget *)> noting(MainWindow &window, Answers *answers,
                                      const std::function<void(QWidget *)> &then);
// Clicks the box's Ok; a widget without one is closed.
void clickOk(QWidget *modal);

// Checks what the tabs `names` (in any order) told when their dongles were
// cut at once: each tab in turn its cut box, then its port box, each with
// that tab in front. A failure is the running test's.
void checkCutsToldInTurn(const Answers &told, QStringList names);

// Keeps the window's port watcher from polling while it lives, or until
// released: what the ports do meanwhile happens between two of its polls, as
// a port that goes and comes back within a poll's interval does, whatever
// the machine's speed.
class PollsHeld
{
public:
    explicit PollsHeld(MainWindow &window);
    ~PollsHeld();
    PollsHeld(const PollsHeld &) = delete;
    PollsHeld &operator=(const PollsHeld &) = delete;

    bool isHolding() const { return m_timer && !m_timer->isActive(); }
    // The watcher polls again. True once it has polled `polls` more times
    // and what it told has reached the tabs and their port boxes.
    bool release(int polls = 1);

private:
    QPointer<QTimer> m_timer;
};

} // namespace TabWindow
