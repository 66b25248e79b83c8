/*
 * Tests the flat dialog, the flat message box, the overlay scroll bars, the styled combo box and
 * the custom table view under QtTest. Each case is a private slot, and a matching _data slot feeds
 * it rows where there is one. A ModalAnswerer is set up before each blocking box call, so the call
 * returns a result the test can compare. Mouse, wheel, hover and tool tip input is sent as
 * synthetic events straight to the widget. initTestCase loads the widget resources and the
 * application style sheet first, so every later case sees styled widgets.
 */
#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ccustomtableview.h"
#include "cflatdialog.h"
#include "cflatmessage.h"
#include "cstyledcombobox.h"
#include "inputrefusal.h"
#include "modalanswerer.h"
#include "screensize.h"
#include "tflatscrollarea.h"
#include "widgetprobe.h"
#include "widgetresources.h"

// QtTest runs the private slots in the order they are declared, and each _data slot runs before
// the slot of the same name to fill the rows it fetches.
class TestFlatWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test slot.
    void initTestCase();

    void boxReturnCodes_data();
    void boxReturnCodes();
    void messageLabelSelectable();
    void answererReadsMessageAndTitle();
    void boxFitsTheScreen_data();
    void boxFitsTheScreen();
    void answererReportsMissingModal();
    void oneNoticeBoxPerParentAndTitle_data();
    void oneNoticeBoxPerParentAndTitle();

    void flatDialogFrame();
    void onlyFlatDialogsLeaveTheirMarginUnpainted_data();
    void onlyFlatDialogsLeaveTheirMarginUnpainted();
    void closeButtonGoesThroughVirtualSlot();
    void dragOnlyByTitleBar_data();
    void dragOnlyByTitleBar();
    void noTitleBarCannotBeDragged();
    void titlePressEndsWithoutItsRelease_data();
    void titlePressEndsWithoutItsRelease();
    void explicitPositionIsUsed();
    void dialogThatGrowsOnceShownStaysOnTheScreen();

    void overlayPageStep_data();
    void overlayPageStep();
    void overlayShownOnlyWhileHoveredAndScrollable();
    void overlayValuesFollowBothWays();
    void overlayGeometry_data();
    void overlayGeometry();
    void overlayOverEveryViewKind();
    void aPartOfANotchStaysWithTheViewUnderThePointer_data();
    void aPartOfANotchStaysWithTheViewUnderThePointer();
    void styledComboBoxDelegate();
    void tableToolTipOnlyForCutText_data();
    void tableToolTipOnlyForCutText();
};

namespace {

// Counts presses of the close button and does nothing else. Because the override does not call the
// base slot, the dialog stays open, which lets closeButtonGoesThroughVirtualSlot tell the virtual
// call apart from the base behaviour.
class CountingDialog : public CFlatDialog
{
public:
    using CFlatDialog::CFlatDialog;
    int closeCalls = 0;
    void on_closeClicked() override { ++closeCalls; }
};

// Gives the centre of child in the dialog's coordinates, so a synthetic event sent to the dialog
// lands on that child. For example, a 100x20 child at 5,30 gives 55,40.
QPoint pointIn(QWidget *dialog, QWidget *child)
{
    return child->mapTo(dialog, QPoint(child->width() / 2, child->height() / 2));
}

} // namespace

void TestFlatWidgets::initTestCase()
{
    // Resources come first, because the style sheet returned by flatStyleSheet may refer to them.
    initWidgetResources();
    qApp->setStyleSheet(flatStyleSheet());
    // An empty sheet would leave every later visual check running against unstyled widgets.
    QVERIFY(!flatStyleSheet().isEmpty());
}

void TestFlatWidgets::boxReturnCodes_data()
{
    // A question box answers Yes or No, and an information box answers Ok. The rows check which
    // code each way of closing the box yields.
    QTest::addColumn<bool>("question");
    // The button column mixes an object name, the strings Yes and No, and ModalAnswerer's
    // CloseButton and Reject values. Each one is handed to ModalAnswerer::click unchanged.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("information ok") << false << "m_pbOk" << int(QMessageBox::Ok);
    // Closing an information box by any route still yields Ok, whether by its title bar button or
    // by Escape.
    QTest::newRow("information title bar close") << false << ModalAnswerer::CloseButton << int(QMessageBox::Ok);
    QTest::newRow("information escape") << false << ModalAnswerer::Reject << int(QMessageBox::Ok);
    QTest::newRow("question yes") << true << "Yes" << int(QMessageBox::Yes);
    QTest::newRow("question no") << true << "No" << int(QMessageBox::No);
    // Closing a question by the title bar counts as No, never as Yes.
    QTest::newRow("question title bar close") << true << ModalAnswerer::CloseButton << int(QMessageBox::No);
}

