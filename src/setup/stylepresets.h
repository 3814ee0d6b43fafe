#pragma once

// The sixteen colour styles behind the style buttons (0..15), in
// button order: four columns of four, index i in column i / 4 and row i % 4.
// Each is a ColourSet (see colourcodes.h), read with readColourSet.

#include <QLatin1StringView>

#include <array>

namespace oxel {

struct StylePreset
{
    QLatin1StringView caption;
    QLatin1StringView colourSet;
};

inline constexpr int StylePresetCount = 16;

extern const std::array<StylePreset, StylePresetCount> StylePresets;

} // namespace oxel
