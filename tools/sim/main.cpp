// oxel-sim: stands in for the timing device. Sends scoreboard frames at the
// device's line rate, 19200 baud 8N1, either on a pseudo-terminal of its own
// (the display program opens its slave side like any serial port) or on a
// real serial device.

#include "demo.h"
#include "framenotation.h"
#include "record/recordingformat.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <iostream>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using oxelsim::encodeFrame;

// One byte on the wire: start bit, 8 data bits, stop bit at 19200 baud.
constexpr long long NsPerByte10 = 10LL * 1'000'000'000LL; // over 19200
// Ten bits at 19200 baud come to 10,000,000,000 / 19200 = 520,833.33 ns a byte. The numerator and
// the divisor stay apart so that a byte count can be multiplied in before the division.
constexpr long long Baud = 19200;

// The one thing the signal handler shares with the rest of the program. The sending, sleeping and
// waiting loops look at it, and sig_atomic_t is a type that a handler may write.
volatile std::sig_atomic_t g_stop = 0;

// Sets the flag and does nothing else, since few calls are allowed inside a handler. Closing the
// port and removing the link are left to the normal way out of main.
void onSignal(int)
{
    g_stop = 1;
}

const char *const Usage = R"(Usage: oxel-sim [options] [FRAME...]

Stands in for the timing device: sends scoreboard frames at the device's line
rate, 19200 baud, 8 data bits, no parity, 1 stop bit (one byte every 520.8 us).

Where the bytes go:
  --pty             create a pseudo-terminal and print the path of its port
                    side on standard output (the default); open that path in
                    the display program
  --link PATH       with --pty: also make PATH a symbolic link to that port,
                    a path that stays the same from run to run (removed at exit
                    unless a simulator started later has taken it over)
  --device PATH     write to this serial device instead (set to 19200 8N1)
  --listen PORT     serve the bytes over TCP instead, as a serial device server
                    does: every connected client gets them as they are paced;
                    PORT 0 takes a free port; the port is printed on standard
                    output. Listens on 127.0.0.1 only, unless given as
                    HOST:PORT (0.0.0.0:4001 for every interface)

What is sent (one of):
  FRAME...          each argument is one frame, in the notation below
  --demo            a race against the clock until interrupted: line 1 the
                    start number on course, line 2 its running time, line 3
                    the speed and line 4 the time of the last one home
  --raw FILE        the bytes of FILE as they are ("-": standard input)
  --replay FILE     a recording of the line made by the display program
                    (menu "Aufzeichnung"), each group of bytes at the time
                    it was received then, the first at once
  --speed X         with --replay: X times as fast (0.5 half as fast;
                    default 1)
  (nothing)         each line of standard input is one frame

  --repeat N        send the frames, the file or the recording N times, 0 for
                    ever (default 1)
  --gap MS          pause between frames in milliseconds (default 0; demo 40)
  --no-wait         with --pty or --listen: do not wait for a program to open
                    the port or to connect
  --exit            with --pty or --listen: end one second after the last
                    byte; otherwise the port stays until Ctrl-C, as a device
                    left switched on
  --help            this text

Frame notation: the characters of the frame, in cell order (six cells a line,
four lines). A '.' or ':' written after a character gives that character a
point or a colon: it travels as the separator code (239, 159) before it; a
character takes one mark at most. Characters past the 24th go out as well,
as a faulty device would send them.
'|' fills the rest of the line with blanks, so the next character starts the
next line; after a line's sixth character it only marks the line's end.
'\' sends the next character as it is ("\.", "\:", "\|", "\\"), and "\xHH"
sends the byte HH. Each frame goes out as 2, its bytes, 3.

  oxel-sim 12:34.56            sends 2 '1' 159 '2' '3' 239 '4' '5' '6' 3
  oxel-sim "   117| 1:02.50"   a start number on line 1, a time on line 2
  oxel-sim --link /tmp/oxel-device --demo
  oxel-sim --listen 4001 --demo  then map a port to tcp://127.0.0.1:4001

