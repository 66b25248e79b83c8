/*
 * A setting chosen from a drop-down whose rows show user texts and carry user values in
 * Qt::UserRole. Texts and values are stored first. createWidget builds the rows once and selects
 * the stored value, and from then on the box's current data is the value. Each index change
 * refreshes the tooltip and reports an edit, and for the connection-type key it also reports
 * whether a non-first entry is chosen.
 */
#include "ccomboboxsetting.h"

#include "cstyledcombobox.h"

#include <QComboBox>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

// A longer choice text is cut to this many characters plus "..." in the list, and its full text
// stays as the row's tooltip: a 75-character text shows its first 60.
const int ShownChoiceLength = 60;

} // namespace

CComboBoxSetting::CComboBoxSetting(const QString &key, const QString &title, CSetting *parent)
    : CSetting(key, title, parent)
{
}

void CComboBoxSetting::setUserTextsAndValues(const QStringList &texts, const QList<QVariant> &values)
{
    if (m_userTexts != texts)
        m_userTexts = texts;
    if (m_userValues != values)
        m_userValues = values;
}

QStringList CComboBoxSetting::userTexts() const
{
    return m_userTexts;
}

QList<QVariant> CComboBoxSetting::userValues() const
{
    return m_userValues;
}

QVariant CComboBoxSetting::value() const
{
    if (!m_comboBox)
        return m_value;
    return m_comboBox->currentData(Qt::UserRole);
}

void CComboBoxSetting::setValue(const QVariant &value)
{
    m_value = value;
    if (!m_comboBox)
        return;
    // The first row whose data equals value is selected; a value that no row holds leaves the
    // current row unchanged.
    for (int i = 0; i < m_comboBox->count(); ++i) {
        if (m_comboBox->itemData(i, Qt::UserRole) == value) {
            m_comboBox->setCurrentIndex(i);
            return;
        }
    }
}

void CComboBoxSetting::createWidget(QBoxLayout *layout)
{
    if (m_comboBox)
        return;
    m_comboBox = new CStyledComboBox;
    // Long choice texts must not widen the row beyond the other editors.
    m_comboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboBox->setMinimumContentsLength(10);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CComboBoxSetting::onCurIndexChanged);
    auto *model = qobject_cast<QStandardItemModel *>(m_comboBox->model());
    for (int i = 0; i < m_userTexts.size(); ++i) {
        const QString &text = m_userTexts.at(i);
        auto *item = new QStandardItem(text.size() > ShownChoiceLength
                                           ? text.left(ShownChoiceLength) + QStringLiteral("...")
                                           : text);
        item->setToolTip(text);
        // QList::value gives a default QVariant when there are fewer values than texts, so such
        // rows carry an invalid value that setValue cannot match.
        item->setData(m_userValues.value(i), Qt::UserRole);
        model->appendRow(item);
    }
    m_rowLayout = addTitledRow(layout, m_comboBox, &m_label);
    // Only now do rows exist to select from; with the index connection already made, a selection
    // that changes the index reports an edit here.
    setValue(m_value);
    // Runs even when setValue found no match and changed nothing, so the tooltip still matches the
    // row shown.
    announceCurrentEntry();
}

QComboBox *CComboBoxSetting::comboBox() const
{
    return m_comboBox;
}

void CComboBoxSetting::onCurIndexChanged(int /*index*/)
{
    announceCurrentEntry();
    emit sig_edited();
}

void CComboBoxSetting::announceCurrentEntry()
{
    const int index = m_comboBox->currentIndex();
    if (index < 0)
        return;
    m_comboBox->setToolTip(m_userTexts.value(index));
    // For this key, index 0 reports false and every other entry reports true.
    if (m_key == QLatin1String("5_0_conn_type"))
        emit connectTypeChanged(index != 0);
}
