#pragma once

#include <QStringList>

class CSelectDongleDialog;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The port box (CSelectDongleDialog) worked as a user works it.
namespace PortBox {

QTreeWidget *tree(QWidget *dialog);
QPushButton *connectButton(QWidget *dialog);
// The item that lists `port`; null when it is not listed.
QTreeWidgetItem *itemOf(CSelectDongleDialog *dialog, const QString &port);
// The port of the chosen item; empty when none is chosen.
QString currentPort(CSelectDongleDialog *dialog);

// The probe gives each port 200 ms, and the simulated dongles answer from the
// test's event loop, which a loaded machine may hold up longer: Refresh is
// pressed again, as a user would, until every one of `free` is listed as a
// dongle and every one of `held` as in use. False when twenty Refreshes did
// not bring them.
bool waitForList(CSelectDongleDialog *dialog, const QStringList &free, const QStringList &held = {});
// Waits until `port` is listed as a dongle and chooses it; false when it never was.
bool choose(CSelectDongleDialog *dialog, const QString &port);

} // namespace PortBox
