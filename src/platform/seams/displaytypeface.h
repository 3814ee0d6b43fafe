#pragma once

// The typeface of every text on the display: the families in the order they
// are tried (the first one installed wins, else the system's sans-serif) and
// the weight, on Qt's and CSS's scale alike (700 is bold). The display
// window measures and paints in it, and the web feed tells pages to draw in
// it, so the two choose the same font wherever they run on one machine.

#include <array>

namespace oxel {

inline constexpr std::array<const char *, 2> DisplayFontFamilies = {"Verdana", "DejaVu Sans"};
inline constexpr int DisplayFontWeight = 700;

} // namespace oxel
