/*
 * Shows a name and a title joined by a colon in one label, and when the label is too narrow paints
 * a variant with the name cut short instead. setTitle() stores both parts and sets the full text,
 * which QLabel keeps and sizes from. shownText() picks what fits, and paintEvent() draws that in
 * place of the full text. The size hints cap the width near sixty average characters but never
 * below the width that shows the whole title after an ellipsis.
 */
#include "titlelabel.h"

#include <QPainter>
#include <QStyle>

namespace {
// Room for the program's longest own title with a dongle name of ordinary
// length in front of it: a longer name does not widen the dialog.
constexpr int WidestInCharacters = 60;
// A single ellipsis character, the least room the name can shrink to.
const QString Ellipsis(QChar(0x2026));
const QString NameSeparator = QStringLiteral(": ");
} // namespace

TitleLabel::TitleLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text keeps text() and the measured string the same characters that are drawn.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TitleLabel::setTitle(const QString &name, const QString &title)
{
    m_name = name;
    m_title = title;
    setText(name.isEmpty() ? title : name + NameSeparator + title);
}

QString TitleLabel::shownText(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text()) <= width)
        return text();
    const QString titlePart = m_name.isEmpty() ? m_title : NameSeparator + m_title;
    // Example: a width of 300 and a title part measuring 120 leave 180 pixels for the name.
    const int nameRoom = width - metrics.horizontalAdvance(titlePart);
    if (!m_name.isEmpty() && nameRoom >= metrics.horizontalAdvance(Ellipsis)) {
        QString name = metrics.elidedText(m_name, Qt::ElideRight, nameRoom);
        // Falls back to the bare ellipsis where elidedText gives nothing back.
        if (name.isEmpty())
            name = Ellipsis;
        return name + titlePart;
    }
    // Narrower than the title itself (a screen smaller than the dialog).
    return metrics.elidedText(m_name.isEmpty() ? m_title : Ellipsis + titlePart, Qt::ElideRight, width);
}

int TitleLabel::marginsWidth() const
{
    const QMargins margins = contentsMargins();
    // QLabel's margin() applies on each side, hence twice, added to the contents margins.
    return margins.left() + margins.right() + 2 * margin();
}

int TitleLabel::leastWidth() const
{
    const QString least = m_name.isEmpty() ? m_title : Ellipsis + NameSeparator + m_title;
    return fontMetrics().horizontalAdvance(least) + marginsWidth();
}

QSize TitleLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    // Example: a 7-pixel average character and 4 pixels of margins cap the hint at 424, unless
    // leastWidth() is wider.
    const int widest = qMax(leastWidth(), fontMetrics().averageCharWidth() * WidestInCharacters + marginsWidth());
    // Never wider than QLabel's own hint, so a short title is not padded.
    return QSize(qMin(hint.width(), widest), hint.height());
}

QSize TitleLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    // Lets layouts shrink the label to the ellipsis-plus-title width instead of QLabel's
    // whole-text width.
    return QSize(qMin(hint.width(), leastWidth()), hint.height());
}

void TitleLabel::paintEvent(QPaintEvent *event)
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = shownText(room.width());
    // Where everything fits, QLabel draws as usual.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // Drawn with the label's alignment, palette and foreground role, as QLabel draws plain text.
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
