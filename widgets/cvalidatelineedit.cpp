/*
 * Makes a line edit into a typed field for decimal or scaled numbers, hexadecimal numbers, byte
 * lists (addresses, little-endian bytes, UUID lists) or strings, and converts between the text it
 * shows and the value it gives. One of the set...Type calls must run first: each clears the former
 * type through resetType, then sets a validator, a maximum length, a starting text and, for some
 * types, a textEdited handler. getValue normalizes the shown text and returns it in sent form, and
 * setValue shows such a value again. isAcceptable and expectedInput decide whether the text can be
 * sent and how a refusal is worded. Pastes and drops into byte fields go through pasteBytes
 * instead of QLineEdit.
 */
#include "cvalidatelineedit.h"

#include "cutil.h"
#include "fieldvalue.h"
#include "hexbytesvalidator.h"
#include "inputrefusal.h"
#include "numbervalidator.h"
#include "textfit.h"
#include "typedbytes.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFocusEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QLocale>
#include <QRegExp>
#include <QStringList>

#include <algorithm>

namespace {

// Shown when a string field starts without a usable default or is emptied by the user.
const char STRING_PLACEHOLDER[] = "Default Name(String)";

// Takes its argument by value, so remove changes only the copy; getValue uses it for fields whose
// type matches none of its other cases.
QString withoutColons(QString text)
{
    return text.remove(QLatin1Char(':'));
}

} // namespace

CValidateLineEdit::CValidateLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_numberValidator(new NumberValidator(this))
    , m_hexBytesValidator(new HexBytesValidator(this))
{
    TextFit::keepWhole(this);
    // The number validator words its refusals with what expectedInput gives for the text at that
    // moment.
    NumberValidator::tellRefusals(this, [this] { return expectedInput(); });
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // Only a byte field whose validator refused text past its byte limit gets a message here;
        // other rejected input is not reported through this connection.
        if (takesBytes() && m_hexBytesValidator->refusedBeyondLimit())
            InputRefusal::tellLater(this, m_fieldTitle,
                                    HexBytesValidator::typedBeyondLimit(m_hexBytesValidator->maxBytes()));
    });
}

// Clears bounds, number rules, validator, length, placeholder and edit handlers so that a field
// given a new type keeps nothing of the old one; without the disconnects a second set...Type call
// would run a handler twice or run the wrong one.
void CValidateLineEdit::resetType()
{
    m_min.clear();
    m_initial.clear();
    m_length.clear();
    m_subType.clear();
    m_number = NumberField();
    setValidator(nullptr);
    setMaxLength(255);
    setPlaceholderText(QString());
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_hexTextEdited);
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_stringTextEdit);
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_advDataTextEdited);
}

bool CValidateLineEdit::matchesRegExp(const QString &text, const QString &regExp) const
{
    // The whole text must match the expression, not only a part of it.
    return QRegExp(regExp).exactMatch(text);
}

// Builds zero bytes to fill a colon field, e.g. maxLength "17" gives (17 + 1) / 3 = 6 pairs,
// "00:00:00:00:00:00"; a maxLength of 0 or one that is not a number gives an empty text.
QString CValidateLineEdit::colonDefault(const QString &maxLength) const
{
    const int pairs = (maxLength.toInt() + 1) / 3;
    QString text = QStringLiteral("00:").repeated(pairs);
    text.chop(1);
    return text;
}

QString CValidateLineEdit::matchingOrColonDefault(const QString &defaultValue,
                                                  const QString &regExp,
                                                  const QString &maxLength) const
{
    if (!defaultValue.isEmpty() && matchesRegExp(defaultValue, regExp))
        return defaultValue;
    return colonDefault(maxLength);
}

int CValidateLineEdit::uuidBytes(const QString &subType)
{
    if (subType == QLatin1String("16bit"))
        return 2;
    if (subType == QLatin1String("32bit"))
        return 4;
    if (subType == QLatin1String("128bit"))
        return 16;
    return 0;
}

int CValidateLineEdit::uuidGroupSize() const
{
    return 2 * uuidBytes(m_subType);
}

