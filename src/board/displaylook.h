#pragma once

// How the display draws its board beyond each element's own properties: the
// typeface, which kinds of element lie over which, and which clip what they
// hold. The display window paints by it and the web feed sends it (as
// "look"), so a page draws the picture the display shows.

#include "board/board.h"
#include "platform/seams/displaytypeface.h"

#include <algorithm>
#include <array>

namespace oxel {

// From the bottom up, over the window's colour: the caption labels and the
// footer, then the panels, and in each panel its characters, then its
// separators. Cells belong to their panel: they lie over it and under any
// later panel. Elements of one kind overlap in the board's order.
inline constexpr std::array<ElementKind, 5> DisplayStacking = {
    ElementKind::Caption, ElementKind::Footer, ElementKind::Panel, ElementKind::Cell, ElementKind::Separator,
};

// Kinds whose box clips what is drawn in it: a label's text, a cell's
// character, a panel's cells.
inline constexpr std::array<ElementKind, 5> DisplayClipping = {
    ElementKind::Panel, ElementKind::Cell, ElementKind::Separator, ElementKind::Caption, ElementKind::Footer,
};

constexpr int stackingLevel(ElementKind kind)
{
    const auto *at = std::find(DisplayStacking.begin(), DisplayStacking.end(), kind);
    return at == DisplayStacking.end() ? -1 : int(at - DisplayStacking.begin());
}

constexpr bool clipsItsBox(ElementKind kind)
{
    return std::find(DisplayClipping.begin(), DisplayClipping.end(), kind) != DisplayClipping.end();
}

} // namespace oxel
