#pragma once

// Frames as the benchmarks' device sends them.

#include "board/board.h"

#include <vector>

namespace oxel::bench {

// A four-line frame where every cell changes from one frame to the next, the
// most a frame can change: the start code, 24 characters with a colon and a
// point in each line, the end code. 34 bytes, 17.7 ms at 19200 baud.
inline std::vector<char> everyCellFrame(int n)
{
    std::vector<char> f{2};
    for (int cell = 0; cell < Board::Cells; ++cell) {
        if (cell % 6 == 2)
            f.push_back(char(159));
        if (cell % 6 == 4)
            f.push_back(char(239));
        f.push_back(char('0' + (n + cell) % 10));
    }
    f.push_back(3);
    return f;
}

} // namespace oxel::bench
