/*
 * Keeps a freshly shown window from taking keys, button presses, shortcuts and window-manager
 * closes for a short time, unless the show came while the program handled the user's own input. A
 * filter installed at startup marks each event as user input or not. A guard, a named child of its
 * window, starts on the window's Show, covers the visible buttons with a styled overlay, and
 * installs itself on the application to catch events sent to the window's children. Its
 * single-shot timer ends the guard and emits sig_ready(); the application filter stays while keys
 * pressed during the guard are still held.
 */
#include "unaskedwindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Whether the event the program handles now is the user's key or click. A
// window shown in its handling answers it; one shown from a timer, a socket or
// a queued call (a frame of the dongle, a cut) does not. Events sent from
// within a handler (shows, resizes, focus) leave the answer as it was.
bool userInputNow = false;
// Length for guards created or re-armed without their own; changing it leaves existing timers'
// intervals as they are.
int defaultGuardMs = UnaskedWindow::DefaultGuardMs;

class UserInputWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
            // Set on the event's way in and left set through everything its handler does,
            // including shows of new windows.
            userInputNow = true;
            break;
        case QEvent::Timer:
        case QEvent::ZeroTimerEvent:
        case QEvent::SockAct:
        case QEvent::SockClose:
        case QEvent::MetaCall:
            // Events the event loop delivers on its own reset the mark, so a window shown from
            // them counts as unasked.
            userInputNow = false;
            break;
        default:
            // Custom event types count as posted work, not input.
            if (event->type() >= QEvent::User)
                userInputNow = false;
            break;
        }
        return false;
    }
};

void watchUserInput()
{
    // Parented to the application, so it lives as long as the application; its filter always
    // returns false and stops no event.
    QCoreApplication::instance()->installEventFilter(new UserInputWatch(QCoreApplication::instance()));
}

} // namespace

// Runs when the core application is constructed, before any window can be shown.
Q_COREAPP_STARTUP_FUNCTION(watchUserInput)

void UnaskedWindow::setGuardMs(int guardMs)
{
    defaultGuardMs = guardMs;
}

int UnaskedWindow::guardMs()
{
    return defaultGuardMs;
}

UnaskedWindow::UnaskedWindow(QWidget *window, int guardMs, bool always)
    : QObject(window)
    , m_window(window)
    , m_always(always)
{
    // The name lets of() find the guard among the window's direct children.
    setObjectName(QStringLiteral("unaskedWindow"));
    m_timer.setSingleShot(true);
    // Below zero takes the current default.
    m_timer.setInterval(guardMs < 0 ? defaultGuardMs : guardMs);
    connect(&m_timer, &QTimer::timeout, this, &UnaskedWindow::end);
    window->installEventFilter(this);
    // An always-guarded window already on screen is guarded at once, since its Show has already
    // passed.
    if (window->isVisible() && m_always)
        begin();
}

UnaskedWindow::~UnaskedWindow()
{
    stopWatching();
}

