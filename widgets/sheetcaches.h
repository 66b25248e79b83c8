#pragma once

#include <QObject>

class QWidget;

// The style sheet style keeps what it worked out for each widget it paints
// and forgets it when the widget is destroyed, but only for the widgets it
// styles itself. A scroll area's viewport, the line edit of a combo or spin
// box and a combo box's popup take their parent's rules: the style keeps
// entries under their addresses too and never lets them go. Pages come and
// go all day (a connection page every few seconds on a busy console), and
// each would leave its share behind. Given a sheet of their own that says
// nothing, just before they go, they are forgotten like any other widget.
class SheetCaches : public QObject
{
    Q_OBJECT

public:
    // Once per application: every widget deleted later is released first.
    // Later calls do nothing.
    static void install();
    // For a tree deleted at once rather than later.
    static void release(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SheetCaches(QObject *parent);
};
