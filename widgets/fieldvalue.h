#pragma once

#include <QString>
#include <QtGlobal>

// How a typed field's text becomes its message value: hexadecimal digits,
// most significant first, two per byte of the field's length.
namespace FieldValue {

// Left-padded with zeros to the field's length in bytes; never cut.
QString paddedHex(quint64 number, const QString &byteLength);
// The text's UTF-8 bytes, last byte first.
QString stringHex(const QString &text);
// Whole steps of a non-negative scaled number; below zero gives 0.
QString unsignedStepsHex(const QString &text, const QString &step, const QString &byteLength);
// Whole steps of a signed scaled number, as 16-bit two's complement.
QString signed16StepsHex(const QString &text, const QString &step, const QString &byteLength);
// A described default text by its editor's type ("int", "hex", "addr",
// "littleEnd", "string", "double", "int16double"); empty for any other type.
QString ofType(const QString &type, const QString &text, const QString &byteLength, const QString &step);

// The characters a "hex" field of any length holds: "0x" and 16 bytes.
constexpr int FreeHexLength = 34;

// A "hex" field's text for its value (digits): "0x" and the digits, filled
// with zeros to the field's length (counting "0x"; 0 for any length).
QString hexShown(const QString &digits, const QString &length);
// A "hex" field's text made whole: "0x" in front, zeros filled in to its
// length or, for any length, to whole bytes.
QString hexCanonical(const QString &text, const QString &length);

// Whether a "hex" field can send the text: hexadecimal digits after "0x", no
// more than its length holds.
bool isHexNumber(const QString &text, const QString &length);

// What a field of hexadecimal digits ("hex", length counting "0x") or of
// bytes ("addr", "littleEnd", length in characters with colons) takes, told
// when it refuses a text; empty for any other type.
QString expectedOfType(const QString &type, const QString &length);

} // namespace FieldValue
