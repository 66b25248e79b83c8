#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps a box to bytes typed in hexadecimal (TypedBytes) while they are
// typed: an edit is not taken when it puts in another character, goes beyond
// the box's bytes, or closes a group on half a byte or on nothing (a colon
// after an odd digit, two colons in a row) or an item short of its size.
// Where the cursor stands the user may still be typing half a byte; the box's
// sender refuses it if it is left so. The box's bytes bound a key, a paste, a
// drop and the middle button's paste alike.
class HexBytesValidator : public QValidator
{
    Q_OBJECT

public:
    // Follows the edit's text, to tell what an edit changed.
    explicit HexBytesValidator(QLineEdit *edit);

    // maxBytes 0: any number; itemSize 0: no list (see TypedBytes::read).
    void setLimits(int maxBytes, int itemSize);
    int maxBytes() const { return m_maxBytes; }
    int itemSize() const { return m_itemSize; }

    State validate(QString &input, int &pos) const override;
    // Whether the last edit refused went beyond the box's bytes.
    bool refusedBeyondLimit() const { return m_refusedBeyondLimit; }

    // Whether an edit that turned before into after, leaving the cursor at
    // cursor, is taken.
    static bool takes(const QString &before, const QString &after, int cursor, int maxBytes = 0,
                      int itemSize = 0);
    // Whether such an edit put in digits beyond the box's bytes.
    static bool beyondLimit(const QString &before, const QString &after, int maxBytes, int itemSize = 0);
    // What the user is told of a digit typed beyond the box's bytes.
    static QString typedBeyondLimit(int maxBytes);

    // A paste or drop of `pasted` over the characters from `from` to `to` of
    // `text`, read as TypedBytes::fromPaste reads it and cut to the box's
    // bytes (maxBytes 0: any number).
    struct Paste
    {
        QString inserted; // what goes in place of the selection
        QString text;     // the box's text then
        int cursor = 0;   // after what went in
        int leftOut = 0;  // bytes of the paste beyond the box's
        // False when the text then holds half a byte or an empty group that
        // was not there before, wherever the cursor stands: it cannot be sent.
        bool whole = true;
        // What is quoted when it is not: the paste as read, or the box's
        // text where the paste is whole bytes on its own.
        QString notWhole;
        // A paste of something but no hexadecimal digit: nothing goes in.
        bool noDigits = false;
    };
    static Paste paste(const QString &text, int from, int to, const QString &pasted, int maxBytes = 0,
                       int itemSize = 0);
    // What the user is told of a paste that was cut or cannot be sent; empty
    // when there is nothing to tell. expected: what the box takes.
    static QString pasteProblem(const Paste &paste, int maxBytes, const QString &expected);

private:
    QString m_before;
    mutable bool m_refusedBeyondLimit = false;
    int m_maxBytes = 0;
    int m_itemSize = 0;
};
