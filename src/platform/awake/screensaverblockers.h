#pragma once

// The ways this platform offers to keep the screen awake, for KeepAwake:
// on Windows its execution state; elsewhere the desktop's screensaver over
// D-Bus, the X server's own screensaver and power saving, and a Wayland
// compositor's idling, held off by the display window's surface.

#include "platform/seams/screensaverblocker.h"

#include <functional>
#include <memory>
#include <vector>

class QWindow;

namespace oxel {

// `displayWindow` gives the display's window once it exists.
std::vector<std::unique_ptr<ScreenSaverBlocker>>
makeScreenSaverBlockers(std::function<QWindow *()> displayWindow);

} // namespace oxel
