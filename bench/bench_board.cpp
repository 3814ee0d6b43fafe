// CPU cost of one scoreboard frame: from bytes to an up-to-date board, and
// the repaint of the display window that follows. The window is 1920x1080 on
// Qt's offscreen platform unless OXEL_BENCH_SCREEN=WxH says otherwise; with
// QT_QPA_PLATFORM=xcb it covers the X server's screen and pays for the
// transfer of its pixels to the server too; the server's own CPU time is
// reported beside the program's (`server_us`, and `total_us` for both).

#include "board/board.h"
#include "board/displaywindow.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "monitor/monitorwindow.h"
#include "platform/core/mappedport.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/tcpportadapter.h"
#include "platform/seams/bytesource.h"
#include "support/pseudoterminal.h"
#include "xserver.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

using namespace oxel;

namespace {

class FrameSource : public ByteSource
{
public:
    QByteArray bytes;
    qsizetype pos = 0;

    void load(const QByteArray &frame)
    {
        bytes = frame;
        pos = 0;
    }
    qint64 bytesWaiting() override { return bytes.size() - pos; }
    int readByte() override { return quint8(bytes[pos++]); }
};

// Four lines of six digits (running times, 24 characters), each line with
// a colon and a point. With `shifted` the separators stand one character
// further left, so alternating frames realign every line.
QByteArray frame(int n, bool shifted)
{
    QByteArray out(1, char(2));
    for (int line = 0; line < 4; ++line) {
        for (int j = 0; j < 6; ++j) {
            if (j == (shifted ? 1 : 2))
                out.append(char(159));
            if (j == (shifted ? 3 : 4))
                out.append(char(239));
            out.append(char('0' + (n + line + j) % 10));
        }
    }
    out.append(char(3));
    return out;
}

// A running clock on line 1 ("0:12.34" counting hundredths, one a frame)
// over three lines of results that stay: what a race looks like on the
// wire. Most frames change one digit, every tenth two, and so on.
QByteArray clockFrame(int hundredths)
{
    const int h = hundredths % 100;
    const int s = hundredths / 100 % 60;
    const int m = hundredths / 6000 % 10;
    const char clock[6] = {
        ' ', char('0' + m), char('0' + s / 10), char('0' + s % 10), char('0' + h / 10), char('0' + h % 10)};
    const char *results[3] = {" 1  4 ", " 2  7 ", " 3  1 "};
    QByteArray out(1, char(2));
    for (int line = 0; line < 4; ++line) {
        for (int j = 0; j < 6; ++j) {
            if (line == 0 && j == 2)
                out.append(char(159));
            if (line == 0 && j == 4)
                out.append(char(239));
            out.append(line == 0 ? clock[j] : results[line - 1][j]);
        }
    }
    out.append(char(3));
    return out;
}

// Four full-width lines, packed, on a screen `width` pixels wide at 15
// twips a pixel (1920: digits of 120 points, about 160 pixels tall).
void compose(Board &board, int width = 1920)
{
    const double f = width / 1920.0;
    auto t = [f](int twips) { return int(std::lround(twips * f / 15)) * 15; };
    board.clearTexts();
    for (int k = 0; k < Board::Lines; ++k) {
        board.setVisible(panelId(k), true);
        board.setLeft(panelId(k), t(900));
        board.setTop(panelId(k), t(300 + 3600 * k));
        board.setWidth(panelId(k), t(27000));
        board.setHeight(panelId(k), t(3300));
    }
    for (int i = 0; i < Board::Cells; ++i) {
        board.setWidth(cellId(i), t(4200));
        board.setHeight(cellId(i), t(3150));
        board.setFontSize(cellId(i), 120 * f);
        board.setWidth(separatorId(i), t(600));
        board.setHeight(separatorId(i), t(3000));
        board.setFontSize(separatorId(i), 110 * f);
        const int left = t(27000) - t(4200) * (6 - i % 6);
        board.setLeft(cellId(i), left);
        board.setLeft(separatorId(i), left + t(4200) - t(600));
    }
    board.setLeft(footerId(), t(7200));
    board.setTop(footerId(), t(15000));
    board.setWidth(footerId(), t(14400));
    board.setHeight(footerId(), t(1080));
    board.setFontSize(footerId(), 40 * f);
}

// Unchanged: the same clock frame again and again, so nothing is painted
// after the first: what the loop around the decoder costs on its own.
enum class Frames { DigitsOnly, Realigning, RunningClock, Unchanged };

std::vector<QByteArray> frames(Frames kind)
{
    std::vector<QByteArray> out;
    if (kind == Frames::Unchanged)
        return {clockFrame(1234)};
    if (kind == Frames::RunningClock) {
        for (int n = 0; n < 6000; ++n)
            out.push_back(clockFrame(1234 + n));
        return out;
    }
    for (int n = 0; n < 20; ++n)
        out.push_back(frame(n, kind == Frames::Realigning && n % 2));
    return out;
}

void decode(benchmark::State &state, bool realign)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    compose(board);
    FrameSource source;
    const auto input = frames(realign ? Frames::Realigning : Frames::DigitsOnly);
    const Board::ViewerId viewer = board.addViewer({});
    size_t n = 0;
    for (auto _ : state) {
        source.load(input[n++ % input.size()]);
        decoder.drain(source);
        benchmark::DoNotOptimize(board.takeChanges(viewer));
    }
    state.SetLabel(QByteArray::number(input[0].size()).append(" bytes a frame").toStdString());
}

