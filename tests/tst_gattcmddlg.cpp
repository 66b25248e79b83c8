/*
 * Tests the GATT command console, CGattCmdDlg, for connection 3 on the simulated dongle.
 * ConsoleRig opens a console over a LinkRig that reads its groups and commands from an XML group
 * file. It also clicks items in the tree, finds a form's editors and checks which areas are shown.
 * Tests select groups and commands, type into forms and press Send. They compare the frames the
 * dongle receives, the modal boxes ModalAnswerer answers and the lines logged. OutputCapture
 * replaces the message handler and category filter while it lives, and writeFile gives tests group
 * files of their own.
 */
#include "cgattcmddlg.h"
#include "clickthrough.h"
#include "cmsgfield.h"
#include "cvalidatetextedit.h"
#include "framebuilder.h"
#include "hexboxinput.h"
#include "linkrig.h"
#include "modalanswerer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QTableWidget>
#include <QLoggingCategory>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// A console of connection 3 on the simulated dongle.
struct ConsoleRig : LinkRig
{
    // The group file defaults to the console's own; a test passes another path to load a file it
    // wrote or one that does not exist.
    explicit ConsoleRig(const QString &groupFile = CGattCmdDlg::DefaultGroupFile)
        : LinkRig(QStringLiteral("gattcmd"), 10)
    {
        console = std::make_unique<CGattCmdDlg>(&link, &logs, quint8(3), nullptr, groupFile);
        console->resize(400, 527);
        // Shown because the tests check isVisible, which stays false for every child of a window
        // that was never shown.
        console->show();
    }

    QTreeView *tree() const { return console->findChild<QTreeView *>(QStringLiteral("treeViewMsg")); }
    template <typename T>
    T *child(const char *name) const
    {
        // Searches all descendants by object name and returns nullptr when no child of type T has
        // that name.
        return console->findChild<T *>(QString::fromLatin1(name));
    }

    // Clicks the first group, or the first command of any group, with that text.
    bool click(const QString &text, bool group = false)
    {
        // The loop stops at once when the model is null, so a console whose file failed to load
        // finds nothing.
        QAbstractItemModel *model = tree()->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex groupIndex = model->index(row, 0);
            // With group set, only top-level rows are compared; otherwise only their children are.
            // This tells a group and a command with the same text apart.
            if (group && groupIndex.data().toString() == text) {
                // Emits the view's clicked signal instead of clicking with the mouse, so the item
                // needs no place on screen and no expanded parent.
                emit tree()->clicked(groupIndex);
                return true;
            }
            for (int child = 0; !group && child < model->rowCount(groupIndex); ++child) {
                const QModelIndex command = model->index(child, 0, groupIndex);
                if (command.data().toString() == text) {
                    emit tree()->clicked(command);
                    return true;
                }
            }
        }
        // Returning false lets the caller's QVERIFY report a missing item rather than clicking
        // nothing.
        return false;
    }

    // The editor beside a field's title in the chosen command's form.
    QWidget *editor(const QString &title) const
    {
        // currentField() must not be null here; a form whose layout is not a QGridLayout yields
        // nullptr.
        auto *grid = qobject_cast<QGridLayout *>(console->currentField()->layout());
        for (int row = 0; grid && row < grid->rowCount(); ++row) {
            // A title is a QLabel in column 0 and its editor sits in column 1 of the same row.
            QLayoutItem *label = grid->itemAtPosition(row, 0);
            QLayoutItem *field = grid->itemAtPosition(row, 1);
            if (label && field && qobject_cast<QLabel *>(label->widget())
                && qobject_cast<QLabel *>(label->widget())->text() == title)
                return field->widget();
        }
        return nullptr;
    }

    bool parameterAreaShown() const { return child<QFrame>("frameField")->isVisible(); }
    // True only when both the add and the remove button are visible.
    bool listButtonsShown() const
    {
        return child<QToolButton>("toolButtonAddSubField")->isVisible()
            && child<QToolButton>("toolButtonRemoveSubField")->isVisible();
    }

    std::unique_ptr<CGattCmdDlg> console;
};

