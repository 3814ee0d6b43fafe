#pragma once

// Something that keeps the screen from blanking while the audience watches:
// a screensaver, power saving of the monitor, the system going to sleep.
// block() holds it off until unblock(); both may be called again freely.

namespace oxel {

class ScreenSaverBlocker
{
public:
    virtual ~ScreenSaverBlocker() = default;

    virtual void block() = 0;
    virtual void unblock() = 0;
};

} // namespace oxel
