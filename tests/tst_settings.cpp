/*
 * Qt Test suite for the settings screen. It checks the single editors (bit-mask combo box, check
 * box, choice list, validated line edit, profile table), the parent-child tree of groups,
 * categories and settings, and the dialog that loads an XML description and fills a key-to-value
 * map. Dialog tests build a CSettingDialog over a local QMap and call loadSettingFile before
 * initSettingsMap or checkSettings, then read back the map, the items or the logged lines. The
 * LogManager made in initTestCase is shared by every dialog, and its capture logger appends to
 * m_lines. Each _data function feeds the test of the same name.
 */
#include "capturelogger.h"
#include "ccheckboxsetting.h"
#include "ccomboboxsetting.h"
#include "ccomboboxwithcheckbox.h"
#include "ccomboboxwithcheckboxsetting.h"
#include "clineeditsetting.h"
#include "cprofiletablemodel.h"
#include "cprofiletablesetting.h"
#include "csettingcategory.h"
#include "csettingdialog.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "logger.h"
#include "logmanager.h"
#include "settingsdescription.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include "modalanswerer.h"

#include <QtTest>

namespace {

// Resource path of the shipped description; the shipped* tests and the description comparison all
// load it, so their expected counts, titles and keys describe that file.
const char SHIPPED[] = ":/config/resources/conf/sample_config_5_0.xml";

// Titles of every group the dialog holds, parents and leaves alike, in settingGroups order;
// loaderFixtures compares the whole list and shippedDescriptionShape indexes into it.
QStringList groupTitles(const CSettingDialog &dialog)
{
    QStringList titles;
    for (CSettingGroup *group : dialog.settingGroups())
        titles << group->title();
    return titles;
}

// Keeps only groups with no sub-groups, the pages that hold categories, so parent groups such as
// "Static Configuration" are left out.
QStringList leafTitles(const CSettingDialog &dialog)
{
    QStringList titles;
    for (CSettingGroup *group : dialog.settingGroups()) {
        if (group->subGroupCount() == 0)
            titles << group->title();
    }
    return titles;
}

// Cycles through the lowercase alphabet, so 28 gives "abcdefghijklmnopqrstuvwxyzab"; the tests use
// 60 and 61 to sit exactly at and one past the length where item texts are cut.
QString longText(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar('a' + i % 26);
    return text;
}

// The tests rely on the combo box's popup view being a QListWidget whose items carry QCheckBox
// item widgets, one per entry, in the shown row order.
QCheckBox *checkBoxAt(CComboBoxWithCheckBox &combo, int row)
{
    auto *list = qobject_cast<QListWidget *>(combo.view());
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void maskComboSetValue_data();
    void maskComboSetValue();
    void maskComboUserClicks();
    void maskComboLongDescriptionAndPopup();

    void checkBoxValues_data();
    void checkBoxValues();
    void choiceItem();
    void lineEditDefaults_data();
    void lineEditDefaults();
    void lineEditItemShowsAndReads();
    void descriptionJudgesAsTheEditorShows_data();
    void descriptionJudgesAsTheEditorShows();
    void profileItemValueIsDefault();
    void categoryChildren();
    void buildingTwiceBuildsOnce();

    void shippedDescriptionShape();
    void shippedPageOrder_data();
    void shippedPageOrder();
    void shippedDefaults_data();
    void shippedDefaults();
    void shippedLimits_data();
    void shippedLimits();
    void loaderFixtures_data();
    void loaderFixtures();
    void loaderDefaults();
    void duplicateKeyKeepsBothRows();

private:
    // Lines as the capture logger formats them, level and text joined by ":" (for example
    // "1:Invalid bool string: TRUE"); they pile up across tests unless cleared.
    QStringList m_lines;
    // Made in initTestCase and deleted in cleanupTestCase; every dialog in every test logs through
    // it.
    LogManager *m_log = nullptr;
};

void TestSettings::initTestCase()
{
    // The manager lives for the whole run, so dialogs built in any test function log through the
    // same capture.
    m_log = new LogManager(QStringLiteral("settings test"));
    // Every line the dialog logs at DEBUG and above.
    m_log->addLogger(new CaptureLogger(&m_lines, LogLevel::Debug, QStringLiteral(":")));
}

void TestSettings::cleanupTestCase()
{
    delete m_log;
    // Cleared after the delete so the member does not keep pointing at the freed manager.
    m_log = nullptr;
}

void TestSettings::maskComboSetValue_data()
{
    // Columns: mask handed to setCheckedValue, value expected back, expected summary text,
    // expected check state of each row in shown order.
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<bool>>("checked");

    // 6 is 2 + 4, so rows "two" and "four" are checked and the summary reads "two | four".
    QTest::newRow("6") << 6u << 6u << "two | four" << QList<bool>{false, true, true};
    QTest::newRow("8 is no entry") << 8u << 0u << "" << QList<bool>{false, false, false};
    QTest::newRow("all") << 7u << 7u << "one | two | four" << QList<bool>{true, true, true};
    // 13 is 8 + 4 + 1; 8 matches no entry and is dropped, leaving 5, which is "one | four".
    QTest::newRow("foreign bits dropped") << 13u << 5u << "one | four" << QList<bool>{true, false, true};
    QTest::newRow("none") << 0u << 0u << "" << QList<bool>{false, false, false};
}

void TestSettings::maskComboSetValue()
{
    QFETCH(uint, mask);
    QFETCH(uint, value);
    QFETCH(QString, summary);
    QFETCH(QList<bool>, checked);

    // Entries are passed as 4, 1, 2, yet the expected check lists show rows sorted by value (one,
    // two, four), and the summary joins checked texts in that order with " | ".
    CComboBoxWithCheckBox combo({{4, "four"}, {1, "one"}, {2, "two"}});
    QSignalSpy changed(&combo, &CComboBoxWithCheckBox::comboxWithCheckBoxValueChanged);
    combo.setCheckedValue(mask);
    QCOMPARE(combo.value(), value);
    QCOMPARE(combo.lineEdit()->text(), summary);
    // The tooltip repeats the summary, empty included.
    QCOMPARE(combo.lineEdit()->toolTip(), summary);
    for (int row = 0; row < checked.size(); ++row)
        QCOMPARE(checkBoxAt(combo, row)->isChecked(), checked.at(row));
    // One signal per setCheckedValue call, carrying the value after unknown bits are removed, not
    // the mask passed in.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), int(value));

    // Setting the same mask again still announces it.
    combo.setCheckedValue(mask);
    QCOMPARE(changed.count(), 2);
}

void TestSettings::maskComboUserClicks()
{
    CComboBoxWithCheckBox combo({{1, "one"}, {2, "two"}, {4, "four"}});
    QSignalSpy changed(&combo, &CComboBoxWithCheckBox::comboxWithCheckBoxValueChanged);
    // Row 2 is "four" and row 0 is "one"; each click toggles one bit and emits, so the value goes
    // 4 then 5 over two signals.
    checkBoxAt(combo, 2)->click();
    checkBoxAt(combo, 0)->click();
    QCOMPARE(combo.value(), 5u);
    QCOMPARE(combo.lineEdit()->text(), QString("one | four"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toInt(), 5);
    // The combo box's own current-item text never replaces the summary.
    combo.setCurrentIndex(1);
    QCOMPARE(combo.lineEdit()->text(), QString("one | four"));
    QVERIFY(combo.lineEdit()->isReadOnly());
}

void TestSettings::maskComboLongDescriptionAndPopup()
{
    // 61 characters, one past the limit, so this entry is cut; the second entry, at exactly 60, is
    // shown whole.
    const QString text = longText(61);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new CComboBoxWithCheckBox({{1, text}, {2, longText(60)}});
    layout->addWidget(combo);
    // The mouse clicks below need an exposed window; qWaitForWindowExposed fails the test if it
    // never appears.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A cut entry shows its first 60 characters plus "..." and keeps the full text as its tooltip.
    QCOMPARE(checkBoxAt(*combo, 0)->text(), text.left(60) + "...");
    QCOMPARE(checkBoxAt(*combo, 0)->toolTip(), text);
    QCOMPARE(checkBoxAt(*combo, 1)->text(), longText(60));

    auto *line = qobject_cast<CLineEdit *>(combo->lineEdit());
    QVERIFY(line);
    QSignalSpy clicked(line, &CLineEdit::clicked);
    // The first click on the read-only line edit emits clicked and opens the popup, the second
    // closes it; QTRY_VERIFY polls because the popup may not change state at once.
    QTest::mouseClick(line, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(combo->view()->isVisible());
    QTest::mouseClick(line, Qt::LeftButton);
    QTRY_VERIFY(!combo->view()->isVisible());
}

void TestSettings::checkBoxValues_data()
{
    // Rows pair a stored value with the check state the built widget must show.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("checked");

    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    // Text read back from config.ini: only false and the text "false" among these rows leave the
    // box unchecked, while the number 0 and an unset value both show checked.
    QTest::newRow("text false from config.ini") << QVariant(QString("false")) << false;
    QTest::newRow("text true from config.ini") << QVariant(QString("true")) << true;
    QTest::newRow("number") << QVariant(0) << true;
    QTest::newRow("unset") << QVariant() << true;
}

void TestSettings::checkBoxValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, checked);

    // The cast picks the constructor that takes a CSetting parent; a plain nullptr would match
    // both it and the QWidget-parent form used for groups.
    CSettingCategory category("Category", static_cast<CSetting *>(nullptr));
    CCheckBoxSetting item("flag", "Flag", &category);
    item.setValue(value);
    // With no widget yet, value returns exactly what was set, whether string, number or invalid.
    QCOMPARE(item.value(), value);
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    item.createWidget(layout);
    QCheckBox *box = page.findChild<QCheckBox *>();
    QVERIFY(box);
    QCOMPARE(box->isChecked(), checked);
    // Once built, value reads the box back as a bool, so "false" becomes false and an unset value
    // becomes true.
    QCOMPARE(item.value(), QVariant(checked));
    // setValue after building moves the box as well.
    item.setValue(!checked);
    QCOMPARE(box->isChecked(), !checked);
}

void TestSettings::choiceItem()
{
    const QString text = longText(61);
    CSettingCategory category("Category", static_cast<CSetting *>(nullptr));
    CComboBoxSetting item("5_0_conn_type", "Initiating Types", &category);
    // Texts and values are parallel lists, index for index; the second text is 61 characters, so
    // its shown item is cut.
    item.setUserTextsAndValues({"Direct", text}, {QVariant(0u), QVariant(1u)});
    item.setDefaultValue(QVariant(0u));
    item.setValue(QVariant(1u));
    QCOMPARE(item.value(), QVariant(1u));

    // The spy is made before createWidget so the signal sent while building is caught; it carries
    // true while entry 1 is current and false for entry 0.
    QSignalSpy typeChanged(&item, &CComboBoxSetting::connectTypeChanged);
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    item.createWidget(layout);
    QComboBox *combo = item.comboBox();
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), 1);
    // The item text is cut to 60 plus "...", while the item tooltip and the combo box tooltip hold
    // the full text.
    QCOMPARE(combo->itemText(1), text.left(60) + "...");
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), text);
    QCOMPARE(combo->toolTip(), text);
    QVERIFY(!typeChanged.isEmpty());
    QCOMPARE(typeChanged.last().first().toBool(), true);

    // Values read back from config.ini are text; they still pick their entry.
    item.setValue(QVariant(QString("0")));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(typeChanged.last().first().toBool(), false);
    QCOMPARE(item.value().userType(), int(QMetaType::UInt));
    // 9 matches no entry, so the combo box stays on entry 0.
    item.setValue(QVariant(9u));
    QCOMPARE(combo->currentIndex(), 0);
}

