// The web output under the full line rate: 1, 10 and 100 WebSocket viewers
// on loopback receive every frame of a running clock that a pseudo-terminal
// delivers byte by byte. Measured: the time from the device writing a
// frame's end byte to the frame's message at each viewer (median, 99th
// percentile), the program's CPU (all its threads), and its memory per
// viewer.
//
// The viewers run in a child process (this program started with
// --viewers), so their work and memory are not the program's. They are
// plain sockets read by a few threads with epoll, each message stamped when
// its last byte is read: a client library that handled a hundred
// connections on one thread would measure its own queue, not the program.
// BM_BareSendFloor sends the same bytes to the same viewers from a bare
// loop: what the system itself charges for the sends, beside the program.
//
// With every output on: BM_FeedPerFrame (the GUI thread's share of a frame
// with the web output, the broker output or both), BM_FloodOverTcp (a
// device server sending as fast as the program reads, outputs off and on,
// 20 viewers and 20 subscribers of <topic>/#) and BM_LineRateCpu (the
// program's CPU per frame at the line's pace, outputs off and on). The
// subscribers run in bench_mqtt's child (bench_mqtt --subscribers), on a
// mosquitto of the benchmark's own.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "mqtt/mqttoutput.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/tcpportadapter.h"
#include "support/mosquittobroker.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "web/weboutput.h"
#include "web/webserver.h"
#include "wireframes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oxel;

