#pragma once

// Colours of the six layout previews in the setup window: the digit
// placeholders `digitPlaceholder`(0..14), the caption placeholders `captionPlaceholder`(0..13) and
// the preview boxes `previewBox`(0..5). Plain data like the display board; the
// colour editor writes it and the setup window paints what is here.

#include "board/rgb.h"

#include <QtGlobal>

#include <array>
#include <bitset>
#include <functional>

namespace oxel {

struct PreviewElement
{
    Rgb foreColor;
    Rgb backColor;
};

class PreviewColours
{
public:
    static constexpr int DigitPlaceholders = 15;
    static constexpr int CaptionPlaceholders = 14;
    static constexpr int Boxes = 6;
    static constexpr int ElementCount = DigitPlaceholders + CaptionPlaceholders + Boxes;

    // What the previews show until the colour editor first paints them.
    static constexpr Rgb InitialBackColor = rgbFromBgr(0x00404040);
    static constexpr Rgb InitialForeColor = rgbFromBgr(0x0080FFFF);

    // Dense slots for change tracking: digitPlaceholder first, then captionPlaceholder, then
    // previewBox; -1 for an index out of range, which is a bug of the calling
    // code (platform/seams/expect.h): asserted in debug builds, ignored in release.
    static constexpr int digitPlaceholderSlot(int i) { return inRange(i, DigitPlaceholders) ? i : -1; }
    static constexpr int captionPlaceholderSlot(int i)
    {
        return inRange(i, CaptionPlaceholders) ? DigitPlaceholders + i : -1;
    }
    static constexpr int previewBoxSlot(int k)
    {
        return inRange(k, Boxes) ? DigitPlaceholders + CaptionPlaceholders + k : -1;
    }

    using ChangeSet = std::bitset<ElementCount>;

    PreviewColours();

    const PreviewElement &digitPlaceholder(int i) const { return element(digitPlaceholderSlot(i)); }
    const PreviewElement &captionPlaceholder(int i) const { return element(captionPlaceholderSlot(i)); }
    // Only the background of a preview box is shown.
    const PreviewElement &previewBox(int k) const { return element(previewBoxSlot(k)); }

    void setDigitPlaceholderForeColor(int i, Rgb colour) { setFore(digitPlaceholderSlot(i), colour); }
    void setDigitPlaceholderBackColor(int i, Rgb colour) { setBack(digitPlaceholderSlot(i), colour); }
    void setCaptionPlaceholderForeColor(int i, Rgb colour) { setFore(captionPlaceholderSlot(i), colour); }
    void setCaptionPlaceholderBackColor(int i, Rgb colour) { setBack(captionPlaceholderSlot(i), colour); }
    void setPreviewBoxBackColor(int k, Rgb colour) { setBack(previewBoxSlot(k), colour); }

    // Same contract as the board's: writes that change nothing are free, and
    // the listener is called once on the first change after takeChanges(),
    // so a whole colour walk costs the window one repaint. One listener (the
    // setup window) takes the changes; it must clear itself before another
    // is set, so none is replaced unnoticed.
    void setChangeListener(std::function<void()> listener)
    {
        Q_ASSERT(!listener || !m_listener);
        m_listener = std::move(listener);
    }
    ChangeSet takeChanges();
    bool hasChanges() const { return m_changed.any(); }

private:
    static constexpr bool inRange(int i, int count) { return i >= 0 && i < count; }
    const PreviewElement &element(int slot) const;
    void setFore(int slot, Rgb colour);
    void setBack(int slot, Rgb colour);
    void markChanged(int slot);

    std::array<PreviewElement, ElementCount> m_elements{};
    ChangeSet m_changed;
    std::function<void()> m_listener;
};

} // namespace oxel
