#pragma once

// The ways this platform offers to keep the screen awake, for KeepAwake:
// on Windows its execution state; elsewhere the desktop's screensaver over
// D-Bus and the X server's own screensaver and power saving.

#include "platform/seams/screensaverblocker.h"

#include <memory>
#include <vector>

namespace oxel {

std::vector<std::unique_ptr<ScreenSaverBlocker>> makeScreenSaverBlockers();

} // namespace oxel
