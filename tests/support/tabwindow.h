#pragma once

#include "modalanswerer.h"

#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace TabWindow
