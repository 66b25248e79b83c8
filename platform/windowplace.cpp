#include "windowplace.h"

#include <QWindow>

#include <cstdlib>

#ifdef VANTORA_HAVE_XCB
#include <QX11Info>
#include <xcb/xcb.h>
#endif

namespace Platform {

std::optional<QPoint> shownPlace(const QWindow *window)
{
#ifdef VANTORA_HAVE_XCB
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return std::nullopt;
    // Qt's own connection: the display Qt shows the window on, whatever
    // $DISPLAY says ("-display" on the command line, or no $DISPLAY at all).
    xcb_connection_t *server = QX11Info::connection();
    if (!server)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Errors are taken with their replies, so Qt's event handling never sees them.
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(server, xcb_query_tree(server, id), &error);
    std::free(error);
    if (!tree)
        return std::nullopt;
    const xcb_window_t root = tree->root;
    std::free(tree);
    error = nullptr;
    xcb_translate_coordinates_reply_t *place =
        xcb_translate_coordinates_reply(server, xcb_translate_coordinates(server, id, root, 0, 0), &error);
    std::free(error);
    if (!place)
        return std::nullopt;
    const QPoint corner(place->dst_x, place->dst_y);
    std::free(place);
    return corner;
#else
    Q_UNUSED(window)
    return std::nullopt;
#endif
}

} // namespace Platform