void TestFlatWidgets::boxReturnCodes()
{
    QFETCH(bool, question);
    QFETCH(QString, button);
    QFETCH(int, expected);

    ModalAnswerer answerer;
    // The answer must be queued before the call, because information and question block until the
    // box closes.
    answerer.click(button);
    const int result = question ? CFlatMessage::question(nullptr, QStringLiteral("t"), QStringLiteral("x"))
                                : CFlatMessage::information(nullptr, QStringLiteral("t"), QStringLiteral("x"));
    QCOMPARE(result, expected);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join("; ")));
    // Exactly one modal box was seen, and it was a CFlatMessage, so the call did not also open
    // some other dialog.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().className, QStringLiteral("CFlatMessage"));
    // The box is gone after the call.
    QVERIFY(!QApplication::activeModalWidget());
    const QWidgetList windows = qApp->topLevelWidgets();
    // Deleting the box when it closes is checked here: no CFlatMessage may remain among the
    // top-level widgets.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<CFlatMessage *>(w); }));
}

void TestFlatWidgets::messageLabelSelectable()
{
    for (bool question : {false, true}) {
        Qt::TextInteractionFlags flags;
        bool sawOk = false, sawYes = false;
        ModalAnswerer answerer;
        // The callback runs while the box is modal. It reads the label's interaction flags and the
        // visibility of both buttons, then rejects the box so that the blocking call returns.
        answerer.answerWith([&](QWidget *modal) {
            flags = modal->findChild<QLabel *>(QStringLiteral("m_lbMessage"))->textInteractionFlags();
            sawOk = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->isVisible();
            sawYes = modal->findChild<QPushButton *>(QStringLiteral("m_pbYes"))->isVisible();
            qobject_cast<QDialog *>(modal)->reject();
        });
        if (question)
            CFlatMessage::question(nullptr, QStringLiteral("t"), QStringLiteral("x"));
        else
            CFlatMessage::information(nullptr, QStringLiteral("t"), QStringLiteral("x"));
        // Only the information box lets the message be selected with the mouse. An information box
        // shows Ok, and a question shows Yes instead.
        QCOMPARE(bool(flags & Qt::TextSelectableByMouse), !question);
        QCOMPARE(sawOk, !question);
        QCOMPARE(sawYes, question);
    }
}

void TestFlatWidgets::answererReadsMessageAndTitle()
{
    ModalAnswerer answerer;
    // Answers are queued in order: the first box opened takes m_pbOk, the second takes m_pbNo.
    answerer.click("m_pbOk");
    answerer.click("m_pbNo");
    CFlatMessage::information(nullptr, QStringLiteral("ERROR"), QStringLiteral("first"));
    CFlatMessage::question(nullptr, QStringLiteral("confirm"), QStringLiteral("second"));
    QVERIFY(answerer.allAnswered());
    QCOMPARE(answerer.seen().size(), 2);
    // seen() records title and text for each box, in the order the boxes came up.
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("first"));
    QCOMPARE(answerer.seen().at(1).title, QStringLiteral("confirm"));
    QCOMPARE(answerer.seen().at(1).text, QStringLiteral("second"));
}

void TestFlatWidgets::answererReportsMissingModal()
{
    // No box is opened, so the queued click never finds a modal widget. The check passes when the
    // wait reports no answer or a failure was recorded, and exactly one failure must be listed.
    ModalAnswerer answerer(100);
    answerer.click("m_pbOk");
    QVERIFY(!answerer.waitUntilAnswered(2000) || !answerer.failures().isEmpty());
    QCOMPARE(answerer.failures().size(), 1);
}

void TestFlatWidgets::oneNoticeBoxPerParentAndTitle_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("alone") << QStringList{"first"} << QStringLiteral("first");
    // A repeat of the text shown is not added again. It is counted in a line below the text.
    QTest::newRow("once more") << QStringList{"first", "first"}
                               << QStringLiteral("first\n\nCame once more while this box was open.");
    // A later text never hides an earlier one (a failure, then a success).
    QTest::newRow("another text") << QStringList{"first", "latest"} << QStringLiteral("first\n\nlatest");
    // The three repeats of latest give one line for latest and a count of 2.
    QTest::newRow("another text three times")
        << QStringList{"first", "latest", "latest", "latest"}
        << QStringLiteral("first\n\nlatest\n\nCame 2 more times while this box was open.");
    // Beyond the texts a box shows, further messages are counted.
    QStringList many;
    // many holds MaxNoticeTexts plus 2 distinct texts. The row then repeats text 1 and the last
    // text. Only the first MaxNoticeTexts texts are shown. The note that text 1 came once more
    // follows it, at index 1. The final line counts 3 messages: the two texts past the limit and
    // the repeat of the last one.
    for (int i = 1; i <= CFlatMessage::MaxNoticeTexts + 2; ++i)
        many << QStringLiteral("text %1").arg(i);
    QStringList kept = many.mid(0, CFlatMessage::MaxNoticeTexts);
    kept.insert(1, QStringLiteral("Came once more while this box was open."));
    kept << QStringLiteral("3 more messages with other texts came while this box was open.");
    QTest::newRow("more texts than a box shows")
        << many + QStringList{"text 1", many.last()} << kept.join(QStringLiteral("\n\n"));
}