// Shared by the int and int8 types: the bounds go into m_number, which makes it valid, and only
// decimal digits are taken; the caller sets the starting text.
void CValidateLineEdit::setRangeType(const QString &subType, const QString &min,
                                     const QString &max, const QString &length)
{
    resetType();
    m_subType = subType;
    m_min = min;
    m_length = length;
    m_number = NumberField(subType, min, max, length);
    m_numberValidator->setDigits(NumberValidator::Digits::Decimal);
    setValidator(m_numberValidator);
}

void CValidateLineEdit::setScaledType(const QString &subType, const QString &min,
                                      const QString &max, const QString &singleStep,
                                      const QString &precision, const QString &length,
                                      const QString &defaultValue)
{
    resetType();
    m_subType = subType;
    m_min = min;
    m_length = length;
    m_number = NumberField(subType, min, max, length, singleStep, precision);
    m_numberValidator->setDigits(NumberValidator::Digits::Decimal);
    setValidator(m_numberValidator);
    // The default is shown as given, even when it is empty.
    m_initial = defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setIntType(const QString &min, const QString &max, const QString &length,
                                   const QString &defaultValue)
{
    setRangeType(QStringLiteral("int"), min, max, length);
    // With no default the field starts at its lower bound.
    m_initial = defaultValue.isEmpty() ? min : defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setInt8Type(const QString &min, const QString &max, const QString &length,
                                    const QString &defaultValue)
{
    setRangeType(QStringLiteral("int8"), min, max, length);
    // Unlike the int type, an empty default leaves the field empty.
    m_initial = defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setDoubleType(const QString &min, const QString &max,
                                      const QString &singleStep, const QString &precision,
                                      const QString &length, const QString &defaultValue)
{
    setScaledType(QStringLiteral("double"), min, max, singleStep, precision, length, defaultValue);
}

void CValidateLineEdit::setInt16DoubleType(const QString &min, const QString &max,
                                           const QString &singleStep, const QString &precision,
                                           const QString &length, const QString &defaultValue)
{
    setScaledType(QStringLiteral("int16double"), min, max, singleStep, precision, length, defaultValue);
}

void CValidateLineEdit::setHexType(const QString &maxLength, const QString &min,
                                   const QString & /*max*/, const QString &defaultValue,
                                   const QString &regExp)
{
    resetType();
    m_subType = QStringLiteral("hex");
    m_length = maxLength;
    m_min = min;
    // A hexadecimal number follows the rule of every number box; the
    // expression still decides which default the field starts from.
    m_numberValidator->setDigits(NumberValidator::Digits::Hexadecimal);
    setValidator(m_numberValidator);
    const int length = maxLength.toInt();
    // A maxLength of 0 means no fixed width, so the free hexadecimal length bounds the text
    // instead.
    setMaxLength(length == 0 ? FieldValue::FreeHexLength : length);
    // The start is the default if it matches, else the lower bound if it matches, else zeros: a
    // free field gets "0x00", a width of 6 gets "0x" plus 4 zeros, "0x0000"; a width below 2 gives
    // just "0x".
    if (!defaultValue.isEmpty() && matchesRegExp(defaultValue, regExp))
        m_initial = defaultValue;
    else if (!min.isEmpty() && matchesRegExp(min, regExp))
        m_initial = min;
    else if (length == 0)
        m_initial = QStringLiteral("0x00");
    else
        m_initial = QStringLiteral("0x") + QString(std::max(0, length - 2), QLatin1Char('0'));
    setText(m_initial);
    connect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_hexTextEdited);
}

void CValidateLineEdit::setColonType(const QString &subType, const QString &maxLength,
                                     const QString &defaultValue, const QString &regExp, int maxBytes)
{
    resetType();
    m_subType = subType;
    m_length = maxLength;
    // Typed bytes follow one rule in every box, and the bytes a box takes
    // bound its text; a limit of characters would cut a paste short and
    // leave the rest to be sent. The expression still decides which default
    // the field starts from.
    m_hexBytesValidator->setLimits(maxBytes > 0 ? maxBytes : MaxFreeBytes, uuidGroupSize() / 2);
    setValidator(m_hexBytesValidator);
    setMaxLength(MaxBytesTextLength);
    m_initial = matchingOrColonDefault(defaultValue, regExp, maxLength);
    setText(m_initial);
}

void CValidateLineEdit::setAddrType(const QString &maxLength, const QString &defaultValue,
                                    const QString &regExp)
{
    // An address is six bytes whatever its maxLength.
    setColonType(QStringLiteral("addr"), maxLength, defaultValue, regExp, 6);
}

void CValidateLineEdit::setUuidType(const QString &maxLength, const QString &defaultValue,
                                    const QString &regExp)
{
    QString subType;
    // The maxLength tells the UUID size by its colon text: 5 is two bytes, 11 is four, 47 is
    // sixteen; any other leaves the subtype empty, so uuidGroupSize is 0 and the field is not
    // handled as a UUID list.
    if (maxLength == QLatin1String("5"))
        subType = QStringLiteral("16bit");
    else if (maxLength == QLatin1String("11"))
        subType = QStringLiteral("32bit");
    else if (maxLength == QLatin1String("47"))
        subType = QStringLiteral("128bit");
    // A list of UUIDs may be longer than its maxLength.
    setColonType(subType, maxLength, defaultValue, regExp, 0);
    connect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_advDataTextEdited);
}

void CValidateLineEdit::setLittleEndType(const QString &maxLength, const QString &defaultValue,
                                         const QString &regExp)
{
    // The byte limit follows the width, e.g. maxLength "11" allows (11 + 1) / 3 = 4 bytes.
    setColonType(QStringLiteral("littleEnd"), maxLength, defaultValue, regExp, (maxLength.toInt() + 1) / 3);
}

void CValidateLineEdit::setStringType(const QString &defaultValue, const QString &maxLength)
{
    resetType();
    m_subType = QStringLiteral("string");
    m_length = maxLength;
    setMaxLength(maxLength.toInt());
    // A default is kept only if it is shorter than maxLength; otherwise the field starts empty
    // with the placeholder.
    if (!defaultValue.isEmpty() && defaultValue.size() < maxLength.toInt()) {
        m_initial = defaultValue;
    } else {
        m_initial.clear();
        setPlaceholderText(QString::fromLatin1(STRING_PLACEHOLDER));
    }
    setText(m_initial);
    connect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_stringTextEdit);
}

