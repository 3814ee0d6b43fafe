#pragma once

// The colour editor: the fifteen slider values of the five colour groups
// (the only place the colours are held) and the repaint that carries a
// group's colour into the display board, the layout previews and the
// group's value labels. Swatches, copy buttons and style presets only move
// slider values here, one unit at a time.

#include "board/board.h"
#include "board/rgb.h"
#include "setup/colourgroup.h"
#include "setup/previewcolours.h"

#include <QObject>
#include <QString>

#include <array>

namespace oxel {

class ColourModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int Groups = ColourGroups;
    static constexpr int Channels = 3; // 0 red, 1 green, 2 blue
    static constexpr int MaxValue = 255;

    explicit ColourModel(Board &board, PreviewColours &previews, QObject *parent = nullptr);

    // Slider value of a group, channel 0..2. Groups and channels that do
    // not exist, and swatch or preset indexes, are bugs of the calling code
    // (platform/seams/expect.h): asserted in debug builds, ignored in release.
    int value(ColourGroup group, int channel) const;
    Rgb colour(ColourGroup group) const;

    // A slider value change, from the operator or from code. Values may
    // come from outside and are held to the sliders' range 0..255; a value
    // that really changes repaints the group.
    void setValue(ColourGroup group, int channel, int value);
    // Red, green, blue in turn, each an ordinary value change.
    void setColour(ColourGroup group, Rgb colour);

    void repaintColourGroup(ColourGroup group);
    // Each group once, in order: after loading, a value that happened to
    // equal the slider's old value must still reach the board.
    void repaintAll();

    // "R:171", "G:0", "B:255"; empty until the group is first repainted.
    QString valueLabel(ColourGroup group, int channel) const;

    // Walks one slider to target in unit steps, down while above, then up
    // while below, reading the value afresh before every test. Each step
    // is a value change and so a repaint. Targets are held to 0..255, so
    // the walk always ends.
    void stepSliderTo(ColourGroup group, int channel, int target);

    // Swatch `index` of the group's palette: walks red, then green, then blue.
    void swatchClicked(ColourGroup group, int index);
    // The copy buttons: target takes the source's colour at the moment of
    // the click; the source is left as it is.
    void copyColourGroup(ColourGroup target, ColourGroup source);
    // Style button `index`: groups 1 to 5 in turn, each red, green, blue.
    void applyStylePreset(int index);

Q_SIGNALS:
    // After every repaint, so the window can show the new slider and label
    // values. Fires once per unit step of a walk: coalesce before painting.
    void groupRepainted(oxel::ColourGroup group);

private:
    static bool validGroup(ColourGroup group) { return colourGroupNumbered(groupNumber(group)).has_value(); }
    static bool validChannel(int channel) { return channel >= 0 && channel < Channels; }
    void walkGroupTo(ColourGroup group, Rgb target);

    Board &m_board;
    PreviewColours &m_previews;
    std::array<std::array<int, Channels>, Groups> m_values{};
    std::array<std::array<QString, Channels>, Groups> m_labels{};
};

} // namespace oxel
