#include "wheelrule.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariant>
#include <QWheelEvent>

namespace WheelRule {

namespace {

constexpr char SidewaysTextProperty[] = "wheelRuleSidewaysText";

bool sidewaysText(const QAbstractScrollArea *area)
{
    const QVariant told = area->property(SidewaysTextProperty);
    if (told.isValid())
        return told.toBool();
    return qobject_cast<const QTextEdit *>(area) || qobject_cast<const QPlainTextEdit *>(area);
}

bool canScroll(const QScrollBar *bar)
{
    return bar->maximum() > bar->minimum();
}

} // namespace

bool turn(QAbstractScrollArea *area, QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    if (angle.isNull() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool shifted = event->modifiers() & Qt::ShiftModifier;
    const bool acrossTurn = qAbs(angle.x()) > qAbs(angle.y());
    const bool sideways = acrossTurn || shifted || (sidewaysText(area) && !canScroll(area->verticalScrollBar()));
    // Turned down (or back), a view goes on to the right, as it goes on down.
    const int delta = acrossTurn ? angle.x() : angle.y();
    const QPoint pixels = event->pixelDelta();
    const int pixelDelta = acrossTurn ? pixels.x() : pixels.y();
    QScrollBar *bar = sideways ? area->horizontalScrollBar() : area->verticalScrollBar();
    // The bar keeps a fraction of a notch until it adds up to a step, and
    // takes the turn meanwhile while it can still go that way: only a bar at
    // its end leaves the turn to the area around the view.
    QWheelEvent along(event->position(), event->globalPosition(),
                      sideways ? QPoint(pixelDelta, 0) : QPoint(0, pixelDelta),
                      sideways ? QPoint(delta, 0) : QPoint(0, delta), event->buttons(),
                      event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(), event->source());
    along.ignore();
    if (canScroll(bar))
        QCoreApplication::sendEvent(bar, &along);
    event->setAccepted(along.isAccepted());
    return true;
}

void setSidewaysText(QAbstractScrollArea *area, bool text)
{
    area->setProperty(SidewaysTextProperty, text);
}

QAbstractScrollArea *areaOfViewport(QObject *object)
{
    auto *area = object ? qobject_cast<QAbstractScrollArea *>(object->parent()) : nullptr;
    if (!area || area->viewport() != object)
        return nullptr;
    // A table's header scrolls with its table: the turn is the table's.
    if (qobject_cast<QHeaderView *>(area)) {
        if (auto *table = qobject_cast<QAbstractScrollArea *>(area->parent()))
            return table;
    }
    return area;
}

} // namespace WheelRule
