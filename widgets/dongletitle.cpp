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

QString of(const QWidget *widget, const QString &title)
{
    for (const QWidget *each = widget; each;) {
        const QVariant name = each->property(NameProperty);
        if (name.isValid() && !name.toString().isEmpty())
            return name.toString() + QStringLiteral(": ") + title;
        each = each->parentWidget() ? each->parentWidget() : WindowOpener::openerOf(each);
    }
    return title;
}

} // namespace DongleTitle
