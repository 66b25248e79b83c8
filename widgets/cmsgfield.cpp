/*
 * Builds and reads the input form of one downlink command from the downlink description held by
 * CCfgFileParse. buildForm clears the grid and lays out one row per field, with a label in column
 * 0 and an editor in column 1: a line edit, a multi-line edit for long fields, a combo box for
 * "enum" and a column of check boxes for "enum_mask". A "list" field becomes a row table at cell
 * (0,0) instead. getFieldValues, setFieldValues and acceptTypedValues walk the grid rows and pair
 * each label with the field whose title equals its text. List rows are edited in a CStandardMsgDlg
 * that writes back through on_addElemToTableWidget, and getSubFieldListValue joins all rows into
 * one hexadecimal string.
 */
#include "cmsgfield.h"
#include "plaintext.h"

#include "ccfgfileparse.h"
#include "cstandardmsgdlg.h"
#include "cstyledcombobox.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "inputrefusal.h"
#include "logger.h"
#include "logmanager.h"
#include "rangefields.h"
#include "sheetcaches.h"
#include "tflatscrollarea.h"
#include "typedbytes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayoutItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const char kListType[] = "list";
const char kValueLengthTitle[] = "Value Length";
const char kValueTitle[] = "Value";
const char kAttributeHandleTitle[] = "Attribute Handle";
const char kOffsetTitle[] = "Offset";
const char kReadMultipleName[] = "Read Multiple Characteristic Values";
// A "lineEdit" field whose maxLength is above this gets a multi-line CValidateTextEdit instead of
// a line edit.
const int kLongFieldLimit = 50;

// Every "0x" and every colon is removed, wherever it appears; for example "0x1A:B" becomes "1AB"
// and then "01AB".
QString hexDigits(QString text)
{
    text.remove(QStringLiteral("0x"));
    text.remove(QLatin1Char(':'));
    // An odd digit count has no byte split; a leading zero keeps the value, as the hex editors do.
    if (text.size() % 2 != 0)
        text.prepend(QLatin1Char('0'));
    return text;
}

QString byteReversed(const QString &hex)
{
    return CUtil::hexPairText(hex, CUtil::Reversed);
}

// Four hexadecimal digits of a 16-bit number with its two bytes swapped.
QString swappedWord(quint32 value)
{
    // Only the low 16 bits count, written as lowercase hex. For example, 5 gives "0005" and then
    // "0500", and 0x12345 gives "2345" and then "4523".
    const QString word = QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0'));
    return word.mid(2, 2) + word.left(2);
}

void deleteLayoutItem(QLayoutItem *item)
{
    // A widget is released from SheetCaches before it is deleted. A nested layout has its children
    // taken and deleted recursively, and the layout itself goes with its item.
    if (QWidget *widget = item->widget()) {
        SheetCaches::release(widget);
        delete widget;
    } else if (QLayout *layout = item->layout()) {
        while (QLayoutItem *child = layout->takeAt(0))
            deleteLayoutItem(child);
    }
    delete item;
}

QList<QCheckBox *> checkBoxesOf(QLayout *layout)
{
    QList<QCheckBox *> boxes;
    for (int i = 0; i < layout->count(); ++i) {
        // Only check boxes sitting directly in the layout are collected, in layout order;
        // getFieldValues uses that order as bit positions.
        if (auto *box = qobject_cast<QCheckBox *>(layout->itemAt(i)->widget()))
            boxes.append(box);
    }
    return boxes;
}

// Finds the numeric value whose description matches. With no match it returns "0" with found
// false. For example, with descriptions {1:"On", 3:"On"} and "On", the result is 3, written "3"; a
// value of 26 is written "1a".
QString comboValueText(const UiFieldInfo &field, const QString &description, bool *found)
{
    // valueDescMap is ordered by value, so the last match is the highest value.
    quint64 value = 0;
    *found = false;
    for (auto it = field.valueDescMap.cbegin(); it != field.valueDescMap.cend(); ++it) {
        if (it.value() == description) {
            value = it.key();
            *found = true;
        }
    }
    // The command sender reads text as hexadecimal.
    return QString::number(value, 16);
}
}

CmsgField::CmsgField(LogManager *log, const QString &cmdName, QGridLayout *grid, QWidget *parent)
    : QWidget(parent)
    , m_gridLayout(grid)
    , m_cmdName(cmdName)
    , m_subFieldTable(nullptr)
    , m_ownsLayout(false)
    , m_log(log)
{
    // With no grid given, the form makes its own grid, installed on this widget.
    if (!m_gridLayout) {
        m_gridLayout = new QGridLayout(this);
        m_ownsLayout = true;
    }
}

