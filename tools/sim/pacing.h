#pragma once

// The simulator's clock: the monotonic time, sleeps that end early when the
// simulator is asked to stop (Ctrl-C, SIGTERM, SIGHUP), and that request.

#include <csignal>

namespace oxelsim {

// Set by the signal handler; every wait ends once it is set.
extern volatile std::sig_atomic_t g_stop;

long long nowNs();

// Sleeps until the monotonic time `ns`; false when interrupted by a signal.
bool sleepUntil(long long ns);

// A whole number 0 or more, all of `text`.
bool parseNumber(const char *text, long &value);

} // namespace oxelsim