namespace {

using Pty = oxel::testing::PseudoTerminal;
using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The whole program's CPU: the GUI thread, the web output's thread and the
// device's writer (the same in every case, so the difference to the case
// without viewers is what the viewers cost).
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// The resident memory's peak while this lives, sampled every 5 ms by a
// thread of its own: a flood's backlog comes and goes between two reads.
class PeakResident
{
public:
    PeakResident()
        : m_peak(residentKiB())
        , m_sampler([this] {
            while (m_sampling) {
                m_peak = std::max(m_peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~PeakResident() { stop(); }
    PeakResident(const PeakResident &) = delete;
    PeakResident &operator=(const PeakResident &) = delete;

    // Ends the sampling; the peak in KiB.
    qint64 stop()
    {
        if (m_sampler.joinable()) {
            m_sampling = false;
            m_sampler.join();
        }
        return m_peak;
    }

private:
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_sampling{true};
    std::thread m_sampler;
};

// The device: a continuous stream at 19200 baud, every byte written on its
// own when it is due (520.8 us apart). Notes when each end byte went out.
class Wire
{
public:
    // `clock`: running-clock frames, else every cell changing.
    explicit Wire(const Pty &device, bool clock = false)
        : m_clock(clock)
        , m_thread([this, &device] { run(device); })
    {
    }
    ~Wire() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The writer thread's own CPU: the device's, not the program's.
    double cpuSeconds() const { return m_cpu; }
    // Write time of frame k (1-based, as the board counts), in ns.
    std::vector<qint64> endTimes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    void run(const Pty &device)
    {
        const auto start = Clock::now();
        long long k = 0;
        for (int n = 0; !m_stop; ++n) {
            for (const char byte : m_clock ? bench::runningClockFrame(n) : bench::everyCellFrame(n)) {
                ++k;
                std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * 10'000'000'000LL / 19200));
                const qint64 t = nowNs();
                if (!device.send(&byte, 1))
                    std::abort();
                if (byte == 3) {
                    const std::lock_guard lock(m_mutex);
                    m_ends.push_back(t);
                }
            }
        }
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        m_cpu = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<double> m_cpu{0};
    mutable std::mutex m_mutex;
    std::vector<qint64> m_ends;
    bool m_clock = false;
    std::thread m_thread;
};

// The program's side: the port on the pseudo-terminal, the board, the feed
// and the server on loopback.
struct Program
{
    explicit Program(const QString &device)
        : serial([device] {
            PortMapping mapping;
            mapping.device = device;
            mapping.explicitMapping = true;
            return QList<PortMapping>{mapping};
        })
    {
        link.selectPort(1);
        web.setPort(0);
        // Every viewer of the benchmark comes from this one address.
        web.setPerClient(1000);
        web.setEnabled(true);
        if (!link.statusText().isEmpty() || web.state() != WebOutput::State::Running)
            std::abort();
    }

    QSerialPortAdapter serial;
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{serial, decoder};
    WebOutput web{board, [] { return 0; }, [this] { return decoder.inFrame(); }};
};

void waitFor(const std::function<bool()> &done, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!done())
        std::abort();
}

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The broker output as the program runs it, on a mosquitto of the
// benchmark's own.
MqttSettings brokerSettings(quint16 port)
{
    MqttSettings s;
    s.enabled = true;
    s.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    s.topic = QStringLiteral("bench/board");
    s.clientId = QStringLiteral("bench-program");
    return s;
}

std::unique_ptr<oxel::testing::MosquittoBroker> startBroker()
{
    auto broker = std::make_unique<oxel::testing::MosquittoBroker>(oxel::testing::MosquittoBroker::Options{
        false, {}, QStringLiteral("max_queued_messages 100000\nset_tcp_nodelay true\n")});
    if (!broker->start())
        std::abort();
    return broker;
}

// What the outputs cost the GUI thread per frame of every cell changing,
// whatever the number of viewers: decoding the frame and handing its state
// to the outputs' threads (`web`: the web output, no viewer; `broker`: the
// broker output, connected), `read` frames to a handler (1: the line's
// pace, 100: a flood's read). The GUI thread's own CPU clock.
void BM_FeedPerFrame(benchmark::State &state)
{
    const bool webOn = state.range(0) != 0;
    const bool brokerOn = state.range(1) != 0;
    const int read = int(state.range(2));
    Board board;
    board.setWidth(windowId(), 28800);
    board.setHeight(windowId(), 16200);
    board.clearTexts();
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    const auto layout = [] { return 0; };
    const auto midFrame = [&decoder] { return decoder.inFrame(); };
    WebOutput web(board, layout, midFrame);
    web.setPort(0);
    web.setEnabled(webOn);
    std::unique_ptr<oxel::testing::MosquittoBroker> broker;
    MqttOutput mqtt(board, layout, midFrame);
    if (brokerOn) {
        broker = startBroker();
        mqtt.setSettings(brokerSettings(broker->port()));
        waitFor([&] { return mqtt.status().state == MqttStatus::State::Connected; }, 10'000);
    }
    int n = 0;
    const double cpu0 = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        for (const char byte : bench::everyCellFrame(n++))
            decoder.handleByte(quint8(byte));
        if (n % read == 0)
            QCoreApplication::sendPostedEvents();
    }
    state.counters["gui_us"] =
        (clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) * 1e6 / double(state.iterations());
}
BENCHMARK(BM_FeedPerFrame)
    ->ArgNames({"web", "broker", "read"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 100}})
    ->Unit(benchmark::kMicrosecond);

// Ends the child and reads its lines "viewer frames receivedNs"; frame k's
// latency is from the device's end byte `ends[k - 1]`.
// With `reached` (when frame k reached the board, by k), `afterBoard` gets
// each message's time from there on: what the web output itself adds.
void collectArrivals(QProcess &child, int viewers, const std::vector<qint64> &ends,
                     std::vector<double> &latencies, qint64 &missing,
                     const std::vector<qint64> *reached = nullptr, std::vector<double> *afterBoard = nullptr)
{
    child.closeWriteChannel();
    waitFor([&] { return child.state() == QProcess::NotRunning; }, 30'000);
    std::vector<std::vector<bool>> seen(size_t(viewers), std::vector<bool>(ends.size() + 1));
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        const int v = f[0].toInt();
        const qint64 frame = f[1].toLongLong();
        if (frame < 1 || frame > qint64(ends.size()) || v < 0 || v >= viewers)
            continue;
        seen[size_t(v)][size_t(frame)] = true;
        latencies.push_back(double(f[2].toLongLong() - ends[size_t(frame - 1)]) / 1e6);
        if (reached && afterBoard && (*reached)[size_t(frame)] > 0)
            afterBoard->push_back(double(f[2].toLongLong() - (*reached)[size_t(frame)]) / 1e6);
    }
    for (const auto &s : seen)
        missing += std::count(s.begin() + 1, s.end(), false);
}

void reportLatencies(benchmark::State &state, std::vector<double> &latencies, qint64 missing)
{
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        std::abort();
    state.counters["messages"] = double(latencies.size());
    state.counters["missing"] = double(missing);
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[(latencies.size() * 99 + 99) / 100 - 1];
    state.counters["max_ms"] = latencies.back();
}

void BM_LiveViewers(benchmark::State &state)
{
    const int viewers = int(state.range(0));
    const int seconds = int(state.range(1));
    Pty device;
    Program program(device.slavePath());
    QProcess child;
    std::vector<double> latencies;
    qint64 missing = 0;
    // The server thread's own CPU clock: the sends to every viewer.
    clockid_t webClock{};
    QMetaObject::invokeMethod(
        program.web.server(), [&webClock] { pthread_getcpuclockid(pthread_self(), &webClock); },
        Qt::BlockingQueuedConnection);

    // When each frame reached the board: the serial link's part of the
    // latency, which every viewer pays before the web output sees the frame.
    std::vector<std::pair<quint64, qint64>> boarded;
    boarded.reserve(100'000);
    Board::ViewerId watch{};
    watch = program.board.addViewer([&] {
        program.board.takeChanges(watch);
        if (boarded.empty() || boarded.back().first != program.board.frameCount())
            boarded.emplace_back(program.board.frameCount(), nowNs());
    });
    std::vector<double> boardLatencies;
    std::vector<double> afterBoard;

    for (auto _ : state) {
        const qint64 rss0 = residentKiB();
        if (viewers > 0) {
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--viewers"), QString::number(viewers),
                         QString::number(program.web.listeningPort())});
            waitFor([&] { return program.web.viewerCount() == viewers; }, 30'000);
        }
        // Let the snapshots go out before measuring.
        QEventLoop calm;
        QTimer::singleShot(1000, &calm, &QEventLoop::quit);
        calm.exec();
        const qint64 rss1 = residentKiB();

        Wire wire(device);
        const double cpu0 = processCpuSeconds();
        const double gui0 = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double web0 = clockSeconds(webClock);
        const auto wall0 = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        wire.stop();
        const double cpu = processCpuSeconds() - cpu0 - wire.cpuSeconds();
        const double gui = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0;
        const double web = clockSeconds(webClock) - web0;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const std::vector<qint64> ends = wire.endTimes();
        // The last frames' messages still on their way.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();

        std::vector<qint64> reached(ends.size() + 1);
        for (const auto &[frame, ns] : boarded) {
            if (frame >= 1 && frame <= ends.size()) {
                boardLatencies.push_back(double(ns - ends[size_t(frame - 1)]) / 1e6);
                reached[size_t(frame)] = ns;
            }
        }
        boarded.clear();
        state.counters["frames"] = double(ends.size());
        // The program: every thread but the device's writer.
        state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
        state.counters["web_thread_percent"] = 100 * web / wall;
        // The serial link, the board and the feed: the same work with or
        // without viewers, though not always the same CPU beside them.
        state.counters["gui_thread_percent"] = 100 * gui / wall;
        state.counters["viewers"] = viewers;
        if (viewers == 0)
            continue;
        state.counters["rss_kib_per_viewer"] = double(rss1 - rss0) / viewers;
        collectArrivals(child, viewers, ends, latencies, missing, &reached, &afterBoard);
    }
    program.board.removeViewer(watch);
    std::sort(afterBoard.begin(), afterBoard.end());
    if (!afterBoard.empty()) {
        state.counters["web_median_ms"] = afterBoard[afterBoard.size() / 2];
        state.counters["web_p99_ms"] = afterBoard[(afterBoard.size() * 99 + 99) / 100 - 1];
    }
    std::sort(boardLatencies.begin(), boardLatencies.end());
    if (!boardLatencies.empty())
        state.counters["board_p99_ms"] = boardLatencies[(boardLatencies.size() * 99 + 99) / 100 - 1];
    if (viewers > 0)
        reportLatencies(state, latencies, missing);
}
BENCHMARK(BM_LiveViewers)
    ->ArgNames({"viewers", "s"})
    ->Args({0, 10})
    ->Args({1, 10})
    ->Args({10, 10})
    ->Args({100, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A flood: `frames` clock frames written to the terminal as fast as it
// takes them (a device server sending its backlog after a reconnect), with
// the web output on or off and 10 viewers. Measured: the program's resident
// memory at its peak over the quiet figure (sampled every 5 ms by a thread
// of its own), and how long after the last byte was written the board and
// every viewer show the flood's last frame.
void BM_Flood(benchmark::State &state)
{
    const int viewers = int(state.range(0));
    const int frames = int(state.range(1));
    const bool webOn = state.range(2) != 0;
    Pty device;
    Program program(device.slavePath());
    if (!webOn)
        program.web.setEnabled(false);
    QProcess child;
    qint64 boardAt = 0;
    Board::ViewerId watch = program.board.addViewer([&] {
        program.board.takeChanges(watch);
        if (boardAt == 0 && program.board.frameCount() == quint64(frames))
            boardAt = nowNs();
    });
    for (auto _ : state) {
        // The device's bytes are made before the quiet figure: they are the
        // benchmark's, not the program's.
        std::string flood;
        for (int n = 0; n < frames; ++n) {
            const std::vector<char> frame = bench::everyCellFrame(n);
            flood.append(frame.begin(), frame.end());
        }
        if (webOn && viewers > 0) {
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--viewers"), QString::number(viewers),
                         QString::number(program.web.listeningPort())});
            waitFor([&] { return program.web.viewerCount() == viewers; }, 30'000);
        }
        QEventLoop calm;
        QTimer::singleShot(1000, &calm, &QEventLoop::quit);
        calm.exec();
        const qint64 quiet = residentKiB();
        PeakResident peak;
        std::atomic<qint64> endAt{0};
        std::thread writer([&] {
            for (std::size_t at = 0; at < flood.size(); at += 4096)
                if (!device.send(flood.data() + at, std::min<std::size_t>(4096, flood.size() - at)))
                    std::abort();
            endAt = nowNs();
        });
        const auto wall0 = Clock::now();
        waitFor([&] { return boardAt != 0 && endAt != 0; }, 300'000);
        writer.join();
        const double floodSeconds = std::chrono::duration<double>(Clock::now() - wall0).count();
        // The viewers' last messages.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        const qint64 peakKiB = peak.stop();
        state.counters["frames_per_s"] = frames / floodSeconds;
        state.counters["line_rates"] = frames / floodSeconds / (19200.0 / 10 / 34);
        state.counters["peak_mib_over_quiet"] = double(peakKiB - quiet) / 1024;
        state.counters["board_lag_ms"] = double(boardAt - endAt) / 1e6;
        if (!webOn || viewers == 0)
            continue;
        state.counters["superseded"] = double(program.web.server()->messagesSuperseded());
        // Each viewer's first message that shows the last frame.
        child.closeWriteChannel();
        waitFor([&] { return child.state() == QProcess::NotRunning; }, 30'000);
        std::vector<qint64> lastAt(size_t(viewers), 0);
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[1].toLongLong() != frames)
                continue;
            qint64 &at = lastAt[size_t(std::clamp(f[0].toInt(), 0, viewers - 1))];
            if (at == 0)
                at = f[2].toLongLong();
        }
        if (std::count(lastAt.begin(), lastAt.end(), 0) > 0)
            std::abort(); // a viewer never saw the last frame
        state.counters["viewers_lag_ms"] =
            double(*std::max_element(lastAt.begin(), lastAt.end()) - endAt) / 1e6;
    }
    program.board.removeViewer(watch);
}
BENCHMARK(BM_Flood)
    ->ArgNames({"viewers", "frames", "web"})
    ->Args({10, 200'000, 1})
    ->Args({0, 200'000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A child of the benchmark, started beside the event loop rather than in
// it: a QProcess puts its pipes and its exit's descriptor into the GUI
// thread's poll, which every byte of the line then pays for, though they
// are the benchmark's, not the program's. Its input stays open until
// finish(); its errors go to the benchmark's.
class Child
{
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { finish(); }

    void start(const QString &program, const QStringList &arguments)
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<QByteArray> words{program.toLocal8Bit()};
        for (const QString &a : arguments)
            words.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }

    // The next line of its output (without the line break), waiting up to `ms`.
    QByteArray readLine(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!m_output.contains('\n') && Clock::now() < until) {
            pollfd fd{m_out, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (::poll(&fd, 1, int(std::max<qint64>(left.count(), 0))) > 0 && !readSome())
                break;
        }
        const qsizetype end = m_output.indexOf('\n');
        if (end < 0)
            return {};
        QByteArray line = m_output.first(end);
        m_output.remove(0, end + 1);
        return line;
    }

    // Closes its input, which ends it, and gives the rest of its output.
    QByteArray finish()
    {
        if (m_pid <= 0)
            return {};
        ::close(m_in);
        while (readSome()) {
        }
        ::close(m_out);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return std::exchange(m_output, {});
    }

private:
    bool readSome()
    {
        char buffer[65536];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n > 0)
            m_output.append(buffer, n);
        return n > 0;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_output;
};

// The viewers and subscribers of BM_FloodOverTcp and BM_LineRateCpu: this
// program's child with `viewers` viewers of /live, bench_mqtt's with
// `subscribers` subscribers of <topic>/#, each message noted by its frames.
struct Audience
{
    Audience(WebOutput &web, quint16 brokerPort, int viewers, int subscribers)
        : viewers(viewers)
        , subscribers(subscribers)
    {
        if (viewers > 0) {
            viewerChild.start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--viewers"), QString::number(viewers),
                               QString::number(web.listeningPort())});
            waitFor([&] { return web.viewerCount() == viewers; }, 30'000);
        }
        if (subscribers > 0) {
            subscriberChild.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_mqtt"),
                                  {QStringLiteral("--subscribers"), QString::number(subscribers),
                                   QString::number(brokerPort), QStringLiteral("bench/board/#")});
            if (subscriberChild.readLine(60'000).trimmed() != "ready")
                std::abort();
        }
    }

    // Each one's first message that says `frames`, from the children's
    // lines "who frames receivedNs" (0 where none came).
    static std::vector<qint64> firstAt(Child &child, int count, qint64 frames)
    {
        std::vector<qint64> at(size_t(count), 0);
        if (count == 0)
            return at;
        for (const QByteArray &line : child.finish().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[1].toLongLong() != frames)
                continue;
            qint64 &first = at[size_t(std::clamp(f[0].toInt(), 0, count - 1))];
            if (first == 0 || f[2].toLongLong() < first)
                first = f[2].toLongLong();
        }
        return at;
    }

    int viewers;
    int subscribers;
    Child viewerChild;
    Child subscriberChild;
};

// A serial device server on loopback: takes the program's connection, then
// sends `bytes` as fast as the program reads them (its sends wait while the
// kernel's buffers are full) and notes when the last one returned.
class DeviceServer
{
public:
    DeviceServer()
        : m_listener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DeviceServer()
    {
        m_go = true;
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    bool connected() const { return m_connected; }
    void send(std::string bytes)
    {
        m_bytes = std::move(bytes);
        m_go = true;
    }
    qint64 endAt() const { return m_endAt; }

private:
    void run()
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        m_connected = true;
        while (!m_go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (std::size_t at = 0; fd >= 0 && at < m_bytes.size();) {
            const ssize_t n = ::send(fd, m_bytes.data() + at, m_bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += std::size_t(n);
        }
        m_endAt = nowNs();
        // The program reads to the end before the connection goes.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (fd >= 0)
            ::close(fd);
    }

    int m_listener;
    quint16 m_port = 0;
    std::string m_bytes;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_go{false};
    std::atomic<qint64> m_endAt{0};
    std::thread m_thread;
};

// The program with its line on the device server: a port number that
// stands for tcp://127.0.0.1:PORT, the board, and both outputs.
struct TcpProgram
{
    explicit TcpProgram(quint16 devicePort)
        : entry(QStringLiteral("tcp://127.0.0.1:%1").arg(devicePort))
    {
        link.selectPort(1);
        web.setPort(0);
        web.setPerClient(1000);
    }

    QString entry;
    TcpPortAdapter network{[this] { return QStringList{entry}; }};
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{network, decoder};
    WebOutput web{board, [] { return 0; }, [this] { return decoder.inFrame(); }};
    MqttOutput mqtt{board, [] { return 0; }, [this] { return decoder.inFrame(); }};
};

// A flood over TCP: `frames` frames of every cell changing, as fast as the
// program reads them, with both outputs off, or on with `viewers` viewers
// and `subscribers` subscribers of <topic>/#. Measured: the intake (frames
// a second from the first byte to the board's last frame), the peak of
// resident memory over the quiet figure, how long after the device
// server's last send the board shows the last frame, and how long after
// the board every viewer and every subscriber got it.
void BM_FloodOverTcp(benchmark::State &state)
{
    const bool on = state.range(0) != 0;
    const int viewers = on ? int(state.range(1)) : 0;
    const int subscribers = on ? int(state.range(2)) : 0;
    const int frames = int(state.range(3));
    const std::unique_ptr<oxel::testing::MosquittoBroker> broker = on ? startBroker() : nullptr;
    DeviceServer device;
    TcpProgram program(device.port());
    waitFor([&] { return device.connected(); }, 10'000);
    if (on) {
        program.web.setEnabled(true);
        program.mqtt.setSettings(brokerSettings(broker->port()));
        waitFor([&] { return program.mqtt.status().state == MqttStatus::State::Connected; }, 10'000);
    }
    qint64 boardAt = 0;
    Board::ViewerId watch = program.board.addViewer([&] {
        program.board.takeChanges(watch);
        if (boardAt == 0 && program.board.frameCount() == quint64(frames))
            boardAt = nowNs();
    });
    for (auto _ : state) {
        // The device server's bytes are made before the quiet figure: they
        // are the benchmark's, not the program's.
        std::string flood;
        for (int n = 0; n < frames; ++n) {
            const std::vector<char> frame = bench::everyCellFrame(n);
            flood.append(frame.begin(), frame.end());
        }
        const double bytes = double(flood.size());
        Audience audience(program.web, on ? broker->port() : 0, viewers, subscribers);
        QEventLoop calm;
        QTimer::singleShot(1000, &calm, &QEventLoop::quit);
        calm.exec();
        const qint64 quiet = residentKiB();
        PeakResident peak;
        const qint64 startAt = nowNs();
        device.send(std::move(flood));
        waitFor([&] { return boardAt != 0 && device.endAt() != 0; }, 600'000);
        // The viewers' and subscribers' last messages.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        const qint64 peakKiB = peak.stop();
        const double seconds = double(boardAt - startAt) / 1e9;
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["mb_per_s"] = bytes / seconds / 1e6;
        state.counters["peak_mib_over_quiet"] = double(peakKiB - quiet) / 1024;
        state.counters["board_lag_ms"] = double(boardAt - device.endAt()) / 1e6;
        if (!on)
            continue;
        state.counters["superseded"] = double(program.web.server()->messagesSuperseded());
        const auto latest = [&](const std::vector<qint64> &at) {
            if (std::count(at.begin(), at.end(), 0) > 0)
                std::abort(); // one never got the last frame
            return double(*std::max_element(at.begin(), at.end()) - boardAt) / 1e6;
        };
        if (viewers > 0)
            state.counters["viewers_after_board_ms"] =
                latest(Audience::firstAt(audience.viewerChild, viewers, frames));
        if (subscribers > 0)
            state.counters["subscribers_after_board_ms"] =
                latest(Audience::firstAt(audience.subscriberChild, subscribers, frames));
    }
    program.board.removeViewer(watch);
}
BENCHMARK(BM_FloodOverTcp)
    ->ArgNames({"outputs", "viewers", "subscribers", "frames"})
    ->Args({0, 0, 0, 1'000'000})
    ->Args({1, 20, 20, 1'000'000})
    ->Args({0, 0, 0, 1'000'000})
    ->Args({1, 20, 20, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// At the line's pace, byte by byte on a pseudo-terminal: the program's CPU
// (all its threads but the device's writer) per frame, with every output
// off, or on (the web output listening, the broker output connected to a
// mosquitto of the benchmark's own) with `viewers` viewers of /live and
// `subscribers` subscribers of <topic>/#. `clock`: running-clock frames,
// else every cell changing.
void BM_LineRateCpu(benchmark::State &state)
{
    const bool on = state.range(0) != 0;
    const int viewers = on ? int(state.range(1)) : 0;
    const int subscribers = on ? int(state.range(2)) : 0;
    const bool clock = state.range(3) != 0;
    const int seconds = int(state.range(4));
    const std::unique_ptr<oxel::testing::MosquittoBroker> broker = on ? startBroker() : nullptr;
    Pty device;
    Program program(device.slavePath());
    program.web.setEnabled(on);
    MqttOutput mqtt{program.board, [] { return 0; }, [&program] { return program.decoder.inFrame(); }};
    if (on) {
        mqtt.setSettings(brokerSettings(broker->port()));
        waitFor([&] { return mqtt.status().state == MqttStatus::State::Connected; }, 10'000);
    }
    for (auto _ : state) {
        Audience audience(program.web, on ? broker->port() : 0, viewers, subscribers);
        QEventLoop calm;
        QTimer::singleShot(1000, &calm, &QEventLoop::quit);
        calm.exec();
        Wire wire(device, clock);
        const double cpu0 = processCpuSeconds();
        const double gui0 = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        wire.stop();
        const double cpu = processCpuSeconds() - cpu0 - wire.cpuSeconds();
        const double gui = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0;
        const double frames = double(wire.endTimes().size());
        state.counters["frames"] = frames;
        state.counters["cpu_us_per_frame"] = cpu * 1e6 / frames;
        state.counters["gui_us_per_frame"] = gui * 1e6 / frames;
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        Audience::firstAt(audience.viewerChild, audience.viewers, 0);
        Audience::firstAt(audience.subscriberChild, audience.subscribers, 0);
    }
}
BENCHMARK(BM_LineRateCpu)
    ->ArgNames({"outputs", "viewers", "subscribers", "clock", "s"})
    ->Args({0, 0, 0, 1, 10})
    ->Args({1, 0, 0, 1, 10})
    ->Args({1, 1, 1, 1, 10})
    ->Args({1, 20, 20, 1, 10})
    ->Args({0, 0, 0, 0, 10})
    ->Args({1, 20, 20, 0, 10})
    ->Args({0, 0, 0, 1, 10})
    ->Args({1, 20, 20, 1, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor: the same viewers and the same messages, sent by a bare loop on
// a thread of its own (one send per viewer and frame, straight to the
// kernel, nothing else). The frames are ready-made WebSocket text frames of
// `bytes` bytes holding "frames":k, like the program's change messages.
void BM_BareSendFloor(benchmark::State &state)
{
    const int viewers = int(state.range(0));
    const int seconds = int(state.range(1));
    const int bytes = int(state.range(2));
    const int senders = int(state.range(3));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 512) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length))
        std::abort();
    QProcess child;
    std::vector<double> latencies;
    qint64 missing = 0;
    for (auto _ : state) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--raw-viewers"), QString::number(viewers),
                     QString::number(ntohs(address.sin_port))});
        std::vector<int> sockets;
        for (int v = 0; v < viewers; ++v) {
            const int fd = ::accept(listener, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sockets.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A frame's end every 29 bytes at 19200 baud, as the wire sends them.
        std::vector<qint64> ends;
        std::vector<double> cpu(static_cast<size_t>(senders));
        const auto wall0 = Clock::now();
        const auto start = Clock::now();
        const auto period =
            std::chrono::nanoseconds(qint64(bench::everyCellFrame(0).size()) * 10'000'000'000LL / 19200);
        const auto frames = seconds * std::chrono::seconds(1) / period;
        std::vector<std::thread> threads;
        threads.reserve(size_t(senders));
        for (int t = 0; t < senders; ++t) {
            threads.emplace_back([&, t] {
                for (int k = 1; k <= frames; ++k) {
                    std::this_thread::sleep_until(start + k * period);
                    if (t == 0)
                        ends.push_back(nowNs());
                    std::string json = "{\"type\":\"change\",\"frames\":" + std::to_string(k) + ",\"x\":\"";
                    json.resize(size_t(bytes) - 6, 'x');
                    json += "\"}";
                    std::string frame{char(0x81), char(126), char(json.size() >> 8),
                                      char(json.size() & 0xff)};
                    frame += json;
                    for (size_t v = size_t(t); v < sockets.size(); v += size_t(senders))
                        ::send(sockets[v], frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                }
                timespec c{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
                cpu[size_t(t)] = double(c.tv_sec) + double(c.tv_nsec) * 1e-9;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.counters["frames"] = double(ends.size());
        state.counters["cpu_percent_of_core"] = 100 * std::accumulate(cpu.begin(), cpu.end(), 0.0) / wall;
        state.counters["viewers"] = viewers;
        collectArrivals(child, viewers, ends, latencies, missing);
        for (const int fd : sockets)
            ::close(fd);
    }
    ::close(listener);
    reportLatencies(state, latencies, missing);
}

BENCHMARK(BM_BareSendFloor)
    ->ArgNames({"viewers", "s", "bytes", "threads"})
    ->Args({1, 10, 4700, 1})
    ->Args({10, 10, 4700, 1})
    ->Args({100, 10, 4700, 1})
    ->Args({100, 10, 100, 1})
    ->Args({100, 10, 4700, 4})
    // A running clock's change to the viewers of BM_LineRateCpu.
    ->Args({20, 10, 330, 1})
    // The floors of BM_LineRateCpu's rows with every output on: a send to
    // each viewer and one to the broker a frame, the running clock's change
    // and every cell's.
    ->Args({2, 10, 330, 1})
    ->Args({21, 10, 330, 1})
    ->Args({21, 10, 3700, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The child's viewers: plain sockets, `Threads` threads reading them with
// epoll. Each message is stamped when the read that completes it returns.
struct Arrival
{
    int viewer;
    qint64 frames;
    qint64 ns;
};

constexpr int ViewerThreads = 4;

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

// The WebSocket opening handshake, then whatever of the first frames came
// along with the answer.
std::string openLive(int fd, quint16 port)
{
    const std::string request = "GET /live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        std::abort();
    std::string in;
    char buffer[4096];
    while (in.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            std::abort();
        in.append(buffer, size_t(n));
    }
    if (in.compare(0, 12, "HTTP/1.1 101") != 0)
        std::abort();
    return in.substr(in.find("\r\n\r\n") + 4);
}

// Takes every whole frame off the front of `in`; text frames holding
// "frames": are noted, and pings answered as a browser does (the server
// drops a viewer that leaves its ping unanswered).
void takeFrames(int fd, std::string &in, int viewer, qint64 now, std::vector<Arrival> &arrivals)
{
    size_t at = 0;
    for (;;) {
        if (in.size() - at < 2)
            break;
        const auto *b = reinterpret_cast<const unsigned char *>(in.data() + at);
        size_t header = 2;
        quint64 length = b[1] & 0x7f;
        if (length == 126) {
            header = 4;
            if (in.size() - at < header)
                break;
            length = quint64(b[2]) << 8 | b[3];
        } else if (length == 127) {
            header = 10;
            if (in.size() - at < header)
                break;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | b[i];
        }
        if (in.size() - at < header + length)
            break;
        const std::string_view payload(in.data() + at + header, size_t(length));
        const size_t key = payload.find("\"frames\":");
        if ((b[0] & 0x0f) == 1 && key != std::string_view::npos)
            arrivals.push_back({viewer, std::atoll(payload.data() + key + 9), now});
        if ((b[0] & 0x0f) == 9 && length <= 125) {
            // Masked with a zero mask: the payload goes as it is.
            std::string pong = {char(0x8a), char(0x80 | length), 0, 0, 0, 0};
            pong.append(payload);
            (void)::send(fd, pong.data(), pong.size(), MSG_NOSIGNAL);
        }
        at += header + size_t(length);
    }
    in.erase(0, at);
}

// The child: `count` viewers of /live, or with `raw` plain connections that
// take the bare floor's frames; each message's frame count and the time it
// arrived, printed when stdin closes.
int runViewers(int count, quint16 port, bool raw)
{
    std::atomic<bool> stop{false};
    std::vector<std::vector<Arrival>> arrivals(ViewerThreads);
    std::vector<std::thread> threads;
    threads.reserve(ViewerThreads);
    std::atomic<int> connected{0};
    for (int t = 0; t < ViewerThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Arrival> &mine = arrivals[size_t(t)];
            mine.reserve(size_t(count / ViewerThreads + 1) * 2000);
            const int poll = epoll_create1(0);
            std::vector<std::pair<int, std::string>> sockets; // by viewer number
            std::vector<int> numbers;
            for (int v = t; v < count; v += ViewerThreads) {
                const int fd = connectTo(port);
                std::string first = raw ? std::string() : openLive(fd, port);
                takeFrames(fd, first, v, nowNs(), mine);
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u32 = uint32_t(sockets.size());
                epoll_ctl(poll, EPOLL_CTL_ADD, fd, &e);
                sockets.emplace_back(fd, std::move(first));
                numbers.push_back(v);
                ++connected;
            }
            std::vector<char> buffer(256 * 1024);
            epoll_event ready[64];
            while (!stop) {
                const int n = epoll_wait(poll, ready, 64, 100);
                for (int i = 0; i < n; ++i) {
                    auto &[fd, in] = sockets[ready[i].data.u32];
                    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
                    const qint64 now = nowNs();
                    if (got <= 0) {
                        epoll_ctl(poll, EPOLL_CTL_DEL, fd, nullptr);
                        continue;
                    }
                    in.append(buffer.data(), size_t(got));
                    takeFrames(fd, in, numbers[ready[i].data.u32], now, mine);
                }
            }
            for (auto &socket : sockets)
                ::close(socket.first);
            ::close(poll);
        });
    }
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &list : arrivals)
        for (const Arrival &a : list)
            std::printf("%d %lld %lld\n", a.viewer, static_cast<long long>(a.frames),
                        static_cast<long long>(a.ns));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--viewers") == 0)
        return runViewers(std::atoi(argv[2]), quint16(std::atoi(argv[3])), false);
    if (argc == 4 && qstrcmp(argv[1], "--raw-viewers") == 0)
        return runViewers(std::atoi(argv[2]), quint16(std::atoi(argv[3])), true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
