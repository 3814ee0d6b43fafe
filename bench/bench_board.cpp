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
#include "monitor/monitorwindow.h"
#include "platform/seams/bytesource.h"
#include "xserver.h"

#include <QApplication>
#include <QTemporaryFile>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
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

enum class Frames { DigitsOnly, Realigning, RunningClock };

std::vector<QByteArray> frames(Frames kind)
{
    std::vector<QByteArray> out;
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
    void report(benchmark::State &state)
    {
        m_server.sync();
        const double n = double(state.iterations());
        const double program = processCpuSeconds() - m_program0;
        if (!m_server.ok() || m_server0 < 0)
            return;
        const double server = m_server.cpuSeconds() - m_server0;
        state.counters["server_us"] = benchmark::Counter(server * 1e6 / n);
        state.counters["total_us"] = benchmark::Counter((server + program) * 1e6 / n);
    }

private:
    bench::XServer m_server;
    double m_server0 = -1;
    double m_program0 = 0;
};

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
