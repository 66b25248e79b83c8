#include "dongletitle.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace DongleTitle {

namespace {
const char *const NameProperty = "vantoraDongleName";
const char *const OwnerProperty = "vantoraDongleOwner";
} // namespace

void setName(QWidget *tab, const QString &name)
{
    tab->setProperty(NameProperty, name);
}

void setOwner(QWidget *window, QWidget *owner)
{
    window->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QWidget>(owner)));
}

QString of(const QWidget *widget, const QString &title)
{
    for (const QWidget *each = widget; each;) {
        const QVariant name = each->property(NameProperty);
        if (name.isValid() && !name.toString().isEmpty())
            return name.toString() + QStringLiteral(": ") + title;
        const QPointer<QWidget> owner = each->property(OwnerProperty).value<QPointer<QWidget>>();
        each = each->parentWidget() ? each->parentWidget() : owner.data();
    }
    return title;
}

} // namespace DongleTitle
