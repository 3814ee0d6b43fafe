// oxel-sim: stands in for the timing device. Sends scoreboard frames at the
// device's line rate, 19200 baud 8N1, on a pseudo-terminal of its own (the
// display program opens its slave side like any serial port), on a real
// serial device or to the clients of a TCP port (line.h and its kinds).

#include "demo.h"
#include "deviceline.h"
#include "framenotation.h"
#include "pacing.h"
#include "ptyline.h"
#include "record/recordingformat.h"
#include "tcpline.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using oxelsim::DeviceLine;
using oxelsim::encodeFrame;
using oxelsim::g_stop;
using oxelsim::Line;
using oxelsim::nowNs;
using oxelsim::parseNumber;
using oxelsim::PtyLine;
using oxelsim::TcpLine;

// A signal handler may do very little, so it only sets the flag; the loops below and the waits in
// Line look at it and wind down from there.
void onSignal(int)
{
    g_stop = 1;
}

// A raw string, so the backslashes of the frame notation are printed just as they are written. The
// text must not contain a closing parenthesis directly followed by a double quote, which would end
// the literal.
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

// The command line once parsed. An empty link, device, listen, raw or replay means that the option
// was not given, and main chooses what to send and where by testing these together with pty, demo
// and frames.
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
    // Minus one means that no --gap was given, which keeps an explicit --gap 0 apart from the
    // default, also for the demo.
    long gapMs = -1;
    bool wait = true;
    bool exitAfter = false;
};

// Returns 0 to go on, else the exit code (2 for bad usage, 0 after --help).
int parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it through the reference, so the
        // loop does not read the value again as an option or a frame. Null means that the command
        // line ended too early.
        auto needValue = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "oxel-sim: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            // Zero would tell main to go on, so --help answers with -1, which main turns into exit
            // code 0.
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
            // A missing value is tested first, because end is still null then. After that end must
            // have moved and must stand at the end of the text, so "2x" is refused. Written as
            // !(speed > 0), the test refuses NaN too, and the upper bound refuses infinity.
            if (!v || end == v || *end != '\0' || !(o.speed > 0) || o.speed > 1e6) {
                std::fprintf(stderr, "oxel-sim: --speed needs a number above 0\n");
                return 2;
            }
        } else if (arg == "--repeat" || arg == "--gap") {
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
            // Everything after a bare -- is a frame, even text that begins with dashes. This loop
            // runs i up to argc, which ends the outer loop as well.
            for (++i; i < argc; ++i)
                o.frames.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
            // Two dashes make an option: "-5" is taken as a frame, while "--5" ends here unless a
            // bare -- comes before it.
            std::fprintf(stderr, "oxel-sim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            o.frames.push_back(arg);
        }
    }
    // A sum of 0 is allowed: main then reads its frames from standard input.
    const int sources = int(o.demo) + int(!o.raw.empty()) + int(!o.replay.empty()) + int(!o.frames.empty());
    if (sources > 1) {
        std::fprintf(stderr, "oxel-sim: give frames, --demo, --raw or --replay, not more than one\n");
        return 2;
    }
    if (!o.device.empty() && !o.listen.empty()) {
        std::fprintf(stderr, "oxel-sim: give --device or --listen, not both\n");
        return 2;
    }
    if (!o.pty && !o.link.empty()) {
        std::fprintf(stderr, "oxel-sim: --link goes with --pty, not with --device or --listen\n");
        return 2;
    }
    // Settled after the loop, because --demo may stand anywhere on the command line, also after
    // other options.
    if (o.gapMs < 0)
        o.gapMs = o.demo ? 40 : 0;
    return 0;
}

// Line::send sleeps until each byte is due, so this call lasts as long as the bytes take on the
// wire: of the ten bytes for "12:34.56" the last goes out 9 times 520.8 us, about 4.7 ms, after
// the first. Bytes that nobody receives are counted by Line and do not stop the loop.
bool sendBytes(Line &line, const std::vector<std::uint8_t> &bytes)
{
    for (std::uint8_t b : bytes) {
        if (!line.send(b))
            return false;
    }
    return true;
}

