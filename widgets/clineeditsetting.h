#pragma once

#include "csetting.h"

class CValidateLineEdit;
class QHBoxLayout;
class QLabel;

// A typed one-line field; its value is the field's message value (hexadecimal text).
class CLineEditSetting : public CSetting
{
    Q_OBJECT

public:
    CLineEditSetting(const QString &key, const QString &title, const QString &type,
                     const QString &minValue, const QString &maxValue, const QString &defaultValue,
                     const QString &length, const QString &singleStep, const QString &precision,
                     const QString &description, CSetting *parent);

    void setEditable(bool editable) override;
    QVariant value() const override;
    void setValue(const QVariant &value) override;
    // The text as the field would show it once left, not the value read
    // from it: reading the value puts the text in its form while it is typed.
    QVariant shownValue() const override;
    void createWidget(QBoxLayout *layout) override;

    CValidateLineEdit *lineEdit() const;
    QString type() const;
    // The text the field shows for a value, with or without a field built,
    // as the settings description tells it.
    QString shownText(const QVariant &value) const;
    // Types `edit` as this field's editor is typed.
    void setUpEdit(CValidateLineEdit *edit) const;
    // The value last given to the field, and whether its editor (if built)
    // still shows it: a value the editor cannot show in full looks typed
    // in it, but is what was stored.
    QVariant givenValue() const;
    bool showsGivenValue() const;

private:

    QLabel *m_label = nullptr;
    CValidateLineEdit *m_lineEdit = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QString m_givenText;
    QString m_minValue;
    QString m_maxValue;
    QString m_length;
    QString m_defaultText;
    QString m_description;
    QString m_type;
    QString m_singleStep;
    QString m_precision;
};
