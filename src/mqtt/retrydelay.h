#pragma once

// How long to wait before the next attempt to reach the broker: doubling
// from one second up to a minute, each wait drawn between half and the whole
// of that ceiling, so programs that lost the same broker at once do not all
// come back in the same second.

#include <chrono>

namespace oxel {

struct RetryDelay
{
    static constexpr std::chrono::milliseconds First{1000};
    static constexpr std::chrono::milliseconds Longest{60000};

    // The ceiling of attempt `attempt` (0 = the first retry after a failure).
    static std::chrono::milliseconds ceiling(int attempt);
    // The wait itself; `unit` is a random number in [0, 1).
    static std::chrono::milliseconds wait(int attempt, double unit);

    // After another client with the same id took the session over: long
    // enough (30 to 60 s) that two such programs do not push each other off
    // the broker every second, and the other keeps its connection meanwhile.
    static constexpr std::chrono::milliseconds TakenOver{30000};
    static std::chrono::milliseconds afterTakeover(double unit);
};

} // namespace oxel
