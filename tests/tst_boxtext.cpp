/*
 * Checks that the program's message boxes show their whole text on a small, a middling and a large
 * screen. Each test opens a box in one of three ways: through a real place of the program, through
 * a lone validating editor that is typed or pasted into, or through a direct CFlatMessage call.
 * While the box's own event loop runs, a timer looks at the box and then closes it. faultsOf
 * judges the box once it is laid out, and lookAtBox wraps that look around any act. Further tests
 * check that a too-tall text scrolls, that a wide word scrolls sideways under the wheel, which
 * answer each key gives, and that repeated notices fold into one open box.
 */
#include "allpages.h"
#include "ccigciswidget.h"
#include "cconnectionwidget.h"
#include "cflatmessage.h"
#include "cgapcmdwidget.h"
#include "clineeditsetting.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "inputrefusal.h"
#include "maindonglewidget.h"
#include "modalanswerer.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "programscene.h"
#include "screensize.h"
#include "simbehaviour_iso.h"
#include "widgetprobe.h"
#include "widgetresources.h"
#include "workingfolder.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <optional>

// Every message box shows every line of its text, wrapped within the screen,
// on a small, a middling and a large screen: the boxes the program shows
// where a typed or pasted value is refused, and every refusal of the number
// and byte rules.
namespace {

// The three screen sizes every data-driven row is run on, handed to ProgramScene or ScreenSize for
// that row.
const QList<QSize> ScreenSizes{{1024, 600}, {1280, 720}, {1600, 900}};

// Gives the screen part of a row's name, e.g. QSize(1024, 600) reads "1024x600".
QString sizeName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Writes a rectangle for fault messages as "x,y wxh", e.g. a box at 10,20 of 300 by 200 pixels
// reads "10,20 300x200".
QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// What is wrong with the box as it is shown: a line of its text out of
// sight, a part of it off the screen, a button hidden.
QStringList faultsOf(QWidget *box)
{
    // Faults are gathered rather than stopping at the first, so one failing row reports everything
    // wrong with its box at once.
    QStringList faults;
    // availableGeometry leaves out the parts of the screen the desktop keeps for itself, so a box
    // that overlaps those parts counts as leaving the screen.
    const QRect screen = box->screen()->availableGeometry();
    // frameGeometry includes the window frame, so a title bar pushed above the screen's top is
    // caught even when the contents fit.
    if (!screen.contains(box->frameGeometry()))
        faults << QStringLiteral("the box at %1 leaves the screen %2").arg(describe(box->frameGeometry()), describe(screen));
    // The message text is found by its object name; a box without that label has nothing more to
    // judge, so the fault is returned at once.
    auto *label = box->findChild<QLabel *>(QStringLiteral("m_lbMessage"));
    if (!label)
        return faults << QStringLiteral("no message label");
    // heightForWidth gives the height the wrapped text needs at the label's present width. A label
    // laid out lower than that clips its last lines: needing 120 px at 380 px wide while being 100
    // px high gives a fault.
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed)
        faults << QStringLiteral("the label is %1 px high at %2 px wide; its text needs %3 px")
                      .arg(label->height()).arg(label->width()).arg(needed);
    // visibleRegion leaves out what parents clip, such as a scroll area's viewport, so whatever is
    // left of the label's rect is hidden. A scrolled label shows up here, which
    // aTextTallerThanTheScreenScrolls allows.
    const QRegion hidden = QRegion(label->rect()) - label->visibleRegion();
    if (!hidden.isEmpty())
        faults << QStringLiteral("%1 of the label is out of sight").arg(describe(hidden.boundingRect()));
    // A label wider than the screen cannot be wholly seen, however it wraps.
    if (label->width() > screen.width())
        faults << QStringLiteral("the label is %1 px wide on a screen of %2").arg(label->width()).arg(screen.width());
    // Only visible buttons are counted and checked; a hidden button is one the box does not offer.
    int buttons = 0;
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        if (!button->isVisible())
            continue;
        ++buttons;
        // The button's top-left corner is mapped to global coordinates, so its rectangle can be
        // compared with screen, which is global too.
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        // A button fails if it reaches beyond the available screen, or if any part of it is
        // clipped by its parents.
        if (!screen.contains(place) || !(QRegion(button->rect()) - button->visibleRegion()).isEmpty())
            faults << QStringLiteral("the button %1 is not wholly in sight").arg(button->text());
    }
    // A box without any visible button leaves the user no button to answer with.
    if (buttons == 0)
        faults << QStringLiteral("no button in sight");
    return faults;
}

// Runs `act`, which opens a message box (at once or from the event loop),
// looks at the box once it is shown and laid out, and closes it.
struct BoxLook
{
    // Set once a box has been looked at and closed; it stays false if no box came within the wait.
    bool seen = false;
    // The message label's text, so a row can check how the text begins or compare it in full.
    QString text;
    // The box's faults from faultsOf, plus any failure to show the box.
    QStringList faults;
};

