/*
 * A proxy style that draws tab bar tabs flat. Each tab is an outlined shape, filled with the
 * selected colour when selected and white otherwise, with its text centred on it.
 * sizeFromContents, subElementRect and drawControl measure from the same inner rectangle: the
 * tab's rect less shapeMargins(), less buttonRoom() for the text. This keeps sizing, button
 * placement and text drawing in step. m_tabSize serves as the smallest size a tab gets.
 */
#include "flattabstyle.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionTab>
#include <QTabBar>

namespace {
const QColor OutlineColour(0xc9, 0xc9, 0xc9);
const QColor SelectedColour(0x18, 0x9e, 0xde);
// Between the text and the shape's edges or a tab button.
const int TextPadding = 4;

bool isVertical(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest
           || shape == QTabBar::TriangularEast;
}

// The room the tab's buttons take beside (or, on a vertical bar, below and above) the text.
QMargins buttonRoom(const QStyleOptionTab &tab)
{
    const bool vertical = isVertical(tab.shape);
    auto extent = [vertical](const QSize &button) {
        // An empty button takes no room; otherwise it takes its extent along the text plus
        // padding, so a 16-pixel-wide button takes 20.
        return button.isEmpty() ? 0 : (vertical ? button.height() : button.width()) + TextPadding;
    };
    const int leading = extent(tab.leftButtonSize);
    const int trailing = extent(tab.rightButtonSize);
    // On a vertical bar the buttons sit above and below the text, so the room goes to the top and
    // bottom margins.
    return vertical ? QMargins(0, leading, 0, trailing) : QMargins(leading, 0, trailing, 0);
}
} // namespace

FlatTabStyle::FlatTabStyle(const QSize &tabSize, QStyle *base)
    : QProxyStyle(base)
    , m_tabSize(tabSize)
{
}

FlatTabStyle::~FlatTabStyle() = default;

QSize FlatTabStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                     const QWidget *widget) const
{
    if (type == CT_TabBarTab) {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        // Without tab options there is no text to measure, so the fixed size is used.
        if (!tab)
            return m_tabSize;
        // The text is drawn upright, line by line, whatever the bar's side.
        const QSize text = tab->fontMetrics.size(Qt::TextShowMnemonic, tab->text);
        const QMargins room = shapeMargins() + buttonRoom(*tab) + QMargins(TextPadding, 1, TextPadding, 1);
        // expandedTo only grows: a long label widens the tab beyond m_tabSize, and a short one
        // never shrinks it.
        return m_tabSize.expandedTo(text.grownBy(room));
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void FlatTabStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element == CE_TabBarTab) {
        // The base style asks this style back for the shape and the label.
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // This style draws no other control element; the tab's shape is painted together with its
    // label below.
    if (element != CE_TabBarTabLabel)
        return;
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (!tab)
        return;

    const bool selected = tab->state & State_Selected;
    // save and restore keep these pen and brush changes from reaching whatever the painter draws
    // afterwards.
    painter->save();
    painter->setPen(OutlineColour);
    painter->setBrush(selected ? SelectedColour : QColor(Qt::white));
    drawTabShape(painter, *tab);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    // The rect comes from this style's subElementRect, so it already leaves room for the tab's
    // buttons.
    const QRect text = subElementRect(SE_TabBarTabText, tab, widget);
    painter->drawText(text, Qt::AlignCenter, tab->text);
    if (tab->state & State_HasFocus) {
        // The arrow keys switch tabs while the bar has the focus.
        painter->setPen(QPen(painter->pen().color(), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // The frame is inset 3 pixels at the top, 4 at the bottom and 1 on the right, so the
        // 1-pixel pen stays inside the text area.
        painter->drawRect(text.adjusted(0, 3, -1, -4));
    }
    painter->restore();
}

QRect FlatTabStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (!tab)
        return QProxyStyle::subElementRect(element, option, widget);
    const QRect inner = tab->rect.marginsRemoved(shapeMargins());
    const bool vertical = isVertical(tab->shape);
    // Buttons sit at the ends of the shape's inner part, clear of the text.
    auto buttonAt = [&](const QSize &size, bool leading) {
        if (size.isEmpty())
            return QRect();
        QRect place(QPoint(0, 0), size);
        // The button is centred on the inner part, then moved to one end with half the padding in:
        // with inner.left() at 10, a leading button starts at 12.
        place.moveCenter(inner.center());
        if (vertical)
            place.moveTop(leading ? inner.top() + TextPadding / 2 : inner.bottom() - TextPadding / 2 - size.height());
        else
            place.moveLeft(leading ? inner.left() + TextPadding / 2 : inner.right() - TextPadding / 2 - size.width());
        return place;
    };
    switch (element) {
    case SE_TabBarTabText:
        // Removes the same buttonRoom that sizeFromContents added, so the text gets the room it
        // was measured for.
        return inner.marginsRemoved(buttonRoom(*tab));
    case SE_TabBarTabLeftButton:
        return buttonAt(tab->leftButtonSize, true);
    case SE_TabBarTabRightButton:
        return buttonAt(tab->rightButtonSize, false);
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}
