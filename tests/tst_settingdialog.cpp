#include "capturelogger.h"
#include "ccomboboxwithcheckbox.h"
#include "ccomboboxwithcheckboxsetting.h"
#include "clineeditsetting.h"
#include "csettingdialog.h"
#include "screensize.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "focusrules.h"
#include "logger.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "settingsdescription.h"
#include "widgetresources.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QStyleOptionComboBox>
#include <QWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Resource path of the shipped description that almost every test loads; the page titles, keys and
// counts checked below depend on its content.
const char SHIPPED[] = ":/config/resources/conf/sample_config_5_0.xml";

// Stands for the dongle controller, which the widget layer cannot include.
class BusyDongle : public QWidget
{
    Q_OBJECT

public:
    // Invokable, so it can be called through Qt's meta-object system on an object the dialog knows
    // only as a QWidget; the widget rows of busyRefusal set no busy query and still expect a
    // refusal while this returns true.
    Q_INVOKABLE bool isBusy() const { return busy; }
    // Public so a test can flip it between two clicks; false until set.
    bool busy = false;
};

// Matches the exact text at any depth of the catalog tree and takes the first hit; QList::value(0)
// yields nullptr when nothing matches, so callers must check the result.
QTreeWidgetItem *treeItem(CSettingDialog &dialog, const QString &title)
{
    const QList<QTreeWidgetItem *> items =
        dialog.form()->catalogTreeWidget->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return items.value(0);
}

// setCurrentItem alone emits no itemClicked, and itemClicked is what makes the dialog switch
// pages, so both are done, in this order, to match a user's click: the current item is already set
// when the dialog's handler runs.
void clickTree(CSettingDialog &dialog, const QString &title)
{
    QTreeWidgetItem *item = treeItem(dialog, title);
    // A title missing from the tree fails the test, with the title as the message.
    QVERIFY2(item, qPrintable(title));
    dialog.form()->catalogTreeWidget->setCurrentItem(item);
    emit dialog.form()->catalogTreeWidget->itemClicked(item, 0);
}

// Reaches the check box on one row of a mask combo's popup list: the combo's view is a QListWidget
// whose rows carry QCheckBox item widgets. The key must name a CComboBoxWithCheckBoxSetting,
// otherwise item is null.
QCheckBox *maskCheckBox(CSettingDialog &dialog, const QString &key, int row)
{
    auto *item = qobject_cast<CComboBoxWithCheckBoxSetting *>(dialog.setting(key));
    auto *list = qobject_cast<QListWidget *>(item->comboBox()->view());
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

// Shows the page that holds the setting, as a click on its tree entry does.
void showPageOf(CSettingDialog &dialog, const QString &key)
{
    CSetting *node = dialog.setting(key);
    // Climbs parentSetting links until it reaches the CSettingGroup that owns the page; an unknown
    // key, or a chain with no group, leaves node null and fails the check below.
    while (node && !qobject_cast<CSettingGroup *>(node))
        node = node->parentSetting();
    QVERIFY2(node, qPrintable(key));
    clickTree(dialog, qobject_cast<CSettingGroup *>(node)->title());
}

// A press or a release as the window system hands it over: to the window
// under the pointer, from where Qt routes it to an open popup. (A mouse event
// sent to the widget itself would skip the popup.)
void mouseAt(QTest::MouseAction action, QWidget *widget, QPoint pos = QPoint())
{
    // A null point stands for the widget's centre, so a caller cannot ask for the exact point
    // (0,0).
    if (pos.isNull())
        pos = widget->rect().center();
    QWindow *window = widget->window()->windowHandle();
    QVERIFY(window);
    // Maps the widget-local point to global coordinates and back into the top-level window,
    // because QTest's window overloads take window coordinates.
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(pos));
    if (action == QTest::MousePress)
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
}

// A full click built from the two window-level events at one point. Used on popup rows and on the
// combo itself, so that an open popup receives the events as it would from the window system.
void clickAt(QWidget *widget, QPoint pos = QPoint())
{
    mouseAt(QTest::MousePress, widget, pos);
    mouseAt(QTest::MouseRelease, widget, pos);
}

QPoint arrowOf(QComboBox *combo)
{
    // Builds the option the combo would paint with, so the style can report where it draws the
    // arrow; the centre of the SC_ComboBoxArrow rectangle becomes the point clicked for the arrow
    // rows.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.subControls = QStyle::SC_All;
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo).center();
}

// True only when the key names a line edit setting whose editor exists and is enabled. Editors
// exist only for pages already built, so a field on a page never shown reads as disabled.
bool fieldEnabled(CSettingDialog &dialog, const QString &key)
{
    auto *item = qobject_cast<CLineEditSetting *>(dialog.setting(key));
    return item && item->lineEdit() && item->lineEdit()->isEnabled();
}

} // namespace

// Qt Test runs the private slots in declaration order; each slot ending in _data supplies rows for
// its namesake, initTestCase and cleanupTestCase bracket the whole run, and init runs before every
// test function and data row.
class TestSettingDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstPageIsDevice();
    void rules_data();
    void rules();
    void rangesRefusedOnTheirPage_data();
    void rangesRefusedOnTheirPage();
    void setButtonFollowsTree();
    void setAllStatic();
    void applyAllDynamic();
    void setAllEmitsEverything();
    void busyRefusal_data();
    void busyRefusal();
    void restorePageAndAll();
    void cancelWritesNothing();
    void loadSettingsMapTakesStoredValues();
    void storedValuesHeldToTheirFields_data();
    void storedValuesHeldToTheirFields();
    void scanPropertiesKeepActiveScanConsistent();
    void connectPropertiesEnableTheirFields();
    void connectTypeMakesTimeoutEditable();
    void keysSetOnlyOnTheSetButton_data();
    void keysSetOnlyOnTheSetButton();
    void maskComboAnswersClicks_data();
    void maskComboAnswersClicks();
    void maskComboAnswersKeys_data();
    void maskComboAnswersKeys();
    void missingGroupsAreLogged();
    void defaultsWithoutWidgetsMatchTheDialog_data();
    void defaultsWithoutWidgetsMatchTheDialog();
    void screenshot();

private:
    // Each line the capture logger receives, cleared in init so each comparison sees only the
    // current test's lines.
    QStringList m_lines;
    // Owned by the test object: created in initTestCase, deleted in cleanupTestCase. Every dialog
    // below logs through it.
    LogManager *m_log = nullptr;
};

