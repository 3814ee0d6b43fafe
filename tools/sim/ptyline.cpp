#include "ptyline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace oxelsim {

PtyLine::~PtyLine()
{
    if (!m_link.empty())
        removeOwnLink();
}

int PtyLine::open(const std::string &link)
{
    m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0) {
        std::fprintf(stderr, "oxel-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    m_path = ptsname(m_fd);
    termios t{};
    tcgetattr(m_fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(m_fd, TCSANOW, &t);
    // Opening and closing the port side once makes the terminal report
    // a hang-up until the next program opens it: that is how the
    // simulator tells whether anybody listens.
    const int port = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port >= 0)
        ::close(port);

    if (!link.empty()) {
        struct stat st = {};
        if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "oxel-sim: --link %s: exists and is no symbolic link; left alone\n",
                         link.c_str());
            return 2;
        }
        // Made under a name of its own and renamed over the old link, so
        // the path never goes missing while a program looks for it.
        const std::string fresh = link + ".new." + std::to_string(::getpid());
        ::unlink(fresh.c_str());
        if (::symlink(m_path.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "oxel-sim: --link %s: cannot make the link: %s\n", link.c_str(),
                         std::strerror(errno));
            ::unlink(fresh.c_str());
            return 2;
        }
        m_link = link;
    }
    return 0;
}

bool PtyLine::listened()
{
    pollfd p{m_fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

void PtyLine::sayWaiting() const
{
    std::fprintf(stderr, "oxel-sim: waiting for a program to open %s\n", m_path.c_str());
}

// A program that turns echo on would fill our side; nothing is to be read.
void PtyLine::beforeWrite()
{
    char scratch[256];
    while (::read(m_fd, scratch, sizeof scratch) > 0) {
    }
}

// A simulator started after this one owns the link now: it stays. The
// link is taken away first, so it cannot be replaced between the look
// and the removal, and put back unless a newer one appeared meanwhile.
void PtyLine::removeOwnLink() const
{
    const std::string taken = m_link + ".gone." + std::to_string(::getpid());
    if (::rename(m_link.c_str(), taken.c_str()) != 0)
        return;
    char target[4096];
    const ssize_t length = ::readlink(taken.c_str(), target, sizeof target);
    const bool own = length >= 0 && std::string(target, size_t(length)) == m_path;
    if (own || ::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, m_link.c_str(), RENAME_NOREPLACE) != 0)
        ::unlink(taken.c_str());
}

} // namespace oxelsim
