#include "platform/x11/windowmanagerhints.h"

// Where there is no X server there is no X11 window manager to ask.

namespace oxel {

void putOnAllDesktopsBeforeMap(quintptr) {}
void askForAllDesktopsAndFullScreen(quintptr) {}
std::optional<QRect> placedOnServer(quintptr)
{
    return std::nullopt;
}

} // namespace oxel