void TestFlatWidgets::oneNoticeBoxPerParentAndTitle()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    // Both parents are shown, so that notify has visible windows to place its non-modal boxes
    // over.
    QWidget page;
    QWidget otherPage;
    page.show();
    otherPage.show();
    // Counts the boxes parented to a page. Boxes are told apart by parent and title.
    auto boxes = [](QWidget *parent) { return parent->findChildren<CFlatMessage *>().size(); };

    // notify returns at once, without an answerer, and folds each text with the same parent and
    // title into one box.
    for (const QString &text : texts)
        CFlatMessage::notify(&page, QStringLiteral("ATTENTION"), text);
    // Another title, and another page, have boxes of their own.
    CFlatMessage::notify(&page, QStringLiteral("ERROR"), QStringLiteral("other"));
    CFlatMessage::notify(&otherPage, QStringLiteral("ATTENTION"), QStringLiteral("other page"));
    // page holds the ATTENTION box and the ERROR box. otherPage holds its own ATTENTION box.
    QCOMPARE(boxes(&page), 2);
    QCOMPARE(boxes(&otherPage), 1);

    CFlatMessage *box = nullptr;
    for (CFlatMessage *candidate : page.findChildren<CFlatMessage *>()) {
        // describe reads the title from the box itself, which picks out the ATTENTION box among
        // the page's two boxes.
        if (ModalAnswerer::describe(candidate).title == QLatin1String("ATTENTION"))
            box = candidate;
    }
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(ModalAnswerer::describe(box).text, shown);

    // A waiting box of the same title is not opened beside it: the call returns at once.
    QCOMPARE(CFlatMessage::information(&page, QStringLiteral("ATTENTION"), texts.first()), int(QMessageBox::Ok));
    QCOMPARE(boxes(&page), 2);

    // Once closed, the title opens a new box.
    box->findChild<QPushButton *>(QStringLiteral("m_pbOk"))->click();
    // QTRY_COMPARE is needed because the box count drops only after events are processed.
    QTRY_COMPARE(boxes(&page), 1);
    // With the earlier box gone, the same title opens a fresh box.
    CFlatMessage::notify(&page, QStringLiteral("ATTENTION"), QStringLiteral("again"));
    QCOMPARE(boxes(&page), 2);
}

void TestFlatWidgets::flatDialogFrame()
{
    // Position 0,0 and false are passed, and the title bar is expected to show.
    CFlatDialog dialog(QStringLiteral("Title"), nullptr, 0, 0, false);
    QCOMPARE(dialog.objectName(), QStringLiteral("FlatDialog"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.windowFlags() & Qt::Dialog);
    QCOMPARE(dialog.m_lbTitle->text(), QStringLiteral("Title"));
    dialog.setTitle(QStringLiteral("Other"));
    QCOMPARE(dialog.m_lbTitle->text(), QStringLiteral("Other"));
    QVERIFY(!dialog.m_tbClose->icon().isNull());
    // Every dialog and box shows the one close icon: boxes that come and go
    // for hours leave no pixmaps of their own in Qt's cache.
    CFlatDialog other(QStringLiteral("Other"), nullptr, 0, 0, false);
    // Equal cache keys show that both dialogs share one icon, so new pixmaps are not cached for
    // each box.
    QCOMPARE(other.m_tbClose->icon().cacheKey(), dialog.m_tbClose->icon().cacheKey());
    // The shadow needs transparent window areas; without them no margin is left for it.
    const bool translucent = translucentWindowsSupported();
    // The translucent attribute follows the platform's support, so the case holds on both kinds of
    // platform.
    QCOMPARE(dialog.testAttribute(Qt::WA_TranslucentBackground), translucent);
    // It is cast by a backdrop under the frame, not by the frame: an effect on
    // the frame renders the whole form again for any control's update.
    auto *caster = dialog.findChild<QWidget *>(QStringLiteral("m_shadowCaster"));
    // The caster exists and carries the effect only when translucency is available.
    QCOMPARE(caster && caster->graphicsEffect(), translucent);
    QVERIFY(!dialog.m_border->graphicsEffect());
    // The 5 pixel right and bottom margins are the room the shadow is drawn in. With no
    // translucency they are 0.
    QCOMPARE(dialog.horizontalLayout_2->contentsMargins(), translucent ? QMargins(0, 0, 5, 5) : QMargins());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.m_titleBar->isVisible());
    // The title bar is expected to be 25 pixels high.
    QCOMPARE(dialog.m_titleBar->height(), 25);
    if (!translucent)
        return;
    // The backdrop lies under the frame, and the shadow shows beside it.
    QCOMPARE(caster->geometry(), dialog.m_border->geometry());
    const QImage image = dialog.grab().toImage();
    const QRect frame = dialog.m_border->geometry();
    // Pixels at 2 beyond the right and bottom edges of the frame lie inside the 5 pixel margin and
    // must carry some of the shadow's alpha.
    QVERIFY(qAlpha(image.pixel(frame.right() + 2, frame.center().y())) > 0);
    QVERIFY(qAlpha(image.pixel(frame.center().x(), frame.bottom() + 2)) > 0);
}