Bytes sent while no program has the pseudo-terminal open, or while no client
is connected, are lost, as on a cable that nobody listens to.
)";

// What the command line asked for. An empty string means that the option was not given. The
// default is a pseudo-terminal; --device and --listen clear pty, so main can choose the kind of
// port by looking at pty first.
struct Options
{
    bool pty = true;
    std::string link;
    std::string device;
    std::string listen;
    bool demo = false;
    std::string raw;
    std::string replay;
    double speed = 1;
    std::vector<std::string> frames;
    long repeat = 1;
    // -1 stands for "not given": parseNumber refuses negative values, so no --gap can produce it.
    // parseOptions replaces it at its end, once it is known whether --demo was among the
    // arguments.
    long gapMs = -1;
    bool wait = true;
    bool exitAfter = false;
};

// Accepts a decimal number of 0 or more that fills the whole text. "12x" fails because end stops
// at the 'x', "" because end never moves, "-1" by its sign, and a number too large for long
// through errno. value is written even on failure, so callers must look at the result first.
bool parseNumber(const char *text, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

// Returns 0 to go on, else the exit code (2 for bad usage, 0 after --help).
int parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the outer loop
        // does not read it again as a frame. It prints its own message when nothing follows; the
        // null result then only has to be turned into an exit code.
        auto needValue = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "oxel-sim: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            // A negative result marks --help: the program has to end, but successfully. main turns
            // it into exit code 0, while a plain 0 from this function means to go on.
            return -1;
        } else if (arg == "--pty") {
            o.pty = true;
        } else if (arg == "--link") {
            const char *v = needValue("--link");
            if (!v)
                return 2;
            o.link = v;
        } else if (arg == "--device") {
            const char *v = needValue("--device");
            if (!v)
                return 2;
            o.device = v;
            o.pty = false;
        } else if (arg == "--listen") {
            const char *v = needValue("--listen");
            if (!v)
                return 2;
            o.listen = v;
            o.pty = false;
        } else if (arg == "--demo") {
            o.demo = true;
        } else if (arg == "--raw") {
            const char *v = needValue("--raw");
            if (!v)
                return 2;
            o.raw = v;
        } else if (arg == "--replay") {
            const char *v = needValue("--replay");
            if (!v)
                return 2;
            o.replay = v;
        } else if (arg == "--speed") {
            const char *v = needValue("--speed");
            char *end = nullptr;
            if (v)
                o.speed = std::strtod(v, &end);
            // Written as !(speed > 0) so that NaN, which strtod accepts as "nan", is refused as
            // well; the upper bound also catches "inf". Replay divides by this value, so zero must
            // not get through.
            if (!v || end == v || *end != '\0' || !(o.speed > 0) || o.speed > 1e6) {
                std::fprintf(stderr, "oxel-sim: --speed needs a number above 0\n");
                return 2;
            }
        } else if (arg == "--repeat" || arg == "--gap") {
            // Both options take the same kind of number, so they share the check and differ only
            // in the field that is set at the end of the branch.
            const char *v = needValue(arg.c_str());
            long n = 0;
            if (!v || !parseNumber(v, n)) {
                std::fprintf(stderr, "oxel-sim: %s needs a whole number of 0 or more\n", arg.c_str());
                return 2;
            }
            (arg == "--repeat" ? o.repeat : o.gapMs) = n;
        } else if (arg == "--no-wait") {
            o.wait = false;
        } else if (arg == "--exit") {
            o.exitAfter = true;
        } else if (arg == "--") {
            // After "--" the remaining arguments are frames even if they start with dashes. The
            // inner loop moves i to argc itself, which ends the outer loop too.
            for (++i; i < argc; ++i)
                o.frames.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
            // Only two leading dashes make an unknown option. An argument such as "-5" falls
            // through to the frames, since a minus sign may be the start of a frame's text.
            std::fprintf(stderr, "oxel-sim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            o.frames.push_back(arg);
        }
    }
    // Counts the kinds of source that were given, not the arguments: three frames count as one
    // source. A count of zero is allowed and makes main read frames from standard input.
    const int sources = int(o.demo) + int(!o.raw.empty()) + int(!o.replay.empty()) + int(!o.frames.empty());
    if (sources > 1) {
        std::fprintf(stderr, "oxel-sim: give frames, --demo, --raw or --replay, not more than one\n");
        return 2;
    }
    if (!o.device.empty() && !o.listen.empty()) {
        std::fprintf(stderr, "oxel-sim: give --device or --listen, not both\n");
        return 2;
    }
    // Checked after the loop, so the order of --link and --device on the command line makes no
    // difference.
    if (!o.pty && !o.link.empty()) {
        std::fprintf(stderr, "oxel-sim: --link goes with --pty, not with --device or --listen\n");
        return 2;
    }
    if (o.gapMs < 0)
        o.gapMs = o.demo ? 40 : 0;
    return 0;
}

