#include "sheetcaches.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>

namespace {

// The parts the style sheet style paints with their parent's rules.
bool takesParentsRules(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent || !widget->styleSheet().isEmpty())
        return false;
    if (qobject_cast<const QLineEdit *>(widget)
        && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent)))
        return true;
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent)) {
        if (area->viewport() == widget)
            return true;
    }
    // The popup of a combo box.
    return qobject_cast<const QFrame *>(widget) && qobject_cast<const QComboBox *>(parent);
}

// Nothing a rule matches: the widget looks as it did for the moment it has left.
const QString kSheetOfItsOwn = QStringLiteral("/* */");

} // namespace

SheetCaches::SheetCaches(QObject *parent)
    : QObject(parent)
{
}

void SheetCaches::install()
{
    if (!qApp || qApp->findChild<SheetCaches *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new SheetCaches(qApp));
}

void SheetCaches::release(QWidget *root)
{
    if (!root || !qobject_cast<QApplication *>(QCoreApplication::instance()) || qApp->styleSheet().isEmpty())
        return;
    QList<QWidget *> parts = root->findChildren<QWidget *>();
    parts.prepend(root);
    for (QWidget *part : qAsConst(parts)) {
        if (!takesParentsRules(part))
            continue;
        part->setStyleSheet(kSheetOfItsOwn);
        // Only a polished widget is followed to its end by the style.
        part->ensurePolished();
    }
}

bool SheetCaches::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete && watched->isWidgetType())
        release(static_cast<QWidget *>(watched));
    return false;
}
