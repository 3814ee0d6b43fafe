// The frame decoder under any input: the board must come out the same
// whether the bytes arrive at once, in random chunks or one at a time, and
// when reads fail now and then (a failed read keeps its byte for the next
// drain, as a port does).

#include "fuzzsupport.h"

#include "board/board.h"
#include "compose/composedisplay.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/seams/bytesource.h"

#include <QByteArray>

#include <cstdint>
#include <random>

using namespace oxel;
using oxel::fuzz::check;
using oxel::fuzz::fail;

namespace {

// A port's input buffer: bytes arrive in steps, the decoder drains them.
class ArrivingBytes final : public ByteSource
{
public:
    ArrivingBytes(QByteArrayView all, double failRate, std::uint32_t seed)
        : m_all(all)
        , m_failRate(failRate)
        , m_random(seed)
    {
    }

    void arrive(qsizetype count) { m_arrived = std::min(m_all.size(), m_arrived + count); }
    bool drained() const { return m_read == m_all.size(); }
    bool allArrived() const { return m_arrived == m_all.size(); }

    qint64 bytesWaiting() override { return m_arrived - m_read; }
    int readByte() override
    {
        if (m_read == m_arrived)
            fail("read past the waiting bytes");
        if (m_failRate > 0 && std::uniform_real_distribution<>(0, 1)(m_random) < m_failRate)
            return -1;
        return quint8(m_all[m_read++]);
    }

private:
    QByteArrayView m_all;
    qsizetype m_arrived = 0;
    qsizetype m_read = 0;
    double m_failRate;
    std::minstd_rand m_random;
};

struct Run
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};

    Run()
    {
        // A composed display, so realignment moves real cells.
        board.setWidth(windowId(), 15360);
        board.setHeight(windowId(), 11520);
        board.clearTexts();
        fuzz::RoundMeasurer measurer;
        CaptionTexts texts;
        for (int s = 0; s < CaptionSlots; ++s)
            texts[size_t(s)] = QStringLiteral("Zeile %1").arg(s);
        composeDisplay(board, measurer, decoder, 4, texts);
    }

    // Delivers the stream in chunks of 1..maxChunk bytes (0: all at once).
    void feed(QByteArrayView stream, int maxChunk, double failRate, std::uint32_t seed)
    {
        ArrivingBytes source(stream, failRate, seed);
        std::minstd_rand chunks(seed);
        while (!source.drained()) {
            if (!source.allArrived())
                source.arrive(maxChunk == 0 ? stream.size()
                                            : std::uniform_int_distribution<qsizetype>(1, maxChunk)(chunks));
            decoder.drain(source);
        }
    }
};

bool sameElement(const Element &a, const Element &b)
{
    return a.caption == b.caption && a.left == b.left && a.top == b.top && a.width == b.width &&
           a.height == b.height && a.fontSize == b.fontSize && a.foreColor == b.foreColor &&
           a.backColor == b.backColor && a.visible == b.visible && a.alignment == b.alignment;
}

void compare(const Run &a, const Run &b)
{
    for (int s = 0; s < Board::ElementCount; ++s)
        check(sameElement(a.board[Board::idAt(s)], b.board[Board::idAt(s)]), "boards differ");
    check(a.decoder.inFrame() == b.decoder.inFrame(), "frame state differs");
    check(a.decoder.cellCursor() == b.decoder.cellCursor(), "cell cursor differs");
    check(a.decoder.pendingSeparator() == b.decoder.pendingSeparator(), "pending separator differs");
    for (int line = 1; line <= Board::Lines; ++line)
        check(a.decoder.separatorPattern(line) == b.decoder.separatorPattern(line),
              "separator patterns differ");
    check(a.lamp.colour() == b.lamp.colour(), "lamp differs");
    check(a.board.frameCount() == b.board.frameCount(), "frame counts differ");
}

void checkBoard(const Run &run, const Run &composed)
{
    check(run.decoder.cellCursor() >= 0 && run.decoder.cellCursor() <= Board::Cells, "cursor off the board");
    for (int i = 0; i < Board::Cells; ++i) {
        check(run.board[cellId(i)].caption.size() <= 1, "a cell holds more than one character");
        check(run.board[separatorId(i)].caption.size() <= 1, "a separator holds more than one character");
        if (Board::isHiddenForGood(separatorId(i))) {
            check(!run.board[separatorId(i)].visible, "the hidden separator shows");
            check(run.board[separatorId(i)].left == composed.board[separatorId(i)].left,
                  "the hidden separator moved");
        }
        // Realignment packs a line flush right from its last cell.
        if (i % Board::CellsPerLine == Board::CellsPerLine - 1)
            check(run.board[cellId(i)].left == composed.board[cellId(i)].left,
                  "the last cell of a line moved");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes pick the chunking; the rest is the line's stream.
    const std::uint32_t seed = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                               std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    const Run composed;
    Run whole;
    whole.feed(stream, 0, 0, seed);
    checkBoard(whole, composed);

    Run chunked;
    chunked.feed(stream, 1 + int(seed % 97), 0, seed);
    compare(whole, chunked);

    Run single;
    single.feed(stream, 1, 0, seed);
    compare(whole, single);

    Run failing;
    failing.feed(stream, 1 + int(seed % 13), 0.2, seed ^ 0x5bd1e995u);
    compare(whole, failing);
    return 0;
}
