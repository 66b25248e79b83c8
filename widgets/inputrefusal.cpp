#include "inputrefusal.h"

#include "cflatmessage.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextEdit>

namespace InputRefusal {

QString quoted(const QString &text)
{
    // Stored values come cut so already, for the log as for a box.
    constexpr int MostQuoted = 32;
    static const QRegularExpression cutAlready(QStringLiteral("^.{%1}\\.\\.\\. \\(\\d+ characters\\)$").arg(MostQuoted),
                                               QRegularExpression::DotMatchesEverythingOption);
    const bool cut = text.size() > MostQuoted && !(text.size() < 2 * MostQuoted && cutAlready.match(text).hasMatch());
    QString shown = cut ? text.left(MostQuoted) : text;
    for (QChar &c : shown) {
        if (c.isSpace() && c != QLatin1Char(' '))
            c = QLatin1Char(' ');
    }
    if (!cut)
        return QStringLiteral("\"%1\"").arg(shown);
    return QStringLiteral("\"%1... (%2 characters)\"").arg(shown).arg(text.size());
}

bool tell(QWidget *field, const QString &fieldTitle, const QString &typed, const QString &expected)
{
    return tell(field, fieldTitle, QStringLiteral("%1 cannot be sent; enter %2.").arg(quoted(typed), expected));
}

namespace {

// Where the user was in a box: its text, its cursor and the selection's other end.
struct Place
{
    QString text;
    int anchor = 0;
    int position = 0;

    static Place of(const QWidget *field)
    {
        Place place;
        if (auto *line = qobject_cast<const QLineEdit *>(field)) {
            place.text = line->text();
            place.position = line->cursorPosition();
            place.anchor = place.position;
            if (line->hasSelectedText()) {
                const int start = line->selectionStart();
                const int end = start + line->selectedText().size();
                place.anchor = place.position == start ? end : start;
            }
        } else if (auto *edit = qobject_cast<const QTextEdit *>(field)) {
            place.text = edit->toPlainText();
            place.anchor = edit->textCursor().anchor();
            place.position = edit->textCursor().position();
        }
        return place;
    }

    // Back where it was, unless the text changed meanwhile.
    void restore(QWidget *field) const
    {
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            if (line->text() != text)
                return;
            if (anchor == position)
                line->setCursorPosition(position);
            else
                line->setSelection(anchor, position - anchor);
        } else if (auto *edit = qobject_cast<QTextEdit *>(field)) {
            if (edit->toPlainText() != text)
                return;
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(anchor);
            cursor.setPosition(position, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        }
    }
};

// The box, then the focus back to the field: with its text selected for a
// new value, or where the user was.
bool tellAndGiveBack(QWidget *field, const QString &fieldTitle, const QString &problem, bool select)
{
    const Place before = Place::of(field);
    // Labels often end in a colon or in blanks that line the fields up.
    QString title = fieldTitle.trimmed();
    if (title.endsWith(QLatin1Char(':')))
        title.chop(1);
    const QString text = title.isEmpty() ? problem.left(1).toUpper() + problem.mid(1)
                                         : title + QStringLiteral(": ") + problem;
    QPointer<QWidget> guard(field);
    CFlatMessage::information(field ? field->window() : nullptr, QStringLiteral("ERROR"), text,
                              field);
    // The box ran the event loop: its form may be gone.
    if (!guard)
        return false;
    guard->activateWindow();
    guard->setFocus(Qt::OtherFocusReason);
    if (!select)
        before.restore(guard);
    else if (auto *line = qobject_cast<QLineEdit *>(guard.data()))
        line->selectAll();
    else if (auto *edit = qobject_cast<QTextEdit *>(guard.data()))
        edit->selectAll();
    return false;
}

} // namespace

bool tell(QWidget *field, const QString &fieldTitle, const QString &problem)
{
    return tellAndGiveBack(field, fieldTitle, problem, true);
}

void tellLater(QWidget *field, const QString &fieldTitle, const QString &problem)
{
    // Keys held down repeat faster than a box opens.
    static QSet<QPair<const QWidget *, QString>> waiting;
    const QPair<const QWidget *, QString> notice(field, problem);
    if (waiting.contains(notice))
        return;
    waiting.insert(notice);
    QPointer<QWidget> guard(field);
    // Delivered even when the field is gone, so that the notice is forgotten.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, notice, fieldTitle, problem] {
            waiting.remove(notice);
            // Nothing was taken: the box is left as the user had it.
            if (guard)
                tellAndGiveBack(guard, fieldTitle, problem, false);
        },
        Qt::QueuedConnection);
}

bool acceptTyped(QWidget *editor, const QString &fieldTitle)
{
    if (auto *line = qobject_cast<CValidateLineEdit *>(editor))
        return line->acceptTyped(fieldTitle);
    if (auto *text = qobject_cast<CValidateTextEdit *>(editor))
        return text->acceptTyped(fieldTitle);
    return true;
}

} // namespace InputRefusal