void TestFlatWidgets::onlyFlatDialogsLeaveTheirMarginUnpainted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opaqueCorner");
    // Only flat dialogs leave their bottom-right corner transparent. Qt's own dialogs, under the
    // same application style sheet, must paint it opaque white.
    QTest::newRow("flat dialog") << "flat" << false;
    QTest::newRow("flat message box") << "message" << false;
    QTest::newRow("plain dialog") << "plain" << true;
    QTest::newRow("input dialog") << "input" << true;
    QTest::newRow("file dialog") << "file" << true;
}

void TestFlatWidgets::onlyFlatDialogsLeaveTheirMarginUnpainted()
{
    QFETCH(QString, kind);
    QFETCH(bool, opaqueCorner);

    QScopedPointer<QDialog> dialog;
    if (kind == QLatin1String("flat")) {
        dialog.reset(new CFlatDialog(QStringLiteral("t")));
    } else if (kind == QLatin1String("message")) {
        // The default-constructed CFlatMessage takes the same path as the other kinds, without
        // being shown through a static call.
        dialog.reset(new CFlatMessage);
    } else if (kind == QLatin1String("plain")) {
        dialog.reset(new QDialog);
        auto *layout = new QVBoxLayout(dialog.data());
        layout->addWidget(new QLabel(QStringLiteral("text"), dialog.data()));
    } else if (kind == QLatin1String("input")) {
        auto *input = new QInputDialog;
        input->setLabelText(QStringLiteral("label"));
        dialog.reset(input);
    } else {
        auto *file = new QFileDialog;
        // The non-native file dialog is a QWidget that can be grabbed. A native one would not
        // paint into this dialog.
        file->setOption(QFileDialog::DontUseNativeDialog);
        dialog.reset(file);
    }
    // The rows with a transparent corner cannot pass without translucent windows, so they are
    // skipped rather than failed.
    if (!opaqueCorner && !translucentWindowsSupported())
        QSKIP("no transparent window areas here: the flat frame leaves no margin");
    // The minimum of 200x100 keeps even a tiny sizeHint from producing an image too small to have
    // a corner apart from its content.
    dialog->resize(dialog->sizeHint().expandedTo(QSize(200, 100)));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));

    // The bottom-right corner is the shadow margin of a flat dialog and plain
    // background (or a layout margin) of any other.
    const QImage image = dialog->grab().toImage();
    // The last pixel of the grab is the corner.
    const QRgb corner = image.pixel(image.width() - 1, image.height() - 1);
    if (opaqueCorner) {
        QCOMPARE(qAlpha(corner), 255);
        QCOMPARE(QColor(corner), QColor(Qt::white));
    } else {
        // The message shows the alpha found, to help when the corner comes out opaque.
        QVERIFY2(qAlpha(corner) < 255, qPrintable(QString::number(qAlpha(corner))));
    }
}

void TestFlatWidgets::closeButtonGoesThroughVirtualSlot()
{
    CountingDialog dialog(QStringLiteral("t"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The click reaches the override, which only counts. Because the override does not close the
    // dialog, it stays visible.
    dialog.m_tbClose->click();
    QCOMPARE(dialog.closeCalls, 1);
    QVERIFY(dialog.isVisible());

    CFlatDialog plain(QStringLiteral("t"));
    // Without an override, the base slot rejects the dialog: rejected fires once and the dialog
    // hides.
    QSignalSpy rejected(&plain, &QDialog::rejected);
    plain.show();
    plain.m_tbClose->click();
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!plain.isVisible());
}

void TestFlatWidgets::dragOnlyByTitleBar_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<bool>("moves");
    // Presses on the title bar and on its label start a drag. A press on the content does not.
    QTest::newRow("title bar") << "m_titleBar" << true;
    QTest::newRow("title label") << "m_lbTitle" << true;
    QTest::newRow("content") << "m_content" << false;
}

void TestFlatWidgets::dragOnlyByTitleBar()
{
    QFETCH(QString, pressOn);
    QFETCH(bool, moves);

    // An explicit position of 100,100 keeps the dialog away from screen edges, so a move of 40,30
    // is not clamped.
    CFlatDialog dialog(QStringLiteral("t"), nullptr, 100, 100);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    auto *target = dialog.findChild<QWidget *>(pressOn);
    QVERIFY(target);
    const QPoint press = pointIn(&dialog, target);

    // The press and the move go to the dialog in its own coordinates. The dialog therefore has to
    // decide from the position whether a drag starts.
    QMouseEvent down(QEvent::MouseButtonPress, press, dialog.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &down);
    const QPoint to = press + QPoint(40, 30);
    QMouseEvent move(QEvent::MouseMove, to, dialog.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);

    // The window follows the pointer's offset exactly. For example, if it starts at 100,100 it
    // ends at 140,130.
    QCOMPARE(dialog.pos(), moves ? start + QPoint(40, 30) : start);

    // A press outside the title bar ends a drag begun earlier.
    if (moves) {
        const QPoint inContent = pointIn(&dialog, dialog.m_content);
        QMouseEvent down2(QEvent::MouseButtonPress, inContent, dialog.mapToGlobal(inContent), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &down2);
        const QPoint before = dialog.pos();
        const QPoint to2 = inContent + QPoint(25, 25);
        QMouseEvent move2(QEvent::MouseMove, to2, dialog.mapToGlobal(to2), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move2);
        QCOMPARE(dialog.pos(), before);
    }
}

