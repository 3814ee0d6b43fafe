#pragma once

// The simulator's text notation for one frame of the timing device, turned
// into the bytes the device sends: start byte 2, the characters, each mark
// written after a character sent as the separator code before it, end byte 3.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxelsim {

inline constexpr std::uint8_t StartByte = 2;
inline constexpr std::uint8_t EndByte = 3;
inline constexpr std::uint8_t PointCode = 239;
inline constexpr std::uint8_t ColonCode = 159;
inline constexpr int CellsPerLine = 6;

struct EncodedFrame
{
    std::vector<std::uint8_t> bytes;
    std::string error; // empty when the text was understood
};

// "12:34.56" gives 2, '1', 159, '2', '3', 239, '4', '5', '6', 3.
// '|' fills the rest of the line with blanks, so the next character is the
// first of the next line (after a line's sixth character it only marks the
// line's end); '\' takes the next character literally, and
// "\xHH" is the byte HH. A character takes one mark at most. Characters past
// the 24th are kept: the simulator may send what a faulty device would.
EncodedFrame encodeFrame(std::string_view text);

} // namespace oxelsim