// The monotonic clock does not jump when the system's time of day is set, so the pacing and the
// demo's race times stay even. Its values are only good for differences and for sleepUntil.
long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Sleeps until the monotonic time `ns`; false when interrupted by a signal.
bool sleepUntil(long long ns)
{
    timespec t{};
    t.tv_sec = ns / 1'000'000'000LL;
    t.tv_nsec = ns % 1'000'000'000LL;
    // The wait is for an absolute time, so going back to sleep after a signal that did not set
    // g_stop does not lengthen it. A time already past returns true at once. clock_nanosleep hands
    // back the error number itself and leaves errno alone.
    while (!g_stop) {
        const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        if (r == 0)
            return true;
        if (r != EINTR)
            return false;
    }
    return false;
}

// The wire: paces every byte at the line rate and writes it.
class Line
{
public:
    // Members are set only as far as opening got, so this also cleans up after an open that failed
    // halfway. removeOwnLink compares the link with m_path, which therefore has to keep its value
    // until here.
    ~Line()
    {
        for (int client : m_clients)
            ::close(client);
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_link.empty())
            removeOwnLink();
    }

    // Each open... returns 0, or the exit code: 2 for a path or address given
    // on the command line that cannot serve, 1 for a failure of the system.
    int openPty(const std::string &link)
    {
        // O_NONBLOCK makes a write into a full terminal buffer fail instead of stopping the
        // pacing, and it lets discardEcho end when there is nothing to read. O_NOCTTY keeps the
        // terminal from becoming the simulator's own controlling terminal.
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The port side can be opened only after grantpt and unlockpt. On failure m_fd keeps its
        // value and the destructor closes it.
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0) {
            std::fprintf(stderr, "oxel-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        m_pty = true;
        m_path = ptsname(m_fd);
        termios t{};
        tcgetattr(m_fd, &t);
        // Raw mode matters here because the end byte 3 is Ctrl-C to a terminal in its usual mode:
        // it would be taken as an interrupt and never reach the reader. Echo and line-by-line
        // reading go off too.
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
            // lstat looks at the link itself, so one left over from an earlier run is recognised
            // even when the terminal it points to is gone. An ordinary file or folder at that path
            // is never replaced.
            if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "oxel-sim: --link %s: exists and is no symbolic link; left alone\n",
                             link.c_str());
                return 2;
            }
            // Made under a name of its own and renamed over the old link, so
            // the path never goes missing while a program looks for it.
            const std::string fresh = link + ".new." + std::to_string(::getpid());
            ::unlink(fresh.c_str());
            // symlink does not overwrite, hence the unlink just before it; rename does, and swaps
            // the old link for the new one in a single step.
            if (::symlink(m_path.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
                std::fprintf(stderr, "oxel-sim: --link %s: cannot make the link: %s\n", link.c_str(),
                             std::strerror(errno));
                ::unlink(fresh.c_str());
                return 2;
            }
            // Set only after the rename has worked: the destructor takes a filled m_link as a link
            // that this object made and has to remove.
            m_link = link;
        }
        return 0;
    }

    int openDevice(const std::string &path)
    {
        // Without O_NONBLOCK, opening a serial port can hang until the carrier line comes up. The
        // flag is needed just for the opening and the setup and is taken off again below.
        m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            std::fprintf(stderr, "oxel-sim: --device %s: %s\n", path.c_str(), std::strerror(errno));
            return 2;
        }
        termios t{};
        // Fails for anything that is not a terminal, so a mistyped path to an ordinary file is
        // refused before a byte is written to it.
        if (tcgetattr(m_fd, &t) != 0) {
            std::fprintf(stderr, "oxel-sim: --device %s: is no serial device\n", path.c_str());
            return 2;
        }
        cfmakeraw(&t);
        cfsetispeed(&t, B19200);
        cfsetospeed(&t, B19200);
        // CSIZE is a mask over the size bits and has to be cleared before CS8 is put in. Clearing
        // PARENB and CSTOPB gives no parity and one stop bit; without CRTSCTS, and with CLOCAL,
        // output does not depend on the control lines of the cable.
        t.c_cflag &= ~tcflag_t(PARENB | CSTOPB | CSIZE | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL;
        // With software flow control on, a stop character coming in from the other end could halt
        // the output.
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

    // "PORT" on 127.0.0.1, or "HOST:PORT".
    int openListen(const std::string &address)
    {
        std::string host = "127.0.0.1";
        std::string port = address;
        // The last colon splits host and port, so an IPv6 address keeps its own colons:
        // "[::1]:4001" gives the host "[::1]", whose brackets are then stripped, and the port
        // "4001".
        const std::size_t colon = address.rfind(':');
        if (colon != std::string::npos) {
            host = address.substr(0, colon);
            port = address.substr(colon + 1);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
        }
        long number = 0;
        // Checked here because the lookup below is told to expect a numeric port. 0 is let through
        // and leaves the choice of a free port to the system.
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
        // A host name can stand for several addresses. They are tried in turn and the first that
        // can be bound is kept, so the simulator listens on one address only.
        for (addrinfo *a = found; a && m_fd < 0; a = a->ai_next) {
            const int fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            // Lets a restarted simulator take the same port again while connections of the
            // previous run are still timing out in the system.
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0)
                m_fd = fd;
            else
                ::close(fd);
        }
        ::freeaddrinfo(found);
        if (m_fd < 0) {
            std::fprintf(stderr, "oxel-sim: cannot listen on %s: %s\n", address.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // Asks the socket for its real port, which is the only way to learn it when port 0 was
        // given. sockaddr_storage is large enough for both address families, and the family tells
        // which layout to read.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length);
        const int boundPort = bound.ss_family == AF_INET6
                                  ? ntohs(reinterpret_cast<const sockaddr_in6 &>(bound).sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in &>(bound).sin_port);
        m_listening = true;
        m_path = std::to_string(boundPort);
        // m_path holds the bare port number that main prints for other programs to read, m_where
        // the full address for messages, with brackets put back around an IPv6 host.
        m_where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + m_path;
        return 0;
    }

    // The pseudo-terminal's path, the device's path, or the port listened on.
    const std::string &path() const { return m_path; }

    // Tells whether a byte sent now would have a taker. For TCP it also accepts waiting clients,
    // so the calls from send and sendAt are what let newcomers join while bytes are going out. A
    // serial device cannot tell who is listening and counts as heard.
    bool listened()
    {
        if (m_listening) {
            acceptClients();
            return !m_clients.empty();
        }
        if (!m_pty)
            return true;
        // The timeout of 0 makes this a look without waiting. The terminal reports POLLHUP as long
        // as no program holds its port side open.
        pollfd p{m_fd, POLLOUT, 0};
        return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
    }

    // Waits until a program opens the pseudo-terminal; false when interrupted.
    bool waitForListener()
    {
        if (listened())
            return true;
        if (m_listening)
            std::fprintf(stderr, "oxel-sim: waiting for a program to connect to %s\n", m_where.c_str());
        else
            std::fprintf(stderr, "oxel-sim: waiting for a program to open %s\n", m_path.c_str());
        // Looks again every 50 ms. A signal cuts the sleep short, and the loop condition then ends
        // the wait.
        while (!g_stop && !listened())
            sleepUntil(nowNs() + 50'000'000LL);
        return !g_stop;
    }

    // False once interrupted or when the device fails.
    bool send(std::uint8_t byte)
    {
        const long long now = nowNs();
        // Lateness of up to one byte time is caught up, which keeps the average rate. Beyond that
        // the schedule restarts, or the missed bytes would leave in a burst. With 3 bytes sent the
        // next is due 1,562,500 ns after the start; from 2,083,333 ns on it counts as a pause.
        if (m_sent == 0 || now > nextNs() + NsPerByte10 / Baud) {
            // The first byte, or after a pause: the line starts afresh now.
            m_startNs = now;
            m_sent = 0;
        }
        if (!sleepUntil(nextNs()))
            return false;
        // Counted before it is known whether anybody takes the byte, so a lost byte uses up its
        // time on the line like any other.
        ++m_sent;
        if (m_pty)
            discardEcho();
        // Losing a byte is no failure: the result stays true and the sender goes on, so a program
        // that connects later joins in the middle of the stream.
        if (!listened()) {
            ++m_lost;
            return true;
        }
        if (m_listening) {
            sendToClients(&byte, 1);
            return true;
        }
        const ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)) {
            ++m_lost; // a full buffer or nobody at the other end: the byte is gone
            return true;
        }
        std::fprintf(stderr, "oxel-sim: writing to %s failed: %s\n", m_path.c_str(), std::strerror(errno));
        return false;
    }

    // Bytes that arrived together, written at once when `dueNs` has come.
    bool sendAt(long long dueNs, const std::vector<std::uint8_t> &bytes)
    {
        // The times come from the caller, so this neither reads nor changes the byte schedule that
        // send keeps in m_startNs and m_sent.
        if (!sleepUntil(dueNs))
            return false;
        if (m_pty)
            discardEcho();
        if (!listened()) {
            m_lost += (long long)(bytes.size());
            return true;
        }
        if (m_listening) {
            sendToClients(bytes.data(), bytes.size());
            return true;
        }
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n == ssize_t(bytes.size()))
            return true;
        // A short write loses the rest of the group: of 10 bytes with 6 taken, 4 are counted as
        // lost, and with a result of -1 all 10. errno is looked at only when n is negative, as it
        // means nothing otherwise.
        if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO) {
            m_lost += (long long)(bytes.size()) - (n > 0 ? n : 0);
            return true;
        }
        std::fprintf(stderr, "oxel-sim: writing to %s failed: %s\n", m_path.c_str(), std::strerror(errno));
        return false;
    }

    bool pause(long long ms)
    {
        // Without a gap this still reports an interruption, so the callers' loops end. After a
        // pause longer than about a byte time, send starts its schedule afresh.
        if (ms <= 0)
            return !g_stop;
        return sleepUntil(nowNs() + ms * 1'000'000LL);
    }

    // Counted per client over TCP: one byte missed by two connected clients adds 2. A byte sent
    // with no client connected adds 1.
    long long lost() const { return m_lost; }

