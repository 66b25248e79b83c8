#include "tabreturn.h"

#include "windowopener.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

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
    // A second request while the first is asked keeps what to come back to.
    if (!m_watching) {
        m_watching = true;
        if (current && !WindowOpener::openDialogsOf(current).isEmpty())
            m_left = current;
        m_leftWindow = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
    }
    m_tabs->setCurrentWidget(tab);
}

bool TabReturn::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog that closes may be an answered question; looked at once its
    // exec() has returned and the next one, if any, is shown.
    if (event->type() == QEvent::Hide && !m_checkQueued) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow()) {
            m_checkQueued = true;
            QTimer::singleShot(0, this, &TabReturn::followTheKeys);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TabReturn::followTheKeys()
{
    m_checkQueued = false;
    if (!m_watching)
        return;
    // The modal window shown last takes the keys: the newest question.
    QWidget *keys = QApplication::activeModalWidget();
    if (keys && keys != m_leftWindow) {
        // A question still waits: its tab is the one in front. A window of
        // no tab (the main window's own) leaves the tabs as they are.
        if (QWidget *asking = tabOf(keys))
            showInFront(asking, keys);
        return;
    }
    const QPointer<QWidget> left = m_left;
    stopWatching();
    if (keys) {
        if (QWidget *tab = tabOf(keys))
            showInFront(tab, keys);
        return;
    }
    // No modal window is left: a tab whose other window is still open comes
    // back with it; else the tab that asked stays.
    if (!left || m_tabs->indexOf(left) < 0)
        return;
    const QList<QDialog *> open = WindowOpener::openDialogsOf(left);
    if (!open.isEmpty())
        showInFront(left, open.last());
}

QWidget *TabReturn::tabOf(const QWidget *window) const
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget *tab = m_tabs->widget(i);
        const QList<QDialog *> open = WindowOpener::openDialogsOf(tab);
        if (std::any_of(open.cbegin(), open.cend(), [window](const QDialog *dialog) { return dialog == window; }))
            return tab;
    }
    return nullptr;
}

void TabReturn::showInFront(QWidget *tab, QWidget *window)
{
    if (m_tabs->currentWidget() != tab)
        m_tabs->setCurrentWidget(tab);
    if (QApplication::activeWindow() != window) {
        window->raise();
        window->activateWindow();
    }
}

void TabReturn::stopWatching()
{
    m_watching = false;
    m_left = nullptr;
    m_leftWindow = nullptr;
    qApp->removeEventFilter(this);
}
