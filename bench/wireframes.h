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

// A running clock on line 1 (" 0:12.34", one hundredth a frame) over three
// lines of results that stay: what a race looks like on the wire. Most
// frames change one digit, every tenth two. 28 bytes, 14.6 ms at 19200 baud.
inline std::vector<char> runningClockFrame(int n)
{
    const int hundredths = 1234 + n;
    const int h = hundredths % 100;
    const int s = hundredths / 100 % 60;
    const int m = hundredths / 6000 % 10;
    const char clock[6] = {
        ' ', char('0' + m), char('0' + s / 10), char('0' + s % 10), char('0' + h / 10), char('0' + h % 10)};
    const char *results[3] = {" 1  4 ", " 2  7 ", " 3  1 "};
    std::vector<char> f{2};
    for (int line = 0; line < Board::Lines; ++line) {
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            if (line == 0 && j == 2)
                f.push_back(char(159));
            if (line == 0 && j == 4)
                f.push_back(char(239));
            f.push_back(line == 0 ? clock[j] : results[line - 1][j]);
        }
    }
    f.push_back(3);
    return f;
}

} // namespace oxel::bench
