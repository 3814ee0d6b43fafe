#pragma once

// The one place where twips (1/1440 inch), the unit of every position and
// size in this program, are converted to and from screen pixels.

#include <QtGlobal>

class QScreen;

namespace oxel {

inline constexpr int TwipsPerInch = 1440;

// Twips per pixel for the given screen (15 at the usual 96 dpi). Uses the
// primary screen when none is given, and 96 dpi when there is no screen.
double twipsPerPixel(const QScreen *screen = nullptr);

int pixelsToTwips(int pixels, const QScreen *screen = nullptr);
int twipsToPixels(int twips, const QScreen *screen = nullptr);
double twipsToPixelsF(double twips, const QScreen *screen = nullptr);

} // namespace oxel
