/*
 * Tests the command forms built from the CCfgFileParse catalogue: field forms (CmsgField), the add
 * and edit dialog (CStandardMsgDlg) and command widgets (CCommandUiWidget). They check what each
 * form shows, the values it collects, the frames it sends and how it shows answers. Helpers in the
 * anonymous namespace find editors by the text of the label beside them, either in grid layouts or
 * in the VLayout rows of a command form, and turn a collected hex string into wire byte order.
 * initTestCase adds two test-only forms to the catalogue and routes every logged line into
 * m_lines, which init empties before each test. Each test arms a ModalAnswerer before the call
 * that opens a modal, because exec() blocks until the modal closes. The last group opens a CMsg
 * link to a SimulatedDongle and compares the frames the dongle receives.
 */
#include "capturelogger.h"
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "ccommanduiwidget.h"
#include "cmsg.h"
#include "cmsgfield.h"
#include "cstandardmsgdlg.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "diagramwidget.h"
#include "framebuilder.h"
#include "heardtimer.h"
#include "logger.h"
#include "logmanager.h"
#include "modalanswerer.h"
#include "sigwidget.h"
#include "simbehaviour_forms.h"
#include "simulateddongle.h"
#include "uplinkmsghalftablemodel.h"
#include "uplinkmsgtablemodel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Forms kept in the catalogue only for this test: cases the shipped forms do not have.
void addTestForms()
{
    // The catalogue is a process-wide instance, so forms appended here stay visible to every later
    // test and to every form that looks up its command by name.
    auto *catalogue = CCfgFileParse::instance();
    // The enum values 1, 10 and 26 are picked so that a value's hex text differs from its decimal
    // text. For example, 10 becomes "a" and 26 becomes "1a", which the hexadecimal-choice tests
    // rely on.
    UiComponentFields wide;
    wide.name = QStringLiteral("Test Wide Choice");
    UiFieldInfo choice;
    choice.key = QStringLiteral("choice");
    choice.title = QStringLiteral("Choice");
    choice.type = QStringLiteral("enum");
    // Field forms and command forms read this "0" differently: the command form opens on the first
    // entry, "value 1", as formChoiceIsHexadecimal shows.
    choice.defaultValue = QStringLiteral("0");
    // Each entry is registered three ways: elemList gives the combo's item order, and the two maps
    // translate between value and description in each direction.
    for (quint64 value : {quint64(1), quint64(10), quint64(26)}) {
        UiElemInfo elem;
        elem.value = value;
        elem.valueDesc = QStringLiteral("value %1").arg(value);
        choice.elemList.append(elem);
        choice.valueDescMap.insert(value, elem.valueDesc);
        choice.descValueMap.insert(elem.valueDesc, value);
    }
    wide.fields.append(choice);
    catalogue->m_downlinkNameToUiVec.append(wide);

    // Two hex line edits whose maximum lengths sit one apart. longFieldsGetTextEdits expects a
    // line edit for 50 and a text edit for 51, so the editor choice switches between them.
    UiComponentFields lengths;
    lengths.name = QStringLiteral("Test Lengths");
    for (const QString &maxLength : {QStringLiteral("50"), QStringLiteral("51")}) {
        UiFieldInfo field;
        // The keys come out as len_50 and len_51; the titles come out as "Length 50" and "Length
        // 51".
        field.key = QStringLiteral("len_") + maxLength;
        field.title = QStringLiteral("Length ") + maxLength;
        field.type = QStringLiteral("lineEdit");
        field.subType = QStringLiteral("hex");
        field.maxLength = maxLength;
        lengths.fields.append(field);
    }
    catalogue->m_downlinkNameToUiVec.append(lengths);
}

