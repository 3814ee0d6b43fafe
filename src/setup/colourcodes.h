#pragma once

// The text forms in which colours and small numbers are stored:
// RgbCode "255255000" (red, green, blue as three zero-padded digits each) and
// ColourSet, the RgbCodes of the five colour groups joined in group order.
// Fields are read back as the decimal number at their start, the way stored
// files and settings of this program have always been read.

#include "board/rgb.h"
#include "setup/colourgroup.h"

#include <QString>
#include <QStringView>

#include <array>

namespace oxel {

// Indexed by groupIndex().
using ColourSetValues = std::array<Rgb, ColourGroups>;

// The decimal number at the start of text: leading blanks skipped, an
// optional sign, then digits. No digits gives 0. Saturates instead of
// overflowing.
qint64 leadingNumber(QStringView text);

// The field of `length` characters at 1-based `position`, read as above; a
// field missing from a short text gives 0.
qint64 fieldNumber(QStringView text, int position, int length);

// Channels outside 0..255 (a sign, a value too large) are clamped.
int clampChannel(qint64 value);

Rgb readRgbCode(QStringView code);
QString formatRgbCode(Rgb colour);

// Channel c (0 red, 1 green, 2 blue) of group number g (1..5) stands at
// 1-based position 9*(g-1) + 3*c + 1.
constexpr int colourSetPosition(ColourGroup group, int channel)
{
    return 9 * (groupNumber(group) - 1) + 3 * channel + 1;
}
ColourSetValues readColourSet(QStringView set);
QString formatColourSet(const ColourSetValues &groups);

} // namespace oxel
