// CPU cost of one scoreboard frame: from bytes to an up-to-date board, and
// the repaint of a 1920x1080 display window that follows.

#include "board/board.h"
#include "board/form1.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/bytesource.h"

#include <QApplication>
#include <QTemporaryFile>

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
    qint64 InBufferCount() override { return bytes.size() - pos; }
    int Input() override { return quint8(bytes[pos++]); }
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

// Four full-width lines on a 1920x1080 screen (15 twips a pixel), packed.
void compose(Board &board)
{
    board.ClearBoard();
    for (int k = 0; k < Board::Lines; ++k) {
        board.setVisible(PicD(k), true);
        board.setLeft(PicD(k), 900);
        board.setTop(PicD(k), 300 + 3600 * k);
        board.setWidth(PicD(k), 27000);
        board.setHeight(PicD(k), 3300);
    }
    for (int i = 0; i < Board::Cells; ++i) {
        board.setWidth(LabA(i), 4200);
        board.setHeight(LabA(i), 3150);
        board.setFontSize(LabA(i), 120);
        board.setWidth(LabB(i), 600);
        board.setHeight(LabB(i), 3000);
        board.setFontSize(LabB(i), 110);
        const int left = 27000 - 4200 * (6 - i % 6);
        board.setLeft(LabA(i), left);
        board.setLeft(LabB(i), left + 4200 - 600);
    }
    board.setLeft(Label3(), 7200);
    board.setTop(Label3(), 15000);
    board.setWidth(Label3(), 14400);
    board.setHeight(Label3(), 1080);
    board.setFontSize(Label3(), 40);
}

std::array<QByteArray, 20> frames(bool realign)
{
    std::array<QByteArray, 20> out;
    for (int n = 0; n < 20; ++n)
        out[size_t(n)] = frame(n, realign && n % 2);
    return out;
}

void decode(benchmark::State &state, bool realign)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    compose(board);
    FrameSource source;
    const auto input = frames(realign);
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
void decodeAndRepaint(benchmark::State &state, bool realign)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    Form1 form(board);
    if (form.size() != QSize(1920, 1080)) {
        state.SkipWithError("the offscreen screen is not 1920x1080");
        return;
    }
    compose(board);
    board.setVisible(Form1Window(), true);
    form.flushChanges();
    QCoreApplication::processEvents();
    PaintCounter counter;
    form.installEventFilter(&counter);

    FrameSource source;
    const auto input = frames(realign);
    size_t n = 0;
    for (auto _ : state) {
        source.load(input[n++ % input.size()]);
        decoder.drain(source);
        QCoreApplication::sendPostedEvents(); // the queued flush
        QCoreApplication::processEvents();    // the repaint it asked for
    }
    state.counters["paints/frame"] = benchmark::Counter(double(counter.paints) / double(state.iterations()));
    board.setVisible(Form1Window(), false);
    form.flushChanges();
}

void BM_DecodeAndRepaintRealigning(benchmark::State &state)
{
    decodeAndRepaint(state, true);
}
void BM_DecodeAndRepaintDigitsOnly(benchmark::State &state)
{
    decodeAndRepaint(state, false);
}

// For comparison: painting the whole shown window once.
void BM_FullRepaint(benchmark::State &state)
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    Form1 form(board);
    compose(board);
    FrameSource source;
    source.load(frame(0, false));
    decoder.drain(source);
    board.setVisible(Form1Window(), true);
    form.flushChanges();
    QCoreApplication::processEvents();
    for (auto _ : state)
        form.repaint();
    board.setVisible(Form1Window(), false);
    form.flushChanges();
}

} // namespace

BENCHMARK(BM_DecodeFrameRealigning);
BENCHMARK(BM_DecodeFrameDigitsOnly);
BENCHMARK(BM_DecodeAndRepaintRealigning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndRepaintDigitsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // An offscreen 1920x1080 screen at 96 dpi, whatever display there is.
    QTemporaryFile config;
    config.open();
    config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