// Returns the widget at a grid cell, or null when the cell is empty or holds a nested layout
// rather than a widget.
QWidget *cell(QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// A list form's table sits at the top-left cell of its grid. dynamic_cast yields null if that cell
// holds any other widget, for example after another form rebuilt the grid.
QTableWidget *listTable(QGridLayout *grid)
{
    return dynamic_cast<QTableWidget *>(cell(grid, 0, 0));
}

// The dialog a list's add button opens, wired to append its row to the list.
CStandardMsgDlg *addRowDialog(LogManager *log, const QString &command, CmsgField *list, QWidget *parent)
{
    // The dialog is parented to the given widget, and its OK signal is connected before
    // buildSubFieldForm builds the sub-field editors. Clicking OK therefore hands the entered row
    // to the list's on_addElemToTableWidget.
    auto *dialog = new CStandardMsgDlg(log, QStringLiteral("Add Attribute"), command, parent);
    QObject::connect(dialog, &CStandardMsgDlg::sig_standardOKClicked, list, &CmsgField::on_addElemToTableWidget);
    dialog->buildSubFieldForm();
    return dialog;
}

// Fills one row from column 0 onward, one item per text. The table takes ownership of each new
// item, and columns past the end of the list keep whatever they held.
void setRowTexts(QTableWidget *table, int row, const QStringList &texts)
{
    for (int c = 0; c < texts.size(); ++c)
        table->setItem(row, c, new QTableWidgetItem(texts.at(c)));
}

// A field value's bytes in the order they go on the wire: its digit pairs, last first.
QByteArray wireBytes(const QString &value)
{
    // Walks two hex digits at a time from the end of the string. For example, "00010001" gives the
    // pairs 01, 00, 01, 00, that is, bytes 01 00 01 00. With an odd length the first digit is
    // never read, and a pair that is not hex becomes byte 0.
    QByteArray wire;
    for (int i = value.size() - 2; i >= 0; i -= 2)
        wire.append(char(value.mid(i, 2).toUInt(nullptr, 16)));
    return wire;
}

QStringList rowTexts(QTableWidget *table, int row)
{
    // A missing cell counts as an empty string, so the list has exactly columnCount entries and
    // compares cleanly with expected rows.
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

// The editor beside the label with this text in a dialog's or form's grid.
template <typename Editor>
Editor *editorFor(QWidget *root, const QString &title)
{
    // Searches every grid layout beneath root, nested ones included, for a label in column 0 whose
    // text matches. It returns the column 1 widget of the first match. It returns null when no
    // label matches or when that widget is not an Editor.
    for (QGridLayout *grid : root->findChildren<QGridLayout *>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            auto *label = qobject_cast<QLabel *>(cell(grid, r, 0));
            if (label && label->text() == title)
                return qobject_cast<Editor *>(cell(grid, r, 1));
        }
    }
    return nullptr;
}

// Rows of a command form: each row's widgets in order (layouts of check boxes count as one null entry).
QList<QList<QWidget *>> formRows(CCommandUiWidget &form)
{
    // A command form keeps its rows as layouts inside the QVBoxLayout named "VLayout". Each row
    // contributes its items' widgets in order. A nested layout, such as a group of check boxes,
    // shows up as a null entry, and a form without VLayout yields no rows.
    QList<QList<QWidget *>> rows;
    auto *vlayout = form.findChild<QVBoxLayout *>(QStringLiteral("VLayout"));
    for (int r = 0; vlayout && r < vlayout->count(); ++r) {
        QList<QWidget *> row;
        QLayout *layout = vlayout->itemAt(r)->layout();
        for (int i = 0; layout && i < layout->count(); ++i)
            row << layout->itemAt(i)->widget();
        rows << row;
    }
    return rows;
}

// Returns the item right after the first label with this text. For a check box group that item is
// a layout, so the result is null; formCheckBoxes covers that case.
QWidget *formEditor(CCommandUiWidget &form, const QString &title)
{
    for (const QList<QWidget *> &row : formRows(form)) {
        for (int i = 0; i + 1 < row.size(); ++i) {
            auto *label = qobject_cast<QLabel *>(row.at(i));
            if (label && label->text() == title)
                return row.at(i + 1);
        }
    }
    return nullptr;
}

// Matches only a label whose next item is a nested layout, then returns that layout's check boxes
// in layout order. It gives an empty list when no such label exists.
QList<QCheckBox *> formCheckBoxes(CCommandUiWidget &form, const QString &title)
{
    auto *vlayout = form.findChild<QVBoxLayout *>(QStringLiteral("VLayout"));
    for (int r = 0; r < vlayout->count(); ++r) {
        QLayout *row = vlayout->itemAt(r)->layout();
        for (int i = 0; i + 1 < row->count(); ++i) {
            auto *label = qobject_cast<QLabel *>(row->itemAt(i)->widget());
            if (label && label->text() == title && row->itemAt(i + 1)->layout()) {
                QList<QCheckBox *> boxes;
                QLayout *inner = row->itemAt(i + 1)->layout();
                for (int n = 0; n < inner->count(); ++n)
                    boxes << qobject_cast<QCheckBox *>(inner->itemAt(n)->widget());
                return boxes;
            }
        }
    }
    return {};
}

// Gives the field descriptions of the first catalogue component with this name, in the form initUi
// takes, or an empty vector when the name is unknown.
QVector<UiFieldInfo> formFields(const QString &name)
{
    for (const UiComponentFields &component : CCfgFileParse::instance()->m_downlinkNameToUiVec) {
        if (component.name == name)
            return component.fields;
    }
    return {};
}

// Collects the table views placed directly in the form's rows, in row order. The bit-table tests
// then index them, with the first being transmission and the second reception.
QList<QTableView *> formTables(CCommandUiWidget &form)
{
    QList<QTableView *> tables;
    for (const QList<QWidget *> &row : formRows(form)) {
        for (QWidget *widget : row) {
            if (auto *view = qobject_cast<QTableView *>(widget))
                tables << view;
        }
    }
    return tables;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init before each one. A slot with
// a _data twin runs once per row its twin adds.
class TestCommandForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // CmsgField
    void fieldEditorsByType();
    void securityLevelIsCollectedByValue();
    void choiceDefaults_data();
    void choiceDefaults();
    void choiceValuesAreHexadecimalText();
    void longFieldsGetTextEdits();
    void readMultipleListValue();
    void reliableWritesDefaultValueIsOneByte();
    void listValueOfSeveralRows();
    void addAppendsEditRewritesCancelLeaves();
    void editWritesOverTheDoubleClickedRow();
    void mouseDoubleClickEditsThatRow();
    void addedRowReachesTheListValue();
    void removeWithoutCurrentRowRemovesNothing();
    void checkSubFieldEmitsPerList();
    void unknownCommandLogsAndYieldsNothing();
    void setFieldValuesWritesEditors();
    void rebuildClearsSharedGrid();
    void listOperationsAfterAnotherFormClearedTheGrid();

    // CStandardMsgDlg
    void dialogOkEmitsThenDeletes();
    void dialogCancelAndCloseEmitNothing();
    void dialogWithoutDescriptionIsEmpty();

    // CCommandUiWidget
    void formHeaderAndFolding();
    void editorRowsTwoPerRow();
    void bitTablesRows();
    void phyUpdateMaskCollects();
    void formChoiceIsHexadecimal();
    void readOnlyFormShowsNothingUntilAnswered();
    void answersFillFields();
    void answerOfWrongSizeStopsUpdate();
    void bitTableAnswerSetsIcons();
    void timeoutEndsRenegotiation();

    // Through the real link and the simulated dongle
    void connectionParameterRequestOnTheWire();
    void connectionParameterRuleRefuses_data();
    void connectionParameterRuleRefuses();
    void failedSendDoesNotAnimate();
    void readOnlyFormSendsConnectionIndexAndShowsAnswer();
    void listFormsAsTheyOpenOnTheWire_data();
    void listFormsAsTheyOpenOnTheWire();

private:
    // Filled by CaptureLogger with lines of the form level|message, for example "1|find element
    // from m_downlinkNameToUiVec failed.", which tests match exactly or filter.
    QStringList m_lines;
    // Created in initTestCase and deleted in cleanupTestCase, so every form in every test shares
    // it.
    LogManager *m_log = nullptr;
};

void TestCommandForms::initTestCase()
{
    // One LogManager serves all tests; each form built below logs through it into m_lines.
    m_log = new LogManager(QStringLiteral("forms-test"));
    // Every line the forms log, whatever its level.
    m_log->addLogger(new CaptureLogger(&m_lines, LogLevel::Dongle, QStringLiteral("|")));
    // Runs once, before any test, so the two test forms can be found by name through both
    // formFields and the forms' own catalogue lookups.
    addTestForms();
}

void TestCommandForms::init()
{
    // Clearing here makes each test's log assertions count only its own lines.
    // unknownCommandLogsAndYieldsNothing, for example, expects exactly three lookup failures.
    m_lines.clear();
}

void TestCommandForms::cleanupTestCase()
{
    delete m_log;
}

void TestCommandForms::fieldEditorsByType()
{
    // buildForm(false) lays the fields out in the form's own grid as label and editor pairs, one
    // field per row.
    CmsgField form(m_log, QStringLiteral("Write Characteristic Value"));
    form.buildForm(false);
    auto *grid = form.findChild<QGridLayout *>();
    QVERIFY(grid);

    QCOMPARE(qobject_cast<QLabel *>(cell(grid, 0, 0))->text(), QStringLiteral("Attribute Handle"));
    auto *handle = qobject_cast<CValidateLineEdit *>(cell(grid, 0, 1));
    QVERIFY(handle);
    QCOMPARE(handle->getSubType(), QStringLiteral("hex"));
    QCOMPARE(handle->text(), QStringLiteral("0x0001"));
    // Six characters fit the "0x" prefix plus the four hex digits of the handle.
    QCOMPARE(handle->maxLength(), 6);

    QCOMPARE(qobject_cast<QLabel *>(cell(grid, 1, 0))->text(), QStringLiteral("Value"));
    QVERIFY(qobject_cast<CValidateTextEdit *>(cell(grid, 1, 1)));
    // The command has exactly two fields, so the third row is empty.
    QVERIFY(!cell(grid, 2, 0));

    // Collected values drop the "0x" prefix that the editor shows, so the handle "0x0001" comes
    // out as "0001".
    const QMap<QString, QVariant> values = form.getFieldValues(false);
    QCOMPARE(values.value("attrible_handle").toString(), QStringLiteral("0001"));
    QCOMPARE(values.value("value").toString(), QStringLiteral("0000"));
}

void TestCommandForms::securityLevelIsCollectedByValue()
{
    // Register PSM mixes an int line edit with a security-level combo and a boolean choice.
    CmsgField form(m_log, QStringLiteral("Register PSM"));
    form.buildForm(false);
    auto *grid = form.findChild<QGridLayout *>();

    auto *psm = qobject_cast<CValidateLineEdit *>(cell(grid, 0, 1));
    QVERIFY(psm);
    QCOMPARE(psm->getSubType(), QStringLiteral("int"));
    QCOMPARE(psm->text(), QStringLiteral("1"));

    auto *level = qobject_cast<QComboBox *>(cell(grid, 1, 1));
    QVERIFY(level);
    QCOMPARE(level->count(), 4);
    QCOMPARE(level->itemText(0), QStringLiteral("GAP_SEC_LVL_NO_SECURITY"));
    QCOMPARE(level->itemText(3), QStringLiteral("GAP_SEC_LVL_SC_ENC_AUTH"));
    QCOMPARE(level->currentIndex(), 0);

    // The combo is set by its text, but the value collected is the entry's value: the fourth entry
    // gives "3", not its name.
    level->setCurrentText(QStringLiteral("GAP_SEC_LVL_SC_ENC_AUTH"));
    const QMap<QString, QVariant> values = form.getFieldValues(false);
    QCOMPARE(values.value("sec_level").toString(), QStringLiteral("3"));
    QCOMPARE(values.value("use_mks").toString(), QStringLiteral("0"));
    // The int field shows decimal "1" but is collected as two hex digits, "01".
    QCOMPARE(values.value("ls_psm").toString(), QStringLiteral("01"));
}

void TestCommandForms::choiceDefaults_data()
{
    // Each row names the form kind, the command, the field's label and the text its combo should
    // open on.
    QTest::addColumn<bool>("commandForm");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // A field form reads the default as a value, a command form as a position.
    QTest::newRow("field form, value 2") << false << "CIS Parameter Get" << "PHY M2S" << "LE 2M";
    QTest::newRow("field form, value 1") << false << "Slave BIG Parameter Get" << "PHY" << "LE 1M";
    // This row and its command-form twin both open on "S=2(without change)".
    QTest::newRow("field form, value without entry") << false << "PHY Update" << "Specify options for PHYs"
                                                     << "S=2(without change)";
    QTest::newRow("command form, position 2") << true << "CIS Parameter Get" << "PHY M2S" << "LE Coded";
    QTest::newRow("command form, position 1") << true << "Slave BIG Parameter Get" << "PHY" << "LE 2M";
    QTest::newRow("command form, position 0") << true << "PHY Update" << "Specify options for PHYs"
                                              << "S=2(without change)";
}

// Both a CmsgField and a CCommandUiWidget are constructed for every row, but only the kind the row
// selects is built. The combo is then found through the grid or through the VLayout rows to match.
void TestCommandForms::choiceDefaults()
{
    QFETCH(bool, commandForm);
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QComboBox *combo = nullptr;
    // The command widget keeps this timer's address, so the timer has to outlive the form. It is
    // declared first, so it is destroyed last.
    HeardTimer timer(nullptr);
    CmsgField field(m_log, command);
    // Built with no link and no diagram: these tests only read the layout, so nothing is sent.
    CCommandUiWidget form(nullptr, m_log, nullptr, command, &timer, true, 0, true);
    if (commandForm) {
        form.initUi(formFields(command));
        combo = qobject_cast<QComboBox *>(formEditor(form, title));
    } else {
        field.buildForm(false);
        combo = editorFor<QComboBox>(&field, title);
    }
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), shown);
}