void TestFlatWidgets::titlePressEndsWithoutItsRelease_data()
{
    QTest::addColumn<QString>("meanwhile");
    // The dialog never gets the release for its title bar press, and each row gives another way
    // that can happen.
    QTest::newRow("a box over the dialog") << "box";
    QTest::newRow("the release goes to another window") << "release elsewhere";
    QTest::newRow("a press on a button of the dialog") << "button press";
    QTest::newRow("the dialog is no longer active") << "deactivated";
    QTest::newRow("the dialog is hidden") << "hidden";
}

// The release of a press on the title bar may never come to the dialog (a
// box that came up took it): the press ends all the same, and a drag begun
// later off a button of the dialog does not move it.
void TestFlatWidgets::titlePressEndsWithoutItsRelease()
{
    QFETCH(QString, meanwhile);
    CFlatDialog dialog(QStringLiteral("t"), nullptr, 100, 100);
    // The button sits in the content, 10,10 and 80x30, so a press on it stays within the content
    // and off the title bar.
    auto *button = new QPushButton(QStringLiteral("b"), dialog.m_content);
    button->setGeometry(10, 10, 80, 30);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // This press starts a title bar drag. Each row then loses or replaces its release.
    const QPoint onTitle = pointIn(&dialog, dialog.m_titleBar);
    QMouseEvent down(QEvent::MouseButtonPress, onTitle, dialog.mapToGlobal(onTitle), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &down);

    QWidget other;
    if (meanwhile == QLatin1String("box")) {
        // A box opened over the dialog and closed again takes the pointer for a while, as a real
        // box would.
        auto *box = new CFlatMessage(&dialog);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->close();
    } else if (meanwhile == QLatin1String("release elsewhere")) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPoint(1, 1), QPoint(1, 1), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        // The release goes to a window other than the dialog.
        QApplication::sendEvent(&other, &up);
    } else if (meanwhile == QLatin1String("button press")) {
        // A press on one of the dialog's own buttons.
        QTest::mousePress(button, Qt::LeftButton);
    } else if (meanwhile == QLatin1String("deactivated")) {
        QEvent deactivate(QEvent::WindowDeactivate);
        // The dialog receives WindowDeactivate and no release.
        QApplication::sendEvent(&dialog, &deactivate);
    } else {
        // The dialog is hidden and shown again before any release.
        dialog.hide();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

    // The button held, dragged off the button: the move goes up to the dialog.
    const QPoint start = dialog.pos();
    // The pointer is held and moved 150,100 past the button's centre. The move goes to the dialog
    // as a drag off the button would, and it must not move the window.
    const QPoint off = pointIn(&dialog, button) + QPoint(150, 100);
    QMouseEvent move(QEvent::MouseMove, off, dialog.mapToGlobal(off), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QCOMPARE(dialog.pos(), start);
}

void TestFlatWidgets::noTitleBarCannotBeDragged()
{
    // The last argument true hides the title bar, as the next check shows. A press at 10,5 then
    // lands where the bar would be, and must not start a drag.
    CFlatDialog dialog(QStringLiteral("t"), nullptr, 50, 60, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.m_titleBar->isVisible());
    const QPoint start = dialog.pos();
    const QPoint press(10, 5);
    QMouseEvent down(QEvent::MouseButtonPress, press, dialog.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &down);
    const QPoint to = press + QPoint(40, 30);
    QMouseEvent move(QEvent::MouseMove, to, dialog.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QCOMPARE(dialog.pos(), start);
}

void TestFlatWidgets::explicitPositionIsUsed()
{
    CFlatDialog dialog(QStringLiteral("t"), nullptr, 123, 77);
    // The position given to the constructor is applied at once, before the dialog is shown.
    QCOMPARE(dialog.pos(), QPoint(123, 77));
}

// Placed when shown, a form that then lays out wider texts or fills a list
// grows: it is moved back so that its title bar and buttons stay in sight.
void TestFlatWidgets::dialogThatGrowsOnceShownStaysOnTheScreen()
{
    // The ScreenSize asks for 1024x600, and the available area is read from the primary screen
    // after that.
    const ScreenSize screen(QSize(1024, 600));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    CFlatDialog dialog(QStringLiteral("t"), nullptr, 600, 300);
    dialog.resize(300, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Shown at 600,300 with 300x150, the dialog ends at 900,450 and fits.
    QVERIFY(area.contains(dialog.frameGeometry()));

    // As a form does that sizes itself to what it has laid out.
    dialog.resize(700, 400);
    QCOMPARE(dialog.size(), QSize(700, 400));
    QVERIFY2(area.contains(dialog.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(dialog.x())
                            .arg(dialog.y())
                            .arg(dialog.width())
                            .arg(dialog.height())));
}

namespace {

// Sends a bare Enter event, as hovering would, without moving the real cursor.
void enter(QWidget *view)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(view, &event);
}

// Sends Leave, the counterpart of enter.
void leave(QWidget *view)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(view, &event);
}

// Builds count lines of text joined by newlines. At 200 lines, any of the small views here needs
// to scroll vertically.
QString lines(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("line %1 with some text to read").arg(i);
    return list.join(QLatin1Char('\n'));
}

} // namespace

void TestFlatWidgets::overlayPageStep_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<bool>("hidden");
    // These rows match a page step of a third of the maximum, rounded down: 2/3 is 0, 3/3 is 1,
    // 100/3 is 33. A maximum of 0 hides the bar.
    QTest::newRow("0") << 0 << 0 << true;
    QTest::newRow("2") << 2 << 0 << false;
    QTest::newRow("3") << 3 << 1 << false;
    QTest::newRow("100") << 100 << 33 << false;
}

