// The real program, started as the operator starts it, on the X server of
// DISPLAY (run under xvfb-run): time from launch until the setup window is
// mapped, and resident memory while the display stands full-screen and
// frames arrive through a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Two benchmarks spawn the program as a child process and judge it from outside, through X events
// and /proc. One MapWatch serves both and must be listening on the root window before a child
// starts, or the child's first map event would be lost. A ProgramUnderTest lives for one iteration
// and ends its child when it goes out of scope. The memory case first stores a setup, then steers
// the child by a sent key press and feeds it frames before reading its memory.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Watches the root window for top-level windows being mapped.
class MapWatch
{
public:
    // xcb_connect returns an object even when it fails, so the error state is tested instead of a
    // null pointer, and the destructor can disconnect either way. After a failure m_root stays 0;
    // callers must check ok() before using the watch.
    MapWatch()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // Requests wait in xcb's buffer. Without this flush the event selection might not reach
        // the server before the program maps its window, since nextMap() polls without flushing.
        xcb_flush(m_connection);
    }
    ~MapWatch() { xcb_disconnect(m_connection); }

    bool ok() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t *connection() const { return m_connection; }

    // The next top-level window mapped within the timeout, or nothing.
    std::optional<xcb_window_t> nextMap(std::chrono::milliseconds timeout)
    {
        // Maps that arrived before the call are still queued and are returned first, oldest first,
        // so a window shown between the spawn and this call is found. Other events taken from the
        // queue on the way are dropped.
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // The top bit marks events made by SendEvent; masking it off leaves the plain
                // type.
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                // Read before the type is known, but used only for a map event. It has to be
                // copied out before the event is freed.
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                std::free(event);
                if (mapped)
                    return window;
            }
            // Wakes as soon as the server sends something, so a measured start is not rounded up
            // to 5 ms. The timeout just makes the loop look at its deadline again when nothing
            // arrives.
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 5);
        }
        return std::nullopt;
    }

    // A press and release of a key, sent straight to the window that has the focus.
    void pressKey(xcb_window_t window, xcb_keycode_t key)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        // Press and release share one event layout, so the same struct serves both and only the
        // type and the selection mask differ.
        for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = key;
            event.root = m_root;
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.time = XCB_CURRENT_TIME;
            xcb_send_event(m_connection, 1, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char *>(&event));
        }
        // The following nextMap() does not flush, so without this the key could stay in the buffer
        // while the caller waits for its effect.
        xcb_flush(m_connection);
    }

    // Whether the window covers the whole screen.
    bool coversScreen(xcb_window_t window)
    {
        // Compares the size alone, not the position. The geometry request waits for the server's
        // answer; no answer, as for a window already gone, counts as not covering.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        auto *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const bool covers = geometry && geometry->width == screen->width_in_pixels &&
                            geometry->height == screen->height_in_pixels;
        std::free(geometry);
        return covers;
    }

    // The reply is a flat table with one row of keysyms per keycode. If min_keycode is 8 and a row
    // has 7 entries, a match at index 196 is row 28, thus keycode 36. The lowest matching keycode
    // wins; 0, which is no valid keycode, means no key carries the keysym.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)),
            nullptr);
        xcb_keycode_t found = 0;
        if (reply) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int k = 0; k < count && !found; ++k)
                for (int s = 0; s < reply->keysyms_per_keycode; ++s)
                    if (syms[k * reply->keysyms_per_keycode + s] == keysym)
                        found = xcb_keycode_t(setup->min_keycode + k);
            std::free(reply);
        }
        return found;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// The program with a home of its own, so no real setup is read or written.
class ProgramUnderTest
{
public:
    explicit ProgramUnderTest(const QString &home)
    {
        // These byte arrays must live until posix_spawn returns, because env holds bare pointers
        // into them.
        const QByteArray homeVar = "HOME=" + home.toLocal8Bit();
        const QByteArray configVar = "XDG_CONFIG_HOME=" + (home + QStringLiteral("/.config")).toLocal8Bit();
        std::vector<char *> env;
        // The inherited values are left out so that the child sees just the two appended below.
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char *>(homeVar.constData()));
        env.push_back(const_cast<char *>(configVar.constData()));
        env.push_back(const_cast<char *>("QT_QPA_PLATFORM=xcb"));
        env.push_back(nullptr);
        char *argv[] = {const_cast<char *>(OXEL_DISPLAY_PATH), nullptr};
        // A failed spawn may leave the pid unspecified, so it is set to 0, the value the
        // destructor takes as no child.
        if (posix_spawn(&m_pid, OXEL_DISPLAY_PATH, nullptr, nullptr, argv, env.data()) != 0)
            m_pid = 0;
    }
    ~ProgramUnderTest()
    {
        // The guard matters: kill() with pid 0 would signal this benchmark's own process group.
        // Waiting reaps the child and keeps the next iteration from starting beside it; there is
        // no timeout, so a child that ignores SIGTERM blocks here.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }

    // Resident set size in kB, from /proc.
    long residentKb(const char *field = "VmRSS:") const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // A line such as "VmRSS:   51200 kB" loses its label, is trimmed and split at the space,
        // giving 51200. A missing field gives -1, as does an unreadable file.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
        return -1;
    }

    // Whether the program holds the device open.
    bool holdsOpen(const QString &device) const
    {
        // Each entry is a link to what the descriptor refers to. QDir::System is needed to list
        // links to devices, and the target must equal the given path exactly.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_pid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == device)
                return true;
        return false;
    }

