/*
 * Holds the slider values and pushes each change outwards at once. Swatches, copies and presets
 * become walks, a walk becomes single steps through setValue(), and a step that alters a value
 * repaints its group on the board, in the previews and in the labels before groupRepainted is
 * emitted. Labels and painted colours are derived from m_values and change only in a repaint, so
 * code that changes a value must go through setValue() or repaint afterwards.
 */
#include "setup/colourmodel.h"

#include "platform/seams/expect.h"
#include "setup/colourcodes.h"
#include "setup/palettes.h"
#include "setup/stylepresets.h"

#include <algorithm>

namespace oxel {

namespace {

// All 768 value label texts, made once: a walk repaints thousands of times
// and should only share these, never format or allocate.
const QString &labelText(int channel, int value)
{
    // One flat table with 256 texts per channel: "G:171" is at 1 * 256 + 171 = 427. The index is
    // not checked here, so callers must pass a channel of 0..2 and a value of 0..255, which the
    // clamp in setValue() ensures.
    static const std::array<QString, ColourModel::Channels * 256> texts = [] {
        std::array<QString, ColourModel::Channels * 256> t;
        const char *const prefix[ColourModel::Channels] = {"R:", "G:", "B:"};
        for (int c = 0; c < ColourModel::Channels; ++c)
            for (int v = 0; v < 256; ++v)
                t[size_t(c * 256 + v)] = QLatin1StringView(prefix[c]) + QString::number(v);
        return t;
    }();
    return texts[size_t(channel * 256 + value)];
}

} // namespace

ColourModel::ColourModel(Board &board, PreviewColours &previews, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_previews(previews)
{
}

int ColourModel::value(ColourGroup group, int channel) const
{
    // The check must come before the indexing: a group number of 0 would turn into a huge unsigned
    // index.
    if (!OXEL_EXPECT(validGroup(group) && validChannel(channel)))
        return 0;
    return m_values[groupIndex(group)][size_t(channel)];
}

Rgb ColourModel::colour(ColourGroup group) const
{
    return Rgb{value(group, 0), value(group, 1), value(group, 2)};
}

void ColourModel::setValue(ColourGroup group, int channel, int value)
{
    if (!OXEL_EXPECT(validGroup(group) && validChannel(channel)))
        return;
    int &slider = m_values[groupIndex(group)][size_t(channel)];
    value = std::clamp(value, 0, MaxValue);
    // Compared after clamping, so 300 on a slider already at 255 counts as no change and causes
    // neither a repaint nor a signal.
    if (slider == value)
        return;
    slider = value;
    repaintColourGroup(group);
}

void ColourModel::setColour(ColourGroup group, Rgb colour)
{
    // Each channel that differs repaints on its own, so listeners see mixed colours on the way:
    // from 255,0,0 to 0,0,255 the group is briefly 0,0,0.
    setValue(group, 0, colour.red);
    setValue(group, 1, colour.green);
    setValue(group, 2, colour.blue);
}

void ColourModel::repaintColourGroup(ColourGroup group)
{
    if (!OXEL_EXPECT(validGroup(group)))
        return;
    const auto &values = m_values[groupIndex(group)];
    auto &labels = m_labels[groupIndex(group)];
    // The labels are set before anything is painted or emitted, so a listener to groupRepainted
    // reads texts that match the new values.
    for (int c = 0; c < Channels; ++c)
        labels[size_t(c)] = labelText(c, values[size_t(c)]);
    const Rgb rgb{values[0], values[1], values[2]};

    switch (group) {
    case ColourGroup::DigitsFore:
        for (int i = 0; i < Board::Cells; ++i)
            m_board.setForeColor(cellId(i), rgb);
        for (int i = 0; i < Board::Cells; ++i)
            m_board.setForeColor(separatorId(i), rgb);
        // The footer belongs to both digit groups: its foreground is set here, its background with
        // DigitsBack.
        m_board.setForeColor(footerId(), rgb);
        for (int i = 0; i < PreviewColours::DigitPlaceholders; ++i)
            m_previews.setDigitPlaceholderForeColor(i, rgb);
        break;
    case ColourGroup::DigitsBack:
        for (int k = 0; k < Board::Lines; ++k)
            m_board.setBackColor(panelId(k), rgb);
        m_board.setBackColor(footerId(), rgb);
        for (int i = 0; i < PreviewColours::DigitPlaceholders; ++i)
            m_previews.setDigitPlaceholderBackColor(i, rgb);
        break;
    case ColourGroup::TextFore:
        for (int i = 0; i < PreviewColours::CaptionPlaceholders; ++i) {
            m_previews.setCaptionPlaceholderForeColor(i, rgb);
            // The loop counts preview placeholders; the test keeps it from addressing a board
            // caption beyond Board::Captions.
            if (i < Board::Captions)
                m_board.setForeColor(captionId(i), rgb);
        }
        break;
    case ColourGroup::TextBack:
        for (int i = 0; i < PreviewColours::CaptionPlaceholders; ++i) {
            m_previews.setCaptionPlaceholderBackColor(i, rgb);
            if (i < Board::Captions)
                m_board.setBackColor(captionId(i), rgb);
        }
        break;
    case ColourGroup::Screen:
        m_board.setBackColor(windowId(), rgb);
        for (int k = 0; k < PreviewColours::Boxes; ++k)
            m_previews.setPreviewBoxBackColor(k, rgb);
        break;
    }
    Q_EMIT groupRepainted(group);
}

void ColourModel::repaintAll()
{
    for (const ColourGroup g : AllColourGroups)
        repaintColourGroup(g);
}

QString ColourModel::valueLabel(ColourGroup group, int channel) const
{
    if (!OXEL_EXPECT(validGroup(group) && validChannel(channel)))
        return {};
    return m_labels[groupIndex(group)][size_t(channel)];
}

void ColourModel::stepSliderTo(ColourGroup group, int channel, int target)
{
    if (!OXEL_EXPECT(validGroup(group) && validChannel(channel)))
        return;
    // setValue() never stores more than 255, so an unclamped target of 300 would keep the upward
    // loop running for ever.
    target = std::clamp(target, 0, MaxValue);
    // Going from 250 to 253 takes three steps and three repaints. A slider already at the target
    // passes both loops without a signal.
    while (value(group, channel) > target)
        setValue(group, channel, value(group, channel) - 1);
    while (value(group, channel) < target)
        setValue(group, channel, value(group, channel) + 1);
}

void ColourModel::walkGroupTo(ColourGroup group, Rgb target)
{
    stepSliderTo(group, 0, target.red);
    stepSliderTo(group, 1, target.green);
    stepSliderTo(group, 2, target.blue);
}

void ColourModel::swatchClicked(ColourGroup group, int index)
{
    const auto swatches = palette(group);
    if (!OXEL_EXPECT(index >= 0 && size_t(index) < swatches.size()))
        return;
    // Only channels that differ from the swatch move, so clicking the colour already set does
    // nothing.
    walkGroupTo(group, swatches[size_t(index)].target);
}

void ColourModel::copyColourGroup(ColourGroup target, ColourGroup source)
{
    if (!OXEL_EXPECT(validGroup(target) && validGroup(source)))
        return;
    // Taken whole before the first step, so nothing the walk sets off can
    // change what is copied.
    const Rgb wanted = colour(source);
    walkGroupTo(target, wanted);
}

void ColourModel::applyStylePreset(int index)
{
    if (!OXEL_EXPECT(index >= 0 && index < StylePresetCount))
        return;
    // The whole set is decoded before the first step. Walking from all zeros to all 255 would take
    // 15 * 255 = 3825 steps, each with its own repaint and signal, so whatever listens to
    // groupRepainted must stay cheap.
    const ColourSetValues groups = readColourSet(QString(StylePresets[size_t(index)].colourSet));
    for (const ColourGroup g : AllColourGroups)
        walkGroupTo(g, groups[groupIndex(g)]);
}

} // namespace oxel