void TestFlatWidgets::overlayPageStep()
{
    QFETCH(int, maximum);
    QFETCH(int, pageStep);
    QFETCH(bool, hidden);

    QWidget parent;
    // The overlay bar starts hidden with a maximum of 0, before any range reaches it.
    CFlatScrollBar bar(Qt::Vertical, &parent);
    QVERIFY(bar.isHidden());
    QCOMPARE(bar.maximum(), 0);
    bar.show();
    // A minimum of 5 is passed, yet the test expects the bar's minimum to stay 0.
    bar.onRangeChanged(5, maximum);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), maximum);
    QCOMPARE(bar.pageStep(), pageStep);
    QCOMPARE(bar.isHidden(), hidden);
}

void TestFlatWidgets::overlayShownOnlyWhileHoveredAndScrollable()
{
    TFlatScrollArea<QPlainTextEdit> view;
    view.resize(200, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Both native bars are turned off, and mouse tracking is on, so hover can drive the overlays.
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(view.testAttribute(Qt::WA_MouseTracking));

    // Content that fits: nothing shows, also while hovered.
    view.setPlainText(QStringLiteral("short"));
    QApplication::processEvents();
    // An Enter while the content fits shows neither overlay.
    enter(&view);
    QVERIFY(!view.verticalOverlay()->isVisible());
    QVERIFY(!view.horizontalOverlay()->isVisible());

    // Content grows while hovered: still hidden until the mouse comes back.
    view.setPlainText(lines(200));
    QApplication::processEvents();
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    QCOMPARE(view.verticalOverlay()->maximum(), view.verticalScrollBar()->maximum());
    QVERIFY(!view.verticalOverlay()->isVisible());
    leave(&view);
    enter(&view);
    QVERIFY(view.verticalOverlay()->isVisible());
    leave(&view);
    QVERIFY(!view.verticalOverlay()->isVisible());

    // Content that shrinks to fit hides the bar at once.
    enter(&view);
    QVERIFY(view.verticalOverlay()->isVisible());
    // Clearing the text drops the maximum to 0, which hides the overlay without a Leave.
    view.clear();
    QApplication::processEvents();
    QVERIFY(!view.verticalOverlay()->isVisible());
}

void TestFlatWidgets::overlayValuesFollowBothWays()
{
    TFlatScrollArea<QPlainTextEdit> view;
    // With no wrapping, each of the 200 lines stays on one row, so the vertical maximum goes well
    // past 20.
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.resize(200, 120);
    view.setPlainText(lines(200));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.verticalScrollBar()->maximum() > 20);

    // Dragging the overlay scrolls the view.
    view.verticalOverlay()->setValue(10);
    QCOMPARE(view.verticalScrollBar()->value(), 10);

    // Scrolling the view by keyboard moves the overlay.
    view.setFocus();
    // Ctrl+End scrolls the native bar, and the overlay follows it to the same value.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    QVERIFY(view.verticalScrollBar()->value() > view.verticalScrollBar()->maximum() / 2);
    QCOMPARE(view.verticalOverlay()->value(), view.verticalScrollBar()->value());
}

void TestFlatWidgets::overlayGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("topInset");
    QTest::addColumn<int>("leftInset");
    // Each row gives a view size and the insets left for header rows and columns.
    QTest::newRow("small") << QSize(120, 80) << 0 << 0;
    QTest::newRow("large") << QSize(500, 300) << 0 << 0;
    QTest::newRow("below a header row") << QSize(500, 300) << 25 << 0;
    QTest::newRow("beside a header column") << QSize(500, 300) << 0 << 40;
}