void TestSettingDialog::defaultsWithoutWidgetsMatchTheDialog_data()
{
    QTest::addColumn<QString>("description");
    // An empty description means the shipped resource rather than a file to be written.
    QTest::newRow("shipped") << QString();
    // Editors of the first page normalise what they are given; the scan
    // properties drop an active scan without its scan.
    QTest::newRow("first page editors and adjusted scan properties") << QStringLiteral(
        "<SettingScreen><SettingGroup title=\"Static Configuration\"><SettingGroup title=\"First\">"
        "<SettingCategory title=\"c\"><CheckBoxSetting key=\"a_check\" title=\"t\"/>"
        "<ComboBoxSetting key=\"a_combo\" title=\"t\"><UserTexts><UserText>x</UserText><UserText>y</UserText>"
        "</UserTexts><UserValues><UserValue>3</UserValue><UserValue>5</UserValue></UserValues></ComboBoxSetting>"
        "<LineEditSetting key=\"a_double\" title=\"t\" type=\"double\" defaultValue=\"10\" minValue=\"0\" "
        "maxValue=\"100\" singleStep=\"1.25\" precision=\"2\" length=\"2\"/>"
        "<ProfileTableSetting key=\"profile\" title=\"\"/></SettingCategory></SettingGroup>"
        "<SettingGroup title=\"Second\"><SettingCategory title=\"c\">"
        "<CheckBoxSetting key=\"b_check\" title=\"t\"/>"
        "<ComboBoxSetting key=\"b_combo\" title=\"t\"><UserTexts><UserText>x</UserText></UserTexts>"
        "<UserValues><UserValue>3</UserValue></UserValues></ComboBoxSetting>"
        "<ComboBoxWithCheckBoxSetting key=\"5_0_scan_properties\" title=\"t\" defaultValue=\"12\">"
        "<elem value=\"1\"/><elem value=\"2\"/><elem value=\"4\"/><elem value=\"8\"/></ComboBoxWithCheckBoxSetting>"
        "<ComboBoxWithCheckBoxSetting key=\"mask\" title=\"t\" defaultValue=\"7\">"
        "<elem value=\"2\"/><elem value=\"12\"/></ComboBoxWithCheckBoxSetting>"
        "</SettingCategory></SettingGroup></SettingGroup></SettingScreen>");
    // A hex setting is read first. The check box default "maybe" is faulty, so its group stops and
    // "lost" after it is never read. An unknown element sits between the groups, and group B's
    // combo has a text but no values. Both readers must agree on all of this, logged lines
    // included.
    QTest::newRow("faulty settings stop their group") << QStringLiteral(
        "<SettingScreen><SettingGroup title=\"A\"><SettingCategory title=\"c\">"
        "<LineEditSetting key=\"kept\" title=\"t\" type=\"hex\" defaultValue=\"0x12\" length=\"4\"/>"
        "<CheckBoxSetting key=\"bad\" title=\"t\" defaultValue=\"maybe\"/>"
        "<LineEditSetting key=\"lost\" title=\"t\" type=\"int\" defaultValue=\"3\" length=\"1\"/>"
        "</SettingCategory></SettingGroup><Other/><SettingGroup title=\"B\"><SettingCategory title=\"c\">"
        "<ComboBoxSetting key=\"uneven\" title=\"t\"><UserTexts><UserText>x</UserText></UserTexts>"
        "</ComboBoxSetting></SettingCategory></SettingGroup></SettingScreen>");
    // No group at all, so there is no leaf group to show as the first page.
    QTest::newRow("no leaf group") << QStringLiteral("<SettingScreen/>");
    // The subgroup after the fault is never built, so its group is the first page.
    QTest::newRow("fault before a subgroup") << QStringLiteral(
        "<SettingScreen><SettingGroup title=\"A\"><SettingCategory title=\"c\">"
        "<CheckBoxSetting key=\"a_check\" title=\"t\"/>"
        "<CheckBoxSetting key=\"bad\" title=\"t\" defaultValue=\"no\"/>"
        "</SettingCategory><SettingGroup title=\"B\"/></SettingGroup></SettingScreen>");
}

