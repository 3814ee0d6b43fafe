// Linked into the tests of a ThreadSanitizer build only. Qt 6.11 ends the
// wait for a thread with glibc's pthread_clockjoin_np, which the sanitizer
// does not intercept: it never learns that the thread was joined, reports
// it as leaked, and stops with an internal check when a new thread gets the
// old one's id. This definition takes Qt's calls and joins through calls
// the sanitizer does see (pthread_join, pthread_timedjoin_np).

#include <cerrno>
#include <ctime>

#include <pthread.h>

extern "C" int pthread_clockjoin_np(pthread_t thread, void **result, clockid_t clock,
                                    const struct timespec *deadline)
{
    if (!deadline)
        return pthread_join(thread, result);
    if (clock == CLOCK_REALTIME)
        return pthread_timedjoin_np(thread, result, deadline);
    if (clock != CLOCK_MONOTONIC)
        return EINVAL;
    // The same deadline on the wall clock, which pthread_timedjoin_np takes.
    timespec monotonic = {};
    timespec wall = {};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    clock_gettime(CLOCK_REALTIME, &wall);
    long long ns = (static_cast<long long>(deadline->tv_sec) - monotonic.tv_sec) * 1'000'000'000LL +
                   (deadline->tv_nsec - monotonic.tv_nsec) +
                   static_cast<long long>(wall.tv_sec) * 1'000'000'000LL + wall.tv_nsec;
    if (ns < 0)
        ns = 0;
    const timespec onWall = {static_cast<time_t>(ns / 1'000'000'000LL),
                             static_cast<long>(ns % 1'000'000'000LL)};
    return pthread_timedjoin_np(thread, result, &onWall);
}
