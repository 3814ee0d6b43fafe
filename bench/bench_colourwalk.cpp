// The worst colour walk: a style preset that moves all fifteen sliders
// across their whole range, 3825 unit steps, each a full group repaint.
// It has to fit in one 60 Hz frame.

#include "board/board.h"
#include "setup/colourmodel.h"
#include "setup/previewcolours.h"
#include "setup/stylepresets.h"

#include <benchmark/benchmark.h>

#ifdef OXEL_BENCH_WINDOWS
#include "board/displaywindow.h"
#include "platform/core/qserialportadapter.h"
#include "platform/gui/qtmessagebox.h"
#include "platform/gui/qttextmeasurer.h"
#include "setup/session.h"
#include "setup/setupwindow.h"
#include "xserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>
#else
#include <QCoreApplication>
#endif

using namespace oxel;

namespace {

constexpr int Snow = 1;

// The opposite corner of "Snow": every channel 255 steps away from it.
void setAntiSnow(ColourModel &model)
{
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    model.setColour(ColourGroup::DigitsFore, white);
    model.setColour(ColourGroup::DigitsBack, black);
    model.setColour(ColourGroup::TextFore, white);
    model.setColour(ColourGroup::TextBack, black);
    model.setColour(ColourGroup::Screen, black);
}

// Model only: the board and the previews with listeners that do what the
// windows do per burst (note that a paint is due), and a receiver of the
// per-step signal.
void BM_WorstWalkModelOnly(benchmark::State &state)
{
    Board board;
    PreviewColours previews;
    ColourModel model(board, previews);
    int boardBursts = 0;
    int previewBursts = 0;
    int repaints = 0;
    const Board::ViewerId viewer = board.addViewer([&] { ++boardBursts; });
    previews.setChangeListener([&] { ++previewBursts; });
    QObject::connect(&model, &ColourModel::groupRepainted, &model, [&](ColourGroup) { ++repaints; });

    for (auto _ : state) {
        state.PauseTiming();
        setAntiSnow(model);
        (void)board.takeChanges(viewer);
        (void)previews.takeChanges();
        repaints = 0;
        state.ResumeTiming();

        model.applyStylePreset(Snow);
        // A copy: Google Benchmark 1.9 deprecates DoNotOptimize on a const reference.
        Rgb colour = board[cellId(0)].foreColor;
        benchmark::DoNotOptimize(colour);
    }
    if (repaints != 3825)
        state.SkipWithError("the walk did not make 3825 steps");
    state.counters["steps"] = repaints;
    state.counters["per_step_ns"] =
        benchmark::Counter(double(repaints) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorstWalkModelOnly)->Unit(benchmark::kMicrosecond);

#ifdef OXEL_BENCH_WINDOWS

// Times the end of every update of the two top-level windows: the update
// is run inside the filter, so the clock reads after painting and flushing.
// The display window also paints straight from its queued board flush (a
// queued call), which is timed the same way. With `syncServer` the clock
// reads only once the X server has carried out what the paint sent, so
// work handed to the server counts too.
class paintClock : public QObject
{
public:
    explicit paintClock(QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

    void watch(QWidget *window) { m_windows.push_back(window); }
    void syncServer(bool on) { m_syncServer = on; }
    qint64 lastPaintEnd() const { return m_lastPaintEnd; }
    int updates(int window) const { return m_updates[size_t(window)]; }
    void reset() { m_updates.fill(0); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (m_inside || (event->type() != QEvent::UpdateRequest && event->type() != QEvent::MetaCall))
            return false;
        for (size_t w = 0; w < m_windows.size(); ++w) {
            if (object != m_windows[w] &&
                (event->type() == QEvent::MetaCall || object != m_windows[w]->windowHandle()))
                continue;
            m_inside = true;
            object->event(event);
            if (m_syncServer)
                m_server.sync();
            m_inside = false;
            m_lastPaintEnd = m_clock.nsecsElapsed();
            ++m_updates[w];
            return true;
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
    std::vector<QWidget *> m_windows;
    std::array<int, 2> m_updates{};
    qint64 m_lastPaintEnd = 0;
    bool m_inside = false;
    bool m_syncServer = false;
    bench::XServer m_server;
};

// The running program's windows, both shown, the display composed with
// digits in every cell.
struct Windows
{
    QSerialPortAdapter port;
    QtTextMeasurer measurer;
    QtMessageBox messages;
    Session session{port, measurer, messages};
    DisplayWindow displayWindow{session.board};
    SetupWindow setupWindow{session};
    QElapsedTimer clock;
    paintClock paints{clock};

    Windows()
    {
        session.board.clearTexts();
        session.layouts.selectLayout(4);
        session.composer.composeDisplay(4, session.layouts.captionTexts());
        for (int i = 0; i < Board::Cells; ++i)
            session.board.setCaption(cellId(i), QStringLiteral("8"));
        session.board.setVisible(windowId(), true);
        displayWindow.flushChanges(); // shows the display window now
        setupWindow.show();
        paints.watch(&displayWindow);
        paints.watch(&setupWindow);
        qApp->installEventFilter(&paints);
        clock.start();
        exposed = QTest::qWaitForWindowExposed(&displayWindow) && QTest::qWaitForWindowExposed(&setupWindow);
        settle();
    }
    bool exposed = false;

    // Lets every queued flush, sync and paint run.
    void settle()
    {
        for (int quiet = 0; quiet < 3;) {
            const int before = paints.updates(0) + paints.updates(1);
            QTest::qWait(2);
            quiet = paints.updates(0) + paints.updates(1) == before ? quiet + 1 : 0;
        }
    }
};

// One pair of windows for the whole run, like the program's.
Windows *g_windows = nullptr;

enum class Until { HandlerReturns, NextPaintDone, ServerDone };

// A click on the "Snow" style button with every slider 255 steps away.
void BM_WorstWalkWindows(benchmark::State &state)
{
    Windows &w = *g_windows;
    auto *button = w.setupWindow.findChild<QPushButton *>(QStringLiteral("Command6_%1").arg(Snow));
    auto *slider = w.setupWindow.findChild<QSlider *>(QStringLiteral("Sli1_0"));
    if (!w.exposed) {
        state.SkipWithError("the windows were never shown");
        return;
    }
    if (!button || !slider) {
        state.SkipWithError("the setup window has no Command6_1 or Sli1_0");
        return;
    }
    const Until until = Until(state.range(0));
    if (until == Until::ServerDone && !bench::XServer().ok()) {
        state.SkipWithError("no X server of this machine to wait for");
        return;
    }
    w.paints.syncServer(until == Until::ServerDone);
    double worst = 0;

    for (auto _ : state) {
        setAntiSnow(w.session.colours);
        w.settle();
        w.paints.reset();

        const qint64 start = w.clock.nsecsElapsed();
        button->click();
        const qint64 returned = w.clock.nsecsElapsed();
        w.settle();

        if (slider->value() != 0 || w.paints.updates(0) == 0 || w.paints.updates(1) == 0) {
            state.SkipWithError("the windows did not follow the walk");
            return;
        }
        const qint64 end = until == Until::HandlerReturns ? returned : w.paints.lastPaintEnd();
        state.SetIterationTime(double(end - start) / 1e9);
        worst = std::max(worst, double(end - start) / 1e3);
    }
    state.counters["worst_us"] = worst;
    w.paints.syncServer(false);
}
BENCHMARK(BM_WorstWalkWindows)
    ->ArgName("until_painted")
    ->Arg(int(Until::HandlerReturns))
    ->Arg(int(Until::NextPaintDone))
    ->Arg(int(Until::ServerDone))
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef OXEL_BENCH_WINDOWS
    QApplication app(argc, argv);
    auto windows = std::make_unique<Windows>();
    g_windows = windows.get();
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