CmsgField::~CmsgField() = default;

bool CmsgField::findFields(const QString &cmdName, bool subFieldMode, QVector<UiFieldInfo> *fields) const
{
    UiComponentFields component;
    // A nonzero result means the command is not described. It is logged at debug level when a log
    // exists, and callers then leave the form or values untouched.
    if (CUtil::findNameToUiElement(CCfgFileParse::instance()->m_downlinkNameToUiVec, cmdName, &component) != 0) {
        if (m_log)
            m_log->log(QStringLiteral("find element from m_downlinkNameToUiVec failed."), LogLevel::Debug);
        return false;
    }
    *fields = component.fields;
    // The sub-fields of the first "list" field replace the command's fields; with no list field,
    // the command's own fields stay.
    if (subFieldMode) {
        for (const UiFieldInfo &field : qAsConst(component.fields)) {
            if (field.type == QLatin1String(kListType)) {
                *fields = field.subFieldVec;
                break;
            }
        }
    }
    return true;
}

void CmsgField::clearGrid()
{
    while (QLayoutItem *item = m_gridLayout->takeAt(0))
        deleteLayoutItem(item);
    // The table was deleted with the grid's items, so the pointer is reset before anything
    // rebuilds.
    m_subFieldTable = nullptr;
}

void CmsgField::buildForm(bool subFieldMode)
{
    QVector<UiFieldInfo> fields;
    // On a failed lookup the previous form stays, because clearing happens only after success.
    if (!findFields(m_cmdName, subFieldMode, &fields))
        return;

    clearGrid();
    m_builtFields = fields;
    // Widgets belong to the widget the grid is installed on, or to this form otherwise.
    QWidget *host = m_gridLayout->parentWidget() ? m_gridLayout->parentWidget() : this;

    // The grid row equals the field index, so each label and its editor share a row. A list
    // field's table goes to (0,0) instead.
    for (int i = 0; i < fields.size(); ++i) {
        const UiFieldInfo &field = fields.at(i);
        if (field.type == QLatin1String("lineEdit")) {
            m_gridLayout->addWidget(PlainText::label(field.title, host), i, 0);
            // A maxLength that is not a number reads as 0 and gives an ordinary line edit.
            if (field.maxLength.toInt() > kLongFieldLimit) {
                auto *text = new CValidateTextEdit(host);
                // A long field's maxLength counts its bytes.
                text->setMaxBytes(field.maxLength.toInt());
                text->setFieldTitle(field.title);
                m_gridLayout->addWidget(text, i, 1);
                continue;
            }
            auto *edit = new CValidateLineEdit(host);
            edit->setFieldTitle(field.title);
            // A subType not listed leaves the line edit typed by its title only.
            if (field.subType == QLatin1String("int"))
                edit->setIntType(field.min, field.max, field.length, field.defaultValue);
            else if (field.subType == QLatin1String("hex"))
                edit->setHexType(field.maxLength, field.min, field.max, field.defaultValue,
                                 QStringLiteral("0x[0-9a-fA-F]*"));
            else if (field.subType == QLatin1String("addr"))
                edit->setAddrType(field.maxLength, QString(), QStringLiteral("[0-9a-fA-F:]*"));
            else if (field.subType == QLatin1String("string"))
                edit->setStringType(field.defaultValue, field.maxLength);
            m_gridLayout->addWidget(edit, i, 1);
        } else if (field.type == QLatin1String("enum")) {
            m_gridLayout->addWidget(PlainText::label(field.title, host), i, 0);
            auto *combo = new CStyledComboBox(host);
            for (const UiElemInfo &elem : field.elemList)
                combo->addItem(elem.valueDesc);
            // The default is parsed as a decimal number and looked up by description. An unknown
            // or non-numeric default finds no item text, so the combo keeps its first item.
            const QString wanted = field.valueDescMap.value(field.defaultValue.toULongLong());
            const int index = combo->findText(wanted);
            if (!wanted.isEmpty() && index >= 0)
                combo->setCurrentIndex(index);
            m_gridLayout->addWidget(combo, i, 1);
        } else if (field.type == QLatin1String("enum_mask")) {
            m_gridLayout->addWidget(PlainText::label(field.title, host), i, 0);
            auto *column = new QVBoxLayout;
            // Boxes follow elemList order; the n-th box is bit n of the mask that getFieldValues
            // builds.
            for (const UiElemInfo &elem : field.elemList)
                column->addWidget(new QCheckBox(elem.valueDesc, host));
            m_gridLayout->addLayout(column, i, 1);
        } else if (field.type == QLatin1String(kListType)) {
            addListField(field);
        }
    }
}

