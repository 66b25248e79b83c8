/*
 * A setting shown as one check box. Until the box exists the value lives in m_value; after that
 * the box's checked state is the value, and each toggle reports an edit.
 */
#include "ccheckboxsetting.h"

#include "settingsdescription.h"

#include <QCheckBox>

CCheckBoxSetting::CCheckBoxSetting(const QString &key, const QString &title, CSetting *parent)
    : CSetting(key, title, parent)
{
}

QVariant CCheckBoxSetting::value() const
{
    if (!m_checkBox)
        return m_value;
    return m_checkBox->isChecked();
}

void CCheckBoxSetting::setValue(const QVariant &value)
{
    m_value = value;
    if (m_checkBox)
        m_checkBox->setChecked(SettingsDescription::isChecked(value));
}

void CCheckBoxSetting::createWidget(QBoxLayout *layout)
{
    if (m_checkBox)
        return;
    m_checkBox = new QCheckBox;
    m_rowLayout = addTitledRow(layout, m_checkBox, &m_label);
    // A value set before the box existed is pushed in here, before the connection below, so this
    // first fill reports no edit.
    setValue(m_value);
    connect(m_checkBox, &QCheckBox::toggled, this, &CSetting::sig_edited);
}
