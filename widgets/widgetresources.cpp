/*
 * Registers the built-in icon and style-sheet resources once, shares icons by resource path, reads
 * the flat style sheet and answers whether translucent windows can be drawn. Each function that
 * reads a resource registers them first. Icons live in a heap hash that a post routine frees when
 * the application goes down.
 */
#include "widgetresources.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>

#include "windowcompositor.h"

static void initWidgetResourcesOnce()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(qss);
}

void initWidgetResources()
{
    // A function-local static runs its initializer once, thread-safe in C++11, so later calls do
    // nothing.
    static const bool done = (initWidgetResourcesOnce(), true);
    Q_UNUSED(done)
}

namespace {
// Let go of while the application still exists: its pixmaps must not outlive it.
QHash<QString, QIcon> *sharedIcons = nullptr;

void releaseSharedIcons()
{
    delete sharedIcons;
    sharedIcons = nullptr;
}
} // namespace

QIcon sharedIcon(const QString &resource)
{
    if (!sharedIcons) {
        sharedIcons = new QHash<QString, QIcon>;
        // Registered only when the hash is created, so the routine is added once.
        qAddPostRoutine(releaseSharedIcons);
    }
    auto found = sharedIcons->constFind(resource);
    if (found == sharedIcons->constEnd()) {
        initWidgetResources();
        // A path that loads nothing still stores its icon, so each path is looked up only once.
        found = sharedIcons->insert(resource, QIcon(resource));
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
        // Only xcb depends on a running compositor; other platforms count as supporting
        // translucency. The answer is computed once, so a compositor started later is not seen.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return true;
        return Platform::compositorRunning();
    }();
    return supported;
}
