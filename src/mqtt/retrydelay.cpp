/*
 * Plain arithmetic on an attempt number and the caller's random unit, with no state kept between
 * calls; wait() draws from the upper half of what ceiling() gives.
 */
#include "mqtt/retrydelay.h"

#include <algorithm>
#include <cstdint>

namespace oxel {

std::chrono::milliseconds RetryDelay::ceiling(int attempt)
{
    // Keeps the shift in range for a negative or huge attempt. Attempt 5 gives 32000 ms; attempt 6
    // would give 64000 and is cut to 60000.
    const int doublings = std::clamp(attempt, 0, 20);
    const std::int64_t ms = std::min<std::int64_t>(std::int64_t(First.count()) << doublings, Longest.count());
    return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds RetryDelay::wait(int attempt, double unit)
{
    const double u = std::clamp(unit, 0.0, 1.0);
    const std::int64_t top = ceiling(attempt).count();
    const std::int64_t half = top / 2;
    return std::chrono::milliseconds(half + std::int64_t(u * double(top - half)));
}

std::chrono::milliseconds RetryDelay::afterTakeover(double unit)
{
    const double u = std::clamp(unit, 0.0, 1.0);
    return TakenOver + std::chrono::milliseconds(std::int64_t(u * double(TakenOver.count())));
}

} // namespace oxel
