// Every number box treats a comma and a sign alike, typed or pasted: what a
// number is written with stays where it was typed, and a text the box cannot
// send is refused by name when it would be sent; nothing is dropped between
// two digits to make another number.

#include "advertisingpages.h"
#include "advrig.h"
#include "cadvlegacywidget.h"
#include "capturelogger.h"
#include "cconnectionwidget.h"
#include "cl2capwidget.h"
#include "clineeditsetting.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "ctestmodepage.h"
#include "cvalidatelineedit.h"
#include "dongletabrig.h"
#include "framebuilder.h"
#include "hexboxinput.h"
#include "l2caprig.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "simbehaviour_l2cap.h"
#include "testmodepages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Resource path of the shipped settings file that scanSettings loads into the dialog.
const char SHIPPED[] = ":/config/resources/conf/sample_config_5_0.xml";

// The editor captioned `title` on a generated command form.
QLineEdit *formField(QWidget *form, const QString &title)
{
    // Walks every grid on the form. A row matches when column 0 holds a QLabel whose text equals
    // title exactly; column 1's widget is returned, or null if it is not a QLineEdit.
    for (QGridLayout *grid : form->findChildren<QGridLayout *>()) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem *caption = grid->itemAtPosition(row, 0);
            QLayoutItem *editor = grid->itemAtPosition(row, 1);
            auto *label = caption ? qobject_cast<QLabel *>(caption->widget()) : nullptr;
            if (label && label->text() == title && editor)
                return qobject_cast<QLineEdit *>(editor->widget());
        }
    }
    // No row in any grid matched; the caller treats null as a form it cannot fill.
    return nullptr;
}

// The four texts a user types where a number is meant, and what each box
// does with them: shown as typed always; `sent` is what goes out, or empty
// when the box refuses the text and sends nothing.
void addInputColumns()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("refusal"); // a part of the box's text; empty: sent
    QTest::addColumn<QString>("sent");
}

// Adds two rows per text, one typed and one pasted, named like MTU, typed "20,5". sent stays empty
// for refused rows.
void addInputRow(const char *box, const char *input, const QString &refusal, const QString &sent = QString())
{
    for (const bool paste : {false, true})
        QTest::addRow("%s, %s \"%s\"", box, paste ? "pasted" : "typed", input)
            << QString::fromLatin1(input) << paste << refusal << sent;
}

// The four texts, none of which an unsigned box can send.
void addRefusedRows(const char *box)
{
    // "20,5" and "25,5" would read as 205 and 255 if the comma were dropped, so both must be
    // refused by name.
    addInputColumns();
    addInputRow(box, "20,5", QStringLiteral("written without \",\""));
    addInputRow(box, "25,5", QStringLiteral("written without \",\""));
    addInputRow(box, "+1005", QStringLiteral("written without \"+\""));
    addInputRow(box, "-1", QStringLiteral("written without \"-\""));
}

} // namespace

class TestNumberBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everySubtypeKeepsWhatANumberIsWrittenWith_data();
    void everySubtypeKeepsWhatANumberIsWrittenWith();
    void aKeyNotTakenIsTold();
    void createCocMtu_data();
    void createCocMtu();
    void advertisingInterval_data();
    void advertisingInterval();
    void scanSettings_data();
    void scanSettings();
    void scanIntervalOnTheDongle_data();
    void scanIntervalOnTheDongle();
    void testModeBoxes_data();
    void testModeBoxes();
    void testModeRefusalsAreTitledAsTheTabsOthers();

private:
    // Created in initTestCase and deleted in cleanupTestCase; CSettingDialog in scanSettings uses
    // it.
    LogManager *m_log = nullptr;
    // Lines collected by the CaptureLogger added to m_log.
    QStringList m_lines;
};

void TestNumberBoxes::initTestCase()
{
    m_log = new LogManager(QStringLiteral("number boxes test"));
    m_log->addLogger(new CaptureLogger(&m_lines, LogLevel::Debug, QStringLiteral(":")));
    // Page kinds are registered once for all tests; cleanupTestCase undoes this with
    // PageRegistry::unregisterAll.
    registerTestModePages();
    registerAdvertisingPages();
}