void TestCommandForms::choiceValuesAreHexadecimalText()
{
    // The field form's combo sits beside its label in grid row 0.
    CmsgField form(m_log, QStringLiteral("Test Wide Choice"));
    form.buildForm(false);
    auto *combo = qobject_cast<QComboBox *>(cell(form.findChild<QGridLayout *>(), 0, 1));
    QVERIFY(combo);
    combo->setCurrentText(QStringLiteral("value 10"));
    // A collected choice is the entry's value written as lowercase hex without padding: 10 gives
    // "a" and 26 gives "1a".
    QCOMPARE(form.getFieldValues(false).value("choice").toString(), QStringLiteral("a"));
    combo->setCurrentText(QStringLiteral("value 26"));
    QCOMPARE(form.getFieldValues(false).value("choice").toString(), QStringLiteral("1a"));
}

void TestCommandForms::longFieldsGetTextEdits()
{
    // Only the maximum length differs between the two fields, so the editor kind depends on that
    // length.
    CmsgField form(m_log, QStringLiteral("Test Lengths"));
    form.buildForm(false);
    auto *grid = form.findChild<QGridLayout *>();
    QVERIFY(qobject_cast<CValidateLineEdit *>(cell(grid, 0, 1)));
    QVERIFY(qobject_cast<CValidateTextEdit *>(cell(grid, 1, 1)));
}

void TestCommandForms::readMultipleListValue()
{
    CmsgField form(m_log, QStringLiteral("Read Multiple Characteristic Values"));
    // The spy is attached before buildForm so that it catches the emission made while the list
    // form is built.
    QSignalSpy contains(&form, &CmsgField::sig_containsSubField);
    form.buildForm(false);
    QCOMPARE(contains.count(), 1);

    // A list form's grid holds a table with one column per sub-field, preloaded with one default
    // row.
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Attribute Handle"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value Length"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(rowTexts(table, 0), QStringList({"0x0001", "1"}));
    // Cells cannot be edited in place, so rows change only through the add and edit dialogs. Whole
    // rows are selected.
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);

    const QMap<QString, QVariant> values = form.getFieldValues(false);
    // Read from its end two digits at a time, this is 01 00 01 00 on the wire.
    QCOMPARE(values.value("attrible_handle_info").toString(), QStringLiteral("00010001"));
    // The row count is collected as an integer QVariant, not as hex text like the other fields.
    QCOMPARE(values.value("handle_count").type(), QVariant::Int);
    QCOMPARE(values.value("handle_count").toInt(), 1);
}

