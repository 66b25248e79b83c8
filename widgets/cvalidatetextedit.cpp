#include "cvalidatetextedit.h"

#include "cflatmessage.h"
#include "hexbytesvalidator.h"
#include "inputrefusal.h"
#include "typedbytes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegExp>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace {

const char WHOLE_BYTES[] = "whole bytes in hexadecimal, two digits a byte";

QString digitsOf(QString text)
{
    return text.remove(QLatin1Char(':'));
}

} // namespace

CValidateTextEdit::CValidateTextEdit(QWidget *parent)
    : TFlatScrollArea<QTextEdit>(parent)
{
    setPlainText(QStringLiteral("00:00"));
}

QString CValidateTextEdit::getText() const
{
    return toPlainText();
}

QString CValidateTextEdit::getByteArray() const
{
    const TypedBytes typed = TypedBytes::read(toPlainText());
    if (!typed.isWhole())
        return QString();
    // The digits as typed, last pair first.
    QStringList pairs = typed.pairs();
    std::reverse(pairs.begin(), pairs.end());
    return pairs.join(QString());
}

QByteArray CValidateTextEdit::bytes() const
{
    const TypedBytes typed = TypedBytes::read(toPlainText());
    return typed.isWhole() ? typed.bytes() : QByteArray();
}

QSize CValidateTextEdit::sizeHint() const
{
    return QSize(TFlatScrollArea<QTextEdit>::sizeHint().width(), 50);
}

bool CValidateTextEdit::isAcceptable() const
{
    return TypedBytes::read(toPlainText()).isWhole();
}

bool CValidateTextEdit::acceptTyped(const QString &fieldTitle)
{
    return isAcceptable()
           || InputRefusal::tell(this, fieldTitle, toPlainText(), QString::fromLatin1(WHOLE_BYTES));
}

void CValidateTextEdit::focusOutEvent(QFocusEvent *event)
{
    // Half a byte is left as typed for its sender to refuse, not padded.
    const TypedBytes typed = TypedBytes::read(toPlainText());
    if (typed.isWhole() && typed.pairText() != toPlainText())
        setPlainText(typed.pairText());
    emit sig_textEditLength(digitsOf(toPlainText()).size());
    TFlatScrollArea<QTextEdit>::focusOutEvent(event);
}

void CValidateTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString before = toPlainText();
    const int cursor = textCursor().position();
    TFlatScrollArea<QTextEdit>::keyPressEvent(event);
    keepTyping(before, cursor);
}

void CValidateTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString before = toPlainText();
    const int cursor = textCursor().position();
    TFlatScrollArea<QTextEdit>::inputMethodEvent(event);
    keepTyping(before, cursor);
}

void CValidateTextEdit::keepTyping(const QString &before, int cursorBefore)
{
    if (HexBytesValidator::takes(before, toPlainText(), textCursor().position()))
        return;
    setPlainText(before);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(cursorBefore, int(before.size())));
    setTextCursor(cursor);
}

void CValidateTextEdit::insertFromMimeData(const QMimeData *source)
{
    // A paste brings the clipboard's data, a drop the dragged data: insert
    // what arrived, never whatever the clipboard holds.
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (text.size() > MaxInsertLength) {
        CFlatMessage::information(this, QStringLiteral("error"), QStringLiteral("text length should < 1kb"));
        return;
    }
    const QString before = toPlainText();
    QTextCursor cursor = textCursor();
    const int cursorBefore = cursor.position();
    const int state = cursor.block().userState();
    cursor.insertText(text);
    cursor.block().setUserState(state);
    setTextCursor(cursor);
    keepTyping(before, cursorBefore);
}

CValidatorTextEdit::CValidatorTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
}

void CValidatorTextEdit::setBase(quint8 base)
{
    m_base = base;
}

quint8 CValidatorTextEdit::base() const
{
    return m_base;
}

void CValidatorTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString before = toPlainText();
    const int position = textCursor().position();
    QTextEdit::keyPressEvent(event);
    const QString text = toPlainText();
    if (text.isEmpty() || text == before)
        return;
    const QRegExp pattern(m_base == 10 ? QStringLiteral("[\\d]+") : QStringLiteral("[0-9a-fA-F:]+"));
    if (pattern.exactMatch(text))
        return;
    // Refused: the text goes back to what it was before the key.
    setPlainText(before);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(position, before.size()));
    setTextCursor(cursor);
}
