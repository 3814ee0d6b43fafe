#pragma once

// The five colour groups. Their numbers 1..5 are the ones the sliders
// (object names Sli1..Sli5), the colour sets and the settings keys data01..data05 count
// with; numbers become groups only through colourGroupNumbered().

#include <array>
#include <cstddef>
#include <optional>

namespace oxel {

enum class ColourGroup {
    DigitsFore = 1, // the digits' foreground
    DigitsBack = 2, // the digits' background
    TextFore = 3,   // the captions' foreground
    TextBack = 4,   // the captions' background
    Screen = 5,     // the display window's background
};

inline constexpr int ColourGroups = 5;

// In group order, for walks and repaints that go 1 to 5.
inline constexpr std::array<ColourGroup, ColourGroups> AllColourGroups{
    ColourGroup::DigitsFore, ColourGroup::DigitsBack, ColourGroup::TextFore,
    ColourGroup::TextBack,   ColourGroup::Screen,
};

// The group's number 1..5.
constexpr int groupNumber(ColourGroup group)
{
    return int(group);
}

// The group's index 0..4 in arrays of all five.
constexpr std::size_t groupIndex(ColourGroup group)
{
    return std::size_t(groupNumber(group) - 1);
}

// The group of number 1..5; nothing for any other number.
constexpr std::optional<ColourGroup> colourGroupNumbered(int number)
{
    if (number < 1 || number > ColourGroups)
        return std::nullopt;
    return ColourGroup(number);
}

} // namespace oxel
