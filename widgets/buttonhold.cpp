#include "buttonhold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QToolTip>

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
    m_hold = hold;
}

ButtonHold::Click::~Click()
{
    // A click that sent nothing awaited ends its hold here.
    m_scope.reset();
    // Timed from here: a box the slot ran was no wait for the dongle.
    if (m_hold && m_hold->held())
        m_hold->m_lookDelay.start(QApplication::doubleClickInterval());
}

ButtonHold::ButtonHold(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
{
    setObjectName(QStringLiteral("buttonHold"));
    button->installEventFilter(this);
    m_lookDelay.setSingleShot(true);
    // A coarse timer may fire early, within the interval it keeps still.
    m_lookDelay.setTimerType(Qt::PreciseTimer);
    connect(&m_lookDelay, &QTimer::timeout, this, &ButtonHold::showWaiting);
}

ButtonHold::~ButtonHold()
{
    // The wash is the button's child: it would stay on a button that lives on.
    delete m_wash;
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

bool ButtonHold::showsWaiting(const QAbstractButton *button)
{
    const auto *hold =
        button ? button->findChild<ButtonHold *>(QStringLiteral("buttonHold"), Qt::FindDirectChildrenOnly) : nullptr;
    return hold && hold->m_wash;
}

QString ButtonHold::waitingTip() const
{
    QStringList commands;
    if (m_hold) {
        for (QString command : m_hold->waitingFor()) {
            // A newer command's catalogue name; the button names it without its version.
            if (command.startsWith(QLatin1String("5_0_")))
                command.remove(0, 4);
            if (!commands.contains(command))
                commands.append(command);
        }
    }
    QString named = commands.value(0);
    for (int i = 1; i < commands.size(); ++i)
        named += (i + 1 == commands.size() ? QLatin1String(" and ") : QLatin1String(", ")) + commands.at(i);
    return named.isEmpty() ? QStringLiteral("Waiting for the dongle to answer")
                           : QStringLiteral("Waiting for the dongle to answer %1").arg(named);
}

std::shared_ptr<SendHold> ButtonHold::open()
{
    const quint64 click = ++m_clicks;
    m_hold = std::make_shared<SendHold>([self = QPointer<ButtonHold>(this), click] {
        if (self && self->m_clicks == click)
            self->released();
    });
    return m_hold;
}

void ButtonHold::released()
{
    m_hold.reset();
    m_lookDelay.stop();
    if (m_wash) {
        // A tip still up would go on naming an answered command.
        if (QToolTip::isVisible() && m_button->underMouse())
            QToolTip::hideText();
        delete m_wash;
    }
    emit sig_released();
}

void ButtonHold::showWaiting()
{
    if (!held() || m_wash)
        return;
    // Neither disabled nor given another tip: a disabled button would hand
    // its focus on, and the page reads and sets its own tips and enabled
    // state meanwhile. The wash lets the mouse through to the button.
    m_wash = new QWidget(m_button);
    m_wash->setObjectName(QStringLiteral("buttonWaiting"));
    m_wash->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_wash->setAttribute(Qt::WA_StyledBackground);
    m_wash->setFocusPolicy(Qt::NoFocus);
    m_wash->setGeometry(m_button->rect());
    m_wash->show();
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
    case QEvent::ToolTip:
        if (!m_wash)
            return false;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), waitingTip(), m_button, m_button->rect());
        return true;
    case QEvent::Resize:
        if (m_wash)
            m_wash->setGeometry(m_button->rect());
        return false;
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