void TestCommandForms::reliableWritesDefaultValueIsOneByte()
{
    // This list has three sub-fields per row: handle, offset and value.
    CmsgField form(m_log, QStringLiteral("Reliable Characteristic Value Writes"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    QVERIFY(table);
    // The catalogue's value 0 is shown as the byte it has always sent.
    QCOMPARE(rowTexts(table, 0), QStringList({"0x0001", "0x0000", "00"}));

    const QString value = form.getFieldValues(false).value("attrible_handle_list").toString();
    // An even length means wireBytes reads every digit of the value.
    QCOMPARE(value.size() % 2, 0);
    // Handle 0001, offset 0000, one value byte 00: 01 00 00 00 01 00 00 on the wire.
    QCOMPARE(value, QStringLiteral("00000100000001"));
    // Unlike the read-multiple list, this list collects no row count.
    QVERIFY(!form.getFieldValues(false).contains("handle_count"));
}

void TestCommandForms::listValueOfSeveralRows()
{
    CmsgField form(m_log, QStringLiteral("Reliable Characteristic Value Writes"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    // Growing the table to two rows keeps row 0, and both rows are then overwritten.
    table->setRowCount(2);
    setRowTexts(table, 0, {"0x0203", "0x0004", "aa:bb"});
    // The value "aa:bb" is written with a colon between bytes, while "0123" has none. The expected
    // wire bytes show both give a two-byte value with its length before it.
    setRowTexts(table, 1, {"0x0010", "0x0000", "0123"});
    const QString value = form.getFieldValues(false).value("attrible_handle_list").toString();
    // Wire order: row 0 = 03 02 | 04 00 | 02 00 aa bb, row 1 = 10 00 | 00 00 | 02 00 01 23.
    const QByteArray wire = wireBytes(value);
    QCOMPARE(wire.toHex(' '), QByteArray("03 02 04 00 02 00 aa bb 10 00 00 00 02 00 01 23"));
}

void TestCommandForms::addAppendsEditRewritesCancelLeaves()
{
    CmsgField form(m_log, QStringLiteral("Read Multiple Characteristic Values"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    // With row 0 current, the expectations below show the added row becoming current, at row 1.
    table->setCurrentCell(0, 0);

    // Follows the add path: the list's add slot runs, then a fresh dialog wired to the list opens,
    // and exec blocks until the answerer closes it. allAnswered confirms that the armed answer
    // actually ran.
    auto runAdd = [&](ModalAnswerer &answerer) {
        form.on_btnAddSubFieldClicked();
        auto *dialog = addRowDialog(m_log, QStringLiteral("Read Multiple Characteristic Values"), &form, &form);
        dialog->exec();
        QVERIFY(answerer.allAnswered());
    };

    {
        ModalAnswerer answerer;
        // Fills both sub-fields of the dialog and accepts it, which should append one row.
        answerer.answerWith([](QWidget *modal) {
            editorFor<CValidateLineEdit>(modal, "Attribute Handle")->setText("0x002a");
            editorFor<CValidateLineEdit>(modal, "Value Length")->setText("20");
            modal->findChild<QPushButton *>("pushButtonOK")->click();
        });
        runAdd(answerer);
    }
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(rowTexts(table, 0), QStringList({"0x0001", "1"}));
    QCOMPARE(rowTexts(table, 1), QStringList({"0x002a", "20"}));
    QCOMPARE(table->currentRow(), 1);
    // The collected row count follows the table, now 2.
    QCOMPARE(form.getFieldValues(false).value("handle_count").toInt(), 2);

    {
        // Typing a handle and then cancelling must leave the table as it was.
        ModalAnswerer answerer;
        answerer.answerWith([](QWidget *modal) {
            editorFor<CValidateLineEdit>(modal, "Attribute Handle")->setText("0x0099");
            modal->findChild<QPushButton *>("pushButtonCancel")->click();
        });
        runAdd(answerer);
    }
    {
        // Closing the dialog's window, rather than pressing a button, must not add a row either.
        ModalAnswerer answerer;
        answerer.click(ModalAnswerer::CloseButton);
        runAdd(answerer);
    }
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(rowTexts(table, 1), QStringList({"0x002a", "20"}));
}

void TestCommandForms::editWritesOverTheDoubleClickedRow()
{
    CmsgField form(m_log, QStringLiteral("Reliable Characteristic Value Writes"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    // The second row is inserted directly so that the edit target differs from the default row.
    table->insertRow(1);
    setRowTexts(table, 1, {"0x0005", "0x0000", "11:22"});
    table->setCurrentCell(1, 0);

    QString shownHandle;
    QString shownValue;
    QString title;
    ModalAnswerer answerer;
    // The answer records what the edit dialog shows before it changes the value, proving the
    // dialog opens filled from the edited row.
    answerer.answerWith([&](QWidget *modal) {
        title = ModalAnswerer::describe(modal).title;
        shownHandle = editorFor<CValidateLineEdit>(modal, "Attribute Handle")->text();
        auto *value = editorFor<CValidateTextEdit>(modal, "Value");
        shownValue = value->toPlainText();
        value->setPlainText("33:44:55");
        modal->findChild<QPushButton *>("pushButtonOK")->click();
    });
    // Calling the double-click slot directly opens the edit dialog for row 1, column 0. The slot
    // does not return until the dialog closes, so the answerer must already be armed.
    form.on_subFieldWidgetCellDoubleClicked(1, 0);
    QVERIFY(answerer.waitUntilAnswered());

    QCOMPARE(title, QStringLiteral("Edit Attribute"));
    QCOMPARE(shownHandle, QStringLiteral("0x0005"));
    QCOMPARE(shownValue, QStringLiteral("11:22"));
    QCOMPARE(table->rowCount(), 2);
    // Row 0 is untouched: the edit writes back over the row it was opened for, not as a new row.
    QCOMPARE(rowTexts(table, 0), QStringList({"0x0001", "0x0000", "00"}));
    QCOMPARE(rowTexts(table, 1), QStringList({"0x0005", "0x0000", "33:44:55"}));
}

void TestCommandForms::mouseDoubleClickEditsThatRow()
{
    CmsgField form(m_log, QStringLiteral("Reliable Characteristic Value Writes"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    table->insertRow(1);
    // Row 1's offset 0x0002 differs from row 0's 0x0000, so the offset the dialog shows tells
    // which row it was opened for.
    setRowTexts(table, 1, {"0x0005", "0x0002", "11:22"});
    // The form is shown and exposed so that visualRect and the simulated mouse events work on real
    // geometry.
    form.resize(400, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Row 1 is made current first. The click on row 0 then has to move the edit to the row under
    // the mouse.
    table->setCurrentCell(1, 0);

    QString shownOffset;
    ModalAnswerer answerer;
    answerer.answerWith([&](QWidget *modal) {
        shownOffset = editorFor<CValidateLineEdit>(modal, "Offset")->text();
        editorFor<CValidateLineEdit>(modal, "Offset")->setText("0x0007");
        // The description's "0" is half a byte, which OK would refuse.
        editorFor<CValidateTextEdit>(modal, "Value")->setPlainText("00");
        modal->findChild<QPushButton *>("pushButtonOK")->click();
    });
    // The target is the centre of row 0, column 1, in viewport coordinates, which is what QTest's
    // mouse functions expect for the viewport widget.
    const QPoint target = table->visualRect(table->model()->index(0, 1)).center();
    // A real double click is a click followed by the double-click event.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    QVERIFY(answerer.waitUntilAnswered());

    // The dialog shows row 0's offset, so the edit followed the clicked row rather than the row
    // that was current before.
    QCOMPARE(shownOffset, QStringLiteral("0x0000"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(rowTexts(table, 0), QStringList({"0x0001", "0x0007", "00"}));
    QCOMPARE(rowTexts(table, 1), QStringList({"0x0005", "0x0002", "11:22"}));
}

void TestCommandForms::addedRowReachesTheListValue()
{
    CmsgField form(m_log, QStringLiteral("Reliable Characteristic Value Writes"));
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    // Row 0 is made current before adding, as in addAppendsEditRewritesCancelLeaves.
    table->setCurrentCell(0, 0);

    form.on_btnAddSubFieldClicked();
    auto *dialog = addRowDialog(m_log, QStringLiteral("Reliable Characteristic Value Writes"), &form, &form);
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *modal) {
        editorFor<CValidateLineEdit>(modal, "Attribute Handle")->setText("0x0203");
        editorFor<CValidateLineEdit>(modal, "Offset")->setText("0x0004");
        editorFor<CValidateTextEdit>(modal, "Value")->setPlainText("aa:bb");
        modal->findChild<QPushButton *>("pushButtonOK")->click();
    });
    dialog->exec();
    QVERIFY(answerer.allAnswered());

    // After the add, the current cell is the new row's last column, as the checks on row 1 and
    // column 2 show.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(rowTexts(table, 1), QStringList({"0x0203", "0x0004", "aa:bb"}));
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->currentColumn(), 2);
    // The appended row's bytes follow the default row's, so rows go out in table order.
    const QString value = form.getFieldValues(false).value("attrible_handle_list").toString();
    const QByteArray wire = wireBytes(value);
    QCOMPARE(wire.toHex(' '), QByteArray("01 00 00 00 01 00 00 03 02 04 00 02 00 aa bb"));
}

void TestCommandForms::removeWithoutCurrentRowRemovesNothing()
{
    CmsgField form(m_log, QStringLiteral("Read Multiple Characteristic Values"));
    // Called before buildForm, when there is no table yet; the call must simply do nothing.
    form.removeCurrentSubFieldRow(); // no table yet
    form.buildForm(false);
    QTableWidget *table = listTable(form.findChild<QGridLayout *>());
    // After the add slot there is no current row (-1). The removal that follows therefore has
    // nothing to remove and the default row stays.
    form.on_btnAddSubFieldClicked();
    QCOMPARE(table->currentRow(), -1);
    form.removeCurrentSubFieldRow();
    QCOMPARE(table->rowCount(), 1);
    // Once a row is current, removal deletes it and leaves the list empty.
    table->setCurrentCell(0, 0);
    form.removeCurrentSubFieldRow();
    QCOMPARE(table->rowCount(), 0);
    // An empty list collects an empty string and a row count of 0.
    QCOMPARE(form.getFieldValues(false).value("attrible_handle_info").toString(), QString());
    QCOMPARE(form.getFieldValues(false).value("handle_count").toInt(), 0);
}

void TestCommandForms::checkSubFieldEmitsPerList()
{
    CmsgField form(m_log, QStringLiteral("Write Characteristic Value"));
    QSignalSpy contains(&form, &CmsgField::sig_containsSubField);
    // checkSubField takes a command name and emits only when that command's form has a list: once
    // for the list command, not for the plain one.
    form.checkSubField(QStringLiteral("Read Multiple Characteristic Values"));
    QCOMPARE(contains.count(), 1);
    form.checkSubField(QStringLiteral("Write Characteristic Value"));
    QCOMPARE(contains.count(), 1);
    // An unknown name emits nothing and logs the catalogue lookup failure at level 1.
    form.checkSubField(QStringLiteral("No Such Command"));
    QCOMPARE(contains.count(), 1);
    QVERIFY(m_lines.contains("1|find element from m_downlinkNameToUiVec failed."));
}

void TestCommandForms::unknownCommandLogsAndYieldsNothing()
{
    // For an unknown command, each of buildForm, getFieldValues and setFieldValues fails its
    // lookup. Three calls give the three logged lines counted below.
    CmsgField form(m_log, QStringLiteral("No Such Command"));
    form.buildForm(false);
    // The grid exists but stays empty.
    QCOMPARE(form.findChild<QGridLayout *>()->count(), 0);
    QVERIFY(form.getFieldValues(false).isEmpty());
    form.setFieldValues({{"x", "1"}}, false);
    QCOMPARE(m_lines.count("1|find element from m_downlinkNameToUiVec failed."), 3);
}

void TestCommandForms::setFieldValuesWritesEditors()
{
    CmsgField form(m_log, QStringLiteral("Register PSM"));
    form.buildForm(false);
    // A combo is set by its description text, and the key "other", which no field has, is ignored.
    form.setFieldValues({{"ls_psm", "42"}, {"sec_level", "GAP_SEC_LVL_LE_ENC_AUTH"}, {"other", "9"}}, false);
    auto *grid = form.findChild<QGridLayout *>();
    QCOMPARE(qobject_cast<CValidateLineEdit *>(cell(grid, 0, 1))->text(), QStringLiteral("42"));
    QCOMPARE(qobject_cast<QComboBox *>(cell(grid, 1, 1))->currentText(), QStringLiteral("GAP_SEC_LVL_LE_ENC_AUTH"));
    // use_mks is not in the map, so its combo keeps "false".
    QCOMPARE(qobject_cast<QComboBox *>(cell(grid, 2, 1))->currentText(), QStringLiteral("false"));
    const QMap<QString, QVariant> values = form.getFieldValues(false);
    // The line edit holds decimal "42", which is collected as hex "2a". The combo's entry is
    // collected as its value, 2.
    QCOMPARE(values.value("ls_psm").toString(), QStringLiteral("2a"));
    QCOMPARE(values.value("sec_level").toString(), QStringLiteral("2"));
}

void TestCommandForms::rebuildClearsSharedGrid()
{
    QWidget host;
    // Both forms are given this one grid and host, so the second build must clear what the first
    // put there.
    auto *grid = new QGridLayout(&host);
    CmsgField first(m_log, QStringLiteral("Write Characteristic Value"), grid, &host);
    first.buildForm(false);
    // QPointer turns null when the widget is deleted, which shows whether the rebuild destroyed
    // the first form's editor.
    QPointer<QWidget> oldEditor = cell(grid, 1, 1);
    QVERIFY(oldEditor);

    CmsgField second(m_log, QStringLiteral("Register PSM"), grid, &host);
    second.buildForm(false);
    QVERIFY(oldEditor.isNull());
    QCOMPARE(qobject_cast<QLabel *>(cell(grid, 0, 0))->text(), QStringLiteral("LS PSM"));
    QCOMPARE(qobject_cast<QLabel *>(cell(grid, 2, 0))->text(), QStringLiteral("Use Max Key Size"));
    // Register PSM has three fields, each a label plus an editor, making six items.
    QCOMPARE(grid->count(), 6);

    // A sub-field build of a command without a list keeps the command's own fields.
    second.buildForm(true);
    // The grid still holds the same six items.
    QCOMPARE(grid->count(), 6);
}

void TestCommandForms::listOperationsAfterAnotherFormClearedTheGrid()
{
    QWidget host;
    auto *grid = new QGridLayout(&host);
    CmsgField list(m_log, QStringLiteral("Read Multiple Characteristic Values"), grid, &host);
    list.buildForm(false);
    // QPointer again detects whether the table was deleted.
    QPointer<QTableWidget> table = listTable(grid);
    QVERIFY(table);

    // Another form building into the same grid destroys the list's table.
    CmsgField other(m_log, QStringLiteral("Register PSM"), grid, &host);
    other.buildForm(false);
    QVERIFY(table.isNull());

    // The list form now has no table: its list operations do nothing.
    list.on_btnAddSubFieldClicked();
    list.removeCurrentSubFieldRow();
    list.on_subFieldWidgetCellDoubleClicked(0, 0);
    // The dialog's OK reaches a list with no table, so nothing is appended.
    auto *dialog = addRowDialog(m_log, QStringLiteral("Read Multiple Characteristic Values"), &list, &host);
    ModalAnswerer answerer;
    answerer.click("pushButtonOK");
    dialog->exec();
    QVERIFY(answerer.allAnswered());
    // The grid still holds only the other form's six items.
    QCOMPARE(grid->count(), 6);
    QCOMPARE(qobject_cast<QLabel *>(cell(grid, 0, 0))->text(), QStringLiteral("LS PSM"));
}

void TestCommandForms::dialogOkEmitsThenDeletes()
{
    // The dialog is created without a parent. Because it deletes itself on close, a QPointer is
    // used to observe that deletion.
    QPointer<CStandardMsgDlg> dialog = new CStandardMsgDlg(m_log, QStringLiteral("Register"),
                                                           QStringLiteral("Register PSM"));
    QCOMPARE(dialog->testAttribute(Qt::WA_DeleteOnClose), true);
    QCOMPARE(dialog->m_lbTitle->text(), QStringLiteral("Register"));
    // The content area's minimum size is fixed at 271 by 250.
    QCOMPARE(dialog->m_content->minimumSize(), QSize(271, 250));
    QCOMPARE(dialog->findChild<QPushButton *>("pushButtonOK")->text(), QStringLiteral("OK"));
    QCOMPARE(dialog->findChild<QPushButton *>("pushButtonCancel")->text(), QStringLiteral("Cancel"));
    // Nothing is built until asked for.
    QVERIFY(dialog->findChildren<QComboBox *>().isEmpty());
    dialog->buildForm();
    QMap<QString, QVariant> valuesAtOk;
    int emitted = 0;
    // The slot reads the dialog's values through sender() while the signal is still being handled,
    // proving the values are available when OK is emitted.
    connect(dialog.data(), &CStandardMsgDlg::sig_standardOKClicked, this, [&] {
        ++emitted;
        valuesAtOk = qobject_cast<CStandardMsgDlg *>(sender())->getFieldValues();
    });
    ModalAnswerer answerer;
    answerer.answerWith([](QWidget *modal) {
        // The first combo is the security level; index 3 should be collected as "3".
        qobject_cast<QComboBox *>(modal->findChildren<QComboBox *>().value(0))->setCurrentIndex(3);
        modal->findChild<QPushButton *>("pushButtonOK")->click();
    });
    dialog->exec();
    QCOMPARE(emitted, 1);
    QCOMPARE(valuesAtOk.value("sec_level").toString(), QStringLiteral("3"));
    // Deletion on close is deferred, so QTRY_VERIFY spins the event loop until the QPointer turns
    // null.
    QTRY_VERIFY(dialog.isNull());
}

void TestCommandForms::dialogCancelAndCloseEmitNothing()
{
    // Cancel and closing the window are run through the same checks, each on its own fresh dialog.
    for (const QString &button : {QStringLiteral("pushButtonCancel"), ModalAnswerer::CloseButton}) {
        QPointer<CStandardMsgDlg> dialog = new CStandardMsgDlg(m_log, QStringLiteral("Create COC"),
                                                               QStringLiteral("Create COC"));
        dialog->buildForm();
        QSignalSpy ok(dialog.data(), &CStandardMsgDlg::sig_standardOKClicked);
        ModalAnswerer answerer;
        answerer.click(button);
        dialog->exec();
        // On failure, the answerer's own failure list is printed with the message.
        QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join(", ")));
        QCOMPARE(ok.count(), 0);
        // Both ways of dismissing the dialog still delete it.
        QTRY_VERIFY(dialog.isNull());
    }
}

void TestCommandForms::dialogWithoutDescriptionIsEmpty()
{
    // An unknown command builds no editors.
    auto *dialog = new CStandardMsgDlg(m_log, QStringLiteral("Nothing"), QStringLiteral("No Such Command"));
    dialog->buildForm();
    // The marker entry is replaced only if the slot runs, so an empty map shows that OK still
    // emitted and collected nothing.
    QMap<QString, QVariant> values{{"marker", 1}};
    connect(dialog, &CStandardMsgDlg::sig_standardOKClicked, this,
            [&] { values = qobject_cast<CStandardMsgDlg *>(sender())->getFieldValues(); });
    ModalAnswerer answerer;
    answerer.click("pushButtonOK");
    dialog->exec();
    QVERIFY(values.isEmpty());
}

void TestCommandForms::formHeaderAndFolding()
{
    HeardTimer timer(nullptr);
    // The sixth constructor argument is true here and false for readOnly below; the two forms
    // differ in button text and initial folding.
    CCommandUiWidget editable(nullptr, m_log, nullptr, QStringLiteral("PHY Update"), &timer, true, 0, true);
    editable.initUi(formFields("PHY Update"));
    auto *frame = editable.findChild<QFrame *>("frame");
    auto *button = editable.findChild<QPushButton *>("btn_command");
    auto *label = editable.findChild<QLabel *>("commandLabel");
    QCOMPARE(button->text(), QStringLiteral("Update"));
    QCOMPARE(label->text(), QStringLiteral("PHY Update"));
    QCOMPARE(editable.getCmdName(), QStringLiteral("PHY Update"));
    QVERIFY(!frame->isHidden());

    // The tool button folds the frame that holds the editors.
    editable.findChild<QToolButton *>("toolButton")->click();
    QVERIFY(frame->isHidden());
    auto *header = editable.findChild<SigWidget *>("widgetSig");
    // A right click on the header changes nothing; only the left click unfolds the frame.
    QTest::mouseClick(header, Qt::RightButton);
    QVERIFY(frame->isHidden());
    QTest::mouseClick(header, Qt::LeftButton);
    QVERIFY(!frame->isHidden());

    // initUi is never called for this form, yet its frame starts hidden and its button reads
    // "Get".
    CCommandUiWidget readOnly(nullptr, m_log, nullptr, QStringLiteral("Get Peer Features"), &timer, false, 0, false);
    QCOMPARE(readOnly.findChild<QPushButton *>("btn_command")->text(), QStringLiteral("Get"));
    QVERIFY(readOnly.findChild<QFrame *>("frame")->isHidden());
}

void TestCommandForms::editorRowsTwoPerRow()
{
    HeardTimer timer(nullptr);
    // This form has five fields, laid out two per row, which gives three rows.
    const QString name = QStringLiteral("Update Connection Parameters Request");
    CCommandUiWidget form(nullptr, m_log, nullptr, name, &timer, true, 0, true);
    form.initUi(formFields(name));
    const QList<QList<QWidget *>> rows = formRows(form);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).size(), 4);
    QCOMPARE(qobject_cast<QLabel *>(rows.at(0).at(0))->text(), QStringLiteral("Connection Interval Minimum(ms)"));
    QCOMPARE(qobject_cast<QLabel *>(rows.at(1).at(2))->text(), QStringLiteral("Supervision Timeout(ms)"));
    // The lone last field keeps half a row: label, editor and two empty halves.
    QCOMPARE(rows.at(2).size(), 4);
    QCOMPARE(qobject_cast<QLabel *>(rows.at(2).at(0))->text(), QStringLiteral("CE Length(ms)"));
    QVERIFY(!qobject_cast<QLabel *>(rows.at(2).at(2)));
    QVERIFY(rows.at(2).at(2) && rows.at(2).at(3));

    auto *edit = qobject_cast<CValidateLineEdit *>(rows.at(0).at(1));
    // Editors of this form accept decimals ("double"), and the form is editable.
    QCOMPARE(edit->getSubType(), QStringLiteral("double"));
    QVERIFY(edit->isEnabled());

    QCOMPARE(formRows(form).size(), 3);
    // collectFieldValues returns each field's default as four hex digits.
    const QMap<QString, QVariant> values = form.collectFieldValues();
    QCOMPARE(values.value("interval_min").toString(), QStringLiteral("0006"));
    QCOMPARE(values.value("sup_timeout").toString(), QStringLiteral("0064"));
    QCOMPARE(values.value("ce_length").toString(), QStringLiteral("0002"));
    QCOMPARE(values.value("slave_latency").toString(), QStringLiteral("0000"));
}

void TestCommandForms::bitTablesRows()
{
    // Get Peer Features holds one full table; Get Connection PHY holds two half tables side by
    // side.
    HeardTimer timer(nullptr);
    CCommandUiWidget features(nullptr, m_log, nullptr, QStringLiteral("Get Peer Features"), &timer, false, 0, true);
    features.initUi(formFields("Get Peer Features"));
    QCOMPARE(formRows(features).size(), 1);
    QList<QTableView *> tables = formTables(features);
    QCOMPARE(tables.size(), 1);
    auto *full = dynamic_cast<uplinkMsgTableModel *>(tables.at(0)->model());
    QVERIFY(full);
    // The tester checks the model's consistency for as long as it lives, failing the test through
    // QtTest.
    QAbstractItemModelTester fullTester(full, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(full->rowCount(), 9);
    QCOMPARE(full->title(), QStringLiteral("Features"));
    QCOMPARE(full->data(full->index(8, 0)).toString(), QStringLiteral("Minimum Number of Used Channels Procedure"));
    // The full table's height is fixed at 150.
    QCOMPARE(tables.at(0)->height(), 150);

    CCommandUiWidget phy(nullptr, m_log, nullptr, QStringLiteral("Get Connection PHY"), &timer, false, 0, true);
    phy.initUi(formFields("Get Connection PHY"));
    QCOMPARE(formRows(phy).size(), 1);
    tables = formTables(phy);
    QCOMPARE(tables.size(), 2);
    for (QTableView *view : tables) {
        auto *half = dynamic_cast<uplinkMsgHalfTableModel *>(view->model());
        QVERIFY(half);
        QCOMPARE(half->rowCount(), 3);
    }
    // The second table is the reception one, so formTables' order matches the fields' order.
    QCOMPARE(dynamic_cast<uplinkMsgHalfTableModel *>(tables.at(1)->model())->title(),
             QStringLiteral("LE PHY for data reception"));
}

void TestCommandForms::phyUpdateMaskCollects()
{
    HeardTimer timer(nullptr);
    CCommandUiWidget form(nullptr, m_log, nullptr, QStringLiteral("PHY Update"), &timer, true, 0, true);
    form.initUi(formFields("PHY Update"));
    // The options choice opens on its first entry, matching choiceDefaults' command-form row.
    auto *options = qobject_cast<QComboBox *>(formEditor(form, "Specify options for PHYs"));
    QVERIFY(options);
    QCOMPARE(options->currentText(), QStringLiteral("S=2(without change)"));

    QList<QCheckBox *> trans = formCheckBoxes(form, "Transmitter PHYs");
    QList<QCheckBox *> receive = formCheckBoxes(form, "Receiver PHYs");
    // Each check box group has three boxes. By default only the first box of each group is
    // checked.
    QCOMPARE(trans.size(), 3);
    QVERIFY(trans.at(0)->isChecked() && !trans.at(1)->isChecked() && !trans.at(2)->isChecked());
    QVERIFY(receive.at(0)->isChecked());

    trans.at(0)->setChecked(false);
    trans.at(1)->setChecked(true);
    trans.at(2)->setChecked(true);
    const QMap<QString, QVariant> values = form.collectFieldValues();
    // Box n sets bit n: boxes 1 and 2 give 2 + 4 = 6, and receive's box 0 alone gives 1.
    QCOMPARE(values.value("trans_phys").toUInt(), 6u);
    QCOMPARE(values.value("receive_phys").toUInt(), 1u);
    // The first option is collected by its value, "1".
    QCOMPARE(values.value("host_specify_options").toString(), QStringLiteral("1"));
}

void TestCommandForms::formChoiceIsHexadecimal()
{
    HeardTimer timer(nullptr);
    CCommandUiWidget form(nullptr, m_log, nullptr, QStringLiteral("Test Wide Choice"), &timer, true, 0, true);
    form.initUi(formFields("Test Wide Choice"));
    auto *combo = qobject_cast<QComboBox *>(formEditor(form, "Choice"));
    // The command form opens on position 0, "value 1".
    QCOMPARE(combo->currentText(), QStringLiteral("value 1"));
    combo->setCurrentIndex(2);
    // Index 2 is value 26, collected as hex "1a", just as in the field form.
    QCOMPARE(form.collectFieldValues().value("choice").toString(), QStringLiteral("1a"));
}

void TestCommandForms::readOnlyFormShowsNothingUntilAnswered()
{
    HeardTimer timer(nullptr);
    // A read-only form shows empty, disabled editors until an answer fills them.
    CCommandUiWidget form(nullptr, m_log, nullptr, QStringLiteral("Device BD_Address Get"), &timer, false, 0, true);
    form.initUi(formFields("Device BD_Address Get"));
    auto *type = qobject_cast<QComboBox *>(formEditor(form, "BD Address Type"));
    QVERIFY(type);
    // No entry is selected, so the combo shows no text.
    QCOMPARE(type->currentIndex(), -1);
    QCOMPARE(type->currentText(), QString());
    QVERIFY(!type->isEnabled());
    QVERIFY(!formEditor(form, "BD Address")->isEnabled());
}

void TestCommandForms::answersFillFields()
{
    HeardTimer timer(nullptr);
    CCommandUiWidget address(nullptr, m_log, nullptr, QStringLiteral("Device BD_Address Get"), &timer, false, 0, true);
    address.initUi(formFields("Device BD_Address Get"));
    // Answers arrive as raw bytes keyed by field name.
    address.setFieldValueInGlayout({{"identity_addr", QByteArray::fromHex("665544332211")},
                                    {"identity_addr_type", QByteArray::fromHex("01")}});
    // The six address bytes are shown last byte first and joined with colons, so 66 55 44 33 22 11
    // reads 11:22:33:44:55:66.
    QCOMPARE(qobject_cast<CValidateLineEdit *>(formEditor(address, "BD Address"))->text(),
             QStringLiteral("11:22:33:44:55:66"));
    QCOMPARE(qobject_cast<QComboBox *>(formEditor(address, "BD Address Type"))->currentText(),
             QStringLiteral("static"));

    CCommandUiWidget version(nullptr, m_log, nullptr, QStringLiteral("Device Version Get"), &timer, false, 0, true);
    version.initUi(formFields("Device Version Get"));
    version.setFieldValueInGlayout({{"hci_ver", QByteArray::fromHex("3412")}, {"manuf_name", QByteArray::fromHex("0500")}});
    // The bytes 34 12 are read as 0x1234, which is 4660. Likewise 05 00 is shown as 5.
    QCOMPARE(qobject_cast<QLineEdit *>(formEditor(version, "HCI version"))->text(), QStringLiteral("4660"));
    QCOMPARE(qobject_cast<QLineEdit *>(formEditor(version, "Manufacturer name"))->text(), QStringLiteral("5"));

    CCommandUiWidget rssi(nullptr, m_log, nullptr, QStringLiteral("Get Connection RSSI"), &timer, false, 0, true);
    rssi.initUi(formFields("Get Connection RSSI"));
    rssi.setFieldValueInGlayout({{"rssi", QByteArray::fromHex("c4")}});
    // The single byte c4 is read as signed: 196 - 256 = -60.
    QCOMPARE(qobject_cast<QLineEdit *>(formEditor(rssi, "RSSI"))->text(), QStringLiteral("-60"));

    CCommandUiWidget path(nullptr, m_log, nullptr, QStringLiteral("RF Path Compensation Values Get"), &timer, false, 0, true);
    path.initUi(formFields("RF Path Compensation Values Get"));
    path.setFieldValueInGlayout({{"tx_path_comp", QByteArray::fromHex("85ff")}, {"rx_path_comp", QByteArray::fromHex("7b00")}});
    // 85 ff is read as the signed value 0xff85 = -123 and shown in tenths as -12.3. 7b 00 is 123,
    // shown as 12.3.
    QCOMPARE(qobject_cast<QLineEdit *>(formEditor(path, "RF TX path compensation(dB)"))->text(), QStringLiteral("-12.3"));
    QCOMPARE(qobject_cast<QLineEdit *>(formEditor(path, "RF RX path compensation(dB)"))->text(), QStringLiteral("12.3"));
    // None of these answers may log an internal error.
    QVERIFY(m_lines.filter("Internal error").isEmpty());
}

void TestCommandForms::answerOfWrongSizeStopsUpdate()
{
    HeardTimer timer(nullptr);
    CCommandUiWidget address(nullptr, m_log, nullptr, QStringLiteral("Device BD_Address Get"), &timer, false, 0, true);
    address.initUi(formFields("Device BD_Address Get"));
    auto *addr = qobject_cast<CValidateLineEdit *>(formEditor(address, "BD Address"));
    const QString before = addr->text();
    // Only five address bytes are given. QMap orders identity_addr before identity_addr_type, so
    // the bad address is handled first.
    address.setFieldValueInGlayout({{"identity_addr", QByteArray::fromHex("5544332211")},
                                    {"identity_addr_type", QByteArray::fromHex("01")}});
    // The address editor keeps its text, and the type stays unset even though its byte was valid,
    // so the update stopped at the bad field.
    QCOMPARE(addr->text(), before);
    QCOMPARE(qobject_cast<QComboBox *>(formEditor(address, "BD Address Type"))->currentIndex(), -1);
    // Exactly one error is logged at level 1. It carries the file, line and function that raised
    // it.
    const QStringList errors = m_lines.filter(" Internal error.");
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().startsWith("1|FILE:"));
    QVERIFY(errors.first().contains(" LINE:"));
    QVERIFY(errors.first().contains(" FUNCTION:CCommandUiWidget::setFieldValueInGlayout Internal error."));
}

void TestCommandForms::bitTableAnswerSetsIcons()
{
    HeardTimer timer(nullptr);
    // This form is given 3 as its seventh constructor argument.
    CCommandUiWidget features(nullptr, m_log, nullptr, QStringLiteral("Get Peer Features"), &timer, false, 3, true);
    features.initUi(formFields("Get Peer Features"));
    auto *model = dynamic_cast<uplinkMsgTableModel *>(formTables(features).at(0)->model());
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spy checks that the answer resets the model exactly once.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // LE Encryption, LE 2M PHY and the last feature.
    features.setFieldValueInGlayout({{"status", QByteArray(1, 0)}, {"features", QByteArray::fromHex("01010100")}});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model->rowCount(), 9);
    // An answered feature row shows an icon in column 1 and none in column 3.
    QVERIFY(model->data(model->index(0, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model->data(model->index(0, 3), Qt::DecorationRole).isValid());
    QVERIFY(model->data(model->index(4, 1), Qt::DecorationRole).isValid());
    QVERIFY(model->data(model->index(8, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model->data(model->index(7, 3), Qt::DecorationRole).isValid());

    CCommandUiWidget phy(nullptr, m_log, nullptr, QStringLiteral("Get Connection PHY"), &timer, false, 3, true);
    phy.initUi(formFields("Get Connection PHY"));
    const QList<QTableView *> tables = formTables(phy);
    // The transmission answer should mark row 1 of the first half table and the reception answer
    // row 2 of the second.
    phy.setFieldValueInGlayout({{"lephy_data_transmission", QByteArray::fromHex("02")},
                                {"lephy_data_reception", QByteArray::fromHex("04")}});
    auto *tx = dynamic_cast<uplinkMsgHalfTableModel *>(tables.at(0)->model());
    auto *rx = dynamic_cast<uplinkMsgHalfTableModel *>(tables.at(1)->model());
    QVERIFY(tx->data(tx->index(1, 1), Qt::DecorationRole).isValid());
    QVERIFY(!tx->data(tx->index(0, 1), Qt::DecorationRole).isValid());
    QVERIFY(rx->data(rx->index(2, 1), Qt::DecorationRole).isValid());
    QVERIFY(!rx->data(rx->index(1, 1), Qt::DecorationRole).isValid());
}

void TestCommandForms::timeoutEndsRenegotiation()
{
    HeardTimer timer(nullptr);
    DiagramWidget diagram;
    // The diagram's state is read and set directly to observe what the form's time-out does to it.
    CCommandUiWidget first(nullptr, m_log, &diagram, QStringLiteral("PHY Update"), &timer, true, 0, true);
    diagram.setState(0);
    // A time-out while the state is 0 leaves it at 0.
    first.on_timeout();
    QCOMPARE(diagram.getState(), 0);
    diagram.setState(1);
    // With state 1, a zero-interval start lets the shared timer's time-out reach the form through
    // the event loop. QTRY_COMPARE waits until the state moves to 2.
    timer.start(0);
    QTRY_COMPARE(diagram.getState(), 2);
}

namespace {
// Every test below sends through this one command's form.
const QString kConnParams = QStringLiteral("Update Connection Parameters Request");

// Fills four fields by their labels; the minimum interval defaults to "7.5" and CE Length keeps
// its own default.
void enterConnectionParameters(CCommandUiWidget &form, const QString &intervalMax, const QString &latency,
                               const QString &timeout, const QString &intervalMin = QStringLiteral("7.5"))
{
    qobject_cast<QLineEdit *>(formEditor(form, "Connection Interval Minimum(ms)"))->setText(intervalMin);
    qobject_cast<QLineEdit *>(formEditor(form, "Connection Interval Maximum(ms)"))->setText(intervalMax);
    qobject_cast<QLineEdit *>(formEditor(form, "Connection Latency"))->setText(latency);
    qobject_cast<QLineEdit *>(formEditor(form, "Supervision Timeout(ms)"))->setText(timeout);
}
}

void TestCommandForms::connectionParameterRequestOnTheWire()
{
    SimulatedDongle dongle;
    QVERIFY(dongle.isValid());
    CMsg link(m_log);
    // openPort returns 0 on success; the port is the dongle's.
    QCOMPARE(link.openPort(dongle.portPath()), 0);

    DiagramWidget diagram;
    diagram.setState(0);
    HeardTimer timer(nullptr);
    // Unlike the layout-only tests, this form gets a real link and a diagram, so the click sends
    // and animates.
    CCommandUiWidget form(&link, m_log, &diagram, kConnParams, &timer, true, 3, true);
    form.initUi(formFields(kConnParams));
    // The values 7.5, 0 and 100 pass every check: (1+0) × 7.5 × 2 = 15, and 100 is greater.
    enterConnectionParameters(form, "7.5", "0", "100");

    form.findChild<QPushButton *>("btn_command")->click();
    // The request's 5 s wait starts with the click.
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 5000);
    // The first frame may take up to 30 s to reach the dongle.
    QVERIFY(dongle.waitForFrames(1, 30000));
    QCOMPARE(FrameBuilder::toHex(dongle.receivedFrames().first().bytes),
             QStringLiteral("AA 01 37 0B 00 06 00 06 00 00 00 0A 00 02 00 03 F8"));
    // A successful send moves the diagram from 0 to 1.
    QCOMPARE(diagram.getState(), 1);
    // One click sends once: the button reaches its slot by one connection only.
    QVERIFY(!dongle.waitForFrames(2, 500));
    // The port is closed before the dongle goes out of scope.
    link.closePort();
}

void TestCommandForms::connectionParameterRuleRefuses_data()
{
    QTest::addColumn<QString>("intervalMin");
    QTest::addColumn<QString>("intervalMax");
    QTest::addColumn<QString>("latency");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The rule rows show the rule's own title and text; the field rows show "ERROR" and a
    // per-field message.
    const QString rule = QStringLiteral("Update Connection Parameters Request Error");
    const QString ruleText = QStringLiteral("Supervision Timeout should greater than (1+Latency)*Interval Maximum*2.");
    // The time-out must be strictly greater: (1+0) × 50 × 2 = 100, which is not greater than 100.
    QTest::newRow("2 x 50 equals 100") << "7.5" << "50" << "0" << "100" << rule << ruleText;
    // (1+6) × 7.5 × 2 = 105, above the 100 ms time-out.
    QTest::newRow("latency makes it too long") << "7.5" << "7.5" << "6" << "100" << rule << ruleText;
    // A typed value the field cannot send is refused before the rule, never rounded or raised.
    QTest::newRow("interval between steps")
        << "7.5" << "9" << "0" << "1000" << "ERROR"
        << "Connection Interval Maximum(ms): \"9\" cannot be sent; enter a number from 7.50 to 4000.00 in steps of "
           "1.25.";
    QTest::newRow("timeout below min")
        << "7.5" << "7.5" << "0" << "50" << "ERROR"
        << "Supervision Timeout(ms): \"50\" cannot be sent; enter a number from 100 to 32000 in steps of 10.";
    QTest::newRow("latency above max") << "7.5" << "7.5" << "500" << "1000" << "ERROR"
                                       << "Connection Latency: \"500\" cannot be sent; enter a whole number from 0 to "
                                          "499.";
    // A range the dongle cannot take is refused where it is made, before the time-out rule.
    QTest::newRow("minimum above maximum")
        << "20" << "10" << "0" << "1000" << "ERROR"
        << "Connection Interval Minimum(ms): \"20\" cannot be sent; enter no more than Connection Interval "
           "Maximum(ms) (\"10\").";
}

void TestCommandForms::connectionParameterRuleRefuses()
{
    QFETCH(QString, intervalMin);
    QFETCH(QString, intervalMax);
    QFETCH(QString, latency);
    QFETCH(QString, timeout);
    QFETCH(QString, title);
    QFETCH(QString, text);

    SimulatedDongle dongle;
    CMsg link(m_log);
    QCOMPARE(link.openPort(dongle.portPath()), 0);
    DiagramWidget diagram;
    diagram.setState(0);
    HeardTimer timer(nullptr);
    CCommandUiWidget form(&link, m_log, &diagram, kConnParams, &timer, true, 3, true);
    form.initUi(formFields(kConnParams));
    enterConnectionParameters(form, intervalMax, latency, timeout, intervalMin);

    ModalAnswerer answerer;
    // The answerer clicks the message box's m_pbOk button; the send click below opens that box.
    answerer.click("m_pbOk");
    form.findChild<QPushButton *>("btn_command")->click();
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.failures().join(", ")));
    // Exactly one message box appears, carrying the title and text of the row.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, title);
    QCOMPARE(answerer.seen().first().text, text);
    // Only the rule refusal logs a level-4 line; the field refusals do not.
    QCOMPARE(m_lines.contains("4|Update Connection Parameters Request Error"), title != QLatin1String("ERROR"));

    // Nothing reaches the dongle, the diagram stays at 0 and the 5 s wait is not started.
    QVERIFY(!dongle.waitForFrames(1, 400));
    QVERIFY(dongle.receivedBytesOf(QStringLiteral("01@37")).isEmpty());
    QCOMPARE(diagram.getState(), 0);
    QVERIFY(!timer.isActive());
    link.closePort();
}

void TestCommandForms::failedSendDoesNotAnimate()
{
    // The link is never opened, so the send fails.
    CMsg closedLink(m_log);
    DiagramWidget diagram;
    diagram.setState(0);
    HeardTimer timer(nullptr);
    CCommandUiWidget form(&closedLink, m_log, &diagram, kConnParams, &timer, true, 3, true);
    form.initUi(formFields(kConnParams));
    enterConnectionParameters(form, "7.5", "0", "100");
    form.findChild<QPushButton *>("btn_command")->click();
    // The failure is logged at level 4, and the diagram and timer are left untouched.
    QVERIFY(m_lines.contains("4|send update connection parameters request message failed"));
    QCOMPARE(diagram.getState(), 0);
    QVERIFY(!timer.isActive());
}

void TestCommandForms::readOnlyFormSendsConnectionIndexAndShowsAnswer()
{
    SimulatedDongle dongle;
    // installFormsBehaviour gives the dongle its answers to these forms' requests.
    installFormsBehaviour(dongle);
    CMsg link(m_log);
    QCOMPARE(link.openPort(dongle.portPath()), 0);
    // The reader passes frames on only after the dongle's reset event.
    QSignalSpy resetSeen(&link, &CMsg::sig_rcvCommonMsg);
    dongle.sendResetEvent();
    QVERIFY(resetSeen.wait(20000));

    HeardTimer timer(nullptr);
    const QString name = QStringLiteral("Get Peer Features");
    // This form is given 3 as its seventh argument; the sent frame's single payload byte is that
    // 3.
    CCommandUiWidget form(&link, m_log, nullptr, name, &timer, false, 3, true);
    form.initUi(formFields(name));
    auto *model = dynamic_cast<uplinkMsgTableModel *>(formTables(form).at(0)->model());
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The page routes the result to the form whose name it carries.
    connect(&link, &CMsg::sig_rcvGapMsg, &form, [&](const QByteArray &frame) {
        if (CCommand::getUpLinkId(frame) != QLatin1String("DD@01@50"))
            return;
        QMap<QString, QByteArray> fields;
        if (CCommand::parseUpLinkCmd(m_log, frame, fields) == 0)
            form.setFieldValueInGlayout(fields);
    });

    form.findChild<QPushButton *>("btn_command")->click();
    QVERIFY(dongle.waitForFrames(1, 30000));
    // The frame is compared with one built by FrameBuilder, not with a literal.
    QCOMPARE(FrameBuilder::toHex(dongle.receivedFrames().first().bytes),
             FrameBuilder::toHex(FrameBuilder::downlink(0x01, 0x4F, QByteArray(1, 3))));
    // The answer arrives asynchronously. The wait lasts up to 20 s and prints the captured log if
    // it times out.
    QTRY_VERIFY2_WITH_TIMEOUT(model->data(model->index(0, 1), Qt::DecorationRole).isValid(),
                              qPrintable(m_lines.join("\n")), 20000);
    QVERIFY(model->data(model->index(4, 1), Qt::DecorationRole).isValid());
    QVERIFY(model->data(model->index(8, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model->data(model->index(0, 3), Qt::DecorationRole).isValid());
    link.closePort();
}

void TestCommandForms::listFormsAsTheyOpenOnTheWire_data()
{
    // Each row pairs a list command with the frame its default row should produce, checksum
    // excluded.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("wire");
    QTest::newRow("read multiple") << "Read Multiple Characteristic Values"
                                   << "AA 03 14 07 00 03 01 00 01 00 01 00";
    // The "0" of the shipped first row goes out as one byte 00.
    QTest::newRow("reliable writes") << "Reliable Characteristic Value Writes"
                                     << "AA 03 1E 08 00 03 01 00 00 00 01 00 00";
}

void TestCommandForms::listFormsAsTheyOpenOnTheWire()
{
    QFETCH(QString, command);
    QFETCH(QString, wire);
    SimulatedDongle dongle;
    CMsg link(m_log);
    QCOMPARE(link.openPort(dongle.portPath()), 0);

    // The form is built but never shown; its default row gives the values.
    CmsgField form(m_log, command);
    form.buildForm(false);
    QMap<QString, QVariant> values = form.getFieldValues(false);
    // condix is not a field of the form, so it is added by hand before sending.
    values.insert(QStringLiteral("condix"), 3);
    // On failure, the whole captured log is printed to show why sendMsg refused.
    QVERIFY2(CCommand::sendMsg(&link, m_log, command, values, {}), qPrintable(m_lines.join("\n")));
    QVERIFY(dongle.waitForFrames(1, 30000));
    const QByteArray sent = dongle.receivedFrames().first().bytes;
    // The checksum is removed so only the frame's body is compared.
    QCOMPARE(FrameBuilder::toHex(FrameBuilder::withoutChecksum(sent)), wire);
    link.closePort();
}

// QTEST_MAIN creates the application object that widgets need, then runs the slots. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCommandForms)
#include "tst_commandforms.moc"