void TestNumberBoxes::cleanupTestCase()
{
    delete m_log;
    m_log = nullptr;
    PageRegistry::unregisterAll();
}

void TestNumberBoxes::everySubtypeKeepsWhatANumberIsWrittenWith_data()
{
    QTest::addColumn<QStringList>("setup"); // subtype, min, max, length, step, precision
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("value"); // the message value; empty: refused

    const QStringList whole{"int", "0", "65535", "2"};
    const QStringList byte{"int8", "-127", "127", "1"};
    // Steps of 0.625 with 3 decimals: 25.625 is 41 steps, 0x29, which getValue shows as 0029.
    const QStringList interval{"double", "20", "10240", "2", "0.625", "3"};
    // Steps of 0.1: -1 is -10 steps, written as fff6 in 16-bit two's complement.
    const QStringList signedScaled{"int16double", "-128", "128", "2", "0.1", "1"};
    struct Row
    {
        const char *box;
        QStringList setup;
        const char *input;
        const char *value;
    };
    // Rows with a value are the texts the box takes. For example, 1005 in two bytes is 03ed, and
    // -1 in the int8 box is ff.
    const Row rows[] = {
        {"whole", whole, "20,5", ""},       {"whole", whole, "25,5", ""},
        {"whole", whole, "+1005", ""},      {"whole", whole, "-1", ""},
        {"whole", whole, "1005", "03ed"},   {"byte", byte, "20,5", ""},
        {"byte", byte, "+1005", ""},        {"byte", byte, "-1", "ff"},
        {"interval", interval, "20,5", ""}, {"interval", interval, "25,5", ""},
        {"interval", interval, "+1005", ""}, {"interval", interval, "-1", ""},
        {"interval", interval, "25.625", "0029"}, {"signed", signedScaled, "20,5", ""},
        {"signed", signedScaled, "+100", ""}, {"signed", signedScaled, "-1", "fff6"},
    };
    for (const Row &row : rows) {
        for (const bool paste : {false, true})
            QTest::addRow("%s, %s \"%s\"", row.box, paste ? "pasted" : "typed", row.input)
                << row.setup << QString::fromLatin1(row.input) << paste << QString::fromLatin1(row.value);
    }
}

void TestNumberBoxes::everySubtypeKeepsWhatANumberIsWrittenWith()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, value);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new CValidateLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(new QLineEdit(&window)); // somewhere for the focus to go
    // setup's fields go in the order each setter takes them. The double setters take step and
    // precision before length, so indices 4 and 5 come before 3.
    if (setup.first() == QLatin1String("int"))
        edit->setIntType(setup.at(1), setup.at(2), setup.at(3), QString());
    else if (setup.first() == QLatin1String("int8"))
        edit->setInt8Type(setup.at(1), setup.at(2), setup.at(3), QStringLiteral("0"));
    else if (setup.first() == QLatin1String("double"))
        edit->setDoubleType(setup.at(1), setup.at(2), setup.at(4), setup.at(5), setup.at(3), setup.at(1));
    else
        edit->setInt16DoubleType(setup.at(1), setup.at(2), setup.at(4), setup.at(5), setup.at(3), QStringLiteral("0"));
    // The window must be exposed before key events and focus changes reach the box.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Typed or pasted, the box must show the text exactly as entered before anything is sent.
    HexBoxInput::enter(edit, input, paste);
    QCOMPARE(edit->text(), input);

    // Armed before acceptTyped so that a refusal box shown during that call gets its OK clicked.
    ModalAnswerer answerer;
    if (value.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    // acceptTyped must return true exactly for the rows that carry a value.
    QCOMPARE(edit->acceptTyped(QStringLiteral("Box")), !value.isEmpty());
    if (!value.isEmpty()) {
        // getValue gives the message value in hex, most significant byte first, e.g. 03ed for
        // 1005.
        QCOMPARE(edit->getValue(), value);
        return;
    }
    QVERIFY(answerer.waitUntilAnswered());
    const QString box = answerer.seen().first().text;
    // The refusal starts with the caption given to acceptTyped and the text as entered.
    QVERIFY2(box.startsWith(QStringLiteral("Box: \"%1\" cannot be sent; enter a ").arg(input)), qPrintable(box));
    // The mark the box never takes is named.
    for (const QString &mark : {QStringLiteral(","), QStringLiteral("+")}) {
        if (input.contains(mark))
            QVERIFY2(box.contains(QStringLiteral("written without \"%1\"").arg(mark)), qPrintable(box));
    }
    // After the refusal the focus comes back to the box for correcting; QTRY waits for the focus
    // change to arrive.
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), input);
}

