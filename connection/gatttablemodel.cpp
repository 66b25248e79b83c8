#include "gatttablemodel.h"

#include "attributetext.h"
#include "logger.h"
#include "logmanager.h"

#include <QBrush>

#include <algorithm>

GattTableModel::GattTableModel(LogManager *logger, const QVector<AttributeInfo> *attributeTable, QObject *parent)
    : QAbstractItemModel(parent)
    , m_logger(logger)
    , m_attributeTable(attributeTable)
{
}

GattTableModel::~GattTableModel() = default;

void GattTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_origins.clear();
    m_builtRows.clear();
    m_updatedRows.clear();
    m_tableSize = 0;
    m_stopped = false;
    endResetModel();
}

void GattTableModel::setupModelData(bool withValueRows)
{
    // One reset around the whole rebuild, also when it stops early, so that
    // attached views never read rows that are being replaced.
    beginResetModel();
    m_builtRows.clear();
    QVector<Origin> origins;
    m_stopped = !walk(0, withValueRows, &origins);
    m_rows.resize(0); // keeps the capacity for the next discovery result
    m_rows.reserve(origins.size());
    for (const Origin &origin : qAsConst(origins))
        m_rows.append(rowOf(origin));
    m_origins = origins;
    m_withValueRows = withValueRows;
    m_tableSize = m_attributeTable->size();
    m_updatedRows.clear();
    endResetModel();
}

void GattTableModel::updateModelData(bool withValueRows, int changedFrom)
{
    if (m_rows.isEmpty() || m_stopped || m_attributeTable->size() < m_tableSize) {
        setupModelData(withValueRows);
        return;
    }
    changedFrom = qMax(0, changedFrom);
    for (auto built = m_builtRows.lowerBound(changedFrom); built != m_builtRows.end();)
        built = m_builtRows.erase(built);
    // Rows of the entries before the change stay, and the walk over the
    // table goes on where it stood after them; a switch between value rows
    // and placeholders walks the whole table again.
    const bool switched = withValueRows != m_withValueRows;
    int keep = 0;
    int from = 0;
    if (!switched) {
        keep = int(std::lower_bound(m_origins.cbegin(), m_origins.cend(), changedFrom,
                                    [](const Origin &origin, int index) { return origin.index < index; })
                   - m_origins.cbegin());
        if (keep > 0) {
            const Origin &last = m_origins.at(keep - 1);
            from = last.index + (last.built ? 2 : 1);
        }
    }
    QVector<Origin> origins;
    m_stopped = !walk(from, withValueRows, &origins);
    m_withValueRows = withValueRows;
    m_tableSize = m_attributeTable->size();

    // A row that stays where it was changes in place: the same origin, or a
    // value row built where the entry it stands for was, or the other way.
    const int oldSize = m_rows.size();
    const int newSize = keep + origins.size();
    QVector<int> changed;
    for (int row = keep; row < oldSize; ++row) {
        if (row >= newSize) {
            resetTo(keep, origins);
            return;
        }
        const Origin &was = m_origins.at(row);
        const Origin &now = origins.at(row - keep);
        const bool same = was.index == now.index && was.built == now.built;
        const Origin &built = was.built ? was : now;
        const Origin &entry = was.built ? now : was;
        const bool swapped = was.built != now.built && entry.index == built.index + 1;
        if (!same && !swapped) {
            resetTo(keep, origins);
            return;
        }
        if (!same || now.index >= changedFrom)
            changed.append(row);
    }
    // As every rebuild, the values updateValue set give way to the table's.
    changed += m_updatedRows;
    m_updatedRows.clear();
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const int row : qAsConst(changed)) {
        if (row >= keep)
            m_origins[row] = origins.at(row - keep);
        m_rows[row] = rowOf(m_origins.at(row));
    }
    for (int i = 0; i < changed.size();) {
        int last = changed.at(i);
        int j = i + 1;
        while (j < changed.size() && changed.at(j) == last + 1)
            last = changed.at(j++);
        emit dataChanged(index(changed.at(i), 0), index(last, AttributeText::ColumnCount - 1));
        i = j;
    }
    if (newSize > oldSize) {
        beginInsertRows(QModelIndex(), oldSize, newSize - 1);
        m_rows.reserve(newSize);
        for (int row = oldSize; row < newSize; ++row) {
            m_origins.append(origins.at(row - keep));
            m_rows.append(rowOf(m_origins.constLast()));
        }
        endInsertRows();
    }
}