// The default message value of a line-edit setting, by type.
void TestSettings::lineEditDefaults_data()
{
    // Columns: editor type, default text, field length, step, and the expected message value in
    // hex digits.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("value");

    // 512 is 0x200, padded to two bytes as "0200"; in the next row 16 in one byte is "10".
    QTest::newRow("int") << "int" << "512" << "2" << "" << "0200";
    QTest::newRow("int one byte") << "int" << "16" << "1" << "" << "10";
    QTest::newRow("hex") << "hex" << "0x0000" << "6" << "" << "0000";
    // The colons of an address are dropped and its pairs kept in written order.
    QTest::newRow("addr") << "addr" << "11:22:33:44:55:66" << "17" << "" << "112233445566";
    // A littleEnd default is stored in written order; only the editor shows the pairs reversed.
    QTest::newRow("littleEnd in written order") << "littleEnd" << "01:02" << "47" << "" << "0102";
    // String bytes are stored last byte first: "AB" is 41 42, giving "4241", and ä in UTF-8 is c3
    // a4, giving "a4c3".
    QTest::newRow("string") << "string" << "AB" << "128" << "" << "4241";
    QTest::newRow("string utf8") << "string" << QString::fromUtf8("\xc3\xa4") << "128" << ""
                                 << "a4c3";
    // A double is stored as text divided by step: 7.5 / 1.25 = 6 gives "0006", 9.375 / 0.625 = 15
    // gives "000f", and 0.3 / 0.1 must give 3 even though that division in binary floating point
    // lands just under 3.
    QTest::newRow("double") << "double" << "7.5" << "2" << "1.25" << "0006";
    QTest::newRow("double 9.375") << "double" << "9.375" << "2" << "0.625" << "000f";
    QTest::newRow("double 0.3 exact") << "double" << "0.3" << "2" << "0.1" << "0003";
    // -12.3 / 0.1 = -123, written as 16-bit two's complement: 0x10000 - 123 = 0xff85.
    QTest::newRow("int16double") << "int16double" << "-12.3" << "2" << "0.1" << "ff85";
    QTest::newRow("int16double zero") << "int16double" << "0" << "2" << "0.1" << "0000";
    // With no step a double field falls back to zero at the field width.
    QTest::newRow("double without step") << "double" << "7.5" << "2" << "" << "0000";
    QTest::newRow("int16double without step") << "int16double" << "-1" << "2" << "" << "0000";
    // A type the setting does not know gives an empty message value.
    QTest::newRow("unknown type") << "spin" << "5" << "1" << "" << "";
}