// The values read from the description alone are those of a dialog built
// from it and restored, and so are the lines logged on the way.
void TestSettingDialog::defaultsWithoutWidgetsMatchTheDialog()
{
    QFETCH(QString, description);
    // Rows with an empty description read the resource. Any other row is written to settings.xml
    // in a temporary folder, which QTemporaryDir removes when the test returns.
    QString path = QString::fromLatin1(SHIPPED);
    QTemporaryDir folder;
    if (!description.isEmpty()) {
        path = folder.filePath(QStringLiteral("settings.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(description.toUtf8());
    }

    QMap<QString, QVariant> fromDialog;
    {
        CSettingDialog dialog(m_log, &fromDialog, nullptr);
        QVERIFY(dialog.loadSettingFile(path));
        dialog.initSettingsMap();
    }
    // Copied and cleared so that the reader's lines are compared on their own, in the same order.
    const QStringList dialogLines = m_lines;
    m_lines.clear();
    QMap<QString, QVariant> read;
    QVERIFY(SettingsDescription::readDefaults(path, m_log, &read));
    QCOMPARE(m_lines, dialogLines);
    QCOMPARE(read.keys(), fromDialog.keys());
    // The type is compared as well as the value, because QVariant equality can convert: the
    // unsigned 3 and the text "3" may compare equal, yet the reader must yield the same types the
    // dialog stores.
    for (auto it = fromDialog.cbegin(); it != fromDialog.cend(); ++it) {
        const QVariant value = read.value(it.key());
        QVERIFY2(value == it.value() && value.type() == it.value().type(),
                 qPrintable(it.key() + QStringLiteral(": ") + value.toString() + QStringLiteral(" != ")
                            + it.value().toString()));
    }
    // A file that does not exist makes readDefaults return false.
    QCOMPARE(SettingsDescription::readDefaults(folder.filePath(QStringLiteral("missing.xml")), m_log, &read),
             false);
}

void TestSettingDialog::initTestCase()
{
    // The program's rules for every window, as it installs them at start.
    FocusRules::install();
    // The capture logger takes lines from the Debug level up; expected lines below have the form
    // number, ':', message.
    m_log = new LogManager(QStringLiteral("setting dialog test"));
    m_log->addLogger(new CaptureLogger(&m_lines, LogLevel::Debug, QStringLiteral(":")));
}

void TestSettingDialog::cleanupTestCase()
{
    delete m_log;
    m_log = nullptr;
}

void TestSettingDialog::init()
{
    // Runs before each test and each data row.
    m_lines.clear();
}

void TestSettingDialog::firstPageIsDevice()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    // Before any description is loaded, the title bar already shows the dialog's fixed title.
    QCOMPARE(dialog.m_lbTitle->text(), QString("Settings"));
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    QCOMPARE(dialog.form()->groupLabel->text(), QString("Device"));
    QCOMPARE(dialog.currentSettingGroup()->title(), QString("Device"));
    QCOMPARE(dialog.form()->catalogTreeWidget->currentItem()->text(0), QString("Device"));
    // Device is a static page, so the page's set button reads Set All Static and is the dialog's
    // default button.
    QCOMPARE(dialog.form()->btn_apply->text(), QString("Set All Static"));
    QVERIFY(dialog.form()->btn_apply->isDefault());
    // Only the first page is built until another is chosen.
    QVERIFY(qobject_cast<CLineEditSetting *>(dialog.setting("identity_addr"))->lineEdit());
    QVERIFY(!qobject_cast<CLineEditSetting *>(dialog.setting("max_mtu"))->lineEdit());
}

void TestSettingDialog::rules_data()
{
    // An empty title, text and logged line mean every rule passes silently; otherwise one box with
    // this title and text appears, and exactly one line is logged.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    const QString scan = "Scan Parameters Setting Error";
    const QString period = "Scan Parameter's Period should greater than Duration.";
    const QString duplicate = "This Duplicate Filter policy need both Duration and Period are not Zero";
    const QString discovery = "When Scan Type is General discovery or Limited discovery, the Duration "
                              "should be 0 or bigger than 10240ms";
    const QString rpa = "When Own Address Type is Generated resolvable private random address and the "
                        "Privacy Config is\r\nDisabled,the Scan properties of Accept directed "
                        "advertising packets if the used RPA and target\r\naddress cannot be solved by "
                        "the controller can not choosed.";
    const QString staticAddress = "Static addr: The two most significant bits of the address shall be equal to 1";

    QTest::newRow("defaults pass") << QVariantMap{} << "" << "" << "";
    QTest::newRow("zero address") << QVariantMap{{"identity_addr", "000000000000"}}
                                  << "Identity Address Setting Error"
                                  << "Identity Address: 00:00:00:00:00:00 is invalid."
                                  << "Identity Address Setting Error";
    // As the row names show, durations count 10 ms units and periods count 1.28 s units: 0x0064 =
    // 100 gives 1000 ms, which is under a period of 1 (1280 ms).
    QTest::newRow("1000 ms within 1.28 s")
        << QVariantMap{{"5_0_scan_duration", "0064"}, {"5_0_scan_period", "0001"}} << "" << "" << "";
    // A period of 0 passes whatever the duration.
    QTest::newRow("period 0") << QVariantMap{{"5_0_scan_duration", "0064"}, {"5_0_scan_period", "0000"}}
                              << "" << "" << "";
    // 0x0080 = 128 gives 1280 ms, equal to the 1280 ms period, so it is refused.
    QTest::newRow("1280 ms not within 1.28 s")
        << QVariantMap{{"5_0_scan_duration", "0080"}, {"5_0_scan_period", "0001"}} << scan << period
        << scan;
    // Filter policy 2 is refused when only the duration is given, and passes once the period is
    // non-zero as well.
    QTest::newRow("duplicate policy 2 without period")
        << QVariantMap{{"5_0_scan_duplicate_filter_policy", 2u}, {"5_0_scan_duration", "0064"}}
        << scan << duplicate << scan;
    QTest::newRow("duplicate policy 2 with both")
        << QVariantMap{{"5_0_scan_duplicate_filter_policy", 2u},
                       {"5_0_scan_duration", "0064"},
                       {"5_0_scan_period", "0001"}}
        << "" << "" << "";
    // Scan types 0 and 1 are general and limited discovery, per the message: 0x0400 = 1024 gives
    // 10240 ms and passes, 0x03ff = 1023 gives 10230 ms and fails, and 0x000a = 10 gives 100 ms
    // and fails.
    QTest::newRow("general discovery 10240 ms")
        << QVariantMap{{"5_0_scan_type", 0u}, {"5_0_scan_duration", "0400"}} << "" << "" << "";
    QTest::newRow("general discovery 10230 ms")
        << QVariantMap{{"5_0_scan_type", 0u}, {"5_0_scan_duration", "03ff"}} << scan << discovery << scan;
    QTest::newRow("limited discovery 100 ms")
        << QVariantMap{{"5_0_scan_type", 1u}, {"5_0_scan_duration", "000a"}} << scan << discovery << scan;
    // With the duration left at its default, limited discovery passes.
    QTest::newRow("limited discovery without duration") << QVariantMap{{"5_0_scan_type", 1u}} << ""
                                                        << "" << "";
    // Own address type 1 with privacy off is refused while the scan properties hold the 16 bit.
    // Setting privacy_config to 1 lifts the refusal, and so does 47, which is the default 63 with
    // that bit cleared.
    QTest::newRow("rpa without privacy") << QVariantMap{{"5_0_scan_own_addr_type", 1u}} << scan << rpa
                                         << scan;
    QTest::newRow("rpa with privacy")
        << QVariantMap{{"5_0_scan_own_addr_type", 1u}, {"privacy_config", 1u}} << "" << "" << "";
    QTest::newRow("rpa without directed bit")
        << QVariantMap{{"5_0_scan_own_addr_type", 1u}, {"5_0_scan_properties", 47u}} << "" << "" << "";
    // With identity_addr_type 1, the first byte must have its top two bits set: 0xc0 passes and
    // 0x80 fails. With the default type, 0x80 passes. For the static case, the logged line is the
    // message text itself.
    QTest::newRow("static address c0")
        << QVariantMap{{"identity_addr_type", 1u}, {"identity_addr", "c01122334455"}} << "" << "" << "";
    QTest::newRow("static address 80")
        << QVariantMap{{"identity_addr_type", 1u}, {"identity_addr", "801122334455"}} << scan
        << staticAddress << staticAddress;
    // The zero address fails the identity address rule first, so only that box appears and the
    // static rule is never reported.
    QTest::newRow("static zero address fails the first rule")
        << QVariantMap{{"identity_addr_type", 1u}, {"identity_addr", "000000000000"}}
        << "Identity Address Setting Error" << "Identity Address: 00:00:00:00:00:00 is invalid."
        << "Identity Address Setting Error";
    QTest::newRow("public address 80") << QVariantMap{{"identity_addr", "801122334455"}} << "" << ""
                                       << "";
}

void TestSettingDialog::rules()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, logged);

    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    // Snapshot of the defaults; the refused set below must leave the map equal to it.
    const QMap<QString, QVariant> defaults = map;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        dialog.setting(it.key())->setValue(it.value());

    // Armed before the call, because checkSettings shows a modal box and only returns once m_pbOk
    // is clicked.
    ModalAnswerer answerer;
    if (!title.isEmpty())
        answerer.click("m_pbOk");
    m_lines.clear();
    // checkSettings returns true only when no rule fails.
    QCOMPARE(dialog.checkSettings(), title.isEmpty());
    if (title.isEmpty()) {
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(m_lines.isEmpty());
        return;
    }
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, title);
    QCOMPARE(answerer.seen().first().text, text);
    // Exactly one line: the expected text after the prefix 4 and the separator.
    QCOMPARE(m_lines, QStringList{"4:" + logged});

    // A refused set writes nothing and keeps the dialog open.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The same failure reached through Set All: the box is answered again, no accepted signal is
    // emitted, and the map still equals the defaults.
    answerer.click("m_pbOk");
    dialog.on_pb_setAll_clicked();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(map, defaults);
}

void TestSettingDialog::rangesRefusedOnTheirPage_data()
{
    QTest::addColumn<QString>("lowerKey");
    QTest::addColumn<QString>("lower"); // typed on its page; empty: the page is never shown
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QVariantMap>("values"); // set first, as loaded from the dongle's settings
    QTest::addColumn<QString>("text");       // empty: accepted

    // Lower 20 is above upper 10, so it is refused; the text quotes both values as typed.
    QTest::newRow("peripheral preferred interval")
        << "per_interval_min" << "20" << "10" << QVariantMap{}
        << "Connection Interval Minimum(ms): \"20\" cannot be sent; enter no more than Connection Interval "
           "Maximum(ms) (\"10\").";
    // Equal ends are accepted.
    QTest::newRow("equal ends") << "per_interval_min" << "10" << "10" << QVariantMap{} << "";
    // Stored 0x10 and 0x08 in 1.25 ms units are 20 and 10 ms. They are quoted with the field's two
    // decimals because they were never typed.
    QTest::newRow("stored, page never shown")
        << "per_interval_min" << "" << "" << QVariantMap{{"per_interval_min", "0010"}, {"per_interval_max", "0008"}}
        << "Connection Interval Minimum(ms): \"20.00\" cannot be sent; enter no more than Connection Interval "
           "Maximum(ms) (\"10.00\").";
    QTest::newRow("1M connection interval")
        << "5_0_conn_interval_min_1m" << "20" << "10" << QVariantMap{}
        << "Connection Interval Minimum_1m(ms): \"20\" cannot be sent; enter no more than Connection Interval "
           "Maximum_1m(ms) (\"10\").";
    // Fields of a PHY the connection does not use cannot be edited, and are not sent.
    QTest::newRow("2M connection interval, 2M unused") << "5_0_conn_interval_min_2m" << "20" << "10"
                                                       << QVariantMap{{"5_0_conn_properties", 1u}} << "";
    // Mask 3 adds the 2M bit to the 1M bit, so the 2M fields are checked and the same range is
    // refused.
    QTest::newRow("2M connection interval, 2M used")
        << "5_0_conn_interval_min_2m" << "20" << "10" << QVariantMap{{"5_0_conn_properties", 3u}}
        << "Connection Interval Minimum_2m(ms): \"20\" cannot be sent; enter no more than Connection Interval "
           "Maximum_2m(ms) (\"10\").";
    // The scan window pairs with the scan interval of its own PHY.
    QTest::newRow("scan window above its interval")
        << "5_0_scan_window_1m" << "20" << "10" << QVariantMap{}
        << "Scan Window_1m(ms): \"20\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10\").";
    // Scan properties 5 keep only the 1 and 4 bits, the 1M ones, so the coded window is disabled
    // and never compared.
    QTest::newRow("coded scan window, coded unused") << "5_0_scan_window_coded" << "20" << "10"
                                                     << QVariantMap{{"5_0_scan_properties", 5u}} << "";
    // The key rewrite below also maps the connecting scan window to 5_0_conn_scan_interval_1m.
    QTest::newRow("connecting scan window")
        << "5_0_conn_scan_window_1m" << "20" << "10" << QVariantMap{}
        << "Scan Window_1m(ms): \"20\" cannot be sent; enter no more than Scan Interval_1m(ms) (\"10\").";
}

