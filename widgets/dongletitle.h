#pragma once

#include <QString>

class QWidget;

// Five dongles share one window, and a box a dongle's event brings up may
// come while another dongle's tab is in front: its title says whose it is.
// The dongle tab keeps its name on itself; a box's title bar looks it up from
// the widget that shows it (CFlatDialog), the one place a name is put in front
// of a title. Callers give the box's own title alone.
namespace DongleTitle {

// Sets the name the widgets inside `tab` put in front of their box titles.
void setName(QWidget *tab, const QString &name);
// The dongle of the tab `widget` is in, or of the tab that opened its window
// and marked it (WindowOpener::mark); empty outside every dongle tab.
QString nameOf(const QWidget *widget);
// "Bravo: ERROR" for a widget of dongle Bravo's tab, the title alone for a
// widget outside every tab.
QString of(const QWidget *widget, const QString &title);

} // namespace DongleTitle