void TestSettings::lineEditDefaults()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, length);
    QFETCH(QString, step);
    QFETCH(QString, value);

    // Arguments run key, title, type, min, max, default text, length, step, precision, tooltip,
    // parent, as the later calls show; min -1000 and max 100000 let every row's default through.
    CLineEditSetting item("k", "K", type, "-1000", "100000", text, length, step, "1", "", nullptr);
    QCOMPARE(item.defaultValue().toString(), value);
    // The default is a QString for numeric types too.
    QCOMPARE(item.defaultValue().userType(), int(QMetaType::QString));
}

void TestSettings::lineEditItemShowsAndReads()
{
    CSettingCategory category("Category", static_cast<CSetting *>(nullptr));
    CLineEditSetting little("key", "Local Irk", "littleEnd", "", "", "01:02", "5", "", "", "MSB", &category);
    CLineEditSetting interval("per_interval_min", "Interval", "double", "7.5", "4000", "7.5", "2",
                              "1.25", "2", "unit", &category);
    // Starts the littleEnd field at its default message, "0102".
    little.setValue(little.defaultValue());
    // 0x0c80 is 3200 steps of 1.25, which is 4000, shown with precision 2 as "4000.00".
    interval.setValue(QString("0c80"));
    QCOMPARE(interval.value(), QVariant(QString("0c80")));

    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    // Building the category builds its children's editors, which is why lineEdit is non-null
    // afterwards.
    category.createWidget(layout);
    QVERIFY(little.lineEdit());
    // Shown with its pairs reversed, as every littleEnd value.
    QCOMPARE(little.lineEdit()->text(), QString("02:01"));
    QCOMPARE(little.lineEdit()->toolTip(), QString("MSB"));
    QCOMPARE(interval.lineEdit()->text(), QString("4000.00"));
    QCOMPARE(interval.lineEdit()->getSubType(), QString("double"));
    // Typing 8: 8 / 1.25 = 6.4, and the stored message is 6 steps, "0006".
    interval.lineEdit()->setText("8");
    QCOMPARE(interval.value(), QVariant(QString("0006")));
    // setEditable switches the editor's enabled state both ways.
    interval.setEditable(false);
    QVERIFY(!interval.lineEdit()->isEnabled());
    interval.setEditable(true);
    QVERIFY(interval.lineEdit()->isEnabled());
}