// A range whose lower end is typed above its upper end is refused on its page
// when the settings are set; nothing is written.
void TestSettingDialog::rangesRefusedOnTheirPage()
{
    QFETCH(QString, lowerKey);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QVariantMap, values);
    QFETCH(QString, text);
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        dialog.setting(it.key())->setValue(it.value());
    const QMap<QString, QVariant> before = map;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Derives the upper key: _min becomes _max and scan_window becomes scan_interval, so
    // per_interval_min gives per_interval_max and 5_0_scan_window_1m gives 5_0_scan_interval_1m.
    QString upperKey = lowerKey;
    upperKey.replace(QStringLiteral("_min"), QStringLiteral("_max"))
        .replace(QStringLiteral("scan_window"), QStringLiteral("scan_interval"));
    auto *lowerField = qobject_cast<CLineEditSetting *>(dialog.setting(lowerKey));
    auto *upperField = qobject_cast<CLineEditSetting *>(dialog.setting(upperKey));
    QVERIFY(lowerField && upperField);
    // Values are typed on the fields' own page, and then Device is shown. A refusal must therefore
    // bring the page back: the field ends up visible and focused.
    if (!lower.isEmpty()) {
        showPageOf(dialog, lowerKey);
        lowerField->lineEdit()->setText(lower);
        upperField->lineEdit()->setText(upper);
        // Another page is shown when the settings are set.
        clickTree(dialog, "Device");
    }

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ModalAnswerer answerer;
    if (!text.isEmpty())
        answerer.click("m_pbOk");
    // A real mouse click on the button, so the dialog reacts as it does to a user.
    QTest::mouseClick(dialog.form()->pb_setAll, Qt::LeftButton);
    if (text.isEmpty()) {
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(accepted.count(), 1);
        return;
    }
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("ERROR"));
    QCOMPARE(answerer.seen().first().text, text);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(map, before);
    // After the refusal the field's page is shown; QTRY waits because focus arrives through the
    // event loop.
    QVERIFY(lowerField->lineEdit()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(lowerField->lineEdit()));
}

void TestSettingDialog::setButtonFollowsTree()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));

    // A group with subgroups renames the button but keeps the page.
    clickTree(dialog, "Dynamic Configuration");
    QCOMPARE(dialog.form()->btn_apply->text(), QString("Apply All Dynamic"));
    QCOMPARE(dialog.form()->groupLabel->text(), QString("Device"));
    QCOMPARE(dialog.currentSettingGroup()->title(), QString("Device"));

    clickTree(dialog, "Privacy");
    QCOMPARE(dialog.form()->btn_apply->text(), QString("Set All Static"));
    QCOMPARE(dialog.form()->groupLabel->text(), QString("Privacy"));
    CSettingGroup *privacy = dialog.currentSettingGroup();
    // The frame exists once the page has been shown.
    QVERIFY(privacy->pageFrame());

    clickTree(dialog, "Sync Parameters");
    QCOMPARE(dialog.form()->btn_apply->text(), QString("Apply All Dynamic"));
    QCOMPARE(dialog.form()->groupLabel->text(), QString("Sync Parameters"));
    // Showing another page hides the previous frame rather than deleting it.
    QVERIFY(privacy->pageFrame()->isHidden());

    // Pages are kept, not rebuilt.
    QFrame *frame = privacy->pageFrame();
    clickTree(dialog, "Privacy");
    QCOMPARE(privacy->pageFrame(), frame);
    QVERIFY(!frame->isHidden());
    // Counts the editors built so far: only Device, Privacy and Sync Parameters have been shown,
    // and pages never shown have no line edits.
    QCOMPARE(dialog.findChildren<CValidateLineEdit *>().size(),
             7 + 1 + 2); // Device line edits, Privacy's one, Sync's two
}

void TestSettingDialog::setAllStatic()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    // Fills the fields from the map that initSettingsMap has just filled with defaults.
    dialog.loadSettingsMap();
    dialog.setting("max_mtu")->setValue(QString("0100"));
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);
    QSignalSpy dynamicUpdated(&dialog, &CSettingDialog::dynamicSettingsUpdated);
    QSignalSpy pair(&dialog, &CSettingDialog::sig_isPairEnable);
    QSignalSpy automatic(&dialog, &CSettingDialog::sig_openAutomaticConnect);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    // On the Device page the button reads Set All Static, so only the static signal and the
    // pairing signal fire, and the dialog is accepted.
    QTest::mouseClick(dialog.form()->btn_apply, Qt::LeftButton);
    QCOMPARE(staticUpdated.count(), 1);
    QCOMPARE(pair.count(), 1);
    // With the default pair flag, the pairing signal carries true.
    QCOMPARE(pair.first().first().toBool(), true);
    QCOMPARE(dynamicUpdated.count(), 0);
    QCOMPARE(automatic.count(), 0);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(map.value("max_mtu"), QVariant(QString("0100")));
}

void TestSettingDialog::applyAllDynamic()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    // Connection type 1 makes sig_openAutomaticConnect carry true below.
    dialog.setting("5_0_conn_type")->setValue(1u);
    // Applying the dynamic part never asks whether the dongle is busy.
    dialog.setBusyQuery([] { return true; });
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);
    QSignalSpy dynamicUpdated(&dialog, &CSettingDialog::dynamicSettingsUpdated);
    QSignalSpy automatic(&dialog, &CSettingDialog::sig_openAutomaticConnect);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    // Selecting the parent group turns the button into Apply All Dynamic without changing the
    // page.
    clickTree(dialog, "Dynamic Configuration");
    dialog.form()->btn_apply->click();
    QCOMPARE(dynamicUpdated.count(), 1);
    QCOMPARE(automatic.count(), 1);
    QCOMPARE(automatic.first().first().toBool(), true);
    QCOMPARE(staticUpdated.count(), 0);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(map.value("5_0_conn_type"), QVariant(1u));
}

