#include "cvalidatetextedit.h"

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
    // The byte rule takes no Tab character: Tab would do nothing at all.
    setTabChangesFocus(true);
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

void CValidateTextEdit::setMaxBytes(int maxBytes)
{
    m_maxBytes = qMax(0, maxBytes);
}

bool CValidateTextEdit::acceptTyped(const QString &fieldTitle)
{
    return isAcceptable()
           || InputRefusal::tell(this, fieldTitle, toPlainText(), QString::fromLatin1(WHOLE_BYTES));
}

void CValidateTextEdit::focusOutEvent(QFocusEvent *event)
{
    // Half a byte is left as typed for its sender to refuse, not padded. A
    // window or a menu that comes up over the box does not end the edit.
    const TypedBytes typed = TypedBytes::read(toPlainText());
    const bool left = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    if (left && typed.isWhole() && typed.pairText() != toPlainText())
        setPlainText(typed.pairText());
    emit sig_textEditLength(digitsOf(toPlainText()).size());
    TFlatScrollArea<QTextEdit>::focusOutEvent(event);
}

void CValidateTextEdit::keyPressEvent(QKeyEvent *event)
{
    // A paste is read and told of in insertFromMimeData: what it put in
    // stays, as the user sees it, even where a key would not be taken.
    if (event == QKeySequence::Paste) {
        TFlatScrollArea<QTextEdit>::keyPressEvent(event);
        return;
    }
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
    const QString after = toPlainText();
    if (HexBytesValidator::takes(before, after, textCursor().position(), m_maxBytes))
        return;
    setPlainText(before);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(cursorBefore, int(before.size())));
    setTextCursor(cursor);
    if (HexBytesValidator::beyondLimit(before, after, m_maxBytes))
        InputRefusal::tellLater(this, m_fieldTitle, HexBytesValidator::typedBeyondLimit(m_maxBytes));
}

void CValidateTextEdit::insertFromMimeData(const QMimeData *source)
{
    // A paste brings the clipboard's data, a drop the dragged data: insert
    // what arrived, never whatever the clipboard holds.
    if (!source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    const HexBytesValidator::Paste pasted = HexBytesValidator::paste(
        toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), source->text(), m_maxBytes);
    if (!pasted.noDigits) {
        // The selection goes even for a paste that cannot be sent: what the
        // user replaced is never sent in place of it.
        const int state = cursor.block().userState();
        cursor.insertText(pasted.inserted);
        cursor.block().setUserState(state);
        setTextCursor(cursor);
    }
    const QString problem = HexBytesValidator::pasteProblem(pasted, m_maxBytes, QString::fromLatin1(WHOLE_BYTES));
    if (!problem.isEmpty())
        InputRefusal::tellLater(this, m_fieldTitle, problem);
}

CValidatorTextEdit::CValidatorTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    // It takes no Tab character either.
    setTabChangesFocus(true);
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