void BM_DecodeFrameRealigning(benchmark::State &state)
{
    decode(state, true);
}
void BM_DecodeFrameDigitsOnly(benchmark::State &state)
{
    decode(state, false);
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time of the program and of its X server over a benchmark's loop,
// per iteration; the server is waited for at the start and at the end, so
// the work of the frames, and only theirs, is in.
class CpuShares
{
public:
    CpuShares()
    {
        m_server.sync();
        m_server0 = m_server.cpuSeconds();
        m_program0 = processCpuSeconds();
    }
    // `program`: the program's CPU seconds to count, when not all of the loop's.
    void report(benchmark::State &state, std::optional<double> program = std::nullopt)
    {
        m_server.sync();
        const double n = double(state.iterations());
        if (!program)
            program = processCpuSeconds() - m_program0;
        if (!m_server.ok() || m_server0 < 0)
            return;
        const double server = m_server.cpuSeconds() - m_server0;
        state.counters["server_us"] = benchmark::Counter(server * 1e6 / n);
        state.counters["total_us"] = benchmark::Counter((server + *program) * 1e6 / n);
    }

private:
    bench::XServer m_server;
    double m_server0 = -1;
    double m_program0 = 0;
};

// The display window, told by the decoder when a frame is open where this
// build's window takes it (the same benchmark source builds the earlier
// program, whose window paints every change at once).
using OpenFrame = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
template <typename Window = DisplayWindow, typename Decoder>
std::unique_ptr<Window> displayWindow(Board &board, Decoder &decoder)
{
    if constexpr (std::is_constructible_v<Window, Board &, OpenFrame>) {
        return std::make_unique<Window>(board,
                                        OpenFrame([&decoder] { return decoder.lastByteOfOpenFrame(); }));
    } else {
        (void)decoder;
        return std::make_unique<Window>(board);
    }
}

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Bytes to pixels: the frame, the queued board flush and the repaint of
// what changed into the window's backing store.
void decodeAndRepaint(benchmark::State &state, Frames kind)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    DisplayWindow form(board);
    compose(board, form.width());
    board.setVisible(windowId(), true);
    form.flushChanges();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the display window was never shown");
        return;
    }
    QCoreApplication::processEvents();
    PaintCounter counter;
    form.installEventFilter(&counter);

    FrameSource source;
    const auto input = frames(kind);
    size_t n = 0;
    CpuShares cpu;
    for (auto _ : state) {
        source.load(input[n++ % input.size()]);
        decoder.drain(source);
        QCoreApplication::sendPostedEvents(); // the queued flush
        QCoreApplication::processEvents();    // the repaint it asked for
    }
    cpu.report(state);
    state.counters["paints/frame"] = benchmark::Counter(double(counter.paints) / double(state.iterations()));
    state.SetLabel(QStringLiteral("%1x%2").arg(form.width()).arg(form.height()).toStdString());
    board.setVisible(windowId(), false);
    form.flushChanges();
}

void BM_DecodeAndRepaintRealigning(benchmark::State &state)
{
    decodeAndRepaint(state, Frames::Realigning);
}
void BM_DecodeAndRepaintDigitsOnly(benchmark::State &state)
{
    decodeAndRepaint(state, Frames::DigitsOnly);
}
void BM_DecodeAndRepaintRunningClock(benchmark::State &state)
{
    decodeAndRepaint(state, Frames::RunningClock);
}