// The timer is needed because act may block in the box's own exec; its ticks then fire inside that
// loop. notThis lets a caller skip a box that was already open. looking and look.seen keep the
// slot from running twice, since its waits run the event loop and the timer can fire again.
BoxLook lookAtBox(const std::function<void()> &act, QWidget *notThis = nullptr)
{
    BoxLook look;
    bool looking = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Only a CFlatMessage counts, so a dialog being filled in at the same time is passed over.
        auto *box = qobject_cast<CFlatMessage *>(QApplication::activeModalWidget());
        if (looking || look.seen || !box || box == notThis || !box->isVisible())
            return;
        looking = true;
        // The box may close itself during the waits that follow; the guard lets the slot notice
        // this, read nothing from it, and leave seen false, so a later tick can look at the next
        // box.
        QPointer<CFlatMessage> guard(box);
        if (!QTest::qWaitForWindowExposed(box))
            look.faults << QStringLiteral("the box was never shown");
        // Laid out as a user first sees it.
        QTest::qWait(50);
        if (guard) {
            look.faults = faultsOf(box);
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("m_lbMessage")))
                look.text = label->text();
            look.seen = true;
            // reject ends the box's exec, so act returns and the wait below can end.
            box->reject();
        }
        looking = false;
    });
    poll.start();
    act();
    // If act opens no box, the wait gives up after 10 s and records a fault, and seen stays false
    // for the caller to check.
    if (!QTest::qWaitFor([&look] { return look.seen; }, 10000))
        look.faults << QStringLiteral("no box within 10 s");
    return look;
}

// Among widgets that share a name, returns the first visible one, so a hidden widget of that name
// is passed over. It returns null for a null scope or when none is shown.
QWidget *shownChild(QWidget *scope, const QString &name)
{
    if (!scope)
        return nullptr;
    for (QWidget *widget : scope->findChildren<QWidget *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The editor beside the caption `title` in a form: the item after it in its layout.
QWidget *formField(QWidget *form, const QString &title)
{
    // The caption must match the label's trimmed text exactly. Every layout under form is searched
    // for the label, and the item right after it is taken, which suits a form laid out caption
    // then editor.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (label->text().trimmed() != title)
            continue;
        for (QLayout *layout : form->findChildren<QLayout *>()) {
            const int at = layout->indexOf(label);
            // A label that is not in this layout, or is its last item, is skipped. So is a label
            // followed by a spacer or a sub-layout, because itemAt(...)->widget() is null for
            // those.
            if (at < 0 || at + 1 >= layout->count())
                continue;
            if (QWidget *editor = layout->itemAt(at + 1)->widget())
                return editor;
        }
    }
    return nullptr;
}

// A paste with Ctrl+V over all the box holds, as a user does.
void pasteOver(QWidget *box, const QString &text)
{
    // The clipboard is set before the keys, so that Ctrl+V takes this text. Ctrl+A selects what
    // the box holds, so the paste replaces it instead of being inserted.
    QApplication::clipboard()->setText(text);
    // The window is activated and focus given as if by a click, so the key events reach the box as
    // a user's keys would.
    box->activateWindow();
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// Ctrl+A and Delete empty the box first, so the text replaces what was there. Each character is
// then sent as a key, so the box's own key handling and validation run on it.
void typeOver(QWidget *box, const QString &text)
{
    box->activateWindow();
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// A box of one rule, made in `parent`.
using Editor = std::function<QWidget *(QWidget *parent)>;

// Opens a place of the program and makes it show a box; fills in `look`.
using Place = std::function<void(ProgramScene &, BoxLook &)>;

// In the modal dialog that `open` shows: `refuse` makes it show a box.
void inDialog(ProgramScene &scene, BoxLook &look, const std::function<void()> &open,
              const std::function<void(QWidget *)> &refuse)
{
    // The dialog is held by a QPointer because its own button may close and delete it; close is
    // called only if it still exists.
    QPointer<QWidget> dialog;
    QTimer poll;
    poll.setInterval(20);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The first modal that is not a message box is taken as the dialog, so a refusal box is
        // never mistaken for it.
        if (done || !modal || qobject_cast<CFlatMessage *>(modal))
            return;
        // done is set first, so later ticks that fire inside the nested loops below do nothing.
        done = true;
        dialog = modal;
        if (!QTest::qWaitForWindowExposed(modal))
            scene.failures << QStringLiteral("the dialog was never shown");
        // This runs inside the timer slot, itself inside the dialog's exec. refuse makes the
        // dialog show a box, which lookAtBox looks at and rejects.
        look = lookAtBox([&] { refuse(modal); }, nullptr);
        // Closing the dialog lets the exec started by open return, so the wait below can end.
        if (dialog)
            dialog->close();
    });
    poll.start();
    open();
    // If no dialog comes within 30 s, a scene failure is recorded and look is left untouched.
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        scene.failures << QStringLiteral("no dialog opened");
}

// In the dialog that `button` of `scope` opens: types `text` over the form's
// field titled `field` and presses the dialog's button `ok`.
void typeInDialog(ProgramScene &scene, BoxLook &look, QWidget *scope, const char *button, const QString &field,
                  const QString &text, const QString &ok)
{
    // The dialog is opened by clicking scope's button with that object name. The text is typed
    // over the field next to the caption field, and the ok button, found by object name, is
    // expected to refuse the value with a box.
    inDialog(scene, look, [&scene, scope, button] { scene.click(scope, button); },
             [field, text, ok](QWidget *dialog) {
                 typeOver(formField(dialog, field), text);
                 qobject_cast<QPushButton *>(shownChild(dialog, ok))->click();
             });
}

} // namespace

