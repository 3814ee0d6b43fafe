#pragma once

// A colour as the program stores it: red, green and blue, each 0..255.

#include <QtGlobal>

namespace oxel {

struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;

    friend constexpr bool operator==(const Rgb &, const Rgb &) = default;
};

// Colours in the classic one-number form &H00BBGGRR.
constexpr Rgb rgbFromBgr(quint32 bgr)
{
    return Rgb{int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)};
}

} // namespace oxel
