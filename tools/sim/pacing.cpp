/*
 * Keeps deadlines and sleeps on one monotonic clock, so a time built from nowNs() can go straight
 * to sleepUntil(), and checks numeric text strictly.
 */
#include "pacing.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace oxelsim {

volatile std::sig_atomic_t g_stop = 0;

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

bool sleepUntil(long long ns)
{
    timespec t{};
    t.tv_sec = ns / 1'000'000'000LL;
    t.tv_nsec = ns % 1'000'000'000LL;
    // The deadline is absolute, so retrying after a signal that left g_stop clear adds no delay.
    while (!g_stop) {
        const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        if (r == 0)
            return true;
        if (r != EINTR)
            return false;
    }
    return false;
}

bool parseNumber(const char *text, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

} // namespace oxelsim
