#pragma once

// The switch by silence: while the board is shown and no frame has changed
// it for the set time, the slides are shown; the next frame that changes the
// board brings it back, but only when it was the silence that switched (a
// choice of the operator's stays). Pure state over the times it is told.

#include "intermission/shown.h"

#include <chrono>
#include <optional>

namespace oxel {

class SilenceSwitch
{
public:
    using Clock = std::chrono::steady_clock;

    // Zero switches it off (the factory setting).
    void setAfter(std::chrono::milliseconds after, Clock::time_point now);
    std::chrono::milliseconds after() const { return m_after; }

    // A frame changed the board at `now`: the choice to show, if it changes.
    std::optional<Shown> boardChanged(Clock::time_point now, Shown current);
    // The time has come to look: the choice to show, if it changes.
    std::optional<Shown> check(Clock::time_point now, Shown current);
    // Someone chose what to show: the silence no longer owns the choice.
    void chosen(Shown shown, Clock::time_point now);

    // When to look next, nothing while there is nothing to wait for.
    std::optional<Clock::time_point> nextCheck(Shown current) const;
    bool switchedBySilence() const { return m_switched; }

private:
    std::chrono::milliseconds m_after{0};
    Clock::time_point m_lastChange{};
    bool m_switched = false;
};

} // namespace oxel
