/*
 * Builds one connection's L2CAP page on a LinkRig whose simulated dongle answers channel commands,
 * and drives it as the page's tests need. requestChannel queues a ModalAnswerer answer before it
 * presses the page's add button, because the "Create COC" dialog runs modal inside that call;
 * createChannel then waits until the page lists the channel. downlinks and payloadOf read back
 * what the dongle received, in the order it came. The page holds the address of dongleName, so the
 * destructor drops the page before it removes the dongle's data folder.
 */
#include "l2caprig.h"

#include "cl2capwidget.h"
#include "csduwidget.h"
#include "cvalidatelineedit.h"
#include "datafolder.h"
#include "dongletitle.h"
#include "modalanswerer.h"
#include "simbehaviour_l2cap.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

L2capRig::L2capRig(int sendIntervalMs, quint8 condix)
    // Its own log folder: tests of other processes make theirs in the same second.
    : rig(QStringLiteral("l2cap-rig-%1").arg(QCoreApplication::applicationPid()), sendIntervalMs)
    , dongleName(QStringLiteral("l2cap-rig-%1").arg(QCoreApplication::applicationPid()))
    , condix(condix)
{
    l2cap = L2capBehaviour::install(rig.dongle);
    // The page gets the address of dongleName, which lives in this rig, so the page must not
    // outlive the rig.
    page.reset(new CL2capWidget(&rig.link, &rig.logs, &dongleName, condix));
    // As the dongle's tab does for the boxes of its pages.
    DongleTitle::setName(page.get(), dongleName);
}

L2capRig::~L2capRig()
{
    // Dropped before the folder goes, so the page is gone first.
    page.reset();
    QDir(dataFolderOfDongle()).removeRecursively();
}

QString L2capRig::dataFolderOfDongle() const
{
    return Platform::dataFolder() + QLatin1Char('/') + Platform::safeFolderName(dongleName);
}

bool L2capRig::open()
{
    return rig.openAndSync();
}

bool L2capRig::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool L2capRig::setFormField(QWidget *form, const QString &title, const QString &value)
{
    // A row matches when column 0 holds a QLabel whose text equals `title` exactly and column 1
    // holds an item; the first match in any grid on the form wins.
    for (QGridLayout *grid : form->findChildren<QGridLayout *>()) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem *caption = grid->itemAtPosition(row, 0);
            QLayoutItem *editor = grid->itemAtPosition(row, 1);
            auto *label = caption ? qobject_cast<QLabel *>(caption->widget()) : nullptr;
            if (!label || label->text() != title || !editor)
                continue;
            if (auto *line = qobject_cast<QLineEdit *>(editor->widget())) {
                line->setText(value);
                return true;
            }
            // setCurrentText may leave the choice unchanged when no item has that text, so success
            // is read back from the combo.
            if (auto *combo = qobject_cast<QComboBox *>(editor->widget())) {
                combo->setCurrentText(value);
                return combo->currentText() == value;
            }
        }
    }
    return false;
}

bool L2capRig::requestChannel(quint16 cid, quint16 mtu, quint16 mps, quint16 credits, quint16 psm)
{
    ModalAnswerer answerer;
    bool filled = false;
    // Queued before the add button is pressed; the answerer's timer fills the dialog from the
    // event loop the dialog runs. The && chain stops at the first field not found, and OK is
    // clicked either way.
    answerer.answerWith([&](QWidget *dialog) {
        filled = setFormField(dialog, QStringLiteral("LE PSM"), QString::number(psm))
                 && setFormField(dialog, QStringLiteral("Local CID"), QString::number(cid))
                 && setFormField(dialog, QStringLiteral("Local Credits"), QString::number(credits))
                 && setFormField(dialog, QStringLiteral("MTU"), QString::number(mtu))
                 && setFormField(dialog, QStringLiteral("MPS"), QString::number(mps));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    // Returns once the dialog has closed; if no dialog came within the answerer's time-out, the
    // action never ran and `filled` stays false.
    page->on_toolButtonAdd_clicked();
    return filled;
}

bool L2capRig::createChannel(quint16 cid, quint16 mtu, quint16 mps, quint16 credits, quint16 psm)
{
    // The page lists channels by decimal CID, so a cid of 0x40 is looked up as "64".
    const QString key = QString::number(cid);
    return requestChannel(cid, mtu, mps, credits, psm)
           && waitUntil([&] { return page->openChannels().contains(key); });
}

CSduWidget *L2capRig::sdu(quint16 cid) const
{
    return page->sduWidget(QString::number(cid));
}

QList<QByteArray> L2capRig::downlinks(const QString &id) const
{
    QList<QByteArray> frames;
    for (const SimulatedDongle::ReceivedFrame &frame : rig.dongle.receivedFrames()) {
        if (frame.id == id)
            frames.append(frame.bytes);
    }
    return frames;
}

QByteArray L2capRig::payloadOf(const QByteArray &downlink)
{
    // Drops a 5-byte header and a 1-byte checksum; a 9-byte frame gives its bytes 5 to 7.
    return downlink.mid(5, downlink.size() - 6);
}