// The description judges a stored value without an editor; what it says
// must be what the settings screen's own editor shows and gives back.
void TestSettings::descriptionJudgesAsTheEditorShows_data()
{
    // texts holds, in order, type, min, max, length, step and precision.
    QTest::addColumn<QStringList>("texts"); // type, min, max, length, step, precision
    QTest::addColumn<QString>("digits");

    // Each distinct field form in the shipped description is gathered once, so the cases cover
    // every form it uses without repeats.
    QList<QStringList> fields;
    SettingsDescription description;
    QVERIFY(description.load(QString::fromLatin1(SHIPPED), nullptr));
    for (const SettingsDescription::Group &group : description.groups()) {
        for (const SettingsDescription::GroupChild &child : group.children) {
            for (const SettingsDescription::Entry &entry : child.category.entries) {
                if (entry.kind != SettingsDescription::Kind::LineEdit)
                    continue;
                const SettingsDescription::LineEditTexts &t = entry.lineEdit;
                const QStringList texts{t.type, t.minValue, t.maxValue, t.length, t.singleStep, t.precision};
                if (!fields.contains(texts))
                    fields << texts;
            }
        }
    }
    // Forms the shipped description does not use.
    fields << QStringList{"hex", "", "", "0", "", ""} << QStringList{"string", "", "", "4", "", ""}
           << QStringList{"littleEnd", "", "", "0", "", ""} << QStringList{"int8", "-127", "127", "1", "", ""};
    // Values span byte edges (7f, 80, ff), two-byte and wider widths, odd digit counts such as
    // "abc" and "10000", up to a 34-digit, 17-byte value; each is crossed with every form above.
    const QStringList values{"0",        "1",          "00",       "7f",       "80",      "ff",       "0fff",
                             "ffff",     "10000",      "ffffffff", "abc",      "c3",      "414243444546",
                             "112233445566", "11223344556677", "0123456789abcdef0123456789abcdef01"};
    for (const QStringList &texts : qAsConst(fields)) {
        for (const QString &digits : values)
            QTest::addRow("%s %s/%s/%s, %s", qPrintable(texts.at(0)), qPrintable(texts.at(1)), qPrintable(texts.at(2)),
                          qPrintable(texts.at(3)), qPrintable(digits))
                << texts << digits;
    }
}

void TestSettings::descriptionJudgesAsTheEditorShows()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, digits);

    // The description entry gets the same texts as the editor, so both judge the same field.
    SettingsDescription::Entry entry;
    entry.key = QStringLiteral("key");
    entry.title = QStringLiteral("Field");
    entry.lineEdit.type = texts.at(0);
    entry.lineEdit.minValue = texts.at(1);
    entry.lineEdit.maxValue = texts.at(2);
    entry.lineEdit.length = texts.at(3);
    entry.lineEdit.singleStep = texts.at(4);
    entry.lineEdit.precision = texts.at(5);

    CSettingCategory category("Category", static_cast<CSetting *>(nullptr));
    // No default text and no tooltip; the value comes from setValue after the editor exists.
    CLineEditSetting field("key", "Field", texts.at(0), texts.at(1), texts.at(2), QString(), texts.at(3),
                           texts.at(4), texts.at(5), QString(), &category);
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    category.createWidget(layout);
    field.setValue(digits);
    CValidateLineEdit *editor = field.lineEdit();
    QVERIFY(editor);

    const QString shown = editor->text();
    // The description's static shownText and the item's own shownText must both equal what the
    // editor displays.
    QCOMPARE(SettingsDescription::shownText(entry.lineEdit, digits), shown);
    QCOMPARE(field.shownText(digits), shown);
    // A type the screen has no editor for is held to nothing.
    if (editor->getSubType().isEmpty()) {
        QVERIFY(!SettingsDescription::valueRefusal(entry, digits, true));
        QVERIFY(!SettingsDescription::shownRefusal(entry, digits));
        return;
    }
    // Held to its range where the value has the field's form.
    if (!SettingsDescription::valueRefusal(entry, digits, false))
        QCOMPARE(SettingsDescription::valueRefusal(entry, digits, true).has_value(), !editor->isAcceptable());
    // Shown in full: the editor gives the value back, but for leading zeros.
    const auto significant = [](const QString &hex) {
        // Drops leading zeros and lowercases, so "00FF" becomes "ff", and "0" and "00" both become
        // empty and count as equal.
        int zeros = 0;
        while (zeros < hex.size() && hex.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return hex.mid(zeros).toLower();
    };
    const bool inFull = significant(editor->getValue()) == significant(digits);
    // No shown refusal is allowed exactly when the editor gives back the same significant digits.
    QCOMPARE(!SettingsDescription::shownRefusal(entry, digits).has_value(), inFull);
}

