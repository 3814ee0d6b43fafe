/*
 * Keeps the swatch tables as constants and maps each colour group to one of them. The returned
 * spans point into static storage, so they stay valid for the whole run.
 */
#include "setup/palettes.h"

#include <array>

namespace oxel {

namespace {

// For swatches that lead exactly to the colour they show. The other rows give both values, such as
// 170, 255, 0 shown and 171, 255, 0 as target.
constexpr Swatch same(Rgb c)
{
    return Swatch{c, c};
}

// Groups 1 (digits) and 3 (text) share the foreground palette.
constexpr std::array<Swatch, 8> Foreground{{
    same({255, 255, 0}),
    same({217, 217, 217}),
    same({0, 255, 255}),
    same({255, 222, 176}),
    {{170, 255, 0}, {171, 255, 0}},
    same({245, 115, 255}),
    {{241, 92, 84}, {250, 92, 84}},
    {{35, 18, 216}, {36, 18, 217}},
}};

// Groups 2 and 4 share the background palette.
constexpr std::array<Swatch, 8> Background{{
    same({0, 0, 0}),
    same({22, 99, 63}),
    same({147, 96, 63}),
    same({163, 61, 114}),
    same({132, 229, 239}),
    same({255, 214, 107}),
    same({193, 193, 193}),
    same({84, 84, 104}),
}};

constexpr std::array<Swatch, 12> Screen{{
    same({255, 255, 255}),
    same({217, 217, 217}),
    same({0, 128, 0}),
    same({0, 128, 128}),
    same({128, 0, 128}),
    same({245, 115, 255}),
    {{241, 92, 84}, {245, 92, 84}},
    same({35, 18, 216}),
    same({255, 255, 0}),
    same({64, 64, 64}),
    same({128, 0, 0}),
    same({0, 0, 0}),
}};

} // namespace

std::span<const Swatch> palette(ColourGroup group)
{
    switch (group) {
    case ColourGroup::DigitsFore:
    case ColourGroup::TextFore: return Foreground;
    case ColourGroup::DigitsBack:
    case ColourGroup::TextBack: return Background;
    case ColourGroup::Screen: return Screen;
    }
    // Reached for a value that is no enumerator; a loop over the empty span does nothing.
    return {};
}

} // namespace oxel
