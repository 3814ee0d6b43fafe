// One full composition of the display (footer, layout, packing) with the real
// font, per layout and screen size: the first press of "Fullscreen" in a
// program (every font size tried is loaded for the first time; one iteration,
// so run each of these in a process of its own), and a later press. Also one
// caption search alone at its first time, as bisection and as the reference
// scan, to show what the bisection saves.

#include "board/board.h"
#include "compose/composedisplay.h"
#include "compose/fitting.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/gui/qttextmeasurer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace oxel;

namespace {

CaptionTexts benchTexts()
{
    CaptionTexts texts;
    for (int slot = 0; slot < CaptionSlots; ++slot)
        texts[size_t(slot)] = QStringLiteral("Zwischenzeit Lauf %1").arg(slot);
    return texts;
}

struct Display
{
    explicit Display(int heightPixels)
    {
        board.setWidth(windowId(), 15 * heightPixels * 16 / 9);
        board.setHeight(windowId(), 15 * heightPixels);
    }

    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    const CaptionTexts texts = benchTexts();
};

void setLabel(benchmark::State &state)
{
    state.SetLabel(QStringLiteral("layout %1, %2x%3")
                       .arg(state.range(0))
                       .arg(state.range(1) * 16 / 9)
                       .arg(state.range(1))
                       .toStdString());
}

void BM_ComposeFirstPress(benchmark::State &state)
{
    Display display(int(state.range(1)));
    QtTextMeasurer measurer;
    for (auto _ : state) {
        composeDisplay(display.board, measurer, display.decoder, int(state.range(0)), display.texts);
        // A copy: Google Benchmark 1.9 deprecates DoNotOptimize on a const reference.
        double fontSize = display.board[footerId()].fontSize;
        benchmark::DoNotOptimize(fontSize);
    }
    setLabel(state);
}

void BM_ComposeAgain(benchmark::State &state)
{
    Display display(int(state.range(1)));
    QtTextMeasurer measurer;
    composeDisplay(display.board, measurer, display.decoder, int(state.range(0)), display.texts);
    for (auto _ : state) {
        composeDisplay(display.board, measurer, display.decoder, int(state.range(0)), display.texts);
        // A copy: Google Benchmark 1.9 deprecates DoNotOptimize on a const reference.
        double fontSize = display.board[footerId()].fontSize;
        benchmark::DoNotOptimize(fontSize);
    }
    setLabel(state);
}

// A caption of layout 4 at 3840 x 2160: band 2160 twips, panel 27555 wide.
template <int (*Search)(TextMeasurer &, const QString &, double, const QString &, double)>
void BM_CaptionSearchFirstTime(benchmark::State &state)
{
    const QString text = QStringLiteral("Zwischenzeit Lauf 9");
    QtTextMeasurer measurer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Search(measurer, text, 27555, QStringLiteral("S"), 2160));
    }
}

constexpr auto Fast = &fitFontSize;
constexpr auto Scan = &fitFontSizeScan;

} // namespace

BENCHMARK(BM_ComposeFirstPress)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1080, 2160}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAgain)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1080, 2160}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionSearchFirstTime<Fast>)
    ->Name("BM_CaptionSearchFirstTime/bisection")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionSearchFirstTime<Scan>)
    ->Name("BM_CaptionSearchFirstTime/scan")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The program has its fonts loaded long before the first press: load the
    // display font here too, at a size no search ever tries.
    benchmark::DoNotOptimize(QtTextMeasurer().textHeight(QStringLiteral("S"), 2 * LargestFontSize));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
