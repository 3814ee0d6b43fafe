/*
 * Rounds lengths down to whole pixels and searches for the largest font size whose sample texts
 * stay inside their limits; the bisecting and the scanning search share one strict test.
 */
#include "compose/fitting.h"

#include "platform/seams/textmeasurer.h"

#include <cmath>

namespace oxel {

int snapToPixel(double x)
{
    // Negated so that NaN also gives 0 instead of reaching the integer conversion.
    if (!(x > 0))
        return 0;
    // For example, 47.9 becomes 47, then 47 - 2 = 45.
    const int n = int(std::floor(x));
    return n - n % TwipsPerPixel;
}

namespace {

bool fits(TextMeasurer &measurer, int size, const QString &widthText, double widthLimit,
          const QString &heightText, double heightLimit)
{
    return measurer.textWidth(widthText, size) < widthLimit &&
           measurer.textHeight(heightText, size) < heightLimit;
}

} // namespace

int fitFontSize(TextMeasurer &measurer, const QString &widthText, double widthLimit,
                const QString &heightText, double heightLimit)
{
    const auto fitsAt = [&](int size) {
        return fits(measurer, size, widthText, widthLimit, heightText, heightLimit);
    };
    // Measures grow with the size, so the sizes that fit are exactly those
    // below some bound: bisect for it rather than walk down from the top.
    if (fitsAt(LargestFontSize))
        return LargestFontSize;
    if (!fitsAt(SmallestFontSize))
        return SmallestFontSize;
    int fitting = SmallestFontSize;
    int tooLarge = LargestFontSize;
    // Throughout, fitting fits and tooLarge does not, which the two checks above establish; once
    // they are neighbours, fitting is the answer. The first probe is 150, and at most nine
    // halvings close the gap of 299.
    while (tooLarge - fitting > 1) {
        const int middle = fitting + (tooLarge - fitting) / 2;
        if (fitsAt(middle))
            fitting = middle;
        else
            tooLarge = middle;
    }
    return fitting;
}

int fitFontSizeScan(TextMeasurer &measurer, const QString &widthText, double widthLimit,
                    const QString &heightText, double heightLimit)
{
    for (int size = LargestFontSize; size >= SmallestFontSize; --size) {
        if (fits(measurer, size, widthText, widthLimit, heightText, heightLimit))
            return size;
    }
    return SmallestFontSize;
}

} // namespace oxel