void CmsgField::addListField(const UiFieldInfo &field)
{
    // Emitted before the table exists, each time a list field is laid out.
    emit sig_containsSubField();
    m_listTitle = field.title;
    // Maps each column title to its sub-field key for the dialog exchange. It is not cleared
    // between builds, so a repeated title takes the newer key.
    for (const UiFieldInfo &sub : field.subFieldVec)
        m_subFieldTitleMap.insert(sub.title, sub.key);

    QWidget *host = m_gridLayout->parentWidget() ? m_gridLayout->parentWidget() : this;
    auto *table = new TFlatScrollArea<QTableWidget>(host);
    m_subFieldTable = table;
    connect(table, &QTableWidget::cellDoubleClicked, this, &CmsgField::on_subFieldWidgetCellDoubleClicked);

    table->setMinimumHeight(110);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setShowGrid(false);

    QStringList titles;
    for (const UiFieldInfo &sub : field.subFieldVec)
        titles << sub.title;
    table->setColumnCount(titles.size());
    table->setHorizontalHeaderLabels(titles);
    // The table starts with one row holding the sub-fields' default values.
    table->setRowCount(1);
    for (int c = 0; c < field.subFieldVec.size(); ++c) {
        const UiFieldInfo &sub = field.subFieldVec.at(c);
        // A default value is a number as the catalogue writes it ("0"): shown
        // as the whole bytes it stands for, as a typed value would be.
        const QString text = sub.title == QLatin1String(kValueTitle)
                                 ? CUtil::colonHex(CUtil::hexBytes(sub.defaultValue))
                                 : sub.defaultValue;
        table->setItem(0, c, new QTableWidgetItem(text));
    }

    m_gridLayout->addWidget(table, 0, 0);
}

bool CmsgField::acceptTypedValues()
{
    // The walk stops at the first row with nothing in column 0. Rows whose column 0 is not a
    // label, or that have no column 1, are passed over.
    for (int r = 0; QLayoutItem *first = m_gridLayout->itemAtPosition(r, 0); ++r) {
        auto *label = qobject_cast<QLabel *>(first->widget());
        QLayoutItem *editorItem = m_gridLayout->itemAtPosition(r, 1);
        if (!label || !editorItem)
            continue;
        // The first refused editor ends the check; InputRefusal decides and reports it.
        if (!InputRefusal::acceptTyped(editorItem->widget(), label->text()))
            return false;
    }
    // Ranges are checked against what buildForm laid out, not against a fresh lookup.
    if (!acceptRanges(m_builtFields))
        return false;
    // A list command without a row asks the peer for nothing it can answer.
    if (m_subFieldTable && m_subFieldTable->rowCount() == 0)
        return InputRefusal::tell(m_subFieldTable, m_listTitle,
                                  QStringLiteral("the list is empty; add at least one row."));
    return true;
}

bool CmsgField::acceptRanges(const QVector<UiFieldInfo> &fields)
{
    RangeFields::TypedFields typed;
    // Only CValidateLineEdit editors take part in range checks; text edits, combos and check boxes
    // do not.
    for (int r = 0; QLayoutItem *first = m_gridLayout->itemAtPosition(r, 0); ++r) {
        auto *label = qobject_cast<QLabel *>(first->widget());
        QLayoutItem *editorItem = m_gridLayout->itemAtPosition(r, 1);
        auto *line = editorItem ? qobject_cast<CValidateLineEdit *>(editorItem->widget()) : nullptr;
        if (!label || !line)
            continue;
        for (const UiFieldInfo &field : fields) {
            if (field.title == label->text())
                typed.insert(field.key, {label->text(), line});
        }
    }
    return RangeFields::acceptTyped(typed);
}