void TestSettings::profileItemValueIsDefault()
{
    CSettingCategory category("Category", static_cast<CSetting *>(nullptr));
    CProfileTableSetting item("profile", "", &category);
    // setValue below also becomes the default, so the empty default set here is replaced.
    item.setDefaultValue(QByteArray());
    const QByteArray bytes = QByteArray::fromHex("010407414243");
    item.setValue(bytes);
    QCOMPARE(item.defaultValue().toByteArray(), bytes);

    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    item.createWidget(layout);
    QVERIFY(item.tableView());
    QCOMPARE(item.tableView()->minimumHeight(), 400);
    QCOMPARE(item.tableView()->columnWidth(1), 250);
    // The six bytes decode to a single table row.
    QCOMPARE(item.model()->rowCount(), 1);
    // The tester checks the model's consistency through the changes that follow and reports
    // problems as QtTest failures.
    QAbstractItemModelTester tester(item.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Loading bytes into the model changes what the item's value returns.
    item.model()->fromByteArray(QByteArray::fromHex("00020558"));
    QCOMPARE(item.value().toByteArray(), QByteArray::fromHex("00020558"));
    // Restoring gives back the last value set.
    item.setValue(item.defaultValue());
    QCOMPARE(item.value().toByteArray(), bytes);
}

void TestSettings::categoryChildren()
{
    // The cast picks the QWidget-parent constructor, making this the top of the tree.
    CSettingGroup top("Static Configuration", static_cast<QWidget *>(nullptr));
    CSettingGroup device("Device", &top);
    CSettingCategory category("Identity Address", &device);
    CLineEditSetting first("a", "A", "int", "0", "9", "1", "1", "", "", "", &category);
    CLineEditSetting second("b", "B", "int", "0", "9", "1", "1", "", "", "", &category);

    // The device group counts both as a sub-group and as a child of top.
    QCOMPARE(top.subGroupCount(), 1);
    QCOMPARE(top.childCount(), 1);
    QCOMPARE(device.parentSetting(), &top);
    QCOMPARE(category.key(), QString("Identity Address"));
    QCOMPARE(category.childCount(), 2);
    // Child indexes start at 0, so 1 is the second setting, while 2 and -1 fall outside and give
    // null.
    QCOMPARE(category.child(1), &second);
    QCOMPARE(category.child(2), nullptr);
    QCOMPARE(category.child(-1), nullptr);
    // Adding a child already present, or null, leaves the count at 2.
    category.addChild(&first);
    category.addChild(nullptr);
    QCOMPARE(category.childCount(), 2);
    // Removing a child clears its parent and leaves the other children in order.
    category.removeChild(&first);
    QCOMPARE(category.children(), QList<CSetting *>{&second});
    QCOMPARE(first.parentSetting(), nullptr);

    QTreeWidget tree;
    // A group with a parent adds no top-level item of its own; building top puts device's item
    // under top's.
    device.createTreeItem(&tree);
    QCOMPARE(tree.topLevelItemCount(), 0);
    top.createTreeItem(&tree);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(top.treeItem()->child(0), device.treeItem());
    QCOMPARE(device.treeItem()->text(0), QString("Device"));
}

void TestSettings::buildingTwiceBuildsOnce()
{
    CSettingGroup group("Device", static_cast<QWidget *>(nullptr));
    CSettingCategory category("Device Name", &group);
    CLineEditSetting name("device_name", "Device Name", "string", "", "", "", "128", "", "", "", &category);
    CCheckBoxSetting flag("flag", "Flag", &category);

    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    group.createWidget(layout);
    // Widgets after the first build; the later createWidget calls on group, category and each
    // setting must add none.
    const int widgets = page.findChildren<QWidget *>().size();
    // The group puts a single widget into the layout.
    QCOMPARE(layout->count(), 1);
    group.createWidget(layout);
    category.createWidget(layout);
    name.createWidget(layout);
    flag.createWidget(layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(page.findChildren<QWidget *>().size(), widgets);
    QCOMPARE(page.findChildren<CValidateLineEdit *>().size(), 1);
    // The placeholder a string field shows when its default text is empty.
    QCOMPARE(name.lineEdit()->placeholderText(), QString("Default Name(String)"));
}

void TestSettings::shippedDescriptionShape()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));

    // Leaf groups in page order, thirteen in all.
    QCOMPARE(leafTitles(dialog),
             QStringList({"Device", "Privacy", "Local Irk Set", "Preferred PHY Set",
                          "RF Path Compensation Set", "L2CAP Parameters", "Data Length Set",
                          "Profile", "Security Pair", "Scan Parameters", "Connection Parameters",
                          "Security Parameters", "Sync Parameters"}));
    QCOMPARE(groupTitles(dialog).first(), QString("Static Configuration"));
    QCOMPARE(groupTitles(dialog).at(10), QString("Dynamic Configuration"));

    int categories = 0;
    int staticSettings = 0;
    for (CSettingGroup *group : dialog.settingGroups()) {
        if (group->subGroupCount() != 0)
            continue;
        for (CSetting *child : group->children()) {
            auto *category = qobject_cast<CSettingCategory *>(child);
            QVERIFY(category);
            ++categories;
            // Only settings on pages under Static Configuration are counted: 22 of the 67 items.
            if (group->parentSetting()->title() == "Static Configuration")
                staticSettings += category->childCount();
        }
    }
    QCOMPARE(categories, 16);
    QCOMPARE(dialog.settingItems().size(), 67);
    QCOMPARE(staticSettings, 22);
    QCOMPARE(dialog.form()->catalogTreeWidget->topLevelItemCount(), 2);
    QCOMPARE(dialog.form()->catalogTreeWidget->topLevelItem(0)->childCount(), 9);
    QCOMPARE(dialog.form()->catalogTreeWidget->topLevelItem(1)->childCount(), 4);
    // After loading, the first leaf page is the current one.
    QCOMPARE(dialog.currentSettingGroup()->title(), QString("Device"));
}