void TestSettingDialog::setAllEmitsEverything()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.setBusyQuery([] { return false; });
    dialog.initSettingsMap();
    // Pair flag 0 turns up as "pair 0" in the recorded order.
    dialog.setting("pair_enable_flag")->setValue(0u);
    QStringList order;
    // The lambdas run on emission in the test's thread, so order lists the signals in the order
    // they were emitted.
    connect(&dialog, &CSettingDialog::staticSettingsUpdated, [&] { order << "static"; });
    connect(&dialog, &CSettingDialog::dynamicSettingsUpdated, [&] { order << "dynamic"; });
    connect(&dialog, &CSettingDialog::sig_openAutomaticConnect,
            [&](bool on) { order << QString("automatic %1").arg(on); });
    connect(&dialog, &CSettingDialog::sig_isPairEnable, [&](bool on) { order << QString("pair %1").arg(on); });
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    QTest::mouseClick(dialog.form()->pb_setAll, Qt::LeftButton);
    // Static first, then dynamic, then automatic connect, then pairing. Automatic carries false
    // with the connection type left at its default.
    QCOMPARE(order, QStringList({"static", "dynamic", "automatic 0", "pair 0"}));
    QCOMPARE(accepted.count(), 1);
    // Every key the shipped description defines is written to the map.
    QCOMPARE(map.size(), 67);
    QCOMPARE(map.value("pair_enable_flag"), QVariant(0u));
}

void TestSettingDialog::busyRefusal_data()
{
    // setAll picks Set All over the page's set button. throughWidget leaves the busy query unset,
    // so the dongle widget's isBusy is all the dialog has to ask.
    QTest::addColumn<bool>("setAll");
    QTest::addColumn<bool>("throughWidget");

    QTest::newRow("Set All Static, callback") << false << false;
    QTest::newRow("Set All, callback") << true << false;
    QTest::newRow("Set All Static, dongle widget") << false << true;
    QTest::newRow("Set All, dongle widget") << true << true;
}

void TestSettingDialog::busyRefusal()
{
    QFETCH(bool, setAll);
    QFETCH(bool, throughWidget);

    QMap<QString, QVariant> map;
    BusyDongle dongle;
    dongle.busy = true;
    CSettingDialog dialog(m_log, &map, &dongle);
    if (!throughWidget)
        dialog.setBusyQuery([] { return true; });
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.setting("max_mtu")->setValue(QString("0100"));
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);
    QSignalSpy dynamicUpdated(&dialog, &CSettingDialog::dynamicSettingsUpdated);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    ModalAnswerer answerer;
    answerer.click("m_pbOk");
    if (setAll)
        dialog.on_pb_setAll_clicked();
    else
        dialog.on_btn_apply_clicked();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QString("error"));
    // The refusal box carries this fixed title and text, whichever path reports busy.
    QCOMPARE(answerer.seen().first().text, QString("cannot set params when air action is on"));
    QCOMPARE(staticUpdated.count(), 0);
    QCOMPARE(dynamicUpdated.count(), 0);
    QCOMPARE(accepted.count(), 0);
    // The values were written before the refusal.
    QCOMPARE(map.value("max_mtu"), QVariant(QString("0100")));

    // Both sources now say not busy, so the same action goes through, emits the static signal and
    // is accepted.
    dongle.busy = false;
    dialog.setBusyQuery([] { return false; });
    if (setAll)
        dialog.on_pb_setAll_clicked();
    else
        dialog.on_btn_apply_clicked();
    QCOMPARE(staticUpdated.count(), 1);
    QCOMPARE(accepted.count(), 1);
}

void TestSettingDialog::restorePageAndAll()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    const QMap<QString, QVariant> defaults = map;

    dialog.setting("identity_addr")->setValue(QString("c01122334455"));
    dialog.setting("identity_addr_type")->setValue(1u);
    dialog.setting("max_mtu")->setValue(QString("0100"));
    dialog.setting("5_0_scan_properties")->setValue(5u);

    // The current page is Device: the identity address and its type return to their defaults,
    // while max_mtu, which is on L2CAP, keeps its edit.
    dialog.on_pb_restoreCurrentPage_clicked();
    QCOMPARE(dialog.setting("identity_addr")->value(), defaults.value("identity_addr"));
    QCOMPARE(dialog.setting("identity_addr_type")->value(), QVariant(0u));
    QCOMPARE(dialog.setting("max_mtu")->value(), QVariant(QString("0100")));

    // Showing L2CAP builds its editor from the edited value.
    clickTree(dialog, "L2CAP Parameters");
    QCOMPARE(dialog.setting("max_mtu")->value(), QVariant(QString("0100")));
    dialog.form()->pb_restoreCurrentPage->click();
    // Restoring L2CAP resets max_mtu only; the Scan Parameters mask keeps its 5.
    QCOMPARE(dialog.setting("max_mtu")->value(), defaults.value("max_mtu"));
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(5u));

    dialog.setting("identity_addr")->setValue(QString("c01122334455"));
    // Restore All resets every setting, whether or not its page has been shown.
    dialog.form()->pb_restoreAll->click();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        QCOMPARE(dialog.setting(it.key())->value(), it.value());
    // Restoring never touches the dongle's map.
    QCOMPARE(map, defaults);
}

void TestSettingDialog::cancelWritesNothing()
{
    QMap<QString, QVariant> map;
    {
        CSettingDialog initial(m_log, &map, nullptr);
        QVERIFY(initial.loadSettingFile(SHIPPED));
        initial.initSettingsMap();
    }
    const QMap<QString, QVariant> before = map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    QVERIFY(dialog.loadSettingsMap());
    dialog.setting("max_mtu")->setValue(QString("0100"));
    // An address the rules refuse does not stop Cancel.
    dialog.setting("identity_addr")->setValue(QString("000000000000"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);
    // The edits are not set: Cancel asks first, and drops them when told to.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ModalAnswerer answerer;
    // Armed with the caption of the box button to click, since the box blocks until answered.
    answerer.click("Drop Edits");
    dialog.form()->btn_cancel->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QString("Edited Settings"));
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(staticUpdated.count(), 0);
    QCOMPARE(map, before);

    // The title bar's close button rejects as well, asking the same.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    answerer.click("Drop Edits");
    // The title bar's close button.
    dialog.m_tbClose->click();
    QVERIFY(answerer.waitUntilAnswered());
    // seen keeps every box answered so far, so this is the second one.
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(rejected.count(), 2);
    QCOMPARE(map, before);
}

void TestSettingDialog::loadSettingsMapTakesStoredValues()
{
    // As config.ini gives them back: numbers as text, some keys missing or null.
    QMap<QString, QVariant> map{{"max_mtu", QString("0100")},
                                {"5_0_scan_type", QString("1")},
                                {"identity_addr", QString("c01122334455")},
                                {"5_0_conn_properties", QString("5")},
                                {"device_name", QVariant()},
                                {"profile", QByteArray::fromHex("010407414243")}};
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    // Values given as text are turned into the types the fields hold.
    QVERIFY(dialog.loadSettingsMap());
    QCOMPARE(dialog.setting("identity_addr")->value(), QVariant(QString("c01122334455")));
    QCOMPARE(dialog.setting("max_mtu")->value(), QVariant(QString("0100")));
    // appearance is missing from the map, so it keeps its default 0000.
    QCOMPARE(dialog.setting("appearance")->value(), QVariant(QString("0000")));
    // A null stored value becomes an empty text.
    QCOMPARE(dialog.setting("device_name")->value(), QVariant(QString("")));
    // The text "5" becomes the unsigned number a mask setting holds.
    QCOMPARE(dialog.setting("5_0_conn_properties")->value(), QVariant(5u));

    clickTree(dialog, "Scan Parameters");
    // Read once its page has been built.
    QCOMPARE(dialog.setting("5_0_scan_type")->value(), QVariant(1u));
    clickTree(dialog, "Profile");
    QCOMPARE(dialog.setting("profile")->value().toByteArray(), QByteArray::fromHex("010407414243"));
    dialog.on_pb_restoreCurrentPage_clicked();
    // The profile list's default is the list last given to it.
    QCOMPARE(dialog.setting("profile")->value().toByteArray(), QByteArray::fromHex("010407414243"));
}

