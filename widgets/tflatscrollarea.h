#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimerEvent>
#include <QTreeView>
#include <QTreeWidget>
#include <QWheelEvent>

#include <type_traits>

#include "cflatscrollbar.h"
#include "wheelrule.h"

// The view classes above are included so that forms can name
// TFlatScrollArea<QTextBrowser> and the like with this header alone.

// Any scroll-area widget T with thin overlay bars in place of its own: the bars
// float over the right and bottom edge while the mouse is over the view and
// there is something to scroll.
template <typename T>
class TFlatScrollArea : public T
{
    static_assert(std::is_base_of<QAbstractScrollArea, T>::value, "T must be a scroll area");

public:
    explicit TFlatScrollArea(QWidget *parent = nullptr) : T(parent)
    {
        this->setAttribute(Qt::WA_MouseTracking);
        this->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        this->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

        // Children of the view itself, not of its viewport, so they float above the content.
        m_horizontal = new CFlatScrollBar(Qt::Horizontal, this);
        m_vertical = new CFlatScrollBar(Qt::Vertical, this);
        pair(this->horizontalScrollBar(), m_horizontal);
        pair(this->verticalScrollBar(), m_vertical);
        if constexpr (std::is_base_of<QPlainTextEdit, T>::value) {
            // A plain text edit scrolls with its bar's signals blocked.
            QObject::connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
                if (dy != 0)
                    followOwnBars();
            });
        }
    }

    // A bar's thickness and the pixel between it and the view's edge.
    static constexpr int BarRoom = 11;

    CFlatScrollBar *horizontalOverlay() const { return m_horizontal; }
    CFlatScrollBar *verticalOverlay() const { return m_vertical; }

    // Keeps room beside the content for a bar of `bars` that can scroll, so
    // that the bar, shown while the pointer is over the view, covers no control.
    void keepRoomForBars(Qt::Orientations bars)
    {
        const bool first = !m_roomKept;
        m_roomKept = bars;
        if (first) {
            QObject::connect(this->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepRoom(); });
            QObject::connect(this->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepRoom(); });
        }
        keepRoom();
    }

    // The area shows a text (a label scrolled in it): the plain wheel moves it
    // sideways where it can go only sideways. Text views do so from the start.
    void setSidewaysText(bool text) { WheelRule::setSidewaysText(this, text); }

    // Keeps the overlay bars clear of a header row or column.
    void setTopInset(int pixels)
    {
        m_topInset = pixels;
        placeOverlays();
    }
    void setLeftInset(int pixels)
    {
        m_leftInset = pixels;
        placeOverlays();
    }

protected:
    void enterEvent(QEvent *event) override
    {
        Q_UNUSED(event)
        followOwnBars();
        m_horizontal->setVisible(m_horizontal->maximum() > 0);
        m_vertical->setVisible(m_vertical->maximum() > 0);
    }

    void leaveEvent(QEvent *event) override
    {
        Q_UNUSED(event)
        m_horizontal->hide();
        m_vertical->hide();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        placeOverlays();
        baseResize(event);
    }

    // A text view's auto-scroll timer plays moves with the left button down
    // until the view sees a release. A drag out of the view ends with a drop
    // that takes the release: each played move would start the drag again
    // with no button held, holding the window in it, and the timer would
    // scroll the view on by itself. Once the left button is seen up, the
    // view's press is over, however it ended.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if constexpr (IsTextView) {
            if (pressEndedUnseen(event)) {
                endPress(event->localPos(), event->modifiers());
                return;
            }
            T::mouseMoveEvent(event);
            // The move may have run a whole drag.
            if (pressEndedUnseen(event))
                endPress(event->localPos(), event->modifiers());
        } else {
            T::mouseMoveEvent(event);
        }
    }

    // Only the auto-scroll timer comes here in a text view: it follows
    // something dragged over the view, or else the left button.
    void timerEvent(QTimerEvent *event) override
    {
        if constexpr (IsTextView) {
            if (!m_draggedOver && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
                endPress(this->viewport()->mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers());
                return;
            }
        }
        T::timerEvent(event);
    }

    // The application's filter (FocusRules) gives every view the turn by
    // WheelRule before it comes here; this keeps the rule where it is not
    // installed.
    void wheelEvent(QWheelEvent *event) override
    {
        if (!WheelRule::turn(this, event))
            T::wheelEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        m_draggedOver = true;
        T::dragEnterEvent(event);
    }
    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        m_draggedOver = false;
        T::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent *event) override
    {
        m_draggedOver = false;
        T::dropEvent(event);
    }

