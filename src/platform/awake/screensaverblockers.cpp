/*
 * Makes the list of blockers for the platform it is compiled for; other than on Windows, three are
 * made without asking which of them the running desktop supports.
 */
#include "platform/awake/screensaverblockers.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/windows/windowsexecutionstate.h"
#else
#include "platform/awake/dbusscreensaver.h"
#include "platform/awake/xscreensaversuspender.h"
#include "platform/wayland/waylandidleinhibitor.h"
#endif

namespace oxel {

std::vector<std::unique_ptr<ScreenSaverBlocker>>
makeScreenSaverBlockers(std::function<QWindow *()> displayWindow)
{
    std::vector<std::unique_ptr<ScreenSaverBlocker>> blockers;
#ifdef Q_OS_WIN
    Q_UNUSED(displayWindow);
    blockers.push_back(std::make_unique<WindowsExecutionState>());
#else
    blockers.push_back(std::make_unique<DBusScreenSaver>());
    blockers.push_back(std::make_unique<XScreenSaverSuspender>());
    // The window is handed on as a function because it may not exist yet; this is the last use of
    // displayWindow, so it can be moved.
    blockers.push_back(std::make_unique<WaylandIdleInhibitor>(std::move(displayWindow)));
#endif
    return blockers;
}

} // namespace oxel
