// The floor of reading a serial line that brings one byte at a time: wakes
// at every byte (poll), reads what is there and does nothing with it, until
// COUNT bytes have come. Run by bench_board beside the program, on the same
// byte-paced line, so its CPU is what any reader of that line must spend.
// Usage: oxel-bare-reader DEVICE COUNT; prints "ready", and at the end its
// own CPU time in nanoseconds (all of it but the exit).

#include <cstdio>
#include <cstdlib>

#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE COUNT\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios raw = {};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    // Ready: the line's bytes may come.
    std::puts("ready");
    std::fflush(stdout);
    long left = std::strtol(argv[2], nullptr, 10);
    char buffer[4096];
    pollfd watched{fd, POLLIN, 0};
    while (left > 0) {
        if (::poll(&watched, 1, -1) < 0)
            return 1;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            left -= got;
        else if (got == 0 || (watched.revents & (POLLHUP | POLLERR)) != 0)
            return 1;
    }
    timespec cpu = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("%lld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    return 0;
}
