#include "line.h"

#include "pacing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace oxelsim {

namespace {

// One byte on the wire: start bit, 8 data bits, stop bit at 19200 baud.
constexpr long long NsPerByte10 = 10LL * 1'000'000'000LL; // over 19200
constexpr long long Baud = 19200;

} // namespace

Line::~Line()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Line::waitForListener()
{
    if (listened())
        return true;
    sayWaiting();
    while (!g_stop && !listened())
        sleepUntil(nowNs() + 50'000'000LL);
    return !g_stop;
}

bool Line::send(std::uint8_t byte)
{
    const long long now = nowNs();
    if (m_sent == 0 || now > nextNs() + NsPerByte10 / Baud) {
        // The first byte, or after a pause: the line starts afresh now.
        m_startNs = now;
        m_sent = 0;
    }
    if (!sleepUntil(nextNs()))
        return false;
    ++m_sent;
    return deliver(&byte, 1);
}

bool Line::sendAt(long long dueNs, const std::vector<std::uint8_t> &bytes)
{
    if (!sleepUntil(dueNs))
        return false;
    return deliver(bytes.data(), bytes.size());
}

bool Line::pause(long long ms)
{
    if (ms <= 0)
        return !g_stop;
    return sleepUntil(nowNs() + ms * 1'000'000LL);
}

long long Line::nextNs() const
{
    return m_startNs + m_sent * NsPerByte10 / Baud;
}

bool Line::deliver(const std::uint8_t *bytes, std::size_t count)
{
    beforeWrite();
    if (!listened()) {
        lose((long long)(count));
        return true;
    }
    return write(bytes, count);
}

bool Line::write(const std::uint8_t *bytes, std::size_t count)
{
    const ssize_t n = ::write(m_fd, bytes, count);
    if (n == ssize_t(count))
        return true;
    // A full buffer or nobody at the other end: the bytes are gone.
    if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO) {
        lose((long long)(count) - (n > 0 ? n : 0));
        return true;
    }
    std::fprintf(stderr, "oxel-sim: writing to %s failed: %s\n", m_path.c_str(), std::strerror(errno));
    return false;
}

} // namespace oxelsim