QMap<QString, QVariant> CmsgField::getFieldValues(bool subFieldMode)
{
    QMap<QString, QVariant> values;
    QVector<UiFieldInfo> fields;
    if (!findFields(m_cmdName, subFieldMode, &fields))
        return values;

    // Rows are walked as in acceptTypedValues; a label whose text matches several field titles
    // gives a value for each of them.
    for (int r = 0; QLayoutItem *first = m_gridLayout->itemAtPosition(r, 0); ++r) {
        if (auto *label = qobject_cast<QLabel *>(first->widget())) {
            QLayoutItem *editorItem = m_gridLayout->itemAtPosition(r, 1);
            if (!editorItem)
                continue;
            QWidget *editor = editorItem->widget();
            for (const UiFieldInfo &field : qAsConst(fields)) {
                if (field.title != label->text())
                    continue;
                if (auto *line = qobject_cast<CValidateLineEdit *>(editor)) {
                    values.insert(field.key, line->getValue());
                } else if (auto *text = qobject_cast<CValidateTextEdit *>(editor)) {
                    // In sub-field mode a long field gives its plain text; otherwise it gives its
                    // bytes.
                    values.insert(field.key, subFieldMode ? text->toPlainText() : text->getByteArray());
                } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
                    bool found = false;
                    // A combo whose text has no value in the field's map leaves the key out.
                    const QString value = comboValueText(field, combo->currentText(), &found);
                    if (found)
                        values.insert(field.key, value);
                } else if (QLayout *column = editorItem->layout()) {
                    // Checked box n sets bit n; for example, first and third checked gives 0b101,
                    // that is 5.
                    uint mask = 0;
                    const QList<QCheckBox *> boxes = checkBoxesOf(column);
                    for (int n = 0; n < boxes.size(); ++n) {
                        if (boxes.at(n)->isChecked())
                            mask |= 1u << n;
                    }
                    values.insert(field.key, mask);
                }
            }
        } else if (auto *table = dynamic_cast<QTableWidget *>(first->widget())) {
            for (const UiFieldInfo &field : qAsConst(fields)) {
                if (field.type == QLatin1String(kListType))
                    values.insert(field.key, getSubFieldListValue(table));
            }
            // For this command only, the number of table rows is also sent as "handle_count".
            if (m_cmdName == QLatin1String(kReadMultipleName))
                values.insert(QStringLiteral("handle_count"), table->rowCount());
        }
    }
    return values;
}

QString CmsgField::getSubFieldListValue(QTableWidget *table) const
{
    QString result;
    if (!table)
        return result;
    // Each row is built column by column. "Value Length" is read as a decimal number and
    // byte-swapped ("5" gives "0500", non-numeric text gives "0000"). "Value" becomes its byte
    // count, swapped, followed by the bytes in hex. Any other column has its hex digits passed
    // through byteReversed.
    for (int row = 0; row < table->rowCount(); ++row) {
        QString rowText;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *header = table->horizontalHeaderItem(column);
            const QString title = header ? header->text() : QString();
            const QTableWidgetItem *cell = table->item(row, column);
            const QString text = cell ? cell->text() : QString();
            if (title == QLatin1String(kValueLengthTitle)) {
                rowText += swappedWord(text.toUInt());
            } else if (title == QLatin1String(kValueTitle)) {
                // The value as typed in the attribute's form, which took whole bytes only.
                const QByteArray bytes = TypedBytes::read(text).bytes();
                // Three bytes, for example, give the prefix "0300" before their hex digits.
                rowText += swappedWord(quint32(bytes.size())) + CUtil::hexText(bytes);
            } else {
                rowText += byteReversed(hexDigits(text));
            }
        }
        // Prepending puts the last table row first in the result.
        result.prepend(byteReversed(rowText));
    }
    return result;
}

void CmsgField::setFieldValues(const QMap<QString, QVariant> &values, bool subFieldMode)
{
    QVector<UiFieldInfo> fields;
    if (!findFields(m_cmdName, subFieldMode, &fields))
        return;

    for (int r = 0; QLayoutItem *first = m_gridLayout->itemAtPosition(r, 0); ++r) {
        auto *label = qobject_cast<QLabel *>(first->widget());
        QLayoutItem *editorItem = m_gridLayout->itemAtPosition(r, 1);
        if (!label || !editorItem)
            continue;
        QWidget *editor = editorItem->widget();
        for (const UiFieldInfo &field : qAsConst(fields)) {
            // Fields without a value in the map are skipped.
            if (field.title != label->text() || !values.contains(field.key))
                continue;
            // Each value is written as its string form. A check-box column has a layout rather
            // than a widget in column 1, so no branch below sets it.
            const QString text = values.value(field.key).toString();
            if (auto *line = qobject_cast<CValidateLineEdit *>(editor)) {
                line->setText(text);
            } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
                // Combo boxes are matched by item text; text with no matching item keeps the
                // current item.
                const int index = combo->findText(text);
                if (index >= 0)
                    combo->setCurrentIndex(index);
            } else if (auto *edit = qobject_cast<CValidateTextEdit *>(editor)) {
                edit->setPlainText(text);
            }
        }
    }
}

