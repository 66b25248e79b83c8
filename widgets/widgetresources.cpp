#include "widgetresources.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QGuiApplication>

#include "windowcompositor.h"

static void initWidgetResourcesOnce()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(qss);
}

void initWidgetResources()
{
    static const bool done = (initWidgetResourcesOnce(), true);
    Q_UNUSED(done)
}

QIcon sharedIcon(const QString &resource)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(resource);
    if (found == icons.constEnd()) {
        initWidgetResources();
        found = icons.insert(resource, QIcon(resource));
    }
    return *found;
}

void setSharedIcons(std::initializer_list<std::pair<QAbstractButton *, const char *>> buttons)
{
    for (const auto &button : buttons)
        button.first->setIcon(sharedIcon(QLatin1String(button.second)));
}

QString flatStyleSheet()
{
    initWidgetResources();
    QFile file(QStringLiteral(":/qss/flat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool translucentWindowsSupported()
{
    static const bool supported = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return true;
        return Platform::compositorRunning();
    }();
    return supported;
}