// What the map holds was stored (config.ini, the dongle's answers): "Set
// All Static" holds it to its field whether its page was opened or not,
// refuses it on its page, and writes back nothing changed unseen.
void TestSettingDialog::storedValuesHeldToTheirFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("opened");    // its page was shown before the set button is clicked
    QTest::addColumn<QString>("refusal"); // the box's text; none: set and written back as `written`
    QTest::addColumn<QVariant>("written");

    // 1 is below 27, so it is refused whether or not its page was opened.
    const QString tx = QStringLiteral("Suggested Maximum TX octets: \"1\" cannot be sent; enter a whole number "
                                      "from 27 to 251.");
    QTest::newRow("below its range, page never opened") << "sugg_max_tx_octet" << QVariant("0001") << false << tx
                                                        << QVariant();
    QTest::newRow("below its range, page opened") << "sugg_max_tx_octet" << QVariant("0001") << true << tx
                                                  << QVariant();
    // 0x1b = 27, the lowest value allowed, is written back unchanged.
    QTest::newRow("in range, page never opened")
        << "sugg_max_tx_octet" << QVariant("001b") << false << QString() << QVariant("001b");
    // Stored "50" has fewer digits than the field's width, and with its page never opened it is
    // refused as stored.
    QTest::newRow("short of its bytes, page never opened")
        << "max_mtu" << QVariant("50") << false
        << "Max MTU: \"50\" cannot be sent; enter a whole number from 65 to 512." << QVariant();
    // An editor shows it in full and writes it back in its own width.
    QTest::newRow("short of its bytes, page opened")
        << "max_mtu" << QVariant("50") << true << QString() << QVariant("0050");
    // A choice setting takes an unsigned number as stored and writes it back unchanged.
    QTest::newRow("a number as a choice's value")
        << "privacy_config" << QVariant(1u) << false << QString() << QVariant(1u);
    // 5 is neither of the choices 0 and 1.
    QTest::newRow("none of its choices, page never opened")
        << "privacy_config" << QVariant(5u) << false << "Privacy Config: \"5\" cannot be sent; enter one of 0, 1."
        << QVariant();
    // The first page is always built.
    QTest::newRow("appearance as the dongle reports it") << "appearance" << QVariant("0") << false << QString()
                                                         << QVariant("0000");
    QTest::newRow("appearance not hexadecimal")
        << "appearance" << QVariant("zz") << false
        << "Appearance: \"zz\" cannot be sent; enter \"0x\" and at most 4 hexadecimal digits." << QVariant();
    // A quoted value longer than 32 characters shows its first 32, then "... (40 characters)" with
    // its length.
    QTest::newRow("appearance longer than its editor")
        << "appearance" << QVariant(QString(40, QLatin1Char('1'))) << false
        << "Appearance: \"" + QString(32, QLatin1Char('1'))
               + "... (40 characters)\" cannot be sent; enter \"0x\" and at most 4 hexadecimal digits."
        << QVariant();
    // Stored "0" is shown as 0.00, below the 7.50 minimum.
    QTest::newRow("interval shown below its range")
        << "per_interval_min" << QVariant("0") << false
        << "Connection Interval Minimum(ms): \"0.00\" cannot be sent; enter a number from 7.50 to 4000.00 in "
           "steps of 1.25."
        << QVariant();
}

void TestSettingDialog::storedValuesHeldToTheirFields()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, opened);
    QFETCH(QString, refusal);
    QFETCH(QVariant, written);

    QMap<QString, QVariant> map;
    {
        // A defaults dialog, destroyed at the end of the block, fills the map; one value is then
        // replaced with the row's stored value.
        CSettingDialog defaults(m_log, &map, nullptr);
        QVERIFY(defaults.loadSettingFile(SHIPPED));
        defaults.initSettingsMap();
    }
    map.insert(key, stored);
    const QMap<QString, QVariant> before = map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    QVERIFY(dialog.loadSettingsMap());
    // Finds the title of the page that holds the key, as showPageOf does, to compare it with the
    // current page after a refusal.
    CSetting *node = dialog.setting(key);
    while (node && !qobject_cast<CSettingGroup *>(node))
        node = node->parentSetting();
    QVERIFY(node);
    const QString page = qobject_cast<CSettingGroup *>(node)->title();
    // Opening the page and then leaving it builds the editor without leaving it shown.
    if (opened) {
        clickTree(dialog, page);
        clickTree(dialog, "Device");
    }
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);

    if (refusal.isEmpty()) {
        QTest::mouseClick(dialog.form()->btn_apply, Qt::LeftButton);
        QCOMPARE(staticUpdated.count(), 1);
        QCOMPARE(map.value(key), written);
        return;
    }
    // Clicks the button, answers the box it raises with m_pbOk, and returns the title and text the
    // box showed.
    const ModalAnswerer::Seen box = ModalAnswerer::clickAnsweringBox(dialog.form()->btn_apply, "m_pbOk");
    QCOMPARE(box.title, QString("ERROR"));
    QCOMPARE(box.text, refusal);
    QCOMPARE(staticUpdated.count(), 0);
    QCOMPARE(map, before);
    // The setting's page is shown.
    QCOMPARE(dialog.currentSettingGroup()->title(), page);
}

void TestSettingDialog::scanPropertiesKeepActiveScanConsistent()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    clickTree(dialog, "Scan Parameters");
    // With the default mask 63 every bit is set, so the 1M interval is editable.
    QVERIFY(fieldEnabled(dialog, "5_0_scan_interval_1m"));

    // Clearing scanning on 1M also clears active scanning on 1M.
    maskCheckBox(dialog, "5_0_scan_properties", 0)->click();
    // 63 & ~5 = 58: clearing row 0 clears the 1 bit and, with it, the 4 bit of row 2.
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(63u & ~5u));
    QVERIFY(!maskCheckBox(dialog, "5_0_scan_properties", 2)->isChecked());
    QVERIFY(!fieldEnabled(dialog, "5_0_scan_interval_1m"));
    QVERIFY(!fieldEnabled(dialog, "5_0_scan_window_1m"));
    QVERIFY(fieldEnabled(dialog, "5_0_scan_interval_coded"));

    // Choosing active scanning on 1M chooses scanning on 1M too.
    maskCheckBox(dialog, "5_0_scan_properties", 2)->click();
    // Ticking row 2 sets the 4 bit and the 1 bit again, back to 63.
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(63u));
    QVERIFY(maskCheckBox(dialog, "5_0_scan_properties", 0)->isChecked());
    QVERIFY(fieldEnabled(dialog, "5_0_scan_window_1m"));

    // The same for the Coded PHY.
    maskCheckBox(dialog, "5_0_scan_properties", 1)->click();
    // 63 & ~10 = 53: clearing row 1 clears the 2 bit and, with it, the 8 bit of row 3.
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(63u & ~10u));
    QVERIFY(!fieldEnabled(dialog, "5_0_scan_window_coded"));
    QVERIFY(fieldEnabled(dialog, "5_0_scan_window_1m"));
    maskCheckBox(dialog, "5_0_scan_properties", 3)->click();
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(63u));
    QVERIFY(fieldEnabled(dialog, "5_0_scan_window_coded"));

    // Clearing only active scanning keeps scanning.
    maskCheckBox(dialog, "5_0_scan_properties", 2)->click();
    // 63 & ~4 = 59: clearing row 2 alone leaves the 1 bit, so the 1M window stays editable.
    QCOMPARE(dialog.setting("5_0_scan_properties")->value(), QVariant(63u & ~4u));
    QVERIFY(fieldEnabled(dialog, "5_0_scan_window_1m"));
}

