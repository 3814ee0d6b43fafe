/*
 * Puts two questions to the kernel about one socket, the acknowledged byte count and the output
 * queue, and gives a result only when both are answered.
 */
#include "platform/core/tcpsendprogress.h"

#ifdef Q_OS_LINUX
// The kernel's own struct: the C library's copy ends before the byte counts.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#endif

namespace oxel {

std::optional<TcpSendProgress> tcpSendProgress(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    const int fd = int(descriptor);
    tcp_info info{};
    socklen_t size = sizeof info;
    int queued = 0;
    // An older kernel fills in a shorter struct and lowers size to match, so success alone does
    // not show that tcpi_bytes_acked was written.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) ||
        ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return TcpSendProgress{info.tcpi_bytes_acked, quint64(std::max(queued, 0))};
#else
    Q_UNUSED(descriptor);
    return std::nullopt;
#endif
}

} // namespace oxel
