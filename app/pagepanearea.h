#pragma once

#include "flatscrollarea.h"

// The pane of a dongle tab's pages: on a window too low for a page the page
// scrolls up and down in it, and the log pane below keeps its lines in
// sight. It is as wide as its page needs, with room kept for its bar; a
// window too narrow scrolls the whole tab sideways.
class PagePaneArea : public FlatScrollArea
{
    Q_OBJECT

public:
    explicit PagePaneArea(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int barRoom() const;
};