private:
    static constexpr bool IsTextView =
        std::is_base_of<QTextEdit, T>::value || std::is_base_of<QPlainTextEdit, T>::value;

    static bool pressEndedUnseen(const QMouseEvent *event)
    {
        return (event->buttons() & Qt::LeftButton) && !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    }

    // Qt stops the auto-scroll on a release alone; the view keeps the
    // selection and the place it had, as after a drag that ends in it.
    void endPress(const QPointF &at, Qt::KeyboardModifiers modifiers)
    {
        const QTextCursor selection = this->textCursor();
        const int vertical = this->verticalScrollBar()->value();
        const int horizontal = this->horizontalScrollBar()->value();
        const QPoint point = at.toPoint();
        QMouseEvent release(QEvent::MouseButtonRelease, at, this->viewport()->mapTo(this->window(), point),
                            this->viewport()->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, modifiers);
        T::mouseReleaseEvent(&release);
        this->setTextCursor(selection);
        this->verticalScrollBar()->setValue(vertical);
        this->horizontalScrollBar()->setValue(horizontal);
    }

    void keepRoom()
    {
        // The room a bar takes at its edge (see placeOverlays).
        const auto room = [this](Qt::Orientation bar, const QScrollBar *own) {
            return (m_roomKept & bar) && own->maximum() > own->minimum() ? BarRoom : 0;
        };
        const QMargins margins(0, 0, room(Qt::Vertical, this->verticalScrollBar()),
                               room(Qt::Horizontal, this->horizontalScrollBar()));
        if (this->viewportMargins() != margins)
            this->setViewportMargins(margins);
    }

    void placeOverlays()
    {
        const int w = this->width();
        const int h = this->height();
        m_horizontal->setGeometry(m_leftInset, h - BarRoom, w - m_leftInset, BarRoom - 1);
        m_vertical->setGeometry(w - BarRoom, m_topInset, BarRoom - 1, h - m_topInset);
    }

    void followOwnBars()
    {
        m_horizontal->setValue(this->horizontalScrollBar()->value());
        m_vertical->setValue(this->verticalScrollBar()->value());
    }

    static void pair(QScrollBar *own, CFlatScrollBar *overlay)
    {
        // Equal values emit nothing, so the two connections cannot loop.
        QObject::connect(own, &QScrollBar::valueChanged, overlay, &QScrollBar::setValue);
        QObject::connect(overlay, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        QObject::connect(own, &QScrollBar::rangeChanged, overlay, &CFlatScrollBar::onRangeChanged);
        overlay->onRangeChanged(own->minimum(), own->maximum());
        overlay->setValue(own->value());
    }

    // The resize handling of the nearest class that has its own.
    void baseResize(QResizeEvent *event)
    {
        if constexpr (std::is_base_of<QPlainTextEdit, T>::value)
            QPlainTextEdit::resizeEvent(event);
        else if constexpr (std::is_base_of<QTextEdit, T>::value)
            QTextEdit::resizeEvent(event);
        else if constexpr (std::is_base_of<QListView, T>::value)
            QListView::resizeEvent(event);
        else if constexpr (std::is_base_of<QAbstractItemView, T>::value)
            QAbstractItemView::resizeEvent(event);
        else if constexpr (std::is_base_of<QScrollArea, T>::value)
            QScrollArea::resizeEvent(event);
        else
            T::resizeEvent(event);
    }

    CFlatScrollBar *m_horizontal = nullptr;
    CFlatScrollBar *m_vertical = nullptr;
    int m_topInset = 0;
    int m_leftInset = 0;
    Qt::Orientations m_roomKept;
    // Something is dragged over the view: its auto-scroll follows that.
    bool m_draggedOver = false;
};
