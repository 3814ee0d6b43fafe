#include "platform/core/tcpkeepalive.h"

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace oxel {

bool enableKeepAlive(qintptr descriptor, const KeepAliveTimes &times)
{
#ifdef Q_OS_LINUX
    const int fd = int(descriptor);
    const int on = 1;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &times.idleSeconds, sizeof times.idleSeconds) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &times.intervalSeconds, sizeof times.intervalSeconds) ==
             0 &&
         ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &times.probes, sizeof times.probes) == 0 && ok;
    return ok;
#else
    // Elsewhere the socket's keep-alive option is all there is: the
    // system's own times apply, and there is nothing more to refuse.
    Q_UNUSED(descriptor);
    Q_UNUSED(times);
    return true;
#endif
}

} // namespace oxel
