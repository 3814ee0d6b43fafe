#pragma once

// A pseudo-terminal of the simulator's own: the display program opens its
// port side like any serial port; optionally a symbolic link to that side
// at a path that stays the same from run to run.

#include "line.h"

namespace oxelsim {

class PtyLine final : public Line
{
public:
    ~PtyLine() override;

    // 0, or the exit code: 2 for a link that cannot be made, 1 for a
    // failure of the system.
    int open(const std::string &link);

protected:
    bool listened() override;
    void sayWaiting() const override;
    void beforeWrite() override;

private:
    void removeOwnLink() const;

    std::string m_link;
};

} // namespace oxelsim
