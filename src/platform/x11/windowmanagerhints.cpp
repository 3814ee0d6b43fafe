/*
 * Talks to the X server over Qt's own XCB connection to set a window's properties, ask the window
 * manager for states, and read back where the window is. Before mapping, properties are written
 * straight onto the window; once it is viewable, the same wishes go as client messages to the root
 * window. The public functions first check for a connection and a nonzero window, and do nothing
 * or return nothing without them. Questions to the server wait for its reply, while requests are
 * queued and pushed out by a flush at the end.
 */
#include "platform/x11/windowmanagerhints.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace oxel {

namespace {

// _NET_WM_DESKTOP's "all desktops".
constexpr quint32 AllDesktops = 0xFFFFFFFF;
// _NET_WM_STATE's action "add", and the source "application".
constexpr quint32 StateAdd = 1;
constexpr quint32 FromApplication = 1;

// Null without a QGuiApplication, and also when Qt runs on a platform other than X11, since the
// native interface is then absent. The connection stays Qt's: it is borrowed here and must not be
// closed.
xcb_connection_t *qtConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 tells the server to create the name if it does not know it yet, so XCB_ATOM_NONE comes
    // back when the request itself failed, not because no manager has used the name. Each call
    // waits for one reply.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(geometry);
    return root;
}

// `data` may hold at most five values, the room a 32-bit client message has. Slots not given stay
// zero because the event is zeroed first.
void sendToManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                   std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const quint32 value : data)
        event.data.data32[i++] = value;
    // The manager selects these substructure events on the root window, so this mask is what
    // delivers the message to it; the window concerned is named inside the event.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

bool viewable(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped. A window that has vanished
    // gives no reply and counts as not viewable.
    const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return mapped;
}

// Whether the window's property of 32-bit values holds `value`.
bool holds(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, quint32 value)
{
    // Reads from the start of the property, at most 64 values of 32 bits; a value beyond these
    // would not be found. A missing property comes back with format 0 and so holds nothing.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes: two atoms give 8, hence a count of 2.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = values[i] == value;
    }
    std::free(reply);
    return found;
}

} // namespace

void putOnAllDesktopsBeforeMap(quintptr window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    // Replaces the property with one 32-bit value. Written directly because no manager is handling
    // the window yet; after mapping, the change has to be asked for by message.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), desktop, XCB_ATOM_CARDINAL,
                        32, 1, &AllDesktops);
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normal = atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), type, XCB_ATOM_ATOM, 32, 1,
                        &normal);
    xcb_flush(connection);
}

void askForAllDesktopsAndFullScreen(quintptr window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return;
    const xcb_window_t root = rootOf(connection, xcb_window_t(window));
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t fullScreen = atom(connection, "_NET_WM_STATE_FULLSCREEN");
    // A window on its way to the screen is the manager's to set up from its
    // properties; and a request for what holds already is not sent.
    if (root == XCB_WINDOW_NONE || desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE ||
        !viewable(connection, xcb_window_t(window)))
        return;
    // Desktop and state are tested separately, so a window that lost only full-screen gets just
    // that one message.
    if (!holds(connection, xcb_window_t(window), desktop, AllDesktops))
        sendToManager(connection, root, xcb_window_t(window), desktop, {AllDesktops, FromApplication});
    // The message carries the action, the state's atom, 0 for no second state, and the source.
    if (!holds(connection, xcb_window_t(window), state, fullScreen))
        sendToManager(connection, root, xcb_window_t(window), state,
                      {StateAdd, fullScreen, 0, FromApplication});
    xcb_flush(connection);
}

std::optional<QRect> placedOnServer(quintptr window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window || !viewable(connection, xcb_window_t(window)))
        return std::nullopt;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr);
    if (!geometry)
        return std::nullopt;
    // Geometry gives a position relative to the parent, which may be a manager's frame.
    // Translating the window's own corner (0, 0) to the root gives its place on the screen's root
    // instead.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window), geometry->root, 0, 0),
        nullptr);
    std::optional<QRect> placed;
    // If the window goes between the two questions, there is no origin and the result stays empty.
    if (origin)
        placed = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(origin);
    std::free(geometry);
    return placed;
}

} // namespace oxel
