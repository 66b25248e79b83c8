#pragma once

#include <QLabel>

// A dialog's title bar text. A dongle's name in front of the title can be
// long: the label then draws the title cut short with an ellipsis rather than
// widen its dialog past the screen. text() is always the whole title.
class TitleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int widestHint() const;
};
