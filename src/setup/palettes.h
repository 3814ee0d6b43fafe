#pragma once

// The fixed swatch palettes beside each colour group's sliders. A click walks
// the group to the swatch's target, which in a few rows is not quite the
// colour the swatch shows.

#include "board/rgb.h"
#include "setup/colourgroup.h"

#include <span>

namespace oxel {

struct Swatch
{
    Rgb colour; // what the swatch shows
    Rgb target; // where its click walks the group
};

// The palette of a colour group (8 swatches for groups 1 to 4, 12 for the
// screen), indexed like the swatch arrays: even indices in the left column,
// odd in the right, from the top.
std::span<const Swatch> palette(ColourGroup group);

} // namespace oxel