private:
    pid_t m_pid = 0;
};

// One connection for the whole run: Xvfb resets itself when its last client goes.
MapWatch &mapWatch()
{
    static MapWatch watch;
    return watch;
}

void BM_StartupUntilSetupWindowShown(benchmark::State &state)
{
    MapWatch &watch = mapWatch();
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        // Declared before the program, so it is destroyed after it: the child has exited when its
        // home is deleted. A new home each time makes every iteration a start without stored
        // setup.
        QTemporaryDir home;
        // Taken before the spawn, so creating and loading the process counts as startup time.
        const auto start = Clock::now();
        ProgramUnderTest program(home.path());
        const std::optional<xcb_window_t> shown = watch.nextMap(std::chrono::seconds(10));
        const auto end = Clock::now();
        if (!shown) {
            state.SkipWithError("the setup window was not shown");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// Manual time leaves the child's shutdown and the removal of its home out of the result.
BENCHMARK(BM_StartupUntilSetupWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of four full lines with points and colons, as a running clock sends it.
QByteArray frame(int n)
{
    QByteArray bytes(1, char(2));
    for (int line = 0; line < 4; ++line) {
        // The modulo keeps the number between 100000 and 999999, so there are six digits to index
        // for any n from 0 up. frame(0) carries 100000, 100007, 100014 and 100021; with two extra
        // bytes per line and the two end bytes it is 34 bytes long.
        const QByteArray digits = QByteArray::number(100000 + (n + line * 7) % 900000);
        for (int c = 0; c < 6; ++c) {
            if (c == 2)
                bytes.append(char(159));
            else if (c == 4)
                bytes.append(char(239));
            bytes.append(digits.at(c));
        }
    }
    bytes.append(char(3));
    return bytes;
}

void BM_ResidentMemoryFullScreenReceiving(benchmark::State &state)
{
    MapWatch &watch = mapWatch();
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }

    // The stored setup opens port 1 at start, and port 1 is the pseudo-terminal.
    QTemporaryDir home;
    // The same .config directory that ProgramUnderTest passes as XDG_CONFIG_HOME.
    QDir().mkpath(home.path() + QStringLiteral("/.config/OxelPCD"));
    QFile conf(home.path() + QStringLiteral("/.config/OxelPCD/OxelPCD.conf"));
    if (!conf.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the stored setup");
        return;
    }
    conf.write("[Settings]\ndata20=010\n\n[Ports]\n1=" + QByteArray(slaveName) + "\n");
    // Closing writes out QFile's buffer; the program must find the whole setup when it starts.
    conf.close();

    long rssKb = -1;
    long peakKb = -1;
    for (auto _ : state) {
        ProgramUnderTest program(home.path());
        const std::optional<xcb_window_t> setup = watch.nextMap(std::chrono::seconds(10));
        if (!setup) {
            state.SkipWithError("the setup window was not shown");
            // Failures inside the loop break instead of returning, so that both terminal
            // descriptors are still closed below.
            break;
        }
        // Enter in the setup window presses "Fullscreen".
        watch.pressKey(*setup, watch.keycodeOf(0xff0d));
        // Takes whichever window is mapped next; the size check then rejects a smaller one, such
        // as a dialog.
        const std::optional<xcb_window_t> display = watch.nextMap(std::chrono::seconds(5));
        if (!display || !watch.coversScreen(*display)) {
            state.SkipWithError("the display window was not shown (port 1 not opened?)");
            break;
        }
        if (!program.holdsOpen(QString::fromLocal8Bit(slaveName))) {
            state.SkipWithError("the program does not listen on the pseudo-terminal");
            break;
        }
        // Five seconds of frames at the wire's pace.
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (int n = 0; Clock::now() < end; ++n) {
            const QByteArray bytes = frame(n);
            if (::write(master, bytes.constData(), size_t(bytes.size())) < 0)
                break;
            ::usleep(13500);
        }
        // Both values must be read here, while the child still runs; it is ended at the close of
        // the iteration. VmHWM is the highest resident size the kernel has recorded for it.
        rssKb = program.residentKb();
        peakKb = program.residentKb("VmHWM:");
    }
    ::close(slave);
    ::close(master);
    // From kB to MB: 51200 becomes 50.
    state.counters["rss_MB"] = double(rssKb) / 1024.0;
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_ResidentMemoryFullScreenReceiving)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// No Qt application object is created; Qt serves here just for strings, files and directories,
// which work without one.
BENCHMARK_MAIN();