private:
    // The due time of the next byte, worked out from the start of the run rather than from the
    // byte before. Multiplying first keeps the rounding below one nanosecond however many bytes
    // have gone: byte 1 is due at 520,833 ns, byte 3 at exactly 1,562,500.
    long long nextNs() const { return m_startNs + m_sent * NsPerByte10 / Baud; }

    void acceptClients()
    {
        for (;;) {
            // The listening socket does not block, so the loop ends once no further client is
            // waiting. The flags are given again because an accepted socket does not inherit them
            // on Linux; a blocking client could hold up the pacing for the others.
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

    // A client that cannot keep up loses bytes; one that has gone is dropped.
    void sendToClients(const std::uint8_t *bytes, std::size_t count)
    {
        // i moves on only when the client stays: after an erase the next client has slid into the
        // same place.
        for (std::size_t i = 0; i < m_clients.size();) {
            const ssize_t n = ::send(m_clients[i], bytes, count, MSG_NOSIGNAL);
            // A full socket buffer is not an error here and falls through to the loss count below.
            // Any other failure means that the client is gone. MSG_NOSIGNAL turns a closed
            // connection into an error code instead of a signal.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(m_clients[i]);
                m_clients.erase(m_clients.begin() + std::ptrdiff_t(i));
                std::fprintf(stderr, "oxel-sim: a client of %s left\n", m_where.c_str());
                continue;
            }
            if (n < ssize_t(count))
                m_lost += (long long)(count) - (n > 0 ? n : 0);
            ++i;
        }
    }

    // A program that turns echo on would fill our side; nothing is to be read.
    void discardEcho()
    {
        char scratch[256];
        // Relies on the terminal being non-blocking: the loop runs until a read finds nothing or
        // fails.
        while (::read(m_fd, scratch, sizeof scratch) > 0) {
        }
    }

    // A simulator started after this one owns the link now: it stays. The
    // link is taken away first, so it cannot be replaced between the look
    // and the removal, and put back unless a newer one appeared meanwhile.
    void removeOwnLink() const
    {
        // The process number keeps two simulators that end together from using the same name. If
        // the rename fails, for instance because somebody has deleted the link, there is nothing
        // left to remove.
        const std::string taken = m_link + ".gone." + std::to_string(::getpid());
        if (::rename(m_link.c_str(), taken.c_str()) != 0)
            return;
        char target[4096];
        // readlink does not end the text with a zero byte, so the string is built from the
        // returned length.
        const ssize_t length = ::readlink(taken.c_str(), target, sizeof target);
        const bool own = length >= 0 && std::string(target, size_t(length)) == m_path;
        // RENAME_NOREPLACE makes putting the link back fail when a newer one already stands at the
        // path; the one taken away is then out of date and is deleted, as is the simulator's own.
        if (own || ::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, m_link.c_str(), RENAME_NOREPLACE) != 0)
            ::unlink(taken.c_str());
    }

    // The pseudo-terminal, the serial device or the listening socket, whichever was opened; -1
    // until then. Owned by this object, like the sockets in m_clients.
    int m_fd = -1;
    bool m_pty = false;
    bool m_listening = false;
    std::vector<int> m_clients;
    std::string m_path;
    std::string m_where;
    std::string m_link;
    // The start of the current unbroken run of bytes. It belongs together with m_sent, the number
    // of bytes since then: nextNs is right only if both are reset at the same moment, as send
    // does.
    long long m_startNs = 0;
    long long m_sent = 0;
    long long m_lost = 0;
};

