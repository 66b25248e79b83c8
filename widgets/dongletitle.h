#pragma once

#include <QString>

class QWidget;

// Five dongles share one window, and a box a dongle's event brings up may
// come while another dongle's tab is in front: its title says whose it is.
// The dongle tab keeps its name on itself; a box's title is looked up from
// the widget that shows it.
namespace DongleTitle {

// Sets the name the widgets inside `tab` put in front of their box titles.
void setName(QWidget *tab, const QString &name);
// "Bravo: ERROR" for a widget inside the tab of dongle Bravo, or in a window
// the tab opened and marked (WindowOpener::mark); the title alone
// for a widget outside every dongle tab.
QString of(const QWidget *widget, const QString &title);
// As of(), but a title that begins with the dongle's name already stays as it is.
QString named(const QWidget *widget, const QString &title);

} // namespace DongleTitle