void CmsgField::checkSubField(const QString &cmdName)
{
    QVector<UiFieldInfo> fields;
    if (!findFields(cmdName, false, &fields))
        return;
    // Emitted once for each list field the command has.
    for (const UiFieldInfo &field : qAsConst(fields)) {
        if (field.type == QLatin1String(kListType))
            emit sig_containsSubField();
    }
}

void CmsgField::removeCurrentSubFieldRow()
{
    if (!m_subFieldTable)
        return;
    // With no current row, nothing is removed.
    const int row = m_subFieldTable->currentRow();
    if (row >= 0)
        m_subFieldTable->removeRow(row);
}

void CmsgField::on_btnAddSubFieldClicked()
{
    if (!m_subFieldTable)
        return;
    // No current cell means the next accepted dialog appends a row instead of writing over one.
    m_subFieldTable->setCurrentCell(-1, -1);
}

void CmsgField::on_addElemToTableWidget()
{
    if (!m_subFieldTable)
        return;
    // Works only when a CStandardMsgDlg's signal calls it; a direct call has no such sender.
    auto *dialog = qobject_cast<CStandardMsgDlg *>(sender());
    if (!dialog)
        return;
    const QMap<QString, QVariant> values = dialog->getSubFieldValues();

    // With no current row, a new row is appended at the end.
    int row = m_subFieldTable->currentRow();
    if (row < 0) {
        row = m_subFieldTable->rowCount();
        m_subFieldTable->insertRow(row);
    }
    for (int column = 0; column < m_subFieldTable->columnCount(); ++column) {
        const QTableWidgetItem *header = m_subFieldTable->horizontalHeaderItem(column);
        const QString title = header ? header->text() : QString();
        // A column title missing from m_subFieldTitleMap gives an empty key and, usually, empty
        // text.
        const QString key = m_subFieldTitleMap.value(title);
        QString text = values.value(key).toString();
        // Handle and Offset get a "0x" prefix. Value Length is converted from hex text to decimal
        // ("1a" gives "26", non-hex gives "0"). Other columns keep the dialog's text.
        if (title == QLatin1String(kAttributeHandleTitle) || title == QLatin1String(kOffsetTitle))
            text.prepend(QStringLiteral("0x"));
        else if (title == QLatin1String(kValueLengthTitle))
            text = QString::number(text.toULongLong(nullptr, 16));
        m_subFieldTable->setItem(row, column, new QTableWidgetItem(text));
    }
    // The target row stays current in every table, also in two-column ones.
    m_subFieldTable->setCurrentCell(row, qMin(2, m_subFieldTable->columnCount() - 1));
}

void CmsgField::on_subFieldWidgetCellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    if (!m_subFieldTable || row < 0)
        return;
    QMap<QString, QVariant> values;
    // The row's cells are keyed by sub-field key, the same keys on_addElemToTableWidget maps
    // columns by.
    for (int c = 0; c < m_subFieldTable->columnCount(); ++c) {
        const QTableWidgetItem *header = m_subFieldTable->horizontalHeaderItem(c);
        const QString key = m_subFieldTitleMap.value(header ? header->text() : QString());
        const QTableWidgetItem *cell = m_subFieldTable->item(row, c);
        values.insert(key, cell ? cell->text() : QString());
    }
    // Accepting writes over the current row, so make sure the clicked row is it.
    if (m_subFieldTable->currentRow() != row)
        m_subFieldTable->setCurrentCell(row, column < 0 ? 0 : column);

    auto *dialog = new CStandardMsgDlg(m_log, QStringLiteral("Edit Attribute"), m_cmdName, this);
    // The OK signal runs on_addElemToTableWidget while the dialog is still open, with the dialog
    // as sender.
    connect(dialog, &CStandardMsgDlg::sig_standardOKClicked, this, &CmsgField::on_addElemToTableWidget);
    dialog->buildSubFieldForm();
    dialog->setFieldValues(values);
    // Modal, so the row is written back before exec returns.
    dialog->exec();
}
