/*
 * A setting whose value is a byte array shown and edited as a table. Until createWidget builds the
 * view and model, the value lives only in m_value. After that, the model is the source: value()
 * serialises it, setValue() loads into it, and every structural or data change in the model is
 * reported as sig_edited.
 */
#include "cprofiletablesetting.h"

#include "cprofiletablemodel.h"
#include "tflatscrollarea.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QTableView>

CProfileTableSetting::CProfileTableSetting(const QString &key, const QString &title,
                                           CSetting *parent)
    : CSetting(key, title, parent)
{
}

QVariant CProfileTableSetting::value() const
{
    // With no widget built yet, the last value set is the only copy.
    if (!m_model)
        return m_value;
    return m_model->toByteArray();
}

void CProfileTableSetting::setValue(const QVariant &value)
{
    // The dongle's own list is the default: restoring gives back the last list set.
    m_defaultValue = value;
    m_value = value;
    // Without a model, createWidget loads m_value once it builds one.
    if (m_model)
        m_model->fromByteArray(value.toByteArray());
}

void CProfileTableSetting::createWidget(QBoxLayout *layout)
{
    // Built once: a second call would add another view and connect the model's signals twice.
    if (m_tableView)
        return;
    m_tableView = new TFlatScrollArea<QTableView>;
    // Parented to the view, so the model is deleted with it.
    m_model = new CProfileTableModel(m_tableView);
    m_tableView->setModel(m_model);
    m_tableView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_tableView->setMinimumHeight(400);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(
        QStringLiteral(".QTableView{border: 1px solid #e4e4e4;background-color: white;}"));
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = m_tableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    m_tableView->setColumnWidth(0, 100);
    m_tableView->setColumnWidth(1, 250);
    layout->addWidget(m_tableView);
    // Only shown: building the page must not turn an unset value into the default.
    m_model->fromByteArray(m_value.toByteArray());
    // Row inserts, removals, cell edits and resets all count as edits, so every kind of table
    // change reaches the owner.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CSetting::sig_edited);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CSetting::sig_edited);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &CSetting::sig_edited);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CSetting::sig_edited);
}

QTableView *CProfileTableSetting::tableView() const
{
    return m_tableView;
}

CProfileTableModel *CProfileTableSetting::model() const
{
    return m_model;
}
