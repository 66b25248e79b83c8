#pragma once

#include <QString>
#include <QWidget>

// Finds the widgets a test drives inside a page or dialog.
class WidgetProbe
{
public:
    // A named child that must exist; a test cannot go on without it.
    template <typename T>
    static T *child(QWidget *widget, const char *name)
    {
        T *found = widget->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // The editor beside the label with this text in a generated form grid
    // (label and editor in column pairs); null when there is none.
    static QWidget *editorOf(QWidget *form, const QString &title);

    // The child of this name that is shown: a page keeps hidden panels of
    // other streams under the same names. Null when none is shown.
    static QWidget *shownChild(QWidget *scope, const QString &name);

    // Turns the mouse wheel by `notches` (positive: away from the user) with
    // the pointer resting on the middle of `widget`, as the window system
    // hands it over: to the widget under the pointer, from where Qt passes
    // what that one does not take on to its parents.
    static void turnWheel(QWidget *widget, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The same with the pointer at `inside`, a point of `widget`.
    static void turnWheel(QWidget *widget, const QPoint &inside, int notches,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // One event of the wheel turned by `angle` (eighths of a degree, 120 a
    // notch; x sideways, negative to the right) at `inside`, as a
    // high-resolution wheel or a touchpad sends a part of a notch.
    static void turnWheelBy(QWidget *widget, const QPoint &inside, const QPoint &angle,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier);
};
