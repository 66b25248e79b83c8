#pragma once

#include <QObject>

class QAbstractButton;
class QPushButton;

// Where the wheel and the keys act, for every window of the application
// (boxes built at run time, command forms and settings, included):
// - a wheel turned over a form scrolls the form: a combo box or a number box
//   takes the wheel only once the user has clicked or tabbed into it, and the
//   wheel alone never gives it the focus; every view, a plain scroll area
//   or table too, takes the turn as WheelRule says;
// - Tab walks from control to control: a table moves between its cells with
//   the arrow keys, not with Tab, which would keep the focus in it for good;
//   a scroll area of controls is no stop of its own;
// - Enter or keypad Enter on a focused button of a dialog presses that
//   button, never the dialog's default one: only where no button has the
//   focus does Enter give the default answer. A button that disconnects or
//   deletes is marked with keepEnterOff() and acts only on a click or Space;
//   Enter on it does nothing.
class FocusRules : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void install();
    // Enter on `button` does nothing (true) or presses it (false); a marked
    // button never becomes the default by taking the focus.
    static void keepEnterOff(QPushButton *button, bool off = true);
    static bool keepsEnterOff(const QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRules(QObject *parent);
};
