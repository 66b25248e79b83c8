#include "programstartup.h"

#include "advertisingpages.h"
#include "connectionpages.h"
#include "focusrules.h"
#include "heapsettings.h"
#include "isochronouspages.h"
#include "sheetcaches.h"
#include "testmodepages.h"
#include "widgetresources.h"

#include <QApplication>
#include <QFile>
#include <QPixmapCache>

namespace ProgramStartup {

void setAttributes()
{
    // Before the first window: a full log pane's text must never settle in the heap.
    Platform::keepLargeBlocksApart();
    // Every window here is painted by the raster engine. Without this, Qt
    // loads and sets up OpenGL for the first window, which nothing uses:
    // under X11 that is tens of milliseconds of every start.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

void prepare(QApplication &app)
{
    initWidgetResources();
    QFile styleSheet(QStringLiteral(":/qss/flat"));
    if (styleSheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromLatin1(styleSheet.readAll()));
    FocusRules::install();
    SheetCaches::install();
    // The style keeps what it drew for each widget's buttons under keys of
    // the widget's own palette, so every page that comes and goes adds its
    // share until the cache's limit pushes the oldest out. Qt's 10 MiB take
    // hours of connections to fill; this is full within the first hour and
    // holds every button a window shows at once.
    QPixmapCache::setCacheLimit(1024);

    // Each later layer registers the pages it builds (PageRegistry).
    registerConnectionPages();
    registerAdvertisingPages();
    registerIsochronousPages();
    registerTestModePages();
}

} // namespace ProgramStartup
