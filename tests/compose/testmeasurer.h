#pragma once

// A measurer with round numbers, so expected font sizes can be worked out by
// hand: every character is 12 twips wide per point, a line 24 twips high per
// point. Counts its measurements.

#include "platform/seams/textmeasurer.h"

class TestMeasurer final : public oxel::TextMeasurer
{
public:
    static constexpr double WidthPerCharPoint = 12;
    static constexpr double HeightPerPoint = 24;

    int measurements = 0;

    double textWidth(const QString &text, int size) override
    {
        ++measurements;
        return WidthPerCharPoint * size * double(text.size());
    }
    double textHeight(const QString &, int size) override
    {
        ++measurements;
        return HeightPerPoint * size;
    }
};
