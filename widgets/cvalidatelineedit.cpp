#include "cvalidatelineedit.h"

#include "cutil.h"
#include "fieldvalue.h"
#include "hexbytesvalidator.h"
#include "inputrefusal.h"
#include "textfit.h"
#include "typedbytes.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMimeData>
#include <QLocale>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char STRING_PLACEHOLDER[] = "Default Name(String)";

QString withoutColons(QString text)
{
    return text.remove(QLatin1Char(':'));
}

// Reads a whole text as one unsigned hexadecimal number; 0 when it does not parse.
quint64 hexNumber(const QString &text, bool *ok = nullptr)
{
    bool parsed = false;
    const quint64 value = text.toULongLong(&parsed, 16);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

} // namespace

CValidateLineEdit::CValidateLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_regExpValidator(new QRegExpValidator(this))
    , m_intValidator(new QIntValidator(this))
    , m_hexBytesValidator(new HexBytesValidator(this))
{
    TextFit::keepWhole(this);
    // Plain decimal digits only: a group separator would pass the validator
    // and then read as no number at all.
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    m_intValidator->setLocale(plain);
}

double CValidateLineEdit::flooredQuotient(double value, double step)
{
    const double quotient = value / step;
    // A description without a usable step gives no number of units; never
    // hand infinity or NaN to an integer conversion.
    if (!std::isfinite(quotient))
        return 0.0;
    const double nearest = std::round(quotient);
    // A few units in the last place: far below any step the descriptions use,
    // well above the error of one division.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(quotient));
    if (std::fabs(quotient - nearest) <= tolerance)
        return nearest;
    return std::floor(quotient);
}

void CValidateLineEdit::resetType()
{
    m_min.clear();
    m_max.clear();
    m_initial.clear();
    m_length.clear();
    m_step.clear();
    m_precision.clear();
    m_subType.clear();
    setValidator(nullptr);
    setMaxLength(255);
    setPlaceholderText(QString());
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_hexTextEdited);
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_stringTextEdit);
    disconnect(this, &QLineEdit::textEdited, this, &CValidateLineEdit::on_advDataTextEdited);
}

void CValidateLineEdit::installRegExp(const QString &regExp)
{
    m_regExpValidator->setRegExp(QRegExp(regExp));
    setValidator(m_regExpValidator);
}

bool CValidateLineEdit::matchesRegExp(const QString &text, const QString &regExp) const
{
    return QRegExp(regExp).exactMatch(text);
}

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

int CValidateLineEdit::uuidGroupSize() const
{
    if (m_subType == QLatin1String("16bit"))
        return 4;
    if (m_subType == QLatin1String("32bit"))
        return 8;
    if (m_subType == QLatin1String("128bit"))
        return 32;
    return 0;
}

void CValidateLineEdit::setRangeType(const QString &subType, const QString &min,
                                     const QString &max, const QString &length)
{
    resetType();
    m_subType = subType;
    m_min = min;
    m_max = max;
    m_length = length;
    m_intValidator->setRange(min.toInt(), max.toInt());
    setValidator(m_intValidator);
}