void TestSettings::shippedPageOrder_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("Device") << "Device"
                            << QStringList{"identity_addr", "identity_addr_type", "device_name",
                                           "appearance", "per_interval_min", "per_interval_max",
                                           "per_conn_latency", "per_supervision_timeout"};
    QTest::newRow("Scan") << "Scan Parameters"
                          << QStringList{"5_0_scan_type", "5_0_scan_properties",
                                         "5_0_scan_interval_1m", "5_0_scan_window_1m",
                                         "5_0_scan_interval_coded", "5_0_scan_window_coded",
                                         "5_0_scan_duration", "5_0_scan_period",
                                         "5_0_scan_duplicate_filter_policy", "5_0_scan_own_addr_type"};
    QStringList connection{"5_0_conn_type", "5_0_conn_properties", "5_0_conn_timeout",
                           "5_0_conn_scan_interval_1m", "5_0_conn_scan_window_1m",
                           "5_0_conn_scan_interval_coded", "5_0_conn_scan_window_coded"};
    // Each of the three PHYs adds five keys, so the list holds 7 + 15 + 1 = 23 keys.
    for (const QString phy : {"1m", "2m", "coded"}) {
        connection << "5_0_conn_interval_min_" + phy << "5_0_conn_interval_max_" + phy
                   << "5_0_conn_latency_" + phy << "5_0_conn_supervision_timeout_" + phy
                   << "5_0_conn_ce_" + phy;
    }
    connection << "5_0_conn_own_addr_type";
    QTest::newRow("Connection") << "Connection Parameters" << connection;
    QTest::newRow("Security") << "Security Parameters"
                              << QStringList{"device_sec_level", "device_io_capabilities", "use_bond",
                                             "use_mitm", "use_secure_connection",
                                             "use_keypress_notify", "encryption_key_size",
                                             "initial_key_distribution",
                                             "response_key_distribution"};
    QTest::newRow("Sync") << "Sync Parameters" << QStringList{"skip", "sync_timeout", "type"};
    QTest::newRow("Profile") << "Profile" << QStringList{"profile"};
}

void TestSettings::shippedPageOrder()
{
    QFETCH(QString, group);
    QFETCH(QStringList, keys);

    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    QStringList found;
    for (CSettingGroup *candidate : dialog.settingGroups()) {
        if (candidate->title() != group)
            continue;
        // A leaf group's children are categories; keys are gathered category by category in item
        // order.
        for (CSetting *child : candidate->children()) {
            for (CSetting *item : qobject_cast<CSettingCategory *>(child)->children())
                found << item->key();
        }
    }
    QCOMPARE(found, keys);
}

// initSettingsMap gives exactly the description's defaults, types included:
// choices and masks are unsigned, line edits message values, the profile bytes.
void TestSettings::shippedDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Text rows expect a QString value and number rows an unsigned int; each row is named after
    // its key.
    auto text = [](const char *key, const char *value) {
        QTest::newRow(key) << QString(key) << QVariant(QString(value));
    };
    auto number = [](const char *key, uint value) {
        QTest::newRow(key) << QString(key) << QVariant(value);
    };
    text("identity_addr", "112233445566");
    number("identity_addr_type", 0);
    text("device_name", "");
    text("appearance", "0000");
    text("per_interval_min", "0006");
    text("per_interval_max", "0006");
    text("per_conn_latency", "0000");
    text("per_supervision_timeout", "0064");
    text("address_generation_interval", "0000");
    number("privacy_config", 0);
    text("key", "5c19e207b46ad3812fc8409e710ba63d");
    number("tx_pref_phy", 0);
    number("rx_pref_phy", 0);
    text("tx_path_comp", "0000");
    text("rx_path_comp", "0000");
    text("max_mtu", "0200");
    text("max_mps", "0200");
    text("max_nb_lecb", "0a");
    text("sugg_max_tx_octet", "00fb");
    text("sugg_max_tx_time", "0848");
    // The profile default is an empty QByteArray.
    QTest::newRow("profile") << QString("profile") << QVariant(QByteArray());
    number("pair_enable_flag", 1);

    number("5_0_scan_type", 2);
    number("5_0_scan_properties", 63);
    text("5_0_scan_interval_1m", "000f");
    text("5_0_scan_window_1m", "000f");
    text("5_0_scan_interval_coded", "000f");
    text("5_0_scan_window_coded", "000f");
    text("5_0_scan_duration", "0000");
    text("5_0_scan_period", "0000");
    number("5_0_scan_duplicate_filter_policy", 0);
    number("5_0_scan_own_addr_type", 0);
    number("5_0_conn_type", 0);
    number("5_0_conn_properties", 1);
    text("5_0_conn_timeout", "0000");
    text("5_0_conn_scan_interval_1m", "000f");
    text("5_0_conn_scan_window_1m", "000f");
    text("5_0_conn_scan_interval_coded", "000f");
    text("5_0_conn_scan_window_coded", "000f");
    // Builds 15 rows, such as "5_0_conn_interval_min_1m", five per PHY.
    for (const char *phy : {"1m", "2m", "coded"}) {
        const QString suffix = QString::fromLatin1(phy);
        for (const auto &pair : QList<QPair<QString, QString>>{{"5_0_conn_interval_min_", "0006"},
                                                              {"5_0_conn_interval_max_", "000a"},
                                                              {"5_0_conn_latency_", "0001"},
                                                              {"5_0_conn_supervision_timeout_", "0064"},
                                                              {"5_0_conn_ce_", "0000"}}) {
            const QString key = pair.first + suffix;
            QTest::newRow(qPrintable(key)) << key << QVariant(pair.second);
        }
    }
    number("5_0_conn_own_addr_type", 0);
    number("device_sec_level", 0);
    number("device_io_capabilities", 0);
    number("use_bond", 0);
    number("use_mitm", 0);
    number("use_secure_connection", 0);
    number("use_keypress_notify", 0);
    text("encryption_key_size", "10");
    number("initial_key_distribution", 0);
    number("response_key_distribution", 0);
    text("skip", "0000");
    text("sync_timeout", "01f4");
    number("type", 0);
}

