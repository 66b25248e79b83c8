#include "tabreturn.h"

#include "windowopener.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>

TabReturn::TabReturn(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
}

void TabReturn::bringInFront(QWidget *tab)
{
    QWidget *current = m_tabs->currentWidget();
    if (!tab || current == tab)
        return;
    // A second request while the first is asked keeps the tab to come back to.
    if (!m_left && current && !WindowOpener::openDialogsOf(current).isEmpty()) {
        m_left = current;
        qApp->installEventFilter(this);
    }
    m_tabs->setCurrentWidget(tab);
}

bool TabReturn::eventFilter(QObject *watched, QEvent *event)
{
    // A window that closes may be the answered request's; looked at once
    // its exec() has returned.
    if (event->type() == QEvent::Hide && !m_checkQueued) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow()) {
            m_checkQueued = true;
            QTimer::singleShot(0, this, &TabReturn::returnIfAnswered);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TabReturn::returnIfAnswered()
{
    m_checkQueued = false;
    if (!m_left || m_tabs->indexOf(m_left) < 0) {
        stopWatching();
        return;
    }
    const QList<QDialog *> leftOpen = WindowOpener::openDialogsOf(m_left);
    if (leftOpen.isEmpty()) {
        // Its window went meanwhile: the tab that asked stays.
        stopWatching();
        return;
    }
    QWidget *current = m_tabs->currentWidget();
    if (current && current != m_left && !WindowOpener::openDialogsOf(current).isEmpty())
        return;
    QPointer<QWidget> left = m_left;
    stopWatching();
    m_tabs->setCurrentWidget(left);
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *window = modal && leftOpen.contains(qobject_cast<QDialog *>(modal)) ? modal : leftOpen.last();
    window->raise();
    window->activateWindow();
}

void TabReturn::stopWatching()
{
    m_left = nullptr;
    qApp->removeEventFilter(this);
}