// The rows from `keep` on replaced, in one reset.
void GattTableModel::resetTo(int keep, const QVector<Origin> &origins)
{
    beginResetModel();
    m_updatedRows.clear();
    m_origins.resize(keep);
    m_origins += origins;
    m_rows.resize(keep);
    // Kept rows too: updateValue may have changed them.
    for (int row = 0; row < keep; ++row)
        m_rows[row] = rowOf(m_origins.at(row));
    for (const Origin &origin : origins)
        m_rows.append(rowOf(origin));
    endResetModel();
}

bool GattTableModel::walk(int from, bool withValueRows, QVector<Origin> *origins)
{
    const QVector<AttributeInfo> &table = *m_attributeTable;
    for (int i = from; i < table.size(); ++i) {
        const AttributeInfo &entry = table.at(i);
        if (entry.valid == 0)
            continue;
        origins->append(Origin{i, false});
        if (!withValueRows || !AttributeText::isUuid16(entry.uuid, 0x2803))
            continue;
        if (!builtRow(i)) {
            if (m_logger)
                m_logger->log(QStringLiteral("Gatt table model data is wrong."), LogLevel::Error);
            return false;
        }
        origins->append(Origin{i, true});
        ++i; // the built row stands for the table's entry of the value
    }
    return true;
}

const AttributeInfo *GattTableModel::builtRow(int declaration)
{
    auto known = m_builtRows.find(declaration);
    if (known == m_builtRows.end()) {
        AttributeInfo row;
        if (!AttributeText::characteristicValueRecord(m_attributeTable->at(declaration), &row))
            return nullptr;
        known = m_builtRows.insert(declaration, row);
    }
    return &*known;
}

AttributeInfo GattTableModel::rowOf(const Origin &origin) const
{
    if (origin.built)
        return m_builtRows.value(origin.index);
    const AttributeInfo &entry = m_attributeTable->at(origin.index);
    if (!AttributeText::isUuid16(entry.uuid, 0x2800))
        return entry;
    AttributeInfo service = entry;
    service.value.remove(0, 4);
    return service;
}

int GattTableModel::updateValue(quint16 handle, const QByteArray &value)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        AttributeInfo &record = m_rows[row];
        if (record.handle != handle)
            continue;
        record.value = value;
        record.valueColor = QColor(QStringLiteral("#189ede"));
        // Once per row: a value notified for hours between two rebuilds
        // would grow the list by every notification.
        if (!m_updatedRows.contains(row))
            m_updatedRows.append(row);
        emit dataChanged(index(row, 0), index(row, AttributeText::ColumnCount - 1));
        return 0;
    }
    return -1;
}

int GattTableModel::getAttribute(const QModelIndex &index, AttributeInfo &out) const
{
    if (!isRow(index))
        return -1;
    out = m_rows.at(index.row());
    return 0;
}

bool GattTableModel::isRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rows.size();
}

QModelIndex GattTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || !hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex GattTableModel::parent(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return QModelIndex();
}

int GattTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int GattTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : AttributeText::ColumnCount;
}

QVariant GattTableModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return QVariant();
    if (role == Qt::BackgroundRole) {
        // Made once: every cell a view draws or measures asks for its brush.
        static const QVariant evenBrush = QBrush(Qt::white);
        static const QVariant oddBrush = QBrush(QColor(0xf7, 0xf7, 0xf7));
        return index.row() % 2 == 0 ? evenBrush : oddBrush;
    }
    return AttributeText::cellData(m_rows.at(index.row()), index.column(), role);
}

QVariant GattTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return AttributeText::headerData(section, orientation, role);
}

Qt::ItemFlags GattTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}
