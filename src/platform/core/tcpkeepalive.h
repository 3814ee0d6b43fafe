#pragma once

// TCP keep-alive with short times on a connected socket: the system probes a
// connection that carries nothing, so a link that died without a close (a
// cable pulled somewhere between) fails within seconds, while a device that
// is merely silent answers the probes from its network stack and stays.

#include <QtGlobal>

namespace oxel {

struct KeepAliveTimes
{
    int idleSeconds = 2;     // quiet time before the first probe
    int intervalSeconds = 1; // between unanswered probes
    int probes = 3;          // unanswered probes that end the connection
};

// Sets the times on the socket's descriptor (on Linux; elsewhere the system's
// own apply); false when the system refuses one of them (the connection then
// works, but a dead link is noticed late).
bool enableKeepAlive(qintptr descriptor, const KeepAliveTimes &times = {});

} // namespace oxel
