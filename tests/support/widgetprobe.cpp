/*
 * Finds widgets inside forms and pages by label text, object name and visibility, and sends wheel
 * events the way the window system delivers them. Both turnWheel forms turn notches into an angle
 * and pass it to turnWheelBy, which finds the widget under the point, puts the cursor there and
 * hands that widget a spontaneous event.
 */
#include "widgetprobe.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

QWidget *WidgetProbe::editorOf(QWidget *form, const QString &title)
{
    for (QGridLayout *grid : form->findChildren<QGridLayout *>()) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Labels sit in even columns with their editors one to the right: with 4 columns,
            // columns 0 and 2 are read as labels, and a last unpaired column is never read.
            for (int column = 0; column + 1 < grid->columnCount(); column += 2) {
                QLayoutItem *label = grid->itemAtPosition(row, column);
                auto *text = label ? qobject_cast<QLabel *>(label->widget()) : nullptr;
                if (text && text->text() == title)
                    return grid->itemAtPosition(row, column + 1)->widget();
            }
        }
    }
    return nullptr;
}

void WidgetProbe::turnWheel(QWidget *widget, int notches, Qt::KeyboardModifiers modifiers)
{
    turnWheel(widget, widget->rect().center(), notches, modifiers);
}

void WidgetProbe::turnWheel(QWidget *widget, const QPoint &inside, int notches, Qt::KeyboardModifiers modifiers)
{
    // Whole notches on the vertical axis: 3 notches give an angle of (0, 360).
    turnWheelBy(widget, inside, QPoint(0, 120 * notches), modifiers);
}

void WidgetProbe::turnWheelBy(QWidget *widget, const QPoint &inside, const QPoint &angle,
                              Qt::KeyboardModifiers modifiers)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, inside);
    // The deepest child at the point gets the event, as under a real pointer; the window itself
    // takes it where no child lies.
    QWidget *under = window->childAt(inWindow);
    if (!under)
        under = window;
    const QPoint global = window->mapToGlobal(inWindow);
    QCursor::setPos(global);
    QWheelEvent event(QPointF(under->mapFrom(window, inWindow)), QPointF(global), QPoint(), angle,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // Only a turn from the window system goes on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(under, &event);
}

QWidget *WidgetProbe::shownChild(QWidget *scope, const QString &name)
{
    const auto found = scope->findChildren<QWidget *>(name);
    // The first shown one in findChildren order; isVisible is false while any ancestor is hidden.
    for (QWidget *widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}
