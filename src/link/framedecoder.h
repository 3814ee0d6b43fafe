#pragma once

// The frame decoder: turns the timing device's byte stream (start byte 2,
// characters with optional separator codes 239 point / 159 colon, end byte 3)
// into characters and separators on the display board, realigns a line when
// its separators change, and flashes the activity lamp.

#include "board/board.h"

#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace oxel {

class ByteSource;
class Lamp;

// The separator that a code byte asks for, pending for the next character.
enum class Separator { Blank, Point, Colon };

class FrameDecoder
{
public:
    static constexpr quint8 StartByte = 2;
    static constexpr quint8 EndByte = 3;
    static constexpr quint8 PointCode = 239;
    static constexpr quint8 ColonCode = 159;

    FrameDecoder(Board &board, Lamp &lamp);

    using Clock = std::chrono::steady_clock;

    // The serial port's event handler: handles every byte that is waiting,
    // including bytes that arrive while it runs (all taken as come now).
    void drain(ByteSource &source);
    void handleByte(quint8 rxByte, Clock::time_point at = Clock::now());

    bool inFrame() const { return m_inFrame; }
    // When the last byte of the frame that is open came; nothing while no
    // frame is open. The display holds a frame's changes back until its
    // end, or until the line has gone quiet in the middle of it.
    std::optional<Clock::time_point> lastByteOfOpenFrame() const
    {
        return m_inFrame ? std::optional(m_lastByteAt) : std::nullopt;
    }
    int cellCursor() const { return m_cellCursor; }
    // The separator for the next character.
    Separator pendingSeparator() const { return m_pendingSep; }
    // The six separator captions of line 1..4 at its last realignment.
    const QString &separatorPattern(int line) const;
    // Forgets the patterns, so the next end of frame realigns every line
    // whose separators hold anything.
    void clearSeparatorPatterns();
    // Realigns now every line whose separator captions hold anything, as the
    // next end of frame would after clearSeparatorPatterns, and keeps their
    // patterns so that end of frame finds nothing to redo. The composer runs
    // it after packing the cells, so no separator stands over a digit.
    void realignAllLines();
    // The line the open frame came on has gone: what was received of it
    // belongs to no frame that can still end, so the decoder waits outside
    // a frame for the next start byte. The board keeps what it shows.
    void forgetOpenFrame();

private:
    void endOfFrame();
    bool sepCaptionsEqual(int line, const QString &pattern) const;
    void realignLine(int b);

    Board &m_board;
    Lamp &m_lamp;
    bool m_inFrame = false;
    Clock::time_point m_lastByteAt;
    int m_cellCursor = 0;
    Separator m_pendingSep = Separator::Blank;
    std::array<QString, Board::Lines> m_sepPatterns;
};

} // namespace oxel