QString CValidateLineEdit::getSubType() const
{
    return m_subType;
}

void CValidateLineEdit::on_hexTextEdited(const QString &text)
{
    // Erasing into the prefix puts "0x" back, so the field never holds fewer than its two prefix
    // characters; a single remaining character is replaced too.
    if (text.size() < 2)
        setText(QStringLiteral("0x"));
}

void CValidateLineEdit::on_stringTextEdit(const QString &text)
{
    if (text.isEmpty())
        setPlaceholderText(QString::fromLatin1(STRING_PLACEHOLDER));
}

void CValidateLineEdit::on_advDataTextEdited(const QString &text)
{
    // Typing on past a whole UUID starts the next one: a comma goes where
    // it ends, in place of a colon typed there. Bytes are never moved.
    const int group = uuidGroupSize();
    // Only typing at the end of the text is regrouped, so edits in the middle never have their
    // bytes or cursor moved.
    if (group == 0 || cursorPosition() != text.size())
        return;
    // Only the UUID after the last comma is looked at; with no comma lastIndexOf gives -1 and the
    // scan starts at 0.
    const int lastStart = text.lastIndexOf(QLatin1Char(',')) + 1;
    QString regrouped = text.left(lastStart);
    int digits = 0;
    for (int i = lastStart; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool digit = c != QLatin1Char(':');
        // For 16-bit UUIDs (4 digits) "12:34:56" becomes "12:34,56": the colon after the fourth
        // digit turns into a comma, and colons inside a UUID stay.
        if (digits == group) {
            digits = 0;
            regrouped += QLatin1Char(',');
            if (!digit)
                continue;
        }
        if (digit)
            ++digits;
        regrouped += c;
    }
    if (regrouped != text)
        setText(regrouped);
}

void CValidateLineEdit::normalizeText()
{
    const QString shown = normalizedText();
    // setText only when the text differs, so a text already in form keeps its cursor and undo
    // history.
    if (shown != text())
        setText(shown);
}

