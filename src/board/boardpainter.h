#pragma once

// Paints the display board: where each element stands in pixels, what it
// covers, and the pixels of any area of it. The display window and the
// operator's monitor window both paint through here, so they show the same
// picture, the monitor's only scaled down.

#include "board/board.h"
#include "board/textimagecache.h"
#include "platform/gui/painttarget.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <array>

class QPainter;
class QPaintDevice;
class QScreen;

namespace oxel {

class BoardPainter
{
public:
    // What the board is painted on.
    struct Canvas
    {
        // Its dots per inch set the size of the texts.
        const QPaintDevice *device = nullptr;
        // What the window element covers.
        QRect rect;
        // Converts twips to pixels (the primary screen when null).
        const QScreen *screen = nullptr;
        // Every length and font size multiplied by it: 1 on the display.
        double scale = 1;
    };

    // What an element paints: the area it covers and its caption's image.
    struct Painting
    {
        QRect rect;
        QImage text;
        QPoint textAt;
    };
    using Paintings = std::array<Painting, Board::ElementCount>;

    // Texts are rendered once into `texts` and taken from there after.
    BoardPainter(const Board &board, TextImageCache &texts);

    // Where an element stands on the canvas, before any clipping.
    QRect elementRect(ElementId id, const Canvas &canvas) const;
    // The whole of a panel or opaque label, the ink of a transparent cell's
    // text clipped by its cell and panel; an empty rectangle where an
    // element paints nothing.
    Painting painting(ElementId id, const Canvas &canvas) const;
    Paintings paintings(const Canvas &canvas) const;

    // Paints `region` of the board as `all` says it lies, writing each pixel
    // about once: flat colours only where no opaque image lands.
    void paint(PaintTarget &target, const QRegion &region, const Paintings &all, const Canvas &canvas) const;
    void paint(QPainter &painter, const QRegion &region, const Paintings &all, const Canvas &canvas) const;

private:
    QRect boardRect(const Element &e, const Canvas &canvas) const;
    void paintArea(PaintTarget &target, const QRect &area, const Paintings &all, const Canvas &canvas) const;

    const Board &m_board;
    TextImageCache &m_texts;
};

} // namespace oxel
