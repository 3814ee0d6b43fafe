// Reading configuration files: the factory file, and the largest file that
// "Load" accepts filled with noise, which must not stall the setup window.

#include "settings/configfileformat.h"
#include "settings/configfiles.h"

#include <benchmark/benchmark.h>

using namespace oxel;

namespace {

QByteArray factoryFile()
{
    ConfigFileContent content;
    content.colours = {Rgb{255, 255, 0}, Rgb{}, Rgb{200, 200, 0}, Rgb{50, 50, 0}, Rgb{}};
    for (int s = 0; s < CaptionSlots; ++s)
        content.captions[s] = QStringLiteral("Laufzeit:");
    return writeConfigFile(content);
}

// A linear congruential generator with the fixed seed 1, so every run reads the same bytes; the
// quint32 product wraps modulo 2^32 by design.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 1;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte, because the low bits of such a generator repeat after short periods. The
        // first x is 1103527590, which gives 65, the letter A.
        c = char(x >> 24);
    }
    return bytes;
}

void BM_WriteFactoryFile(benchmark::State &state)
{
    // Filling in the content is timed together with writing it.
    for (auto _ : state)
        benchmark::DoNotOptimize(factoryFile());
}

void BM_ReadFactoryFile(benchmark::State &state)
{
    // Built before the loop, so that only reading is timed.
    const QByteArray file = factoryFile();
    const CaptionTexts captions;
    for (auto _ : state)
        benchmark::DoNotOptimize(readConfigFile(file, captions));
}

void BM_ReadLargestNoiseFile(benchmark::State &state)
{
    const QByteArray file = noise(ConfigFiles::MaxFileSize);
    const CaptionTexts captions;
    for (auto _ : state)
        benchmark::DoNotOptimize(readConfigFile(file, captions));
    state.SetBytesProcessed(state.iterations() * file.size());
}

void BM_ReadLargestFileOfTaggedLines(benchmark::State &state)
{
    // Every line fits its tag, so every caption is decoded again and again.
    QByteArray file;
    const QByteArray block = factoryFile();
    // Appends whole copies only, so the last line is never cut and the size stays within the
    // limit. An empty block would loop forever.
    while (file.size() + block.size() <= ConfigFiles::MaxFileSize)
        file += block;
    const CaptionTexts captions;
    for (auto _ : state)
        benchmark::DoNotOptimize(readConfigFile(file, captions));
    state.SetBytesProcessed(state.iterations() * file.size());
}

} // namespace

BENCHMARK(BM_WriteFactoryFile);
BENCHMARK(BM_ReadFactoryFile);
BENCHMARK(BM_ReadLargestNoiseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestFileOfTaggedLines)->Unit(benchmark::kMillisecond);
// Supplies main() without creating a Qt application object, so nothing timed here may need one.
BENCHMARK_MAIN();
