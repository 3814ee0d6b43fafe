// The board through a broker under the full line rate: 1, 100, 1000 and
// 5000 subscribers of <topic>/changes on a loopback mosquitto receive every
// frame where every cell changes, which a pseudo-terminal delivers byte by
// byte. BM_TopicTraffic: what a subscriber of <topic>/# receives per frame
// of a running clock (the bytes of every message the broker forwards live:
// topics, payloads and their MQTT headers).
// Measured: the time from the device writing a frame's end byte to the
// frame's change message at each subscriber (median, 99th percentile), the
// program's CPU (all its threads but the device's writer), and the broker's.
// The program publishes each change once, whatever the number of
// subscribers; the broker does the fanning out. The last cases leave 82 ms
// of silence after each frame (ten frames a second).
//
// The subscribers run in a child process (this program started with
// --subscribers): libmosquitto clients read by four threads with epoll,
// each message stamped as it is handed over, so a slow reader shows as
// latency, not as the program's CPU.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "mqtt/mqttclient.h"
#include "mqtt/mqttoutput.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "support/mosquittobroker.h"
#include "support/pseudoterminal.h"
#include "wireframes.h"

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace oxel;

namespace {

using Pty = oxel::testing::PseudoTerminal;
using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Another process's CPU (user and system) from /proc.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void raiseFileLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The device: a continuous stream at 19200 baud, every byte written when it
// is due. Notes when each end byte went out.
class Wire
{
public:
    // `gapMs` of silence after each frame's end (0: one frame after the
    // other); `clock`: running-clock frames, else every cell changing.
    Wire(const Pty &device, int gapMs, bool clock = false)
        : m_gap(std::chrono::milliseconds(gapMs))
        , m_clock(clock)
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
    double cpuSeconds() const { return m_cpu; }
    std::vector<qint64> endTimes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    void run(const Pty &device)
    {
        auto start = Clock::now();
        long long k = 0;
        for (int n = 0; !m_stop; ++n) {
            if (m_gap.count() > 0 && n > 0) {
                std::this_thread::sleep_for(m_gap);
                start = Clock::now();
                k = 0;
            }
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
    std::chrono::milliseconds m_gap;
    bool m_clock = false;
    std::thread m_thread;
};

struct Program
{
    Program(const QString &device, quint16 brokerPort, const QString &topic)
        : serial([device] {
            PortMapping mapping;
            mapping.device = device;
            mapping.explicitMapping = true;
            return QList<PortMapping>{mapping};
        })
    {
        link.selectPort(1);
        MqttSettings s;
        s.enabled = true;
        s.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort);
        s.topic = topic;
        s.clientId = QStringLiteral("bench-program");
        mqtt.setSettings(s);
    }

    QSerialPortAdapter serial;
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{serial, decoder};
    MqttOutput mqtt{board, [] { return 0; }, [this] { return decoder.inFrame(); }};
};

void waitFor(const std::function<bool()> &done, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!done())
        std::abort();
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> &v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[(v.size() * size_t(p) + 99) / 100 - 1];
}

// `edges` brokers bridged to the one the program publishes to, each taking
// the change topic in and serving its share of the subscribers (0: all of
// them on the program's broker).
// With `everything` the subscribers take <topic>/# and the frames are a
// running clock's.
void subscribersCase(benchmark::State &state, int subscribers, int seconds, int gapMs, int edges,
                     bool noDelay = false, bool everything = false)
{
    raiseFileLimit();
    // One broker alone gets deep queues (it falls behind at 1000); past
    // one broker every broker runs the configuration of the guide as it
    // stands: nothing but the bridge (and the option under test).
    QString queues =
        edges ? QString() : QStringLiteral("max_queued_messages 100000\nmax_inflight_messages 0\n");
    // mosquitto leaves Nagle's algorithm on for its clients' sockets unless
    // told otherwise.
    if (noDelay)
        queues += QStringLiteral("set_tcp_nodelay true\n");
    oxel::testing::MosquittoBroker broker({false, {}, queues});
    if (!broker.start())
        std::abort();
    const QString topic = QStringLiteral("bench/board");
    std::vector<std::unique_ptr<oxel::testing::MosquittoBroker>> edgeBrokers;
    QStringList ports;
    for (int e = 0; e < edges; ++e) {
        // Each bridge under a name of its own: the venue broker would take
        // two connections of one client id for one and drop the first.
        const QString bridge = QStringLiteral("connection from-venue-edge%1\naddress 127.0.0.1:%2\n"
                                              "topic %3/# in 1\nrestart_timeout 1\n")
                                   .arg(e + 1)
                                   .arg(broker.port())
                                   .arg(topic);
        auto edge = std::make_unique<oxel::testing::MosquittoBroker>(
            oxel::testing::MosquittoBroker::Options{false, {}, queues + bridge});
        if (!edge->start())
            std::abort();
        ports.append(QString::number(edge->port()));
        edgeBrokers.push_back(std::move(edge));
    }
    if (edges == 0)
        ports.append(QString::number(broker.port()));
    Pty device;
    Program program(device.slavePath(), broker.port(), topic);
    waitFor([&] { return program.mqtt.status().state == MqttStatus::State::Connected; }, 10'000);

    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--subscribers"), QString::number(subscribers),
                     ports.join(QLatin1Char(',')),
                     topic + (everything ? QStringLiteral("/#") : QStringLiteral("/changes"))});
        waitFor([&] { return child.canReadLine(); }, 120'000);
        if (child.readLine().trimmed() != "ready")
            std::abort();
        // Time for the bridges to come up as well.
        pause(edges ? 3000 : 1000);

        const auto edgeCpu = [&] {
            std::vector<double> cpu;
            cpu.reserve(edgeBrokers.size());
            for (const auto &edge : edgeBrokers)
                cpu.push_back(cpuSecondsOf(edge->processId()));
            return cpu;
        };
        const quint64 published0 = program.mqtt.client()->counters().published;
        Wire wire(device, gapMs, everything);
        const double cpu0 = processCpuSeconds();
        const double brokerCpu0 = cpuSecondsOf(broker.processId());
        const std::vector<double> edgeCpu0 = edgeCpu();
        const auto wall0 = Clock::now();
        pause(seconds * 1000);
        wire.stop();
        const double cpu = processCpuSeconds() - cpu0 - wire.cpuSeconds();
        const double brokerCpu = cpuSecondsOf(broker.processId()) - brokerCpu0;
        const std::vector<double> edgeCpu1 = edgeCpu();
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const std::vector<qint64> ends = wire.endTimes();
        pause(1000);

        child.closeWriteChannel();
        waitFor([&] { return child.state() == QProcess::NotRunning; }, 60'000);
        std::vector<double> latencies;
        std::vector<std::vector<bool>> seen(size_t(subscribers), std::vector<bool>(ends.size() + 1));
        double liveBytes = 0;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 2 && f[0] == "bytes")
                liveBytes = f[1].toDouble();
            if (f.size() != 3)
                continue;
            const int s = f[0].toInt();
            const qint64 frame = f[1].toLongLong();
            if (frame < 1 || frame > qint64(ends.size()) || s < 0 || s >= subscribers)
                continue;
            seen[size_t(s)][size_t(frame)] = true;
            latencies.push_back(double(f[2].toLongLong() - ends[size_t(frame - 1)]) / 1e6);
        }
        qint64 missing = 0;
        for (const auto &s : seen)
            missing += std::count(s.begin() + 1, s.end(), false);
        state.counters["subscribers"] = subscribers;
        state.counters["frames"] = double(ends.size());
        state.counters["published"] = double(program.mqtt.client()->counters().published - published0);
        state.counters["program_cpu_percent"] = 100 * cpu / wall;
        state.counters["broker_cpu_percent"] = 100 * brokerCpu / wall;
        if (edges) {
            double busiest = 0;
            for (size_t e = 0; e < edgeCpu1.size(); ++e)
                busiest = std::max(busiest, edgeCpu1[e] - edgeCpu0[e]);
            state.counters["busiest_edge_cpu_percent"] = 100 * busiest / wall;
        }
        state.counters["messages"] = double(latencies.size());
        state.counters["missing"] = double(missing);
        state.counters["bytes_per_frame"] =
            liveBytes / subscribers / std::max<double>(1, double(ends.size()));
        state.counters["median_ms"] = percentile(latencies, 50);
        state.counters["p99_ms"] = percentile(latencies, 99);
        state.counters["max_ms"] = latencies.empty() ? -1 : latencies.back();
    }
}

