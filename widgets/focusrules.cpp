#include "focusrules.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QWheelEvent>

#include "wheelrule.h"

namespace {

bool guarded(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object);
}

} // namespace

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