// A letter is no part of a number: it is not taken, and the box says what it takes.
void TestNumberBoxes::aKeyNotTakenIsTold()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new CValidateLineEdit(&window);
    layout->addWidget(edit);
    // A two-byte whole-number box from 23 to 2048; the tooltip below quotes this range.
    edit->setIntType(QStringLiteral("23"), QStringLiteral("2048"), QStringLiteral("2"), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Typed key by key, "2" is taken and "x" is not, so the box keeps "2".
    HexBoxInput::enter(edit, QStringLiteral("2x"), false);
    QCOMPARE(edit->text(), QStringLiteral("2"));
    // The tooltip may show after the key event is handled, so the test polls for it.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Not taken; enter a whole number from 23 to 2048."));
    // Hidden so the tooltip does not linger into the next test.
    QToolTip::hideText();
}

void TestNumberBoxes::createCocMtu_data()
{
    addRefusedRows("MTU");
    // 1005 is 0x03ed; the downlink carries it least significant byte first, as ed03.
    addInputRow("MTU", "1005", QString(), QStringLiteral("ed03"));
}

// What the MTU box of "Create COC" holds goes out as typed, or nothing goes out.
void TestNumberBoxes::createCocMtu()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, refusal);
    QFETCH(QString, sent);

    L2capRig rig;
    QVERIFY(rig.open());
    rig.l2cap->setChannelPlan({512, 247, 10, L2capBehaviour::Success});
    ModalAnswerer answerer;
    QString box;
    bool filled = false;
    // Runs on the Create COC dialog opened by the add button. The other fields get values they
    // take, so the MTU box alone decides whether anything is sent.
    answerer.answerWith([&](QWidget *dialog) {
        filled = L2capRig::setFormField(dialog, QStringLiteral("LE PSM"), QStringLiteral("128"))
                 && L2capRig::setFormField(dialog, QStringLiteral("Local CID"), QStringLiteral("64"))
                 && L2capRig::setFormField(dialog, QStringLiteral("Local Credits"), QStringLiteral("10"))
                 && L2capRig::setFormField(dialog, QStringLiteral("MPS"), QStringLiteral("23"));
        QLineEdit *mtu = formField(dialog, QStringLiteral("MTU"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
        // A form without the MTU row or the OK button is closed with filled false, which fails the
        // test.
        if (!mtu || !ok) {
            filled = false;
            dialog->close();
            return;
        }
        HexBoxInput::enter(mtu, input, paste);
        // filled also requires the MTU box to show the text exactly as entered.
        filled = filled && mtu->text() == input;
        if (refusal.isEmpty()) {
            ok->click();
            return;
        }
        // Clicks OK and answers the refusal box that opens, keeping its text for the checks below.
        box = ModalAnswerer::clickAnsweringBox(ok, QStringLiteral("m_pbOk")).text;
        // Refused, the dialog stays with the text as typed; the user gives up.
        filled = filled && dialog->isVisible() && mtu->text() == input;
        dialog->close();
    });
    // Opens the dialog; the callback above handles it, and waitUntilAnswered returns once it has
    // run.
    rig.page->on_toolButtonAdd_clicked();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(filled);
    if (!refusal.isEmpty()) {
        QVERIFY2(box.startsWith(QStringLiteral("MTU: \"%1\" cannot be sent; enter a whole number").arg(input)),
                 qPrintable(box));
        QVERIFY2(box.contains(refusal), qPrintable(box));
        // A short wait gives a wrongly sent command time to arrive before the count of zero is
        // checked.
        QTest::qWait(50);
        QCOMPARE(rig.downlinks(QStringLiteral("04@01")).size(), 0);
        return;
    }
    // Waits until exactly one create command has gone out.
    QVERIFY(L2capRig::waitUntil([&] { return rig.downlinks(QStringLiteral("04@01")).size() == 1; }));
    // PSM, CID and credits come first, two bytes each.
    QCOMPARE(L2capRig::payloadOf(rig.downlinks(QStringLiteral("04@01")).first()).mid(6, 2).toHex(), sent.toLatin1());
}

void TestNumberBoxes::advertisingInterval_data()
{
    addRefusedRows("Min Adv Interval");
    // 25.625 ms in steps of 0.625 ms.
    addInputRow("Min Adv Interval", "25.625", QString(), QStringLiteral("2900"));
}

void TestNumberBoxes::advertisingInterval()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, refusal);
    QFETCH(QString, sent);

    AdvRig rig;
    QVERIFY(rig.open());
    // The legacy advertising form alone, wired to the rig's link and logs.
    CAdvLegacyWidget form(&rig.link, &rig.logs, nullptr);
    // Sets a local name and the maximum interval so that only le_intvmin decides whether the form
    // is accepted.
    AdvForms::apply(&form, {QStringLiteral("adv:Complete Local Name=abc"), QStringLiteral("le_intvmax=100")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *edit = form.findChild<QLineEdit *>(QStringLiteral("le_intvmin"));
    HexBoxInput::enter(edit, input, paste);
    QCOMPARE(edit->text(), input);

    ModalAnswerer answerer;
    if (!refusal.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    // setAdvParameter must return true exactly for a text the box takes.
    QCOMPARE(form.setAdvParameter(QByteArray(1, '\1')), refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QVERIFY(answerer.waitUntilAnswered());
        const QString box = answerer.seen().first().text;
        QVERIFY2(box.startsWith(QStringLiteral("Min Adv Interval(ms): \"%1\" cannot be sent; ").arg(input)),
                 qPrintable(box));
        QVERIFY2(box.contains(refusal), qPrintable(box));
        QCOMPARE(edit->text(), input);
        QTest::qWait(50);
        // A refused form sends nothing at all to the dongle, not just no interval.
        QCOMPARE(rig.dongle.receivedCount(), 0);
        return;
    }
    QVERIFY(rig.waitForDownlinks(1));
    // intvMin's offset in the 01@23 payload is looked up rather than written as a fixed number.
    const int offset = AdvForms::payloadOffset(QStringLiteral("01@23"), QStringLiteral("intvMin"));
    QVERIFY(offset >= 0);
    // 25.625 ms is 41 steps of 0.625, 0x0029, carried least significant byte first as 2900.
    QCOMPARE(rig.dongle.receivedBytes().first().mid(5 + offset, 2).toHex(), sent.toLatin1());
}

void TestNumberBoxes::scanSettings_data()
{
    addRefusedRows("Scan Interval");
    // 25 ms in steps of 0.625 ms, stored as the screen stores it.
    addInputRow("Scan Interval", "25", QString(), QStringLiteral("0028"));
}

// The scan's settings are refused on their page and nothing is stored, so
// nothing of them goes out with the next scan.
void TestNumberBoxes::scanSettings()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, refusal);
    QFETCH(QString, sent);

    // The 1M scan interval setting; its box's refusals are captioned "Scan Interval_1m(ms)".
    const QString key = QStringLiteral("5_0_scan_interval_1m");
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    // A copy of the map after loading, so a refusal can be shown to store nothing.
    const QMap<QString, QVariant> before = map;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Climbs from the setting to its enclosing CSettingGroup; that group's title finds the tree
    // item that shows its page.
    CSetting *node = dialog.setting(key);
    while (node && !qobject_cast<CSettingGroup *>(node))
        node = node->parentSetting();
    QVERIFY(node);
    const QList<QTreeWidgetItem *> items = dialog.form()->catalogTreeWidget->findItems(
        qobject_cast<CSettingGroup *>(node)->title(), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!items.isEmpty());
    dialog.form()->catalogTreeWidget->setCurrentItem(items.first());
    // setCurrentItem does not emit itemClicked, so the signal is emitted directly to bring up the
    // group's page.
    emit dialog.form()->catalogTreeWidget->itemClicked(items.first(), 0);
    auto *field = qobject_cast<CLineEditSetting *>(dialog.setting(key));
    QVERIFY(field && field->lineEdit());
    // The line edit is visible only once its page is shown.
    QTRY_VERIFY(field->lineEdit()->isVisible());

    HexBoxInput::enter(field->lineEdit(), input, paste);
    QCOMPARE(field->lineEdit()->text(), input);

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ModalAnswerer answerer;
    if (refusal.isEmpty()) {
        // Set All accepts the dialog and stores the value. 25 ms is 40 steps of 0.625, 0x28,
        // stored as the text 0028.
        QTest::mouseClick(dialog.form()->pb_setAll, Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(map.value(key).toString(), sent);
        return;
    }
    // Armed before Set All, whose refusal box opens during the click.
    answerer.click(QStringLiteral("m_pbOk"));
    QTest::mouseClick(dialog.form()->pb_setAll, Qt::LeftButton);
    QVERIFY(answerer.waitUntilAnswered());
    const QString box = answerer.seen().first().text;
    QVERIFY2(box.startsWith(QStringLiteral("Scan Interval_1m(ms): \"%1\" cannot be sent; ").arg(input)),
             qPrintable(box));
    QVERIFY2(box.contains(refusal), qPrintable(box));
    QCOMPARE(accepted.count(), 0);
    // The whole map is compared, so no key at all may change, not only the scan interval.
    QCOMPARE(map, before);
    QCOMPARE(field->lineEdit()->text(), input);
}

void TestNumberBoxes::scanIntervalOnTheDongle_data()
{
    // The same rows serve here: a taken text's stored value is the one the scan must carry.
    scanSettings_data();
}

// The same typed in the settings screen of a dongle's tab, then Start Scan:
// the scan carries the interval the user meant, or the one it had before.
void TestNumberBoxes::scanIntervalOnTheDongle()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, refusal);
    QFETCH(QString, sent);

    const QString key = QStringLiteral("5_0_scan_interval_1m");
    DongleTabRig rig(QStringLiteral("numbers-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    // The interval stored before the dialog opens; a refused entry must leave it in place for the
    // scan.
    const QString before = rig.widget->settingsMap()->value(key).toString();

    ModalAnswerer answerer;
    QString box;
    bool typed = false;
    // Runs on the window the configure button opens. If it is not a CSettingDialog holding the
    // key, the callback rejects it.
    answerer.answerWith([&](QWidget *window) {
        auto *dialog = qobject_cast<CSettingDialog *>(window);
        auto *field = dialog ? qobject_cast<CLineEditSetting *>(dialog->setting(key)) : nullptr;
        CSetting *node = field;
        while (node && !qobject_cast<CSettingGroup *>(node))
            node = node->parentSetting();
        if (!node)
            return qobject_cast<QDialog *>(window)->reject();
        const QList<QTreeWidgetItem *> items = dialog->form()->catalogTreeWidget->findItems(
            qobject_cast<CSettingGroup *>(node)->title(), Qt::MatchExactly | Qt::MatchRecursive);
        // items.value(0) yields null rather than asserting if the title is not found.
        dialog->form()->catalogTreeWidget->setCurrentItem(items.value(0));
        emit dialog->form()->catalogTreeWidget->itemClicked(items.value(0), 0);
        HexBoxInput::enter(field->lineEdit(), input, paste);
        typed = field->lineEdit()->text() == input;
        if (refusal.isEmpty())
            return dialog->form()->pb_setAll->click();
        // Refused: the refusal box is answered, then the dialog is rejected so nothing is stored.
        box = ModalAnswerer::clickAnsweringBox(dialog->form()->pb_setAll, QStringLiteral("m_pbOk")).text;
        dialog->reject();
    });
    QTest::mouseClick(rig.widget->findChild<QToolButton *>(QStringLiteral("toolButton_configureSettings")),
                      Qt::LeftButton);
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(answerer.failures().isEmpty());
    QVERIFY(typed);
    if (!refusal.isEmpty())
        QVERIFY2(box.contains(refusal), qPrintable(box));

    CConnectionWidget *page = rig.widget->connectionWidget();
    auto *scan = page->findChild<QToolButton *>(QStringLiteral("buttonScan"));
    // Waits for Scan to be enabled, so the click is not lost on a disabled button.
    QTRY_VERIFY(scan->isEnabled());
    QTest::mouseClick(scan, Qt::LeftButton);
    // Exactly one 01@3D command must go out; the interval sits at the key's offset in its payload.
    QTRY_COMPARE(rig.dongle->receivedBytesOf(QStringLiteral("01@3D")).size(), 1);
    const int offset = AdvForms::payloadOffset(QStringLiteral("01@3D"), key);
    QVERIFY(offset >= 0);
    const QByteArray carried = rig.dongle->receivedBytesOf(QStringLiteral("01@3D")).first().mid(5 + offset, 2);
    // Two bytes, least significant first.
    const quint16 expected = quint16((refusal.isEmpty() ? sent : before).toUInt(nullptr, 16));
    QByteArray wanted;
    wanted.append(char(expected & 0xFF)).append(char(expected >> 8));
    QCOMPARE(carried.toHex(), wanted.toHex());
}

namespace {

// The LCP or IDT page of a dongle tab, opened with its toolbar button.
CTestModePage *openTestPage(DongleTabRig &rig, const QString &kind)
{
    // Any kind but LCP opens the IDT page.
    auto *button = rig.widget->findChild<QToolButton *>(kind == QLatin1String("LCP") ? QStringLiteral("toolButton_lcp")
                                                                                      : QStringLiteral("toolButton_idt"));
    // Null if the button is missing or never becomes enabled.
    if (!button || !QTest::qWaitFor([button] { return button->isEnabled(); }))
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    // The opened page becomes the tab's current widget; null if that widget is not a
    // CTestModePage.
    return qobject_cast<CTestModePage *>(rig.tabs()->currentWidget());
}

// The button of a test page that sends what `action` names: "set", "mode" or "tx".
QPushButton *actionButton(CTestModePage *page, const QString &kind, const QString &action)
{
    // Any action but set or tx is the mode start, whose button name differs by kind.
    const QString name = action == QLatin1String("set")    ? QStringLiteral("btn_set")
                         : action == QLatin1String("tx")   ? QStringLiteral("btn_send")
                         : kind == QLatin1String("LCP") ? QStringLiteral("btn_startlcp")
                                                           : QStringLiteral("btn_startidt");
    return page->findChild<QPushButton *>(name);
}

// The downlink an action of a test page sends: "09@03" is LCP's "Set".
QString actionCommand(const QString &kind, const QString &action)
{
    // For example, IDT with tx gives 0A@04, and any action but set or tx gets opcode 01.
    const QString layer = kind == QLatin1String("LCP") ? QStringLiteral("09") : QStringLiteral("0A");
    const QString opcode = action == QLatin1String("set") ? QStringLiteral("03")
                           : action == QLatin1String("tx") ? QStringLiteral("04")
                                                           : QStringLiteral("01");
    return layer + QLatin1Char('@') + opcode;
}

} // namespace

void TestNumberBoxes::testModeBoxes_data()
{
    QTest::addColumn<QString>("kind");   // LCP or IDT
    QTest::addColumn<QString>("box");    // object name
    QTest::addColumn<QString>("action"); // set, mode or tx
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("told"); // the box's whole text; empty: sent

    struct Row
    {
        const char *kind;
        const char *box;
        const char *action;
        const char *input;
        const char *told;
    };
    // A text that is no number gets the words of every number box; a number
    // out of range gets the page's own range text, as it always has.
    const Row rows[] = {
        {"LCP", "edit_txpower", "set", "+5",
         "Tx Power(Dec): \"+5\" cannot be sent; enter a whole number from -20 to 7, written without \"+\"."},
        {"LCP", "edit_frequency", "set", "2402.5",
         "Frequency(Dec): \"2402.5\" cannot be sent; enter a whole number from 2360 to 2520, written without \".\"."},
        {"LCP", "edit_frequency", "mode", "2,402",
         "Frequency(Dec): \"2,402\" cannot be sent; enter a whole number from 2360 to 2520, written without \",\"."},
        {"LCP", "edit_channel", "set", "-1",
         "Channel Index(Dec): \"-1\" cannot be sent; enter a whole number from 0 to 39, written without \"-\"."},
        {"LCP", "edit_repeattime", "tx", "1.5",
         "Repeat Time(Dec): \"1.5\" cannot be sent; enter a whole number from 1 to 4294967295, written without "
         "\".\"."},
        {"LCP", "edit_repeatinterval", "tx", "1,0",
         "Repeat Interval(Dec): \"1,0\" cannot be sent; enter a whole number from 10 to 4294967295, written "
         "without \",\"."},
        {"IDT", "edit_channel", "set", "1.5",
         "Channel Num(Dec): \"1.5\" cannot be sent; enter a whole number from 0 to 159, written without \".\"."},
        {"IDT", "edit_txpower", "mode", "5,",
         "Tx Power(Dec): \"5,\" cannot be sent; enter a whole number from -20 to 7, written without \",\"."},
        {"IDT", "edit_repeattime", "tx", "+100",
         "Repeat Time(Dec): \"+100\" cannot be sent; enter a whole number from 1 to 4294967295, written without "
         "\"+\"."},
        {"LCP", "edit_txpower", "set", "8", "tx power is out of range (-20~7) \n"},
        {"LCP", "edit_frequency", "set", "2521", "frequency is out of range (2360~2520) \n"},
        {"IDT", "edit_channel", "set", "160", "channel num is out of range (0~159) \n"},
        {"LCP", "edit_repeattime", "tx", "4294967296", "repeat time is out of range (1~2^32-1) \n"},
        {"LCP", "edit_txpower", "set", "-20", ""},
        {"IDT", "edit_repeattime", "tx", "7", ""},
    };
    // Each row is added typed and pasted, named like LCP edit_txpower, typed "+5".
    for (const Row &row : rows) {
        for (const bool paste : {false, true})
            QTest::addRow("%s %s, %s \"%s\"", row.kind, row.box, paste ? "pasted" : "typed", row.input)
                << QString::fromLatin1(row.kind) << QString::fromLatin1(row.box) << QString::fromLatin1(row.action)
                << QString::fromLatin1(row.input) << paste << QString::fromLatin1(row.told);
    }
}

// A test page's number box entered by the user on a dongle's tab, then Set,
// the mode's start or Send: what goes out is a number the box takes, or a box
// says why nothing does and the field gets the focus back.
void TestNumberBoxes::testModeBoxes()
{
    QFETCH(QString, kind);
    QFETCH(QString, box);
    QFETCH(QString, action);
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, told);

    DongleTabRig rig(QStringLiteral("Tester"));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());
    CTestModePage *page = openTestPage(rig, kind);
    QVERIFY(page);
    // Send follows the mode's start, so the start is clicked first. The test waits until its
    // command went out and no acknowledgement is outstanding.
    if (action == QLatin1String("tx")) {
        QTest::mouseClick(actionButton(page, kind, QStringLiteral("mode")), Qt::LeftButton);
        QTRY_VERIFY(rig.dongle->receivedIds().contains(actionCommand(kind, QStringLiteral("mode"))));
        QTRY_COMPARE(rig.widget->link()->acknowledgements().waiting(), 0);
    }
    auto *edit = page->findChild<QLineEdit *>(box);
    QVERIFY(edit);
    HexBoxInput::enter(edit, input, paste);
    QCOMPARE(edit->text(), input);
    // Clears what the dongle received so far, so the counts below see only the action's command.
    rig.dongle->clearReceived();

    const QString command = actionCommand(kind, action);
    // A taken text sends exactly one command of the action's id.
    if (told.isEmpty()) {
        QTest::mouseClick(actionButton(page, kind, action), Qt::LeftButton);
        QTRY_COMPARE(rig.dongle->receivedBytesOf(command).size(), 1);
        return;
    }
    // A click takes the focus to the button, as the user's does.
    QPushButton *button = actionButton(page, kind, action);
    button->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(button->hasFocus());
    // Gives the refusal's text and title; told is compared whole, range refusals included.
    const ModalAnswerer::Seen seen = ModalAnswerer::clickAnsweringBox(button, QStringLiteral("m_pbOk"));
    QCOMPARE(seen.text, told);
    // Waits before counting so that a late command would still be seen.
    QTest::qWait(100);
    QCOMPARE(rig.dongle->receivedBytesOf(command).size(), 0);
    QCOMPARE(edit->text(), input);
    // A refusal, by the number rule or by the page's range, hands the field
    // back for putting right, its text chosen for typing over.
    QTRY_VERIFY(edit->hasFocus());
    // The whole text is selected, so typing replaces it.
    QCOMPARE(edit->selectedText(), input);
}