bool sendBytes(Line &line, const std::vector<std::uint8_t> &bytes)
{
    for (std::uint8_t b : bytes) {
        if (!line.send(b))
            return false;
    }
    return true;
}

// False stands for text that was not understood, for a failed device and for an interruption
// alike; main tells the last apart by g_stop. Frames from standard input are checked here for the
// first time, so a bad line ends the run with exit code 1.
bool sendFrame(Line &line, const std::string &text, long gapMs)
{
    const oxelsim::EncodedFrame frame = encodeFrame(text);
    if (!frame.error.empty()) {
        std::fprintf(stderr, "oxel-sim: frame \"%s\": %s\n", text.c_str(), frame.error.c_str());
        return false;
    }
    return sendBytes(line, frame.bytes) && line.pause(gapMs);
}

// Runners one after another, each on course for 15 to 45 seconds.
bool runDemo(Line &line, long gapMs)
{
    // A fixed seed gives the same series of run lengths each time. The arithmetic is unsigned,
    // where overflow wraps by definition, and the upper 16 bits are used because the low bits of
    // such a generator repeat quickly. The result lies between 1500 and 4499 hundredths, so 15.00
    // to 44.99 s.
    unsigned seed = 20241;
    auto nextRunCentis = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return 1500 + static_cast<long long>(seed >> 16) % 3000; // 15 to 45 s
    };
    long startNumber = 101;
    long long lastCentis = 0;
    long long runStart = nowNs();
    long long runLength = nextRunCentis();
    while (!g_stop) {
        long long centis = (nowNs() - runStart) / 10'000'000LL;
        // The time kept for the last runner is the planned length, not the moment it was noticed:
        // with a length of 2000 seen at 2003, the board shows 20.00. The next runner starts at 0
        // in this same frame.
        if (centis >= runLength) {
            lastCentis = runLength;
            ++startNumber;
            runStart = nowNs();
            runLength = nextRunCentis();
            centis = 0;
        }
        // A failed frame after a signal is the normal end of the demo and gives true; without a
        // signal it is a real failure.
        if (!sendFrame(line, oxelsim::demoFrame(startNumber, centis, lastCentis), gapMs))
            return g_stop;
    }
    return true;
}

