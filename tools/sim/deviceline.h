#pragma once

// A real serial device, set to 19200 8N1; its own buffer paces the bytes as
// well, and whatever is connected to it counts as listening.

#include "line.h"

namespace oxelsim {

class DeviceLine final : public Line
{
public:
    // 0, or the exit code: 2 for a path that is no serial device, 1 for a
    // device that refuses the line's settings.
    int open(const std::string &path);

protected:
    bool listened() override { return true; }
    void sayWaiting() const override {}
};

} // namespace oxelsim
