#include "dongletitle.h"

#include "windowopener.h"

#include <QVariant>
#include <QWidget>

namespace DongleTitle {

namespace {
const char *const NameProperty = "vantoraDongleName";
} // namespace

void setName(QWidget *tab, const QString &name)
{
    tab->setProperty(NameProperty, name);
}

QString nameOf(const QWidget *widget)
{
    for (const QWidget *each = widget; each;) {
        const QVariant name = each->property(NameProperty);
        if (name.isValid() && !name.toString().isEmpty())
            return name.toString();
        // A window the tab marked as its own is the tab's even where it has a
        // parent outside it (Settings sits over the whole window).
        const QWidget *opener = WindowOpener::openerOf(each);
        each = opener ? opener : each->parentWidget();
    }
    return QString();
}

QString of(const QWidget *widget, const QString &title)
{
    const QString name = nameOf(widget);
    return name.isEmpty() ? title : name + QStringLiteral(": ") + title;
}

} // namespace DongleTitle
