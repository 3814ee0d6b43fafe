/*
 * Turns the text notation into the bytes of one frame in two passes. The first reads the text into
 * cells, each a character with at most one mark; the second writes them between the start and end
 * bytes. Bad notation ends the first pass early with error set and bytes still empty, so callers
 * check error first.
 */
#include "framenotation.h"

#include <cctype>

namespace oxelsim {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Cell
{
    std::uint8_t character = ' ';
    std::uint8_t mark = 0; // 0 none, else the separator code
};

} // namespace

EncodedFrame encodeFrame(std::string_view text)
{
    EncodedFrame out;
    std::vector<Cell> cells;
    // Marks may only follow a character written since the last line jump.
    bool markable = false;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || c == ':') {
            // markable is true only after a character was added, so cells.back() exists below.
            if (!markable) {
                out.error = "a '" + std::string(1, c) + "' at column " + std::to_string(i + 1) +
                            " follows no character";
                return out;
            }
            // A cell carries one separator code; a second would silently replace the first.
            if (cells.back().mark) {
                out.error = "a '" + std::string(1, c) + "' at column " + std::to_string(i + 1) +
                            " follows a character that has a mark already";
                return out;
            }
            cells.back().mark = c == '.' ? PointCode : ColonCode;
            continue;
        }
        if (c == '|') {
            // A character that just filled its line has already moved on.
            const bool lineJustFilled = markable && cells.size() % CellsPerLine == 0;
            if (!lineJustFilled) {
                // The body runs before the test so that an empty line still gets its blanks. With
                // six cells to a line, "12|" adds four and a leading '|' adds six.
                do
                    cells.push_back(Cell{});
                while (cells.size() % CellsPerLine != 0);
            }
            // Without this, the second '|' in "123456||" would also pass for the end of a full
            // line and add no empty one.
            markable = false;
            continue;
        }
        std::uint8_t byte = static_cast<std::uint8_t>(c);
        // An escaped character skips the checks above, so "\." shows a point in a cell of its own.
        // "\x41" becomes the single byte 0x41.
        if (c == '\\') {
            if (i + 1 >= text.size()) {
                out.error = "a '\\' at the end takes no character";
                return out;
            }
            if (text[i + 1] == 'x') {
                const int hi = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
                const int lo = i + 3 < text.size() ? hexValue(text[i + 3]) : -1;
                if (hi < 0 || lo < 0) {
                    out.error = "\"\\x\" at column " + std::to_string(i + 1) + " needs two hex digits";
                    return out;
                }
                byte = static_cast<std::uint8_t>(hi * 16 + lo);
                i += 3;
            } else {
                byte = static_cast<std::uint8_t>(text[i + 1]);
                i += 1;
            }
        }
        cells.push_back(Cell{byte, 0});
        markable = true;
    }

    out.bytes.push_back(StartByte);
    for (const Cell &cell : cells) {
        // The mark goes ahead of its character, though the notation has it behind: "1.2" sends
        // PointCode, '1', '2'.
        if (cell.mark)
            out.bytes.push_back(cell.mark);
        out.bytes.push_back(cell.character);
    }
    out.bytes.push_back(EndByte);
    return out;
}

} // namespace oxelsim
