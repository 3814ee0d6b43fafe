#pragma once

// The preparation of the display window for a layout: every panel and caption
// label hidden, the footer placed and fitted, the layout applied, every
// line's cells packed flush right in its panel, and every line that shows a
// separator realigned to give it room.

#include "compose/captiontexts.h"

namespace oxel {

class Board;
class FrameDecoder;
class TextMeasurer;

void composeDisplay(Board &board, TextMeasurer &measurer, FrameDecoder &decoder, int layoutIndex,
                    const CaptionTexts &texts);

// The footer: half the window wide, a fifteenth of it high, centred, its
// bottom 100 twips above the window's bottom; its font fitted to its text.
void fitFooter(Board &board, TextMeasurer &measurer);

// Lays the six character cells of every line side by side, the last flush
// with its panel's right edge, each separator cell at offsets 0..4 with its
// right edge on the next character cell's left edge. Hidden lines too.
void packCells(Board &board);

} // namespace oxel
