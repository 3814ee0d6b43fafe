#pragma once

// Measures texts in the display window's measuring font (the display's
// typeface, platform/seams/displaytypeface.h) at a given size, so the
// layouts can fit font sizes without a window.

#include <QString>

namespace oxel {

class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;

    // Advance width of the text, in twips, at `size` points.
    virtual double textWidth(const QString &text, int size) = 0;
    // Line height of the font, in twips, at `size` points.
    virtual double textHeight(const QString &text, int size) = 0;
};

} // namespace oxel
