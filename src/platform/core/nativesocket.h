#pragma once

// Closing a socket that no Qt object has taken over, on each system's own
// call (sockets are not file descriptors on Windows).

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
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

} // namespace oxel
