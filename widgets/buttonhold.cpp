#include "buttonhold.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

ButtonHold::Click::Click(QAbstractButton *button)
{
    ButtonHold *hold = button ? ButtonHold::of(button) : nullptr;
    if (!hold)
        return;
    if (hold->held()) {
        m_held = true;
        return;
    }
    m_scope.emplace(hold->open());
}

ButtonHold::Click::~Click()
{
    // A click that sent nothing awaited ends its hold here.
    m_scope.reset();
}

ButtonHold::ButtonHold(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
{
    setObjectName(QStringLiteral("buttonHold"));
    button->installEventFilter(this);
}

ButtonHold *ButtonHold::of(QAbstractButton *button)
{
    if (!button)
        return nullptr;
    if (auto *hold = button->findChild<ButtonHold *>(QStringLiteral("buttonHold"), Qt::FindDirectChildrenOnly))
        return hold;
    return new ButtonHold(button);
}

bool ButtonHold::isHeld(const QAbstractButton *button)
{
    const auto *hold =
        button ? button->findChild<ButtonHold *>(QStringLiteral("buttonHold"), Qt::FindDirectChildrenOnly) : nullptr;
    return hold && hold->held();
}

std::shared_ptr<SendHold> ButtonHold::open()
{
    const quint64 click = ++m_clicks;
    m_hold = std::make_shared<SendHold>([self = QPointer<ButtonHold>(this), click] {
        if (!self || self->m_clicks != click)
            return;
        self->m_hold.reset();
        emit self->sig_released();
    });
    return m_hold;
}

bool ButtonHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // The second press of a double click: the first click has acted.
        m_pressTaken = true;
        return true;
    case QEvent::MouseButtonPress:
        m_pressTaken = held();
        return m_pressTaken;
    case QEvent::MouseButtonRelease: {
        // Only the release of a press taken here: a button pressed before
        // its hold began comes up again.
        const bool taken = m_pressTaken;
        m_pressTaken = false;
        return taken;
    }
    case QEvent::Shortcut:
        return held();
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!held())
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}