QString CValidateLineEdit::normalizedText() const
{
    // A text that cannot be sent stays as typed: its sender refuses it with
    // a word instead of having it clamped, cut or padded out of sight.
    const QString current = text();
    if (!isAcceptable())
        return current;
    // Numbers come first, then hexadecimal, then byte lists; a string or untyped field stays as
    // typed.
    if (m_number.isValid())
        return m_number.normalized(current);
    if (m_subType == QLatin1String("hex"))
        return FieldValue::hexCanonical(current, m_length);
    if (m_subType == QLatin1String("addr") || uuidGroupSize() != 0)
        return typedBytes().pairText();
    if (m_subType == QLatin1String("littleEnd")) {
        // A fixed-width field is filled with zero bytes after what was typed.
        QStringList pairs = typedBytes().pairs();
        // For a four-byte field, typed "01:02" is shown as "01:02:00:00".
        while (pairs.size() < littleEndBytes())
            pairs << QStringLiteral("00");
        return pairs.join(QLatin1Char(':'));
    }
    return current;
}

TypedBytes CValidateLineEdit::typedBytes() const
{
    // The item size is 0 outside UUID lists, so bytes are read as one run there.
    return TypedBytes::read(text(), uuidGroupSize() / 2);
}

int CValidateLineEdit::littleEndBytes() const
{
    return (m_length.toInt() + 1) / 3;
}

bool CValidateLineEdit::isAcceptable() const
{
    // An address needs exactly six whole bytes; a little-endian field takes up to its byte count,
    // or any count when its width gives 0 bytes; a UUID list needs whole bytes; strings and
    // untyped fields are always acceptable.
    if (m_number.isValid())
        return m_number.isAcceptable(text());
    if (m_subType == QLatin1String("hex"))
        return FieldValue::isHexNumber(text(), m_length);
    if (m_subType == QLatin1String("addr")) {
        const TypedBytes typed = typedBytes();
        return typed.isWhole() && typed.bytes().size() == 6;
    }
    if (m_subType == QLatin1String("littleEnd")) {
        const TypedBytes typed = typedBytes();
        const int wanted = littleEndBytes();
        return typed.isWhole() && (wanted == 0 || typed.bytes().size() <= wanted);
    }
    if (uuidGroupSize() != 0)
        return typedBytes().isWhole();
    return true;
}

QString CValidateLineEdit::expectedInput() const
{
    // Gives an empty text for strings and untyped fields, whose text is always acceptable.
    if (m_number.isValid())
        return m_number.expectedInput(text());
    if (m_subType == QLatin1String("hex") || m_subType == QLatin1String("addr")
        || m_subType == QLatin1String("littleEnd"))
        return FieldValue::expectedOfType(m_subType, m_length);
    if (uuidGroupSize() != 0)
        return QStringLiteral("UUIDs of %1 bytes in hexadecimal, two digits a byte, apart by commas")
            .arg(uuidGroupSize() / 2);
    return QString();
}

bool CValidateLineEdit::acceptTyped(const QString &fieldTitle)
{
    // An acceptable text returns true without any message; otherwise the refusal is told with this
    // field's title, its text and what was expected, and that call's result is returned.
    return isAcceptable() || InputRefusal::tell(this, fieldTitle, text(), expectedInput());
}

QString CValidateLineEdit::getValue()
{
    // Normalizing here also changes what the field shows, so the shown text and the returned value
    // agree.
    normalizeText();
    const QString current = text();
    if (m_number.isValid())
        return m_number.value(current);
    if (m_subType == QLatin1String("string"))
        return FieldValue::stringHex(current);
    if (m_subType == QLatin1String("hex")) {
        QString digits = current;
        // "0x1A" is returned as "1A".
        return digits.remove(QStringLiteral("0x"));
    }
    if (m_subType == QLatin1String("littleEnd") || m_subType == QLatin1String("addr")) {
        // Only bytes as typed: half a byte, refused when sent, gives none.
        const TypedBytes typed = typedBytes();
        if (!typed.isWhole())
            return QString();
        QStringList pairs = typed.pairs();
        // Little-endian bytes are returned in reverse: "01:02:03" gives "030201"; an address keeps
        // its order.
        if (m_subType == QLatin1String("littleEnd"))
            std::reverse(pairs.begin(), pairs.end());
        return pairs.join(QString());
    }
    if (uuidGroupSize() != 0)
        return current;
    return withoutColons(current);
}

