#include "hexbytesvalidator.h"

#include "typedbytes.h"

#include <QLineEdit>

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
    if (!takes(m_before, input, pos, m_maxBytes, m_itemSize))
        return Invalid;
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
    if (maxBytes > 0 && now.digitCount() > 2 * maxBytes && now.digitCount() > was.digitCount())
        return false;
    // A full box has room for no other group: a colon there waits for nothing.
    if (maxBytes > 0 && now.digitCount() >= 2 * maxBytes && now.faultCount() > was.faultCount())
        return false;
    // Where the cursor stood before the edit, for an edit at the cursor:
    // what was being typed there then is no fault the user made.
    const int cursorBefore = qBound(0, cursor - int(after.size() - before.size()), int(before.size()));
    return now.faultsAwayFrom(cursor) <= was.faultsAwayFrom(cursorBefore);
}