UnaskedWindow *UnaskedWindow::of(const QWidget *window)
{
    return window ? window->findChild<UnaskedWindow *>(QStringLiteral("unaskedWindow"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void UnaskedWindow::guard(QWidget *window, int guardMs)
{
    if (!window)
        return;
    if (UnaskedWindow *guard = of(window)) {
        // A later guard() turns an unless-asked guard into an always guard and sets the length for
        // its next show.
        guard->m_always = true;
        guard->m_timer.setInterval(guardMs < 0 ? defaultGuardMs : guardMs);
        return;
    }
    new UnaskedWindow(window, guardMs, true);
}

void UnaskedWindow::guardUnlessAsked(QWidget *window, int guardMs)
{
    // An existing guard is left as it is, so an earlier guard() is never weakened.
    if (!window || of(window))
        return;
    new UnaskedWindow(window, guardMs, false);
}

bool UnaskedWindow::isGuarding(const QWidget *window)
{
    const UnaskedWindow *guard = of(window);
    return guard && guard->m_guarding;
}

bool UnaskedWindow::handlingUserInput()
{
    return userInputNow;
}

void UnaskedWindow::begin()
{
    m_guarding = true;
    // Cleared so that only keys pressed during this guard, including repeats of one held from
    // before, stay refused afterwards.
    m_heldKeys.clear();
    if (!m_watchingAll) {
        // Keys go to the focused child, presses to the child under the pointer.
        QCoreApplication::instance()->installEventFilter(this);
        m_watchingAll = true;
    }
    coverButtons();
    m_timer.start();
}

void UnaskedWindow::end()
{
    m_timer.stop();
    // sig_ready() only for a guard that was running; a Hide without a guard emits nothing.
    const bool was = m_guarding;
    m_guarding = false;
    uncoverButtons();
    // With a key still held, the application filter stays so that refusesKey() can keep refusing
    // its repeats and see its release.
    if (m_heldKeys.isEmpty())
        stopWatching();
    if (was)
        emit sig_ready();
}

void UnaskedWindow::stopWatching()
{
    if (!m_watchingAll)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_watchingAll = false;
}

void UnaskedWindow::coverButtons()
{
    // Removes covers from an earlier guard, so a button never gets two.
    uncoverButtons();
    // A pale wash, as on a button that waits for the dongle: the button keeps
    // its focus and its enabled state, which a page may read meanwhile.
    for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(m_window))
            continue;
        auto *cover = new QWidget(button);
        cover->setObjectName(QStringLiteral("buttonNotReady"));
        // Mouse events pass through the cover to the button, where the filter refuses them while
        // guarding.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setAttribute(Qt::WA_StyledBackground);
        cover->setFocusPolicy(Qt::NoFocus);
        cover->setGeometry(button->rect());
        cover->show();
        m_covers.append(cover);
    }
}

void UnaskedWindow::uncoverButtons()
{
    for (const QPointer<QWidget> &cover : qAsConst(m_covers))
        delete cover.data();
    m_covers.clear();
}

bool UnaskedWindow::refusesKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_guarding) {
        if (event->type() == QEvent::KeyPress)
            m_heldKeys.insert(key->key());
        else if (!key->isAutoRepeat())
            m_heldKeys.remove(key->key());
        // Every key is refused during the guard, and presses are recorded for after it.
        return true;
    }
    // A key pressed during the guard and still held: its repeats are no new press.
    if (!m_heldKeys.contains(key->key()))
        return false;
    // Auto-repeat comes as release and press pairs; only a real release lets the key go.
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        m_heldKeys.remove(key->key());
        if (m_heldKeys.isEmpty())
            stopWatching();
    }
    return true;
}

bool UnaskedWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // A show during user input with m_always false starts no guard, so the window answers the
        // key or click that brought it.
        if (event->type() == QEvent::Show && !m_guarding && (m_always || !handlingUserInput()))
            begin();
        else if (event->type() == QEvent::Hide) {
            // Cleared first so that end() also removes the application filter for a hidden window.
            m_heldKeys.clear();
            end();
        }
    }
    if (!m_watchingAll || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Only events for this window and its children are touched.
    if (widget->window() != m_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!refusesKey(event))
            return false;
        event->accept();
        return true;
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return m_guarding;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Only presses on buttons are refused; other widgets still take the pointer.
        return m_guarding && qobject_cast<QAbstractButton *>(widget);
    case QEvent::Close:
        // The window manager's close; the program's own close() goes through.
        if (!m_guarding || !event->spontaneous() || widget != m_window)
            return false;
        event->ignore();
        return true;
    case QEvent::Resize:
        // Keeps each cover the size of its button when a layout resizes the button during the
        // guard.
        if (m_guarding && qobject_cast<QAbstractButton *>(widget)) {
            for (const QPointer<QWidget> &cover : qAsConst(m_covers)) {
                if (cover && cover->parentWidget() == widget)
                    cover->setGeometry(widget->rect());
            }
        }
        return false;
    default:
        return false;
    }
}
