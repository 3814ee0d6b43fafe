#pragma once

// A line of the board as plain text, as the display shows it: its six
// characters, each followed by its separator where it has one ("." or
// ":"), as in "12:34.56". Blank characters stay (they place the others);
// blank separators and the hidden one at the end of the line are left out.

#include "board/board.h"

#include <QString>

namespace oxel {

// `line` counts from 1 (the top line) to Board::Lines; other lines are empty.
inline QString lineText(const Board &board, int line)
{
    QString out;
    if (line < 1 || line > Board::Lines)
        return out;
    for (int j = 0; j < Board::CellsPerLine; ++j) {
        const int i = (line - 1) * Board::CellsPerLine + j;
        out += board[cellId(i)].caption;
        if (Board::isHiddenForGood(separatorId(i)))
            continue;
        const QString &separator = board[separatorId(i)].caption;
        if (separator == QLatin1String(".") || separator == QLatin1String(":"))
            out += separator;
    }
    return out;
}

} // namespace oxel
