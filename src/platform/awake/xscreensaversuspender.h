#pragma once

// The X server's own screensaver and its monitor power saving (DPMS) held
// off through the screensaver extension's suspend, on the program's own
// connection to the server; a saver that is on already is ended and a
// monitor in power saving switched on. Does nothing on other window systems.

#include "platform/seams/screensaverblocker.h"

namespace oxel {

class XScreenSaverSuspender final : public ScreenSaverBlocker
{
public:
    XScreenSaverSuspender() = default;
    ~XScreenSaverSuspender() override;

    void block() override;
    void unblock() override;

private:
    bool m_suspended = false;
};

} // namespace oxel