// A test page's refusals of a text are titled as the refusals of the tab's
// other number boxes (here the advertising page's); its own range refusals
// name the dongle as its other boxes do.
void TestNumberBoxes::testModeRefusalsAreTitledAsTheTabsOthers()
{
    DongleTabRig rig(QStringLiteral("Tester"));
    QVERIFY(rig.start());
    QVERIFY(rig.showActive());

    auto *advertising = dynamic_cast<QWidget *>(rig.widget->advertisingPage());
    QVERIFY(advertising);
    // Switches to the tab holding the advertising page so its form can be shown.
    rig.tabs()->setCurrentIndex(rig.tabs()->indexOf(rig.widget->findChild<QWidget *>(QStringLiteral("tabSlave"))));
    // Adds a legacy advertising set at index 0; shownForm returns the form shown for it.
    AdvPageDriver::addSet(advertising, QStringLiteral("Legacy Advertising"), 0);
    CAdvBaseWidget *form = AdvPageDriver::shownForm(advertising);
    QVERIFY(form);
    AdvForms::apply(form, {QStringLiteral("adv:Complete Local Name=abc"), QStringLiteral("le_intvmax=100")});
    // "+5" is refused by the advertising box, giving a refusal from another number box on the same
    // tab.
    HexBoxInput::enter(form->findChild<QLineEdit *>(QStringLiteral("le_intvmin")), QStringLiteral("+5"), false);
    AdvPageDriver::press(advertising, 0);
    const ModalAnswerer::Seen otherRefusal = ModalAnswerer::clickAnsweringBox(
        advertising->findChild<QToolButton *>(QStringLiteral("btnStartAdv")), QStringLiteral("m_pbOk"));
    QVERIFY2(otherRefusal.text.startsWith(QStringLiteral("Min Adv Interval(ms): \"+5\" cannot be sent")),
             qPrintable(otherRefusal.text));

    CTestModePage *page = openTestPage(rig, QStringLiteral("LCP"));
    QVERIFY(page);
    auto *power = page->findChild<QLineEdit *>(QStringLiteral("edit_txpower"));
    HexBoxInput::enter(power, QStringLiteral("+5"), false);
    const ModalAnswerer::Seen ruleRefusal =
        ModalAnswerer::clickAnsweringBox(actionButton(page, QStringLiteral("LCP"), QStringLiteral("set")),
                                         QStringLiteral("m_pbOk"));
    QVERIFY2(ruleRefusal.text.contains(QStringLiteral("cannot be sent")), qPrintable(ruleRefusal.text));
    // The titles are compared with each other rather than with a fixed text, so both box kinds
    // must title their refusals alike.
    QCOMPARE(ruleRefusal.title, otherRefusal.title);

    // 8 is a whole number above 7, so the page's own range check refuses it, not the number rule.
    HexBoxInput::enter(power, QStringLiteral("8"), false);
    const ModalAnswerer::Seen rangeRefusal =
        ModalAnswerer::clickAnsweringBox(actionButton(page, QStringLiteral("LCP"), QStringLiteral("set")),
                                         QStringLiteral("m_pbOk"));
    QCOMPARE(rangeRefusal.text, QStringLiteral("tx power is out of range (-20~7) \n"));
    // The range refusal's title carries the rig's name, Tester.
    QCOMPARE(rangeRefusal.title, QStringLiteral("Tester: ERROR"));
}

QTEST_MAIN(TestNumberBoxes)
#include "tst_numberboxes.moc"
