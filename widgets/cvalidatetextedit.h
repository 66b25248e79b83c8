#pragma once

#include "tflatscrollarea.h"

#include <QTextEdit>

class QMimeData;

// Multi-line editor of a byte string typed as hexadecimal pairs, apart by
// colons or not (TypedBytes): a key that would put in another character,
// close a group on half a byte or go beyond the bytes the box takes is not
// taken, and Tab moves on. A paste, a drop or the middle button's paste is
// read as TypedBytes::fromPaste reads it, cut to the bytes the box takes, and
// goes in; what was cut, a digit typed beyond them, or a paste that is not
// whole bytes, the user is told at once. Its value is the message value of the
// shown bytes: the command sender writes it least significant byte first, so
// the bytes go out in the order they are shown.
class CValidateTextEdit : public TFlatScrollArea<QTextEdit>
{
    Q_OBJECT

public:
    explicit CValidateTextEdit(QWidget *parent = nullptr);

    QString getText() const;
    // The message value of the shown bytes; empty unless isAcceptable().
    QString getByteArray() const;
    // The shown bytes in the order shown; empty unless isAcceptable().
    QByteArray bytes() const;
    // Whether the text is whole bytes: every group of digits pairs.
    bool isAcceptable() const;
    // True when it is; otherwise tells the user what the field (named by its
    // title) takes, gives it the focus back and returns false.
    bool acceptTyped(const QString &fieldTitle);

    QSize sizeHint() const override;

    // The most bytes the box holds, what its page can send; 0 for no bound.
    void setMaxBytes(int maxBytes);
    int maxBytes() const { return m_maxBytes; }

    // The field's name, which begins what the user is told of a paste, a drop
    // or a key the box does not take, as a refusal begins with it.
    void setFieldTitle(const QString &title) { m_fieldTitle = title; }
    QString fieldTitle() const { return m_fieldTitle; }

signals:
    void sig_textEditLength(int digits);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Puts back the text and cursor from before a user's edit the text does
    // not take.
    void keepTyping(const QString &before, int cursorBefore);

    int m_maxBytes = 0;
    QString m_fieldTitle;
};

// Editor that refuses, key by key, anything but a decimal number (base 10)
// or hexadecimal pairs with colons (any other base).
class CValidatorTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit CValidatorTextEdit(QWidget *parent = nullptr);

    void setBase(quint8 base);
    quint8 base() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    quint8 m_base = 16;
};