// Frames at the wire's pace (one every 13.5 ms), every digit changing, with
// the operator's monitor window open beside the display or not: the monitor
// paints from its own timer, so its cost falls on some frames and not on
// others, and the mean per frame is what the pair costs. The waits between
// frames are not timed; timers that fell due in them run in the timed part.
void BM_DecodeAndRepaintAtWirePace(benchmark::State &state)
{
    const bool withMonitor = state.range(0) != 0;
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    DisplayWindow form(board);
    compose(board, form.width());
    board.setVisible(windowId(), true);
    form.flushChanges();
    std::unique_ptr<MonitorWindow> monitor;
    if (withMonitor) {
        monitor = std::make_unique<MonitorWindow>(board);
        monitor->show();
    }
    if (!QTest::qWaitForWindowExposed(&form) || (monitor && !QTest::qWaitForWindowExposed(monitor.get()))) {
        state.SkipWithError("the windows were never shown");
        return;
    }
    QCoreApplication::processEvents();

    FrameSource source;
    const auto input = frames(Frames::DigitsOnly);
    size_t n = 0;
    CpuShares cpu;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        next += std::chrono::microseconds(13500);
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
        source.load(input[n++ % input.size()]);
        decoder.drain(source);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    cpu.report(state);
    state.SetLabel(QStringLiteral("%1x%2").arg(form.width()).arg(form.height()).toStdString());
    board.setVisible(windowId(), false);
    form.flushChanges();
}

// The device's own pace: 19200 baud, ten bits a byte.
constexpr std::chrono::nanoseconds ByteTime{10'000'000'000LL / 19200};

// Frames at the line's pace, on a shown window. With `byte` each byte is
// handed to the decoder in an event of its own, one every 0.52 ms, as a
// UART delivers them; else a frame comes at once, when its last byte is due.
// `digits`: 0 a running clock, 1 every digit changing, 2 the same frame
// again (nothing to paint: the floor of the loop and the decoder).
// `program_us` is the program's CPU while it handles the bytes and what its
// event loop runs after them (the waits between bytes are the benchmark's,
// and the wake-up from each is counted apart in `program_waking_us`);
// `server_us` the X server's over the whole run; `total_us` the whole
// process (every thread, the wake-ups too) and the server together, per
// frame. BM_BytePacedWholeCost has the same on a real port, beside its floor.
void BM_FramesAtLinePace(benchmark::State &state)
{
    const Frames kind =
        std::array{Frames::RunningClock, Frames::DigitsOnly, Frames::Unchanged}[size_t(state.range(0))];
    const bool byByte = state.range(1) != 0;
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    const std::unique_ptr<DisplayWindow> form = displayWindow(board, decoder);
    compose(board, form->width());
    board.setVisible(windowId(), true);
    form->flushChanges();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        state.SkipWithError("the display window was never shown");
        return;
    }
    QCoreApplication::processEvents();

    FrameSource source;
    const auto input = frames(kind);
    size_t n = 0;
    double handling = 0;
    CpuShares cpu;
    const double all0 = processCpuSeconds();
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QByteArray &bytes = input[n++ % input.size()];
        const qsizetype step = byByte ? 1 : bytes.size();
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            due += ByteTime * step;
            std::this_thread::sleep_until(due);
            const double t0 = processCpuSeconds();
            source.load(bytes.mid(at, step));
            decoder.drain(source);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            handling += processCpuSeconds() - t0;
        }
    }
    const double all = processCpuSeconds() - all0;
    const double frameCount = double(state.iterations());
    state.counters["program_us"] = benchmark::Counter(handling * 1e6 / frameCount);
    state.counters["program_waking_us"] = benchmark::Counter((all - handling) * 1e6 / frameCount);
    cpu.report(state);
    state.SetLabel(QStringLiteral("%1x%2").arg(form->width()).arg(form->height()).toStdString());
    board.setVisible(windowId(), false);
    form->flushChanges();
}