// Declaring these std::function types as metatypes lets them be columns of test data and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Editor)

class TestBoxText : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase and dropped in cleanupTestCase, so it lasts across every test of the
    // class; initTestCase requires its entered() to hold.
    std::optional<WorkingFolder> m_folder;

private slots:
    // The widget resources and the flat style sheet are loaded before any box is shown, so boxes
    // are laid out with the program's look. Pages are registered here and unregistered in
    // cleanupTestCase.
    void initTestCase()
    {
        initWidgetResources();
        qApp->setStyleSheet(flatStyleSheet());
        registerAllPages();
        QVERIFY(m_folder.emplace().entered());
    }

    // Undoes initTestCase: the folder is dropped first, then the page registrations.
    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    // The refusals and paste notices of the program's own places, opened as
    // a user opens them, on each screen.
    void programBoxesShowTheirWholeText_data()
    {
        // Each row gives a screen size, a Place step that opens a part of the program and fills in
        // a BoxLook, and how the box's text must begin.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("begins");

        // Each entry is a row name, the step, and the expected start of the text; every entry is
        // then run on each screen size below.
        QVector<std::tuple<QString, Place, QString>> places;
        // "+128" is typed into LS PSM in the dialog opened by toolButton_registerPSM, and
        // pushButtonRegister is expected to refuse it, naming the field.
        places << std::make_tuple(QStringLiteral("Register PSM, \"+128\" in LS PSM"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      typeInDialog(scene, look, scene.tab, "toolButton_registerPSM",
                                                   QStringLiteral("LS PSM"), QStringLiteral("+128"),
                                                   QStringLiteral("pushButtonRegister"));
                                  }),
                                  QStringLiteral("LS PSM: \"+128\" cannot be sent"));
        // On the connection page, toolButtonAdd opens the dialog; "+1005" typed in MTU is expected
        // to be refused at pushButtonOK.
        places << std::make_tuple(QStringLiteral("Create COC, \"+1005\" in MTU"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      typeInDialog(scene, look, scene.openConnection(), "toolButtonAdd",
                                                   QStringLiteral("MTU"), QStringLiteral("+1005"),
                                                   QStringLiteral("pushButtonOK"));
                                  }),
                                  QStringLiteral("MTU: \"+1005\" cannot be sent"));
        // Seven bytes pasted into a six-byte address: the notice comes from the paste itself, so
        // refuse only pastes and presses no button.
        places << std::make_tuple(QStringLiteral("address resolution, seven bytes pasted in Peer Identity Address"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      inDialog(scene, look, [&scene] { scene.click(scene.tab, "toolButton_address"); },
                                               [](QWidget *dialog) {
                                                   pasteOver(shownChild(dialog,
                                                                        QStringLiteral("lineEditPeerIdentityAddress")),
                                                             QStringLiteral("11 22 33 44 55 66 77"));
                                               });
                                  }),
                                  QStringLiteral("Peer Identity Address: the box takes 6 bytes"));
        places << std::make_tuple(QStringLiteral("GAP page, \"20,5\" in Connection Interval Maximum(ms)"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      QWidget *connection = scene.openConnection();
                                      // The GAP page is looked for only inside the opened
                                      // connection page; without either, the step records why and
                                      // returns, and the test reports that before "no box came".
                                      auto *gap = connection ? connection->findChild<CGapCmdWidget *>() : nullptr;
                                      if (!gap) {
                                          scene.failures << QStringLiteral("no GAP page");
                                          return;
                                      }
                                      // Its tab chosen, as a user clicks it.
                                      for (QWidget *up = gap; up && up != connection; up = up->parentWidget()) {
                                          for (QWidget *holder = up->parentWidget(); holder; holder = holder->parentWidget()) {
                                              if (auto *tabs = qobject_cast<QTabWidget *>(holder)) {
                                                  if (tabs->indexOf(up) >= 0)
                                                      tabs->setCurrentWidget(up);
                                                  break;
                                              }
                                          }
                                      }
                                      QWidget *field = nullptr;
                                      QWidget *form = nullptr;
                                      // Each command form is searched for the field. The form that
                                      // holds it is kept, because the form's own btn_command sends
                                      // the command.
                                      for (QWidget *candidate : gap->commandForms()) {
                                          if ((field = formField(candidate, QStringLiteral("Connection Interval Maximum(ms)")))) {
                                              form = candidate;
                                              break;
                                          }
                                      }
                                      if (!field) {
                                          scene.failures << QStringLiteral("no Connection Interval Maximum(ms) box");
                                          return;
                                      }
                                      // A short wait lets the tab change settle before the keys
                                      // are sent.
                                      QTest::qWait(50);
                                      typeOver(field, QStringLiteral("20,5"));
                                      // The form's btn_command is expected to refuse "20,5" and
                                      // show the box.
                                      look = lookAtBox([form] {
                                          form->findChild<QPushButton *>(QStringLiteral("btn_command"))->click();
                                      });
                                  }),
                                  QStringLiteral("Connection Interval Maximum(ms): \"20,5\" cannot be sent"));
        places << std::make_tuple(QStringLiteral("legacy advertising set, \"20,5\" in Min Adv Interval"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      // An advertising set of the named kind is opened first. Then
                                      // "20,5" is typed into le_intvmin on the advertising page,
                                      // and btnStartAdv is expected to refuse it.
                                      scene.openAdvertisingSet(QStringLiteral("Legacy Advertising"));
                                      QWidget *page = scene.tab->advertisingPage();
                                      QWidget *interval = shownChild(page, QStringLiteral("le_intvmin"));
                                      if (!interval) {
                                          scene.failures << QStringLiteral("no Min Adv Interval box");
                                          return;
                                      }
                                      typeOver(interval, QStringLiteral("20,5"));
                                      look = lookAtBox([&scene, page] { scene.click(page, "btnStartAdv"); });
                                  }),
                                  QStringLiteral("Min Adv Interval(ms): \"20,5\" cannot be sent"));
        places << std::make_tuple(QStringLiteral("Settings, \"20,5\" in Scan Interval"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      inDialog(scene, look,
                                               [&scene] { scene.click(scene.tab, "toolButton_configureSettings"); },
                                               [](QWidget *modal) {
                                                   auto *dialog = qobject_cast<CSettingDialog *>(modal);
                                                   const QString key = QStringLiteral("5_0_scan_interval_1m");
                                                   // The setting is found by its key, and parentSetting
                                                   // is climbed to the nearest CSettingGroup, whose
                                                   // title names its item in the catalog tree.
                                                   CSetting *node = dialog->setting(key);
                                                   while (node && !qobject_cast<CSettingGroup *>(node))
                                                       node = node->parentSetting();
                                                   // The item is found by exact title anywhere in the
                                                   // tree. Choosing it and emitting itemClicked brings
                                                   // up the group's page as a user's click would.
                                                   const QList<QTreeWidgetItem *> items =
                                                       dialog->form()->catalogTreeWidget->findItems(
                                                           qobject_cast<CSettingGroup *>(node)->title(),
                                                           Qt::MatchExactly | Qt::MatchRecursive);
                                                   dialog->form()->catalogTreeWidget->setCurrentItem(items.first());
                                                   emit dialog->form()->catalogTreeWidget->itemClicked(items.first(), 0);
                                                   auto *field = qobject_cast<CLineEditSetting *>(dialog->setting(key));
                                                   // qWaitFor's default wait is used; if the edit never
                                                   // shows, the step returns without a box and
                                                   // lookAtBox reports that none came.
                                                   if (!QTest::qWaitFor([field] { return field->lineEdit()->isVisible(); }))
                                                       return;
                                                   typeOver(field->lineEdit(), QStringLiteral("20,5"));
                                                   // pb_setAll applies the settings, where "20,5" is
                                                   // expected to be refused.
                                                   QTest::mouseClick(dialog->form()->pb_setAll, Qt::LeftButton);
                                               });
                                  }),
                                  QStringLiteral("Scan Interval_1m(ms): \"20,5\" cannot be sent"));
        places << std::make_tuple(QStringLiteral("CIG parameters, \"20,5\" in the first number box"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      // The CIG/CIS page is brought up first, so toolButton_AddCIG
                                      // can be clicked on it.
                                      scene.tab->connectionWidget()->on_buttonCIGCIS_clicked();
                                      inDialog(scene, look,
                                               [&scene] { scene.click(scene.page<CCigCisWidget>(), "toolButton_AddCIG"); },
                                               [](QWidget *dialog) {
                                                   // The first visible, enabled, editable number box of
                                                   // the dialog gets "20,5". This row gives no expected
                                                   // beginning, because the field is whichever such box
                                                   // comes first.
                                                   for (auto *edit : dialog->findChildren<CValidateLineEdit *>()) {
                                                       if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
                                                           typeOver(edit, QStringLiteral("20,5"));
                                                           break;
                                                       }
                                                   }
                                                   qobject_cast<QPushButton *>(
                                                       shownChild(dialog, QStringLiteral("pushButton_ok")))
                                                       ->click();
                                               });
                                  }),
                                  QString());
        places << std::make_tuple(QStringLiteral("CIS Send Data, more bytes pasted than it takes"),
                                  Place([](ProgramScene &scene, BoxLook &look) {
                                      // The peer asks for a stream and the user accepts it.
                                      ModalAnswerer answerer;
                                      // The answerer is set up before the request, so it can click
                                      // pushButton_accept on the request dialog when it opens.
                                      answerer.click(QStringLiteral("pushButton_accept"));
                                      // The dongle's ISO behaviour is made to request a CIS, as a
                                      // peer would.
                                      IsoBehaviour::of(scene.dongle)->requestCis(0, 0x20, 2, 3);
                                      if (!answerer.waitUntilAnswered()) {
                                          scene.failures << QStringLiteral("no CIS request");
                                          return;
                                      }
                                      QWidget *send = nullptr;
                                      // Waits up to 30 s for the current page's textEdit_sendData
                                      // to be shown and enabled; the stream may take time to come
                                      // up.
                                      if (!QTest::qWaitFor([&] {
                                              send = shownChild(scene.tab->pageTabWidget()->currentWidget(),
                                                                QStringLiteral("textEdit_sendData"));
                                              return send && send->isEnabled();
                                          }, 30000)) {
                                          scene.failures << QStringLiteral("no Send Data box to type in");
                                          return;
                                      }
                                      // 10000 bytes ("01 " repeated, 30000 characters) are pasted,
                                      // more than the box takes, so the paste notice comes.
                                      look = lookAtBox([send] { pasteOver(send, QStringLiteral("01 ").repeated(10000)); });
                                  }),
                                  QStringLiteral("Send Data: the box takes"));

        // Every place is run on each of the three screens, 24 rows in all, named as "place on
        // WxH".
        for (const QSize &size : ScreenSizes) {
            for (const auto &place : qAsConst(places)) {
                QTest::newRow(qPrintable(QStringLiteral("%1 on %2").arg(std::get<0>(place), sizeName(size))))
                    << size << std::get<1>(place) << std::get<2>(place);
            }
        }
    }

    void programBoxesShowTheirWholeText()
    {
        QFETCH(QSize, screen);
        QFETCH(Place, place);
        QFETCH(QString, begins);

        // The scene is built for the row's screen size and must be both exposed and started before
        // the place is opened.
        ProgramScene scene(screen);
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        BoxLook look;
        place(scene, look);
        // Scene failures are checked first, so a step that could not reach its field reports why
        // instead of only "no box came".
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QStringLiteral("\n"))));
        QVERIFY2(look.seen, "no box came");
        // On failure, the box's own text is shown, so the start that was expected can be compared
        // with the start that came.
        QVERIFY2(look.text.startsWith(begins), qPrintable(look.text));
        QVERIFY2(look.faults.isEmpty(), qPrintable(QStringLiteral("%1\n%2").arg(look.text, look.faults.join('\n'))));
    }

    // Each refusal of the number rule and the byte rule, and each paste
    // notice, of a real box typed or pasted into as a user does, on each screen.
    void ruleRefusalsShowTheirWholeText_data()
    {
        // Each row gives a screen, an Editor that makes the box, the field title named in a typed
        // refusal, the input, and whether the input is pasted or typed.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Editor>("editor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");

        // Each Editor makes a fresh box in the row's window; the set...Type or setMaxBytes call
        // sets the rule the box checks.
        const Editor wholeNumber([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setIntType(QStringLiteral("1"), QStringLiteral("255"), QStringLiteral("1"), QString());
            return edit;
        });
        const Editor signedNumber([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setInt8Type(QStringLiteral("-127"), QStringLiteral("20"), QStringLiteral("1"), QString());
            return edit;
        });
        const Editor steppedNumber([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setDoubleType(QStringLiteral("7.5"), QStringLiteral("4000"), QStringLiteral("1.25"), QStringLiteral("2"),
                                QStringLiteral("2"), QString());
            return edit;
        });
        const Editor address([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setAddrType(QStringLiteral("17"), QStringLiteral("00:00:00:00:00:00"), QStringLiteral("[0-9a-fA-F:]*"));
            return edit;
        });
        const Editor littleEnd([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setLittleEndType(QStringLiteral("0"), QString(), QStringLiteral("[0-9a-fA-F:]*"));
            return edit;
        });
        const Editor uuids([](QWidget *parent) {
            auto *edit = new CValidateLineEdit(parent);
            edit->setUuidType(QStringLiteral("5"), QStringLiteral("00:00"), QStringLiteral("[0-9a-fA-F:,]*"));
            return edit;
        });
        const Editor bytes([](QWidget *parent) {
            auto *edit = new CValidateTextEdit(parent);
            edit->setMaxBytes(100);
            return edit;
        });

        // A long title makes the refusal's first line long, so wrapping is tested at each screen
        // width.
        const QString longTitle = QStringLiteral("Connection Interval Maximum for the second physical layer(ms)");
        // Typed rows carry a title for the refusal, while paste rows leave it empty. Worked
        // numbers: "1" repeated 40 times plus "+" is 41 characters; "01:" repeated 99 times plus
        // "1" is 99 bytes and one stray digit in a box of 100 bytes; a thousand pasted bytes are
        // ten times that box; "0d 1 " repeated 200 times is 1000 characters.
        const QVector<std::tuple<const char *, Editor, QString, QString, bool>> rows{
            {"a whole number with a plus", wholeNumber, QStringLiteral("LS PSM"), QStringLiteral("+128"), false},
            {"a whole number with a comma", wholeNumber, longTitle, QStringLiteral("20,5"), false},
            {"a whole number out of range", wholeNumber, QStringLiteral("MTU"), QStringLiteral("1005"), false},
            {"a long whole number, quoted cut", wholeNumber, longTitle, QStringLiteral("1").repeated(40) + "+", false},
            {"an empty whole number", wholeNumber, QStringLiteral("LS PSM"), QString(), false},
            {"a signed number with a point", signedNumber, QStringLiteral("Tx Power"), QStringLiteral("-1.5"), false},
            {"a stepped number between steps", steppedNumber, longTitle, QStringLiteral("7.6"), false},
            {"a stepped number with a comma", steppedNumber, QStringLiteral("Connection Interval Maximum(ms)"),
             QStringLiteral("20,5"), false},
            {"an address of five bytes and a half", address, QStringLiteral("Peer Identity Address"),
             QStringLiteral("11:22:33:44:55:6"), false},
            {"bytes ending in half a byte", littleEnd, QStringLiteral("PAdv Data"), QStringLiteral("01:02:0a:1"), false},
            {"a text of bytes with a stray digit", bytes, QStringLiteral("Transmit Data"),
             QStringLiteral("01:").repeated(99) + QStringLiteral("1"), false},
            {"a paste of seven bytes into an address", address, QString(), QStringLiteral("11 22 33 44 55 66 77"), true},
            {"a paste without a digit", address, QString(), QStringLiteral("zz"), true},
            {"a paste of a thousand bytes", bytes, QString(), QStringLiteral("01 ").repeated(1000), true},
            {"a paste of half bytes", littleEnd, QString(), QStringLiteral("1 23 4"), true},
            {"a paste into a UUID list", uuids, QString(), QStringLiteral("0d 1 ").repeated(200), true},
        };
        // Sixteen rows on three screens give 48 rows, each named "row on WxH".
        for (const QSize &size : ScreenSizes) {
            for (const auto &row : rows) {
                QTest::newRow(qPrintable(QStringLiteral("%1 on %2").arg(QLatin1String(std::get<0>(row)), sizeName(size))))
                    << size << std::get<1>(row) << std::get<2>(row) << std::get<3>(row) << std::get<4>(row);
            }
        }
    }

    void ruleRefusalsShowTheirWholeText()
    {
        QFETCH(QSize, screen);
        QFETCH(Editor, editor);
        QFETCH(QString, title);
        QFETCH(QString, input);
        QFETCH(bool, paste);

        // The ScreenSize object lives until the test ends, so it spans the whole look at the box.
        ScreenSize size(screen);
        QWidget window;
        // The box gets a plain 400 by 200 window of its own, so only the box under test is on
        // screen.
        auto *layout = new QVBoxLayout(&window);
        QWidget *edit = editor(&window);
        layout->addWidget(edit);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        BoxLook look;
        // A paste goes through Ctrl+V, so the box's own paste handling shows the notice.
        if (paste) {
            look = lookAtBox([edit, input] { pasteOver(edit, input); });
        } else {
            // A typed input is set directly and then checked by InputRefusal::acceptTyped with the
            // title, which must refuse it and show the box. CValidateTextEdit is tried first,
            // because it is not a QLineEdit.
            if (auto *text = qobject_cast<CValidateTextEdit *>(edit))
                text->setPlainText(input);
            else
                qobject_cast<QLineEdit *>(edit)->setText(input);
            look = lookAtBox([edit, title] { QVERIFY(!InputRefusal::acceptTyped(edit, title)); });
        }
        QVERIFY2(look.seen, "no box came");
        QVERIFY2(look.faults.isEmpty(), qPrintable(QStringLiteral("%1\n%2").arg(look.text, look.faults.join('\n'))));
    }

    // A text far taller than the screen stays within it: it scrolls inside
    // the box to its last line, the buttons in sight, the text selectable.
    void aTextTallerThanTheScreenScrolls_data()
    {
        QTest::addColumn<QString>("text");
        // Each step adds two hex digits and a space, three characters, so 10000 steps reach
        // exactly 30000: "00 01 … ff 00 …" with the numbers going round every 256.
        QString words;
        for (int i = 0; words.size() < 30000; ++i)
            words += QString::asprintf("%02x ", i & 0xff);
        QTest::newRow("30000 characters of words") << words.left(30000);
        // One word of 30000 characters has no place to wrap, so only scrolling can bring its end
        // into sight.
        QTest::newRow("30000 characters of one word") << QString(30000, QLatin1Char('1'));
    }

    void aTextTallerThanTheScreenScrolls()
    {
        QFETCH(QString, text);
        // The smallest screen is used, where the text is furthest beyond the box.
        ScreenSize size(QSize(1024, 600));
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList faults;
        bool reachesTheEnd = false;
        Qt::TextInteractionFlags flags;
        BoxLook look = lookAtBox([&] {
            // A zero-time timer set just before the call fires once the box's loop runs. It reads
            // the label's interaction flags, scrolls both bars to their ends, and tests whether
            // the label's last pixel then lies in the viewport.
            QTimer::singleShot(0, [&] {
                auto *box = QApplication::activeModalWidget();
                auto *label = box ? box->findChild<QLabel *>(QStringLiteral("m_lbMessage")) : nullptr;
                auto *view = box ? box->findChild<QAbstractScrollArea *>(QStringLiteral("m_saMessage")) : nullptr;
                if (!label || !view)
                    return;
                flags = label->textInteractionFlags();
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
                // The label's bottom-right pixel is mapped into the viewport; after scrolling to
                // both ends, it lies inside only if the scroll range reaches the text's end.
                const QPoint end = label->mapTo(view->viewport(), QPoint(label->width() - 1, label->height() - 1));
                reachesTheEnd = view->viewport()->rect().contains(end);
            });
            CFlatMessage::information(&window, QStringLiteral("error"), text);
        });
        QVERIFY(look.seen);
        // The label must hold the whole text, not a cut one.
        QCOMPARE(look.text, text);
        QVERIFY(reachesTheEnd);
        // The text must be selectable by mouse, so a user can copy it.
        QVERIFY(flags & Qt::TextSelectableByMouse);
        // Only the label may reach beyond what the box shows at once.
        for (const QString &fault : qAsConst(look.faults)) {
            // The prefix "the label is" takes in both label size faults; faults of the box leaving
            // the screen or of a hidden button still fail the row.
            QVERIFY2(fault.endsWith(QLatin1String("of the label is out of sight"))
                         || fault.startsWith(QLatin1String("the label is")),
                     qPrintable(fault));
        }
    }

    // A word wider than the box (a file deep in folders) scrolls sideways
    // under the wheel where the text has no other way to go, and under
    // Shift+wheel where it has; the plain wheel scrolls a tall text down.
    void aWideWordScrollsUnderTheWheel_data()
    {
        // tall adds many lines below the path, shift holds Shift during the turns, and sideways
        // tells which bar each turn should move.
        QTest::addColumn<bool>("tall");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("one line, the wheel") << false << false << true;
        QTest::newRow("one line, Shift+wheel") << false << true << true;
        QTest::newRow("a tall text, Shift+wheel") << true << true << true;
        QTest::newRow("a tall text, the wheel") << true << false << false;
    }

    void aWideWordScrollsUnderTheWheel()
    {
        QFETCH(bool, tall);
        QFETCH(bool, shift);
        QFETCH(bool, sideways);
        // The smallest screen is used, so the path is far wider than the box.
        ScreenSize size(QSize(1024, 600));
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A file name of one word, wider than the widest box.
        const QString path = QStringLiteral("/home/lab/builds/") + QStringLiteral("dongle_firmware_candidate_").repeated(5)
                             + QStringLiteral("2026_12_10.bin");
        // The path has no spaces, so the wrapped text cannot break it, and it reaches beyond the
        // box's width.
        QString text = QStringLiteral("This file cannot be downloaded to the dongle.\ncannot open ") + path;
        // Eighty more lines make the text scroll down, so the plain wheel has somewhere vertical
        // to go.
        if (tall)
            text += QStringLiteral("\nA line below it.").repeated(80);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QStringList faults;
        QVector<QPoint> places;
        bool done = false;
        // The zero-time timer is set before the call, so it fires inside the box's loop.
        // waitForModal then gives it the box.
        QTimer::singleShot(0, [&] {
            QWidget *box = ModalAnswerer::waitForModal(10000);
            auto *view = box ? box->findChild<QAbstractScrollArea *>(QStringLiteral("m_saMessage")) : nullptr;
            if (!view || !QTest::qWaitForWindowExposed(box)) {
                faults << QStringLiteral("no box came");
                done = true;
                return;
            }
            QTest::qWait(50);
            QScrollBar *across = view->horizontalScrollBar();
            QScrollBar *down = view->verticalScrollBar();
            // The path must overflow sideways, and the text must scroll down only when tall is
            // set; otherwise the row does not test what it names.
            if (across->maximum() <= 0)
                faults << QStringLiteral("the path does not reach beyond the box");
            if ((down->maximum() > 0) != tall)
                faults << QStringLiteral("the text scrolls down %1 px").arg(down->maximum());
            // Reads both scroll positions at once, so each turn's move can be split into its
            // across and down parts.
            const auto place = [across, down] { return QPoint(across->value(), down->value()); };
            places << place();
            // Down and on, then back.
            for (int notches : {-1, -1, 1}) {
                WidgetProbe::turnWheel(view->viewport(), notches, modifiers);
                // processEvents lets the wheel event be handled and the scroll applied before the
                // place is read.
                QCoreApplication::processEvents();
                places << place();
            }
            done = true;
            // Closing the box ends information's loop, so the test goes on to check what the timer
            // recorded.
            box->close();
        });
        CFlatMessage::information(&window, QStringLiteral("Download Firmware"), text);
        QVERIFY(done);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(places.size(), 4);
        // Each move must go only along the expected axis. Say a one-line row gives 0,0 then 40,0
        // then 80,0 then 40,0: the first two moves are positive across, the third negative, and
        // none moves down.
        for (int turn = 1; turn < places.size(); ++turn) {
            const QPoint moved = places.at(turn) - places.at(turn - 1);
            const int along = sideways ? moved.x() : moved.y();
            const int other = sideways ? moved.y() : moved.x();
            const QString where = QStringLiteral("turn %1: from %2,%3 to %4,%5")
                                      .arg(turn)
                                      .arg(places.at(turn - 1).x())
                                      .arg(places.at(turn - 1).y())
                                      .arg(places.at(turn).x())
                                      .arg(places.at(turn).y());
            QVERIFY2(other == 0, qPrintable(where));
            // A turn down (negative) moves on to higher values.
            const int notches = turn < 3 ? -1 : 1;
            QVERIFY2(notches < 0 ? along > 0 : along < 0, qPrintable(where));
        }
    }

    // Enter, Escape and Space answer a box as they always did.
    void keysAnswerTheBox_data()
    {
        // kind picks which CFlatMessage call opens the box, key is the key sent to it, and
        // expected is the answer the call must return.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("notice, Enter") << "information" << int(Qt::Key_Return) << int(QMessageBox::Ok);
        QTest::newRow("notice, Space") << "information" << int(Qt::Key_Space) << int(QMessageBox::Ok);
        QTest::newRow("notice, Escape") << "information" << int(Qt::Key_Escape) << int(QMessageBox::Ok);
        QTest::newRow("question, Enter") << "question" << int(Qt::Key_Return) << int(QMessageBox::Yes);
        QTest::newRow("question, Space") << "question" << int(Qt::Key_Space) << int(QMessageBox::Yes);
        QTest::newRow("question, Escape") << "question" << int(Qt::Key_Escape) << int(QMessageBox::No);
        // Escape on an ask box gives Cancel, not No.
        QTest::newRow("asked, Escape") << "ask" << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
        // A question that warns against going on opens on its harmless answer.
        QTest::newRow("warning, Enter") << "warning" << int(Qt::Key_Return) << int(QMessageBox::No);
        // Keypad Enter is sent as Qt::Key_Enter, a different key from Return; both must give the
        // harmless answer.
        QTest::newRow("warning, keypad Enter") << "warning" << int(Qt::Key_Enter) << int(QMessageBox::No);
        QTest::newRow("warning, Space") << "warning" << int(Qt::Key_Space) << int(QMessageBox::No);
        QTest::newRow("warning, Escape") << "warning" << int(Qt::Key_Escape) << int(QMessageBox::No);
        QTest::newRow("warning asked, Enter") << "warning ask" << int(Qt::Key_Return) << int(QMessageBox::No);
        QTest::newRow("warning asked, Escape") << "warning ask" << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
    }

    void keysAnswerTheBox()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, expected);
        // The text is a real refusal, so the keys are tried on a box laid out as users see it.
        ScreenSize size(QSize(1024, 600));
        const QString text = QStringLiteral("Connection Interval Maximum(ms): \"20,5\" cannot be sent; enter a number "
                                            "from 7.50 to 4000.00 in steps of 1.25, written without \",\".");
        bool pressed = false;
        // The timer fires inside the box's loop and sends one key once the box is shown and
        // active; pressed records that a key was really sent.
        QTimer::singleShot(0, [&] {
            QWidget *box = ModalAnswerer::waitForModal(10000);
            if (!box || !QTest::qWaitForWindowExposed(box))
                return;
            box->activateWindow();
            // The key goes to the focused widget, as a user's key would, or to the box when
            // nothing has focus.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            pressed = true;
            QTest::keyClick(target, Qt::Key(key));
        });
        int result = 0;
        // "warning" and "warning ask" pass QMessageBox::No as the answer the box opens on, so
        // Enter and Space give No. Any kind not named here falls to a plain ask.
        if (kind == QLatin1String("information"))
            result = CFlatMessage::information(nullptr, QStringLiteral("error"), text);
        else if (kind == QLatin1String("question"))
            result = CFlatMessage::question(nullptr, QStringLiteral("confirm"), text);
        else if (kind == QLatin1String("warning"))
            result = CFlatMessage::question(nullptr, QStringLiteral("confirm"), text, QMessageBox::No);
        else if (kind == QLatin1String("warning ask"))
            result = CFlatMessage::ask(nullptr, QStringLiteral("confirm"), text, QString(), QMessageBox::No);
        else
            result = CFlatMessage::ask(nullptr, QStringLiteral("confirm"), text);
        QVERIFY(pressed);
        // pressed is checked first, so a row where no box came fails for that reason before the
        // answers are compared.
        QCOMPARE(result, expected);
    }

    // A notice box open while other texts and repeats come shows all of them,
    // each counted, and grows to hold them within the screen.
    void aNoticeGrowsWithWhatCame()
    {
        ScreenSize size(QSize(1024, 600));
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString first = QStringLiteral("Dongle1: Sending SDU failed on channel 64; the peer granted no credit "
                                             "within the answer wait of ten seconds.");
        const QString second = QStringLiteral("Dongle1: the file of received SDU data could not be written: no space "
                                              "left on the device.");
        // notify returns while its box stays open, so the test can go on to send more texts into
        // the same box.
        CFlatMessage::notify(&window, QStringLiteral("Dongle1: Info"), first);
        QWidget *box = ModalAnswerer::waitForModal(10000);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // Three repeats of the first text and one new text arrive while the box is open.
        for (int i = 0; i < 3; ++i)
            CFlatMessage::notify(&window, QStringLiteral("Dongle1: Info"), first);
        CFlatMessage::notify(&window, QStringLiteral("Dongle1: Info"), second);
        // A short wait lets the box take in the new texts and grow before it is looked at.
        QTest::qWait(50);
        auto *label = box->findChild<QLabel *>(QStringLiteral("m_lbMessage"));
        // The repeats are folded into one counted line after the first text, and the second text
        // follows after a blank line, each part two line breaks apart.
        QCOMPARE(label->text(), first + QStringLiteral("\n\nCame 3 more times while this box was open.\n\n") + second);
        // After growing, the box must still fit the screen with its whole text and its buttons in
        // sight.
        const QStringList faults = faultsOf(box);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        box->close();
    }
};

QTEST_MAIN(TestBoxText)
#include "tst_boxtext.moc"
