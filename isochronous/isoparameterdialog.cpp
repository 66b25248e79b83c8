/*
 * Builds a parameter form from the catalogue's description of one downlink component. Plain and
 * enum fields fill a two-column grid, and little-endian byte-string fields follow, each on its own
 * full-width row. getFieldValues and setFieldValues convert between the editors and a key-to-text
 * record. When OK is pressed, every line edit is validated, the record is given an ID, and the
 * record is emitted with it.
 */
#include "isoparameterdialog.h"

#include "ui_isoparameterdialog.h"

#include "ccfgfileparse.h"
#include "cstyledcombobox.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "logger.h"
#include "logmanager.h"

#include <QGridLayout>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace {

const char *const EditStyle = "CValidateLineEdit{border: 1px solid #e4e4e4;background-color: #fff;min-height: 20px;}"
                              "CValidateLineEdit:hover{border-color: #189ede;}";

// Byte strings are pulled out of the two-column flow because their editors need a full row.
bool isByteString(const UiFieldInfo &field)
{
    return field.type == QLatin1String("lineEdit") && field.subType == QLatin1String("littleEnd");
}

} // namespace

IsoParameterDialog::IsoParameterDialog(const QString &title, const QString &componentName, LogManager *logger,
                                       QWidget *parent)
    : CFlatDialog(title, parent, 0, 0, false), ui(new Ui::IsoParameterDialog), m_logger(logger),
      m_componentName(componentName)
{
    ui->setupUi(m_content);
    buildForm();
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &IsoParameterDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

IsoParameterDialog::~IsoParameterDialog()
{
    delete ui;
}

QGridLayout *IsoParameterDialog::grid() const
{
    return ui->gridLayout;
}

// findNameToUiElement reports a match by returning 0. Any other result is logged, but only when a
// logger was given.
bool IsoParameterDialog::findComponent(UiComponentFields *component) const
{
    if (CUtil::findNameToUiElement(CCfgFileParse::instance()->m_downlinkNameToUiVec, m_componentName, component)
        == 0)
        return true;
    if (m_logger)
        m_logger->log(QStringLiteral("find element from m_downlinkNameToUiVec failed."), LogLevel::Debug);
    return false;
}

void IsoParameterDialog::buildForm()
{
    UiComponentFields component;
    // When the component is missing, the form stays empty and the dialog still opens.
    if (!findComponent(&component))
        return;
    QVector<UiFieldInfo> byteStrings;
    int i = 0;
    for (const UiFieldInfo &field : qAsConst(component.fields)) {
        if (isByteString(field)) {
            byteStrings << field;
            continue;
        }
        // Two fields share a row: field i=3 goes to row 1, with its label in column 2 and its
        // editor in column 3.
        const int row = i / 2;
        const int column = 2 * (i % 2);
        if (field.type == QLatin1String("lineEdit")) {
            auto *edit = new CValidateLineEdit(m_content);
            edit->setStyleSheet(QLatin1String(EditStyle));
            if (field.subType == QLatin1String("int"))
                edit->setIntType(field.min, field.max, field.length, field.defaultValue);
            ui->gridLayout->addWidget(new QLabel(field.title, m_content), row, column);
            ui->gridLayout->addWidget(edit, row, column + 1);
            m_editors.append({field, edit});
        } else if (field.type == QLatin1String("enum")) {
            auto *combo = new CStyledComboBox(m_content);
            // The items are listed in sorted text order; the default value is turned back into its
            // text through valueDescMap.
            QStringList texts = field.descValueMap.keys();
            std::sort(texts.begin(), texts.end());
            combo->addItems(texts);
            combo->setCurrentText(field.valueDescMap.value(field.defaultValue.toULongLong()));
            ui->gridLayout->addWidget(new QLabel(field.title, m_content), row, column);
            ui->gridLayout->addWidget(combo, row, column + 1);
            m_editors.append({field, combo});
        } else {
            // Fields of any other type are skipped without advancing i, so they leave no gap in
            // the grid.
            continue;
        }
        ++i;
    }
    // An empty QGridLayout still reports one row, so the count check puts the byte strings at row
    // 0 when nothing else was placed.
    const int firstRow = ui->gridLayout->count() == 0 ? 0 : ui->gridLayout->rowCount();
    for (int j = 0; j < byteStrings.size(); ++j) {
        const UiFieldInfo &field = byteStrings.at(j);
        auto *edit = new CValidateLineEdit(m_content);
        edit->setStyleSheet(QLatin1String(EditStyle));
        edit->setLittleEndType(field.length, field.defaultValue, QStringLiteral("[0-9a-fA-F:]*"));
        edit->setFieldTitle(field.title);
        ui->gridLayout->addWidget(new QLabel(field.title, m_content), firstRow + j, 0);
        // Each byte-string editor spans columns 1 to 3, the full width of the two-column layout.
        ui->gridLayout->addWidget(edit, firstRow + j, 1, 1, 3);
        m_editors.append({field, edit});
    }
}

// Visits the editors in the order they were built: the grid fields first, then the byte strings.
void IsoParameterDialog::forEachEditor(
    const std::function<void(const UiFieldInfo &field, QWidget *editor)> &visit) const
{
    for (const FieldEditor &entry : m_editors)
        visit(entry.field, entry.editor);
}

QMap<QString, QString> IsoParameterDialog::getFieldValues() const
{
    QMap<QString, QString> values;
    forEachEditor([&values](const UiFieldInfo &field, QWidget *editor) {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // A combo text that is missing from descValueMap is stored as 0.
            values.insert(field.key, QString::number(field.descValueMap.value(combo->currentText(), 0)));
        } else if (auto *edit = qobject_cast<CValidateLineEdit *>(editor)) {
            const QString value = edit->getValue();
            if (edit->getSubType() == QLatin1String("littleEnd")) {
                // The edit gives the pairs last to first; the record keeps them as shown.
                values.insert(field.key, CUtil::hexPairText(value, CUtil::Reversed));
            } else {
                // Other line edits are read as hexadecimal and stored as decimal text, so "1A"
                // becomes "26"; text that does not parse gives "0".
                values.insert(field.key, QString::number(value.toULongLong(nullptr, 16)));
            }
        }
    });
    return values;
}