// Every message the process would print, debug output included, while it lives.
class OutputCapture
{
public:
    // Starts with an empty list. Only one capture should be alive at a time, since every instance
    // shares the static list and saved filter.
    OutputCapture()
    {
        s_lines.clear();
        // installFilter returns the filter it replaces. It is also kept in a static, because
        // enableAll is a plain function with no object to reach.
        m_previousFilter = QLoggingCategory::installFilter(enableAll);
        s_previousFilter = m_previousFilter;
        // From here every message goes to capture instead of the previous handler.
        m_previousHandler = qInstallMessageHandler(capture);
    }
    ~OutputCapture()
    {
        // Restored in reverse order of installing, so output after the test goes where it went
        // before.
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::installFilter(m_previousFilter);
    }
    QStringList lines() const { return s_lines; }

private:
    // Drops the message type and context and keeps only the text.
    static void capture(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    static void enableAll(QLoggingCategory *category)
    {
        // Runs the replaced filter first, then turns debug output on. Categories keep their other
        // settings and their debug lines are captured too.
        if (s_previousFilter)
            s_previousFilter(category);
        category->setEnabled(QtDebugMsg, true);
    }

    // Static because a QtMessageHandler is a plain function pointer and cannot carry an object.
    static QStringList s_lines;
    static QLoggingCategory::CategoryFilter s_previousFilter;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};
QStringList OutputCapture::s_lines;
QLoggingCategory::CategoryFilter OutputCapture::s_previousFilter = nullptr;

QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    // Named like the console's own group file, so error lines name the same file as with the
    // default path.
    const QString path = dir.filePath(QStringLiteral("gatt_down_link_command_group.xml"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

class TestGattCmdDlg : public QObject
{
    Q_OBJECT

private slots:
    void listsGroupsAndCommandsInFileOrder()
    {
        ConsoleRig rig;
        QStringList shown;
        QAbstractItemModel *model = rig.tree()->model();
        for (int group = 0; group < model->rowCount(); ++group) {
            const QModelIndex groupIndex = model->index(group, 0);
            shown << groupIndex.data().toString();
            // Commands get two leading spaces, so one flat list records both the order and which
            // group each command belongs to.
            for (int row = 0; row < model->rowCount(groupIndex); ++row)
                shown << QStringLiteral("  ") + model->index(row, 0, groupIndex).data().toString();
        }
        const QStringList expected{
            QStringLiteral("Primary Service Discovery"),
            QStringLiteral("  Discover All Primary Services"),
            QStringLiteral("  Discover Primary Services by UUID"),
            QStringLiteral("Relationship Service Discovery"),
            QStringLiteral("  Find Include Service"),
            QStringLiteral("Characteristic Discovery"),
            QStringLiteral("  Discover All Characteristics"),
            QStringLiteral("  Discover Characteristics by UUID"),
            QStringLiteral("Characteristic Descriptor Discovery"),
            QStringLiteral("  Discover All Characteristic Descriptors"),
            QStringLiteral("Read Characteristic Value"),
            QStringLiteral("  Read Characteristic Value"),
            QStringLiteral("  Read Using UUID Characteristic"),
            QStringLiteral("  Read Long Characteristic Value"),
            QStringLiteral("  Read Multiple Characteristic Values"),
            QStringLiteral("Write Characteristic Value"),
            QStringLiteral("  Write Characteristic Value without Response"),
            QStringLiteral("  Signed Write Characteristic Value without Response"),
            QStringLiteral("  Write Characteristic Value"),
            QStringLiteral("  Write Long Characteristic Value"),
            QStringLiteral("  Reliable Characteristic Value Writes"),
            QStringLiteral("Read Characteristic Descriptor"),
            QStringLiteral("  Read Characteristic Descriptor"),
            QStringLiteral("  Read Long Characteristic Descriptor"),
            QStringLiteral("Write Characteristic Descriptor"),
            QStringLiteral("  Write Characteristic Descriptor"),
            QStringLiteral("  Write Long Characteristic Descriptor"),
        };
        QCOMPARE(shown, expected);
        QVERIFY(rig.tree()->isHeaderHidden());
        QCOMPARE(rig.tree()->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Every command is one the dongle's catalogue can send: ID and type as the file says.
        int discoveries = 0;
        for (const GattCommandGroup &group : rig.console->groups()) {
            for (const GattCommandInfo &command : group.commands) {
                // Every ID starts with 03@, the prefix of the commands the later tests see on the
                // wire.
                QVERIFY2(command.ID.startsWith(QStringLiteral("03@")), qPrintable(command.name));
                // A true comparison adds 1, so this counts the commands whose type is "discover".
                discoveries += command.type == QStringLiteral("discover");
            }
        }
        QCOMPARE(discoveries, 6);
        // Nothing is selected yet, so no form is shown, and loading the default file logged
        // nothing.
        QVERIFY(!rig.parameterAreaShown());
        QVERIFY(rig.recorder->lines().isEmpty());
    }

    void selectingShowsTheFormOfCommandsOnly_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("isCommand");
        QTest::addColumn<bool>("hasList");
        QTest::newRow("group") << QStringLiteral("Primary Service Discovery") << false << false;
        // Clicked as a group, so the top-level row is chosen rather than its command of the same
        // name.
        QTest::newRow("group named like its command") << QStringLiteral("Read Characteristic Descriptor") << false
                                                      << false;
        QTest::newRow("command") << QStringLiteral("Find Include Service") << true << false;
        // Both list commands show the add and remove buttons.
        QTest::newRow("handle list") << QStringLiteral("Read Multiple Characteristic Values") << true << true;
        QTest::newRow("write list") << QStringLiteral("Reliable Characteristic Value Writes") << true << true;
    }

    void selectingShowsTheFormOfCommandsOnly()
    {
        QFETCH(QString, item);
        QFETCH(bool, isCommand);
        QFETCH(bool, hasList);
        ConsoleRig rig;
        // A list command first, so that its buttons have to go again.
        QVERIFY(rig.click(QStringLiteral("Reliable Characteristic Value Writes")));
        QVERIFY(rig.listButtonsShown());

        // Group rows are clicked with group set and command rows without it.
        QVERIFY(rig.click(item, !isCommand));
        QCOMPARE(rig.parameterAreaShown(), isCommand);
        QCOMPARE(rig.child<QFrame>("cmdDivisionLine")->isVisible(), isCommand);
        QCOMPARE(rig.listButtonsShown(), hasList);
        if (!isCommand)
            return;
        // The form's title is the command name followed by " Parameters".
        QCOMPARE(rig.child<QLabel>("labelFieldTitle")->text(), item + QStringLiteral(" Parameters"));
        QVERIFY(rig.child<QPushButton>("btnSend")->isVisible());
        QVERIFY(rig.console->currentField());
        QVERIFY(rig.console->currentField()->isVisible());
        // Only the chosen command's form is shown.
        int shownForms = 0;
        // Counts every form in the console; forms left from the earlier choice must be hidden.
        for (CmsgField *form : rig.console->findChildren<CmsgField *>())
            shownForms += form->isVisible();
        QCOMPARE(shownForms, 1);
        if (item == QStringLiteral("Find Include Service")) {
            QStringList titles;
            for (QLabel *label : rig.console->currentField()->findChildren<QLabel *>())
                titles << label->text();
            QVERIFY2(titles.contains(QStringLiteral("Start Handle")), qPrintable(titles.join(',')));
            QVERIFY2(titles.contains(QStringLiteral("End Handle")), qPrintable(titles.join(',')));
        }
    }

    void sendPutsTheCommandOnTheWire_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("discovery");
        // Forms start from their defaults: handles 0x0001.
        QTest::newRow("discover all characteristics")
            << QStringLiteral("Discover All Characteristics") << QStringLiteral("AA 03 08 05 00 03 01 00 01 00")
            << true;
        // Each row's frame is given without its checksum; FrameBuilder::withChecksum appends it
        // before the comparison.
        QTest::newRow("discover all primary services")
            << QStringLiteral("Discover All Primary Services") << QStringLiteral("AA 03 02 01 00 03") << true;
        QTest::newRow("read characteristic value")
            << QStringLiteral("Read Characteristic Value") << QStringLiteral("AA 03 0E 03 00 03 01 00") << false;
    }

    void sendPutsTheCommandOnTheWire()
    {
        QFETCH(QString, command);
        QFETCH(QString, frame);
        QFETCH(bool, discovery);
        ConsoleRig rig;
        QVERIFY(rig.open());
        // Discovery commands emit sig_sendDicoverCmd on each send; the others emit nothing.
        QSignalSpy discovered(rig.console.get(), &CGattCmdDlg::sig_sendDicoverCmd);
        QVERIFY(rig.click(command));
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        // This dongle leaves GATT commands unanswered: the button would wait
        // for the first one's answer.
        letNextClickThrough(rig.child<QPushButton>("btnSend"));
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        // Both sends must arrive as the same frame, byte for byte.
        QVERIFY(rig.dongle.waitForFrames(2));
        const QString expected = FrameBuilder::toHex(FrameBuilder::withChecksum(FrameBuilder::fromHex(frame)));
        QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().at(0)), expected);
        QCOMPARE(FrameBuilder::toHex(rig.dongle.receivedBytes().at(1)), expected);
        QCOMPARE(discovered.count(), discovery ? 2 : 0);
    }

