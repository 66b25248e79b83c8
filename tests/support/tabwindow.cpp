/*
 * Finds the main window's dongle tabs, records the boxes they show, checks the boxes told when
 * ports are cut, and pauses the port watcher's poll timer. PollsHeld stops that timer when it is
 * made. release() restarts it and counts its timeouts with a spy. The destructor restarts it if it
 * is still stopped.
 */
#include "tabwindow.h"

#include "cdongletabwidget.h"
#include "mainwindow.h"
#include "portwatcher.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace TabWindow {

const QString CutText = QStringLiteral("The dongle hardware connection has been cut,\r\nPlease check it.");

CDongleTabWidget *tabs(MainWindow &window)
{
    return window.findChild<CDongleTabWidget *>(QStringLiteral("m_tabDongleWidget"));
}

QString tabInFront(MainWindow &window)
{
    return tabs(window)->tabText(tabs(window)->currentIndex());
}

MainDongleWidget *tab(MainWindow &window, const QString &name)
{
    for (const auto &entry : window.dongles()) {
        if (entry.second == name)
            return entry.first;
    }
    return nullptr;
}

std::function<void(QWidget *)> noting(MainWindow &window, Answers *answers,
                                      const std::function<void(QWidget *)> &then)
{
    // The window is captured by reference, so the answer must not outlive it. The tab in front is
    // read when the box shows, not when the answer is made.
    return [&window, answers, then](QWidget *modal) {
        answers->append({ModalAnswerer::describe(modal), tabInFront(window)});
        then(modal);
    };
}

void clickOk(QWidget *modal)
{
    if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")))
        ok->click();
    else
        modal->close();
}

void checkCutsToldInTurn(const Answers &told, QStringList names)
{
    // Each cut gives two answers, its cut box and then its port box, so two tabs give four
    // entries. Even indices hold the cut boxes.
    QCOMPARE(told.size(), 2 * names.size());
    QStringList toldBy;
    for (int i = 0; i < told.size(); i += 2) {
        const QString name = told.at(i).tabInFront;
        toldBy << name;
        QCOMPARE(told.at(i).seen.title, name + QStringLiteral(": ERROR"));
        QCOMPARE(told.at(i).seen.text, CutText);
        QCOMPARE(told.at(i + 1).seen.title, name + QStringLiteral(": Select BLE Dongle Target"));
        QCOMPARE(told.at(i + 1).tabInFront, name);
    }
    toldBy.sort();
    names.sort();
    QCOMPARE(toldBy, names);
}

PollsHeld::PollsHeld(MainWindow &window)
{
    // The window starts its watcher once it has been drawn.
    Platform::PortWatcher *watcher = nullptr;
    const bool started = QTest::qWaitFor(
        [&] { return (watcher = window.findChild<Platform::PortWatcher *>()) != nullptr; }, 30000);
    // Its poll timer, there whenever extra ports are listed.
    m_timer = started ? watcher->findChild<QTimer *>() : nullptr;
    if (m_timer)
        m_timer->stop();
}

PollsHeld::~PollsHeld()
{
    // QPointer turns null once the timer is deleted, and a timer that release() already restarted
    // is left alone.
    if (m_timer && !m_timer->isActive())
        m_timer->start();
}

bool PollsHeld::release(int polls)
{
    if (!m_timer)
        return false;
    // The spy is attached before the timer starts, so no timeout after the start is missed.
    QSignalSpy polled(m_timer.data(), SIGNAL(timeout()));
    if (!m_timer->isActive())
        m_timer->start();
    if (!QTest::qWaitFor([&] { return polled.count() >= polls; }, 30000))
        return false;
    // The tabs pass what the watcher told on to their boxes through the event loop.
    QCoreApplication::processEvents();
    return true;
}

} // namespace TabWindow
