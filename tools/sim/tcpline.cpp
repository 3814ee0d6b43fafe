/*
 * Serves one byte stream to several TCP clients at once. open() turns the address into a
 * listening, non-blocking socket and records the port really bound. From then on listened() takes
 * in waiting connections and tells whether there is anyone to send to, while write() sends to the
 * clients gathered so far and drops those whose connection failed. No call here waits for a
 * client, so a slow one cannot hold up the pacing for the others.
 */
#include "tcpline.h"

#include "pacing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oxelsim {

TcpLine::~TcpLine()
{
    for (int client : m_clients)
        ::close(client);
}

int TcpLine::open(const std::string &address)
{
    std::string host = "127.0.0.1";
    std::string port = address;
    // The last colon splits host from port, so "[::1]:7000" gives "[::1]" and "7000"; the brackets
    // then come off, as getaddrinfo() takes the bare address.
    const std::size_t colon = address.rfind(':');
    if (colon != std::string::npos) {
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    long number = 0;
    if (!parseNumber(port.c_str(), number) || number > 65535) {
        std::fprintf(stderr, "oxel-sim: --listen needs a port number 0..65535, not %s\n", port.c_str());
        return 2;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int looked = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        std::fprintf(stderr, "oxel-sim: cannot listen on %s: %s\n", host.c_str(), gai_strerror(looked));
        return 2;
    }
    // A host can resolve to several addresses; the first that binds and listens is kept, and the
    // rest are not tried.
    for (addrinfo *a = found; a && m_fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0)
            m_fd = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_fd < 0) {
        std::fprintf(stderr, "oxel-sim: cannot listen on %s: %s\n", address.c_str(), std::strerror(errno));
        return 1;
    }
    // Port 0 lets the system choose a free port, so the number is read back from the socket.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length);
    const int boundPort = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<const sockaddr_in6 &>(bound).sin6_port)
                              : ntohs(reinterpret_cast<const sockaddr_in &>(bound).sin_port);
    m_path = std::to_string(boundPort);
    m_where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + m_path;
    return 0;
}

bool TcpLine::listened()
{
    acceptClients();
    return !m_clients.empty();
}

void TcpLine::sayWaiting() const
{
    std::fprintf(stderr, "oxel-sim: waiting for a program to connect to %s\n", m_where.c_str());
}

void TcpLine::acceptClients()
{
    // Empties the queue of pending connections; with none left, the non-blocking accept4() fails
    // and ends the loop.
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        // Each byte leaves when it is due, as on the serial line.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_clients.push_back(client);
        std::fprintf(stderr, "oxel-sim: a client connected to %s\n", m_where.c_str());
    }
}

bool TcpLine::write(const std::uint8_t *bytes, std::size_t count)
{
    // The index advances only past a client that stays, since erasing moves the next one into the
    // same slot.
    for (std::size_t i = 0; i < m_clients.size();) {
        const ssize_t n = ::send(m_clients[i], bytes, count, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ::close(m_clients[i]);
            m_clients.erase(m_clients.begin() + std::ptrdiff_t(i));
            std::fprintf(stderr, "oxel-sim: a client of %s left\n", m_where.c_str());
            continue;
        }
        // A full send buffer keeps the client but loses bytes: of 10, a send of 4 loses 6, and a
        // send of -1 loses all 10.
        if (n < ssize_t(count))
            lose((long long)(count) - (n > 0 ? n : 0));
        ++i;
    }
    return true;
}

} // namespace oxelsim