    // Half a byte in a value is refused where it was typed, not completed
    // with a digit nobody typed; nothing goes out.
    void halfAByteIsNotSent()
    {
        ConsoleRig rig;
        QVERIFY(rig.open());
        QVERIFY(rig.click(QStringLiteral("Write Characteristic Value")));
        // The first CValidateTextEdit in the console is the chosen form's value.
        auto *value = rig.console->findChild<CValidateTextEdit *>();
        QVERIFY(value);
        // "12:3" ends in a lone digit, which is half a byte.
        value->setPlainText(QStringLiteral("12:3"));
        ModalAnswerer answerer;
        // Set up before Send, so the refusal box is answered with its OK button as soon as it
        // opens.
        answerer.click(QStringLiteral("m_pbOk"));
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        // value(0) gives an empty entry when no box was seen, so the comparison fails instead of
        // crashing.
        QCOMPARE(answerer.seen().value(0).text,
                 QStringLiteral("Value: \"12:3\" cannot be sent; enter whole bytes in hexadecimal, two digits a byte."));
        // No frame within 300 ms counts as nothing sent.
        QVERIFY(!rig.dongle.waitForFrames(1, 300));
    }

    // "Send Commands": a value goes out as typed, or is refused where it was
    // typed and nothing goes out.
    void aTypedValueIsSentAsTyped_data() { HexBoxInput::addFreeLengthRows(QStringLiteral("")); }

