#include "hexbytesvalidator.h"

#include "inputrefusal.h"
#include "typedbytes.h"

#include <QLineEdit>
#include <QStringList>

#include <algorithm>

HexBytesValidator::HexBytesValidator(QLineEdit *edit)
    : QValidator(edit)
    , m_before(edit->text())
{
    // Emitted once an edit is taken (and for text set by the program): the
    // text the next edit starts from.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
}

void HexBytesValidator::setLimits(int maxBytes, int itemSize)
{
    m_maxBytes = qMax(0, maxBytes);
    m_itemSize = qMax(0, itemSize);
}

QValidator::State HexBytesValidator::validate(QString &input, int &pos) const
{
    m_refusedBeyondLimit = false;
    if (!takes(m_before, input, pos, m_maxBytes, m_itemSize)) {
        m_refusedBeyondLimit = beyondLimit(m_before, input, m_maxBytes, m_itemSize);
        return Invalid;
    }
    const TypedBytes typed = TypedBytes::read(input, m_itemSize);
    const bool fits = m_maxBytes == 0 || typed.bytes().size() <= m_maxBytes;
    return typed.isWhole() && fits ? Acceptable : Intermediate;
}

bool HexBytesValidator::takes(const QString &before, const QString &after, int cursor, int maxBytes, int itemSize)
{
    if (after == before)
        return true;
    const TypedBytes now = TypedBytes::read(after, itemSize);
    if (now.hasOtherCharacter())
        return false;
    const TypedBytes was = TypedBytes::read(before, itemSize);
    if (beyondLimit(before, after, maxBytes, itemSize))
        return false;
    // A full box has room for no other group: a colon there waits for nothing.
    if (maxBytes > 0 && now.digitCount() >= 2 * maxBytes
        && (now.faultCount() > was.faultCount() || (after.endsWith(QLatin1Char(':')) && !before.endsWith(QLatin1Char(':')))))
        return false;
    // Where the cursor stood before the edit, for an edit at the cursor:
    // what was being typed there then is no fault the user made.
    const int cursorBefore = qBound(0, cursor - int(after.size() - before.size()), int(before.size()));
    return now.faultsAwayFrom(cursor) <= was.faultsAwayFrom(cursorBefore);
}

bool HexBytesValidator::beyondLimit(const QString &before, const QString &after, int maxBytes, int itemSize)
{
    if (maxBytes <= 0)
        return false;
    const int digits = TypedBytes::read(after, itemSize).digitCount();
    return digits > 2 * maxBytes && digits > TypedBytes::read(before, itemSize).digitCount();
}

namespace {

QString limitText(int maxBytes)
{
    return maxBytes == 1 ? QStringLiteral("the box takes 1 byte at most")
                         : QStringLiteral("the box takes %1 bytes at most").arg(maxBytes);
}

bool isPart(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char(',');
}

int digitsIn(const QString &text)
{
    return int(std::count_if(text.cbegin(), text.cend(), TypedBytes::isDigit));
}

} // namespace

HexBytesValidator::Paste HexBytesValidator::paste(const QString &text, int from, int to, const QString &pasted,
                                                  int maxBytes, int itemSize)
{
    from = qBound(0, from, int(text.size()));
    to = qBound(from, to, int(text.size()));
    const QString left = text.left(from);
    const QString right = text.mid(to);
    Paste result;
    QString inserted = TypedBytes::fromPaste(pasted, itemSize);
    // A separator at an end of the paste parts it from a digit beside it,
    // and is no byte anywhere else.
    if (inserted.startsWith(QLatin1Char(':')) || inserted.startsWith(QLatin1Char(','))) {
        if (left.isEmpty() || !TypedBytes::isDigit(left.back()))
            inserted.remove(0, 1);
    }
    if (!inserted.isEmpty() && isPart(inserted.back()) && (right.isEmpty() || !TypedBytes::isDigit(right.front())))
        inserted.chop(1);
    if (maxBytes > 0) {
        const int room = qMax(0, 2 * maxBytes - digitsIn(left) - digitsIn(right));
        int digits = 0;
        int end = 0;
        for (; end < inserted.size() && digits < room; ++end)
            digits += TypedBytes::isDigit(inserted.at(end));
        const int beyond = digitsIn(inserted.mid(end));
        if (beyond > 0) {
            result.leftOut = (beyond + 1) / 2;
            inserted.truncate(end);
            if (!inserted.isEmpty() && isPart(inserted.back()))
                inserted.chop(1);
        }
    }
    if (!pasted.trimmed().isEmpty() && digitsIn(inserted) == 0 && result.leftOut == 0) {
        // Nothing to take: the box stays as it was, selection and all.
        result.noDigits = true;
        result.text = text;
        result.cursor = to;
        return result;
    }
    result.inserted = inserted;
    result.text = left + inserted + right;
    result.cursor = left.size() + inserted.size();
    const TypedBytes now = TypedBytes::read(result.text, itemSize);
    if (!now.isWhole()) {
        // Unlike a key, a paste is whole: half a byte at its end is no byte
        // the user is still typing. Only what the box held away from the
        // paste is not the paste's doing.
        const TypedBytes was = TypedBytes::read(left + right, itemSize);
        result.whole = now.faultCount() <= was.faultsAwayFrom(from);
        QString alone = inserted;
        while (!alone.isEmpty() && isPart(alone.front()))
            alone.remove(0, 1);
        while (!alone.isEmpty() && isPart(alone.back()))
            alone.chop(1);
        result.notWhole = TypedBytes::read(alone, itemSize).isWhole() ? result.text : inserted;
    }
    return result;
}

QString HexBytesValidator::pasteProblem(const Paste &paste, int maxBytes, const QString &expected)
{
    if (paste.noDigits)
        return QStringLiteral("the paste holds no hexadecimal digits; the box is as it was.");
    QStringList problems;
    if (paste.leftOut > 0)
        problems << (paste.leftOut == 1
                         ? QStringLiteral("%1; the last byte of the paste was left out.").arg(limitText(maxBytes))
                         : QStringLiteral("%1; the last %2 bytes of the paste were left out.")
                               .arg(limitText(maxBytes))
                               .arg(paste.leftOut));
    if (!paste.whole)
        problems << QStringLiteral("%1 is not whole bytes and cannot be sent; enter %2.")
                        .arg(InputRefusal::quoted(paste.notWhole), expected);
    return problems.join(QLatin1Char(' '));
}

QString HexBytesValidator::typedBeyondLimit(int maxBytes)
{
    return QStringLiteral("%1; a digit typed beyond them is not taken.").arg(limitText(maxBytes));
}