void TestFlatWidgets::overlayGeometry()
{
    QFETCH(QSize, size);
    QFETCH(int, topInset);
    QFETCH(int, leftInset);
    TFlatScrollArea<QTextBrowser> view;
    // With no frame, the bars line up with the view's own edges.
    view.setFrameShape(QFrame::NoFrame);
    view.show();
    view.resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    // Insets set after the view is laid out move the bars at once.
    view.setTopInset(topInset);
    view.setLeftInset(leftInset);
    const int w = size.width(), h = size.height();
    // Each bar is 10 pixels thick with 1 pixel free at the edge. In the small row, 120x80, the
    // vertical bar is at 109,0 and 10x80, and the horizontal bar is at 0,69 and 120x10. A top
    // inset of 25 at 500x300 gives 489,25 and 10x275.
    QCOMPARE(view.verticalOverlay()->geometry(), QRect(w - 11, topInset, 10, h - topInset));
    QCOMPARE(view.horizontalOverlay()->geometry(), QRect(leftInset, h - 11, w - leftInset, 10));
    // The overlays are children of the view itself, not of its viewport.
    QCOMPARE(view.verticalOverlay()->parentWidget(), static_cast<QWidget *>(&view));
}

void TestFlatWidgets::overlayOverEveryViewKind()
{
    // Each kind of view gets both bars and keeps its own resize handling.
    QStandardItemModel model(200, 30);
    TFlatScrollArea<QTableView> table;
    table.setModel(&model);
    TFlatScrollArea<QTreeView> tree;
    tree.setModel(&model);
    TFlatScrollArea<QTreeWidget> treeWidget;
    TFlatScrollArea<QTableWidget> tableWidget;
    TFlatScrollArea<QListWidget> list;
    for (int i = 0; i < 100; ++i)
        list.addItem(QString::number(i));
    TFlatScrollArea<QScrollArea> area;
    auto *inner = new QWidget;
    // The inner widget is 1000x1000, larger than the area, so the area scrolls.
    inner->setMinimumSize(1000, 1000);
    area.setWidget(inner);
    TFlatScrollArea<QTextEdit> edit;

    const QList<QAbstractScrollArea *> views{&table, &tree, &treeWidget, &tableWidget, &list, &area, &edit};
    for (QAbstractScrollArea *view : views) {
        view->resize(150, 100);
        view->show();
    }
    QApplication::processEvents();
    // Hover visibility is checked for three of the views, the table, the list and the area. Every
    // view kind is still shown and laid out above.
    for (QAbstractScrollArea *view : {static_cast<QAbstractScrollArea *>(&table), static_cast<QAbstractScrollArea *>(&list),
                                       static_cast<QAbstractScrollArea *>(&area)}) {
        enter(view);
        // Direct children only, so overlays of nested widgets are not counted. Each view has
        // exactly one vertical and one horizontal overlay.
        const auto overlays = view->findChildren<CFlatScrollBar *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(overlays.size(), 2);
        bool anyVisible = false;
        for (CFlatScrollBar *bar : overlays)
            anyVisible = anyVisible || bar->isVisible();
        QVERIFY2(anyVisible, view->metaObject()->className());
        leave(view);
    }
}

void TestFlatWidgets::aPartOfANotchStaysWithTheViewUnderThePointer_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("events");
    QTest::addColumn<bool>("fromTheEnd");
    // Shift with the wheel's own axis, as X11 sends it, or a sideways stroke.
    QTest::newRow("a notch in 8 parts") << QPoint(0, -15) << 8 << false;
    QTest::newRow("a notch in 5 parts") << QPoint(0, -24) << 5 << false;
    QTest::newRow("a sideways notch in 8 parts") << QPoint(-15, 0) << 8 << false;
    // Starting at the table's right end, the table cannot scroll further, so the notch moves the
    // outer area instead.
    QTest::newRow("a notch in 8 parts, the table at its right end") << QPoint(0, -15) << 8 << true;
}

void TestFlatWidgets::aPartOfANotchStaysWithTheViewUnderThePointer()
{
    // A table that scrolls by whole columns takes many parts of a notch for
    // one step; meanwhile the area it lies in must not slide.
    QFETCH(QPoint, angle);
    QFETCH(int, events);
    QFETCH(bool, fromTheEnd);
    TFlatScrollArea<QScrollArea> area;
    area.resize(300, 200);
    auto *content = new QWidget;
    content->resize(700, 200);
    // The table is a child of the area's content and covers 260x180 of it. The content is 700
    // wide, so the outer area can scroll sideways as well.
    auto *table = new TFlatScrollArea<QTableWidget>(content);
    // In item mode each step is a whole column, so the parts of a notch collect before one column
    // scrolls.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setRowCount(3);
    table->setColumnCount(30);
    table->setGeometry(0, 0, 260, 180);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar *columns = table->horizontalScrollBar();
    QScrollBar *outer = area.horizontalScrollBar();
    // QTRY_VERIFY waits for the table's range to be computed after it is shown.
    QTRY_VERIFY(columns->maximum() > 10);
    QVERIFY(outer->maximum() > 0);
    QCOMPARE(columns->singleStep(), 1);
    if (fromTheEnd)
        columns->setValue(columns->maximum());

    for (int event = 0; event < events; ++event)
        WidgetProbe::turnWheelBy(table->viewport(), table->viewport()->rect().center(), angle, Qt::ShiftModifier);
    if (fromTheEnd) {
        QCOMPARE(columns->value(), columns->maximum());
        QVERIFY(outer->value() > 0);
    } else {
        // When the table can still scroll, all parts stay with it, and the outer area keeps value
        // 0.
        QVERIFY(columns->value() > 0);
        QCOMPARE(outer->value(), 0);
    }
    // Neither vertical bar may move, because the wheel with Shift acts sideways only.
    QCOMPARE(area.verticalScrollBar()->value(), 0);
    QCOMPARE(table->verticalScrollBar()->value(), 0);
}

