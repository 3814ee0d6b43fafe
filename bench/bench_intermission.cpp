// What the audience sees between races, on a real X server (run under
// xvfb-run at 3840x2160, see docs/performance.md):
// - BM_SwitchToScreen: from a switch (menu, key, network: all end in
//   Intermission::show) to the new picture in the window on the X server,
//   read back over a second connection; p50, p99 and the worst in counters.
// - BM_GuiWhileDecoding: how late a 2 ms timer on the GUI thread runs while
//   slides of the screen's size are decoded one after the other, against the
//   same timer with nothing decoded (the board's frames are handled on that
//   thread; a decode that ran there would show as lateness).
// - BM_SlidesMemory: the resident memory after turning through a folder of
//   `slides` pictures, over the same program without a folder; the most
//   seen after any turn; and the X server's, which keeps the pictures where
//   it can.

#include "board/displaywindow.h"
#include "intermission/intermission.h"
#include "intermission/intermissionview.h"
#include "xserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace oxel;

namespace {

// A slide of `size` in colours of its own, so each file differs.
QImage slide(QSize size, int n)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    return image;
}

struct Display
{
    Display()
    {
        board.setBackColor(windowId(), Rgb{0, 0, 128});
        for (int i = 0; i < Board::Cells; ++i)
            board.setForeColor(cellId(i), Rgb{255, 255, 0});
        board.setBackColor(panelId(0), Rgb{40, 40, 40});
        form.setCover(&view);
        board.setVisible(windowId(), true);
        form.flushChanges();
    }
    ~Display() { form.setCover(nullptr); }
    Board board;
    DisplayWindow form{board};
    Intermission intermission{board};
    IntermissionView view{intermission, board};
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(std::lround(p * double(values.size() - 1))))];
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

void BM_SwitchToScreen(benchmark::State &state)
{
    const auto target = Shown(state.range(0));
    QTemporaryDir folder;
    Display display;
    if (!QTest::qWaitForWindowExposed(&display.form)) {
        state.SkipWithError("the display window did not show");
        return;
    }
    const QSize screen = display.view.screenSize();
    // A full-screen photo-like slide, decoded once before the timing: a
    // switch to the pause shows the slide it showed last.
    if (!slide(screen, 1).save(folder.filePath(QStringLiteral("1.png")))) {
        state.SkipWithError("cannot write the slide");
        return;
    }
    display.intermission.setFolder(folder.path());
    display.intermission.setMessage(QStringLiteral("Siegerehrung\n14:30"), QStringLiteral("Bench"));
    QSignalSpy shown(&display.view, &IntermissionView::slideShown);
    display.intermission.show(Shown::Pause, QStringLiteral("Bench"));
    if (!shown.wait(10'000)) {
        state.SkipWithError("the slide was not decoded");
        return;
    }
    QTest::qWait(IntermissionView::FadeMs + 100);
    display.intermission.show(Shown::Board, QStringLiteral("Bench"));
    QTest::qWait(100);
    const bench::ScreenProbe probe(quint32(display.form.winId()), QRect(QPoint(0, 0), screen));
    const oxel::bench::XServer server;
    if (!probe.ok()) {
        state.SkipWithError("no second X connection");
        return;
    }
    std::vector<double> latencies;
    int missed = 0;
    for (auto _ : state) {
        for (const Shown next : {target, Shown::Board}) {
            const QByteArray before = probe.rows();
            QElapsedTimer clock;
            clock.start();
            display.intermission.show(next, QStringLiteral("Bench"));
            // The event loop paints; the probe asks the server what it shows.
            while (probe.rows() == before) {
                QCoreApplication::processEvents();
                if (clock.hasExpired(2000)) {
                    ++missed;
                    break;
                }
            }
            if (next == target)
                latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(20);
        }
    }
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["missed"] = missed;
    state.SetLabel(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
}

void BM_GuiWhileDecoding(benchmark::State &state)
{
    const bool decoding = state.range(0) != 0;
    QTemporaryDir folder;
    Display display;
    if (!QTest::qWaitForWindowExposed(&display.form)) {
        state.SkipWithError("the display window did not show");
        return;
    }
    const QSize screen = display.view.screenSize();
    for (int n = 0; n < 8; ++n)
        slide(screen, n).save(folder.filePath(QStringLiteral("%1.png").arg(n)));
    display.intermission.setFolder(folder.path());
    // The display hidden, so the cross-fades (painted on the GUI thread)
    // do not count: only the decoding and taking its results do.
    display.board.setVisible(windowId(), false);
    display.form.flushChanges();
    display.intermission.show(Shown::Pause, QStringLiteral("Bench"));
    int decoded = 0;
    QObject::connect(&display.view, &IntermissionView::slideShown, [&] { ++decoded; });
    std::vector<double> lateness;
    for (auto _ : state) {
        lateness.clear();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(2);
        QElapsedTimer clock;
        qint64 last = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.push_back(double(now - last) / 1e6 - 2);
            last = now;
        });
        QTimer turns;
        turns.setInterval(300);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (decoding)
                display.view.nextSlide();
        });
        clock.start();
        tick.start();
        turns.start();
        QTest::qWait(3000);
    }
    state.counters["p99_late_ms"] = percentile(lateness, 0.99);
    state.counters["max_late_ms"] = percentile(lateness, 1.0);
    state.counters["decoded"] = decoded;
}

void BM_SlidesMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int turns = 60;
    QTemporaryDir folder;
    Display display;
    if (!QTest::qWaitForWindowExposed(&display.form)) {
        state.SkipWithError("the display window did not show");
        return;
    }
    // Sponsors' logos as venues have them: 1280x720 PNGs.
    for (int n = 0; n < count; ++n)
        slide(QSize(1280, 720), n)
            .save(folder.filePath(QStringLiteral("sponsor-%1.png").arg(n, 4, 10, QLatin1Char('0'))));
    // The baseline: the program showing the board.
    QTest::qWait(200);
    const oxel::bench::XServer server;
    server.sync();
    const long before = residentKiB();
    const long serverBefore = server.residentKiB();
    long after = before;
    long peak = before;
    long serverPeak = serverBefore;
    for (auto _ : state) {
        display.intermission.setFolder(count > 0 ? folder.path() : QString());
        display.intermission.show(Shown::Pause, QStringLiteral("Bench"));
        QSignalSpy shown(&display.view, &IntermissionView::slideShown);
        for (int t = 0; t < turns && count > 0; ++t) {
            display.view.nextSlide();
            shown.wait(5000);
            QTest::qWait(IntermissionView::FadeMs / 4);
            peak = std::max(peak, residentKiB());
            serverPeak = std::max(serverPeak, server.residentKiB());
        }
        QTest::qWait(IntermissionView::FadeMs + 100);
        server.sync();
        after = std::max(after, residentKiB());
    }
    state.counters["over_board_MB"] = double(after - before) / 1024;
    state.counters["peak_over_board_MB"] = double(std::max(peak, after) - before) / 1024;
    state.counters["xserver_over_board_MB"] = double(server.residentKiB() - serverBefore) / 1024;
    state.counters["xserver_peak_MB"] = double(serverPeak - serverBefore) / 1024;
    state.counters["held"] = display.view.heldSlides();
}

} // namespace

BENCHMARK(BM_SwitchToScreen)
    ->ArgName("screen")
    ->Arg(int(Shown::Pause))
    ->Arg(int(Shown::Text))
    ->Arg(int(Shown::Clock))
    ->Arg(int(Shown::Black))
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiWhileDecoding)
    ->ArgName("decoding")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlidesMemory)->ArgName("slides")->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
