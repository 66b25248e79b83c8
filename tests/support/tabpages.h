#pragma once

#include <QList>
#include <QTabWidget>

// The pages of one kind among the tabs of a tab widget, such as a dongle
// tab's page tabs.
namespace TabPages {

// Every page of type Page, in tab order.
template <typename Page>
QList<Page *> all(const QTabWidget *tabs)
{
    QList<Page *> pages;
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *page = qobject_cast<Page *>(tabs->widget(i)))
            pages << page;
    }
    return pages;
}

// The first of them; null when there is none.
template <typename Page>
Page *first(const QTabWidget *tabs)
{
    return all<Page>(tabs).value(0);
}

} // namespace TabPages