// False means a text that was not understood, an interruption or a failed line. With a gap of 0
// the pause does not sleep and only reports whether the run was interrupted.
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
    // The fixed seed gives the same series of run lengths on each start. It is unsigned so that
    // the multiplication may wrap around, which is undefined for signed numbers.
    unsigned seed = 20241;
    auto nextRunCentis = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The remainder is 0 to 2999, so a run lasts 1500 to 4499 hundredths. A shifted seed of
        // 7000 leaves 1000 and gives 2500, a run of 25.00 s.
        return 1500 + static_cast<long long>(seed >> 16) % 3000; // 15 to 45 s
    };
    long startNumber = 101;
    long long lastCentis = 0;
    long long runStart = nowNs();
    long long runLength = nextRunCentis();
    while (!g_stop) {
        // Hundredths are cut off, not rounded: 12,345,678,900 ns give 1234, or 12.34 s. The clock
        // is read anew for each frame, so the time spent on sending and on the gap does not slow
        // the race.
        long long centis = (nowNs() - runStart) / 10'000'000LL;
        if (centis >= runLength) {
            // The result is the drawn length, not the moment at which the loop noticed the finish:
            // with a length of 2500 and a frame at 2504 it is 2500. The next runner starts in the
            // same pass, so this frame already has the new start number, a running time of 0 and
            // the last result.
            lastCentis = runLength;
            ++startNumber;
            runStart = nowNs();
            runLength = nextRunCentis();
            centis = 0;
        }
        // Sending fails alike on Ctrl-C and on a broken line; returning g_stop makes the first a
        // success and the second a failure.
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
    // Taken anew on each call, so with --repeat each round keeps the recording's own spacing.
    const long long start = nowNs();
    const long long first = chunks.front().micros;
    for (const oxel::recording::Chunk &chunk : chunks) {
        // Due times count from the start and not from the group before, so delays do not add up.
        // At --speed 2 a group received 2500 us after the first is due after 2500 * 1000 / 2 =
        // 1,250,000 ns.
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
    // Closes only what was opened here; standard input stays open. The reason is fetched by the
    // caller before the close, which could change errno.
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
    // A folder can be opened for reading without an error, so it has to be recognised by its type.
    if (S_ISDIR(st.st_mode))
        return refuse("is a folder, not a file");
    char buffer[65536];
    // A read may bring fewer bytes than asked for, above all from a pipe, so only a result of 0
    // ends the input. EINTR means that a signal came before any byte did, and the read is tried
    // again.
    for (;;) {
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

// open is not part of Line, so it is called on the concrete type here and only then is the line
// handed on as its base. The object comes back even when open failed, with the exit code in
// failed; the caller must look at that before using it.
template <typename Kind> std::unique_ptr<Line> openLine(const std::string &where, int &failed)
{
    auto line = std::make_unique<Kind>();
    failed = line->open(where);
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int usage = parseOptions(argc, argv, options);
    if (usage != 0)
        return usage < 0 ? 0 : usage;

    // The bytes are held in memory, so --repeat can send even standard input more than once.
    // Reading before the line is opened lets a bad file end the program before any port appears.
    std::vector<std::uint8_t> raw;
    if (!options.raw.empty() && !readFile("--raw", options.raw, raw))
        return 2;
    // Repeating nothing for ever would only spin a core.
    if (!options.raw.empty() && raw.empty() && options.repeat == 0) {
        std::fprintf(stderr, "oxel-sim: %s holds no bytes; --repeat 0 would send nothing for ever\n",
                     options.raw == "-" ? "standard input" : options.raw.c_str());
        return 2;
    }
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
    // sendFrame encodes each frame again, but checking them here finds a mistake in the last one
    // before the first has gone out. Lines from standard input cannot be checked ahead: a bad one
    // ends the run with exit code 1.
    for (const std::string &text : options.frames) {
        const oxelsim::EncodedFrame frame = encodeFrame(text);
        if (!frame.error.empty()) {
            std::fprintf(stderr, "oxel-sim: frame \"%s\": %s\n", text.c_str(), frame.error.c_str());
            return 2;
        }
    }

    // Set up only after the input has been read, so until then Ctrl-C ends the program in the
    // default way. Without SA_RESTART a signal interrupts a blocked read of standard input instead
    // of letting it go on waiting.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Writing to a connection that the other end has closed then returns an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    int failed = 0;
    const std::unique_ptr<Line> opened = options.pty ? openLine<PtyLine>(options.link, failed)
                                         : !options.listen.empty()
                                             ? openLine<TcpLine>(options.listen, failed)
                                             : openLine<DeviceLine>(options.device, failed);
    if (failed)
        return failed;
    Line &line = *opened;
    // A pseudo-terminal or a TCP port has to be found and opened by others, so it is announced,
    // waited on and kept open at the end. A serial device is there already and skips these steps.
    const bool served = options.pty || !options.listen.empty();
    if (served) {
        std::printf("%s\n", line.path().c_str());
        // Output into a pipe is held back in a buffer; without the flush a script would not get
        // the path while the simulator waits for it to connect.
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
        // The gap follows each frame, but with --raw or --replay each whole round: two frames with
        // --repeat 3 make six pauses, a raw file makes three.
        for (long round = 0; ok && !g_stop && (options.repeat == 0 || round < options.repeat); ++round) {
            if (!options.replay.empty()) {
                ok = replay(line, recorded, options.speed) && line.pause(options.gapMs);
            } else if (!options.raw.empty()) {
                ok = sendBytes(line, raw) && line.pause(options.gapMs);
            } else {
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
            // getline takes off only the line feed, so lines that end in CR LF would keep the
            // carriage return as part of the frame.
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            ok = sendFrame(line, text, options.gapMs);
        }
    }
    // An interruption makes the sending calls return false just as a failed line does; here it is
    // counted as success, so Ctrl-C gives exit code 0.
    if (g_stop)
        ok = true;

    if (line.lost() > 0)
        std::fprintf(stderr, "oxel-sim: %lld bytes went out while nobody listened\n", line.lost());

    // After a failure the program ends at once with exit code 1 and does not keep the port open.
    if (served && ok && !g_stop) {
        if (options.exitAfter) {
            // Time for the program to read the last bytes before the port vanishes.
            line.pause(1000);
        } else {
            std::fprintf(stderr, "oxel-sim: done; the port stays until Ctrl-C\n");
            // Sleeping in steps of a second keeps the port open without spinning.
            while (!g_stop)
                line.pause(1000);
        }
    }
    return ok ? 0 : 1;
}
