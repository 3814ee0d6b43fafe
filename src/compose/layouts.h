#pragma once

// The six layouts of the display window. Each places and sizes the panels it
// shows, sizes their cells and fits their digit font, and sets the caption
// labels it uses (text, geometry, font size, alignment), all from the window's
// size on the board. None of them sets a cell's left or top, or any colour.
//
// They expect every panel and caption label hidden beforehand (composeDisplay
// does that) and show only what they use.

#include "compose/captiontexts.h"

namespace oxel {

class Board;
class TextMeasurer;

// One line, centred; caption slot 0.
void applyLayout0(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);
// Two lines one above the other; slots 1, 2.
void applyLayout1(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);
// Three narrower lines; slots 3, 4, 5.
void applyLayout2(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);
// A centred title over two lines side by side; slots 6 (title), 7, 8.
void applyLayout3(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);
// Four lines, two by two; slots 9 .. 12.
void applyLayout4(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);
// A centred title, one large line and two small ones below it; slot 13.
void applyLayout5(Board &board, TextMeasurer &measurer, const CaptionTexts &texts);

// Calls applyLayout0 .. applyLayout5 by index; any other index applies none.
void applyLayout(int layoutIndex, Board &board, TextMeasurer &measurer, const CaptionTexts &texts);

} // namespace oxel
