#pragma once

// What a picture made of flat areas and images is painted onto. Every
// operation comes already clipped to where it goes, so a target needs no
// clip of its own: a painter on any paint device, or a window whose server
// fills and copies by itself.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

namespace oxel {

class PaintTarget
{
public:
    virtual ~PaintTarget() = default;

    // Fills `area` with `colour`.
    virtual void fill(const QRect &area, QColor colour) = 0;
    // Puts the pixels of the opaque `image`, whose top left lies at
    // `imageAt`, into `area`, as they are.
    virtual void copy(const QRect &area, const QImage &image, QPoint imageAt) = 0;
    // Blends the transparent `image`, whose top left lies at `imageAt`,
    // over what `area` shows.
    virtual void blend(const QRect &area, const QImage &image, QPoint imageAt) = 0;
};

// The operations on a QPainter, in its coordinates.
class PainterTarget final : public PaintTarget
{
public:
    explicit PainterTarget(QPainter &painter)
        : m_painter(painter)
    {
    }

    void fill(const QRect &area, QColor colour) override;
    void copy(const QRect &area, const QImage &image, QPoint imageAt) override;
    void blend(const QRect &area, const QImage &image, QPoint imageAt) override;

private:
    QPainter &m_painter;
};

} // namespace oxel