// The ID is kept so that takeId returns it unchanged when the dialog is in edit mode.
void IsoParameterDialog::setFieldValues(const QMap<QString, QString> &values, const QString &id)
{
    m_editId = id;
    forEachEditor([&values](const UiFieldInfo &field, QWidget *editor) {
        const QString value = values.value(field.key);
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            bool ok = false;
            const quint64 number = value.toULongLong(&ok, 10);
            // A value that is not decimal, or that has no description, leaves the combo at its
            // current item.
            if (ok && field.valueDescMap.contains(number))
                combo->setCurrentText(field.valueDescMap.value(number));
        } else if (auto *edit = qobject_cast<CValidateLineEdit *>(editor)) {
            edit->setText(edit->getSubType() == QLatin1String("littleEnd")
                              ? CUtil::hexPairText(value, CUtil::AsSent, ':')
                              : value);
        }
    });
}

QString IsoParameterDialog::takeId()
{
    if (m_editMode)
        return m_editId;
    // Skip IDs the page already holds rather than wrapping onto them.
    for (int tries = 0; tries < 256; ++tries) {
        // Each try uses up an ID, so IDs that are skipped are never offered again.
        const QString candidate = QString::number(m_nextId++);
        if (!m_idInUse || !m_idInUse(candidate))
            return candidate;
    }
    // After 256 IDs in a row are all in use, the next one is returned without checking.
    return QString::number(m_nextId++);
}

void IsoParameterDialog::on_pushButton_ok_clicked()
{
    for (const FieldEditor &entry : qAsConst(m_editors)) {
        auto *edit = qobject_cast<CValidateLineEdit *>(entry.editor);
        // The first line edit that fails validation stops the save and leaves the dialog open.
        if (edit && !edit->acceptTyped(entry.field.title))
            return;
    }
    const QMap<QString, QString> values = getFieldValues();
    // The record is emitted before the dialog closes.
    emitRecord(values, takeId());
    accept();
}
