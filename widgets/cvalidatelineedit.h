#pragma once

#include "numberfield.h"

#include <QLineEdit>
#include <QString>

class HexBytesValidator;
class NumberValidator;
class TypedBytes;

// One-line editor of a typed field. The subType decides what may be typed, how
// the text is made canonical on focus out, and how the shown text turns into
// the field's message value (hexadecimal digits, most significant first) and back.
class CValidateLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CValidateLineEdit(QWidget *parent = nullptr);

    void setIntType(const QString &min, const QString &max, const QString &length,
                    const QString &defaultValue);
    void setInt8Type(const QString &min, const QString &max, const QString &length,
                     const QString &defaultValue);
    void setDoubleType(const QString &min, const QString &max, const QString &singleStep,
                       const QString &precision, const QString &length, const QString &defaultValue);
    void setInt16DoubleType(const QString &min, const QString &max, const QString &singleStep,
                            const QString &precision, const QString &length,
                            const QString &defaultValue);
    void setHexType(const QString &maxLength, const QString &min, const QString &max,
                    const QString &defaultValue, const QString &regExp);
    void setAddrType(const QString &maxLength, const QString &defaultValue, const QString &regExp);
    void setUuidType(const QString &maxLength, const QString &defaultValue, const QString &regExp);
    void setLittleEndType(const QString &maxLength, const QString &defaultValue,
                          const QString &regExp);
    void setStringType(const QString &defaultValue, const QString &maxLength);

    QString getValue();
    void setValue(const QString &value);
    QString getSubType() const;

    void normalizeText();
    // The text normalizeText() would show, without changing the box.
    QString normalizedText() const;

    // Whether the shown text can be sent as it stands: a number within its
    // range (a scaled number in whole steps), an address of six bytes, bytes
    // in whole pairs. Normalisation leaves a text that is not as it was typed.
    bool isAcceptable() const;
    // What the field takes, told to the user when it refuses a text.
    QString expectedInput() const;
    // True when the shown text can be sent; otherwise tells the user what the
    // field (named by its title) takes, gives it the focus back and returns false.
    bool acceptTyped(const QString &fieldTitle);

    // The field's name, which begins what the user is told of a paste, a drop
    // or a key the box does not take, as a refusal begins with it.
    void setFieldTitle(const QString &title) { m_fieldTitle = title; }
    QString fieldTitle() const { return m_fieldTitle; }

    // The bytes of one UUID in a list of the subtype ("16bit", "32bit",
    // "128bit"); 0 for any other.
    static int uuidBytes(const QString &subType);

    // The characters a box of bytes lets in: QLineEdit's own limit, far
    // beyond what any such box takes.
    static constexpr int MaxBytesTextLength = 32767;
    // The bytes a box of any length takes: as many as fit those characters
    // however they are written, so that the bytes, not the characters, bound it.
    static constexpr int MaxFreeBytes = MaxBytesTextLength / 3;

public slots:
    // The context menu's Paste calls this by name: a box of bytes reads the
    // clipboard with pasteBytes, other boxes as a line edit does.
    void paste();
    void on_hexTextEdited(const QString &text);
    void on_stringTextEdit(const QString &text);
    void on_advDataTextEdited(const QString &text);

    // A paste, a drop or the middle button's paste into a box of bytes: read
    // as TypedBytes::fromPaste reads it, cut to the box's bytes, and what was
    // cut, or a paste that is not whole bytes, is told at once.
    void pasteBytes(const QString &pasted);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void resetType();
    bool takesBytes() const;
    void setRangeType(const QString &subType, const QString &min, const QString &max,
                      const QString &length);
    // A number shown with a fixed count of decimals and sent as whole steps.
    void setScaledType(const QString &subType, const QString &min, const QString &max,
                       const QString &singleStep, const QString &precision, const QString &length,
                       const QString &defaultValue);
    bool matchesRegExp(const QString &text, const QString &regExp) const;
    // Hexadecimal pairs, apart by colons or not; maxBytes 0 for any number.
    void setColonType(const QString &subType, const QString &maxLength, const QString &defaultValue,
                      const QString &regExp, int maxBytes);
    // The shown text read as bytes (UUID lists: as UUIDs apart by commas).
    TypedBytes typedBytes() const;
    QString colonDefault(const QString &maxLength) const;
    QString matchingOrColonDefault(const QString &defaultValue, const QString &regExp,
                                   const QString &maxLength) const;
    int uuidGroupSize() const;
    // The bytes a "littleEnd" field takes, 0 for free length.
    int littleEndBytes() const;

    QString m_min;
    QString m_initial;
    QString m_length;
    QString m_subType;
    QString m_fieldTitle;
    // The rule of a number subtype; invalid for the others.
    NumberField m_number;
    NumberValidator *m_numberValidator;
    HexBytesValidator *m_hexBytesValidator;
};
