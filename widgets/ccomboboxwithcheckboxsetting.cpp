/*
 * A setting edited as a check-box drop-down whose value is a bit mask. The combo box is made
 * together with the node, so value() and setValue always go through it, and createWidget only
 * places it in a row, once. Each change of the mask reports an edit, and for two keys it also
 * passes on the mask.
 */
#include "ccomboboxwithcheckboxsetting.h"

#include "ccomboboxwithcheckbox.h"

CComboBoxWithCheckBoxSetting::CComboBoxWithCheckBoxSetting(const QMap<uint, QString> &choices,
                                                           const QString &key,
                                                           const QString &title, CSetting *parent)
    : CSetting(key, title, parent)
    // Held by this node until its row is built and the page adopts it.
    , m_comboBox(new CComboBoxWithCheckBox(choices, this))
{
    connect(m_comboBox, &CComboBoxWithCheckBox::comboxWithCheckBoxValueChanged, this,
            &CComboBoxWithCheckBoxSetting::on_comboxWithCheckBoxValueChanged);
}

QVariant CComboBoxWithCheckBoxSetting::value() const
{
    // The box's mask, not m_value, is returned, so the result follows the user's ticks.
    return m_comboBox->value();
}

void CComboBoxWithCheckBoxSetting::setValue(const QVariant &value)
{
    m_value = value;
    // setCheckedValue recomputes the mask and emits its change signal, so every setValue also
    // reports an edit.
    m_comboBox->setCheckedValue(value.toUInt());
}

void CComboBoxWithCheckBoxSetting::createWidget(QBoxLayout *layout)
{
    // m_rowLayout is set only by the row built below, so repeated calls do not place the box
    // twice.
    if (m_rowLayout)
        return;
    m_rowLayout = addTitledRow(layout, m_comboBox, &m_label);
    setValue(m_value);
}

CComboBoxWithCheckBox *CComboBoxWithCheckBoxSetting::comboBox() const
{
    return m_comboBox;
}

void CComboBoxWithCheckBoxSetting::on_comboxWithCheckBoxValueChanged(int mask)
{
    emit sig_edited();
    if (m_key == QLatin1String("5_0_conn_properties"))
        emit connectPropertiesChanged(mask);
    else if (m_key == QLatin1String("5_0_scan_properties"))
        emit scanPropertiesChanged(mask);
}
