#pragma once

#include <QIcon>
#include <QString>

#include <initializer_list>
#include <utility>

class QAbstractButton;

// Registers the icon and style sheet resources of the widget library. The
// library is static, so the first user has to call this; repeated calls are cheap.
void initWidgetResources();

// The icon of a resource (":/icons/..."), made once and shared by every
// widget and model that shows it. Each icon made anew leaves its scaled and
// disabled copies in Qt's pixmap cache under keys of its own when painted,
// long after the icon is gone: pages made and closed, or a button that
// changes its icon, would fill that cache for hours. GUI thread only.
QIcon sharedIcon(const QString &resource);
// Gives each button the shared icon of its resource; forms made again and
// again (pages, dialogs, boxes) set theirs this way rather than in the form.
void setSharedIcons(std::initializer_list<std::pair<QAbstractButton *, const char *>> buttons);

// The application style sheet ":/qss/flat" as text (empty when missing).
QString flatStyleSheet();

// True when top-level windows can have transparent areas (a compositor runs,
// or the platform always composes). Decided once per process.
bool translucentWindowsSupported();
