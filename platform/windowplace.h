#pragma once

#include <QPoint>

#include <optional>

class QWindow;

namespace Platform {

// Where the window's top left corner really is on the screen, in the X
// server's pixels, as the X server tells it now; nothing on other platforms
// or when the server cannot tell. Qt's own idea can be wrong under a
// reparenting window manager: Qt asks where a window is when it handles the
// window's first configure notice, and that answer may be given while the
// manager is still taking the window into its frame at the screen's corner.
std::optional<QPoint> shownPlace(const QWindow *window);

} // namespace Platform