void TestSettingDialog::connectPropertiesEnableTheirFields()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    clickTree(dialog, "Connection Parameters");

    const QStringList oneM{"5_0_conn_scan_interval_1m", "5_0_conn_scan_window_1m", "5_0_conn_interval_min_1m",
                           "5_0_conn_interval_max_1m", "5_0_conn_latency_1m",
                           "5_0_conn_supervision_timeout_1m", "5_0_conn_ce_1m"};
    const QStringList twoM{"5_0_conn_interval_min_2m", "5_0_conn_interval_max_2m", "5_0_conn_latency_2m",
                           "5_0_conn_supervision_timeout_2m", "5_0_conn_ce_2m"};
    const QStringList coded{"5_0_conn_scan_interval_coded", "5_0_conn_scan_window_coded",
                            "5_0_conn_interval_min_coded", "5_0_conn_interval_max_coded",
                            "5_0_conn_latency_coded", "5_0_conn_supervision_timeout_coded",
                            "5_0_conn_ce_coded"};
    // Enabled state of each key's editor, in the list's order, for comparison with the all-true
    // and all-false vectors below.
    auto states = [&](const QStringList &keys) {
        QVector<bool> result;
        for (const QString &key : keys)
            result << fieldEnabled(dialog, key);
        return result;
    };
    const QVector<bool> on7(7, true), off7(7, false), on5(5, true), off5(5, false);

    // The default mask 1 leaves only the 1M fields editable.
    QCOMPARE(states(oneM), on7);
    QCOMPARE(states(twoM), off5);
    QCOMPARE(states(coded), off7);

    // Row 1 adds the 2 bit, so the mask is 3 and the 2M fields become editable.
    maskCheckBox(dialog, "5_0_conn_properties", 1)->click();
    QCOMPARE(states(twoM), on5);
    // Row 2 adds the 4 bit, so the mask is 7 and the coded fields become editable.
    maskCheckBox(dialog, "5_0_conn_properties", 2)->click();
    QCOMPARE(states(coded), on7);
    // Row 1 again clears the 2 bit, leaving mask 5, the value checked at the end.
    maskCheckBox(dialog, "5_0_conn_properties", 1)->click();
    QCOMPARE(states(twoM), off5);
    QCOMPARE(states(oneM), on7);
    QCOMPARE(states(coded), on7);
    QCOMPARE(dialog.setting("5_0_conn_properties")->value(), QVariant(5u));
}

void TestSettingDialog::connectTypeMakesTimeoutEditable()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    clickTree(dialog, "Connection Parameters");
    auto *timeout = qobject_cast<CLineEditSetting *>(dialog.setting("5_0_conn_timeout"));
    // The editor is switched off before each change, so the checks show that setting the
    // connection type, to 1 or to 0, switches it on again.
    timeout->setEditable(false);
    dialog.setting("5_0_conn_type")->setValue(1u);
    QVERIFY(timeout->lineEdit()->isEnabled());
    timeout->setEditable(false);
    dialog.setting("5_0_conn_type")->setValue(0u);
    QVERIFY(timeout->lineEdit()->isEnabled());
}

void TestSettingDialog::keysSetOnlyOnTheSetButton_data()
{
    // What has the focus, the key, and what the dialog does: "nothing",
    // "sets" (the page's set button), "sets all", "closes", "restores" (the
    // edited device name goes back to its default).
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    // Enter in a field ends the edit; it does not press the default set button.
    QTest::newRow("Enter in a field") << "device_name" << int(Qt::Key_Return) << "nothing";
    QTest::newRow("key pad Enter in a field") << "device_name" << int(Qt::Key_Enter) << "nothing";
    QTest::newRow("Enter in the list of pages") << "catalogTreeWidget" << int(Qt::Key_Return) << "nothing";
    QTest::newRow("Escape in a field") << "device_name" << int(Qt::Key_Escape) << "closes";
    QTest::newRow("Escape in the list of pages") << "catalogTreeWidget" << int(Qt::Key_Escape) << "closes";
    // On each button, Enter, key pad Enter and Space press that button, while Escape closes the
    // dialog whichever button has the focus.
    const QList<QPair<QString, QString>> buttons{{"btn_apply", "sets"},
                                                 {"pb_setAll", "sets all"},
                                                 {"btn_cancel", "closes"},
                                                 {"pb_restoreAll", "restores"},
                                                 {"pb_restoreCurrentPage", "restores"}};
    for (const auto &button : buttons) {
        const QByteArray name = button.first.toLatin1();
        QTest::newRow(("Enter on " + name).constData()) << button.first << int(Qt::Key_Return) << button.second;
        QTest::newRow(("key pad Enter on " + name).constData()) << button.first << int(Qt::Key_Enter) << button.second;
        QTest::newRow(("Space on " + name).constData()) << button.first << int(Qt::Key_Space) << button.second;
        QTest::newRow(("Escape on " + name).constData()) << button.first << int(Qt::Key_Escape) << "closes";
    }
}

// Keys given to what has the focus in the shown dialog: Enter or Space on a
// button presses that button; Enter in a field or the list of pages only ends
// the edit; Escape closes as Cancel does (nothing is edited here).
void TestSettingDialog::keysSetOnlyOnTheSetButton()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *name = qobject_cast<CLineEditSetting *>(dialog.setting("device_name"));
    const QVariant defaultName = name->value();
    // Only the restore rows edit the name. Every other row, Escape included, therefore closes
    // without the edited-settings question.
    if (outcome == QLatin1String("restores")) {
        name->lineEdit()->setText(QStringLiteral("Edited"));
        QVERIFY(name->value() != defaultName);
    }
    // focused is either a child's object name or a setting key; for a key, its page is shown and
    // its editor takes the focus.
    QWidget *target = dialog.findChild<QWidget *>(focused);
    if (!target) {
        showPageOf(dialog, focused);
        target = qobject_cast<CLineEditSetting *>(dialog.setting(focused))->lineEdit();
    }
    target->setFocus(Qt::TabFocusReason);
    // Focus arrives through the event loop, so the test waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QSignalSpy staticUpdated(&dialog, &CSettingDialog::staticSettingsUpdated);
    QSignalSpy dynamicUpdated(&dialog, &CSettingDialog::dynamicSettingsUpdated);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    // Key_Enter is sent with the keypad modifier, as the key pad delivers it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    const bool sets = outcome.startsWith(QLatin1String("sets"));
    QCOMPARE(staticUpdated.count(), sets ? 1 : 0);
    QCOMPARE(dynamicUpdated.count(), outcome == QLatin1String("sets all") ? 1 : 0);
    QCOMPARE(accepted.count(), sets ? 1 : 0);
    QCOMPARE(rejected.count(), outcome == QLatin1String("closes") ? 1 : 0);
    // The dialog stays open only when nothing happens or a restore button was pressed.
    QCOMPARE(dialog.isVisible(), outcome == QLatin1String("nothing") || outcome == QLatin1String("restores"));
    if (outcome == QLatin1String("restores"))
        QCOMPARE(name->value(), defaultName);
}

