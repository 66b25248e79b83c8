#include "windowopener.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace WindowOpener {

namespace {

const QString MarkName = QStringLiteral("vantoraWindowOpener");

// A child of the marked window: it goes with the window, and forgets an
// opener that went first.
class OpenerMark : public QObject
{
public:
    OpenerMark(QWidget *window, QWidget *opener)
        : QObject(window)
        , m_opener(opener)
    {
        setObjectName(MarkName);
    }
    QWidget *opener() const { return m_opener.data(); }

private:
    QPointer<QWidget> m_opener;
};

bool belongsTo(const QWidget *window, const QWidget *tab)
{
    for (const QWidget *each = window; each; each = each->parentWidget()) {
        if (each == tab)
            return true;
        const QWidget *opener = openerOf(each);
        if (opener && (opener == tab || tab->isAncestorOf(opener)))
            return true;
    }
    return false;
}

} // namespace

void mark(QWidget *window, QWidget *opener)
{
    new OpenerMark(window, opener);
}

QWidget *openerOf(const QWidget *window)
{
    // Found by name: without a meta-object of its own, the mark is no type findChild() can tell.
    const auto *mark = dynamic_cast<const OpenerMark *>(
        window->findChild<QObject *>(MarkName, Qt::FindDirectChildrenOnly));
    return mark ? mark->opener() : nullptr;
}

QList<QDialog *> openDialogsOf(const QWidget *tab)
{
    QList<QDialog *> open;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && belongsTo(dialog, tab))
            open << dialog;
    }
    return open;
}

} // namespace WindowOpener
