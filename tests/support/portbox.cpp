/*
 * Works the port box by finding its tree and Connect button by object name, and reads each listed
 * port from the PortNameRole of the children of the tree's first top-level item. waitForList
 * presses Refresh until the lists the dialog reports hold the expected ports; choose relies on it
 * before it sets the current item.
 */
#include "portbox.h"

#include "cselectdongledialog.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace PortBox {

QTreeWidget *tree(QWidget *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("treeWidget_device"));
}

QPushButton *connectButton(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("PB_Connect"));
}

QTreeWidgetItem *itemOf(CSelectDongleDialog *dialog, const QString &port)
{
    // Only the children of the first top-level item are searched.
    QTreeWidgetItem *root = tree(dialog)->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, CSelectDongleDialog::PortNameRole).toString() == port)
            return root->child(i);
    }
    return nullptr;
}

QString currentPort(CSelectDongleDialog *dialog)
{
    const QTreeWidgetItem *item = tree(dialog)->currentItem();
    return item ? item->data(0, CSelectDongleDialog::PortNameRole).toString() : QString();
}

bool waitForList(CSelectDongleDialog *dialog, const QStringList &free, const QStringList &held)
{
    for (int refreshes = 0;; ++refreshes) {
        // Each check waits up to 30 s for the running refresh to end, so the lists it reads are
        // complete.
        if (!QTest::qWaitFor([dialog] { return !dialog->isRefreshing(); }, 30000))
            return false;
        bool listed = true;
        for (const QString &port : free)
            listed = listed && dialog->foundDongles().contains(port);
        for (const QString &port : held)
            listed = listed && dialog->unavailablePorts().contains(port);
        if (listed)
            return true;
        // The check runs at refreshes 0 to 20: at most 21 checks and 20 Refreshes.
        if (refreshes == 20)
            return false;
        dialog->on_pb_Refresh_clicked();
    }
}

bool choose(CSelectDongleDialog *dialog, const QString &port)
{
    if (!waitForList(dialog, {port}))
        return false;
    tree(dialog)->setCurrentItem(itemOf(dialog, port));
    return true;
}

} // namespace PortBox
