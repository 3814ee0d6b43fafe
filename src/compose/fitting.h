#pragma once

// The two measures every layout is built from: lengths cut down to whole
// pixels (15 twips), and the largest font size up to 300 points at which
// sample texts fit strictly inside their limits.

#include <QString>

namespace oxel {

class TextMeasurer;

inline constexpr int LargestFontSize = 300;
inline constexpr int SmallestFontSize = 1;
inline constexpr int TwipsPerPixel = 15;

// The largest multiple of 15 not above x (x rounded down first); 0 for x < 0.
int snapToPixel(double x);

// The largest size s in 300 .. 1 at which textWidth(widthText, s) < widthLimit
// and textHeight(heightText, s) < heightLimit. When no size fits, 1: the text
// is then clipped by its label. Gives exactly what fitFontSizeScan gives for
// any measurer whose widths and heights do not shrink as the size grows, with
// a handful of measurements instead of up to 300.
int fitFontSize(TextMeasurer &measurer, const QString &widthText, double widthLimit,
                const QString &heightText, double heightLimit);

// The reference search: tries 300, 299, .. 1 and takes the first size that fits.
int fitFontSizeScan(TextMeasurer &measurer, const QString &widthText, double widthLimit,
                    const QString &heightText, double heightLimit);

} // namespace oxel
