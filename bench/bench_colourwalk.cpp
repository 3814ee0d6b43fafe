// The worst colour walk: a style preset that moves all fifteen sliders
// across their whole range, 3825 unit steps, each a full group repaint.
// It has to fit in one 60 Hz frame.

#include "board/board.h"
#include "setup/colourmodel.h"
#include "setup/previewcolours.h"
#include "setup/stylepresets.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace oxel;

namespace {

constexpr int Snow = 1;

// The opposite corner of "Snow": every channel 255 steps away from it.
void setAntiSnow(ColourModel &model)
{
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    model.setColour(1, white);
    model.setColour(2, black);
    model.setColour(3, white);
    model.setColour(4, black);
    model.setColour(5, black);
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
    board.setChangeListener([&] { ++boardBursts; });
    previews.setChangeListener([&] { ++previewBursts; });
    QObject::connect(&model, &ColourModel::groupRepainted, &model, [&](int) { ++repaints; });

    for (auto _ : state) {
        state.PauseTiming();
        setAntiSnow(model);
        (void)board.takeChanges();
        (void)previews.takeChanges();
        repaints = 0;
        state.ResumeTiming();

        model.ApplyStylePreset(Snow);
        benchmark::DoNotOptimize(board[LabA(0)].foreColor);
    }
    if (repaints != 3825)
        state.SkipWithError("the walk did not make 3825 steps");
    state.counters["steps"] = repaints;
    state.counters["per_step_ns"] =
        benchmark::Counter(double(repaints) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorstWalkModelOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
