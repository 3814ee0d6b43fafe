#include "platform/awake/screensaverblockers.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/windows/windowsexecutionstate.h"
#else
#include "platform/awake/dbusscreensaver.h"
#include "platform/awake/xscreensaversuspender.h"
#endif

namespace oxel {

std::vector<std::unique_ptr<ScreenSaverBlocker>> makeScreenSaverBlockers()
{
    std::vector<std::unique_ptr<ScreenSaverBlocker>> blockers;
#ifdef Q_OS_WIN
    blockers.push_back(std::make_unique<WindowsExecutionState>());
#else
    blockers.push_back(std::make_unique<DBusScreenSaver>());
    blockers.push_back(std::make_unique<XScreenSaverSuspender>());
#endif
    return blockers;
}

} // namespace oxel
