/*
 * A tab widget whose top-right corner holds an add button wired to addDongleTab; the tab bar
 * paints with a style held as a member, and each paint moves the button to trail the tabs.
 */
#include "cdongletabwidget.h"

#include <QIcon>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include "widgetresources.h"

CDongleTabWidget::CDongleTabWidget(QWidget *parent)
    : QTabWidget(parent)
    , m_addButton(new QToolButton(this))
{
    setMouseTracking(true);
    m_addButton->setIcon(sharedIcon(QStringLiteral(":/icons/addDongle.png")));
    m_addButton->setToolTip(tr("Add a New BLE Dongle"));
    m_addButton->setStyleSheet(QStringLiteral("QToolButton{width:20px; height: 20px}"));
    setCornerWidget(m_addButton, Qt::TopRightCorner);
    connect(m_addButton, &QToolButton::clicked, this, &CDongleTabWidget::addDongleTab);
    tabBar()->setMovable(false);
    tabBar()->setStyle(&m_tabStyle);
}

CDongleTabWidget::~CDongleTabWidget()
{
    // The tab bar uses the style member; it must not paint with it once the
    // member is gone.
    tabBar()->setStyle(nullptr);
}

QWidget *CDongleTabWidget::pageParent()
{
    // QTabWidget keeps its pages in a stacked widget among its direct children; without one, the
    // widget itself is returned.
    auto *pages = findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return pages ? static_cast<QWidget *>(pages) : this;
}

void CDongleTabWidget::paintEvent(QPaintEvent *event)
{
    // Redone on each paint so the button follows the tabs: 10 px past the bar's width, 3 px below
    // its top.
    m_addButton->move(tabBar()->width() + 10, tabBar()->y() + 3);
    QTabWidget::paintEvent(event);
}
