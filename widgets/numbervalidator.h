#pragma once

#include <QValidator>

#include <functional>

class QLineEdit;

// What a box of decimal numbers lets in: digits and the marks a number is
// written with (a sign, a point, a comma), each kept where it is typed, so no
// key is dropped between two digits to make another number; whether the text
// is one the box can send is judged when it is sent (NumberField). A key or a
// paste with any other character is not taken, and the box says so.
class NumberValidator : public QValidator
{
    Q_OBJECT

public:
    explicit NumberValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // Whether `c` may stand in a number box.
    static bool takes(QChar c);

    // Makes `edit` a number box: this validator, and a key or paste it does
    // not take answered by a tip at the box with `expected()`.
    static void install(QLineEdit *edit, const std::function<QString()> &expected);
    // The tip alone, for a box whose validator is set by its owner.
    static void tellRefusals(QLineEdit *edit, const std::function<QString()> &expected);
};
