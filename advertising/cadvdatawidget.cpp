/*
 * Edits a set's advertising data and scan response data as two tables of rows, each pairing an AD
 * type title with value text, plus a free periodic data field. The AD type combo is loaded from
 * AdvDataTypes::all(), and choosing a type reconfigures the value edit for it. addRow validates
 * the value and appends at most one row per type to the chosen model. getAdvData and getResData
 * turn each model's rows into AD structures through AdvDataTypes::structureOf, and getPeriodicData
 * returns the typed bytes or the invalid marker. Refusals from in-table edits arrive through a
 * queued connection and show as a box.
 */
#include "cadvdatawidget.h"
#include "ui_cadvdatawidget.h"

#include "advdatatypes.h"
#include "cflatmessage.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "typedbytes.h"
#include "widgetresources.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>

namespace {

// Commas are allowed so one value can hold several UUIDs, which checkDuplicateUuid splits apart.
const char UUID_PATTERN[] = "[0-9a-fA-F:,]*";
// Same as the UUID pattern but without commas, since raw bytes form a single run.
const char BYTES_PATTERN[] = "[0-9a-fA-F:]*";

// The digit pairs of a name's message value, last pair first.
QString reversedPairs(const QString &digits)
{
    return CUtil::hexPairText(digits, CUtil::Reversed);
}

// Single-row selection matters because deleteHighlightedRow removes only the current row, and only
// if it is highlighted.
void prepareTable(QTableView *view, QAbstractItemModel *model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

CAdvDataWidget::CAdvDataWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CAdvDataWidget)
{
    ui->setupUi(this);
    setSharedIcons({{ui->btnClearAdvData, ":/icons/clear.png"},
                    {ui->btnDeleteAdvData, ":/icons/remove.png"},
                    {ui->btnClearResData, ":/icons/clear.png"},
                    {ui->btnDeleteResData, ":/icons/remove.png"}});
    // The combo is filled before the connect at the end, so the text change from the first item
    // never reaches adTypeChanged. The value edit is instead given the 16-bit UUID setup directly
    // on the next line.
    loadAdTypes();
    // The first argument equals the length of the zero text: 5 for "00:00", 11 for four pairs and
    // 47 for sixteen pairs with colons.
    ui->valueLineEdit->setUuidType(QStringLiteral("5"), QStringLiteral("00:00"), QString::fromLatin1(UUID_PATTERN));
    ui->le_periodicadvdatda->setLittleEndType(QStringLiteral("0"), QString(), QString::fromLatin1(BYTES_PATTERN));
    ui->le_periodicadvdatda->setFieldTitle(ui->label_periodic->text());
    // The value is refused under its AD type's name.
    ui->valueLineEdit->setFieldTitle(ui->ADtypeCombox->currentText());
    prepareTable(ui->tableView_advdata, &m_advDataModel);
    prepareTable(ui->tableView_resdata, &m_resDataModel);
    ui->btnClearAdvData->setToolTip(QStringLiteral("Clear the advertising data in the tableView"));
    ui->btnDeleteAdvData->setToolTip(QStringLiteral("Delete the row in advertising data tableview"));
    ui->btnClearResData->setToolTip(QStringLiteral("Clear the advertising response data in the tableview"));
    ui->btnDeleteResData->setToolTip(QStringLiteral("Delete the row in response data tableview"));
    // Told after the edit has closed: a box inside the commit would run a
    // nested event loop under the view's editor.
    connect(&m_advDataModel, &dataTableModel::editRefused, this, &CAdvDataWidget::showEditRefusal,
            Qt::QueuedConnection);
    connect(&m_resDataModel, &dataTableModel::editRefused, this, &CAdvDataWidget::showEditRefusal,
            Qt::QueuedConnection);
    connect(ui->ADtypeCombox, &QComboBox::currentTextChanged, this, &CAdvDataWidget::adTypeChanged);
}

CAdvDataWidget::~CAdvDataWidget()
{
    delete ui;
}

QByteArray CAdvDataWidget::invalidDataMarker()
{
    // A non-empty result marks failure, so it can be told apart from an empty block, which is
    // valid and means no data.
    return QByteArrayLiteral("FF");
}

void CAdvDataWidget::loadAdTypes()
{
    for (const AdvDataTypeInfo &record : AdvDataTypes::all())
        ui->ADtypeCombox->addItem(record.title);
}

void CAdvDataWidget::adTypeChanged(QString text)
{
    // The edit is retitled first so refusals name the new type. A title that matches no record
    // leaves the edit's input setup unchanged.
    ui->valueLineEdit->setFieldTitle(text);
    for (const AdvDataTypeInfo &record : AdvDataTypes::all()) {
        if (record.title != text)
            continue;
        // Only little-endian types take their width from the record's length; the UUID widths are
        // fixed per kind.
        if (record.type == QLatin1String("littleEnd"))
            ui->valueLineEdit->setLittleEndType(QString::number(record.length), QString(),
                                                QString::fromLatin1(BYTES_PATTERN));
        else if (record.type == QLatin1String("16bit"))
            ui->valueLineEdit->setUuidType(QStringLiteral("5"), QStringLiteral("00:00"),
                                           QString::fromLatin1(UUID_PATTERN));
        else if (record.type == QLatin1String("32bit"))
            ui->valueLineEdit->setUuidType(QStringLiteral("11"), QStringLiteral("00:00:00:00"),
                                           QString::fromLatin1(UUID_PATTERN));
        else if (record.type == QLatin1String("128bit"))
            ui->valueLineEdit->setUuidType(QStringLiteral("47"),
                                           QStringLiteral("00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00"),
                                           QString::fromLatin1(UUID_PATTERN));
        else if (record.type == QLatin1String("string"))
            ui->valueLineEdit->setStringType(QString(), QStringLiteral("255"));
    }
}

QByteArray CAdvDataWidget::buildAdData(const dataTableModel &model) const
{
    QByteArray bytes;
    const QVector<dataTableModel::Row> rows = model.items();
    // Structures are concatenated in table row order. An empty table gives an empty array, which
    // the forms read as no data set.
    for (const dataTableModel::Row &row : rows)
        bytes += AdvDataTypes::structureOf(row.first, row.second);
    return bytes;
}

QByteArray CAdvDataWidget::getAdvData() const
{
    return buildAdData(m_advDataModel);
}

QByteArray CAdvDataWidget::getResData() const
{
    return buildAdData(m_resDataModel);
}

QByteArray CAdvDataWidget::getPeriodicData() const
{
    // Read from what the user sees, never padded or re-paired.
    const TypedBytes typed = TypedBytes::read(ui->le_periodicadvdatda->text());
    // Digits that cannot make whole bytes return the marker, which sendDataFrame refuses.
    return typed.isWhole() ? typed.bytes() : invalidDataMarker();
}

bool CAdvDataWidget::acceptTypedPeriodicData()
{
    return ui->le_periodicadvdatda->acceptTyped(ui->label_periodic->text());
}

void CAdvDataWidget::setPeriodicDataVisible(bool visible)
{
    ui->peradvdataframe->setVisible(visible);
}

bool CAdvDataWidget::checkDuplicateUuid(QString value)
{
    QSet<QString> seen;
    // Parts are compared upper-cased, so "aa:bb,AA:BB" is refused. A value with no comma is one
    // part and always passes.
    for (const QString &part : value.split(QLatin1Char(','))) {
        // The same UUID in either case is the same UUID on air.
        if (seen.contains(part.toUpper())) {
            CFlatMessage::information(this, QStringLiteral("Advertising Data Configuration Error"),
                                      QStringLiteral("Cannot contain dupliucate UUID."));
            return false;
        }
        seen.insert(part.toUpper());
    }
    return true;
}

void CAdvDataWidget::addRow(dataTableModel &model, const QString &emptyText)
{
    const QString title = ui->ADtypeCombox->currentText();
    // The edit's own check runs first, under the type title. Then come the type-specific
    // conversion, the empty check and the duplicate-type check. Each failure shows a box and adds
    // nothing.
    if (!ui->valueLineEdit->acceptTyped(title))
        return;
    const QString value = ui->valueLineEdit->getValue();
    QString rowText;
    for (const AdvDataTypeInfo &record : AdvDataTypes::all()) {
        if (record.title != title)
            continue;
        if (record.type == QLatin1String("string")) {
            // A name's structure must fit its one-byte length field.
            if (value.size() / 2 > dataTableModel::MaxNameBytes) {
                CFlatMessage::information(this, QStringLiteral("ERROR"), AdvDataTypes::nameTooLongText());
                return;
            }
            // Reversing the pairs of the message value and converting them gives the name's bytes,
            // which the row keeps as Latin-1 text.
            rowText += QString::fromLatin1(AdvDataTypes::pairsToBytes(reversedPairs(value)));
        } else if (record.type == QLatin1String("littleEnd")) {
            // The bytes as the field shows them once read (a fixed width filled).
            rowText += TypedBytes::read(ui->valueLineEdit->text()).pairText(0);
        } else if (CValidateLineEdit::uuidBytes(record.type) != 0) {
            if (!checkDuplicateUuid(value))
                return;
            // UUID rows keep the value as typed, commas included, and the duplicate check runs
            // before it is stored.
            rowText = value;
        }
    }
    // The empty check comes after the type loop, so a too-long name or a duplicate UUID is
    // reported first.
    if (value.isEmpty()) {
        CFlatMessage::information(this, QStringLiteral("ERROR"), emptyText);
        return;
    }
    // A table holds at most one row per AD type title; a second value for the same type is
    // refused, not merged.
    for (const dataTableModel::Row &row : model.items()) {
        if (row.first == title) {
            CFlatMessage::information(this, QStringLiteral("ERROR"), QStringLiteral("This ID Type has been added."));
            return;
        }
    }
    // The row is appended straight into items(), so refresh() is what lets the views see it.
    model.items().append(qMakePair(title, rowText));
    model.refresh();
}

void CAdvDataWidget::on_addDataButton_clicked()
{
    addRow(m_advDataModel, QStringLiteral("The input advertising data is empty."));
}

void CAdvDataWidget::on_addResponceData_clicked()
{
    addRow(m_resDataModel, QStringLiteral("The input advertising response data is empty."));
}

void CAdvDataWidget::on_btnClearAdvData_clicked()
{
    m_advDataModel.clear();
}

void CAdvDataWidget::on_btnDeleteAdvData_clicked()
{
    deleteHighlightedRow(ui->tableView_advdata, m_advDataModel);
}

void CAdvDataWidget::on_btnClearResData_clicked()
{
    m_resDataModel.clear();
}

void CAdvDataWidget::on_btnDeleteResData_clicked()
{
    deleteHighlightedRow(ui->tableView_resdata, m_resDataModel);
}

void CAdvDataWidget::deleteHighlightedRow(QTableView *view, dataTableModel &model)
{
    // After a model reset the window makes row 0 current, without highlighting
    // it, when the table gets the focus back: only a highlighted row goes.
    const QModelIndex current = view->currentIndex();
    // The selection model check keeps an unhighlighted current row from being deleted.
    if (current.isValid() && view->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        model.deleteRow(current.row());
}

void CAdvDataWidget::showEditRefusal(const QString &text)
{
    CFlatMessage::information(this, QStringLiteral("ERROR"), text);
}
