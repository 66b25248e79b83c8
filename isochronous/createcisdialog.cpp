/*
 * Builds and sends the "Create CIS" request for a set of CIS streams. setCisList rebuilds a
 * four-column grid with one row per record: a fixed, disabled handle edit and a combo box listing
 * the ACL indexes it was given. On OK, each row's handle and chosen index are packed into one byte
 * array. The dialog then sends it either through PendingResults, keyed by handle, or straight on
 * its own wire.
 */
#include "createcisdialog.h"

#include "ui_createcisdialog.h"

#include "cflatmessage.h"
#include "cstyledcombobox.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "pendingresults.h"

#include <QLabel>

createCISDialog::createCISDialog(CMsg *link, LogManager *logger, QWidget *parent)
    : CFlatDialog(QStringLiteral("Create CIS Connection"), parent, 0, 0, false), ui(new Ui::createCISDialog),
      m_wire(link, logger, staticMetaObject.className())
{
    // The generated form goes into the flat dialog's content widget, so every widget made later is
    // parented to m_content.
    ui->setupUi(m_content);
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &createCISDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

createCISDialog::~createCISDialog()
{
    delete ui;
}

// Every call replaces the whole grid. With 2 records and 3 ACL indexes, it gives 2 rows, each with
// a combo of 3 items.
void createCISDialog::setCisList(QVector<cisParameter> records, QVector<quint8> aclIndexes)
{
    m_records = records;
    m_aclIndexes = aclIndexes;
    // The stored pointers are cleared first because the loop below deletes the widgets they point
    // at.
    m_rows.clear();
    while (QLayoutItem *item = ui->gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int row = 0; row < m_records.size(); ++row) {
        auto *handle = new CValidateLineEdit(m_content);
        handle->setText(m_records.at(row).cisHandle);
        // The handle comes from the record and cannot be edited; only the ACL choice per row is
        // the user's.
        handle->setEnabled(false);
        handle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *acl = new CStyledComboBox(m_content);
        for (quint8 index : qAsConst(m_aclIndexes))
            acl->addItem(QString::number(index));
        acl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ui->gridLayout->addWidget(new QLabel(QStringLiteral("CIS Connection Handle"), m_content), row, 0);
        ui->gridLayout->addWidget(handle, row, 1);
        ui->gridLayout->addWidget(new QLabel(QStringLiteral("ACL Connection Index"), m_content), row, 2);
        ui->gridLayout->addWidget(acl, row, 3);
        m_rows.append({handle, acl});
    }
}

int createCISDialog::rowCount() const
{
    return m_rows.size();
}

// Appends to the caller's lists rather than replacing them, one handle text and one ACL text per
// row in grid order.
void createCISDialog::collectCisValues(QStringList *handles, QStringList *aclIndexes) const
{
    for (const Row &row : m_rows) {
        handles->append(row.handle->getValue());
        aclIndexes->append(row.acl->currentText());
    }
}

void createCISDialog::on_pushButton_ok_clicked()
{
    QStringList handles;
    QStringList aclIndexes;
    collectCisValues(&handles, &aclIndexes);
    // Both lists are filled by the same loop, so a size mismatch can only come from lists that
    // were not empty on entry.
    if (handles.size() != aclIndexes.size()) {
        CFlatMessage::information(this, QStringLiteral("ERROR"), QStringLiteral("Get cis data error"));
        return;
    }
    QByteArray values;
    QList<quint64> keys;
    for (int i = 0; i < handles.size(); ++i) {
        // Each row adds the handle with width 2 and then the ACL index with width 1, as passed to
        // CUtil::valueToArray. For 2 rows this gives the pattern handle, index, handle, index.
        values += CUtil::valueToArray(0, handles.at(i).toUInt(), 2);
        values += CUtil::valueToArray(0, aclIndexes.at(i).toUInt(), 1);
        // Each key is the handle cut to 16 bits; PendingResults uses these keys to match one
        // result to each stream.
        keys << (handles.at(i).toUInt() & 0xFFFF);
    }
    const PageWire::Values fields = {{QStringLiteral("cis_count"), uint(m_records.size())},
                                     {QStringLiteral("cis_value"), values}};
    if (m_pending)
        m_pending->send(m_wire, QStringLiteral("Create CIS"), keys, fields);
    else
        m_wire.send(QStringLiteral("Create CIS"), fields);
    // The dialog closes as soon as the request is handed off; results arrive later through the
    // page.
    accept();
}
