#pragma once

// The fourteen caption slots shared by the six layouts.

#include <QString>

#include <array>

namespace oxel {

inline constexpr int CaptionSlots = 14;
using CaptionTexts = std::array<QString, CaptionSlots>;

} // namespace oxel
