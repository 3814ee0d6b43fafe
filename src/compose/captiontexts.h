#pragma once

// The fourteen caption slots shared by the six layouts.

#include <QString>

#include <array>

namespace oxel {

inline constexpr int CaptionSlots = 14;
using CaptionTexts = std::array<QString, CaptionSlots>;

// Longer than any caption that can show: even at the smallest font size a
// 4K screen holds fewer characters. A stored setup or a file with a longer
// text is cut to this at restore and at Load, so fitting never measures
// megabytes on the window's thread.
inline constexpr qsizetype MaxCaptionLength = 8192;

// The text cut to MaxCaptionLength, never between the halves of a
// surrogate pair (a lone half would not survive being stored).
inline QString saneCaption(const QString &text)
{
    if (text.size() <= MaxCaptionLength)
        return text;
    qsizetype length = MaxCaptionLength;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace oxel
