#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps a box to bytes typed in hexadecimal (TypedBytes) while they are
// typed: an edit is not taken when it puts in another character, goes beyond
// the box's bytes, or closes a group on half a byte or on nothing (a colon
// after an odd digit, two colons in a row) or an item short of its size.
// Where the cursor stands the user may still be typing half a byte; the box's
// sender refuses it if it is left so.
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

    // Whether an edit that turned before into after, leaving the cursor at
    // cursor, is taken.
    static bool takes(const QString &before, const QString &after, int cursor, int maxBytes = 0,
                      int itemSize = 0);

private:
    QString m_before;
    int m_maxBytes = 0;
    int m_itemSize = 0;
};
