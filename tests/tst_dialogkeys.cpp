// Dialogs worked with the keys as a user works them: offscreen, and in an X
// display with a window manager and without one. A value typed in a dongle
// tab's Settings and left with Enter is marked as edited and not set; closing
// the dialog with it asks whether to set it, drop it or go back to it. A
// button that deletes or ends something takes no Enter, only Space.

#include "cflatmessage.h"
#include "confirmdeletedialog.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "clineeditsetting.h"
#include "cvalidatelineedit.h"
#include "dongletabrig.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "programstartup.h"
#include "unaskedwindow.h"
#include "workingfolder.h"
#include "xserverinput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

namespace {

constexpr int WaitMs = 30000;
// "Device Name Set" as the simulated dongle files it: layer and opcode.
const QString DeviceNameSet = QStringLiteral("01@59");

bool underX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A user's key, to the window that has the keys: through the X server where
// there is one, else to the focus widget as the keyboard gives it.
bool press(const QString &xName, int key)
{
    if (underX())
        return XServerInput::key(xName);
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    return true;
}

// A user's click on `widget`.
bool click(QWidget *widget)
{
    if (underX())
        return XServerInput::click(XServerInput::shownPoint(widget, widget->rect().center()));
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

// Types `text` over what the focused line edit holds.
bool typeOver(const QString &text)
{
    if (!underX()) {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return false;
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, text);
        return true;
    }
    if (!XServerInput::key(QStringLiteral("ctrl+a")))
        return false;
    for (const QChar c : text) {
        if (!XServerInput::key(QString(c)))
            return false;
    }
    return true;
}

} // namespace

class TestDialogKeys : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        if (underX()) {
            const QString unusable = XServerInput::whyNotUsable();
            if (!unusable.isEmpty())
                QSKIP(qPrintable(unusable));
            qInfo("%s", XServerInput::windowManagerRunning() ? "With a window manager" : "Without a window manager");
        }
        ProgramStartup::prepare(*qApp);
    }

    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void init() { QVERIFY(m_folder.emplace().entered()); }

    void cleanup() { m_folder.reset(); }

    void editLeftWithEnterIsNotLost_data();
    void editLeftWithEnterIsNotLost();
    void buttonThatEndsTakesNoEnter_data();
    void buttonThatEndsTakesNoEnter();
};

void TestDialogKeys::editLeftWithEnterIsNotLost_data()
{
    // The key that ends the edit (X name, Qt key); how the dialog is closed
    // ("Escape", "Cancel", "close button"); the answer to the question, by a
    // click on it or, for "Enter", by Enter on the answer that has the focus.
    QTest::addColumn<QString>("xEnd");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Enter, Escape, Drop Edits") << "Return" << int(Qt::Key_Return) << "Escape" << "Drop Edits";
    QTest::newRow("key pad Enter, Cancel, Set All") << "KP_Enter" << int(Qt::Key_Enter) << "Cancel" << "Set All";
    QTest::newRow("Enter, close button, Go Back") << "Return" << int(Qt::Key_Return) << "close button" << "Go Back";
    QTest::newRow("Enter, Escape, Enter in the question") << "Return" << int(Qt::Key_Return) << "Escape" << "Enter";
}