void BM_Subscribers(benchmark::State &state)
{
    subscribersCase(state, int(state.range(0)), int(state.range(1)), int(state.range(2)), 0);
}
BENCHMARK(BM_Subscribers)
    ->ArgNames({"subscribers", "s", "gap_ms"})
    ->Args({1, 10, 0})
    ->Args({100, 10, 0})
    ->Args({1000, 10, 0})
    ->Args({5000, 10, 0})
    // Ten frames a second: the broker's fan-out no longer fills a core.
    ->Args({1000, 10, 82})
    ->Args({5000, 10, 82})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A subscriber of everything under the topic, at the line rate of a running
// clock: what the broker sends it per frame, beside the frame's change
// message alone (BM_Subscribers' figure for <topic>/changes).
void BM_TopicTraffic(benchmark::State &state)
{
    subscribersCase(state, int(state.range(0)), int(state.range(1)), 0, 0, false, true);
}
BENCHMARK(BM_TopicTraffic)
    ->ArgNames({"subscribers", "s"})
    ->Args({1, 10})
    ->Args({20, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Past one broker: the program publishes to a venue broker, and edge
// brokers bridged to it serve the subscribers, each its share, each on a
// core of its own.
void BM_BridgedSubscribers(benchmark::State &state)
{
    subscribersCase(state, int(state.range(0)), int(state.range(1)), 0, int(state.range(2)),
                    state.range(3) != 0);
}
BENCHMARK(BM_BridgedSubscribers)
    ->ArgNames({"subscribers", "s", "edges", "nodelay"})
    ->Args({1000, 10, 4, 0})
    ->Args({1000, 10, 4, 1})
    ->Args({1000, 10, 8, 0})
    ->Args({5000, 10, 8, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The child: `count` subscribers of `topic`, spread over the brokers'
// ports, "ready" once all have their subscription, then until standard
// input closes; then one line "subscriber frames receivedNs" per message.
int runSubscribers(int count, const std::vector<quint16> &ports, const char *topic)
{
    raiseFileLimit();
    mosquitto_lib_init();
    struct Got
    {
        int subscriber;
        qint64 frames;
        qint64 ns;
    };
    struct Subscriber
    {
        mosquitto *client = nullptr;
        int index = 0;
        std::vector<Got> *got = nullptr;
        std::atomic<int> *subscribed = nullptr;
        // What came live (not as a retained message at the subscription):
        // topic, payload and the PUBLISH packet's fixed header and topic length.
        long long liveBytes = 0;
    };
    constexpr int Threads = 4;
    std::vector<std::vector<Got>> got(Threads);
    std::vector<Subscriber> subs(static_cast<size_t>(count));
    std::atomic<int> subscribed{0};
    for (int i = 0; i < count; ++i) {
        Subscriber &s = subs[size_t(i)];
        s.index = i;
        s.got = &got[size_t(i % Threads)];
        s.subscribed = &subscribed;
        s.client = mosquitto_new(nullptr, true, &s);
        mosquitto_subscribe_callback_set(s.client, [](mosquitto *, void *self, int, int, const int *) {
            ++*static_cast<Subscriber *>(self)->subscribed;
        });
        mosquitto_message_callback_set(s.client, [](mosquitto *, void *self, const mosquitto_message *m) {
            const qint64 t = nowNs();
            auto *sub = static_cast<Subscriber *>(self);
            if (!m->retain) {
                const auto body = 2 + static_cast<long long>(std::strlen(m->topic)) + m->payloadlen;
                sub->liveBytes += body + 1 + (body < 128 ? 1 : body < 16384 ? 2 : 3);
            }
            const std::string_view payload(static_cast<const char *>(m->payload), size_t(m->payloadlen));
            const size_t at = payload.find("\"frames\":");
            if (at != std::string_view::npos)
                sub->got->push_back({sub->index, std::atoll(payload.data() + at + 9), t});
        });
        if (mosquitto_connect(s.client, "127.0.0.1", ports[size_t(i) % ports.size()], 600) !=
            MOSQ_ERR_SUCCESS)
            std::abort();
        mosquitto_subscribe(s.client, nullptr, topic, 0);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.reserve(Threads);
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const int poller = epoll_create1(0);
            std::vector<Subscriber *> mine;
            for (size_t i = size_t(t); i < subs.size(); i += Threads) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.ptr = &subs[i];
                epoll_ctl(poller, EPOLL_CTL_ADD, mosquitto_socket(subs[i].client), &e);
                mine.push_back(&subs[i]);
            }
            // CONNECT and SUBSCRIBE are written already; the first reads
            // bring CONNACK and SUBACK, then the messages.
            std::vector<epoll_event> events(256);
            while (!stop) {
                const int n = epoll_wait(poller, events.data(), int(events.size()), 100);
                for (int i = 0; i < n; ++i) {
                    auto *s = static_cast<Subscriber *>(events[size_t(i)].data.ptr);
                    mosquitto_loop_read(s->client, 1);
                }
            }
            ::close(poller);
        });
    }
    while (subscribed < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::cout << "ready\n" << std::flush;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &list : got)
        for (const Got &g : list)
            std::printf("%d %lld %lld\n", g.subscriber, static_cast<long long>(g.frames),
                        static_cast<long long>(g.ns));
    long long liveBytes = 0;
    for (const Subscriber &s : subs)
        liveBytes += s.liveBytes;
    std::printf("bytes %lld\n", liveBytes);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--subscribers") == 0) {
        std::vector<quint16> ports;
        for (const QByteArray &port : QByteArray(argv[3]).split(','))
            ports.push_back(quint16(port.toUInt()));
        return runSubscribers(std::atoi(argv[2]), ports, argv[4]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
