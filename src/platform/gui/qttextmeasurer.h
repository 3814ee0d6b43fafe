#pragma once

// The text measurer on Qt's font metrics of displayFont(size), the font the
// display window paints with, converted to twips at the primary screen's
// logical dpi (the dpi those metrics are taken at), so that a text fitted
// here fits when it is painted.

#include "platform/seams/textmeasurer.h"

#include <QFontMetricsF>

#include <unordered_map>

namespace oxel {

class QtTextMeasurer final : public TextMeasurer
{
public:
    QtTextMeasurer();

    double textWidth(const QString &text, int size) override;
    double textHeight(const QString &text, int size) override;

private:
    const QFontMetricsF &metrics(int size);

    double m_twipsPerPixel = 15.0;
    // Loading the font at a new size is what costs; keep every size used.
    std::unordered_map<int, QFontMetricsF> m_metrics;
};

} // namespace oxel
