#include "windowplace.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

#ifdef VANTORA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace Platform {

#ifdef VANTORA_HAVE_XCB
namespace {

// A connection of our own to the display Qt uses, opened once: Qt's own is
// not within reach without its private headers.
xcb_connection_t *connection()
{
    static xcb_connection_t *const opened = [] {
        xcb_connection_t *made = xcb_connect(nullptr, nullptr);
        if (made && xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            made = nullptr;
        }
        return made;
    }();
    return opened;
}

} // namespace
#endif

std::optional<QPoint> shownPlace(const QWindow *window)
{
#ifdef VANTORA_HAVE_XCB
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    xcb_connection_t *server = connection();
    if (!server)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Errors are taken with their replies: this connection never reads its events.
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
