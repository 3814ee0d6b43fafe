#pragma once

// The font of every text on the display window, in the display's typeface
// (platform/seams/displaytypeface.h). Measuring and painting both build
// their font here, so a text fitted by measurement fits when it is painted.

#include <QFont>

namespace oxel {

QFont displayFont(double points);

} // namespace oxel
