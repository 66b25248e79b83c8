/*
 * A setting edited through a typed one-line editor, which may or may not have been built yet.
 * Until createWidget builds the CValidateLineEdit, value, shownValue and givenValue all answer
 * from the stored m_value; once it is built, value reads the editor instead. setValue always
 * stores the value. When an editor exists, it also writes the value into it and records the text
 * the editor then shows in m_givenText, which showsGivenValue compares against. setUpEdit and
 * shownText both work from the same type, range, length, step and precision texts kept at
 * construction.
 */
#include "clineeditsetting.h"

#include "cvalidatelineedit.h"
#include "fieldvalue.h"
#include "settingsdescription.h"

CLineEditSetting::CLineEditSetting(const QString &key, const QString &title, const QString &type,
                                   const QString &minValue, const QString &maxValue,
                                   const QString &defaultValue, const QString &length,
                                   const QString &singleStep, const QString &precision,
                                   const QString &description, CSetting *parent)
    : CSetting(key, title, parent)
    , m_minValue(minValue)
    , m_maxValue(maxValue)
    , m_length(length)
    , m_defaultText(defaultValue)
    , m_description(description)
    , m_type(type)
    , m_singleStep(singleStep)
    , m_precision(precision)
{
    // FieldValue::ofType turns the default text into a value of the field's type, while
    // m_defaultText keeps the raw text that the editors are typed with.
    m_defaultValue = FieldValue::ofType(type, defaultValue, length, singleStep);
}

void CLineEditSetting::setEditable(bool editable)
{
    // Before createWidget there is no editor, so the call has no effect and the flag is not kept
    // for an editor built later.
    if (m_lineEdit)
        m_lineEdit->setEnabled(editable);
}

QVariant CLineEditSetting::value() const
{
    if (!m_lineEdit)
        return m_value;
    return m_lineEdit->getValue();
}

void CLineEditSetting::setValue(const QVariant &value)
{
    m_value = value;
    if (!m_lineEdit)
        return;
    m_lineEdit->setValue(value.toString());
    // The recorded text is what the editor shows after its own formatting, not value.toString(),
    // so showsGivenValue compares the editor's text with text of the same form.
    m_givenText = m_lineEdit->text();
}

QVariant CLineEditSetting::shownValue() const
{
    return m_lineEdit ? QVariant(m_lineEdit->normalizedText()) : m_value;
}

QVariant CLineEditSetting::givenValue() const
{
    return m_value;
}

bool CLineEditSetting::showsGivenValue() const
{
    // Without an editor, the given value is all there is. With one, it still shows the given value
    // only while the user has not modified it and its text equals the text recorded by setValue.
    return !m_lineEdit || (!m_lineEdit->isModified() && m_lineEdit->text() == m_givenText);
}

void CLineEditSetting::createWidget(QBoxLayout *layout)
{
    // Built once; a second call keeps the existing editor, label and row.
    if (m_lineEdit)
        return;
    m_lineEdit = new CValidateLineEdit;
    m_lineEdit->setToolTip(m_description);
    setUpEdit(m_lineEdit);
    m_rowLayout = addTitledRow(layout, m_lineEdit, &m_label);
    // Pushes the stored value into the new editor and records m_givenText. This runs before the
    // connect because textChanged also fires on programmatic text, so the other order would emit
    // sig_edited for the initial value.
    setValue(m_value);
    connect(m_lineEdit, &QLineEdit::textChanged, this, &CSetting::sig_edited);
}

void CLineEditSetting::setUpEdit(CValidateLineEdit *edit) const
{
    edit->setFieldTitle(title());
    // A type text not listed below leaves the editor with its title only.
    if (m_type == QLatin1String("int"))
        edit->setIntType(m_minValue, m_maxValue, m_length, m_defaultText);
    else if (m_type == QLatin1String("hex"))
        edit->setHexType(m_length, m_minValue, m_maxValue, QString(), QStringLiteral("0x[0-9a-fA-F]*"));
    else if (m_type == QLatin1String("addr"))
        edit->setAddrType(m_length, QString(), QStringLiteral("[0-9a-fA-F:]*"));
    else if (m_type == QLatin1String("string"))
        edit->setStringType(m_defaultText, m_length);
    else if (m_type == QLatin1String("littleEnd"))
        edit->setLittleEndType(m_length, m_defaultText, QStringLiteral("[0-9a-fA-F:]*"));
    else if (m_type == QLatin1String("double"))
        edit->setDoubleType(m_minValue, m_maxValue, m_singleStep, m_precision, m_length, m_defaultText);
    else if (m_type == QLatin1String("int16double"))
        edit->setInt16DoubleType(m_minValue, m_maxValue, m_singleStep, m_precision, m_length, m_defaultText);
}

QString CLineEditSetting::shownText(const QVariant &value) const
{
    SettingsDescription::LineEditTexts texts;
    texts.type = m_type;
    texts.minValue = m_minValue;
    texts.maxValue = m_maxValue;
    texts.length = m_length;
    texts.singleStep = m_singleStep;
    texts.precision = m_precision;
    // Needs no editor, so it works before createWidget; the default text and description take no
    // part.
    return SettingsDescription::shownText(texts, value.toString());
}

CValidateLineEdit *CLineEditSetting::lineEdit() const
{
    return m_lineEdit;
}

QString CLineEditSetting::type() const
{
    return m_type;
}
