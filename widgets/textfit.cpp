/*
 * Keeps a line edit's minimum width wide enough for its whole text, or for `room` when that is
 * wider. A Fitter, a child of the edit, measures widths through the style's line-edit sizing and
 * refits whenever the text changes or a polish, font or style change alters the width.
 */
#include "textfit.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace TextFit {

namespace {

int widthFor(const QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    // Two pixels each side of the text and one for the cursor, as the edit draws it.
    const int width = edit->fontMetrics().horizontalAdvance(text) + 5 + margins.left() + margins.right();
    const int height = edit->fontMetrics().height();
    const QSize contents(width, height);
    // The edit's own contents margins lie outside the size the style gives, so they are added on
    // top.
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width()
           + edit->contentsMargins().left() + edit->contentsMargins().right();
}

// Refits on every new text and whenever the font or style sheet changes the
// text's width.
class Fitter : public QObject
{
public:
    Fitter(QLineEdit *edit, const QString &room) : QObject(edit), m_edit(edit), m_room(room)
    {
        connect(edit, &QLineEdit::textChanged, this, &Fitter::fit);
        edit->installEventFilter(this);
        // Fitted once at the start, so the edit is wide enough before any text changes.
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit
            && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange
                || event->type() == QEvent::StyleChange))
            fit();
        // The event is never consumed: the edit still handles polish, font and style changes
        // itself.
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // The displayed text, so a password edit is measured by what it shows.
        int width = widthFor(m_edit, m_edit->displayText());
        if (!m_room.isEmpty())
            width = qMax(width, widthFor(m_edit, m_room));
        if (m_edit->minimumWidth() != width)
            m_edit->setMinimumWidth(width);
    }

    QLineEdit *m_edit;
    QString m_room;
};

} // namespace

void keepWhole(QLineEdit *edit, const QString &room)
{
    // Owned by the edit and deleted with it; each call adds another fitter.
    new Fitter(edit, room);
}

} // namespace TextFit