    // Rows come from HexBoxInput::addFreeLengthRows. Each gives the input, whether it is pasted or
    // typed, the text the box must show, and the hex that must go out or HexBoxInput::Refused.
    void aTypedValueIsSentAsTyped()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        ConsoleRig rig;
        QVERIFY(rig.open());
        // Waits until the window is exposed, so entered keys reach the field.
        QVERIFY(QTest::qWaitForWindowExposed(rig.console.get()));
        QVERIFY(rig.click(QStringLiteral("Write Characteristic Value")));
        auto *value = qobject_cast<CValidateTextEdit *>(rig.editor(QStringLiteral("Value")));
        QVERIFY(value);
        auto *send = rig.child<QPushButton>("btnSend");

        HexBoxInput::enter(value, input, paste);
        QCOMPARE(HexBoxInput::shown(value), shown);
        // A refused value must stay as shown, with focus back in the field. Typing ff then makes
        // the next send prove the refusal put nothing on the wire, because that frame has to be
        // the first received.
        if (sent == HexBoxInput::Refused) {
            const ModalAnswerer::Seen box = ModalAnswerer::clickAnsweringBox(send, QStringLiteral("m_pbOk"));
            QCOMPARE(box.text, HexBoxInput::halfByteRefusal(QStringLiteral("Value"), shown));
            QTRY_VERIFY(value->hasFocus());
            QCOMPARE(HexBoxInput::shown(value), shown);
            // Nothing went out: the next send is the first frame on the wire.
            HexBoxInput::enter(value, QStringLiteral("ff"), false);
            sent = QStringLiteral("ff");
        }
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(rig.dongle.waitForFrames(1));
        // Write Characteristic Value goes out as 03@1A.
        QCOMPARE(rig.dongle.receivedFrames().first().id, QStringLiteral("03@1A"));
        // The payload starts with the bytes the form's other fields give by default and ends with
        // the row's value exactly as typed.
        QCOMPARE(FrameBuilder::payloadOf(rig.dongle.receivedFrames().first().bytes).toHex(),
                 QByteArray("030100") + sent.toLatin1());
    }

    // The value of a row of "Reliable Characteristic Value Writes", typed in
    // the attribute's own form, the same way.
    void aTypedListValueIsSentAsTyped_data() { HexBoxInput::addFreeLengthRows(QStringLiteral("")); }

    void aTypedListValueIsSentAsTyped()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        ConsoleRig rig;
        QVERIFY(rig.open());
        QVERIFY(QTest::qWaitForWindowExposed(rig.console.get()));
        QVERIFY(rig.click(QStringLiteral("Reliable Characteristic Value Writes")));
        // The write list is the table inside the chosen form.
        auto *table = rig.console->currentField()->findChild<QTableWidget *>();
        QVERIFY(table);
        // The catalogue's first row writes the value 0 as one byte, as it always has.
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("00"));

        QString shownInForm;
        QString refusal;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *dialog) {
            // The add-row dialog is made active, so entered keys reach it and not the console
            // behind it.
            QApplication::setActiveWindow(dialog);
            auto *value = dialog->findChild<CValidateTextEdit *>();
            auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
            HexBoxInput::enter(value, input, paste);
            shownInForm = HexBoxInput::shown(value);
            if (sent == HexBoxInput::Refused) {
                refusal = ModalAnswerer::clickAnsweringBox(ok, QStringLiteral("m_pbOk")).text;
                // If the refusal also closed the dialog, there is no form left to enter ff into.
                if (!dialog->isVisible())
                    return;
                HexBoxInput::enter(value, QStringLiteral("ff"), false);
            }
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QTest::mouseClick(rig.child<QToolButton>("toolButtonAddSubField"), Qt::LeftButton);
        // The dialog opens from the add button; the test continues only after the callback has
        // answered it.
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join(", ")));
        QCOMPARE(shownInForm, shown);
        if (sent == HexBoxInput::Refused) {
            QCOMPARE(refusal, HexBoxInput::halfByteRefusal(QStringLiteral("Value"), shown));
            sent = QStringLiteral("ff");
        }
        // The catalogue's row plus the one just added.
        QCOMPARE(table->rowCount(), 2);

        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        QVERIFY(rig.dongle.waitForFrames(1));
        QCOMPARE(rig.dongle.receivedFrames().first().id, QStringLiteral("03@1E"));
        // Each row: handle, offset, value length and value, little-endian.
        const QString length = QStringLiteral("%1").arg(sent.size() / 2, 2, 16, QLatin1Char('0')) + "00";
        // Following the row layout, "0100" "0000" "0100" "00" is handle 1, offset 0, length 1 and
        // value 00 of the catalogue's row. The added row follows with handle 1, offset 0, the
        // computed length and the value.
        QVERIFY2(FrameBuilder::payloadOf(rig.dongle.receivedFrames().first().bytes).toHex().endsWith(
                     ("010000000100" "00" "01000000" + length + sent).toLatin1()),
                 FrameBuilder::payloadOf(rig.dongle.receivedFrames().first().bytes).toHex());
    }

    void requestsThatCannotSucceedAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("start"); // typed into "Start Handle"; empty: the list is emptied instead
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("text");
        // Start 0x0010 is above end 0x000f, so each of the three handle-range commands must be
        // refused with this text.
        const QString startAboveEnd =
            QStringLiteral("Start Handle: \"0x0010\" cannot be sent; enter no more than End Handle (\"0x000f\").");
        const QList<QPair<QString, QString>> ranges{{"Find Include Service", "03@06"},
                                                    {"Discover All Characteristics", "03@08"},
                                                    {"Discover All Characteristic Descriptors", "03@0C"}};
        for (const auto &range : ranges)
            QTest::newRow(qPrintable(range.first)) << range.first << range.second << "0x0010" << "0x000f"
                                                   << startAboveEnd;
        // An empty start makes the test remove the table's only row instead of typing handles.
        QTest::newRow("emptied handle list")
            << "Read Multiple Characteristic Values" << "03@14" << QString() << QString()
            << "Attribute Handle Info: the list is empty; add at least one row.";
        QTest::newRow("emptied write list")
            << "Reliable Characteristic Value Writes" << "03@1E" << QString() << QString()
            << "Attribute Handle List: the list is empty; add at least one row.";
    }

    // The console's own Send refuses what the dongle cannot carry out, in a
    // box that names the fields; nothing goes out.
    void requestsThatCannotSucceedAreRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, id);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, text);
        ConsoleRig rig;
        QVERIFY(rig.open());
        QVERIFY(rig.click(command));
        if (start.isEmpty()) {
            auto *table = rig.console->currentField()->findChild<QTableWidget *>();
            QVERIFY(table);
            QCOMPARE(table->rowCount(), 1);
            // Clicks the centre of the row's first cell to select it, so Remove has a row to
            // delete.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table->visualItemRect(table->item(0, 0)).center());
            QTest::mouseClick(rig.child<QToolButton>("toolButtonRemoveSubField"), Qt::LeftButton);
            QCOMPARE(table->rowCount(), 0);
        } else {
            qobject_cast<QLineEdit *>(rig.editor(QStringLiteral("Start Handle")))->setText(start);
            qobject_cast<QLineEdit *>(rig.editor(QStringLiteral("End Handle")))->setText(end);
        }
        ModalAnswerer answerer;
        answerer.click(QStringLiteral("m_pbOk"));
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        // allAnswered fails if a box was left unanswered. Exactly one box, titled ERROR, must have
        // been seen.
        QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join(", ")));
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
        QCOMPARE(answerer.seen().first().text, text);
        QVERIFY(!rig.dongle.waitForFrames(1, 300));
        // No frame with the command's ID reached the dongle.
        QVERIFY(rig.dongle.receivedBytesOf(id).isEmpty());

        // Put right, the same Send puts it on the wire.
        if (start.isEmpty())
            return;
        // Setting End to the start value makes both handles 0x0010. Equal handles are accepted, so
        // one frame goes out and no second box appears.
        qobject_cast<QLineEdit *>(rig.editor(QStringLiteral("End Handle")))->setText(start);
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        QVERIFY(rig.dongle.waitForFrames(1));
        QCOMPARE(rig.dongle.receivedBytesOf(id).size(), 1);
        QCOMPARE(answerer.seen().size(), 1);
    }

    void aFailedSendIsLoggedAndStillAnnouncesADiscovery()
    {
        ConsoleRig rig; // port never opened
        QSignalSpy discovered(rig.console.get(), &CGattCmdDlg::sig_sendDicoverCmd);
        QVERIFY(rig.click(QStringLiteral("Find Include Service")));
        QTest::mouseClick(rig.child<QPushButton>("btnSend"), Qt::LeftButton);
        // The failure is logged with level 4, the level badGroupFiles demands of every error line.
        QVERIFY(rig.recorder->lines().contains(qMakePair(QStringLiteral("send find include service message failed"), 4)));
        // sig_sendDicoverCmd is emitted even though the send failed.
        QCOMPARE(discovered.count(), 1);
    }

    void badGroupFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("groups");
        // Errors are matched by prefix, so this stands for any message that starts "parse xml
        // fail: ".
        const QString parseFailed = QStringLiteral("parse xml fail: ");
        // Empty content means no file is written, so the console gets a path that does not exist.
        QTest::newRow("missing") << QByteArray()
                                 << QStringList{QStringLiteral("Open file faied: gatt_down_link_command_group.xml"),
                                                parseFailed}
                                 << 0;
        // An opening tag that is never closed.
        QTest::newRow("not xml") << QByteArray("<commandsGroup><group name=\"a\">")
                                 << QStringList{QStringLiteral("xml file is invalid: gatt_down_link_command_group.xml"),
                                                parseFailed}
                                 << 0;
        QTest::newRow("no groups") << QByteArray("<commandsGroup/>") << QStringList() << 0;
        // Two group elements with an XML comment between them; the row expects three entries in
        // groups() and in the tree.
        QTest::newRow("comment between groups")
            << QByteArray("<commandsGroup><group name=\"A\"><command name=\"Find Include Service\" ID=\"03@06\"/></group>"
                          "<!-- more --><group name=\"B\"/></commandsGroup>")
            << QStringList() << 3;
    }

    void badGroupFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, errors);
        QFETCH(int, groups);
        QTemporaryDir dir;
        const QString path = content.isEmpty() ? dir.filePath(QStringLiteral("gatt_down_link_command_group.xml"))
                                               : writeFile(dir, content);
        ConsoleRig rig(path);
        QStringList logged;
        for (const auto &line : rig.recorder->lines()) {
            // Every logged line must have level 4; if one does not, its text is printed.
            QVERIFY2(line.second == 4, qPrintable(line.first));
            logged << line.first;
        }
        QCOMPARE(logged.size(), errors.size());
        for (int i = 0; i < errors.size(); ++i)
            QVERIFY2(logged.at(i).startsWith(errors.at(i)), qPrintable(logged.at(i)));
        QCOMPARE(rig.console->groups().size(), groups);
        QAbstractItemModel *model = rig.tree()->model();
        // With no model, the tree counts as showing no groups.
        QCOMPARE(model ? model->rowCount() : 0, groups);
        QVERIFY(!rig.parameterAreaShown());
    }

    // A group without commands has no form: clicking it after a command
    // hides "Send", and nothing is sent for it.
    void anEmptyGroupIsNotACommand()
    {
        QTemporaryDir dir;
        // One group, followed only by an XML comment.
        ConsoleRig rig(writeFile(dir, "<commandsGroup><group name=\"A\"><command name=\"Find Include Service\" "
                                      "ID=\"03@06\" type=\"readOrWrite\"/></group><!-- x --></commandsGroup>"));
        QVERIFY(rig.open());
        QVERIFY(rig.click(QStringLiteral("Find Include Service")));
        QVERIFY(rig.parameterAreaShown());
        // Row 1 is the top-level entry after group A, which comes from the comment. Clicking it
        // must hide the form.
        emit rig.tree()->clicked(rig.tree()->model()->index(1, 0));
        QVERIFY(!rig.parameterAreaShown());
        // Send is hidden by now, so its slot is called directly.
        rig.console->on_btnSend_clicked();
        QVERIFY(!rig.dongle.waitForFrames(1, 300));
    }

    // GATT answers are in the log; the console prints no copy of them.
    void uplinksAreNotPrinted()
    {
        ConsoleRig rig;
        QVERIFY(rig.openAndSync());
        const QByteArray text("a GATT answer");
        // Counted before the frame is sent, so waitFor waits for this one uplink.
        const int before = rig.uplinks.count();
        // Capture starts only here, so lines from opening and syncing are not counted; it ends
        // when the test returns.
        OutputCapture output;
        // Uplink 03@0F for connection index 3, followed by the text.
        rig.dongle.sendUplink(FrameBuilder::frame(0xDD, 0x03, 0x0F, QByteArray(1, 3) + text));
        QVERIFY(rig.uplinks.waitFor(before + 1));
        // Lets queued handlers of the uplink run while the capture is still installed.
        QCoreApplication::processEvents();
        // The frame holds zero bytes, so a printed copy of it would be cut
        // short: nothing at all may come out.
        QVERIFY2(output.lines().isEmpty(), qPrintable(output.lines().join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestGattCmdDlg)
#include "tst_gattcmddlg.moc"
