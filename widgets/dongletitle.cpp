#include "dongletitle.h"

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
    for (const QWidget *each = widget; each; each = each->parentWidget()) {
        const QVariant name = each->property(NameProperty);
        if (name.isValid() && !name.toString().isEmpty())
            return name.toString() + QStringLiteral(": ") + title;
    }
    return title;
}

} // namespace DongleTitle