void CValidateLineEdit::setScaledType(const QString &subType, const QString &min,
                                      const QString &max, const QString &singleStep,
                                      const QString &precision, const QString &length,
                                      const QString &integerPattern, const QString &defaultValue)
{
    resetType();
    m_subType = subType;
    m_min = min;
    m_max = max;
    m_step = singleStep;
    m_precision = precision;
    m_length = length;
    installRegExp(integerPattern + QStringLiteral("\\.[0-9]{") + precision + QStringLiteral("}"));
    m_initial = defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setIntType(const QString &min, const QString &max, const QString &length,
                                   const QString &defaultValue)
{
    setRangeType(QStringLiteral("int"), min, max, length);
    m_initial = defaultValue.isEmpty() ? min : defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setInt8Type(const QString &min, const QString &max, const QString &length,
                                    const QString &defaultValue)
{
    setRangeType(QStringLiteral("int8"), min, max, length);
    m_initial = defaultValue;
    setText(m_initial);
}

void CValidateLineEdit::setDoubleType(const QString &min, const QString &max,
                                      const QString &singleStep, const QString &precision,
                                      const QString &length, const QString &defaultValue)
{
    setScaledType(QStringLiteral("double"), min, max, singleStep, precision, length,
                  QStringLiteral("[0-9]+"), defaultValue);
}

void CValidateLineEdit::setInt16DoubleType(const QString &min, const QString &max,
                                           const QString &singleStep, const QString &precision,
                                           const QString &length, const QString &defaultValue)
{
    setScaledType(QStringLiteral("int16double"), min, max, singleStep, precision, length,
                  QStringLiteral("^[\\-|0-9][0-9]*"), defaultValue);
}

void CValidateLineEdit::setHexType(const QString &maxLength, const QString &min,
                                   const QString & /*max*/, const QString &defaultValue,
                                   const QString &regExp)
{
    resetType();
    m_subType = QStringLiteral("hex");
    m_length = maxLength;
    m_min = min;
    installRegExp(regExp);
    const int length = maxLength.toInt();
    setMaxLength(length == 0 ? 34 : length);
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
    m_hexBytesValidator->setLimits(maxBytes, uuidGroupSize() / 2);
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
    setColonType(QStringLiteral("littleEnd"), maxLength, defaultValue, regExp, (maxLength.toInt() + 1) / 3);
}

void CValidateLineEdit::setStringType(const QString &defaultValue, const QString &maxLength)
{
    resetType();
    m_subType = QStringLiteral("string");
    m_length = maxLength;
    setMaxLength(maxLength.toInt());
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
    if (group == 0 || cursorPosition() != text.size())
        return;
    const int lastStart = text.lastIndexOf(QLatin1Char(',')) + 1;
    QString regrouped = text.left(lastStart);
    int digits = 0;
    for (int i = lastStart; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool digit = c != QLatin1Char(':');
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
    // A text that cannot be sent stays as typed: its sender refuses it with
    // a word instead of having it clamped, cut or padded out of sight.
    if (!isAcceptable())
        return;
    const QString current = text();
    if (m_subType == QLatin1String("double") || m_subType == QLatin1String("int16double")) {
        double value = 0.0;
        scaledValue(&value);
        setText(QString::number(value, 'f', m_precision.toInt()));
    } else if (m_subType == QLatin1String("hex")) {
        QString hex = current;
        if (!hex.startsWith(QLatin1String("0x")))
            hex.prepend(QStringLiteral("0x"));
        const int length = m_length.toInt();
        if (length == 0) {
            if (hex == QLatin1String("0x"))
                hex = QStringLiteral("0x00");
            else if (hex.size() % 2 != 0)
                hex.insert(2, QLatin1Char('0'));
        } else {
            while (hex.size() < length)
                hex.insert(2, QLatin1Char('0'));
        }
        if (hex != current)
            setText(hex);
    } else if (m_subType == QLatin1String("addr") || uuidGroupSize() != 0) {
        setText(typedBytes().pairText());
    } else if (m_subType == QLatin1String("littleEnd")) {
        // A fixed-width field is filled with zero bytes after what was typed.
        QStringList pairs = typedBytes().pairs();
        while (pairs.size() < littleEndBytes())
            pairs << QStringLiteral("00");
        setText(pairs.join(QLatin1Char(':')));
    }
}

TypedBytes CValidateLineEdit::typedBytes() const
{
    return TypedBytes::read(text(), uuidGroupSize() / 2);
}

int CValidateLineEdit::littleEndBytes() const
{
    return (m_length.toInt() + 1) / 3;
}

bool CValidateLineEdit::scaledValue(double *value) const
{
    bool ok = false;
    const double typed = text().toDouble(&ok);
    if (!ok || !std::isfinite(typed))
        return false;
    if ((!m_min.isEmpty() && typed < m_min.toDouble()) || (!m_max.isEmpty() && typed > m_max.toDouble()))
        return false;
    // Without a usable step no value can be sent for what is shown.
    const double step = m_step.toDouble();
    if (!(step > 0.0) || !std::isfinite(step))
        return false;
    const double whole = flooredQuotient(typed, step) * step;
    // Typed decimals are far coarser than this; a value between two steps is not.
    if (std::fabs(whole - typed) > 1e-9 * std::max(1.0, std::fabs(typed)))
        return false;
    *value = whole;
    return true;
}

bool CValidateLineEdit::isAcceptable() const
{
    const QString current = text();
    if (m_subType == QLatin1String("int") || m_subType == QLatin1String("int8")) {
        bool ok = false;
        const qint64 value = current.toLongLong(&ok);
        return ok && (m_min.isEmpty() || value >= m_min.toLongLong())
               && (m_max.isEmpty() || value <= m_max.toLongLong());
    }
    if (m_subType == QLatin1String("double") || m_subType == QLatin1String("int16double")) {
        double value = 0.0;
        return scaledValue(&value);
    }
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
    const auto range = [](const QString &kind, const QString &min, const QString &max) {
        if (!min.isEmpty() && !max.isEmpty())
            return QStringLiteral("%1 from %2 to %3").arg(kind, min, max);
        if (!min.isEmpty())
            return QStringLiteral("%1 of at least %2").arg(kind, min);
        if (!max.isEmpty())
            return QStringLiteral("%1 of at most %2").arg(kind, max);
        return kind;
    };
    if (m_subType == QLatin1String("int") || m_subType == QLatin1String("int8"))
        return range(QStringLiteral("a whole number"), m_min, m_max);
    if (m_subType == QLatin1String("double") || m_subType == QLatin1String("int16double")) {
        // Bounds as the field shows its numbers.
        const auto shown = [this](const QString &bound) {
            return bound.isEmpty() ? bound : QString::number(bound.toDouble(), 'f', m_precision.toInt());
        };
        QString text = range(QStringLiteral("a number"), shown(m_min), shown(m_max));
        if (m_step.toDouble() > 0.0)
            text += QStringLiteral(" in steps of ") + m_step;
        return text;
    }
    if (m_subType == QLatin1String("hex")) {
        const int digits = m_length.toInt() - 2;
        return digits > 0 ? QStringLiteral("\"0x\" and at most %1 hexadecimal digits").arg(digits)
                          : QStringLiteral("\"0x\" and hexadecimal digits");
    }
    if (m_subType == QLatin1String("addr"))
        return QStringLiteral("six bytes in hexadecimal, as 11:22:33:44:55:66");
    if (m_subType == QLatin1String("littleEnd")) {
        const int wanted = littleEndBytes();
        if (wanted == 0)
            return QStringLiteral("whole bytes in hexadecimal, two digits a byte");
        return wanted == 1 ? QStringLiteral("one byte in hexadecimal, two digits")
                           : QStringLiteral("at most %1 bytes in hexadecimal, two digits a byte").arg(wanted);
    }
    if (uuidGroupSize() != 0)
        return QStringLiteral("UUIDs of %1 bytes in hexadecimal, two digits a byte, apart by commas")
            .arg(uuidGroupSize() / 2);
    return QString();
}

bool CValidateLineEdit::acceptTyped(const QString &fieldTitle)
{
    return isAcceptable() || InputRefusal::tell(this, fieldTitle, text(), expectedInput());
}

QString CValidateLineEdit::getValue()
{
    normalizeText();
    const QString current = text();
    if (m_subType == QLatin1String("int")) {
        const qint64 number = current.toLongLong();
        quint64 bits = static_cast<quint64>(number);
        // A negative number is written as the two's complement of the field's width.
        const uint length = m_length.toUInt();
        if (number < 0 && length > 0 && length < 8)
            bits &= (quint64(1) << (8 * length)) - 1;
        return FieldValue::paddedHex(bits, m_length);
    }
    if (m_subType == QLatin1String("int8")) {
        const quint8 low = static_cast<quint8>(current.toLongLong() & 0xff);
        return QString::number(low, 16).rightJustified(2, QLatin1Char('0'));
    }
    if (m_subType == QLatin1String("double"))
        return FieldValue::unsignedStepsHex(current, m_step, m_length);
    if (m_subType == QLatin1String("int16double"))
        return FieldValue::signed16StepsHex(current, m_step, m_length);
    if (m_subType == QLatin1String("string"))
        return FieldValue::stringHex(current);
    if (m_subType == QLatin1String("hex")) {
        QString digits = current;
        return digits.remove(QStringLiteral("0x"));
    }
    if (m_subType == QLatin1String("littleEnd") || m_subType == QLatin1String("addr")) {
        // Only bytes as typed: half a byte, refused when sent, gives none.
        const TypedBytes typed = typedBytes();
        if (!typed.isWhole())
            return QString();
        QStringList pairs = typed.pairs();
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
    if (m_subType == QLatin1String("int")) {
        bool ok = false;
        const uint number = value.toUInt(&ok, 16);
        setText(QString::number(ok ? number : 0u));
    } else if (m_subType == QLatin1String("int8")) {
        const qint8 byte = static_cast<qint8>(static_cast<quint8>(hexNumber(value) & 0xff));
        setText(QString::number(byte));
    } else if (m_subType == QLatin1String("double")) {
        const double shown = static_cast<double>(hexNumber(value)) * m_step.toDouble();
        setText(QString::number(shown, 'f', m_precision.toInt()));
    } else if (m_subType == QLatin1String("int16double")) {
        bool ok = false;
        const ushort raw = value.toUShort(&ok, 16);
        const qint16 number = static_cast<qint16>(ok ? raw : 0);
        setText(QString::number(number * m_step.toDouble(), 'f', m_precision.toInt()));
    } else if (m_subType == QLatin1String("string")) {
        setText(QString::fromUtf8(CUtil::hexPairBytes(value, CUtil::Reversed)));
    } else if (m_subType == QLatin1String("hex")) {
        const int length = m_length.toInt();
        const QString digits = length == 0 ? value : value.rightJustified(length - 2, QLatin1Char('0'));
        setText(QStringLiteral("0x") + digits);
    } else if (m_subType == QLatin1String("addr")) {
        setText(CUtil::hexPairText(value, CUtil::AsSent, ':'));
    } else if (m_subType == QLatin1String("littleEnd")) {
        setText(CUtil::hexPairText(value, CUtil::Reversed, ':'));
    }
}

void CValidateLineEdit::focusOutEvent(QFocusEvent *event)
{
    normalizeText();
    QLineEdit::focusOutEvent(event);
}

bool CValidateLineEdit::takesBytes() const
{
    return validator() == m_hexBytesValidator;
}

void CValidateLineEdit::pasteBytes(const QString &pasted)
{
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int to = hasSelectedText() ? selectionEnd() : cursorPosition();
    // A box of any length still ends at the characters a line edit holds:
    // the rest is told as left out, never cut in silence.
    const int maxBytes = m_hexBytesValidator->maxBytes() > 0 ? m_hexBytesValidator->maxBytes() : MaxBytesTextLength / 3;
    const HexBytesValidator::Paste paste =
        HexBytesValidator::paste(text(), from, to, pasted, maxBytes, m_hexBytesValidator->itemSize());
    if (!paste.noDigits) {
        // As typed where the validator takes it (a UUID list regroups);
        // else set as it is, for the sender to refuse: the selection the
        // paste replaced is never sent in its place.
        const QString before = text();
        setSelection(from, to - from);
        insert(paste.inserted);
        if (text() == before && paste.text != before) {
            setText(paste.text);
            setCursorPosition(paste.cursor);
        }
    }
    const QString problem = HexBytesValidator::pasteProblem(paste, maxBytes, expectedInput());
    if (!problem.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, problem] { InputRefusal::tell(this, QStringLiteral("Paste"), problem); },
            Qt::QueuedConnection);
    }
}

void CValidateLineEdit::paste()
{
    if (takesBytes() && !isReadOnly())
        pasteBytes(QApplication::clipboard()->text());
    else
        QLineEdit::paste();
}

void CValidateLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (takesBytes() && event == QKeySequence::Paste && !isReadOnly()) {
        paste();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CValidateLineEdit::dropEvent(QDropEvent *event)
{
    if (!takesBytes() || isReadOnly() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    deselect();
    setCursorPosition(cursorPositionAt(event->pos()));
    pasteBytes(event->mimeData()->text());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}
