#include "inputrefusal.h"

#include "cflatmessage.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "dongletitle.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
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

bool tell(QWidget *field, const QString &fieldTitle, const QString &problem)
{
    // Labels often end in a colon or in blanks that line the fields up.
    QString title = fieldTitle.trimmed();
    if (title.endsWith(QLatin1Char(':')))
        title.chop(1);
    const QString text = title.isEmpty() ? problem.left(1).toUpper() + problem.mid(1)
                                         : title + QStringLiteral(": ") + problem;
    QPointer<QWidget> guard(field);
    CFlatMessage::information(field ? field->window() : nullptr, DongleTitle::of(field, QStringLiteral("ERROR")), text,
                              field);
    // The box ran the event loop: its form may be gone.
    if (!guard)
        return false;
    guard->activateWindow();
    guard->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(guard.data()))
        line->selectAll();
    else if (auto *edit = qobject_cast<QTextEdit *>(guard.data()))
        edit->selectAll();
    return false;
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
            if (guard)
                tell(guard, fieldTitle, problem);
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
