#pragma once

#include <QValidator>

#include <functional>

class QLineEdit;

// What a number box lets in: digits and the marks a number is written with
// (a sign, a point, a comma), each kept where it is typed, so no key is
// dropped between two digits to make another number; whether the text is one
// the box can send is judged when it is sent (NumberField, or the box's own
// rule). A key or a paste with any other character is not taken, and the box
// says so. A box of hexadecimal numbers ("0x1A") takes their digits and "x".
class NumberValidator : public QValidator
{
    Q_OBJECT

public:
    enum class Digits { Decimal, Hexadecimal };

    explicit NumberValidator(QObject *parent = nullptr, Digits digits = Digits::Decimal);

    State validate(QString &input, int &pos) const override;
    void setDigits(Digits digits);

    // Whether `c` may stand in a number box of decimal numbers.
    static bool takes(QChar c);

    // Makes `edit` a number box: this validator, and a key or paste it does
    // not take answered by a tip at the box with `expected()`.
    static void install(QLineEdit *edit, const std::function<QString()> &expected);
    // The tip alone, for a box whose validator is set by its owner.
    static void tellRefusals(QLineEdit *edit, const std::function<QString()> &expected);

private:
    Digits m_digits;
};
