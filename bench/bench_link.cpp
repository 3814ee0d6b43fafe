// The serial link through a real pseudo-terminal: how long after the device
// writes a frame's last byte the board holds that frame, and how much CPU
// the GUI thread spends receiving a continuous stream at the full line rate.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/core/mappedport.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/tcpportadapter.h"
#include "record/linerecorder.h"
#include "support/pseudoterminal.h"
#include "wireframes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace oxel;

namespace {

using Pty = oxel::testing::PseudoTerminal;

// The program's link with port 1 on the pseudo-terminal, or on a network
// address ("tcp://..."), through the same port the program builds.
struct Receiver
{
    explicit Receiver(const QString &entry)
        : serial([entry] {
            PortMapping mapping;
            mapping.device = entry;
            mapping.explicitMapping = true;
            return QList<PortMapping>{mapping};
        })
        , entries([entry] { return QStringList{entry}; })
    {
        link.selectPort(1);
        if (!link.statusText().isEmpty())
            std::abort();
    }

    QSerialPortAdapter serial;
    MappedPort::EntryReader entries;
    TcpPortAdapter network{entries};
    MappedPort port{serial, network, entries};
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{port, decoder};
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void reportLatencies(benchmark::State &state, std::vector<double> latencies)
{
    std::sort(latencies.begin(), latencies.end());
    state.counters["frames"] = double(latencies.size());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[(latencies.size() * 99 + 99) / 100 - 1];
    state.counters["max_us"] = latencies.back();
}

// From the device writing a frame's end byte to the decoder having closed
// the frame on the board, through the port and the GUI thread's event loop.
template <typename Device>
void measureFrameLatency(benchmark::State &state, const Device &device, Receiver &receiver)
{
    const int frames = int(state.range(0));
    std::vector<double> latencies;
    latencies.reserve(size_t(frames));

    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < frames; ++i) {
            char body[] = {2, '0', '0', char(159), '0', '0', char(239), '0', '0'};
            body[8] = char('1' + i % 9);
            if (!device.send(body, sizeof body))
                std::abort();
            while (!receiver.decoder.inFrame() || receiver.decoder.cellCursor() != 6)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

            const char end = 3;
            const auto written = std::chrono::steady_clock::now();
            if (!device.send(&end, 1))
                std::abort();
            while (receiver.decoder.inFrame())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto held = std::chrono::steady_clock::now();
            latencies.push_back(std::chrono::duration<double, std::micro>(held - written).count());
        }
    }

    reportLatencies(state, latencies);
}

// Through QSerialPort on the pseudo-terminal.
void BM_FrameLatency(benchmark::State &state)
{
    Pty device;
    Receiver receiver(device.slavePath());
    measureFrameLatency(state, device, receiver);
}
BENCHMARK(BM_FrameLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

int openRawPort(const QString &path)
{
    const int port = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (port < 0)
        std::abort();
    termios raw{};
    tcgetattr(port, &raw);
    cfmakeraw(&raw);
    tcsetattr(port, TCSANOW, &raw);
    return port;
}

// Reads until `count` bytes have come; the bare reader's way of waiting.
void readBytes(int port, int count)
{
    while (count > 0) {
        pollfd p{port, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            std::abort();
        char buffer[64];
        const ssize_t n = ::read(port, buffer, sizeof buffer);
        if (n > 0)
            count -= int(n);
    }
}

// The floor under a latency above: the device's delivery to a bare poll()
// and read() loop on `port`, no Qt, no decoder.
template <typename Device> void measureDeliveryFloor(benchmark::State &state, const Device &device, int port)
{
    const int frames = int(state.range(0));
    std::vector<double> latencies;
    latencies.reserve(size_t(frames));

    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < frames; ++i) {
            const char body[] = {2, '0', '0', char(159), '0', '0', char(239), '0', '0'};
            if (!device.send(body, sizeof body))
                std::abort();
            readBytes(port, int(sizeof body));
            const char end = 3;
            const auto written = std::chrono::steady_clock::now();
            if (!device.send(&end, 1))
                std::abort();
            readBytes(port, 1);
            const auto held = std::chrono::steady_clock::now();
            latencies.push_back(std::chrono::duration<double, std::micro>(held - written).count());
        }
    }
    ::close(port);
    reportLatencies(state, latencies);
}

