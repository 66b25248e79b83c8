#include "focusrules.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>

#include "buttonhold.h"
#include "wheelrule.h"

namespace {

bool guarded(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object);
}

const char EnterOff[] = "keepEnterOff";

bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Enter given to a focused button of a dialog. Qt clicks an auto-default or
// default push button itself; any other button passes the key on to the
// dialog, which would press its default button instead.
bool takeEnter(QAbstractButton *button)
{
    if (!button->hasFocus() || !qobject_cast<QDialog *>(button->window()))
        return false;
    if (FocusRules::keepsEnterOff(button))
        return true;
    auto *push = qobject_cast<QPushButton *>(button);
    if (push && (push->autoDefault() || push->isDefault()))
        return false;
    if (!push && !qobject_cast<QToolButton *>(button))
        return false; // a check box or a radio button is a field
    // A button that waits for its last click's answers takes no key.
    if (button->isEnabled() && !ButtonHold::isHeld(button))
        button->click();
    return true;
}

} // namespace

void FocusRules::keepEnterOff(QPushButton *button, bool off)
{
    button->setProperty(EnterOff, off);
    if (off) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

bool FocusRules::keepsEnterOff(const QAbstractButton *button)
{
    return button->property(EnterOff).toBool();
}

FocusRules::FocusRules(QObject *parent)
    : QObject(parent)
{
}

void FocusRules::install()
{
    if (!qApp || qApp->findChild<FocusRules *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new FocusRules(qApp));
}

bool FocusRules::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // Qt gives these boxes the focus on a wheel turn, and the next notch
        // would then change them after all.
        if (guarded(watched)) {
            auto *box = static_cast<QWidget *>(watched);
            if (box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(watched)) {
            view->setTabKeyNavigation(false);
        } else if (auto *area = qobject_cast<QScrollArea *>(watched)) {
            // A scroll area here holds controls: Tab goes to them, and the
            // area scrolls to the one that has the focus.
            area->setFocusPolicy(Qt::NoFocus);
        }
        break;
    case QEvent::KeyPress:
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            if (isEnter(static_cast<QKeyEvent *>(event)) && takeEnter(button))
                return true;
        }
        break;
    case QEvent::Wheel:
        if (guarded(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
            // Left unaccepted, the turn goes on to the parents: the scroll
            // area the box lies in scrolls.
            event->ignore();
            return true;
        }
        // Every view under the pointer, whatever its class, follows one rule.
        if (QAbstractScrollArea *area = WheelRule::areaOfViewport(watched)) {
            if (WheelRule::turn(area, static_cast<QWheelEvent *>(event)))
                return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