// The device name is typed over and left with Enter: the dialog stays, the
// field and its page say they are edited; closing asks, and the answer is kept.
void TestDialogKeys::editLeftWithEnterIsNotLost()
{
    QFETCH(QString, xEnd);
    QFETCH(int, end);
    QFETCH(QString, closing);
    QFETCH(QString, answer);
    DongleTabRig rig(QStringLiteral("Alpha"));
    QVERIFY(rig.start());
    // Shown and active as the user leaves it; without a window manager, by its own request.
    rig.widget->resize(1200, 800);
    rig.widget->show();
    rig.widget->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == rig.widget, WaitMs);
    const QVariant storedName = rig.widget->settingsMap()->value(QStringLiteral("device_name"));
    const int namesSentBefore = rig.dongle->receivedBytesOf(DeviceNameSet).size();

    bool typed = false;
    bool marked = false;
    QString fieldTitle;
    QString pageMark;
    QString count;
    bool asked = false;
    bool answered = false;
    ModalAnswerer::Seen question;
    bool stillOpen = false;
    QString keptText;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<CSettingDialog *>(modal);
        if (!dialog || !QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, WaitMs)) {
            modal->close();
            return;
        }
        auto *name = qobject_cast<CLineEditSetting *>(dialog->setting(QStringLiteral("device_name")));
        CValidateLineEdit *edit = name ? name->lineEdit() : nullptr;
        typed = edit && click(edit) && QTest::qWaitFor([edit] { return edit->hasFocus(); }, WaitMs);
        typed = typed && typeOver(QStringLiteral("Zed")) && press(xEnd, end);
        typed = typed && QTest::qWaitFor([edit] { return edit->text() == QLatin1String("Zed"); }, WaitMs);
        if (!typed)
            qWarning() << "typed" << (edit ? edit->text() : QString()) << (edit && edit->hasFocus());
        // Enter ended the edit: the dialog is still open and shows the edit.
        // The field's row title; the category above it has the same name.
        const auto rowTitle = [edit] {
            QStringList titles;
            for (QLabel *label : edit->parentWidget()->findChildren<QLabel *>()) {
                if (label->text().startsWith(QLatin1String("Device Name")))
                    titles << label->text();
            }
            titles.removeOne(QStringLiteral("Device Name"));
            return titles.join(QLatin1String(", "));
        };
        marked = typed && QTest::qWaitFor(
            [&] { return dialog->isVisible() && rowTitle().endsWith(QLatin1String("(edited)")); }, WaitMs);
        fieldTitle = rowTitle();
        pageMark = dialog->currentSettingGroup()->treeItem()->text(1);
        count = dialog->form()->label_edited->isVisible() ? dialog->form()->label_edited->text() : QString();

        // The question is answered from its own event loop, once it is up.
        bool answerDone = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *questionBox = QApplication::activeModalWidget();
            if (asked || !questionBox || questionBox == dialog)
                return;
            asked = true;
            poll.stop();
            question = ModalAnswerer::describe(questionBox);
            answered = QTest::qWaitFor([questionBox] { return QApplication::activeWindow() == questionBox; }, WaitMs);
            if (answer == QLatin1String("Enter")) {
                answered = answered && press(QStringLiteral("Return"), Qt::Key_Return);
            } else {
                for (QPushButton *button : questionBox->findChildren<QPushButton *>()) {
                    if (button->text() == answer)
                        answered = answered && click(button);
                }
            }
            answered = answered && QTest::qWaitFor([questionBox] { return !questionBox->isVisible(); }, WaitMs);
            answerDone = true;
        });
        poll.start();
        if (closing == QLatin1String("Escape"))
            press(QStringLiteral("Escape"), Qt::Key_Escape);
        else if (closing == QLatin1String("Cancel"))
            click(dialog->form()->btn_cancel);
        else
            click(dialog->m_tbClose);
        // Done once the answer is handled and the question's own loop has returned.
        answerDone = QTest::qWaitFor([&] { return answerDone; }, WaitMs);
        poll.stop();
        const bool goesBack = answer == QLatin1String("Go Back") || answer == QLatin1String("Enter");
        // Going back, the dialog never closed: the question's answer has been handled.
        stillOpen = !QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, goesBack ? 0 : WaitMs);
        keptText = edit ? edit->text() : QString();
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    QVERIFY(click(rig.widget->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings"))));
    QVERIFY2(answerer.waitUntilAnswered(), qPrintable(answerer.failures().join("; ")));
    QVERIFY(typed);
    QVERIFY2(marked, qPrintable(fieldTitle));
    QCOMPARE(fieldTitle, QStringLiteral("Device Name (edited)"));
    QCOMPARE(pageMark, QStringLiteral("edited"));
    QCOMPARE(count, QStringLiteral("1 edited value not set"));
    QVERIFY(asked);
    QVERIFY(answered);
    QCOMPARE(question.title, QStringLiteral("Alpha: Edited Settings"));
    QCOMPARE(question.text, QStringLiteral("1 edited value is not set on the dongle:\nDevice Name (Device)\n\n"
                                           "Set it, drop it, or go back to it?"));

    const QList<QByteArray> namesSent = rig.dongle->receivedBytesOf(DeviceNameSet);
    if (answer == QLatin1String("Set All")) {
        QVERIFY(!stillOpen);
        const bool sent = QTest::qWaitFor(
            [&] { return rig.dongle->receivedBytesOf(DeviceNameSet).size() > namesSentBefore; },
            WaitMs);
        QVERIFY(sent);
        QVERIFY(rig.widget->settingsMap()->value(QStringLiteral("device_name")) != storedName);
        return;
    }
    QCOMPARE(namesSent.size(), namesSentBefore);
    QCOMPARE(rig.widget->settingsMap()->value(QStringLiteral("device_name")), storedName);
    if (answer == QLatin1String("Drop Edits")) {
        QVERIFY(!stillOpen);
        return;
    }
    // Back in the dialog, the typed name as it was.
    QVERIFY(stillOpen);
    QCOMPARE(keptText, QStringLiteral("Zed"));
}

void TestDialogKeys::buttonThatEndsTakesNoEnter_data()
{
    // The box; the keys after a Tab onto its deleting or ending button; whether it acts.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("xKeys");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("acts");
    for (const QString &box : {QStringLiteral("confirm delete"), QStringLiteral("question that warns")}) {
        const QByteArray name = box.toLatin1();
        // Enter does nothing: the Tab after it still walks the open box.
        QTest::newRow((name + ", Enter").constData())
            << box << QStringList{"Tab", "Return", "Tab"} << QList<int>{Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab}
            << false;
        QTest::newRow((name + ", key pad Enter").constData())
            << box << QStringList{"Tab", "KP_Enter", "Tab"} << QList<int>{Qt::Key_Tab, Qt::Key_Enter, Qt::Key_Tab}
            << false;
        QTest::newRow((name + ", Space").constData())
            << box << QStringList{"Tab", "space"} << QList<int>{Qt::Key_Tab, Qt::Key_Space} << true;
    }
}

// The box opens on its safe answer; the user tabs to the other one.
void TestDialogKeys::buttonThatEndsTakesNoEnter()
{
    QFETCH(QString, box);
    QFETCH(QStringList, xKeys);
    QFETCH(QList<int>, keys);
    QFETCH(bool, acts);
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &window, WaitMs);

    bool pressed = false;
    QString focusAfter;
    bool stayedOpen = false;
    bool keysGiven = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (keysGiven || !modal || !QTest::qWaitFor([modal] { return QApplication::activeWindow() == modal; }, WaitMs))
            return;
        // A box the program shows by itself takes keys only once it is ready.
        if (!QTest::qWaitFor([modal] { return !UnaskedWindow::isGuarding(modal); }, WaitMs))
            return;
        keysGiven = true;
        poll.stop();
        pressed = true;
        for (int i = 0; i < keys.size() && pressed; ++i)
            pressed = press(xKeys.at(i), keys.at(i));
        if (!acts) {
            // The last Tab came back round to the safe answer, the box still open.
            const QString safe = box == QLatin1String("confirm delete") ? "buttonNo" : "m_pbNo";
            stayedOpen = QTest::qWaitFor(
                [modal, &safe] {
                    QWidget *focus = QApplication::focusWidget();
                    return modal->isVisible() && focus && focus->objectName() == safe;
                },
                WaitMs);
            focusAfter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            qobject_cast<QDialog *>(modal)->done(QDialog::Rejected);
        }
    });
    poll.start();
    bool confirmed = false;
    if (box == QLatin1String("confirm delete")) {
        confirmdeletedialog dialog(&window);
        connect(&dialog, &confirmdeletedialog::confirmDelete, [&confirmed] { confirmed = true; });
        dialog.exec();
    } else {
        confirmed = CFlatMessage::question(&window, QStringLiteral("Clear Rx"), QStringLiteral("Are sure to clear Rx data"),
                                           QMessageBox::No)
            == QMessageBox::Yes;
    }
    poll.stop();
    QVERIFY(keysGiven);
    QVERIFY(pressed);
    QCOMPARE(confirmed, acts);
    if (!acts)
        QVERIFY2(stayedOpen, qPrintable(focusAfter));
}

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
