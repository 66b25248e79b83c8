#pragma once

#include <QLabel>

// A dialog's title bar text: the dongle's name, then the dialog's own title
// ("Bravo: Settings"). It takes the title bar's width. Where the whole title
// does not fit, the name is drawn cut short with an ellipsis, never the
// title: a long name must not hide what the box is. text() is always the
// whole title.
class TitleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(QWidget *parent = nullptr);

    // `name` empty: the title alone.
    void setTitle(const QString &name, const QString &title);
    // What the label draws in `width` pixels.
    QString shownText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The width that shows the title whole and the name as an ellipsis.
    int leastWidth() const;
    int marginsWidth() const;

    QString m_name;
    QString m_title;
};
