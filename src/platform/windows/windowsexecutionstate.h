#pragma once

// Windows: the display kept on and the system awake through the calling
// thread's execution state (the GUI thread's, where every call comes from).

#include "platform/seams/screensaverblocker.h"

namespace oxel {

class WindowsExecutionState final : public ScreenSaverBlocker
{
public:
    WindowsExecutionState() = default;
    ~WindowsExecutionState() override;

    void block() override;
    void unblock() override;

private:
    bool m_held = false;
};

} // namespace oxel
