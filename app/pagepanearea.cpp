#include "pagepanearea.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
// The least height of the pane: a strip of the page stays in sight however
// low the window is.
constexpr int LeastHeight = 120;
} // namespace

PagePaneArea::PagePaneArea(QWidget *parent)
    : FlatScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepRoomForBars(Qt::Vertical);
    // The viewport paints all of itself (paintEvent): what a page repaints
    // stops here, and the pane, the tab and the window beneath are not
    // painted again for it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A page's height does not follow its width, so the room the bar takes
    // cannot take the bar away again.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
}

int PagePaneArea::barRoom() const
{
    return verticalScrollBar()->maximum() > 0 ? BarRoom : 0;
}

QSize PagePaneArea::minimumSizeHint() const
{
    const QWidget *page = widget();
    if (!page)
        return FlatScrollArea::minimumSizeHint();
    const QSize needed = page->minimumSizeHint().expandedTo(page->minimumSize());
    return QSize(needed.width() + barRoom(), qMin(needed.height(), LeastHeight));
}

QSize PagePaneArea::sizeHint() const
{
    const QWidget *page = widget();
    if (!page)
        return FlatScrollArea::sizeHint();
    return page->sizeHint().expandedTo(page->minimumSizeHint()) + QSize(barRoom(), 0);
}

void PagePaneArea::paintEvent(QPaintEvent *event)
{
    // The viewport's background, as Qt would paint it beneath the page.
    QWidget *area = viewport();
    QPainter painter(area);
    painter.setClipRegion(event->region());
    painter.fillRect(event->rect(), area->palette().brush(QPalette::Window));
    if (area->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(area);
        area->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, area);
    }
}

bool PagePaneArea::viewportEvent(QEvent *event)
{
    // The page's needs changed (a page was opened or closed): the tab's
    // layout asks again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return FlatScrollArea::viewportEvent(event);
}

bool PagePaneArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return FlatScrollArea::eventFilter(watched, event);
}