void TestSettings::shippedDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    QMap<QString, QVariant> map;
    // An entry the description does not name must survive: initSettingsMap adds the 67 keys
    // without clearing, giving 68.
    map.insert("TabWidgetNumber", 3);
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    QCOMPARE(map.size(), 68);
    QVERIFY(map.contains(key));
    // The type is compared apart so that the stored type is held fixed, not only the value.
    QCOMPARE(map.value(key).userType(), value.userType());
    QCOMPARE(map.value(key), value);
    QCOMPARE(map.value("TabWidgetNumber"), QVariant(3));
}

// What the shipped fields make of typed texts: limits, steps and field widths.
void TestSettings::shippedLimits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refusal"); // the box "Set All" shows instead of sending

    // 65535 is the largest two-byte value, "ffff".
    QTest::newRow("interval fits two bytes") << "address_generation_interval" << "65535" << "ffff" << QString();
    // Beyond its range a value is refused, never clamped.
    QTest::newRow("interval above two bytes")
        << "address_generation_interval" << "65536" << "10000"
        << "Address generation interval(s): \"65536\" cannot be sent; enter a whole number from 0 to 65535.";
    // 0.3 dB at step 0.1 is 3 steps; -12.3 dB in the next row is -123, "ff85".
    QTest::newRow("rf 0.3 dB") << "tx_path_comp" << "0.3" << "0003" << QString();
    QTest::newRow("rf -12.3 dB") << "rx_path_comp" << "-12.3" << "ff85" << QString();
    QTest::newRow("mtu below min") << "max_mtu" << "5" << "0005"
                                   << "Max MTU: \"5\" cannot be sent; enter a whole number from 65 to 512.";
    // 40959.375 / 0.625 = 65535, "ffff".
    QTest::newRow("scan interval max") << "5_0_scan_interval_1m" << "40959.375" << "ffff" << QString();
    // 10.1 / 0.625 = 16.16; the message holds 16 ("0010"), but the text is refused because it is
    // not a whole step.
    QTest::newRow("scan interval between steps")
        << "5_0_scan_interval_1m" << "10.1" << "0010"
        << "Scan Interval_1m(ms): \"10.1\" cannot be sent; enter a number from 2.500 to 40959.375 in steps of 0.625.";
    // 1.28 is a single step, "0001".
    QTest::newRow("scan period 1.28 s") << "5_0_scan_period" << "1.28" << "0001" << QString();
    // 163840 gives 0x4000 = 16384, so each step is 10.
    QTest::newRow("sync timeout max") << "sync_timeout" << "163840" << "4000" << QString();
    QTest::newRow("key size") << "encryption_key_size" << "7" << "07" << QString();
    // The two written bytes are reversed and padded with 28 zero digits to 16 bytes.
    QTest::newRow("irk shown msb first") << "key" << "01:02" << QString("00").repeated(14) + "0201" << QString();
    QTest::newRow("device name") << "device_name" << "AB" << "4241" << QString();
}

void TestSettings::shippedLimits()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, refusal);

    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    // setting returns the base type; the cast gets the line-edit item.
    auto *item = qobject_cast<CLineEditSetting *>(dialog.setting(key));
    QVERIFY(item);
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    item->createWidget(layout);
    item->lineEdit()->setText(text);
    QCOMPARE(item->value(), QVariant(value));
    // An unacceptable text stays in the editor exactly as typed.
    QCOMPARE(item->lineEdit()->text(), item->lineEdit()->isAcceptable() ? item->lineEdit()->text() : text);

    // The answerer handles modal boxes raised during checkSettings, clicking the m_pbOk button
    // only when a refusal is expected.
    ModalAnswerer answerer;
    if (!refusal.isEmpty())
        answerer.click(QStringLiteral("m_pbOk"));
    // checkSettings returns true only when nothing was refused.
    QCOMPARE(dialog.checkSettings(), refusal.isEmpty());
    QVERIFY(answerer.failures().isEmpty());
    // With no box seen, value(0) gives a default entry whose text is empty, matching an empty
    // refusal.
    QCOMPARE(answerer.seen().value(0).text, refusal);
}