void CValidateLineEdit::setValue(const QString &value)
{
    // The reverse of getValue for numbers, strings, hexadecimal numbers, addresses and
    // little-endian bytes; a UUID list or an untyped field keeps its text.
    if (m_number.isValid()) {
        setText(m_number.shownText(value));
    } else if (m_subType == QLatin1String("string")) {
        // String values come as hex pairs, read in reversed order and shown as UTF-8 text.
        setText(QString::fromUtf8(CUtil::hexPairBytes(value, CUtil::Reversed)));
    } else if (m_subType == QLatin1String("hex")) {
        setText(FieldValue::hexShown(value, m_length));
    } else if (m_subType == QLatin1String("addr")) {
        setText(CUtil::hexPairText(value, CUtil::AsSent, ':'));
    } else if (m_subType == QLatin1String("littleEnd")) {
        setText(CUtil::hexPairText(value, CUtil::Reversed, ':'));
    }
}

void CValidateLineEdit::focusOutEvent(QFocusEvent *event)
{
    // A window or a menu that comes up over the box does not end the edit:
    // the user comes back to the text and the cursor as they were.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        normalizeText();
    QLineEdit::focusOutEvent(event);
}

bool CValidateLineEdit::takesBytes() const
{
    // True only after setColonType, the one place that installs the byte validator; resetType
    // removes it again.
    return validator() == m_hexBytesValidator;
}

void CValidateLineEdit::pasteBytes(const QString &pasted)
{
    // The paste replaces the selection, or an empty range at the cursor when nothing is selected.
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int to = hasSelectedText() ? selectionEnd() : cursorPosition();
    const int maxBytes = m_hexBytesValidator->maxBytes();
    HexBytesValidator::Paste paste =
        HexBytesValidator::paste(text(), from, to, pasted, maxBytes, m_hexBytesValidator->itemSize());
    if (!paste.noDigits) {
        // As typed where the validator takes it (a UUID list regroups);
        // else set as it is, for the sender to refuse: the selection the
        // paste replaced is never sent in its place.
        const QString before = text();
        // Going through insert lets the validator and the UUID regrouping handler act as for
        // typing.
        setSelection(from, to - from);
        insert(paste.inserted);
        // When the validator leaves the text unchanged, the pasted result is set directly and the
        // cursor placed as the paste computed, so the replaced selection is not what gets sent.
        if (text() == before && paste.text != before) {
            setText(paste.text);
            setCursorPosition(paste.cursor);
        }
        // A UUID list parts a run of digits into UUIDs as it goes in.
        if (!paste.whole && typedBytes().isWhole())
            paste.whole = true;
    }
    // Any problem with the paste, such as no hex digits or too many bytes, is reported later with
    // the field's title.
    const QString problem = HexBytesValidator::pasteProblem(paste, maxBytes, expectedInput());
    if (!problem.isEmpty())
        InputRefusal::tellLater(this, m_fieldTitle, problem);
}

void CValidateLineEdit::paste()
{
    // Byte fields that can be edited paste through pasteBytes; other fields use QLineEdit's own
    // paste.
    if (takesBytes() && !isReadOnly())
        pasteBytes(QApplication::clipboard()->text());
    else
        QLineEdit::paste();
}

void CValidateLineEdit::keyPressEvent(QKeyEvent *event)
{
    // The paste shortcut must be caught here, before QLineEdit pastes through its validator
    // itself.
    if (takesBytes() && event == QKeySequence::Paste && !isReadOnly()) {
        paste();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CValidateLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the X selection; QLineEdit would put it in
    // through the validator, which takes no blank between two bytes.
    if (takesBytes() && !isReadOnly() && event->button() == Qt::MiddleButton
        && QApplication::clipboard()->supportsSelection()) {
        // Deselecting first makes pasteBytes insert at the cursor instead of replacing a
        // selection.
        deselect();
        pasteBytes(QApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CValidateLineEdit::dropEvent(QDropEvent *event)
{
    if (!takesBytes() || isReadOnly() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // The drop goes in where it lands, not over a selection, and the field takes focus so the user
    // goes on editing there.
    deselect();
    setCursorPosition(cursorPositionAt(event->pos()));
    pasteBytes(event->mimeData()->text());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}
