#pragma once

// Closing a socket that no Qt object has taken over, and ending a socket's
// sending half (Qt's sockets close both halves at once), on each system's
// own call (sockets are not file descriptors on Windows).

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace oxel {

inline void closeNativeSocket(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(SOCKET(descriptor));
#else
    ::close(int(descriptor));
#endif
}

// Sends the end of the stream after what was written; reading goes on, so
// the peer's last bytes are taken before the socket closes (closing with
// unread bytes resets the connection and can destroy an answer in flight).
inline void shutdownNativeSending(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(descriptor), SD_SEND);
#else
    ::shutdown(int(descriptor), SHUT_WR);
#endif
}

// Makes the coming close of the socket a reset that drops whatever is still
// unsent: a peer that takes nothing would otherwise leave the system
// sending it the rest, and the end of the stream behind it, for minutes.
inline void resetOnClose(qintptr descriptor)
{
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(descriptor), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now), sizeof now);
#else
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &now, sizeof now);
#endif
}

// Holds what is written to a TCP socket while `hold` is on, and sends it at
// once when it goes off: the messages of one round leave in as few segments
// as they fit, where a socket without Nagle's delay would send every write
// on its own. Nothing where the system has no such option.
inline void holdTcpSegments(qintptr descriptor, bool hold)
{
#if defined(Q_OS_LINUX)
    const int on = hold ? 1 : 0;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(hold);
#endif
}

} // namespace oxel
