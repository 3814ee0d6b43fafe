#pragma once

// The font of every text on the display window ("Verdana" bold, or the
// system's substitute). Measuring and painting both build their font here,
// so a text fitted by measurement fits when it is painted.

#include <QFont>

namespace oxel {

inline constexpr const char *DisplayFontFamily = "Verdana";

QFont displayFont(double points);

} // namespace oxel
