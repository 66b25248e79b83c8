#pragma once

#include <QList>

class QDialog;
class QWidget;

// The windows (dialogs, boxes) a dongle tab has open: those made inside it,
// and the few made without a parent there, which name the widget that opened
// them. A cut closes them all.
namespace WindowOpener {

// `window` has no parent inside the tab of `opener`, yet belongs to it.
void mark(QWidget *window, QWidget *opener);
// The widget that opened `window`, if it was marked and is still there.
QWidget *openerOf(const QWidget *window);
// The visible dialogs that belong to `tab`, a box over one of them too.
QList<QDialog *> openDialogsOf(const QWidget *tab);

} // namespace WindowOpener