// From the device writing a frame's end byte to the frame's new digit on the
// X server's screen: through a real pseudo-terminal, QSerialPort, the link,
// the decoder and the display window, as in the program. Running-clock
// frames; the hundredths (line 1, cell 5) change in every one. With `byte`
// the frame's bytes come one every 0.52 ms, else all in one write. The
// device's thread writes and then reads the digit's rows back until they
// change (each read is a round trip to the server, which sets the figures'
// grain); `late` counts byte-paced frames whose digit was on the screen
// before their end byte was written (painted as its own byte came).
void BM_EndByteToScreen(benchmark::State &state)
{
    const bool byByte = state.range(0) != 0;
    const int frameTotal = int(state.range(1));
    oxel::testing::PseudoTerminal device;
    QSerialPortAdapter serial([&device] {
        PortMapping mapping;
        mapping.device = device.slavePath();
        mapping.explicitMapping = true;
        return QList<PortMapping>{mapping};
    });
    const MappedPort::EntryReader entries = [&device] { return QStringList{device.slavePath()}; };
    TcpPortAdapter network{entries};
    MappedPort port{serial, network, entries};
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    SerialLink link(port, decoder);
    link.selectPort(1);
    const std::unique_ptr<DisplayWindow> form = displayWindow(board, decoder);
    compose(board, form->width());
    board.setVisible(windowId(), true);
    form->flushChanges();
    if (!link.statusText().isEmpty() || !QTest::qWaitForWindowExposed(form.get())) {
        state.SkipWithError("the port or the display window did not open");
        return;
    }
    QTest::qWait(100);
    const bench::ScreenProbe probe(quint32(form->winId()), form->elementRect(cellId(5)));
    if (!probe.ok()) {
        state.SkipWithError("no second X connection");
        return;
    }

    std::vector<double> latencies;
    std::atomic<int> late{0};
    std::atomic<int> missed{0};
    for (auto _ : state) {
        latencies.clear();
        QEventLoop loop;
        std::thread writer([&] {
            for (int n = 0; n < frameTotal; ++n) {
                const QByteArray frame = clockFrame(1234 + n);
                const QByteArray before = probe.rows();
                qsizetype at = 0;
                if (byByte) {
                    auto due = std::chrono::steady_clock::now();
                    for (; at + 1 < frame.size(); ++at) {
                        device.send(frame.constData() + at, 1);
                        due += ByteTime;
                        std::this_thread::sleep_until(due);
                    }
                    if (probe.rows() != before)
                        ++late;
                }
                const auto written = std::chrono::steady_clock::now();
                device.send(frame.constData() + at, size_t(frame.size() - at));
                while (probe.rows() == before) {
                    if (std::chrono::steady_clock::now() - written > std::chrono::seconds(1)) {
                        ++missed;
                        break;
                    }
                }
                const auto shown = std::chrono::steady_clock::now();
                latencies.push_back(std::chrono::duration<double, std::micro>(shown - written).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        writer.join();
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["frames"] = double(latencies.size());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[(latencies.size() * 99 + 99) / 100 - 1];
    state.counters["max_us"] = latencies.back();
    state.counters["late"] = late.load();
    state.counters["missed"] = missed.load();
    state.SetLabel(QStringLiteral("%1x%2").arg(form->width()).arg(form->height()).toStdString());
    board.setVisible(windowId(), false);
    form->flushChanges();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Which cells and separators a frame changes against the one before it, as
// the device's bytes say (cells in order, a separator code before its cell).
std::vector<ElementId> changedBy(const QByteArray &frame, const QByteArray &before)
{
    const auto cells = [](const QByteArray &bytes) {
        std::array<std::pair<char, char>, Board::Cells> out{};
        size_t i = 0;
        char separator = 0;
        for (qsizetype at = 1; at + 1 < bytes.size() && i < out.size(); ++at) {
            const auto byte = quint8(bytes[at]);
            if (byte == FrameDecoder::PointCode || byte == FrameDecoder::ColonCode) {
                separator = char(byte);
                continue;
            }
            out[i++] = {char(byte), separator};
            separator = 0;
        }
        return out;
    };
    const auto now = cells(frame);
    const auto then = cells(before);
    std::vector<ElementId> changed;
    for (int i = 0; i < Board::Cells; ++i) {
        if (now[size_t(i)].first != then[size_t(i)].first)
            changed.push_back(cellId(i));
        if (now[size_t(i)].second != then[size_t(i)].second)
            changed.push_back(separatorId(i));
    }
    return changed;
}

// The X server's copy of given rectangles of a window from a pixmap of its
// own: what showing the changed pixels costs the server at the least.
class ServerCopy
{
public:
    explicit ServerCopy(quint32 window)
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_window(window)
    {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return;
        m_pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, geometry->depth, m_pixmap, window, geometry->width, geometry->height);
        m_gc = xcb_generate_id(m_connection);
        const quint32 grey = 0x404040;
        xcb_create_gc(m_connection, m_gc, m_pixmap, XCB_GC_FOREGROUND, &grey);
        const xcb_rectangle_t all{0, 0, geometry->width, geometry->height};
        xcb_poly_fill_rectangle(m_connection, m_pixmap, m_gc, 1, &all);
        std::free(geometry);
        sync();
    }
    ~ServerCopy()
    {
        if (m_pixmap)
            xcb_free_pixmap(m_connection, m_pixmap);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection) && m_pixmap != 0; }

    void copy(const std::vector<QRect> &areas)
    {
        for (const QRect &r : areas) {
            xcb_copy_area(m_connection, m_pixmap, m_window, m_gc, std::int16_t(r.x()), std::int16_t(r.y()),
                          std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                          std::uint16_t(r.height()));
        }
        xcb_flush(m_connection);
    }
    void sync() const
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
    quint32 m_window;
    xcb_pixmap_t m_pixmap = 0;
    xcb_gcontext_t m_gc = 0;
};

// The whole cost of byte-paced frames beside its floor, in one run: the
// device writes frames one byte every 0.52 ms into a real pseudo-terminal,
// and the program reads them as it does (QSerialPort, the link, the decoder,
// the display window on the X server). `program_us` is the whole process's
// CPU over the run, every thread and every wake-up, less the device's own
// writing thread; `server_us` the X server's; `total_us` both, per frame.
// Then the floor, on the same line at the same pace: `reader_us`, a bare
// reader process that wakes at every byte and does nothing
// (oxel-bare-reader), and `copy_us`, the X server copying the very cells
// each frame changes from a pixmap into the window; `floor_us` both, and
// `ratio` = total_us / floor_us; `program_ratio` = program_us / reader_us,
// the program's side alone. `wakes` counts the port's reports per frame.
// The copy floor copies whole cell rectangles, which costs the server more
// than the program's own requests (fills, and copies of the glyphs' boxes).
void BM_BytePacedWholeCost(benchmark::State &state)
{
    const Frames kind = std::array{Frames::RunningClock, Frames::DigitsOnly}[size_t(state.range(0))];
    const int frameTotal = int(state.range(1));
    bench::XServer server;
    oxel::testing::PseudoTerminal device;
    QSerialPortAdapter serial([&device] {
        PortMapping mapping;
        mapping.device = device.slavePath();
        mapping.explicitMapping = true;
        return QList<PortMapping>{mapping};
    });
    const MappedPort::EntryReader entries = [&device] { return QStringList{device.slavePath()}; };
    TcpPortAdapter network{entries};
    MappedPort port{serial, network, entries};
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    SerialLink link(port, decoder);
    link.selectPort(1);
    const std::unique_ptr<DisplayWindow> form = displayWindow(board, decoder);
    compose(board, form->width());
    board.setVisible(windowId(), true);
    form->flushChanges();
    if (!server.ok() || !link.statusText().isEmpty() || !QTest::qWaitForWindowExposed(form.get())) {
        state.SkipWithError("needs the X server (QT_QPA_PLATFORM=xcb), the port and a shown window");
        return;
    }
    ServerCopy copier(quint32(form->winId()));
    if (!copier.ok()) {
        state.SkipWithError("no second X connection");
        return;
    }
    int wakes = 0;
    const auto listener = port.addEventListener(
        [&wakes](SerialPortSeam::Event e) { wakes += e == SerialPortSeam::Event::Received; });
    const auto input = frames(kind);
    // A frame before the run, so the first one timed changes only what the others do.
    device.send(input.back());
    QTest::qWait(100);

    double program = 0, serverCpu = 0, reader = 0, copy = 0;
    for (auto _ : state) {
        // The program.
        wakes = 0;
        server.sync();
        const double server0 = server.cpuSeconds();
        const double process0 = processCpuSeconds();
        double writing = 0;
        QEventLoop loop;
        std::thread writer([&] {
            const double t0 = threadCpuSeconds();
            auto due = std::chrono::steady_clock::now();
            for (int n = 0; n < frameTotal; ++n) {
                const QByteArray &frame = input[size_t(n) % input.size()];
                for (const char byte : frame) {
                    due += ByteTime;
                    std::this_thread::sleep_until(due);
                    device.send(&byte, 1);
                }
            }
            writing = threadCpuSeconds() - t0;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        writer.join();
        QTest::qWait(50); // the last frame's paint
        server.sync();
        program += processCpuSeconds() - process0 - writing;
        serverCpu += server.cpuSeconds() - server0;

        // The floor: a bare reader on a line of its own, and the server's copy
        // of the cells each frame changes, at each frame's end.
        oxel::testing::PseudoTerminal line;
        qint64 bytes = 0;
        for (int n = 0; n < frameTotal; ++n)
            bytes += input[size_t(n) % input.size()].size();
        QProcess bare;
        bare.start(QStringLiteral(OXEL_BARE_READER), {line.slavePath(), QString::number(bytes)});
        if (!bare.waitForStarted() || !bare.waitForReadyRead(5000)) {
            state.SkipWithError("the bare reader did not start");
            return;
        }
        std::vector<std::vector<QRect>> areas;
        for (int n = 0; n < frameTotal; ++n) {
            std::vector<QRect> rects;
            const QByteArray &before = input[size_t(n + int(input.size()) - 1) % input.size()];
            for (const ElementId id : changedBy(input[size_t(n) % input.size()], before))
                rects.push_back(form->elementRect(id));
            areas.push_back(std::move(rects));
        }
        copier.sync();
        const double copy0 = server.cpuSeconds();
        auto due = std::chrono::steady_clock::now();
        for (int n = 0; n < frameTotal; ++n) {
            const QByteArray &frame = input[size_t(n) % input.size()];
            for (const char byte : frame) {
                due += ByteTime;
                std::this_thread::sleep_until(due);
                line.send(&byte, 1);
            }
            copier.copy(areas[size_t(n)]);
        }
        copier.sync();
        copy += server.cpuSeconds() - copy0;
        if (!bare.waitForFinished(5000) || bare.exitCode() != 0) {
            state.SkipWithError("the bare reader did not read every byte");
            return;
        }
        bare.readLine(); // "ready"
        reader += bare.readLine().trimmed().toDouble() / 1e9;
    }
    port.removeEventListener(listener);
    const double frameCount = double(state.iterations()) * frameTotal;
    const double total = program + serverCpu;
    const double floor = reader + copy;
    state.counters["program_us"] = program * 1e6 / frameCount;
    state.counters["server_us"] = serverCpu * 1e6 / frameCount;
    state.counters["total_us"] = total * 1e6 / frameCount;
    state.counters["reader_us"] = reader * 1e6 / frameCount;
    state.counters["copy_us"] = copy * 1e6 / frameCount;
    state.counters["floor_us"] = floor * 1e6 / frameCount;
    state.counters["ratio"] = floor > 0 ? total / floor : 0;
    state.counters["program_ratio"] = reader > 0 ? program / reader : 0;
    state.counters["wakes"] = double(wakes) / frameTotal;
    state.SetLabel(QStringLiteral("%1x%2").arg(form->width()).arg(form->height()).toStdString());
    board.setVisible(windowId(), false);
    form->flushChanges();
}

// For comparison: painting the whole shown window once.
void BM_FullRepaint(benchmark::State &state)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    DisplayWindow form(board);
    compose(board, form.width());
    FrameSource source;
    source.load(frame(0, false));
    decoder.drain(source);
    board.setVisible(windowId(), true);
    form.flushChanges();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the display window was never shown");
        return;
    }
    QCoreApplication::processEvents();
    CpuShares cpu;
    for (auto _ : state)
        form.repaint();
    cpu.report(state);
    board.setVisible(windowId(), false);
    form.flushChanges();
}

} // namespace

BENCHMARK(BM_DecodeFrameRealigning);
BENCHMARK(BM_DecodeFrameDigitsOnly);
// CPU is the whole process's: Qt fills large areas on a pool of threads.
BENCHMARK(BM_DecodeAndRepaintRealigning)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeAndRepaintDigitsOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeAndRepaintRunningClock)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FramesAtLinePace)
    ->ArgNames({"digits", "byte"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndByteToScreen)
    ->ArgNames({"byte", "frames"})
    ->Args({0, 2000})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytePacedWholeCost)
    ->ArgNames({"digits", "frames"})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndRepaintAtWirePace)
    ->ArgName("monitor")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    // An offscreen screen at 96 dpi, whatever display there is, unless the
    // real X server is asked for.
    QTemporaryFile config;
    if (qgetenv("QT_QPA_PLATFORM") != "xcb") {
        const QByteArray size =
            qEnvironmentVariable("OXEL_BENCH_SCREEN", QStringLiteral("1920x1080")).toLatin1();
        const QList<QByteArray> wh = size.split('x');
        if (wh.size() != 2) {
            fprintf(stderr, "OXEL_BENCH_SCREEN must be WxH, not %s\n", size.constData());
            return 2;
        }
        if (!config.open()) {
            fprintf(stderr, "cannot write the screen configuration %s\n", qPrintable(config.fileName()));
            return 2;
        }
        config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": )" + wh[0] +
                     R"(, "height": )" + wh[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
