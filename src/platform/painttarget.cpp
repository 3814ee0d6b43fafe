#include "platform/painttarget.h"

#include <QPainter>

namespace oxel {

void PainterTarget::fill(const QRect &area, QColor colour)
{
    m_painter.fillRect(area, colour);
}

void PainterTarget::copy(const QRect &area, const QImage &image, QPoint imageAt)
{
    // An opaque image over anything is a copy of its pixels.
    m_painter.drawImage(area, image, area.translated(-imageAt));
}

void PainterTarget::blend(const QRect &area, const QImage &image, QPoint imageAt)
{
    m_painter.drawImage(area, image, area.translated(-imageAt));
}

} // namespace oxel
