#pragma once

#include "sendhold.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;

// A button that sends is held from its click until every command the click
// sent has its acknowledgement (or is refused, lost, or forgotten with the
// link): meanwhile presses, clicks and keys on it do nothing, so the second
// click of a double click neither sends again nor acts as the button's
// opposite (Cancel after Connect), while a deliberate click after the answer
// does. A double click's own event never clicks: the click before it did.
// Each sending slot begins with
//     const ButtonHold::Click click(ui->button);
//     if (click.held())
//         return;
class ButtonHold : public QObject
{
    Q_OBJECT
public:
    class Click
    {
    public:
        explicit Click(QAbstractButton *button);
        ~Click();
        Click(const Click &) = delete;
        Click &operator=(const Click &) = delete;
        // An earlier click still waits for its answers: this one sends nothing.
        bool held() const { return m_held; }

    private:
        bool m_held = false;
        std::optional<SendHold::Scope> m_scope;
        QPointer<ButtonHold> m_hold;
    };

    ~ButtonHold() override;

    // The hold of `button`, made on its first click.
    static ButtonHold *of(QAbstractButton *button);
    // The button waits for the answers of its last click.
    static bool isHeld(const QAbstractButton *button);
    bool held() const { return bool(m_hold); }
    // The button shows that it waits.
    static bool showsWaiting(const QAbstractButton *button);
    // The tip of a button that shows that it waits, naming the commands still
    // waited for: "Waiting for the dongle to answer Start Scan".
    QString waitingTip() const;

signals:
    // The answers the last click waited for have come (or will not): the
    // button may now show what they made of it.
    void sig_released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ButtonHold(QAbstractButton *button);
    // A hold for a new click, told to this object when it ends.
    std::shared_ptr<SendHold> open();
    void released();
    void showWaiting();

    QAbstractButton *m_button;
    std::shared_ptr<SendHold> m_hold;
    // Answers that come within a double click's interval change nothing on screen.
    QTimer m_lookDelay;
    // Over the button while it shows that it waits; the button's child.
    QPointer<QWidget> m_wash;
    quint64 m_clicks = 0;
    // The last press (or double click) went no further.
    bool m_pressTaken = false;
};
