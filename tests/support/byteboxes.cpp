/*
 * Finds, for tests of the byte-entry boxes, each place in the program where hexadecimal bytes are
 * typed. A Place gives the box's name, how to reach it, the input it expects, its byte limit and,
 * when set, how to send its bytes and read what the simulated dongle got. A page box is reached by
 * a function that returns it; a dialog box by an opener plus a finder run on the shown modal.
 * all() lists the places, and withBox() reaches one and acts on its box. The helpers drive the
 * real widgets through a ProgramScene and add to its failures when a step cannot be done.
 */
#include "byteboxes.h"

#include "advrig.h"
#include "cadvbasewidget.h"
#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cgattcmddlg.h"
#include "cgattwidget.h"
#include "cl2capwidget.h"
#include "clayerwidget.h"
#include "clineeditsetting.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "framebuilder.h"
#include "gatttree.h"
#include "l2caprig.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "programscene.h"
#include "simbehaviour_l2cap.h"
#include "slavebigwidget.h"
#include "treemodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace ByteBoxes {

// Only a visible child counts, so a box of the same name on a hidden tab or panel is skipped; a
// null scope gives null.
QWidget *shown(QWidget *scope, const QString &name)
{
    const auto found = scope ? scope->findChildren<QWidget *>(name) : QList<QWidget *>();
    for (QWidget *widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The first child that is visible, enabled and takes Tab focus; null for a null scope or when none
// qualifies.
QWidget *firstStopIn(QWidget *scope)
{
    const auto children = scope ? scope->findChildren<QWidget *>() : QList<QWidget *>();
    for (QWidget *child : children) {
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
            return child;
    }
    return nullptr;
}

void pressRow(QTableView *view, int row)
{
    // Clicks the centre of the row's first cell in the viewport, as a user's press would; a null
    // view is ignored.
    if (view)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

QWidget *connectionSideTab(ProgramScene &scene, int index)
{
    // A connection page that is not a CLayerWidget has no side tabs, and that is recorded as a
    // failure of the scene.
    auto *layers = qobject_cast<CLayerWidget *>(scene.openConnection());
    if (!layers) {
        scene.failures << QStringLiteral("no connection page with side tabs");
        return nullptr;
    }
    layers->tabWidget()->setCurrentIndex(index);
    // Returns the first focusable widget of the chosen tab, not the tab page itself.
    return firstStopIn(layers->tabWidget()->currentWidget());
}

namespace {

// The box a place starts from; a failure of the scene when it is not there.
QWidget *expected(ProgramScene &scene, QWidget *found, const QString &what)
{
    if (!found)
        scene.failures << QStringLiteral("no %1 shown").arg(what);
    return found;
}

// The GATT page of the connection the dongle reports; null, and a failure
// of the scene, when there is none.
CGattWidget *gattPage(ProgramScene &scene)
{
    ConnectionPage *connection = scene.openConnection();
    auto *gatt = connection ? connection->findChild<CGattWidget *>() : nullptr;
    expected(scene, gatt, QStringLiteral("GATT page"));
    return gatt;
}

// The connection page with its attributes discovered and "Device Name"
// clicked: its value in "Attribute Detail".
QWidget *gattDeviceName(ProgramScene &scene)
{
    CGattWidget *gatt = gattPage(scene);
    if (!gatt)
        return nullptr;
    scene.click(gatt, "toolButton_dicoverAllAttr");
    auto *view = gatt->findChild<QTreeView *>(QStringLiteral("treeView"));
    QModelIndex name;
    // Discovery runs against the simulated dongle, so the tree is polled for up to 30 s until a
    // row of handle 0x0003 appears; the lambda keeps that index for the scroll and click below.
    const bool discovered = QTest::qWaitFor(
        [&] {
            name = GattTree::rowOfHandle(gatt->treeModel(), 0x0003);
            return name.isValid();
        },
        30000);
    if (!discovered)
        return expected(scene, nullptr, QStringLiteral("Device Name"));
    // The row is scrolled into view first, since visualRect of a row outside the viewport would
    // put the click elsewhere.
    view->scrollTo(name);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(name).center());
    auto *value = gatt->findChild<CValidateTextEdit *>(QStringLiteral("textEdit_value"));
    // The value box is returned only once it is both shown and enabled after the click.
    if (!value || !QTest::qWaitFor([value] { return value->isVisible() && value->isEnabled(); }, 30000))
        return expected(scene, nullptr, QStringLiteral("value of Device Name to type in"));
    return value;
}

// "Send Commands" of the GATT page with "Write Characteristic Value" clicked:
// its long "Value" field.
QWidget *consoleWriteValue(ProgramScene &scene)
{
    CGattWidget *gatt = gattPage(scene);
    if (!gatt)
        return nullptr;
    gatt->findChild<QTabWidget *>(QStringLiteral("gattTabWidget"))->setCurrentIndex(1);
    CGattCmdDlg *console = gatt->commandConsole();
    auto *tree = console->findChild<QTreeView *>(QStringLiteral("treeViewMsg"));
    // The command, not a group of its name.
    QModelIndex write;
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       QStringLiteral("Write Characteristic Value"), -1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    // A match with a valid parent is a command under a group; a top-level match of the same text
    // is the group and is skipped, and the last child match wins.
    for (const QModelIndex &index : found) {
        if (index.parent().isValid())
            write = index;
    }
    if (!write.isValid())
        return expected(scene, nullptr, QStringLiteral("Write Characteristic Value command"));
    tree->expand(write.parent());
    tree->scrollTo(write);
    // Short waits let the expansion and the click take effect before geometry is read and the
    // value boxes are looked up.
    QTest::qWait(20);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(write).center());
    QTest::qWait(20);
    // The first visible value box of the console is taken as the write's Value field.
    const auto values = console->findChildren<CValidateTextEdit *>();
    for (CValidateTextEdit *value : values) {
        if (value->isVisible())
            return value;
    }
    return expected(scene, nullptr, QStringLiteral("Value box of the write"));
}

// The L2CAP side tab with a channel of local CID 64 made through "Create COC".
QWidget *transmitData(ProgramScene &scene)
{
    // Side tab 2 is made current; the L2CAP widget is then looked up under the connection page, so
    // the returned widget is not needed.
    connectionSideTab(scene, 2);
    auto *connection = scene.page<ConnectionPage>();
    auto *l2cap = connection ? connection->findChild<CL2capWidget *>() : nullptr;
    if (!l2cap)
        return expected(scene, nullptr, QStringLiteral("L2CAP page"));
    // The answerer fills in the dialog that the add button's slot opens (LE PSM 128, Local CID 64)
    // and presses its OK button.
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *modal) {
        L2capRig::setFormField(modal, QStringLiteral("LE PSM"), QStringLiteral("128"));
        L2capRig::setFormField(modal, QStringLiteral("Local CID"), QStringLiteral("64"));
        modal->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    l2cap->on_toolButtonAdd_clicked();
    // Open channels are keyed by local CID as text, so "64" matches the CID typed into the dialog.
    if (!QTest::qWaitFor([l2cap] { return l2cap->openChannels().contains(QStringLiteral("64")); }, 30000))
        return expected(scene, nullptr, QStringLiteral("channel"));
    QTest::qWait(50);
    return expected(scene, shown(l2cap, QStringLiteral("textEditTX")), QStringLiteral("Transmit Data box"));
}

// Once a stream of the page is up, its first row pressed: the ISO panel's
// "Send Data" box.
QWidget *sendDataOfTheFirstStream(ProgramScene &scene, QWidget *page, const char *table)
{
    // A null page, a missing table, or fewer than two panels within 30 s all count as no stream.
    auto *view = page ? page->findChild<QTableView *>(QLatin1String(table)) : nullptr;
    // A panel beside the one shown while no stream is chosen.
    if (!view || !QTest::qWaitFor([page] { return page->findChildren<manageCISWidget *>().size() > 1; }, 30000))
        return expected(scene, nullptr, QStringLiteral("stream"));
    pressRow(view, 0);
    QWidget *box = nullptr;
    // The lambda assigns box, so on success it holds the visible Send Data box, already enabled.
    if (!QTest::qWaitFor([&] { return (box = shown(page, QStringLiteral("textEdit_sendData"))) && box->isEnabled(); },
                         30000))
        return expected(scene, nullptr, QStringLiteral("Send Data box to type in"));
    return box;
}

QWidget *centralCisSendData(ProgramScene &scene)
{
    // A CIS is made on a connection.
    scene.openConnection();
    CCigCisWidget *cis = scene.openCentralCis();
    if (!cis)
        return expected(scene, nullptr, QStringLiteral("CIS page"));
    // The first CIS row is checked so that Create CIS has a stream to make; the dialog the button
    // opens is accepted by its OK button.
    cis->cisModel()->setData(cis->cisModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    scene.clickAndAnswer(cis, "toolButton_createCIS", QStringLiteral("pushButton_ok"));
    return sendDataOfTheFirstStream(scene, cis, "CIStableView");
}

QWidget *bigSendData(ProgramScene &scene)
{
    QWidget *big = scene.openBigBroadcaster();
    if (!big)
        return expected(scene, nullptr, QStringLiteral("BIG page"));
    // The first BIG row is pressed before Create BIG, and the first row of the BIS table then
    // gives the stream.
    pressRow(big->findChild<QTableView *>(QStringLiteral("tableView_BIG")), 0);
    scene.click(big, "toolButton_createBIG");
    return sendDataOfTheFirstStream(scene, big, "tableView_BIS");
}

// A set of the advertising page chosen, its form shown.
QWidget *advertisingForm(ProgramScene &scene, const QString &type)
{
    scene.openAdvertisingSet(type);
    QWidget *advertising = scene.tab->advertisingPage();
    // Row 0 of the set table is pressed so the right pane shows that set's form; the form returned
    // may be null.
    AdvPageDriver::press(advertising, 0);
    return AdvPageDriver::shownForm(advertising);
}

QWidget *advertisingValue(ProgramScene &scene, const QString &adType)
{
    QWidget *form = advertisingForm(scene, QStringLiteral("Legacy Advertising"));
    auto *types = form ? form->findChild<QComboBox *>(QStringLiteral("ADtypeCombox")) : nullptr;
    if (!types)
        return expected(scene, nullptr, QStringLiteral("AD type choice"));
    // The value box is looked up only after the AD type is chosen, because only a visible box is
    // returned.
    types->setCurrentText(adType);
    return expected(scene, shown(form, QStringLiteral("valueLineEdit")), QStringLiteral("value of ") + adType);
}

// The settings screen at the page of a setting; its editor.
QWidget *settingEditor(QWidget *modal, const QString &key)
{
    // Climbs from the setting through its parents to the first CSettingGroup, whose title names
    // the catalogue item to select. Null when the dialog is not a CSettingDialog, the key is
    // unknown, no group holds it, the title has no item, or the setting is not a line edit.
    auto *dialog = qobject_cast<CSettingDialog *>(modal);
    CSetting *setting = dialog ? dialog->setting(key) : nullptr;
    CSetting *group = setting;
    while (group && !qobject_cast<CSettingGroup *>(group))
        group = group->parentSetting();
    if (!group)
        return nullptr;
    const QList<QTreeWidgetItem *> items = dialog->form()->catalogTreeWidget->findItems(
        qobject_cast<CSettingGroup *>(group)->title(), Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty())
        return nullptr;
    dialog->form()->catalogTreeWidget->setCurrentItem(items.first());
    // A short wait lets the selected group's page show before its editor is returned.
    QTest::qWait(20);
    auto *edit = qobject_cast<CLineEditSetting *>(setting);
    return edit ? edit->lineEdit() : nullptr;
}

void addDevice(ProgramScene &scene, int listType)
{
    // Page 0 holds the connection widget; its list type combo decides which device list the add
    // button adds to, and 0 and 2 are the two used here.
    scene.tab->pageTabWidget()->setCurrentIndex(0);
    scene.tab->connectionWidget()->findChild<QComboBox *>(QStringLiteral("deviceListType"))->setCurrentIndex(listType);
    scene.click(scene.tab->connectionWidget(), "deviceListAdd");
}

// The bytes of the last frame of that ID the dongle got once `button` was
// clicked, from `from` on.
QByteArray sentBy(ProgramScene &scene, QWidget *button, const char *id, int from)
{
    // Received frames are cleared first, so only frames that arrive after this click are
    // considered.
    scene.dongle.clearReceived();
    QTest::mouseClick(button, Qt::LeftButton);
    const QString wanted = QString::fromLatin1(id);
    if (!QTest::qWaitFor([&] { return !scene.dongle.receivedBytesOf(wanted).isEmpty(); }, 30000))
        return QByteArray();
    // The last frame of that ID is taken, and its payload is cut from byte `from` so that the
    // fixed leading fields drop out; empty when none came within 30 s.
    return FrameBuilder::payloadOf(scene.dongle.receivedBytesOf(wanted).constLast()).mid(from);
}

QWidget *buttonBeside(QWidget *box, const char *name)
{
    // Searches the box's own scope first, then each ancestor in turn, so the nearest visible
    // button of that name wins.
    for (QWidget *scope = box; scope; scope = scope->parentWidget()) {
        if (QWidget *button = shown(scope, QLatin1String(name)))
            return button;
    }
    return nullptr;
}

} // namespace

QVector<Place> all()
{
    const QString address = QStringLiteral("six bytes in hexadecimal, as 11:22:33:44:55:66");
    const QString whole = QStringLiteral("whole bytes in hexadecimal, two digits a byte");
    const QString sixteen = QStringLiteral("at most 16 bytes in hexadecimal, two digits a byte");
    // Places without a fixed byte count use CValidateLineEdit's limit for free-length input.
    const int free = CValidateLineEdit::MaxFreeBytes;
    // A place on a page has only `open`; its dialog opener and finder stay empty, and `send` is
    // optional.
    const auto onPage = [](const char *name, std::function<QWidget *(ProgramScene &)> open, const char *field,
                           const QString &expectedInput, int maxBytes,
                           std::function<QByteArray(ProgramScene &, QWidget *)> send = {}) {
        return Place{QLatin1String(name), open, {}, {}, QLatin1String(field), expectedInput, maxBytes, send};
    };
    // A place in a dialog has an opener and a finder run on the shown modal, and never a send
    // step.
    const auto inDialog = [](const char *name, std::function<void(ProgramScene &)> open,
                             std::function<QWidget *(QWidget *)> find, const char *field,
                             const QString &expectedInput, int maxBytes) {
        return Place{QLatin1String(name), {}, open, find, QLatin1String(field), expectedInput, maxBytes, {}};
    };
    // Makes an opener for the box of the given object name on the shown form of a set of the given
    // type, with a failure when it is missing.
    const auto peerAddress = [](const char *type, const char *name) {
        return [type, name](ProgramScene &scene) {
            return expected(scene, shown(advertisingForm(scene, QLatin1String(type)), QLatin1String(name)),
                            QLatin1String(name));
        };
    };
    // Both stream places press the send button nearest the box and read the payload of the 06@0E
    // frame from byte 4 on.
    const auto streamSent = [](ProgramScene &scene, QWidget *box) {
        // The stream's handle and the SDU's length come first.
        return sentBy(scene, buttonBeside(box, "pushButton_send"), "06@0E", 4);
    };
    return {
        inDialog("Add Device address", [](ProgramScene &scene) { addDevice(scene, 0); },
                 [](QWidget *dialog) { return shown(dialog, QStringLiteral("lineEdit_addr")); }, "Bluetooth device addr",
                 address, 6),
        inDialog("Add Periodic Device address", [](ProgramScene &scene) { addDevice(scene, 2); },
                 [](QWidget *dialog) { return shown(dialog, QStringLiteral("lineEdit_addr")); }, "Bluetooth device addr",
                 address, 6),
        onPage("legacy advertising Peer Addr", peerAddress("Legacy Advertising", "le_peeraddr"), "Peer Addr", address, 6),
        onPage("extended advertising Peer Addr", peerAddress("Extended Advertising", "le_epeeraddr"), "Peer Addr",
               address, 6),
        onPage("periodic advertising Peer Addr", peerAddress("Periodic Advertising", "le_ppeeraddr"), "Peer Addr",
               address, 6),
        onPage("advertising UUID list",
               [](ProgramScene &scene) { return advertisingValue(scene, QStringLiteral("UUID 16-bit Complete List")); },
               "UUID 16-bit Complete List",
               QStringLiteral("UUIDs of 2 bytes in hexadecimal, two digits a byte, apart by commas"), free),
        onPage("advertising data value",
               [](ProgramScene &scene) { return advertisingValue(scene, QStringLiteral("Custom AD type")); },
               "Custom AD type", whole, free),
        onPage("PAdv Data", peerAddress("Periodic Advertising", "le_periodicadvdatda"), "PAdv Data", whole, free),
        inDialog("settings Identity Address",
                 [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_configureSettings"); },
                 [](QWidget *dialog) { return settingEditor(dialog, QStringLiteral("identity_addr")); },
                 "Identity Address", address, 6),
        inDialog("settings Local Irk", [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_configureSettings"); },
                 [](QWidget *dialog) { return settingEditor(dialog, QStringLiteral("key")); }, "Local Irk", sixteen, 16),
        inDialog("RPA Peer Identity Address", [](ProgramScene &scene) { scene.click(scene.tab, "toolButton_address"); },
                 [](QWidget *dialog) { return shown(dialog, QStringLiteral("lineEditPeerIdentityAddress")); },
                 "Peer Identity Address", address, 6),
        inDialog("BIG BroadcastCode",
                 [](ProgramScene &scene) {
                     // The tab is told a BIG has succeeded before the add button of its
                     // SlaveBIGWidget page is clicked.
                     scene.tab->on_slaveBIGSucceed(1);
                     scene.click(scene.page<SlaveBIGWidget>(), "toolButton_addBIG");
                 },
                 [](QWidget *dialog) -> QWidget * {
                     // The BroadcastCode box is the CValidateLineEdit of sub-type "littleEnd" in
                     // the dialog; null when there is none.
                     const auto edits = dialog->findChildren<CValidateLineEdit *>();
                     for (CValidateLineEdit *edit : edits) {
                         if (edit->getSubType() == QLatin1String("littleEnd"))
                             return edit;
                     }
                     return nullptr;
                 },
                 "BroadcastCode", sixteen, 16),
        onPage("GATT Value", gattDeviceName, "Value", whole, 512,
               [](ProgramScene &scene, QWidget *box) {
                   // The connection and the handle come first.
                   return sentBy(scene, buttonBeside(box, "pb_write"), "03@1A", 3);
               }),
        onPage("GATT console Value", consoleWriteValue, "Value", whole, 512,
               [](ProgramScene &scene, QWidget *box) { return sentBy(scene, buttonBeside(box, "btnSend"), "03@1A", 3); }),
        onPage("L2CAP Transmit Data", transmitData, "Transmit Data", whole, 10240,
               [](ProgramScene &scene, QWidget *box) {
                   // L2CAP data is read not from a frame but from what the simulated channel 0/64
                   // delivered, once at least one SDU has arrived.
                   QTest::mouseClick(buttonBeside(box, "pushButtonSend"), Qt::LeftButton);
                   L2capBehaviour *l2cap = L2capBehaviour::of(scene.dongle);
                   if (!QTest::qWaitFor([l2cap] { return l2cap->channel(0, 64).sdusDelivered > 0; }, 30000))
                       return QByteArray();
                   return l2cap->channel(0, 64).delivered;
               }),
        onPage("CIS Send Data", centralCisSendData, "Send Data", whole, 100, streamSent),
        onPage("BIG Send Data", bigSendData, "Send Data", whole, 240, streamSent),
    };
}

bool withBox(ProgramScene &scene, const Place &place, const std::function<void(QWidget *box)> &act)
{
    // A page place is opened, and the action runs only when a box came back; false otherwise.
    if (place.open) {
        QWidget *box = place.open(scene);
        if (!box)
            return false;
        act(box);
        return true;
    }
    bool reached = false;
    ModalAnswerer answerer;
    // For a dialog place, the answerer runs when the dialog opened by `place.dialog` appears. It
    // finds the box, acts on it, and then rejects the dialog if it is still shown, so that the
    // opening call can return.
    answerer.answerWith([&](QWidget *modal) {
        if (!QTest::qWaitForWindowExposed(modal))
            scene.failures << QStringLiteral("the dialog was never shown");
        QApplication::setActiveWindow(modal);
        // The QPointer turns null if the action closed and deleted the dialog, so reject is called
        // only on a live, visible dialog.
        QPointer<QWidget> dialog(modal);
        QWidget *box = place.inDialog(modal);
        if (box) {
            reached = true;
            act(box);
        } else {
            scene.failures << QStringLiteral("no %1 in the dialog").arg(place.name);
        }
        if (auto *shownDialog = qobject_cast<QDialog *>(dialog.data()); shownDialog && shownDialog->isVisible())
            shownDialog->reject();
    });
    place.dialog(scene);
    // A dialog that never appeared is recorded as a failure; the result says only whether the box
    // was found and acted on.
    if (!answerer.waitUntilAnswered())
        scene.failures << QStringLiteral("no dialog for %1").arg(place.name);
    return reached;
}

} // namespace ByteBoxes