void TestSettings::loaderFixtures_data()
{
    // Columns: fixture file, load result, loaded item keys, all group titles, and the exact log
    // lines.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("logs");

    QTest::newRow("comment before first group")
        << "comment_before_group.xml" << true << QStringList{"max_mtu"}
        << QStringList{"Static Configuration", "Device"} << QStringList{};
    // The choice with mismatched counts is dropped with one log line, while the other items still
    // load.
    QTest::newRow("choice counts differ")
        << "combo_count_mismatch.xml" << true << QStringList{"first", "skip"}
        << QStringList{"Static Configuration", "Device", "Dynamic Configuration", "Sync Parameters"}
        << QStringList{"1:Invalid Configuare XML! ComboBoxSetting"};
    QTest::newRow("choice without values")
        << "combo_without_values.xml" << true << QStringList{}
        << QStringList{"Static Configuration", "Device"}
        << QStringList{"1:Invalid Configuare XML! ComboBoxSetting"};
    // Upper-case "TRUE" is rejected with a log line, yet the setting itself still loads.
    QTest::newRow("bool default in upper case")
        << "bad_bool.xml" << true << QStringList{"dynamic"}
        << QStringList{"Static Configuration", "Device", "Dynamic Configuration", "Sync Parameters"}
        << QStringList{"1:Invalid bool string: TRUE"};
    QTest::newRow("unknown setting tag")
        << "unknown_setting_tag.xml" << true << QStringList{"skip", "sync_timeout"}
        << QStringList{"Static Configuration", "Device", "Dynamic Configuration", "Sync Parameters"}
        << QStringList{};
    QTest::newRow("other elements skipped")
        << "top_level_other_element.xml" << true << QStringList{"skip"}
        << QStringList{"Dynamic Configuration", "Sync Parameters"} << QStringList{};
    // Loading succeeds with no leaf group but logs that no first page was found.
    QTest::newRow("no leaf group")
        << "no_leaf_group.xml" << true << QStringList{} << QStringList{}
        << QStringList{"1:CSettingDialog::showFirstSettingGroup: can't find the first leaf setting group."};
    // A malformed or missing file fails the load without any log line.
    QTest::newRow("malformed") << "malformed.xml" << false << QStringList{} << QStringList{}
                               << QStringList{};
    QTest::newRow("missing file") << "no_such_file.xml" << false << QStringList{} << QStringList{}
                                  << QStringList{};
}

void TestSettings::loaderFixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, loaded);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, logs);

    // QFINDTESTDATA finds a fixture whose folder holds the others, so even the missing-file case
    // is looked up in a real folder.
    const QString folder = QFileInfo(QFINDTESTDATA("data/settings/defaults.xml")).absolutePath();
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    // Cleared just before loading so only this load's lines are compared.
    m_lines.clear();
    QCOMPARE(dialog.loadSettingFile(folder + "/" + file), loaded);
    QCOMPARE(dialog.settingItems().keys(), keys);
    QCOMPARE(groupTitles(dialog), groups);
    QCOMPARE(m_lines, logs);
    // What did load is usable: defaults go into the map without a crash.
    dialog.initSettingsMap();
    // The map ends up holding exactly the keys of the loaded items.
    QCOMPARE(map.keys(), keys);
}

void TestSettings::loaderDefaults()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(QFINDTESTDATA("data/settings/defaults.xml")));

    // A choice default is an unsigned int, and an entry without a default gives an invalid
    // variant.
    QCOMPARE(dialog.setting("off_list")->defaultValue(), QVariant(0u));
    QCOMPARE(dialog.setting("off_list")->defaultValue().userType(), int(QMetaType::UInt));
    QVERIFY(!dialog.setting("no_default")->defaultValue().isValid());
    QCOMPARE(dialog.setting("second")->defaultValue(), QVariant(1u));
    // A mask with no default starts at unsigned 0, not invalid.
    QCOMPARE(dialog.setting("mask_no_default")->defaultValue(), QVariant(0u));
    QCOMPARE(dialog.setting("mask_no_default")->defaultValue().userType(), int(QMetaType::UInt));
    QCOMPARE(dialog.setting("check_true")->defaultValue(), QVariant(true));
    QCOMPARE(dialog.setting("check_false")->defaultValue(), QVariant(false));
    QVERIFY(!dialog.setting("check_unset")->defaultValue().isValid());
    QCOMPARE(dialog.setting("profile")->defaultValue(), QVariant(QByteArray()));
    QCOMPARE(dialog.setting("little")->defaultValue(), QVariant(QString("0102")));
    // The "odd" field's default is an empty string.
    QCOMPARE(dialog.setting("odd")->defaultValue(), QVariant(QString()));
    // A lookup with an empty key still finds an item.
    QVERIFY(dialog.setting(QString()));

    // Items ordered by value; a repeated value relabels the first.
    auto *mask = qobject_cast<CComboBoxWithCheckBoxSetting *>(dialog.setting("mask"));
    QVERIFY(mask);
    auto *list = qobject_cast<QListWidget *>(mask->comboBox()->view());
    QCOMPARE(list->count(), 2);
    // Two entries, rows sorted by value; the label that came later, "second two", replaces the
    // first one for its value.
    QCOMPARE(qobject_cast<QCheckBox *>(list->itemWidget(list->item(0)))->text(), QString("second two"));
    QCOMPARE(qobject_cast<QCheckBox *>(list->itemWidget(list->item(1)))->text(), QString("four"));

    dialog.initSettingsMap();
    QCOMPARE(map.value("mask"), QVariant(6u));
    QCOMPARE(map.value("off_list"), QVariant(0u));
    QCOMPARE(map.value("check_false"), QVariant(false));
    // No default: the editor keeps what it shows.
    QCOMPARE(map.value("no_default"), QVariant(0u));
    QCOMPARE(map.value("little"), QVariant(QString("0102")));
}

void TestSettings::duplicateKeyKeepsBothRows()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(QFINDTESTDATA("data/settings/duplicate_key.xml")));
    // Two settings with the key "same" leave one entry in settingItems, and the later title wins.
    QCOMPARE(dialog.settingItems().size(), 1);
    QCOMPARE(dialog.setting("same")->title(), QString("Second"));
    // Both rows still get their own editor.
    QCOMPARE(dialog.findChildren<CValidateLineEdit *>().size(), 2);
    dialog.initSettingsMap();
    // The map takes the later setting's value, "02".
    QCOMPARE(map.value("same"), QVariant(QString("02")));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
