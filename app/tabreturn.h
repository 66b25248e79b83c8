#pragma once

#include <QObject>
#include <QPointer>

class QTabWidget;
class QWidget;

// A request of one dongle brings its tab in front, perhaps while another
// tab's window (its Settings, a dialog) is open over the page, or another
// tab's question waits. Each time a window closes meanwhile, the tab in front
// is the one whose window takes the keys: a question still waiting, and once
// none waits, the tab whose window was open comes back with it.
class TabReturn : public QObject
{
    Q_OBJECT

public:
    explicit TabReturn(QTabWidget *tabs);

    // Makes `tab` the tab in front for a request of its own.
    void bringInFront(QWidget *tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followTheKeys();
    // The dongle tab `window` belongs to; null for a window of none.
    QWidget *tabOf(const QWidget *window) const;
    void showInFront(QWidget *tab, QWidget *window);
    void stopWatching();

    QTabWidget *m_tabs;
    // The tab in front with a window open, and the window that took the keys,
    // when the first of the requests came.
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_leftWindow;
    bool m_watching = false;
    bool m_checkQueued = false;
};
