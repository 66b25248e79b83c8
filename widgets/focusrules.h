#pragma once

#include <QObject>

// Where the wheel and the keys act, for every window of the application
// (boxes built at run time, command forms and settings, included):
// - a wheel turned over a form scrolls the form: a combo box or a number box
//   takes the wheel only once the user has clicked or tabbed into it, and the
//   wheel alone never gives it the focus; every view, a plain scroll area
//   or table too, takes the turn as WheelRule says;
// - Tab walks from control to control: a table moves between its cells with
//   the arrow keys, not with Tab, which would keep the focus in it for good;
//   a scroll area of controls is no stop of its own.
class FocusRules : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRules(QObject *parent);
};
