#include "compose/composedisplay.h"

#include "board/board.h"
#include "compose/fitting.h"
#include "compose/layouts.h"
#include "link/framedecoder.h"

#include <QStringLiteral>

namespace oxel {

void ComposeDisplay(Board &board, TextMeasurer &measurer, FrameDecoder &decoder, int layoutIndex,
                    const CaptionTexts &texts)
{
    for (int k = 0; k < Board::Lines; ++k) {
        board.setVisible(PicD(k), false);
        board.setVisible(LabC(k), false);
    }
    FitFooter(board, measurer);
    ApplyLayout(layoutIndex, board, measurer, texts);
    PackCells(board);
    // Packing leaves every separator over its digit: give the shown ones
    // their room now rather than at a next frame that may never come.
    decoder.realignAllLines();
}

void FitFooter(Board &board, TextMeasurer &measurer)
{
    static const QString heightSample = QStringLiteral("y");
    const Element &window = board[Form1Window()];
    const ElementId footer = Label3();
    board.setWidth(footer, window.width / 2);
    board.setHeight(footer, window.height / 15);
    const Element &label = board[footer];
    board.setLeft(footer, (window.width - label.width) / 2);
    board.setTop(footer, window.height - label.height - 100);
    board.setFontSize(footer, FitFontSize(measurer, label.caption, label.width, heightSample, label.height));
}

void PackCells(Board &board)
{
    for (int k = 0; k < Board::Lines; ++k) {
        const int b = Board::CellsPerLine * k;
        const int last = b + Board::CellsPerLine - 1;
        board.setLeft(LabA(last), board[PicD(k)].width - board[LabA(last)].width);
        for (int i = last - 1; i >= b; --i) {
            const int nextLeft = board[LabA(i + 1)].left;
            board.setLeft(LabA(i), nextLeft - board[LabA(i)].width);
            board.setLeft(LabB(i), nextLeft - board[LabB(i)].width);
        }
    }
}

} // namespace oxel