// The pseudo-terminal's own delivery.
void BM_DeliveryFloorLatency(benchmark::State &state)
{
    Pty device;
    measureDeliveryFloor(state, device, openRawPort(device.slavePath()));
}
BENCHMARK(BM_DeliveryFloorLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A serial device server on loopback: the bytes leave it as the device's
// frames come, one write each, without Nagle's delay.
class TcpDevice
{
public:
    TcpDevice()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
    }
    ~TcpDevice()
    {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listen);
    }
    QString entry() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }

    // Takes the connection that is coming, turning the event loop meanwhile
    // when the program's link makes it.
    void accept(bool turnEventLoop)
    {
        for (int tries = 0; m_client < 0; ++tries) {
            m_client = ::accept(m_listen, nullptr, nullptr);
            if (m_client >= 0)
                break;
            if (tries > 100000)
                std::abort();
            if (turnEventLoop)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const int on = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    bool send(const char *bytes, size_t count) const
    {
        return ::send(m_client, bytes, count, MSG_NOSIGNAL) == ssize_t(count);
    }

private:
    int m_listen = -1;
    int m_client = -1;
    quint16 m_port = 0;
};

// As BM_FrameLatency, over a TCP connection on loopback.
void BM_TcpFrameLatency(benchmark::State &state)
{
    TcpDevice device;
    Receiver receiver(device.entry());
    device.accept(true);
    while (receiver.network.state() != TcpLinkPolicy::State::Connected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    measureFrameLatency(state, device, receiver);
}
BENCHMARK(BM_TcpFrameLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor under it: loopback TCP's own delivery.
void BM_TcpDeliveryFloorLatency(benchmark::State &state)
{
    TcpDevice device;
    const int port = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(device.port());
    if (port < 0 || ::connect(port, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        std::abort();
    device.accept(false);
    measureDeliveryFloor(state, device, port);
}
BENCHMARK(BM_TcpDeliveryFloorLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The device's side of a continuous stream at the full line rate: byte k is
// due 520.8 us after byte k-1. `chunk` bytes are written at once when the
// last of them is due, as a USB adapter hands them over in packets; 1 is
// the worst case, every byte on its own.
template <typename Device> class Wire
{
public:
    Wire(const Device &device, int chunk)
        : m_thread([this, &device, chunk] { run(device, chunk); })
    {
    }
    ~Wire()
    {
        m_stop = true;
        m_thread.join();
    }
    long long sent() const { return m_sent; }

private:
    void run(const Device &device, int chunk)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<char> pending;
        long long k = 0;
        for (int n = 0; !m_stop; ++n) {
            for (char byte : bench::everyCellFrame(n)) {
                pending.push_back(byte);
                ++k;
                if (int(pending.size()) < chunk)
                    continue;
                std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * 10'000'000'000LL / 19200));
                if (!device.send(pending.data(), pending.size()))
                    std::abort();
                m_sent += qint64(pending.size());
                pending.clear();
                if (m_stop)
                    return;
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_sent{0};
    std::thread m_thread;
};

void reportCpu(benchmark::State &state, double cpu, double wall, long long bytes)
{
    state.counters["bytes"] = double(bytes);
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
    state.counters["cpu_us_per_byte"] = bytes > 0 ? cpu * 1e6 / double(bytes) : 0;
}

// The program's GUI thread receiving a stream of `seconds` at the line rate,
// `chunk` bytes at a time: event loop, port, link, decoder.
template <typename Device> void measureLineRateCpu(benchmark::State &state, const Device &device)
{
    const int seconds = int(state.range(0));
    const int chunk = int(state.range(1));
    for (auto _ : state) {
        Wire<Device> wire(device, chunk);
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        reportCpu(state, cpu, wall, wire.sent());
    }
}

// On the pseudo-terminal; with `record` 1 also recording every byte into a file.
void BM_FullLineRateCpu(benchmark::State &state)
{
    Pty device;
    Receiver receiver(device.slavePath());
    const bool record = state.range(2) != 0;
    QTemporaryDir folder;
    LineRecorder recorder;
    if (record) {
        if (!recorder.start(folder.path()))
            std::abort();
        receiver.port.setTap(&recorder);
    }
    measureLineRateCpu(state, device);
}
BENCHMARK(BM_FullLineRateCpu)
    ->ArgNames({"s", "chunk", "record"})
    ->Args({10, 1, 0})
    ->Args({10, 1, 1})
    ->Args({10, 29, 0})
    ->Args({10, 29, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same over loopback TCP, the device server writing `chunk` bytes at a
// time as they are due.
void BM_TcpFullLineRateCpu(benchmark::State &state)
{
    TcpDevice device;
    Receiver receiver(device.entry());
    device.accept(true);
    while (receiver.network.state() != TcpLinkPolicy::State::Connected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    measureLineRateCpu(state, device);
}
BENCHMARK(BM_TcpFullLineRateCpu)
    ->ArgNames({"s", "chunk"})
    ->Args({10, 1})
    ->Args({10, 29})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What recording adds, alone: the tap, formatting each group of bytes into
// the buffer and writing it out in chunks, for `group` bytes arriving
// together (1: every byte on its own, the worst case). A second at the line
// rate is 1920 bytes.
void BM_RecordingCost(benchmark::State &state)
{
    const int group = int(state.range(0));
    QTemporaryDir folder;
    LineRecorder recorder;
    if (!recorder.start(folder.path()))
        std::abort();
    auto arrival = std::chrono::steady_clock::now();
    long long bytes = 0;
    const double cpu0 = threadCpuSeconds();
    for (auto _ : state) {
        arrival += std::chrono::microseconds(521 * group);
        for (int i = 0; i < group; ++i)
            recorder.tapped(arrival, quint8('0' + i % 10));
        bytes += group;
    }
    recorder.stop();
    const double cpu = threadCpuSeconds() - cpu0;
    state.counters["cpu_ns_per_byte"] = cpu * 1e9 / double(bytes);
    state.counters["percent_of_core_at_line_rate"] = 100 * cpu / double(bytes) * 1920;
}
BENCHMARK(BM_RecordingCost)->Arg(1)->Arg(29);

// The floor under the figure above: a bare poll() and read() loop on the same
// stream, no Qt, no decoder. What it costs is the system's price of waking a
// thread once per byte.
void BM_WakeupFloorCpu(benchmark::State &state)
{
    Pty device;
    const int seconds = int(state.range(0));
    const int chunk = int(state.range(1));
    const int port = openRawPort(device.slavePath());

    for (auto _ : state) {
        Wire<Pty> wire(device, chunk);
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        const auto end = wall0 + std::chrono::seconds(seconds);
        long long received = 0;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{port, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(port, buffer, sizeof buffer);
                if (n > 0)
                    received += n;
            }
        }
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        benchmark::DoNotOptimize(received);
        reportCpu(state, cpu, wall, wire.sent());
    }
    ::close(port);
}
BENCHMARK(BM_WakeupFloorCpu)->Args({10, 1})->Args({10, 29})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
