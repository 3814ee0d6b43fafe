/*
 * Opens a serial device by its path and sets it up for Line, whose default write then sends the
 * paced bytes to the m_fd stored here.
 */
#include "deviceline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace oxelsim {

int DeviceLine::open(const std::string &path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        std::fprintf(stderr, "oxel-sim: --device %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) {
        std::fprintf(stderr, "oxel-sim: --device %s: is no serial device\n", path.c_str());
        return 2;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    // CSIZE is a mask and has to be cleared before CS8 sets eight data bits.
    t.c_cflag &= ~tcflag_t(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (tcsetattr(m_fd, TCSANOW, &t) != 0) {
        std::fprintf(stderr, "oxel-sim: cannot set %s to 19200 8N1: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // The device's own buffer paces the bytes as well: let writes wait.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    m_path = path;
    return 0;
}

} // namespace oxelsim
