/*
 * Measures in pixels with font metrics cached per size, then scales by a factor read once at
 * construction, so a later dpi change does not reach it.
 */
#include "platform/gui/qttextmeasurer.h"

#include "platform/gui/displayfont.h"
#include "platform/gui/twips.h"

namespace oxel {

QtTextMeasurer::QtTextMeasurer()
    : m_twipsPerPixel(twipsPerPixel())
{
}

double QtTextMeasurer::textWidth(const QString &text, int size)
{
    return metrics(size).horizontalAdvance(text) * m_twipsPerPixel;
}

double QtTextMeasurer::textHeight(const QString &, int size)
{
    // One line of text: the distance from one baseline to the next.
    return metrics(size).lineSpacing() * m_twipsPerPixel;
}

const QFontMetricsF &QtTextMeasurer::metrics(int size)
{
    auto found = m_metrics.find(size);
    if (found == m_metrics.end())
        found = m_metrics.emplace(size, QFontMetricsF(displayFont(size))).first;
    // Inserting into an unordered_map leaves references to its elements valid, so later sizes do
    // not disturb this one.
    return found->second;
}

} // namespace oxel