// The recording's groups of bytes at their times, the first one at once.
bool replay(Line &line, const std::vector<oxel::recording::Chunk> &chunks, double speed)
{
    if (chunks.empty())
        return true;
    const long long start = nowNs();
    // Times in the recording count from its first group, so a silence before that is skipped.
    const long long first = chunks.front().micros;
    for (const oxel::recording::Chunk &chunk : chunks) {
        // Each due time is taken from the common start, so small delays do not add up. A group
        // 500,000 microseconds after the first is due after 250,000,000 ns at speed 2, and after a
        // full second at speed 0.5.
        const long long due = start + (long long)(double(chunk.micros - first) * 1000.0 / speed);
        if (!line.sendAt(due, chunk.bytes))
            return false;
    }
    return true;
}

// Reads a file named on the command line, or standard input for "-". A path
// that is no readable file (missing, a folder, not allowed) is said in one
// line: the caller ends with exit code 2, as for any other bad argument.
bool readFile(const std::string &option, const std::string &path, std::vector<std::uint8_t> &bytes)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    // The reason is passed in as text before the file is closed, so close cannot change the error
    // that gets reported. Standard input is left open, as it was not opened here.
    auto refuse = [&](const char *why) {
        std::fprintf(stderr, "oxel-sim: %s %s: %s\n", option.c_str(), path.c_str(), why);
        if (fd >= 0 && !standardInput)
            ::close(fd);
        return false;
    };
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    // A folder can be opened for reading, and only the first read would fail; the check here gives
    // a clearer message.
    if (S_ISDIR(st.st_mode))
        return refuse("is a folder, not a file");
    char buffer[65536];
    for (;;) {
        // Reads until the end is reported instead of relying on a file size, which pipes and
        // standard input do not have.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(std::strerror(errno));
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (!standardInput)
        ::close(fd);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int usage = parseOptions(argc, argv, options);
    if (usage != 0)
        return usage < 0 ? 0 : usage;

    std::vector<std::uint8_t> raw;
    if (!options.raw.empty() && !readFile("--raw", options.raw, raw))
        return 2;
    // Repeating nothing for ever would only spin a core.
    if (!options.raw.empty() && raw.empty() && options.repeat == 0) {
        std::fprintf(stderr, "oxel-sim: %s holds no bytes; --repeat 0 would send nothing for ever\n",
                     options.raw == "-" ? "standard input" : options.raw.c_str());
        return 2;
    }
    // The recording is read and parsed completely before a port exists, so a damaged file is
    // reported without any program having connected.
    std::vector<oxel::recording::Chunk> recorded;
    if (!options.replay.empty()) {
        std::vector<std::uint8_t> text;
        if (!readFile("--replay", options.replay, text))
            return 2;
        std::string error;
        if (!oxel::recording::parse(
                std::string_view(reinterpret_cast<const char *>(text.data()), text.size()), recorded,
                error)) {
            std::fprintf(stderr, "oxel-sim: %s: %s\n", options.replay.c_str(), error.c_str());
            return 2;
        }
        if (recorded.empty() && options.repeat == 0) {
            std::fprintf(stderr, "oxel-sim: %s holds no bytes; --repeat 0 would send nothing for ever\n",
                         options.replay.c_str());
            return 2;
        }
    }
    // Frames given as arguments are checked before anything is opened: a mistake in the third must
    // not show up after two have been sent.
    for (const std::string &text : options.frames) {
        const oxelsim::EncodedFrame frame = encodeFrame(text);
        if (!frame.error.empty()) {
            std::fprintf(stderr, "oxel-sim: frame \"%s\": %s\n", text.c_str(), frame.error.c_str());
            return 2;
        }
    }

    // Installed only after the input files have been read, so Ctrl-C during a long read from
    // standard input still ends the program in the default way. With sa_flags at 0, waiting system
    // calls return when a signal comes instead of being restarted.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Lives until main returns, so its destructor closes the port and removes the link on each of
    // the returns below, also when opening fails.
    Line line;
    // True for the ports that the simulator provides itself. A serial device exists without it, so
    // there is no path to announce, nobody to wait for and no reason to stay after the last byte.
    const bool served = options.pty || !options.listen.empty();
    if (const int failed = options.pty               ? line.openPty(options.link)
                           : !options.listen.empty() ? line.openListen(options.listen)
                                                     : line.openDevice(options.device))
        return failed;
    if (served) {
        std::printf("%s\n", line.path().c_str());
        // Standard output is buffered in blocks when it goes into a pipe, and a script waiting for
        // the path would otherwise get it only at the end. Messages go to standard error, so the
        // path or port stands alone here.
        std::fflush(stdout);
        if (!options.link.empty())
            std::fprintf(stderr, "oxel-sim: %s -> %s\n", options.link.c_str(), line.path().c_str());
        if (options.wait && !line.waitForListener())
            return 0;
    }

    bool ok = true;
    if (options.demo) {
        ok = runDemo(line, options.gapMs);
    } else if (!options.raw.empty() || !options.replay.empty() || !options.frames.empty()) {
        // With repeat at 0 the round number is not looked at, and the loop ends only by a signal
        // or a failure.
        for (long round = 0; ok && !g_stop && (options.repeat == 0 || round < options.repeat); ++round) {
            if (!options.replay.empty()) {
                ok = replay(line, recorded, options.speed) && line.pause(options.gapMs);
            } else if (!options.raw.empty()) {
                ok = sendBytes(line, raw) && line.pause(options.gapMs);
            } else {
                // The break leaves only this inner loop; the outer one stops because ok is false.
                // The gap is part of sendFrame, so it also follows the last frame of a round.
                for (const std::string &text : options.frames) {
                    ok = sendFrame(line, text, options.gapMs);
                    if (!ok)
                        break;
                }
            }
        }
    } else {
        std::string text;
        while (ok && !g_stop && std::getline(std::cin, text)) {
            // Text with Windows line ends leaves a carriage return that getline does not remove;
            // it would be taken for a character of the frame.
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            ok = sendFrame(line, text, options.gapMs);
        }
    }
    // The senders return false when interrupted, but stopping with Ctrl-C is a normal end and
    // gives exit code 0.
    if (g_stop)
        ok = true;

    if (line.lost() > 0)
        std::fprintf(stderr, "oxel-sim: %lld bytes went out while nobody listened\n", line.lost());

    // Skipped after a failure, so that the exit code reaches the caller at once instead of after a
    // Ctrl-C.
    if (served && ok && !g_stop) {
        if (options.exitAfter) {
            // Time for the program to read the last bytes before the port vanishes.
            line.pause(1000);
        } else {
            std::fprintf(stderr, "oxel-sim: done; the port stays until Ctrl-C\n");
            // The length of the pause hardly matters, since a signal ends the sleep early.
            while (!g_stop)
                line.pause(1000);
        }
    }
    return ok ? 0 : 1;
}
