#include "titlelabel.h"

#include <QPainter>
#include <QStyle>

namespace {
// Room for the program's longest own title with a dongle name of ordinary
// length in front of it.
constexpr int WidestInCharacters = 60;
} // namespace

TitleLabel::TitleLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

int TitleLabel::widestHint() const
{
    const QMargins margins = contentsMargins();
    return fontMetrics().averageCharWidth() * WidestInCharacters + margins.left() + margins.right();
}

QSize TitleLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return QSize(qMin(hint.width(), widestHint()), hint.height());
}

QSize TitleLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    return QSize(qMin(hint.width(), widestHint()), hint.height());
}

void TitleLabel::paintEvent(QPaintEvent *event)
{
    const QRect room = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
