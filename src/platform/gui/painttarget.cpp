#include "platform/gui/painttarget.h"

#include <QPainter>
#include <QRegion>

#include <utility>

namespace oxel {

KeptPicture &KeptPicture::operator=(KeptPicture &&other) noexcept
{
    if (this != &other) {
        reset();
        m_keeper = std::exchange(other.m_keeper, nullptr);
        m_id = std::exchange(other.m_id, 0);
        m_size = std::exchange(other.m_size, QSize());
    }
    return *this;
}

void KeptPicture::reset()
{
    if (m_keeper && m_id)
        m_keeper->release(m_id);
    m_keeper = nullptr;
    m_id = 0;
    m_size = QSize();
}

QImage KeptPicture::image() const
{
    return m_keeper && m_id ? m_keeper->keptImage(m_id) : QImage();
}

KeptPicture PictureKeeper::keep(const QImage &image)
{
    const quint64 id = image.isNull() ? 0 : keepImage(image);
    return id ? KeptPicture(this, id, image.size()) : KeptPicture();
}

void PaintTarget::copyKept(const QRect &area, const KeptPicture &picture, QPoint pictureAt)
{
    const QImage image = picture.image();
    if (!image.isNull())
        copy(area, image, pictureAt);
}

void PaintTarget::fadeKept(const QRect &area, QColor background, const KeptPicture &from,
                           const QRect &fromRect, const KeptPicture &to, const QRect &toRect, double t)
{
    blend(area, fadePicture(area, background, from.image(), fromRect, to.image(), toRect, t), area.topLeft());
}

QImage fadePicture(const QRect &area, QColor background, const QImage &from, const QRect &fromRect,
                   const QImage &to, const QRect &toRect, double t)
{
    // The old picture (on the background) gives way to the new one over
    // the whole area, the background around the new one included.
    QImage mix(area.size(), QImage::Format_RGB32);
    mix.fill(background);
    QPainter painter(&mix);
    painter.translate(-area.topLeft());
    painter.drawImage(fromRect.topLeft(), from);
    painter.setOpacity(t);
    for (const QRect &r : QRegion(area).subtracted(QRegion(toRect)))
        painter.fillRect(r, background);
    painter.drawImage(toRect.topLeft(), to);
    return mix;
}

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
