/*
 * Arranges the display window's elements in steps that build on each other: the layout sets panel
 * and cell widths, packing derives cell positions from them, and the decoder then shifts cells to
 * make room for shown separators, starting from the last cell as packed.
 */
#include "compose/composedisplay.h"

#include "board/board.h"
#include "compose/fitting.h"
#include "compose/layouts.h"
#include "link/framedecoder.h"

#include <QStringLiteral>

namespace oxel {

void composeDisplay(Board &board, TextMeasurer &measurer, FrameDecoder &decoder, int layoutIndex,
                    const CaptionTexts &texts)
{
    for (int k = 0; k < Board::Lines; ++k) {
        board.setVisible(panelId(k), false);
        board.setVisible(captionId(k), false);
    }
    fitFooter(board, measurer);
    applyLayout(layoutIndex, board, measurer, texts);
    packCells(board);
    // Packing leaves every separator over its digit: give the shown ones
    // their room now rather than at a next frame that may never come.
    decoder.realignAllLines();
}

void fitFooter(Board &board, TextMeasurer &measurer)
{
    static const QString heightSample = QStringLiteral("y");
    const Element &window = board[windowId()];
    const ElementId footer = footerId();
    // Size comes first because position and font derive from it: a window 15000 wide gives a width
    // of 7500 and a left of 3750.
    board.setWidth(footer, window.width / 2);
    board.setHeight(footer, window.height / 15);
    const Element &label = board[footer];
    board.setLeft(footer, (window.width - label.width) / 2);
    board.setTop(footer, window.height - label.height - 100);
    board.setFontSize(footer, fitFontSize(measurer, label.caption, label.width, heightSample, label.height));
}

void packCells(Board &board)
{
    for (int k = 0; k < Board::Lines; ++k) {
        const int b = Board::CellsPerLine * k;
        const int last = b + Board::CellsPerLine - 1;
        // Lefts count from the panel's left edge. In a panel 2100 wide with cells of 300 and
        // separators of 90, the last cell lands at 1800, its neighbour at 1500 and the separator
        // between them at 1710.
        board.setLeft(cellId(last), board[panelId(k)].width - board[cellId(last)].width);
        for (int i = last - 1; i >= b; --i) {
            const int nextLeft = board[cellId(i + 1)].left;
            board.setLeft(cellId(i), nextLeft - board[cellId(i)].width);
            board.setLeft(separatorId(i), nextLeft - board[separatorId(i)].width);
        }
    }
}

} // namespace oxel