void TestFlatWidgets::styledComboBoxDelegate()
{
    CStyledComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QVERIFY(qobject_cast<QStyledItemDelegate *>(combo.itemDelegate()));
    // The delegate is a QStyledItemDelegate whose parent is not the combo box.
    QVERIFY(combo.itemDelegate()->parent() != &combo); // the member, not Qt's default
}

void TestFlatWidgets::tableToolTipOnlyForCutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("tipShown");
    QTest::newRow("fits") << "ab" << 0 << false;
    QTest::newRow("cut") << "a rather long text that cannot fit into a narrow column" << 0 << true;
    // A row of -1 means a point below the table's only row.
    QTest::newRow("below last row") << "a rather long text that cannot fit into a narrow column" << -1 << false;
}

void TestFlatWidgets::tableToolTipOnlyForCutText()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(bool, tipShown);

    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem(text);
    // The item carries its own tool tip, which is shown only when the cell's text is cut.
    item->setToolTip(QStringLiteral("the tip"));
    model.setItem(0, 0, item);

    CCustomTableView view;
    view.setModel(&model);
    // A 60 pixel column holds ab but cuts the long text.
    view.setColumnWidth(0, 60);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Any tip left from an earlier row is hidden first, so the check sees only this event's tip.
    QToolTip::hideText();
    QApplication::processEvents();

    // The point 20,250 lies under the only row, within the 300x300 view.
    const QPoint pos = row >= 0 ? view.visualRect(model.index(row, 0)).center() : QPoint(20, 250);
    QHelpEvent help(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &help);
    // The tip counts only when it is visible and shows the item's own text.
    QCOMPARE(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("the tip"), tipShown);
    QToolTip::hideText();
}

// Every box lies within the screen with its buttons on it, whatever text it
// was given: a refusal quotes the typed text cut, and a word too long for the
// screen is broken.
void TestFlatWidgets::boxFitsTheScreen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QString spaced;
    // Each number is written as two hex digits and a blank, 3 characters per byte, so 1000 bytes
    // give 3000 characters.
    for (int i = 0; i < 1000; ++i)
        spaced += QString::asprintf("%02x ", i & 0xff);
    // The first 300 characters are the first 100 bytes, followed by a digit that does not make up
    // a whole byte.
    QTest::newRow("refusal of 100 bytes and a stray digit") << "refusal" << spaced.left(300) + QStringLiteral("1");
    QTest::newRow("refusal of 1000 bytes") << "refusal" << spaced;
    // 30000 digits with no blank anywhere, which cannot be wrapped at a word.
    QTest::newRow("refusal of a line of 30000 digits") << "refusal" << QString(30000, QLatin1Char('1'));
    QTest::newRow("notice of one long word") << "information" << QString(3000, QLatin1Char('a'));
    // /data/ repeated 300 times is one 1800 character word.
    QTest::newRow("question of one long word") << "question" << QStringLiteral("/data/").repeated(300);
    QTest::newRow("notice of long words and blanks") << "information" << QStringLiteral("%1 %1").arg(QString(400, 'b'));
}

void TestFlatWidgets::boxFitsTheScreen()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    // The window is the parent the boxes are placed over, and the screen's available area is read
    // from it.
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    QRect frame;
    QList<QRect> buttons;
    ModalAnswerer answerer;
    // The callback waits 50 ms so the box can settle its size and place. It then records the frame
    // and, in global coordinates, each visible button, and closes the box.
    answerer.answerWith([&](QWidget *box) {
        QTest::qWait(50);
        frame = box->frameGeometry();
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            if (button->isVisible())
                buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
        box->close();
    });
    // InputRefusal::tell takes a parent, a title, the refused text and a description of what was
    // expected.
    if (kind == QLatin1String("refusal"))
        InputRefusal::tell(&window, QStringLiteral("Send Data"), text, QStringLiteral("whole bytes"));
    else if (kind == QLatin1String("question"))
        CFlatMessage::question(&window, QStringLiteral("message"), text);
    else
        CFlatMessage::information(&window, QStringLiteral("error"), text);
    QVERIFY(answerer.allAnswered());
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
                                                    .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                    .arg(frame.height()).arg(screen.width()).arg(screen.height())));
    // At least one button must have been visible, or the screen check below would prove nothing.
    QVERIFY(!buttons.isEmpty());
    for (const QRect &button : qAsConst(buttons))
        QVERIFY(screen.contains(button));
}

// QTEST_MAIN creates the QApplication these widget tests need and runs the slots of
// TestFlatWidgets.
QTEST_MAIN(TestFlatWidgets)
#include "tst_flatwidgets.moc"
