#pragma once

#include <QObject>

// A wheel turned over a form scrolls the form: a combo box or a number box
// takes the wheel only once the user has clicked or tabbed into it, and the
// wheel alone never gives it the focus. Watches the whole application, so
// boxes built at run time (command forms, settings) are covered too.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent);
};