void TestSettingDialog::maskComboAnswersClicks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("onArrow");
    // Six mask settings, each clicked on its text, and one of them also clicked on its arrow.
    for (const char *key : {"tx_pref_phy", "rx_pref_phy", "5_0_scan_properties", "5_0_conn_properties",
                            "initial_key_distribution", "response_key_distribution"})
        QTest::newRow(key) << QString::fromLatin1(key) << false;
    QTest::newRow("5_0_scan_properties, arrow") << QStringLiteral("5_0_scan_properties") << true;
}

// Clicked as a user clicks it, on its text or its arrow: the list opens and
// stays open for ticking, and the next click closes it.
void TestSettingDialog::maskComboAnswersClicks()
{
    QFETCH(QString, key);
    QFETCH(bool, onArrow);
    // The dialog at its full size: on a screen as low as the test's own, a
    // list taller than the room below and above its box opens over the pointer.
    ScreenSize screen(ScreenSize::roomy());
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    showPageOf(dialog, key);
    auto *item = qobject_cast<CComboBoxWithCheckBoxSetting *>(dialog.setting(key));
    CComboBoxWithCheckBox *combo = item->comboBox();
    QVERIFY(combo->isVisible());
    // The page just shown is laid out from the event loop.
    QTest::qWait(50);
    // Either the arrow's centre or the centre of the combo's line edit, in combo coordinates.
    const QPoint where = onArrow ? arrowOf(combo) : combo->lineEdit()->geometry().center();

    // Two rounds, because the list must open again after a click has closed it.
    for (int round = 0; round < 2; ++round) {
        mouseAt(QTest::MousePress, combo, where);
        mouseAt(QTest::MouseRelease, combo, where);
        // Checked right after the release and again 100 ms later, so a close that comes late from
        // the event loop is caught too.
        QVERIFY2(combo->view()->isVisible(), "the release closed the list");
        QTest::qWait(100);
        QVERIFY(combo->view()->isVisible());

        // A click on a box, or anywhere else on its row, ticks it and leaves the list open.
        QCheckBox *first = maskCheckBox(dialog, key, 0);
        // x = 8 is near the row's left edge and width - 4 near its right edge, so both a click on
        // the box and a click elsewhere on the row are tried.
        for (const QPoint &onRow : {QPoint(8, first->height() / 2), QPoint(first->width() - 4, first->height() / 2)}) {
            const bool wasChecked = first->isChecked();
            clickAt(first, onRow);
            QCOMPARE(first->isChecked(), !wasChecked);
            // For each of these settings, the check box on row 0 holds the value's 1 bit, so the
            // value follows the tick.
            QCOMPARE((item->value().toUInt() & 1u) != 0, !wasChecked);
            QVERIFY(combo->view()->isVisible());
        }

        // A click on the combo at the same point closes the list; QTRY allows the close to come
        // from the event loop.
        clickAt(combo, where);
        QTRY_VERIFY(!combo->view()->isVisible());
    }
}

void TestSettingDialog::maskComboAnswersKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    // Each of these keys must open the list of the focused combo.
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestSettingDialog::maskComboAnswersKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.show();
    dialog.activateWindow();
    // Key presses reach only the focus of the active window, so the test waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    showPageOf(dialog, "5_0_scan_properties");
    QTest::qWait(50);
    CComboBoxWithCheckBox *combo =
        qobject_cast<CComboBoxWithCheckBoxSetting *>(dialog.setting("5_0_scan_properties"))->comboBox();
    combo->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(combo->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(combo->view()->isVisible());
    // Escape goes to the popup, which now holds keyboard input, and closes the list.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!combo->view()->isVisible());
    // Opened by a click after the keys, the list still opens at once.
    clickAt(combo, combo->lineEdit()->geometry().center());
    QVERIFY(combo->view()->isVisible());
}

void TestSettingDialog::missingGroupsAreLogged()
{
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    // Before any description is loaded there is no current group, so restoring logs instead.
    dialog.on_pb_restoreCurrentPage_clicked();
    // The description has no leaf group: loading still returns true, but no page is shown.
    QVERIFY(dialog.loadSettingFile(QFINDTESTDATA("data/settings/no_leaf_group.xml")));
    QTreeWidgetItem stray(QStringList{"Stray"});
    // An item that is not part of the tree maps to no group.
    dialog.onCatalogItemClicked(&stray, 0);
    // One line per call, in call order.
    QCOMPARE(m_lines,
             QStringList({"1:CSettingDialog::on_btn_default_pressed:m_currentSettingGroup is null.",
                          "1:CSettingDialog::showFirstSettingGroup: can't find the first leaf setting group.",
                          "1:CSettingDialog::onCatalogItemClicked:SettingGroup is null."}));
    QVERIFY(!dialog.currentSettingGroup());
}

// Saves a picture of the dialog for a look at its layout; runs only when asked.
void TestSettingDialog::screenshot()
{
    // Pictures are saved only when this folder is named; otherwise the test is skipped.
    const QString folder = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set VANTORA_SCREENSHOT_DIR to save pictures of the dialog");
    // Applies the program's flat style sheet to the whole application so the pictures show it.
    qApp->setStyleSheet(flatStyleSheet());
    QMap<QString, QVariant> map;
    CSettingDialog dialog(m_log, &map, nullptr);
    QVERIFY(dialog.loadSettingFile(SHIPPED));
    dialog.initSettingsMap();
    dialog.loadSettingsMap();
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Expanding the tree shows every page's entry in the pictures.
    dialog.form()->catalogTreeWidget->expandAll();
    // The waits give pending layout and painting time to finish before each grab.
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(folder + "/settings-device.png"));
    clickTree(dialog, "Connection Parameters");
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(folder + "/settings-connection.png"));
    // Every other page, for a look at each kind of editor.
    const QStringList pages{"Privacy", "Local Irk Set", "Preferred PHY Set", "RF Path Compensation Set",
                            "L2CAP Parameters", "Data Length Set", "Profile", "Security Pair",
                            "Scan Parameters", "Security Parameters", "Sync Parameters"};
    for (const QString &page : pages) {
        clickTree(dialog, page);
        QTest::qWait(100);
        // Title to file name: "Local Irk Set" becomes settings-local-irk-set.png.
        const QString name = page.toLower().replace(' ', '-');
        QVERIFY(dialog.grab().save(folder + "/settings-" + name + ".png"));
    }
    // A value typed and not set, and the question on closing with it.
    clickTree(dialog, "Device");
    qobject_cast<CLineEditSetting *>(dialog.setting("device_name"))->lineEdit()->setText("Zed");
    QTest::qWait(100);
    QVERIFY(dialog.grab().save(folder + "/settings-edited.png"));
    ModalAnswerer answerer;
    // A custom answer: the box is captured first, and then its m_pbAnswer2 button is clicked.
    answerer.answerWith([&folder](QWidget *box) {
        box->grab().save(folder + "/settings-edited-question.png");
        box->findChild<QPushButton *>("m_pbAnswer2")->click();
    });
    dialog.form()->btn_cancel->click();
    QVERIFY(answerer.waitUntilAnswered());
    // An optional wait, in milliseconds, keeps the dialog on screen afterwards.
    if (qEnvironmentVariableIsSet("VANTORA_SCREENSHOT_WAIT"))
        QTest::qWait(qEnvironmentVariableIntValue("VANTORA_SCREENSHOT_WAIT"));
}

// Creates the application and runs the slots; the moc include is needed because both Q_OBJECT
// classes are defined in this file.
QTEST_MAIN(TestSettingDialog)
#include "tst_settingdialog.moc"
