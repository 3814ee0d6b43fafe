#pragma once

// What the display's window asks of an X11 window manager by the EWMH
// conventions, beyond what Qt asks: to be on every virtual desktop, and to
// be full-screen again even where Qt believes it is (a manager drops the
// state on some moves and on a minimise without Qt always hearing of it).
// Each does nothing where there is no X connection.

#include <QRect>
#include <QtGlobal>

#include <optional>

namespace oxel {

// For a window about to be mapped: sets its _NET_WM_DESKTOP to all
// desktops, which the manager reads as it maps the window, and its type to
// a normal window's: managers (openbox among them) refuse full-screen
// requests from the utility windows that Qt makes of tool windows, so a
// moved or restored display could not be made full-screen again.
void putOnAllDesktopsBeforeMap(quintptr window);
// For a mapped window: asks the manager to put it on all desktops and to
// make it full-screen (client messages to the root window).
void askForAllDesktopsAndFullScreen(quintptr window);
// Where the X server really has a mapped window, on its root window, in the
// server's pixels: Qt's own idea of it can be what Qt last asked for, not
// what the manager did. Nothing where there is no X connection or the
// window is not viewable.
std::optional<QRect> placedOnServer(quintptr window);

} // namespace oxel
