// The web output under the full line rate: 1, 10 and 100 WebSocket viewers
// on loopback receive every frame of a running clock that a pseudo-terminal
// delivers byte by byte. Measured: the time from the device writing a
// frame's end byte to the frame's message at each viewer (median, 99th
// percentile), the program's CPU (all its threads), and its memory per
// viewer.
//
// The viewers run in a child process (this program started with
// --viewers), so their work and memory are not the program's.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/portmap.h"
#include "platform/qserialportadapter.h"
#include "support/pseudoterminal.h"
#include "web/weboutput.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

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

// A four-line frame as a running clock sends it (29 bytes): every cell
// changes from one frame to the next, the most a frame can change.
std::vector<char> clockFrame(int n)
{
    std::vector<char> f{2};
    for (int cell = 0; cell < Board::Cells; ++cell) {
        if (cell % 6 == 2)
            f.push_back(char(159));
        if (cell % 6 == 4)
            f.push_back(char(239));
        f.push_back(char('0' + (n + cell) % 10));
    }
    f.push_back(3);
    return f;
}

// The device: a continuous stream at 19200 baud, every byte written on its
// own when it is due (520.8 us apart). Notes when each end byte went out.
class Wire
{
public:
    explicit Wire(const Pty &device)
        : m_thread([this, &device] { run(device); })
    {
    }
    ~Wire() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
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
            for (const char byte : clockFrame(n)) {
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
    }

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<qint64> m_ends;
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
        web.setEnabled(true);
        if (!link.Label9().isEmpty() || web.state() != WebOutput::State::Running)
            std::abort();
    }

    QSerialPortAdapter serial;
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{serial, decoder};
    WebOutput web{board, [] { return 0; }, [this] { return decoder.InFrame(); }};
};

void waitFor(const std::function<bool()> &done, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!done())
        std::abort();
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
        const auto wall0 = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        wire.stop();
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const std::vector<qint64> ends = wire.endTimes();
        // The last frames' messages still on their way.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();

        state.counters["frames"] = double(ends.size());
        state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
        state.counters["viewers"] = viewers;
        if (viewers == 0)
            continue;
        state.counters["rss_kib_per_viewer"] = double(rss1 - rss0) / viewers;

        child.closeWriteChannel();
        waitFor([&] { return child.state() == QProcess::NotRunning; }, 30'000);
        // Lines "viewer frames receivedNs".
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
        }
        for (const auto &s : seen)
            missing += std::count(s.begin() + 1, s.end(), false);
    }

    if (viewers == 0)
        return;
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        std::abort();
    state.counters["messages"] = double(latencies.size());
    state.counters["missing"] = double(missing);
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[(latencies.size() * 99 + 99) / 100 - 1];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_LiveViewers)
    ->ArgNames({"viewers", "s"})
    ->Args({0, 10})
    ->Args({1, 10})
    ->Args({10, 10})
    ->Args({100, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The child: `count` viewers of /live; each message's frame count and the
// time it arrived, printed when stdin closes.
int runViewers(int count, quint16 port)
{
    struct Arrival
    {
        int viewer;
        qint64 frames;
        qint64 ns;
    };
    std::vector<Arrival> arrivals;
    arrivals.reserve(size_t(count) * 2000);
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int v = 0; v < count; ++v) {
        auto socket = std::make_unique<QWebSocket>();
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [v, &arrivals](const QString &text) {
            const qint64 t = nowNs();
            const qsizetype at = text.indexOf(QLatin1String("\"frames\":"));
            if (at < 0)
                return;
            qsizetype end = at + 9;
            while (end < text.size() && text[end].isDigit())
                ++end;
            arrivals.push_back({v, text.mid(at + 9, end - at - 9).toLongLong(), t});
        });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
        sockets.push_back(std::move(socket));
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    for (const Arrival &a : arrivals)
        std::printf("%d %lld %lld\n", a.viewer, static_cast<long long>(a.frames),
                    static_cast<long long>(a.ns));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--viewers") == 0)
        return runViewers(std::atoi(argv[2]), quint16(std::atoi(argv[3])));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
