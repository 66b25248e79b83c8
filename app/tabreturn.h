#pragma once

#include <QObject>
#include <QPointer>

class QTabWidget;
class QWidget;

// A request of one dongle brings its tab in front, perhaps while another
// tab's window (its Settings, a dialog) is open over the page. Once the
// request is answered, the tab whose window is still open comes back in
// front: the window over a page is always the page's own tab's.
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
    void returnIfAnswered();
    void stopWatching();

    QTabWidget *m_tabs;
    // The tab that was in front with a window open, while another is asking.
    QPointer<QWidget> m_left;
    bool m_checkQueued = false;
};
