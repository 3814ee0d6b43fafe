#include "platform/gui/painttarget.h"

#include <QPainter>

namespace oxel {

// Each operation clipped to its own rectangle: under the many-part region
// of a paint event the raster engine would clip span by span (milliseconds
// a frame), where inside one rectangle it fills and blits directly.

void PainterTarget::fill(const QRect &area, QColor colour)
{
    m_painter.setClipRect(area);
    m_painter.fillRect(area, colour);
}

void PainterTarget::copy(const QRect &area, const QImage &image, QPoint imageAt)
{
    // An opaque image over anything is a copy of its pixels.
    m_painter.setClipRect(area);
    m_painter.drawImage(area, image, area.translated(-imageAt));
}

void PainterTarget::blend(const QRect &area, const QImage &image, QPoint imageAt)
{
    m_painter.setClipRect(area);
    m_painter.drawImage(area, image, area.translated(-imageAt));
}

} // namespace oxel
